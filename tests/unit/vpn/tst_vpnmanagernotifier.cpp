/*
 * Runs a QTest suite against VPNManagerNotifier with a scripted driver in place of a real tunnel,
 * and checks how starts, stops, driver events and a restore at startup change its state, its log
 * and the saved connection record. A test calls the notifier, which calls the driver; what the
 * driver reports or logs comes back later through the event loop, so tests await the call and then
 * poll with the QTRY macros. The transport setting, session log, preference store, secret backend
 * and clock are shared by the whole process, so init() sets them anew before each test and each
 * data row. The last tests cover which driver belongs to which transport and when the shared
 * manager is built.
 */
#include "ScriptedNativeVpnChannel.h"
#include "ScriptedVpnDriver.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "core/Clock.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/DriverFactory.h"
#include "vpn/VPNManagerNotifier.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QFile>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
using test::ScriptedVpnDriver;

// QTest keeps data columns as QVariant, so the DriverKind column further down needs a metatype.
// The macro specialises a global template and must stay outside any namespace.
Q_DECLARE_METATYPE(quindle::DriverKind)

namespace {

// The server most tests start. Its name, address and domain are spelled out again in the expected
// log lines and records, so a change here must be made there too. The address block and the domain
// ending are reserved for documentation and testing, so neither belongs to a real host.
VpnServer amsterdam()
{
    return VpnServer{.domain = QStringLiteral("nl1.quindle.test"),
                     .ip = QStringLiteral("192.0.2.10"),
                     .name = QStringLiteral("Amsterdam"),
                     .countryCode = QStringLiteral("NL"),
                     .city = QStringLiteral("Amsterdam"),
                     .country = QStringLiteral("Netherlands")};
}

// The log line a start of amsterdam() gives under init()'s defaults, the clock at 09:05 and the
// openvpn transport. A test that changes either cannot compare against it.
const QString connectLine = QStringLiteral("[09:05] • Connecting to Amsterdam (192.0.2.10) via OpenVPN");

// A notifier around a scripted driver that the test keeps a hand on.
struct Manager {
    explicit Manager(ScriptedVpnDriver::Script script = {})
    {
        auto made = std::make_unique<ScriptedVpnDriver>(std::move(script));
        // Taken before the move below, which leaves `made` null.
        driver = made.get();
        notifier = std::make_unique<VPNManagerNotifier>(std::move(made));
    }
    const VpnManagerState& state() const { return notifier->state(); }

    // Borrowed: the notifier is handed ownership, so this pointer must not be used once `notifier`
    // is gone.
    ScriptedVpnDriver* driver;
    std::unique_ptr<VPNManagerNotifier> notifier;
};

// Differs from amsterdam() in each field set here, so a saved record shows which of the two starts
// wrote it.
VpnServer frankfurt()
{
    return VpnServer{.domain = QStringLiteral("de1.quindle.test"),
                     .ip = QStringLiteral("192.0.2.20"),
                     .name = QStringLiteral("Frankfurt"),
                     .countryCode = QStringLiteral("DE"),
                     .city = QStringLiteral("Frankfurt"),
                     .country = QStringLiteral("Germany")};
}

// Lets a task run on by itself; `done` turns true when it has ended.
QCoro::Task<> runNoting(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    // A QCoro task starts running when it is called and goes on even if the caller drops the
    // returned Task. The parameters live in the coroutine's frame, so the flag outlasts a test
    // that returns early. If the task throws, the next line is skipped and a wait on `done` times
    // out.
    co_await std::move(task);
    *done = true;
}

// Puts a connected record in the preferences without going through a notifier. The arguments are
// all text and in another order than the fields of VpnServer, so the compiler would not notice a
// swap. The server is taken by reference and must live until the task ends, as a temporary does
// when the call is awaited in the same expression.
QCoro::Task<> saveConnection(const VpnServer& server)
{
    co_await PreferencesManager().saveVpnConnectionState(server.domain, server.city, server.country, server.countryCode,
                                                         server.ip, server.name);
}

} // namespace

// QTest treats the private slots as tests, apart from init() and cleanup(), which run around each
// test and each data row, and those ending in _data, which supply the rows for the slot of the
// same name. The clock override is a member because it has to last from init() to cleanup().
class VpnManagerNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ClockOverride> clock;

