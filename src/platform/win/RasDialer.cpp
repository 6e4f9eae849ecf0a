/*
 * Dials, hangs up and watches Remote Access connections found by their phonebook entry name, and
 * looks up the adapter of a dialled one. State keeps the held connection's handle, set by dial()
 * or adopt() and cleared by hangUp(); watch() and holdsLiveConnection() work on that handle.
 * Progress of a dial arrives in dialCallback, which reaches the dialler through the global
 * activeReports, while the end of a connection arrives through an event and a thread-pool wait.
 * Both carry the caller's number, so reports can be matched to the dial they belong to.
 */
#include "RasDialer.h"

#include "WinText.h"

// winsock2.h must come before windows.h, which would otherwise bring in the old winsock.h (a block
// of its own, so that sorting the includes keeps that order).
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <ras.h>
#include <raserror.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace quindle::winvpn {

namespace {

using nativevpn::DialState;
using RasConnection = RASCONNW;
using RasConnectionStatus = RASCONNSTATUSW;
using RasDialParameters = RASDIALPARAMSW;
using RasEntryName = RASENTRYNAMEW;

// The component names the dial states by the system's values.
static_assert(std::uint32_t(DialState::openPort) == RASCS_OpenPort);
static_assert(std::uint32_t(DialState::connectDevice) == RASCS_ConnectDevice);
static_assert(std::uint32_t(DialState::authenticate) == RASCS_Authenticate);
static_assert(std::uint32_t(DialState::authenticated) == RASCS_Authenticated);
static_assert(std::uint32_t(DialState::projected) == RASCS_Projected);
static_assert(std::uint32_t(DialState::subEntryDisconnected) == RASCS_SubEntryDisconnected);
static_assert(std::uint32_t(DialState::interactive) == RASCS_Interactive);
static_assert(std::uint32_t(DialState::invokeEapUi) == RASCS_InvokeEapUI);
static_assert(std::uint32_t(DialState::connected) == RASCS_Connected);
static_assert(std::uint32_t(DialState::disconnected) == RASCS_Disconnected);
// Error codes pass through dial() and dialCallback unconverted, so this constant has to equal the
// system's as well.
static_assert(nativevpn::interactionNeededError == ERROR_INTERACTIVE_MODE);

// A hang-up is complete only once the connection's handle is no longer valid; the port stays busy
// until then.
constexpr DWORD hangUpPollMilliseconds = 50;
// 100 polls of 50 ms: a hang-up waits about 5 seconds at most.
constexpr int hangUpPolls = 100;
// The connection's adapter can appear a moment after the system reports the connection up.
constexpr DWORD interfacePollMilliseconds = 200;
// 10 polls of 200 ms: tunnelInterface() gives up after about 2 seconds.
constexpr int interfacePolls = 10;
// RasDial's notifier is a RasDialFunc2.
constexpr DWORD dialFunc2 = 2;

// Guards activeReports. Callbacks hold it shared for as long as they use the reports; the
// constructor and destructor take it exclusively to change the pointer.
SRWLOCK reportsLock = SRWLOCK_INIT;
DialerReports* activeReports = nullptr;

// The first argument is the dwCallbackId that dial() filled with its number. Runs on a system
// thread, possibly after the dialler has gone, in which case activeReports is null and the
// notification is dropped.
DWORD WINAPI dialCallback(ULONG_PTR number, DWORD, HRASCONN, UINT, RASCONNSTATE state, DWORD error, DWORD)
{
    AcquireSRWLockShared(&reportsLock);
    if (activeReports && activeReports->dialState)
        activeReports->dialState(std::uint64_t(number), std::uint32_t(state), std::uint32_t(error));
    ReleaseSRWLockShared(&reportsLock);
    // Non-zero keeps the notifications coming.
    return 1;
}

// Asks with room for one connection and, if that is too little, once more with the size the system
// returned. Any failure gives an empty list, the same as no connections.
std::vector<RasConnection> liveConnections()
{
    std::vector<RasConnection> list(1);
    DWORD bytes = DWORD(sizeof(RasConnection));
    DWORD count = 0;
    list[0].dwSize = DWORD(sizeof(RasConnection));
    DWORD result = RasEnumConnectionsW(list.data(), &bytes, &count);
    if (result == ERROR_BUFFER_TOO_SMALL) {
        // One element more than needed leaves room for a connection that appears between the two
        // calls: if 3 are reported, 4 are allocated.
        list.assign(bytes / sizeof(RasConnection) + 1, RasConnection{});
        for (RasConnection& connection : list)
            connection.dwSize = DWORD(sizeof(RasConnection));
        bytes = DWORD(list.size() * sizeof(RasConnection));
        result = RasEnumConnectionsW(list.data(), &bytes, &count);
    }
    if (result != ERROR_SUCCESS)
        return {};
    list.resize(std::min<std::size_t>(count, list.size()));
    return list;
}

DWORD connectionStatus(HRASCONN connection, RasConnectionStatus& status)
{
    status = RasConnectionStatus{};
    status.dwSize = DWORD(sizeof(RasConnectionStatus));
    return RasGetConnectStatusW(connection, &status);
}

bool isConnected(HRASCONN connection)
{
    RasConnectionStatus status;
    return connectionStatus(connection, status) == ERROR_SUCCESS && status.rasconnstate == RASCS_Connected;
}

// Handle of the first connection dialled from `entry`, or null. With connectedOnly false, a
// connection still being dialled counts too.
HRASCONN findConnection(const std::wstring& entry, bool connectedOnly)
{
    for (const RasConnection& connection : liveConnections())
        if (sameName(connection.szEntryName, entry) && (!connectedOnly || isConnected(connection.hrasconn)))
            return connection.hrasconn;
    return nullptr;
}

// The phonebook that holds `entry`: the user's or the one for all users, wherever PowerShell put it.
std::optional<std::wstring> phonebookOf(const std::wstring& entry)
{
    // Same two-step enumeration as in liveConnections(). Null for the phonebook makes the system
    // list the entries of both the user's and the all-users phonebooks.
    std::vector<RasEntryName> names(1);
    DWORD bytes = DWORD(sizeof(RasEntryName));
    DWORD count = 0;
    names[0].dwSize = DWORD(sizeof(RasEntryName));
    DWORD result = RasEnumEntriesW(nullptr, nullptr, names.data(), &bytes, &count);
    if (result == ERROR_BUFFER_TOO_SMALL) {
        names.assign(bytes / sizeof(RasEntryName) + 1, RasEntryName{});
        for (RasEntryName& name : names)
            name.dwSize = DWORD(sizeof(RasEntryName));
        bytes = DWORD(names.size() * sizeof(RasEntryName));
        result = RasEnumEntriesW(nullptr, nullptr, names.data(), &bytes, &count);
    }
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    for (DWORD index = 0; index < count && index < names.size(); ++index)
        if (sameName(names[index].szEntryName, entry))
            return std::wstring(names[index].szPhonebookPath);
    return std::nullopt;
}

// Fails instead of truncating, since a shortened name or password would be a different one. The
// terminator needs a place: an array of 5 takes at most 4 characters.
template <std::size_t size> bool copyInto(WCHAR (&target)[size], const std::wstring& text)
{
    if (text.size() >= size)
        return false;
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = L'\0';
    return true;
}

// Returns what RasHangUpW answered, not whether the wait saw the handle go. A handle that was
// invalid from the start ends the loop at the first poll, without a sleep.
DWORD hangUpAndWait(HRASCONN connection)
{
    const DWORD result = RasHangUpW(connection);
    for (int poll = 0; poll < hangUpPolls; ++poll) {
        RasConnectionStatus status;
        if (connectionStatus(connection, status) == ERROR_INVALID_HANDLE)
            break;
        Sleep(hangUpPollMilliseconds);
    }
    // A handle that is already gone is what a hang-up wants.
    return result == ERROR_INVALID_HANDLE ? DWORD(ERROR_SUCCESS) : result;
}

// LUID of the PPP adapter that is up and bears this name, or nothing.
std::optional<std::uint64_t> adapterNamed(const std::wstring& name)
{
    ULONG bytes = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starting from the overflow code lets the loop run its first pass. On overflow the call
    // writes the size it needs into `bytes`, which the next pass allocates; adapters may be added
    // in between, hence up to three tries.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(bytes);
        result =
            GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                 nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &bytes);
    }
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    // The system names a dialled connection's adapter after its phonebook entry.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
        if (adapter->IfType == IF_TYPE_PPP && adapter->OperStatus == IfOperStatusUp && adapter->FriendlyName &&
            sameName(adapter->FriendlyName, name))
            return std::uint64_t(adapter->Luid.Value);
    return std::nullopt;
}

} // namespace

