/*
 * Checks the desktop shell from its first window to the end of its process. Some tests run a whole
 * application in an AppRig and act on it as a user would, through clicks, closes or signals;
 * others build just the parts they need, such as a window listener or a message presenter. Much of
 * the work finishes in later turns of the event loop, so results are polled for, or awaited,
 * before the next step. The tray hint marker, the stored preferences, the built-in addresses and
 * the licence registry are shared by code throughout the process, so tests that depend on them
 * first put them in a known state.
 */
#include "AccountFixture.h"
#include "AppRig.h"
#include "ScriptedVpnDriver.h"
#include "ShellRig.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSession.h"
#include "app/ProcessValues.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "navigation/Routes.h"
#include "shell/AppWindow.h"
#include "shell/CaptionStrip.h"
#include "shell/DesktopApp.h"
#include "shell/MyAppWindowListener.h"
#include "shell/NavigatorKey.h"
#include "shell/StartUp.h"
#include "shell/TransientMessagePresenter.h"
#include "shell/TrayHintDialog.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "vpn/VPNManagerNotifier.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <csignal>

// QTest keeps the values of its data rows as variants, so the tone must be a known metatype before
// a column can hold it. The macro belongs outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(quindle::MessageTone)

using namespace quindle;
using namespace std::chrono_literals;
using test::text;