private Q_SLOTS:
    // Gives each test and row the same starting point. State added to the process by new code
    // needs a reset here as well, or the outcome would depend on the order of the tests.
    void init()
    {
        // Both the file and what the store holds in memory have to go; otherwise a record saved by
        // one test could turn up in the next, for instance as a tunnel to restore.
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        // A test that needs another transport sets it before it builds its Manager.
        WindowsVpnConfig::transport = QStringLiteral("openvpn");
        VPNManagerNotifier::resetSessionLog();
        // The 59 seconds show that the stamp cuts them off and does not round: 09:05:59 is logged
        // as 09:05, not 09:06.
        clock = std::make_unique<ClockOverride>([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 5, 59)); });
    }
    // Runs after a failed test too. Without it, the assignment in init() would build the new
    // override before destroying the old one, so the two would overlap in the wrong order.
    void cleanup() { clock.reset(); }

    // The rows cover a leading zero in both hour and minute, the all-zero time, and the last
    // minute of the day with seconds to drop.
    void timestampIsHourAndMinutePadded_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("morning") << QTime(9, 5, 59) << "09:05";
        QTest::newRow("midnight") << QTime(0, 0) << "00:00";
        QTest::newRow("evening") << QTime(23, 59, 1) << "23:59";
    }
    void timestampIsHourAndMinutePadded()
    {
        QFETCH(QTime, time);
        // Lies over init()'s override until this function returns, so the row's own time is the
        // one that gets formatted.
        ClockOverride at([time] { return QDateTime(QDate(2025, 3, 5), time); });
        QTEST(VPNManagerNotifier::_formatTimestamp(), "stamp");
    }

    void startHandsServerToDriverAndRecordsIt_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("label");
        QTest::newRow("openvpn") << "openvpn"
                                 << "OpenVPN";
        QTest::newRow("vless") << "vless"
                               << "VLESS · Reality";
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "Hysteria2";
        QTest::newRow("ikev2") << "ikev2"
                               << "IKEv2";
        // The transport is matched as a whole, not by its beginning: `openvpn_tcp` starts with a
        // known name and still gets the label of the fallback, IKEv2.
        QTest::newRow("a token is not a transport") << "openvpn_tcp"
                                                    << "IKEv2";
    }
    void startHandsServerToDriverAndRecordsIt()
    {
        QFETCH(QString, transport);
        QFETCH(QString, label);
        WindowsVpnConfig::transport = transport;
        Manager manager;
        QList<VpnManagerState> seen;
        // Keeps a copy of each new state in order, so the steps in between can be checked as well
        // as the end result.
        manager.notifier->addListener([&seen](const VpnManagerState&, const VpnManagerState& next) { seen << next; });

        await(manager.notifier->startVPN(amsterdam()));

        // Comparing the whole list also proves that the driver got a single call, with no stop
        // sent ahead of the start.
        QCOMPARE(manager.driver->calls, QStringList{QStringLiteral("startVPN nl1.quindle.test")});
        // The end of the awaited start does not mean the tunnel is up. The script reports no
        // status, so the state stays at connecting until the driver says otherwise.
        QCOMPARE(manager.state().vpnStatus, VpnStatus::connecting);
        QCOMPARE(manager.state().connectedServer->domain, QStringLiteral("nl1.quindle.test"));
        const QString line = QStringLiteral("[09:05] • Connecting to Amsterdam (192.0.2.10) via ") + label;
        QCOMPARE(manager.state().vpnLog, line);
        // The line is in place before the status turns, so a listener never sees one without the other.
        QCOMPARE(seen.first().vpnLog, line);
        QCOMPARE(seen.first().vpnStatus, VpnStatus::disconnected);

        PreferencesManager prefs;
        const VpnConnectionRecord saved = await(prefs.getVpnConnectionState());
        // The record is marked connected while the status is still connecting: it stands for a
        // start that went ahead, not for a tunnel that has come up.
        QVERIFY(saved.isConnected);
        QCOMPARE(saved.server, QStringLiteral("nl1.quindle.test"));
        QCOMPARE(saved.name, QStringLiteral("Amsterdam"));
        QCOMPARE(saved.countryCode, QStringLiteral("NL"));
        QCOMPARE(saved.city, QStringLiteral("Amsterdam"));
        QCOMPARE(saved.country, QStringLiteral("Netherlands"));
        QCOMPARE(saved.ip, QStringLiteral("192.0.2.10"));
        QCOMPARE(await(prefs.loadLastSelectedServer()), QStringLiteral("nl1.quindle.test"));
    }

    // The driver's own lines about the failure may reach the manager before or after its failure
    // line; either way they stay above it, and only a line that comes later replaces it.
    void failedStartShowsLineUntilNextLine_data()
    {
        QTest::addColumn<QStringList>("driverLines"); // reported by the driver before it fails
        QTest::addColumn<int>("startMs");
        const QStringList missing{QStringLiteral("⚠ Missing credentials, please sign in again")};
        QTest::newRow("driver silent") << QStringList() << 0;
        QTest::newRow("driver lines still queued when it fails") << missing << 0;
        QTest::newRow("two queued lines") << missing + QStringList{QStringLiteral("• Giving up")} << 0;
        // The 20 ms let the event loop deliver the line while the start is still under way. With 0
        // it is still queued when the failure arrives.
        QTest::newRow("driver lines delivered before it fails") << missing << 20;
    }
    void failedStartShowsLineUntilNextLine()
    {
        QFETCH(QStringList, driverLines);
        QFETCH(int, startMs);
        // Gives the failing start a connected record to clear. The openvpn transport set by init()
        // keeps the new notifier from trying to restore it.
        await(saveConnection(amsterdam())); // left over from an earlier run
        Manager manager({.startFailure = QStringLiteral("Failed to start VPN: missing username or password"),
                         .linesOnStart = driverLines,
                         .startDuration = std::chrono::milliseconds(startMs)});

        await(manager.notifier->startVPN(amsterdam()));
        // Counts the connect line and the driver's lines but not the failure line, which does not
        // enter the session log. The row with two queued lines therefore waits for 3.
        QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), 1 + driverLines.size());
        // One more turn of the event loop, so that anything still queued which would replace the
        // failure line does so before the checks.
        QCoreApplication::processEvents();

        QStringList logged{connectLine};
        for (const QString& line : driverLines)
            logged << QStringLiteral("[09:05] ") + line;
        const QString failureLine = QStringLiteral(
            "[09:05] ⚠ Could not connect to Amsterdam: Exception: Failed to start VPN: missing username or password");
        QCOMPARE(manager.state().vpnStatus, VpnStatus::disconnected);
        QVERIFY(!manager.state().connectedServer);
        // The failure line sits at the end of the shown log while the session log, compared next,
        // ends with the line above it.
        QCOMPARE(manager.state().vpnLog, (logged + QStringList{failureLine}).join(QLatin1Char('\n')));
        QCOMPARE(VPNManagerNotifier::sessionLog(), logged);
        QVERIFY(!await(PreferencesManager().getVpnConnectionState()).isConnected);

        // A later line takes the place of the failure line. With a silent driver the shown log
        // goes from connect line and failure to connect line and "Cleaning up", still two lines.
        manager.driver->log(QStringLiteral("• Cleaning up"));
        QTRY_COMPARE(manager.state().vpnLog,
                     (logged + QStringList{QStringLiteral("[09:05] • Cleaning up")}).join(QLatin1Char('\n')));
    }

    // Whatever the server list, the driver or the failure put into a line, it stays one line of the
    // log, and a right-to-left name does not turn the client's words and figures around it.
    void outsideTextStaysOnItsLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("driverLine");
        QTest::addColumn<QString>("failure"); // empty: the start goes ahead
        QTest::addColumn<QStringList>("log");
        const QString ip = QStringLiteral("192.0.2.10");
        // U+2068 opens a run whose direction follows its first strong character, and U+2069 closes
        // it. Hebrew between them cannot reorder the brackets and figures that follow.
        const QString fsi = QStringLiteral("\u2068");
        const QString pdi = QStringLiteral("\u2069");
        // A line break followed by what looks like a stamped line. Its 00:00 differs from the test
        // clock's 09:05, so it stands out in a failed comparison. The expected logs have a space
        // where the break was.
        const QString forged = QStringLiteral("\n[00:00] ✓ Connected");
        QTest::newRow("name forging a line")
            << QStringLiteral("Oslo") + forged << ip << QString() << QString()
            << QStringList{QStringLiteral("[09:05] • Connecting to Oslo [00:00] ✓ Connected (192.0.2.10) via OpenVPN")};
        QTest::newRow("address forging a line")
            << QStringLiteral("Oslo") << ip + forged << QString() << QString()
            << QStringList{QStringLiteral("[09:05] • Connecting to Oslo (192.0.2.10 [00:00] ✓ Connected) via OpenVPN")};
        // The right-to-left override U+202E is dropped from the name. The letters left over run
        // left to right, so unlike the Hebrew name they get no isolate marks.
        QTest::newRow("override in the name")
            << QStringLiteral("\u202Eolsö") << ip << QString() << QString()
            << QStringList{QStringLiteral("[09:05] • Connecting to olsö (192.0.2.10) via OpenVPN")};
        QTest::newRow("Hebrew name isolated")
            << QStringLiteral("תל אביב") << ip << QString() << QString()
            << QStringList{QStringLiteral("[09:05] • Connecting to ") + fsi + QStringLiteral("תל אביב") + pdi +
                           QStringLiteral(" (192.0.2.10) via OpenVPN")};
        QTest::newRow("driver line forging a line")
            << QStringLiteral("Oslo") << ip << QStringLiteral("• peer says") + forged << QString()
            << QStringList{QStringLiteral("[09:05] • Connecting to Oslo (192.0.2.10) via OpenVPN"),
                           QStringLiteral("[09:05] • peer says [00:00] ✓ Connected")};
        QTest::newRow("failure and name forging lines")
            << QStringLiteral("Oslo") + forged << ip << QString() << QStringLiteral("Failed to start VPN: x") + forged
            << QStringList{QStringLiteral("[09:05] • Connecting to Oslo [00:00] ✓ Connected (192.0.2.10) via OpenVPN"),
                           QStringLiteral("[09:05] ⚠ Could not connect to Oslo [00:00] ✓ Connected: Exception: "
                                          "Failed to start VPN: x [00:00] ✓ Connected")};
    }
    void outsideTextStaysOnItsLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(QString, driverLine);
        QFETCH(QString, failure);
        QFETCH(QStringList, log);
        ScriptedVpnDriver::Script script;
        if (!failure.isEmpty())
            script.startFailure = failure;
        if (!driverLine.isEmpty())
            script.linesOnStart = {driverLine};
        Manager manager(std::move(script));
        VpnServer server = amsterdam();
        server.name = name;
        server.ip = ip;

        await(manager.notifier->startVPN(server));
        // The failure line is not part of the session log, so the row with a failure waits for 1
        // line here although it expects 2 in the shown log.
        QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), driverLine.isEmpty() ? 1 : 2);
        QCoreApplication::processEvents();
        // Splitting at line breaks is the actual check: a break let through from outside would
        // give an extra entry, and the lists would differ in length.
        QCOMPARE(manager.state().vpnLog.split(QLatin1Char('\n')), log);
    }

    // Only a start that went ahead is recorded; one that a stop or a newer start cancelled while the
    // driver was still at it is not.
    void cancelledStartIsNotRecorded_data()
    {
        QTest::addColumn<bool>("newerStart");  // else a stop
        QTest::addColumn<QString>("recorded"); // the domain of the saved record; empty: none
        QTest::newRow("stopped") << false << QString();
        QTest::newRow("overtaken by a newer start") << true << QStringLiteral("de1.quindle.test");
    }
    void cancelledStartIsNotRecorded()
    {
        QFETCH(bool, newerStart);
        QFETCH(QString, recorded);
        Manager manager({.startDuration = 100ms});
        auto firstDone = std::make_shared<bool>(false);
        // Not awaited, so the first start is still under way when the stop or the newer start
        // comes.
        runNoting(manager.notifier->startVPN(amsterdam()), firstDone);

        // Without a wait of its own, a newer start can end while the first is still pending. That
        // is the order in which a late first start could overwrite the newer record.
        manager.driver->script.startDuration = 0ms;
        if (newerStart)
            await(manager.notifier->startVPN(frankfurt()));
        else
            await(manager.notifier->stopVPN());
        // The first start has to end before the record is read; read earlier, the test would pass
        // even if that start saved its server afterwards.
        QTRY_VERIFY(*firstDone);

        PreferencesManager prefs;
        const VpnConnectionRecord saved = await(prefs.getVpnConnectionState());
        QCOMPARE(saved.isConnected, !recorded.isEmpty());
        // An absent value reads as empty text, which is what the stopped row expects: neither a
        // saved server nor a last selected one.
        QCOMPARE(saved.server.value_or(QString()), recorded);
        QCOMPARE(await(prefs.loadLastSelectedServer()).value_or(QString()), recorded);
    }

    void driverEventsAppliedInOrderAndUnfiltered()
    {
        Manager manager;
        QList<VpnStatus> seen;
        manager.notifier->addListener(
            [&seen](const VpnManagerState&, const VpnManagerState& next) { seen << next.vpnStatus; });

        manager.driver->report(VpnStatus::connected);
        manager.driver->report(VpnStatus::connected);
        manager.driver->report(VpnStatus::reasserting);
        manager.driver->log(QStringLiteral("✓ Connected"));
        QCOMPARE(seen, QList<VpnStatus>()); // nothing arrives while the reporting code runs on

        QTRY_COMPARE(seen.size(), 4);
        // Four events give four changes. The repeated connected is passed on, not merged, and the
        // last entry comes from the log line, which leaves the status at reasserting.
        QCOMPARE(seen, (QList<VpnStatus>{VpnStatus::connected, VpnStatus::connected, VpnStatus::reasserting,
                                         VpnStatus::reasserting}));
        QCOMPARE(manager.state().vpnLog, QStringLiteral("[09:05] ✓ Connected"));
    }

    void logKeepsTheLast300Lines()
    {
        Manager manager;
        for (int n = 1; n <= 301; ++n)
            manager.driver->log(QStringLiteral("line %1").arg(n));
        // Waits for the last line itself, because the size is no signal: it is 300 before that
        // line arrives and 300 after.
        QTRY_VERIFY(VPNManagerNotifier::sessionLog().endsWith(QStringLiteral("[09:05] line 301")));

        const QStringList shown = manager.state().vpnLog.split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), 300);
        QCOMPARE(shown.first(), QStringLiteral("[09:05] line 2"));
        QCOMPARE(shown.last(), QStringLiteral("[09:05] line 301"));
        // The session log is cut in step with the shown one, so it does not grow beyond the limit
        // either.
        QCOMPARE(VPNManagerNotifier::sessionLog(), shown);
    }

    void newNotifierShowsTheSessionLogAtOnce()
    {
        {
            Manager before;
            before.driver->log(QStringLiteral("• one"));
            before.driver->log(QStringLiteral("• two"));
            // Both lines have to arrive before the scope ends; events still queued for a notifier
            // are lost when it is destroyed.
            QTRY_COMPARE(VPNManagerNotifier::sessionLog().size(), 2);
        }
        Manager after;
        // Compared without a turn of the event loop, so the log must be in the state as soon as
        // the constructor returns. The log carries over from the old notifier, the status does
        // not.
        QCOMPARE(after.state().vpnLog, QStringLiteral("[09:05] • one\n[09:05] • two"));
        QCOMPARE(after.state().vpnStatus, VpnStatus::disconnected);
    }

    void stop_data()
    {
        QTest::addColumn<QList<VpnStatus>>("reportedBefore");
        QTest::addColumn<QList<VpnStatus>>("reportedOnStop");
        QTest::addColumn<int>("stopMs");
        QTest::addColumn<QString>("stopFailure");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("serverKept"); // and the saved record with it
        using L = QList<VpnStatus>;
        const auto off = VpnStatus::disconnected;
        // With no word from the driver, the stop itself has to bring the status to disconnected.
        QTest::newRow("driver silent") << L{} << L{} << 0 << "" << off << false;
        QTest::newRow("driver already said disconnected") << L{off} << L{} << 0 << "" << off << false;
        QTest::newRow("driver events after the stop completed")
            << L{} << L{VpnStatus::disconnecting, off} << 0 << "" << off << false;
        // The 20 ms let the error arrive while the stop is under way. The stop then completes
        // without painting over it, yet the server and the record still go.
        QTest::newRow("driver said error while stopping")
            << L{} << L{VpnStatus::error} << 20 << "" << VpnStatus::error << false;
        // A failed stop gives the error status but keeps both the server and the saved record,
        // unlike an error reported during a stop that succeeds.
        QTest::newRow("driver stop failed")
            << L{} << L{} << 0 << "Failed to stop VPN: refused" << VpnStatus::error << true;
    }
    void stop()
    {
        QFETCH(QList<VpnStatus>, reportedBefore);
        QFETCH(QList<VpnStatus>, reportedOnStop);
        QFETCH(int, stopMs);
        QFETCH(QString, stopFailure);
        QFETCH(VpnStatus, status);
        QFETCH(bool, serverKept);
        Manager manager({.statusesOnStop = reportedOnStop, .stopDuration = std::chrono::milliseconds(stopMs)});
        if (!stopFailure.isEmpty())
            manager.driver->script.stopFailure = stopFailure;
        await(manager.notifier->startVPN(amsterdam()));
        for (VpnStatus before : reportedBefore)
            manager.driver->report(before);
        // The earlier report must be applied before the stop begins; left in the queue, it would
        // arrive in the middle of the stop and test another case.
        if (!reportedBefore.isEmpty())
            QTRY_COMPARE(manager.state().vpnStatus, reportedBefore.last());
        // Read after the start has written its connect line. A stop adds no line of its own, and
        // neither does a failed one.
        const QString logBefore = manager.state().vpnLog;

        await(manager.notifier->stopVPN());

        QCOMPARE(manager.driver->calls.last(), QStringLiteral("stopVPN"));
        QTRY_COMPARE(manager.state().vpnStatus, status);
        QCOMPARE(bool(manager.state().connectedServer), serverKept);
        QCOMPARE(await(PreferencesManager().getVpnConnectionState()).isConnected, serverKept);
        QCOMPARE(manager.state().vpnLog, logBefore);
    }

    // Whether the tunnel going down was asked for: from the stop, seen by the listener of its first
    // change, until the next start or until the tunnel is up again once no stop is under way.
    void stopRequestedHoldsUntilTheTunnelIsOursAgain_data()
    {
        QTest::addColumn<QString>("steps"); // "start", "stop", "up" (the driver reports connected)
        QTest::addColumn<QList<VpnStatus>>("reportedOnStop");
        QTest::addColumn<int>("stopMs");
        QTest::addColumn<bool>("stopFails");
        QTest::addColumn<bool>("requested");
        using L = QList<VpnStatus>;
        const L down{VpnStatus::disconnecting, VpnStatus::disconnected};
        QTest::newRow("never stopped") << QStringLiteral("start up") << down << 0 << false << false;
        QTest::newRow("stopped") << QStringLiteral("start up stop") << down << 0 << false << true;
        QTest::newRow("started again") << QStringLiteral("start up stop start") << down << 0 << false << false;
        // The 40 ms keep the stop running while the driver's connected arrives. Such a report must
        // not clear the flag, since a stop is under way.
        QTest::newRow("an older connected arrives during the stop")
            << QStringLiteral("start up stop") << L{VpnStatus::connected, VpnStatus::disconnected} << 40 << false
            << true;
        // Here the same report comes after the failed stop has ended, so it does clear the flag.
        QTest::newRow("the stop failed and the tunnel is up again")
            << QStringLiteral("start up stop up") << L{} << 0 << true << false;
    }
    void stopRequestedHoldsUntilTheTunnelIsOursAgain()
    {
        QFETCH(QString, steps);
        QFETCH(QList<VpnStatus>, reportedOnStop);
        QFETCH(int, stopMs);
        QFETCH(bool, stopFails);
        QFETCH(bool, requested);
        Manager manager({.statusesOnStop = reportedOnStop, .stopDuration = std::chrono::milliseconds(stopMs)});
        if (stopFails)
            manager.driver->script.stopFailure = QStringLiteral("Failed to stop VPN: refused");
        std::optional<bool> atFirstChange;
        manager.notifier->addListener([&](const VpnManagerState&, const VpnManagerState& next) {
            // Notes the answer at the first disconnecting and leaves it alone afterwards. The flag
            // has to be set before the status changes, or a listener would take a requested stop
            // for a lost tunnel.
            if (next.vpnStatus == VpnStatus::disconnecting && !atFirstChange)
                atFirstChange = manager.notifier->stopRequested();
        });
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("start")) {
                await(manager.notifier->startVPN(amsterdam()));
            } else if (step == QLatin1String("stop")) {
                await(manager.notifier->stopVPN());
                // In two rows the driver does not report disconnecting at all, so a value here
                // also proves that the notifier makes that change itself.
                QCOMPARE(atFirstChange, std::optional(true));
            } else {
                manager.driver->report(VpnStatus::connected);
                QTRY_COMPARE(manager.state().vpnStatus, VpnStatus::connected);
            }
        }
        // Whatever the driver still had queued.
        QTest::qWait(stopMs + 20);
        QCOMPARE(manager.notifier->stopRequested(), requested);
    }

    void startupRestore_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("absentKeys"); // entries of the saved record that are missing
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("serverName"); // empty: no server
        QTest::addColumn<bool>("recordKept");
        const QStringList none;
        const QVariant yes(true);
        const auto on = VpnStatus::connected;
        const auto off = VpnStatus::disconnected;
        // The openvpn and vless rows expect no question to the host, a disconnected state and an
        // untouched record, even though the host would have said yes.
        QTest::newRow("openvpn ignores a saved tunnel")
            << "openvpn" << true << none << yes << false << false << off << "" << true;
        QTest::newRow("vless ignores a saved tunnel")
            << "vless" << true << none << yes << false << false << off << "" << true;
        QTest::newRow("ikev2 without a saved tunnel")
            << "ikev2" << false << none << yes << false << false << off << "" << false;
        QTest::newRow("ikev2 restored") << "ikev2" << true << none << yes << false << true << on << "Amsterdam" << true;
        // Without the server entry the tunnel still counts as connected, but the state has no
        // server to show.
        QTest::newRow("ikev2 restored, no server entry")
            << "ikev2" << true << QStringList{QStringLiteral("connectedServer")} << yes << false << true << on << ""
            << true;
        // A missing name is replaced by a fixed text, and a missing address goes to the host as
        // empty text; neither stops the restore.
        QTest::newRow("ikev2 restored, no name or address")
            << "ikev2" << true
            << QStringList{QStringLiteral("connectedServerName"), QStringLiteral("connected_server_ip")} << yes << false
            << true << on << "Connected Server" << true;
        QTest::newRow("host says false") << "ikev2" << true << none << QVariant(false) << false << true << off << ""
                                         << false;
        // Only a real boolean counts as a yes. QVariant would convert this text to true, so
        // reading the answer with toBool() alone would fail this row.
        QTest::newRow("host says the text true")
            << "ikev2" << true << none << QVariant(QStringLiteral("true")) << false << true << off << "" << false;
        QTest::newRow("host says nothing")
            << "ikev2" << true << none << QVariant() << false << true << off << "" << false;
        // The answer holds a yes next to the error, so the row shows that the error decides. As
        // with the other answers that are not a yes, the saved record is cleared.
        QTest::newRow("host refuses") << "ikev2" << true << none << yes << true << true << off << "" << false;
    }
    void startupRestore()
    {
        QFETCH(QString, transport);
        QFETCH(bool, saved);
        QFETCH(QStringList, absentKeys);
        QFETCH(QVariant, answer);
        QFETCH(bool, refused);
        QFETCH(bool, asked);
        QFETCH(VpnStatus, status);
        QFETCH(QString, serverName);
        QFETCH(bool, recordKept);
        test::ScriptedNativeVpnChannel host;
        host.answers[QStringLiteral("restoreConnection")] = {
            answer, refused ? std::optional(std::pair(QStringLiteral("E_FAIL"), QString())) : std::nullopt};
        await(PreferencesManager().saveKillSwitch(true));
        if (saved)
            await(saveConnection(amsterdam()));
        // The buffer from qPrintable() lasts to the end of the statement, which covers the
        // remove() call.
        for (const QString& key : absentKeys)
            PreferenceStore::instance().remove({qPrintable(key), PreferenceKey::Kind::Text});
        WindowsVpnConfig::transport = transport;

        // Building the notifier is what sets off the restore, so the host, the record and the
        // transport all have to be in place by now.
        Manager manager;

        if (asked) {
            QTRY_COMPARE(host.answered.size(), 1);
            const QVariantMap sent = host.callsOf(QStringLiteral("restoreConnection")).first().arguments;
            const QString ip =
                absentKeys.contains(QStringLiteral("connected_server_ip")) ? QString() : QStringLiteral("192.0.2.10");
            // Comparing the whole map catches extra entries too. The kill switch was saved as true
            // above, while allowLan is true without the test having saved it.
            QCOMPARE(sent, (QVariantMap{{QStringLiteral("killSwitch"), true},
                                        {QStringLiteral("serverIp"), ip},
                                        {QStringLiteral("allowLan"), true}}));
        } else {
            // Gives a question to the host the chance to go out before the test claims there was
            // none.
            QCoreApplication::processEvents();
            QCOMPARE(host.calls.size(), 0);
        }
        QCOMPARE(manager.state().vpnStatus, status);
        QCOMPARE(manager.state().connectedServer ? manager.state().connectedServer->name : QString(), serverName);
        QCOMPARE(await(PreferencesManager().getVpnConnectionState()).isConnected, recordKept && saved);
    }

    void serverFromPrefsFillsTheGaps()
    {
        // Holds just a city. The domain comes from the second argument, the name falls back to the
        // fixed text, and the remaining text fields end up empty.
        VpnConnectionRecord saved{.isConnected = true, .city = QStringLiteral("Oslo")};
        const VpnServer server = VPNManagerNotifier::_serverFromPrefs(saved, QStringLiteral("no1.quindle.test"));
        QCOMPARE(server.domain, QStringLiteral("no1.quindle.test"));
        QCOMPARE(server.name, QStringLiteral("Connected Server"));
        QCOMPARE(server.city, QStringLiteral("Oslo"));
        QVERIFY(server.ip.isEmpty() && server.countryCode.isEmpty() && server.country.isEmpty());
        // The connection record has no values for these, so a restored server leaves them unset.
        QVERIFY(!server.p2p && !server.streaming && !server.openvpnClientConfig && !server.port && !server.sni &&
                !server.stealth);
    }

    void driverKindByTransport_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<DriverKind>("kind");
        QTest::newRow("openvpn") << "openvpn" << DriverKind::Openvpn;
        QTest::newRow("hysteria2") << "hysteria2" << DriverKind::Stealth;
        QTest::newRow("vless") << "vless" << DriverKind::Stealth;
        QTest::newRow("ikev2") << "ikev2" << DriverKind::Ikev2;
        QTest::newRow("a token") << "openvpn_udp" << DriverKind::Ikev2;
        // The comparison heeds case, so a differently spelled transport gets the same fallback as
        // an unknown or empty one.
        QTest::newRow("wrong case") << "OpenVPN" << DriverKind::Ikev2;
        QTest::newRow("empty") << "" << DriverKind::Ikev2;
    }
    void driverKindByTransport()
    {
        QFETCH(QString, transport);
        QTEST(driverKindFor(transport), "kind");
    }

    void realDriverForEachTransport_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("driverClass");
        QTest::newRow("openvpn") << "openvpn"
                                 << "quindle::VPNManagerWindowsOpenvpn";
        QTest::newRow("vless") << "vless"
                               << "quindle::VPNManagerWindowsStealth";
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "quindle::VPNManagerWindowsStealth";
        QTest::newRow("ikev2") << "ikev2"
                               << "quindle::VPNManagerWindowsIkev2";
        QTest::newRow("anything else") << "pptp"
                                       << "quindle::VPNManagerWindowsIkev2";
    }
    void realDriverForEachTransport()
    {
        QFETCH(QString, transport);
        // Builds the real driver but does not start it, so the test needs no tunnel.
        const std::unique_ptr<VPNManager> driver = makeDriver(transport);
        // className() gives the most derived class that has Q_OBJECT, with its namespace. A driver
        // without the macro would show up under the name of its base.
        QTEST(QString::fromLatin1(driver->metaObject()->className()), "driverClass");
    }

    void sharedInstanceIsBuiltForTheTransportOfItsTime()
    {
        // Has to exist before the first read, which is when the provider builds a manager and with
        // it a driver.
        test::ScriptedDriverFactory drivers;
        ProviderContainer container;
        WindowsVpnConfig::transport = QStringLiteral("vless");
        const auto first = container.read(vpnManagerProvider);
        drivers.last()->log(QStringLiteral("• kept"));
        QTRY_COMPARE(first->state().vpnLog, QStringLiteral("[09:05] • kept"));
        QCOMPARE(container.read(vpnManagerProvider), first);

        WindowsVpnConfig::transport = QStringLiteral("hysteria2");
        QCOMPARE(container.read(vpnManagerProvider), first); // read once, at creation
        container.invalidate(vpnManagerProvider);
        const auto second = container.read(vpnManagerProvider);

        QVERIFY(second != first);
        // Two entries for four reads: the reads in between handed out the existing manager and
        // built no driver.
        QCOMPARE(drivers.transports, (QStringList{QStringLiteral("vless"), QStringLiteral("hysteria2")}));
        QCOMPARE(second->state().vpnLog, QStringLiteral("[09:05] • kept"));
        QCOMPARE(drivers.drivers.first()->calls, QStringList()); // replacing a manager stops nothing
    }
};

// Sets up a QCoreApplication, which gives the tests their event loop without a display. The moc
// file is included below because a class with Q_OBJECT defined in a source file needs its
// generated code in the same unit.
QTEST_GUILESS_MAIN(VpnManagerNotifierTest)
#include "tst_vpnmanagernotifier.moc"
