// Opens the dashboard as a signed-in user with many locations on one transport (OpenVPN unless told),
// with the secrets in the desktop keyring (run it under tests/integration/with-keyring.sh), and
// reports from inside:
//   rss-dashboard   resident memory (VmRSS, and of it RssAnon, RssFile, RssShmem) with the list shown
//                   and every row's flag painted once; then the same once the allocator has been told
//                   to give back the free heap it keeps (the probe's doing, not the client's)
//   elapsed         while connected with the window shown: repaints of the elapsed time per second and
//                   the process's CPU over that time
//   hidden          paints and timer events anywhere in the process while the window is hidden
// The service is the test suite's fake backend on 127.0.0.1 and the tunnel a scripted driver, so the
// figures are the dashboard's own. Run it through measure_dashboard.sh, which starts Xvfb.

#include "FakeBackend.h"
#include "ProbeSession.h"
#include "ProbeSupport.h"
#include "ScriptedVpnDriver.h"
#include "SyntheticCatalogue.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "brand/CountryCentreTable.h"
#include "catalogue/ApiService.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Async.h"
#include "home/HomeScreen.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "screens/MainLayout.h"
#include "shell/DesktopRoutes.h"
#include "storage/SecretBackend.h"
#include "theme/AppTheme.h"
#include "theme/Fonts.h"
#include "vpn/VPNManagerNotifier.h"
#include "widgets/ElapsedText.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>

#include <malloc.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace quindle;
using namespace std::chrono_literals;
using probe::report;
using probe::residentMemory;

