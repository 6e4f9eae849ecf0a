/*
 * Builds server list answers as JSON in which everything about a location follows from its index,
 * so repeated runs get the same data. location() makes one element, generalListBody collects them,
 * and configListBody copies fields of the same elements under the other list's key names and adds
 * the text from configText. Indices are expected to start at 0 and not be negative.
 */
#include "SyntheticCatalogue.h"

#include <nlohmann/json.hpp>

#include <QRandomGenerator>

namespace quindle::synthetic {

namespace {

const std::pair<std::string, std::string> fewCountries[] = {
    {"NL", "Netherlands"}, {"DE", "Germany"},   {"FR", "France"},         {"US", "United States"},
    {"JP", "Japan"},       {"BR", "Brazil"},    {"GB", "United Kingdom"}, {"SE", "Sweden"},
    {"CH", "Switzerland"}, {"SG", "Singapore"}, {"CA", "Canada"},         {"AU", "Australia"}};

} // namespace

std::string domainOf(int index)
{
    return "node" + std::to_string(index) + ".vpn.example.net";
}

json::Value location(int index, std::span<const std::pair<std::string, std::string>> countries)
{
    // The fallback also keeps the modulo below from dividing by zero. With the twelve built-in
    // countries, index 13 takes entry 1 and is named "Germany 13".
    if (countries.empty())
        countries = fewCountries;
    const auto& [code, country] = countries[std::size_t(index) % countries.size()];
    // The index is spread over the last three bytes of the address: 70000 becomes 10.1.17.112.
    // Latitudes stay within -60 to 59 and longitudes within -170 to 169; the longitude is written
    // as a string, the latitude as a number.
    return json::Value{
        {"domain", domainOf(index)},
        {"name", country + " " + std::to_string(index)},
        {"ip", "10." + std::to_string(index / 65536 % 256) + "." + std::to_string(index / 256 % 256) + "." +
                   std::to_string(index % 256)},
        {"country_code", code},
        {"city", "City " + std::to_string(index % 97)},
        {"country", country},
        {"p2p", index % 3 == 0},
        {"streaming", index % 5 == 0},
        {"latitude", -60.0 + index % 120},
        {"longitude", std::to_string(-170.0 + index % 340)},
        {"online", true},
        {"protocols",
         {{"ikev2", true}, {"openvpn_udp", true}, {"openvpn_tcp", true}, {"vless", true}, {"hysteria2", true}}},
        {"vless",
         {{"public_key", "pk-" + std::to_string(index)},
          {"port", 8443},
          {"server_name", "www.example.com"},
          {"flow", "xtls-rprx-vision"},
          {"short_id", "ab12"}}},
        {"hysteria", {{"port", "9443"}, {"sni", nullptr}}},
    };
}

QByteArray generalListBody(int count, std::span<const std::pair<std::string, std::string>> countries)
{
    // Starting from an explicit array makes a count of 0 give an empty list.
    json::Value servers = json::Value::array();
    for (int i = 0; i < count; ++i)
        servers.push_back(location(i, countries));
    return json::dump(json::Value{{"servers", std::move(servers)}});
}

std::string configText(int index)
{
    std::string text = "client\ndev tun\nproto udp\nremote " + domainOf(index) + " 1194\n<ca>\n";
    // Seeding with the index makes the text differ between locations but stay the same on every
    // run.
    QRandomGenerator random(quint32(index + 1));
    // Each pass adds 64 letters and a newline, so the text ends up between 4000 and 4064
    // characters before the closing tag.
    while (text.size() < 4000) {
        for (int i = 0; i < 64; ++i)
            text.push_back(char('A' + random.bounded(26)));
        text.push_back('\n');
    }
    return text + "</ca>\n";
}

QByteArray configListBody(int count)
{
    json::Value data = json::Value::array();
    for (int i = 0; i < count; ++i) {
        // Uses the built-in countries, so names and codes match a general list only if that was
        // built without its own countries.
        const json::Value element = location(i);
        data.push_back({{"name", element["name"]},
                        {"main_ip", element["ip"]},
                        {"main_domain", domainOf(i)},
                        {"country_code", element["country_code"]},
                        {"city_string", element["city"]},
                        {"country_string", element["country"]},
                        {"openvpn_client_config", configText(i)},
                        {"port", 1194},
                        {"sni", nullptr}});
    }
    return json::dump(json::Value{{"data", std::move(data)}});
}

} // namespace quindle::synthetic
