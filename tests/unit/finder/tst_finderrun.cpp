#include "../catalogue/Samples.h"
#include "FakeBackend.h"
#include "ScriptedVpnDriver.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/Diagnostics.h"
#include "finder/FindProtocolController.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "storage/SecureCredentialsStore.h"
#include "vpn/DriverFactory.h"
#include "vpn/VPNManagerNotifier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quindle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;
using test::ScriptedResponse;

namespace {

const QString domain = QStringLiteral("nl.example.com");
const QString probePath = QStringLiteral("/generate_204");
const QString serversPath = QStringLiteral("/api/servers");
const QString configPath = QStringLiteral("/api/client/openvpn/servers-with-config");
constexpr auto finishLimit = 20'000;

// How a scripted tunnel behaves once started.
enum class Tunnel {
    fails,     // reports disconnected at once
    connects,  // reports connected at once
    flaps,     // goes down and up again many times, each time far shorter than the give-up time, then connects
    drops,     // connects, and fails as soon as traffic goes through it
    hangs,     // never gets past connecting
    stuckStop, // connects, and never finishes stopping
};

Tunnel tunnelNamed(const QString& name)
{
    static const QHash<QString, Tunnel> names{
        {QStringLiteral("fails"), Tunnel::fails}, {QStringLiteral("connects"), Tunnel::connects},
        {QStringLiteral("flaps"), Tunnel::flaps}, {QStringLiteral("drops"), Tunnel::drops},
        {QStringLiteral("hangs"), Tunnel::hangs}, {QStringLiteral("stuckStop"), Tunnel::stuckStop},
    };
    return names.value(name, Tunnel::fails);
}

// The fake backend hands each OpenVPN configuration out as its token, so a started server tells
// which transport it was built for.
QString tokenOf(const VpnServer& server)
{
    if (server.stealth)
        return server.stealth->protocol == StealthProtocol::vless ? QStringLiteral("vless")
                                                                  : QStringLiteral("hysteria2");
    return server.openvpnClientConfig.value_or(QStringLiteral("ikev2"));
}

QByteArray serversOffering(const QStringList& offered, bool online = true)
{
    json::Value element = test::samples::location(domain.toStdString());
    json::Value protocols = json::Value::object();
    for (const QString& token : offered)
        protocols[token.toStdString()] = true;
    element["protocols"] = protocols;
    element["online"] = online;
    return test::samples::serversBody({element});
}

FinderTimings shortTimings()
{
    FinderTimings timings;
    timings.probe = {.stages = {.connect = 2s, .open = 2s, .head = 2s, .body = 2s},
                     .retryWindow = 150ms,
                     .retryPause = 20ms};
    timings.pollInterval = 10ms;
    timings.downGiveUp = 300ms;
    timings.stopLimit = 300ms;
    // Far beyond the test's patience: a failed start that is not given up early never finishes.
    for (TransportWindows* windows :
         {&timings.hysteria2, &timings.vless, &timings.openvpnTcp, &timings.openvpnUdp, &timings.ikev2})
        *windows = {60s, 200ms};
    timings.builder = {.generalListLimit = 1s, .configListLimit = 1s};
    return timings;
}

// One line per row of the dialog: the token and its state ("-" while not tried).
QStringList rowsOf(const FindProtocolState& state)
{
    QStringList rows;
    for (const QString& token : state._order) {
        const std::optional<FindStep> step = state.stepOf(token);
        QString text = QStringLiteral("-");
        if (step == FindStep::testing)
            text = QStringLiteral("testing");
        else if (step == FindStep::works)
            text = QStringLiteral("works");
        else if (step == FindStep::failed)
            text = state._reasons.value(token);
        rows << token + QLatin1Char('=') + text;
    }
    return rows;
}

} // namespace

class FinderRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeBackend> backend;
    std::unique_ptr<DeploymentOverride> deploymentOverride;
    std::unique_ptr<DriverFactoryOverride> driverOverride;
    std::unique_ptr<DiagnosticCapture> capture;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<MemorySecretBackend> secrets;

    QHash<QString, Tunnel> tunnels; // by token; a token not listed fails
    QStringList probePasses;        // the tokens through which the probe answers 204
    QStringList events;             // "start <token>" and "stop <token>" as the drivers saw them
    QString currentToken;
    QPointer<test::ScriptedVpnDriver> currentDriver;
    QPointer<test::ScriptedVpnDriver> lastMade;
    QStringList lines;
    QList<FindProtocolState> history;

    void started(test::ScriptedVpnDriver* driver)
    {
        const QString token = tokenOf(driver->startedServers.last());
        events << QStringLiteral("start ") + token;
        currentToken = token;
        currentDriver = driver;
        switch (tunnels.value(token, Tunnel::fails)) {
        case Tunnel::fails:
            driver->report(VpnStatus::disconnected);
            break;
        case Tunnel::stuckStop:
            driver->script.stopDuration = 1h;
            [[fallthrough]];
        case Tunnel::connects:
        case Tunnel::drops:
            driver->report(VpnStatus::connected);
            break;
        case Tunnel::hangs:
            break;
        case Tunnel::flaps:
            driver->report(VpnStatus::error);
            for (int i = 1; i <= 16; ++i)
                QTimer::singleShot(i * 50ms, driver,
                                   [driver, i] { driver->report(i % 2 ? VpnStatus::connecting : VpnStatus::error); });
            QTimer::singleShot(17 * 50ms, driver, [driver] { driver->report(VpnStatus::connected); });
            break;
        }
    }

    std::unique_ptr<VPNManager> makeDriver()
    {
        auto driver = std::make_unique<test::ScriptedVpnDriver>();
        test::ScriptedVpnDriver* raw = driver.get();
        lastMade = raw;
        driver->onStart = [this, raw] { started(raw); };
        driver->onStop = [this, raw] {
            events << (raw->startedServers.isEmpty() ? QStringLiteral("stop")
                                                     : QStringLiteral("stop ") + tokenOf(raw->startedServers.last()));
        };
        return driver;
    }

    std::unique_ptr<FindProtocolController> startFinder()
    {
        auto finder = std::make_unique<FindProtocolController>(
            VpnServer{.domain = domain, .name = QStringLiteral("Amsterdam")}, *container, shortTimings());
        finder->addListener([this](const FindProtocolState&, const FindProtocolState& next) { history << next; });
        return finder;
    }

    void giveStealthCredentials()
    {
        await(SecureCredentialsStore().writeHysteria2Password(QStringLiteral("hysteria-password")));
        await(SecureCredentialsStore().writeVlessUuid(QStringLiteral("vless-uuid")));
    }

    bool everTesting(const QString& token) const
    {
        return std::any_of(history.begin(), history.end(), [&token](const FindProtocolState& state) {
            return state.stepOf(token) == FindStep::testing;
        });
    }

    VpnStatus tunnelStatus() const { return container->read(vpnManagerProvider)->state().vpnStatus; }

