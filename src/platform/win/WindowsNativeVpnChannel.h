#pragma once

#include "platform/NativeVpnChannel.h"

#include <memory>

namespace quindle {

namespace winvpn {
class WinVpnHost;
}

// The native VPN channel on Windows: the Qt side of the native component (platform/win/WinVpnHost),
// which does the work on its own thread. This class only turns the channel's method calls into the
// component's requests and hands its answers and events back to the event loop.
class WindowsNativeVpnChannel : public NativeVpnChannel {
    Q_OBJECT
public:
    explicit WindowsNativeVpnChannel(QObject* parent = nullptr);
    ~WindowsNativeVpnChannel() override;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;

private:
    class Events;
    std::unique_ptr<Events> _events;
    std::unique_ptr<winvpn::WinVpnHost> _host;
};

} // namespace quindle
