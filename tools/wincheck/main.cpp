// quindle-wincheck: drives the native VPN component by hand on Windows, without the client. It dials
// and hangs up the VPN profile that the client provisions, and turns the kill switch on and off, with
// the same code the client runs; "plan" prints the kill switch's filters without installing them.
// Run it from an administrator's console: the filter engine refuses everyone else.

#include "platform/KillSwitchPlan.h"
#include "platform/NativeVpnSession.h"
#include "platform/win/WinText.h"
#include "platform/win/WinVpnHost.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace quindle;

namespace {

// The answer limit covers a call being accepted or refused; the other two cover the status that
// follows an accepted call.
constexpr DWORD answerLimitMilliseconds = 60'000;
constexpr DWORD connectLimitMilliseconds = 90'000;
constexpr DWORD disconnectLimitMilliseconds = 15'000;

const char* const usage = R"(usage:
  quindle-wincheck dial USER PASSWORD [--server-ip IP] [--kill-switch] [--block-lan] [--entry NAME]
  quindle-wincheck hangup
  quindle-wincheck restore [--server-ip IP] [--kill-switch] [--block-lan]
  quindle-wincheck killswitch on [--server-ip IP] [--block-lan]
  quindle-wincheck killswitch off
  quindle-wincheck plan [--server-ip IP] [--block-lan] [--interface LUID]

The VPN profile (default "Quindle") must exist: the client creates it on its first IKEv2 connection.
A dialled connection stays up when the program ends; "hangup" ends it. The kill switch stays on
until "killswitch off", across restarts.
)";

// Text and line end go out in one call, so that lines from different threads do not split, and the
// flush shows them at once even when the output is piped.
void print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Prints the status and log streams and lets the main thread wait for a status or an answer.
class Console : public nativevpn::HostEvents {
public:
    // An auto-reset event that starts unset. A signal sent while nobody waits is kept until the
    // next wait, so a change between the check and the wait in waitFor() is not lost.
    Console()
        : _changed(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    ~Console() override { CloseHandle(_changed); }

    void status(const std::string& text) override
    {
        print("status: " + text);
        // The main thread reads the list in waitFor(), so it changes only under the lock. The
        // event is set after the release, so that the woken thread need not wait for the lock.
        AcquireSRWLockExclusive(&_lock);
        _statuses.push_back(text);
        ReleaseSRWLockExclusive(&_lock);
        SetEvent(_changed);
    }

    void log(const std::string& line) override { print("log:    " + line); }

    // The handler keeps a bare pointer to this Console, which must therefore outlive the call.
    // There is one answer slot and it is not cleared, so a second call on the same Console would
    // find the first one's answer; run() makes one call per process.
    nativevpn::Reply replyHandler()
    {
        return [this](nativevpn::Answer answer) {
            AcquireSRWLockExclusive(&_lock);
            _answer = std::move(answer);
            ReleaseSRWLockExclusive(&_lock);
            SetEvent(_changed);
        };
    }

    std::optional<nativevpn::Answer> waitForAnswer()
    {
        return waitFor(answerLimitMilliseconds, [this]() -> std::optional<nativevpn::Answer> { return _answer; });
    }

    // The first status from now on that is one of `wanted` or an error.
    std::optional<std::string> waitForStatus(std::initializer_list<std::string_view> wanted, DWORD limit)
    {
        return waitFor(limit, [&]() -> std::optional<std::string> {
            // _seen is kept between calls, so each passed-over status is looked at once, and one
            // that arrived before the wait began still counts. After "connecting", "connected", a
            // wait for "connected" steps over index 0 and returns at index 1, leaving _seen at 1.
            for (; _seen < _statuses.size(); ++_seen) {
                const std::string& text = _statuses[_seen];
                // Matched as a prefix, so an error with details after it also ends the wait.
                if (text.rfind("error", 0) == 0)
                    return text;
                for (const std::string_view name : wanted)
                    if (text == name)
                        return text;
            }
            return std::nullopt;
        });
    }

private:
    // Runs the check under the lock and returns a copy of what it finds, or nothing once the limit
    // has passed.
    template <typename Check> auto waitFor(DWORD limit, Check check) -> decltype(check())
    {
        // The deadline is fixed once, so unrelated changes do not extend the wait: with a limit of
        // 15000 ms, a wake-up after 4000 leaves 11000 for the next wait.
        const ULONGLONG deadline = GetTickCount64() + limit;
        while (true) {
            AcquireSRWLockExclusive(&_lock);
            auto found = check();
            ReleaseSRWLockExclusive(&_lock);
            if (found)
                return found;
            const ULONGLONG now = GetTickCount64();
            // The comparison comes first because the times are unsigned: past the deadline, the
            // subtraction would wrap round to a huge wait.
            if (now >= deadline || WaitForSingleObject(_changed, DWORD(deadline - now)) == WAIT_TIMEOUT)
                return std::nullopt;
        }
    }

    SRWLOCK _lock = SRWLOCK_INIT;
    HANDLE _changed;
    std::optional<nativevpn::Answer> _answer;
    std::vector<std::string> _statuses;
    std::size_t _seen = 0;
};

struct Options {
    std::vector<std::string> words;
    std::string serverIp;
    std::string entry{nativevpn::NativeVpnSession::defaultEntry};
    bool killSwitch = false;
    bool allowLan = true;
    // Empty unless --interface is given; only plan() uses it.
    std::optional<std::uint64_t> tunnelInterface;
    bool valid = true;
};

// Options may stand anywhere among the words, which keep their order. An option that lacks its
// value, as in "plan --server-ip", falls through to the "--" branch and makes the result invalid,
// just as an unknown option does. The interface number is read with base 0, so 0x10 and 16 mean
// the same.
Options parse(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--server-ip" && hasValue)
            options.serverIp = arguments[++index];
        else if (argument == "--entry" && hasValue)
            options.entry = arguments[++index];
        else if (argument == "--interface" && hasValue)
            options.tunnelInterface = std::stoull(arguments[++index], nullptr, 0);
        else if (argument == "--kill-switch")
            options.killSwitch = true;
        else if (argument == "--block-lan")
            options.allowLan = false;
        else if (argument.rfind("--", 0) == 0)
            options.valid = false;
        else
            options.words.push_back(argument);
    }
    return options;
}

