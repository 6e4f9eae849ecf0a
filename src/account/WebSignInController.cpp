#include "WebSignInController.h"

#include "LoopbackTransport.h"
#include "Pkce.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/UserFacingError.h"

#include <QPointer>

namespace quindle {

namespace {

const QString timedOutMessage = QStringLiteral("Sign-in timed out. Did the browser tab open? Please try again.");

QString lengthOf(const QString& text)
{
    return QString::number(text.size());
}

QCoro::Task<> disposeQuietly(std::shared_ptr<WebAuthTransport> transport)
{
    try {
        co_await transport->dispose();
    } catch (const std::exception& error) {
        webSignInLog(QStringLiteral("could not release the sign-in transport: ") + failureText(error));
    }
}

WebSignInState errorState(QString message)
{
    return {WebSignInPhase::error, std::move(message), std::nullopt};
}

} // namespace

void webSignInLog(const QString& line)
{
    diagnostic(line);
}

bool isBusy(WebSignInPhase phase)
{
    switch (phase) {
    case WebSignInPhase::startingBrowser:
    case WebSignInPhase::waitingForBrowser:
    case WebSignInPhase::exchangingCode:
    case WebSignInPhase::fetchingMembership:
        return true;
    default:
        return false;
    }
}

WebSignInState WebSignInState::copyWith(WebSignInPhase nextPhase, std::optional<Membership> nextMembership) const
{
    return {nextPhase, errorMessage, nextMembership ? std::move(nextMembership) : membership};
}

// What one run works with. The run holds its own references, so it may outlive the controller.
struct WebSignInController::Run {
    QPointer<WebSignInController> self;
    // Shared with the controller, which sets it in cancel() and dispose(). Both also release the
    // transport, so this flag alone tells start() whether the release is still its own task.
    std::shared_ptr<bool> cancelled;
    std::shared_ptr<WebAuthTransport> transport;
    std::shared_ptr<DeviceAuthApi> api;
    std::shared_ptr<WebSession> session;
    SecureCredentialsStore secrets;

