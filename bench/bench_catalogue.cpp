// Server catalogue costs on synthetic lists: parsing the two backend answers, building the
// per-transport list from the parsed general list, favourites ordering, and the sidebar's search.
#include "catalogue/LocationSearch.h"
#include "catalogue/ServerListNotifier.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QRandomGenerator>

#include <string>

using namespace quindle;

namespace {

const char* const countries[][2] = {{"NL", "Netherlands"},   {"DE", "Germany"}, {"FR", "France"},
                                    {"US", "United States"}, {"JP", "Japan"},   {"BR", "Brazil"}};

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
    QRandomGenerator random(quint32(index + 1));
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

// A builder as `load` leaves it, without the network: the parsed list, both credentials and a
// configuration for every location (shared text: the build never copies it).
WindowsServerBuilder loadedBuilder(int count)
{
    WindowsServerBuilder builder;
    json::Value document = json::parse(generalListBody(count));
    for (json::Value& element : document["servers"])
        builder.servers.push_back(std::move(element));
    builder.vlessUuid = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    builder.hysteria2Password = QStringLiteral("secret");
    const QByteArray config = QByteArray::fromStdString(configText(0));
    for (int i = 0; i < count; ++i) {
        builder.udpConfigs.insert(QString::fromStdString(domainOf(i)), config);
        builder.tcpConfigs.insert(QString::fromStdString(domainOf(i)), config);
    }
    return builder;
}

QList<VpnServerPtr> records(int count)
{
    return loadedBuilder(count).serversFor(QStringLiteral("ikev2"));
}

void parseGeneralList(benchmark::State& state)
{
    const QByteArray body = generalListBody(int(state.range(0)));
    for (auto _ : state) {
        json::Value document = json::parse(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(parseGeneralList)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The servers-with-config answer: parsing, turning each element into a record, keyed by domain.
void parseConfigList(benchmark::State& state)
{
    const QByteArray body = configListBody(int(state.range(0)));
    for (auto _ : state) {
        const json::Value document = json::parse(body);
        QHash<QString, QByteArray> configs;
        for (const json::Value& element : document["data"]) {
            VpnServer record = VpnServer::fromJson(element);
            configs.insert(record.domain, *record.openvpnClientConfig);
        }
        benchmark::DoNotOptimize(configs);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(parseConfigList)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

const char* const everyToken[] = {"ikev2", "openvpn_udp", "openvpn_tcp", "vless", "hysteria2"};

// The list for one transport from the parsed general list; the goal is under 10 ms at 10,000.
void buildFromParsed(benchmark::State& state)
{
    const WindowsServerBuilder builder = loadedBuilder(int(state.range(0)));
    const QString token = QString::fromLatin1(everyToken[state.range(1)]);
    state.SetLabel(everyToken[state.range(1)]);
    for (auto _ : state) {
        const QList<VpnServerPtr> list = builder.serversFor(token);
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(buildFromParsed)->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

void favouritesFirst(benchmark::State& state)
{
    const QList<VpnServerPtr> list = records(int(state.range(0)));
    QSet<QString> favorites;
    for (int i = 0; i < list.size(); i += 10)
        favorites.insert(list[i]->domain);
    for (auto _ : state) {
        const QList<VpnServerPtr> sorted = ServerListNotifier::_sortServers(list, favorites);
        benchmark::DoNotOptimize(sorted.constData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(favouritesFirst)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN);

// Lower-casing the searched texts, once per list.
void searchIndex(benchmark::State& state)
{
    const QList<VpnServerPtr> list = records(int(state.range(0)));
    for (auto _ : state) {
        const LocationSearch search(list);
        benchmark::DoNotOptimize(&search);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(searchIndex)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN);

// One keystroke in the sidebar's search field; the goal is under 1 ms at 10,000.
void searchPass(benchmark::State& state)
{
    const LocationSearch search(records(int(state.range(0))));
    const QString query = QStringLiteral("ger");
    for (auto _ : state) {
        int shown = 0;
        for (qsizetype i = 0; i < state.range(0); ++i)
            shown += search.matches(i, query);
        benchmark::DoNotOptimize(shown);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(searchPass)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
