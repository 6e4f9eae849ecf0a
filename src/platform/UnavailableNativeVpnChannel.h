#pragma once

#include "NativeVpnChannel.h"

namespace quindle {

// The channel on a system without the host component: every call is refused with a clear reason,
// and no status or log event ever comes.
class UnavailableNativeVpnChannel : public NativeVpnChannel {
    Q_OBJECT
public:
    using NativeVpnChannel::NativeVpnChannel;

    static QString reason();

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;
};

} // namespace quindle
