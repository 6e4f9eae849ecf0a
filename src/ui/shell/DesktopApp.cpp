#include "DesktopApp.h"

#include "AppWindow.h"
#include "DesktopRoutes.h"
#include "MyAppWindowListener.h"
#include "NavigatorKey.h"
#include "TerminationSignals.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/ProviderContainer.h"
#include "indicators/TaskbarOverlay.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/AppTheme.h"
#include "theme/Fonts.h"
#include "tray/SystemTrayHost.h"
#include "tray/WindowControl.h"
#include "widgets/IcoIcon.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

namespace quindle {

namespace {

// The window as the tray drives it.
class AppWindowControl : public WindowControl {
public:
    AppWindowControl(AppWindow* window, MyAppWindowListener& listener, const std::function<void()>& endProcess)
        : _window(window)
        , _listener(listener)
        , _endProcess(endProcess)
    {
    }

    void show() override
    {
        if (!_window)
            return;
        if (_window->isMinimized())
            _window->showNormal();
        else
            _window->show();
        _window->raise();
    }
    void focus() override
    {
        if (_window)
            _window->activateWindow();
    }
    void hide() override
    {
        if (_window)
            _window->hide();
    }
    void destroy() override
    {
        _listener.setPreventClose(false);
        if (_window)
            _window->close();
        _endProcess();
    }

private:
    QPointer<AppWindow> _window;
    MyAppWindowListener& _listener;
    const std::function<void()>& _endProcess;
};

} // namespace

DesktopApp::DesktopApp(ShellTimings timings, ProviderContainer* container, NavigatorKey* key,
                       std::unique_ptr<TrayHost> trayHost)
    : _timings(timings)
    , _container(container ? *container : ProviderContainer::global())
    , _navigatorKey(key ? *key : navigatorKey())
    , _messages(timings.messages)
    , _trayHost(std::move(trayHost))
{
    // English (United States) is the only language the application speaks, whatever the system's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    _navigator = new Navigator(desktopRoutes(_timings), _container);
    _window = new AppWindow(_navigator);
    // The palette now, the style sheet once the first frame is up: nothing on the splash needs the
    // sheet, and parsing it and polishing every widget with it made a good part of the time the
    // first frame took.
    _window->setPalette(AppTheme::lightTheme().palette);
    _navigatorKey.attach(_navigator);
    _overlay = makeTaskbarOverlay(_window);
}

DesktopApp::~DesktopApp()
{
    _terminationSignals.reset();
    // The tray's listener goes first, then the window's.
    _tray.reset();
    _windowListener.reset();
    _windowControl.reset();
    delete _window.data();
}

void DesktopApp::start()
{
    _windowListener = std::make_unique<MyAppWindowListener>(_window, _navigatorKey);
    _windowControl = std::make_unique<AppWindowControl>(_window, *_windowListener, _endProcess);
    _windowListener->setQuitPath(
        [this] {
            _createTray();
            return !_trayHost->isAvailable();
        },
        [this] { return _tray->_trayQuit(); });
    // Asked to end from outside (the session ends, a terminal's Ctrl+C): the tray's Quit, so that the
    // tunnel is down before the process goes.
    _terminationSignals = std::make_unique<TerminationSignals>();
    connect(_terminationSignals.get(), &TerminationSignals::requested, this, [this] {
        _createTray();
        _tray->_trayQuit();
    });
    // The window first: the display maps it while the splash is built, and nothing is painted
    // before the event loop runs again, by when the splash is in place.
    _prepareWindow();
    _navigator->push(routes::splash);
    _startTray();
}

QCoro::Task<> DesktopApp::_startTray()
{
    QPointer self = this;
    // Asking the desktop whether it has a tray takes tens of milliseconds on Linux; the splash comes first.
    if (!_window->hasPainted()) {
        // A window that goes before its first frame ends the wait too, or the wait would never end.
        FirstSignal frameOrGone;
        frameOrGone.on(_window.data(), &AppWindow::firstFramePainted);
        frameOrGone.on(_window.data(), &QObject::destroyed);
        co_await frameOrGone.wait(_timings.trayAfterFirstFrame);
    }
    if (!self || !_window)
        co_return;
    // What the splash does not show: the theme's style sheet, the other font files.
    AppTheme::apply(_window, AppTheme::lightTheme());
    if (!registerFonts())
        diagnostic(QStringLiteral("The shipped fonts could not all be registered; the default font is used."));
    _createTray();
}

void DesktopApp::_createTray()
{
    if (_tray)
        return;
    initAssets();
    QApplication::setWindowIcon(iconFromIco(tray::assetResource(tray::assets::appIcon)));
    if (!_trayHost)
        _trayHost = std::make_unique<SystemTrayHost>();
    _tray = std::make_unique<DesktopTray>(_container, *_windowControl, *_trayHost, *_overlay, _timings.tray);
    _tray->_initTray();
}

void DesktopApp::_prepareWindow()
{
    _window->applyStartGeometry();
    _window->show();
    _window->activateWindow();
    _windowListener->setPreventClose(true);
}

} // namespace quindle
