// The location sidebar over 1,000, 10,000 and 100,000 locations: what one search keystroke costs (the filter pass and
// the model update it causes) and what a filter switch costs, each also with the relayout and the
// repaint of the visible rows that follow on the next turn of the event loop. The list reaches the
// sidebar as in the application: fetched from a local stand-in for the backend into the shared
// server list. Run with QT_QPA_PLATFORM=offscreen.
#include "SyntheticCatalogue.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Json.h"
#include "core/LocalHttpServer.h"
#include "core/ProviderContainer.h"
#include "home/LocationListModel.h"
#include "home/LocationSidebar.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/DriverFactory.h"
#include "vpn/VPNManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

using namespace quindle;

namespace {

using synthetic::domainOf;

class IdleDriver : public VPNManager {
public:
    QCoro::Task<> startVPN(VpnServer) override { co_return; }
    QCoro::Task<> stopVPN() override { co_return; }
};

QCoro::Task<> markDone(QCoro::Task<> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

void runToEnd(QCoro::Task<> task)
{
    bool done = false;
    markDone(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The sidebar of a fresh device showing `count` locations, 40 of them favourites, with a selection
// that has neither mark.
struct World {
    int count;
    LocalHttpServer backend;
    std::unique_ptr<DeploymentOverride> deployment;
    std::unique_ptr<DriverFactoryOverride> drivers;
    ProviderContainer container;
    std::unique_ptr<LocationSidebar> sidebar;
    // The selection the list arrives with; it has neither mark.
    VpnServerPtr plain;

    explicit World(int count)
        : count(count)
    {
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        const QByteArray body = synthetic::generalListBody(count);
        backend.setHandler([body](LocalHttpRequest) -> QCoro::Task<std::optional<LocalHttpResponse>> {
            co_return LocalHttpResponse{
                .status = 200, .contentType = QByteArrayLiteral("application/json"), .body = body};
        });
        if (!backend.listen())
            qFatal("The local backend could not listen");
        DeploymentSettings settings = compiledDeployment();
        settings.apiOrigin = QStringLiteral("http://127.0.0.1:%1").arg(backend.port());
        deployment = std::make_unique<DeploymentOverride>(settings);
        drivers =
            std::make_unique<DriverFactoryOverride>([](const QString&) { return std::make_unique<IdleDriver>(); });
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        for (int index = 1; index <= 40; ++index)
            runToEnd(PreferencesManager().addFavoriteServer(QString::fromStdString(domainOf(index * count / 41))));
        runToEnd(PreferencesManager().saveLastSelectedServer(QString::fromStdString(domainOf(1))));

        sidebar = std::make_unique<LocationSidebar>(container);
        sidebar->resize(LocationSidebar::fixedWidth, 900);
        sidebar->show();
        QElapsedTimer waited;
        waited.start();
        while (sidebar->model()->rowCount() < count || !container.read(serverListProvider)->state().selectedServer) {
            if (waited.elapsed() > 60'000)
                qFatal("The list did not arrive");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        plain = container.read(serverListProvider)->state().selectedServer;
        settle();
    }

    // Lets the view lay itself out and paint, as the next turn of the event loop would.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QLineEdit* search() const { return sidebar->findChild<QLineEdit*>(QStringLiteral("locationSearch")); }
    QAbstractButton* segment(const char* key) const
    {
        return sidebar->findChild<QAbstractButton*>(QString::fromLatin1(key) + QLatin1String("FilterSegment"));
    }
    ServerListNotifier& servers() { return *container.read(serverListProvider); }
};

// One world at a time: the benchmarks are registered count by count.
std::unique_ptr<World> shared;

World& world(int count)
{
    if (!shared || shared->count != count) {
        shared.reset();
        shared = std::make_unique<World>(count);
    }
    return *shared;
}

// Typing "germany" and deleting it again, one keystroke at a time.
const QStringList keystrokes = {QStringLiteral("g"),       QStringLiteral("ge"),
                                QStringLiteral("ger"),     QStringLiteral("germ"),
                                QStringLiteral("germa"),   QStringLiteral("german"),
                                QStringLiteral("germany"), QStringLiteral("german"),
                                QStringLiteral("germa"),   QStringLiteral("germ"),
                                QStringLiteral("ger"),     QStringLiteral("ge"),
                                QStringLiteral("g"),       QString()};

void keystroke(benchmark::State& state, bool withPaint)
{
    World& w = world(int(state.range(0)));
    w.sidebar->_setFilter(QStringLiteral("all"));
    QLineEdit* search = w.search();
    qsizetype next = 0;
    for (auto _ : state) {
        search->setText(keystrokes[next]);
        next = (next + 1) % keystrokes.size();
        if (withPaint) {
            World::settle();
        } else {
            state.PauseTiming();
            World::settle();
            state.ResumeTiming();
        }
    }
    search->clear();
    World::settle();
}

void searchKeystroke(benchmark::State& state)
{
    keystroke(state, false);
}
void searchKeystrokeWithPaint(benchmark::State& state)
{
    keystroke(state, true);
}

const char* const filterKeys[] = {"all", "favorites", "p2p", "streaming"};
const char* const filterNames[] = {"all", "favourites", "p2p", "streaming"};

// A click on the segment of filter `range(1)`, coming from "all" (or from "favorites" for "all").
// With `range(2)` set the selection lacks the property beforehand, so the switch also selects and
// saves the first location that has it.
void filterSwitch(benchmark::State& state)
{
    World& w = world(int(state.range(0)));
    const char* target = filterKeys[state.range(1)];
    const char* from = state.range(1) == 0 ? "favorites" : "all";
    const bool moveSelection = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.segment(from)->click();
        if (moveSelection)
            runToEnd(w.servers().selectServer(w.plain));
        World::settle();
        state.ResumeTiming();
        w.segment(target)->click();
        World::settle();
    }
}

void filterSwitchNoPaint(benchmark::State& state)
{
    World& w = world(int(state.range(0)));
    const char* target = filterKeys[state.range(1)];
    const char* from = state.range(1) == 0 ? "favorites" : "all";
    for (auto _ : state) {
        state.PauseTiming();
        w.segment(from)->click();
        World::settle();
        state.ResumeTiming();
        w.segment(target)->click();
    }
}

// Registered count by count, so that each world is made once.
void registerFor(int count)
{
    const auto name = [count](const char* what) { return std::string(what) + "/locations:" + std::to_string(count); };
    benchmark::RegisterBenchmark(name("searchKeystroke").c_str(), searchKeystroke)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("searchKeystrokeWithPaint").c_str(), searchKeystrokeWithPaint)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond);
    for (int filter = 0; filter < 4; ++filter)
        benchmark::RegisterBenchmark((name("filterSwitchNoPaint") + "/" + filterNames[filter]).c_str(),
                                     filterSwitchNoPaint)
            ->Args({count, filter})
            ->Unit(benchmark::kMillisecond);
    for (const auto& [filter, moves] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}})
        benchmark::RegisterBenchmark(
            (name("filterSwitch") + "/" + filterNames[filter] + (moves ? "/moves" : "")).c_str(), filterSwitch)
            ->Args({count, filter, moves})
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    // A private home, so that the preferences this writes are nobody's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int count : {1'000, 10'000, 100'000})
        registerFor(count);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Its widgets must go before the application does.
    shared.reset();
    return 0;
}
