/*
 * Starts real child processes and checks what comes back from runProgram, LineSplitter and
 * LineReadingProcess. One-shot calls are awaited until they give a result or a failure, while
 * long-running children are followed through their signals as the event loop turns. The splitter
 * is fed raw chunks directly, with no process behind it. The tests need sh, printf and sleep at
 * the paths they name.
 */
#include "TestSupport.h"
#include "core/Failure.h"
#include "core/Program.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quindle;
using namespace std::chrono_literals;

namespace {
// The whole script travels as the single argument after -c, so sh itself does the splitting,
// redirection and chaining. The 10 s default only guards against a hang; the time-limit test
// passes its own 100 ms.
ProgramCall shell(const QString& script, std::chrono::milliseconds limit = 10s)
{
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, limit, {}};
}
} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectsExitCodeAndBothStreams()
    {
        QTemporaryDir folder;
        ProgramCall call = shell(QStringLiteral("echo out; echo err >&2; pwd; exit 3"));
        call.workingDirectory = folder.path();
        const ProgramResult result = test::await(runProgram(call));
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.timedOut);
        QVERIFY(!result.crashed);
        // The temporary folder may be reached through a symbolic link, while pwd is expected to
        // print the resolved path, so the expected path is made canonical as well. The final
        // newline comes from pwd.
        QCOMPARE(result.standardOutput,
                 QByteArray("out\n") + QFileInfo(folder.path()).canonicalFilePath().toUtf8() + '\n');
        QCOMPARE(result.standardError, QByteArray("err\n"));
    }

    void argumentsReachTheProgramUntouched()
    {
        // No shell in between: quotes, semicolons and $ stay in their argument.
        const QString hostile = QStringLiteral("a'b; rm -rf / $(id) \"c\"");
        // The bar in the format marks the border between the two arguments. An argument split at a
        // blank would give printf more than two values, and it would then repeat the format and
        // print extra bars.
        const ProgramResult result =
            test::await(runProgram({QStringLiteral("/usr/bin/printf"),
                                    {QStringLiteral("%s|%s"), hostile, QStringLiteral("two words")},
                                    5s,
                                    {}}));
        QCOMPARE(QString::fromUtf8(result.standardOutput), hostile + QStringLiteral("|two words"));
    }

    void timeLimitKillsTheProgram()
    {
        // With exec, sleep takes the shell's place, so the process that is killed is also the one
        // holding the output pipe. Otherwise a surviving sleep could keep that pipe open for 30 s.
        // What was written before the kill must still be in the result.
        const ProgramResult result =
            test::await(runProgram(shell(QStringLiteral("echo started; exec sleep 30"), 100ms)));
        QVERIFY(result.timedOut);
        QCOMPARE(result.standardOutput, QByteArray("started\n"));
    }

    void missingProgramFails()
    {
        // A program that cannot be started has no exit code to give, so the call is expected to
        // end in a Failure and not in a result.
        const auto failure = test::failureOf(runProgram({QStringLiteral("/nonexistent/quindle-helper"), {}, 5s, {}}));
        QVERIFY(test::holds<Failure>(failure));
    }

    void splitterHandlesEveryLineEnding_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lf") << QList<QByteArray>{"a\nb\n"} << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // The carriage return and its line feed arrive in different chunks and must still count as
        // one line ending: "one\r" then "\ntw" gives "one", with no empty line before "two".
        QTest::newRow("crlf split across chunks")
            << QList<QByteArray>{"one\r", "\ntw", "o\r\n"} << QStringList{QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("unterminated last line")
            << QList<QByteArray>{"x\nlast"} << QStringList{QStringLiteral("x"), QStringLiteral("last")};
        QTest::newRow("empty lines kept")
            << QList<QByteArray>{"\n\nz\n"} << QStringList{QString(), QString(), QStringLiteral("z")};
        // The check mark takes three bytes and the cut falls after the second. Decoding each chunk
        // by itself would give replacement characters, so the bytes have to be joined before they
        // are decoded.
        QTest::newRow("utf-8 split inside a character")
            << QList<QByteArray>{QByteArray("\xe2\x9c"), QByteArray("\x93 ok\n")}
            << QStringList{QStringLiteral("✓ ok")};
    }
    void splitterHandlesEveryLineEnding()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        // One splitter serves all chunks of a row, because it has to remember an unfinished line
        // from one feed to the next.
        LineSplitter splitter;
        QStringList seen;
        for (const QByteArray& chunk : chunks)
            seen += splitter.feed(chunk);
        // A last line without an ending, such as "last", must have come out by the time finish
        // returns.
        seen += splitter.finish();
        QCOMPARE(seen, lines);
    }

    void longRunningChildIsReadLineByLine()
    {
        LineReadingProcess child;
        QStringList seen;
        connect(
            &child, &LineReadingProcess::lineRead, this, [&](const QString& line, LineReadingProcess::Stream stream) {
                seen << (stream == LineReadingProcess::Stream::Error ? QStringLiteral("E:") : QStringLiteral("O:")) +
                            line;
            });
        QSignalSpy exited(&child, &LineReadingProcess::exited);
        // The sleep keeps "first" and "problem" apart, since two separate pipes have no fixed
        // order between them. "tail" has no line ending, so it is due only when the output ends,
        // after the error line.
        QVERIFY(test::await(child.start(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo first; sleep 0.2; echo problem >&2; "
                                                                             "printf tail; exit 4")})));
        QTRY_COMPARE(seen.value(0), QStringLiteral("O:first"));
        // The first line has to arrive while the child is still in its 0.2 s sleep; a reader that
        // handed over everything at exit would fail here.
        QVERIFY(exited.isEmpty());
        QTRY_COMPARE(exited.size(), 1);
        QCOMPARE(exited[0][0].toInt(), 4);
        QCOMPARE(seen, (QStringList{QStringLiteral("O:first"), QStringLiteral("E:problem"), QStringLiteral("O:tail")}));
    }

    void killEndsAChild()
    {
        LineReadingProcess child;
        QSignalSpy exited(&child, &LineReadingProcess::exited);
        QVERIFY(test::await(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")})));
        QVERIFY(child.isRunning());
        child.kill();
        QTRY_COMPARE(exited.size(), 1);
        QVERIFY(!child.isRunning());
        // The same object is used again after its child has ended. A start that fails gives false
        // here and does not throw.
        QVERIFY(!test::await(child.start(QStringLiteral("/nonexistent/x"), {})));
    }

    // The wait ends with the child's exit, with the child's deletion (its owner may delete it on
    // exit), or at the limit; only the first two count as gone.
    void waitForExitEndsOnExitDeletionOrLimit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("gone");
        QTest::newRow("exits") << QStringLiteral("exit") << true;
        QTest::newRow("deleted") << QStringLiteral("delete") << true;
        QTest::newRow("runs on") << QStringLiteral("run") << false;
    }
    void waitForExitEndsOnExitDeletionOrLimit()
    {
        QFETCH(QString, how);
        QFETCH(bool, gone);
        // The parent deletes the child if a failed check leaves the function early. The guard
        // turns null once the child is deleted.
        auto* child = new LineReadingProcess(this);
        const QPointer<LineReadingProcess> guard = child;
        QVERIFY(test::await(child->start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")})));
        // The timers fire only when the await below runs the event loop, so waitForExit is already
        // watching when the child ends. With the child as context, a timer is dropped if the child
        // goes first.
        if (how == QLatin1String("exit"))
            QTimer::singleShot(20ms, child, &LineReadingProcess::kill);
        else if (how == QLatin1String("delete"))
            QTimer::singleShot(20ms, child, [child] { delete child; });
        // Ended by the limit, a gone child would give false: the long limit shows it ended early.
        QCOMPARE(test::await(waitForExit(child, gone ? 20s : 200ms)), gone);
        // Ends the child that is still running in the "run" row. In the "delete" row the guard is
        // null by now, and deleting null does nothing.
        delete guard.data();
    }
};

// Supplies a QCoreApplication, whose event loop the timers and processes need, without asking for
// a display.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
