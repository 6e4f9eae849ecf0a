/*
 * Refuses every method call by failing the returned task with one fixed reason.
 */
#include "UnavailableNativeVpnChannel.h"

#include "NativeVpnReport.h"

namespace quindle {

QString UnavailableNativeVpnChannel::reason()
{
    return QString::fromUtf8(nativevpn::problems::unavailable.data(),
                             qsizetype(nativevpn::problems::unavailable.size()));
}

QCoro::Task<QVariant> UnavailableNativeVpnChannel::invokeMethod(QString method, QVariantMap)
{
    throw NativeVpnFailure(QStringLiteral("UNAVAILABLE"), reason(), method);
    // Not reached, but co_return makes this a coroutine, so the exception travels in the task to
    // whoever awaits it.
    co_return {};
}

} // namespace quindle