private Q_SLOTS:
    void init()
    {
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        secrets = std::make_shared<MemorySecretBackend>();
        setDefaultSecretBackend(secrets);
        VPNManagerNotifier::resetSessionLog();
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        tunnels.clear();
        probePasses.clear();
        events.clear();
        currentToken.clear();
        history.clear();
        lines.clear();

        backend = std::make_unique<test::FakeBackend>();
        QVERIFY(backend->start());
        backend->onRequest("POST", configPath, [](const test::RecordedRequest& request) {
            const char* token = request.body.contains("TCP") ? "openvpn_tcp" : "openvpn_udp";
            return ScriptedResponse{
                .body = test::samples::configBody({test::samples::configEntry(domain.toStdString(), token)})};
        });
        backend->onRequest("GET", probePath, [this](const test::RecordedRequest&) {
            if (tunnels.value(currentToken) == Tunnel::drops && currentDriver)
                currentDriver->report(VpnStatus::error);
            return ScriptedResponse{.status = probePasses.contains(currentToken) ? 204 : 503};
        });
        DeploymentSettings settings = compiledDeployment();
        settings.apiOrigin = backend->origin();
        settings.probeUrl = backend->url(probePath).toString();
        deploymentOverride = std::make_unique<DeploymentOverride>(settings);
        driverOverride = std::make_unique<DriverFactoryOverride>([this](const QString&) { return makeDriver(); });
        capture = std::make_unique<DiagnosticCapture>([this](const QString& line) { lines << line; });
        container = std::make_unique<ProviderContainer>();
    }
    void cleanup()
    {
        container.reset();
        driverOverride.reset();
        capture.reset();
        deploymentOverride.reset();
        backend.reset();
    }

    void outcomes_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<bool>("stealth");
        QTest::addColumn<QStringList>("behaviour"); // "token=tunnel"
        QTest::addColumn<QStringList>("probe");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("winner");
        QTest::newRow("fixed order; starts failing at once are given up early")
            << QStringList{u"openvpn_tcp"_s, u"ikev2"_s} << false << QStringList() << QStringList()
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s}
            << QStringList{u"ikev2=No connection"_s, u"openvpn_tcp=No connection"_s} << QString();
        QTest::newRow("flipping between connecting and error resets the give-up")
            << QStringList{u"ikev2"_s} << false << QStringList{u"ikev2=flaps"_s} << QStringList{u"ikev2"_s}
            << QStringList{u"ikev2"_s} << QStringList{u"ikev2=works"_s} << "ikev2";
        QTest::newRow("no traffic, then the next one works")
            << QStringList{u"openvpn_udp"_s, u"ikev2"_s} << false
            << QStringList{u"ikev2=connects"_s, u"openvpn_udp=connects"_s} << QStringList{u"openvpn_udp"_s}
            << QStringList{u"ikev2"_s, u"openvpn_udp"_s} << QStringList{u"ikev2=No traffic"_s, u"openvpn_udp=works"_s}
            << "openvpn_udp";
        QTest::newRow("dropped inside the stability window")
            << QStringList{u"ikev2"_s} << false << QStringList{u"ikev2=drops"_s} << QStringList{u"ikev2"_s}
            << QStringList{u"ikev2"_s} << QStringList{u"ikev2=Dropped"_s} << QString();
        QTest::newRow("not offered here without testing")
            << QStringList{u"vless"_s, u"hysteria2"_s, u"openvpn_tcp"_s} << false
            << QStringList{u"openvpn_tcp=connects"_s} << QStringList{u"openvpn_tcp"_s} << QStringList{u"openvpn_tcp"_s}
            << QStringList{u"vless=Not offered here"_s, u"hysteria2=Not offered here"_s, u"openvpn_tcp=works"_s}
            << "openvpn_tcp";
        QTest::newRow("later transports stay untried after a success")
            << QStringList{u"openvpn_tcp"_s, u"openvpn_udp"_s, u"hysteria2"_s, u"vless"_s, u"ikev2"_s} << true
            << QStringList{u"vless=connects"_s, u"hysteria2=connects"_s} << QStringList{u"hysteria2"_s}
            << QStringList{u"ikev2"_s, u"vless"_s, u"hysteria2"_s}
            << QStringList{u"ikev2=No connection"_s, u"vless=No traffic"_s, u"hysteria2=works"_s, u"openvpn_udp=-"_s,
                           u"openvpn_tcp=-"_s}
            << "hysteria2";
        QTest::newRow("a stop that never ends is given up")
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s} << false
            << QStringList{u"ikev2=stuckStop"_s, u"openvpn_tcp=connects"_s} << QStringList{u"openvpn_tcp"_s}
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s} << QStringList{u"ikev2=No traffic"_s, u"openvpn_tcp=works"_s}
            << "openvpn_tcp";
    }
    void outcomes()
    {
        QFETCH(QStringList, offered);
        QFETCH(bool, stealth);
        QFETCH(QStringList, behaviour);
        QFETCH(QStringList, probe);
        QFETCH(QStringList, tried);
        QFETCH(QStringList, rows);
        QFETCH(QString, winner);
        backend->on("GET", serversPath, {.body = serversOffering(offered)});
        if (stealth)
            giveStealthCredentials();
        for (const QString& entry : behaviour)
            tunnels.insert(entry.section(QLatin1Char('='), 0, 0), tunnelNamed(entry.section(QLatin1Char('='), 1)));
        probePasses = probe;

        const auto finder = startFinder();
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, finishLimit);

        const FindProtocolState& state = finder->state();
        QCOMPARE(rowsOf(state), rows);
        QCOMPARE(state._noneWorked, winner.isEmpty());
        QCOMPARE(state._winner, winner.isEmpty() ? std::nullopt : std::optional(winner));
        QStringList expectedEvents;
        for (const QString& token : tried) {
            expectedEvents << QStringLiteral("start ") + token;
            if (token != winner)
                expectedEvents << QStringLiteral("stop ") + token;
        }
        QCOMPARE(events, expectedEvents);
        for (const QString& token : offered)
            QCOMPARE(everTesting(token), tried.contains(token));

        finder->done();
        QCOMPARE(finder->result(), state._winner);
        if (winner.isEmpty()) {
            QVERIFY(!isActive(tunnelStatus()));
            return;
        }
        // The winner stays up, remains the saved transport and has its location list rebuilt.
        QCOMPARE(tunnelStatus(), VpnStatus::connected);
        const TransportToken& entry = *TransportTokens::find(winner);
        const QString transport = entry.savedTransport.toString();
        QCOMPARE(WindowsVpnConfig::transport, transport);
        QCOMPARE(await(PreferencesManager().getVpnTransport()), transport);
        if (!entry.savedOpenVpnProtocol.isEmpty())
            QCOMPARE(await(PreferencesManager().getOpenVPNProtocol()), entry.savedOpenVpnProtocol.toString());
        // The list's own first fetch, and the forced one the finder waited for.
        QCOMPARE(lines.count(QStringLiteral("QuindleVPN: fetchServers windows transport=") + transport), 2);
    }

    void serverDataThatFailsToLoad_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("general list too slow") << "slow";
        QTest::newRow("connection dropped") << "dropped";
        QTest::newRow("location not in the list") << "missing";
        QTest::newRow("location offline") << "offline";
        QTest::newRow("secret store broken") << "secrets";
    }
    void serverDataThatFailsToLoad()
    {
        QFETCH(QString, fault);
        ScriptedResponse answer{.body = serversOffering({u"ikev2"_s})};
        if (fault == QLatin1String("slow"))
            answer.delay = 10s;
        else if (fault == QLatin1String("dropped"))
            answer.drop = true;
        else if (fault == QLatin1String("missing"))
            answer.body = test::samples::serversBody({test::samples::location("de.example.com")});
        else if (fault == QLatin1String("offline"))
            answer.body = serversOffering({u"ikev2"_s}, false);
        else
            secrets->failure = QStringLiteral("The keyring is locked");
        backend->on("GET", serversPath, answer);

        const auto finder = startFinder();
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, finishLimit);

        QVERIFY(finder->state()._noneWorked);
        QCOMPARE(finder->state()._winner, std::nullopt);
        QCOMPARE(history.first()._statusText, QStringLiteral("Loading servers…"));
        QVERIFY(std::all_of(history.begin(), history.end(),
                            [](const FindProtocolState& state) { return state._order.isEmpty(); }));
        QCOMPARE(events, QStringList());
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
    }

    void cancelWhileTesting_data()
    {
        QTest::addColumn<bool>("dispose"); // closing the dialog rather than pressing Cancel
        QTest::newRow("cancel") << false;
        QTest::newRow("dialog disposed") << true;
    }
    void cancelWhileTesting()
    {
        QFETCH(bool, dispose);
        backend->on("GET", serversPath, {.body = serversOffering({u"ikev2"_s, u"openvpn_udp"_s})});
        tunnels.insert(QStringLiteral("ikev2"), Tunnel::hangs);
        QVERIFY(!finderOpen());
        auto finder = startFinder();
        QVERIFY(finderOpen());
        QSignalSpy closing(finder.get(), &FindProtocolController::closeRequested);
        QTRY_COMPARE(events, QStringList{u"start ikev2"_s});

        if (dispose) {
            finder.reset();
        } else {
            finder->cancel();
            QCOMPARE(closing.size(), 1);
            QCOMPARE(finder->result(), std::nullopt);
        }

        QTRY_COMPARE(events, (QStringList{u"start ikev2"_s, u"stop ikev2"_s}));
        // Long enough for many polls: nothing else is tried once the run has noticed.
        QTest::qWait(100);
        QCOMPARE(events.size(), 2);
        QVERIFY(!isActive(tunnelStatus()));
        if (finder) {
            QCOMPARE(finder->state()._winner, std::nullopt);
            QVERIFY(!finder->state()._finished);
            QVERIFY(finderOpen());
            finder.reset();
        }
        QVERIFY(!finderOpen());
    }

    void activeTunnelIsStoppedFirst()
    {
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        container->read(vpnManagerProvider);
        lastMade->report(VpnStatus::connected);
        QTRY_COMPARE(tunnelStatus(), VpnStatus::connected);
        backend->on("GET", serversPath, {.body = serversOffering({u"ikev2"_s})});
        tunnels.insert(QStringLiteral("ikev2"), Tunnel::connects);
        probePasses = QStringList{u"ikev2"_s};

        const auto finder = startFinder();
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, finishLimit);

        QCOMPARE(events, (QStringList{u"stop"_s, u"start ikev2"_s}));
        QVERIFY(std::any_of(history.begin(), history.end(), [](const FindProtocolState& state) {
            return state._statusText == QStringLiteral("Disconnecting current session…");
        }));
        QCOMPARE(finder->state()._winner, QStringLiteral("ikev2"));
    }
};

QTEST_GUILESS_MAIN(FinderRunTest)
#include "tst_finderrun.moc"
