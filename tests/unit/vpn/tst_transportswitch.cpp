#include "FakeBackend.h"
#include "ScriptedVpnDriver.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Diagnostics.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerNotifier.h"

#include <QFile>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;

namespace {

const QString serversPath = QStringLiteral("/api/servers");

std::optional<QString> savedText(const PreferenceKey& key)
{
    return PreferenceStore::instance().read<QString>(key);
}

} // namespace

class TransportSwitchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeBackend> backend;
    std::unique_ptr<DeploymentOverride> deploymentOverride;
    std::unique_ptr<DiagnosticCapture> capture;
    std::unique_ptr<test::ScriptedDriverFactory> drivers;
    std::unique_ptr<ProviderContainer> container;
    QStringList lines;

private Q_SLOTS:
    // The backend must be listening before its origin can go into the settings, and the container
    // comes last because its providers use the overrides and the driver factory made above.
    void init()
    {
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        VPNManagerNotifier::resetSessionLog();
        backend = std::make_unique<test::FakeBackend>();
        QVERIFY(backend->start());
        backend->on("GET", serversPath, {.body = R"({"servers": []})"});
        DeploymentSettings settings = compiledDeployment();
        settings.apiOrigin = backend->origin();
        deploymentOverride = std::make_unique<DeploymentOverride>(settings);
        lines.clear();
        capture = std::make_unique<DiagnosticCapture>([this](const QString& line) { lines << line; });
        // A stopping driver takes a moment, so a switch that did not wait for it would be seen.
        drivers = std::make_unique<test::ScriptedDriverFactory>(test::ScriptedVpnDriver::Script{.stopDuration = 30ms});
        container = std::make_unique<ProviderContainer>();
    }
    // Reverses the order of init(), so the providers go while the factory, overrides and backend
    // they rely on still exist.
    void cleanup()
    {
        container.reset();
        drivers.reset();
        capture.reset();
        deploymentOverride.reset();
        backend.reset();
    }

    // A stop is expected for connected, connecting and reasserting, and for no other status listed
    // here. openvpn_tcp and openvpn_udp also set the saved protocol; the other tokens leave it
    // alone, as in the ikev2 row that keeps UDP.
    void switchStopsSavesSetsAndReplaces_data()
    {
        QTest::addColumn<QString>("transportBefore");
        QTest::addColumn<QString>("protocolBefore");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("transport"); // saved and current afterwards
        QTest::addColumn<QString>("protocol");  // saved afterwards
        QTest::newRow("openvpn_tcp while connected")
            << "ikev2"
            << "UDP" << VpnStatus::connected << "openvpn_tcp" << true << "openvpn"
            << "TCP";
        QTest::newRow("openvpn_udp while connecting")
            << "vless"
            << "TCP" << VpnStatus::connecting << "openvpn_udp" << true << "openvpn"
            << "UDP";
        QTest::newRow("vless while reasserting") << "ikev2"
                                                 << "TCP" << VpnStatus::reasserting << "vless" << true << "vless"
                                                 << "TCP";
        QTest::newRow("hysteria2 while disconnected")
            << "openvpn"
            << "TCP" << VpnStatus::disconnected << "hysteria2" << false << "hysteria2"
            << "TCP";
        QTest::newRow("ikev2 while disconnecting") << "openvpn"
                                                   << "UDP" << VpnStatus::disconnecting << "ikev2" << false << "ikev2"
                                                   << "UDP";
        QTest::newRow("unknown text while in error") << "openvpn"
                                                     << "TCP" << VpnStatus::error << "wireguard" << false << "ikev2"
                                                     << "TCP";
        // As a token, plain openvpn is as unknown as wireguard in the row above, and both end at
        // ikev2.
        QTest::newRow("a transport value is not a token")
            << "vless"
            << "TCP" << VpnStatus::invalid << "openvpn" << false << "ikev2"
            << "TCP";
        QTest::newRow("while unknown") << "vless"
                                       << "TCP" << VpnStatus::unknown << "vless" << false << "vless"
                                       << "TCP";
        // Picking the transport already in use is no shortcut: the tunnel still stops and the
        // factory records hysteria2 twice.
        QTest::newRow("same transport again") << "hysteria2"
                                              << "UDP" << VpnStatus::connected << "hysteria2" << true << "hysteria2"
                                              << "UDP";
    }
    void switchStopsSavesSetsAndReplaces()
    {
        QFETCH(QString, transportBefore);
        QFETCH(QString, protocolBefore);
        QFETCH(VpnStatus, status);
        QFETCH(QString, token);
        QFETCH(bool, stops);
        QFETCH(QString, transport);
        QFETCH(QString, protocol);
        // Must be set before the provider is first read, because the driver is made for the
        // transport in force at that moment.
        WindowsVpnConfig::transport = transportBefore;
        await(PreferencesManager().saveOpenVPNProtocol(protocolBefore));
        const std::shared_ptr<VPNManagerNotifier> before = container->read(vpnManagerProvider);
        test::ScriptedVpnDriver* driver = drivers->last();
        driver->report(status);
        // Reports arrive through the event loop; without this wait the switch would act on the
        // earlier status.
        QTRY_COMPARE(before->state().vpnStatus, status);
        QString transportAtStop;
        std::optional<QString> savedAtStop;
        // Looks at the global and the saved value from inside the stop, the moment at which both
        // must still be untouched. It refers to locals, so it must not be called after this
        // function returns.
        driver->onStop = [&] {
            transportAtStop = WindowsVpnConfig::transport;
            savedAtStop = savedText(prefs::vpnTransport);
        };

        await(applyDesktopTransport(*container, token));

        QCOMPARE(driver->calls.contains(QStringLiteral("stopVPN")), stops);
        if (stops) {
            QCOMPARE(transportAtStop, transportBefore);
            QCOMPARE(savedAtStop, std::nullopt);
            QCOMPARE(before->state().vpnStatus, VpnStatus::disconnected); // the stop ran to its end first
        }
        QCOMPARE(savedText(prefs::vpnTransport), transport);
        QCOMPARE(savedText(prefs::openvpnProtocol), protocol);
        QCOMPARE(WindowsVpnConfig::transport, transport);
        const std::shared_ptr<VPNManagerNotifier> after = container->read(vpnManagerProvider);
        // The old manager is still held here, so a new one cannot have reused its address.
        QVERIFY(after != before);
        QCOMPARE(drivers->transports, (QStringList{transportBefore, transport}));
    }

    void sessionLogSurvivesTheSwitch()
    {
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        const auto before = container->read(vpnManagerProvider);
        drivers->last()->log(QStringLiteral("• Tunnel closed"));
        // Without this wait both logs could be empty and the comparison below would prove nothing.
        QTRY_VERIFY(!before->state().vpnLog.isEmpty());

        await(applyDesktopTransport(*container, QStringLiteral("vless")));

        QCOMPARE(container->read(vpnManagerProvider)->state().vpnLog, before->state().vpnLog);
    }

    // Form 0 leaves the third argument out, which is the only way to test its default.
    void refetch_data()
    {
        QTest::addColumn<int>("call"); // 0: applyWindowsTransport(token), 1: (token, false), 2: applyDesktopTransport
        QTest::addColumn<bool>("fetches");
        QTest::newRow("refetch by default") << 0 << true;
        QTest::newRow("refetch off") << 1 << false;
        QTest::newRow("desktop form") << 2 << false;
    }
    void refetch()
    {
        QFETCH(int, call);
        QFETCH(bool, fetches);
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        const auto servers = container->read(serverListProvider);
        // The first fetch must end before the lines are cleared, or its output would pass for that
        // of a refetch.
        QTRY_VERIFY(lines.contains(QStringLiteral("QuindleVPN: fetchServers fetched 0 servers")));
        lines.clear();
        const auto managerBefore = container->read(vpnManagerProvider);
        const QString token = QStringLiteral("hysteria2");

        if (call == 0)
            await(applyWindowsTransport(*container, token));
        else if (call == 1)
            await(applyWindowsTransport(*container, token, false));
        else
            await(applyDesktopTransport(*container, token));

        // Runs events already queued, so that an unwanted request has a chance to show up before
        // the count.
        QCoreApplication::processEvents();
        // The provider read above made one request, so 2 means exactly one refetch and 1 means
        // none.
        QCOMPARE(backend->requestsTo(serversPath).size(), fetches ? 2 : 1);
        // The rebuilt list is the new transport's, and it is complete when the switch is.
        QCOMPARE(lines.contains(QStringLiteral("QuindleVPN: fetchServers windows transport=hysteria2")), fetches);
        QCOMPARE(lines.contains(QStringLiteral("QuindleVPN: fetchServers fetched 0 servers")), fetches);
        QCOMPARE(WindowsVpnConfig::transport, token);
        QVERIFY(container->read(vpnManagerProvider) != managerBefore);
    }
};

QTEST_GUILESS_MAIN(TransportSwitchTest)
#include "tst_transportswitch.moc"
