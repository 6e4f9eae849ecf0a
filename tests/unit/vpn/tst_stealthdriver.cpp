#include "StealthFixture.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "core/Clock.h"
#include "core/Failure.h"
#include "vpn/SingboxConfig.h"
#include "vpn/VPNManagerNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace quindle;
using namespace quindle::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quindle::StealthProtocol)
Q_DECLARE_METATYPE(quindle::VpnServer)

namespace {

// Milliseconds. Polling checks stop as soon as they hold, so a generous limit only costs time when
// a test is failing.
constexpr int waitLimit = 15'000;

// The log line expected right after "[connecting]". Any value other than vless gets the Hysteria2
// wording.
QString establishing(StealthProtocol protocol)
{
    return protocol == StealthProtocol::vless ? QStringLiteral("• Establishing stealth tunnel (VLESS·Reality)")
                                              : QStringLiteral("• Establishing stealth tunnel (Hysteria2)");
}

// The exit code of a killed child depends on how it was ended; the tests only care that it is shown.
QStringList withExitCodeN(QStringList events)
{
    // The optional minus sign covers codes shown as negative numbers: "(code 9)" and "(code -1)"
    // both become "(code N)".
    static const QRegularExpression exitCode(QStringLiteral("\\(code -?\\d+\\)"));
    // The list was passed by value, so the fixture's own events keep their real codes.
    for (QString& event : events)
        event.replace(exitCode, QStringLiteral("(code N)"));
    return events;
}

// Keeps the order and any duplicates, so a line logged twice makes the comparison fail.
QStringList linesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList matching;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            matching.append(line);
    return matching;
}

// Call this while the run is alive: the tests expect the work folder, and the configuration in it,
// to be gone once the child has ended.
json::Value readConfig(const QString& file)
{
    QFile config(file);
    // A file that cannot be opened gives an empty value here, and the caller's checks on the
    // content then fail.
    if (!config.open(QIODevice::ReadOnly))
        return json::Value();
    return json::parse(config.readAll());
}

// Looks up one text under experimental.clash_api. If either level is missing the result is a null
// string, so the caller sees a mismatch instead of a null dereference.
QString clashApiText(const json::Value& config, const char* key)
{
    const json::Value* experimental = json::member(config, "experimental");
    const json::Value* clash = experimental ? json::member(*experimental, "clash_api") : nullptr;
    return clash ? json::textOr(*clash, key, QString()) : QString();
}

QString controllerSecretOf(const json::Value& config)
{
    return clashApiText(config, "secret");
}

// Takes what follows the first colon, so "host:20123" gives 20123. Missing or non-numeric text
// gives 0, which lies outside the range checked by the configuration test.
int controllerPortOf(const json::Value& config)
{
    return clashApiText(config, "external_controller").section(QLatin1Char(':'), 1).toInt();
}

// Changes only how long the driver tries to reach the controller. With a short phase an
// unreachable controller is soon given up and the run counts as connected; a long phase keeps the
// check open, so that something else has to settle the run.
VPNManagerWindowsStealth::Timings withControllerPhase(std::chrono::milliseconds phase)
{
    VPNManagerWindowsStealth::Timings timings = StealthFixture::fastTimings();
    timings.controllerPhase = phase;
    return timings;
}

} // namespace

// Each test slot builds its own fixture, so recorded calls, events and work folders start fresh
// and indexes such as workFolderOf(0) count from that test's first launch.
class TstStealthDriver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchesAfterCleaningUp_data();
    void launchesAfterCleaningUp();
    void writesAPrivateConfiguration();
    void takesTheCredentialFromTheStore_data();
    void takesTheCredentialFromTheStore();
    void refusesToStart_data();
    void refusesToStart();
    void reportsALaunchFailure();
    void confirmsConnectivity_data();
    void confirmsConnectivity();
    void surfacesEachErrorKindOnce();
    void settlesOnOutputLines_data();
    void settlesOnOutputLines();
    void reportsTheExit_data();
    void reportsTheExit();
    void stops_data();
    void stops();
    void relaunchReplacesTheChildQuietly();
    void oldChildSettlesNothingWhileTheRelaunchReadsTheStore();
    void relaunchOvertakenWhileReadingTheStore_data();
    void relaunchOvertakenWhileReadingTheStore();
    void managerShowsTheRefusedStartLast();
    void childAndFolderGoWithTheDriver();
    void nativeProfile_data();
    void nativeProfile();
};

void TstStealthDriver::launchesAfterCleaningUp_data()
{
    QTest::addColumn<QByteArray>("netshScript");
    QTest::addColumn<int>("netshLooks"); // -1: more than one, until the wait gives up

    // The driver has to find the tunnel interface by name in netsh's listing. The two answers
    // differ only in that name, so the presence of QuindleTun alone decides whether it looks
    // again.
    const QByteArray gone = R"({"steps": [{"out": "Enabled  Connected  Dedicated  Ethernet"}]})";
    const QByteArray lingering = R"({"steps": [{"out": "Enabled  Connected  Dedicated  QuindleTun"}]})";
    QTest::newRow("no interface left") << gone << 1;
    // Entries under "runs" answer successive calls: two listings with the interface and then one
    // without it make three looks.
    QTest::newRow("interface goes after two looks")
        << QByteArray(R"({"runs": [)" + lingering + "," + lingering + "," + gone + "]}") << 3;
    QTest::newRow("interface never goes") << lingering << -1;
}

