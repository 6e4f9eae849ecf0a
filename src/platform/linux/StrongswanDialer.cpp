/*
 * Drives strongSwan's charon over its vici socket. provision loads the authorities and keeps the
 * server address, without which dial refuses; dial loads the connection and the password and
 * starts the negotiation; hangUp ends it and unloads the password. Short commands each open a
 * connection of their own, while a dial thread and an event thread hold one each for long waits.
 * The outcome of a dial and the end of a connection arrive later through the reports, on those
 * threads. _errorLock guards the last error text, which more than one thread writes.
 */
#include "StrongswanDialer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace quindle::strongswan {

using vici::Message;
using namespace std::chrono_literals;

namespace {

// The password is loaded under this id, so that a new one replaces it and a hang-up unloads it.
const std::string secretId = "quindle-eap";

// An answer without the key counts as a failure.
bool succeeded(const Message& answer)
{
    const std::string* success = answer.value("success");
    return success && *success == "yes";
}

std::string errorOf(const Message& answer)
{
    const std::string* message = answer.value("errmsg");
    return message && !message->empty() ? *message : "charon refused the request";
}

// An established IKE SA alone carries no traffic, so at least one child must be installed as well.
bool installed(const Message& sa)
{
    const std::string* state = sa.value("state");
    if (!state || *state != "ESTABLISHED")
        return false;
    const Message* children = sa.section("child-sas");
    if (!children)
        return false;
    for (const vici::Entry& child : children->entries())
        if (child.kind == vici::Entry::Kind::section) {
            const std::string* childState = child.section.front().value("state");
            if (childState && *childState == "INSTALLED")
                return true;
        }
    return false;
}

// The interface that carries one of these addresses: with userspace ESP the tunnel device, where
// charon puts the virtual address.
std::optional<std::uint64_t> interfaceHolding(const std::vector<std::string>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::uint64_t> found;
    // Ends through its condition and not by a return, so that the list is freed below.
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface without an address is listed with a null pointer here.
        if (!entry->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET)
            inet_ntop(family, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        else if (family == AF_INET6)
            inet_ntop(family, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        // Compared as text, so an address must be written as inet_ntop writes it: fd00::1, not
        // fd00:0:0:0:0:0:0:1. An index of 0 means that the interface has gone meanwhile, and the
        // search goes on.
        for (const std::string& address : addresses)
            if (address == text)
                if (const unsigned index = if_nametoindex(entry->ifa_name))
                    found = index;
    }
    freeifaddrs(list);
    return found;
}

} // namespace

StrongswanDialer::StrongswanDialer(DialerSettings settings, DialerReports reports)
    : _settings(std::move(settings))
    , _reports(std::move(reports))
    , _events(_settings.socketPath)
{
}

StrongswanDialer::~StrongswanDialer()
{
    // Set before the interrupts, so that the event thread finds it when it wakes. Both threads use
    // this object and must be joined before its members go; the event thread may first finish its
    // short sleep.
    _stopping = true;
    _events.interrupt();
    if (_dialConnection)
        _dialConnection->interrupt();
    if (_eventThread.joinable())
        _eventThread.join();
    if (_dialThread.joinable())
        _dialThread.join();
}

std::string StrongswanDialer::lastError() const
{
    std::lock_guard guard(_errorLock);
    return _lastError;
}

// Stores the text and returns the code, so a caller can do both in one return. _command uses it
// for the text alone.
std::uint32_t StrongswanDialer::_refused(std::string why)
{
    std::lock_guard guard(_errorLock);
    _lastError = std::move(why);
    return refused;
}

// Nothing comes back only when charon could not be reached or did not answer. A refusal by charon
// is still an answer, so callers check it with succeeded.
std::optional<Message> StrongswanDialer::_command(std::string_view name, const Message& arguments)
{
    vici::Connection connection(_settings.socketPath);
    if (!connection.open(_settings.requestLimit)) {
        _refused(connection.error());
        return std::nullopt;
    }
    auto answer = connection.command(name, arguments, _settings.requestLimit);
    if (!answer)
        _refused(connection.error());
    return answer;
}

bool StrongswanDialer::reachable()
{
    return _command("version", {}).has_value();
}

std::uint32_t StrongswanDialer::provision(const std::string& serverAddress, const std::vector<std::string>& authorities)
{
    for (const std::string& pem : authorities) {
        const auto answer = _command("load-cert", Message().set("type", "X509").set("flag", "CA").set("data", pem));
        if (!answer)
            return unreachable;
        // One authority that charon cannot read does not make the others useless.
        if (!succeeded(*answer) && _reports.log)
            _reports.log("⚠ A certification authority was not accepted: " + errorOf(*answer));
    }
    // Reached only when charon answered for each authority; losing it midway leaves the former
    // address in place.
    _serverAddress = serverAddress;
    return 0;
}

std::uint32_t StrongswanDialer::dial(const nativevpn::DialRequest& request, std::uint64_t number)
{
    // Waits for the thread of an earlier dial: assigning a new thread over one still joinable
    // would end the program.
    _joinDial();
    if (_serverAddress.empty())
        return _refused("the connection has no server address; it is provisioned first");
    const std::string entry = request.entry.empty() ? _entry : request.entry;
    // A connection of that name left by an earlier run would make charon refuse the new one as a
    // duplicate; a new start replaces it.
    if (_liveSa(entry) && !_command("terminate", Message().set("ike", entry).set("timeout", "5000")))
        return unreachable;
    Message child;
    // Asks for all IPv4 and IPv6 destinations, so the whole traffic is meant for the tunnel.
    child.setList("remote_ts", {"0.0.0.0/0", "::/0"});
    Message connection;
    // The all-zero vips ask the server to assign an address of each family, which tunnelInterface
    // later looks for. The delay is sent with its unit: a count of 30 becomes 30s.
    connection.set("version", "2")
        .setList("remote_addrs", {_serverAddress})
        .setList("vips", {"0.0.0.0", "::"})
        .set("dpd_delay", std::to_string(_settings.deadPeerDelay.count()) + "s")
        .setSection("local", Message().set("auth", "eap-mschapv2").set("eap_id", request.username))
        // The server proves its name with a certificate from a trusted authority.
        .setSection("remote", Message().set("auth", "pubkey").set("id", _serverAddress))
        .setSection("children", Message().setSection(entry, child));
    const auto loaded = _command("load-conn", Message().setSection(entry, connection));
    if (!loaded)
        return unreachable;
    if (!succeeded(*loaded))
        return _refused(errorOf(*loaded));
    // The owner is the same username as eap_id above, which is how charon picks this password for
    // the connection.
    const auto secret = _command("load-shared", Message()
                                                    .set("id", secretId)
                                                    .set("type", "EAP")
                                                    .set("data", request.password)
                                                    .setList("owners", {request.username}));
    if (!secret)
        return unreachable;
    if (!succeeded(*secret))
        return _refused(errorOf(*secret));

    // The initiate occupies its connection until the tunnel is up or has failed. Having one of its
    // own leaves other commands free and gives hangUp and the destructor something to interrupt.
    _dialConnection = std::make_unique<vici::Connection>(_settings.socketPath);
    if (!_dialConnection->open(_settings.requestLimit))
        return _refused(_dialConnection->error());
    // The plain pointer stays valid because _joinDial joins the thread before it resets the
    // connection, and so does the destructor.
    _dialThread = std::thread([this, entry, number, connection = _dialConnection.get()] {
        const Message arguments =
            Message().set("child", entry).set("ike", entry).set("timeout", std::to_string(_settings.dialLimit.count()));
        // Waits 5 seconds longer than the limit given to charon, so that charon's own error comes
        // first and its text is kept.
        const auto answer = connection->command("initiate", arguments, _settings.dialLimit + 5s);
        if (answer && succeeded(*answer)) {
            _reports.dialState(number, std::uint32_t(nativevpn::DialState::connected), 0);
            return;
        }
        {
            // The text is stored before the report, whose receiver may ask for it, and the lock is
            // released first, since lastError takes it too.
            std::lock_guard guard(_errorLock);
            _lastError = answer ? errorOf(*answer) : connection->error();
        }
        _reports.dialState(number, 0, negotiationFailed);
    });
    return 0;
}

void StrongswanDialer::_joinDial()
{
    if (_dialThread.joinable())
        _dialThread.join();
    _dialConnection.reset();
}

std::uint32_t StrongswanDialer::hangUp(const std::string& entry)
{
    // Switched off first, so that the end brought about here is not reported as a lost connection.
    _watching = false;
    const std::string name = entry.empty() ? _entry : entry;
    const auto answer = _command("terminate", Message().set("ike", name).set("timeout", "5000"));
    // The terminate ends a dial under way too, whose thread then returns.
    if (_dialConnection && !answer)
        _dialConnection->interrupt();
    _joinDial();
    // Done whatever the terminate answered, so that a failed hang-up still tries to remove the
    // password from charon.
    _command("unload-shared", Message().set("id", secretId));
    if (!answer)
        return unreachable;
    // Charon also refuses when nothing of that name is up, which is the state wanted; the refusal
    // counts only if the connection is still live.
    if (!succeeded(*answer) && _liveSa(name))
        return _refused(errorOf(*answer));
    return 0;
}

// Empty when no such connection is fully up, but also when charon cannot be asked; callers cannot
// tell the two apart.
std::optional<Message> StrongswanDialer::_liveSa(const std::string& entry)
{
    vici::Connection connection(_settings.socketPath);
    if (!connection.open(_settings.requestLimit))
        return std::nullopt;
    const auto listed = connection.collect("list-sas", Message().set("noblock", "yes").set("ike", entry), "list-sa",
                                           _settings.requestLimit);
    if (!listed)
        return std::nullopt;
    for (const Message& event : *listed)
        if (const Message* sa = event.section(entry); sa && installed(*sa))
            return *sa;
    return std::nullopt;
}

bool StrongswanDialer::adopt(const std::string& entry)
{
    return _liveSa(entry).has_value();
}

bool StrongswanDialer::holdsLiveConnection()
{
    return _liveSa(_entry).has_value();
}

std::optional<std::uint64_t> StrongswanDialer::tunnelInterface(const std::string& entry)
{
    const auto sa = _liveSa(entry.empty() ? _entry : entry);
    const std::vector<std::string>* addresses = sa ? sa->list("local-vips") : nullptr;
    if (!addresses || addresses->empty())
        return std::nullopt;
    return interfaceHolding(*addresses);
}

void StrongswanDialer::watch(std::uint64_t number)
{
    // The number is stored before the flag, so that the event thread, once it sees the flag,
    // reports the new number. That thread is started once and serves later connections too.
    _watched = number;
    _watching = true;
    if (!_eventThread.joinable())
        _eventThread = std::thread([this] { _watchEvents(); });
}

void StrongswanDialer::_watchEvents()
{
    while (!_stopping) {
        if (!_events.isOpen()) {
            if (!_events.open(_settings.requestLimit) || !_events.subscribe("ike-updown", _settings.requestLimit) ||
                !_events.subscribe("child-updown", _settings.requestLimit)) {
                // Closes a connection with only some of its subscriptions, which the next round
                // would otherwise take for a ready one.
                _events.close();
                // charon gone is the connection gone; it is looked for again shortly.
                if (_watching.exchange(false))
                    _reports.connectionEnded(_watched);
                std::this_thread::sleep_for(500ms);
                continue;
            }
        }
        bool idle = false;
        // The limit of one second also bounds how long a stop can go unnoticed.
        const auto event = _events.nextEvent(1s, &idle);
        if (!event) {
            // A quiet second is marked idle and means nothing; no event without that mark means
            // the connection to charon failed. The exchange lets the end be reported once, until
            // watch sets the flag again.
            if (!idle && _watching.exchange(false))
                _reports.connectionEnded(_watched);
            continue;
        }
        // Only a down event for our own entry gets past the test below. The flag then stays set,
        // unlike above, because the connection may still be up and its real end has to be reported
        // later.
        const std::string* up = event->message.value("up");
        if ((up && *up == "yes") || !event->message.section(_entry) || !_watching)
            continue;
        // The session asks whether anything is still up: a rekeyed child comes and goes.
        _reports.connectionEnded(_watched);
    }
}

} // namespace quindle::strongswan
