#pragma once

#include "HttpResponseReader.h"
#include "StageLimits.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QObject;

namespace quindle {

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Overall limit from sending to the last byte of the answer; past it the request fails with a
    // TimeoutFailure.
    std::chrono::milliseconds deadline{20'000};
    // Limit for reaching the server (the answer's first byte), when shorter than the deadline.
    std::optional<std::chrono::milliseconds> connectLimit;
    // Every request has a connection of its own, closed once the answer is in; this tells the server
    // so as well.
    bool connectionClose = false;
    // An answer larger than this fails with a FormatFailure instead of filling memory.
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // The request stops early, failing with a SocketFailure, when this object is destroyed.
    const QObject* owner = nullptr;
};

// Sends one request, exactly once, and completes with whatever status the server answered; no status
// counts as a failure. A connection that ends before the whole answer has come fails the request: it is
// never sent again, since the server may have acted on it (an e-mail sent, an account deleted). Network
// problems fail with the transport kinds: TimeoutFailure, SocketFailure, TlsFailure,
// HttpProtocolFailure; an oversized answer with FormatFailure. Redirects are answers like any other,
// never followed.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request);

struct StagedGet {
    QUrl url;
    StageLimits limits;
    // An answer with any other status ends at its head, its body unread.
    int acceptedStatus = 200;
    // The body is kept up to this size, a larger one is no answer; 0 reads and drops it as it comes.
    qint64 keepBodyUpTo = 0;
    // The request stops early when this object is destroyed.
    const QObject* owner = nullptr;
};

// A GET for probes and lookups that only care whether the one expected answer came: a limit per
// stage (StageLimits), redirects never followed, sent once over a connection of its own that is closed
// whatever the outcome, as sendHttp sends. Never fails: the (possibly dropped, so empty) body of a whole
// answer with the accepted status, or nothing.
QCoro::Task<std::optional<QByteArray>> getStaged(StagedGet request);

} // namespace quindle
