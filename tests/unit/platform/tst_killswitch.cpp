/*
 * Applies and lifts kill switch plans on a packet filter kept in memory, then looks at what is
 * left installed. The fake works on a copy between begin and commit, so a failed step must leave
 * the installed state exactly as it was. Its counters of additions, removals and changes outside a
 * transaction show how a result was reached, not just that it was.
 */
#include "NativeVpnFakes.h"
#include "platform/KillSwitch.h"

#include <QTest>

using namespace quindle;
using namespace quindle::nativevpn;
using test::FakeFilterEngine;

namespace {

std::vector<FilterRule> planFor(std::optional<std::uint64_t> tunnel)
{
    // Server and local network setting are fixed, so two plans differ only through the tunnel
    // interface. A refused plan would throw here.
    return planKillSwitch({.serverIp = "192.0.2.10", .allowLan = true, .tunnelInterface = tunnel}).value();
}

QStringList namesOf(const std::vector<FilterRule>& plan)
{
    QStringList names;
    for (const FilterRule& rule : plan)
        names << QString::fromStdString(rule.name);
    // The engine lists its filters in key order and the plan has an order of its own, so both
    // sides are sorted before they are compared.
    names.sort();
    return names;
}

QStringList installedNames(const FakeFilterEngine& engine)
{
    QStringList names = engine.filterNames();
    names.sort();
    return names;
}

} // namespace

class KillSwitchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enablingTwiceNeverDuplicates()
    {
        FakeFilterEngine engine;
        const auto plan = planFor(std::nullopt);
        QCOMPARE(applyKillSwitch(engine, plan), 0u);
        QCOMPARE(applyKillSwitch(engine, plan), 0u);

        QCOMPARE(installedNames(engine), namesOf(plan));
        // The fake counts an addition before it looks for a duplicate, so a second apply that
        // merely tried to add again would raise this number.
        QCOMPARE(engine.adds, int(plan.size()));
        QCOMPARE(engine.removals, 0);
        QVERIFY(engine.installed.owner);
        QVERIFY(killSwitchInstalled(engine));
        QCOMPARE(engine.changesOutsideTransaction, 0);
    }

    // Once the tunnel is up the plan gains its interface: only the difference is written.
    void aNewPlanReplacesOnlyWhatChanged()
    {
        FakeFilterEngine engine;
        const auto dialling = planFor(std::nullopt);
        const auto connected = planFor(0x1a2b);
        QCOMPARE(applyKillSwitch(engine, dialling), 0u);
        QCOMPARE(applyKillSwitch(engine, planFor(0x1a2b)), 0u);
        QCOMPARE(installedNames(engine), namesOf(connected));
        // The count covers both applies: the filters of the first plan stayed, and the second
        // added just the ones it lacked.
        QCOMPARE(engine.adds, int(connected.size()));
        QCOMPARE(engine.removals, 0);

        QCOMPARE(applyKillSwitch(engine, planFor(0x3c4d)), 0u);
        QCOMPARE(installedNames(engine), namesOf(planFor(0x3c4d)));
        QCOMPARE(engine.removals, 4); // the old tunnel's filters: two families, two directions
        // Four filters went and four came, so the size is unchanged.
        QCOMPARE(int(engine.installed.filters.size()), int(connected.size()));
    }

    void aFailedEnableChangesNothing_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("onCall");

        QTest::newRow("transaction refused") << QStringLiteral("begin") << 1;
        QTest::newRow("owner refused") << QStringLiteral("installOwner") << 1;
        QTest::newRow("listing refused") << QStringLiteral("ownFilters") << 1;
        // Moving from one tunnel to another removes four filters, so a failure on the second call
        // comes when one is already gone from the pending copy.
        QTest::newRow("removal refused") << QStringLiteral("removeFilter") << 2;
        QTest::newRow("third filter refused") << QStringLiteral("addFilter") << 3;
        QTest::newRow("commit refused") << QStringLiteral("commit") << 1;
    }

    void aFailedEnableChangesNothing()
    {
        QFETCH(QString, step);
        QFETCH(int, onCall);
        FakeFilterEngine engine;
        // Starting from another tunnel makes the next apply need removals as well as additions;
        // from an empty engine the removal row would have nothing to fail on.
        QCOMPARE(applyKillSwitch(engine, planFor(0x3c4d)), 0u);
        const FakeFilterEngine::Installed before = engine.installed;

        engine.failingStep = step.toStdString();
        // The fake counts calls of the failing step only once it is named, so the first apply does
        // not use up any of them.
        engine.failOnCall = onCall;
        engine.failure = 0x80070005;
        QCOMPARE(applyKillSwitch(engine, planFor(0x1a2b)), 0x80070005u);
        QVERIFY(engine.installed == before);
    }

    void liftRemovesEveryFilterOfOursAndTheOwner()
    {
        FakeFilterEngine engine;
        QCOMPARE(applyKillSwitch(engine, planFor(0x1a2b)), 0u);
        QCOMPARE(liftKillSwitch(engine), 0u);
        QVERIFY(engine.installed.filters.empty());
        QVERIFY(!engine.installed.owner);
        QVERIFY(!killSwitchInstalled(engine));
        // Lifting what is not there is no failure.
        QCOMPARE(liftKillSwitch(engine), 0u);
        QCOMPARE(engine.changesOutsideTransaction, 0);
    }

    void aFailedLiftKeepsTheBlock()
    {
        FakeFilterEngine engine;
        QCOMPARE(applyKillSwitch(engine, planFor(std::nullopt)), 0u);
        const FakeFilterEngine::Installed before = engine.installed;
        // Filters that were already removed in the same transaction have to come back along with
        // the owner.
        engine.failingStep = "removeOwner";
        engine.failure = 0x80320010;
        QCOMPARE(liftKillSwitch(engine), 0x80320010u);
        QVERIFY(engine.installed == before);
    }
};

QTEST_GUILESS_MAIN(KillSwitchTest)
#include "tst_killswitch.moc"
