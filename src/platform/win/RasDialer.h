#pragma once

#include "platform/NativeVpnSession.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quindle::winvpn {

// What the system reports about a dial and a held connection. Called on the system's own threads.
struct DialerReports {
    std::function<void(std::uint64_t number, std::uint32_t state, std::uint32_t error)> dialState;
    std::function<void(std::uint64_t number)> connectionEnded;
};

// The Remote Access API behind the component's dialler: RasDial with a notification callback,
// RasHangUp, RasEnumConnections, connection notifications, and the adapter the system makes for the
// connection. One per process: the system's dial callback carries the dial's number and nothing else
// of ours, so it reports to the one dialler there is.
class RasDialer final : public nativevpn::Dialer {
public:
    explicit RasDialer(DialerReports reports);
    // Leaves a connection up: it outlives the process by design.
    ~RasDialer() override;
    RasDialer(const RasDialer&) = delete;
    RasDialer& operator=(const RasDialer&) = delete;

    std::uint32_t dial(const nativevpn::DialRequest& request, std::uint64_t number) override;
    std::uint32_t hangUp(const std::string& entry) override;
    bool adopt(const std::string& entry) override;
    void watch(std::uint64_t number) override;
    bool holdsLiveConnection() override;
    std::optional<std::uint64_t> tunnelInterface(const std::string& entry) override;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace quindle::winvpn
