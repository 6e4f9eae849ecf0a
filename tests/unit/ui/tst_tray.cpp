/*
 * Checks the tray in two ways. Tables first run the pure decision functions, which turn a status,
 * a country, a press or a menu key into a look, a menu, a command or a yes or no. After that, a
 * DesktopTray is wired to recording fakes: a status goes from the scripted driver through the VPN
 * manager to the fake tray host, while presses and menu choices travel back as signals and end up
 * as driver calls or journal entries. Since much of this happens in later event-loop turns, tests
 * wait for an expected change, and wait a little longer before claiming that nothing else came.
 */
#include "AccountFixture.h"
#include "Samples.h"
#include "ScriptedVpnDriver.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSession.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "core/ProviderContainer.h"
#include "indicators/TaskbarOverlay.h"
#include "tray/DesktopTray.h"
#include "tray/SystemTrayHost.h"
#include "tray/TrayHost.h"
#include "tray/WindowControl.h"
#include "vpn/VPNManagerNotifier.h"

#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace quindle;
using namespace quindle::tray;
using namespace std::chrono_literals;
using test::text;

// QTest columns hold their values through Qt's metatype system. The macro specialises a template
// at global scope, so these lines have to stay outside the namespace below.
Q_DECLARE_METATYPE(quindle::tray::Pointer)
Q_DECLARE_METATYPE(quindle::tray::Command)
Q_DECLARE_METATYPE(quindle::tray::ToggleAction)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using S = VpnStatus;
// Tables that loop over this list get one row per entry. Nothing ties it to the enum, so a status
// added there is untested until it is added here too.
const QList<S> everyStatus{S::disconnected, S::connecting, S::connected, S::disconnecting,
                           S::reasserting,  S::error,      S::invalid,   S::unknown};

// Apart from domain and country the fields are fixed, so two calls with the same arguments give
// separate values with equal fields. The sync test depends on that. The country code does not
// follow the country passed in.
VpnServer server(const QString& domain, const QString& country)
{
    return VpnServer{.domain = domain,
                     .ip = text("192.0.2.7"),
                     .name = text("Location ") + domain,
                     .countryCode = text("NL"),
                     .city = text("Amsterdam"),
                     .country = country};
}

// What differs between two tunnel states.
enum class Change { none, log, status, otherServer, sameLookingServer, sameServerCopied, noServer };

// Records what the tray was told, and what happened in which order across the fakes.
struct Journal {
    // One list for all fakes, so its order is the order of the calls across them. Tests mostly
    // compare the whole list, which makes an extra or swapped event fail too.
    QStringList events;
};

// Keeps the last icon, tooltip and menu it was given instead of drawing them. The signals pointer
// and menuItemChosen come from TrayHost, and tests emit them on this object to play the user.
class FakeTrayHost : public TrayHost {
public:
    explicit FakeTrayHost(Journal& journal)
        : _journal(journal)
    {
    }
    // As on the desktop, setting the icon shows it, even after it was removed.
    void setIcon(const QString& asset) override
    {
        icon = asset;
        shown = true;
        ++updates;
    }
    void setToolTip(const QString& text) override
    {
        toolTip = text;
        ++updates;
    }
    void setMenu(const QList<TrayMenuEntry>& entries) override
    {
        menu = entries;
        ++updates;
    }
    // Goes to the journal and leaves the update count alone, since popping up the menu changes
    // nothing that the tray displays.
    void popUpMenu() override { _journal.events << text("popup"); }
    void remove() override
    {
        // Only the flag is cleared. Icon, tooltip and menu keep their last values, so a test that
        // asks whether the tray is gone has to look at shown.
        shown = false;
        _journal.events << text("remove tray");
    }

    QString toggleLabel() const
    {
        // Finds the entry by key, not by position. Before any menu is set the result is a null
        // string, which fails a comparison with either label.
        for (const TrayMenuEntry& entry : menu)
            if (entry.key == keys::toggle)
                return entry.label;
        return {};
    }

