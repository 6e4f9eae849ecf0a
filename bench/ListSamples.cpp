/*
 * Builds made-up server list answers whose content depends only on the index or count passed in,
 * so repeated runs work on identical bytes. Both list bodies fill a JSON array for indexes 0 to
 * count - 1 and serialise it under one key, and a count of zero gives an empty array. An index
 * yields the same domain in either list, which lets records from the two be matched by domain.
 */
#include "ListSamples.h"

#include <nlohmann/json.hpp>

#include <QRandomGenerator>

namespace quindle::samples {

namespace {

const char* const countries[][2] = {{"NL", "Netherlands"},   {"DE", "Germany"}, {"FR", "France"},
                                    {"US", "United States"}, {"JP", "Japan"},   {"BR", "Brazil"}};

} // namespace

std::string domainOf(int index)
{
    return "node" + std::to_string(index) + ".vpn.example.net";
}

json::Value locationElement(int index)
{
    const auto& country = countries[index % std::size(countries)];
    return json::Value{
        {"domain", domainOf(index)},
        {"name", std::string(country[1]) + " " + std::to_string(index)},
        {"ip", "10." + std::to_string(index / 65536 % 256) + "." + std::to_string(index / 256 % 256) + "." +
                   std::to_string(index % 256)},
        {"country_code", country[0]},
        {"city", "City " + std::to_string(index % 97)},
        {"country", country[1]},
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

// About 4 KB, different per location, as a real client file with its certificates would be.
std::string configText(int index)
{
    std::string text = "client\ndev tun\nproto udp\nremote " + domainOf(index) + " 1194\n<ca>\n";
    // Seeding with the index makes the filler differ between locations yet repeat exactly for the
    // same one.
    QRandomGenerator random(quint32(index + 1));
    // The size is checked only between 65-byte lines, so the text overshoots slightly: index 0
    // starts at 64 bytes, takes 61 lines and leaves the loop at 4029.
    while (text.size() < 4000) {
        for (int i = 0; i < 64; ++i)
            text.push_back(char('A' + random.bounded(26)));
        text.push_back('\n');
    }
    return text + "</ca>\n";
}

QByteArray generalListBody(int count)
{
    json::Value servers = json::Value::array();
    for (int i = 0; i < count; ++i)
        servers.push_back(locationElement(i));
    return json::dump(json::Value{{"servers", std::move(servers)}});
}

QByteArray configListBody(int count)
{
    json::Value data = json::Value::array();
    // Only the domain and the configuration vary here.
    for (int i = 0; i < count; ++i)
        data.push_back({{"name", "n"},
                        {"main_ip", "10.0.0.1"},
                        {"main_domain", domainOf(i)},
                        {"country_code", "NL"},
                        {"city_string", "Amsterdam"},
                        {"country_string", "Netherlands"},
                        {"openvpn_client_config", configText(i)},
                        {"port", 1194},
                        {"sni", nullptr}});
    return json::dump(json::Value{{"data", std::move(data)}});
}

} // namespace quindle::samples
