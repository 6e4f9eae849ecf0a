/*
 * Builds the sing-box JSON document section by section, without reading or writing files.
 * buildSingboxConfig works out once whether the endpoint is VLESS and hands that to the DNS, TUN
 * and route builders, which differ by protocol. The sections refer to each other by tag ("proxy",
 * "remote", "local", "fakeip"), so a tag changed in one builder must be changed wherever another
 * names it.
 */
#include "SingboxConfig.h"

#include <nlohmann/json.hpp>

namespace quindle {

namespace {

using json::Value;

Value text(const QString& value)
{
    return json::fromQString(value);
}

// An empty string counts as absent, so it can neither displace a fallback value nor be written out
// as an empty field.
bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

Value controllerSection(int controllerPort, const QString& secret)
{
    Value clash = Value::object();
    clash["external_controller"] = text(QStringLiteral("127.0.0.1:%1").arg(controllerPort));
    if (!secret.isEmpty())
        clash["secret"] = text(secret);
    Value experimental = Value::object();
    experimental["clash_api"] = std::move(clash);
    return experimental;
}

// Over VLESS the remote resolver is asked over TCP, the transport the outbound is built for.
Value remoteResolver(bool vless)
{
    Value remote = Value::object();
    remote["type"] = vless ? "tcp" : "udp";
    remote["tag"] = "remote";
    remote["server"] = "1.1.1.1";
    if (vless)
        remote["server_port"] = 53;
    // Sends this resolver's queries through the outbound that outboundHead tags "proxy".
    remote["detour"] = "proxy";
    return remote;
}

Value dnsSection(bool vless)
{
    // Has no detour, so its queries do not go through the proxy outbound. routeSection names it as
    // the default resolver for domain names.
    Value local = Value::object();
    local["type"] = "udp";
    local["tag"] = "local";
    local["server"] = "1.1.1.1";

    Value fakeip = Value::object();
    fakeip["type"] = "fakeip";
    fakeip["tag"] = "fakeip";
    fakeip["inet4_range"] = "198.18.0.0/15";

    Value rule = Value::object();
    // Only address lookups get placeholder answers; other record types, such as MX or TXT, match
    // no rule and go to the "remote" server set as final.
    rule["query_type"] = Value::array({"A", "AAAA"});
    rule["action"] = "route";
    rule["server"] = "fakeip";

    Value dns = Value::object();
    dns["servers"] = Value::array({remoteResolver(vless), std::move(local), std::move(fakeip)});
    dns["rules"] = Value::array({std::move(rule)});
    dns["final"] = "remote";
    dns["independent_cache"] = true;
    dns["strategy"] = "ipv4_only";
    return dns;
}

Value tunInbound(bool vless)
{
    Value tun = Value::object();
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["interface_name"] = "QuindleTun";
    tun["address"] = Value::array({"172.19.0.1/30"});
    tun["mtu"] = 9000;
    tun["auto_route"] = true;
    tun["strict_route"] = true;
    tun["stack"] = vless ? "gvisor" : "system";
    return tun;
}

QString tlsName(const StealthEndpoint& endpoint)
{
    return present(endpoint.serverName) ? *endpoint.serverName : endpoint.domain;
}

Value outboundHead(const char* type, const StealthEndpoint& endpoint, const QString& serverAddress)
{
    Value outbound = Value::object();
    outbound["type"] = type;
    // Both protocols share this tag, so the DNS detour, the final route and the controller's delay
    // path work without knowing which one is in use.
    outbound["tag"] = "proxy";
    outbound["server"] = text(serverAddress);
    outbound["server_port"] = endpoint.port;
    return outbound;
}

Value vlessOutbound(const StealthEndpoint& endpoint, const QString& serverAddress)
{
    Value outbound = outboundHead("vless", endpoint, serverAddress);
    outbound["uuid"] = text(endpoint.credential);
    outbound["network"] = "tcp";
    if (present(endpoint.flow))
        outbound["flow"] = text(*endpoint.flow);

    // The Reality client in sing-box needs uTLS, so this block is always enabled and falls back to
    // the chrome fingerprint when the endpoint gives none.
    Value utls = Value::object();
    utls["enabled"] = true;
    utls["fingerprint"] = text(present(endpoint.fingerprint) ? *endpoint.fingerprint : QStringLiteral("chrome"));

    Value reality = Value::object();
    reality["enabled"] = true;
    reality["public_key"] = text(endpoint.publicKey.value_or(QString()));
    if (present(endpoint.shortId))
        reality["short_id"] = text(*endpoint.shortId);

    Value tls = Value::object();
    tls["enabled"] = true;
    tls["server_name"] = text(tlsName(endpoint));
    tls["utls"] = std::move(utls);
    tls["reality"] = std::move(reality);
    outbound["tls"] = std::move(tls);
    return outbound;
}

Value hysteria2Outbound(const StealthEndpoint& endpoint, const QString& serverAddress)
{
    Value outbound = outboundHead("hysteria2", endpoint, serverAddress);
    outbound["password"] = text(endpoint.credential);

    Value tls = Value::object();
    tls["enabled"] = true;
    tls["server_name"] = text(tlsName(endpoint));
    // Hysteria2 runs over QUIC and presents itself as HTTP/3, hence the h3 protocol name in the
    // TLS handshake.
    tls["alpn"] = Value::array({"h3"});
    outbound["tls"] = std::move(tls);
    return outbound;
}

Value actionRule(std::initializer_list<std::pair<const char*, Value>> members)
{
    Value rule = Value::object();
    // Elements of an initializer_list are const, so each value is copied rather than moved.
    for (const auto& [key, value] : members)
        rule[key] = value;
    return rule;
}

Value routeSection(bool vless)
{
    Value rules = Value::array();
    // Rules are tried in order. Sniffing has to come first, because the next rule matches on the
    // protocol it detects; it ends nothing, and matching carries on below it.
    rules.push_back(actionRule({{"action", "sniff"}}));
    rules.push_back(actionRule({{"protocol", "dns"}, {"action", "hijack-dns"}}));
    // QUIC would bypass the Reality camouflage; rejecting it makes browsers fall back to TCP.
    if (vless)
        rules.push_back(actionRule({{"network", "udp"}, {"port", 443}, {"action", "reject"}}));

    Value resolver = Value::object();
    resolver["server"] = "local";
    resolver["strategy"] = "prefer_ipv4";

    Value route = Value::object();
    route["rules"] = std::move(rules);
    // Traffic that no rule has taken leaves through the proxy; no rule here sends anything to the
    // "direct" outbound.
    route["final"] = "proxy";
    // Ties sing-box's own connections to the default network interface; with auto_route on, they
    // could otherwise be routed back into the TUN and loop.
    route["auto_detect_interface"] = true;
    route["default_domain_resolver"] = std::move(resolver);
    return route;
}

} // namespace

json::Value buildSingboxConfig(const StealthEndpoint& endpoint, int controllerPort, const QString& secret,
                               const QString& serverAddress)
{
    const bool vless = endpoint.protocol == StealthProtocol::vless;

    Value log = Value::object();
    log["level"] = "warn";
    log["timestamp"] = true;

    Value direct = Value::object();
    direct["type"] = "direct";
    direct["tag"] = "direct";

    Value document = Value::object();
    document["log"] = std::move(log);
    document["experimental"] = controllerSection(controllerPort, secret);
    document["dns"] = dnsSection(vless);
    document["inbounds"] = Value::array({tunInbound(vless)});
    document["outbounds"] =
        Value::array({vless ? vlessOutbound(endpoint, serverAddress) : hysteria2Outbound(endpoint, serverAddress),
                      std::move(direct)});
    document["route"] = routeSection(vless);
    return document;
}

} // namespace quindle