    QString icon;
    QString toolTip;
    QList<TrayMenuEntry> menu;
    bool shown = false;
    // Counts icon, tooltip and menu calls together. One sync can add several, so tests compare the
    // count before and after a step and never expect an exact number.
    int updates = 0;

private:
    // A reference, so the journal must outlive the fake; TrayRig declares it ahead of both fakes
    // that use it.
    Journal& _journal;
};

class FakeWindow : public WindowControl {
public:
    explicit FakeWindow(Journal& journal)
        : _journal(journal)
    {
    }
    void show() override { _journal.events << text("show"); }
    void focus() override { _journal.events << text("focus"); }
    void hide() override { _journal.events << text("hide"); }
    void destroy() override
    {
        // Journalled before the callback runs, and the callback runs inside this call, so it sees
        // the state at the very moment of destruction.
        _journal.events << text("destroy");
        if (onDestroy)
            onDestroy();
    }
    // Optional: left empty, destroy() just records the event.
    std::function<void()> onDestroy;

private:
    Journal& _journal;
};

// Has no journal, because the tests care about the overlay that is left at the end and not about
// when it was set. An empty value means no overlay.
class FakeOverlay : public TaskbarOverlay {
public:
    void set(const QString& asset, const QString& description) override { current = OverlayLook{asset, description}; }
    void clear() override { current.reset(); }
    std::optional<OverlayLook> current;
};

// A device, a tunnel driver the test scripts, and the tray wired to fakes of the tray, window and overlay.
struct TrayRig {
    // Members are built in this order and destroyed in reverse. The journal must precede host and
    // window, and the tray must come last because it is built on the container and the fakes.
    test::AccountFixture device;
    test::ScriptedDriverFactory drivers;
    ProviderContainer container;
    Journal journal;
    FakeTrayHost host{journal};
    FakeWindow window{journal};
    FakeOverlay overlay;
    std::unique_ptr<DesktopTray> tray;

    // With `locations`, the server list selects the first one once it has fetched them.
    explicit TrayRig(std::vector<json::Value> locations = {})
    {
        // This value is shared by the whole process, so each rig writes it before building its
        // tray, whatever an earlier test left there.
        WindowsVpnConfig::transport = text("ikev2");
        // The answer is registered before the tray exists, so that a fetch finds it however early
        // it is made. With no locations the reply is an empty list and no server gets selected.
        device.api.on("GET", text("/api/servers"), {.body = test::samples::serversBody(std::move(locations))});
        // The 10 ms passed here lies well below the 30 ms that tests wait before they check that
        // nothing more happened. Keep that distance when changing either.
        tray = std::make_unique<DesktopTray>(container, window, host, overlay, TrayTimings{10ms});
        // Tests read the host straight after building a rig, without turning the event loop, so
        // the first look has to be in place when this call returns.
        tray->_initTray();
    }
    // As the last member the tray would be destroyed first anyway. The explicit reset keeps that
    // true if a member is ever added after it.
    ~TrayRig() { tray.reset(); }

    // Reads the provider on each call, so after an invalidation it yields the new manager. Do not
    // keep the reference across one.
    VPNManagerNotifier& vpn() { return *container.read(vpnManagerProvider); }
    // The driver built last, which is the current manager's. At least one must have been built.
    test::ScriptedVpnDriver& driver() { return *drivers.last(); }
    VpnStatus status() { return vpn().state().vpnStatus; }
    void choose(const QString& key) { Q_EMIT host.menuItemChosen(key); }
};

// Plays a status that the driver reports by itself, without a start or stop, and waits up to 5 s
// for the manager to adopt it. False means it never did, so wrap calls in QVERIFY. Callers read
// the host right afterwards, which relies on the tray having synced by the time the manager shows
// the status.
bool reach(TrayRig& rig, VpnStatus status)
{
    rig.driver().report(status);
    return QTest::qWaitFor([&] { return rig.status() == status; }, 5000);
}

