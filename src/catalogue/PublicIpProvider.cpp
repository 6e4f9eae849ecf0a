#include "PublicIpProvider.h"

#include "app/DeploymentSettings.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace quindle {

namespace {

std::optional<QString> addressFrom(const QByteArray& body)
{
    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strictUtf8.decode(body);
    if (strictUtf8.hasError())
        return std::nullopt;
    const QString address = text.trimmed();
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

} // namespace

PublicIpProvider::PublicIpProvider(Timings timings, QObject* parent)
    : QObject(parent)
{
    run(timings);
}

QCoro::Task<> PublicIpProvider::run(Timings timings)
{
    QPointer self = this;
    std::optional<QString> address = co_await lookup(QUrl(deployment().publicIpUrl), timings, this);
    if (!self)
        co_return;
    setState({false, std::move(address)});
}

// Each stage has its own limit, as the answer's head and body may stall separately. The client is
// local to the lookup, so its connection is closed whatever the outcome.
QCoro::Task<std::optional<QString>> PublicIpProvider::lookup(QUrl url, Timings timings, QObject* owner)
{
    QNetworkAccessManager network;
    QTimer connectLimit;
    QTimer stageLimit;
    bool accepted = false;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Declared last so that it goes first, taking every connection to the locals above with it.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply* wire = reply.get();

    for (QTimer* timer : {&connectLimit, &stageLimit}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, wire, &QNetworkReply::abort);
    }
    connectLimit.start(timings.connectLimit);
    stageLimit.start(timings.openLimit);
    QObject::connect(wire, &QNetworkReply::requestSent, wire, [&] {
        connectLimit.stop();
        stageLimit.start(timings.headLimit);
    });
    QObject::connect(wire, &QNetworkReply::metaDataChanged, wire, [&] {
        connectLimit.stop();
        accepted = wire->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        if (!accepted) {
            stageLimit.stop();
            // Whatever else the answer says, it is no address: leave its body unread. Not from
            // inside the reply's own signal, which Qt does not expect.
            QMetaObject::invokeMethod(
                wire,
                [wire] {
                    if (!wire->isFinished())
                        wire->abort();
                },
                Qt::QueuedConnection);
            return;
        }
        stageLimit.start(timings.bodyLimit);
    });
    QObject::connect(wire, &QIODevice::readyRead, wire, [wire] {
        if (wire->bytesAvailable() > maxBodyBytes)
            wire->abort();
    });
    if (owner)
        QObject::connect(owner, &QObject::destroyed, wire, &QNetworkReply::abort);

    if (!wire->isFinished())
        co_await qCoro(wire, &QNetworkReply::finished);
    if (!accepted || wire->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return addressFrom(wire->readAll());
}

const Provider<PublicIpProvider> publicIpProvider(
    "publicIpProvider", [](ProviderContainer&) { return std::make_unique<PublicIpProvider>(); },
    Provider<PublicIpProvider>::AutoDispose);

} // namespace quindle
