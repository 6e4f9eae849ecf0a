#include "LoopbackServer.h"

#include "core/Async.h"

#include <QPointer>

namespace quindle {

namespace {

// The texts go into the page unescaped, so they must be valid HTML already, as the entity in the
// success badge is.
struct PageText {
    const char* heading;
    const char* badge;
    const char* paragraph;
};

constexpr PageText successPage{"You're signed in", "&#10003;",
                               "You're signed in. You can close this tab and return to Quindle."};
constexpr PageText failurePage{"Sign-in failed", "!", "Something went wrong. Please return to the app and try again."};

// %1 to %3 are filled in by QString::arg, so a percent sign in the styles must not be followed by
// a digit; "100%;" is left alone.
constexpr char pageTemplate[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1 &middot; Quindle</title>
<style>
:root { color-scheme: light dark; }
html, body { height: 100%; margin: 0; }
body {
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
  background: #f5f7fa;
  color: #101828;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 24px;
}
.card {
  background: #ffffff;
  padding: 40px 48px;
  border-radius: 16px;
  box-shadow: 0 12px 40px rgba(15, 23, 42, 0.08);
  max-width: 440px;
  text-align: center;
}
.badge {
  width: 56px;
  height: 56px;
  border-radius: 50%;
  background: #e6f6ff;
  color: #009FE3;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 28px;
  margin: 0 auto 16px;
}
h1 { font-size: 22px; margin: 0 0 8px; }
p { margin: 0; color: #475467; line-height: 1.5; }
</style>
</head>
<body>
<div class="card">
<div class="badge">%2</div>
<h1>%1</h1>
<p>%3</p>
</div>
</body>
</html>
)";

const QString callbackPath = QStringLiteral("/callback");

} // namespace

QByteArray _renderHtml(bool success)
{
    const PageText& text = success ? successPage : failurePage;
    // The call with several arguments replaces all places in one pass, so inserted text is not
    // searched for places again. The heading fills both uses of %1.
    return QString::fromUtf8(pageTemplate)
        .arg(QLatin1String(text.heading), QLatin1String(text.badge), QLatin1String(text.paragraph))
        .toUtf8();
}

LoopbackServer::LoopbackServer(LoopbackTimings timings)
    : _timings(timings)
    , _server(this)
{
    // Starts from the server's present limits, so those not set here keep their values.
    LocalHttpServer::Limits limits = _server.limits();
    limits.idleLimit = _timings.clientIdleLimit;
    limits.requestLimit = _timings.clientRequestLimit;
    _server.setLimits(limits);
    _server.setHandler([this](LocalHttpRequest request) { return _handle(std::move(request)); });
    // A server that can no longer take the redirect says so now, not at the end of the wait.
    QObject::connect(&_server, &LocalHttpServer::acceptFailed, &_server, [this](const QString& reason) {
        settle(std::nullopt,
               std::make_exception_ptr(SocketFailure(QStringLiteral("The sign-in redirect server failed: ") + reason)));
    });
}

LoopbackServer::~LoopbackServer() = default;

QCoro::Task<std::shared_ptr<LoopbackServer>> LoopbackServer::bind(LoopbackTimings timings)
{
    // Shared ownership is needed from the start, because close() calls shared_from_this().
    std::shared_ptr<LoopbackServer> server(new LoopbackServer(timings));
    // Port 0 lets the system pick a free one, so the real number can be read only after listening
    // has begun.
    if (!server->_server.listen(0))
        throw SocketFailure(QStringLiteral("Could not listen on 127.0.0.1 for the sign-in redirect"));
    server->_port = server->_server.port();
    co_return server;
}

QString LoopbackServer::redirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1/callback").arg(_port);
}

QCoro::Task<std::optional<LocalHttpResponse>> LoopbackServer::_handle(LocalHttpRequest request)
{
    if (_closed)
        co_return std::nullopt;
    // Browsers also ask for things like /favicon.ico; such requests get a 404 and leave the
    // outcome open, so the wait goes on.
    if (request.path != callbackPath)
        co_return LocalHttpResponse{404, QByteArrayLiteral("text/plain; charset=utf-8"), {}, {}};

    const QUrlQuery& query = request.query;
    const auto parameter = [&query](const char* name) -> std::optional<QString> {
        const QString key = QLatin1String(name);
        if (!query.hasQueryItem(key))
            return std::nullopt;
        return query.queryItemValue(key, QUrl::FullyDecoded);
    };
    const std::optional<QString> code = parameter("code");
    const std::optional<QString> state = parameter("state");
    const std::optional<QString> error = parameter("error");
    // An error outweighs the rest: ?error=access_denied&code=a&state=b is a failure although code
    // and state are present.
    const bool success = !error && code && state;

    // The first callback decides. A later one, from a reloaded tab for example, still gets a page
    // matching its own query but does not change the outcome.
    if (!_outcome.isSettled()) {
        if (error)
            settle(std::nullopt, std::make_exception_ptr(LoopbackAuthorizationException(
                                     QStringLiteral("Authorization failed: ") + *error)));
        else if (!code || !state)
            settle(std::nullopt, std::make_exception_ptr(LoopbackAuthorizationException(
                                     QStringLiteral("Authorization response is missing code or state"))));
        else
            settle(LoopbackCallback{*code, *state}, nullptr);
    }
    co_return LocalHttpResponse{200, QByteArrayLiteral("text/html; charset=utf-8"), _renderHtml(success), {}};
}

void LoopbackServer::settle(std::optional<LoopbackCallback> callback, std::exception_ptr failure)
{
    // The waiter resumes from the event loop, not from inside the request handler: what it does
    // next (up to closing this server) must not run while the server is still answering.
    _outcome.settle(TaskOutcome<LoopbackCallback>{std::move(callback), std::move(failure)});
}

QCoro::Task<LoopbackCallback> LoopbackServer::waitForCallback()
{
    // The server may be destroyed during the wait, and its members must not be touched after that.
    QPointer self = this;
    const bool settled = co_await _outcome.settledWithin(_timings.callbackWait);
    if (!self)
        throw LoopbackAuthorizationException(QStringLiteral("The sign-in redirect server is gone"));
    if (!settled)
        throw TimeoutFailure(QStringLiteral("No sign-in redirect arrived in time"));
    TaskOutcome<LoopbackCallback> outcome = co_await _outcome.wait();
    co_return outcome.take();
}

QCoro::Task<> LoopbackServer::close()
{
    if (_closed)
        co_return;
    // Set before anything else, so a second close() returns at once and _handle gives no more
    // responses during the grace period.
    _closed = true;
    // Not awaited, so close() does not last as long as the grace period. The pointer passed along
    // keeps the server alive until its socket is closed.
    _closeAfterGrace(shared_from_this());
    // Releases a sign-in that is still waiting, which would otherwise sit until its time limit.
    settle(std::nullopt, std::make_exception_ptr(LoopbackAuthorizationException(
                             QStringLiteral("The sign-in was abandoned before the browser returned"))));
}

QCoro::Task<> LoopbackServer::_closeAfterGrace(std::shared_ptr<LoopbackServer> server)
{
    // The delay leaves time for a page already being sent to reach the browser before the listener
    // is closed.
    co_await sleepFor(server->_timings.closeGrace);
    server->_server.close();
}

} // namespace quindle
