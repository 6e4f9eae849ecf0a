/*
 * Drives a NativeVpnSession over a fake dialer and a fake filter engine, and checks both what it
 * says and which filters it leaves installed. Every case builds its own Rig, which is also the
 * session's host: statuses, log lines and answers land in one timeline, so one comparison fixes
 * their order against each other. A case calls the session or feeds it a system report through
 * dialState or connectionEnded, then reads the timeline with take(), which empties it. Reports
 * carry a dial's number, and one for a dial already ended or replaced must change nothing.
 */
#include "NativeVpnFakes.h"
#include "platform/NativeVpnSession.h"

#include <QTest>

using namespace quindle;
using namespace quindle::nativevpn;

namespace {

// dialState takes plain numbers, so the enumerators that several cases share are converted once
// here; those needed in a single data row are converted there.
constexpr std::uint32_t connectDevice = std::uint32_t(DialState::connectDevice);
constexpr std::uint32_t authenticate = std::uint32_t(DialState::authenticate);
constexpr std::uint32_t connected = std::uint32_t(DialState::connected);

// The texts end in "\r\n", yet the expected lines continue straight on with "(error 691)", so the
// session has to trim them. A code missing here, such as 809, yields an empty string and makes the
// session leave out the colon and the wording.
std::string systemText(std::uint32_t code)
{
    switch (code) {
    case 623:
        return "The system could not find the phone book entry for this connection.\r\n";
    case 691:
        return "Access was denied because the username and/or password was invalid on the domain.\r\n";
    case 703:
        return "The connection needs information from you, but the application does not allow user interaction.\r\n";
    default:
        return {};
    }
}

// The session with a scripted system under it, and one timeline of what it said: status and log
// events and its answers, in order.
struct Rig : HostEvents {
    test::FakeDialer dialer;
    test::FakeFilterEngine filters;
    // The session is built from the two fakes, so they are declared above it: they exist before it
    // does and outlive it.
    NativeVpnSession session{dialer, filters, *this, &systemText};
    QStringList timeline;

    void status(const std::string& text) override
    {
        timeline << QStringLiteral("status ") + QString::fromStdString(text);
    }
    void log(const std::string& line) override { timeline << QStringLiteral("log ") + QString::fromStdString(line); }

    // The callback writes to this Rig's timeline, so it must not outlive the Rig. A refusal is
    // looked for first, then a true or false value; an answer with neither, as a start or a stop
    // gives, becomes plain "answered".
    Reply reply()
    {
        return [this](Answer answer) {
            if (answer.refused)
                timeline << QStringLiteral("refused %1: %2")
                                .arg(QString::fromStdString(answer.code), QString::fromStdString(answer.message));
            else if (answer.value)
                timeline << (*answer.value ? QStringLiteral("answered true") : QStringLiteral("answered false"));
            else
                timeline << QStringLiteral("answered");
        };
    }

    // Leaves an empty list behind, so the next call returns only what was said since. Cases also
    // call it without using the result, to drop the lines of their setup.
    QStringList take() { return std::exchange(timeline, {}); }

    // The reply goes to the timeline too, so a refused start shows up there and not as a return
    // value.
    void start(bool killSwitch = false, const std::string& serverIp = "192.0.2.10")
    {
        session.startVpn({.entry = "Quindle",
                          .username = "alice",
                          .password = "secret",
                          .killSwitch = killSwitch,
                          .allowLan = true,
                          .serverIp = serverIp},
                         reply());
    }

    // The system's report that the current dial is up.
    void comeUp()
    {
        // Without this, a later connectionEnded would count as a lost connection even in a case
        // that has not dropped the tunnel.
        dialer.live = true;
        // The number is read at the time of the call, so after a second start this reports the
        // newer dial.
        session.dialState(dialer.dialNumber, connected, 0);
    }

