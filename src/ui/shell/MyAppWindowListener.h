#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quindle {

class NavigatorKey;

// Turns the window's close button (and a close request from the system) into hiding the window, with
// the one-time tray hint the first time. The tunnel and the tray are left alone. On a desktop without
// a tray nothing could bring a hidden window back, so there closing quits instead, through the quit
// path it is given (the tray menu's quit, which takes the tunnel down first).
class MyAppWindowListener : public QObject {
    Q_OBJECT
public:
    MyAppWindowListener(QWidget* window, NavigatorKey& navigatorKey, QObject* parent = nullptr);
    ~MyAppWindowListener() override;

    // Until this is on, a close request closes the window as usual.
    void setPreventClose(bool prevent) { _preventClose = prevent; }
    bool isPreventClose() const { return _preventClose; }

    // `trayMissing` is asked at each close; when it says so, closing runs `quit` instead of hiding.
    void setQuitPath(std::function<bool()> trayMissing, std::function<QCoro::Task<>()> quit)
    {
        _trayMissing = std::move(trayMissing);
        _quit = std::move(quit);
    }

    QCoro::Task<> onWindowClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _handleClose();

    QPointer<QWidget> _window;
    NavigatorKey& _navigatorKey;
    std::function<bool()> _trayMissing;
    std::function<QCoro::Task<>()> _quit;
    bool _preventClose = false;
    // A second request while the hint is up is the same close.
    bool _closing = false;
};

} // namespace quindle
