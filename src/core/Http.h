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

} // namespace quindle
