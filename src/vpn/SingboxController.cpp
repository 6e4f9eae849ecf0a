/*
 * Queries the local sing-box controller over HTTP. get() turns the controller's port, secret and
 * limits into a request and yields the body of a 200 answer, or nothing; delayPath and versionPath
 * supply paths for it.
 */
#include "SingboxController.h"

#include "core/Failure.h"
#include "core/Http.h"

#include <QUrl>

namespace quindle {

namespace {

using std::chrono::milliseconds;

HttpRequest controllerRequest(const SingboxController& controller, const QString& path, milliseconds timeout)
{
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(controller.port) + path);
    if (!controller.secret.isEmpty())
        request.headers.append({QByteArrayLiteral("authorization"), "Bearer " + controller.secret.toUtf8()});
    // The connect limit includes one extra timeout, and the deadline another: with a connectLimit
    // of 2000 ms and a timeout of 1000 ms, they become 2000 and 3000 ms.
    request.connectLimit = std::min(controller.connectLimit, timeout) + timeout;
    request.deadline = *request.connectLimit + timeout;
    request.owner = controller.owner;
    return request;
}

QCoro::Task<std::optional<QByteArray>> fetch(HttpRequest request)
{
    try {
        // A client of its own, closed with its connections once the answer is in.
        const HttpResponse response = co_await sendHttp(std::move(request));
        // Another status and a thrown Failure both end as nullopt, so callers cannot tell them
        // apart.
        if (response.status == 200)
            co_return response.body;
    } catch (const Failure&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> nothing()
{
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SingboxController::get(const QString& path, milliseconds timeout) const
{
    // Port 0 sends no request.
    return port == 0 ? nothing() : fetch(controllerRequest(*this, path, timeout));
}

QString SingboxController::delayPath(qint64 timeoutMs, const QString& probeUrl)
{
    // Encoding keeps the probe address a single query value: "?" becomes %3F and "&" becomes %26.
    return QStringLiteral("/proxies/proxy/delay?timeout=") + QString::number(timeoutMs) + QStringLiteral("&url=") +
           QString::fromLatin1(QUrl::toPercentEncoding(probeUrl));
}

QString SingboxController::versionPath()
{
    return QStringLiteral("/version");
}

} // namespace quindle
