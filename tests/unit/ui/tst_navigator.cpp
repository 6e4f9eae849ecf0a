/*
 * Checks the route table of the application and the Navigator's stack of screens. Most tests run
 * on stubRoutes, whose screens are labels named after their route, and feed perform() with steps
 * written as short strings. They then compare the returned successes, the history from bottom to
 * top, and the screen on display. Removal is checked separately, because a screen leaves the stack
 * at once but is deleted later, from the event loop.
 */
#include "core/ProviderContainer.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "shell/DesktopRoutes.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace quindle;

namespace {

// Routes whose screens are labels carrying their route name, so the stack can be read off them.
RouteTable stubRoutes()
{
    RouteTable table;
    // Each factory keeps its own copy of the route, since it is called long after the loop has
    // ended. The object name is what close steps and the tests use to find a screen again.
    for (const char* name : {"/", "/a", "/b", "/c"}) {
        const QString route = QLatin1String(name);
        table.add(route, [route](Navigator&) {
            auto* screen = new QLabel(route);
            screen->setObjectName(route);
            return screen;
        });
    }
    return table;
}

QStringList list(const char* commaSeparated)
{
    // Serves for steps and histories alike: "push /,pop" gives two steps and "/,/a" two routes.
    // Neither may contain a comma of its own.
    return QString::fromLatin1(commaSeparated).split(QLatin1Char(','));
}

// Runs "push /a", "replace /b", "clear /c", "pop", "close /a" in turn and reports each result.
QList<bool> perform(Navigator& navigator, const QStringList& steps)
{
    QList<bool> results;
    for (const QString& step : steps) {
        // "push /a" splits at the blank into "push" and "/a"; "pop" has no second part, so its
        // route is empty. An unknown verb adds no result, which leaves the list too short and
        // makes the comparison in the test fail.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString route = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("push"))
            results << navigator.push(route);
        else if (verb == QLatin1String("replace"))
            results << navigator.replace(route);
        else if (verb == QLatin1String("clear"))
            results << navigator.clearAndPush(route);
        else if (verb == QLatin1String("pop"))
            results << navigator.pop();
        else if (verb == QLatin1String("close"))
            results << navigator.close(navigator.findChild<QWidget*>(route));
    }
    return results;
}

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRouteOfTheApplicationHasItsScreen()
    {
        const QStringList expected{routes::splash,       routes::login,  routes::home,       routes::webLogin,
                                   routes::registration, routes::noPlan, routes::backupLogin};
        // Both lists are sorted before they are compared, so the order of registration does not
        // matter, but a missing, extra or doubled route does.
        QStringList names = desktopRoutes().names();
        names.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(names, sorted);
        // Spells three of the paths out, because comparing the constants with the table would not
        // notice a changed value.
        QCOMPARE(routes::splash, QStringLiteral("/"));
        QCOMPARE(routes::registration, QStringLiteral("/register"));
        QCOMPARE(routes::backupLogin, QStringLiteral("/backup-login"));
    }

    void stackOperations_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QStringList>("history");
        const auto steps = list;
        QTest::newRow("push stacks") << steps("push /,push /a,push /b") << QList<bool>{true, true, true}
                                     << list("/,/a,/b");
        QTest::newRow("replace swaps the top only")
            << steps("push /,push /a,replace /b") << QList<bool>{true, true, true} << list("/,/b");
        // The replaced route is gone, so /a is the sole entry and the pop is refused.
        QTest::newRow("replace of the first route leaves no way back to it")
            << steps("push /,replace /a,pop") << QList<bool>{true, true, false} << list("/a");
        QTest::newRow("clear leaves the new route alone")
            << steps("push /,push /a,push /b,clear /c") << QList<bool>{true, true, true, true} << list("/c");
        QTest::newRow("pop returns to the one below")
            << steps("push /,push /a,pop") << QList<bool>{true, true, true} << list("/");
        // A pop that would empty the stack returns false and leaves the screen in place.
        QTest::newRow("the last route stays") << steps("push /a,pop") << QList<bool>{true, false} << list("/a");
        // Closing /a from under /b takes out the middle entry and leaves /b on top.
        QTest::newRow("a screen under the top can close itself")
            << steps("push /,push /a,push /b,close /a") << QList<bool>{true, true, true, true} << list("/,/b");
        // An unknown name must be refused before anything is removed; otherwise replace or clear
        // would lose the "/" screen and have nothing to put in its place.
        QTest::newRow("unknown route changes nothing") << steps("push /,push /nowhere,replace /nowhere,clear /nowhere")
                                                       << QList<bool>{true, false, false, false} << list("/");
    }

    void stackOperations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, results);
        QFETCH(QStringList, history);
        // Declared before the navigator that is built with it, so it is destroyed after it.
        ProviderContainer container;
        Navigator navigator(stubRoutes(), container);
        QCOMPARE(perform(navigator, steps), results);
        QCOMPARE(navigator.history(), history);
        // The last entry of the history is the top of the stack, so a row's history must not be
        // empty.
        QCOMPARE(navigator.currentRoute(), history.last());
        QCOMPARE(navigator.currentScreen()->objectName(), history.last());
        QCOMPARE(navigator.currentWidget(), navigator.currentScreen());
    }

    void removedScreensAreDeleted()
    {
        ProviderContainer container;
        Navigator navigator(stubRoutes(), container);
        navigator.push(QStringLiteral("/"));
        // A QPointer turns null when its widget is deleted, which lets the test tell a removed
        // screen from a deleted one.
        QPointer<QWidget> splash = navigator.currentScreen();
        navigator.push(QStringLiteral("/a"));
        QPointer<QWidget> covered = navigator.currentScreen();
        QVERIFY(navigator.isShown(covered) && !navigator.isShown(splash));
        navigator.replace(QStringLiteral("/b"));
        // The replacement concerns the top alone; the screen beneath is hidden but must stay alive
        // for a later pop.
        QVERIFY(splash);
        // Replaced but not yet deleted: no longer shown, so it must not navigate any more.
        QVERIFY(covered && !navigator.isShown(covered));
        // Deletion needs the event loop, which QTRY_VERIFY keeps running while it waits.
        QTRY_VERIFY(!covered);
        // Clearing has to delete covered screens too, not just the one on top, so the count falls
        // to the new screen alone.
        navigator.clearAndPush(QStringLiteral("/c"));
        QTRY_VERIFY(!splash);
        QCOMPARE(navigator.count(), 1);
    }

    void announcesEachRouteShown()
    {
        ProviderContainer container;
        Navigator navigator(stubRoutes(), container);
        QStringList shown;
        connect(&navigator, &Navigator::routeChanged, this, [&shown](const QString& name) { shown << name; });
        // Five steps give four announcements: "/", "/a", "/" again when the pop uncovers it, then
        // "/b". The refused push of /nowhere announces nothing.
        perform(navigator, {QStringLiteral("push /"), QStringLiteral("push /a"), QStringLiteral("pop"),
                            QStringLiteral("replace /b"), QStringLiteral("push /nowhere")});
        QCOMPARE(shown, list("/,/a,/,/b"));
    }
};

QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
