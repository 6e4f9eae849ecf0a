#pragma once

#include "platform/NativeVpnChannel.h"
#include "platform/NativeVpnHost.h"

#include <functional>
#include <memory>

namespace quindle {

// The native VPN channel over this system's native component (platform/win, platform/linux), which
// does the work on its own thread. This class only turns the channel's method calls into the
// component's requests and hands its answers and events back to the event loop.
class HostedNativeVpnChannel : public NativeVpnChannel {
    Q_OBJECT
public:
    using HostMaker = std::function<std::unique_ptr<nativevpn::NativeVpnHost>(nativevpn::HostEvents& events)>;

    explicit HostedNativeVpnChannel(const HostMaker& makeHost, QObject* parent = nullptr);
    ~HostedNativeVpnChannel() override;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;

private:
    class Events;
    std::unique_ptr<Events> _events;
    std::unique_ptr<nativevpn::NativeVpnHost> _host;
};

} // namespace quindle
