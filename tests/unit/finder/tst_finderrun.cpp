#include "../catalogue/Samples.h"
#include "FakeBackend.h"
#include "FinderWorld.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/Diagnostics.h"
#include "finder/FindProtocolController.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "storage/SecureCredentialsStore.h"
#include "vpn/VPNManagerNotifier.h"

#include <QSignalSpy>
#include <QTest>

using namespace quindle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;
using test::FinderWorld;
using test::ScriptedResponse;
using test::serversOffering;
using test::Tunnel;

namespace {

// One line per row of the dialog: the token and its state ("-" while not tried).
QStringList rowsOf(const FindProtocolState& state)
{
    QStringList rows;
    // Rows follow _order, so comparing the result checks the order of the candidates as well as
    // their outcome.
    for (const QString& token : state._order) {
        // A token without a step gives an empty optional, which equals none of the three values,
        // so the dash stays.
        const std::optional<FindStep> step = state.stepOf(token);
        QString text = QStringLiteral("-");
        if (step == FindStep::testing)
            text = QStringLiteral("testing");
        else if (step == FindStep::works)
            text = QStringLiteral("works");
        else if (step == FindStep::failed)
            text = state._reasons.value(token);
        rows << token + QLatin1Char('=') + text;
    }
    return rows;
}

} // namespace

class FinderRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FinderWorld> world;
    // Installed before the world and removed after it, so lines logged while the world is being
    // built or torn down are captured too.
    std::unique_ptr<DiagnosticCapture> capture;
    QStringList lines;
    // Copies of the states the listener received, oldest first.
    QList<FindProtocolState> history;

    std::unique_ptr<FindProtocolController> startFinder()
    {
        auto finder = std::make_unique<FindProtocolController>(FinderWorld::location(), *world->container,
                                                               test::shortFinderTimings());
        finder->addListener([this](const FindProtocolState&, const FindProtocolState& next) { history << next; });
        return finder;
    }

    // Without these two secrets vless and hysteria2 end as "Not offered here" even when the server
    // offers them. Both writes are awaited, so they are complete before the finder starts.
    void giveStealthCredentials()
    {
        await(SecureCredentialsStore().writeHysteria2Password(QStringLiteral("hysteria-password")));
        await(SecureCredentialsStore().writeVlessUuid(QStringLiteral("vless-uuid")));
    }

    // Looks through the whole history, because the final state no longer tells whether a token was
    // ever being tested.
    bool everTesting(const QString& token) const
    {
        return std::any_of(history.begin(), history.end(), [&token](const FindProtocolState& state) {
            return state.stepOf(token) == FindStep::testing;
        });
    }

