#pragma once

#include "AppWindow.h"
#include "ShellTimings.h"
#include "tray/TrayHost.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quindle {

class MyAppWindowListener;
class Navigator;
class NavigatorKey;
class ProviderContainer;
class TaskbarOverlay;
class TerminationSignals;
class WindowControl;

// The root of the visible application: the window with its caption strip and routes, the close
// handling, the tray and the transient messages.
class DesktopApp : public QObject {
    Q_OBJECT
public:
    // Without a tray host, the system's tray is used.
    explicit DesktopApp(ShellTimings timings = {}, ProviderContainer* container = nullptr, NavigatorKey* key = nullptr,
                        std::unique_ptr<TrayHost> trayHost = nullptr);
    ~DesktopApp() override;

    // Builds the first screen, then prepares the window and starts the tray without waiting for either.
    void start();
    // Once the first frame is up: the rest of the theme and the fonts, then the tray.
    QCoro::Task<> _startTray();

    AppWindow* window() const { return _window; }
    Navigator* navigator() const { return _navigator; }
    MyAppWindowListener* windowListener() const { return _windowListener.get(); }
    // Null until the tray has started.
    DesktopTray* tray() const { return _tray.get(); }
    TaskbarOverlay& taskbarOverlay() const { return *_overlay; }
    // What ends the process once the window is gone for good. Tests keep their process.
    void setProcessEnd(std::function<void()> end) { _endProcess = std::move(end); }

private:
    void _prepareWindow();
    // Makes the tray, unless it is there already: after the first frame, or at a close that comes first.
    void _createTray();

    ShellTimings _timings;
    ProviderContainer& _container;
    NavigatorKey& _navigatorKey;
    TransientMessagePresenter _messages;
    QPointer<AppWindow> _window;
    Navigator* _navigator = nullptr;
    std::unique_ptr<MyAppWindowListener> _windowListener;
    std::unique_ptr<WindowControl> _windowControl;
    std::unique_ptr<TrayHost> _trayHost;
    std::unique_ptr<TaskbarOverlay> _overlay;
    std::unique_ptr<DesktopTray> _tray;
    std::unique_ptr<TerminationSignals> _terminationSignals;
    // exit, not quit: quit asks every window first, and one may still say no.
    std::function<void()> _endProcess = [] { QCoreApplication::exit(0); };
};

} // namespace quindle
