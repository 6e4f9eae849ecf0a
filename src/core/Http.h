#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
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
    bool connectionClose = false;
    // An answer larger than this fails with a FormatFailure instead of filling memory.
    qint64 maxBodyBytes = 8 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header named `name` (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
};

// Sends one request and completes with whatever status the server answered; no status counts as a
// failure. Network problems fail with the transport kinds: TimeoutFailure, SocketFailure,
// TlsFailure, HttpProtocolFailure; an oversized answer with FormatFailure.
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager& network, HttpRequest request);

// The same with a client of its own, closed once the answer is in.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request);

// Limits of a request whose stages may each stall on their own: reaching the server, opening and
// sending the request (the connection included), waiting for the answer's head, reading its body.
struct StageLimits {
    std::chrono::milliseconds connect{4'000};
    std::chrono::milliseconds open{5'000};
    std::chrono::milliseconds head{5'000};
    std::chrono::milliseconds body{5'000};
};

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
// stage, redirects never followed, a client of its own whose connections are closed whatever the
// outcome. Never fails: the (possibly dropped, so empty) body of a whole answer with the accepted
// status, or nothing.
QCoro::Task<std::optional<QByteArray>> getStaged(StagedGet request);

} // namespace quindle
