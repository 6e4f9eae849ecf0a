/*
 * Sets up a settings page over scripted network, tunnel and host channel, and gives tests the
 * steps and probes to drive it. The constructor prepares the routes and answers both location
 * requests with empty lists; open() then brings the page up and waits for its load. reach() builds
 * on waitForSelection(), so a test serves a location before it asks for a tunnel. Steps a test
 * cannot go on without end the process with qFatal, while the dialog waits return null for the
 * test to check.
 */
#include "SettingsRig.h"

#include "PreferenceReading.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "catalogue/ApiService.h"
#include "navigation/Routes.h"
#include "settings/SettingsAlertDialog.h"
#include "shell/DesktopRoutes.h"
#include "storage/PreferenceStore.h"
#include "widgets/ModernDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>

namespace quindle::test {

using namespace std::chrono_literals;

SettingsTimings quickSettingsTimings()
{
    SettingsTimings timings;
    FinderTimings& finder = timings.finder;
    finder.probe.stages = StageLimits{.connect = 500ms, .open = 500ms, .head = 500ms, .body = 500ms};
    finder.probe.retryWindow = 200ms;
    finder.probe.retryPause = 20ms;
    finder.pollInterval = 10ms;
    finder.downGiveUp = 40ms;
    finder.stopLimit = 1s;
    // The list holds addresses because the loop has to write into `timings` itself; a list of
    // values would change copies.
    for (TransportWindows* windows :
         {&finder.hysteria2, &finder.vless, &finder.openvpnTcp, &finder.openvpnUdp, &finder.ikev2})
        *windows = TransportWindows{300ms, 40ms};
    return timings;
}

SettingsRig::SettingsRig(const QString& transport, bool signedIn, SettingsTimings timings)
{
    // This value outlives the rig, so each rig writes it; otherwise a test would start with the
    // transport that the one before it left behind.
    WindowsVpnConfig::transport = transport;
    VPNManagerNotifier::resetSessionLog();
    RouteTable routes = desktopRoutes(quickTimings());
    // `timings` is captured by value: the builder runs when the route is opened, after the
    // constructor and its parameter are gone.
    routes.add(routes::home, [timings](Navigator& navigator) { return new SettingsScreen(navigator, timings); });
    shell.navigator = std::make_unique<Navigator>(std::move(routes), shell.container);
    shell.navigator->resize(pageSize);
    shell.navigator->show();
    if (signedIn)
        shell.signIn(QStringLiteral("ada@example.com"), true);
    // No location until a test serves some.
    shell.device.api.on("GET", ApiService::serversPath.toString(), {.body = samples::serversBody({})});
    shell.device.api.on("POST", ApiService::serversWithConfigPath.toString(), {.body = samples::configBody({})});
}

SettingsRig::~SettingsRig()
{
    // The pages go first, while the container, the host channel and the drivers still exist. After
    // this body the members are destroyed in reverse order of declaration: shell, host, drivers.
    shell.navigator.reset();
}

void SettingsRig::serveLocations(const std::vector<std::string>& domains, std::initializer_list<const char*> protocols)
{
    std::vector<json::Value> locations;
    std::vector<json::Value> configs;
    for (const std::string& domain : domains) {
        locations.push_back(samples::location(domain, protocols));
        configs.push_back(samples::configEntry(domain, "client\nremote " + domain + " 1194\n"));
    }
    shell.device.api.on("GET", ApiService::serversPath.toString(), {.body = samples::serversBody(locations)});
    shell.device.api.on("POST", ApiService::serversWithConfigPath.toString(), {.body = samples::configBody(configs)});
}

SettingsScreen* SettingsRig::open()
{
    shell.open(routes::home);
    SettingsScreen* page = screen();
    if (!page)
        qFatal("The settings page did not open");
    // A load may answer on a later turn of the event loop.
    if (!QTest::qWaitFor([page] { return !page->controller().isLoading(); }, 5000))
        qFatal("The settings page did not load what is stored");
    return page;
}

SettingsScreen* SettingsRig::screen() const
{
    return qobject_cast<SettingsScreen*>(shell.screen());
}

std::shared_ptr<VPNManagerNotifier> SettingsRig::vpn()
{
    return shell.container.read(vpnManagerProvider);
}

VpnServerPtr SettingsRig::waitForSelection()
{
    const std::shared_ptr<ServerListNotifier> servers = shell.container.read(serverListProvider);
    if (!QTest::qWaitFor([&] { return servers->state().selectedServer != nullptr; }, 5000))
        qFatal("No location was selected");
    return servers->state().selectedServer;
}

void SettingsRig::reach(VpnStatus status)
{
    const VpnServerPtr server = waitForSelection();
    const std::shared_ptr<VPNManagerNotifier> manager = vpn();
    // The start is awaited first, so that the scripted status arrives after it and comes from the
    // driver that is the last one by then.
    await(manager->startVPN(*server));
    drivers.last()->report(status);
    if (!QTest::qWaitFor([&] { return manager->state().vpnStatus == status; }, 5000))
        qFatal("The tunnel did not reach %s", qPrintable(statusName(status)));
}

QVariant SettingsRig::stored(const PreferenceKey& key)
{
    return test::asVariant(PreferenceStore::instance().values().value(key));
}

void SettingsRig::damagePreferences()
{
    QFile file(PreferenceStore::instance().filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("Could not damage the preferences file");
    // The text breaks off after a colon, so it does not parse as JSON. unload() then makes the
    // store drop what it holds, or values read earlier could still be served.
    file.write(R"({"vpn_transport": "ikev2", "kill_switch_enabled": )");
    file.close();
    PreferenceStore::instance().unload();
}

bool SettingsRig::hasDamageMessage(const QStringList& messages)
{
    return std::any_of(messages.begin(), messages.end(),
                       [](const QString& message) { return message.contains(QLatin1String("is damaged")); });
}

int SettingsRig::requestsTo(const QString& path) const
{
    return static_cast<int>(shell.device.api.requestsTo(path).size());
}

QStringList SettingsRig::hostCalls() const
{
    QStringList methods;
    for (const ScriptedNativeVpnChannel::Call& call : host.calls)
        methods << call.method;
    return methods;
}

SettingsAlertDialog* SettingsRig::waitForAlert() const
{
    if (!QTest::qWaitFor([] { return SettingsAlertDialog::current() && SettingsAlertDialog::current()->isVisible(); },
                         5000))
        return nullptr;
    return SettingsAlertDialog::current();
}

ModernDialog* SettingsRig::waitForModernDialog() const
{
    // The page is looked up anew on each poll, since it may go away while the event loop runs. A
    // closed dialog can stay among the page's children until it is deleted, so only a visible one
    // counts.
    const auto find = [this]() -> ModernDialog* {
        SettingsScreen* page = screen();
        if (!page)
            return nullptr;
        for (ModernDialog* dialog : page->findChildren<ModernDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    return QTest::qWaitFor([&] { return find() != nullptr; }, 5000) ? find() : nullptr;
}

bool SettingsRig::press(QWidget* dialog, const char* name)
{
    auto* button = dialog ? dialog->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    // A click on a disabled button has no effect, so without this check press() would report a
    // press that did nothing. A null dialog ends here too, which lets callers pass the result of a
    // wait unchecked.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void saveScreenshot(QWidget* widget, const QString& name, QWidget* popup)
{
    const QString folder = qEnvironmentVariable("QUINDLE_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    QPixmap picture = widget->grab();
    if (popup && popup->isVisible()) {
        QPainter painter(&picture);
        // The popup's place in the picture is the difference of the two screen positions: a widget
        // at (100, 50) and a popup at (300, 200) give (200, 150).
        const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - widget->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, popup->grab());
    }
    if (!picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))))
        qWarning("Could not save the screenshot %s", qPrintable(name));
}

} // namespace quindle::test
