#include "LoginScreen.h"

#include "account/TransientMessage.h"
#include "account/WebSession.h"
#include "brand/BlueBrandLayout.h"
#include "brand/OnBlueTheme.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/DisplayText.h"
#include "core/Failure.h"
#include "core/UserFacingError.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/Colors.h"
#include "widgets/BusyButton.h"
#include "widgets/BusyIndicator.h"
#include "widgets/ElidedLabel.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace text {
const auto sessionExpired = QStringLiteral("Session expired. Please sign in again.");
const auto networkError = QStringLiteral("Network error. Please check your connection.");
} // namespace text

namespace {
constexpr int loadingRing = 36;
constexpr int loadingRoom = 40;

QPushButton* button(const QString& label, ButtonRole role, const Theme& theme, const char* name, QWidget* parent)
{
    auto* made = new QPushButton(label, parent);
    made->setObjectName(QLatin1String(name));
    AppTheme::setButtonRole(made, role, theme);
    return made;
}

// Drops the style's default margins and spacing, so the gaps between widgets are the ones written
// out with addSpacing and don't vary with the platform style.
QVBoxLayout* column(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

LoginScreen::LoginScreen(Navigator& navigator, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
{
    setObjectName(QStringLiteral("loginScreen"));
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    AppTheme::apply(this, theme);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("loginBody"));
    auto* bodyColumn = column(body);
    _loading = new QWidget(body);
    _loading->setObjectName(QStringLiteral("identityLoading"));
    auto* loadingColumn = column(_loading);
    // Replaces the zero margins that column() has just set, giving the ring room above and below.
    loadingColumn->setContentsMargins(0, loadingRoom, 0, loadingRoom);
    loadingColumn->addWidget(
        new BusyIndicator(BusyIndicator::Shape::ring, QSize(loadingRing, loadingRing), colors::white, 4, _loading), 0,
        Qt::AlignHCenter);
    bodyColumn->addWidget(_loading);
    // All three body pointers have to be set before the first _show, which dereferences each of
    // them. The bodies are built without a parent; adding them to the column's layout gives them
    // one.
    _signedOut = _buildSignedOut();
    _signedIn = _buildSignedIn();
    bodyColumn->addWidget(_signedOut);
    bodyColumn->addWidget(_signedIn);
    // A hidden widget takes no room in a box layout, so the one visible body sits at the top and
    // this stretch takes up what is left of the minimum height.
    bodyColumn->addStretch(1);
    // As high as the splash's body whichever body shows, so the brand stays where the splash had it,
    // from the splash to the signed-out or signed-in body.
    body->setMinimumHeight(BlueBrandLayout::splashBodyHeight);

    column(this)->addWidget(new BlueBrandLayout(body, this));
    // The ring goes up before the read starts. A QCoro task runs at once until its first real
    // wait, so a read that answers without waiting may already switch the body inside this
    // constructor, and showing the ring afterwards would cover that answer.
    _show(Body::loading);
    _readIdentity();
}

QWidget* LoginScreen::_buildSignedOut()
{
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("signedOutBody"));
    auto* layout = column(body);
    auto* signIn = button(QStringLiteral("Sign in"), ButtonRole::filled, theme, "signInButton", body);
    auto* create = button(QStringLiteral("Create account"), ButtonRole::outlined, theme, "createAccountButton", body);
    auto* emailCode =
        button(QStringLiteral("Sign in with an email code"), ButtonRole::text, theme, "emailCodeButton", body);
    emailCode->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 255, 255, 230); background: transparent;"
                                            " border: none; border-radius: 12px; font-size: 14px; font-weight: 600;"
                                            " text-decoration: underline; padding: 10px 12px; }"
                                            "QPushButton:hover { color: white; background: rgba(255, 255, 255, 30); }"
                                            "QPushButton:pressed { background: rgba(255, 255, 255, 51); }"));
    layout->addWidget(signIn);
    layout->addSpacing(12);
    layout->addWidget(create);
    layout->addSpacing(4);
    layout->addWidget(emailCode, 0, Qt::AlignHCenter);
    // Both browser routes go through _consentGate, while the email code button pushes its route
    // directly.
    connect(signIn, &QPushButton::clicked, this, [this] { _consentGate(routes::webLogin); });
    connect(create, &QPushButton::clicked, this, [this] { _consentGate(routes::registration); });
    connect(emailCode, &QPushButton::clicked, this, [this] { _navigator.push(routes::backupLogin); });
    return body;
}

