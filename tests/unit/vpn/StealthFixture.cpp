/*
 * Sets up one stealth driver that finds a scripted sing-box and fake system programs instead of
 * real ones, and reads back what they recorded. The constructor prepares the sandbox, probe
 * address, programs and secrets before it builds the driver, and the destructor takes them down
 * with the driver first. The controller helpers pin the current driver to a port, so they have to
 * be called again after makeDriver(). The remaining methods read the fakes' call log or sort the
 * collected events.
 */
#include "StealthFixture.h"

#include "TestSupport.h"

#include "storage/SecretBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

namespace quindle::test {

const QString StealthFixture::probeUrl = QStringLiteral("http://probe.test:8080/generate_204");

// appFolder() is called while members are still being initialised; that works because fakes is
// declared before _sandbox.
StealthFixture::StealthFixture(PlatformProfile profile)
    : _sandbox(std::make_unique<DriverSandbox>(profile, appFolder()))
{
    // Starting from the compiled settings keeps every other field as deployed; only the probe
    // address differs.
    DeploymentSettings settings = compiledDeployment();
    settings.probeUrl = probeUrl;
    _deployment = std::make_unique<DeploymentOverride>(settings);
    fakes.install(QStringLiteral("app/singbox/") + singboxProgramName());
    fakes.installSystemPrograms({QStringLiteral("taskkill"), QStringLiteral("netsh"), QStringLiteral("route")});
    // Where the native profile looks for a sing-box that is not beside the client.
    fakes.prependToPath(QDir(fakes.path()).filePath(QStringLiteral("bin")));
    scriptSingbox({waitForever()});
    setDefaultSecretBackend(secrets);
    makeDriver();
}

// The driver is reset by hand because members die in reverse order of declaration, which would
// take _deployment and _sandbox away before it.
StealthFixture::~StealthFixture()
{
    driver.reset();
    // A connectivity check still running ends with its driver, a few turns of the event loop later;
    // let it, so that nothing of this test is still waiting when the program ends.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    _deployment.reset();
    _sandbox.reset();
}

// Limits stay well above their retry steps: 400 ms polled at 20 ms leaves room for about twenty
// looks.
VPNManagerWindowsStealth::Timings StealthFixture::fastTimings()
{
    using std::chrono::milliseconds;
    VPNManagerWindowsStealth::Timings timings;
    timings.tunGoneLimit = milliseconds(400);
    timings.tunGonePoll = milliseconds(20);
    timings.controllerPhase = milliseconds(300);
    timings.versionTimeout = milliseconds(500);
    timings.versionRetry = milliseconds(20);
    timings.vlessTrafficPhase = milliseconds(600);
    timings.hysteria2TrafficPhase = milliseconds(1'500);
    timings.delayRetry = milliseconds(20);
    timings.delayGrace = milliseconds(500);
    timings.controllerConnectLimit = milliseconds(500);
    timings.killGrace = milliseconds(2'000);
    return timings;
}

// Clearing events after the assignment also drops whatever the replaced driver reported while
// going.
void StealthFixture::makeDriver(VPNManagerWindowsStealth::Timings timings)
{
    driver = std::make_unique<VPNManagerWindowsStealth>(timings);
    events.clear();
    collectEvents(*driver, events);
    controllerSilent();
}

void StealthFixture::scriptSingbox(const QJsonArray& steps)
{
    fakes.script(singboxProgramName(),
                 QJsonDocument(QJsonObject{{QStringLiteral("steps"), steps}}).toJson(QJsonDocument::Compact));
}

// May be called repeatedly: a listening server is kept, and the port is pinned anew because the
// driver may have been replaced.
void StealthFixture::serveController(const ScriptedResponse& delay)
{
    if (!controller.server().isListening())
        QVERIFY(controller.start());
    controller.on("GET", QStringLiteral("/version"), ScriptedResponse{.body = R"({"version":"sing-box 1.12.0"})"});
    controller.on("GET", QStringLiteral("/proxies/proxy/delay"), delay);
    driver->pinControllerPort(QUrl(controller.origin()).port());
}

// The system picks a free port, and the probe closes on return, leaving a port number without a
// listener.
void StealthFixture::controllerSilent()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    driver->pinControllerPort(probe.serverPort());
}

// The system completes the TCP handshake for a listening socket, so connecting succeeds although
// nothing here answers. Call it once per fixture, as listen() fails on a server already listening.
void StealthFixture::controllerMute()
{
    QVERIFY(_muteController.listen(QHostAddress::LocalHost, 0));
    driver->pinControllerPort(_muteController.serverPort());
}

// Port and server name are copied from the endpoint so both places agree: 443 for vless, otherwise
// 8443. Only vless carries a public key and fingerprint.
VpnServer StealthFixture::server(StealthProtocol protocol)
{
    const bool vless = protocol == StealthProtocol::vless;
    StealthEndpoint endpoint{.protocol = protocol,
                             .domain = QStringLiteral("nl1.example.net"),
                             .port = vless ? 443 : 8443,
                             .credential = vless ? QStringLiteral("uuid-of-alice") : QStringLiteral("alice-h2"),
                             .serverName = QStringLiteral("nl1.example.net")};
    if (vless) {
        endpoint.publicKey = QStringLiteral("Zx3bPUBLICkey");
        endpoint.fingerprint = QStringLiteral("chrome");
    }
    return VpnServer{.domain = QStringLiteral("nl1.example.net"),
                     .ip = QStringLiteral("203.0.113.7"),
                     .name = QStringLiteral("Amsterdam"),
                     .countryCode = QStringLiteral("NL"),
                     .city = QStringLiteral("Amsterdam"),
                     .country = QStringLiteral("Netherlands"),
                     .port = endpoint.port,
                     .sni = endpoint.serverName,
                     .stealth = endpoint};
}

QString StealthFixture::appFolder() const
{
    return QDir(fakes.path()).filePath(QStringLiteral("app"));
}

QString StealthFixture::singboxProgramName() const
{
    return platformProfile() == PlatformProfile::Windows ? QStringLiteral("sing-box.exe") : QStringLiteral("sing-box");
}

QStringList StealthFixture::programsCalled() const
{
    QStringList programs;
    for (const QJsonObject& call : fakes.calls())
        programs.append(call.value(QStringLiteral("program")).toString());
    return programs;
}

// A start that never happened gives an empty object.
QJsonObject StealthFixture::singboxCall(int start) const
{
    return fakes.callsOf(singboxProgramName()).value(start);
}

// Expects exactly three arguments, the last being the configuration path; any other count, or a
// missing start, gives an empty string.
QString StealthFixture::configFileOf(int start) const
{
    const QStringList arguments = fakes.argumentsOf(singboxProgramName()).value(start);
    return arguments.size() == 3 ? hostPath(arguments.at(2)) : QString();
}

// Ask only for a start that took place, since Qt leaves absolutePath() undefined for an empty file
// name.
QString StealthFixture::workFolderOf(int start) const
{
    return QFileInfo(configFileOf(start)).absolutePath();
}

QStringList StealthFixture::leftoverWorkFolders() const
{
    return _sandbox->leftoverFolders(QStringLiteral("quindle_singbox_*"));
}

bool StealthFixture::singboxRunning(int start) const
{
    const qint64 pid = singboxCall(start).value(QStringLiteral("pid")).toInteger();
    return test::processRuns(pid);
}

// A leading bracket marks a status, so a log line beginning with one would be counted in
// statuses() instead.
QStringList StealthFixture::logLines() const
{
    QStringList lines;
    for (const QString& event : events)
        if (!event.startsWith(QLatin1Char('[')))
            lines.append(event);
    return lines;
}

QStringList StealthFixture::statuses() const
{
    QStringList only;
    for (const QString& event : events)
        if (event.startsWith(QLatin1Char('[')))
            only.append(event);
    return only;
}

} // namespace quindle::test