namespace {

// `count` locations spread over every country code, so that the flags are as varied as they come.
QByteArray generalList(int count)
{
    std::vector<std::pair<std::string, std::string>> countries;
    for (const CountryCentre& centre : countryCentres())
        countries.emplace_back(centre.code, std::string("Country ") + centre.code);
    return synthetic::generalListBody(count, countries);
}

// The stand-in for the service, in a process of its own: the general list, the configuration lists and
// the address lookup; prints its origin, then serves until it is ended.
int serveBackend(int locations)
{
    // Goes with the probe, also when the probe ends without tearing anything down.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    test::FakeBackend backend;
    if (!backend.start())
        return 1;
    backend.on("GET", QStringLiteral("/api/servers"), {.body = generalList(locations)});
    backend.on("POST", ApiService::serversWithConfigPath.toString(), {.body = synthetic::configListBody(locations)});
    backend.on("GET", QStringLiteral("/ip"), {.body = "203.0.113.5", .contentType = "text/plain"});
    report(backend.origin());
    return QApplication::exec();
}

struct Options {
    int locations = 1000;
    QString transport;
    int connectedSeconds = 60;
    int hiddenSeconds = 10;
    bool endAfterMemory = false;
};

QCoro::Task<> measure(Navigator* navigator, ProviderContainer& container, test::ScriptedDriverFactory& drivers,
                      Options options)
{
    auto* list = navigator->currentScreen()->findChild<QListView*>(QStringLiteral("locationList"));
    while (!list || list->model()->rowCount() < options.locations) {
        co_await sleepFor(50ms);
        list = navigator->currentScreen()->findChild<QListView*>(QStringLiteral("locationList"));
    }
    // Every row once in view, so every flag has been painted.
    QScrollBar* bar = list->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep())) {
        bar->setValue(value);
        co_await sleepFor(5ms);
    }
    bar->setValue(0);
    co_await sleepFor(1s);
    report(QStringLiteral("rss-dashboard %1 with %2 locations over %3")
               .arg(probe::memoryFigures(), QString::number(list->model()->rowCount()), options.transport));
    // What of that is heap the allocator keeps free for later rather than anything still in use.
    malloc_trim(0);
    report(QStringLiteral("rss-dashboard-once-trimmed %1").arg(probe::memoryFigures()));
    if (options.endAfterMemory) {
        // Nothing torn down: under heaptrack, what is "leaked" is what the dashboard holds.
        std::fflush(stdout);
        std::_Exit(0);
    }

    auto vpn = container.read(vpnManagerProvider);
    const VpnServerPtr selection = container.read(serverListProvider)->state().selectedServer;
    co_await vpn->startVPN(*selection);
    drivers.last()->report(VpnStatus::connected);
    ElapsedText* elapsed = nullptr;
    while (!(elapsed = navigator->currentScreen()->findChild<ElapsedText*>()) || !elapsed->isVisible())
        co_await sleepFor(50ms);
    // The dashboard minimises the window when a connection comes up; the figure wanted is the shown one.
    co_await sleepFor(500ms);
    navigator->window()->showNormal();
    navigator->window()->raise();
    co_await sleepFor(1s);
    const probe::Watched connected = co_await probe::watch(qApp, std::chrono::seconds(options.connectedSeconds));
    report(QStringLiteral("elapsed-repaints-per-second %1")
               .arg(connected.paints.value(QStringLiteral("quindle::ElapsedText")) / connected.seconds, 0, 'f', 2));
    report(QStringLiteral("connected-paints %1").arg(probe::describe(connected.paints)));
    report(QStringLiteral("connected-cpu-percent-of-one-core %1").arg(connected.cpuPercentOfOneCore()));

    co_await probe::reportWhileHidden(navigator->window(), options.hiddenSeconds, probe::Naming::byClass);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("locations"), QStringLiteral("How many locations."), QStringLiteral("n"),
                      QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to watch while connected."),
                      QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("hidden-seconds"), QStringLiteral("How long to watch the hidden window."),
                      QStringLiteral("n"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("transport"), QStringLiteral("openvpn, ikev2, vless or hysteria2."),
                      QStringLiteral("name"), QStringLiteral("openvpn")});
    parser.addOption(
        {QStringLiteral("memory-keyring"), QStringLiteral("Keep secrets in memory instead of the desktop keyring.")});
    parser.addOption({QStringLiteral("serve-backend"),
                      QStringLiteral("Serve the lists on 127.0.0.1 and print the origin (the probe starts this).")});
    parser.addOption({QStringLiteral("end-after-memory"),
                      QStringLiteral("End at once after the memory figures, tearing nothing down (for heaptrack).")});
    parser.process(application);
    const Options options{parser.value(QStringLiteral("locations")).toInt(), parser.value(QStringLiteral("transport")),
                          parser.value(QStringLiteral("seconds")).toInt(),
                          parser.value(QStringLiteral("hidden-seconds")).toInt(),
                          parser.isSet(QStringLiteral("end-after-memory"))};

    if (parser.isSet(QStringLiteral("serve-backend")))
        return serveBackend(options.locations);

    registerFonts();
    // The desktop keyring by default, as the client has it: its libraries are part of the weight.
    if (parser.isSet(QStringLiteral("memory-keyring")))
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
    // The service is another process, as it is for the client: its answers, megabytes of them, are
    // then not counted as the dashboard's.
    QProcess service;
    service.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--serve-backend"), QStringLiteral("--locations"), QString::number(options.locations)});
    if (!service.waitForReadyRead(30'000))
        return 1;
    const QString origin = QString::fromLatin1(service.readLine().trimmed());
    const DeploymentOverride deployment(
        DeploymentSettings{origin, origin, origin + QStringLiteral("/ip"), origin + QStringLiteral("/probe")});
    WindowsVpnConfig::transport = options.transport;
    test::ScriptedDriverFactory drivers;
    ProviderContainer container;

    Navigator navigator(desktopRoutes(), container);
    AppTheme::apply(&navigator, AppTheme::lightTheme());
    navigator.resize(900, 700);
    [](Navigator* navigator, ProviderContainer* container, test::ScriptedDriverFactory* drivers,
       Options options) -> QCoro::Task<> {
        co_await probe::storeSignedInUser();
        navigator->push(routes::home);
        navigator->show();
        co_await measure(navigator, *container, *drivers, options);
    }(&navigator, &container, &drivers, options);
    return QApplication::exec();
}
