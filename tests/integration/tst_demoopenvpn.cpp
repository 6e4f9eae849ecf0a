/*
 * Starts a DemoOpenvpn and a DemoService, fetches the server list through ApiService, hands its
 * first entry to the client's driver and judges the outcome from the driver's signals. Status
 * changes, wrapped in square brackets, and log lines go into one list, _events, so a test can
 * check both what happened and in what order. startDemo has to run before connectTo, which needs
 * the service's origin. The last test leaves these objects alone: it runs the demo program as a
 * separate process and follows process ids through /proc.
 */
#include "TestSupport.h"
#include "catalogue/ApiService.h"
#include "core/Async.h"
#include "demo/DemoOpenvpn.h"
#include "demo/DemoService.h"
#include "platform/AppFolder.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

using namespace quindle;
using namespace quindle::demo;
using namespace std::chrono_literals;

namespace {

// Upper bounds, not delays: the QTRY macros return as soon as their condition holds, so generous
// limits cost time only when a test fails.
struct Timings {
    std::chrono::milliseconds connectLimit{30'000};
    std::chrono::milliseconds endLimit{30'000};
    // A client of servers that never started gives up after this (the demo's own figure is 10 s).
    std::chrono::seconds clientPollTimeout{2};
};

// The second lookup covers the sbin directories, which are often absent from an ordinary user's
// PATH although openvpn is installed there.
bool installed(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty() ||
           !QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty();
}

// The processes whose parent is `pid`, from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        // /proc also holds entries that are not processes; only names that parse as numbers are
        // process ids.
        const qint64 candidate = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        // A process may end between the listing and this open, so a failure here means "gone" and
        // is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid …: the name may hold spaces, so read from its closing parenthesis.
        const QByteArray line = stat.readAll();
        // For "42 (my prog) S 7 …" the text kept starts two characters after the last parenthesis,
        // at "S 7 …", so field 0 is the state and field 1 the parent id, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children.append(candidate);
    }
    return children;
}

// Tries the port for UDP and for TCP on loopback. Both sockets close on return, so the check
// itself does not keep the port occupied.
bool portFree(quint16 port)
{
    QUdpSocket udp;
    QTcpServer tcp;
    return udp.bind(QHostAddress::LocalHost, port) && tcp.listen(QHostAddress::LocalHost, port);
}

} // namespace

