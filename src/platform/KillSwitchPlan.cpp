/*
 * Turns the kill switch settings into a list of packet filter rules and works out how to get from
 * the installed filters to that list. planKillSwitch reads the server address and feeds rules to
 * PlanBuilder, which names each one and derives its key from its contents with keyOf. Because
 * equal rules get equal keys, reconcile can compare a plan with the installed filters by key
 * alone. The rules' weights, not their order in the list, settle which one wins. The code only
 * computes values; the filter engine is driven elsewhere.
 */
#include "KillSwitchPlan.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace quindle::nativevpn {

namespace {

// Among the kill switch's own filters the heaviest that applies decides: the tunnel first, then
// loopback; DNS outside the tunnel is refused even towards the local network; the server's IKE and
// ESP, address configuration and the local network are let through; everything else is blocked.
constexpr std::uint8_t tunnelWeight = 15;
constexpr std::uint8_t loopbackWeight = 14;
constexpr std::uint8_t dnsWeight = 13;
constexpr std::uint8_t serverWeight = 12;
constexpr std::uint8_t addressSetupWeight = 11;
constexpr std::uint8_t lanWeight = 10;
// Must stay the lowest weight: the block rules match everything in their family and direction, so
// any permit at or below this weight could lose to them.
constexpr std::uint8_t blockWeight = 0;

constexpr std::uint16_t dnsPort = 53;
constexpr std::uint16_t ikePort = 500;
constexpr std::uint16_t ikeNatTraversalPort = 4500;
constexpr std::uint16_t dhcpServerPort = 67;
constexpr std::uint16_t dhcpClientPort = 68;
constexpr std::uint16_t dhcpv6ClientPort = 546;
constexpr std::uint16_t dhcpv6ServerPort = 547;
// Router and neighbour discovery: solicitation, advertisement and redirect.
constexpr PortRange neighbourDiscoveryTypes{133, 137};

std::optional<std::uint8_t> decimalOctet(std::string_view text)
{
    // Three digits at most keep the value under 1000, so it cannot overflow. A leading zero is
    // refused because some parsers read "010" as octal 8; a plain "0" is fine.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + unsigned(digit - '0');
    }
    if (value > 255)
        return std::nullopt;
    return std::uint8_t(value);
}

std::optional<std::array<std::uint8_t, 4>> parseIpv4(std::string_view text)
{
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const std::size_t dot = text.find('.');
        const bool last = index + 1 == bytes.size();
        // The first three octets must be followed by a dot and the fourth must not. "1.2.3" fails
        // at index 2, where no dot is left, and "1.2.3.4.5" fails at index 3, where one still is.
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const auto octet = decimalOctet(text.substr(0, dot));
        if (!octet)
            return std::nullopt;
        bytes[index] = *octet;
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return bytes;
}

std::optional<std::uint16_t> hexGroup(std::string_view text)
{
    // Four hex digits fill exactly 16 bits, so the final cast loses nothing. An empty group is
    // refused, which also rejects a stray colon at either end of an address.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : text) {
        unsigned nibble = 0;
        if (digit >= '0' && digit <= '9')
            nibble = unsigned(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            nibble = unsigned(digit - 'a' + 10);
        else if (digit >= 'A' && digit <= 'F')
            nibble = unsigned(digit - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + nibble;
    }
    return std::uint16_t(value);
}

// The colon-separated groups of one side of "::"; a dotted IPv4 tail counts as two groups.
bool parseGroups(std::string_view text, bool ipv4Tail, std::vector<std::uint16_t>& groups)
{
    // An empty side is valid and adds no group: "::1" has nothing before the gap.
    if (text.empty())
        return true;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        // Dotted form is accepted only in the last group, and only where the caller allows it;
        // before a "::" it falls through to hexGroup and is refused.
        if (colon == std::string_view::npos && ipv4Tail && group.find('.') != std::string_view::npos) {
            const auto tail = parseIpv4(group);
            if (!tail)
                return false;
            groups.push_back(std::uint16_t((*tail)[0] << 8 | (*tail)[1]));
            groups.push_back(std::uint16_t((*tail)[2] << 8 | (*tail)[3]));
            return true;
        }
        const auto value = hexGroup(group);
        if (!value)
            return false;
        groups.push_back(*value);
        if (colon == std::string_view::npos)
            return true;
        text = text.substr(colon + 1);
    }
}