private Q_SLOTS:
    void init()
    {
        // The same test object serves all rows, so whatever an earlier row recorded has to go
        // first.
        history.clear();
        lines.clear();
        capture = std::make_unique<DiagnosticCapture>([this](const QString& line) { lines << line; });
        world = std::make_unique<FinderWorld>();
        QVERIFY(world->start());
    }
    void cleanup()
    {
        world.reset();
        capture.reset();
    }

    void outcomes_data()
    {
        // "offered" is what the server lists, "probe" names the tokens whose traffic gets through,
        // and "tried" lists those whose tunnel is started, in order. An empty winner means that
        // none worked.
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<bool>("stealth");
        QTest::addColumn<QStringList>("behaviour"); // "token=tunnel"
        QTest::addColumn<QStringList>("probe");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("winner");
        // Offered in the reverse of the order in which they are tried: ikev2 still comes first.
        // Neither token is given a tunnel behaviour, and both end as "No connection".
        QTest::newRow("fixed order; starts failing at once are given up early")
            << QStringList{u"openvpn_tcp"_s, u"ikev2"_s} << false << QStringList() << QStringList()
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s}
            << QStringList{u"ikev2=No connection"_s, u"openvpn_tcp=No connection"_s} << QString();
        QTest::newRow("flipping between connecting and error resets the give-up")
            << QStringList{u"ikev2"_s} << false << QStringList{u"ikev2=flaps"_s} << QStringList{u"ikev2"_s}
            << QStringList{u"ikev2"_s} << QStringList{u"ikev2=works"_s} << "ikev2";
        // Both tunnels connect, but the probe passes only for openvpn_udp. A connected tunnel
        // alone is therefore not enough, and ikev2 ends as "No traffic".
        QTest::newRow("no traffic, then the next one works")
            << QStringList{u"openvpn_udp"_s, u"ikev2"_s} << false
            << QStringList{u"ikev2=connects"_s, u"openvpn_udp=connects"_s} << QStringList{u"openvpn_udp"_s}
            << QStringList{u"ikev2"_s, u"openvpn_udp"_s} << QStringList{u"ikev2=No traffic"_s, u"openvpn_udp=works"_s}
            << "openvpn_udp";
        // The probe would pass for ikev2, yet the tunnel does not stay up, so the outcome is
        // "Dropped" and there is no winner.
        QTest::newRow("dropped inside the stability window")
            << QStringList{u"ikev2"_s} << false << QStringList{u"ikev2=drops"_s} << QStringList{u"ikev2"_s}
            << QStringList{u"ikev2"_s} << QStringList{u"ikev2=Dropped"_s} << QString();
        // The server offers all three, but no stealth credentials are stored. The first two get
        // their reason without a tunnel start, and only openvpn_tcp is tried.
        QTest::newRow("not offered here without testing")
            << QStringList{u"vless"_s, u"hysteria2"_s, u"openvpn_tcp"_s} << false
            << QStringList{u"openvpn_tcp=connects"_s} << QStringList{u"openvpn_tcp"_s} << QStringList{u"openvpn_tcp"_s}
            << QStringList{u"vless=Not offered here"_s, u"hysteria2=Not offered here"_s, u"openvpn_tcp=works"_s}
            << "openvpn_tcp";
        // Shows the full order: ikev2, vless, hysteria2, openvpn_udp, openvpn_tcp. The third one
        // wins, so the last two keep their dash.
        QTest::newRow("later transports stay untried after a success")
            << QStringList{u"openvpn_tcp"_s, u"openvpn_udp"_s, u"hysteria2"_s, u"vless"_s, u"ikev2"_s} << true
            << QStringList{u"vless=connects"_s, u"hysteria2=connects"_s} << QStringList{u"hysteria2"_s}
            << QStringList{u"ikev2"_s, u"vless"_s, u"hysteria2"_s}
            << QStringList{u"ikev2=No connection"_s, u"vless=No traffic"_s, u"hysteria2=works"_s, u"openvpn_udp=-"_s,
                           u"openvpn_tcp=-"_s}
            << "hysteria2";
        // The stop of ikev2 is asked for but does not complete. The finder must go on to
        // openvpn_tcp all the same, and ikev2 keeps the reason it already had.
        QTest::newRow("a stop that never ends is given up")
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s} << false
            << QStringList{u"ikev2=stuckStop"_s, u"openvpn_tcp=connects"_s} << QStringList{u"openvpn_tcp"_s}
            << QStringList{u"ikev2"_s, u"openvpn_tcp"_s} << QStringList{u"ikev2=No traffic"_s, u"openvpn_tcp=works"_s}
            << "openvpn_tcp";
    }
    void outcomes()
    {
        QFETCH(QStringList, offered);
        QFETCH(bool, stealth);
        QFETCH(QStringList, behaviour);
        QFETCH(QStringList, probe);
        QFETCH(QStringList, tried);
        QFETCH(QStringList, rows);
        QFETCH(QString, winner);
        world->offer(offered);
        if (stealth)
            giveStealthCredentials();
        world->behave(behaviour);
        world->probePasses = probe;

        const auto finder = startFinder();
        // The run advances only while the event loop turns, so the test polls the finished flag up
        // to a limit.
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, FinderWorld::finishLimit);

        const FindProtocolState& state = finder->state();
        QCOMPARE(rowsOf(state), rows);
        QCOMPARE(state._noneWorked, winner.isEmpty());
        QCOMPARE(state._winner, winner.isEmpty() ? std::nullopt : std::optional(winner));
        QStringList expectedEvents;
        // Each tried token is started and, unless it won, stopped before the next one starts. For
        // "no traffic, then the next one works" this gives start ikev2, stop ikev2, start
        // openvpn_udp.
        for (const QString& token : tried) {
            expectedEvents << QStringLiteral("start ") + token;
            if (token != winner)
                expectedEvents << QStringLiteral("stop ") + token;
        }
        QCOMPARE(world->events, expectedEvents);
        // Checked against the history, so a skipped token may not show as testing even for a
        // moment.
        for (const QString& token : offered)
            QCOMPARE(everTesting(token), tried.contains(token));

        finder->done();
        QCOMPARE(finder->result(), state._winner);
        // Without a winner the tunnel has to be down, and the checks of the saved transport below
        // do not apply.
        if (winner.isEmpty()) {
            QVERIFY(!isActive(world->tunnelStatus()));
            return;
        }
        // The winner stays up, remains the saved transport and has its location list rebuilt.
        QCOMPARE(world->tunnelStatus(), VpnStatus::connected);
        // The result is dereferenced unchecked, so a winner named in the table must be a token
        // that TransportTokens knows.
        const TransportToken& entry = *TransportTokens::find(winner);
        const QString transport = entry.savedTransport.toString();
        // The value in memory and the stored preference are separate, and both must name the
        // winner's transport.
        QCOMPARE(WindowsVpnConfig::transport, transport);
        QCOMPARE(await(PreferencesManager().getVpnTransport()), transport);
        // Only some entries carry an OpenVPN protocol; for the others the stored protocol is not
        // compared.
        if (!entry.savedOpenVpnProtocol.isEmpty())
            QCOMPARE(await(PreferencesManager().getOpenVPNProtocol()), entry.savedOpenVpnProtocol.toString());
        // The list's own first fetch, and the forced one the finder waited for.
        QCOMPARE(lines.count(QStringLiteral("QuindleVPN: fetchServers windows transport=") + transport), 2);
    }

    void serverDataThatFailsToLoad_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("general list too slow") << "slow";
        QTest::newRow("connection dropped") << "dropped";
        QTest::newRow("location not in the list") << "missing";
        QTest::newRow("location offline") << "offline";
        QTest::newRow("secret store broken") << "secrets";
    }
    void serverDataThatFailsToLoad()
    {
        QFETCH(QString, fault);
        // Starts from an answer that offers ikev2, and each fault then spoils one thing. For
        // "secrets" the answer stays good and the credential store fails instead.
        ScriptedResponse answer{.body = serversOffering({u"ikev2"_s})};
        if (fault == QLatin1String("slow"))
            answer.delay = 10s;
        else if (fault == QLatin1String("dropped"))
            answer.drop = true;
        else if (fault == QLatin1String("missing"))
            answer.body = test::samples::serversBody({test::samples::location("de.example.com")});
        else if (fault == QLatin1String("offline"))
            answer.body = serversOffering({u"ikev2"_s}, false);
        else
            world->secrets->failure = QStringLiteral("The keyring is locked");
        world->backend->on("GET", FinderWorld::serversPath, answer);

        const auto finder = startFinder();
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, FinderWorld::finishLimit);

        QVERIFY(finder->state()._noneWorked);
        QCOMPARE(finder->state()._winner, std::nullopt);
        QCOMPARE(history.first()._statusText, QStringLiteral("Loading servers…"));
        // all_of is also true for an empty list, but the call to first() above already needs at
        // least one recorded state. No state may list a candidate, so the dialog never gets rows
        // to show.
        QVERIFY(std::all_of(history.begin(), history.end(),
                            [](const FindProtocolState& state) { return state._order.isEmpty(); }));
        // No tunnel may be started or stopped when there was nothing to try.
        QCOMPARE(world->events, QStringList());
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
    }

    void cancelWhileTesting_data()
    {
        QTest::addColumn<bool>("dispose"); // closing the dialog rather than pressing Cancel
        QTest::newRow("cancel") << false;
        QTest::newRow("dialog disposed") << true;
    }
    void cancelWhileTesting()
    {
        QFETCH(bool, dispose);
        world->offer({u"ikev2"_s, u"openvpn_udp"_s});
        // A tunnel that hangs keeps the finder on its first candidate, so the cancel falls in the
        // middle of an attempt.
        world->tunnels.insert(QStringLiteral("ikev2"), Tunnel::hangs);
        // The open flag follows the controller's lifetime: false before it is made, true while it
        // exists, and false again once it is destroyed.
        QVERIFY(!finderOpen());
        auto finder = startFinder();
        QVERIFY(finderOpen());
        QSignalSpy closing(finder.get(), &FindProtocolController::closeRequested);
        // Waits until the tunnel start has been recorded; cancelling earlier would leave nothing
        // to stop.
        QTRY_COMPARE(world->events, QStringList{u"start ikev2"_s});

        if (dispose) {
            // The controller is gone after this line, yet the stop of ikev2 is still expected
            // below, so the clean-up must not depend on the controller being alive.
            finder.reset();
        } else {
            finder->cancel();
            QCOMPARE(closing.size(), 1);
            QCOMPARE(finder->result(), std::nullopt);
        }

        // The stop comes some time after cancel or destruction, so it is polled for and not
        // compared at once.
        QTRY_COMPARE(world->events, (QStringList{u"start ikev2"_s, u"stop ikev2"_s}));
        // Long enough for many polls: nothing else is tried once the run has noticed.
        QTest::qWait(100);
        // A third event would mean that openvpn_udp had been started after the cancel.
        QCOMPARE(world->events.size(), 2);
        QVERIFY(!isActive(world->tunnelStatus()));
        // The pointer is null in the disposed row, where only the flag after this block is left to
        // check.
        if (finder) {
            QCOMPARE(finder->state()._winner, std::nullopt);
            // A cancelled run does not count as finished. Cancel only asks for the dialog to be
            // closed, so the open flag stays set until the controller is destroyed.
            QVERIFY(!finder->state()._finished);
            QVERIFY(finderOpen());
            finder.reset();
        }
        QVERIFY(!finderOpen());
    }

    void activeTunnelIsStoppedFirst()
    {
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        // The read has to come before lastMade is used, and the transport is set before both. The
        // report that follows then plays the part of a session that was up before the finder was
        // opened.
        world->container->read(vpnManagerProvider);
        world->lastMade->report(VpnStatus::connected);
        QTRY_COMPARE(world->tunnelStatus(), VpnStatus::connected);
        world->offer({u"ikev2"_s});
        world->tunnels.insert(QStringLiteral("ikev2"), Tunnel::connects);
        world->probePasses = QStringList{u"ikev2"_s};

        const auto finder = startFinder();
        QTRY_VERIFY_WITH_TIMEOUT(finder->state()._finished, FinderWorld::finishLimit);

        // The first stop carries no token, unlike the stop of a candidate, because it ends the
        // earlier session. It must come before the first start.
        QCOMPARE(world->events, (QStringList{u"stop"_s, u"start ikev2"_s}));
        // The status text has been replaced by the time the run ends, so it is looked for in the
        // history.
        QVERIFY(std::any_of(history.begin(), history.end(), [](const FindProtocolState& state) {
            return state._statusText == QStringLiteral("Disconnecting current session…");
        }));
        QCOMPARE(finder->state()._winner, QStringLiteral("ikev2"));
    }
};

QTEST_GUILESS_MAIN(FinderRunTest)
#include "tst_finderrun.moc"
