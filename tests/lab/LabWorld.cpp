/*
 * Builds and removes the lab's network through labnet.sh, and runs a client program inside it that
 * tests talk to by lines of text. The world must be started first: the client joins the
 * qlab-client namespace and uses the socket and certificate in the world's folder. Commands go to
 * the client's standard input, and its output is cut into lines that waitFor() takes in order.
 * Everything blocks with a time limit, so no running event loop is needed.
 */
#include "LabWorld.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace quindle::test {

namespace {

// QUINDLE_LAB_SOURCE has to be a string literal from the build, since it is joined to the file
// name at compile time.
const QString script = QStringLiteral(QUINDLE_LAB_SOURCE "/labnet.sh");

// Tries PATH first, then the system folders that PATH often lacks. Returns an empty string when
// the program is in neither.
QString findProgram(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/lib/ipsec")});
    return found;
}

} // namespace

// Stops at the first thing missing, so the text names one reason even when several apply.
QString LabWorld::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("The lab makes network namespaces, which needs root");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("The kernel's tun device /dev/net/tun is missing");
    for (const QString& program : {QStringLiteral("ip"), QStringLiteral("nft"), QStringLiteral("charon"),
                                   QStringLiteral("swanctl"), QStringLiteral("pki"), QStringLiteral("openvpn"),
                                   QStringLiteral("dnsmasq"), QStringLiteral("python3"), QStringLiteral("unshare")})
        if (findProgram(program).isEmpty())
            return QStringLiteral("The lab needs %1, which is not installed").arg(program);
    return {};
}

LabWorld::LabWorld() = default;

LabWorld::~LabWorld()
{
    stop();
}

// The exit code stays -1 when the command could not be started, ran out of time or was ended by a
// signal; otherwise it is the command's own. Standard error is mixed into the output.
LabWorld::Run LabWorld::inNamespace(const QString& ns, const QStringList& command, std::chrono::milliseconds limit)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command);
    Run run;
    if (!process.waitForFinished(int(limit.count()))) {
        process.kill();
        // Collects the killed process here, within a bound.
        process.waitForFinished(2'000);
        run.output = QStringLiteral("(did not finish)");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll()).trimmed();
    return run;
}

// A null array means failure, with the script's output kept in error(); an empty one means success
// with nothing printed. Callers tell the two apart with isNull().
QByteArray LabWorld::net(const QStringList& arguments)
{
    QProcess process;
    process.start(script, arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        _error = QStringLiteral("labnet.sh %1 failed: %2%3")
                     .arg(arguments.join(u' '), QString::fromUtf8(process.readAllStandardError()),
                          QString::fromUtf8(process.readAllStandardOutput()));
        return {};
    }
    QByteArray output = process.readAllStandardOutput();
    // Reading no output can give a null array, which would look like a failure, so it is swapped
    // for an empty one that is not null.
    return output.isNull() ? QByteArray("") : output;
}

// The order matters: old daemons go before the folders they use, and the new folder exists before
// the script fills it. The sweep takes every quindle-lab folder, so only one lab can run on a
// machine at a time.
bool LabWorld::start()
{
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        _error = reason;
        return false;
    }
    // What a crashed earlier run left: its namespaces (with their daemons) and its folders.
    net({QStringLiteral("clean")});
    const QDir temp = QDir::temp();
    for (const QString& old : temp.entryList({QStringLiteral("quindle-lab.*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(temp.filePath(old)).removeRecursively();
    QTemporaryDir made(temp.filePath(QStringLiteral("quindle-lab.XXXXXX")));
    // The object goes out of scope when start() returns and would take the folder with it while
    // the daemons still need it.
    made.setAutoRemove(false);
    _folder = made.path();
    // Set before the script runs, so that stop() also clears up a world that was only half made.
    _up = true;
    return !net({QStringLiteral("up"), _folder}).isNull();
}

// Can be called repeatedly: after the first call, the one from the destructor does nothing.
void LabWorld::stop()
{
    if (!_up)
        return;
    _up = false;
    net({QStringLiteral("down"), _folder});
}

// Reads lines of a name and a number, so "dns 12" becomes the entry dns with 12. Other lines, such
// as the empty one after the last line break, are passed over. A failed command gives an empty
// map.
QMap<QString, qint64> LabWorld::counters()
{
    QMap<QString, qint64> counts;
    for (const QByteArray& line : net({QStringLiteral("counters")}).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            counts.insert(QString::fromUtf8(words[0]), words[1].toLongLong());
    }
    return counts;
}

void LabWorld::resetCounters()
{
    net({QStringLiteral("reset-counters")});
}

QString LabWorld::strays()
{
    return QString::fromUtf8(net({QStringLiteral("strays")}));
}

// Keeps a reference to the world, which must therefore outlive the client.
LabClient::LabClient(const LabWorld& world, const QString& home)
    : _world(world)
    , _home(home)
{
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process, [this] { _read(); });
}

// Closing its input makes the client quit by itself, as it exits at end of file. It is killed only
// if that takes more than five seconds.
LabClient::~LabClient()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5'000))
            crash();
    }
}

// Home, configuration and temporary files all go under _home, away from those of the user running
// the tests. Success means the client has printed "ready", which it does once it is set up to read
// commands.
bool LabClient::start()
{
    QDir().mkpath(_home);
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), QStringLiteral("qlab-client"),
                    QStringLiteral("env"), QStringLiteral("HOME=") + _home,
                    QStringLiteral("XDG_CONFIG_HOME=") + _home + QStringLiteral("/.config"),
                    QStringLiteral("TMPDIR=") + _home, QStringLiteral(QUINDLE_LAB_CLIENT), QStringLiteral("--vici"),
                    _world.folder() + QStringLiteral("/client.vici"), QStringLiteral("--ca"),
                    _world.folder() + QStringLiteral("/pki/ca.pem")});
    return _process.waitForStarted() && !waitFor(QStringLiteral("ready"), std::chrono::seconds(10)).isEmpty();
}

// Returns once the line is written, not when the command has ended; for that, wait for its "done"
// or "failed" line.
void LabClient::send(const QString& command)
{
    _process.write(command.toUtf8() + '\n');
    _process.waitForBytesWritten();
}

// Output arrives in arbitrary pieces: after "status con" and "nected\nlog", one line "status
// connected" is taken and "log" stays pending. Decoding whole lines also keeps a multi-byte
// character from being split.
void LabClient::_read()
{
    _pending += _process.readAllStandardOutput();
    qsizetype end;
    while ((end = _pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_pending.left(end));
        _pending.remove(0, end + 1);
        _lines.append(line);
        _all.append(line);
    }
}

// Lines passed over are gone from _lines and remain only in the transcript. With "status
// connecting" and "status connected" queued, waiting for the second drops the first, so a test
// must wait for things in the order they come.
QString LabClient::waitFor(const QString& prefix, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (true) {
        // Queued lines are searched before the deadline is checked, so a line that has already
        // arrived is found even with a limit of zero.
        while (!_lines.isEmpty()) {
            const QString line = _lines.takeFirst();
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || _process.state() == QProcess::NotRunning)
            return {};
        // Waits at most 200 ms at a time, so the deadline and the client's state are looked at
        // again regularly.
        _process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        _read();
    }
}

void LabClient::crash()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // ip netns exec and env hand over to the client itself, so this is the client's own id.
    ::kill(pid_t(_process.processId()), SIGKILL);
    // Waits for the process to be gone, so that the destructor finds nothing left to end.
    _process.waitForFinished(5'000);
}

} // namespace quindle::test
