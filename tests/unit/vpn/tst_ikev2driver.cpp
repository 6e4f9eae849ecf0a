/*
 * Checks the IKEv2 driver through the two things it talks to: a fake powershell.exe that receives
 * the profile command, and a scripted native channel that receives the dial, the stop and the kill
 * switch calls and emits statuses and log lines. A test sets its scripts and refusals first, then
 * runs the driver, then compares the recorded calls and the failure message. How many PowerShell
 * runs and host calls were recorded shows how far a start got before it ended. Preferences,
 * secrets, the platform profile and the channel are shared by the whole process, so init() sets
 * them up afresh for each run.
 */
#include "FakeProgramFolder.h"
#include "ScriptedNativeVpnChannel.h"
#include "TestSupport.h"
#include "core/Failure.h"
#include "platform/AppFolder.h"
#include "platform/UnavailableNativeVpnChannel.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

using namespace quindle;
using test::messageOf;
using namespace std::chrono_literals;
using test::await;
using Host = test::ScriptedNativeVpnChannel;

namespace {

// Only the domain varies between tests. The fixed IP address is the one expected back as serverIp
// in the dial arguments.
VpnServer serverAt(const QString& domain)
{
    return VpnServer{.domain = domain,
                     .ip = QStringLiteral("192.0.2.10"),
                     .name = QStringLiteral("Amsterdam"),
                     .countryCode = QStringLiteral("NL"),
                     .city = QStringLiteral("Amsterdam"),
                     .country = QStringLiteral("Netherlands")};
}

// A separate copy of the expected document, so that a change in the driver's own text shows up as
// a difference. It contains no single quote and can therefore stand inside a single-quoted
// PowerShell literal as it is.
const QString eapDocument = QString::fromUtf8(
    R"(<EapHostConfig xmlns="http://www.microsoft.com/provisioning/EapHostConfig"><EapMethod><Type xmlns="http://www.microsoft.com/provisioning/EapCommon">26</Type><VendorId xmlns="http://www.microsoft.com/provisioning/EapCommon">0</VendorId><VendorType xmlns="http://www.microsoft.com/provisioning/EapCommon">0</VendorType><AuthorId xmlns="http://www.microsoft.com/provisioning/EapCommon">0</AuthorId></EapMethod><Config xmlns="http://www.microsoft.com/provisioning/EapHostConfig"><Eap xmlns="http://www.microsoft.com/provisioning/BaseEapConnectionPropertiesV1"><Type>26</Type><EapType xmlns="http://www.microsoft.com/provisioning/MsChapV2ConnectionPropertiesV1"><UseWinLogonCredentials>false</UseWinLogonCredentials></EapType></Eap></Config></EapHostConfig>)");

// The address must arrive with its quotes already doubled, since it is pasted in unchanged. The
// expected command stops on errors, but looks the profile up with SilentlyContinue, so a profile
// that does not exist leads to Add-VpnConnection rather than to a failure; an existing one is
// updated.
QString goldenCommand(const QString& quotedAddress)
{
    return QStringLiteral("$ErrorActionPreference='Stop'; $eap = '") + eapDocument +
           QStringLiteral("'; $p = @{ Name='Quindle'; ServerAddress='") + quotedAddress +
           QString::fromUtf8(
               R"('; TunnelType='Ikev2'; AuthenticationMethod='Eap'; EapConfigXmlStream=([xml]$eap); EncryptionLevel='Required'; RememberCredential=$true; SplitTunneling=$false }; if (Get-VpnConnection -Name 'Quindle' -ErrorAction SilentlyContinue) { Set-VpnConnection @p } else { Add-VpnConnection @p -Force })");
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and the
// ending _data. init() and cleanup() surround each of these runs, so rows do not see each other's
// settings or recorded calls.
class Ikev2DriverTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeProgramFolder> fakes;
    // Held by pointer so that a test can drop it and reach the system's own channel instead.
    std::unique_ptr<Host> host;

    void scriptPowershell(const QByteArray& run) { fakes->script(QStringLiteral("powershell.exe"), run); }
    QList<QJsonObject> powershellCalls() const { return fakes->callsOf(QStringLiteral("powershell.exe")); }

private Q_SLOTS:
    void init()
    {
        // Both steps are needed: removing the file clears what is on disk, and unload() drops the
        // copy already read into memory.
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        // Has to precede the password write below, which goes to the default backend.
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        await(PreferencesManager().saveVpnUsername(QStringLiteral("alice")));
        await(SecureCredentialsStore().writeVpnPassword(QStringLiteral("secure-pw")));
        setPlatformProfile(PlatformProfile::Windows);
        fakes = std::make_unique<test::FakeProgramFolder>();
        fakes->installSystemPrograms({QStringLiteral("powershell")});
        host = std::make_unique<Host>();
    }
    void cleanup()
    {
        host.reset();
        fakes.reset();
        // Some tests switch to the Posix profile, and the setting outlives the test unless it is
        // put back.
        setPlatformProfile(nativePlatformProfile());
    }

    // The rows fix the exact spelling: no trimming and no change of case. An error may carry
    // anything after a colon, so "error:x" is an error while "error809" is unknown.
    void parseStatus_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<VpnStatus>("status");
        // Wrapping the text lets one column hold text, a map and a missing value alike.
        const auto text = [](const char* value) { return QVariant(QString::fromLatin1(value)); };
        QTest::newRow("connected") << text("connected") << VpnStatus::connected;
        QTest::newRow("disconnected") << text("disconnected") << VpnStatus::disconnected;
        QTest::newRow("connecting") << text("connecting") << VpnStatus::connecting;
        QTest::newRow("disconnecting") << text("disconnecting") << VpnStatus::disconnecting;
        QTest::newRow("reasserting") << text("reasserting") << VpnStatus::reasserting;
        QTest::newRow("invalid") << text("invalid") << VpnStatus::invalid;
        QTest::newRow("error") << text("error") << VpnStatus::error;
        QTest::newRow("error with code") << text("error:809") << VpnStatus::error;
        QTest::newRow("error with anything after the colon") << text("error:x") << VpnStatus::error;
        QTest::newRow("error without colon") << text("error809") << VpnStatus::unknown;
        QTest::newRow("capital letter") << text("Connected") << VpnStatus::unknown;
        QTest::newRow("padded") << text(" connected") << VpnStatus::unknown;
        QTest::newRow("empty") << text("") << VpnStatus::unknown;
        QTest::newRow("absent") << QVariant() << VpnStatus::unknown;
        QTest::newRow("not text") << QVariant(QVariantMap{{QStringLiteral("state"), 1}}) << VpnStatus::unknown;
    }
    void parseStatus()
    {
        QFETCH(QVariant, value);
        QTEST(VPNManagerWindowsIkev2::_parseStatus(value), "status");
    }

    // Two drivers listen to one host, and both must get all three statuses, the repeated
    // "connected" included. The code in "error:809" does not survive: listeners see a plain error
    // status.
    void hostEventsReachEveryDriverLaterAndUnfiltered()
    {
        VPNManagerWindowsIkev2 first;
        VPNManagerWindowsIkev2 second;
        QSignalSpy firstStatus(&first, &VPNManager::vpnStatus);
        QSignalSpy secondStatus(&second, &VPNManager::vpnStatus);
        QSignalSpy log(&first, &VPNManager::vpnLog);

        host->emitStatus(QStringLiteral("connected"));
        host->emitStatus(QStringLiteral("connected"));
        host->emitStatus(QStringLiteral("error:809"));
        host->emitLog(QStringLiteral("Dialling Quindle"));
        // Nothing may arrive during the emit call itself. Delivery waits for the event loop, which
        // the QTRY checks below let run.
        QCOMPARE(firstStatus.size() + secondStatus.size() + log.size(), 0);

        QTRY_COMPARE(firstStatus.size(), 3);
        QTRY_COMPARE(secondStatus.size(), 3);
        for (const QSignalSpy* spy : {&firstStatus, &secondStatus}) {
            QCOMPARE(spy->at(0).first().value<VpnStatus>(), VpnStatus::connected);
            QCOMPARE(spy->at(1).first().value<VpnStatus>(), VpnStatus::connected);
            QCOMPARE(spy->at(2).first().value<VpnStatus>(), VpnStatus::error);
        }
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.first().first().toString(), QStringLiteral("Dialling Quindle"));
    }

