// The dashboard inside the application's "/home": the main button by status and plan, the location
// shown, the information card, the connection log, the screen's own reactions to the tunnel (window,
// overlay, kill-switch banner, offers of the protocol finder, auto-connect, the promotion) and the
// main layout around it. Drivers are scripted, the server list and the public address come from the
// fake backend, and the window the dashboard acts on records what it is told.
#include "HomeRig.h"
#include "Samples.h"
#include "ScriptedNativeVpnChannel.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSession.h"
#include "brand/BrandGlobe.h"
#include "brand/TvPlaces.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Clock.h"
#include "finder/FindProtocolController.h"
#include "home/ConnectionLogDialog.h"
#include "home/HomePresentation.h"
#include "home/HomeWindow.h"
#include "navigation/Routes.h"
#include "pathfinder/FindProtocolDialog.h"
#include "pathfinder/PathfinderOfferDialog.h"
#include "screens/MainLayout.h"
#include "storage/PreferencesManager.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerNotifier.h"
#include "widgets/ElapsedText.h"
#include "widgets/PopupSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <nlohmann/json.hpp>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
using test::HomeRig;
using test::text;

// A data column of aFailedAttemptIsOfferedHelpAtOnce holds a whole list of statuses, so the list
// type is declared as a metatype. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(QList<quindle::VpnStatus>)

namespace {

using S = VpnStatus;
// Both domains must match what the rig gives the locations made from "nl-ams" and "jp-tyo": they
// are compared with the driver's recorded "startVPN <domain>" calls and used to pick a selection.
const QString amsterdamDomain = text("nl-ams.quindle.example");
const QString tokyoDomain = text("jp-tyo.quindle.example");

// Amsterdam comes first and is what the dashboard has selected when it opens; Tokyo is there for
// the tests that change the selection midway.
HomeRig::Options twoLocations()
{
    HomeRig::Options options;
    options.locations = {test::homeLocation("nl-ams", "Amsterdam", "Netherlands", "NL"),
                         test::homeLocation("jp-tyo", "Tokyo", "Japan", "JP")};
    return options;
}

// Works on its own copy of the options, so a caller can pass {} and alter a single timing while
// the rest keep the rig's values.
HomeRig::Options withTimings(HomeRig::Options options, const std::function<void(HomeTimings&)>& change)
{
    change(options.timings);
    return options;
}

// The outcome of the wait is dropped on purpose: on a timeout the caller gets whatever current()
// holds, which may be null. Callers therefore check the pointer before they use it.
PathfinderOfferDialog* waitForOffer(std::chrono::milliseconds limit = 5s)
{
    static_cast<void>(QTest::qWaitFor(
        [] { return PathfinderOfferDialog::current() && PathfinderOfferDialog::current()->isVisible(); },
        static_cast<int>(limit.count())));
    return PathfinderOfferDialog::current();
}

// Needs a non-null offer that has its title label; neither is checked here.
QString offerTitle(const PathfinderOfferDialog* offer)
{
    return offer->findChild<QLabel*>(QStringLiteral("offerTitle"))->text();
}

// Returns once no offer is current any more. Without that wait, a following waitForOffer() could
// pick up the dialog just answered and take it for a new one.
void answerOffer(PathfinderOfferDialog* offer, bool accept)
{
    auto* button = offer->findChild<QPushButton*>(accept ? QStringLiteral("offerAcceptButton")
                                                         : QStringLiteral("offerDismissButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!PathfinderOfferDialog::current());
}

// A real mouse click rather than a call of the handler, so the button's lock takes part just as it
// does for a user.
void press(HomeRig& rig)
{
    QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
}

// A finder run that finds nothing (the location is unknown) and does not touch the tunnel, but holds
// the finder open for as long as it lives.
std::unique_ptr<FindProtocolController> openFinder(HomeRig& rig)
{
    return std::make_unique<FindProtocolController>(VpnServer{.domain = text("nowhere.quindle.example")},
                                                    rig.shell.container, test::quickHomeTimings().finder);
}

QString logLine(int number)
{
    return text("line %1").arg(number, 3, 10, QLatin1Char('0'));
}

} // namespace

// Each function ending in _data supplies the rows for the test named before it. Apart from the
// minimise test, each test builds a HomeRig of its own, so drivers, recorded events and widgets
// start fresh. The usual order is options, then stored preferences, then open(), and only then
// statuses from the driver; a preference meant to be in force from the start has to be saved
// before open().
class HomeScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row. The clipboard is shared by the whole
    // process, so clearing it makes sure that text found there later was copied by the test at
    // hand.
    void init() { QGuiApplication::clipboard()->clear(); }

    // ---- the main button ----

    void mainButtonByStatusAndPlan_data()
    {
        // The status, plan and selection columns set the scene. Label and colour are the look
        // before the press, lockedLabel and lockedColour the look during the lock after it, and
        // calls is the exact, ordered list of what the driver is told.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("paywall");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lockedLabel");
        QTest::addColumn<QColor>("lockedColour");
        const QColor blue = colors::brandBlue, green = colors::connectedGreen, red = colors::alertRed;
        const QStringList start{text("startVPN ") + amsterdamDomain};
        const QStringList stop{text("stopVPN")};
        const QString connect = text("Connect"), subscribe = text("Subscribe to connect");
        const QString connecting = text("Connecting…"), disconnecting = text("Disconnecting…");
        const QString selectFirst = text("Please select a server first");

        QTest::newRow("disconnected") << S::disconnected << true << true << connect << blue << start << false
                                      << QString() << connecting << blue;
        // Without a plan the press opens the paywall and the driver hears nothing; the label stays
        // as it was through the lock, since no attempt has begun.
        QTest::newRow("disconnected, no plan") << S::disconnected << false << true << subscribe << blue << QStringList()
                                               << true << QString() << subscribe << blue;
        // The missing plan comes before the missing selection: the paywall opens and no message
        // asks for a server.
        QTest::newRow("disconnected, no plan, no selection") << S::disconnected << false << false << subscribe << blue
                                                             << QStringList() << true << QString() << subscribe << blue;
        // With a plan but nothing selected, the message is all that happens, and the locked button
        // keeps "Connect" rather than claiming to connect.
        QTest::newRow("disconnected, no selection") << S::disconnected << true << false << connect << blue
                                                    << QStringList() << false << selectFirst << connect << blue;
        QTest::newRow("invalid") << S::invalid << true << true << connect << blue << start << false << QString()
                                 << connecting << blue;
        // A failed tunnel is stopped before the new start, so the driver hears "stopVPN" and then
        // "startVPN nl-ams.quindle.example". The list comparison would fail on the reverse order.
        QTest::newRow("error") << S::error << true << true << connect << blue << stop + start << false << QString()
                               << connecting << blue;
        // The failed tunnel is still stopped without a plan, but no start follows and the paywall
        // opens instead.
        QTest::newRow("error, no plan") << S::error << false << true << subscribe << blue << stop << true << QString()
                                        << subscribe << blue;
        // Giving up an attempt needs no plan: the label is not the subscribe one, the press stops
        // the tunnel and no paywall opens.
        QTest::newRow("connecting, no plan") << S::connecting << false << true << connecting << blue << stop << false
                                             << QString() << disconnecting << red;
        QTest::newRow("connected") << S::connected << true << true << text("Connected") << green << stop << false
                                   << QString() << disconnecting << red;
        // A press while already disconnecting sends another stop and leaves label and colour as
        // they are.
        QTest::newRow("disconnecting") << S::disconnecting << true << true << disconnecting << red << stop << false
                                       << QString() << disconnecting << red;
        // The label reads "Connect" here, yet a tunnel is engaged, so the press stops it instead
        // of starting another.
        QTest::newRow("reasserting") << S::reasserting << true << true << connect << blue << stop << false << QString()
                                     << disconnecting << red;
        // An unknown status is handled like an engaged tunnel: the press stops it, and even
        // without a plan the label is "Connect", not the subscribe one.
        QTest::newRow("unknown, no plan")
            << S::unknown << false << true << connect << blue << stop << false << QString() << disconnecting << red;
    }

    void mainButtonByStatusAndPlan()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, plan);
        QFETCH(bool, selection);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QFETCH(QStringList, calls);
        QFETCH(bool, paywall);
        QFETCH(QString, message);
        QFETCH(QString, lockedLabel);
        QFETCH(QColor, lockedColour);
        HomeRig::Options options;
        options.plan = plan;
        // With no locations in the list there is nothing the dashboard could select.
        if (!selection)
            options.locations.clear();
        HomeRig rig(options);
        rig.open();
        // Label and press both depend on the plan, and the membership is loaded asynchronously.
        // Going on before it has arrived would test the look of an account without a plan.
        QTRY_COMPARE(rig.shell.container.read(membershipStateProvider)->state().isActive, plan);
        // Disconnected is where the rig starts, so only the other statuses have to be brought
        // about.
        if (status != S::disconnected)
            QVERIFY(rig.reach(status));
        QCOMPARE(rig.mainLabel(), label);
        QCOMPARE(rig.mainColour(), colour);

