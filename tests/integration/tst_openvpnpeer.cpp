/*
 * Drives a real openvpn client through the driver under test and judges it by the order of what it
 * reports. The server and the fake backend are started once for the class; each test gets a fresh
 * driver, and its statuses and log lines go into one list, statuses in square brackets. A test
 * sets the password, starts the tunnel, waits for an event and then compares positions in that
 * list. The driver's work folders land in a private temporary directory, so the tests can look
 * inside them and check that they are gone afterwards.
 */
#include "FakeBackend.h"
#include "LocalOpenvpnServer.h"
#include "TestSupport.h"
#include "catalogue/ApiService.h"
#include "core/Json.h"

#include "platform/AppFolder.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {
// The line openvpn logs once a tunnel is up. It serves as the event to look for and, further down,
// as a misleading certificate name.
const QString completion = QStringLiteral("Initialization Sequence Completed");
} // namespace

// Debian's openvpn as both ends on 127.0.0.1: a server on an unconfigured tun device that checks the
// user name and password, and the driver's own client (native profile) with a configuration served by
// the fake backend. The client touches no network settings (dev null, no ifconfig or routes).
class OpenvpnPeerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Skipping here skips the whole class, so the tests themselves need not ask whether openvpn
    // can run.
    void initTestCase()
    {
        if (const QString reason = test::LocalOpenvpnServer::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY2(_server.start(), qPrintable(_server.error()));
        QVERIFY(_backend.start());
        _backend.on("POST", ApiService::serversWithConfigPath.toString(),
                    test::ScriptedResponse{.body = _server.serverList()});

        setPlatformProfile(PlatformProfile::Posix);
        _app = std::make_unique<ApplicationFolderOverride>(_emptyAppFolder.path());
        // workFolders() looks only in _temp, so the driver's temporary folders have to be made
        // there; this is set before the first driver exists.
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
        setDefaultSecretBackend(_secrets);
    }

    // The driver goes before the server, so no client is left talking to a server that is being
    // stopped.
    void cleanupTestCase()
    {
        _driver.reset();
        _server.stop();
    }

    // Gives each test a clean start: no preference file from the test before, a new driver and an
    // empty event list. The server entry is fetched through ApiService, so the configuration takes
    // the same path as one from a backend.
    void init()
    {
        PreferenceStore::instance().unload();
        QFile::remove(PreferenceStore::instance().filePath());
        test::await(PreferencesManager().saveVpnUsername(test::LocalOpenvpnServer::user));
        const QList<VpnServer> servers =
            test::await(ApiService(_backend.origin()).fetchOpenVpnServers(QStringLiteral("UDP")));
        QCOMPARE(servers.size(), 1);
        _vpnServer = servers.first();
        _driver = std::make_unique<VPNManagerWindowsOpenvpn>();
        // Emptied before the signals are connected, so index 0 is the first thing this test's
        // driver reports.
        _events.clear();
        // Statuses and log lines share one list because the tests check how they follow each
        // other. The brackets tell them apart: a connected status becomes "[connected]".
        connect(_driver.get(), &VPNManager::vpnStatus, this,
                [this](VpnStatus status) { _events.append(QLatin1Char('[') + statusName(status) + QLatin1Char(']')); });
        connect(_driver.get(), &VPNManager::vpnLog, this, [this](const QString& line) { _events.append(line); });
    }

    void cleanup()
    {
        // Destroyed before the check, so this also covers a test that failed halfway with its
        // tunnel still up: the driver's end must leave no folder behind.
        _driver.reset();
        QCOMPARE(workFolders(), QStringList());
    }

    void connectsAndStopsThroughTheManagementPort()
    {
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), test::LocalOpenvpnServer::password);
        test::await(_driver->startVPN(*_vpnServer));
        // The end of startVPN is not yet a connection, so the status is polled for up to 30
        // seconds. This contains() compares whole entries, unlike indexOf() below.
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[connected]")), 30'000);
        QCOMPARE(statuses(), (QStringList{QStringLiteral("[connecting]"), QStringLiteral("[connecting]"),
                                          QStringLiteral("[connected]")}));
        const qsizetype completed = indexOf(completion);
        // Rules out -1 for a missing line as well as index 0, since a connecting status has to
        // come earlier.
        QVERIFY(completed > 0);
        // The status and its message must follow the completion line directly: if that line is
        // event 12, events 13 and 14 are compared.
        QCOMPARE(_events.mid(completed + 1, 2),
                 (QStringList{QStringLiteral("[connected]"), QStringLiteral("✓ Connected")}));

        // Looked at while the tunnel is up, because the folder has to be gone again once the
        // driver has disconnected.
        const QStringList folders = workFolders();
        QCOMPARE(folders.size(), 1);
        const QDir work(QDir(_temp.path()).filePath(folders.first()));
        QVERIFY(test::onlyTheUserMayAccess(work.path()));
        for (const QString& name :
             {QStringLiteral("quindle.ovpn"), QStringLiteral("auth.txt"), QStringLiteral("mgmt.pw")})
            QVERIFY2(test::onlyTheUserMayAccess(work.filePath(name)), qPrintable(name));
        QFile config(work.filePath(QStringLiteral("quindle.ovpn")));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray written = config.readAll();
        // The line breaks on both sides make this match a whole line, not part of a longer
        // directive.
        QVERIFY(written.contains("\ndata-ciphers AES-256-GCM:AES-128-GCM\n"));
        QVERIFY(!written.contains("auth-user-pass"));

        // The number of events so far is also the index of the next one. With 40 events before the
        // stop, the command has to appear after index 40.
        const qsizetype beforeStop = _events.size();
        test::await(_driver->stopVPN(), 30s);
        QTRY_VERIFY_WITH_TIMEOUT(_events.endsWith(QStringLiteral("[disconnected]")), 10'000);
        // openvpn took the password and the command: it logs the command only once the password is right.
        QVERIFY2(indexOf(QStringLiteral("MANAGEMENT: CMD 'signal SIGTERM'")) > beforeStop,
                 qPrintable(_events.join(u'\n')));
        // An exit that was asked for must not be reported as an unexpected one.
        QCOMPARE(indexOf(QStringLiteral("⚠ OpenVPN exited")), -1);
        // Skips the three statuses already checked above, leaving those the stop caused.
        QCOMPARE(statuses().mid(3), (QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")}));
        QCOMPARE(workFolders(), QStringList());
    }

    // The server turns the password down, and the driver must end the tunnel by itself: nothing
    // here calls stopVPN, yet the disconnected status has to come and the work folder has to go.
    void refusedCredentialsEndTheTunnel()
    {
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("wrong-password"));
        test::await(_driver->startVPN(*_vpnServer));
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[disconnected]")), 60'000);
        QCOMPARE(statuses(), (QStringList{QStringLiteral("[connecting]"), QStringLiteral("[connecting]"),
                                          QStringLiteral("[error]"), QStringLiteral("[disconnected]")}));
        const qsizetype refused = indexOf(QStringLiteral("AUTH_FAILED"));
        QVERIFY2(refused > 0, qPrintable(_events.join(u'\n')));
        // The error status and its message come straight after the refusal, and the exit report
        // only later, so the user reads the cause first.
        QCOMPARE(
            _events.mid(refused + 1, 2),
            (QStringList{QStringLiteral("[error]"), QStringLiteral("⚠ Authentication failed — please sign in again")}));
        QVERIFY(indexOf(QStringLiteral("⚠ OpenVPN exited (code ")) > refused);
        // The opening bracket matters in this search by substring: "[disconnected]" does not
        // contain "[connected]".
        QCOMPARE(indexOf(QStringLiteral("[connected]")), -1);
        QCOMPARE(workFolders(), QStringList());
    }

    // A server may name its certificate after openvpn's own lines; openvpn prints that name while it
    // checks the certificate (and, when it trusts it, as the peer's name), which is no completion
    // and no refusal of the credentials.
    void certificateNamesDoNotSetTheStatus_data()
    {
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("untrusted server named as the completion") << completion << false;
        QTest::newRow("untrusted server named as a refusal") << QStringLiteral("AUTH_FAILED") << false;
        QTest::newRow("trusted server named as a refusal") << QStringLiteral("AUTH_FAILED") << true;
    }
    // Each row needs a server with its own certificate, so this test starts one and connects to
    // its list element instead of using _vpnServer.
    void certificateNamesDoNotSetTheStatus()
    {
        QFETCH(QString, commonName);
        QFETCH(bool, trusted);
        test::LocalOpenvpnServer server(test::LocalOpenvpnServer::Transport::udp, {commonName, trusted});
        QVERIFY2(server.start(), qPrintable(server.error()));
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), test::LocalOpenvpnServer::password);
        test::await(_driver->startVPN(VpnServer::fromJson(json::parse(server.listElement()))));

        QTRY_VERIFY_WITH_TIMEOUT(indexOf(QStringLiteral("CN=") + commonName) >= 0, 30'000);
        // Position of the line showing the name. What counts as the real outcome has to come after
        // it.
        const qsizetype named = indexOf(QStringLiteral("CN=") + commonName);
        if (trusted) {
            // Named AUTH_FAILED but trusted, the server must still get a normal connection.
            QTRY_VERIFY_WITH_TIMEOUT(indexOf(QStringLiteral("✓ Connected")) > named, 30'000);
        } else {
            // openvpn gives the attempt up and starts another.
            QTRY_VERIFY_WITH_TIMEOUT(indexOf(QStringLiteral("• Connection lost, retrying…")) > named, 30'000);
            // Checked only after the retry has been reported, so a whole failed attempt has passed
            // through the driver by then.
            QCOMPARE(indexOf(QStringLiteral("[connected]")), -1);
            QCOMPARE(indexOf(QStringLiteral("✓ Connected")), -1);
        }
        QVERIFY2(indexOf(QStringLiteral("[error]")) < 0 &&
                     indexOf(QStringLiteral("⚠ Authentication failed — please sign in again")) < 0,
                 qPrintable(_events.join(u'\n')));
        test::await(_driver->stopVPN(), 30s);
        QTRY_VERIFY_WITH_TIMEOUT(_events.endsWith(QStringLiteral("[disconnected]")), 10'000);
    }

    // The server's control messages are its own words: openvpn shows one it does not know as it came,
    // which sets no status and starts no adapter repair.
    void controlMessagesDoNotSetTheStatus_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("adapter fault") << QByteArray("There are no TAP-Windows nor ovpn-dco adapters");
        QTest::newRow("adapter to repair") << QByteArray("ovpn-dco-win driver is missing");
        QTest::newRow("lost connection") << QByteArray("Connection reset by SIGUSR1");
    }
    // The message is sent over a tunnel that is already up, so any reaction listed below could
    // only come from reading the server's words as openvpn's own.
    void controlMessagesDoNotSetTheStatus()
    {
        QFETCH(QByteArray, message);
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), test::LocalOpenvpnServer::password);
        test::await(_driver->startVPN(*_vpnServer));
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[connected]")), 30'000);

        QVERIFY(_server.sendControlMessage(message));
        const QString shown = QString::fromLatin1(message);
        QTRY_VERIFY_WITH_TIMEOUT(indexOf(shown) >= 0, 10'000);
        // An absence cannot be polled for, so a wrong reaction gets 200 ms to show up after the
        // message.
        QTest::qWait(200);
        // Starts behind the message itself. The connecting statuses from the start of the tunnel
        // lie before it and do not count.
        const QStringList after = _events.mid(indexOf(shown) + 1);
        for (const QString& reaction :
             {QStringLiteral("[connecting]"), QStringLiteral("[error]"),
              QStringLiteral("⚠ Could not initialise the VPN network adapter"),
              QStringLiteral("• VPN adapter needs repair — retrying…"), QStringLiteral("• Connection lost, retrying…")})
            QVERIFY2(!after.contains(reaction), qPrintable(_events.mid(indexOf(shown)).join(u'\n')));
        test::await(_driver->stopVPN(), 30s);
        QTRY_VERIFY_WITH_TIMEOUT(_events.endsWith(QStringLiteral("[disconnected]")), 10'000);
    }

private:
    // The bracketed events in order, without the log lines between them.
    QStringList statuses() const
    {
        QStringList found;
        for (const QString& event : _events)
            if (event.startsWith(QLatin1Char('[')) && event.endsWith(QLatin1Char(']')))
                found.append(event);
        return found;
    }

    // Index of the first event that contains the text, or -1. A substring is enough because
    // openvpn's lines carry more around the part looked for.
    qsizetype indexOf(const QString& text) const
    {
        for (qsizetype i = 0; i < _events.size(); ++i)
            if (_events.at(i).contains(text))
                return i;
        return -1;
    }

    // Returns bare folder names, not paths; a caller joins them to _temp.
    QStringList workFolders() const
    {
        return QDir(_temp.path()).entryList({QStringLiteral("quindle_ovpn_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    test::LocalOpenvpnServer _server;
    QTemporaryDir _emptyAppFolder;
    QTemporaryDir _temp;
    test::FakeBackend _backend;
    // The same object is the default secret backend, so a password inserted here is the one the
    // driver finds. It outlives each test, and the refused-credentials test leaves a wrong
    // password in it, so every test inserts its own before starting.
    std::shared_ptr<MemorySecretBackend> _secrets = std::make_shared<MemorySecretBackend>();
    std::unique_ptr<ApplicationFolderOverride> _app;
    // Empty until init() has fetched the list, and filled anew for each test.
    std::optional<VpnServer> _vpnServer;
    std::unique_ptr<VPNManagerWindowsOpenvpn> _driver;
    QStringList _events;
};

QTEST_GUILESS_MAIN(OpenvpnPeerTest)
#include "tst_openvpnpeer.moc"
