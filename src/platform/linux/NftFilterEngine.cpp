/*
 * Keeps the kill switch's filters as nftables rules by gathering a script and handing it to nft in
 * one run. begin reads the table as it stands, the changing calls append lines, and commit sends
 * the script or abort drops it. Each rule carries its key as a comment, so a later listing, even
 * in another process, tells which rules are ours and the chain and handle that delete them. When
 * the table is absent, installOwner has to come before addFilter, whose rules go into the chains
 * it creates.
 */
#include "NftFilterEngine.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace quindle::nftvpn {

using namespace nativevpn;

namespace {

std::string table()
{
    return "inet " + std::string(tableName);
}

// Every weight the plan uses, heaviest first.
std::vector<unsigned> weights()
{
    // Gives 15 down to 0. The counter is unsigned, so the end is tested after the push: a
    // condition of weight >= 0 would always hold.
    std::vector<unsigned> all;
    for (unsigned weight = 15;; --weight) {
        all.push_back(weight);
        if (weight == 0)
            return all;
    }
}

// Two digits for each weight: outbound 7 becomes out-07. The skeleton and the rules must both take
// their names from here.
std::string chainName(Direction direction, unsigned weight)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s-%02u", direction == Direction::outbound ? "out" : "in", weight);
    return name;
}

// A range of one port is written alone: 443 to 443 gives 443, 1024 to 2048 gives 1024-2048.
std::string portText(const PortRange& ports)
{
    return ports.low == ports.high ? std::to_string(ports.low)
                                   : std::to_string(ports.low) + "-" + std::to_string(ports.high);
}

std::string rangeText(const IpRange& range)
{
    return formatIpAddress(range.address) + "/" + std::to_string(range.prefixLength);
}

std::string protocolText(std::uint8_t number)
{
    switch (number) {
    case protocol::tcp:
        return "tcp";
    case protocol::udp:
        return "udp";
    case protocol::esp:
        return "esp";
    case protocol::icmpv6:
        return "ipv6-icmp";
    default:
        return std::to_string(number);
    }
}

} // namespace

// Two digits for each byte, with the leading zero kept (10 becomes 0a), because parseListing reads
// the key back by position.
std::string keyText(const FilterKey& key)
{
    std::string text;
    for (const std::uint8_t byte : key) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string tableSkeleton()
{
    const std::string name = table();
    std::string script = "add table " + name + "\n";
    // Output and forwarding are judged packet by packet; what comes in is judged when it opens a
    // connection, and answers to what was let out pass.
    struct Hook {
        std::string_view chain;
        std::string_view hook;
        Direction direction;
    };
    for (const Hook& hook :
         {Hook{"output", "output", Direction::outbound}, Hook{"forward", "forward", Direction::outbound},
          Hook{"input", "input", Direction::inbound}}) {
        // The weight chains come before the jumps, whose targets must exist. The out chains are
        // named twice, for output and for forward; `add chain` accepts one that is already there.
        for (const unsigned weight : weights())
            script += "add chain " + name + " " + chainName(hook.direction, weight) + "\n";
        // A packet that no weight chain decides returns from every jump and meets this policy, so
        // what is not permitted is dropped.
        script += "add chain " + name + " " + std::string(hook.chain) + " { type filter hook " +
                  std::string(hook.hook) + " priority 0; policy drop; }\n";
        if (hook.direction == Direction::inbound)
            script += "add rule " + name + " " + std::string(hook.chain) + " ct state established,related accept\n";
        for (const unsigned weight : weights())
            script += "add rule " + name + " " + std::string(hook.chain) + " jump " +
                      chainName(hook.direction, weight) + "\n";
    }
    return script;
}

// There is no chain above 15, so a heavier rule shares the heaviest one: outbound 20 goes to
// out-15.
std::string chainOf(const FilterRule& rule)
{
    return chainName(rule.direction, std::min<unsigned>(rule.weight, 15));
}

std::string ruleStatement(const FilterRule& rule)
{
    const bool outbound = rule.direction == Direction::outbound;
    const bool v4 = rule.family == IpFamily::v4;
    std::string text = v4 ? "meta nfproto ipv4" : "meta nfproto ipv6";
    const std::string interfaceMatch = outbound ? " oif" : " iif";
    if (rule.loopback)
        text += interfaceMatch + " \"lo\"";
    if (rule.localInterface)
        text += interfaceMatch + " " + std::to_string(*rule.localInterface);
    if (rule.remote)
        text += std::string(v4 ? " ip " : " ip6 ") + (outbound ? "daddr " : "saddr ") + rangeText(*rule.remote);
    if (rule.protocol) {
        text += " meta l4proto " + protocolText(*rule.protocol);
        // ICMPv6 has no ports: the local port field holds the message type, and the remote one is
        // not used.
        if (rule.protocol == protocol::icmpv6) {
            if (rule.localPort)
                text += " icmpv6 type " + portText(*rule.localPort);
        } else {
            // The local port is ours: the source going out, the destination coming in.
            if (rule.localPort)
                text += std::string(outbound ? " th sport " : " th dport ") + portText(*rule.localPort);
            if (rule.remotePort)
                text += std::string(outbound ? " th dport " : " th sport ") + portText(*rule.remotePort);
        }
    }
    text += rule.verdict == Verdict::permit ? " counter accept" : " counter drop";
    text += " comment \"" + keyText(rule.key) + "\"";
    return text;
}

// Remembers the chain from each `chain ... {` line and gives it to the rules below it. Lines
// without both a comment and a handle, such as the skeleton's jumps, are passed over. If a key
// appears twice, the later rule is kept.
std::map<FilterKey, InstalledRule> parseListing(const std::string& listing)
{
    std::map<FilterKey, InstalledRule> rules;
    std::string chain;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string_view line(listing.data() + start, end - start);
        start = end + 1;

        const std::size_t chainAt = line.find("chain ");
        if (chainAt != std::string_view::npos && line.find('{') != std::string_view::npos) {
            const std::size_t nameStart = chainAt + 6;
            chain = std::string(line.substr(nameStart, line.find(' ', nameStart) - nameStart));
            continue;
        }
        const std::size_t commentAt = line.find("comment \"");
        const std::size_t handleAt = line.rfind("# handle ");
        if (commentAt == std::string_view::npos || handleAt == std::string_view::npos)
            continue;
        // The 9 characters of `comment "` are followed by the 32 digits, so the closing quote
        // stands at 41.
        const std::string_view hex = line.substr(commentAt + 9, 32);
        // The size is tested first: it guarantees that the substr after it starts within the line,
        // since a start past the end would throw.
        if (hex.size() != 32 || line.substr(commentAt + 41, 1) != "\"")
            continue;
        FilterKey key{};
        bool valid = true;
        for (std::size_t index = 0; index < key.size() && valid; ++index) {
            unsigned byte = 0;
            valid = std::sscanf(std::string(hex.substr(2 * index, 2)).c_str(), "%2x", &byte) == 1;
            key[index] = std::uint8_t(byte);
        }
        if (valid)
            rules[key] = {chain, std::string(line.substr(handleAt + 9))};
    }
    return rules;
}

