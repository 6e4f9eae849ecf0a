#pragma once

// The native VPN component's behaviour: what each method of the native VPN channel does, which status
// and log events follow, and how the kill switch goes with the connection. Plain C++ without Qt or
// Windows headers: the system's dialler and packet filter sit behind `Dialer` and `FilterEngine`,
// so every decision here is tested on any system, and the Windows layer only performs the calls.
//
// Not thread-safe: the owner calls everything, the system's reports included, from one thread.

#include "KillSwitch.h"
#include "NativeVpnReport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quindle::nativevpn {

// A method's answer: done (with a value for restoreConnection), or refused with a code and a message.
struct Answer {
    bool refused = false;
    std::string code;
    std::string message;
    std::optional<bool> value;

    static Answer done() { return {}; }
    static Answer of(bool value) { return {.value = value}; }
    static Answer refusal(std::string code, std::string message)
    {
        return {.refused = true, .code = std::move(code), .message = std::move(message)};
    }
};
using Reply = std::function<void(Answer)>;

// Where the status and log streams go.
class HostEvents {
public:
    virtual ~HostEvents() = default;
    virtual void status(const std::string& text) = 0;
    virtual void log(const std::string& line) = 0;
};

struct DialRequest {
    std::string entry;
    std::string username;
    std::string password;
    bool killSwitch = false;
    bool allowLan = true;
    std::string serverIp;
};

struct KillSwitchRequest {
    std::string serverIp;
    bool allowLan = true;
};

struct RestoreRequest {
    bool killSwitch = false;
    std::string serverIp;
    bool allowLan = true;
};

// The system's dialler. It holds at most one connection. Each dial and each watched connection
// carries the session's number for it, so that a late report about an older one is recognised.
class Dialer {
public:
    virtual ~Dialer() = default;

    // Starts dialling `request.entry` and returns at once: 0 when the dial is under way (its states
    // then arrive through NativeVpnSession::dialState), else the system's error code.
    virtual std::uint32_t dial(const DialRequest& request, std::uint64_t number) = 0;
    // Hangs up the held connection, or else a live connection of `entry` that someone else holds,
    // and returns once it is gone: 0 or the system's error code.
    virtual std::uint32_t hangUp(const std::string& entry) = 0;
    // Takes over a live, connected connection of `entry`; false when there is none.
    virtual bool adopt(const std::string& entry) = 0;
    // From now on the end of the held connection is reported through NativeVpnSession::connectionEnded.
    virtual void watch(std::uint64_t number) = 0;
    virtual bool holdsLiveConnection() = 0;
    // The network interface of the held connection, once the system has made one.
    virtual std::optional<std::uint64_t> tunnelInterface(const std::string& entry) = 0;
};

// The system's message for an error code; empty when it has none.
using ErrorText = std::function<std::string(std::uint32_t code)>;

class NativeVpnSession {
public:
    static constexpr std::string_view defaultEntry = "Quindle";

    NativeVpnSession(Dialer& dialer, FilterEngine& filters, HostEvents& events, ErrorText errorText);

    // The methods of the channel. Each calls `reply` exactly once; a method may go on after it, so
    // that the events that follow reach the application after the answer, as it expects.
    void startVpn(const DialRequest& request, const Reply& reply);
    void stopVpn(const Reply& reply);
    void enableKillSwitch(const KillSwitchRequest& request, const Reply& reply);
    void disableKillSwitch(const Reply& reply);
    void restoreConnection(const RestoreRequest& request, const Reply& reply);

    // What the system reports.
    void dialState(std::uint64_t number, std::uint32_t state, std::uint32_t error);
    void connectionEnded(std::uint64_t number);

private:
    enum class Phase { idle, dialling, connected, stopping };

    // What went wrong: a code for the application and a message for the user.
    struct Problem {
        std::string code;
        std::string message;
    };

    void _dialFailed(std::uint32_t code);
    void _connected();
    // Applies the kill switch the user asked for, with the tunnel's interface once it is up.
    std::optional<Problem> _applyKillSwitch(const KillSwitchRequest& request, bool withTunnel);
    std::optional<Problem> _liftKillSwitch();
    void _liftKillSwitchLogged();
    // After a failed dial the kill switch is as it was before the start: still on after a lost
    // connection, off when only this start turned it on.
    void _undoStartKillSwitch();
    void _status(std::string_view text, bool evenIfUnchanged = false);
    void _log(std::string_view line);
    std::string _systemText(std::uint32_t code);
    std::string _reason(std::string_view what, std::uint32_t code);

    Dialer& _dialer;
    FilterEngine& _filters;
    HostEvents& _events;
    ErrorText _errorText;

    std::string _entry{defaultEntry};
    Phase _phase = Phase::idle;
    // Numbers each dial and taken-over connection; reports that carry another number are stale.
    std::uint64_t _number = 0;
    std::string _lastStatus;
    // The kill switch the user asked for, re-applied once the tunnel's interface exists.
    std::optional<KillSwitchRequest> _killSwitch;
    bool _killSwitchBeforeStart = false;
};

} // namespace quindle::nativevpn