// Goes through a real startVPN with a target, which is what gives the tray a country to name;
// reach() passes no server. The script reports connected alone, with no connecting step before it.
bool connectTo(TrayRig& rig, const VpnServer& target)
{
    rig.driver().script.statusesOnStart = {VpnStatus::connected};
    test::await(rig.vpn().startVPN(target));
    return QTest::qWaitFor([&] { return rig.status() == VpnStatus::connected; }, 5000);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named like another plus _data fills
// the table for it, and the test then runs once per row. Renaming one of a pair means renaming
// both, and each QFETCH name must match its column.
class TrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- what the tray shows and does, by state ----

    void lookByStatus_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        // Spelled out as the column's exact type: QTest checks the type of each streamed value and
        // does not convert a plain QString to an optional.
        const std::optional<QString> nl = text("Netherlands");
        QTest::newRow("connected, country")
            << S::connected << nl << assets::connectedIcon << text("Quindle — connected · Netherlands");
        QTest::newRow("connected, empty country")
            << S::connected << std::optional(text("")) << assets::connectedIcon << text("Quindle — connected");
        QTest::newRow("connected, no server")
            << S::connected << std::optional<QString>() << assets::connectedIcon << text("Quindle — connected");
        // These rows pass a country as well, which shows that it is ignored unless the status is
        // connected.
        for (S status : {S::connecting, S::reasserting, S::disconnecting, S::disconnected, S::error})
            QTest::newRow(qPrintable(statusName(status)))
                << status << nl << assets::appIcon << text("Quindle — not connected");
    }

    void lookByStatus()
    {
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<QString>, country);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The same holds for the other bracketed values below.
        QCOMPARE(lookFor(status, country), (TrayLook{icon, toolTip}));
    }

    void menuOffersDisconnectOnlyWhileConnected_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("toggle");
        for (S status : everyStatus)
            QTest::newRow(qPrintable(statusName(status)))
                << status << (status == S::connected ? text("Disconnect") : text("Connect"));
    }

    void menuOffersDisconnectOnlyWhileConnected()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QString, toggle);
        // Empty braces stand for a separator. The toggle is therefore at index 2 and quit at index
        // 4, positions that anOpenMenuChangesInPlace uses.
        const QList<TrayMenuEntry> expected{
            {keys::show, text("Show Quindle")}, {}, {keys::toggle, toggle}, {}, {keys::quit, text("Quit Quindle")}};
        QCOMPARE(menuFor(status), expected);
    }

    void overlayByStatus_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<QString>("description"); // null: no overlay
        QTest::newRow("connected, country")
            << S::connected << std::optional(text("Japan")) << text("Connected to Japan");
        QTest::newRow("connected, empty country") << S::connected << std::optional(text("")) << text("Connected");
        QTest::newRow("connected, no server") << S::connected << std::optional<QString>() << text("Connected");
        QTest::newRow("connecting") << S::connecting << std::optional(text("Japan")) << QString();
        QTest::newRow("disconnected") << S::disconnected << std::optional<QString>() << QString();
    }

    void overlayByStatus()
    {
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<QString>, country);
        QFETCH(QString, description);
        const std::optional<OverlayLook> look = overlayFor(status, country);
        // Presence is compared first, and a failed QCOMPARE leaves the test, so the look is only
        // read when a row expects one.
        QCOMPARE(look.has_value(), !description.isNull());
        if (look)
            QCOMPARE(*look, (OverlayLook{assets::connectedOverlay, description}));
    }

    void pointerAndMenuCommands_data()
    {
        // One table serves two functions. The pointer travels as an int so that -1, which is no
        // pointer event, can mark the rows that test a menu key.
        QTest::addColumn<int>("pointer"); // -1: the row is a menu key
        QTest::addColumn<QString>("key");
        QTest::addColumn<Command>("command");
        QTest::newRow("left press") << int(Pointer::leftDown) << QString() << Command::showWindow;
        QTest::newRow("right press") << int(Pointer::rightDown) << QString() << Command::popUpMenu;
        QTest::newRow("left release") << int(Pointer::leftUp) << QString() << Command::none;
        QTest::newRow("right release") << int(Pointer::rightUp) << QString() << Command::none;
        QTest::newRow("show") << -1 << keys::show << Command::showWindow;
        QTest::newRow("toggle") << -1 << keys::toggle << Command::toggleVpn;
        QTest::newRow("quit") << -1 << keys::quit << Command::quit;
        QTest::newRow("unknown key") << -1 << text("settings") << Command::none;
        QTest::newRow("separator") << -1 << text("") << Command::none;
    }

    void pointerAndMenuCommands()
    {
        QFETCH(int, pointer);
        QFETCH(QString, key);
        QFETCH(Command, command);
        // The left press row has a pointer of 0 or more, so commandFor() is asked and the empty
        // key is ignored. The quit row has -1, so its key goes to commandForMenuKey().
        QCOMPARE(pointer >= 0 ? commandFor(Pointer(pointer)) : commandForMenuKey(key), command);
    }

    void toggleTreatsATunnelOnItsWayUpAsUp_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<ToggleAction>("action");
        using A = ToggleAction;
        // Plan and selection are both false here, so these rows also show that stopping asks for
        // neither.
        for (S status : {S::connected, S::connecting, S::reasserting})
            QTest::newRow(qPrintable(statusName(status))) << status << false << false << A::stopVpn;
        // Starting needs a plan and a selection together; lacking either, the window is shown
        // instead. A disconnecting tunnel counts as down here, although quitting still stops it.
        for (S status : {S::disconnected, S::disconnecting, S::error, S::invalid}) {
            // The joined names below are temporaries. That is enough, because newRow copies the
            // name before the statement ends.
            const QByteArray name = statusName(status).toLatin1();
            QTest::newRow(name + ", plan and selection") << status << true << true << A::startVpn;
            QTest::newRow(name + ", no plan") << status << false << true << A::showWindow;
            QTest::newRow(name + ", no selection") << status << true << false << A::showWindow;
        }
    }

    void toggleTreatsATunnelOnItsWayUpAsUp()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, plan);
        QFETCH(bool, selection);
        QFETCH(ToggleAction, action);
        QCOMPARE(toggleActionFor(status, plan, selection), action);
    }

    void quitStopsEverythingButAStoppedOrFailedTunnel_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("stops");
        // In doubt the answer is to stop: of the eight statuses only disconnected and error give
        // false, so disconnecting, invalid and unknown give true.
        for (S status : everyStatus)
            QTest::newRow(qPrintable(statusName(status)))
                << status << (status != S::disconnected && status != S::error);
    }

    void quitStopsEverythingButAStoppedOrFailedTunnel()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, stops);
        QCOMPARE(quitStopsTunnel(status), stops);
    }

    void syncOnlyForWhatTheTrayShows_data()
    {
        QTest::addColumn<bool>("first");
        // Change is not declared as a metatype, so it travels as an int and is cast back in the
        // test.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sync");
        // Nothing differs in this row, yet a sync is due: without an earlier state the tray has
        // shown nothing so far.
        QTest::newRow("first replacement") << true << int(Change::none) << true;
        QTest::newRow("log only") << false << int(Change::log) << false;
        QTest::newRow("status") << false << int(Change::status) << true;
        QTest::newRow("another server") << false << int(Change::otherServer) << true;
        QTest::newRow("server gone") << false << int(Change::noServer) << true;
        // A server value of its own is a change even when every field is equal; the same value passed
        // on from state to state is not.
        QTest::newRow("equal server, built anew") << false << int(Change::sameLookingServer) << true;
        QTest::newRow("same server, copied on") << false << int(Change::sameServerCopied) << false;
        QTest::newRow("nothing") << false << int(Change::none) << false;
    }

    void syncOnlyForWhatTheTrayShows()
    {
        QFETCH(bool, first);
        QFETCH(int, change);
        QFETCH(bool, sync);
        // The common starting point. Each case below alters one thing in a copy of it, so a wrong
        // answer points at that one part.
        const VpnManagerState before{S::connected, text("[09:00] • Connecting"), server(text("a"), text("NL"))};
        VpnManagerState after = before;
        switch (Change(change)) {
        case Change::none:
            break;
        case Change::log:
            after.vpnLog += text("\n[09:01] • more");
            break;
        case Change::status:
            after.vpnStatus = S::reasserting;
            break;
        case Change::otherServer:
            after.connectedServer = server(text("b"), text("NL"));
            break;
        case Change::sameLookingServer:
            after.connectedServer = server(text("a"), text("NL"));
            break;
        case Change::sameServerCopied: {
            // The server passes through a copied optional and then copyWith, where the two empty
            // arguments leave status and log as they were. Its fields equal those in the case
            // above while the expected answer is the opposite, so needsSync cannot decide by
            // comparing fields.
            const std::optional<VpnServer> copy = before.connectedServer;
            after = before.copyWith(std::nullopt, std::nullopt, copy);
            break;
        }
        case Change::noServer:
            after.connectedServer.reset();
            break;
        }
        // An empty optional stands for the first state ever seen; otherwise the earlier state is
        // passed along.
        QCOMPARE(needsSync(first ? std::nullopt : std::optional(before), after), sync);
    }

    // ---- the tray at work ----

    void showsTheTunnelFromStartAndFollowsIt()
    {
        TrayRig rig;
        QCOMPARE(rig.host.icon, assets::appIcon);
        QCOMPARE(rig.host.toolTip, text("Quindle — not connected"));
        QCOMPARE(rig.host.toggleLabel(), text("Connect"));

        QVERIFY(connectTo(rig, server(text("nl.example"), text("Netherlands"))));
        QCOMPARE(rig.host.icon, assets::connectedIcon);
        QCOMPARE(rig.host.toolTip, text("Quindle — connected · Netherlands"));
        QCOMPARE(rig.host.toggleLabel(), text("Disconnect"));

        // Goes from connected straight to error, so icon and label must both fall back without a
        // disconnect in between.
        QVERIFY(reach(rig, S::error));
        QCOMPARE(rig.host.icon, assets::appIcon);
        QCOMPARE(rig.host.toggleLabel(), text("Connect"));
    }

    void aLogLineAloneLeavesTheTrayAlone()
    {
        TrayRig rig;
        QVERIFY(connectTo(rig, server(text("nl.example"), text("Netherlands"))));
        // Taken after connecting, so the updates of the connection itself are not counted against
        // the log line.
        const int updates = rig.host.updates;
        rig.driver().log(text("• Still here"));
        // Wait until the line has reached the manager. Comparing earlier would pass simply because
        // nothing had happened yet.
        QTRY_VERIFY(rig.vpn().state().vpnLog.endsWith(text("• Still here")));
        QCOMPARE(rig.host.updates, updates);
        // The counterpart: a status change does raise the count, so the unchanged count above
        // means something.
        QVERIFY(reach(rig, S::reasserting));
        QVERIFY(rig.host.updates > updates);
    }

    void followsTheManagerThatATransportSwitchBuilds()
    {
        TrayRig rig;
        QVERIFY(connectTo(rig, server(text("nl.example"), text("Netherlands"))));
        rig.container.invalidate(vpnManagerProvider);
        // The new manager starts disconnected, and the tray says so at once.
        QCOMPARE(rig.drivers.drivers.size(), 2);
        // Checked without waiting, so the tray has to move to the new manager during the
        // invalidation itself.
        QCOMPARE(rig.host.icon, assets::appIcon);
        // driver() now returns the second driver, so this reaches the new manager. The icon only
        // follows if the tray listens to that one.
        QVERIFY(reach(rig, S::connected));
        QCOMPARE(rig.host.icon, assets::connectedIcon);
    }

    void toggleFromTheMenu_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<bool>("selection");
        // Compared with the driver's whole call list, so a row that names a call allows exactly
        // that one.
        QTest::addColumn<QString>("driverCall"); // empty: none
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("connecting stops") << S::connecting << true << true << text("stopVPN") << false;
        QTest::newRow("connected stops") << S::connected << true << true << text("stopVPN") << false;
        QTest::newRow("disconnected starts the selection")
            << S::disconnected << true << true << text("startVPN nl.example") << false;
        QTest::newRow("no plan shows the window") << S::disconnected << false << true << QString() << true;
        QTest::newRow("no selection shows the window") << S::disconnected << true << false << QString() << true;
    }

    void toggleFromTheMenu()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, plan);
        QFETCH(bool, selection);
        QFETCH(QString, driverCall);
        QFETCH(bool, windowShown);
        std::vector<json::Value> locations;
        // Has to be settled before the rig is built, because its constructor registers the server
        // reply.
        if (selection)
            locations.push_back(test::samples::location("nl.example"));
        TrayRig rig(std::move(locations));
        if (plan)
            test::await(WebSession().persistMembership(Membership::fromJson(test::membershipData())));
        // Reading a provider creates its instance. Only the disconnected rows may do so, since the
        // other rows end by checking that neither instance exists.
        if (status == S::disconnected) {
            auto membership = rig.container.read(membershipStateProvider);
            auto servers = rig.container.read(serverListProvider);
            QTRY_COMPARE(membership->state().isActive, plan);
            // Without this wait the row with no selection would prove little: selectedServer is
            // null before the fetch as well as after an empty one.
            QTRY_VERIFY(!rig.device.api.requestsTo(text("/api/servers")).isEmpty());
            QTRY_COMPARE(servers->state().selectedServer != nullptr, selection);
        } else {
            QVERIFY(reach(rig, status));
        }

        rig.choose(keys::toggle);
        if (!driverCall.isEmpty())
            QTRY_COMPARE(rig.driver().calls, QStringList{driverCall});
        if (windowShown)
            QTRY_COMPARE(rig.journal.events, (QStringList{text("show"), text("focus")}));
        // What the choice does is on record within a turn or two; nothing else may come.
        QTest::qWait(30);
        // The waits above end as soon as the expected call or event appears. After the pause these
        // two lines catch the opposite: a call, or a window shown, in a row that expects none.
        QCOMPARE(rig.driver().calls.isEmpty(), driverCall.isEmpty());
        QCOMPARE(rig.journal.events.contains(text("show")), windowShown);
        if (status != S::disconnected) {
            // Taking a tunnel down needs neither the plan nor the server list, nor a fetch of it.
            QVERIFY(!rig.container.hasInstance(membershipStateProvider));
            QVERIFY(!rig.container.hasInstance(serverListProvider));
            QVERIFY(rig.device.api.requestsTo(text("/api/servers")).isEmpty());
        }
    }

    void quitTakesTheTunnelDownFirst_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("stops");
        QTest::newRow("connected") << S::connected << true;
        QTest::newRow("disconnecting stops again") << S::disconnecting << true;
        QTest::newRow("error") << S::error << false;
        QTest::newRow("disconnected") << S::disconnected << false;
    }

    void quitTakesTheTunnelDownFirst()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, stops);
        TrayRig rig;
        if (status != S::disconnected)
            QVERIFY(reach(rig, status));
        // Makes the stop last long enough to notice a quit that does not wait: the window would
        // then be destroyed while the tunnel was still going down.
        rig.driver().script.stopDuration = 40ms;
        // Puts the stop into the same journal as the window and tray events, so its place between
        // them can be checked.
        rig.driver().onStop = [&rig] { rig.journal.events << text("stop"); };
        std::optional<VpnStatus> atDestroy;
        // Samples the manager inside destroy(); read after the wait below, the status could
        // already have moved on.
        rig.window.onDestroy = [&] { atDestroy = rig.status(); };

        rig.choose(keys::quit);
        QTRY_VERIFY(rig.journal.events.contains(text("destroy")));
        const QStringList expected = stops
                                         ? QStringList{text("hide"), text("remove tray"), text("stop"), text("destroy")}
                                         : QStringList{text("hide"), text("remove tray"), text("destroy")};
        QCOMPARE(rig.journal.events, expected);
        // Quitting waited for the stop to finish.
        QCOMPARE(*atDestroy, stops ? S::disconnected : status);
    }

    // Once Quit has begun the tray is gone for good: the status changes of the stop do not bring it
    // back, and nothing pressed or chosen meanwhile is carried out.
    void quitShowsNothingAndAnswersNothingMore()
    {
        // Location, plan and selection are all in place, so a toggle after the stop would really
        // start a tunnel if it were answered. Without them its silence would prove nothing.
        TrayRig rig(std::vector<json::Value>{test::samples::location("nl.example")});
        test::await(WebSession().persistMembership(Membership::fromJson(test::membershipData())));
        QTRY_VERIFY(rig.container.read(serverListProvider)->state().selectedServer);
        QTRY_VERIFY(rig.container.read(membershipStateProvider)->state().isActive);
        QVERIFY(reach(rig, S::connected));
        QVERIFY(rig.host.shown);
        // The stop's own statuses arrive while it runs, as a driver's do.
        rig.driver().script.stopDuration = 100ms;
        // Drops whatever was recorded so far, so that the list compared at the end covers the quit
        // alone.
        rig.driver().calls.clear();

        rig.choose(keys::quit);
        // No wait here: the tray must vanish within the choice itself and not only once the tunnel
        // is down.
        QVERIFY(!rig.host.shown);
        const int updates = rig.host.updates;
        // Two status changes pass after the tray is gone. Syncing on either would call setIcon,
        // which shows the fake again and raises the count taken above.
        QTRY_COMPARE(rig.status(), S::disconnecting);
        QTRY_COMPARE(rig.status(), S::disconnected);
        // Sent once the tunnel is down, when a toggle would mean a start. A second quit would add
        // another hide, and the presses would add show, focus or popup.
        rig.choose(keys::toggle);
        rig.choose(keys::show);
        rig.choose(keys::quit);
        Q_EMIT rig.host.pointer(Pointer::leftDown);
        Q_EMIT rig.host.pointer(Pointer::rightDown);
        QTRY_VERIFY(rig.journal.events.contains(text("destroy")));
        // Anything the destroyed tray still did would be on record by now.
        QTest::qWait(30);

        QVERIFY(!rig.host.shown);
        QCOMPARE(rig.host.updates, updates);
        QCOMPARE(rig.driver().calls, QStringList{text("stopVPN")});
        // The list has no stop entry because onStop is not set in this test; the driver's own call
        // list shows the stop.
        QCOMPARE(rig.journal.events, (QStringList{text("hide"), text("remove tray"), text("destroy")}));
        QCOMPARE(rig.status(), S::disconnected);
    }

    // The tray may go while quitting waits for the tunnel; what the quit would have done next goes
    // with it.
    void quitOutlivedByItsTrayDoesNothingMore()
    {
        TrayRig rig;
        QVERIFY(reach(rig, S::connected));
        rig.driver().script.stopDuration = 100ms;
        rig.choose(keys::quit);
        QTRY_COMPARE(rig.status(), S::disconnecting);
        // The quit is now waiting for the stop. Whatever resumes it must notice that the tray has
        // gone before it touches the window.
        rig.tray.reset();
        // The stop already under way still finishes without the tray, as the manager belongs to
        // the container.
        QTRY_COMPARE(rig.status(), S::disconnected);
        // The destruction would follow the stop within a turn; a gone tray has none to make.
        QTest::qWait(30);
        QVERIFY(!rig.journal.events.contains(text("destroy")));
    }

    void showingTheWindowSetsTheOverlay_data()
    {
        QTest::addColumn<QString>("country");     // null: not connected
        QTest::addColumn<QString>("description"); // null: no overlay
        // In the last row the line break becomes a space and the direction override is dropped,
        // while the tags stay as plain characters: the country reads "Nether lands <b>x</b>".
        QTest::addColumn<QString>("shown");       // the country as the tooltip names it
        QTest::newRow("country") << text("Netherlands") << text("Connected to Netherlands") << text("Netherlands");
        QTest::newRow("empty country") << text("") << text("Connected") << text("");
        QTest::newRow("not connected") << QString() << QString() << QString();
        // The server list's words stay on the tip's and the overlay's one line.
        QTest::newRow("country with line breaks and an override")
            << text("Nether\nlands\u202E <b>x</b>") << text("Connected to Nether lands <b>x</b>")
            << text("Nether lands <b>x</b>");
    }

    void showingTheWindowSetsTheOverlay()
    {
        QFETCH(QString, country);
        QFETCH(QString, description);
        QFETCH(QString, shown);
        TrayRig rig;
        // Set after the rig is built, so a leftover overlay is there to be replaced or, when not
        // connected, cleared. Without it the row that expects no overlay would pass even if
        // nothing ran.
        rig.overlay.current = OverlayLook{text("stale"), text("stale")};
        if (!country.isNull()) {
            QVERIFY(connectTo(rig, server(text("x.example"), country)));
            QCOMPARE(rig.host.toolTip,
                     shown.isEmpty() ? text("Quindle — connected") : text("Quindle — connected · ") + shown);
        }
        Q_EMIT rig.host.pointer(Pointer::leftDown);
        QCOMPARE(rig.journal.events, (QStringList{text("show"), text("focus")}));
        // The overlay may follow the window by some turns, so wait until the stale one has been
        // cleared or replaced before comparing.
        QTRY_VERIFY(!rig.overlay.current || rig.overlay.current->icon != text("stale"));
        QCOMPARE(rig.overlay.current.has_value(), !description.isNull());
        if (rig.overlay.current)
            QCOMPARE(*rig.overlay.current, (OverlayLook{assets::connectedOverlay, description}));
    }

    // A status change while the menu is open relabels its entries: the menu and its actions stay, so
    // nothing is deleted under the pointer.
    void anOpenMenuChangesInPlace()
    {
        // Gives the popup a real window to open over, so the test waits until that window is
        // exposed.
        QWidget anchor;
        anchor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anchor));
        QMenu menu;
        QStringList chosen;
        const auto choose = [&chosen](const QString& key) { chosen << key; };
        syncTrayMenu(menu, menuFor(S::disconnected), choose);
        menu.popup(anchor.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu.isVisible());
        // Holds the action pointers, so the later comparison of lists checks for the very same
        // objects and not merely for equal labels.
        const QList<QAction*> before = menu.actions();
        QCOMPARE(before.size(), 5);
        QCOMPARE(before[2]->text(), text("Connect"));

        syncTrayMenu(menu, menuFor(S::connected), choose);
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.actions(), before);
        QCOMPARE(before[2]->text(), text("Disconnect"));
        QVERIFY(before[1]->isSeparator() && before[3]->isSeparator());
        // The kept actions must still report their keys, and just once each: a second handler
        // added by the second sync would put a key into the list twice.
        before[2]->trigger();
        before[4]->trigger();
        QCOMPARE(chosen, (QStringList{keys::toggle, keys::quit}));

        // Other entries altogether: the actions are new, the open menu is the same.
        QPointer<QAction> old = before[0];
        // The keys differ from those in the menu, so relabelling is not enough and the old actions
        // have to be replaced.
        syncTrayMenu(menu, {{keys::quit, text("Quit Quindle")}}, choose);
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), text("Quit Quindle"));
        // A QPointer turns null when its object is deleted. The wait allows the deletion to come
        // in a later turn than the sync.
        QTRY_VERIFY(!old);
        menu.actions().first()->trigger();
        QCOMPARE(chosen.last(), keys::quit);
    }

    void pointerPressesOnly()
    {
        TrayRig rig;
        Q_EMIT rig.host.pointer(Pointer::leftUp);
        Q_EMIT rig.host.pointer(Pointer::rightUp);
        Q_EMIT rig.host.pointer(Pointer::rightDown);
        rig.choose(text("unknown"));
        // Any reaction to these would be on record within a turn or two; there is none.
        QTest::qWait(30);
        // Only the right press leaves a trace. Both releases and the unknown key were sent as
        // well, and any reaction of theirs would lengthen the list.
        QCOMPARE(rig.journal.events, QStringList{text("popup")});
    }
};

// Supplies main() and the application object that the widget test needs. The include below must
// stay, because a Q_OBJECT class defined in a .cpp file needs its moc output compiled in here.
QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