    // A filter bound to a local interface marks the tunnel as admitted. While the block is up but
    // the tunnel is not, filters are installed and this is still false.
    bool tunnelPermitted() const
    {
        for (const auto& [key, rule] : filters.installed.filters)
            if (rule.localInterface)
                return true;
        return false;
    }
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row
// with a fresh Rig, so no row sees the state of another.
class NativeVpnSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialReportsEachChangeOnce()
    {
        Rig rig;
        rig.start();
        QCOMPARE(rig.dialer.lastDial.entry, std::string("Quindle"));
        QCOMPARE(rig.dialer.lastDial.username, std::string("alice"));
        QCOMPARE(rig.dialer.lastDial.password, std::string("secret"));
        rig.session.dialState(rig.dialer.dialNumber, connectDevice, 0);
        rig.session.dialState(rig.dialer.dialNumber, authenticate, 0);
        rig.comeUp();
        // The answer comes before any event. The two states in between add a log line each but no
        // second "connecting", and the "Connected" line precedes its status.
        QCOMPARE(rig.take(), (QStringList{
                                 QStringLiteral("answered"),
                                 QStringLiteral("log • Dialling the IKEv2 connection…"),
                                 QStringLiteral("status connecting"),
                                 QStringLiteral("log • Contacting the server…"),
                                 QStringLiteral("log • Signing in…"),
                                 QStringLiteral("log ✓ Connected"),
                                 QStringLiteral("status connected"),
                             }));
        // The watch has to carry the dial's own number, because connectionEnded is later matched
        // by it.
        QCOMPARE(rig.dialer.watchedNumber, rig.dialer.dialNumber);
        QVERIFY(rig.filters.installed.filters.empty());
    }

    void dialThatFails_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<uint>("error");
        QTest::addColumn<QStringList>("said");

        QTest::newRow("wrong password")
            << uint(authenticate) << 691u
            << QStringList{QStringLiteral("log ⚠ Connection failed: Access was denied because the username and/or "
                                          "password was invalid on the domain. (error 691)"),
                           QStringLiteral("status error:691")};
        // systemText has no words for 809, so the line goes from "failed" straight to the code.
        QTest::newRow("server silent, no system text")
            << uint(connectDevice) << 809u
            << QStringList{QStringLiteral("log ⚠ Connection failed (error 809)"), QStringLiteral("status error:809")};
        // The report itself carries error 0. Nobody can answer the prompt, so the session turns
        // the pause into failure 703 and words it like any other.
        QTest::newRow("dial pauses for a person")
            << uint(DialState::invokeEapUi) << 0u
            << QStringList{QStringLiteral("log ⚠ Connection failed: The connection needs information from you, but "
                                          "the application does not allow user interaction. (error 703)"),
                           QStringLiteral("status error:703")};
        // An end without an error code is reported as a plain disconnect, not as an error, but the
        // port is still hung up.
        QTest::newRow("ends before it is up")
            << uint(DialState::disconnected) << 0u
            << QStringList{QStringLiteral("log • Disconnected"), QStringLiteral("status disconnected")};
    }

    void dialThatFails()
    {
        QFETCH(uint, state);
        QFETCH(uint, error);
        QFETCH(QStringList, said);
        Rig rig;
        rig.start();
        // Drops the answer, the dialling line and "connecting", so that only the reaction to the
        // report is compared.
        rig.take();
        rig.session.dialState(rig.dialer.dialNumber, state, error);
        QCOMPARE(rig.take(), said);
        // The system keeps a failed dial's port until it is hung up.
        QCOMPARE(rig.dialer.calls, (QStringList{QStringLiteral("dial"), QStringLiteral("hangUp")}));
        // Later reports of that dial change nothing.
        rig.session.dialState(rig.dialer.dialNumber, connected, 0);
        QCOMPARE(rig.take(), QStringList());
    }

    // When the dial call itself fails, the refusal is all that is said: no log line and no status,
    // not even "connecting". The code travels beside the message, so the text has no "(error 623)"
    // at its end.
    void dialRefusedAtOnce()
    {
        Rig rig;
        rig.dialer.dialError = 623;
        rig.start();
        QCOMPARE(rig.take(), (QStringList{QStringLiteral(
                                 "refused 623: The system could not find the phone book entry for this connection.")}));
    }

