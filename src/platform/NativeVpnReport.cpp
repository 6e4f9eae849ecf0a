/*
 * Translates dial states and error codes into the status words and log lines that are reported.
 * stepOf sorts a state into one of four steps and statusFor turns that step into a status, while
 * progressLine picks its lines from the state directly. withReason builds error lines with the
 * help of oneLine and codeText.
 */
#include "NativeVpnReport.h"

#include <cstdio>

namespace quindle::nativevpn {

// Zero means no code is known, so the number is left out; 691 gives "error:691".
std::string errorStatus(std::uint32_t code)
{
    if (code == 0)
        return "error";
    return "error:" + std::to_string(code);
}

// States not listed, including values this code does not know, count as progress, so they never
// end a dial by themselves.
DialStep stepOf(DialState state)
{
    switch (state) {
    case DialState::interactive:
    case DialState::retryAuthentication:
    case DialState::callbackSetByCaller:
    case DialState::passwordExpired:
    case DialState::invokeEapUi:
        return DialStep::needsUser;
    case DialState::connected:
        return DialStep::connected;
    case DialState::disconnected:
        return DialStep::disconnected;
    default:
        return DialStep::progress;
    }
}

std::string statusFor(DialState state)
{
    switch (stepOf(state)) {
    case DialStep::progress:
        return std::string(status::connecting);
    case DialStep::needsUser:
        // A dial that waits for input is reported as an error.
        return errorStatus(interactionNeededError);
    case DialStep::connected:
        return std::string(status::connected);
    case DialStep::disconnected:
        return std::string(status::disconnected);
    }
    return std::string(status::connecting);
}

std::optional<std::string> progressLine(DialState state)
{
    // Most states are internal steps of the dial; three mark what a user can follow.
    switch (state) {
    case DialState::connectDevice:
        return "• Contacting the server…";
    case DialState::authenticate:
        return "• Signing in…";
    case DialState::projected:
        return "• Setting up the tunnel…";
    case DialState::connected:
        return std::string(lines::connected);
    case DialState::disconnected:
        return std::string(lines::disconnected);
    default:
        return std::nullopt;
    }
}

// Codes with the top bit set are written in hex: 2147483647 stays decimal, 2147483648 becomes
// 0x80000000.
std::string codeText(std::uint32_t code)
{
    if (code < 0x80000000u)
        return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// A run of whitespace is only remembered, and written as one space when another character follows.
// "Denied.\r\n Retry.\r\n" becomes "Denied. Retry.", with nothing left at either end.
std::string oneLine(std::string_view systemText)
{
    std::string line;
    line.reserve(systemText.size());
    bool pendingSpace = false;
    for (const char character : systemText) {
        const bool space = character == ' ' || character == '\t' || character == '\r' || character == '\n';
        if (space) {
            pendingSpace = !line.empty();
            continue;
        }
        if (pendingSpace)
            line += ' ';
        pendingSpace = false;
        line += character;
    }
    return line;
}

// Gives "Dial failed: Access denied. (error 691)", or "Dial failed (error 691)" when the system
// text is empty or only whitespace.
std::string withReason(std::string_view what, std::uint32_t code, std::string_view systemText)
{
    const std::string reason = oneLine(systemText);
    std::string line(what);
    if (!reason.empty())
        line += ": " + reason;
    return line + " (error " + codeText(code) + ")";
}

std::string warning(std::string_view problem)
{
    return "⚠ " + std::string(problem);
}

} // namespace quindle::nativevpn
