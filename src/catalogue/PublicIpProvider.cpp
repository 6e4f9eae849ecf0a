#include "PublicIpProvider.h"

#include "app/DeploymentSettings.h"
#include "core/Http.h"

#include <QPointer>
#include <QStringDecoder>

namespace quindle {

namespace {

std::optional<QString> addressFrom(const QByteArray& body)
{
    QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy proxy, and the conversion to QString does the work. With auto here,
    // hasError would be asked before anything was decoded.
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
    // The object may be destroyed during the wait, so self is checked before the state is touched.
    QPointer self = this;
    std::optional<QString> address = co_await lookup(QUrl(deployment().publicIpUrl), timings, this);
    if (!self)
        co_return;
    setState({false, std::move(address)});
}

QCoro::Task<std::optional<QString>> PublicIpProvider::lookup(QUrl url, Timings timings, QObject* owner)
{
    StagedGet request{.url = url, .limits = timings, .keepBodyUpTo = maxBodyBytes, .owner = owner};
    const std::optional<QByteArray> body = co_await getStaged(std::move(request));
    co_return body ? addressFrom(*body) : std::nullopt;
}

const Provider<PublicIpProvider> publicIpProvider(
    "publicIpProvider", [](ProviderContainer&) { return std::make_unique<PublicIpProvider>(); },
    Provider<PublicIpProvider>::AutoDispose);

} // namespace quindle
