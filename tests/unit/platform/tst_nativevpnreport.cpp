/*
 * Checks the two texts made from a dial event: a short status word for programs and a line for
 * people. Dial states go through statusFor() and progressLine(); error codes go through
 * errorStatus() for the status, and through withReason() and then warning() for the line. Both
 * tests are table-driven and call the functions directly, so no connection or system lookup takes
 * part.
 */
#include "platform/NativeVpnReport.h"

#include <QTest>

using namespace quindle::nativevpn;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

class NativeVpnReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyDialState_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");

        const QString connecting = QStringLiteral("connecting");
        // These states share the status "connecting", so a row holds just the name, the state and
        // the line. An empty line means that the state is not announced, which holds for all but
        // three of them.
        const struct {
            const char* name;
            DialState state;
            QString line;
        } progress[] = {
            {"open port", DialState::openPort, {}},
            {"port opened", DialState::portOpened, {}},
            {"connect device", DialState::connectDevice, QStringLiteral("• Contacting the server…")},
            {"device connected", DialState::deviceConnected, {}},
            {"all devices connected", DialState::allDevicesConnected, {}},
            {"authenticate", DialState::authenticate, QStringLiteral("• Signing in…")},
            {"auth notify", DialState::authNotify, {}},
            {"auth retry", DialState::authRetry, {}},
            {"auth callback", DialState::authCallback, {}},
            {"auth change password", DialState::authChangePassword, {}},
            {"auth project", DialState::authProject, {}},
            {"auth link speed", DialState::authLinkSpeed, {}},
            {"auth ack", DialState::authAck, {}},
            {"re-authenticate", DialState::reAuthenticate, {}},
            {"authenticated", DialState::authenticated, {}},
            {"prepare for callback", DialState::prepareForCallback, {}},
            {"wait for modem reset", DialState::waitForModemReset, {}},
            {"wait for callback", DialState::waitForCallback, {}},
            {"projected", DialState::projected, QStringLiteral("• Setting up the tunnel…")},
            {"start authentication", DialState::startAuthentication, {}},
            {"callback complete", DialState::callbackComplete, {}},
            {"logon network", DialState::logonNetwork, {}},
            {"sub-entry connected", DialState::subEntryConnected, {}},
            {"sub-entry disconnected", DialState::subEntryDisconnected, {}},
            {"apply settings", DialState::applySettings, {}},
            {"a state the system adds later", DialState(25), {}},
        };
        // The state travels as uint, since the enumeration is not registered with Qt's type
        // system; the test casts it back.
        for (const auto& row : progress)
            QTest::newRow(row.name) << uint(row.state) << connecting << row.line;

        // A paused dial waits for a person; nobody is there, so it ends as the system's "interaction
        // needed" error.
        const QString paused = QStringLiteral("error:703");
        QTest::newRow("interactive") << uint(DialState::interactive) << paused << QString();
        QTest::newRow("retry authentication") << uint(DialState::retryAuthentication) << paused << QString();
        QTest::newRow("callback set by caller") << uint(DialState::callbackSetByCaller) << paused << QString();
        QTest::newRow("password expired") << uint(DialState::passwordExpired) << paused << QString();
        QTest::newRow("invoke EAP UI") << uint(DialState::invokeEapUi) << paused << QString();

        // The two end states have a status of their own, and both are announced.
        QTest::newRow("connected") << uint(DialState::connected) << QStringLiteral("connected")
                                   << QStringLiteral("✓ Connected");
        QTest::newRow("disconnected") << uint(DialState::disconnected) << QStringLiteral("disconnected")
                                      << QStringLiteral("• Disconnected");
    }

    void everyDialState()
    {
        QFETCH(uint, state);
        QFETCH(QString, status);
        QFETCH(QString, line);
        QCOMPARE(q(statusFor(DialState(state))), status);
        // An absent line is turned into an empty one, so it can be compared with the empty cells
        // of the table.
        QCOMPARE(q(progressLine(DialState(state)).value_or(std::string())), line);
    }

    void errorCodes_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("problem");
        // Stands for what the system says about the code, passed in as data so that the expected
        // line does not depend on the language of the machine.
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");

        // The line break at the end of the system text is dropped but its full stop is kept, and
        // the code follows in brackets.
        QTest::newRow("wrong password")
            << 691u << QStringLiteral("Connection failed")
            << QStringLiteral("Access was denied because the username and/or password was invalid on the domain.\r\n")
            << QStringLiteral("error:691")
            << QStringLiteral("⚠ Connection failed: Access was denied because the username and/or password was "
                              "invalid on the domain. (error 691)");
        // Spaces at the start go as well, and the line break in the middle becomes a single space,
        // so the result is always one line.
        QTest::newRow("server unreachable, message over lines")
            << 809u << QStringLiteral("Connection failed")
            << QStringLiteral("  The network connection between your computer and the VPN server could not be "
                              "established\r\nbecause the remote server is not responding.\r\n")
            << QStringLiteral("error:809")
            << QStringLiteral("⚠ Connection failed: The network connection between your computer and the VPN server "
                              "could not be established because the remote server is not responding. (error 809)");
        // Without a system text the colon goes too, and the code follows the problem directly.
        QTest::newRow("no system text") << 868u << QStringLiteral("Connection failed") << QString()
                                        << QStringLiteral("error:868")
                                        << QStringLiteral("⚠ Connection failed (error 868)");
        // The same number is written in two ways: the status keeps it in decimal, 0x80320009 being
        // 2150760457, while the line for people shows hexadecimal. The smaller codes above, such
        // as 691, are decimal in both.
        QTest::newRow("filter engine code in hexadecimal")
            << 0x80320009u << QStringLiteral("Could not turn on the kill switch")
            << QStringLiteral("An object with the given key already exists.\r\n") << QStringLiteral("error:2150760457")
            << QStringLiteral("⚠ Could not turn on the kill switch: An object with the given key already exists. "
                              "(error 0x80320009)");
        // Code 0 leaves the status as a bare "error" without colon or number, yet the line still
        // states it as error 0.
        QTest::newRow("no code") << 0u << QStringLiteral("Could not disconnect") << QString() << QStringLiteral("error")
                                 << QStringLiteral("⚠ Could not disconnect (error 0)");
    }

    void errorCodes()
    {
        QFETCH(uint, code);
        QFETCH(QString, problem);
        QFETCH(QString, systemText);
        QFETCH(QString, status);
        QFETCH(QString, line);
        QCOMPARE(q(errorStatus(code)), status);
        // The problem, the code and the system text are joined first, and the finished sentence is
        // then marked as a warning; the expected line covers both steps together.
        QCOMPARE(q(warning(withReason(problem.toStdString(), code, systemText.toStdString()))), line);
    }
};

QTEST_GUILESS_MAIN(NativeVpnReportTest)
#include "tst_nativevpnreport.moc"
