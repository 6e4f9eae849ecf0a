#pragma once

#include "BrowserLauncher.h"
#include "LoopbackServer.h"
#include "WebAuthTransport.h"

#include <memory>

namespace quindle {

// The browser step over a loopback redirect: bind a server on 127.0.0.1, open the authorisation
// page in the browser, wait for the redirect. The server is closed only by dispose().
class LoopbackTransport : public WebAuthTransport {
public:
    explicit LoopbackTransport(std::shared_ptr<BrowserLauncher> launcher = defaultBrowserLauncher(),
                               LoopbackTimings timings = {});

    QCoro::Task<QString> prepare() override;
    QCoro::Task<WebAuthCallback> authenticate(QUrl authorizeUri) override;
    QCoro::Task<> dispose() override;

    // The server held between prepare() and dispose(), if any.
    const std::shared_ptr<LoopbackServer>& server() const { return _server; }

private:
    std::shared_ptr<BrowserLauncher> _launcher;
    LoopbackTimings _timings;
    std::shared_ptr<LoopbackServer> _server;
};

} // namespace quindle
