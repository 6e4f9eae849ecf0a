/*
 * Gives an OpenVPN driver test a driver that runs against scripted fake programs, stored
 * credentials and a sandboxed environment. The constructor installs the fakes, resets the
 * preference store, saves a user name and password, and then makes the driver. Tests script what
 * the programs do, and afterwards compare the collected events, the arguments the fake openvpn was
 * started with and the work folders left behind. The preference store and the default secret
 * backend are shared by the whole process, so two fixtures must not be alive together.
 */
#include "OpenvpnFixture.h"

#include "TestSupport.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace quindle::test {

QJsonObject managementPort(bool exitsOnSignal)
{
    QJsonObject onSignal{{QStringLiteral("match"), QStringLiteral("signal SIGTERM")},
                         {QStringLiteral("reply"), QStringLiteral("SUCCESS: signal SIGTERM thrown")}};
    // This has to come before the array below takes its copy of the object. Without exitAfter the
    // signal is still acknowledged, but nothing in this step ends the program, as with a process
    // that ignores the request.
    if (exitsOnSignal)
        onSignal.insert(QStringLiteral("exitAfter"), 0);
    return {{QStringLiteral("listenTcp"), QJsonObject{{QStringLiteral("port"), OpenvpnLayout::managementPort},
                                                      {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                                      {QStringLiteral("greeting"), QStringLiteral("ENTER PASSWORD:")},
                                                      {QStringLiteral("replies"), QJsonArray{onSignal}},
                                                      {QStringLiteral("log"), true}}}};
}

// Wraps each list of steps as one run: two lists, of two steps and one step, become
// {"runs":[{"steps":[a,b]},{"steps":[c]}]}.
QByteArray runs(const QList<QJsonArray>& runs)
{
    QJsonArray list;
    for (const QJsonArray& steps : runs)
        list.append(QJsonObject{{QStringLiteral("steps"), steps}});
    return QJsonDocument(QJsonObject{{QStringLiteral("runs"), list}}).toJson(QJsonDocument::Compact);
}

// The application folder lies inside the fakes' folder, so fakes must be constructed before the
// sandbox. The sandbox in turn sets the profile that openvpnProgramName reads in the body.
OpenvpnFixture::OpenvpnFixture(PlatformProfile profile)
    : _sandbox(std::make_unique<DriverSandbox>(profile, appFolder()))
{
    const bool windows = profile == PlatformProfile::Windows;
    fakes.install(QStringLiteral("app/openvpn/") + openvpnProgramName());
    if (windows) {
        fakes.install(QStringLiteral("app/openvpn/tapctl.exe"));
        fakes.installSystemPrograms({QStringLiteral("pnputil"), QStringLiteral("netsh"), QStringLiteral("route")});
        // The adapter is there already unless a test says otherwise.
        fakes.script(QStringLiteral("tapctl.exe"),
                     runs({{out(QStringLiteral("tapctl: Adapter 'QuindleDco' already exists")), exitWith(1)}}));
        fakes.script(QStringLiteral("netsh.exe"), runs({{out(QStringLiteral("Interface QuindleDco Parameters"))}}));
    }

    PreferenceStore::instance().unload();
    QFile::remove(PreferenceStore::instance().filePath());
    setDefaultSecretBackend(secrets);
    await(PreferencesManager().saveVpnUsername(QStringLiteral("alice")));
    await(SecureCredentialsStore().writeVpnPassword(QStringLiteral("secret")));
    makeDriver();
}

// The driver goes first, while the profile, temporary folder and application folder it was made
// under are still in place.
OpenvpnFixture::~OpenvpnFixture()
{
    driver.reset();
    _sandbox.reset();
    PreferenceStore::instance().unload();
    QFile::remove(PreferenceStore::instance().filePath());
}

OpenvpnTimings OpenvpnFixture::fastTimings()
{
    using std::chrono::milliseconds;
    OpenvpnTimings timings;
    timings.settleInterval = milliseconds(5);
    timings.settleFinal = milliseconds(5);
    timings.managementConnectLimit = milliseconds(2'000);
    timings.managementLinger = milliseconds(20);
    timings.stopWait = milliseconds(300);
    timings.terminateGrace = milliseconds(300);
    timings.toolTimeLimit = milliseconds(10'000);
    return timings;
}

void OpenvpnFixture::makeDriver(OpenvpnTimings timings)
{
    driver = std::make_unique<VPNManagerWindowsOpenvpn>(timings);
    // Cleared after the old driver has been replaced, so the list holds only what the new one
    // reports.
    events.clear();
    collectEvents(*driver, events);
}

QString OpenvpnFixture::appFolder() const
{
    return QDir(fakes.path()).filePath(QStringLiteral("app"));
}

QString OpenvpnFixture::openvpnPath(const QStringList& parts) const
{
    return joinPath(QStringList{QDir::toNativeSeparators(appFolder()), QStringLiteral("openvpn")} + parts);
}

QString OpenvpnFixture::openvpnProgramName() const
{
    return platformProfile() == PlatformProfile::Windows ? QStringLiteral("openvpn.exe") : QStringLiteral("openvpn");
}

void OpenvpnFixture::scriptOpenvpn(const QByteArray& script)
{
    fakes.script(openvpnProgramName(), script);
}

void OpenvpnFixture::addDriverPackage()
{
    const QString inf = QDir(appFolder()).filePath(QStringLiteral("openvpn/driver/ovpn-dco.inf"));
    QDir().mkpath(QFileInfo(inf).absolutePath());
    // Opening for writing creates an empty file, but not its folders, hence mkpath first. A failed
    // QVERIFY returns from this function only; the calling test carries on.
    QFile file(inf);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

VpnServer OpenvpnFixture::server(std::optional<QString> config)
{
    // No config leaves the field unset, while an empty string gives a config that is present but
    // empty.
    return VpnServer{.domain = QStringLiteral("de1.example.net"),
                     .ip = QStringLiteral("203.0.113.7"),
                     .name = QStringLiteral("Frankfurt"),
                     .countryCode = QStringLiteral("DE"),
                     .city = QStringLiteral("Frankfurt"),
                     .country = QStringLiteral("Germany"),
                     .openvpnClientConfig = config ? std::optional(config->toUtf8()) : std::nullopt};
}

QString OpenvpnFixture::sampleConfig()
{
    // The "up" line is there to be dropped, which is the extra event launchEvents expects.
    return QStringLiteral("client\ndev tun\nremote 203.0.113.7 1194\nauth-user-pass\n"
                          "data-ciphers AES-256-GCM:CHACHA20-POLY1305\nup /bin/sh\n<ca>\nCERT\n</ca>\n");
}

QStringList OpenvpnFixture::openvpnArguments(int start) const
{
    const QList<QStringList> all = fakes.argumentsOf(openvpnProgramName());
    // Starts count from 0; one that never happened gives an empty list, and workFolderOf then
    // gives an empty string.
    return start < all.size() ? all.at(start) : QStringList();
}

QString OpenvpnFixture::workFolderOf(int start) const
{
    const QStringList arguments = openvpnArguments(start);
    // The second argument is taken as a file directly inside the work folder.
    return arguments.size() > 1 ? QFileInfo(hostPath(arguments.at(1))).absolutePath() : QString();
}

QStringList OpenvpnFixture::leftoverWorkFolders() const
{
    return _sandbox->leftoverFolders(QStringLiteral("quindle_ovpn_*"));
}

QStringList OpenvpnFixture::eventsLike(const QStringList& expected) const
{
    static const QRegularExpression exitCode(QStringLiteral("\\(code -?\\d+\\)$"));
    QStringList comparable = events;
    // Exit codes are masked only where the expected line at the same position ends in "(code N)",
    // so an actual "(code -1)" there becomes "(code N)". Other lines keep their codes, and missing
    // or extra events still make the lists differ.
    for (qsizetype i = 0; i < comparable.size() && i < expected.size(); ++i)
        if (expected.at(i).endsWith(QStringLiteral("(code N)")))
            comparable[i].replace(exitCode, QStringLiteral("(code N)"));
    return comparable;
}

QStringList OpenvpnFixture::launchEvents()
{
    return relaunchEvents() + QStringList{QStringLiteral("Dropped from the server configuration: up")};
}

QStringList OpenvpnFixture::relaunchEvents()
{
    return {QStringLiteral("[connecting]"), QStringLiteral("[connecting]"), QStringLiteral("• Establishing tunnel")};
}

} // namespace quindle::test