// Splits the text at "::", reads each side on its own and fills the middle with zero groups up to
// eight. For "fe80::1" the head is {fe80} and the tail {1}; the head grows to seven groups, then
// the tail is appended.
std::optional<IpAddress> parseIpv6(std::string_view text)
{
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!parseGroups(text, true, head) || head.size() != 8)
            return std::nullopt;
    } else {
        // Searching from gap + 1 rejects a second "::" and also ":::", whose second pair overlaps
        // the first.
        if (text.find("::", gap + 1) != std::string_view::npos)
            return std::nullopt;
        if (!parseGroups(text.substr(0, gap), false, head) || !parseGroups(text.substr(gap + 2), true, tail))
            return std::nullopt;
        // The gap must stand for at least one group, so eight written groups plus a "::" are
        // refused.
        if (head.size() + tail.size() > 7)
            return std::nullopt;
        head.resize(8 - tail.size(), 0);
        head.insert(head.end(), tail.begin(), tail.end());
    }
    IpAddress address{.family = IpFamily::v6};
    for (std::size_t index = 0; index < head.size(); ++index) {
        // Stores each group high byte first, in network order: 0xfe80 becomes the bytes 0xfe,
        // 0x80.
        address.bytes[2 * index] = std::uint8_t(head[index] >> 8);
        address.bytes[2 * index + 1] = std::uint8_t(head[index] & 0xFF);
    }
    return address;
}

IpRange range(IpFamily family, std::string_view address, std::uint8_t prefixLength)
{
    // Only called with the literals below, which parse.
    auto parsed = parseIpAddress(address).value_or(IpAddress{.family = family});
    // The address carries the family found in its own text; the `family` argument only fills the
    // fallback. The two must therefore agree in the lists below.
    return IpRange{.address = parsed, .prefixLength = prefixLength};
}

struct LanRange {
    std::string_view label;
    IpRange range;
};

std::vector<LanRange> lanRanges(IpFamily family)
{
    if (family == IpFamily::v4)
        return {
            {"private 10.0.0.0/8", range(family, "10.0.0.0", 8)},
            {"private 172.16.0.0/12", range(family, "172.16.0.0", 12)},
            {"private 192.168.0.0/16", range(family, "192.168.0.0", 16)},
            {"link-local 169.254.0.0/16", range(family, "169.254.0.0", 16)},
            {"multicast 224.0.0.0/4", range(family, "224.0.0.0", 4)},
            {"local broadcast 255.255.255.255", range(family, "255.255.255.255", 32)},
        };
    return {
        {"unique local fc00::/7", range(family, "fc00::", 7)},
        {"link-local fe80::/10", range(family, "fe80::", 10)},
        {"multicast ff00::/8", range(family, "ff00::", 8)},
    };
}

std::string_view familyName(IpFamily family)
{
    return family == IpFamily::v4 ? "IPv4" : "IPv6";
}

std::string_view directionName(Direction direction)
{
    return direction == Direction::outbound ? "outbound" : "inbound";
}

// Builds the filters of one purpose for each family and direction it covers.
class PlanBuilder {
public:
    void add(FilterRule rule, std::string_view purpose)
    {
        rule.name = "Quindle kill switch: " + std::string(purpose) + " (" + std::string(familyName(rule.family)) +
                    ", " + std::string(directionName(rule.direction)) + ")";
        // The name must be set before this, since keyOf hashes it. Rewording a purpose therefore
        // changes the keys, and the next time the plan is applied the old filters are removed and
        // new ones added.
        rule.key = keyOf(rule);
        _rules.push_back(std::move(rule));
    }

    void addBothDirections(FilterRule rule, std::string_view purpose)
    {
        // Each pass overwrites the direction and hands add() its own copy, so the two rules get
        // different names and keys.
        for (const Direction direction : {Direction::outbound, Direction::inbound}) {
            rule.direction = direction;
            add(rule, purpose);
        }
    }

    // Moves the list out of the builder, so it is called once, after the last rule has been added.
    std::vector<FilterRule> take() { return std::move(_rules); }

private:
    std::vector<FilterRule> _rules;
};

