#include "Http.h"

#include "Failure.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace quindle {

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

enum class Cut { None, Deadline, TooLarge };

[[noreturn]] void throwFor(const QNetworkReply& reply, Cut cut, const HttpRequest& request)
{
    const QString host = request.url.host();
    switch (cut) {
    case Cut::Deadline:
        throw TimeoutFailure(QStringLiteral("No answer from %1 in time").arg(host));
    case Cut::TooLarge:
        throw FormatFailure(QStringLiteral("The answer from %1 is too large").arg(host));
    case Cut::None:
        break;
    }
    const QString detail = reply.errorString();
    switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
        throw TlsFailure(detail);
    case QNetworkReply::TimeoutError:
        throw TimeoutFailure(detail);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        throw HttpProtocolFailure(detail);
    default:
        throw SocketFailure(detail);
    }
}

// Errors below 100 are the connection's own (closed, refused, timed out, TLS): after a head they
// mean the answer was cut off, and half a body is no answer. The higher codes Qt sets with a status
// only restate it (a 400 becomes a protocol error, a 407 a proxy one), which the caller judges.
bool failedAfterItsHead(const QNetworkReply& reply)
{
    const int error = reply.error();
    return error != QNetworkReply::NoError && error < 100;
}

// Redirects are answers like any other, never followed; HTTP/1.1 only, so that each request has a
// connection the limits can watch.
QNetworkRequest wireRequest(const QUrl& url)
{
    QNetworkRequest wire(url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return wire;
}

} // namespace

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager& network, HttpRequest request)
{
    QNetworkRequest wire = wireRequest(request.url);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);
    if (request.connectionClose)
        wire.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));

    std::unique_ptr<QNetworkReply> reply(
        network.sendCustomRequest(wire, request.method, request.body.isEmpty() ? QByteArray() : request.body));

    Cut cut = Cut::None;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The waiter resumes one event after the reply finished; a limit that passes in between
    // cuts nothing.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&cut, r = reply.get()] {
        if (r->isFinished())
            return;
        cut = Cut::Deadline;
        r->abort();
    });
    deadline.start(request.deadline);

    QTimer connectLimit;
    if (request.connectLimit && *request.connectLimit < request.deadline) {
        connectLimit.setSingleShot(true);
        QObject::connect(&connectLimit, &QTimer::timeout, reply.get(), [&cut, r = reply.get()] {
            if (r->isFinished())
                return;
            cut = Cut::Deadline;
            r->abort();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &connectLimit, &QTimer::stop);
        connectLimit.start(*request.connectLimit);
    }

    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&cut, &request, r = reply.get()] {
        if (r->bytesAvailable() > request.maxBodyBytes && cut == Cut::None) {
            cut = Cut::TooLarge;
            r->abort();
        }
    });
    reply->setReadBufferSize(0);

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (cut != Cut::None || !status.isValid() || failedAfterItsHead(*reply))
        throwFor(*reply, cut, request);

    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    if (response.body.size() > request.maxBodyBytes)
        throwFor(*reply, Cut::TooLarge, request);
    co_return response;
}

QCoro::Task<HttpResponse> sendHttp(HttpRequest request)
{
    QNetworkAccessManager network;
    co_return co_await sendHttp(network, std::move(request));
}

QCoro::Task<std::optional<QByteArray>> getStaged(StagedGet request)
{
    QNetworkAccessManager network;
    QTimer connectLimit;
    QTimer stageLimit;
    bool accepted = false;
    // Declared last so that it goes first, taking every connection to the locals above with it.
    std::unique_ptr<QNetworkReply> owned(network.get(wireRequest(request.url)));
    QNetworkReply* reply = owned.get();

    for (QTimer* timer : {&connectLimit, &stageLimit}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    }
    connectLimit.start(request.limits.connect);
    stageLimit.start(request.limits.open);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        connectLimit.stop();
        stageLimit.start(request.limits.head);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        connectLimit.stop();
        accepted = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == request.acceptedStatus;
        if (!accepted) {
            stageLimit.stop();
            // Whatever else the answer says, it is not the one expected: leave its body unread. Not
            // from inside the reply's own signal, which Qt does not expect.
            QMetaObject::invokeMethod(
                reply,
                [reply] {
                    if (!reply->isFinished())
                        reply->abort();
                },
                Qt::QueuedConnection);
            return;
        }
        stageLimit.start(request.limits.body);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [&request, reply] {
        if (request.keepBodyUpTo <= 0)
            reply->skip(reply->bytesAvailable());
        else if (reply->bytesAvailable() > request.keepBodyUpTo)
            reply->abort();
    });
    if (request.owner)
        QObject::connect(request.owner, &QObject::destroyed, reply, &QNetworkReply::abort);

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    if (!accepted || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return request.keepBodyUpTo <= 0 ? QByteArray() : reply->readAll();
}

} // namespace quindle
