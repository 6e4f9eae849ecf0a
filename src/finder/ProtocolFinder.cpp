#include "ProtocolFinder.h"

#include "app/DeploymentSettings.h"
#include "core/Async.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace quindle {

QCoro::Task<bool> ProtocolFinder::onlineTest(ProbeTimings timings)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (co_await _get204(timings))
            co_return true;
        co_await sleepFor(timings.retryPause);
    } while (milliseconds(clock.elapsed()) < timings.retryWindow);
    co_return false;
}

// Each stage has its own limit. The client is local to the probe, so its connections are dropped
// whatever the outcome.
QCoro::Task<bool> ProtocolFinder::_get204(ProbeTimings timings)
{
    QNetworkAccessManager network;
    QTimer connectLimit;
    QTimer stageLimit;
    int status = 0;
    QNetworkRequest request{QUrl(deployment().probeUrl)};
    // A portal's redirect is exactly the answer that must not count.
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
        stageLimit.start(timings.responseLimit);
    });
    QObject::connect(wire, &QNetworkReply::metaDataChanged, wire, [&] {
        connectLimit.stop();
        status = wire->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        stageLimit.start(timings.bodyLimit);
    });
    // Read and dropped as it comes, so a large answer costs no memory.
    QObject::connect(wire, &QIODevice::readyRead, wire, [wire] { wire->skip(wire->bytesAvailable()); });

    if (!wire->isFinished())
        co_await qCoro(wire, &QNetworkReply::finished);
    co_return status == 204 && wire->error() == QNetworkReply::NoError;
}

} // namespace quindle
