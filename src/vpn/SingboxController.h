#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quindle {

// The local controller API ("clash_api") of one running sing-box, on 127.0.0.1.
struct SingboxController {
    // 0: no controller, every request gives nothing at once.
    int port = 0;
    // Sent as a bearer token when not empty.
    QString secret;
    std::chrono::milliseconds connectLimit{2'000};
    // Requests end early, with nothing, when this object is destroyed.
    const QObject* owner = nullptr;

    // The body of a GET of `path` when the answer is 200; nothing on any other answer, failure or
    // timeout. Reaching the controller, the answer and its body each get the full `timeout`. The
    // task keeps its own copies, so it may outlive this value.
    QCoro::Task<std::optional<QByteArray>> get(const QString& path, std::chrono::milliseconds timeout) const;

    // Asks sing-box to fetch `probeUrl` through the outbound tagged "proxy" within `timeoutMs`.
    static QString delayPath(qint64 timeoutMs, const QString& probeUrl);
    static QString versionPath();
};

} // namespace quindle
