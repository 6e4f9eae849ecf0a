#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quindle {

class NavigatorKey;

// Turns the window's close button (and a close request from the system) into hiding the window, with
// the one-time tray hint the first time. The tunnel and the tray are left alone.
class MyAppWindowListener : public QObject {
    Q_OBJECT
public:
    MyAppWindowListener(QWidget* window, NavigatorKey& navigatorKey, QObject* parent = nullptr);
    ~MyAppWindowListener() override;

    // Until this is on, a close request closes the window as usual.
    void setPreventClose(bool prevent) { _preventClose = prevent; }
    bool isPreventClose() const { return _preventClose; }

    QCoro::Task<> onWindowClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _handleClose();

    QPointer<QWidget> _window;
    NavigatorKey& _navigatorKey;
    bool _preventClose = false;
    // A second request while the hint is up is the same close.
    bool _closing = false;
};

} // namespace quindle