    // The application waits for "disconnected" once the stop is answered; an earlier one it would miss.
    void stopAnswersBeforeTheTunnelIsDown()
    {
        Rig rig;
        rig.start();
        rig.comeUp();
        rig.take();
        rig.session.stopVpn(rig.reply());
        // Only "disconnecting" may come before the answer; both log lines and the final status
        // follow it.
        QCOMPARE(rig.take(), (QStringList{
                                 QStringLiteral("status disconnecting"),
                                 QStringLiteral("answered"),
                                 QStringLiteral("log • Disconnecting…"),
                                 QStringLiteral("log • Disconnected"),
                                 QStringLiteral("status disconnected"),
                             }));
        // The end of the connection, reported late, is not a lost connection.
        rig.session.connectionEnded(rig.dialer.dialNumber);
        QCOMPARE(rig.take(), QStringList());
    }

    void stopWithNothingUpStillEnds()
    {
        Rig rig;
        rig.session.stopVpn(rig.reply());
        rig.session.stopVpn(rig.reply());
        // The filter keeps the entries containing "status" and drops answers and log lines. Each
        // stop must give its own complete pair, or a caller waiting for "disconnected" after the
        // second one would wait in vain.
        QCOMPARE(rig.take().filter(QStringLiteral("status")),
                 (QStringList{QStringLiteral("status disconnecting"), QStringLiteral("status disconnected"),
                              QStringLiteral("status disconnecting"), QStringLiteral("status disconnected")}));
    }

    void hangUpThatFailsEndsInAnError()
    {
        Rig rig;
        rig.start();
        rig.comeUp();
        rig.dialer.hangUpError = 668;
        rig.take();
        rig.session.stopVpn(rig.reply());
        // Skips "disconnecting", the answer and the "Disconnecting…" line. The stop was already
        // answered, so the failure can only arrive as an event, and it takes the place of
        // "disconnected".
        QCOMPARE(rig.take().mid(3), (QStringList{QStringLiteral("log ⚠ Could not disconnect (error 668)"),
                                                 QStringLiteral("status error:668")}));
    }

    void killSwitchBlocksBeforeTheDialAndAdmitsTheTunnelOnceUp()
    {
        Rig rig;
        bool blockedDuringDial = false;
        // Looks at the filters from inside the dial. A check after start() could not tell a block
        // put up before the dial from one put up after it.
        rig.dialer.duringDial = [&] {
            blockedDuringDial = rig.filters.installed.owner && !rig.filters.installed.filters.empty();
        };
        rig.start(true);
        QVERIFY(blockedDuringDial);
        QVERIFY(!rig.tunnelPermitted());
        rig.comeUp();
        QVERIFY(rig.tunnelPermitted());
        QCOMPARE(rig.take().last(), QStringLiteral("status connected"));
    }

    // A connection that drops by itself leaves the block in place; the user's own disconnect lifts it.
    void dropKeepsTheBlockAndStopLiftsIt()
    {
        Rig rig;
        rig.start(true);
        rig.comeUp();
        rig.take();

        // The dialer must stop being live before the notice is sent, since a notice about a live
        // connection is ignored.
        rig.dialer.live = false;
        rig.session.connectionEnded(rig.dialer.watchedNumber);
        QCOMPARE(rig.take(),
                 (QStringList{QStringLiteral("log ⚠ Connection lost — internet stays blocked by the kill switch until "
                                             "you reconnect or turn it off"),
                              QStringLiteral("status disconnected")}));
        QVERIFY(!rig.filters.installed.filters.empty());

        rig.session.stopVpn(rig.reply());
        QVERIFY(rig.filters.installed.filters.empty());
        QVERIFY(!rig.filters.installed.owner);
    }

