#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quindle {

struct ProgramResult {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    // The program ran past its time limit and was killed; exitCode is then meaningless.
    bool timedOut = false;
    // The program crashed or was killed rather than exiting on its own.
    bool crashed = false;
};

struct ProgramCall {
    QString program;
    QStringList arguments;
    std::chrono::milliseconds timeLimit{30'000};
    QString workingDirectory;
};

// Starts `process` and completes once it runs (true) or has failed to start (false). Unlike
// waiting for QProcess::started alone, a program that cannot be started is reported at once.
QCoro::Task<bool> startProcess(QProcess& process, const QString& program, const QStringList& arguments);

// True once `process` has ended, at once if it already has; false when `limit` passed first.
QCoro::Task<bool> waitForExit(QProcess& process, std::chrono::milliseconds limit);

// Runs a program to its end, without a shell, and collects what it printed. A program that cannot
// be started fails with a Failure naming it; one that runs too long is killed and reported with
// timedOut set.
QCoro::Task<ProgramResult> runProgram(ProgramCall call);

// Splits a byte stream into lines ("\n" or "\r\n"); the rest waits for more data or for finish().
class LineSplitter {
public:
    QStringList feed(const QByteArray& bytes);
    // Whatever is left as a last line without an ending, if anything.
    QStringList finish();

private:
    QByteArray _pending;
};

// A long-running child whose output is read line by line, from both streams, as it arrives.
class LineReadingProcess : public QObject {
    Q_OBJECT
public:
    enum class Stream { Output, Error };
    Q_ENUM(Stream)

    explicit LineReadingProcess(QObject* parent = nullptr);
    ~LineReadingProcess() override;

    QProcess& process() { return _process; }
    // Starts the program; false (and nothing emitted) when it could not be started.
    QCoro::Task<bool> start(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});
    void kill();
    bool isRunning() const { return _process.state() != QProcess::NotRunning; }

Q_SIGNALS:
    void lineRead(const QString& line, quindle::LineReadingProcess::Stream stream);
    // Emitted once after the last line of both streams.
    void exited(int exitCode, QProcess::ExitStatus status);

private:
    void drain(Stream stream, bool atEnd);

    QProcess _process;
    LineSplitter _output;
    LineSplitter _error;
};

// Waits until `child` has exited or is gone, at most `limit`: true when it did in time. Its owner
// may delete it right after its exit, so the wait does not rest on the child's own signals alone.
QCoro::Task<bool> waitForExit(QPointer<LineReadingProcess> child, std::chrono::milliseconds limit);

} // namespace quindle
