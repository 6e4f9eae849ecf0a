#include "FakeProgramFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

using namespace quindle;

namespace {

bool isRunning(qint64 pid)
{
    return test::processRuns(pid);
}

#ifdef Q_OS_WIN
// Ends a child the guard failed to end, so that a failing run leaves nothing behind.
void endLeftover(qint64 pid)
{
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

const QString tunnelName = QStringLiteral("tunnel.exe");
#else
void endLeftover(qint64 pid)
{
    ::kill(pid_t(pid), SIGKILL);
}

const QString tunnelName = QStringLiteral("tunnel");
#endif

} // namespace

class ChildGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tie itself, on every system: a parent that ties a child and is then ended outright (on
    // Windows TerminateProcess, which runs none of the parent's code) takes the child with it.
    void childEndsWithItsParent()
    {
        test::FakeProgramFolder fakes;
        const QString tunnel = fakes.install(tunnelName);
        fakes.script(tunnelName, R"({"steps": [{"waitForever": true}]})");

        QProcess parent;
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(QStringLiteral(QUINDLE_GUARD_HELPER), {tunnel});
        QVERIFY(parent.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += parent.readAllStandardOutput()).contains('\n'), 20'000);
        bool isNumber = false;
        const qint64 child = said.trimmed().toLongLong(&isNumber);
        QVERIFY2(isNumber && child > 0, said.constData());
        const auto leftover = qScopeGuard([child] {
            if (isRunning(child))
                endLeftover(child);
        });
        QVERIFY(isRunning(child));
        // The child really is the fake, started by the parent.
        QTRY_COMPARE_WITH_TIMEOUT(fakes.callsOf(tunnelName).size(), 1, 20'000);
        QCOMPARE(fakes.callsOf(tunnelName).first().value(QStringLiteral("pid")).toInteger(), child);

        parent.kill();
        QVERIFY(parent.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 10'000);
    }

    void tunnelChildEndsWithTheClient()
    {
#ifndef Q_OS_LINUX
        QSKIP("Checks the Linux parent-death signal");
#endif
        test::FakeProgramFolder fakes;
        fakes.install(QStringLiteral("app/openvpn/openvpn"));
        fakes.script(QStringLiteral("openvpn"),
                     R"({"steps": [{"out": "Initialization Sequence Completed"}, {"waitForever": true}]})");

        // A client killed outright cannot remove its work folder: it is left in a folder of the test's.
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(QUINDLE_GUARD_CLIENT), {QDir(fakes.path()).filePath(QStringLiteral("app"))});
        QVERIFY(client.waitForStarted());
        QByteArray said;
        // Output is gathered across polls, since the word may arrive in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((said += client.readAllStandardOutput()).contains("connected\n"), 20'000);

        const QList<QJsonObject> tunnels = fakes.callsOf(QStringLiteral("openvpn"));
        QCOMPARE(tunnels.size(), 1);
        const qint64 tunnel = tunnels.first().value(QStringLiteral("pid")).toInteger();
        QVERIFY(isRunning(tunnel));

        // SIGKILL gives the client no chance to stop its child itself.
        client.kill();
        QVERIFY(client.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(tunnel), 10'000);
    }
};

QTEST_GUILESS_MAIN(ChildGuardTest)
#include "tst_childguard.moc"