void TstStealthDriver::launchesAfterCleaningUp()
{
    QFETCH(QByteArray, netshScript);
    QFETCH(int, netshLooks);
    StealthFixture f;
    f.fakes.script(QStringLiteral("netsh.exe"), netshScript);
    if (netshLooks >= 0) {
        // An interface that goes in time is looked for until it has gone, however slowly the looks
        // run (a sanitizer build starts each one slowly).
        VPNManagerWindowsStealth::Timings timings = StealthFixture::fastTimings();
        timings.tunGoneLimit = std::chrono::milliseconds(waitLimit);
        f.makeDriver(timings);
    }

    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).size(), 1, waitLimit);

    const QStringList programs = f.programsCalled();
    const qsizetype looks = programs.count(QStringLiteral("netsh.exe"));
    if (netshLooks < 0)
        QVERIFY2(looks > 1, qPrintable(programs.join(QLatin1Char(' '))));
    else
        QCOMPARE(looks, netshLooks);
    QStringList expectedOrder{QStringLiteral("taskkill.exe")};
    expectedOrder += QStringList(looks, QStringLiteral("netsh.exe"));
    expectedOrder += {QStringLiteral("route.exe"), QStringLiteral("route.exe"), QStringLiteral("sing-box.exe")};
    QCOMPARE(programs, expectedOrder);

    QCOMPARE(f.fakes.argumentsOf(QStringLiteral("taskkill.exe")).value(0),
             QStringList({QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("sing-box.exe")}));
    QCOMPARE(f.fakes.argumentsOf(QStringLiteral("netsh.exe")).value(0),
             QStringList({QStringLiteral("interface"), QStringLiteral("show"), QStringLiteral("interface")}));
    QCOMPARE(f.fakes.argumentsOf(QStringLiteral("route.exe")),
             QList<QStringList>({{QStringLiteral("delete"), QStringLiteral("0.0.0.0"), QStringLiteral("mask"),
                                  QStringLiteral("128.0.0.0")},
                                 {QStringLiteral("delete"), QStringLiteral("128.0.0.0"), QStringLiteral("mask"),
                                  QStringLiteral("128.0.0.0")}}));

    const QStringList singbox = f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).value(0);
    QCOMPARE(singbox.mid(0, 2), QStringList({QStringLiteral("run"), QStringLiteral("-c")}));
    QVERIFY2(singbox.value(2).endsWith(QStringLiteral("\\config.json")), qPrintable(singbox.value(2)));
    QVERIFY2(QFileInfo(f.workFolderOf()).fileName().startsWith(QStringLiteral("quindle_singbox_")),
             qPrintable(f.workFolderOf()));
    QCOMPARE(QDir(f.singboxCall().value(QStringLiteral("cwd")).toString()),
             QDir(QDir(f.appFolder()).filePath(QStringLiteral("singbox"))));
    QCOMPARE(f.events.mid(0, 2), QStringList({QStringLiteral("[connecting]"), establishing(StealthProtocol::vless)}));
}

void TstStealthDriver::writesAPrivateConfiguration()
{
    StealthFixture f;
    f.driver->pinControllerPort(0);
    const VpnServer server = StealthFixture::server();

    QList<json::Value> configs;
    for (int start = 0; start < 2; ++start) {
        test::await(f.driver->startVPN(server));
        QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).size(), start + 1, waitLimit);
        const QString file = f.configFileOf(start);
        QVERIFY(onlyTheUserMayAccess(file));
        QVERIFY(onlyTheUserMayAccess(f.workFolderOf(start)));
        configs.append(readConfig(file));

        const json::Value& config = configs.last();
        const int port = controllerPortOf(config);
        QVERIFY2(port >= 20000 && port < 45000, qPrintable(QString::number(port)));
        const QString secret = controllerSecretOf(config);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(secret).hasMatch(), qPrintable(secret));
        QCOMPARE(json::dump(config), json::dump(buildSingboxConfig(*server.stealth, port, secret, server.ip)));
    }
    QVERIFY(controllerSecretOf(configs[0]) != controllerSecretOf(configs[1]));
}

void TstStealthDriver::takesTheCredentialFromTheStore_data()
{
    // "key" is the name in the secret store and "field" the place in the outbound where its value
    // has to arrive.
    QTest::addColumn<StealthProtocol>("protocol");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");

    QTest::newRow("VLESS user id") << StealthProtocol::vless << QStringLiteral("vless_uuid_secure")
                                   << QStringLiteral("uuid");
    QTest::newRow("Hysteria2 password") << StealthProtocol::hysteria2 << QStringLiteral("hysteria2_password_secure")
                                        << QStringLiteral("password");
}