std::vector<std::string> commandLine()
{
    // Read as wide text, because main()'s own arguments would come in the ANSI code page and could
    // lose characters. Index 0, the program's name, is skipped; if the split fails, the list stays
    // empty and run() prints the usage.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int index = 1; arguments && index < count; ++index)
        words.push_back(winvpn::narrow(arguments[index]));
    if (arguments)
        LocalFree(arguments);
    return words;
}

// Prints a refused or missing answer; true when the call was done.
bool answered(const std::optional<nativevpn::Answer>& answer)
{
    if (!answer) {
        print("no answer within the time limit");
        return false;
    }
    if (answer->refused) {
        print("refused (" + answer->code + "): " + answer->message);
        return false;
    }
    return true;
}

int plan(const Options& options)
{
    const auto rules = nativevpn::planKillSwitch(
        {.serverIp = options.serverIp, .allowLan = options.allowLan, .tunnelInterface = options.tunnelInterface});
    if (!rules) {
        print("not an IP address: " + options.serverIp);
        return 1;
    }
    for (const nativevpn::FilterRule& rule : *rules)
        print(nativevpn::describe(rule));
    return 0;
}

// Returns 0 when the command did its work, 1 when it was refused, failed or ran out of time, and 2
// for a usage error. Word counts are compared exactly, so a surplus word leads to the usage text.
int run(const Options& options)
{
    const std::vector<std::string>& words = options.words;
    const std::string command = words.empty() ? std::string() : words[0];
    if (command == "plan" && words.size() == 1)
        return plan(options);

    // Declared before the host, which reports to it: locals are destroyed in reverse order, so the
    // console is still there while the host shuts down.
    Console console;
    winvpn::WinVpnHost host(console);
    if (command == "dial" && words.size() == 3) {
        host.startVpn({.entry = options.entry,
                       .username = words[1],
                       .password = words[2],
                       .killSwitch = options.killSwitch,
                       .allowLan = options.allowLan,
                       .serverIp = options.serverIp},
                      console.replyHandler());
        if (!answered(console.waitForAnswer()))
            return 1;
        // The answer only says that the dial was accepted; the outcome comes as a status. Waiting
        // for "disconnected" too ends a failed dial early instead of after the full 90 seconds. A
        // timeout gives an empty optional, which equals no text and so returns 1.
        const auto outcome = console.waitForStatus({"connected", "disconnected"}, connectLimitMilliseconds);
        return outcome == "connected" ? 0 : 1;
    }
    if (command == "hangup" && words.size() == 1) {
        host.stopVpn(console.replyHandler());
        if (!answered(console.waitForAnswer()))
            return 1;
        return console.waitForStatus({"disconnected"}, disconnectLimitMilliseconds) == "disconnected" ? 0 : 1;
    }
    if (command == "restore" && words.size() == 1) {
        host.restoreConnection(
            {.killSwitch = options.killSwitch, .serverIp = options.serverIp, .allowLan = options.allowLan},
            console.replyHandler());
        const auto answer = console.waitForAnswer();
        if (!answered(answer))
            return 1;
        // An accepted call may still have found nothing to restore; an answer without a value
        // counts as that.
        print(answer->value.value_or(false) ? "restored" : "no live connection");
        return answer->value.value_or(false) ? 0 : 1;
    }
    if (command == "killswitch" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
        if (words[1] == "on")
            host.enableKillSwitch({.serverIp = options.serverIp, .allowLan = options.allowLan}, console.replyHandler());
        else
            host.disableKillSwitch(console.replyHandler());
        return answered(console.waitForAnswer()) ? 0 : 1;
    }
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

int main()
{
    SetConsoleOutputCP(CP_UTF8);
    const Options options = parse(commandLine());
    if (!options.valid) {
        std::fputs(usage, stderr);
        return 2;
    }
    // An exception thrown while a command runs becomes a printed line and exit code 1 instead of
    // ending the program abruptly.
    try {
        return run(options);
    } catch (const std::exception& error) {
        print(std::string("failed: ") + error.what());
        return 1;
    }
}