    // The comparison pins the text; reading it as XML then proves that it is well formed and that
    // each element sits in the intended namespace.
    void eapDocumentIsTheMsChapV2HostConfig()
    {
        const QString document = VPNManagerWindowsIkev2::eapConfiguration();
        QCOMPARE(document, eapDocument);
        // Line breaks or a blank between elements would change the text that goes into the
        // one-line command.
        QVERIFY(!document.contains(QLatin1Char('\n')) && !document.contains(QStringLiteral("> <")));
        QStringList elements;
        QXmlStreamReader reader(document);
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement)
                elements << reader.namespaceUri().toString().section(u'/', -1) + QLatin1Char(':') +
                                reader.name().toString();
        // The loop also ends on a parse error, because atEnd() is true then as well, so the error
        // has to be checked separately.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(elements, (QStringList{
                               QStringLiteral("EapHostConfig:EapHostConfig"),
                               QStringLiteral("EapHostConfig:EapMethod"),
                               QStringLiteral("EapCommon:Type"),
                               QStringLiteral("EapCommon:VendorId"),
                               QStringLiteral("EapCommon:VendorType"),
                               QStringLiteral("EapCommon:AuthorId"),
                               QStringLiteral("EapHostConfig:Config"),
                               QStringLiteral("BaseEapConnectionPropertiesV1:Eap"),
                               QStringLiteral("BaseEapConnectionPropertiesV1:Type"),
                               QStringLiteral("MsChapV2ConnectionPropertiesV1:EapType"),
                               QStringLiteral("MsChapV2ConnectionPropertiesV1:UseWinLogonCredentials"),
                           }));
    }

    // Inside a single-quoted PowerShell string a doubled quote stands for one quote character and
    // does not end the string.
    void profileCommandKeepsTheAddressOneLiteral_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "nl1.quindle.test"
                               << "nl1.quindle.test";
        QTest::newRow("single quote") << "nl1.o'hara.test"
                                      << "nl1.o''hara.test";
        // Both quotes are doubled, so the Remove-Item text remains part of the address and does
        // not become a command of its own.
        QTest::newRow("breaking out") << "x'; Remove-Item C:\\ -Recurse; '"
                                      << "x''; Remove-Item C:\\ -Recurse; ''";
        // PowerShell ends single-quoted strings at the typographic quotes too.
        QTest::newRow("typographic quotes")
            << QString::fromUtf8("a\u2019b\u2018c\u201Ad\u201Be")
            << QString::fromUtf8("a\u2019\u2019b\u2018\u2018c\u201A\u201Ad\u201B\u201Be");
    }
    void profileCommandKeepsTheAddressOneLiteral()
    {
        QFETCH(QString, address);
        QFETCH(QString, quoted);
        QCOMPARE(VPNManagerWindowsIkev2::_profileCommand(address), goldenCommand(quoted));
    }

    // The whole path of a start that succeeds: trim the address, run PowerShell once, then dial
    // once through the host.
    void startProvisionsProfileThenDials()
    {
        // Turned on so that the true in the dial arguments can only come from the saved
        // preference.
        await(PreferencesManager().saveKillSwitch(true));
        VPNManagerWindowsIkev2 driver;
        QSignalSpy statuses(&driver, &VPNManager::vpnStatus);

        // The blanks and the tab around the address must be gone from the command, and the
        // apostrophe doubled.
        await(driver.startVPN(serverAt(QStringLiteral("  nl1.o'hara.test \t"))));

        const QList<QJsonObject> runs = powershellCalls();
        QCOMPARE(runs.size(), 1);
        // The command is passed as a single argument after -Command. The two switches before it
        // keep the user's profile scripts from running and PowerShell from waiting for input.
        QCOMPARE(runs.first().value(QLatin1String("args")).toArray().toVariantList(),
                 (QVariantList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                               QStringLiteral("-Command"), goldenCommand(QStringLiteral("nl1.o''hara.test"))}));
        QCOMPARE(QDir(runs.first().value(QLatin1String("cwd")).toString()), QDir::current());
        QCOMPARE(host->calls.size(), 1);
        QCOMPARE(host->calls.first().method, QStringLiteral("startVpn"));
        // The host is given the profile's name rather than the domain, so the name here must match
        // the one in the command. The server's IP address travels separately as serverIp.
        QCOMPARE(host->calls.first().arguments,
                 (QVariantMap{{QStringLiteral("name"), QStringLiteral("Quindle")},
                              {QStringLiteral("username"), QStringLiteral("alice")},
                              {QStringLiteral("password"), QStringLiteral("secure-pw")},
                              {QStringLiteral("killSwitch"), true},
                              {QStringLiteral("allowLan"), true},
                              {QStringLiteral("serverIp"), QStringLiteral("192.0.2.10")}}));
        // Gives any queued status a chance to arrive before the check that there is none.
        QCoreApplication::processEvents();
        QCOMPARE(statuses.size(), 0); // the host's stream reports the rest
    }

    // A non-empty plain copy in the preferences wins over the secure store. An empty one counts as
    // absent, so the password saved by init() is used.
    void passwordSource_data()
    {
        QTest::addColumn<QVariant>("plainCopy"); // the "password" preference; null: absent
        QTest::addColumn<QString>("dialled");
        QTest::newRow("plain copy preferred") << QVariant(QStringLiteral("plain-pw")) << "plain-pw";
        QTest::newRow("empty plain copy") << QVariant(QString()) << "secure-pw";
        QTest::newRow("no plain copy") << QVariant() << "secure-pw";
    }
    void passwordSource()
    {
        QFETCH(QVariant, plainCopy);
        // A QVariant holding an empty string is not itself null, so the "empty plain copy" row
        // does write an empty value; only the row without a value skips the write.
        if (!plainCopy.isNull())
            PreferenceStore::instance().write(prefs::password, plainCopy.toString());
        VPNManagerWindowsIkev2 driver;
        await(driver.startVPN(serverAt(QStringLiteral("nl1.quindle.test"))));
        QTEST(host->calls.first().arguments.value(QStringLiteral("password")).toString(), "dialled");
    }

    // The rows follow the order of a start: credentials and address are checked before PowerShell
    // runs, the profile is made next, and the host is asked last. powershellRuns and dialled
    // record where each row must stop.
    void startFailures_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("securePassword");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QByteArray>("powershell");
        QTest::addColumn<QStringList>("refusal"); // code, message
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("powershellRuns");
        QTest::addColumn<bool>("dialled");
        const QString ok = QStringLiteral("nl1.quindle.test");
        const QByteArray fine = R"({"steps": []})";
        const QString missing = QStringLiteral("Failed to start VPN: Missing username or password");
        QTest::newRow("no password") << "alice" << false << ok << fine << QStringList() << missing << 0 << false;
        QTest::newRow("no user name") << "" << true << ok << fine << QStringList() << missing << 0 << false;
        // The address is trimmed before it is checked, so one made of blanks counts as missing.
        QTest::newRow("blank address") << "alice" << true << " \t" << fine << QStringList()
                                       << "Failed to start VPN: server is missing an address" << 0 << false;
        // The message carries standard output first and the error text after it, without the
        // "Failed to start VPN" wording used for the other refusals.
        QTest::newRow("profile refused")
            << "alice" << true << ok
            << QByteArray(
                   R"({"steps": [{"out": "Access is denied."}, {"err": "Add-VpnConnection : failed"}, {"exit": 1}]})")
            << QStringList() << "could not create the VPN profile: Access is denied.\n Add-VpnConnection : failed" << 1
            << false;
        // With no output the message ends right after the colon; the exit code 5 is not mentioned.
        QTest::newRow("profile refused silently")
            << "alice" << true << ok << QByteArray(R"({"steps": [{"exit": 5}]})") << QStringList()
            << "could not create the VPN profile: " << 1 << false;
        QTest::newRow("host refuses with a message")
            << "alice" << true << ok << fine
            << QStringList{QStringLiteral("E_FAIL"), QStringLiteral("Peer unreachable")}
            << "Failed to start VPN: Peer unreachable" << 1 << true;
        // Without a message the host's code takes its place, so the user still sees "809".
        QTest::newRow("host refuses with a code only")
            << "alice" << true << ok << fine << QStringList{QStringLiteral("809"), QString()}
            << "Failed to start VPN: 809" << 1 << true;
    }
    void startFailures()
    {
        QFETCH(QString, username);
        QFETCH(bool, securePassword);
        QFETCH(QString, domain);
        QFETCH(QByteArray, powershell);
        QFETCH(QStringList, refusal);
        QFETCH(int, powershellRuns);
        QFETCH(bool, dialled);
        // Replaces the name saved by init(); the empty name of one row counts as missing.
        await(PreferencesManager().saveVpnUsername(username));
        // Writing an empty password is how a row asks for none, since init() has already stored
        // one.
        if (!securePassword)
            await(SecureCredentialsStore().writeVpnPassword(QString()));
        scriptPowershell(powershell);
        if (!refusal.isEmpty())
            host->answers[QStringLiteral("startVpn")].refusal = std::pair(refusal[0], refusal[1]);
        VPNManagerWindowsIkev2 driver;

        const std::exception_ptr failure = test::failureOf(driver.startVPN(serverAt(domain)));

        QTEST(messageOf(failure), "message");
        QCOMPARE(powershellCalls().size(), powershellRuns);
        // A refused dial still counts as a call, because the host records what it was asked before
        // the outcome matters.
        QCOMPARE(host->calls.size(), dialled ? 1 : 0);
    }

    // A store that cannot be read fails the start the way every driver words it, and nothing is dialled.
    void unreadableStoreFailsTheStart_data()
    {
        // The text selects what is damaged and when. The kill switch setting is read only after
        // PowerShell has finished, hence the single run in the last row.
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<int>("powershellRuns");
        QTest::newRow("secure store") << "secure store" << 0;
        QTest::newRow("settings, read for the credentials") << "settings" << 0;
        QTest::newRow("settings, read for the kill switch") << "settings after the profile" << 1;
    }
    void unreadableStoreFailsTheStart()
    {
        QFETCH(QString, unreadable);
        QFETCH(int, powershellRuns);
        // The closing brace is missing, so the document cannot be parsed.
        const QByteArray damaged = R"({"username": "alice")";
        // Unloading after the write forces the next read to go to the damaged file instead of the
        // copy in memory. A failed check in here leaves only the lambda, not the test.
        const auto damageSettings = [&damaged] {
            QFile file(PreferenceStore::instance().filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(damaged), damaged.size());
            file.close();
            PreferenceStore::instance().unload();
        };
        QString reason;
        if (unreadable == u"secure store") {
            // Replaces the backend from init() with one that reports a failure.
            auto secrets = std::make_shared<MemorySecretBackend>();
            secrets->failure = QStringLiteral("The keyring is locked");
            setDefaultSecretBackend(secrets);
            // The store's failure in the words every store failure is told in.
            reason = SecureStoreFailure(*secrets->failure).message();
        } else {
            // The expected reason comes from parsing the same text under the same path, so the
            // test does not repeat the parser's wording.
            try {
                PreferenceDocument::parse(damaged, PreferenceStore::instance().filePath());
            } catch (const Failure& failure) {
                reason = failure.message();
            }
            QVERIFY(!reason.isEmpty());
        }
        if (unreadable == u"settings")
            damageSettings();
        // The pause keeps PowerShell running long enough for the settings to be damaged between
        // its start and the read that follows it.
        scriptPowershell(R"({"steps": [{"sleep": 200}]})");
        VPNManagerWindowsIkev2 driver;

        // The start is tracked instead of awaited because one row has to act while it is still
        // under way.
        auto tracked = std::make_shared<test::Tracked>();
        test::track(driver.startVPN(serverAt(QStringLiteral("nl1.quindle.test"))), tracked);
        if (unreadable == u"settings after the profile") {
            // The recorded call shows that the credentials were already read; damaging the file
            // earlier would test the row before this one.
            QTRY_COMPARE(powershellCalls().size(), 1);
            damageSettings();
        }
        QTRY_VERIFY(tracked->done);

        QVERIFY(tracked->failure);
        // Both kinds of store failure get the same prefix, followed by the store's own reason.
        QCOMPARE(messageOf(tracked->failure), QStringLiteral("Failed to start VPN: ") + reason);
        QCOMPARE(powershellCalls().size(), powershellRuns);
        QCOMPARE(host->calls.size(), 0);
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
    }

    void profileTimesOut()
    {
        // Twenty seconds is far beyond the 200 ms limit, so a prompt failure can only come from
        // the limit.
        scriptPowershell(R"({"steps": [{"sleep": 20000}]})");
        VPNManagerWindowsIkev2 driver({.profileLimit = 200ms});

        const QString message =
            messageOf(test::failureOf(driver.startVPN(serverAt(QStringLiteral("nl1.quindle.test")))));

        // Only the beginning is compared, which leaves the details after the exception's name
        // open.
        QVERIFY2(message.startsWith(QStringLiteral("could not create the VPN profile: TimeoutException: ")),
                 qPrintable(message));
        QCOMPARE(host->calls.size(), 0);
    }

    // Covers the driver on a system whose own channel offers no IKEv2: start and stop fail with
    // the reason, while restoring and the kill switch calls finish quietly.
    void withoutWindowsTheHostSaysIkev2IsUnavailable()
    {
#if defined(Q_OS_WIN)
        QSKIP("The system's own channel is Windows' here, which makes no profile: PowerShell does");
#endif
        setPlatformProfile(PlatformProfile::Posix);
        // From here on calls go to the system's own channel, and the host must not be used again
        // in this test.
        host.reset(); // this system's own channel
        VPNManagerWindowsIkev2 driver;
        QSignalSpy statuses(&driver, &VPNManager::vpnStatus);
        QSignalSpy log(&driver, &VPNManager::vpnLog);

        const QString message =
            messageOf(test::failureOf(driver.startVPN(serverAt(QStringLiteral("nl1.quindle.test")))));

        QCOMPARE(message, QStringLiteral("Failed to start VPN: IKEv2 is not available on this system"));
        QCOMPARE(powershellCalls().size(), 0);
        QCOMPARE(messageOf(test::failureOf(driver.stopVPN())),
                 QStringLiteral("Failed to stop VPN: IKEv2 is not available on this system"));
        // Not being able to restore is an answer, not a failure: the call returns false.
        QCOMPARE(await(VPNManagerWindowsIkev2::restoreConnection(true, QStringLiteral("192.0.2.10"))), false);
        await(VPNManagerWindowsIkev2::enableKillSwitch(QStringLiteral("192.0.2.10")));
        await(VPNManagerWindowsIkev2::disableKillSwitch());
        QCoreApplication::processEvents();
        QCOMPARE(statuses.size() + log.size(), 0);
        // Asked directly, the channel gives the bare reason; the words in front of it in the
        // checks above are added by the driver.
        QCOMPARE(messageOf(test::failureOf(nativeVpnChannel().invokeMethod(QStringLiteral("anything")))),
                 UnavailableNativeVpnChannel::reason());
    }

    // Where the native component keeps the connection itself (strongSwan), the driver hands it the
    // trimmed address before the dial instead of running PowerShell.
    void withoutWindowsTheNativeComponentIsProvisioned_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("failure");
        // An empty code stands for a host that accepts, and an empty failure for a start that
        // succeeds.
        QTest::newRow("accepted") << QString() << QString() << QString();
        // The code decides the wording. UNAVAILABLE is told as a failed start, while a refusal
        // such as 902 is told as a profile that could not be created.
        QTest::newRow("IKEv2 unavailable")
            << QStringLiteral("UNAVAILABLE") << QStringLiteral("IKEv2 is not available on this system")
            << QStringLiteral("Failed to start VPN: IKEv2 is not available on this system");
        QTest::newRow("refused") << QStringLiteral("902") << QStringLiteral("strongSwan: no such file")
                                 << QStringLiteral("could not create the VPN profile: strongSwan: no such file");
    }
    void withoutWindowsTheNativeComponentIsProvisioned()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, failure);
        setPlatformProfile(PlatformProfile::Posix);
        // Refuses only the provisioning, so the dial would still be accepted if the driver went on
        // to it by mistake.
        if (!code.isEmpty())
            host->answers.insert(QStringLiteral("provisionProfile"), {.refusal = std::make_pair(code, message)});
        VPNManagerWindowsIkev2 driver;

        auto tracked = std::make_shared<test::Tracked>();
        test::track(driver.startVPN(serverAt(QStringLiteral("  nl1.quindle.test "))), tracked);
        QTRY_VERIFY(tracked->done);

        QCOMPARE(powershellCalls().size(), 0);
        const QList<Host::Call> provisioned = host->callsOf(QStringLiteral("provisionProfile"));
        QCOMPARE(provisioned.size(), 1);
        // The address is sent trimmed but without any quoting, since no PowerShell command is
        // built here.
        QCOMPARE(provisioned.first().arguments,
                 (QVariantMap{{QStringLiteral("name"), QStringLiteral("Quindle")},
                              {QStringLiteral("serverAddress"), QStringLiteral("nl1.quindle.test")}}));
        if (failure.isEmpty()) {
            QVERIFY(!tracked->failure);
            // Two calls in this order: provisionProfile, then startVpn.
            QCOMPARE(host->calls.size(), 2);
            QCOMPARE(host->calls.last().method, QStringLiteral("startVpn"));
        } else {
            QVERIFY(tracked->failure);
            QCOMPARE(messageOf(tracked->failure), failure);
            // The refused provisioning is the only call, so no dial followed.
            QCOMPARE(host->calls.size(), 1);
        }
    }

    // A stop, or the driver going with a transport switch, while the profile is being written: the
    // start that finishes afterwards dials nothing.
    void startOvertakenWhileProvisioningDialsNothing_data()
    {
        QTest::addColumn<bool>("driverGoes");
        QTest::newRow("stopped") << false;
        QTest::newRow("driver gone") << true;
    }
    // The test overtakes the start at its slowest point, while PowerShell is still sleeping, and
    // then expects it to end without a failure and without a dial.
    void startOvertakenWhileProvisioningDialsNothing()
    {
        QFETCH(bool, driverGoes);
        scriptPowershell(R"({"steps": [{"sleep": 300}]})");
        // The short wait lets the stop finish soon, as the host sends no status here that would
        // end it.
        auto driver = std::make_unique<VPNManagerWindowsIkev2>(Ikev2Timings{.stopWait = 50ms});
        auto tracked = std::make_shared<test::Tracked>();
        test::track(driver->startVPN(serverAt(QStringLiteral("nl1.quindle.test"))), tracked);
        // Overtaking must not begin before PowerShell has been started, or the test would not
        // cover the provisioning step.
        QTRY_COMPARE(powershellCalls().size(), 1);
        if (driverGoes)
            driver.reset();
        else
            test::track(driver->stopVPN(), std::make_shared<test::Tracked>());
        QTRY_VERIFY(tracked->done);
        // Being overtaken is not an error for the caller: the start just completes.
        QVERIFY(!tracked->failure);
        // A dial of the overtaken start would follow within a turn or two; none may come.
        QTest::qWait(50);
        // The calls are searched rather than counted, because in the "stopped" row the host may
        // rightly have received a stopVpn.
        for (const auto& call : host->calls)
            QVERIFY(call.method != QLatin1String("startVpn"));
    }

    // Only "disconnected" or an error ends the wait. "Disconnected" with a capital is among the
    // others because statuses are matched exactly.
    void stop_data()
    {
        QTest::addColumn<QStringList>("events"); // reported once the host has answered the stop
        QTest::addColumn<bool>("endsTheWait");
        QTest::newRow("disconnected") << QStringList{QStringLiteral("disconnecting"), QStringLiteral("disconnected")}
                                      << true;
        QTest::newRow("error with code") << QStringList{QStringLiteral("error:809")} << true;
        QTest::newRow("other statuses") << QStringList{QStringLiteral("disconnecting"), QStringLiteral("connected"),
                                                       QStringLiteral("Disconnected"), QStringLiteral("reasserting"),
                                                       QStringLiteral("invalid")}
                                        << false;
    }
    void stop()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, endsTheWait);
        // The limit is longer than the QTRY checks wait, so a finished stop must be due to an
        // event and not to the time running out.
        VPNManagerWindowsIkev2 driver({.stopWait = 60s});
        auto tracked = std::make_shared<test::Tracked>();
        test::track(driver.stopVPN(), tracked);
        // Events are sent only once the host has answered, which is when the driver is left
        // waiting for a status.
        QTRY_COMPARE(host->answered, QStringList{QStringLiteral("stopVpn")});
        QCOMPARE(host->calls.first().arguments, QVariantMap());

        for (const QString& event : events)
            host->emitStatus(event);
        // Delivers the queued statuses first; without this the check that the stop is still
        // waiting would pass before the driver had seen them. A final "disconnected" then shows
        // that it was still listening.
        if (!endsTheWait) {
            QCoreApplication::processEvents();
            QVERIFY(!tracked->done);
            host->emitStatus(QStringLiteral("disconnected"));
        }
        QTRY_VERIFY(tracked->done);
        QVERIFY(!tracked->failure);
    }

    // With no status at all, the stop ends after 100 ms and counts as a success.
    void stopWithoutNewsEndsAtTheLimit()
    {
        VPNManagerWindowsIkev2 driver({.stopWait = 100ms});
        auto tracked = std::make_shared<test::Tracked>();
        test::track(driver.stopVPN(), tracked);
        QTRY_VERIFY(tracked->done);
        QCOMPARE(host->answered.size(), 1);
        QVERIFY(!tracked->failure);
    }

    // A refusal from the host, unlike a missing status, makes the stop fail with the host's
    // message.
    void stopRefused()
    {
        host->answers[QStringLiteral("stopVpn")].refusal =
            std::pair(QStringLiteral("E"), QStringLiteral("Not connected"));
        VPNManagerWindowsIkev2 driver;
        QCOMPARE(messageOf(test::failureOf(driver.stopVPN())), QStringLiteral("Failed to stop VPN: Not connected"));
    }

    // These calls are static and need no driver object. allowLan is sent as true although the
    // caller does not pass it.
    void processWideCalls_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QVariantMap>("sent");
        QTest::addColumn<bool>("restored");
        const QVariantMap restore{{QStringLiteral("killSwitch"), true},
                                  {QStringLiteral("serverIp"), QStringLiteral("192.0.2.10")},
                                  {QStringLiteral("allowLan"), true}};
        const QVariantMap enable{{QStringLiteral("serverIp"), QStringLiteral("192.0.2.10")},
                                 {QStringLiteral("allowLan"), true}};
        QTest::newRow("restore: true") << "restoreConnection" << QVariant(true) << false << restore << true;
        QTest::newRow("restore: false") << "restoreConnection" << QVariant(false) << false << restore << false;
        // QVariant would convert this text, and the number 1 below, to true. Expecting false means
        // that the answer has to be a real bool.
        QTest::newRow("restore: the text true")
            << "restoreConnection" << QVariant(QStringLiteral("true")) << false << restore << false;
        QTest::newRow("restore: the number 1") << "restoreConnection" << QVariant(1) << false << restore << false;
        QTest::newRow("restore: no answer") << "restoreConnection" << QVariant() << false << restore << false;
        // The refusal outweighs the answer given with it, and the caller sees false rather than a
        // failure.
        QTest::newRow("restore: refused") << "restoreConnection" << QVariant(true) << true << restore << false;
        QTest::newRow("enable") << "enableKillSwitch" << QVariant() << false << enable << false;
        QTest::newRow("enable: refused") << "enableKillSwitch" << QVariant() << true << enable << false;
        QTest::newRow("disable") << "disableKillSwitch" << QVariant() << false << QVariantMap() << false;
        QTest::newRow("disable: refused") << "disableKillSwitch" << QVariant() << true << QVariantMap() << false;
    }
    void processWideCalls()
    {
        QFETCH(QString, operation);
        QFETCH(QVariant, answer);
        QFETCH(bool, refused);
        QFETCH(bool, restored);
        // Each row sets both the answer and an optional refusal under the operation's name, which
        // is also the name of the host method checked below.
        host->answers[operation] = {
            answer, refused ? std::optional(std::pair(QStringLiteral("E"), QStringLiteral("no"))) : std::nullopt};
        const QString ip = QStringLiteral("192.0.2.10");
        if (operation == u"restoreConnection")
            QCOMPARE(await(VPNManagerWindowsIkev2::restoreConnection(true, ip)), restored);
        else if (operation == u"enableKillSwitch")
            await(VPNManagerWindowsIkev2::enableKillSwitch(ip)); // never fails
        else
            await(VPNManagerWindowsIkev2::disableKillSwitch());
        // One request per operation, also when it is refused: nothing is retried.
        QCOMPARE(host->calls.size(), 1);
        QCOMPARE(host->calls.first().method, operation);
        QTEST(host->calls.first().arguments, "sent");
    }
};

// Creates a QCoreApplication without any GUI, which supplies the event loop that the queued
// signals and the QTRY checks rely on.
QTEST_GUILESS_MAIN(Ikev2DriverTest)
#include "tst_ikev2driver.moc"