NftFilterEngine::NftFilterEngine(NftRunner runner)
    : _runner(std::move(runner))
{
}

// Prefers nft's error output and falls back on its normal output. A negative exit code becomes
// programMissing, which thus also covers an nft that hung or crashed.
std::uint32_t NftFilterEngine::_failed(const NftRun& run)
{
    _lastError = run.error.empty() ? run.output : run.error;
    while (!_lastError.empty() && (_lastError.back() == '\n' || _lastError.back() == ' '))
        _lastError.pop_back();
    return run.exitCode < 0 ? programMissing : programFailed;
}

std::uint32_t NftFilterEngine::_read()
{
    // `-a` makes nft print the handles; without them parseListing would skip every rule.
    const NftRun run = _runner({"-a", "list", "table", "inet", std::string(tableName)}, {});
    if (run.exitCode < 0)
        return _failed(run);
    // nft answers 1 and "No such file or directory" for a table that is not there.
    _tableExists = run.exitCode == 0;
    if (!_tableExists && run.error.find("No such file or directory") == std::string::npos)
        return _failed(run);
    _installed = _tableExists ? parseListing(run.output) : std::map<FilterKey, InstalledRule>{};
    return 0;
}

std::uint32_t NftFilterEngine::begin()
{
    _script.clear();
    return _read();
}

std::uint32_t NftFilterEngine::commit()
{
    if (_script.empty())
        return 0;
    const NftRun run = _runner({"-f", "-"}, _script);
    // Cleared whatever the result, so a script that failed is not sent again with the next one.
    _script.clear();
    return run.exitCode == 0 ? 0 : _failed(run);
}

void NftFilterEngine::abort()
{
    // The calls since begin may have changed _tableExists and _installed for a script that never
    // ran; the next begin reads both afresh.
    _script.clear();
}

std::uint32_t NftFilterEngine::installOwner()
{
    if (!_tableExists) {
        _script += tableSkeleton();
        // Set before the commit, so that a second call in the same transaction does not append the
        // skeleton, and with it every jump, again.
        _tableExists = true;
    }
    return 0;
}

std::uint32_t NftFilterEngine::removeOwner()
{
    // Adding first makes the deletion succeed whether or not the table is there.
    _script += "add table " + table() + "\ndelete table " + table() + "\n";
    // Lets an installOwner later in the same transaction write the skeleton anew.
    _tableExists = false;
    return 0;
}

std::uint32_t NftFilterEngine::ownFilters(std::vector<FilterKey>& keys)
{
    // While a script is pending, the kernel still lists the rules it deletes; a fresh read would
    // bring them back, so the map kept up to date by removeFilter answers instead.
    if (_script.empty())
        if (const std::uint32_t error = _read())
            return error;
    keys.clear();
    for (const auto& [key, where] : _installed)
        keys.push_back(key);
    return 0;
}

std::uint32_t NftFilterEngine::removeFilter(const FilterKey& key)
{
    // A key that is not installed counts as removed. A found one is also erased from the map,
    // because deleting the same handle twice would make nft reject the whole script.
    const auto found = _installed.find(key);
    if (found == _installed.end())
        return 0;
    _script += "delete rule " + table() + " " + found->second.chain + " handle " + found->second.handle + "\n";
    _installed.erase(found);
    return 0;
}

std::uint32_t NftFilterEngine::addFilter(const FilterRule& rule)
{
    // Not entered in _installed: the kernel gives the rule its handle only at the commit, and the
    // next read finds it.
    _script += "add rule " + table() + " " + chainOf(rule) + " " + ruleStatement(rule) + "\n";
    return 0;
}

} // namespace quindle::nftvpn
