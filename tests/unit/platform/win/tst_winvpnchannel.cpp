// The client's own native VPN channel on Windows, over the real component and the system's Remote
// Access and filtering-platform functions, driven as the IKEv2 driver drives it. Under Wine those
// functions fail (there is no phonebook entry to dial, the filter engine supports no transaction):
// what is checked is that every such failure comes back as an answer the user can read, promptly,
// and leaves the channel as usable as before.

#include "TestSupport.h"

#include "platform/NativeVpnChannel.h"
#include "platform/NativeVpnReport.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "storage/SecureCredentialsStore.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

const QString serverIp = QStringLiteral("198.18.0.7");

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The arguments the IKEv2 driver's start sends.
QVariantMap startArguments(bool killSwitch)
{
    return {{QStringLiteral("name"), QStringLiteral("Quindle")},
            {QStringLiteral("username"), QStringLiteral("alice")},
            {QStringLiteral("password"), QStringLiteral("secret")},
            {QStringLiteral("killSwitch"), killSwitch},
            {QStringLiteral("allowLan"), true},
            {QStringLiteral("serverIp"), serverIp}};
}

// The refusal a call ends with; a call that is answered instead fails the test.
NativeVpnFailure refusalOf(const QString& method, const QVariantMap& arguments)
{
    try {
        const QVariant answer = test::await(nativeVpnChannel().invokeMethod(method, arguments), 20s);
        qWarning() << method << "was answered" << answer;
    } catch (const NativeVpnFailure& refused) {
        return refused;
    }
    return NativeVpnFailure(QString(), QString());
}

bool isDecimal(const QString& code)
{
    bool isNumber = false;
    return code.toUInt(&isNumber) > 0 && isNumber;
}

} // namespace

class WinVpnChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The driver reads the user's credentials and kill-switch choice; they stay in the test's
        // own folders.
        QStandardPaths::setTestModeEnabled(true);
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        test::await(PreferencesManager().saveVpnUsername(QStringLiteral("alice")));
        test::await(SecureCredentialsStore().writeVpnPassword(QStringLiteral("secret")));
    }
    void cleanupTestCase()
    {
        QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                          .filePath(QStringLiteral("preferences.json")));
    }
    void init()
    {
        _statuses.clear();
        _logs.clear();
        connect(&nativeVpnChannel(), &NativeVpnChannel::statusEvent, this,
                [this](const QVariant& value) { _statuses << value.toString(); });
        connect(&nativeVpnChannel(), &NativeVpnChannel::logEvent, this,
                [this](const QVariant& value) { _logs << value.toString(); });
    }
    // Whatever a case's calls still have on the way arrives before the next case listens.
    void cleanup()
    {
        waitForEarlierEvents();
        disconnect(&nativeVpnChannel(), nullptr, this, nullptr);
    }

    void refusedStartReachesTheUser_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::newRow("dial refused") << false;
        QTest::newRow("kill switch refused before the dial") << true;
    }
    // The system's refusal is the start's failure, in one line with its code; nothing claims a
    // connection under way, and the driver shows the same words behind its own.
    void refusedStartReachesTheUser()
    {
        QFETCH(bool, killSwitch);
        const NativeVpnFailure refused = refusalOf(QStringLiteral("startVpn"), startArguments(killSwitch));
        const QString code = refused.code();
        const QString message = refused.message();
        QVERIFY2(isDecimal(code), qPrintable(code));
        QVERIFY(!message.contains(QLatin1Char('\n')));
        waitForEarlierEvents();
        if (QTest::currentTestFailed())
            return;
        if (killSwitch) {
            // Refused before dialling: a user who asked for the kill switch is not connected without it.
            const QString prefix = text(nativevpn::problems::killSwitchNotOn) + QStringLiteral(": ");
            const QString suffix = QStringLiteral(" (error %1)").arg(code);
            QVERIFY2(message.startsWith(prefix) && message.endsWith(suffix) &&
                         message.size() > prefix.size() + suffix.size(),
                     qPrintable(message));
            QCOMPARE(_logs, QStringList{text(nativevpn::warning(message.toStdString()))});
        } else {
            // Wine words no Remote Access code, so the component's own wording is what the user reads.
            QCOMPARE(message, QStringLiteral("Connection failed (error %1)").arg(code));
            QCOMPARE(_logs, QStringList());
        }
        QCOMPARE(_statuses, QStringList());

        // Through the driver, with the same choice read from the preferences: its PowerShell step
        // passes under Wine, and the host's words reach the user behind the driver's.
        test::await(PreferencesManager().saveKillSwitch(killSwitch));
        VPNManagerWindowsIkev2 driver;
        const VpnServer server{.domain = QStringLiteral("vpn.example.test"), .ip = serverIp};
        const std::exception_ptr failure = test::failureOf(driver.startVPN(server), 60s);
        QCOMPARE(test::messageOf(failure), QStringLiteral("Failed to start VPN: ") + message);
    }

    // A stop answers, then the stream says the tunnel is down: the driver's wait ends on that report,
    // long before its own limit.
    void stopReportsTheTunnelDown()
    {
        VPNManagerWindowsIkev2 driver(Ikev2Timings{.stopWait = 10min});
        QList<VpnStatus> seen;
        connect(&driver, &VPNManager::vpnStatus, this, [&seen](VpnStatus status) { seen << status; });
        test::await(driver.stopVPN(), 20s);
        QTRY_COMPARE(_statuses, (QStringList{QStringLiteral("disconnecting"), QStringLiteral("disconnected")}));
        QTRY_COMPARE(_logs, (QStringList{text(nativevpn::lines::disconnecting), text(nativevpn::lines::disconnected)}));
        QTRY_VERIFY(seen.contains(VpnStatus::disconnected));
    }

    void restoreFindsNoConnection_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::newRow("kill switch off") << false;
        QTest::newRow("kill switch on") << true;
    }
    // No "Quindle" connection under Wine: a plain no, and nothing reported.
    void restoreFindsNoConnection()
    {
        QFETCH(bool, killSwitch);
        QCOMPARE(test::await(VPNManagerWindowsIkev2::restoreConnection(killSwitch, serverIp), 20s), false);
        waitForEarlierEvents();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(_statuses, QStringList());
        QCOMPARE(_logs, QStringList());
    }

    // The settings screen's kill-switch calls end without failing it; the refusal to turn it on is
    // in the log for the user, and turning off a switch that was never on does nothing.
    void killSwitchCallsNeverFailTheirCaller()
    {
        test::await(VPNManagerWindowsIkev2::enableKillSwitch(serverIp), 20s);
        waitForEarlierEvents();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(_logs.size(), 1);
        QVERIFY2(_logs.first().startsWith(text(nativevpn::warning(nativevpn::problems::killSwitchNotOn))),
                 qPrintable(_logs.first()));
        test::await(VPNManagerWindowsIkev2::disableKillSwitch(), 20s);
        waitForEarlierEvents();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(_logs.size(), 1);
        QCOMPARE(_statuses, QStringList());
    }

private:
    // The events arrive on their own, not in step with the answers. The component works through the
    // calls in order and its events keep that order, so once a stop's last event (its status
    // "disconnected") has come, every event of the calls before it has too; the stop's own events
    // are then taken off again.
    void waitForEarlierEvents()
    {
        const QString down = QStringLiteral("disconnected");
        const qsizetype before = _statuses.count(down);
        test::await(nativeVpnChannel().invokeMethod(QStringLiteral("stopVpn")), 20s);
        QTRY_COMPARE(_statuses.count(down), before + 1);
        QCOMPARE(_statuses.mid(_statuses.size() - 2), (QStringList{QStringLiteral("disconnecting"), down}));
        QCOMPARE(_logs.mid(_logs.size() - 2),
                 (QStringList{text(nativevpn::lines::disconnecting), text(nativevpn::lines::disconnected)}));
        _statuses.resize(_statuses.size() - 2);
        _logs.resize(_logs.size() - 2);
    }

    QStringList _statuses;
    QStringList _logs;
};

QTEST_GUILESS_MAIN(WinVpnChannelTest)
#include "tst_winvpnchannel.moc"
