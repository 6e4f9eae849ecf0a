/*
 * Runs the helper client as a separate process with a scripted program in place of openvpn, kills
 * the client and checks that its tunnel child ends as well. The child's pid comes from the call
 * the fake recorded. The child must be seen running before the kill, or its absence afterwards
 * would prove nothing.
 */
#include "FakeProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;

namespace {

// A process that is gone or a zombie nobody has reaped yet: either way it runs no more.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The line reads "pid (name) state ...", and the name may itself contain spaces or brackets.
    // In "42 (a) b) S 1" the last bracket is the right one, and the state stands two characters
    // after it.
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < text.size() && text.at(nameEnd + 2) != 'Z';
}

} // namespace

class ChildGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
