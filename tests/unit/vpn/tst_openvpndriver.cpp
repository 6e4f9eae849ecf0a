#include "OpenvpnFixture.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "core/Clock.h"
#include "core/Failure.h"
#include "storage/PreferenceStore.h"
#include "vpn/VPNManagerNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace quindle;
using namespace quindle::test;
using namespace std::chrono_literals;

// Qt Test keeps table cells as QVariant, so the enum needs a metatype before addColumn and QFETCH
// can carry it. The macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(quindle::PlatformProfile)

namespace {

// Serves both as scripted output and as an expected event, because the driver logs a line of
// openvpn's output before acting on it.
const QString completed = QStringLiteral("Initialization Sequence Completed");
// One of the two lines in these tests that make the driver rebuild its adapter instead of giving
// up; the other is wrongKind further down.
const QString dcoMissing = QStringLiteral("ovpn-dco-win driver is missing");

// The order is part of the check: the raw line, then the status in brackets, then the message for
// the user. Tests append this list to the launch events.
QStringList connectedEvents()
{
    return {completed, QStringLiteral("[connected]"), QStringLiteral("✓ Connected")};
}

// The message a task failed with; empty when it completed.
template <typename T> QString failureMessage(QCoro::Task<T>&& task)
{
    // A null pointer means that the task completed, which becomes an empty string, so a table row
    // can say "no failure" with an empty column.
    const std::exception_ptr failure = failureOf(std::move(task), 20s);
    if (!failure)
        return {};
    // An exception_ptr can be examined only by rethrowing it. Failure has its own handler, placed
    // first, so that its QString message is taken as it is instead of passing through what() and
    // UTF-8.
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Starts, and notes when the start has ended, whichever way.
QCoro::Task<> startNoting(VPNManagerWindowsOpenvpn* driver, bool* ended)
{
    // The caller drops the returned task, so nobody could receive an exception. Swallowing it lets
    // the flag be set on both ways out. The flag is written after the last suspension and must
    // therefore outlive the coroutine.
    try {
        co_await driver->startVPN(OpenvpnFixture::server());
    } catch (...) {
    }
    *ended = true;
}

QString readAll(const QString& path)
{
    // A missing file gives a marker rather than an empty string, so it cannot pass for a file that
    // is there but empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// "program first-argument" of every start of the helper tools, in order.
QStringList toolCalls(const FakeProgramFolder& fakes)
{
    QStringList calls;
    for (const QJsonObject& call : fakes.calls()) {
        const QString program = call.value(QStringLiteral("program")).toString();
        if (!program.startsWith(QStringLiteral("openvpn")))
            calls.append(program + QLatin1Char(' ') + call.value(QStringLiteral("args")).toArray().first().toString());
    }
    return calls;
}

// Expects the same two events whether a child is running, has already ended or was never started,
// so tests of failed starts can finish with it too. A failed check returns from this helper alone;
// the calling test is marked as failed but runs on.
void stopAndCheckNothingIsLeft(OpenvpnFixture& f)
{
    // The stop is judged by what it adds, so earlier events are skipped by position rather than
    // cleared.
    const qsizetype before = f.events.size();
    await(f.driver->stopVPN(), 20s);
    // Polled because the events may still be on their way when the awaited stop completes. The
    // folder check comes after them, when the stop has been fully reported.
    QTRY_COMPARE(f.events.mid(before),
                 (QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")}));
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

} // namespace

class OpenvpnDriverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithItsFilesAndArguments_data()
    {
        // The work folder gets its name during the start, so the rows write "{work}" and the test
        // puts in the real path afterwards.
        QTest::addColumn<PlatformProfile>("profile");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("tools");
        // This row runs on other systems too, where the profile still decides the separator: with
        // a work folder /tmp/quindle_ovpn_x the first file is expected as
        // "/tmp/quindle_ovpn_x\quindle.ovpn". The two deleted routes are the halves that together
        // cover all IPv4 addresses.
        QTest::newRow("windows") << PlatformProfile::Windows
                                 << QStringList{QStringLiteral("--config"),
                                                QStringLiteral("{work}\\quindle.ovpn"),
                                                QStringLiteral("--auth-user-pass"),
                                                QStringLiteral("{work}\\auth.txt"),
                                                QStringLiteral("--dev-node"),
                                                QStringLiteral("QuindleDco"),
                                                QStringLiteral("--ip-win32"),
                                                QStringLiteral("netsh"),
                                                QStringLiteral("--management"),
                                                QStringLiteral("127.0.0.1"),
                                                QStringLiteral("25340"),
                                                QStringLiteral("{work}\\mgmt.pw"),
                                                QStringLiteral("--block-outside-dns"),
                                                QStringLiteral("--verb"),
                                                QStringLiteral("3")}
                                 << QStringList{QStringLiteral("tapctl.exe create --hwid ovpn-dco --name QuindleDco"),
                                                QStringLiteral("route.exe delete 0.0.0.0 mask 128.0.0.0"),
                                                QStringLiteral("route.exe delete 128.0.0.0 mask 128.0.0.0")};
        // Windows starts no program named without ".exe", as the native profile's openvpn is.
        if (nativePlatformProfile() != PlatformProfile::Windows)
            QTest::newRow("native linux") << PlatformProfile::Posix
                                          << QStringList{QStringLiteral("--config"),
                                                         QStringLiteral("{work}/quindle.ovpn"),
                                                         QStringLiteral("--auth-user-pass"),
                                                         QStringLiteral("{work}/auth.txt"),
                                                         QStringLiteral("--management"),
                                                         QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("25340"),
                                                         QStringLiteral("{work}/mgmt.pw"),
                                                         QStringLiteral("--verb"),
                                                         QStringLiteral("3")}
                                          << QStringList();
    }
    void startsWithItsFilesAndArguments()
    {
        QFETCH(PlatformProfile, profile);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, tools);
        OpenvpnFixture f(profile);
        // The child stays alive after reporting completion. If it ended, the driver would remove
        // the work folder before the test could read it.
        f.scriptOpenvpn(runs({{out(completed), waitForever()}}));
        await(f.driver->startVPN(OpenvpnFixture::server()));
        // The start completes without waiting for openvpn's output, so the events of the
        // connection have to be polled for.
        QTRY_COMPARE(f.events, OpenvpnFixture::launchEvents() + connectedEvents());

        const QString work = f.workFolderOf();
        QVERIFY2(QFileInfo(work).fileName().startsWith(QStringLiteral("quindle_ovpn_")), qPrintable(work));
        // absolutePath is the parent of the work folder, so this requires the folder to lie
        // directly in the temp folder, not deeper.
        QCOMPARE(QFileInfo(work).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // The driver names the folder in the system's own form.
        QCOMPARE(f.openvpnArguments(),
                 arguments.replaceInStrings(QStringLiteral("{work}"), QDir::toNativeSeparators(work)));

        // The working folder depends on the profile: the application's openvpn folder for Windows,
        // the private work folder otherwise.
        const QList<QJsonObject> tunnel = f.fakes.callsOf(f.openvpnProgramName());
        const bool windows = profile == PlatformProfile::Windows;
        QCOMPARE(tunnel.first().value(QStringLiteral("cwd")).toString(),
                 windows ? QDir(f.appFolder()).filePath(QStringLiteral("openvpn")) : work);
        // The full command lines are compared here, unlike in toolCalls, because the route and
        // adapter arguments are themselves under test.
        QStringList toolLines;
        for (const QJsonObject& call : f.fakes.calls())
            if (call.value(QStringLiteral("program")).toString() != f.openvpnProgramName()) {
                QStringList line{call.value(QStringLiteral("program")).toString()};
                for (const QJsonValue& argument : call.value(QStringLiteral("args")).toArray())
                    line.append(argument.toString());
                toolLines.append(line.join(QLatin1Char(' ')));
            }
        QCOMPARE(toolLines, tools);
        if (windows)
            QCOMPARE(f.fakes.callsOf(QStringLiteral("tapctl.exe")).first().value(QStringLiteral("cwd")).toString(),
                     QDir(f.appFolder()).filePath(QStringLiteral("openvpn")));

        // The credential directive and the script go, the rest is the server's.
        QCOMPARE(readAll(QDir(work).filePath(QStringLiteral("quindle.ovpn"))),
                 QStringLiteral(
                     "client\ndev tun\nremote 203.0.113.7 1194\ndata-ciphers AES-256-GCM\n<ca>\nCERT\n</ca>\n\n"));
        // The user name stands on the first line and the password on the second, which is the form
        // openvpn reads for --auth-user-pass.
        QCOMPARE(readAll(QDir(work).filePath(QStringLiteral("auth.txt"))), QStringLiteral("alice\nsecret\n"));
        // The password differs between runs, so its form is checked: 16 lower-case hexadecimal
        // digits and a newline. stopsTheChild checks that this same text is what reaches the
        // management port.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}\n$"))
                    .match(readAll(QDir(work).filePath(QStringLiteral("mgmt.pw"))))
                    .hasMatch());
        // The files hold the credentials and the management password, so access is checked on each
        // of them and then on the folder as well.
        for (const QString& name :
             {QStringLiteral("quindle.ovpn"), QStringLiteral("auth.txt"), QStringLiteral("mgmt.pw")})
            QVERIFY2(onlyTheUserMayAccess(QDir(work).filePath(name)), qPrintable(name));
        QVERIFY(onlyTheUserMayAccess(work));

        stopAndCheckNothingIsLeft(f);
    }

    void stopsTheChild_data()
    {
        // The rows cover the three ways a stop can go: the child obeys the management port, there
        // is no port to ask, or the child is asked and stays. stopWaitMs is how long the driver
        // may wait for the child to end after asking.
        QTest::addColumn<QByteArray>("openvpn");
        QTest::addColumn<int>("stopWaitMs");
        QTest::addColumn<bool>("viaManagement");
        // A stop that waited where it should not would outlast the test's limit with the long waits.
        QTest::newRow("the management port ends it")
            << runs({{out(completed), managementPort(true), waitForever()}}) << 60'000 << true;
        // With nothing listening there is nobody to wait for. A driver that sat out the 60 s here
        // would exceed the 20 s that stopAndCheckNothingIsLeft gives the stop.
        QTest::newRow("no management port: killed at once")
            << runs({{out(completed), waitForever()}}) << 60'000 << false;
        // Here the wait has to run out before the child is killed, so it is short: 300 ms fits
        // well within the 20 s allowed for the stop.
        QTest::newRow("signalled but stays: killed after the wait")
            << runs({{out(completed), managementPort(false), waitForever()}}) << 300 << true;
    }
    void stopsTheChild()
    {
        QFETCH(QByteArray, openvpn);
        QFETCH(int, stopWaitMs);
        QFETCH(bool, viaManagement);
        OpenvpnFixture f;
        // The timings are handed over when the driver is made, so the driver is made anew with the
        // row's wait before anything is started.
        OpenvpnTimings timings = OpenvpnFixture::fastTimings();
        timings.stopWait = std::chrono::milliseconds(stopWaitMs);
        f.makeDriver(timings);
        f.scriptOpenvpn(openvpn);
        await(f.driver->startVPN(OpenvpnFixture::server()));
        QTRY_COMPARE(f.events, OpenvpnFixture::launchEvents() + connectedEvents());
        // Completion is printed before the port is opened. A stop sent in between would find no
        // port and kill the child at once, and the child would have received nothing.
        if (viaManagement)
            QTRY_COMPARE(f.fakes.listeningPortsOf(QStringLiteral("openvpn.exe")),
                         QList<int>{OpenvpnLayout::managementPort});
        // Read before the stop, which deletes the folder. Trimming removes the newline that ends
        // the file.
        const QString password = readAll(QDir(f.workFolderOf()).filePath(QStringLiteral("mgmt.pw"))).trimmed();

        stopAndCheckNothingIsLeft(f);
        // The order matters: the management port wants its password before it accepts a command.
        // Without a port the child must have received nothing at all.
        const QStringList received =
            viaManagement ? QStringList{password, QStringLiteral("signal SIGTERM")} : QStringList();
        QCOMPARE(f.fakes.receivedBy(QStringLiteral("openvpn.exe")), received);
    }

    // openvpn takes its routes and device down only when asked to end. Whether a child can be asked
    // is a matter of the system the client runs on, not of the platform profile it was given.
    void asksTheChildToEndWhereTheSystemCan_data()
    {
        QTest::addColumn<PlatformProfile>("profile");
        QTest::newRow("Windows profile") << PlatformProfile::Windows;
        if (nativePlatformProfile() != PlatformProfile::Windows)
            QTest::newRow("native profile") << PlatformProfile::Posix;
    }
    void asksTheChildToEndWhereTheSystemCan()
    {
        QFETCH(PlatformProfile, profile);
        OpenvpnFixture f(profile);
        // The refused sign-in makes the driver end the child by itself, without a stop and without
        // a management port, so the reported exit code shows how the child was ended.
        f.scriptOpenvpn(runs({{out(QStringLiteral("AUTH: Received control message: AUTH_FAILED")), waitForever()}}));
        await(f.driver->startVPN(OpenvpnFixture::server()));
#if defined(Q_OS_WIN)
        // Windows has no way to ask a program to end: the refusal ends it outright, with the exit code
        // Qt's kill gives it.
        const int ended = 0xf291;
#else
        // The refusal ends the child: with SIGTERM, which a killed child would not report.
        const int ended = SIGTERM;
#endif
        // The exit message comes before this status in the event list, so once the status is there
        // the message can be checked without polling.
        QTRY_VERIFY(f.events.contains(QStringLiteral("[disconnected]")));
        // The code is printed in decimal: SIGTERM shows as 15 on Linux, and 0xf291 shows as 62097.
        QVERIFY2(f.events.contains(QStringLiteral("⚠ OpenVPN exited (code %1)").arg(ended)),
                 qPrintable(f.events.join(QLatin1Char('\n'))));
    }

    void stopWithoutAChild()
    {
        // A stop with nothing running still reports both statuses, so whoever follows them sees a
        // finished stop, yet it starts no helper tool, not even to clear routes.
        OpenvpnFixture f;
        await(f.driver->stopVPN());
        QTRY_COMPARE(f.events, (QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")}));
        QVERIFY(f.fakes.calls().isEmpty());
    }

    void makesTheAdapter_data()
    {
        // The tapctl and netsh cells are scripts holding one run per start of the program; a
        // script with a single run answers every start. The word "missing" is no script but tells
        // the test to delete tapctl.exe. An empty failure means that the start must succeed.
        QTest::addColumn<QByteArray>("tapctl");
        QTest::addColumn<QByteArray>("netsh");
        QTest::addColumn<bool>("driverPackage");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("failure");
        const QString create = QStringLiteral("tapctl.exe create");
        const QString route = QStringLiteral("route.exe delete");
        const QString poll = QStringLiteral("netsh.exe interface");
        const QString install = QStringLiteral("pnputil.exe /add-driver");
        // A poll succeeds when netsh's output names the adapter. A zero exit code is not enough,
        // as the "nothing yet" run below shows.
        const QString listed = QStringLiteral("Interface QuindleDco Parameters");
        const QString preparing = QStringLiteral("• Preparing network adapter…");
        const QString installing = QStringLiteral("• Installing VPN adapter driver…");
        // The first launch event, the connecting status, is cut off so that the adapter messages
        // can be put between it and the rest.
        const QStringList launched = OpenvpnFixture::launchEvents().mid(1);
        const QString connecting = QStringLiteral("[connecting]");
        const QString disconnected = QStringLiteral("[disconnected]");

        // An adapter that is already there counts as success despite the exit code, and the text
        // is found on either stream and in any case. Nothing was made, so there is neither a poll
        // nor a "Preparing" message.
        QTest::newRow("already exists, upper case, on standard error, failing code")
            << runs({{err(QStringLiteral("ADAPTER ALREADY EXISTS")), exitWith(1)}}) << runs({{}}) << false
            << QStringList{create, route, route} << OpenvpnFixture::launchEvents() << QString();
        // Three polls are expected: the first fails with code 1, the second succeeds without
        // naming the adapter, the third names it and ends the polling.
        QTest::newRow("made: polled until listed")
            << runs({{}}) << runs({{exitWith(1)}, {out(QStringLiteral("nothing yet"))}, {out(listed)}}) << false
            << QStringList{create, poll, poll, poll, route, route} << QStringList{connecting, preparing} + launched
            << QString();
        // Running out of polls is not an error. After the eighth the start goes on, clears the
        // routes and launches openvpn.
        QTest::newRow("made: never listed, eight polls")
            << runs({{}}) << runs({{exitWith(1)}}) << false
            << QStringList{create, poll, poll, poll, poll, poll, poll, poll, poll, route, route}
            << QStringList{connecting, preparing} + launched << QString();
        // The driver package is installed only after a first create has failed, and create is then
        // tried again. "Preparing" follows "Installing" because it is logged once an adapter has
        // really been made.
        QTest::newRow("made after installing the driver package")
            << runs({{err(QStringLiteral("no driver")), exitWith(1)}, {}}) << runs({{out(listed)}}) << true
            << QStringList{create, install, create, poll, route, route}
            << QStringList{connecting, installing, preparing} + launched << QString();
        // The reason joins standard output and standard error with a space and trims the ends:
        // "Error", newline, space, "Access denied", with the blank after "denied" gone. Without a
        // package there is no second try, and no route is touched.
        QTest::newRow("not made, no driver package")
            << runs({{out(QStringLiteral("Error")), err(QStringLiteral("Access denied ")), exitWith(1)}}) << runs({{}})
            << false << QStringList{create}
            << QStringList{connecting,
                           QStringLiteral("⚠ Could not create the VPN network adapter: Error\n Access denied"),
                           disconnected}
            << QStringLiteral("Failed to start VPN: Could not create the VPN network adapter: Error\n Access denied");
        // The second attempt's text is reported, not the first's, and a failure after the
        // installation is final: one install, two creates.
        QTest::newRow("not made even with the driver package")
            << runs({{err(QStringLiteral("first")), exitWith(1)}, {err(QStringLiteral("second")), exitWith(2)}})
            << runs({{}}) << true << QStringList{create, install, create}
            << QStringList{connecting, installing, QStringLiteral("⚠ Could not create the VPN network adapter: second"),
                           disconnected}
            << QStringLiteral("Failed to start VPN: Could not create the VPN network adapter: second");
        // The path is known once the fixture exists, so "{tapctl}" stands in for it in both the
        // event and the failure.
        QTest::newRow("tapctl.exe missing")
            << QByteArray("missing") << runs({{}}) << false << QStringList()
            << QStringList{connecting, QStringLiteral("⚠ tapctl.exe not found at {tapctl}"), disconnected}
            << QStringLiteral("Failed to start VPN: tapctl.exe not found at {tapctl}");
    }
    void makesTheAdapter()
    {
        QFETCH(QByteArray, tapctl);
        QFETCH(QByteArray, netsh);
        QFETCH(bool, driverPackage);
        QFETCH(QStringList, tools);
        QFETCH(QStringList, events);
        QFETCH(QString, failure);
        OpenvpnFixture f;
        // openvpnPath gives the path as the driver words it in its messages; hostPath turns that
        // into one this system can open, which the file removal needs.
        const QString tapctlPath = f.openvpnPath({QStringLiteral("tapctl.exe")});
        events.replaceInStrings(QStringLiteral("{tapctl}"), tapctlPath);
        failure.replace(QStringLiteral("{tapctl}"), tapctlPath);
        if (tapctl == "missing")
            QVERIFY(QFile::remove(hostPath(tapctlPath)));
        else
            f.fakes.script(QStringLiteral("tapctl.exe"), tapctl);
        f.fakes.script(QStringLiteral("netsh.exe"), netsh);
        if (driverPackage)
            f.addDriverPackage();
        // openvpn stays silent here, so the events end with the launch and no connection lines mix
        // into the expected list.
        f.scriptOpenvpn(runs({{waitForever()}}));

        QCOMPARE(failureMessage(f.driver->startVPN(OpenvpnFixture::server())), failure);
        QTRY_COMPARE(f.events, events);
        QCOMPARE(toolCalls(f.fakes), tools);
        if (driverPackage)
            QCOMPARE(f.fakes.argumentsOf(QStringLiteral("pnputil.exe")).first(),
                     (QStringList{QStringLiteral("/add-driver"),
                                  f.openvpnPath({QStringLiteral("driver"), QStringLiteral("ovpn-dco.inf")}),
                                  QStringLiteral("/install")}));
        // A launch may show up in the record later than the events, so it is polled for. A failed
        // start is already over at this point, so the absence of a launch can be checked directly.
        if (failure.isEmpty())
            QTRY_VERIFY(!f.openvpnArguments().isEmpty());
        else
            QVERIFY(f.openvpnArguments().isEmpty());
        stopAndCheckNothingIsLeft(f);
    }

    void readsEveryLine_data()
    {
        // The events column holds what follows the launch events, which the test puts in front. A
        // row ending in the disconnected status also requires that the work folder is gone before
        // any stop.
        QTest::addColumn<QByteArray>("openvpn");
        QTest::addColumn<QStringList>("events");
        // The code of a child the driver ends depends on the system, so these rows write N and the
        // comparison goes through eventsLike.
        const QString exited = QStringLiteral("⚠ OpenVPN exited (code N)");
        const QString error = QStringLiteral("[error]");
        const QString disconnected = QStringLiteral("[disconnected]");
        const QString unusable = QStringLiteral("⚠ Could not initialise the VPN network adapter");
        const QString lost = QStringLiteral("• Connection lost, retrying…");
        const QString authFailed = QStringLiteral("AUTH: Received control message: AUTH_FAILED");

        QTest::newRow("completion") << runs({{out(completed), waitForever()}}) << connectedEvents();
        QTest::newRow("completion on standard error") << runs({{err(completed), waitForever()}}) << connectedEvents();
        // The scripted child would wait for ever, so the exit message proves that the driver ended
        // it. The error status and its reason come first, then the exit and the final status.
        QTest::newRow("authentication refused ends the child")
            << runs({{out(authFailed), waitForever()}})
            << QStringList{authFailed, error, QStringLiteral("⚠ Authentication failed — please sign in again"), exited,
                           disconnected};
        const QStringList unusableLines{
            QStringLiteral("There are no TAP-Windows nor ovpn-dco adapters on this system."),
            QStringLiteral("Cannot load the adapter"), QStringLiteral("DiInstallDevice failed")};
        for (const QString& line : unusableLines)
            QTest::newRow(qPrintable(QStringLiteral("adapter unusable: ") + line))
                << runs({{out(line), waitForever()}}) << QStringList{line, error, unusable, exited, disconnected};
        // These lines mean that openvpn is reconnecting by itself. The child must be left running,
        // so the status returns to connecting and no exit message is expected.
        const QStringList lostLines{QStringLiteral("SIGUSR1[soft,ping-restart] received, process restarting"),
                                    QStringLiteral("Connection reset, restarting [0]"),
                                    QStringLiteral("write UDP: WSAECONNRESET")};
        for (const QString& line : lostLines)
            QTest::newRow(qPrintable(QStringLiteral("connection lost: ") + line))
                << runs({{out(completed), out(line), waitForever()}})
                << connectedEvents() + QStringList{line, QStringLiteral("[connecting]"), lost};
        QTest::newRow("blank lines are not logged")
            << runs(
                   {{out(QString()), out(QStringLiteral("   ")), out(QStringLiteral("OpenVPN 2.6.12")), waitForever()}})
            << QStringList{QStringLiteral("OpenVPN 2.6.12")};
        // openvpn's output is matched by exact case, unlike tapctl's "already exists". The
        // lower-case text is logged like other output and changes no status.
        QTest::newRow("tests are case-sensitive") << runs({{out(QStringLiteral("auth_failed")), waitForever()}})
                                                  << QStringList{QStringLiteral("auth_failed")};
        // The stamp must not hide openvpn's message, yet the logged event keeps it, so
        // connectedEvents cannot be used here. Together with the certificate row this rules out
        // both matching the whole line and searching anywhere in it.
        const QString stampedCompletion = QStringLiteral("2027-01-01 23:56:35 ") + completed;
        QTest::newRow("completion after a time stamp")
            << runs({{out(stampedCompletion), waitForever()}})
            << QStringList{stampedCompletion, QStringLiteral("[connected]"), QStringLiteral("✓ Connected")};
        // A server certificate named after openvpn's own lines, and a refusal whose reason names an
        // adapter fault: openvpn's own message decides.
        const QString namedCompletion =
            QStringLiteral("2027-01-01 23:56:35 VERIFY ERROR: depth=0, error=unable to get local issuer certificate: "
                           "CN=Initialization Sequence Completed, serial=1");
        const QString namedRefusal = QStringLiteral("2027-01-01 23:56:35 VERIFY OK: depth=0, CN=AUTH_FAILED");
        QTest::newRow("certificate names are not openvpn's lines")
            << runs({{out(namedCompletion), out(namedRefusal), waitForever()}})
            << QStringList{namedCompletion, namedRefusal};
        // The line holds both a refusal and an adapter fault. One error status and the sign-in
        // message are expected, with no adapter message beside them.
        const QString refusalNamingAdapter = authFailed + QStringLiteral(",Cannot load the adapter");
        QTest::newRow("the first matching test decides")
            << runs({{out(refusalNamingAdapter), waitForever()}})
            << QStringList{refusalNamingAdapter, error,
                           QStringLiteral("⚠ Authentication failed — please sign in again"), exited, disconnected};
        // The exit code is scripted here, so the row can name it: an unexpected end is reported
        // with its own code, 3, and leads to disconnected without an error status.
        QTest::newRow("ends on its own") << runs({{out(completed), exitWith(3)}})
                                         << connectedEvents() +
                                                QStringList{QStringLiteral("⚠ OpenVPN exited (code 3)"), disconnected};
    }
    void readsEveryLine()
    {
        QFETCH(QByteArray, openvpn);
        QFETCH(QStringList, events);
        OpenvpnFixture f;
        f.scriptOpenvpn(openvpn);
        await(f.driver->startVPN(OpenvpnFixture::server()));
        const QStringList expected = OpenvpnFixture::launchEvents() + events;
        QTRY_COMPARE(f.eventsLike(expected), expected);
        // A child that has ended must take its folder with it. This is checked before the stop
        // below, which would otherwise hide a folder left behind.
        if (events.endsWith(QStringLiteral("[disconnected]")))
            QCOMPARE(f.leftoverWorkFolders(), QStringList());
        stopAndCheckNothingIsLeft(f);
    }

    void repairsTheAdapterOnce_data()
    {
        // The tools column shows the steps: the first start is create, route, route; a repair is
        // remove, create, poll; the relaunch after it is create, route, route again.
        QTest::addColumn<QByteArray>("openvpn");
        QTest::addColumn<QByteArray>("tapctl");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("tools");
        const QString needsRepair = QStringLiteral("• VPN adapter needs repair — retrying…");
        const QStringList repaired{QStringLiteral("[connecting]"), QStringLiteral("• Rebuilding network adapter…"),
                                   QStringLiteral("• Preparing network adapter…")};
        const QStringList relaunched = OpenvpnFixture::relaunchEvents();
        // Every tapctl start answers this way, the delete included, so a delete that returns code
        // 1 does not stop the repair. The ordinary start takes the answer as "nothing to do",
        // while the rebuild still polls and logs "Preparing".
        const QByteArray exists = runs({{out(QStringLiteral("already exists")), exitWith(1)}});
        const QString create = QStringLiteral("tapctl.exe create");
        const QString remove = QStringLiteral("tapctl.exe delete");
        const QString route = QStringLiteral("route.exe delete");
        const QString poll = QStringLiteral("netsh.exe interface");
        const QString wrongKind = QStringLiteral("ovpn-dco adapter found, but tap-windows6 expected");

        QTest::newRow("repaired, then connected")
            << runs({{err(dcoMissing), exitWith(1)}, {out(completed), waitForever()}}) << exists
            << QStringList{dcoMissing, needsRepair} + repaired + relaunched + connectedEvents()
            << QStringList{create, route, route, remove, create, poll, create, route, route};
        // One run serves both launches, so the relaunch fails just as the first launch did. The
        // repair notice is logged again, but the driver then gives up: the tools list holds a
        // single delete.
        QTest::newRow("a second failure before completion gives up")
            << runs({{out(wrongKind), exitWith(1)}}) << exists
            << QStringList{wrongKind, needsRepair} + repaired + relaunched +
                   QStringList{wrongKind, needsRepair, QStringLiteral("⚠ Could not initialise the VPN network adapter"),
                               QStringLiteral("[disconnected]")}
            << QStringList{create, route, route, remove, create, poll, create, route, route};
        // The second child completes before it fails, which renews the right to one repair. That
        // makes 15 tool calls: 3 for the first start and 6 for each of the two repairs.
        QTest::newRow("a completion earns another repair")
            << runs({{err(dcoMissing), exitWith(1)},
                     {out(completed), out(dcoMissing), exitWith(1)},
                     {out(completed), waitForever()}})
            << exists
            << QStringList{dcoMissing, needsRepair} + repaired + relaunched + connectedEvents() +
                   QStringList{dcoMissing, needsRepair} + repaired + relaunched + connectedEvents()
            << QStringList{create, route,  route,  remove, create, poll,  create, route,
                           route,  remove, create, poll,   create, route, route};
        // The three tapctl runs are the first create, the delete, and the create that fails with
        // code 5. A failed rebuild launches nothing more and ends in the error status, where
        // giving up after a relaunch ends in disconnected.
        QTest::newRow("repair fails")
            << runs({{err(dcoMissing), exitWith(1)}})
            << runs({{out(QStringLiteral("already exists")), exitWith(1)},
                     {},
                     {err(QStringLiteral("no rights")), exitWith(5)}})
            << QStringList{dcoMissing,
                           needsRepair,
                           QStringLiteral("[connecting]"),
                           QStringLiteral("• Rebuilding network adapter…"),
                           QStringLiteral("⚠ Could not repair the VPN adapter: adapter rebuild failed: no rights"),
                           QStringLiteral("[error]")}
            << QStringList{create, route, route, remove, create};
    }
    void repairsTheAdapterOnce()
    {
        QFETCH(QByteArray, openvpn);
        QFETCH(QByteArray, tapctl);
        QFETCH(QStringList, events);
        QFETCH(QStringList, tools);
        OpenvpnFixture f;
        f.scriptOpenvpn(openvpn);
        f.fakes.script(QStringLiteral("tapctl.exe"), tapctl);
        // The start completes once openvpn is launched. The failure, the repair and the relaunch
        // all happen afterwards, which is why they are followed through the events.
        await(f.driver->startVPN(OpenvpnFixture::server()));
        QTRY_COMPARE(f.events, OpenvpnFixture::launchEvents() + events);
        QCOMPARE(toolCalls(f.fakes), tools);
        // value(1) is the second tapctl start, the delete. It gives an empty list if there was
        // none, so the comparison fails instead of reading past the end.
        QCOMPARE(f.fakes.argumentsOf(QStringLiteral("tapctl.exe")).value(1),
                 (QStringList{QStringLiteral("delete"), QStringLiteral("QuindleDco")}));
        // Only the running attempt's folder may remain.
        QVERIFY(f.leftoverWorkFolders().size() <= 1);
        stopAndCheckNothingIsLeft(f);
    }

    void newStartEndsTheRunningChild()
    {
        OpenvpnFixture f;
        f.scriptOpenvpn(runs({{out(completed), waitForever()}}));
        await(f.driver->startVPN(OpenvpnFixture::server()));
        QTRY_COMPARE(f.events, OpenvpnFixture::launchEvents() + connectedEvents());
        // Noted while the first child runs, so that its removal can be checked after the second
        // start.
        const QString firstFolder = f.workFolderOf(0);
        // From here on the events belong to the second start alone, the end of the first child
        // included.
        f.events.clear();

        await(f.driver->startVPN(OpenvpnFixture::server()));
        // The old child must be reported as ended before the new launch, so its exit and
        // disconnected status stand between two connecting statuses. Otherwise a late
        // "disconnected" would seem to speak of the new tunnel.
        const QStringList expected{
            QStringLiteral("[connecting]"),          QStringLiteral("⚠ OpenVPN exited (code N)"),
            QStringLiteral("[disconnected]"),        QStringLiteral("[connecting]"),
            QStringLiteral("• Establishing tunnel"), QStringLiteral("Dropped from the server configuration: up")};
        QTRY_COMPARE(f.eventsLike(expected + connectedEvents()), expected + connectedEvents());
        QCOMPARE(f.fakes.callsOf(QStringLiteral("openvpn.exe")).size(), 2);
        // The two attempts have separate folders, so clearing up after the first child cannot take
        // away files the second is using.
        QVERIFY(!QFileInfo::exists(firstFolder));
        QVERIFY(QFileInfo::exists(f.workFolderOf(1)));
        stopAndCheckNothingIsLeft(f);
    }

    // A stop while the start is still making the adapter: the start ends without launching openvpn,
    // and the tunnel stays down.
    void stopWhileTheAdapterIsMadeLaunchesNothing()
    {
        OpenvpnFixture f;
        // The 300 ms keep tapctl running long enough for the stop to arrive in the middle of the
        // adapter work.
        f.fakes.script(QStringLiteral("tapctl.exe"), runs({{sleepMs(300)}}));
        f.scriptOpenvpn(runs({{waitForever()}}));
        bool ended = false;
        // Not awaited, because the stop has to be sent while this start is still under way. The
        // flag tells when it has ended, with or without an exception.
        startNoting(f.driver.get(), &ended);
        // Without this wait the stop could come before the adapter work had begun and would test
        // an easier case.
        QTRY_VERIFY(!f.fakes.callsOf(QStringLiteral("tapctl.exe")).isEmpty());
        await(f.driver->stopVPN());
        QTRY_VERIFY(ended);
        // A launch of the stopped start would follow the adapter work within a turn or two; none may.
        QTest::qWait(50);
        QVERIFY(f.openvpnArguments().isEmpty());
        // The adapter work under way may still log its steps; no status follows the stop's.
        const QStringList statuses = f.events.filter(QRegularExpression(QStringLiteral("^\\[")));
        QCOMPARE(statuses.last(), QStringLiteral("[disconnected]"));
        QVERIFY(f.leftoverWorkFolders().isEmpty());
    }

    void needsEverythingToStart_data()
    {
        // Null and empty strings mean different things in these columns: null leaves the value out
        // altogether, while an empty string stores an empty value. An empty authFile marks a start
        // that must be refused.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("plainPassword");
        QTest::addColumn<QString>("securePassword");
        QTest::addColumn<bool>("openvpnInstalled");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("authFile");
        const QString config = OpenvpnFixture::sampleConfig();
        const QString alice = QStringLiteral("alice");
        const QString secret = QStringLiteral("secret");
        const QString missingCredentials = QStringLiteral("Failed to start VPN: missing username or password");
        // A refused start logs its one line and no status: the checks come before the connecting
        // status, so there is nothing to take back.
        const QStringList credentialsLine{QStringLiteral("⚠ Missing credentials, please sign in again")};
        const QStringList launched = OpenvpnFixture::launchEvents();

        QTest::newRow("no configuration")
            << QString() << alice << QString() << secret << true
            << QStringLiteral("Failed to start VPN: server is missing openvpn_client_config")
            << QStringList{QStringLiteral("⚠ Missing server configuration")} << QString();
        QTest::newRow("blank configuration")
            << QStringLiteral(" \n\t") << alice << QString() << secret << true
            << QStringLiteral("Failed to start VPN: server is missing openvpn_client_config")
            << QStringList{QStringLiteral("⚠ Missing server configuration")} << QString();
        QTest::newRow("no user name") << config << QString() << QString() << secret << true << missingCredentials
                                      << credentialsLine << QString();
        QTest::newRow("no password anywhere")
            << config << alice << QString() << QString() << true << missingCredentials << credentialsLine << QString();
        // Values that are stored but empty must be treated like absent ones; otherwise openvpn
        // would be started with a blank password.
        QTest::newRow("empty passwords") << config << alice << QStringLiteral("") << QStringLiteral("") << true
                                         << missingCredentials << credentialsLine << QString();
        // Both passwords are stored and differ, so auth.txt shows which one was used. The next row
        // empties the plain one to check that the driver then falls back to the secure one.
        QTest::newRow("plain-text password preferred") << config << alice << QStringLiteral("plain") << secret << true
                                                       << QString() << launched << QStringLiteral("alice\nplain\n");
        QTest::newRow("empty plain-text password: the secure one")
            << config << alice << QStringLiteral("") << secret << true << QString() << launched
            << QStringLiteral("alice\nsecret\n");
        QTest::newRow("openvpn.exe missing") << config << alice << QString() << secret << false
                                             << QStringLiteral("Failed to start VPN: openvpn.exe not found at {exe}")
                                             << QStringList{QStringLiteral("⚠ OpenVPN runtime not found")} << QString();
    }
    void needsEverythingToStart()
    {
        QFETCH(QString, config);
        QFETCH(QString, username);
        QFETCH(QString, plainPassword);
        QFETCH(QString, securePassword);
        QFETCH(bool, openvpnInstalled);
        QFETCH(QString, failure);
        QFETCH(QStringList, events);
        QFETCH(QString, authFile);
        OpenvpnFixture f;
        const QString exe = f.openvpnPath({QStringLiteral("openvpn.exe")});
        failure.replace(QStringLiteral("{exe}"), exe);
        // The tests here ask isNull, not isEmpty, so that the rows with empty strings really store
        // an empty value.
        if (username.isNull())
            PreferenceStore::instance().remove(prefs::username);
        if (!plainPassword.isNull())
            PreferenceStore::instance().write(prefs::password, plainPassword);
        if (securePassword.isNull())
            f.secrets->values.clear();
        else
            f.secrets->values.insert(QStringLiteral("vpn_password_secure"), securePassword);
        if (!openvpnInstalled)
            QVERIFY(QFile::remove(hostPath(exe)));
        f.scriptOpenvpn(runs({{waitForever()}}));

        // A null config becomes a server without any configuration, while the blank one is passed
        // on as text, so both ways of lacking a configuration are covered.
        QCOMPARE(failureMessage(f.driver->startVPN(
                     OpenvpnFixture::server(config.isNull() ? std::nullopt : std::optional(config)))),
                 failure);
        QTRY_COMPARE(f.events, events);
        // A refused start may run no program at all, so the helper tools are counted here too.
        // After an accepted start the work folder is polled for, as openvpn's launch may not be
        // recorded yet.
        if (authFile.isEmpty())
            QCOMPARE(f.fakes.calls(), QList<QJsonObject>());
        else {
            QTRY_VERIFY(!f.workFolderOf().isEmpty());
            QCOMPARE(readAll(QDir(f.workFolderOf()).filePath(QStringLiteral("auth.txt"))), authFile);
        }
        stopAndCheckNothingIsLeft(f);
    }

    // The manager's line about a start the driver refused ends the log, below the driver's own line
    // about it (which reaches the manager later), until a newer line comes.
    void managerShowsTheRefusedStartLast()
    {
        OpenvpnFixture f;
        PreferenceStore::instance().remove(prefs::username);
        f.secrets->values.clear();
        // This setting and the session log are static and so shared with other managers in the
        // process. Both are set before the manager is made.
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        VPNManagerNotifier::resetSessionLog();
        // The fixed time gives every log line the prefix "[09:05]", so whole lines can be
        // compared. The override must last until the final check.
        const ClockOverride clock([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 5)); });
        // The manager takes the driver over, so f.driver is empty from here on and the usual stop
        // helper cannot be used. Being declared after the fixture, the manager is also destroyed
        // before it.
        VPNManagerNotifier manager(std::move(f.driver));
        const QString connecting = QStringLiteral("[09:05] • Connecting to Frankfurt (203.0.113.7) via OpenVPN");

        await(manager.startVPN(OpenvpnFixture::server()));
        QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), 2);
        // Handles whatever is still queued, so that a surplus line would show up in the exact
        // comparison that follows.
        QCoreApplication::processEvents();

        QStringList lines{connecting, QStringLiteral("[09:05] ⚠ Missing credentials, please sign in again")};
        QCOMPARE(VPNManagerNotifier::sessionLog(), lines);
        // The manager's own failure line appears in its state but not in the session log, which is
        // why that log has two lines and the shown one three.
        QCOMPARE(manager.state().vpnLog,
                 (lines + QStringList{QStringLiteral("[09:05] ⚠ Could not connect to Frankfurt: Exception: Failed to "
                                                     "start VPN: missing username or password")})
                     .join(QLatin1Char('\n')));
        QCOMPARE(manager.state().vpnStatus, VpnStatus::disconnected);

        // The next start's lines replace it; that start's own failure line ends the log in turn.
        await(manager.startVPN(OpenvpnFixture::server(std::nullopt)));
        // Two lines from each start make four. The manager's failure line from the first start is
        // not among them, so it vanishes from the shown log as well.
        QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), 4);
        QCoreApplication::processEvents();
        // The credentials are still missing, yet the configuration is what gets reported, so the
        // driver must check the configuration first.
        lines << connecting << QStringLiteral("[09:05] ⚠ Missing server configuration");
        QCOMPARE(manager.state().vpnLog,
                 (lines + QStringList{QStringLiteral("[09:05] ⚠ Could not connect to Frankfurt: Exception: Failed to "
                                                     "start VPN: server is missing openvpn_client_config")})
                     .join(QLatin1Char('\n')));
        QCOMPARE(f.fakes.calls(), QList<QJsonObject>());
    }

    void launchFailureLeavesNothing()
    {
        OpenvpnFixture f;
        // There, but not a program that can be started.
        const QString exe = hostPath(f.openvpnPath({QStringLiteral("openvpn.exe")}));
        // The file still exists, so the "not found" check passes and the failure comes from
        // starting the process itself, after the adapter work and the launch events.
        QVERIFY(makeUnstartable(exe));

        const QString failure = failureMessage(f.driver->startVPN(OpenvpnFixture::server()));
        QVERIFY2(failure.startsWith(QStringLiteral("Failed to start VPN: ")), qPrintable(failure));
        // The wording of the reason depends on the system, so it is taken from the exception, and
        // the event must carry the same text.
        const QString reason = failure.mid(QStringLiteral("Failed to start VPN: ").size());
        QVERIFY(!reason.isEmpty());
        // A launch that fails ends in the error status. No child ever ran, so neither an exit
        // message nor a disconnected status follows.
        const QStringList failed{QStringLiteral("⚠ Failed to launch OpenVPN: ") + reason, QStringLiteral("[error]")};
        QTRY_COMPARE(f.events, OpenvpnFixture::launchEvents() + failed);
        // No stop is called here: the failed start must remove its own folder, although the files
        // in it had been written for the launch.
        QCOMPARE(f.leftoverWorkFolders(), QStringList());
    }
};

// Supplies a main with a QCoreApplication, whose event loop the driver's processes and the polling
// checks need, but no GUI. The class is declared in a .cpp file, so its moc output has to be
// included below.
QTEST_GUILESS_MAIN(OpenvpnDriverTest)
#include "tst_openvpndriver.moc"
