/*
 * Runs two local openvpn servers for the demo, one per protocol, with certificates made afresh for
 * them. start() first has openssl write keys and certificates into a temporary folder, then builds
 * the client configurations from the new authority's certificate, launches both processes and
 * waits until their logs or exits settle the matter. Each server's state is a phase and a
 * complaint, changed by its log lines and its exit while the coroutines are suspended. Failures
 * are gathered into one readable problem text instead of being thrown. Because the object can be
 * deleted during a wait, start(), startServer() and stop() hold a guarded pointer to it and check
 * that before touching members again.
 */
#include "DemoOpenvpn.h"

#include "DemoAccounts.h"
#include "core/Async.h"
#include "core/Failure.h"
#include "core/Program.h"
#include "platform/ChildProcessGuard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>

namespace quindle::demo {

namespace {

using namespace std::chrono_literals;

// openvpn logs this once it is ready for clients. It is the one thing that moves a server from
// starting to running.
const QString completionLine = QStringLiteral("Initialization Sequence Completed");
// Used both as the common name in the server's certificate and as the name clients verify. The two
// must be equal or clients refuse the server.
const QString serverName = QStringLiteral("quindle-demo-server");
// How often the start looks whether both servers have settled.
constexpr auto settleCheck = 50ms;

// Lines of openvpn's server log that tell the person running the demo something.
const QStringList noticeMarkers{
    QStringLiteral("Peer Connection Initiated"),
    QStringLiteral("verification failed"),
    QStringLiteral("client-instance exiting"),
    QStringLiteral("Connection reset"),
    QStringLiteral("ERROR"),
    QStringLiteral("Exiting due to"),
};

// The search path is tried first, then the system folders, since an ordinary user's path on Debian
// often lacks the sbin folders where openvpn lives. Empty when neither has it.
QString findProgram(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// Replaces any earlier content. A write that takes fewer bytes than given counts as a failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// One server process and what is known of it. The signal handlers keep references to this struct,
// so it must stay at one address for as long as its process object lives.
struct DemoOpenvpn::Server {
    enum class Phase { starting, running, failed };

    QString label;
    // The server-side protocol word, which also names the configuration file. For TCP it is
    // "tcp-server", while clients are given "tcp-client".
    QString proto;
    QString subnet;
    // A guarded pointer, because the process object is deleted by its own exit handler and this
    // then turns null by itself.
    QPointer<LineReadingProcess> process;
    Phase phase = Phase::starting;
    // What openvpn said last about a failure.
    QString complaint;
};

// The system picks a free TCP port, and the same number is then tried for UDP while the TCP socket
// still holds it. If UDP is taken, another port is drawn, up to 20 times. Both sockets close on
// return, so the port is free at that moment but not reserved.
quint16 freeOpenvpnPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            return 0;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}

// The two servers get separate /24 subnets, so they never hand out the same tunnel address.
DemoOpenvpn::DemoOpenvpn(DemoOpenvpnOptions options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _udp(std::make_unique<Server>(
          Server{QStringLiteral("OpenVPN UDP"), QStringLiteral("udp"), QStringLiteral("100.96.0.0")}))
    , _tcp(std::make_unique<Server>(
          Server{QStringLiteral("OpenVPN TCP"), QStringLiteral("tcp-server"), QStringLiteral("100.96.1.0")}))
{
}

// The process objects are children of this QObject, which would delete them only after the
// members, folder included, were gone. Deleting them here reverses that; a pointer that is already
// null does no harm.
DemoOpenvpn::~DemoOpenvpn()
{
    // The servers read their files from the folder: they go first.
    for (Server* server : {_udp.get(), _tcp.get()})
        delete server->process.data();
}

bool DemoOpenvpn::running() const
{
    return _udp->phase == Server::Phase::running && _tcp->phase == Server::Phase::running;
}

QCoro::Task<> DemoOpenvpn::start()
{
    QPointer self = this;
    const QString openvpn = findProgram(QStringLiteral("openvpn"));
    const QString openssl = findProgram(QStringLiteral("openssl"));
    if (openvpn.isEmpty() || openssl.isEmpty()) {
        _problem = QStringLiteral("openvpn or openssl is not installed (Debian packages openvpn, openssl)");
        co_return;
    }
    // On false the problem text has already been set.
    if (!co_await makeCertificates(openssl) || !self)
        co_return;
    // This has to follow the certificates, because the authority's certificate is embedded in the
    // client text. It is set before the servers start, so clients are offered a configuration even
    // if a server then fails.
    _offer =
        OpenvpnOffer{clientConfig(QStringLiteral("udp")), clientConfig(QStringLiteral("tcp-client")), _options.port};

    // This waits for the process to be launched, not for the server to be ready. Both servers
    // therefore initialise side by side during the wait below.
    co_await startServer(*_udp, openvpn);
    if (!self)
        co_return;
    co_await startServer(*_tcp, openvpn);
    if (!self)
        co_return;
    QElapsedTimer clock;
    clock.start();
    const auto starting = [this] {
        return _udp->phase == Server::Phase::starting || _tcp->phase == Server::Phase::starting;
    };
    // The sleep returns control to the event loop, where log lines and exits change the phases.
    // The loop ends as soon as neither server is starting, whether it runs or has failed, and one
    // time limit covers both.
    while (starting() && std::chrono::milliseconds(clock.elapsed()) < _options.startLimit) {
        co_await sleepFor(settleCheck);
        if (!self)
            co_return;
    }
    const auto said = [](const Server& server) {
        return server.complaint.isEmpty() ? QStringLiteral("it did not start in time")
                                          : QStringLiteral("openvpn said: ") + server.complaint;
    };
    // A server still starting when the limit is reached is reported as failed too.
    const bool udpFailed = _udp->phase != Server::Phase::running;
    const bool tcpFailed = _tcp->phase != Server::Phase::running;
    // Usually both fail for the one reason, which is then said once.
    if (udpFailed && tcpFailed && _udp->complaint == _tcp->complaint) {
        _problem = QStringLiteral("the UDP and TCP servers could not start (%1)").arg(said(*_udp));
        co_return;
    }
    QStringList problems;
    for (const Server* server : {_udp.get(), _tcp.get()})
        if (server->phase != Server::Phase::running)
            problems.append(server->label + QStringLiteral(" server could not start (") + said(*server) + u')');
    // With no failures the joined text is empty, which is how problem() tells that both servers
    // came up.
    _problem = problems.join(QStringLiteral("; "));
}

// Judges by the words openvpn uses when it cannot open or set up the tun device, so it depends on
// the complaint that readLine() kept during the start.
bool DemoOpenvpn::lacksTunDevice() const
{
    for (const Server* server : {_udp.get(), _tcp.get()})
        if (server->complaint.contains(QStringLiteral("TUN/TAP")) || server->complaint.contains(u"TUNSETIFF"))
            return true;
    return false;
}

// Fills the folder with everything the servers read: authority certificate, server key and
// certificate, and the credential check. It sets the problem text before each return of false.
QCoro::Task<bool> DemoOpenvpn::makeCertificates(QString openssl)
{
    // A second call replaces the earlier folder, which is removed along with its files.
    _folder = std::make_unique<QTemporaryDir>();
    if (!_folder->isValid()) {
        _problem = QStringLiteral("no private temporary folder: ") + _folder->errorString();
        co_return false;
    }
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The order matters: the first command makes a self-signed authority, the second a server key
    // and signing request, and the third signs that request with the authority's key. The keys are
    // left without a passphrase, as nobody is there to type one. File names are relative to the
    // folder in which openssl is run.
    const QList<QStringList> steps{
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
         QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt"), QStringLiteral("-days"),
         QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=Quindle Demo CA")},
        {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
         QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
         QStringLiteral("/CN=") + serverName},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
         QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"),
         QStringLiteral("server.crt"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
    };
    // The third command reads this file. Clients are configured with "remote-cert-tls server" and
    // reject a certificate that lacks the serverAuth usage.
    if (!writeFile(_folder->filePath(QStringLiteral("server.ext")),
                   "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")) {
        _problem = QStringLiteral("could not write into the private temporary folder");
        co_return false;
    }
    for (const QStringList& arguments : steps) {
        ProgramResult result;
        // A program that cannot be run at all is reported by an exception, while one that ran and
        // failed is caught by its exit code below.
        try {
            ProgramCall call{openssl, arguments, 60s, _folder->path()};
            result = co_await runProgram(std::move(call));
        } catch (const std::exception& error) {
            _problem = QStringLiteral("openssl could not run: ") + failureText(error);
            co_return false;
        }
        if (result.exitCode != 0 || result.timedOut) {
            _problem = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(result.standardError).trimmed();
            co_return false;
        }
    }
    // The authority has signed the one certificate it ever will; its key is of no further use.
    QFile::remove(_folder->filePath(QStringLiteral("ca.key")));
    QFile ca(_folder->filePath(QStringLiteral("ca.crt")));
    if (!ca.open(QIODevice::ReadOnly)) {
        _problem = QStringLiteral("the certificate authority was not written");
        co_return false;
    }
    _caCertificate = QString::fromUtf8(ca.readAll());

    // openvpn hands the script a file whose first line is the user name and second the password.
    const DemoVpnCredentials& vpn = demoVpnCredentials();
    // The script exits with 0, which openvpn takes as acceptance, only if both lines match. The
    // credentials stand inside single quotes, so they must not contain one. Both are filled in by
    // a single arg() call, so a "%2" inside the user name would not be replaced in turn.
    const QString verify = _folder->filePath(QStringLiteral("verify.sh"));
    const QString script = QStringLiteral("#!/bin/sh\n[ \"$(sed -n 1p \"$1\")\" = '%1' ] && "
                                          "[ \"$(sed -n 2p \"$1\")\" = '%2' ]\n")
                               .arg(vpn.username, vpn.password);
    // The shell has to read the script as well as execute it, so the owner needs both permissions.
    if (!writeFile(verify, script.toUtf8()) ||
        !QFile::setPermissions(verify, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        _problem = QStringLiteral("could not write the credential check");
        co_return false;
    }
    co_return true;
}

// The certificate and key names are relative and are found because startServer() runs openvpn
// inside the folder.
QString DemoOpenvpn::serverConfig(const Server& server) const
{
    QString config = QStringLiteral("dev tun\n");
    if (!_options.devNode.isEmpty())
        config += QStringLiteral("dev-node %1\n").arg(_options.devNode);
    // The device stays unconfigured: nothing on this machine is routed through it.
    config += QStringLiteral("ifconfig-noexec\nroute-noexec\nserver %1 255.255.255.0\ntopology subnet\n"
                             "proto %2\nlocal 127.0.0.1\nport %3\ndh none\nca ca.crt\ncert server.crt\n"
                             "key server.key\nverify-client-cert none\nusername-as-common-name\nduplicate-cn\n"
                             "script-security 2\nauth-user-pass-verify %4 via-file\ntmp-dir %5\ndisable-dco\n"
                             "keepalive 10 60\npersist-key\nverb 3\n")
                  .arg(server.subnet, server.proto, QString::number(_options.port),
                       _folder->filePath(QStringLiteral("verify.sh")), _folder->path());
    // Over UDP clients would otherwise notice a stopped server only by timeout. openvpn accepts
    // this option for UDP alone.
    if (server.proto == u"udp")
        config += QStringLiteral("explicit-exit-notify 1\n");
    return config;
}

// Needs the authority's certificate to have been read already. The certificate is placed inline,
// so the client needs no other file; its text ends with a line break, which puts the closing tag
// on a line of its own. "auth-user-pass" names no file, so the credentials must be supplied when
// the client starts.
QString DemoOpenvpn::clientConfig(const QString& protocol) const
{
    // A client with no network device of its own (dev null): the session is real, the routes are
    // nobody's. It tries the server once, so a server that is not there ends it with openvpn's own
    // words instead of an endless retry.
    return QStringLiteral("client\ndev null\nproto %1\nremote 127.0.0.1 %2\nnobind\nifconfig-noexec\nroute-noexec\n"
                          "pull-filter ignore \"tun-mtu\"\nconnect-retry-max 1\nserver-poll-timeout %3\n"
                          "remote-cert-tls server\nverify-x509-name %4 name\nauth-user-pass\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\nverb 3\n<ca>\n%5</ca>\n")
        .arg(protocol, QString::number(_options.port), QString::number(_options.clientPollTimeout.count()), serverName,
             _caCertificate);
}

// Returns once the process is launched or has failed to launch; readiness is learned later through
// readLine(). A failure is recorded in the server's phase and complaint, where start() picks it
// up.
QCoro::Task<> DemoOpenvpn::startServer(Server& server, QString openvpn)
{
    QPointer self = this;
    const QString configName = server.proto + QStringLiteral(".conf");
    if (!writeFile(_folder->filePath(configName), serverConfig(server).toUtf8())) {
        server.phase = Server::Phase::failed;
        server.complaint = QStringLiteral("its configuration could not be written");
        co_return;
    }
    auto* child = new LineReadingProcess(this);
    server.process = child;
    tieChildToClient(child->process());
    // Connected before the launch so that no early line is missed. Standard output and error are
    // treated alike.
    connect(child, &LineReadingProcess::lineRead, this,
            [this, &server](const QString& line, LineReadingProcess::Stream) { readLine(server, line); });
    // The old phase decides whether this is news: an exit during the start is reported by start(),
    // and stop() has already set the phase to failed, so only an unexpected end gives a notice.
    // The object is deleted later because its own signal is still being delivered.
    connect(child, &LineReadingProcess::exited, this, [this, &server, child](int exitCode, QProcess::ExitStatus) {
        child->deleteLater();
        if (server.phase == Server::Phase::running)
            Q_EMIT notice(server.label + QStringLiteral(" server stopped (exit code %1)").arg(exitCode));
        server.phase = Server::Phase::failed;
    });
    // Built outside the awaited expression: g++ 12 cannot keep an initializer list across a suspension.
    const QStringList arguments{QStringLiteral("--config"), configName};
    const bool started = co_await child->start(openvpn, arguments, _folder->path());
    if (!self)
        co_return;
    if (!started) {
        server.phase = Server::Phase::failed;
        server.complaint = child->process().errorString();
        child->deleteLater();
    }
}

// What a line means depends on the phase: during the start it can signal readiness or give the
// cause of a failure, and afterwards it can only become a notice.
void DemoOpenvpn::readLine(Server& server, const QString& line)
{
    // The phase check keeps a late completion line from turning a server that was stopped or given
    // up back into a running one.
    if (line.contains(completionLine) && server.phase == Server::Phase::starting) {
        server.phase = Server::Phase::running;
        return;
    }
    // openvpn's log lines start with a date and time; the rest is what it said.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} "));
    // Without the stamp, the same error from both servers gives equal complaints even when logged
    // a second apart, and start() relies on that to report it once.
    const QString said = QString(line).remove(stamp);
    if (server.phase == Server::Phase::starting) {
        // The first complaint is the cause; the start reports it once the server has given up.
        if (server.complaint.isEmpty() && (said.contains(QStringLiteral("ERROR")) || said.contains(u"Cannot")))
            server.complaint = said;
        return;
    }
    // A line that holds several markers is still emitted once, for example as "[OpenVPN UDP] "
    // followed by the text.
    for (const QString& marker : noticeMarkers)
        if (said.contains(marker)) {
            Q_EMIT notice(QStringLiteral("[%1] %2").arg(server.label, said));
            return;
        }
}

// Asks each server in turn to end and kills it if it does not. The waits follow one another, so
// with the default of 5 seconds each this can take about 10 seconds.
QCoro::Task<> DemoOpenvpn::stop()
{
    QPointer self = this;
    // Both first: a server that ends while the other is being stopped is no news either.
    for (Server* server : {_udp.get(), _tcp.get()})
        server->phase = Server::Phase::failed;
    for (Server* server : {_udp.get(), _tcp.get()}) {
        // The exit handler may delete the process object during the wait, so a guarded copy is
        // kept and tested again before the kill.
        QPointer<LineReadingProcess> child = server->process;
        if (!child || !child->isRunning())
            continue;
        child->process().terminate();
        const bool ended = co_await waitForExit(child, _options.stopWait);
        if (!self)
            co_return;
        if (!ended && child)
            child->kill();
    }
}

} // namespace quindle::demo