    // Sends the same notice twice with only the dialer's live flag changed in between: the session
    // goes by the connection's real state, and an ignored notice does not keep it from acting on
    // the next one.
    void notificationWhileStillConnectedIsNoDrop()
    {
        Rig rig;
        rig.start();
        rig.comeUp();
        rig.take();
        rig.session.connectionEnded(rig.dialer.watchedNumber);
        QCOMPARE(rig.take(), QStringList());
        rig.dialer.live = false;
        rig.session.connectionEnded(rig.dialer.watchedNumber);
        QCOMPARE(rig.take(),
                 (QStringList{QStringLiteral("log ⚠ Connection lost"), QStringLiteral("status disconnected")}));
    }

    // After a failed dial the kill switch is as it was before that start.
    void failedDialRestoresTheKillSwitch_data()
    {
        QTest::addColumn<bool>("onBefore");
        QTest::newRow("off before: lifted") << false;
        QTest::newRow("on after a lost connection: kept") << true;
    }

    // onBefore is both the setup and the expected result. With false, the block that this start
    // put up goes when the dial fails with 691; with true, a dropped connection has already left a
    // block, and the same failure must not lift it.
    void failedDialRestoresTheKillSwitch()
    {
        QFETCH(bool, onBefore);
        Rig rig;
        if (onBefore) {
            rig.start(true);
            rig.comeUp();
            rig.dialer.live = false;
            rig.session.connectionEnded(rig.dialer.watchedNumber);
        }
        rig.start(true);
        rig.session.dialState(rig.dialer.dialNumber, authenticate, 691);
        QCOMPARE(!rig.filters.installed.filters.empty(), onBefore);
    }

    void killSwitchOffAtStartLiftsAnOldBlock()
    {
        Rig rig;
        rig.session.enableKillSwitch({.serverIp = "192.0.2.10"}, rig.reply());
        QVERIFY(!rig.filters.installed.filters.empty());
        // The dial has not come up at the next check, so the old block goes as part of the start
        // itself.
        rig.start(false);
        QVERIFY(rig.filters.installed.filters.empty());
    }

    void killSwitchThatCannotBeAppliedRefusesTheStart_data()
    {
        QTest::addColumn<QString>("serverIp");
        QTest::addColumn<uint>("engineError");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("engine refuses") << QStringLiteral("192.0.2.10") << 5u
                                        << QStringLiteral("refused 5: Could not turn on the kill switch (error 5)");
        // The engine error is 0 here, so the refusal comes from the address alone, and its code is
        // a word instead of a system number.
        QTest::newRow("server is no address")
            << QStringLiteral("nl1.quindle.app") << 0u
            << QStringLiteral("refused INVALID_SERVER_IP: Could not turn on the kill switch: the server address "
                              "\"nl1.quindle.app\" is not an IP address");
    }

    // A user who asked for the kill switch is never connected without it.
    void killSwitchThatCannotBeAppliedRefusesTheStart()
    {
        QFETCH(QString, serverIp);
        QFETCH(uint, engineError);
        QFETCH(QString, refusal);
        Rig rig;
        rig.filters.failingStep = "begin";
        rig.filters.failure = engineError;
        rig.start(true, serverIp.toStdString());
        QCOMPARE(rig.take().last(), refusal);
        // The block is applied first, so its failure ends the start before the dialer is called at
        // all.
        QVERIFY(rig.dialer.calls.isEmpty());
    }

    // A block that cannot name the tunnel's interface would cut off the VPN's own traffic. It is
    // taken down with a warning, and the connection is still reported as up.
    void tunnelWithoutAnInterfaceIsNotShutOut()
    {
        Rig rig;
        rig.dialer.adapter.reset();
        rig.start(true);
        rig.comeUp();
        QVERIFY(rig.filters.installed.filters.empty());
        QCOMPARE(rig.take().mid(3),
                 (QStringList{QStringLiteral("log ⚠ The kill switch could not find the VPN's network interface, so it "
                                             "is off for this connection"),
                              QStringLiteral("log ✓ Connected"), QStringLiteral("status connected")}));
    }

