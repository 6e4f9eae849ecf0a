/*
 * Runs the protocol finder's dialog against a fake world and checks what its widgets show, what it
 * gives back and which transports were started and stopped. A test first sets up what the world
 * offers and how tunnels behave, then calls open(), which starts the show() coroutine and records
 * a snapshot at every state change. The test then closes the dialog and waits for `closed`, after
 * which `result` can be read. The last test needs no dialog: it feeds states to a bare view and
 * checks that row widgets are reused.
 */
#include "FakeBackend.h"
#include "FinderWorld.h"
#include "PathfinderRig.h"
#include "TestSupport.h"
#include "finder/FindProtocolController.h"
#include "finder/FindProtocolPresentation.h"
#include "pathfinder/FindProtocolDialog.h"
#include "pathfinder/FindProtocolView.h"
#include "pathfinder/TintedBadge.h"
#include "storage/SecureCredentialsStore.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

using namespace quindle;
using namespace Qt::StringLiterals;
using test::child;
using test::FinderWorld;
using test::isShownIn;
using test::shownText;

namespace {

// What the dialog shows at one moment, read from its widgets.
struct Shown {
    QString title;
    QString subtitle;
    // The spinner line's text; empty while it is hidden.
    QString progress;
    // "label=state text", with "~" in front while the row's spinner turns.
    QStringList rows;
    QStringList buttons;
};

// Reads the widgets rather than the controller's state, so a test sees what a user would.
// Contradictory displays add a marker to the text, which makes the ordinary comparisons fail
// without a check of their own in each test.
Shown shownBy(const FindProtocolView* view)
{
    Shown shown{shownText(view, "finderTitle"), shownText(view, "finderSubtitle"), {}, {}, {}};
    if (isShownIn(view, "finderProgress")) {
        shown.progress = shownText(view, "finderStatusText");
        // The progress line is expected to show its spinner whenever it shows at all.
        if (!isShownIn(view, "finderProgressSpinner"))
            shown.progress += u" (no spinner)"_s;
    }
    const QWidget* box = child(view, "finderRows");
    if (box && box->isVisibleTo(view)) {
        static const QRegularExpression rowName(u"^finderRow-"_s);
        // Direct children only, so that widgets nested inside a row are not taken for rows. They
        // come in the order of the parent's child list, which is the order the tests compare.
        for (const QWidget* row : box->findChildren<QWidget*>(rowName, Qt::FindDirectChildrenOnly)) {
            if (!row->isVisibleTo(view))
                continue;
            QString line =
                child<QLabel>(row, "finderRowLabel")->text() + u'=' + child<QLabel>(row, "finderRowState")->text();
            if (isShownIn(row, "finderRowSpinner"))
                line.prepend(u'~');
            // Exactly one of the two must show. Equal answers mean both or neither, and either one
            // is marked.
            if (isShownIn(row, "finderRowSpinner") == isShownIn(row, "finderRowIcon"))
                line += u" (icon and spinner)"_s;
            shown.rows << line;
        }
    }
    for (const char* name : {"finderCancelButton", "finderDoneButton"})
        if (isShownIn(view, name))
            shown.buttons << child<QPushButton>(view, name)->text();
    return shown;
}

// Gives the visible row widgets themselves, so that a test can compare pointers and tell an
// updated row from a rebuilt one. The view must already have its "finderRows" box.
QList<QWidget*> rowWidgets(const FindProtocolView* view)
{
    static const QRegularExpression rowName(u"^finderRow-"_s);
    QList<QWidget*> rows;
    for (QWidget* row : child(view, "finderRows")->findChildren<QWidget*>(rowName, Qt::FindDirectChildrenOnly))
        if (row->isVisibleTo(view))
            rows << row;
    return rows;
}

// The labels of the rows that ever showed "Testing…".
QStringList everTested(const QList<Shown>& history)
{
    QStringList labels;
    for (const Shown& shown : history)
        for (const QString& row : shown.rows)
            if (row.endsWith(u"=Testing…"_s)) {
                // A row under test starts with "~", which mid(1) drops: "~IKEv2=Testing…" becomes
                // "IKEv2=Testing…", and the part before "=" is "IKEv2". Labels keep the order in
                // which they were first tested.
                const QString label = row.mid(1).section(u'=', 0, 0);
                if (!labels.contains(label))
                    labels << label;
            }
    return labels;
}

// Consecutive equal values once.
QStringList squeezed(const QStringList& values)
{
    // Only neighbours are merged, so a return to an earlier value stays visible: A, A, B, A gives
    // A, B, A. That is how a test notices a status that goes backwards.
    QStringList result;
    for (const QString& value : values)
        if (result.isEmpty() || result.last() != value)
            result << value;
    return result;
}

} // namespace

class FindProtocolDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FinderWorld> world;
    std::unique_ptr<QWidget> host;

    // The pending FindProtocolDialog::show().
    bool opened = false;
    bool closed = false;
    // Without a value both before the dialog answers and when it answers with no winner, so read
    // it only once `closed` is true.
    std::optional<QString> result;
    // Turns null by itself when the dialog is destroyed, which lets the tests watch for its
    // deletion.
    QPointer<FindProtocolDialog> dialog;
    QList<Shown> history;

    // Runs up to the first wait inside show() and then returns to the caller; the rest follows
    // when the dialog answers. It holds on to the host pointer and the world's container
    // meanwhile, so cleanup() must let it finish before the world goes.
    QCoro::Task<> showFinder()
    {
        result = co_await FindProtocolDialog::show(host.get(), FinderWorld::location(), *world->container,
                                                   test::shortFinderTimings());
        // Set after `result`, so whoever sees `closed` can rely on the answer being there.
        closed = true;
    }

    // Opens the finder over the host window and records what it shows at every change of its run.
    void open()
    {
        QVERIFY(!finderOpen());
        opened = true;
        showFinder();
        // Asked for straight after the call, with no turn of the event loop between: the dialog
        // must be up by the time show() first waits.
        dialog = FindProtocolDialog::current();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->parentWidget(), host.get());
        QVERIFY(finderOpen());
        // The opening state comes before any change, so the listener below would miss it; phases()
        // relies on it being the first entry.
        history << shownBy(dialog->view());
        // Added after the dialog's own listener, so the view has been brought up to date.
        dialog->controller()->addListener(
            [this, view = dialog->view()](const FindProtocolState&, const FindProtocolState&) {
                history << shownBy(view);
            });
    }

    // Needs a living dialog; after a close that may have destroyed it, read `dialog` itself first.
    Shown now() const { return shownBy(dialog->view()); }

    // "cancel", "escape", "close" (the window's close) or "owner" (the window it belongs to goes).
    void closeBy(const QString& how)
    {
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(dialog->view(), "finderCancelButton"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            host.reset();
    }

    // The run has ended (a stop after the last start) and nothing more happens.
    void verifyRunEnded()
    {
        const QStringList& events = world->events;
        // At least two events, a start and its stop, so that an empty record cannot pass for an
        // ended run.
        QTRY_VERIFY(events.size() >= 2 && events.last().startsWith(u"stop "_s));
        const qsizetype settled = events.size();
        // Long enough for many polls of a run that had not noticed.
        QTest::qWait(100);
        QCOMPARE(events.size(), settled);
    }

private Q_SLOTS:
    void init()
    {
        history.clear();
        opened = false;
        closed = false;
        result.reset();
        // The old world is taken down before the next one is built; assigning the new one directly
        // would have both alive for a moment.
        world.reset();
        world = std::make_unique<FinderWorld>();
        QVERIFY(world->start());
        host = test::makeHostWindow();
    }
    void cleanup()
    {
        // Destroying the host takes down a dialog that a failed check left open, which lets
        // showFinder() finish. Only then may the world go, since the coroutine was given its
        // container. A test that never opened the dialog has nothing to wait for.
        host.reset();
        if (opened)
            QTRY_VERIFY(closed);
        world.reset();
    }

    // From the spinner line through the rows to the final header, and what Done gives back.
    void phases_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("behaviour"); // "token=tunnel"
        QTest::addColumn<QStringList>("probe");
        QTest::addColumn<bool>("serversFail");
        QTest::addColumn<QStringList>("tested"); // the rows that ever showed "Testing…"
        QTest::addColumn<QStringList>("rows");   // at the end
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<QString>("screenshot");

        const QString noneWorkedSubtitle =
            u"None of the protocols reached the internet on this network. Try a different location."_s;
        // The rows follow the finder's own order, not the order offered: IKEv2 comes first though
        // it is offered last. It does not connect, OpenVPN UDP connects and passes the probe, and
        // the run stops there, which leaves OpenVPN TCP with an empty state.
        QTest::newRow("works after failures; one not offered, the last not tried")
            << QStringList{u"openvpn_tcp"_s, u"openvpn_udp"_s, u"vless"_s, u"ikev2"_s}
            << QStringList{u"openvpn_udp=connects"_s} << QStringList{u"openvpn_udp"_s} << false
            << QStringList{u"IKEv2"_s, u"OpenVPN UDP"_s}
            << QStringList{u"IKEv2=No connection"_s, u"VLESS·Reality=Not offered here"_s, u"OpenVPN UDP=Works"_s,
                           u"OpenVPN TCP="_s}
            << u"Connected via OpenVPN UDP"_s << u"Set as your protocol — future connections use it directly."_s
            << QColor(0x00, 0xC8, 0x96) << u"openvpn_udp"_s << u"finder-dialog-success.png"_s;
        // Shows the two ways to fail side by side. IKEv2 gets no tunnel, hence "No connection";
        // OpenVPN TCP gets one, but no probe passes through it, hence "No traffic".
        QTest::newRow("none worked") << QStringList{u"openvpn_tcp"_s, u"ikev2"_s}
                                     << QStringList{u"openvpn_tcp=connects"_s} << QStringList() << false
                                     << QStringList{u"IKEv2"_s, u"OpenVPN TCP"_s}
                                     << QStringList{u"IKEv2=No connection"_s, u"OpenVPN TCP=No traffic"_s}
                                     << u"No protocol worked"_s << noneWorkedSubtitle << QColor(0xFF, 0x95, 0x00)
                                     << QString() << u"finder-dialog-none-worked.png"_s;
        // The tunnel and the probe would both work here, so the outcome can come only from the
        // dropped server request. The run ends without rows, yet under the same header as a run
        // where all failed.
        QTest::newRow("server list fails to load")
            << QStringList{u"ikev2"_s} << QStringList{u"ikev2=connects"_s} << QStringList{u"ikev2"_s} << true
            << QStringList() << QStringList() << u"No protocol worked"_s << noneWorkedSubtitle
            << QColor(0xFF, 0x95, 0x00) << QString() << QString();
    }
    void phases()
    {
        QFETCH(QStringList, offered);
        QFETCH(QStringList, behaviour);
        QFETCH(QStringList, probe);
        QFETCH(bool, serversFail);
        QFETCH(QStringList, tested);
        QFETCH(QStringList, rows);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QColor, accent);
        QFETCH(QString, winner);
        QFETCH(QString, screenshot);
        if (serversFail)
            world->backend->on("GET", FinderWorld::serversPath, {.drop = true});
        else
            world->offer(offered);
        world->behave(behaviour);
        world->probePasses = probe;

        open();
        // Done takes the place of Cancel when the run ends, so the buttons serve as the sign that
        // it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(now().buttons == QStringList{u"Done"_s}, FinderWorld::finishLimit);

        const Shown& first = history.first();
        QCOMPARE(first.title, u"Quindle Pathfinder"_s);
        QCOMPARE(first.subtitle, u"Testing protocols on Amsterdam…"_s);
        QCOMPARE(first.rows, QStringList());
        QCOMPARE(first.buttons, QStringList{u"Cancel"_s});
        QStringList progress;
        for (const Shown& shown : history) {
            // Empty texts are kept as well: they mark the moment when the spinner line goes away.
            progress << shown.progress;
            // The spinner line and the rows take turns; a run that ends without a list shows neither.
            if (!shown.progress.isEmpty())
                QCOMPARE(shown.rows, QStringList());
            if (shown.buttons == QStringList{u"Cancel"_s})
                QCOMPARE(shown.title, u"Quindle Pathfinder"_s);
            else
                QCOMPARE(shown.buttons, QStringList{u"Done"_s});
        }
        // Each text appears as one unbroken stretch and none comes back. The dropped server list
        // ends in the same empty text, without rows to follow it.
        QCOMPARE(squeezed(progress), (QStringList{u"Starting…"_s, u"Loading servers…"_s, QString()}));
        QCOMPARE(everTested(history), tested);

        const Shown last = now();
        QCOMPARE(last.rows, rows);
        QCOMPARE(last.title, title);
        QCOMPARE(last.subtitle, subtitle);
        QCOMPARE(child<TintedBadge>(dialog->view(), "finderBadge")->accent(), accent);
        test::saveDialogScreenshot(dialog, screenshot);

        // Finished, but still open until Done.
        QVERIFY(finderOpen());
        QTest::mouseClick(child<QPushButton>(dialog->view(), "finderDoneButton"), Qt::LeftButton);
        // The dialog is hidden at once but its object is still there to ask; it is deleted later,
        // which the last check of this test waits for.
        QVERIFY(!dialog->isVisible());
        QVERIFY(!finderOpen());
        QVERIFY(!FindProtocolDialog::current());
        QTRY_VERIFY(closed);
        // A run without a winner must give no value at all, not an empty string.
        QCOMPARE(result, winner.isEmpty() ? std::nullopt : std::optional(winner));
        QTRY_VERIFY(!dialog);
    }

    // However the dialog goes while a transport is being tested, it gives nothing and its run ends.
    void closingWhileTesting_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << u"cancel"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("window closed") << u"close"_s;
        QTest::newRow("owner destroyed") << u"owner"_s;
    }
    void closingWhileTesting()
    {
        QFETCH(QString, how);
        world->offer({u"openvpn_tcp"_s, u"openvpn_udp"_s, u"hysteria2"_s, u"vless"_s, u"ikev2"_s});
        // Awaited before the dialog opens, so the password is in the store when the run begins.
        test::await(SecureCredentialsStore().writeHysteria2Password(u"hysteria-password"_s));
        // A transport that hangs keeps its row at "Testing…", so the close is sure to land in the
        // middle of a test.
        world->behave({u"hysteria2=hangs"_s});

        open();
        const QStringList testing{u"IKEv2=No connection"_s, u"VLESS·Reality=Not offered here"_s,
                                  u"~Hysteria2=Testing…"_s, u"OpenVPN UDP="_s, u"OpenVPN TCP="_s};
        QTRY_COMPARE_WITH_TIMEOUT(now().rows, testing, FinderWorld::finishLimit);
        QCOMPARE(now().buttons, QStringList{u"Cancel"_s});
        QCOMPARE(child<TintedBadge>(dialog->view(), "finderBadge")->accent(), QColor(0x00, 0x9F, 0xE3));
        // IKEv2 was stopped before Hysteria2 started, so two tunnels never overlap, and
        // VLESS·Reality was passed over without a start. Hysteria2 has no stop yet; the close has
        // to bring it.
        QCOMPARE(world->events, (QStringList{u"start ikev2"_s, u"stop ikev2"_s, u"start hysteria2"_s}));
        // The four cases look the same up to this point, so one picture is enough.
        if (how == QLatin1String("cancel"))
            test::saveDialogScreenshot(dialog, u"finder-dialog-testing.png"_s);

        closeBy(how);

        // At once, not at the next turn of the event loop.
        QVERIFY(!finderOpen());
        QVERIFY(!FindProtocolDialog::current());
        // Destroying the owner leaves no dialog. The other ways may leave a hidden one awaiting
        // deletion, and that one must already have let go of its controller.
        QVERIFY(!dialog || (!dialog->isVisible() && !dialog->controller()));
        QTRY_VERIFY(closed);
        QCOMPARE(result, std::nullopt);
        verifyRunEnded();
        // The transport under test is the one that gets stopped, so closing leaves no half-open
        // tunnel behind.
        QCOMPARE(world->events.last(), u"stop hysteria2"_s);
        QVERIFY(!isActive(world->tunnelStatus()));
    }

    // Once the run has finished its one button is Done, and every other way out means the same: the
    // winner is given back and its tunnel stays up.
    void closingAFinishedRun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("works");
        QTest::newRow("success, Escape") << u"escape"_s << true;
        QTest::newRow("success, window closed") << u"close"_s << true;
        QTest::newRow("success, owner destroyed") << u"owner"_s << true;
        QTest::newRow("none worked, Escape") << u"escape"_s << false;
    }
    void closingAFinishedRun()
    {
        QFETCH(QString, how);
        QFETCH(bool, works);
        world->offer({u"ikev2"_s});
        world->behave({u"ikev2=connects"_s});
        // The tunnel connects in either case; the probe alone decides whether the run ends with a
        // winner.
        if (works)
            world->probePasses = {u"ikev2"_s};
        open();
        QTRY_VERIFY_WITH_TIMEOUT(now().buttons == QStringList{u"Done"_s}, FinderWorld::finishLimit);
        // Taken before the close, so that a stop caused by closing would show up as a difference.
        const QStringList eventsAtTheEnd = world->events;

        closeBy(how);

        QVERIFY(!finderOpen());
        QTRY_VERIFY(closed);
        QCOMPARE(result, works ? std::optional(u"ikev2"_s) : std::nullopt);
        // Nothing more may follow the close: a late step would be on record by now.
        QTest::qWait(50);
        QCOMPARE(world->events, eventsAtTheEnd);
        // After a success the tunnel must still be up, and after a failure it must be down:
        // closing changes neither.
        QCOMPARE(isActive(world->tunnelStatus()), works);
    }

    void clickOutsideKeepsItOpen()
    {
        world->offer({u"ikev2"_s});
        world->behave({u"ikev2=hangs"_s});
        open();
        QTRY_COMPARE(now().rows, QStringList{u"~IKEv2=Testing…"_s});

        // Sent to the native window rather than to a widget, so Qt routes it like a real click,
        // with the blocking by a modal dialog included.
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        // The transparent margin around the card belongs to the dialog's window.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
        // A click that closes the dialog does so within a turn or two; this one must not.
        QTest::qWait(50);

        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->controller());
        QVERIFY(finderOpen());
        QVERIFY(!closed);
        // A lone start means that the clicks neither stopped the transport nor began the run
        // again.
        QCOMPARE(world->events, QStringList{u"start ikev2"_s});
        QCOMPARE(now().rows, QStringList{u"~IKEv2=Testing…"_s});
    }

    // States fed straight to the view: it follows each one with the widgets it already has.
    void viewFollowsStatesInPlace()
    {
        // Never shown and without a parent. The readers still work, as they ask for visibility
        // relative to the view.
        FindProtocolView view;
        FindProtocolState state;
        // Takes the same path from state to widgets on each call: the presentation turns the state
        // into a view description, and the view applies it.
        const auto feed = [&view, &state] {
            view.setView(FindProtocolPresentation::view(state, FinderWorld::location().name));
        };

        feed();
        QCOMPARE(shownBy(&view).progress, u"Starting…"_s);
        QCOMPARE(shownBy(&view).rows, QStringList());

        state._statusText = u"Loading servers…"_s;
        feed();
        QCOMPARE(shownBy(&view).progress, u"Loading servers…"_s);

        // The status text is still set, but once there is an order the rows take the place of the
        // spinner line.
        state._order = QStringList{u"ikev2"_s, u"vless"_s, u"hysteria2"_s};
        state._steps[u"ikev2"_s] = FindStep::testing;
        feed();
        QCOMPARE(shownBy(&view).progress, QString());
        QCOMPARE(shownBy(&view).rows, (QStringList{u"~IKEv2=Testing…"_s, u"VLESS·Reality="_s, u"Hysteria2="_s}));
        // Kept for comparison with the rows after later states: the same pointers in the same
        // order mean that nothing was rebuilt.
        const QList<QWidget*> rows = rowWidgets(&view);

        // A failure fed without further detail reads "Unavailable", unlike the "No connection" and
        // "No traffic" of a real run.
        state._steps[u"ikev2"_s] = FindStep::failed;
        state._steps[u"vless"_s] = FindStep::testing;
        feed();
        QCOMPARE(shownBy(&view).rows,
                 (QStringList{u"IKEv2=Unavailable"_s, u"~VLESS·Reality=Testing…"_s, u"Hysteria2="_s}));
        QCOMPARE(rowWidgets(&view), rows);
        QCOMPARE(shownBy(&view).buttons, QStringList{u"Cancel"_s});

        state._steps[u"vless"_s] = FindStep::works;
        state._winner = u"vless"_s;
        state._finished = true;
        feed();
        const Shown finished = shownBy(&view);
        QCOMPARE(finished.title, u"Connected via VLESS·Reality"_s);
        QCOMPARE(finished.rows, (QStringList{u"IKEv2=Unavailable"_s, u"VLESS·Reality=Works"_s, u"Hysteria2="_s}));
        QCOMPARE(finished.buttons, QStringList{u"Done"_s});
        QCOMPARE(rowWidgets(&view), rows);

        // A shorter list hides the rows it no longer needs.
        state._order = QStringList{u"vless"_s};
        feed();
        QCOMPARE(shownBy(&view).rows, QStringList{u"VLESS·Reality=Works"_s});
        // The remaining row is the widget that showed IKEv2 before. Rows are reused by position,
        // not by protocol, so a row's text must be set anew for each state.
        QCOMPARE(rowWidgets(&view), QList<QWidget*>{rows.first()});
    }
};

// Widgets need a QApplication, which this main creates. The moc include below is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FindProtocolDialogTest)
#include "tst_findprotocoldialog.moc"