QWidget* LoginScreen::_buildSignedIn()
{
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("signedInBody"));
    auto* layout = column(body);
    _who = new ElidedLabel({}, body);
    _who->setObjectName(QStringLiteral("signedInAs"));
    QFont font = _who->font();
    font.setPixelSize(15);
    _who->setFont(font);
    _who->setColour(colors::withOpacity(colors::white, 0.9));
    _continue = new BusyButton(QStringLiteral("Continue"), colors::brandBlue, body);
    _continue->setObjectName(QStringLiteral("continueButton"));
    AppTheme::setButtonRole(_continue, ButtonRole::filled, theme);
    _signOut = button(QStringLiteral("Sign out"), ButtonRole::outlined, theme, "signOutButton", body);
    layout->addWidget(_who);
    layout->addSpacing(16);
    layout->addWidget(_continue);
    layout->addSpacing(12);
    layout->addWidget(_signOut);
    connect(_continue, &QPushButton::clicked, this, [this] { _onContinue(); });
    connect(_signOut, &QPushButton::clicked, this, [this] { _onSignOut(); });
    return body;
}

void LoginScreen::_show(Body body)
{
    _body = body;
    _loading->setVisible(body == Body::loading);
    _signedOut->setVisible(body == Body::signedOut);
    _signedIn->setVisible(body == Body::signedIn);
    if (body == Body::signedIn) {
        const bool hasEmail = _identity && _identity->email && !_identity->email->isEmpty();
        _who->setText(hasEmail ? QStringLiteral("Signed in as ") + displayName(*_identity->email)
                               : QStringLiteral("You're signed in."));
    }
}

QCoro::Task<> LoginScreen::_readIdentity()
{
    QPointer self = this;
    const LatestRun::Ticket read = _reads.begin();
    std::optional<LoggedInIdentity> identity;
    try {
        identity = co_await readLoggedInIdentity();
    } catch (const std::exception& error) {
        // A store that cannot be read leaves the user the ways to sign in afresh.
        diagnostic(QStringLiteral("Could not read the stored sign-in: ") + failureText(error));
    }
    if (!self || !_reads.isLatest(read))
        co_return;
    _identity = std::move(identity);
    _show(_identity ? Body::signedIn : Body::signedOut);
}

void LoginScreen::_consentGate(const QString& route)
{
    _navigator.push(route);
}

void LoginScreen::_setBusy(bool busy)
{
    // The flag is what turns away a second call, as _onContinue and _onSignOut are public and can
    // be called without a click. The button states only show it.
    _busy = busy;
    _continue->setBusy(busy);
    _signOut->setEnabled(!busy);
}

QCoro::Task<> LoginScreen::_onContinue()
{
    // The check and _setBusy(true) run with no wait between them, so a second click cannot slip in
    // before the flag is set.
    if (_busy)
        co_return;
    QPointer self = this;
    _setBusy(true);
    const WebAutoLoginOutcome outcome = co_await WebSession().tryAutoLogin();
    if (!self)
        co_return;
    switch (outcome) {
    case WebAutoLoginOutcome::success:
    // An account without a plan counts as signed in here and goes to the same route as a full
    // success.
    case WebAutoLoginOutcome::noPlan:
        // The dashboard offers the subscription to an account without a plan.
        if (_navigator.isShown(this)) {
            // Returns straight after navigating, so the buttons are left busy and nothing below
            // touches a screen that has been replaced. If another screen is on top by now, the
            // switch is left instead and the buttons are freed.
            _navigator.replace(routes::home);
            co_return;
        }
        break;
    case WebAutoLoginOutcome::expired:
        // Starts a new read and returns at its first wait; the signed-in body stays up until the
        // answer arrives.
        _discardIdentity();
        showTransientMessage(this, text::sessionExpired);
        break;
    case WebAutoLoginOutcome::noToken:
        _discardIdentity();
        break;
    // A network failure says nothing about the stored session, so the identity is kept and the
    // user can press Continue again.
    case WebAutoLoginOutcome::networkError:
        showTransientMessage(this, text::networkError);
        break;
    }
    _setBusy(false);
}

QCoro::Task<> LoginScreen::_onSignOut()
{
    if (_busy)
        co_return;
    QPointer self = this;
    _setBusy(true);
    const TaskOutcome<> signedOut = co_await outcomeOf(WebSession().signOut());
    if (!self || !_navigator.isShown(this))
        co_return;
    // A sign-out the store refused leaves the session in place; say so rather than pretend.
    if (signedOut.failure)
        showTransientMessage(this, userFacingError(signedOut.failure));
    _discardIdentity();
    _setBusy(false);
}

} // namespace quindle
