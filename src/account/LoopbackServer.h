#pragma once

#include "core/Async.h"
#include "core/Failure.h"
#include "core/LocalHttpServer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace quindle {

// The code and state of the browser's redirect, exactly as they arrived (either may be empty).
struct LoopbackCallback {
    QString code;
    QString state;
};

class LoopbackAuthorizationException : public Failure {
public:
    using Failure::Failure;
};

struct LoopbackTimings {
    std::chrono::milliseconds callbackWait{300'000};
    // How long a local client may dawdle over its request before it is dropped.
    std::chrono::milliseconds clientIdleLimit{10'000};
    // How long after connecting a local client may take over its whole request, however steadily.
    std::chrono::milliseconds clientRequestLimit{10'000};
    // After close(), how long answers already written may still travel to the browser before every
    // connection is dropped: the result page must not be cut off by the sign-in ending at once.
    std::chrono::milliseconds closeGrace{1'000};
};

// A one-shot HTTP server on 127.0.0.1 that receives the browser's redirect for one sign-in attempt.
// Only the first request to "/callback" decides the outcome; every request to "/callback" gets the
// result page, anything else a 404.
class LoopbackServer : public QObject, public std::enable_shared_from_this<LoopbackServer> {
    Q_OBJECT
public:
    // Listens on a port the system picks; fails with a SocketFailure when it cannot.
    static QCoro::Task<std::shared_ptr<LoopbackServer>> bind(LoopbackTimings timings = {});
    ~LoopbackServer() override;

    quint16 port() const { return _port; }
    QString redirectUri() const;
    bool isClosed() const { return _closed; }

    // The first callback, or the first failure; a TimeoutFailure when nothing came in time.
    QCoro::Task<LoopbackCallback> waitForCallback();
    // Stops serving at once: later requests are dropped unanswered, and after a short grace for
    // answers already on their way the listener and every connection are closed. A wait still
    // pending ends with a failure, since no request can settle it any more.
    QCoro::Task<> close();

private:
    explicit LoopbackServer(LoopbackTimings timings);
    QCoro::Task<std::optional<LocalHttpResponse>> _handle(LocalHttpRequest request);
    void settle(std::optional<LoopbackCallback> callback, std::exception_ptr failure);
    static QCoro::Task<> _closeAfterGrace(std::shared_ptr<LoopbackServer> server);

    LoopbackTimings _timings;
    LocalHttpServer _server;
    quint16 _port = 0;
    bool _closed = false;
    Settlement<TaskOutcome<LoopbackCallback>> _outcome;
};

// The page the browser shows after the redirect.
QByteArray _renderHtml(bool success);

} // namespace quindle
