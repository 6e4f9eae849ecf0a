/*
 * Builds the page for a failed browser sign-in as one column, once, from the state it is given.
 * Later changes of that state do not reach it, so another failure needs a new ErrorBody. The
 * buttons only emit signals and leave the next step to the owner. The screen hint is not
 * displayed, just kept for reading back.
 */
#include "ErrorBody.h"

#include "ScreenText.h"
#include "SignInStyles.h"
#include "brand/OnBlueTheme.h"
#include "widgets/Icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
const QColor errorPink{0xFF, 0xE1, 0xE1};
constexpr int iconSize = 56;
} // namespace

// The general text stands in only when there is no message at all; a message that is present but
// empty is returned as it is.
QString ErrorBody::messageFor(const WebSignInState& state)
{
    return state.errorMessage.value_or(QStringLiteral("Something went wrong. Please try again."));
}

ErrorBody::ErrorBody(const WebSignInState& state, std::optional<QString> screenHint, QWidget* parent)
    : QWidget(parent)
    , _screenHint(std::move(screenHint))
{
    setObjectName(QStringLiteral("errorBody"));
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the content.
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("errorIcon"));
    // The pixel ratio is read while the page is being built, as the pixmap is made once here.
    icon->setPixmap(iconPixmap(Icon::errorOutline, errorPink, iconSize, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(
        styledText(QStringLiteral("Sign-in failed"), _heading(), this, Qt::AlignHCenter, "signInHeading"));
    column->addSpacing(8);
    column->addWidget(styledText(messageFor(state), _style(plainText(14, 1.4)), this, Qt::AlignHCenter, "signInError"));
    column->addSpacing(24);

    auto* tryAgain = new QPushButton(QStringLiteral("Try again"), this);
    tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    AppTheme::setButtonRole(tryAgain, ButtonRole::filled, theme);
    auto* emailCode = new QPushButton(QStringLiteral("Sign in with an email code"), this);
    emailCode->setObjectName(QStringLiteral("emailCodeButton"));
    AppTheme::setButtonRole(emailCode, ButtonRole::outlined, theme);
    auto* back = new QPushButton(QStringLiteral("Back to sign-in"), this);
    back->setObjectName(QStringLiteral("backToSignInButton"));
    AppTheme::setButtonRole(back, ButtonRole::text, theme);
    // Alpha counts to 255 here: 30 is about 12% white under the pointer, 51 is 20% when pressed.
    back->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                       " border-radius: 12px; font-size: 15px; font-weight: 600; padding: 10px 12px; }"
                                       "QPushButton:hover { background: rgba(255, 255, 255, 30); }"
                                       "QPushButton:pressed { background: rgba(255, 255, 255, 51); }"));

    column->addWidget(tryAgain);
    column->addSpacing(8);
    column->addWidget(emailCode);
    column->addSpacing(8);
    // The alignment keeps this button at its natural width, while the two above fill the column.
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(tryAgain, &QPushButton::clicked, this, &ErrorBody::tryAgainPressed);
    connect(emailCode, &QPushButton::clicked, this, &ErrorBody::emailCodePressed);
    connect(back, &QPushButton::clicked, this, &ErrorBody::backPressed);
}

} // namespace quindle