        // Reaching the status may have left calls on record; from here on the list holds only what
        // the press causes.
        rig.driver().calls.clear();
        press(rig);
        // Locked for a moment, still in its colour, with the way the press went.
        QVERIFY(rig.mainButton()->property("locked").toBool());
        // Read straight after the click with no wait in between, so the lock, its label and its
        // colour have to be set while the click is being handled. The driver's calls come later
        // and are waited for.
        QCOMPARE(rig.mainLabel(), lockedLabel);
        QCOMPARE(rig.mainColour(), lockedColour);
        QTRY_COMPARE(rig.driver().calls, calls);
        // The paywall shows up in this rig as one page opened in the browser.
        QCOMPARE(rig.shell.browser->opened.size(), paywall ? 1 : 0);
        QCOMPARE(rig.shell.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Asking for a selection is on the error colour.
        QCOMPARE(rig.shell.messages.tones,
                 message.isEmpty() ? QList<MessageTone>() : QList<MessageTone>{MessageTone::error});

        // Then the button follows the status again.
        QTRY_VERIFY(!rig.mainButton()->property("locked").toBool());
        // The status by now is whatever the press and the scripted driver led to, so the expected
        // label is worked out from the status at this moment instead of standing in the table.
        QCOMPARE(rig.mainLabel(), home::mainButtonLook(rig.status(), plan).label);
    }