    void killSwitchOnAndOffWhileConnected()
    {
        Rig rig;
        rig.start();
        rig.comeUp();
        rig.take();
        rig.session.enableKillSwitch({.serverIp = "192.0.2.10"}, rig.reply());
        rig.session.enableKillSwitch({.serverIp = "192.0.2.10"}, rig.reply());
        QVERIFY(rig.tunnelPermitted());
        const auto expected = planKillSwitch({.serverIp = "192.0.2.10", .tunnelInterface = 0x1a2b});
        // Switching on twice must leave the filters of one plan: the second call replaces the
        // first set and does not add to it. Only the number of filters is compared.
        QCOMPARE(rig.filters.installed.filters.size(), expected->size());
        rig.session.disableKillSwitch(rig.reply());
        QVERIFY(rig.filters.installed.filters.empty());
        QCOMPARE(rig.take(), (QStringList{QStringLiteral("log • Kill switch on"), QStringLiteral("answered"),
                                          QStringLiteral("log • Kill switch on"), QStringLiteral("answered"),
                                          QStringLiteral("log • Kill switch off"), QStringLiteral("answered")}));
    }

    // With a live connection, blocking follows the kill-switch choice alone. With none, a block
    // remains only if the choice is on and one was already there, so the last row, on but with no
    // leftover, ends unblocked.
    void restore_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("leftoverBlock");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("blocking");

        QTest::newRow("live, kill switch on") << true << true << false << QStringLiteral("answered true") << true;
        QTest::newRow("live, kill switch turned off meanwhile")
            << true << false << true << QStringLiteral("answered true") << false;
        QTest::newRow("gone, kill switch on: the block stays")
            << false << true << true << QStringLiteral("answered false") << true;
        QTest::newRow("gone, kill switch off: the block goes")
            << false << false << true << QStringLiteral("answered false") << false;
        QTest::newRow("gone, nothing to keep") << false << true << false << QStringLiteral("answered false") << false;
    }

    void restore()
    {
        QFETCH(bool, live);
        QFETCH(bool, killSwitch);
        QFETCH(bool, leftoverBlock);
        QFETCH(QString, answer);
        QFETCH(bool, blocking);
        Rig rig;
        // Goes to the engine directly, so the session finds a block it did not put up itself.
        if (leftoverBlock)
            QCOMPARE(applyKillSwitch(rig.filters, *planKillSwitch({.serverIp = "192.0.2.10"})), 0u);
        rig.dialer.liveElsewhere = live;
        rig.session.restoreConnection({.killSwitch = killSwitch, .serverIp = "192.0.2.10"}, rig.reply());
        const QStringList said = rig.take();
        QCOMPARE(said.first(), answer);
        QCOMPARE(!rig.filters.installed.filters.empty(), blocking);
        if (!live)
            return;
        QCOMPARE(said.last(), QStringLiteral("status connected"));
        QCOMPARE(rig.tunnelPermitted(), killSwitch);
        // The taken-over connection is watched like a dialled one.
        rig.dialer.live = false;
        rig.session.connectionEnded(rig.dialer.watchedNumber);
        QCOMPARE(rig.take().last(), QStringLiteral("status disconnected"));
    }

    void newStartReplacesTheDialUnderWay()
    {
        Rig rig;
        rig.start();
        // Kept because dialNumber moves on with the second start, and the late report below has to
        // name the first dial.
        const std::uint64_t first = rig.dialer.dialNumber;
        rig.start();
        QCOMPARE(rig.dialer.calls,
                 (QStringList{QStringLiteral("dial"), QStringLiteral("hangUp"), QStringLiteral("dial")}));
        rig.take();
        // Taken for the current dial, this failure would hang up the second one; comeUp() then
        // shows that it is still under way.
        rig.session.dialState(first, authenticate, 691);
        QCOMPARE(rig.take(), QStringList());
        rig.comeUp();
        QCOMPARE(rig.take().last(), QStringLiteral("status connected"));
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The include below brings in the
// meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(NativeVpnSessionTest)
#include "tst_nativevpnsession.moc"
