/*
 * Refuses every method call by throwing inside a coroutine, so the failure reaches the caller when
 * the task is awaited.
 */
#include "UnavailableNativeVpnChannel.h"

namespace quindle {

QString UnavailableNativeVpnChannel::reason()
{
    return QStringLiteral("IKEv2 is not available on this system");
}

QCoro::Task<QVariant> UnavailableNativeVpnChannel::invokeMethod(QString method, QVariantMap)
{
    throw NativeVpnFailure(QStringLiteral("UNAVAILABLE"), reason(), method);
    co_return {};
}

} // namespace quindle