    // Space presses the focused main button; through the lock that follows, the focus stays on it
    // and a second Space changes nothing, in both directions.
    void keyboardFocusStaysOnTheMainButtonThroughItsLock()
    {
        HomeRig rig;
        rig.open();
        // Without the plan in place, Space would lead to the paywall and not to a start.
        QTRY_VERIFY(rig.shell.container.read(membershipStateProvider)->state().isActive);
        // Keyboard focus exists only in an active window, so the focus checks below would mean
        // nothing before the window is active.
        rig.shell.navigator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.shell.navigator.get()));
        rig.mainButton()->setFocus();
        rig.driver().calls.clear();
        // Two rounds on the same button: the first press connects, the second disconnects the
        // tunnel the first one brought up.
        for (const S reached : {S::connected, S::disconnected}) {
            QTest::keyClick(rig.mainButton(), Qt::Key_Space);
            QCOMPARE(QApplication::focusWidget(), rig.mainButton());
            QVERIFY(rig.mainButton()->property("locked").toBool());
            // Sent to whatever holds the focus now. Had the lock moved the focus, this key would
            // land on another widget and could trigger something there.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_COMPARE(rig.driver().calls.size(), 1);
            // Only the connecting round has to be helped along to its status.
            if (reached == S::connected)
                QVERIFY(rig.reach(S::connected));
            QTRY_VERIFY(!rig.mainButton()->property("locked").toBool());
            QCOMPARE(QApplication::focusWidget(), rig.mainButton());
            // Counted again after the lock has ended: a second Space that was merely queued, not
            // ignored, would have made it two calls by now.
            QCOMPARE(rig.driver().calls.size(), 1);
            // Starts the count over, so that the second round also expects exactly one call.
            rig.driver().calls.clear();
        }
    }

    // The window is minimised on connecting only where it can come back (and where the minimise
    // happens at all); otherwise it stays, and the elapsed time on it keeps running.
    void minimiseOnlyWhereTheWindowComesBack_data()
    {
        QTest::addColumn<bool>("canComeBack");
        QTest::newRow("tray and window manager") << true;
        QTest::newRow("no way back") << false;
    }
    void minimiseOnlyWhereTheWindowComesBack()
    {
        QFETCH(bool, canComeBack);
        // Replaces the platform's own answer for the whole process, so that both cases can be
        // tried on one machine.
        setMinimisedWindowsCanComeBack(canComeBack);
        QWidget window;
        // Owned by the window, which deletes it at the end of the test.
        auto* elapsed = new ElapsedText(QDateTime::currentDateTime(), AppTheme::largeTitle(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(elapsed->isTicking());
        // The dashboard's window object is given only a widget, and it is the top-level window
        // around that widget that gets minimised.
        ScreenWindow(elapsed).minimise();
        // Put back before the comparisons: a failed QCOMPARE leaves the function at once, and the
        // override would then reach the tests that follow.
        setMinimisedWindowsCanComeBack(std::nullopt);
        QCOMPARE(window.isMinimized(), canComeBack);
        // A minimised window has nobody to show the time to, so its ticking stops; a window that
        // stayed open must keep counting.
        QCOMPARE(elapsed->isTicking(), !canComeBack);
    }

    // ---- the location shown and the information card ----

    void panelShowsTheTunnelsLocationWhileConnecting()
    {
        HomeRig rig(twoLocations());
        rig.open();
        QCOMPARE(rig.textOf("statusTitle"), text("Amsterdam"));
        press(rig);
        QTRY_COMPARE(rig.status(), S::connecting);
        // The selection moves to Tokyo while the attempt for Amsterdam is still under way, so the
        // panel now has two locations to choose between.
        rig.select(tokyoDomain);

        // The server is recorded in the state as soon as the attempt begins, not first when the
        // tunnel is up, which is why it can be dereferenced while connecting.
        const VpnServer amsterdam = *rig.vpn().state().connectedServer;
        QCOMPARE(rig.textOf("statusTitle"), text("Amsterdam"));
        QCOMPARE(rig.textOf("statusSubtitle"), text("Netherlands"));
        QVERIFY(rig.isShown("statusFlag"));
        QCOMPARE(rig.shell.find<BrandGlobe>("connectionGlobe")->configuration().place, TvPlaces::forServer(amsterdam));
        // While connecting neither the user's own address nor the server's is claimed, only the
        // placeholder.
        QCOMPARE(rig.textOf("ipValue"), text("…"));

        // Once the attempt is given up, the panel is about the selection again.
        QVERIFY(rig.reach(S::disconnected));
        QCOMPARE(rig.textOf("statusTitle"), text("Tokyo"));
        QCOMPARE(rig.textOf("statusSubtitle"), text("Japan"));
    }

    void panelWithoutALocation()
    {
        HomeRig::Options options;
        // City, country and country code are all empty, so each part of the panel has to fall back
        // by itself.
        options.locations = {test::homeLocation("xx-nowhere", "", "", "")};
        HomeRig rig(options);
        rig.open();
        // An empty city shows the name; no code, no flag; an empty country, an empty line.
        QCOMPARE(rig.textOf("statusTitle"), text("xx-nowhere"));
        QVERIFY(!rig.isShown("statusFlag"));
        QCOMPARE(rig.textOf("statusSubtitle"), text(""));

        HomeRig::Options empty;
        // With no location at all the panel invites the user to pick one, and the globe gets no
        // place to point at.
        empty.locations.clear();
        HomeRig bare(empty);
        bare.open();
        QCOMPARE(bare.textOf("statusTitle"), text("Select a server"));
        QCOMPARE(bare.textOf("statusSubtitle"), text("Pick a location from the list"));
        QVERIFY(!bare.isShown("statusFlag"));
        QVERIFY(!bare.shell.find<BrandGlobe>("connectionGlobe")->configuration().place);
    }

    void longNamesAreCutWithoutWideningTheWindow()
    {
        // Three hundred wide letters and a country of over two hundred characters cannot fit the
        // panel in any font, so both labels must be cut.
        const std::string city(300, 'W');
        const std::string country = "The " + std::string(200, 'X') + " Republic";
        HomeRig::Options options;
        options.locations = {test::homeLocation("xx-long", city.c_str(), country.c_str(), "NL")};
        HomeRig rig(options);
        rig.open();
        // textOf() gives the full text even where the label shows less; the cut itself is checked
        // on the label's own text below, which ends in an ellipsis.
        QCOMPARE(rig.textOf("statusTitle"), QString::fromStdString(city));
        for (const char* name : {"statusTitle", "statusSubtitle"}) {
            const auto* label = rig.shell.find<QLabel>(name);
            QVERIFY2(label->text().endsWith(QChar(0x2026)), name);
            QVERIFY(label->width() <= 500);
        }
        // A label asking for the width of its full text would have pushed the window beyond its
        // 900 by 700.
        QCOMPARE(rig.shell.navigator->size(), QSize(900, 700));
    }

    void yourIpIsLookedUpAfreshOnEachReturnToDisconnected()
    {
        HomeRig rig;
        rig.open();
        QTRY_COMPARE(rig.textOf("ipValue"), text("203.0.113.5"));
        // The address provider lives while the dashboard watches it; its presence here gives the
        // check after connecting its meaning.
        QVERIFY(rig.shell.container.hasInstance(publicIpProvider));
        // Only the manager's own disconnecting and disconnected; no late echo from the driver.
        rig.driver().script.statusesOnStop = {};

        QVERIFY(rig.connectSelection());
        // Not watched while a tunnel is engaged, so it goes away.
        QVERIFY(!rig.shell.container.hasInstance(publicIpProvider));
        // Once connected, the address shown is that of the selected server and needs no lookup.
        QCOMPARE(rig.textOf("ipValue"), rig.selection()->ip);

        await(rig.vpn().stopVPN());
        QTRY_COMPARE(rig.textOf("ipValue"), text("203.0.113.5"));
        // One request when the dashboard opened and one after the return to disconnected. The
        // provider was dropped in between, so the address was asked for again and not taken from
        // an earlier answer.
        QCOMPARE(rig.shell.device.api.requestsTo(text("/ip")).size(), 2);
    }

    void yourIpWaitsForTheLookup()
    {
        HomeRig::Options options;
        // Holds the backend's answer back long enough for the placeholder to be seen right after
        // opening.
        options.addressDelay = 300ms;
        HomeRig rig(options);
        rig.open();
        QCOMPARE(rig.textOf("ipValue"), text("…"));
        QTRY_COMPARE(rig.textOf("ipValue"), text("203.0.113.5"));
    }

    void protocolRowFollowsTheTransportAndOpensTheSettings()
    {
        HomeRig::Options options;
        options.transport = text("openvpn");
        HomeRig rig(options);
        // Saved before the dashboard opens. The value is read asynchronously, so the row is waited
        // for and not compared at once.
        await(PreferencesManager().saveOpenVPNProtocol(text("TCP")));
        rig.open();
        QTRY_COMPARE(rig.textOf("protocolValue"), text("OpenVPN TCP"));
        QCOMPARE(rig.reactions().ovpnProtocol(), text("TCP"));

        QTest::mouseClick(rig.shell.find<QPushButton>("protocolRow"), Qt::LeftButton);
        // Page 1 is the settings. Both the shared page index and the page on display are checked,
        // since a change of one without the other would leave the rail and the content apart.
        QCOMPARE(rig.shell.container.read(navIndexProvider)->state(), 1);
        QCOMPARE(rig.layout()->pages()->currentIndex(), 1);
    }

    void aTransportSwitchIsFollowedToTheNewManager()
    {
        HomeRig rig;
        rig.open();
        QCOMPARE(rig.textOf("protocolValue"), text("IKEv2"));
        await(applyDesktopTransport(rig.shell.container, text("openvpn_udp")));
        // The choice "openvpn_udp" holds two things: the driver is made for "openvpn", and the UDP
        // part shows up in the protocol row.
        QCOMPARE(rig.drivers.transports.last(), text("openvpn"));
        QTRY_COMPARE(rig.textOf("protocolValue"), text("OpenVPN UDP"));

        // The screen hears the new manager, not the old one.
        QVERIFY(rig.connectSelection());
        QCOMPARE(rig.mainLabel(), text("Connected"));
        // Exactly one: a screen that listened to both managers, or twice to the new one, would
        // have minimised more than once.
        QCOMPARE(rig.windowEvents.count(text("minimise")), 1);
    }

    void connectedForCountsFromTheStoredStart()
    {
        QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
        // The clock reads the local variable by reference and stands still until the test changes
        // it, so elapsed times are exact. It is declared before the rig and thus outlives the
        // widgets that ask for the time.
        ClockOverride clock([&now] { return now; });
        HomeRig rig;
        // A tunnel that outlived the last run, restored before the dashboard opens.
        await(PreferencesManager().setConnectedSince(now.addSecs(-65)));
        QVERIFY(rig.reach(S::connected));

        // Pushed directly, with no turn of the event loop before the next checks, to catch the
        // moment before the stored start has been read.
        rig.shell.navigator->push(routes::home);
        HomeScreen* home = rig.home();
        // Connected, but the start is not known yet: the protocol row.
        QVERIFY(rig.shell.find<QWidget>("protocolRow")->isVisibleTo(home));
        QVERIFY(!rig.shell.find<QWidget>("connectedForRow")->isVisibleTo(home));
        QTRY_VERIFY(rig.isShown("connectedForRow"));
        QVERIFY(!rig.isShown("protocolRow"));
        // The stored start lies 65 seconds before the fixed clock: one minute and five seconds.
        QCOMPARE(rig.shell.find<ElapsedText>("elapsedText")->text(), text("1:05"));

        // A new attempt forgets it; its own start is the moment it came up.
        await(rig.vpn().stopVPN());
        QTRY_VERIFY(rig.isShown("protocolRow"));
        QVERIFY(!home->reactions().connectedSince());
        // Connecting needs a selection, and the server list may still be on its way because open()
        // was not used.
        QTRY_VERIFY(rig.selection());
        QVERIFY(rig.connectSelection());
        QTRY_COMPARE(home->reactions().connectedSince(), std::optional(now));
        // The new start replaces the stored one as well, so that a later run would count from this
        // connection and not from the old one.
        QCOMPARE(await(PreferencesManager().getConnectedSince()), std::optional(now));
        // The clock has not moved since the tunnel came up, so the count starts at zero.
        QCOMPARE(rig.shell.find<ElapsedText>("elapsedText")->text(), text("0:00"));
    }

    // ---- the connection log ----

    void logDialogFollowsTheLog()
    {
        HomeRig rig;
        rig.open();
        QVERIFY(rig.shell.click("connectionLogLink"));
        ConnectionLogDialog* dialog = rig.home()->logDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->size(), QSize(ConnectionLogDialog::cardWidth + 28, ConnectionLogDialog::cardHeight + 28));
        auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("logCopyButton"));
        auto* close = dialog->findChild<QToolButton*>(QStringLiteral("logCloseButton"));
        QCOMPARE(close->toolTip(), text("Close"));
        // With an empty log there is nothing to copy: the hint is shown and the button stays
        // hidden.
        QVERIFY(!copy->isVisible());
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("logEmptyText"))->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("logEmptyText"))->text(),
                 text("Activity will appear here once you connect."));

        // The first line brings the text and the copy button; later lines join the same text.
        QPlainTextEdit* view = dialog->textView();
        rig.driver().log(text("  handshake started  "));
        QTRY_VERIFY(copy->isVisible());
        QVERIFY(view->isVisible());
        QVERIFY(view->isReadOnly());
        // The system may have no such font to resolve to, so either a fixed pitch or the request
        // for a monospaced style will do.
        QVERIFY(view->font().fixedPitch() || view->font().styleHint() == QFont::Monospace);
        rig.driver().log(text("tunnel up"));
        QTRY_COMPARE(view->document()->blockCount(), 2);
        // The same view as before the second line: it is added to and not rebuilt, which keeps
        // selection and scroll position possible.
        QCOMPARE(dialog->textView(), view);
        // The bracket closes the time stamp that the log puts before each line.
        QVERIFY(view->toPlainText().endsWith(text("] tunnel up")));
        QCOMPARE(dialog->shownLog(), rig.vpn().state().vpnLog.trimmed());

        QCOMPARE(copy->text(), text("Copy"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), rig.vpn().state().vpnLog.trimmed());
        QCOMPARE(copy->text(), text("Copied"));
        rig.driver().log(text("still copied"));
        QTRY_COMPARE(view->document()->blockCount(), 3);
        // New lines do not set the label back; "Copied" stays for as long as this dialog is open.
        QCOMPARE(copy->text(), text("Copied"));

        QTest::mouseClick(close, Qt::LeftButton);
        // The dashboard forgets the dialog once it is closed, so the next click builds a new one
        // with its button back at "Copy".
        QTRY_VERIFY(!rig.home()->logDialog());
        QVERIFY(rig.shell.click("connectionLogLink"));
        QCOMPARE(rig.home()->logDialog()->findChild<QPushButton*>(QStringLiteral("logCopyButton"))->text(),
                 text("Copy"));
    }

    // openvpn stamps its lines with its own date and time; the log's time of day is enough.
    void logShowsOneTimeStampPerLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        // The bracketed time stays and the date and time directly behind it go: "[23:56]
        // 2027-01-01 23:56:35 Initialization…" becomes "[23:56] Initialization…".
        QTest::newRow("openvpn 2.6") << text("[23:56] 2027-01-01 23:56:35 Initialization Sequence Completed")
                                     << text("[23:56] Initialization Sequence Completed");
        QTest::newRow("older openvpn") << text("[09:05] Fri Jan  1 09:05:07 2027 TCP connection established")
                                       << text("[09:05] TCP connection established");
        QTest::newRow("our own line") << text("[23:56] • Connecting to Amsterdam (198.18.0.1)")
                                      << text("[23:56] • Connecting to Amsterdam (198.18.0.1)");
        // Only a stamp directly behind the bracketed time is removed; the same pattern further
        // along belongs to the message.
        QTest::newRow("a date inside the text stays")
            << text("[23:56] certificate valid until 2027-01-01 23:56:35 UTC")
            << text("[23:56] certificate valid until 2027-01-01 23:56:35 UTC");
    }
    void logShowsOneTimeStampPerLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        // First the conversion of a single line by itself, then the same line through an open
        // dialog, to show that the view applies it.
        QCOMPARE(ConnectionLogDialog::shownLine(line), shown);
        HomeRig rig;
        rig.open();
        QVERIFY(rig.shell.click("connectionLogLink"));
        rig.home()->logDialog()->setLog(line);
        QCOMPARE(rig.home()->logDialog()->textView()->toPlainText(), shown);
    }

    void aFullLogOpensAtItsEndAndScrollsOn()
    {
        HomeRig rig;
        rig.open();
        // Fills the log exactly to its limit without going over, so that the next line is the
        // first to push one out. The expectations below count on that limit being 300.
        for (int line = 1; line <= int(VPNManagerNotifier::maxLogLines); ++line)
            rig.driver().log(logLine(line));
        QTRY_VERIFY(rig.vpn().state().vpnLog.endsWith(logLine(300)));

        QVERIFY(rig.shell.click("connectionLogLink"));
        ConnectionLogDialog* dialog = rig.home()->logDialog();
        QPlainTextEdit* view = dialog->textView();
        QTextDocument* document = view->document();
        QCOMPARE(document->blockCount(), 300);
        // The scroll range is known only after the text has been laid out, hence the wait.
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

        // The oldest line drops off the front, the new one joins at the end, in the same document.
        rig.driver().log(logLine(301));
        QTRY_VERIFY(document->lastBlock().text().endsWith(logLine(301)));
        QCOMPARE(view->document(), document);
        QCOMPARE(document->blockCount(), 300);
        QVERIFY(document->firstBlock().text().endsWith(logLine(2)));
        QCOMPARE(view->toPlainText(), rig.vpn().state().vpnLog.trimmed());
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

        // A reader who scrolled back and marked some lines keeps both while lines come in.
        view->verticalScrollBar()->setValue(0);
        QTextCursor marked(document->findBlockByNumber(10));
        marked.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
        view->setTextCursor(marked);
        const QString markedText = view->textCursor().selectedText();
        rig.driver().log(logLine(302));
        QTRY_VERIFY(document->lastBlock().text().endsWith(logLine(302)));
        QCOMPARE(view->textCursor().selectedText(), markedText);
        QCOMPARE(view->verticalScrollBar()->value(), 0);

        // A line shown only until the next one (a failed start) is replaced, not kept.
        rig.driver().script.startFailure = text("Failed to start VPN: missing username or password");
        // The scripted failure makes this start fail without any status being reported by hand.
        await(rig.vpn().startVPN(*rig.selection()));
        QTRY_VERIFY(document->lastBlock().text().contains(text("⚠ Could not connect to")));
        rig.driver().log(logLine(303));
        QTRY_VERIFY(document->lastBlock().text().endsWith(logLine(303)));
        // Compares the whole text, so a leftover anywhere in the view that the manager's log does
        // not have would show.
        QCOMPARE(view->toPlainText(), rig.vpn().state().vpnLog.trimmed());
    }

    // ---- reactions to the tunnel ----

    void lostConnectionRaisesTheBannerOnlyWhenItShould_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<bool>("finder");
        QTest::addColumn<bool>("banner");
        // The one case with a banner; each of the other rows changes something about it, and that
        // alone is enough to keep the banner away.
        QTest::newRow("ikev2, kill switch, dropped") << text("ikev2") << true << false << false << true;
        QTest::newRow("ikev2, kill switch, user's disconnect") << text("ikev2") << true << true << false << false;
        QTest::newRow("ikev2, no kill switch") << text("ikev2") << false << false << false << false;
        // The setting is on, but over OpenVPN it does not arm the kill switch, so there is no
        // block to tell the user about.
        QTest::newRow("openvpn, kill switch setting on") << text("openvpn") << true << false << false << false;
        QTest::newRow("ikev2, kill switch, finder open") << text("ikev2") << true << false << true << false;
    }

    void lostConnectionRaisesTheBannerOnlyWhenItShould()
    {
        QFETCH(QString, transport);
        QFETCH(bool, killSwitch);
        QFETCH(bool, byUser);
        QFETCH(bool, finder);
        QFETCH(bool, banner);
        HomeRig::Options options;
        options.transport = transport;
        HomeRig rig(options);
        await(PreferencesManager().saveKillSwitch(killSwitch));
        rig.open();
        // Declared at function level so that the finder stays open through the connection and its
        // drop. It comes after the rig and is therefore destroyed before the container it was
        // given.
        std::unique_ptr<FindProtocolController> finderRun;
        if (finder)
            finderRun = openFinder(rig);

        QVERIFY(rig.connectSelection());
        // Armed takes both the setting and IKEv2. It is waited for because the drop below is
        // judged by it.
        QTRY_COMPARE(rig.reactions().killSwitchArmed(), killSwitch && transport == text("ikev2"));
        // A connection the finder makes leaves the window where it is.
        QStringList upEvents{text("overlay Connected to Netherlands")};
        if (!finder)
            upEvents.prepend(text("minimise"));
        // The order counts: the window is minimised first and the overlay set after that.
        QCOMPARE(rig.windowEvents, upEvents);
        rig.windowEvents.clear();

        // Both ways end in disconnected; what differs is whether the dashboard was asked for it.
        if (byUser)
            press(rig);
        else
            rig.driver().report(S::disconnected);
        QTRY_COMPARE(rig.status(), S::disconnected);
        // Losing the overlay goes with every way down, while coming to the front is kept for a
        // drop that needs the user's attention.
        QStringList downEvents{text("no overlay")};
        if (banner)
            downEvents << text("front");
        QTRY_COMPARE(rig.windowEvents, downEvents);
        QCOMPARE(rig.isShown("killSwitchBanner"), banner);
        // The banner takes the globe's place, so exactly one of the two is shown.
        QCOMPARE(rig.isShown("connectionGlobe"), !banner);
    }

    void bannerButtons()
    {
        // Stands in for the native side and records what it is asked. It is declared before the
        // rig so that it is still there while the dashboard is taken down.
        test::ScriptedNativeVpnChannel channel;
        HomeRig rig(twoLocations());
        await(PreferencesManager().saveKillSwitch(true));
        rig.open();
        QVERIFY(rig.connectSelection());
        QTRY_VERIFY(rig.reactions().killSwitchArmed());
        rig.driver().report(S::disconnected);
        QTRY_VERIFY(rig.isShown("killSwitchBanner"));
        QCOMPARE(rig.textOf("bannerTitle"), text("VPN connection lost"));

        // Reconnecting uses the selection of now.
        rig.select(tokyoDomain);
        // Drops the calls of the first connection, which went to Amsterdam, so that only the
        // reconnect is on record.
        rig.driver().calls.clear();
        QVERIFY(rig.shell.click("reconnectButton"));
        QVERIFY(!rig.isShown("killSwitchBanner"));
        QVERIFY(rig.isShown("connectionGlobe"));
        QTRY_COMPARE(rig.driver().calls, QStringList{text("startVPN ") + tokyoDomain});

        // Lifting the block leaves the tunnel down.
        rig.driver().report(S::connected);
        QTRY_COMPARE(rig.status(), S::connected);
        rig.driver().report(S::disconnected);
        QTRY_VERIFY(rig.isShown("killSwitchBanner"));
        rig.driver().calls.clear();
        QVERIFY(rig.shell.click("restoreInternetButton"));
        QVERIFY(!rig.isShown("killSwitchBanner"));
        // Waits until the native side has answered, not merely been asked; after that the request
        // is on record exactly once.
        QTRY_VERIFY(channel.answered.contains(text("disableKillSwitch")));
        QCOMPARE(channel.callsOf(text("disableKillSwitch")).size(), 1);
        // Lifting the block goes through the native channel alone: the driver is neither stopped
        // nor started.
        QCOMPARE(rig.driver().calls, QStringList());
        QCOMPARE(rig.status(), S::disconnected);
    }

    void slowConnectingIsOfferedHelpOnceBetweenSuccesses()
    {
        // Shortens only the time after which an attempt counts as slow, so the offer comes while
        // the driver still reports connecting.
        HomeRig rig(withTimings({}, [](HomeTimings& timings) { timings.slowConnect = 200ms; }));
        rig.open();
        // Only the manager's own disconnecting and disconnected, so a new attempt stays connecting.
        rig.driver().script.statusesOnStop = {};
        press(rig);
        QTRY_COMPARE(rig.status(), S::connecting);
        QVERIFY(rig.reactions().connectingTimerRunning());
        PathfinderOfferDialog* offer = waitForOffer();
        QVERIFY(offer);
        QCOMPARE(offerTitle(offer), text("Trouble connecting?"));
        // Set by the offer being made, not by the answer to it, so declining does not allow
        // another one.
        QVERIFY(rig.reactions().troubleOffered());
        answerOffer(offer, false);

        // A second slow attempt: no second offer.
        await(rig.vpn().stopVPN());
        // Giving up the attempt also ends its timer; otherwise it could run out during an attempt
        // that had only just begun.
        QVERIFY(!rig.reactions().connectingTimerRunning());
        await(rig.vpn().startVPN(*rig.selection()));
        QVERIFY(rig.reactions().connectingTimerRunning());
        // The timer is seen to run out with the attempt still connecting, so the absence of an
        // offer comes from the earlier one and not from checking too soon.
        QTRY_VERIFY(!rig.reactions().connectingTimerRunning());
        QCOMPARE(rig.status(), S::connecting);
        QVERIFY(!PathfinderOfferDialog::current());

        // A success in between allows the next one.
        QVERIFY(rig.reach(S::connected));
        // Reaching connected clears the mark, which is what lets the next slow attempt be offered
        // help.
        QVERIFY(!rig.reactions().troubleOffered());
        await(rig.vpn().stopVPN());
        await(rig.vpn().startVPN(*rig.selection()));
        offer = waitForOffer();
        QVERIFY(offer);
        answerOffer(offer, false);
    }

    void aFailedAttemptIsOfferedHelpAtOnce_data()
    {
        QTest::addColumn<QList<VpnStatus>>("path");
        QTest::addColumn<bool>("offered");
        QTest::newRow("connecting, then error") << QList<S>{S::connecting, S::error} << true;
        // An error after a working connection is no failure to connect, so there is no offer.
        QTest::newRow("connected, then error") << QList<S>{S::connecting, S::connected, S::error} << false;
        // An attempt that ends in disconnected was given up and did not fail, so this too brings
        // no offer.
        QTest::newRow("connecting, then disconnected") << QList<S>{S::connecting, S::disconnected} << false;
    }

    void aFailedAttemptIsOfferedHelpAtOnce()
    {
        QFETCH(QList<VpnStatus>, path);
        QFETCH(bool, offered);
        HomeRig rig;
        rig.open();
        for (VpnStatus status : path)
            QVERIFY(rig.reach(status));
        if (offered) {
            PathfinderOfferDialog* offer = waitForOffer();
            QVERIFY(offer);
            QCOMPARE(offerTitle(offer), text("Trouble connecting?"));
            answerOffer(offer, false);
        } else {
            // The offer would come at the error; none may.
            QTest::qWait(100);
            QVERIFY(!PathfinderOfferDialog::current());
            // The mark has to stay unset too: a path that earned no offer must not use up the one
            // for a later failure.
            QVERIFY(!rig.reactions().troubleOffered());
        }
    }

    void noHelpIsOfferedWhileTheFinderRuns()
    {
        HomeRig rig;
        rig.open();
        // Held to the end of the test, since the finder counts as open only while this object
        // lives.
        const std::unique_ptr<FindProtocolController> finderRun = openFinder(rig);
        QVERIFY(rig.reach(S::connecting));
        QVERIFY(rig.reach(S::error));
        // The offer would come at the error; none may.
        QTest::qWait(100);
        QVERIFY(!PathfinderOfferDialog::current());
        QVERIFY(!rig.reactions().troubleOffered());
    }

    void autoConnectWaitsForTheSelectionOnlySoLong_data()
    {
        QTest::addColumn<int>("listAfter");
        QTest::addColumn<bool>("started");
        // 100 ms of waiting, then 10 rounds of 50 ms.
        QTest::newRow("list within the window") << 150 << true;
        // The window closes after 100 + 10 × 50 = 600 ms. A list that comes after 150 ms is found
        // in one of the early rounds, while 1200 ms lies well beyond the last.
        QTest::newRow("list after the window") << 1200 << false;
    }

    void autoConnectWaitsForTheSelectionOnlySoLong()
    {
        QFETCH(int, listAfter);
        QFETCH(bool, started);
        HomeRig::Options options;
        options.serversDelay = std::chrono::milliseconds(listAfter);
        // The promotion has not been seen yet and would be due, which gives the checks at the end
        // their meaning.
        options.promotionShown = false;
        HomeRig rig(options);
        await(PreferencesManager().setAutoConnect(true));
        await(PreferencesManager().saveLastSelectedServer(amsterdamDomain));
        rig.open();
        // The selection arrives in both rows, only later in the second, so a missing start there
        // is not for want of a server.
        QTRY_VERIFY(rig.selection());
        if (started) {
            QTRY_COMPARE(rig.driver().calls, QStringList{text("startVPN ") + amsterdamDomain});
        } else {
            // Past the auto-connect wait and its rounds: no start comes.
            QTest::qWait(100);
            QCOMPARE(rig.driver().calls, QStringList());
        }
        // With auto-connect on, the promotion is neither shown nor marked.
        QVERIFY(!PathfinderOfferDialog::current());
        QVERIFY(!await(PreferencesManager().getPathfinderPromoShown()));
    }

    void autoConnectNeedsThePlanAtItsTime()
    {
        HomeRig::Options options;
        options.plan = false;
        // One wait of 30 ms and two rounds of 10 ms make 50 ms in which the plan could still be
        // noticed.
        options.timings.autoConnectWait = 30ms;
        options.timings.autoConnectRound = 10ms;
        options.timings.autoConnectRounds = 2;
        HomeRig rig(options);
        await(PreferencesManager().setAutoConnect(true));
        rig.open();
        // Well past the 50 ms in which auto-connect looks at the plan.
        QTest::qWait(300);
        // The plan arrives a moment too late, and nothing looks again.
        await(WebSession().persistMembership(Membership::fromJson(test::membershipData())));
        // Storing the membership does not change the state by itself; the refresh brings it to
        // those who listen.
        await(rig.shell.container.read(membershipStateProvider)->refresh());
        QTest::qWait(100);
        QCOMPARE(rig.driver().calls, QStringList());
    }

    void promotionIsMarkedBeforeItShowsAndNeverReturns()
    {
        HomeRig::Options options;
        options.promotionShown = false;
        HomeRig rig(options);
        rig.open();
        PathfinderOfferDialog* offer = waitForOffer();
        QVERIFY(offer);
        QCOMPARE(offerTitle(offer), text("Find a protocol that works"));
        // Checked while the offer is still open: were the mark stored only with the answer,
        // closing the application at this point would bring the promotion back.
        QVERIFY(await(PreferencesManager().getPathfinderPromoShown()));
        answerOffer(offer, false);

        // A new dashboard (after signing in again) does not show it again.
        rig.shell.navigator->clearAndPush(routes::login);
        rig.open();
        // Past the promotion's 60 ms wait: it does not show again.
        QTest::qWait(100);
        QVERIFY(!PathfinderOfferDialog::current());
    }

    void acceptingWithoutASelectionGoesToTheSettings()
    {
        HomeRig::Options options;
        options.locations.clear();
        options.promotionShown = false;
        HomeRig rig(options);
        rig.open();
        PathfinderOfferDialog* offer = waitForOffer();
        QVERIFY(offer);
        // The finder needs a server to try its protocols on. With none selected, accepting leads
        // to the settings page and no finder dialog opens.
        answerOffer(offer, true);
        QTRY_COMPARE(rig.shell.container.read(navIndexProvider)->state(), 1);
        QVERIFY(!FindProtocolDialog::current());
    }

    void finderWithoutResultRestoresTheTransport()
    {
        HomeRig::Options options;
        options.transport = text("openvpn");
        // IKEv2, tried first, stays on trial until the finder is closed.
        options.timings.finder.ikev2 = {10s, 50ms};
        HomeRig rig(options);
        // Transport and protocol are stored as well as set in the options, because the stored
        // values are checked again after the finder has closed.
        await(PreferencesManager().saveVpnTransport(text("openvpn")));
        await(PreferencesManager().saveOpenVPNProtocol(text("UDP")));
        rig.open();

        // Started directly, without going through an offer, as only the finder's end matters here.
        rig.reactions()._runPathfinder();
        QTRY_VERIFY(FindProtocolDialog::current());
        // The finder switches through the transports as it tries them.
        QTRY_VERIFY(rig.drivers.transports.contains(text("ikev2")));
        // A list rebuilt meanwhile (as after a success) is one for IKEv2, with nothing for OpenVPN.
        await(rig.shell.container.read(serverListProvider)->fetchServers(true));
        QVERIFY(rig.selection() && !rig.selection()->openvpnClientConfig);
        // Closes the finder while IKEv2 is still on trial, so it ends without a protocol to keep.
        FindProtocolDialog::current()->reject();

        // The old transport has to be back in all three places: the running configuration, the
        // stored preferences and the driver made last. One left on IKEv2 would disagree with the
        // others at the next connect.
        QTRY_COMPARE(WindowsVpnConfig::transport, text("openvpn"));
        QCOMPARE(await(PreferencesManager().getVpnTransport()), std::optional(text("openvpn")));
        QCOMPARE(await(PreferencesManager().getOpenVPNProtocol()), std::optional(text("UDP")));
        QCOMPARE(rig.drivers.transports.last(), text("openvpn"));
        QTRY_COMPARE(rig.textOf("protocolValue"), text("OpenVPN UDP"));
        // The list comes back with the transport, so that Connect has a configuration to use.
        QTRY_VERIFY(rig.selection() && rig.selection()->openvpnClientConfig);
    }

    // ---- the main layout around it ----

    void dashboardSurvivesAVisitToTheSettings()
    {
        HomeRig rig;
        rig.open();
        QVERIFY(rig.connectSelection());
        QTRY_VERIFY(rig.isShown("connectedForRow"));
        // Kept to show after the visit that the page was only hidden: the same object, with its
        // start time, comes back.
        HomeScreen* home = rig.home();
        const std::optional<QDateTime> since = home->reactions().connectedSince();
        auto* elapsed = rig.shell.find<ElapsedText>("elapsedText");
        auto* globe = rig.shell.find<BrandGlobe>("connectionGlobe");
        QVERIFY(elapsed->isTicking());

        QVERIFY(rig.shell.click("settingsRailButton"));
        QCOMPARE(rig.layout()->pages()->currentIndex(), 1);
        // Nothing ticks on the hidden page.
        QVERIFY(!elapsed->isTicking());
        QVERIFY(!globe->isTicking());

        QVERIFY(rig.shell.click("dashboardRailButton"));
        QCOMPARE(rig.layout()->pages()->currentIndex(), 0);
        QCOMPARE(rig.home(), home);
        QCOMPARE(home->reactions().connectedSince(), since);
        QVERIFY(elapsed->isTicking());
        QCOMPARE(rig.mainLabel(), text("Connected"));

        // Nor while the window is hidden.
        rig.shell.navigator->hide();
        QVERIFY(!elapsed->isTicking());
        QVERIFY(!globe->isTicking());
        rig.shell.navigator->show();
        QVERIFY(elapsed->isTicking());
    }

    // Once a second while connected, and then only the elapsed time itself is painted again, not the
    // card, the row and the panel it lies on.
    void aTickRepaintsTheElapsedTimeAlone()
    {
        QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
        ClockOverride clock([&now] { return now; });
        HomeRig rig;
        rig.open();
        QVERIFY(rig.connectSelection());
        QTRY_VERIFY(rig.isShown("connectedForRow"));
        auto* elapsed = rig.shell.find<ElapsedText>("elapsedText");
        QTRY_COMPARE(elapsed->text(), text("0:00"));
        // Lets the repaints that belong to opening and connecting pass before any are counted.
        QTest::qWait(200);

        // Installed on the application, the filter sees the events of every widget. It returns
        // false so that each event still reaches its receiver and painting goes on as usual.
        struct Paints : QObject {
            QList<QObject*> receivers;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    receivers << watched;
                return false;
            }
        } paints;
        qApp->installEventFilter(&paints);
        // The clock is moved by one second, so exactly one change of the text, from 0:00 to 0:01,
        // is to be seen.
        now = now.addSecs(1);
        QTRY_COMPARE(elapsed->text(), text("0:01"));
        QTRY_VERIFY(paints.receivers.contains(elapsed));
        // Leaves time for repaints of the surrounding widgets to arrive, which would otherwise be
        // missed.
        QTest::qWait(100);
        qApp->removeEventFilter(&paints);
        // The whole list is compared: another widget in it, or a second paint of the elapsed time,
        // fails the test.
        QCOMPARE(paints.receivers, QList<QObject*>{elapsed});
    }

    void pageChoiceOutlivesALogOut()
    {
        HomeRig rig;
        rig.open();
        // A guarded pointer, which turns null when the dashboard is deleted and so lets the test
        // watch that happen.
        QPointer<HomeScreen> first = rig.home();
        QVERIFY(rig.shell.click("settingsRailButton"));
        rig.shell.navigator->clearAndPush(routes::login);
        // Right after the route is replaced the old dashboard still exists, but it must already
        // know that it is no longer shown, so that work still under way does not act on it.
        QVERIFY(!first->reactions()._stillShown());
        QTRY_VERIFY(!first);
        rig.open();
        // The chosen page is kept outside the layout, so the new layout opens on the settings
        // where the old one was left.
        QCOMPARE(rig.layout()->pages()->currentIndex(), 1);
        QVERIFY(rig.home());
    }

    // ---- pictures ----

    void screenshots()
    {
        // Makes pictures for people to look at and compares none of them, so it runs only when a
        // folder for them is named.
        if (!HomeRig::screenshotsWanted())
            QSKIP("QUINDLE_SCREENSHOT_DIR is not set");
        QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
        ClockOverride clock([&now] { return now; });
        HomeRig::Options options;
        options.locations = {
            test::homeLocation("nl-ams", "Amsterdam", "Netherlands", "NL"),
            test::homeLocation("de-fra", "Frankfurt", "Germany", "DE"),
            test::homeLocation("gb-lon", "London", "United Kingdom", "GB"),
            test::homeLocation("us-nyc", "New York", "United States", "US"),
            test::homeLocation("jp-tyo", "Tokyo", "Japan", "JP"),
            test::homeLocation("sg-sin", "Singapore", "Singapore", "SG"),
            test::homeLocation("se-sto", "Stockholm", "Sweden", "SE"),
            test::homeLocation("au-syd", "Sydney", "Australia", "AU"),
            test::homeLocation("fr-par", "Paris", "France", "FR"),
            test::homeLocation("ca-yul", "Montreal", "Canada", "CA"),
        };
        HomeRig rig(options);
        // Needed for the picture with the banner, which a drop brings up only while the kill
        // switch is armed.
        await(PreferencesManager().saveKillSwitch(true));
        rig.open();
        QTRY_COMPARE(rig.textOf("ipValue"), text("203.0.113.5"));
        const auto settle = [] { QTest::qWait(120); };

        settle();
        rig.screenshot(text("dashboard-disconnected.png"));
        rig.driver().script.linesOnStart = {text("Connecting to Amsterdam over IKEv2")};
        press(rig);
        // During the lock the button shows where the press went; the picture is to show how it
        // looks for the status.
        QTRY_VERIFY(!rig.mainButton()->property("locked").toBool());
        settle();
        rig.screenshot(text("dashboard-connecting.png"));
        QVERIFY(rig.reach(S::connected));
        rig.driver().log(text("✓ Connected"));
        // 754 seconds are 12 minutes and 34 seconds, so the row has a full elapsed time to show.
        now = now.addSecs(754);
        settle();
        rig.screenshot(text("dashboard-connected.png"));

        rig.driver().report(S::disconnected);
        QTRY_VERIFY(rig.isShown("killSwitchBanner"));
        settle();
        rig.screenshot(text("dashboard-kill-switch.png"));
        // Takes the banner away, so that the pictures after this one show the globe again.
        QVERIFY(rig.shell.click("restoreInternetButton"));

        QVERIFY(rig.reach(S::connecting));
        rig.driver().log(text("⚠ Authentication failed"));
        QVERIFY(rig.reach(S::error));
        settle();
        rig.screenshot(text("dashboard-error.png"));
        // The failed attempt brought the offer to find a protocol.
        if (PathfinderOfferDialog* offer = waitForOffer())
            answerOffer(offer, false);
        QVERIFY(rig.reach(S::disconnected));

        // The real window's content under its caption strip at the minimum size, and narrower.
        const QSize minimum = rig.shell.navigator->size();
        rig.shell.navigator->resize(900, 668);
        settle();
        rig.screenshot(text("dashboard-minimum-window.png"));
        rig.shell.navigator->resize(760, 560);
        settle();
        rig.screenshot(text("dashboard-narrow-content.png"));
        rig.shell.navigator->resize(minimum);

        // The log over the dashboard, as the user sees it.
        const auto shootLog = [&rig, &settle](const QString& name) {
            QVERIFY(rig.shell.click("connectionLogLink"));
            ConnectionLogDialog* dialog = rig.home()->logDialog();
            settle();
            QPixmap picture = rig.shell.screen()->grab();
            QPainter painter(&picture);
            const QPixmap card = dialog->grab();
            painter.drawPixmap((picture.width() - card.width()) / 2, (picture.height() - card.height()) / 2, card);
            painter.end();
            const QDir folder(qEnvironmentVariable("QUINDLE_SCREENSHOT_DIR"));
            picture.save(folder.filePath(name));
            dialog->reject();
            // The dialog must be gone before the next call, whose click is to open a new one with
            // the log of that moment.
            QTRY_VERIFY(!rig.home()->logDialog());
        };
        // The earlier pictures have filled the log. It is reset and the transport applied again,
        // so that the first dialog opens on an empty one.
        VPNManagerNotifier::resetSessionLog();
        await(applyDesktopTransport(rig.shell.container, text("ikev2")));
        shootLog(text("log-dialog-empty.png"));
        for (const char* line : {"• Connecting to Amsterdam (192.0.2.1) via IKEv2", "• Provisioning the VPN profile",
                                 "• Dialling the IKEv2 tunnel", "✓ Connected", "• Disconnecting",
                                 "• Connecting to Frankfurt (192.0.2.1) via IKEv2",
                                 "⚠ The server refused the credentials (error 691)", "• Disconnected"})
            rig.driver().log(text(line));
        // The lines reach the state asynchronously; waiting for the last of them makes sure the
        // picture has them all.
        QTRY_VERIFY(rig.vpn().state().vpnLog.endsWith(text("• Disconnected")));
        shootLog(text("log-dialog-lines.png"));
    }
};

// Starts a QApplication and runs the slots above. The generated .moc is included after it because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(HomeScreenTest)
#include "tst_homescreen.moc"