namespace {

// Finds the hint without help from the window or the listener, by going through the top-level
// widgets.
TrayHintDialog* openHint()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Visibility is part of the test because a closed dialog can stay among the top-level
        // widgets until it is deleted; it must not count as an open hint.
        if (auto* dialog = qobject_cast<TrayHintDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Reads the marker through a manager of its own and waits for the answer, so a test can ask at any
// moment without holding a PreferencesManager.
bool storedHintShown()
{
    return test::await(PreferencesManager().getTrayHintShown());
}

} // namespace

class DesktopAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowOpensAtItsStartSizeCentredWithTheSplash()
    {
        // Whatever the system's language, the application speaks American English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        test::AppRig rig;
        // The German default was set before the rig was made, so American English here shows that
        // starting the application replaced it.
        QCOMPARE(QLocale().name(), text("en_US"));
        AppWindow* window = rig.window();
        QCOMPARE(rig.app->navigator()->history(), QStringList{routes::splash});
        QCOMPARE(rig.key.currentScreen(), rig.app->navigator()->currentScreen());
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), text("Quindle"));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->size(), QSize(900, 700));
        // The start size is also the smallest one: the window can grow but not shrink below 900 by
        // 700. QWIDGETSIZE_MAX is Qt's value for having no maximum.
        QCOMPARE(window->minimumSize(), QSize(900, 700));
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(window->geometry().center(), window->screen()->availableGeometry().center());
        // While closing is prevented, a close request is the listener's to answer: it decides
        // whether the window is hidden or the process quits.
        QVERIFY(rig.app->windowListener()->isPreventClose());
        QCOMPARE(window->caption()->height(), 32);
        QCOMPARE(window->caption()->findChild<QLabel*>(text("captionTitle"))->text(), text("Quindle"));
        // Right after the first frame the tray shows the tunnel, so the VPN manager exists from then on.
        QTRY_VERIFY(rig.app->tray());
        QCOMPARE(rig.drivers.drivers.size(), 1);
        QCOMPARE(rig.tray->icon, tray::assets::appIcon);
    }

    void closingHidesAndHintsOnlyTheFirstTime()
    {
        test::AppRig rig;
        AppWindow* window = rig.window();
        QTRY_VERIFY(window->isVisible());

        QTest::mouseClick(window->caption()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(openHint());
        TrayHintDialog* hint = openHint();
        // The marker is already stored while the hint is still open, before its button is pressed,
        // so it does not depend on how the hint is dismissed.
        QVERIFY(storedHintShown());
        // The window stays until the hint is read.
        QVERIFY(window->isVisible());
        QCOMPARE(test::plainText(hint->findChild<QLabel*>(text("trayHintTitle"))), text("Still running in the tray"));
        QCOMPARE(test::plainText(hint->findChild<QLabel*>(text("trayHintText"))),
                 text("Quindle keeps running in the system tray so your VPN stays connected. Click the tray icon to "
                      "reopen it, or choose Quit from its menu to exit completely."));
        auto* gotIt = hint->findChild<QPushButton*>(text("trayHintGotIt"));
        QCOMPARE(gotIt->text(), text("Got it"));
        QTest::mouseClick(gotIt, Qt::LeftButton);
        // Pressing the button ends the hint, and the window is hidden after that, in a later turn
        // if need be.
        QTRY_VERIFY(!window->isVisible());

        window->show();
        // close() returns false because the close event is refused. The window goes because the
        // listener hides it, which may come later, so the next line polls.
        QVERIFY(!window->close());
        QTRY_VERIFY(!window->isVisible());
        // The hint would show within a turn of the close; it shows once only.
        QTest::qWait(20);
        QVERIFY(!openHint());
        // Hidden, never destroyed: the process goes on.
        QVERIFY(rig.app->window());
    }

    // Without a tray nothing could bring a hidden window back: closing quits the way the tray's Quit
    // does, taking a tunnel down before the process ends, and says nothing about a tray. A process
    // asked to end by a signal (the session ends, Ctrl+C in a terminal) ends the same way, tray or not.
    void quittingTakesTheTunnelDownFirst_data()
    {
        QTest::addColumn<bool>("tunnelUp");
        // Zero stands for a click on the close button; any other value is the number of the signal
        // to raise.
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("close without a tray, connected") << true << 0 << false;
        QTest::newRow("close without a tray, disconnected") << false << 0 << false;
#ifdef Q_OS_UNIX
        // Windows ends a GUI process without a signal it could handle.
        QTest::newRow("SIGTERM, connected") << true << SIGTERM << true;
        QTest::newRow("SIGINT, disconnected") << false << SIGINT << true;
        QTest::newRow("SIGHUP without a tray, connected") << true << SIGHUP << false;
#endif
    }
    void quittingTakesTheTunnelDownFirst()
    {
        QFETCH(bool, tunnelUp);
        QFETCH(int, ending);
        QFETCH(bool, trayAvailable);
        test::AppRig rig(trayAvailable);
        AppWindow* window = rig.window();
        QTRY_VERIFY(window->isVisible());
        // The tray object is waited for in the rows without an available tray too. It exists there
        // as well, and its removal is expected in the journal of every row.
        QTRY_VERIFY(rig.app->tray());
        auto vpn = rig.container.read(vpnManagerProvider);
        // There is a driver to take once the VPN manager has been made, so this must come after
        // the wait for the tray and the read above.
        test::ScriptedVpnDriver& driver = *rig.drivers.last();
        if (tunnelUp) {
            // The script must be in place before the start, since it decides which status the
            // driver reports then; without it the wait for a connected state has nothing to rely
            // on.
            driver.script.statusesOnStart = {VpnStatus::connected};
            test::await(vpn->startVPN(VpnServer{.domain = text("nl.example"), .country = text("Netherlands")}));
            QTRY_COMPARE(vpn->state().vpnStatus, VpnStatus::connected);
        }
        // Set after the tunnel is up, so the journal can only hold a stop that came after this
        // point, in the quitting under test.
        driver.onStop = [&rig] { rig.journal << text("stop"); };

        // The application must have its own signal handling by now: the default action of these
        // signals would end the test process itself.
        if (ending)
            std::raise(ending);
        else
            QTest::mouseClick(window->caption()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(rig.journal.contains(text("process ends")));
        // Comparing the whole journal checks the order and that nothing happens twice. Connected,
        // it reads remove tray, stop, process ends; disconnected, the driver is not asked to stop
        // and just the other two remain.
        QCOMPARE(rig.journal, tunnelUp ? (QStringList{text("remove tray"), text("stop"), text("process ends")})
                                       : (QStringList{text("remove tray"), text("process ends")}));
        QVERIFY(!window->isVisible());
        QVERIFY(!openHint());
        // Quitting must not use up the hint: the marker stays unset, so the first close that
        // really hides the window can still explain it.
        QVERIFY(!storedHintShown());
    }

    void hintMarker_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("first close") << true << false << true;
        QTest::newRow("hint already shown") << true << true << false;
        // Without a screen there is nothing to show the dialog over, yet the close still counts as
        // the first one, so later closes will not hint either.
        QTest::newRow("no screen yet: recorded, dialog skipped") << false << false << false;
    }

    // Drives the listener alone, with a plain widget as its window and a navigator with a single
    // route, so each condition can be set by hand. What differs between the rows is whether a
    // dialog appears; in all of them the window ends up hidden and the marker stored.
    void hintMarker()
    {
        QFETCH(bool, screen);
        QFETCH(bool, shownBefore);
        QFETCH(bool, dialog);
        test::AccountFixture device;
        if (shownBefore)
            test::await(PreferencesManager().setTrayHintShown());
        ProviderContainer container;
        RouteTable table;
        table.add(routes::splash, [](Navigator&) { return new QWidget; });
        Navigator navigator(table, container);
        navigator.push(routes::splash);
        NavigatorKey key;
        // The listener gets the key and not the navigator, so leaving the key unattached is how a
        // row has no current screen.
        if (screen)
            key.attach(&navigator);
        QWidget window;
        window.show();
        MyAppWindowListener listener(&window, key);
        listener.setPreventClose(true);

        // The pending result is kept rather than awaited at once: on a first close it completes
        // after the hint is dismissed, and the button is pressed further down.
        auto closing = listener.onWindowClose();
        if (dialog) {
            QTRY_VERIFY(openHint());
            QTest::mouseClick(openHint()->findChild<QPushButton*>(text("trayHintGotIt")), Qt::LeftButton);
        }
        test::await(std::move(closing));
        QVERIFY(!openHint());
        QVERIFY(!window.isVisible());
        QVERIFY(storedHintShown());
    }

    void captionButtonsDriveTheWindow()
    {
        test::AppRig rig;
        AppWindow* window = rig.window();
        QTRY_VERIFY(window->isVisible());
        CaptionStrip* caption = window->caption();

        QTest::mouseClick(caption->maximiseButton(), Qt::LeftButton);
        // A window system may apply a new window state later than it was asked for, so each change
        // is polled. The tooltip follows the state and names what the next press will do.
        QTRY_VERIFY(window->isMaximized());
        QCOMPARE(caption->maximiseButton()->toolTip(), text("Restore"));
        QTest::mouseClick(caption->maximiseButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->isMaximized());
        QCOMPARE(caption->maximiseButton()->toolTip(), text("Maximise"));

        QTest::mouseClick(caption->minimiseButton(), Qt::LeftButton);
        QTRY_VERIFY(window->isMinimized());
        // Pressed again while minimised, it brings the window back.
        QTest::mouseClick(caption->minimiseButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->isMinimized());
    }

    void transientMessagesShowForAWhileAtTheBottom()
    {
        QWidget window;
        window.resize(900, 700);
        auto* screen = new QWidget(&window);
        window.show();
        // The calls below are not handed a presenter, so this one must exist before the first of
        // them. The short time of 150 ms lets the test see a message go by itself.
        TransientMessagePresenter presenter(TransientMessageTimings{150ms});

        showTransientMessage(screen, text("First"));
        showTransientMessage(screen, text("Network error. Please check your connection."));
        // The second message replaces the first instead of queueing behind it or stacking on it,
        // so a single label is left.
        QCOMPARE(window.findChildren<QLabel*>(text("transientMessage")).size(), 1);
        QLabel* bar = presenter.current();
        QCOMPARE(bar->text(), text("Network error. Please check your connection."));
        QVERIFY(bar->isVisible());
        QVERIFY(bar->geometry().bottom() < window.height());
        // For a height of 700 the bar must start below 350 and end above 700: in the lower half
        // and wholly inside the window.
        QVERIFY(bar->geometry().top() > window.height() / 2);
        // The presenter forgets the bar first; the label itself may be deleted a little later,
        // which is why the two are polled separately.
        QTRY_VERIFY(!presenter.current());
        QTRY_VERIFY(window.findChildren<QLabel*>(text("transientMessage")).isEmpty());

        // A message for a screen that is not a widget, or is gone, is not shown anywhere.
        QObject elsewhere;
        showTransientMessage(&elsewhere, text("Lost"));
        QVERIFY(!presenter.current());
    }

    // The bar's ground says how the message reads: dark for news, the error colour for a fault.
    void transientMessageToneColoursItsBar_data()
    {
        QTest::addColumn<MessageTone>("tone");
        QTest::addColumn<QColor>("ground");
        QTest::newRow("neutral") << MessageTone::neutral << QColor(0x32, 0x32, 0x32);
        QTest::newRow("error") << MessageTone::error << QColor(0xFF, 0x47, 0x57);
    }
    void transientMessageToneColoursItsBar()
    {
        QFETCH(MessageTone, tone);
        QFETCH(QColor, ground);
        QWidget window;
        window.resize(900, 700);
        auto* screen = new QWidget(&window);
        window.show();
        // Long enough that the bar cannot time out before it has been grabbed.
        TransientMessagePresenter presenter(TransientMessageTimings{10s});
        showTransientMessage(screen, text("Please select a server first"), tone);
        QLabel* bar = presenter.current();
        QVERIFY(bar);
        // Inside the padding, clear of the rounded corners and the text.
        const QImage drawn = bar->grab().toImage();
        QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, 3)), ground);
    }

    void startUpLoadsTheStoredValuesBeforeAnythingUsesThem_data()
    {
        QTest::addColumn<QString>("transport"); // null: never stored
        QTest::addColumn<bool>("apiOrigin");    // "auth_base_url" holds the backend API origin
        QTest::addColumn<bool>("emptyAddress"); // "auth_base_url" holds an empty text
        QTest::addColumn<QString>("driverFor");
        QTest::addColumn<bool>("askedApi");
        QTest::newRow("both stored") << text("vless") << true << false << text("vless") << true;
        QTest::newRow("nothing stored") << QString() << false << false << text("ikev2") << false;
        // An empty text in either place is treated like a missing one: the driver is the built-in
        // ikev2 and the request goes to the built-in web origin, just as in the row above.
        QTest::newRow("empty texts count as absent") << text("") << false << true << text("ikev2") << false;
    }

    // Stores values as an earlier run would have, resets what the process holds, then prepares it
    // and watches which transport the driver is made for and which of the two servers is asked.
    void startUpLoadsTheStoredValuesBeforeAnythingUsesThem()
    {
        QFETCH(QString, transport);
        QFETCH(bool, apiOrigin);
        QFETCH(bool, emptyAddress);
        QFETCH(QString, driverFor);
        QFETCH(bool, askedApi);
        test::AccountFixture device;
        test::ScriptedDriverFactory drivers;
        PreferencesManager preferences;
        // The check is for null and not for empty, because an empty transport must really be
        // stored for the third row.
        if (!transport.isNull())
            test::await(preferences.saveVpnTransport(transport));
        if (apiOrigin || emptyAddress)
            test::await(preferences.setAuthBaseUrl(apiOrigin ? device.api.origin() : text("")));
        device.setSecret("sanctum_access_token", text("token-abc"));
        // A new process: nothing loaded, the built-in values in place.
        PreferenceStore::instance().unload();
        // These two are process-wide, so a value loaded for one row would carry over to the next.
        // Without the reset, a row with nothing stored could see vless left from the first.
        WindowsVpnConfig::transport = text("ikev2");
        activeSignInBaseUrl() = device.web.origin();

        // Must be complete before the provider is read: the driver is made for the transport in
        // force at that moment, and the sign-in below uses the address in force then.
        test::await(prepareProcess());
        ProviderContainer container;
        container.read(vpnManagerProvider);
        QCOMPARE(drivers.transports, QStringList{driverFor});
        test::await(WebSession().tryAutoLogin());
        // Exactly one request is made, to one server: with the API origin stored the counts are 1
        // and 0, otherwise 0 and 1.
        QCOMPARE(device.api.requestsTo(text("/api/me/membership")).size(), askedApi ? 1 : 0);
        QCOMPARE(device.web.requestsTo(text("/api/me/membership")).size(), askedApi ? 0 : 1);
        // The rows share one process, so a count that stays at two also shows that preparing again
        // adds no duplicates.
        QCOMPARE(licenceRegistry().size(), std::size_t(2));
        QVERIFY(licenceRegistry().front().text().contains(text("SIL Open Font License")));
    }

    void mainLayoutKeepsThePageChoiceBeyondItself()
    {
        test::ShellRig rig;
        test::await(WebSession().persistMembership(Membership::fromJson(test::membershipData())));
        auto membership = rig.container.read(membershipStateProvider);
        // The stored membership and the one in memory are made to differ on purpose. As the empty
        // one is applied after the other is stored, the state can turn active below only by
        // reading the store again.
        membership->applyMembership(Membership{});
        rig.open(routes::home);
        auto* pages = rig.find<QStackedWidget>("mainPages");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(rig.find<QToolButton>("dashboardRailButton")->toolTip(), text("Dashboard"));
        // After its first frame the layout reads the stored membership again.
        QTRY_VERIFY(membership->state().isActive);

        QVERIFY(rig.click("settingsRailButton"));
        // The chosen index lives in the container's provider, which outlasts any one layout; the
        // stacked widget merely follows it. That is what lets a layout built later open on the
        // same page.
        QCOMPARE(rig.container.read(navIndexProvider)->state(), 1);
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(rig.find<QToolButton>("settingsRailButton")->toolTip(), text("Settings"));

        // Signed out and in again: the new layout opens on the page chosen last.
        rig.navigator->clearAndPush(routes::login);
        rig.navigator->clearAndPush(routes::home);
        QCOMPARE(rig.find<QStackedWidget>("mainPages")->currentIndex(), 1);
    }

    void aFailingPlatformFacilityDoesNotStopTheOthers()
    {
        QStringList lines;
        DiagnosticCapture capture([&lines](const QString& line) { lines << line; });
        QStringList ran;
        // Runs the entries in the order given. A throw is caught per entry, reported as one
        // diagnostic line with the entry's name, and counted in the result, so here the last entry
        // still runs and the result is 1.
        const int failed = registerPlatformFacilities({
            {text("first"), [&ran] { ran << text("first"); }},
            {text("secure store"), [] { throw Failure(text("no secret service")); }},
            {text("last"), [&ran] { ran << text("last"); }},
        });
        QCOMPARE(failed, 1);
        QCOMPARE(ran, (QStringList{text("first"), text("last")}));
        QCOMPARE(lines, QStringList{text("secure store could not be registered: Exception: no secret service")});
    }
};

// The test class is declared in this source file and not in a header, so the moc code for its
// Q_OBJECT must be included here, after the class.
QTEST_MAIN(DesktopAppTest)
#include "tst_desktopapp.moc"
