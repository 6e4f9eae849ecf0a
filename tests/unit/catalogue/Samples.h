/*
 * Builds JSON answers for the catalogue tests from complete elements that a caller can then alter.
 * A test makes elements with location() or configEntry(), changes or removes fields as needed, and
 * passes them to serversBody() or configBody(), which put the list under its key and return the
 * bytes.
 */
#pragma once

#include "core/Json.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <vector>

// Backend answers for the catalogue tests, each a well-formed location that a case then spoils.
namespace quindle::test::samples {

// The list's backing array lives as long as this namespace-scope variable, so it can serve as a
// default argument.
inline const std::initializer_list<const char*> everyProtocol{"ikev2", "openvpn_udp", "openvpn_tcp", "vless",
                                                              "hysteria2"};

// An online general-list element offering `protocols`, with both stealth objects.
inline json::Value location(const std::string& domain, std::initializer_list<const char*> protocols = everyProtocol)
{
    // Latitude is a number and longitude is text, so both forms of a coordinate occur in one
    // element.
    json::Value element = json::parse(R"({"name": "Location", "ip": "192.0.2.1", "country_code": "NL",
        "city": "Amsterdam", "country": "Netherlands", "online": true, "p2p": true, "streaming": false,
        "latitude": 52.37, "longitude": "4.89",
        "vless": {"public_key": "pk", "port": 8443, "server_name": "www.example.com", "flow": "xtls-rprx-vision",
                  "short_id": "ab12"},
        "hysteria": {"port": 9443, "sni": "h.example.com"}})");
    element["domain"] = domain;
    element["name"] = "Location " + domain;
    json::Value offered = json::Value::object();
    for (const char* protocol : protocols)
        offered[protocol] = true;
    // Protocols not passed are absent, not false; an empty list gives an empty object.
    element["protocols"] = offered;
    return element;
}

// A servers-with-config element for one domain.
inline json::Value configEntry(const std::string& domain, const std::string& config)
{
    json::Value element = json::parse(R"({"name": "n", "main_ip": "192.0.2.1", "country_code": "NL",
        "city_string": "Amsterdam", "country_string": "Netherlands", "port": 1194, "sni": null})");
    element["main_domain"] = domain;
    element["openvpn_client_config"] = config;
    return element;
}

inline QByteArray wrapped(const char* key, std::vector<json::Value> elements)
{
    json::Value document = json::Value::object();
    // The array is created before the loop, so a call without elements gives {"servers":[]} and
    // not a missing or null list.
    document[key] = json::Value::array();
    for (auto& element : elements)
        document[key].push_back(std::move(element));
    return json::dump(document);
}

inline QByteArray serversBody(std::vector<json::Value> elements)
{
    return wrapped("servers", std::move(elements));
}
inline QByteArray configBody(std::vector<json::Value> elements)
{
    return wrapped("data", std::move(elements));
}

} // namespace quindle::test::samples
