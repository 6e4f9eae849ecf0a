#include "WebSignInScreen.h"

#include "ErrorBody.h"
#include "LoadingBody.h"
#include "ScreenText.h"
#include "TopBar.h"
#include "account/MembershipStateNotifier.h"
#include "brand/OnBlueTheme.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/Colors.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int bodyWidth = 440;
constexpr int sideMargin = 32;

// True only on the step into the phase: error to success counts, success to success does not, so a
// repeated report of one phase cannot start _goHome again.
bool entered(WebSignInPhase phase, const WebSignInState& previous, const WebSignInState& next)
{
    return next.phase == phase && previous.phase != phase;
}
} // namespace

WebSignInScreen::WebSignInScreen(Navigator& navigator, std::optional<QString> screenHint, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _screenHint(std::move(screenHint))
    , _controller(navigator.container().watch(webSignInProvider))
{
    setObjectName(QStringLiteral("webSignInScreen"));
    AppTheme::apply(this, onBlueTheme(AppTheme::lightTheme()));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colors::brandBlue);
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TopBar({}, this);
    connect(bar, &TopBar::backPressed, this, [this] { _onBack(); });
    column->addWidget(bar);

    auto* slot = new QWidget;
    _bodySlot = new QVBoxLayout(slot);
    _bodySlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(centredColumn(slot, bodyWidth, sideMargin, this), 1);
    // The empty strip below the body balances the bar above it, so the body sits in the middle.
    column->addSpacing(TopBar::barHeight);

    // Needs _bodySlot in place, as each report rebuilds the body. The callback holds a bare this,
    // so the destructor has to remove it.
    _listener = _controller->addListener(
        [this](const WebSignInState& previous, const WebSignInState& next) { _onStateChanged(previous, next); });
    _showBody();
    // After the first frame, as the screen is on show.
    QTimer::singleShot(0, this, &WebSignInScreen::_start);
}

WebSignInScreen::~WebSignInScreen()
{
    _controller->removeListener(_listener);
}

void WebSignInScreen::_start()
{
    _controller->start(_screenHint);
}

// The body comes back without a parent; _showBody adds it to the slot's layout, which gives it
// one.
QWidget* WebSignInScreen::_bodyFor(const WebSignInState& state)
{
    switch (state.phase) {
    case WebSignInPhase::error: {
        auto* body = new ErrorBody(state, _screenHint);
        connect(body, &ErrorBody::tryAgainPressed, this, &WebSignInScreen::_start);
        connect(body, &ErrorBody::emailCodePressed, this, [this] { _navigator.push(routes::backupLogin); });
        connect(body, &ErrorBody::backPressed, this, [this] { _navigator.close(this); });
        return body;
    }
    // No cancel is connected for these two: _goHome is about to leave the screen.
    case WebSignInPhase::success:
    case WebSignInPhase::noPlan:
        return new LoadingBody(state, true);
    default: {
        auto* body = new LoadingBody(state, false);
        connect(body, &LoadingBody::cancelPressed, this, [this] { _onCancel(); });
        return body;
    }
    }
}

void WebSignInScreen::_showBody()
{
    QWidget* next = _bodyFor(_controller->state());
    if (_body) {
        _bodySlot->removeWidget(_body);
        // Later: the old body's button may be the one being handled.
        _body->hide();
        _body->deleteLater();
    }
    _body = next;
    _bodySlot->addWidget(_body);
}

void WebSignInScreen::_onStateChanged(const WebSignInState& previous, const WebSignInState& next)
{
    _showBody();
    if (entered(WebSignInPhase::success, previous, next) || entered(WebSignInPhase::noPlan, previous, next))
        _goHome(next);
}

// Takes the state by value, since the listener's reference could be gone once refresh() suspends.
QCoro::Task<> WebSignInScreen::_goHome(WebSignInState state)
{
    QPointer self = this;
    const std::shared_ptr<MembershipStateNotifier> membership = _navigator.container().read(membershipStateProvider);
    try {
        // A success that carries its membership is applied as it is; noPlan, or a success without
        // one, has to go through refresh().
        if (state.phase == WebSignInPhase::success && state.membership)
            membership->applyMembership(*state.membership);
        else
            co_await membership->refresh();
    } catch (const std::exception& error) {
        // The sign-in itself is done; the dashboard reads the membership again.
        diagnostic(QStringLiteral("Could not update the membership after sign-in: ") + failureText(error));
    }
    // Reached after a caught failure too. self is tested first, as _navigator is a member; isShown
    // keeps a user who has already moved on from being pulled home.
    if (self && _navigator.isShown(this))
        _navigator.clearAndPush(routes::home);
}

QCoro::Task<> WebSignInScreen::_onCancel()
{
    QPointer self = this;
    // The screen closes only after the cancel has finished, and by then the user may have left
    // another way.
    co_await _controller->cancel();
    if (self && _navigator.isShown(this))
        _navigator.close(this);
}

QCoro::Task<> WebSignInScreen::_onBack()
{
    // During a busy phase leaving is enough: the controller goes with the screen and abandons the run.
    if (isBusy(_controller->state().phase)) {
        _navigator.close(this);
        co_return;
    }
    co_await _onCancel();
}

} // namespace quindle
