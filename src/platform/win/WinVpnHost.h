#pragma once

#include "platform/NativeVpnHost.h"

#include <memory>

namespace quindle::winvpn {

// The native VPN component on Windows: the session's behaviour over the Remote Access API and the
// Windows Filtering Platform. Every method returns at once; the work runs on the component's own
// thread in the order of the calls, and `reply` and the events are called on that thread. No Qt and
// no Windows header here, so that any caller (the client's channel, a console program) can use it.
class WinVpnHost : public nativevpn::NativeVpnHost {
public:
    explicit WinVpnHost(nativevpn::HostEvents& events);
    // Finishes the call under way and drops the rest; a connection stays up.
    ~WinVpnHost() override;
    WinVpnHost(const WinVpnHost&) = delete;
    WinVpnHost& operator=(const WinVpnHost&) = delete;

    void startVpn(nativevpn::DialRequest request, nativevpn::Reply reply) override;
    void stopVpn(nativevpn::Reply reply) override;
    void enableKillSwitch(nativevpn::KillSwitchRequest request, nativevpn::Reply reply) override;
    void disableKillSwitch(nativevpn::Reply reply) override;
    void restoreConnection(nativevpn::RestoreRequest request, nativevpn::Reply reply) override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

} // namespace quindle::winvpn
