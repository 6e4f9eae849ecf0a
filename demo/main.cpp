// quindle-demo: the service on this computer, for trying the client without an account anywhere.
// Ends on SIGINT, SIGTERM or SIGHUP, taking its OpenVPN servers with it.

#include "DemoOpenvpn.h"
#include "DemoService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quindle::demo;

namespace {

// The signal handler writes to [1] and the event loop reads from [0]. Global because a handler is
// given nothing but the signal number.
int signalPipe[2] = {-1, -1};

// Can run at any point of the program, where Qt and stdio calls are not allowed. write() is, so
// the real work waits for the notifier in main().
void onSignal(int)
{
    const char byte = 1;
    // Nothing to do if the pipe is full: a stop is under way already.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Flushed after each line, as stdout into a pipe or file is buffered and an e-mail code would
// appear late. fputs() takes no format, so a percent sign in the text prints as itself.
void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void sayNotice(const QString& line)
{
    say(QLocale::c().toString(QTime::currentTime(), QStringLiteral("[HH:mm:ss] ")) + line);
}

// The address must name its port: one with :8080 gives 8080, but without a port QUrl returns -1,
// which the cast turns into 65535.
quint16 portOf(const char* address)
{
    return quint16(QUrl(QString::fromLatin1(address)).port());
}

struct Settings {
    DemoService::Ports ports;
    quint16 openvpnPort = 0;
    bool openvpn = true;
    QString readyFile;
    // The service stops when this process ends.
    qint64 stopWith = 0;
};

Settings readSettings(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Quindle demo service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption anyPorts(QStringLiteral("any-ports"),
                                      QStringLiteral("Listen on ports the system picks instead of the demo's own."));
    const QCommandLineOption noOpenvpn(QStringLiteral("no-openvpn"), QStringLiteral("Start no OpenVPN servers."));
    const QCommandLineOption readyFile(QStringLiteral("ready-file"),
                                       QStringLiteral("Create <file> once the service answers."),
                                       QStringLiteral("file"));
    const QCommandLineOption stopWith(QStringLiteral("stop-with"),
                                      QStringLiteral("Stop when the process <pid> ends, however it ends."),
                                      QStringLiteral("pid"));
    parser.addOptions({anyPorts, noOpenvpn, readyFile, stopWith});
    // Ends the process itself on --help or an unknown option.
    parser.process(application);

    Settings settings;
    // With --any-ports the HTTP ports stay 0 and are settled by listening. The OpenVPN port needs
    // its number now, as it goes into the server options and the state text.
    if (!parser.isSet(anyPorts)) {
        settings.ports = {portOf(QUINDLE_DEMO_WEB_ORIGIN), portOf(QUINDLE_DEMO_API_ORIGIN),
                          portOf(QUINDLE_DEMO_PUBLIC_IP_URL), portOf(QUINDLE_DEMO_PROBE_URL)};
        settings.openvpnPort = QUINDLE_DEMO_OPENVPN_PORT;
    } else {
        settings.openvpnPort = freeOpenvpnPort();
    }
    settings.openvpn = !parser.isSet(noOpenvpn);
    settings.readyFile = parser.value(readyFile);
    // A missing value or one that is not a number gives 0, which main() takes as no process to
    // watch.
    settings.stopWith = parser.value(stopWith).toLongLong();
    return settings;
}

// Follows the word OpenVPN both on the documentation page and in the banner, so it starts in
// mid-line and ends with a full stop.
QString openvpnState(const DemoOpenvpn& openvpn, quint16 port)
{
    if (openvpn.running())
        return QStringLiteral("real servers for UDP and TCP on 127.0.0.1 port %1, each on an unconfigured tun device. "
                              "Connecting brings up a real OpenVPN session.")
            .arg(port);
    const QString cause = openvpn.lacksTunDevice() ? QStringLiteral("no tun device can be created here: ") : QString();
    return QStringLiteral("NOT RUNNING, %1%2. The locations are listed all the same, but connecting fails with "
                          "openvpn's own error. Run the demo as root for real OpenVPN sessions.")
        .arg(cause, openvpn.problem());
}

void printBanner(const DemoService& service, const QString& openvpn)
{
    say(QStringLiteral("Quindle demo service"));
    say(QStringLiteral("  web origin  %1  (sign-in, registration, subscription and documentation pages)")
            .arg(service.webOrigin()));
    say(QStringLiteral("  API origin  %1  (server lists, e-mail codes, account)").arg(service.apiOrigin()));
    say(QStringLiteral("  public IP   %1").arg(service.publicIpUrl()));
    say(QStringLiteral("  probe       %1").arg(service.probeUrl()));
    say(QStringLiteral("  accounts    %1 (Premium plan), %2 (no plan)").arg(demoAccountEmail, noPlanAccountEmail));
    say(QStringLiteral("  OpenVPN     ") + openvpn);
    say(QStringLiteral("E-mail codes are printed here. Stop with Ctrl+C."));
}

// Starts OpenVPN, then the HTTP servers, then creates the ready file, so whoever sees the file
// finds the servers listening and their catalogue set. The three reference parameters must outlive
// the coroutine, which can be suspended while main() goes on.
QCoro::Task<> run(Settings settings, DemoService& service, DemoOpenvpn& openvpn, bool& failed)
{
    if (settings.openvpn) {
        co_await openvpn.start();
        service.setOpenvpn(openvpn.offer(), openvpnState(openvpn, settings.openvpnPort));
    } else {
        service.setOpenvpn(std::nullopt, QStringLiteral("not started (--no-openvpn)."));
    }
    QString problem;
    if (!service.listen(settings.ports, &problem)) {
        say(QStringLiteral("The demo service cannot start: ") + problem);
        // Set before the next wait, because main() may read it as soon as run() suspends.
        failed = true;
        co_await openvpn.stop();
        QCoreApplication::exit(1);
        co_return;
    }
    printBanner(service, settings.openvpn ? openvpnState(openvpn, settings.openvpnPort)
                                          : QStringLiteral("not started (--no-openvpn)"));
    if (!settings.readyFile.isEmpty()) {
        QFile ready(settings.readyFile);
        if (!ready.open(QIODevice::WriteOnly))
            say(QStringLiteral("Could not create the ready file ") + settings.readyFile);
    }
}

QCoro::Task<> shutDown(DemoService& service, DemoOpenvpn& openvpn)
{
    say(QStringLiteral("Stopping the demo service…"));
    // Closed first, so no new requests come in while the OpenVPN servers stop. The event loop ends
    // last, since that wait may need it.
    service.close();
    co_await openvpn.stop();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quindle-demo"));
    const Settings settings = readSettings(application);

    // Made before the handlers are installed, as they write to it. SOCK_CLOEXEC keeps both ends
    // out of programs this process starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        say(QStringLiteral("The demo service cannot start: no signal pipe"));
        return 1;
    }
    for (const int stopSignal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(stopSignal, onSignal);

    DemoService service;
    DemoOpenvpn openvpn(DemoOpenvpnOptions{.port = settings.openvpnPort});
    QObject::connect(&service, &DemoService::notice, &application, sayNotice);
    QObject::connect(&openvpn, &DemoOpenvpn::notice, &application, sayNotice);

    // Shared by both notifiers so that shutDown() runs once, even if a second signal or the end of
    // the watched process comes during the stop.
    bool stopping = false;
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        // Takes the byte out; left unread, it would make the notifier fire again and again.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        if (std::exchange(stopping, true))
            return;
        shutDown(service, openvpn);
    });