void TstStealthDriver::takesTheCredentialFromTheStore()
{
    QFETCH(StealthProtocol, protocol);
    QFETCH(QString, key);
    QFETCH(QString, field);
    StealthFixture f;
    // Both secrets are stored in both rows, so a lookup under the wrong key yields the other
    // protocol's value and fails the comparison.
    f.secrets->values.insert(QStringLiteral("vless_uuid_secure"), QStringLiteral("stored-uuid"));
    f.secrets->values.insert(QStringLiteral("hysteria2_password_secure"), QStringLiteral("stored-password"));
    VpnServer server = StealthFixture::server(protocol);
    // An empty credential in the profile is what sends the driver to the store.
    server.stealth->credential.clear();

    test::await(f.driver->startVPN(server));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).size(), 1, waitLimit);

    const json::Value config = readConfig(f.configFileOf());
    // Entry 0 is the proxy outbound. Indexing a const value inserts nothing, so the field has to
    // exist for this lookup to be valid.
    QCOMPARE(json::toQString(config["outbounds"][0][field.toStdString()]), f.secrets->values.value(key));
}

void TstStealthDriver::refusesToStart_data()
{
    QTest::addColumn<VpnServer>("server");
    QTest::addColumn<bool>("runtimeInstalled");
    QTest::addColumn<QString>("failure"); // %APP%: the application folder in the Windows form
    QTest::addColumn<QStringList>("events");

    // Each variant starts from the complete fixture server and loses one thing, so each refusal
    // has a single cause.
    VpnServer withoutEndpoint = StealthFixture::server();
    withoutEndpoint.stealth.reset();
    VpnServer withoutCredential = StealthFixture::server();
    withoutCredential.stealth->credential.clear();

    QTest::newRow("no stealth endpoint")
        << withoutEndpoint << true << QStringLiteral("Failed to start VPN: server has no stealth endpoint")
        << QStringList{QStringLiteral("⚠ This server has no stealth profile — reselect a server or sign in again")};
    QTest::newRow("sing-box missing") << StealthFixture::server() << false
                                      << QStringLiteral("Failed to start VPN: sing-box.exe not found at "
                                                        "%APP%\\singbox\\sing-box.exe")
                                      << QStringList{QStringLiteral("⚠ Stealth runtime not found")};
    // This refusal logs nothing of its own; the caller learns of it only through the failure.
    QTest::newRow("no credential anywhere")
        << withoutCredential << true << QStringLiteral("Failed to start VPN: missing stealth credentials")
        << QStringList();
}

