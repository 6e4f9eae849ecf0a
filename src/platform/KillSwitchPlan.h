#pragma once

// Which traffic the kill switch lets through, as a list of filters for the system's packet filter:
// plain C++ without Qt or Windows headers, so that the decisions are tested on every system and the
// Windows layer only installs what it is given.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::nativevpn {

enum class IpFamily : std::uint8_t { v4, v6 };

struct IpAddress {
    IpFamily family = IpFamily::v4;
    // In network order; an IPv4 address uses the first four.
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// A dotted IPv4 address or an IPv6 address in any of its written forms (zone indexes are refused:
// a server is never on a link-local address).
std::optional<IpAddress> parseIpAddress(std::string_view text);
std::string formatIpAddress(const IpAddress& address);

struct IpRange {
    IpAddress address;
    std::uint8_t prefixLength = 0;

    friend bool operator==(const IpRange&, const IpRange&) = default;
};

struct PortRange {
    std::uint16_t low = 0;
    std::uint16_t high = 0;

    friend bool operator==(const PortRange&, const PortRange&) = default;
};

namespace protocol {
inline constexpr std::uint8_t tcp = 6;
inline constexpr std::uint8_t udp = 17;
inline constexpr std::uint8_t esp = 50;
inline constexpr std::uint8_t icmpv6 = 58;
} // namespace protocol

// Connections this computer opens, and connections it accepts.
enum class Direction : std::uint8_t { outbound, inbound };
enum class Verdict : std::uint8_t { permit, block };

// The filter's identity in the packet filter: the same rule always has the same key, and rules that
// differ in anything have different keys.
using FilterKey = std::array<std::uint8_t, 16>;

// One filter: it applies to the traffic that meets every condition it has. Among the filters that
// apply, the one with the highest weight decides.
struct FilterRule {
    std::string name;
    IpFamily family = IpFamily::v4;
    Direction direction = Direction::outbound;
    Verdict verdict = Verdict::block;
    std::uint8_t weight = 0;
    bool loopback = false;
    std::optional<std::uint64_t> localInterface;
    std::optional<IpRange> remote;
    std::optional<std::uint8_t> protocol;
    // For ICMP the local port field carries the message type.
    std::optional<PortRange> localPort;
    std::optional<PortRange> remotePort;
    FilterKey key{};

    friend bool operator==(const FilterRule&, const FilterRule&) = default;
};

struct KillSwitchSettings {
    // The VPN server's address, which dialling needs; empty when not known.
    std::string serverIp;
    // Keep the local network (private, link-local and multicast ranges) reachable.
    bool allowLan = true;
    // The tunnel's own network interface, once it exists.
    std::optional<std::uint64_t> tunnelInterface;
};

// The filters of the kill switch; none when `serverIp` is neither empty nor an IP address.
std::optional<std::vector<FilterRule>> planKillSwitch(const KillSwitchSettings& settings);

FilterKey keyOf(const FilterRule& rule);

// What turns the installed filters into the planned ones: nothing for a filter that is already
// there, so applying the same plan twice changes nothing.
struct FilterChanges {
    std::vector<FilterKey> remove;
    std::vector<FilterRule> add;
};
FilterChanges reconcile(const std::vector<FilterKey>& installed, const std::vector<FilterRule>& plan);

// One line for people: "permit outbound IPv4 UDP to 192.0.2.10 port 500 (weight 12)".
std::string describe(const FilterRule& rule);

} // namespace quindle::nativevpn
