// Opens the dashboard as a signed-in user with many locations, and reports from inside:
//   rss-dashboard   resident memory with the list shown and every row's flag painted once
//   elapsed         while connected with the window shown: repaints of the elapsed time per second and
//                   the process's CPU over that time
//   hidden          paints and timer events anywhere in the process while the window is hidden
// The service is the test suite's fake backend on 127.0.0.1 and the tunnel a scripted driver, so the
// figures are the dashboard's own. Run it through measure_dashboard.sh, which starts Xvfb.

#include "FakeBackend.h"
#include "ProbeSupport.h"
#include "ScriptedVpnDriver.h"
#include "account/Membership.h"
#include "account/WebSession.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "brand/CountryCentreTable.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Async.h"
#include "home/HomeScreen.h"
#include "screens/MainLayout.h"
#include "shell/DesktopRoutes.h"
#include "shell/Navigator.h"
#include "shell/Routes.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "theme/AppTheme.h"
#include "theme/Fonts.h"
#include "vpn/VPNManagerNotifier.h"
#include "widgets/ElapsedText.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QListView>
#include <QScrollBar>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

using namespace quindle;
using namespace std::chrono_literals;
using probe::report;
using probe::residentMemory;

namespace {

// `count` locations spread over every country code, offered over IKEv2.
QByteArray generalList(int count)
{
    // Builds the body that the fake backend returns for /api/servers.
    const auto centres = countryCentres();
    nlohmann::ordered_json servers = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        // The centres are used in turn and start over when they run out: with 200 of them,
        // location 201 would take the centre at index 1 again.
        const CountryCentre& centre = centres[std::size_t(i) % centres.size()];
        // The running number keeps names and domains distinct when a country code comes round
        // again.
        const std::string id = std::string(centre.code) + "-" + std::to_string(i);
        // The last part of the address runs from 1 to 250 and then repeats, so location 250 has
        // the address of location 0; only name, domain and city are unique. Every third location
        // offers p2p and every fourth streaming, so that the rows differ, and those divisible by
        // twelve have both.
        servers.push_back({{"name", "Location " + id},
                           {"domain", id + ".quindle.example"},
                           {"ip", "192.0.2." + std::to_string(1 + i % 250)},
                           {"country_code", centre.code},
                           {"city", "City " + std::to_string(i)},
                           {"country", std::string("Country ") + centre.code},
                           {"online", true},
                           {"p2p", i % 3 == 0},
                           {"streaming", i % 4 == 0},
                           {"protocols", {{"ikev2", true}}}});
    }
    return QByteArray::fromStdString(nlohmann::ordered_json{{"servers", servers}}.dump());
}

// main fills this by position from the command line, so the order of the fields must match the
// order of the values there. The parser has the same defaults, as text.
struct Options {
    int locations = 1000;
    int connectedSeconds = 60;
    int hiddenSeconds = 10;
};

// Goes through the phases in a fixed order: list and memory, connected and shown, then hidden.
// Each phase builds on the state the one before it left, and the last one ends the process. The
// home route must have been pushed before the call.
QCoro::Task<> measure(Navigator* navigator, ProviderContainer& container, test::ScriptedDriverFactory& drivers,
                      Options options)
{
    auto* list = navigator->currentScreen()->findChild<QListView*>(QStringLiteral("locationList"));
    // The screen and its list are looked up again on each round, since the list may not exist yet
    // at the first look. The loop goes on until the model has at least the requested number of
    // rows.
    while (!list || list->model()->rowCount() < options.locations) {
        co_await sleepFor(50ms);
        list = navigator->currentScreen()->findChild<QListView*>(QStringLiteral("locationList"));
    }
    // Every row once in view, so every flag has been painted.
    QScrollBar* bar = list->verticalScrollBar();
    // The step is at least 1, so that a page step of 0 cannot keep the loop in place. The short
    // wait matters: setValue only asks for a repaint, and the painting happens once the event loop
    // runs.
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep())) {
        bar->setValue(value);
        co_await sleepFor(5ms);
    }
    bar->setValue(0);
    co_await sleepFor(1s);
    report(QStringLiteral("rss-dashboard %1 with %2 locations").arg(residentMemory()).arg(list->model()->rowCount()));

    auto vpn = container.read(vpnManagerProvider);
    const VpnServerPtr selection = container.read(serverListProvider)->state().selectedServer;
    co_await vpn->startVPN(*selection);
    // No real tunnel answers here, so the probe itself has the scripted driver report the
    // connection, after startVPN has finished.
    drivers.last()->report(VpnStatus::connected);
    ElapsedText* elapsed = nullptr;
    // Being found is not enough: a hidden ElapsedText gets no paint events, and the figure below
    // would be 0.
    while (!(elapsed = navigator->currentScreen()->findChild<ElapsedText*>()) || !elapsed->isVisible())
        co_await sleepFor(50ms);
    // The dashboard minimises the window when a connection comes up; the figure wanted is the shown one.
    co_await sleepFor(500ms);
    navigator->window()->showNormal();
    navigator->window()->raise();
    // Lets the paints caused by showing the window again pass before the counting starts.
    co_await sleepFor(1s);
    // Watching qApp catches the events of every widget. The default naming by class is needed for
    // the lookup below: with the parent added, the key would no longer be plain
    // quindle::ElapsedText and value() would return 0.
    const probe::Watched connected = co_await probe::watch(qApp, std::chrono::seconds(options.connectedSeconds));
    // Divided by the measured time: 60 repaints over 60.0 s are reported as 1.00.
    report(QStringLiteral("elapsed-repaints-per-second %1")
               .arg(connected.paints.value(QStringLiteral("quindle::ElapsedText")) / connected.seconds, 0, 'f', 2));
    report(QStringLiteral("connected-paints %1").arg(probe::describe(connected.paints)));
    report(QStringLiteral("connected-cpu-percent-of-one-core %1").arg(connected.cpuPercentOfOneCore()));

    co_await probe::reportWhileHidden(navigator->window(), options.hiddenSeconds, probe::Naming::byClass);
    QCoreApplication::exit(0);
}

