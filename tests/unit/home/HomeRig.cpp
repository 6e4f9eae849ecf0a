/*
 * Sets up a signed-in application around the dashboard, with a fake backend and scripted tunnel
 * drivers, and gives tests short calls to drive and read it. The constructor prepares the
 * backend's answers, the routes and the session; open() then shows the dashboard and waits for its
 * first selection. After that, reach() and connectSelection() feed statuses in through the driver,
 * and the readers look at the notifiers in the shell's container or at the widgets by object name.
 */
#include "HomeRig.h"

#include "Samples.h"
#include "TestSupport.h"
#include "catalogue/ServerListNotifier.h"
#include "navigation/Routes.h"
#include "screens/MainLayout.h"
#include "shell/DesktopRoutes.h"
#include "storage/PreferencesManager.h"
#include "vpn/VPNManagerNotifier.h"

#include <QDir>
#include <QPushButton>

#include <nlohmann/json.hpp>

namespace quindle::test {

using namespace std::chrono_literals;

// Apart from slowConnect, nothing set here exceeds half a second. Fields that are not assigned
// keep the defaults of HomeTimings.
HomeTimings quickHomeTimings()
{
    HomeTimings timings;
    timings.buttonLock = 150ms;
    timings.slowConnect = 10min;
    timings.autoConnectWait = 100ms;
    timings.autoConnectRound = 50ms;
    timings.promotionWait = 60ms;
    timings.elapsed.tick = 50ms;
    timings.globe.turn = 30ms;
    timings.finder.pollInterval = 10ms;
    timings.finder.downGiveUp = 100ms;
    timings.finder.stopLimit = 500ms;
    timings.finder.probe.retryWindow = 100ms;
    timings.finder.probe.retryPause = 20ms;
    for (TransportWindows* window : {&timings.finder.hysteria2, &timings.finder.vless, &timings.finder.openvpnTcp,
                                     &timings.finder.openvpnUdp, &timings.finder.ikev2})
        *window = {150ms, 50ms};
    return timings;
}

json::Value homeLocation(const char* id, const char* city, const char* country, const char* code)
{
    const std::string domain = std::string(id) + ".quindle.example";
    json::Value element = samples::location(domain);
    // Tests the first character, so an empty city falls back to the id, but a null pointer is not
    // allowed. The id "nl-ams" with the city "Amsterdam" gives a location called Amsterdam; with
    // "" it would be called nl-ams.
    element["name"] = std::string(*city ? city : id);
    element["city"] = std::string(city);
    element["country"] = std::string(country);
    element["country_code"] = std::string(code);
    // Placed by its city, as most locations are.
    element.erase("latitude");
    element.erase("longitude");
    return element;
}

HomeRig::HomeRig()
    : HomeRig(Options{})
{
}

HomeRig::HomeRig(Options options)
    : _options(std::move(options))
{
    // The session log and the transport below are static, so they outlive a rig. Setting both here
    // keeps one test's values from reaching the next in the same process.
    VPNManagerNotifier::resetSessionLog();
    WindowsVpnConfig::transport = _options.transport;
    FakeBackend& api = shell.device.api;
    _deployment = std::make_unique<DeploymentOverride>(
        DeploymentSettings{shell.device.web.origin(), api.origin(), api.url(QStringLiteral("/ip")).toString(),
                           QStringLiteral("http://127.0.0.1:9/generate_204")});
    api.on("GET", QStringLiteral("/api/servers"),
           {.body = samples::serversBody(_options.locations), .delay = _options.serversDelay});
    // Every location has an OpenVPN configuration, so the OpenVPN transports list them too.
    std::vector<json::Value> configs;
    // at() throws when a location has no "domain", so entries put into Options by hand need one.
    for (const json::Value& location : _options.locations)
        configs.push_back(samples::configEntry(location.at("domain").get<std::string>(), "client\ndev tun\n"));
    api.on("POST", QStringLiteral("/api/client/openvpn/servers-with-config"),
           {.body = samples::configBody(std::move(configs)), .delay = _options.serversDelay});
    api.on("GET", QStringLiteral("/ip"),
           {.body = _options.publicAddress.toUtf8() + "\n",
            .contentType = QByteArrayLiteral("text/plain"),
            .delay = _options.addressDelay});

    // The application's routes, but a dashboard with short waits.
    RouteTable routes = desktopRoutes(quickTimings());
    // The timings are captured by value, so the factory does not depend on the rig's options when
    // the route is opened later.
    routes.add(routes::home, [timings = _options.timings](Navigator& n) { return new MainLayout(n, timings); });
    shell.navigator = std::make_unique<Navigator>(std::move(routes), shell.container);
    shell.navigator->resize(900, 700);
    shell.navigator->show();
    shell.signIn(QStringLiteral("me@example.com"), _options.plan);
    // The subscription page opens and the user stays there.
    shell.browser->behaviour = BrowserPlayer::Behaviour::Stay;
    // Waits for the preference to be stored, so that it is in place before open() builds the
    // dashboard.
    if (_options.promotionShown)
        await(PreferencesManager().setPathfinderPromoShown());
}

HomeRig::~HomeRig()
{
    // The navigator has to go first, and explicitly. Members are destroyed in reverse order of
    // declaration, so windowEvents and drivers would otherwise disappear before the shell, while
    // the dashboard's recording window still refers to windowEvents.
    shell.navigator.reset();
    _deployment.reset();
}

void HomeRig::open()
{
    shell.navigator->push(routes::home);
    // The recording window is put in before any events are processed, so what those events set off
    // is already recorded.
    if (HomeScreen* screen = home())
        screen->reactions().setWindow(std::make_unique<RecordingHomeWindow>(windowEvents));
    QCoreApplication::processEvents();
    // A selection can be expected only if locations are served without delay; otherwise open()
    // returns at once. After five seconds without one it merely warns, so selection() may still be
    // null.
    if (!_options.locations.empty() && _options.serversDelay.count() == 0)
        if (!QTest::qWaitFor([this] { return selection() != nullptr; }, 5000))
            qWarning("The dashboard got no selection");
}

MainLayout* HomeRig::layout() const
{
    // Null while a screen other than the dashboard's is showing, which home() passes on.
    return qobject_cast<MainLayout*>(shell.screen());
}

HomeScreen* HomeRig::home() const
{
    MainLayout* main = layout();
    return main ? main->home() : nullptr;
}

HomeReactions& HomeRig::reactions() const
{
    return home()->reactions();
}

VPNManagerNotifier& HomeRig::vpn()
{
    return *shell.container.read(vpnManagerProvider);
}

ScriptedVpnDriver& HomeRig::driver()
{
    // Called for its effect: reading the provider creates the manager if there is none yet, and
    // last() needs a driver in the list.
    vpn();
    return *drivers.last();
}

VpnStatus HomeRig::status()
{
    return vpn().state().vpnStatus;
}

bool HomeRig::reach(VpnStatus status)
{
    driver().report(status);
    return QTest::qWaitFor([&] { return this->status() == status; }, 5000);
}

bool HomeRig::connectSelection()
{
    // Returns false without a selection. Otherwise the start is awaited first and the driver
    // reports connected afterwards, so the status arrives for an attempt that is already under
    // way.
    const VpnServerPtr selected = selection();
    if (!selected)
        return false;
    await(vpn().startVPN(*selected));
    return reach(VpnStatus::connected);
}

VpnServerPtr HomeRig::selection()
{
    return shell.container.read(serverListProvider)->state().selectedServer;
}

void HomeRig::select(const QString& domain)
{
    // A domain that is not in the current list leaves the selection as it was.
    auto servers = shell.container.read(serverListProvider);
    for (const VpnServerPtr& server : servers->state().serverList)
        if (server->domain == domain)
            await(servers->selectServer(server));
}

QPushButton* HomeRig::mainButton() const
{
    return shell.find<QPushButton>("mainButton");
}

QString HomeRig::mainLabel() const
{
    return mainButton()->text();
}

QColor HomeRig::mainColour() const
{
    // Reads the colour from the button's property, which avoids depending on rendered pixels.
    return mainButton()->property("buttonColour").value<QColor>();
}

QString HomeRig::textOf(const char* name) const
{
    return shell.textOf(name);
}

bool HomeRig::isShown(const char* name) const
{
    return shell.isShown(name);
}

bool HomeRig::screenshotsWanted()
{
    return !qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR");
}

void HomeRig::screenshot(const QString& name, QWidget* widget) const
{
    if (!screenshotsWanted())
        return;
    const QDir folder(qEnvironmentVariable("QUINDLE_SCREENSHOT_DIR"));
    folder.mkpath(QStringLiteral("."));
    QWidget* target = widget ? widget : shell.screen();
    // A picture that cannot be saved gives a warning and does not fail the test.
    if (!target->grab().save(folder.filePath(name)))
        qWarning("Could not save %s", qPrintable(name));
}

} // namespace quindle::test
