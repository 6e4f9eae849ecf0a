#include "MyAppWindowListener.h"

#include "NavigatorKey.h"
#include "TrayHintDialog.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/PreferencesManager.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

namespace quindle {

MyAppWindowListener::MyAppWindowListener(QWidget* window, NavigatorKey& navigatorKey, QObject* parent)
    : QObject(parent)
    , _window(window)
    , _navigatorKey(navigatorKey)
{
    _window->installEventFilter(this);
}

MyAppWindowListener::~MyAppWindowListener()
{
    if (_window)
        _window->removeEventFilter(this);
}

bool MyAppWindowListener::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        event->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> MyAppWindowListener::onWindowClose()
{
    if (_closing)
        co_return;
    QPointer self = this;
    _closing = true;
    if (_trayMissing && _quit && _trayMissing()) {
        // Out of the close event first: quitting ends by closing this very window.
        co_await yieldToEventLoop();
        if (!self)
            co_return;
        const std::function<QCoro::Task<>()> quit = _quit;
        co_await quit();
        if (self)
            _closing = false;
        co_return;
    }
    co_await _handleClose();
    if (!self)
        co_return;
    _closing = false;
    if (_window)
        _window->hide();
}

QCoro::Task<> MyAppWindowListener::_handleClose()
{
    QPointer self = this;
    PreferencesManager preferences;
    try {
        if (co_await preferences.getTrayHintShown())
            co_return;
        // Recorded before the dialog opens: however the dialog ends, it is never shown twice.
        co_await preferences.setTrayHintShown();
    } catch (const std::exception& error) {
        // Without a working store the hint could come back on every close; hiding matters more.
        diagnostic(QStringLiteral("Could not read or record the tray hint: ") + failureText(error));
        co_return;
    }
    if (!self)
        co_return;
    if (QWidget* screen = _navigatorKey.currentScreen())
        co_await TrayHintDialog::showOver(screen);
}

} // namespace quindle
