#pragma once

// What the native VPN component says about its connection: the texts of the status stream and the
// lines of the log stream. Plain C++ without Qt or Windows headers, so that the wording is decided
// and tested on every system while only Windows produces the events.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindle::nativevpn {

// The status stream's texts.
namespace status {
inline constexpr std::string_view connecting = "connecting";
inline constexpr std::string_view connected = "connected";
inline constexpr std::string_view disconnecting = "disconnecting";
inline constexpr std::string_view disconnected = "disconnected";
} // namespace status

// "error:" and the decimal code; just "error" when the system gave no code.
std::string errorStatus(std::uint32_t code);

// The Remote Access connection states a dial passes through, by the values the system gives them.
enum class DialState : std::uint32_t {
    openPort = 0,
    portOpened = 1,
    connectDevice = 2,
    deviceConnected = 3,
    allDevicesConnected = 4,
    authenticate = 5,
    authNotify = 6,
    authRetry = 7,
    authCallback = 8,
    authChangePassword = 9,
    authProject = 10,
    authLinkSpeed = 11,
    authAck = 12,
    reAuthenticate = 13,
    authenticated = 14,
    prepareForCallback = 15,
    waitForModemReset = 16,
    waitForCallback = 17,
    projected = 18,
    startAuthentication = 19,
    callbackComplete = 20,
    logonNetwork = 21,
    subEntryConnected = 22,
    subEntryDisconnected = 23,
    applySettings = 24,
    // The paused states: the dial waits for a person to answer something.
    interactive = 0x1000,
    retryAuthentication = 0x1001,
    callbackSetByCaller = 0x1002,
    passwordExpired = 0x1003,
    invokeEapUi = 0x1004,
    connected = 0x2000,
    disconnected = 0x2001,
};

enum class DialStep {
    progress,
    // Nobody is there to answer a paused dial, so it cannot go on.
    needsUser,
    connected,
    disconnected,
};

// States the system may add later count as progress: the dial is still under way.
DialStep stepOf(DialState state);

// The system's code for "the connection needs input but no interaction is allowed", which is what a
// paused dial amounts to here.
inline constexpr std::uint32_t interactionNeededError = 703;

// The status text of a dial state.
std::string statusFor(DialState state);

// The log line that marks a dial state worth telling the user about, if any.
std::optional<std::string> progressLine(DialState state);

// A system error code as the user reads it: decimal for the system's own codes, hexadecimal for the
// filtering platform's, which are written that way everywhere.
std::string codeText(std::uint32_t code);

// The system's message for a code, cleaned up for one log line: every run of white space, line
// breaks included, becomes one space, and none is left at either end.
std::string oneLine(std::string_view systemText);

// "<what>: <system text> (error <code>)", or "<what> (error <code>)" without a system text.
std::string withReason(std::string_view what, std::uint32_t code, std::string_view systemText);

// Log lines written as they are.
namespace lines {
inline constexpr std::string_view dialling = "• Dialling the IKEv2 connection…";
inline constexpr std::string_view connected = "✓ Connected";
inline constexpr std::string_view reattached = "✓ Reattached to the running IKEv2 connection";
inline constexpr std::string_view disconnecting = "• Disconnecting…";
inline constexpr std::string_view disconnected = "• Disconnected";
inline constexpr std::string_view lost = "⚠ Connection lost";
inline constexpr std::string_view lostBehindKillSwitch =
    "⚠ Connection lost — internet stays blocked by the kill switch until you reconnect or turn it off";
inline constexpr std::string_view killSwitchOn = "• Kill switch on";
inline constexpr std::string_view killSwitchOff = "• Kill switch off";
} // namespace lines

// Problems, as a refused call's message and, behind "⚠ ", as a log line.
namespace problems {
inline constexpr std::string_view connectionFailed = "Connection failed";
inline constexpr std::string_view disconnectFailed = "Could not disconnect";
inline constexpr std::string_view killSwitchNotOn = "Could not turn on the kill switch";
inline constexpr std::string_view killSwitchNotOff = "Could not turn off the kill switch";
inline constexpr std::string_view tunnelInterfaceMissing =
    "The kill switch could not find the VPN's network interface, so it is off for this connection";
inline constexpr std::string_view unavailable = "IKEv2 is not available on this system";
} // namespace problems

std::string warning(std::string_view problem);

} // namespace quindle::nativevpn