void TstStealthDriver::refusesToStart()
{
    QFETCH(VpnServer, server);
    QFETCH(bool, runtimeInstalled);
    QFETCH(QString, failure);
    QFETCH(QStringList, events);
    StealthFixture f;
    // The fixture comes with the runtime installed, so its absence has to be made here.
    if (!runtimeInstalled)
        QVERIFY(QFile::remove(QDir(f.appFolder()).filePath(QStringLiteral("singbox/sing-box.exe"))));

    const std::exception_ptr caught = test::failureOf(f.driver->startVPN(server));
    // Lets log lines that are still queued arrive before the exact comparison of the events.
    QCoreApplication::processEvents();

    // The expected path is written with backslashes throughout, so "/tmp/a" in the fixture is
    // compared as "\tmp\a".
    QCOMPARE(messageOf(caught),
             QString(failure).replace(QStringLiteral("%APP%"),
                                      QString(f.appFolder()).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    QCOMPARE(f.events, events);
    // Not even taskkill may have run: the checks come before the clean-up, and a refused start
    // leaves no trace on the system or on disk.
    QCOMPARE(f.programsCalled(), QStringList());
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

void TstStealthDriver::reportsALaunchFailure()
{
    StealthFixture f;
    const QString singbox = QDir(f.appFolder()).filePath(QStringLiteral("singbox/sing-box.exe"));
    QVERIFY(makeUnstartable(singbox));

    const QString message = messageOf(test::failureOf(f.driver->startVPN(StealthFixture::server())));

    QVERIFY2(message.startsWith(QStringLiteral("Failed to start VPN: ")) && message.size() > 21, qPrintable(message));
    const QString reason = message.mid(21);
    QTRY_COMPARE_WITH_TIMEOUT(
        f.events,
        QStringList({QStringLiteral("[connecting]"), establishing(StealthProtocol::vless),
                     QStringLiteral("⚠ Failed to launch sing-box: ") + reason, QStringLiteral("[error]")}),
        waitLimit);
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

void TstStealthDriver::confirmsConnectivity_data()
{
    QTest::addColumn<StealthProtocol>("protocol");
    QTest::addColumn<QString>("controller"); // "refused", "mute" or "up"
    // Status and body matter only when the controller is "up"; the other rows pass 0 and an empty
    // body.
    QTest::addColumn<int>("delayStatus");
    QTest::addColumn<QByteArray>("delayBody");
    QTest::addColumn<QStringList>("outcome");

    const QStringList connected{QStringLiteral("[connected]"), QStringLiteral("✓ Connected")};
    // A blocked tunnel is reported before the child is ended, so the error and its explanation
    // come ahead of the exit line.
    const QStringList blocked{QStringLiteral("[error]"),
                              QStringLiteral("⚠ Stealth tunnel did not pass traffic — the network may be blocking it"),
                              QStringLiteral("⚠ sing-box exited (code N)"), QStringLiteral("[disconnected]")};
    // A controller that cannot be asked says nothing about the tunnel, so the run counts as
    // connected. Only one that answers but never delivers a measurement makes the run fail.
    QTest::newRow("controller takes the connection, never answers")
        << StealthProtocol::vless << QStringLiteral("mute") << 0 << QByteArray() << connected;
    QTest::newRow("controller refuses") << StealthProtocol::vless << QStringLiteral("refused") << 0 << QByteArray()
                                        << connected;
    QTest::newRow("delay measured") << StealthProtocol::vless << QStringLiteral("up") << 200
                                    << QByteArray(R"({"delay":87})") << connected;
    QTest::newRow("Hysteria2 delay measured")
        << StealthProtocol::hysteria2 << QStringLiteral("up") << 200 << QByteArray(R"({"delay":87})") << connected;
    // Status 200 is not enough: without a delay in the body the answer counts as a failed
    // measurement.
    QTest::newRow("answer without a measurement")
        << StealthProtocol::vless << QStringLiteral("up") << 200 << QByteArray(R"({"message":"no route"})") << blocked;
    QTest::newRow("VLESS delay never succeeds")
        << StealthProtocol::vless << QStringLiteral("up") << 504 << QByteArray(R"({"message":"Timeout"})") << blocked;
    QTest::newRow("Hysteria2 delay never succeeds") << StealthProtocol::hysteria2 << QStringLiteral("up") << 504
                                                    << QByteArray(R"({"message":"Timeout"})") << blocked;
}

void TstStealthDriver::confirmsConnectivity()
{
    QFETCH(StealthProtocol, protocol);
    QFETCH(QString, controller);
    QFETCH(int, delayStatus);
    QFETCH(QByteArray, delayBody);
    QFETCH(QStringList, outcome);
    StealthFixture f;
    // For "refused" neither branch runs, and nothing is set up to answer at the controller's port.
    if (controller == QLatin1String("up"))
        f.serveController(ScriptedResponse{.status = delayStatus, .body = delayBody});
    else if (controller == QLatin1String("mute"))
        f.controllerMute();

    test::await(f.driver->startVPN(StealthFixture::server(protocol)));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).size(), 1, waitLimit);
    // Read at once, because a blocked run takes its work folder with it when it ends.
    const QString secret = controllerSecretOf(readConfig(f.configFileOf()));

    const QStringList expected = QStringList{QStringLiteral("[connecting]"), establishing(protocol)} + outcome;
    QTRY_COMPARE_WITH_TIMEOUT(withExitCodeN(f.events), expected, waitLimit);
    // The child may outlive the check only when the outcome is connected.
    QCOMPARE(f.singboxRunning(),
             outcome == QStringList({QStringLiteral("[connected]"), QStringLiteral("✓ Connected")}));
    if (!f.singboxRunning())
        QCOMPARE(f.leftoverWorkFolders(), QStringList());
    if (controller != QLatin1String("up"))
        return;

    // The first request asks whether the controller is up, and the second is the first delay
    // measurement. Each one has to carry the secret from the configuration as a bearer token.
    const QList<RecordedRequest> requests = f.controller.requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.first().path, QStringLiteral("/version"));
    for (const RecordedRequest& request : requests)
        QCOMPARE(request.header("authorization"), "Bearer " + secret.toUtf8());

    const RecordedRequest delay = requests.at(1);
    QCOMPARE(delay.path, QStringLiteral("/proxies/proxy/delay"));
    // Compares the encoded form, since decoding would hide an unescaped colon or slash in the
    // nested URL. Everything after "&url=" is taken, so the URL has to be the last parameter.
    QCOMPARE(delay.query.query(QUrl::FullyEncoded).section(QStringLiteral("&url="), 1),
             QStringLiteral("http%3A%2F%2Fprobe.test%3A8080%2Fgenerate_204"));
    // The first measurement may take what is left of the protocol's own traffic phase.
    const auto phase = protocol == StealthProtocol::vless ? StealthFixture::fastTimings().vlessTrafficPhase
                                                          : StealthFixture::fastTimings().hysteria2TrafficPhase;
    // Some of the phase has passed before the request goes out. With a phase of 1000 ms, 501 to
    // 1000 would be accepted.
    const int timeout = delay.query.queryItemValue(QStringLiteral("timeout")).toInt();
    QVERIFY2(timeout > phase.count() / 2 && timeout <= phase.count(), qPrintable(QString::number(timeout)));
}

void TstStealthDriver::surfacesEachErrorKindOnce()
{
    StealthFixture f;
    const QString longTail = QString(200, QLatin1Char('x'));
    f.scriptSingbox(
        {out(QStringLiteral("+0000 2025-01-01 10:00:01 ERROR [1001 0ms] dns: exchange failed for a.example")),
         err(QStringLiteral("+0000 2025-01-01 10:00:02 ERROR [2002 15ms] dns: exchange failed for a.example")),
         out(QStringLiteral("\u001b[31mERROR\u001b[0m [3] router: rule-set not ready   ")),
         out(QStringLiteral("+0000 2025-01-01 10:00:03 PANIC [4] runtime: stack exceeds limit")),
         out(QStringLiteral("outbound/vless[proxy]: connection error: EOF")),
         out(QStringLiteral("+0000 2025-01-01 10:00:04 ERROR [5] ") + longTail),
         out(QStringLiteral("ERROR inbound/tun: kind g")), out(QStringLiteral("ERROR inbound/tun: kind h")),
         out(QStringLiteral("ERROR inbound/tun: kind i")), out(QStringLiteral("ERROR inbound/tun: kind j")),
         out(QStringLiteral("ERROR inbound/tun: kind k")), exitWith(1)});

    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("[disconnected]")), waitLimit);

    // The two DNS errors are one kind: whichever channel is read first shows it. Standard output and
    // error are separate pipes, and Windows does not deliver them in the order they were written.
    QStringList lines = linesStartingWith(f.logLines(), QStringLiteral("  sing-box: "));
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.first() == QStringLiteral("  sing-box: ERROR [1001 0ms] dns: exchange failed for a.example") ||
                 lines.first() == QStringLiteral("  sing-box: ERROR [2002 15ms] dns: exchange failed for a.example"),
             qPrintable(lines.first()));
    lines.removeFirst();
    QCOMPARE(lines, QStringList({QStringLiteral("  sing-box: ERROR [3] router: rule-set not ready"),
                                 QStringLiteral("  sing-box: PANIC [4] runtime: stack exceeds limit"),
                                 QStringLiteral("  sing-box: outbound/vless[proxy]: connection error: EOF"),
                                 QStringLiteral("  sing-box: ") + (QStringLiteral("ERROR [5] ") + longTail).left(180) +
                                     QStringLiteral("…"),
                                 QStringLiteral("  sing-box: ERROR inbound/tun: kind g"),
                                 QStringLiteral("  sing-box: ERROR inbound/tun: kind h"),
                                 QStringLiteral("  sing-box: ERROR inbound/tun: kind i"),
                                 QStringLiteral("  sing-box: …more errors (enable the debug log for full detail)")}));
}

