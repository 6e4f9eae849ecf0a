#pragma once

#include "NftFilterEngine.h"
#include "StrongswanDialer.h"
#include "platform/NativeVpnHost.h"

#include <memory>
#include <string>
#include <vector>

namespace quindle::linuxvpn {

struct LinuxVpnSettings {
    strongswan::DialerSettings dialer;
    // PEM files of the authorities a server's certificate may come from: the system's by default.
    std::vector<std::string> authorityFiles{"/etc/ssl/certs/ca-certificates.crt"};
    // nft, found on PATH or in the system folders when empty.
    std::string nftProgram;
};

// The native VPN component on Linux: the session's behaviour over strongSwan (vici) and nftables.
// Every method returns at once; the work runs on the component's own thread in the order of the
// calls. Where charon does not answer, IKEv2 is not available: the calls that need it are refused
// with that reason, while turning off a kill switch left by an earlier run still works.
class LinuxVpnHost : public nativevpn::NativeVpnHost {
public:
    LinuxVpnHost(nativevpn::HostEvents& events, LinuxVpnSettings settings = {});
    // Finishes the call under way and drops the rest; a connection and a kill switch stay.
    ~LinuxVpnHost() override;

    void startVpn(nativevpn::DialRequest request, nativevpn::Reply reply) override;
    void stopVpn(nativevpn::Reply reply) override;
    void enableKillSwitch(nativevpn::KillSwitchRequest request, nativevpn::Reply reply) override;
    void disableKillSwitch(nativevpn::Reply reply) override;
    void restoreConnection(nativevpn::RestoreRequest request, nativevpn::Reply reply) override;
    void provisionProfile(nativevpn::ProfileRequest request, nativevpn::Reply reply) override;
    void unknownMethod(const std::string& method, nativevpn::Reply reply) override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

// Runs nft synchronously (on the component's thread), arguments separate, no shell.
nftvpn::NftRunner nftProgramRunner(std::string program = {});

// The certificates of a PEM bundle, each as its own PEM text.
std::vector<std::string> splitPemCertificates(const std::string& bundle);

} // namespace quindle::linuxvpn
