#pragma once

// The dialler of the native VPN component on Linux: the system's strongSwan daemon (charon), told
// over vici what to dial. The connection "Quindle" is loaded with the server's address and the
// user's EAP identity, the password as an EAP secret of our own id; the daemon's ike-updown and
// child-updown events tell when the connection ends.

#include "ViciConnection.h"
#include "platform/NativeVpnSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quindle::strongswan {

struct DialerSettings {
    std::string socketPath = "/var/run/charon.vici";
    // How often the server is asked whether it is still there; a dead server is noticed after this
    // and charon's retransmissions.
    std::chrono::seconds deadPeerDelay{30};
    // How long charon may take to bring the tunnel up.
    std::chrono::milliseconds dialLimit{60'000};
    std::chrono::milliseconds requestLimit{10'000};
};

// The dialler's reports, called on its own threads: the owner passes them on to the session's thread.
struct DialerReports {
    std::function<void(std::uint64_t number, std::uint32_t state, std::uint32_t error)> dialState;
    std::function<void(std::uint64_t number)> connectionEnded;
    std::function<void(std::string line)> log;
};

class StrongswanDialer : public nativevpn::Dialer {
public:
    // Codes of our own, beside the system's: they only travel inside the component and its log lines.
    enum Error : std::uint32_t { unreachable = 901, refused = 902, negotiationFailed = 903 };

    StrongswanDialer(DialerSettings settings, DialerReports reports);
    ~StrongswanDialer() override;

    // Whether charon answers on its socket.
    bool reachable();
    // Loads the certification authorities the server is checked against (PEM certificates) and
    // remembers the server's address for the next dial: 0 or an error code.
    std::uint32_t provision(const std::string& serverAddress, const std::vector<std::string>& authorities);

    std::uint32_t dial(const nativevpn::DialRequest& request, std::uint64_t number) override;
    std::uint32_t hangUp(const std::string& entry) override;
    bool adopt(const std::string& entry) override;
    void watch(std::uint64_t number) override;
    bool holdsLiveConnection() override;
    std::optional<std::uint64_t> tunnelInterface(const std::string& entry) override;

    // What charon said about the last failure.
    std::string lastError() const;

private:
    std::optional<vici::Message> _command(std::string_view name, const vici::Message& arguments);
    std::optional<vici::Message> _liveSa(const std::string& entry);
    std::uint32_t _refused(std::string why);
    void _joinDial();
    void _watchEvents();

    DialerSettings _settings;
    DialerReports _reports;
    std::string _serverAddress;
    // The connection this component dials; the event thread reads it too.
    const std::string _entry{nativevpn::NativeVpnSession::defaultEntry};

    std::thread _dialThread;
    std::unique_ptr<vici::Connection> _dialConnection;

    std::thread _eventThread;
    vici::Connection _events;
    std::atomic<bool> _stopping{false};
    std::atomic<std::uint64_t> _watched{0};
    std::atomic<bool> _watching{false};

    mutable std::mutex _errorLock;
    std::string _lastError;
};

} // namespace quindle::strongswan