void TstStealthDriver::settlesOnOutputLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("afterConnected");
    QTest::addColumn<QString>("outcome"); // empty: the line changes nothing

    const QString refused = QStringLiteral("⚠ Stealth authentication failed — please sign in again");
    const QString fatal = QStringLiteral("⚠ Stealth tunnel error");
    QTest::newRow("authentication failed")
        << QStringLiteral("ERROR [7] inbound/hysteria2: Authentication failed") << false << refused;
    QTest::newRow("auth failed") << QStringLiteral("ERROR [7] outbound/hysteria2[proxy]: auth failed, code 404")
                                 << false << refused;
    QTest::newRow("TLS handshake failure")
        << QStringLiteral("ERROR [7] outbound/vless[proxy]: remote error: tls: handshake failure") << false << refused;
    QTest::newRow("Reality refused") << QStringLiteral("ERROR [7] outbound/vless[proxy]: REALITY verification failed")
                                     << false << refused;
    QTest::newRow("fatal first") << QStringLiteral("FATAL[0000] start service: initialize inbound/tun") << false
                                 << fatal;
    QTest::newRow("fatal as a word") << QStringLiteral("+0000 2025-01-01 10:00:01 FATAL [1] router: missing rule-set")
                                     << false << fatal;
    QTest::newRow("fatal inside a word") << QStringLiteral("ERROR [7] dns: nonfatal lookup glitch") << false
                                         << QString();
    // The peer's certificate names, quoted in Go's certificate errors, are not sing-box's words.
    QTest::newRow("certificate named as a refusal")
        << QStringLiteral("ERROR [7] outbound/vless[proxy]: tls: failed to verify certificate: x509: certificate is "
                          "valid for authentication failed, not www.example.com")
        << false << QString();
    QTest::newRow("authority named as a fatal error")
        << QStringLiteral(
               "ERROR [7] outbound/hysteria2[proxy]: x509: certificate signed by unknown authority "
               "(possibly because of \"x\" while trying to verify candidate authority certificate \" fatal \")")
        << false << QString();
    QTest::newRow("refusal after connected")
        << QStringLiteral("ERROR [7] outbound/vless[proxy]: reality verification failed") << true << QString();
    QTest::newRow("fatal after connected")
        << QStringLiteral("FATAL[0009] router: lost default interface") << true << QString();
}