// Kept on the heap at a fixed address, because activeReports and the registered wait both hold
// pointers into it.
struct RasDialer::State {
    DialerReports reports;
    HRASCONN connection = nullptr;
    // Signalled by the system when the watched connection ends; a thread-pool wait reports it.
    HANDLE ended = nullptr;
    HANDLE endedWait = nullptr;
    // Number to report when the held connection ends; 0 means report nothing. Atomic because
    // onEnded reads it on a thread-pool thread while the dialler's methods write it.
    std::atomic<std::uint64_t> watched{0};

    static VOID CALLBACK onEnded(PVOID parameter, BOOLEAN)
    {
        auto& state = *static_cast<State*>(parameter);
        const std::uint64_t number = state.watched.load();
        if (number != 0 && state.reports.connectionEnded)
            state.reports.connectionEnded(number);
    }
};

RasDialer::RasDialer(DialerReports reports)
    : _state(std::make_unique<State>())
{
    _state->reports = std::move(reports);
    AcquireSRWLockExclusive(&reportsLock);
    activeReports = &_state->reports;
    ReleaseSRWLockExclusive(&reportsLock);
    // Auto-reset, so each signal releases the repeating wait once; a manual-reset event would stay
    // signalled and run onEnded over and over.
    _state->ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (_state->ended)
        RegisterWaitForSingleObject(&_state->endedWait, _state->ended, &State::onEnded, _state.get(), INFINITE,
                                    WT_EXECUTEDEFAULT);
}

