#include "NoPlanScreen.h"

#include "ScreenText.h"
#include "TopBar.h"
#include "account/PaywallFlow.h"
#include "account/TransientMessage.h"
#include "account/WebSession.h"
#include "core/Async.h"
#include "core/UserFacingError.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/Icons.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int columnWidth = 440;
constexpr int sideMargin = 32;
constexpr int badgeSize = 56;
} // namespace

NoPlanScreen::NoPlanScreen(Navigator& navigator, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
{
    setObjectName(QStringLiteral("noPlanScreen"));
    const Theme theme = AppTheme::lightTheme();
    AppTheme::apply(this, theme);
    setAutoFillBackground(true);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(new TopBar({.background = colors::white,
                                  .foreground = colors::mainText,
                                  .backButton = false,
                                  .title = QStringLiteral("Subscribe")},
                                 this));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* badge = new QLabel(content);
    badge->setObjectName(QStringLiteral("premiumBadge"));
    badge->setPixmap(iconPixmap(Icon::workspacePremium, colors::brandBlue, badgeSize, devicePixelRatioF()));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(styledText(QStringLiteral("No active plan"),
                                 TextStyle::make(20, QFont::DemiBold, colors::mainText, 1.3), content, Qt::AlignHCenter,
                                 "noPlanTitle"));
    column->addSpacing(8);
    column->addWidget(styledText(QStringLiteral("Choose a plan to start connecting."),
                                 TextStyle::make(14, QFont::Normal, colors::mainText, 1.4), content, Qt::AlignHCenter,
                                 "noPlanText"));
    column->addSpacing(24);
    auto* subscribe = new QPushButton(QStringLiteral("Subscribe"), content);
    subscribe->setObjectName(QStringLiteral("subscribeButton"));
    AppTheme::setButtonRole(subscribe, ButtonRole::filled, theme);
    column->addWidget(subscribe);
    column->addSpacing(8);
    auto* other = new QPushButton(QStringLiteral("Use a different account"), content);
    other->setObjectName(QStringLiteral("differentAccountButton"));
    AppTheme::setButtonRole(other, ButtonRole::text, theme);
    column->addWidget(other, 0, Qt::AlignHCenter);

    screen->addStretch(1);
    screen->addWidget(centredColumn(content, columnWidth, sideMargin, this));
    screen->addStretch(1);
    // Balances the bar, so the column sits in the middle of the window.
    screen->addSpacing(TopBar::barHeight);

    connect(subscribe, &QPushButton::clicked, this, [this] { openWebSubscription(this); });
    connect(other, &QPushButton::clicked, this, [this] { _useDifferentAccount(); });
}

QCoro::Task<> NoPlanScreen::_useDifferentAccount()
{
    QPointer self = this;
    const TaskOutcome<> signedOut = co_await outcomeOf(WebSession().signOut());
    if (!self || !_navigator.isShown(this))
        co_return;
    // Going to the login screen with the old session still stored would only bring the user back.
    if (signedOut.failure) {
        showTransientMessage(this, userFacingError(signedOut.failure));
        co_return;
    }
    _navigator.clearAndPush(routes::login);
}

} // namespace quindle