void TstStealthDriver::settlesOnOutputLines()
{
    QFETCH(QString, line);
    QFETCH(bool, afterConnected);
    QFETCH(QString, outcome);
    StealthFixture f;
    // Before the outcome the check must still be waiting for the controller; after it, it is over.
    f.makeDriver(withControllerPhase(afterConnected ? 100ms : 60s));
    // The 1.5 second pause leaves time for the 100 ms controller phase to end in "connected"
    // before the line is printed. The child then waits forever, so if it ends, the driver ended
    // it.
    f.scriptSingbox({sleepMs(afterConnected ? 1'500 : 0), out(line), waitForever()});

    test::await(f.driver->startVPN(StealthFixture::server()));

    const QStringList started{QStringLiteral("[connecting]"), establishing(StealthProtocol::vless)};
    if (!outcome.isEmpty()) {
        // Skips the two opening events and the one after them, where the driver's own copy of the
        // line stands. That copy loses its time stamp, while the exit line below repeats the text
        // in full.
        QTRY_COMPARE_WITH_TIMEOUT(
            withExitCodeN(f.events).mid(3),
            QStringList({QStringLiteral("[error]"), outcome, QStringLiteral("⚠ sing-box exited (code N): ") + line,
                         QStringLiteral("[disconnected]")}),
            waitLimit);
        QCOMPARE(f.events.mid(0, 2), started);
        QVERIFY(!f.singboxRunning());
        return;
    }
    // Seeing the line in the log proves that the driver has read it. After queued events are
    // handled, the exact comparison shows that nothing else came of it.
    QTRY_VERIFY_WITH_TIMEOUT(!linesStartingWith(f.logLines(), QStringLiteral("  sing-box: ")).isEmpty(), waitLimit);
    QCoreApplication::processEvents();
    const QStringList settled{QStringLiteral("[connected]"), QStringLiteral("✓ Connected")};
    QCOMPARE(f.events,
             started + (afterConnected ? settled : QStringList()) + QStringList{QStringLiteral("  sing-box: ") + line});
    QVERIFY(f.singboxRunning());
}

void TstStealthDriver::reportsTheExit_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("exitLine");

    // Without any output the exit line ends after the code, with no colon.
    QTest::newRow("silent child") << QStringList() << QStringLiteral("⚠ sing-box exited (code 3)");
    QTest::newRow("newest line") << QStringList{QStringLiteral("sing-box started"),
                                                QStringLiteral("inbound/tun: started at QuindleTun")}
                                 << QStringLiteral("⚠ sing-box exited (code 3): inbound/tun: started at QuindleTun");
    // An error line is preferred to newer harmless ones, as it is more likely to explain the exit.
    // It keeps its time stamp here, unlike the lines surfaced while the child runs.
    QTest::newRow("newest error line before later ones")
        << QStringList{QStringLiteral("+0000 2025-01-01 12:00:00 ERROR [9] dns: exchange failed"),
                       QStringLiteral("+0000 2025-01-01 12:00:01 INFO shutting down")}
        << QStringLiteral("⚠ sing-box exited (code 3): +0000 2025-01-01 12:00:00 ERROR [9] dns: exchange failed");
    // The codes and blanks go before the cut: 200 letters become exactly 180 and an ellipsis. Had
    // the codes counted, fewer letters would remain.
    QTest::newRow("colour codes removed, long line cut")
        << QStringList{QStringLiteral("\u001b[33m") + QString(200, QLatin1Char('w')) + QStringLiteral("\u001b[0m  ")}
        << QStringLiteral("⚠ sing-box exited (code 3): ") + QString(180, QLatin1Char('w')) + QStringLiteral("…");
}

void TstStealthDriver::reportsTheExit()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, exitLine);
    StealthFixture f;
    f.makeDriver(withControllerPhase(60s));
    QJsonArray steps;
    for (const QString& line : lines)
        steps.append(out(line));
    steps.append(exitWith(3));
    f.scriptSingbox(steps);

    test::await(f.driver->startVPN(StealthFixture::server()));

    QTRY_COMPARE_WITH_TIMEOUT(
        f.statuses(), QStringList({QStringLiteral("[connecting]"), QStringLiteral("[disconnected]")}), waitLimit);
    QCOMPARE(linesStartingWith(f.logLines(), QStringLiteral("⚠ sing-box exited")), QStringList{exitLine});
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
    // The routes are cleared once more after the exit.
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("route.exe")).size(), 4, waitLimit);
}

void TstStealthDriver::stops_data()
{
    QTest::addColumn<bool>("childRunning");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("routeDeletions");

    // A requested stop shows no exit line, since the child's end is expected then. The six
    // deletions are three rounds of two routes.
    QTest::newRow("running child") << true << QStringList{QStringLiteral("[connecting]"),
                                                          establishing(StealthProtocol::vless),
                                                          QStringLiteral("[connected]"),
                                                          QStringLiteral("✓ Connected"),
                                                          QStringLiteral("[disconnecting]"),
                                                          QStringLiteral("[disconnected]")}
                                   << 6; // before the launch, after the exit and after the stop
    // Stopping with nothing running still reports both statuses and clears the routes once.
    QTest::newRow("no child") << false
                              << QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")} << 2;
}