RasDialer::~RasDialer()
{
    // Taking the lock exclusively waits for callbacks that are still using the reports, and later
    // ones find null. A report handler must therefore not destroy the dialler.
    AcquireSRWLockExclusive(&reportsLock);
    if (activeReports == &_state->reports)
        activeReports = nullptr;
    ReleaseSRWLockExclusive(&reportsLock);
    // INVALID_HANDLE_VALUE makes this wait for a running onEnded to return, so it has to come
    // before the event is closed and State is freed.
    if (_state->endedWait)
        UnregisterWaitEx(_state->endedWait, INVALID_HANDLE_VALUE);
    if (_state->ended)
        CloseHandle(_state->ended);
}

// Success means only that the dial has begun; its outcome comes through the dialState report.
std::uint32_t RasDialer::dial(const nativevpn::DialRequest& request, std::uint64_t number)
{
    const std::wstring entry = widen(request.entry);
    const std::optional<std::wstring> phonebook = phonebookOf(entry);
    if (!phonebook)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;

    RasDialParameters parameters{};
    parameters.dwSize = DWORD(sizeof(RasDialParameters));
    // A named copy, so that its characters can be wiped once they are in `parameters`.
    std::wstring password = widen(request.password);
    const bool fits = copyInto(parameters.szEntryName, entry) &&
                      copyInto(parameters.szUserName, widen(request.username)) &&
                      copyInto(parameters.szPassword, password);
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    if (!fits) {
        SecureZeroMemory(parameters.szPassword, sizeof parameters.szPassword);
        return ERROR_INVALID_PARAMETER;
    }
    parameters.dwCallbackId = ULONG_PTR(number);

    HRASCONN connection = nullptr;
    const DWORD result = RasDialW(nullptr, phonebook->empty() ? nullptr : phonebook->c_str(), &parameters, dialFunc2,
                                  reinterpret_cast<void*>(&dialCallback), &connection);
    // Wiped before the result is looked at, so the failure path is covered too.
    SecureZeroMemory(parameters.szPassword, sizeof parameters.szPassword);
    if (result != ERROR_SUCCESS) {
        // Even a dial refused at once holds resources until it is hung up.
        if (connection)
            hangUpAndWait(connection);
        return result;
    }
    // Forgets the previous connection's number; the new one is not reported as ended until watch()
    // is called for it.
    _state->watched = 0;
    _state->connection = connection;
    return ERROR_SUCCESS;
}

// Prefers the held handle and otherwise looks the entry up by name, which also finds a connection
// this object did not dial. Nothing to hang up counts as success.
std::uint32_t RasDialer::hangUp(const std::string& entry)
{
    HRASCONN connection = _state->connection ? _state->connection : findConnection(widen(entry), false);
    // Cleared before hanging up, so that the disconnection caused here finds 0 in onEnded and is
    // not reported.
    _state->watched = 0;
    _state->connection = nullptr;
    if (!connection)
        return ERROR_SUCCESS;
    return hangUpAndWait(connection);
}

// Takes over a connection that is already up. When there is none, the held handle and the watched
// number stay as they were.
bool RasDialer::adopt(const std::string& entry)
{
    HRASCONN connection = findConnection(widen(entry), true);
    if (!connection)
        return false;
    _state->watched = 0;
    _state->connection = connection;
    return true;
}

void RasDialer::watch(std::uint64_t number)
{
    if (!_state->connection || !_state->ended)
        return;
    // Stored before the notification is requested: the event may be signalled at once, and onEnded
    // must then find the number.
    _state->watched = number;
    RasConnectionNotificationW(_state->connection, _state->ended, RASCN_Disconnection);
}

bool RasDialer::holdsLiveConnection()
{
    return _state->connection && isConnected(_state->connection);
}

// Blocks the calling thread while it polls for the adapter.
std::optional<std::uint64_t> RasDialer::tunnelInterface(const std::string& entry)
{
    const std::wstring name = widen(entry);
    for (int poll = 0; poll < interfacePolls; ++poll) {
        if (const auto luid = adapterNamed(name))
            return luid;
        Sleep(interfacePollMilliseconds);
    }
    return std::nullopt;
}

} // namespace quindle::winvpn
