/*
 * Carries one browser sign-in over a local server held in _server, which prepare() binds,
 * authenticate() waits on and dispose() closes and forgets.
 */
#include "LoopbackTransport.h"

namespace quindle {

LoopbackTransport::LoopbackTransport(std::shared_ptr<BrowserLauncher> launcher, LoopbackTimings timings)
    : _launcher(std::move(launcher))
    , _timings(timings)
{
}

QCoro::Task<QString> LoopbackTransport::prepare()
{
    // A repeated call reuses the bound server, so the redirect address stays the same until
    // dispose().
    if (!_server)
        _server = co_await LoopbackServer::bind(_timings);
    co_return _server->redirectUri();
}

QCoro::Task<WebAuthCallback> LoopbackTransport::authenticate(QUrl authorizeUri)
{
    // Held here so that a dispose() during the wait cannot pull the server from under it.
    const std::shared_ptr<LoopbackServer> server = _server;
    const std::shared_ptr<BrowserLauncher> launcher = _launcher;
    if (!server)
        throw WebAuthFailedException(QStringLiteral("Transport not prepared: call prepare() before authenticate()."));
    if (!co_await launcher->open(authorizeUri))
        throw WebAuthFailedException(QStringLiteral("Could not open the system browser. Please try again."));
    try {
        const LoopbackCallback callback = co_await server->waitForCallback();
        co_return WebAuthCallback{callback.code, callback.state};
    } catch (const LoopbackAuthorizationException& failure) {
        // Only this type is turned into a WebAuthFailedException, with its message kept; other
        // failures reach the caller unchanged.
        throw WebAuthFailedException(failure.message());
    }
}

QCoro::Task<> LoopbackTransport::dispose()
{
    // Emptied before the await, so a second dispose() finds nothing to close and a later prepare()
    // binds anew.
    const std::shared_ptr<LoopbackServer> server = std::exchange(_server, nullptr);
    if (server)
        co_await server->close();
}

} // namespace quindle