void TstStealthDriver::stops()
{
    QFETCH(bool, childRunning);
    QFETCH(QStringList, events);
    QFETCH(int, routeDeletions);
    StealthFixture f;
    if (childRunning) {
        test::await(f.driver->startVPN(StealthFixture::server()));
        QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("✓ Connected")), waitLimit);
    }

    test::await(f.driver->stopVPN());

    QTRY_COMPARE_WITH_TIMEOUT(f.events, events, waitLimit);
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("route.exe")).size(), routeDeletions, waitLimit);
    QVERIFY(!f.singboxRunning());
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

void TstStealthDriver::relaunchReplacesTheChildQuietly()
{
    StealthFixture f;
    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("✓ Connected")), waitLimit);
    const QString firstFolder = f.workFolderOf(0);

    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_COMPARE_WITH_TIMEOUT(f.events.count(QStringLiteral("✓ Connected")), 2, waitLimit);

    const QStringList run{QStringLiteral("[connecting]"), establishing(StealthProtocol::vless),
                          QStringLiteral("[connected]"), QStringLiteral("✓ Connected")};
    QCOMPARE(f.events, run + run);
    QVERIFY(!f.singboxRunning(0));
    QVERIFY(f.singboxRunning(1));
    QVERIFY(!QFileInfo::exists(firstFolder));
    QVERIFY(QFileInfo::exists(f.configFileOf(1)));
    QCOMPARE(f.leftoverWorkFolders().size(), 1);
    QCOMPARE(f.fakes.argumentsOf(QStringLiteral("taskkill.exe")).size(), 2);
}

// A relaunch that first reads its credential from the store: what the running child prints meanwhile
// settles nothing, and the new run comes up.
void TstStealthDriver::oldChildSettlesNothingWhileTheRelaunchReadsTheStore()
{
    StealthFixture f;
    f.secrets->values.insert(QStringLiteral("vless_uuid_secure"), QStringLiteral("stored-uuid"));
    // Each child, a second after its start, says something that would fail a run still in its check.
    f.scriptSingbox(
        {sleepMs(1'000), out(QStringLiteral("ERROR [7] outbound/vless[proxy]: authentication failed")), waitForever()});
    // This start carries its own credential, so the store is not needed until the relaunch.
    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("✓ Connected")), waitLimit);

    // The first child speaks one second after its start, and a read of 2.5 seconds is still going
    // on then. The test relies on each check being over within that second; otherwise the child's
    // line would rightly fail its own run.
    f.secrets->readDelay = 2'500ms;
    VpnServer server = StealthFixture::server();
    server.stealth->credential.clear();
    test::await(f.driver->startVPN(server));

    QTRY_COMPARE_WITH_TIMEOUT(f.events.count(QStringLiteral("✓ Connected")), 2, waitLimit);
    // An "[error]" would mean that the old child's line had been charged to the new run.
    QVERIFY(!f.events.contains(QStringLiteral("[error]")));
}

void TstStealthDriver::relaunchOvertakenWhileReadingTheStore_data()
{
    QTest::addColumn<bool>("newerStart"); // else a stop
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("launches");

    QTest::newRow("stopped") << false
                             << QStringList{QStringLiteral("[disconnecting]"), QStringLiteral("[disconnected]")} << 1;
    QTest::newRow("newer start") << true
                                 << QStringList{QStringLiteral("[connecting]"), establishing(StealthProtocol::vless),
                                                QStringLiteral("[connected]"), QStringLiteral("✓ Connected")}
                                 << 2;
}

// A relaunch that reads its credential from the store, overtaken during the read: nothing of it is
// logged or reported, whether the read ends well or not, and it launches nothing.
void TstStealthDriver::relaunchOvertakenWhileReadingTheStore()
{
    QFETCH(bool, newerStart);
    QFETCH(QStringList, events);
    QFETCH(int, launches);
    StealthFixture f;
    f.secrets->values.insert(QStringLiteral("vless_uuid_secure"), QStringLiteral("stored-uuid"));
    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("✓ Connected")), waitLimit);
    // Drops the first run's events, so the rows list only what the overtaking call causes.
    f.events.clear();

    f.secrets->readDelay = 1'000ms;
    VpnServer fromStore = StealthFixture::server();
    fromStore.stealth->credential.clear();
    // The relaunch is not awaited, because the next call has to arrive during its read. Its result
    // is recorded in a shared object, which stays alive for whichever side finishes last.
    const auto relaunch = std::make_shared<Tracked>();
    track(f.driver->startVPN(fromStore), relaunch);
    if (newerStart)
        test::await(f.driver->startVPN(StealthFixture::server()));
    else
        test::await(f.driver->stopVPN());
    // Waiting for the overtaken start makes sure its read has ended before the events are judged.
    // It must finish without a failure, since being overtaken is not an error.
    QTRY_VERIFY_WITH_TIMEOUT(relaunch->done, waitLimit);
    QVERIFY(!relaunch->failure);

    QTRY_COMPARE_WITH_TIMEOUT(f.events, events, waitLimit);
    // A late event of the overtaken start would be on record by now.
    QTest::qWait(100);
    QCOMPARE(f.events, events);
    QCOMPARE(f.fakes.argumentsOf(QStringLiteral("sing-box.exe")).size(), launches);
    QVERIFY(!f.singboxRunning(0));
    // The newest child runs only if a newer start launched it. After a stop the index is 0, the
    // first child, which must be gone.
    QCOMPARE(f.singboxRunning(launches - 1), newerStart);
}

