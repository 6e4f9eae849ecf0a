/*
 * Drives the real settings page with simulated clicks and keys, against a rig whose network,
 * tunnel drivers, privileged host and browser are test doubles. A typical test builds a rig, seeds
 * preferences and served locations, opens the page, acts, waits for the controller to stop
 * working, then compares the widgets with the stored preferences and the recorded calls.
 * Preferences that the page must start with have to be written before open(). Since work finishes
 * in the event loop, expected changes are polled for, while things that must not happen are given
 * a short fixed wait.
 */
#include "SettingsRig.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/ApiService.h"
#include "pathfinder/FindProtocolDialog.h"
#include "settings/AccountCard.h"
#include "settings/SettingsAlertDialog.h"
#include "settings/SettingsRows.h"
#include "storage/PreferencesManager.h"
#include "vpn/TransportSwitch.h"
#include "widgets/BusyButton.h"
#include "widgets/ModernDialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

using namespace quindle;
using namespace std::chrono_literals;
using test::SettingsRig;
using test::text;

namespace {

// These two paths serve as keys for counting requests: the difference between two counts tells
// whether an action loaded a new location list.
const QString serversPath = ApiService::serversPath.toString();
const QString configsPath = ApiService::serversWithConfigPath.toString();

_ProtocolDropdown* dropdownOf(SettingsScreen* page)
{
    return page->protocolRow()->dropdown();
}

// Opens the drop-down from the keyboard and picks `token` there, as a user would.
bool chooseProtocol(SettingsScreen* page, const QString& token)
{
    // The helper reports trouble as false instead of using QVERIFY, which expands to a plain
    // return and does not fit a function with a result. True means the choice was sent, not that
    // the switch is done, so callers still wait for the controller.
    _ProtocolDropdown* dropdown = dropdownOf(page);
    QTest::keyClick(dropdown, Qt::Key_Space);
    QMenu* menu = dropdown->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
        return false;
    // Each action is found by an object name made of a fixed prefix and the token, so the helper
    // does not depend on labels or order. A token that is not in the list gives false.
    auto* action = menu->findChild<QAction*>(QStringLiteral("protocolOption_") + token);
    if (!action)
        return false;
    // This only highlights the entry; the Return key that follows triggers it.
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
}

// Reads the label's plainText property and not its text(). A missing alert or label gives an empty
// string, so the caller's comparison fails with a message instead of crashing.
QString alertText(SettingsAlertDialog* alert)
{
    auto* label = alert ? alert->findChild<QLabel*>(QStringLiteral("alertText")) : nullptr;
    return label ? label->property("plainText").toString() : QString();
}

// The kill switch's question as the user reads it, with the switch to IKEv2 when it comes with it.
QString killSwitchQuestion(bool switchesToIkev2)
{
    // The local variable hides the imported helper text(), which is why the literals here use
    // QStringLiteral.
    const QString text = QStringLiteral("If the VPN drops unexpectedly, all internet traffic is blocked until you "
                                        "reconnect — so nothing leaks outside the tunnel.");
    return switchesToIkev2
               ? text +
                     QStringLiteral("\n\nThe kill switch works with IKEv2, so your protocol will be switched to IKEv2.")
               : text;
}

// Like alertText, this tolerates a null alert, but the title is read directly from the label.
QString alertTitle(SettingsAlertDialog* alert)
{
    auto* label = alert ? alert->findChild<QLabel*>(QStringLiteral("alertTitle")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// Each test owns its rig as a local variable, so page, drivers and recorded calls start fresh.
// Stored preferences are read back through the rig's static stored(), where an invalid value means
// that the key was not written at all.
class SettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // A question left open by a failed check must not answer the next test.
        QPointer<SettingsAlertDialog> alert = SettingsAlertDialog::current();
        if (alert) {
            // Rejecting ends the dialog, but its destruction may come later in the event loop. The
            // guarded pointer turns null when the object is gone, and the wait is for that.
            alert->reject();
            QTRY_VERIFY(!alert);
        }
    }

    // ---- locking ----

    void transportAndFinderLockWhileTheTunnelIsBusy_data()
    {
        // The statuses here are those the rig can bring about through reach(), plus disconnected,
        // where the page starts.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("locked");
        QTest::newRow("disconnected") << VpnStatus::disconnected << false;
        QTest::newRow("connecting") << VpnStatus::connecting << true;
        QTest::newRow("connected") << VpnStatus::connected << true;
        QTest::newRow("reasserting") << VpnStatus::reasserting << true;
        QTest::newRow("disconnecting") << VpnStatus::disconnecting << true;
        // After an error no tunnel is up, so the controls are free again, just as when
        // disconnected.
        QTest::newRow("error") << VpnStatus::error << false;
    }
    // Checks the locked look of both rows and then the behaviour behind it, by sending the same
    // click and key in either case and looking for what would open.
    void transportAndFinderLockWhileTheTunnelIsBusy()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, locked);
        SettingsRig rig;
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        // Disconnected needs no driver report, but it does need a selected location: without one
        // the finder would ask for a location and the question expected below would not come.
        if (status != VpnStatus::disconnected)
            rig.reach(status);
        else
            rig.waitForSelection();