    // A process that ends makes its pidfd readable. Unlike a parent-death signal this holds across
    // sudo, whose set-user-ID start clears such a signal, and whichever process started the service.
    std::unique_ptr<QSocketNotifier> ownerWatch;
    if (settings.stopWith > 0) {
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(settings.stopWith), 0));
        // No server has been started yet, so returning is enough here.
        if (pidfd < 0) {
            say(QStringLiteral("The demo service cannot watch process %1; it is gone or cannot be watched.")
                    .arg(settings.stopWith));
            return 1;
        }
        ownerWatch = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
        QObject::connect(ownerWatch.get(), &QSocketNotifier::activated, &application, [&] {
            // A pidfd stays readable once its process has ended, so the notifier would keep firing
            // during the stop.
            ownerWatch->setEnabled(false);
            if (!std::exchange(stopping, true))
                shutDown(service, openvpn);
        });
    }

    bool failed = false;
    run(settings, service, openvpn, failed);
    // Without OpenVPN servers to wait for, the start has already failed or succeeded here, before
    // the event loop that an exit would end.
    if (failed)
        return 1;
    const int code = QCoreApplication::exec();
    // run() can also fail inside the event loop, after waiting for OpenVPN, so the flag is read
    // again.
    return failed ? 1 : code;
}
