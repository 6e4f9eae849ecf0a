#pragma once

// The native VPN component as its channel sees it: the methods of the channel, each answered once
// through its reply, on whatever thread the component works on. Each system's component implements
// it; the channel (HostedNativeVpnChannel) is the same everywhere.

#include "NativeVpnSession.h"

#include <string>

namespace quindle::nativevpn {

struct ProfileRequest {
    std::string entry;
    std::string serverAddress;
};

class NativeVpnHost {
public:
    virtual ~NativeVpnHost() = default;

    virtual void startVpn(DialRequest request, Reply reply) = 0;
    virtual void stopVpn(Reply reply) = 0;
    virtual void enableKillSwitch(KillSwitchRequest request, Reply reply) = 0;
    virtual void disableKillSwitch(Reply reply) = 0;
    virtual void restoreConnection(RestoreRequest request, Reply reply) = 0;
    // Where the component keeps the connection's settings itself (strongSwan), the IKEv2 driver hands
    // them over with this before the dial; where the system keeps a profile (Windows), it is unused.
    virtual void provisionProfile(ProfileRequest request, Reply reply)
    {
        (void)request;
        unknownMethod("provisionProfile", std::move(reply));
    }
    virtual void unknownMethod(const std::string& method, Reply reply)
    {
        reply(Answer::refusal("NOT_IMPLEMENTED", "Unknown method: " + method));
    }
};

} // namespace quindle::nativevpn