void appendText(std::string& out, std::string_view text)
{
    out += text;
    // The separator closes each field so that neighbours cannot run together: "1" then "23" would
    // otherwise read the same as "12" then "3".
    out += '\x1f';
}

void appendNumber(std::string& out, std::uint64_t value)
{
    appendText(out, std::to_string(value));
}

std::uint64_t fnv1a(std::string_view text, std::uint64_t basis)
{
    // FNV-1a: XOR in a byte, then multiply, letting the 64-bit product wrap. The result is the
    // same on every run and machine, which the keys need because filters outlive the process;
    // std::hash promises no such thing.
    std::uint64_t hash = basis;
    for (const char character : text) {
        hash ^= std::uint8_t(character);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string portText(const PortRange& ports)
{
    if (ports.low == ports.high)
        return std::to_string(ports.low);
    return std::to_string(ports.low) + "-" + std::to_string(ports.high);
}

std::string protocolName(std::uint8_t number)
{
    switch (number) {
    case protocol::tcp:
        return "TCP";
    case protocol::udp:
        return "UDP";
    case protocol::esp:
        return "ESP";
    case protocol::icmpv6:
        return "ICMPv6";
    default:
        return "protocol " + std::to_string(number);
    }
}

} // namespace

std::optional<IpAddress> parseIpAddress(std::string_view text)
{
    if (text.find(':') != std::string_view::npos)
        return parseIpv6(text);
    const auto bytes = parseIpv4(text);
    if (!bytes)
        return std::nullopt;
    IpAddress address{.family = IpFamily::v4};
    std::copy(bytes->begin(), bytes->end(), address.bytes.begin());
    return address;
}

// keyOf hashes this text, so a change in how addresses are written also changes the keys of the
// rules that have a remote range.
std::string formatIpAddress(const IpAddress& address)
{
    const auto& bytes = address.bytes;
    if (address.family == IpFamily::v4)
        return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
               std::to_string(bytes[3]);
    std::array<unsigned, 8> groups{};
    for (std::size_t index = 0; index < groups.size(); ++index)
        groups[index] = unsigned(bytes[2 * index]) << 8 | bytes[2 * index + 1];
    // The longest run of two or more zero groups is written as "::".
    std::size_t bestStart = groups.size();
    // Starting at 1 leaves a lone zero group written as "0". The strict comparison below keeps the
    // first of equal runs: 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4.
    std::size_t bestLength = 1;
    for (std::size_t start = 0; start < groups.size();) {
        std::size_t end = start;
        while (end < groups.size() && groups[end] == 0)
            ++end;
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        // Jumps past the run just measured, or one group ahead when there was none, so the loop
        // always moves on.
        start = end == start ? start + 1 : end;
    }
    std::string text;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (index == bestStart) {
            text += "::";
            // Skips the rest of the run; the loop's own increment takes the last step. For fe80::1
            // the run starts at 1 with length 6, so the index goes to 6 and then to 7, the final
            // group.
            index += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        char group[8];
        std::snprintf(group, sizeof group, "%x", groups[index]);
        text += group;
    }
    return text;
}

// Gives no plan when the server address cannot be read, while an empty address is valid and only
// leaves out the server rules. The smallest plan has 18 rules: 8 for loopback and DNS, 6 for
// address setup and 4 that block the rest. A tunnel adds 4, a server 6 and the local network 18.
std::optional<std::vector<FilterRule>> planKillSwitch(const KillSwitchSettings& settings)
{
    std::optional<IpAddress> server;
    if (!settings.serverIp.empty()) {
        server = parseIpAddress(settings.serverIp);
        if (!server)
            return std::nullopt;
    }

    PlanBuilder plan;
    for (const IpFamily family : {IpFamily::v4, IpFamily::v6}) {
        // Without a known interface the plan has no tunnel rule, so traffic through a tunnel gets
        // no special treatment and falls to the lighter rules.
        if (settings.tunnelInterface)
            plan.addBothDirections({.family = family,
                                    .verdict = Verdict::permit,
                                    .weight = tunnelWeight,
                                    .localInterface = settings.tunnelInterface},
                                   "permit the VPN tunnel");
        plan.addBothDirections(
            {.family = family, .verdict = Verdict::permit, .weight = loopbackWeight, .loopback = true},
            "permit loopback");
        // Blocking the outbound query is enough. A query to a router on the local network matches
        // this rule at 13 and the LAN permit at 10, so it is blocked; inside the tunnel the permit
        // at 15 wins.
        for (const std::uint8_t transport : {protocol::udp, protocol::tcp})
            plan.add({.family = family,
                      .direction = Direction::outbound,
                      .verdict = Verdict::block,
                      .weight = dnsWeight,
                      .protocol = transport,
                      .remotePort = PortRange{dnsPort, dnsPort}},
                     "block DNS outside the tunnel over " + protocolName(transport));
    }

    if (server) {
        // A full-length prefix matches this one address and no neighbour.
        const IpRange serverRange{.address = *server,
                                  .prefixLength = std::uint8_t(server->family == IpFamily::v4 ? 32 : 128)};
        const FilterRule toServer{
            .family = server->family, .verdict = Verdict::permit, .weight = serverWeight, .remote = serverRange};
        // IKE starts on 500 and moves to 4500 when it finds address translation on the way; ESP
        // then travels inside UDP 4500 as well.
        for (const std::uint16_t port : {ikePort, ikeNatTraversalPort}) {
            FilterRule ike = toServer;
            ike.protocol = protocol::udp;
            ike.remotePort = PortRange{port, port};
            plan.addBothDirections(ike, "permit IKE to the VPN server on UDP " + std::to_string(port));
        }
        // Covers ESP sent directly over IP. It has no ports, so only the protocol and the address
        // narrow the rule.
        FilterRule esp = toServer;
        esp.protocol = protocol::esp;
        plan.addBothDirections(esp, "permit ESP to the VPN server");
    }

    // No remote address is given, because a client looking for a lease does not know its server
    // yet. Local and remote ports are seen from this machine, so the same pair fits both
    // directions.
    plan.addBothDirections({.family = IpFamily::v4,
                            .verdict = Verdict::permit,
                            .weight = addressSetupWeight,
                            .protocol = protocol::udp,
                            .localPort = PortRange{dhcpClientPort, dhcpClientPort},
                            .remotePort = PortRange{dhcpServerPort, dhcpServerPort}},
                           "permit DHCP");
    plan.addBothDirections({.family = IpFamily::v6,
                            .verdict = Verdict::permit,
                            .weight = addressSetupWeight,
                            .protocol = protocol::udp,
                            .localPort = PortRange{dhcpv6ClientPort, dhcpv6ClientPort},
                            .remotePort = PortRange{dhcpv6ServerPort, dhcpv6ServerPort}},
                           "permit DHCPv6");
    // Without neighbour discovery IPv6 cannot reach its router, and so an IPv6 server.
    plan.addBothDirections({.family = IpFamily::v6,
                            .verdict = Verdict::permit,
                            .weight = addressSetupWeight,
                            .protocol = protocol::icmpv6,
                            .localPort = neighbourDiscoveryTypes},
                           "permit neighbour discovery");

    for (const IpFamily family : {IpFamily::v4, IpFamily::v6}) {
        if (settings.allowLan)
            for (const LanRange& lan : lanRanges(family))
                plan.addBothDirections(
                    {.family = family, .verdict = Verdict::permit, .weight = lanWeight, .remote = lan.range},
                    "permit the local network, " + std::string(lan.label));
        // No condition beyond family and direction, so this catches whatever no heavier rule
        // permits. Both families need it, or traffic of the other one would pass unfiltered.
        plan.addBothDirections({.family = family, .verdict = Verdict::block, .weight = blockWeight},
                               "block all other traffic");
    }
    return plan.take();
}

// Hashes each field that makes up the rule into a 16-byte key. A field added to FilterRule must be
// added here too, or a rule changed only in that field would keep its key and reconcile would
// leave the old filter in place.
FilterKey keyOf(const FilterRule& rule)
{
    std::string canonical;
    appendText(canonical, rule.name);
    appendNumber(canonical, std::uint64_t(rule.family));
    appendNumber(canonical, std::uint64_t(rule.direction));
    appendNumber(canonical, std::uint64_t(rule.verdict));
    appendNumber(canonical, rule.weight);
    appendNumber(canonical, rule.loopback);
    // A dash stands for "not set" and cannot be confused with a number, so interface 0 and no
    // interface give different keys.
    appendText(canonical, rule.localInterface ? std::to_string(*rule.localInterface) : "-");
    if (rule.remote) {
        appendNumber(canonical, std::uint64_t(rule.remote->address.family));
        appendText(canonical, formatIpAddress(rule.remote->address));
        appendNumber(canonical, rule.remote->prefixLength);
    } else {
        appendText(canonical, "-");
    }
    appendText(canonical, rule.protocol ? std::to_string(*rule.protocol) : "-");
    appendText(canonical, rule.localPort ? portText(*rule.localPort) : "-");
    appendText(canonical, rule.remotePort ? portText(*rule.remotePort) : "-");

    const std::uint64_t high = fnv1a(canonical, 0xcbf29ce484222325ull);
    // The second half hashes the same text from a basis that depends on the first half.
    const std::uint64_t low = fnv1a(canonical, 0x84222325cbf29ce4ull ^ high);
    FilterKey key{};
    for (std::size_t index = 0; index < 8; ++index) {
        // Takes the lowest byte first through shifts, so the key does not depend on the machine's
        // byte order.
        key[index] = std::uint8_t(high >> (8 * index));
        key[8 + index] = std::uint8_t(low >> (8 * index));
    }
    // Marked as a name-derived identifier, so it never collides with the system's random ones.
    key[6] = std::uint8_t((key[6] & 0x0F) | 0x80);
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF. The two marks fix
    // six of the 128 bits; the hash supplies the others.
    key[8] = std::uint8_t((key[8] & 0x3F) | 0x80);
    return key;
}

// With A and B installed and a plan of B and C, A is removed, C is added and B is left alone. An
// empty plan removes everything installed.
FilterChanges reconcile(const std::vector<FilterKey>& installed, const std::vector<FilterRule>& plan)
{
    const std::set<FilterKey> present(installed.begin(), installed.end());
    std::set<FilterKey> wanted;
    FilterChanges changes;
    for (const FilterRule& rule : plan) {
        // A rule that repeats an earlier key is skipped, so one plan never adds the same filter
        // twice.
        if (!wanted.insert(rule.key).second)
            continue;
        if (!present.contains(rule.key))
            changes.add.push_back(rule);
    }
    for (const FilterKey& key : present)
        if (!wanted.contains(key))
            changes.remove.push_back(key);
    return changes;
}

std::string describe(const FilterRule& rule)
{
    // Appended piece by piece: GCC 12 misreads "literal" + std::string at high optimisation (-Wrestrict).
    std::string text = rule.verdict == Verdict::permit ? "permit " : "block ";
    text += directionName(rule.direction);
    text += ' ';
    text += familyName(rule.family);
    if (rule.protocol) {
        text += ' ';
        text += protocolName(*rule.protocol);
    }
    if (rule.loopback)
        text += " on loopback";
    if (rule.localInterface) {
        char luid[32];
        std::snprintf(luid, sizeof luid, "%llx", static_cast<unsigned long long>(*rule.localInterface));
        text += " on interface ";
        text += luid;
    }
    if (rule.remote) {
        text += rule.direction == Direction::outbound ? " to " : " from ";
        text += formatIpAddress(rule.remote->address);
        const std::uint8_t full = rule.remote->address.family == IpFamily::v4 ? 32 : 128;
        // The prefix is left out when it covers the whole address, so a single host reads as a
        // plain address.
        if (rule.remote->prefixLength != full) {
            text += '/';
            text += std::to_string(rule.remote->prefixLength);
        }
    }
    if (rule.localPort) {
        // For ICMPv6 the plan keeps message types in localPort, so neighbour discovery reads "type
        // 133-137". A rule with no protocol compares unequal here and gets the port wording.
        text += rule.protocol == protocol::icmpv6 ? " type " : " local port ";
        text += portText(*rule.localPort);
    }
    if (rule.remotePort) {
        text += " port ";
        text += portText(*rule.remotePort);
    }
    text += " (weight ";
    text += std::to_string(rule.weight);
    text += ')';
    return text;
}

} // namespace quindle::nativevpn