// Stores a session and a membership, so that the client finds a signed-in user. main sets up the
// test paths and the in-memory secrets before it calls this, and pushes the home screen only after
// it has finished.
QCoro::Task<> signIn()
{
    WebSession session;
    co_await session.storeUserSession(QStringLiteral("probe-token"), QStringLiteral("probe@example.com"), 1);
    // The expiry date lies far ahead, so the result does not depend on the day the probe is run.
    co_await session.persistMembership(Membership::fromJson(nlohmann::ordered_json::parse(R"({
        "id": 1, "status": "active", "expires_at": "2099-01-01T00:00:00Z",
        "product": {"name": "Quindle Annual", "vpn_profile": "standard"},
        "vpn": {"username": "probe", "password": "probe-secret"}})")));
    co_await PreferencesManager().setPathfinderPromoShown();
}

} // namespace

int main(int argc, char* argv[])
{
    // Comes before anything asks for a path, so that QStandardPaths gives its test locations and
    // the user's own settings and data stay out of the run.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("locations"), QStringLiteral("How many locations."), QStringLiteral("n"),
                      QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to watch while connected."),
                      QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("hidden-seconds"), QStringLiteral("How long to watch the hidden window."),
                      QStringLiteral("n"), QStringLiteral("10")});
    parser.process(application);
    // toInt turns text that is not a number into 0 instead of reporting it.
    const Options options{parser.value(QStringLiteral("locations")).toInt(),
                          parser.value(QStringLiteral("seconds")).toInt(),
                          parser.value(QStringLiteral("hidden-seconds")).toInt()};

    registerFonts();
    setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
    test::FakeBackend backend;
    if (!backend.start())
        return 1;
    // The replies and the addresses below are in place before the container and the navigator are
    // made, so that the first requests already find them.
    backend.on("GET", QStringLiteral("/api/servers"), {.body = generalList(options.locations)});
    backend.on("GET", QStringLiteral("/ip"), {.body = "203.0.113.5", .contentType = "text/plain"});
    // A named local, so that it lasts until the event loop has ended and main returns.
    const DeploymentOverride deployment(DeploymentSettings{backend.origin(), backend.origin(),
                                                           backend.url(QStringLiteral("/ip")).toString(),
                                                           backend.url(QStringLiteral("/probe")).toString()});
    // Matches generalList, whose locations offer ikev2 and nothing else.
    WindowsVpnConfig::transport = QStringLiteral("ikev2");
    test::ScriptedDriverFactory drivers;
    ProviderContainer container;

    Navigator navigator(desktopRoutes(), container);
    AppTheme::apply(&navigator, AppTheme::lightTheme());
    navigator.resize(900, 700);
    // The pointers are passed as parameters and not captured. The lambda object is gone at the end
    // of this statement, while the coroutine runs on; parameters are copied into its frame, but
    // captures would dangle. What they point to are locals of main, which live until exec returns.
    [](Navigator* navigator, ProviderContainer* container, test::ScriptedDriverFactory* drivers,
       Options options) -> QCoro::Task<> {
        co_await signIn();
        navigator->push(routes::home);
        navigator->show();
        co_await measure(navigator, *container, *drivers, options);
    }(&navigator, &container, &drivers, options);
    // The coroutine has already run up to its first real wait and is resumed from this loop. Its
    // exit(0) at the end of measure is what makes exec return.
    return QApplication::exec();
}