// The manager's line about a start the driver refused ends the log, below the driver's own line
// about it, which reaches the manager later.
void TstStealthDriver::managerShowsTheRefusedStartLast()
{
    StealthFixture f;
    // The transport setting is where the first log line gets its "via VLESS · Reality".
    WindowsVpnConfig::transport = QStringLiteral("vless");
    // The session log is static and would otherwise carry entries over from earlier use, so the
    // count below would be off.
    VPNManagerNotifier::resetSessionLog();
    // Fixes the time behind each "[09:05]" prefix. It is declared before the manager and so
    // outlives it.
    const ClockOverride clock([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 5)); });
    // The manager takes the driver over, so f.driver is null from here on.
    VPNManagerNotifier manager(std::move(f.driver));
    VpnServer server = StealthFixture::server();
    server.stealth.reset();

    test::await(manager.startVPN(server));
    QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), 2);
    QCoreApplication::processEvents();

    // The driver's warning stands above the manager's summary, which wraps the failure's message
    // as its reason.
    QCOMPARE(manager.state().vpnLog,
             QStringList({QStringLiteral("[09:05] • Connecting to Amsterdam (203.0.113.7) via VLESS · Reality"),
                          QStringLiteral("[09:05] ⚠ This server has no stealth profile — reselect a server or sign in "
                                         "again"),
                          QStringLiteral("[09:05] ⚠ Could not connect to Amsterdam: Exception: Failed to start VPN: "
                                         "server has no stealth endpoint")})
                 .join(QLatin1Char('\n')));
    // A refused start leaves the manager disconnected, not in an error state.
    QCOMPARE(manager.state().vpnStatus, VpnStatus::disconnected);
}

void TstStealthDriver::childAndFolderGoWithTheDriver()
{
    StealthFixture f;
    test::await(f.driver->startVPN(StealthFixture::server()));
    QTRY_VERIFY_WITH_TIMEOUT(f.singboxRunning(), waitLimit);

    // Destroys the driver with no stop before it, so ending the child and removing the folder are
    // left to its destructor.
    f.driver.reset();

    // The end of the process may become visible a little later, so this polls; the folder has to
    // be gone by the time it holds.
    QTRY_VERIFY_WITH_TIMEOUT(!f.singboxRunning(), waitLimit);
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

void TstStealthDriver::nativeProfile_data()
{
    QTest::addColumn<QString>("installedAt"); // empty: nowhere
    QTest::addColumn<QString>("failure");

    // The first place is the runtime folder inside the application folder, the second a folder on
    // the search path. If both are empty, the failure names the first.
    QTest::newRow("beside the client") << QStringLiteral("app/singbox/sing-box") << QString();
    QTest::newRow("on PATH") << QStringLiteral("bin/sing-box") << QString();
    QTest::newRow("missing") << QString()
                             << QStringLiteral("Failed to start VPN: sing-box not found at %APP%/singbox/sing-box");
}

void TstStealthDriver::nativeProfile()
{
    QFETCH(QString, installedAt);
    QFETCH(QString, failure);
#if defined(Q_OS_WIN)
    // The system's own search: Windows' finds only files named with a program suffix (".exe").
    if (installedAt.startsWith(QLatin1String("bin/")))
        QSKIP("Windows looks up programs on PATH by their suffix; this profile's name has none");
#endif
    StealthFixture f(PlatformProfile::Posix);
    QVERIFY(QFile::remove(QDir(f.appFolder()).filePath(QStringLiteral("singbox/sing-box"))));
    if (!installedAt.isEmpty())
        f.fakes.install(installedAt);

    const std::exception_ptr caught = test::failureOf(f.driver->startVPN(StealthFixture::server()));

    if (!failure.isEmpty()) {
        QCOMPARE(messageOf(caught), QString(failure).replace(QStringLiteral("%APP%"), f.appFolder()));
        return;
    }
    QVERIFY2(!caught, qPrintable(messageOf(caught)));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.argumentsOf(QStringLiteral("sing-box")).size(), 1, waitLimit);
    const QStringList arguments = f.fakes.argumentsOf(QStringLiteral("sing-box")).value(0);
    QCOMPARE(arguments.mid(0, 2), QStringList({QStringLiteral("run"), QStringLiteral("-c")}));
    QVERIFY2(arguments.value(2).endsWith(QStringLiteral("/config.json")), qPrintable(arguments.value(2)));
    QCOMPARE(QDir(f.singboxCall().value(QStringLiteral("cwd")).toString()), QDir(f.workFolderOf()));

    test::await(f.driver->stopVPN());
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains(QStringLiteral("[disconnected]")), waitLimit);
    QCOMPARE(f.programsCalled(), QStringList{QStringLiteral("sing-box")});
    QCOMPARE(f.leftoverWorkFolders(), QStringList());
}

QTEST_GUILESS_MAIN(TstStealthDriver)
#include "tst_stealthdriver.moc"