// The demo's OpenVPN servers with the client's own OpenVPN driver (native profile, Debian's openvpn
// on dev null): a real session over UDP and TCP with the demo account's credentials; refused ones;
// servers that could not start, which a client learns from openvpn within a bounded time; and the
// service program, which ends with its parent and takes its servers along.
class DemoOpenvpnTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A QSKIP here skips the whole class, so the tests below may assume that both programs exist.
    void initTestCase()
    {
        if (!installed(QStringLiteral("openvpn")) || !installed(QStringLiteral("openssl")))
            QSKIP("openvpn or openssl is not installed");
        setPlatformProfile(PlatformProfile::Posix);
        _app = std::make_unique<ApplicationFolderOverride>(_emptyAppFolder.path());
        // Child processes inherit this variable, so it has to be set before anything is started.
        // _temp was created earlier, with the class, and therefore lies in the usual temporary
        // directory.
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
        setDefaultSecretBackend(_secrets);
    }

    // Runs before each data row as well, so the wrong password of one row does not carry over into
    // the next.
    void init()
    {
        PreferenceStore::instance().unload();
        QFile::remove(PreferenceStore::instance().filePath());
        test::await(PreferencesManager().saveVpnUsername(demoVpnCredentials().username));
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), demoVpnCredentials().password);
        _events.clear();
    }

    void cleanup()
    {
        // The client goes first, then the service, then the servers it was connected to. _openvpn
        // is null after a test that never called startDemo, and has been stopped once already
        // after the session test, so stop must tolerate a second call.
        _driver.reset();
        _service.reset();
        if (_openvpn)
            test::await(_openvpn->stop());
        _openvpn.reset();
    }

    void realSessionWithTheDemoCredentials_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("UDP") << QStringLiteral("UDP") << demoVpnCredentials().password << true;
        QTest::newRow("TCP") << QStringLiteral("TCP") << demoVpnCredentials().password << true;
        QTest::newRow("UDP, wrong password") << QStringLiteral("UDP") << QStringLiteral("guess") << false;
    }

    void realSessionWithTheDemoCredentials()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        startDemo({});
        // Running the servers needs a usable tun device, which depends on the machine and the
        // user, so their absence skips the row instead of failing it.
        if (!_openvpn->running())
            QSKIP(qPrintable(QStringLiteral("The demo's OpenVPN servers cannot run here: ") + _openvpn->problem()));
        // Replaces what init stored, before the driver is started. The servers still expect the
        // demo account's password, so "guess" must be refused.
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), password);
        connectTo(protocol);
        if (accepted) {
            QTRY_VERIFY2_WITH_TIMEOUT(_events.contains(QStringLiteral("[connected]")), qPrintable(_events.join(u'\n')),
                                      _timings.connectLimit.count());
            test::await(_driver->stopVPN(), 30s);
            // endsWith asks for the status to be the very last event, so a log line arriving after
            // it would fail the test.
            QTRY_VERIFY_WITH_TIMEOUT(_events.endsWith(QStringLiteral("[disconnected]")), _timings.endLimit.count());
            // The list is joined first because contains on a list compares whole entries, while
            // the warning sign only begins a line.
            QVERIFY(!_events.join(u'\n').contains(QStringLiteral("⚠ ")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[disconnected]")), _timings.endLimit.count());
            QVERIFY2(_events.contains(QStringLiteral("⚠ Authentication failed — please sign in again")),
                     qPrintable(_events.join(u'\n')));
            QVERIFY(!_events.contains(QStringLiteral("[connected]")));
        }
        // The port is read while the servers still run, so that the check after stop does not
        // depend on the offer outliving them.
        const quint16 port = _openvpn->offer()->port;
        test::await(_openvpn->stop());
        QVERIFY(!_openvpn->running());
        QVERIFY(portFree(port));
    }

    void serversThatCouldNotStartFailTheClientWithOpenvpnsOwnError_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("UDP") << QStringLiteral("UDP");
        QTest::newRow("TCP") << QStringLiteral("TCP");
    }

    void serversThatCouldNotStartFailTheClientWithOpenvpnsOwnError()
    {
        QFETCH(QString, protocol);
        // No tun device can be opened at a node that does not exist, whoever runs the test.
        startDemo(QStringLiteral("/nonexistent/net/tun"));
        QVERIFY(!_openvpn->running());
        QVERIFY2(_openvpn->problem().contains(QStringLiteral("TUN/TAP")), qPrintable(_openvpn->problem()));
        connectTo(protocol);
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[disconnected]")), _timings.endLimit.count());
        QVERIFY2(_events.contains(QStringLiteral("⚠ OpenVPN exited (code 1)")), qPrintable(_events.join(u'\n')));
        QVERIFY(!_events.contains(QStringLiteral("[connected]")));
    }

    void theServiceEndsWithItsParentAndTakesItsServersAlong()
    {
        QTemporaryDir folder;
        const QString ready = folder.filePath(QStringLiteral("ready"));
        // A stand-in for scripts/run: a shell that starts the service tied to itself, then is killed
        // without a chance to clean up.
        QProcess parent;
        // After -c and the script, sh assigns the program to $0 and the ready file to $1; $$ is
        // the shell's own process id. The wait keeps the shell alive as the service's parent.
        parent.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("\"$0\" --any-ports --ready-file \"$1\" --stop-with $$ & wait"),
                      QStringLiteral(QUINDLE_DEMO_PROGRAM), ready});
        QVERIFY(parent.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), _timings.connectLimit.count());
        const QList<qint64> services = childrenOf(parent.processId());
        QCOMPARE(services.size(), 1);
        const qint64 service = services.first();
        // Taken before the kill: once the service has ended, its servers can no longer be found
        // through their parent id.
        const QList<qint64> servers = childrenOf(service);
        // Only root is sure to be allowed to open the tun devices, so only then are both servers,
        // UDP and TCP, required.
        if (::geteuid() == 0)
            QCOMPARE(servers.size(), 2);

        parent.kill();
        QVERIFY(parent.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!test::processRuns(service), _timings.endLimit.count());
        for (const qint64 server : servers)
            QTRY_VERIFY_WITH_TIMEOUT(!test::processRuns(server), _timings.endLimit.count());
    }

private:
    void startDemo(const QString& devNode)
    {
        _openvpn = std::make_unique<DemoOpenvpn>(DemoOpenvpnOptions{
            .port = freeOpenvpnPort(), .devNode = devNode, .clientPollTimeout = _timings.clientPollTimeout});
        test::await(_openvpn->start(), 60s);
        // An offer is needed even when the servers are not running, because the client must have a
        // configuration to fail with. Whether they run is for the tests to ask.
        QVERIFY2(_openvpn->offer(), qPrintable(_openvpn->problem()));
        _service = std::make_unique<DemoService>();
        _service->setOpenvpn(_openvpn->offer(), _openvpn->problem());
        QVERIFY(_service->listen({}));
    }

    void connectTo(const QString& protocol)
    {
        const QList<VpnServer> servers = test::await(ApiService(_service->apiOrigin()).fetchOpenVpnServers(protocol));
        QVERIFY(!servers.isEmpty());
        _driver = std::make_unique<VPNManagerWindowsOpenvpn>();
        // Both signals are connected before startVPN, or the first events of the session could be
        // lost.
        connect(_driver.get(), &VPNManager::vpnStatus, this,
                [this](VpnStatus status) { _events.append(QLatin1Char('[') + statusName(status) + QLatin1Char(']')); });
        connect(_driver.get(), &VPNManager::vpnLog, this, [this](const QString& line) { _events.append(line); });
        test::await(_driver->startVPN(servers.first()));
    }

    Timings _timings;
    QTemporaryDir _emptyAppFolder;
    QTemporaryDir _temp;
    std::shared_ptr<MemorySecretBackend> _secrets = std::make_shared<MemorySecretBackend>();
    // Declared after _emptyAppFolder, so the override is destroyed before the directory it points
    // to is removed.
    std::unique_ptr<ApplicationFolderOverride> _app;
    std::unique_ptr<DemoOpenvpn> _openvpn;
    std::unique_ptr<DemoService> _service;
    std::unique_ptr<VPNManagerWindowsOpenvpn> _driver;
    QStringList _events;
};

QTEST_GUILESS_MAIN(DemoOpenvpnTest)
#include "tst_demoopenvpn.moc"
