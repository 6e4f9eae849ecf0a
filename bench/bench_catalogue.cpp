// Server catalogue costs on synthetic lists of 1,000, 10,000 and 100,000 locations: parsing the two
// backend answers, building the per-transport list from the parsed general list, favourites
// ordering, and the sidebar's search. What a timed iteration makes is freed outside the timed region,
// and the allocator keeps it for the next iteration: at 100,000 it would otherwise hand the memory
// back and fault it in again each time, and the figure would be the kernel's, not the build's.
#include "SyntheticCatalogue.h"
#include "catalogue/LocationSearch.h"
#include "catalogue/ServerListNotifier.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace quindle;

namespace {

using synthetic::configListBody;
using synthetic::configText;
using synthetic::domainOf;
using synthetic::generalListBody;

void locationCounts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("locations")->Arg(1'000)->Arg(10'000)->Arg(100'000);
}

// Lets what an iteration made go with the clock stopped.
template <typename T> void freeUntimed(benchmark::State& state, T& made)
{
    state.PauseTiming();
    made = T();
    state.ResumeTiming();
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
        freeUntimed(state, document);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(parseGeneralList)->Apply(locationCounts)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The servers-with-config answer: parsing, turning each element into a record, keyed by domain, with
// the configuration put into a temporary file as the list build does.
void parseConfigList(benchmark::State& state)
{
    const QByteArray body = configListBody(int(state.range(0)));
    for (auto _ : state) {
        const json::Value document = json::parse(body);
        QHash<QString, SpooledBytes> configs;
        ByteSpool spool;
        for (const json::Value& element : document["data"]) {
            VpnServer record = VpnServer::fromJson(element);
            configs.insert(record.domain, spool.keep(record.openvpnClientConfig->bytes()));
        }
        benchmark::DoNotOptimize(configs);
        freeUntimed(state, configs);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(parseConfigList)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The second benchmark argument indexes this array, so its range 0 to 4 in `ArgsProduct` has to
// follow the array's length. The names match the keys under `protocols` in `locationElement`.
const char* const everyToken[] = {"ikev2", "openvpn_udp", "openvpn_tcp", "vless", "hysteria2"};

// The list for one transport from the parsed general list, with its search keys, as the client
// builds it; the goal is under 10 ms at 10,000.
void buildFromParsed(benchmark::State& state)
{
    const WindowsServerBuilder builder = loadedBuilder(int(state.range(0)));
    const QString token = QString::fromLatin1(everyToken[state.range(1)]);
    state.SetLabel(everyToken[state.range(1)]);
    for (auto _ : state) {
        LocationSearch list = builder.searchableFor(token);
        benchmark::DoNotOptimize(list.servers().constData());
        freeUntimed(state, list);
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
        QList<VpnServerPtr> sorted = ServerListNotifier::_sortServers(list, favorites);
        benchmark::DoNotOptimize(sorted.constData());
        freeUntimed(state, sorted);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(favouritesFirst)->Apply(locationCounts)->Complexity(benchmark::oN);

// What the search index costs once per list beyond the build: its keys following the favourites
// (every tenth location) to the front. The reordered list itself is favouritesFirst's.
void searchIndex(benchmark::State& state)
{
    const LocationSearch built = loadedBuilder(int(state.range(0))).searchableFor(QStringLiteral("ikev2"));
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < built.servers().size(); i += 10)
        order.push_back(i);
    for (qsizetype i = 0; i < built.servers().size(); ++i)
        if (i % 10 != 0)
            order.push_back(i);
    QList<VpnServerPtr> sorted;
    for (const qsizetype from : order)
        sorted.append(built.servers()[from]);
    for (auto _ : state) {
        auto search = std::make_unique<LocationSearch>(built.reordered(sorted, order));
        benchmark::DoNotOptimize(search.get());
        freeUntimed(state, search);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(searchIndex)->Apply(locationCounts)->Complexity(benchmark::oN);

// Lower-casing the searched texts of a finished list that came without them, walking its records.
void searchIndexFromRecords(benchmark::State& state)
{
    const QList<VpnServerPtr> list = records(int(state.range(0)));
    for (auto _ : state) {
        auto search = std::make_unique<LocationSearch>(list);
        benchmark::DoNotOptimize(search.get());
        freeUntimed(state, search);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(searchIndexFromRecords)->Apply(locationCounts)->Complexity(benchmark::oN);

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
BENCHMARK(searchPass)->Apply(locationCounts)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    // What an iteration frees stays with the process: given back to the system, the next iteration
    // would fault it in again inside its timed region.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
