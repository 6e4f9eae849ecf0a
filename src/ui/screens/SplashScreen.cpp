#include "SplashScreen.h"

#include "BusyIndicator.h"
#include "account/WebSession.h"
#include "brand/BlueBrandLayout.h"
#include "brand/OnBlueTheme.h"
#include "core/Async.h"
#include "shell/Navigator.h"
#include "shell/Routes.h"
#include "theme/Colors.h"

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

QCoro::Task<QString> resolveStartRoute()
{
    if (co_await WebSession().hasFreshCachedMembership())
        co_return routes::home;
    const WebAutoLoginOutcome outcome = co_await WebSession().tryAutoLogin();
    if (outcome == WebAutoLoginOutcome::success || outcome == WebAutoLoginOutcome::noPlan)
        co_return routes::home;
    co_return routes::login;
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
    co_await sleepFor(_timings.hold);
    if (!self)
        co_return;
    const QString route = co_await resolveStartRoute();
    if (self && _navigator.isShown(this))
        _navigator.replace(route);
}

} // namespace quindle
