/*
 * Builds the two JSON server lists of the demo from one fixed table of cities, so both lists agree
 * on names, order and keys. The table is turned into entries on each call, and nothing is cached
 * but the table itself. The host name derived from country code and city is written into both
 * lists, which lets an entry of one be matched with its entry in the other. Whether an OpenVPN
 * offer was given at construction decides what is claimed: without it the general list marks both
 * OpenVPN protocols as absent and the configuration list comes out empty.
 */
#include "DemoCatalogue.h"

#include <nlohmann/json.hpp>

namespace quindle::demo {

namespace {

const QString localAddress = QStringLiteral("127.0.0.1");

// A Reality public key has this shape (32 bytes, base64url); no server holds its private half.
const char* const unservedRealityKey = "dGhlLWRlbW8taGFzLW5vLXJlYWxpdHktc2VydmVyLTA";

// The values are passed on by position, so their order must stay that of the fields in
// DemoLocation. City and country are read as UTF-8 because some hold accented letters; the country
// code is plain ASCII. The flags are positional too: to mark a place offline, p2p and streaming
// must be written out first, as Istanbul does.
DemoLocation place(const char* city, const char* country, const char* code, double latitude, double longitude,
                   bool p2p = false, bool streaming = false, bool online = true)
{
    return {QString::fromUtf8(city),
            QString::fromUtf8(country),
            QString::fromLatin1(code),
            latitude,
            longitude,
            p2p,
            streaming,
            online};
}

// Reduces a city name to what a host name may hold: lower-case ASCII letters, digits and hyphens.
// Anything else that is not a space is dropped.
QString slug(const QString& text)
{
    QString result;
    // Compatibility decomposition splits an accented letter into its base letter and a combining
    // mark. The base passes the ASCII test and the mark does not, so "São Paulo" becomes
    // "sao-paulo". Without this step the whole "ã" would be lost, giving "so-paulo".
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            result += c.toLower();
        else if (c.isSpace() && !result.endsWith(u'-'))
            result += u'-';
    }
    return result;
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it. Its order is the order of both server lists. Two rows must not share both
// country code and city, because domainOf() would then give them the same key.
const QList<DemoLocation>& demoLocations()
{
    static const QList<DemoLocation> locations{
        place("Amsterdam", "Netherlands", "NL", 52.3676, 4.9041, true, true),
        place("Frankfurt", "Germany", "DE", 50.1109, 8.6821, true),
        place("Berlin", "Germany", "DE", 52.5200, 13.4050, false, true),
        place("London", "United Kingdom", "GB", 51.5074, -0.1278, false, true),
        place("Manchester", "United Kingdom", "GB", 53.4808, -2.2426),
        place("Paris", "France", "FR", 48.8566, 2.3522, false, true),
        place("Madrid", "Spain", "ES", 40.4168, -3.7038),
        place("Barcelona", "Spain", "ES", 41.3874, 2.1686, true),
        place("Lisbon", "Portugal", "PT", 38.7223, -9.1393),
        place("Milan", "Italy", "IT", 45.4642, 9.1900, false, true),
        place("Rome", "Italy", "IT", 41.9028, 12.4964),
        place("Zurich", "Switzerland", "CH", 47.3769, 8.5417, true),
        place("Vienna", "Austria", "AT", 48.2082, 16.3738),
        place("Stockholm", "Sweden", "SE", 59.3293, 18.0686, true),
        place("Oslo", "Norway", "NO", 59.9139, 10.7522),
        place("Copenhagen", "Denmark", "DK", 55.6761, 12.5683),
        place("Helsinki", "Finland", "FI", 60.1699, 24.9384),
        place("Warsaw", "Poland", "PL", 52.2297, 21.0122),
        place("Prague", "Czechia", "CZ", 50.0755, 14.4378, true),
        place("Bucharest", "Romania", "RO", 44.4268, 26.1025, true),
        place("Dublin", "Ireland", "IE", 53.3498, -6.2603),
        place("Reykjavík", "Iceland", "IS", 64.1466, -21.9426, true),
        place("Istanbul", "Türkiye", "TR", 41.0082, 28.9784, false, false, false),
        place("New York", "United States", "US", 40.7128, -74.0060, false, true),
        place("Los Angeles", "United States", "US", 34.0522, -118.2437, false, true),
        place("Chicago", "United States", "US", 41.8781, -87.6298),
        place("Miami", "United States", "US", 25.7617, -80.1918),
        place("Seattle", "United States", "US", 47.6062, -122.3321, true),
        place("Toronto", "Canada", "CA", 43.6532, -79.3832, false, true),
        place("Vancouver", "Canada", "CA", 49.2827, -123.1207, true),
        place("Mexico City", "Mexico", "MX", 19.4326, -99.1332),
        place("São Paulo", "Brazil", "BR", -23.5505, -46.6333, false, true),
        place("Buenos Aires", "Argentina", "AR", -34.6037, -58.3816),
        place("Tokyo", "Japan", "JP", 35.6762, 139.6503, false, true),
        place("Osaka", "Japan", "JP", 34.6937, 135.5023),
        place("Seoul", "South Korea", "KR", 37.5665, 126.9780),
        place("Singapore", "Singapore", "SG", 1.3521, 103.8198, true, true),
        place("Hong Kong", "Hong Kong", "HK", 22.3193, 114.1694),
        place("Mumbai", "India", "IN", 19.0760, 72.8777),
        place("Sydney", "Australia", "AU", -33.8688, 151.2093, false, true),
        place("Melbourne", "Australia", "AU", -37.8136, 144.9631),
        place("Auckland", "New Zealand", "NZ", -36.8485, 174.7633),
        place("Johannesburg", "South Africa", "ZA", -26.2041, 28.0473),
        place("Dubai", "United Arab Emirates", "AE", 25.2048, 55.2708),
    };
    return locations;
}

// The country code comes first, so cities of the same name in two countries stay apart: Reykjavík
// in IS gives "is-reykjavik.demo.quindle.test". Changing a city's spelling in the table changes
// its key as well.
QString domainOf(const DemoLocation& location)
{
    return location.countryCode.toLower() + u'-' + slug(location.city) + QStringLiteral(".demo.quindle.test");
}

DemoCatalogue::DemoCatalogue(std::optional<OpenvpnOffer> openvpn)
    : _openvpn(std::move(openvpn))
{
}

// Lists every location, those under maintenance included, and leaves it to the reader of the list
// to look at "online".
json::Value DemoCatalogue::servers() const
{
    // An explicit array: a default JSON value would be null, not an empty list.
    json::Value list = json::Value::array();
    for (const DemoLocation& location : demoLocations()) {
        const QString domain = domainOf(location);
        json::Value element = json::Value::object();
        element["domain"] = json::fromQString(domain);
        element["name"] = json::fromQString(location.city);
        element["ip"] = json::fromQString(localAddress);
        element["country_code"] = json::fromQString(location.countryCode);
        element["city"] = json::fromQString(location.city);
        element["country"] = json::fromQString(location.country);
        element["p2p"] = location.p2p;
        element["streaming"] = location.streaming;
        element["latitude"] = location.latitude;
        element["longitude"] = location.longitude;
        element["online"] = location.online;
        // The client tries every transport it knows; the demo can really serve the two OpenVPN
        // ones, and the others fail on this machine without a packet leaving it.
        element["protocols"] = {{"ikev2", true},
                                {"openvpn_udp", _openvpn.has_value()},
                                {"openvpn_tcp", _openvpn.has_value()},
                                {"vless", true},
                                {"hysteria2", true}};
        // The braces of name and value pairs become a JSON object, not an array, because each
        // inner pair starts with a string. The location's own domain is given as the server name
        // here and as "sni" below.
        element["vless"] = {{"public_key", unservedRealityKey},
                            {"port", vlessPort},
                            {"server_name", json::fromQString(domain)},
                            {"flow", "xtls-rprx-vision"},
                            {"short_id", "0123abcd"}};
        element["hysteria"] = {{"port", hysteriaPort}, {"sni", json::fromQString(domain)}};
        list.push_back(std::move(element));
    }
    return {{"servers", std::move(list)}};
}

// Unlike servers(), this leaves out locations that are not online, so Istanbul is missing here.
// Without an offer the answer is still an object with an empty "data" array.
json::Value DemoCatalogue::serversWithConfig(const QString& protocol) const
{
    json::Value list = json::Value::array();
    if (_openvpn) {
        // Only the exact text "TCP" selects the TCP configuration; any other value gets the UDP
        // one. Each location receives the same text, since one server per protocol stands for them
        // all.
        const QString& config = protocol == u"TCP" ? _openvpn->tcpConfig : _openvpn->udpConfig;
        for (const DemoLocation& location : demoLocations()) {
            if (!location.online)
                continue;
            json::Value element = json::Value::object();
            element["name"] = json::fromQString(location.city);
            element["main_ip"] = json::fromQString(localAddress);
            element["main_domain"] = json::fromQString(domainOf(location));
            element["country_code"] = json::fromQString(location.countryCode);
            element["city_string"] = json::fromQString(location.city);
            element["country_string"] = json::fromQString(location.country);
            element["openvpn_client_config"] = json::fromQString(config);
            element["port"] = _openvpn->port;
            // The key is present with a JSON null rather than left out.
            element["sni"] = nullptr;
            list.push_back(std::move(element));
        }
    }
    return {{"data", std::move(list)}};
}

} // namespace quindle::demo
