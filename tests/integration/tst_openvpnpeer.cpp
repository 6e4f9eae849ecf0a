#include "FakeBackend.h"
#include "TestSupport.h"
#include "catalogue/ApiService.h"
#include "core/Program.h"
#include "platform/AppFolder.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

const QString completion = QStringLiteral("Initialization Sequence Completed");

QString findProgram(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")}) : onPath;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool onlyTheUserMayRead(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFile::permissions(path) & others) == 0;
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

// Debian's openvpn as both ends on 127.0.0.1: a server on an unconfigured tun device that checks the
// user name and password, and the driver's own client (native profile) with a configuration served by
// the fake backend. The client touches no network settings (dev null, no ifconfig or routes).
class OpenvpnPeerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("The test server opens a tun device, which needs root");
        if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
            QSKIP("The kernel's tun device /dev/net/tun is missing");
        _openvpn = findProgram(QStringLiteral("openvpn"));
        _openssl = findProgram(QStringLiteral("openssl"));
        if (_openvpn.isEmpty() || _openssl.isEmpty())
            QSKIP("openvpn or openssl is not installed");
        makePki();
        if (QTest::currentTestFailed())
            return;
        _port = freeUdpPort();
        startServer();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(_backend.start());
        _backend.on("POST", ApiService::serversWithConfigPath.toString(), test::ScriptedResponse{.body = serverList()});

        setPlatformProfile(PlatformProfile::Posix);
        _app = std::make_unique<ApplicationFolderOverride>(_emptyAppFolder.path());
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
        setDefaultSecretBackend(_secrets);
    }

    void cleanupTestCase()
    {
        _driver.reset();
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            if (!_server.waitForFinished(10'000))
                _server.kill();
        }
    }

    void init()
    {
        PreferenceStore::instance().unload();
        QFile::remove(PreferenceStore::instance().filePath());
        test::await(PreferencesManager().saveVpnUsername(QStringLiteral("alice")));
        const QList<VpnServer> servers =
            test::await(ApiService(_backend.origin()).fetchOpenVpnServers(QStringLiteral("UDP")));
        QCOMPARE(servers.size(), 1);
        _vpnServer = servers.first();
        _driver = std::make_unique<VPNManagerWindowsOpenvpn>();
        _events.clear();
        connect(_driver.get(), &VPNManager::vpnStatus, this,
                [this](VpnStatus status) { _events.append(QLatin1Char('[') + statusName(status) + QLatin1Char(']')); });
        connect(_driver.get(), &VPNManager::vpnLog, this, [this](const QString& line) { _events.append(line); });
    }

    void cleanup()
    {
        _driver.reset();
        QCOMPARE(workFolders(), QStringList());
    }

    void connectsAndStopsThroughTheManagementPort()
    {
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("right-password"));
        test::await(_driver->startVPN(*_vpnServer));
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[connected]")), 30'000);
        QCOMPARE(statuses(), (QStringList{QStringLiteral("[connecting]"), QStringLiteral("[connecting]"),
                                          QStringLiteral("[connected]")}));
        const qsizetype completed = indexOf(completion);
        QVERIFY(completed > 0);
        QCOMPARE(_events.mid(completed + 1, 2),
                 (QStringList{QStringLiteral("[connected]"), QStringLiteral("✓ Connected")}));

        const QStringList folders = workFolders();
        QCOMPARE(folders.size(), 1);
        const QDir work(QDir(_temp.path()).filePath(folders.first()));
        QVERIFY(onlyTheUserMayRead(work.path()));
        for (const QString& name :
             {QStringLiteral("quindle.ovpn"), QStringLiteral("auth.txt"), QStringLiteral("mgmt.pw")})
            QVERIFY2(onlyTheUserMayRead(work.filePath(name)), qPrintable(name));
        QFile config(work.filePath(QStringLiteral("quindle.ovpn")));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray written = config.readAll();
        QVERIFY(written.contains("\ndata-ciphers AES-256-GCM:AES-128-GCM\n"));
        QVERIFY(!written.contains("auth-user-pass"));

        const qsizetype beforeStop = _events.size();
        test::await(_driver->stopVPN(), 30s);
        QTRY_VERIFY_WITH_TIMEOUT(_events.endsWith(QStringLiteral("[disconnected]")), 10'000);
        // openvpn took the password and the command: it logs the command only once the password is right.
        QVERIFY2(indexOf(QStringLiteral("MANAGEMENT: CMD 'signal SIGTERM'")) > beforeStop,
                 qPrintable(_events.join(u'\n')));
        QCOMPARE(indexOf(QStringLiteral("⚠ OpenVPN exited")), -1);
        QCOMPARE(statuses().mid(3), (QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")}));
        QCOMPARE(workFolders(), QStringList());
    }

    void refusedCredentialsEndTheTunnel()
    {
        _secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("wrong-password"));
        test::await(_driver->startVPN(*_vpnServer));
        QTRY_VERIFY_WITH_TIMEOUT(_events.contains(QStringLiteral("[disconnected]")), 60'000);
        QCOMPARE(statuses(), (QStringList{QStringLiteral("[connecting]"), QStringLiteral("[connecting]"),
                                          QStringLiteral("[error]"), QStringLiteral("[disconnected]")}));
        const qsizetype refused = indexOf(QStringLiteral("AUTH_FAILED"));
        QVERIFY2(refused > 0, qPrintable(_events.join(u'\n')));
        QCOMPARE(
            _events.mid(refused + 1, 2),
            (QStringList{QStringLiteral("[error]"), QStringLiteral("⚠ Authentication failed — please sign in again")}));
        QVERIFY(indexOf(QStringLiteral("⚠ OpenVPN exited (code ")) > refused);
        QCOMPARE(indexOf(QStringLiteral("[connected]")), -1);
        QCOMPARE(workFolders(), QStringList());
    }

private:
    void openssl(const QStringList& arguments)
    {
        const ProgramResult result = test::await(runProgram({_openssl, arguments, 60s, _pki.path()}));
        QVERIFY2(result.exitCode == 0, result.standardError.constData());
    }

    // A throwaway certificate authority and a server certificate it signed, made with the openssl command.
    void makePki()
    {
        const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Quindle Test CA")});
        openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=server")});
        QVERIFY(
            writeFile(_pki.filePath(QStringLiteral("server.ext")),
                      "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"));
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-extfile"),
                 QStringLiteral("server.ext")});
    }

    // Only this test's server runs a script: it lets exactly alice with the right password in.
    void startServer()
    {
        const QString verify = _pki.filePath(QStringLiteral("verify.sh"));
        QVERIFY(writeFile(
            verify,
            "#!/bin/sh\n[ \"$(sed -n 1p \"$1\")\" = alice ] && [ \"$(sed -n 2p \"$1\")\" = right-password ]\n"));
        QVERIFY(QFile::setPermissions(verify, QFile::permissions(verify) | QFileDevice::ExeOwner));
        const QString config =
            QStringLiteral("dev tun\nifconfig-noexec\nroute-noexec\nserver 100.96.0.0 255.255.255.0\n"
                           "topology subnet\nproto udp\nlocal 127.0.0.1\nport %1\ndh none\n"
                           "ca %2\ncert %3\nkey %4\nverify-client-cert none\nusername-as-common-name\n"
                           "script-security 2\nauth-user-pass-verify %5 via-file\ndisable-dco\nverb 3\n")
                .arg(_port)
                .arg(_pki.filePath(QStringLiteral("ca.crt")), _pki.filePath(QStringLiteral("server.crt")),
                     _pki.filePath(QStringLiteral("server.key")), verify);
        const QString configPath = _pki.filePath(QStringLiteral("server.conf"));
        QVERIFY(writeFile(configPath, config.toUtf8()));
        _server.setProcessChannelMode(QProcess::MergedChannels);
        _server.setWorkingDirectory(_pki.path());
        _server.start(_openvpn, {QStringLiteral("--config"), configPath});
        QVERIFY(_server.waitForStarted());
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += _server.readAll()).contains(completion.toUtf8()), output.constData(),
                                  30'000);
    }

    // The backend's list of servers with their OpenVPN configuration: one, this test's server.
    QByteArray serverList() const
    {
        QFile ca(_pki.filePath(QStringLiteral("ca.crt")));
        const QString caText = ca.open(QIODevice::ReadOnly) ? QString::fromUtf8(ca.readAll()) : QString();
        const QString config = QStringLiteral("client\ndev null\nproto udp\nremote 127.0.0.1 %1\nnobind\n"
                                              "ifconfig-noexec\nroute-noexec\npull-filter ignore \"tun-mtu\"\n"
                                              "remote-cert-tls server\nauth-user-pass\n"
                                              "data-ciphers AES-256-GCM:CHACHA20-POLY1305:AES-128-GCM\nverb 3\n"
                                              "<ca>\n%2</ca>\n")
                                   .arg(_port)
                                   .arg(caText);
        const QJsonObject element{{QStringLiteral("name"), QStringLiteral("Loopback")},
                                  {QStringLiteral("main_ip"), QStringLiteral("127.0.0.1")},
                                  {QStringLiteral("main_domain"), QStringLiteral("loopback.test")},
                                  {QStringLiteral("country_code"), QStringLiteral("DE")},
                                  {QStringLiteral("city_string"), QStringLiteral("Frankfurt")},
                                  {QStringLiteral("country_string"), QStringLiteral("Germany")},
                                  {QStringLiteral("openvpn_client_config"), config},
                                  {QStringLiteral("port"), _port},
                                  {QStringLiteral("sni"), QJsonValue::Null}};
        return QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonArray{element}}}).toJson(QJsonDocument::Compact);
    }

    QStringList statuses() const
    {
        QStringList found;
        for (const QString& event : _events)
            if (event.startsWith(QLatin1Char('[')) && event.endsWith(QLatin1Char(']')))
                found.append(event);
        return found;
    }

    qsizetype indexOf(const QString& text) const
    {
        for (qsizetype i = 0; i < _events.size(); ++i)
            if (_events.at(i).contains(text))
                return i;
        return -1;
    }

    QStringList workFolders() const
    {
        return QDir(_temp.path()).entryList({QStringLiteral("quindle_ovpn_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString _openvpn;
    QString _openssl;
    QTemporaryDir _pki;
    QTemporaryDir _emptyAppFolder;
    QTemporaryDir _temp;
    QProcess _server;
    quint16 _port = 0;
    test::FakeBackend _backend;
    std::shared_ptr<MemorySecretBackend> _secrets = std::make_shared<MemorySecretBackend>();
    std::unique_ptr<ApplicationFolderOverride> _app;
    std::optional<VpnServer> _vpnServer;
    std::unique_ptr<VPNManagerWindowsOpenvpn> _driver;
    QStringList _events;
};

QTEST_GUILESS_MAIN(OpenvpnPeerTest)
#include "tst_openvpnpeer.moc"