        _ProtocolDropdown* dropdown = dropdownOf(page);
        // The lock shows in three separate values: the drop-down's own flag, the enabled state
        // that stops input, and the opacity. Each could drift from the others, so each is
        // compared.
        QCOMPARE(dropdown->isLocked(), locked);
        QCOMPARE(dropdown->isEnabled(), !locked);
        QCOMPARE(dropdown->opacity(), locked ? 0.6 : 1.0);
        QCOMPARE(page->protocolRow()->subtitle(),
                 std::optional(locked ? text("Disconnect to change") : text("Recommended")));
        _FindProtocolRow* finder = page->findProtocolRow();
        QCOMPARE(finder->isEnabled(), !locked);
        QCOMPARE(finder->opacity(), locked ? 0.6 : 1.0);
        // The icon changes with the lock too: a chevron promises that something opens, the padlock
        // that it does not.
        QCOMPARE(finder->trailingIcon(), locked ? Icon::lock : Icon::chevronRight);
        QCOMPARE(finder->subtitle(), std::optional(locked ? text("Disconnect to run")
                                                          : text("Finds the connection that works on your network")));

        // Locked, neither opens: not the finder's question on a click, not the list from the keyboard.
        // Unlocked, each is up within a turn or two of the event loop; locked, that long shows nothing.
        QTest::mouseClick(finder, Qt::LeftButton);
        if (locked) {
            QTest::qWait(20);
            QVERIFY(!SettingsAlertDialog::current());
        } else {
            QTRY_VERIFY(SettingsAlertDialog::current());
            // The open question keeps the controller working, and the drop-down would stay shut
            // meanwhile, so it is dismissed before the key is sent.
            SettingsAlertDialog::current()->reject();
        }
        // The rejection is handled in the event loop; the key may be sent only once the controller
        // is idle.
        QTRY_VERIFY(!page->controller().isWorking());
        QTest::keyClick(dropdown, Qt::Key_Return);
        if (locked) {
            QTest::qWait(20);
            QVERIFY(!dropdown->menu()->isVisible());
        } else {
            QTRY_VERIFY(dropdown->menu()->isVisible());
        }
        // An open popup takes keyboard and mouse input, so it is closed before the test ends. On a
        // menu that did not open this does nothing.
        dropdown->menu()->hide();
    }

    // ---- transport ----

    void choosingTheSelectedTransportDoesNothing_data()
    {
        // The selected token is chosen again in each row. The OpenVPN row needs the stored TCP,
        // since with none stored the selected token would be openvpn_udp and choosing openvpn_tcp
        // would be a real switch.
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("storedProtocol"); // empty: none stored
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("connected");
        QTest::newRow("IKEv2 from the list") << "ikev2" << QString() << "ikev2" << false;
        QTest::newRow("OpenVPN TCP from the list") << "openvpn"
                                                   << "TCP"
                                                   << "openvpn_tcp" << false;
        QTest::newRow("IKEv2 while connected") << "ikev2" << QString() << "ikev2" << true;
    }
    // Takes the request count and the manager before the choice, repeats the current token, and
    // then shows that no stop, reload, new manager or saved transport followed.
    void choosingTheSelectedTransportDoesNothing()
    {
        QFETCH(QString, transport);
        QFETCH(QString, storedProtocol);
        QFETCH(QString, token);
        QFETCH(bool, connected);
        SettingsRig rig(transport);
        if (!storedProtocol.isEmpty())
            test::await(PreferencesManager().saveOpenVPNProtocol(storedProtocol));
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        if (connected)
            rig.reach(VpnStatus::connected);
        // The first location list has to be in before requests are counted, or its own request
        // could be mistaken for a reload.
        rig.waitForSelection();
        // The stored protocol is loaded after the page opens, so the token is polled until it
        // matches; earlier, the choice might count as a change.
        QTRY_COMPARE(page->controller().state().selectedToken(), token);
        const int lists = rig.requestsTo(serversPath);
        // Holding a shared pointer keeps this manager alive, so a replacement could not reuse its
        // address and pass for the same object.
        const std::shared_ptr<VPNManagerNotifier> manager = rig.vpn();

        if (connected)
            test::await(page->controller()._setProtocol(token)); // the list is locked; the rule holds all the same
        else
            QVERIFY(chooseProtocol(page, token));
        // A stop or a new list would be asked for within a turn or two of the choice; neither may.
        QTest::qWait(50);

        QVERIFY(!rig.drivers.last()->calls.contains(QStringLiteral("stopVPN")));
        QCOMPARE(rig.requestsTo(serversPath), lists);
        QCOMPARE(rig.vpn(), manager);
        // The rig sets its starting transport without saving the preference, so even saving an
        // unchanged value would be noticed here.
        QVERIFY(!SettingsRig::stored(prefs::vpnTransport).isValid());
        QVERIFY(!page->controller().isWorking());
    }

    // Follows one complete switch away from IKEv2: the new choice is saved, the kill switch is
    // turned off and lifted, the location list is loaded again and a driver for the new family is
    // made. The page must then show all of it.
    void openVpnTcpFromIkev2TurnsTheKillSwitchOff()
    {
        SettingsRig rig;
        // Stored before open() so that the page loads the switch as on; otherwise there would be
        // nothing for the transport change to turn off.
        test::await(PreferencesManager().saveKillSwitch(true));
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        rig.waitForSelection();
        _SettingsToggleRow* killSwitch = page->killSwitchRow();
        QTRY_VERIFY(killSwitch->isOn());
        QVERIFY(killSwitch->isAvailable());
        // Counted after the first selection, so the differences further down belong to the switch
        // alone.
        const int lists = rig.requestsTo(serversPath);
        const int tcpLists = rig.requestsTo(configsPath);
        // The list arrives slowly, so the switch is seen at work.
        rig.shell.device.api.on(
            "GET", serversPath,
            {.body = test::samples::serversBody({test::samples::location("nl.example")}), .delay = 150ms});

        QVERIFY(chooseProtocol(page, QStringLiteral("openvpn_tcp")));
        // The answer is held back for 150 ms, which leaves time to see the working state and to
        // try the other controls during it.
        QTRY_VERIFY(page->controller().isWorking());
        QVERIFY(dropdownOf(page)->isWorking());
        // Nothing else starts meanwhile: the list stays shut and the kill switch asks nothing. Either
        // would be up within a turn or two; a little while shows neither comes.
        QTest::keyClick(dropdownOf(page), Qt::Key_Space);
        QTest::keyClick(killSwitch->toggle(), Qt::Key_Space);
        QTest::qWait(20);
        QVERIFY(!dropdownOf(page)->menu()->isVisible());
        QVERIFY(!SettingsAlertDialog::current());
        // The saves, the host call and the reload all belong to this one piece of work, so the
        // results are read only after it ends.
        QTRY_VERIFY(!page->controller().isWorking());

        // The token is split on saving: openvpn_tcp is stored as the family openvpn and the
        // protocol TCP, in two separate preferences.
        QCOMPARE(SettingsRig::stored(prefs::vpnTransport).toString(), QStringLiteral("openvpn"));
        QCOMPARE(SettingsRig::stored(prefs::openvpnProtocol).toString(), QStringLiteral("TCP"));
        // The preference is really set to off here, not merely shown as off, so going back to
        // IKEv2 later will not bring the kill switch back.
        QCOMPARE(SettingsRig::stored(prefs::killSwitchEnabled), QVariant(false));
        // One call is expected even though no tunnel is up: the block is lifted whenever the
        // switch is turned off by leaving IKEv2.
        QCOMPARE(rig.hostCalls(), QStringList{QStringLiteral("disableKillSwitch")});
        // Each of the two list paths is asked exactly once more. A larger difference would mean
        // that the locations were loaded twice for one choice.
        QCOMPARE(rig.requestsTo(serversPath), lists + 1);
        QCOMPARE(rig.requestsTo(configsPath), tcpLists + 1);
        // Drivers are made for a family, so the recorded name has no protocol suffix.
        QCOMPARE(rig.drivers.transports.last(), QStringLiteral("openvpn"));
        QCOMPARE(dropdownOf(page)->label(), text("OpenVPN TCP"));
        QCOMPARE(page->protocolRow()->subtitle(), std::optional(text("Reliable · TCP/443 through firewalls")));
        QVERIFY(!killSwitch->isOn());
        QVERIFY(!killSwitch->isAvailable());
        QVERIFY(!killSwitch->toggle()->isEnabled());
        // An unavailable kill switch is drawn at 0.5, whereas rows locked by the tunnel are at
        // 0.6; the two states are distinct.
        QCOMPARE(killSwitch->opacity(), 0.5);
        QCOMPARE(killSwitch->subtitle(), std::optional(text("Available only on IKEv2")));
    }

    void openvpnWithoutAStoredProtocolShowsUdp()
    {
        // No protocol is saved in this rig, so the page's own default decides, and no switch takes
        // place.
        SettingsRig rig(QStringLiteral("openvpn"));
        SettingsScreen* page = rig.open();
        QTRY_COMPARE(dropdownOf(page)->label(), text("OpenVPN UDP"));
        QCOMPARE(page->protocolRow()->subtitle(), std::optional(text("Faster · UDP, may be blocked")));
    }

    // The transport is changed through applyDesktopTransport, not through the page's controller,
    // so the page can learn of it only by listening.
    void followsATransportSwitchMadeElsewhere()
    {
        SettingsRig rig;
        test::await(PreferencesManager().saveKillSwitch(true));
        SettingsScreen* page = rig.open();
        // The switch has to be seen on first; otherwise the later check for off could pass before
        // the stored value was even loaded.
        QTRY_VERIFY(page->killSwitchRow()->isOn());

        test::await(applyDesktopTransport(rig.shell.container, QStringLiteral("vless")));

        QTRY_COMPARE(dropdownOf(page)->label(), text("VLESS · Reality"));
        QTRY_VERIFY(!page->killSwitchRow()->isOn());
        QVERIFY(!page->killSwitchRow()->isAvailable());
        // The page listens to the new manager, not the one it started with.
        rig.drivers.last()->report(VpnStatus::connecting);
        // A report from the newest driver reaches the drop-down only through the new manager, so
        // the lock proves that the page has moved its subscription.
        QTRY_VERIFY(dropdownOf(page)->isLocked());
    }

    // ---- kill switch ----

    void cancellingTheKillSwitchQuestionSavesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    // The switch stays off while the question is open, because its state changes only after the
    // answer. Both ways of declining must leave no trace in the preferences or at the host.
    void cancellingTheKillSwitchQuestionSavesNothing()
    {
        QFETCH(QString, how);
        SettingsRig rig;
        SettingsScreen* page = rig.open();
        QTest::mouseClick(page->killSwitchRow()->toggle(), Qt::LeftButton);
        SettingsAlertDialog* alert = rig.waitForAlert();
        // waitForAlert can come back empty-handed, so the pointer is checked before it is used.
        QVERIFY(alert);
        QCOMPARE(alertTitle(alert), text("Enable kill switch"));
        QCOMPARE(alertText(alert), killSwitchQuestion(false));
        // The click must not flip the switch ahead of the answer, or it would promise protection
        // that is not in place.
        QVERIFY(!page->killSwitchRow()->isOn());

        if (how == QLatin1String("cancel"))
            QVERIFY(SettingsRig::press(alert, "alertFalse"));
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!page->controller().isWorking());

        QVERIFY(!page->killSwitchRow()->isOn());
        // An invalid value means the key is absent, which is stricter than a stored false:
        // declining must not write anything.
        QVERIFY(!SettingsRig::stored(prefs::killSwitchEnabled).isValid());
        QVERIFY(rig.hostCalls().isEmpty());
    }

    // The preference is saved in all three cases, but the host is told at once only when
    // connected. For the other two it takes effect with a later connection.
    void turningTheKillSwitchOnOnIkev2_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("appliedNow");
        QTest::newRow("no tunnel") << VpnStatus::disconnected << false;
        QTest::newRow("connecting") << VpnStatus::connecting << false;
        QTest::newRow("connected") << VpnStatus::connected << true;
    }
    // Uses the keyboard for the switch and presses the confirming button by its object name, then
    // separates what is saved from what is applied at once.
    void turningTheKillSwitchOnOnIkev2()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, appliedNow);
        SettingsRig rig;
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        if (status != VpnStatus::disconnected)
            rig.reach(status);

        // From the keyboard: Space on the switch, then the question's right button.
        QTest::keyClick(page->killSwitchRow()->toggle(), Qt::Key_Space);
        SettingsAlertDialog* alert = rig.waitForAlert();
        QVERIFY(alert);
        QVERIFY(SettingsRig::press(alert, "alertTrue"));
        QTRY_VERIFY(!page->controller().isWorking());

        QVERIFY(page->killSwitchRow()->isOn());
        QCOMPARE(SettingsRig::stored(prefs::killSwitchEnabled), QVariant(true));
        // Exactly one enabling call is expected while connected, and it must carry the server's
        // IP; a missing argument would read as an empty string and fail the comparison.
        if (appliedNow) {
            QCOMPARE(rig.hostCalls(), QStringList{QStringLiteral("enableKillSwitch")});
            QCOMPARE(rig.host.calls.first().arguments.value(QStringLiteral("serverIp")).toString(),
                     QStringLiteral("192.0.2.1"));
        } else {
            QVERIFY(rig.hostCalls().isEmpty());
        }
        // IKEv2 was in use already, so confirming must not start a transport switch.
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
    }

    // Covers a request that reaches the controller while another transport is in use. Confirming
    // it does two things, switching to IKEv2 and saving the kill switch, and the question has to
    // announce both.
    void turningTheKillSwitchOnElsewhereSwitchesToIkev2()
    {
        SettingsRig rig(QStringLiteral("vless"));
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        rig.waitForSelection();
        // Waits until the page has taken in the vless transport, since the text of the question
        // depends on it.
        QTRY_VERIFY(!page->killSwitchRow()->isAvailable());
        const int lists = rig.requestsTo(serversPath);

        // Reachable while the page still shows IKEv2 but the transport has moved on.
        page->controller()._setKillSwitch(true);
        SettingsAlertDialog* alert = rig.waitForAlert();
        QVERIFY(alert);
        QCOMPARE(alertText(alert), killSwitchQuestion(true));
        QVERIFY(SettingsRig::press(alert, "alertTrue"));
        QTRY_VERIFY(!page->controller().isWorking());

        QCOMPARE(SettingsRig::stored(prefs::killSwitchEnabled), QVariant(true));
        QCOMPARE(SettingsRig::stored(prefs::vpnTransport).toString(), QStringLiteral("ikev2"));
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
        // One more request shows that the switch to IKEv2 loaded its own location list, and did so
        // once.
        QCOMPARE(rig.requestsTo(serversPath), lists + 1);
        QCOMPARE(dropdownOf(page)->label(), text("IKEv2"));
        QVERIFY(page->killSwitchRow()->isOn());
        QVERIFY(page->killSwitchRow()->isAvailable());
        // Not connected over IKEv2: the driver applies it when it next connects.
        QVERIFY(rig.hostCalls().isEmpty());
    }

    // Both rows expect the same host call. Turning on depends on the connection, turning off does
    // not, because a block could still be in force without a tunnel.
    void turningTheKillSwitchOffAlwaysLiftsIt_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::newRow("no tunnel") << VpnStatus::disconnected;
        QTest::newRow("connected") << VpnStatus::connected;
    }
    // The switch is seeded as on and confirmed on the page before the click, so that the click is
    // certain to turn it off.
    void turningTheKillSwitchOffAlwaysLiftsIt()
    {
        QFETCH(VpnStatus, status);
        SettingsRig rig;
        test::await(PreferencesManager().saveKillSwitch(true));
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        if (status != VpnStatus::disconnected)
            rig.reach(status);
        QTRY_VERIFY(page->killSwitchRow()->isOn());

        QTest::mouseClick(page->killSwitchRow()->toggle(), Qt::LeftButton);
        // Off at once, without a question.
        QVERIFY(!page->killSwitchRow()->isOn());
        QVERIFY(!SettingsAlertDialog::current());
        QTRY_COMPARE(rig.hostCalls(), QStringList{QStringLiteral("disableKillSwitch")});
        QTRY_VERIFY(!page->controller().isWorking());
        QCOMPARE(SettingsRig::stored(prefs::killSwitchEnabled), QVariant(false));
    }

    // ---- auto-connect ----

    void autoConnectNamesTheLocation()
    {
        SettingsRig rig;
        SettingsScreen* page = rig.open();
        _SettingsToggleRow* row = page->autoConnectRow();
        // An empty optional, not an empty string: while auto-connect is off the row has no second
        // line.
        QCOMPARE(row->subtitle(), std::optional<QString>());

        QTest::keyClick(row->toggle(), Qt::Key_Space);
        // The row changes at once and the save follows, so this is a direct check and the stored
        // value below is polled.
        QVERIFY(row->isOn());
        // No locations have been served yet, so nothing can be selected, and the row says so
        // instead of naming a server.
        QCOMPARE(row->subtitle(), std::optional(text("No server selected yet")));
        QTRY_COMPARE(SettingsRig::stored(prefs::autoConnectOnLaunch), QVariant(true));

        // A selection arriving later shows up while auto-connect is on.
        rig.serveLocations({"nl.example"});
        // Waiting for the forced load to finish means that the selection is made by the next line,
        // and the subtitle can be compared directly.
        test::await(rig.shell.container.read(serverListProvider)->fetchServers(true));
        QCOMPARE(row->subtitle(), std::optional(text("Connects to Location nl.example")));

        // A click anywhere on the row is a click on its switch.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, row->height() / 2));
        QVERIFY(!row->isOn());
        QCOMPARE(row->subtitle(), std::optional<QString>());
        QTRY_COMPARE(SettingsRig::stored(prefs::autoConnectOnLaunch), QVariant(false));
    }

    // ---- finder ----

    void finderThatFindsNothingRestoresTheTransport()
    {
        // Starts on vless, which also heads the list of protocols tried. The transport the run
        // ends on therefore differs from the one to be restored, and the restoring becomes
        // visible.
        SettingsRig rig(QStringLiteral("vless"));
        // Every attempt fails at once.
        rig.drivers.script.statusesOnStart = {VpnStatus::error};
        // The second list gives the protocols the location offers. They are tried in this order,
        // so hysteria2 is the last one in place when all have failed.
        rig.serveLocations({"nl.example"}, {"vless", "hysteria2"});
        SettingsScreen* page = rig.open();
        rig.waitForSelection();
        QTRY_COMPARE(dropdownOf(page)->label(), text("VLESS · Reality"));

        QTest::mouseClick(page->findProtocolRow(), Qt::LeftButton);
        SettingsAlertDialog* alert = rig.waitForAlert();
        QVERIFY(alert);
        QCOMPARE(alertTitle(alert), text("Quindle Pathfinder"));
        QCOMPARE(alertText(alert), text("Tries each protocol on Location nl.example and connects you on the one that "
                                        "works best — handy where the usual ones are blocked. This can take up to a "
                                        "minute."));
        // Starting needs the user's consent; the finder's own dialog appears only after this
        // button.
        QVERIFY(SettingsRig::press(alert, "alertTrue"));

        QTRY_VERIFY(FindProtocolDialog::current());
        FindProtocolDialog* finder = FindProtocolDialog::current();
        QVERIFY(page->findProtocolRow()->isWorking());
        // The Done button becomes visible when the run has ended, which makes it the signal to
        // wait for. Several attempts take longer than the default timeout allows, hence the ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(finder->findChild<QPushButton*>(QStringLiteral("finderDoneButton"))->isVisible(),
                                 10000);
        // The run left the last transport it tried in place.
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("hysteria2"));
        // Counted after the run has ended, so that requests made by the attempts themselves are
        // left out of the difference checked below.
        const int lists = rig.requestsTo(serversPath);
        QVERIFY(SettingsRig::press(finder, "finderDoneButton"));
        // The transport is put back when the finder closes, as part of the same work, so the
        // comparisons have to wait for the controller.
        QTRY_VERIFY(!page->controller().isWorking());

        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("vless"));
        QCOMPARE(SettingsRig::stored(prefs::vpnTransport).toString(), QStringLiteral("vless"));
        QCOMPARE(dropdownOf(page)->label(), text("VLESS · Reality"));
        // Put back with a location list built for it: the one in place was not.
        QCOMPARE(rig.requestsTo(serversPath), lists + 1);
    }

    // However the finished finder is closed, its winner stays: Done, Escape and the window's close alike.
    void finderWinnerBecomesTheShownTransport_data()
    {
        // The column names the way of closing, and the expected outcome is the same for all three.
        QTest::addColumn<QString>("how");
        QTest::newRow("Done") << text("done");
        QTest::newRow("Escape") << text("escape");
        QTest::newRow("window closed") << text("close");
    }
    // The run starts on OpenVPN and finds IKEv2, so keeping the winner can be told apart from
    // restoring the start. It also shows the stored kill switch coming back into view with the
    // transport it needs.
    void finderWinnerBecomesTheShownTransport()
    {
        QFETCH(QString, how);
        SettingsRig rig(QStringLiteral("openvpn"));
        // Every start reports connected at once, so the first protocol tried is the winner,
        // provided the probe below is answered.
        rig.drivers.script.statusesOnStart = {VpnStatus::connected};
        rig.shell.device.api.on("GET", QStringLiteral("/generate_204"), {.status = 204, .body = {}});
        DeploymentSettings settings = deployment();
        // The probe is pointed at the rig's local server, which answers 204, so the check needs no
        // outside network. The override is a local that lasts until the test returns and has to be
        // in place before the run starts.
        settings.probeUrl = rig.shell.device.api.origin() + QStringLiteral("/generate_204");
        DeploymentOverride probe(settings);
        test::await(PreferencesManager().saveKillSwitch(true));
        // The order matters: IKEv2 comes first and works, so OpenVPN UDP, the starting transport,
        // is not reached.
        rig.serveLocations({"nl.example"}, {"ikev2", "openvpn_udp"});
        SettingsScreen* page = rig.open();
        rig.waitForSelection();
        QTRY_COMPARE(dropdownOf(page)->label(), text("OpenVPN UDP"));
        // The switch is stored as on but shown as off, because OpenVPN does not support it. The
        // stored value is left alone, and the last checks depend on that.
        QVERIFY(!page->killSwitchRow()->isOn());

        QTest::keyClick(page->findProtocolRow(), Qt::Key_Return);
        QVERIFY(SettingsRig::press(rig.waitForAlert(), "alertTrue"));
        QTRY_VERIFY(FindProtocolDialog::current());
        FindProtocolDialog* finder = FindProtocolDialog::current();
        QTRY_VERIFY_WITH_TIMEOUT(finder->findChild<QPushButton*>(QStringLiteral("finderDoneButton"))->isVisible(),
                                 10000);
        // All three branches close a finished run. Cancelling an unfinished one is a different
        // case and is not tested here.
        if (how == QLatin1String("done"))
            QVERIFY(SettingsRig::press(finder, "finderDoneButton"));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(finder, Qt::Key_Escape);
        else
            finder->close();
        QTRY_VERIFY(!page->controller().isWorking());

        // IKEv2 is tried first and works: the page shows it, and the stored kill switch with it.
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
        QCOMPARE(SettingsRig::stored(prefs::vpnTransport).toString(), QStringLiteral("ikev2"));
        // The winning tunnel stays up after the dialog has closed; the finder does not disconnect
        // in order to tidy up.
        QCOMPARE(rig.vpn()->state().vpnStatus, VpnStatus::connected);
        QCOMPARE(dropdownOf(page)->label(), text("IKEv2"));
        QVERIFY(page->killSwitchRow()->isOn());
        QVERIFY(page->killSwitchRow()->isAvailable());
    }

    void finderWithoutASelectionAsksForOne()
    {
        // No locations are served, so there is no selection. The click then gives a short message
        // instead of a question, and the controller must not be left in its working state.
        SettingsRig rig;
        SettingsScreen* page = rig.open();
        QTest::mouseClick(page->findProtocolRow(), Qt::LeftButton);
        QTRY_VERIFY(rig.shell.messages.texts().contains(text("Pick a location first")));
        QVERIFY(!SettingsAlertDialog::current());
        QVERIFY(!page->controller().isWorking());
    }

    // ---- documentation, version ----

    void documentationOpensInTheBrowser_data()
    {
        // The behaviour travels as an int and is cast back to the enumeration in the test, so the
        // enumeration needs no meta-type declaration.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("complains");
        QTest::newRow("opened") << int(test::BrowserPlayer::Behaviour::Stay) << false;
        QTest::newRow("no browser") << int(test::BrowserPlayer::Behaviour::Refuse) << true;
        QTest::newRow("launcher failed") << int(test::BrowserPlayer::Behaviour::Fail) << true;
    }
    void documentationOpensInTheBrowser()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, complains);
        SettingsRig rig;
        // Set before the key press, because the browser double answers the request as it arrives.
        rig.shell.browser->behaviour = static_cast<test::BrowserPlayer::Behaviour>(behaviour);
        SettingsScreen* page = rig.open();
        QTest::keyClick(page->documentationRow(), Qt::Key_Space);
        // All three behaviours record the attempt, so the address can be checked even when opening
        // fails.
        QTRY_COMPARE(rig.shell.browser->opened.size(), 1);
        QCOMPARE(rig.shell.browser->opened.first(), QUrl(rig.shell.device.web.origin() + QStringLiteral("/docs/")));
        // A lambda, so that each polling round reads the current messages and not a copy taken
        // once.
        const auto complained = [&] {
            return rig.shell.messages.texts().contains(text("Could not open the documentation page"));
        };
        if (complains) {
            QTRY_VERIFY(complained());
        } else {
            // The complaint would follow the launcher's answer at once; a little while shows none comes.
            QTest::qWait(20);
            QVERIFY(!complained());
        }
    }

    void versionLineComesFromTheBuild()
    {
        SettingsRig rig;
        SettingsScreen* page = rig.open();
        // The version arrives after the page has opened, so the label is empty at first.
        QTRY_VERIFY(!page->versionLabel()->text().isEmpty());
        // The numbers change from build to build, so only the form is checked: three dotted
        // numbers, then a build without spaces in brackets, as in "Version 1.4.0 (812)".
        QVERIFY2(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+ \\(\\S+\\)$"))
                     .match(page->versionLabel()->text())
                     .hasMatch(),
                 qPrintable(page->versionLabel()->text()));
    }

    // ---- failures ----

    void failedPreferenceWriteShowsItsMessageAndTheTruth_data()
    {
        // Each row names one setting to change. Turning the kill switch on and off are separate
        // rows because only turning it on goes through a question.
        QTest::addColumn<QString>("change");
        QTest::newRow("auto-connect") << "autoConnect";
        QTest::newRow("kill switch") << "killSwitch";
        QTest::newRow("kill switch off") << "killSwitchOff";
        QTest::newRow("transport") << "transport";
    }
    // The page loads good preferences first and the store is damaged afterwards, so the write is
    // what fails. After the message, every control must show the value from before the change, not
    // the attempted one.
    void failedPreferenceWriteShowsItsMessageAndTheTruth()
    {
        QFETCH(QString, change);
        SettingsRig rig;
        // Turned off, the kill switch stays on record as on, and is applied at every connection.
        const bool killSwitchOn = change == QLatin1String("killSwitchOff");
        test::await(PreferencesManager().saveKillSwitch(killSwitchOn));
        SettingsScreen* page = rig.open();
        // The stored value must be on the page before the store is damaged; a slow first load
        // would otherwise fail in place of the write.
        QTRY_COMPARE(page->killSwitchRow()->isOn(), killSwitchOn);
        SettingsRig::damagePreferences();

        if (change == QLatin1String("autoConnect")) {
            QTest::keyClick(page->autoConnectRow()->toggle(), Qt::Key_Space);
        } else if (change == QLatin1String("killSwitch")) {
            QTest::keyClick(page->killSwitchRow()->toggle(), Qt::Key_Space);
            // The save happens only after the confirmation, so the failure cannot appear before
            // this press.
            QVERIFY(SettingsRig::press(rig.waitForAlert(), "alertTrue"));
        } else if (change == QLatin1String("killSwitchOff")) {
            QTest::keyClick(page->killSwitchRow()->toggle(), Qt::Key_Space);
        } else {
            QVERIFY(chooseProtocol(page, QStringLiteral("hysteria2")));
        }
        QTRY_VERIFY(SettingsRig::hasDamageMessage(rig.shell.messages.texts()));
        QTRY_VERIFY(!page->controller().isWorking());

        // These checks run for every row, so a failed change to one setting is also shown not to
        // disturb the others.
        QVERIFY(!page->autoConnectRow()->isOn());
        QCOMPARE(page->killSwitchRow()->isOn(), killSwitchOn);
        QCOMPARE(dropdownOf(page)->label(), text("IKEv2"));
        QCOMPARE(WindowsVpnConfig::transport, QStringLiteral("ikev2"));
        // The host is not called when the save fails. For turning the kill switch off this means
        // the block is not lifted while the record still says on.
        QVERIFY(rig.hostCalls().isEmpty());
    }

    // ---- keyboard ----

    void everyControlIsNamedAndInReadingOrder()
    {
        // The account signed in on the next line has no plan, so the card offers its Subscribe
        // button and that button can be first in the order.
        SettingsRig rig(QStringLiteral("ikev2"), false);
        rig.shell.signIn(QStringLiteral("ada@example.com"), false);
        SettingsScreen* page = rig.open();
        QWidget* window = page->window();
        // Tab moves the focus only within an active window, so the test waits for activation
        // before sending keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The controls in the order they are read on the page. The names below are matched to them
        // by index, so both lists have to change together.
        const QList<QWidget*> order{page->accountCard()->subscribeButton(),
                                    dropdownOf(page),
                                    page->findProtocolRow(),
                                    page->autoConnectRow()->toggle(),
                                    page->killSwitchRow()->toggle(),
                                    page->documentationRow(),
                                    page->logOutButton(),
                                    page->deleteAccountButton()};
        const QStringList names{text("Subscribe"),
                                text("Protocol"),
                                text("Quindle Pathfinder"),
                                text("Auto-connect on launch"),
                                text("Kill switch"),
                                text("Documentation"),
                                text("Log out"),
                                text("Delete account")};
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i]->accessibleName(), names[i]);

        // Focus is placed by hand once; from here on Tab alone moves it.
        order.first()->setFocus(Qt::TabFocusReason);
        // Each Tab goes to whichever widget has the focus, so an extra stop or a skipped control
        // breaks the very next comparison.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
        // The focused drop-down opens with Enter.
        dropdownOf(page)->setFocus(Qt::TabFocusReason);
        // Key_Enter is the key on the numeric keypad and a different code from Key_Return, which
        // the locking test sends. Both have to open the list, as Space does.
        QTest::keyClick(dropdownOf(page), Qt::Key_Enter);
        QTRY_VERIFY(dropdownOf(page)->menu()->isVisible());
        dropdownOf(page)->menu()->hide();
    }

    // ---- pictures ----

    void screenshots()
    {
        // Without a directory for the pictures the test is reported as skipped, not passed. The
        // images are for looking at; the checks in between only make sure that the page is in the
        // intended state.
        if (qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR"))
            QSKIP("QUINDLE_SCREENSHOT_DIR is not set");
        {
            // The braces end this rig before the second one is built, so the two pages with their
            // different accounts do not exist at the same time.
            SettingsRig rig;
            rig.serveLocations({"nl.example"});
            test::await(PreferencesManager().saveKillSwitch(true));
            SettingsScreen* page = rig.open();
            rig.waitForSelection();
            // The plan comes with the membership, after the page's own loads.
            QTRY_VERIFY(!page->accountCard()->subscribeButton()->isVisible());
            QTRY_VERIFY(page->killSwitchRow()->isOn());
            // The same state is saved under two names, one for the plan and one for the kill
            // switch.
            test::saveScreenshot(page, QStringLiteral("settings-active-plan"));
            test::saveScreenshot(page, QStringLiteral("settings-kill-switch-ikev2"));
            // The window is made small for one picture and then set back, since the pictures after
            // it assume the normal size.
            page->window()->resize(SettingsRig::minimumPageSize);
            test::saveScreenshot(page, QStringLiteral("settings-active-plan-minimum"));
            page->window()->resize(SettingsRig::pageSize);
            // The whole column, as it scrolls.
            QWidget* content = page->scrollArea()->widget();
            test::saveScreenshot(content, QStringLiteral("settings-full-page"));

            QTest::keyClick(dropdownOf(page), Qt::Key_Space);
            QTRY_VERIFY(dropdownOf(page)->menu()->isVisible());
            // Being visible does not yet mean being on the screen; waiting for exposure makes sure
            // that the menu can be drawn into the picture.
            QVERIFY(QTest::qWaitForWindowExposed(dropdownOf(page)->menu()));
            test::saveScreenshot(page, QStringLiteral("settings-protocol-dropdown-open"), dropdownOf(page)->menu());
            dropdownOf(page)->menu()->hide();

            // The switch was loaded as on, and turning it off asks nothing. It is turned off here
            // so that the next key press turns it on and brings up the question.
            page->controller()._setKillSwitch(false);
            QTRY_VERIFY(!page->controller().isWorking());
            QTest::keyClick(page->killSwitchRow()->toggle(), Qt::Key_Space);
            test::saveScreenshot(page, QStringLiteral("settings-dialog-kill-switch"), rig.waitForAlert());
            // The question is dismissed and the controller left to finish, because the next
            // actions are ignored while it is still working.
            SettingsAlertDialog::current()->reject();
            QTRY_VERIFY(!page->controller().isWorking());

            rig.reach(VpnStatus::connected);
            QTest::keyClick(page->findProtocolRow(), Qt::Key_Space);
            // Locked, the row opens nothing: a little while shows no question comes into the picture.
            QTest::qWait(20);
            test::saveScreenshot(page, QStringLiteral("settings-connected-locked"));
            page->window()->resize(SettingsRig::minimumPageSize);
            test::saveScreenshot(page, QStringLiteral("settings-connected-locked-minimum"));
            page->window()->resize(SettingsRig::pageSize);

            // The row is locked while connected, so the controller is called directly to bring up
            // the question for the picture.
            page->controller()._findBestProtocol();
            test::saveScreenshot(page, QStringLiteral("settings-dialog-pathfinder"), rig.waitForAlert());
            SettingsAlertDialog::current()->reject();
            QTRY_VERIFY(!page->controller().isWorking());

            // The account questions use another dialog class, and the controller reports them
            // through isAskingAboutAccount() instead of isWorking(), so they have their own waits.
            QTest::mouseClick(page->logOutButton(), Qt::LeftButton);
            ModernDialog* logOut = rig.waitForModernDialog();
            QVERIFY(logOut);
            test::saveScreenshot(page, QStringLiteral("settings-dialog-log-out"), logOut);
            // Rejected so that the account stays signed in and the deletion question can be shown
            // next.
            logOut->reject();
            QTRY_VERIFY(!page->controller().isAskingAboutAccount());
            QTest::mouseClick(page->deleteAccountButton(), Qt::LeftButton);
            ModernDialog* deletion = rig.waitForModernDialog();
            QVERIFY(deletion);
            test::saveScreenshot(page, QStringLiteral("settings-dialog-delete-account"), deletion);
            deletion->reject();
            QTRY_VERIFY(!page->controller().isAskingAboutAccount());
        }
        {
            // The opposite state of the first block: no plan, OpenVPN over TCP, auto-connect on,
            // and an address long enough to show how the card copes with it, above all at the
            // minimum size.
            SettingsRig rig(QStringLiteral("openvpn"), false);
            rig.shell.signIn(QStringLiteral("grace.hopper.with.a.rather.long.address@example.com"), false);
            test::await(PreferencesManager().saveOpenVPNProtocol(QStringLiteral("TCP")));
            test::await(PreferencesManager().setAutoConnect(true));
            rig.serveLocations({"nl.example"});
            SettingsScreen* page = rig.open();
            rig.waitForSelection();
            // The named location shows that both the auto-connect preference and the selection
            // have arrived, so the picture is not taken half loaded.
            QTRY_COMPARE(page->autoConnectRow()->subtitle(), std::optional(text("Connects to Location nl.example")));
            test::saveScreenshot(page, QStringLiteral("settings-no-plan"));
            test::saveScreenshot(page, QStringLiteral("settings-kill-switch-other-transport"));
            page->window()->resize(SettingsRig::minimumPageSize);
            test::saveScreenshot(page, QStringLiteral("settings-no-plan-minimum"));
        }
    }
};

// With widgets in use this macro creates a full QApplication before running the tests, unlike the
// core application that suffices for the tables.
QTEST_MAIN(SettingsScreenTest)
#include "tst_settingsscreen.moc"
