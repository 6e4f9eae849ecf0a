/*
 * Runs child processes as coroutines on the Qt event loop, either to their end with the output
 * collected or as long-lived children read line by line. Both ways start through the same helper,
 * which settles as soon as the process runs, fails to start or is deleted. For line reading, the
 * two output streams pass through separate splitters that hold back unfinished lines until more
 * bytes come or the process ends. Waits first look at the current state, because a signal that has
 * already been emitted would not come again.
 */
#include "Program.h"

#include "Async.h"
#include "Failure.h"

#include <QPointer>

namespace quindle {

QCoro::Task<bool> waitForExit(QProcess& process, milliseconds limit)
{
    if (process.state() == QProcess::NotRunning)
        co_return true;
    FirstSignal ended;
    ended.on(&process, &QProcess::finished);
    co_return co_await ended.wait(limit);
}

QCoro::Task<bool> startProcess(QProcess& process, const QString& program, const QStringList& arguments)
{
    // The process may be deleted (with the reader that owns it) before it has started.
    const QPointer<QProcess> alive(&process);
    // Whichever of the three comes first ends the wait: started, destroyed, or a failure to start.
    // Other process errors are ignored here since they do not decide the start.
    FirstSignal outcome;
    outcome.on(&process, &QProcess::started);
    outcome.on(&process, &QObject::destroyed);
    QObject::connect(&process, &QProcess::errorOccurred, &outcome, [&outcome](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            outcome.fire();
    });
    process.start(program, arguments);
    // start() may already have settled the matter, and then there is nothing to wait for.
    if (process.state() == QProcess::Starting)
        co_await outcome.wait();
    // The pointer is tested first because the wait may have ended with the process's deletion.
    co_return alive && alive->state() == QProcess::Running;
}

QCoro::Task<ProgramResult> runProgram(ProgramCall call)
{
    QProcess process;
    if (!call.workingDirectory.isEmpty())
        process.setWorkingDirectory(call.workingDirectory);
    const bool started = co_await startProcess(process, call.program, call.arguments);
    if (!started)
        throw Failure(QStringLiteral("Could not start %1: %2").arg(call.program, process.errorString()));

    ProgramResult result;
    // kill() only requests the end, so a second wait of up to five seconds lets the process finish
    // before its status and output are read.
    if (!co_await waitForExit(process, call.timeLimit)) {
        result.timedOut = true;
        process.kill();
        co_await waitForExit(process, milliseconds(5'000));
    }
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}

QStringList LineSplitter::feed(const QByteArray& bytes)
{
    // With "ab" pending, feeding "c\r\nde" returns "abc" and keeps "de". Only whole lines are
    // decoded, so a UTF-8 character or a "\r\n" cut in two between chunks comes out intact.
    _pending += bytes;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n', start)) {
        qsizetype length = end - start;
        // The length check keeps an empty line from looking at the byte before its start, which is
        // index -1 for the first line.
        if (length > 0 && _pending.at(end - 1) == '\r')
            --length;
        lines.append(QString::fromUtf8(_pending.constData() + start, length));
        start = end + 1;
    }
    _pending.remove(0, start);
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    // A CR still waiting for its LF is not part of the text; if it was all that was left, no line
    // is returned.
    if (_pending.endsWith('\r'))
        _pending.chop(1);
    if (!_pending.isEmpty())
        lines.append(QString::fromUtf8(_pending));
    _pending.clear();
    return lines;
}

LineReadingProcess::LineReadingProcess(QObject* parent)
    : QObject(parent)
{
    connect(&_process, &QProcess::readyReadStandardOutput, this, [this] { drain(Stream::Output, false); });
    connect(&_process, &QProcess::readyReadStandardError, this, [this] { drain(Stream::Error, false); });
    connect(&_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Both streams are emptied, unfinished last lines included, before exited is emitted.
        drain(Stream::Output, true);
        drain(Stream::Error, true);
        Q_EMIT exited(code, status);
    });
}

LineReadingProcess::~LineReadingProcess()
{
    // Nobody listens any more: a child must not outlive its reader.
    _process.disconnect(this);
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        // Blocks for at most two seconds so that the killed child can be seen to end before
        // _process is destroyed.
        _process.waitForFinished(2'000);
    }
}

QCoro::Task<bool> LineReadingProcess::start(const QString& program, const QStringList& arguments,
                                            const QString& workingDirectory)
{
    // An empty directory leaves the one set before in place.
    if (!workingDirectory.isEmpty())
        _process.setWorkingDirectory(workingDirectory);
    co_return co_await startProcess(_process, program, arguments);
}

QCoro::Task<bool> waitForExit(QPointer<LineReadingProcess> child, std::chrono::milliseconds limit)
{
    // A child that is already deleted counts as exited.
    if (!child || !child->isRunning())
        co_return true;
    FirstSignal ended;
    // Waits for exited rather than the inner process's finished, so all lines have been emitted by
    // then.
    ended.on(child.data(), &LineReadingProcess::exited);
    ended.on(child.data(), &QObject::destroyed);
    co_return co_await ended.wait(limit);
}

void LineReadingProcess::kill()
{
    // Returns without waiting; exited follows later through the finished signal.
    if (_process.state() != QProcess::NotRunning)
        _process.kill();
}

void LineReadingProcess::drain(Stream stream, bool atEnd)
{
    const bool output = stream == Stream::Output;
    LineSplitter& splitter = output ? _output : _error;
    // Each stream has its own splitter, so half a line of output never joins half a line of
    // errors.
    QStringList lines = splitter.feed(output ? _process.readAllStandardOutput() : _process.readAllStandardError());
    if (atEnd)
        lines += splitter.finish();
    for (const QString& line : lines)
        Q_EMIT lineRead(line, stream);
}

} // namespace quindle
