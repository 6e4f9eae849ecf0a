/*
 * Drives the real home screen against a real OpenVPN server on loopback, from sign-in through
 * connect, log window and disconnect. Two sources feed it: the fake backend answers the server
 * lists and the address lookup over HTTP, while the tunnel itself runs between the client and the
 * local server. The server starts once for the class, and the application folder and TMPDIR are
 * redirected before a client exists. Within the test, backend answers, preferences and credentials
 * have to be in place before the home route opens.
 */
#include "LocalOpenvpnServer.h"
#include "ShellRig.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/ApiService.h"
#include "home/HomeScreen.h"
#include "home/LocationListModel.h"
#include "navigation/Routes.h"
#include "platform/AppFolder.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerNotifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

const QString domain = QStringLiteral("loopback.test");
const QString seenAddress = QStringLiteral("198.51.100.7");

// The general list: one location, offered over OpenVPN UDP, whose address is the loopback server's.
QByteArray generalList()
{
    const QJsonObject element{{QStringLiteral("name"), QStringLiteral("Loopback")},
                              {QStringLiteral("domain"), domain},
                              {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("country_code"), QStringLiteral("DE")},
                              {QStringLiteral("city"), QStringLiteral("Frankfurt")},
                              {QStringLiteral("country"), QStringLiteral("Germany")},
                              {QStringLiteral("online"), true},
                              {QStringLiteral("p2p"), false},
                              {QStringLiteral("streaming"), false},
                              {QStringLiteral("protocols"), QJsonObject{{QStringLiteral("openvpn_udp"), true}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("servers"), QJsonArray{element}}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The dashboard as a user drives it, against Debian's openvpn: a server on 127.0.0.1 and the client
// the dashboard starts (dev null, no addresses or routes touched), with the fake backend serving the
// lists and the public address.
class DashboardPeerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A skip or failure here keeps the test function from running at all, so the test can rely on
    // a server that is up.
    void initTestCase()
    {
        if (const QString reason = test::LocalOpenvpnServer::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY2(_server.start(), qPrintable(_server.error()));
        setPlatformProfile(PlatformProfile::Posix);
        // The folder is empty, so it holds no openvpn/openvpn of its own.
        _app = std::make_unique<ApplicationFolderOverride>(_emptyAppFolder.path());
        // Qt takes its temporary path from TMPDIR on Unix, so work files land in a folder that is
        // removed with this object.
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    }

    // Qt Test calls this even after initTestCase skipped or failed, so stop() must also cope with
    // a server that never started.
    void cleanupTestCase() { _server.stop(); }

    void connectsAndDisconnectsFromTheDashboard()
    {
        test::ShellRig rig;
        test::FakeBackend& api = rig.device.api;
        // Built after the rig because it needs the origins of the rig's servers, and destroyed
        // before it.
        const DeploymentOverride deployment(DeploymentSettings{rig.device.web.origin(), api.origin(),
                                                               api.url(QStringLiteral("/ip")).toString(),
                                                               QStringLiteral("http://127.0.0.1:9/generate_204")});
        api.on("GET", ApiService::serversPath.toString(), {.body = generalList()});
        api.on("POST", ApiService::serversWithConfigPath.toString(), {.body = _server.serverList()});
        api.on("GET", QStringLiteral("/ip"), {.body = seenAddress.toUtf8(), .contentType = "text/plain"});

        PreferencesManager preferences;
        test::await(preferences.saveVpnTransport(QStringLiteral("openvpn")));
        test::await(preferences.saveOpenVPNProtocol(QStringLiteral("UDP")));
        test::await(preferences.setPathfinderPromoShown());
        // The transport is set twice: as the saved preference above and as the process-wide value
        // here.
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        VPNManagerNotifier::resetSessionLog();
        rig.signIn(QStringLiteral("me@example.com"), true);
        // The membership stored its own tunnel credentials; the test server knows only its user.
        rig.device.setSecret("vpn_password_secure", test::LocalOpenvpnServer::password);
        test::await(preferences.saveVpnUsername(test::LocalOpenvpnServer::user));

        rig.open(routes::home);
        auto* list = rig.find<QListView>("locationList");
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, 10'000);
        QCOMPARE(list->model()->index(0, 0).data(LocationListModel::NameRole).toString(), QStringLiteral("Loopback"));
        // The title shows the city, while the list row above shows the location's name.
        QTRY_COMPARE_WITH_TIMEOUT(rig.textOf("statusTitle"), QStringLiteral("Frankfurt"), 5'000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.textOf("ipValue"), seenAddress, 10'000);
        // Counted only after the first address is shown, so that lookup is included: with 1
        // request so far, the check after disconnecting needs at least 2.
        const qsizetype lookupsBefore = api.requestsTo(QStringLiteral("/ip")).size();

        auto* button = rig.find<QPushButton>("mainButton");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Connect"));
        QVERIFY(rig.click("mainButton"));
        // Compared without a retry, so the label has to change as part of the click and not once
        // the tunnel is up.
        QCOMPARE(button->text(), QStringLiteral("Connecting…"));
        const auto vpnLog = [&rig] { return rig.container.read(vpnManagerProvider)->state().vpnLog; };
        QTRY_VERIFY2_WITH_TIMEOUT(button->text() == QStringLiteral("Connected"), qPrintable(vpnLog()), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.textOf("ipValue"), QStringLiteral("127.0.0.1"), 5'000);

        QVERIFY(rig.click("connectionLogLink"));
        QPlainTextEdit* log = nullptr;
        // The assignment is repeated on each retry until the log view exists.
        QTRY_VERIFY((log = rig.navigator->window()->findChild<QPlainTextEdit*>(QStringLiteral("logText"))));
        QVERIFY2(log->toPlainText().contains(QStringLiteral("Initialization Sequence Completed")),
                 qPrintable(log->toPlainText()));
        // The line checked before this is openvpn's own output; this one is written by the client,
        // so the log must hold both.
        QVERIFY(log->toPlainText().contains(QStringLiteral("✓ Connected")));
        log->window()->close();

        // A disabled button ignores clicks, so the test waits until the connected state accepts
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5'000);
        QVERIFY(rig.click("mainButton"));
        QCOMPARE(button->text(), QStringLiteral("Disconnecting…"));
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("Connect"), 30'000);
        QCOMPARE(rig.container.read(vpnManagerProvider)->state().vpnStatus, VpnStatus::disconnected);
        // Back to disconnected, the address is looked up afresh.
        QTRY_VERIFY_WITH_TIMEOUT(api.requestsTo(QStringLiteral("/ip")).size() > lookupsBefore, 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.textOf("ipValue"), seenAddress, 10'000);
        // The server saw the dashboard's user come in with the stored password.
        QVERIFY2(_server.output().contains(test::LocalOpenvpnServer::user.toUtf8() + "/127.0.0.1"),
                 _server.output().constData());
    }

private:
    test::LocalOpenvpnServer _server;
    QTemporaryDir _emptyAppFolder;
    QTemporaryDir _temp;
    // Declared after the folder it points at, so the override is destroyed before that folder is
    // deleted.
    std::unique_ptr<ApplicationFolderOverride> _app;
};

// Widgets need a full QApplication, which the guiless main does not create.
QTEST_MAIN(DashboardPeerTest)
#include "tst_dashboardpeer.moc"
