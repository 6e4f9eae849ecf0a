#include "SplashScreen.h"

#include "account/WebSession.h"
#include "brand/BlueBrandLayout.h"
#include "brand/OnBlueTheme.h"
#include "core/Async.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/Colors.h"
#include "widgets/BusyIndicator.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr QSize barSize{120, 2};

QWidget* splashBody()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("splashBody"));
    body->setFixedHeight(BlueBrandLayout::splashBodyHeight);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new BusyIndicator(BusyIndicator::Shape::bar, barSize, colors::white, 0, body);
    bar->setObjectName(QStringLiteral("splashProgress"));
    bar->setTrackColour(colors::withOpacity(colors::white, 0.25));
    // At the column's left edge, under the logo and the tagline, which start there too.
    column->addWidget(bar, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    return body;
}
} // namespace

namespace {

// A coroutine of its own, owning its session, so that it can run on while nobody awaits it yet.
QCoro::Task<bool> hasFreshCachedMembership()
{
    WebSession session;
    co_return co_await session.hasFreshCachedMembership();
}

// The start route once the cached membership has been looked at: only a stale one asks the backend.
QCoro::Task<QString> startRouteAfter(bool freshCachedMembership)
{
    if (freshCachedMembership)
        co_return routes::home;
    const WebAutoLoginOutcome outcome = co_await WebSession().tryAutoLogin();
    if (outcome == WebAutoLoginOutcome::success || outcome == WebAutoLoginOutcome::noPlan)
        co_return routes::home;
    co_return routes::login;
}

} // namespace

QCoro::Task<QString> resolveStartRoute()
{
    co_return co_await startRouteAfter(co_await hasFreshCachedMembership());
}

SplashScreen::SplashScreen(Navigator& navigator, SplashTimings timings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _timings(timings)
{
    setObjectName(QStringLiteral("splashScreen"));
    // Colours only: the splash has no control that a style sheet would style, and it is the first
    // frame, which a sheet would only slow down.
    setPalette(onBlueTheme(AppTheme::lightTheme()).palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new BlueBrandLayout(splashBody(), this));
    _checkAuthAndVpnStatus();
}

QCoro::Task<> SplashScreen::_checkAuthAndVpnStatus()
{
    QPointer self = this;
    QDeadlineTimer holdEnds(_timings.hold);
    // The stored sign-in is read while the brand is held: the keyring's first answer (its library
    // loaded, its D-Bus connection, the collection unlocked) takes tens of milliseconds that would
    // otherwise follow the hold. It makes no network call; a sign-in with the backend still waits for
    // the hold to end. The read itself waits for the splash's first frame, which it would delay, and
    // for the turn of the event loop that sends that frame to the display.
    if (!_painted) {
        FirstSignal painted;
        painted.on(this, &SplashScreen::_firstPainted);
        co_await painted.wait(_timings.hold);
        if (!self)
            co_return;
    }
    co_await sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    QCoro::Task<bool> freshCachedMembership = hasFreshCachedMembership();
    co_await sleepFor(std::chrono::milliseconds(holdEnds.remainingTime()));
    if (!self)
        co_return;
    const bool fresh = co_await std::move(freshCachedMembership);
    if (!self)
        co_return;
    const QString route = co_await startRouteAfter(fresh);
    if (self && _navigator.isShown(this))
        _navigator.replace(route);
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!_painted) {
        _painted = true;
        Q_EMIT _firstPainted();
    }
}

} // namespace quindle
