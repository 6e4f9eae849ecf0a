#include "VpnServer.h"

#include "FieldRules.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace quindle {

namespace {

// The servers-with-config list gives the port as a number or as digits in a text; a real number
// (1194.5, or even 1194.0) is no port.
std::optional<int> configPort(const json::Value& element)
{
    const json::Value* port = json::member(element, "port");
    if (port && port->is_number_integer()) {
        const auto value = json::integral(element, "port");
        // The range is checked before narrowing, because 4294967297 would otherwise turn into 1 in
        // a 32-bit int.
        if (value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max())
            return int(*value);
        return std::nullopt;
    }
    return fields::integerFromText(port);
}

} // namespace

VpnServer VpnServer::fromJson(const json::Value& element)
{
    VpnServer server;
    server.name = json::requireText(element, "name");
    server.ip = json::requireText(element, "main_ip");
    server.domain = json::requireText(element, "main_domain");
    server.countryCode = json::requireText(element, "country_code");
    server.city = json::requireText(element, "city_string");
    server.country = json::requireText(element, "country_string");
    server.openvpnClientConfig = fields::nullableUtf8(element, "openvpn_client_config");
    server.port = configPort(element);
    server.sni = fields::nullableText(element, "sni");
    return server;
}

VpnServer VpnServer::fromApiServer(const json::Value& element, std::optional<SpooledBytes> openvpnClientConfig,
                                   std::optional<StealthEndpoint> stealth)
{
    VpnServer server;
    server.domain = fields::nullableText(element, "domain").value_or(QString());
    server.name = fields::nullableText(element, "name").value_or(server.domain);
    server.ip = fields::nullableText(element, "ip").value_or(server.domain);
    server.countryCode = fields::nullableText(element, "country_code").value_or(QString());
    server.city = fields::nullableText(element, "city").value_or(QString());
    server.country = fields::nullableText(element, "country").value_or(QString());
    server.openvpnClientConfig = std::move(openvpnClientConfig);
    if (stealth) {
        server.port = stealth->port;
        server.sni = stealth->serverName;
    }
    server.stealth = std::move(stealth);
    server.p2p = json::isTrue(element, "p2p");
    server.streaming = json::isTrue(element, "streaming");
    server.latitude = fields::realFromNumberOrText(json::member(element, "latitude"));
    server.longitude = fields::realFromNumberOrText(json::member(element, "longitude"));
    return server;
}

} // namespace quindle
