#pragma once

#include <QCoroTask>
#include <QWidget>

#include <chrono>

namespace quindle {

class Navigator;

struct SplashTimings {
    // The brand stays visible at least this long.
    std::chrono::milliseconds hold{500};
};

// Where the user starts: "/home" when the stored sign-in can be resumed (an account without a plan
// included: the dashboard offers the subscription), otherwise "/login".
QCoro::Task<QString> resolveStartRoute();

// The screen of the initial route: the brand while the start route is decided, then replaced by it
// so that it never stays in the history.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(Navigator& navigator, SplashTimings timings = {}, QWidget* parent = nullptr);

    QCoro::Task<> _checkAuthAndVpnStatus();

Q_SIGNALS:
    void _firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _painted = false;
    Navigator& _navigator;
    SplashTimings _timings;
};

} // namespace quindle