    bool abandoned() const { return !self || *cancelled || self->_disposed; }
    void publish(WebSignInState next) const
    {
        if (!abandoned())
            self->setState(std::move(next));
    }
    void advance(WebSignInPhase phase, std::optional<Membership> membership = std::nullopt) const
    {
        if (!abandoned())
            self->setState(self->state().copyWith(phase, std::move(membership)));
    }
    void keepGranted(std::optional<ExchangeResult> exchange) const
    {
        if (!abandoned())
            self->_granted = std::move(exchange);
    }
};

WebSignInController::WebSignInController(std::shared_ptr<WebAuthTransport> transport, DeviceAuthTimings timings)
    : _transport(std::move(transport))
    , _api(std::make_shared<DeviceAuthApi>(timings))
    , _session(std::make_shared<WebSession>(timings))
{
}

WebSignInController::~WebSignInController()
{
    dispose();
}

std::shared_ptr<WebAuthTransport> WebSignInController::_defaultTransport()
{
    return std::make_shared<LoopbackTransport>(defaultBrowserLauncher());
}

QCoro::Task<> WebSignInController::start(std::optional<QString> screenHint)
{
    if (_disposed || isBusy(state().phase))
        co_return;
    _cancelled = std::make_shared<bool>(false);
    setState(WebSignInState{WebSignInPhase::startingBrowser, std::nullopt, std::nullopt});

    auto run = std::make_shared<Run>(Run{this, _cancelled, _transport, _api, _session, _secrets});
    TaskOutcome<> signedIn;
    if (_granted) {
        webSignInLog(QStringLiteral("storing the session granted earlier"));
        run->advance(WebSignInPhase::exchangingCode);
        signedIn = co_await outcomeOf(_storeSession(run, *_granted));
    } else {
        signedIn = co_await outcomeOf(_signIn(run, std::move(screenHint)));
    }
    if (signedIn.failure)
        _report(*run, signedIn.failure);
    // An abandoned run has had its transport released by whoever abandoned it; releasing it again
    // here could close the server of a run started since.
    if (!*run->cancelled)
        co_await disposeQuietly(run->transport);
}

QCoro::Task<> WebSignInController::_signIn(std::shared_ptr<Run> run, std::optional<QString> screenHint)
{
    const PkcePair pkce = generatePkcePair();
    const QString stateToken = generateState();
    webSignInLog(QStringLiteral("generated stateToken=") + stateToken + QStringLiteral(" verifier.length=") +
                 lengthOf(pkce.verifier));

    const QString redirectUri = co_await run->transport->prepare();
    const bool forceReauth = co_await run->secrets.readForceReauth();
    const QUrl authorizeUri =
        run->api->authorizeUri(pkce.challenge, redirectUri, stateToken,
                               forceReauth ? std::optional(QStringLiteral("login")) : std::nullopt, screenHint);
    // Abandoned while the store was read, the run must not open a tab: a newer run may hold the
    // transport by now, and the tab would be answered on its server.
    if (run->abandoned())
        co_return;
    run->advance(WebSignInPhase::waitingForBrowser);

    WebAuthCallback callback;
    try {
        callback = co_await run->transport->authenticate(authorizeUri);
    } catch (const WebAuthCancelledException&) {
        run->publish(WebSignInState{});
        co_return;
    } catch (const WebAuthFailedException& failure) {
        throw WebSignInException(failure.message());
    }
    if (run->abandoned())
        co_return;

    const bool stateMatches = callback.state == stateToken;
    webSignInLog(QStringLiteral("callback returned, comparing state: expected=") + stateToken +
                 QStringLiteral(" received=") + callback.state + QStringLiteral(" match=") +
                 (stateMatches ? QStringLiteral("true") : QStringLiteral("false")));
    if (!stateMatches)
        throw WebSignInException(QStringLiteral("Sign-in was rejected (state mismatch). Please try again."));

    run->advance(WebSignInPhase::exchangingCode);
    webSignInLog(QStringLiteral("exchanging code (code.length=") + lengthOf(callback.code) +
                 QStringLiteral(", verifier.length=") + lengthOf(pkce.verifier) + QStringLiteral(")"));
    const ExchangeResult exchange = co_await run->api->exchangeCode(callback.code, pkce.verifier);
    webSignInLog(QStringLiteral("exchange OK: token.length=") + lengthOf(exchange.accessToken) +
                 QStringLiteral(" userId=") + (exchange.id ? QString::number(*exchange.id) : QStringLiteral("null")));
    if (run->abandoned())
        co_return;
    run->keepGranted(exchange);
    co_await _storeSession(run, exchange);
}

QCoro::Task<> WebSignInController::_storeSession(std::shared_ptr<Run> run, ExchangeResult exchange)
{
    co_await run->session->storeUserSession(exchange.accessToken, exchange.email, exchange.id);
    co_await run->secrets.setForceReauth(false);
    run->advance(WebSignInPhase::fetchingMembership);
    webSignInLog(QStringLiteral("fetching /api/me/membership"));

    MembershipResult membership = co_await run->api->fetchMembership(exchange.accessToken);
    webSignInLog(QStringLiteral("membership outcome=") + outcomeName(membership.outcome));
    if (run->abandoned())
        co_return;

    switch (membership.outcome) {
    case MembershipOutcome::unauthorized:
        run->keepGranted(std::nullopt);
        co_await run->secrets.deleteSanctumToken();
        throw WebSignInException(QStringLiteral("Session expired. Please sign in again."));
    case MembershipOutcome::noPlan:
        run->keepGranted(std::nullopt);
        run->advance(WebSignInPhase::noPlan);
        break;
    case MembershipOutcome::active:
        webSignInLog(QStringLiteral("persistMembership: starting"));
        co_await run->session->persistMembership(*membership.data);
        webSignInLog(QStringLiteral("persistMembership: done, setting phase=success"));
        run->keepGranted(std::nullopt);
        run->advance(WebSignInPhase::success, std::move(membership.data));
        webSignInLog(QStringLiteral("phase=success emitted"));
        break;
    }
}

void WebSignInController::_report(const Run& run, const std::exception_ptr& failure)
{
    // Logged either way; a run that was abandoned has nobody to tell, and publish() says nothing then.
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutFailure&) {
        run.publish(errorState(timedOutMessage));
    } catch (const WebSignInException& error) {
        webSignInLog(QStringLiteral("WebSignInException: ") + error.message());
        run.publish(errorState(error.message()));
    } catch (const DeviceAuthException& error) {
        webSignInLog(QStringLiteral("DeviceAuthException: ") + error.message());
        run.publish(errorState(error.message()));
    } catch (const std::exception& error) {
        webSignInLog(QStringLiteral("unexpected error during sign-in: ") + failureText(error));
        run.publish(errorState(userFacingError(error)));
    } catch (...) {
        webSignInLog(QStringLiteral("unexpected error during sign-in"));
        run.publish(errorState(userFacingError(failure)));
    }
}

QCoro::Task<> WebSignInController::cancel()
{
    QPointer self = this;
    if (_cancelled)
        *_cancelled = true;
    _granted.reset();
    co_await disposeQuietly(_transport);
    if (self && !_disposed)
        setState(WebSignInState{});
}

void WebSignInController::dispose()
{
    if (_cancelled)
        *_cancelled = true;
    if (_disposed)
        return;
    _disposed = true;
    disposeQuietly(_transport);
    _api->close();
}

const Provider<WebSignInController> webSignInProvider(
    "webSignInProvider", [](ProviderContainer&) { return std::make_unique<WebSignInController>(); },
    Provider<WebSignInController>::AutoDispose);

} // namespace quindle
