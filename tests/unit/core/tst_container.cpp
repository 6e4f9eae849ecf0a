/*
 * Checks how a ProviderContainer creates, shares, replaces and disposes of instances, and how a
 * ValueHolder calls its listeners. The three providers share the counter `made`, and each direct
 * factory run stores the new count as the instance's state, so a state of 2 proves a second run.
 * Tests build their own container, while the providers are constants that hold no instance between
 * tests.
 */
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QSignalSpy>
#include <QTest>

using namespace quindle;

namespace {

struct Counter : ValueHolder<int> {
    using ValueHolder<int>::ValueHolder;
};

// Counts the runs of the two direct factories across containers. It is global, so init() has to
// zero it before each test or the expected states would depend on test order.
int made = 0;
const Provider<Counter> counterProvider("counter", [](ProviderContainer&) {
    ++made;
    return std::make_unique<Counter>(made);
});
const Provider<Counter> disposableProvider(
    "disposable",
    [](ProviderContainer&) {
        ++made;
        return std::make_unique<Counter>(made);
    },
    Provider<Counter>::AutoDispose);
// A provider whose factory reads another one, as the VPN manager reads the server list.
const Provider<Counter> dependentProvider("dependent", [](ProviderContainer& container) {
    // With a fresh count the inner read creates counter 1, so this state is 1 * 10 = 10. The read
    // happens while the container is still inside this factory, so creation must allow nesting.
    return std::make_unique<Counter>(container.read(counterProvider)->state() * 10);
});

} // namespace

class ContainerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { made = 0; }

    void createsLazilyAndOnce()
    {
        ProviderContainer container;
        // Asking whether an instance exists must not create one, which is why `made` is still 0
        // afterwards.
        QVERIFY(!container.hasInstance(counterProvider));
        QCOMPARE(made, 0);
        auto first = container.read(counterProvider);
        auto second = container.read(counterProvider);
        QCOMPARE(first.get(), second.get());
        QCOMPARE(made, 1);
    }

    void factoryMayReadOtherProviders()
    {
        ProviderContainer container;
        QCOMPARE(container.read(dependentProvider)->state(), 10);
        QVERIFY(container.hasInstance(counterProvider));
    }

    void invalidationReplacesTheInstanceAndTellsObservers()
    {
        ProviderContainer container;
        // Holding the old instance also keeps its address taken, so the later pointer comparison
        // cannot be fooled by reused memory.
        auto old = container.read(counterProvider);
        QObject observer;
        int replaced = 0;
        container.onInstanceReplaced(counterProvider, &observer, [&] { ++replaced; });
        // Adds 100 instead of 1, so a notice for the wrong provider would show up as 101 rather
        // than pass as a second count.
        container.onInstanceReplaced(disposableProvider, &observer, [&] { replaced += 100; });

        container.invalidate(counterProvider);
        QCOMPARE(replaced, 1);
        // Invalidation drops the instance without making the next one; the factory runs again at
        // the following read.
        QVERIFY(!container.hasInstance(counterProvider));
        auto fresh = container.read(counterProvider);
        QVERIFY(fresh.get() != old.get());
        QCOMPARE(old->state(), 1); // whoever still holds the old one keeps a working object
        QCOMPARE(fresh->state(), 2);

        // Invalidating something that was never made tells nobody.
        container.invalidate(disposableProvider);
        QCOMPARE(replaced, 1);
    }

    void autoDisposeLivesWhileWatched()
    {
        ProviderContainer container;
        {
            Watch<Counter> first = container.watch(disposableProvider);
            Watch<Counter> second = container.watch(disposableProvider);
            QCOMPARE(first.get(), second.get());
            QCOMPARE(container.watcherCount(disposableProvider), 2);
            QCOMPARE(container.read(disposableProvider).get(), first.get());
            second.reset();
            QVERIFY(container.hasInstance(disposableProvider));
            // Moving hands the registration over: the count stays 1, neither doubled nor dropped.
            // The end of this scope then releases the last watch.
            Watch<Counter> moved = std::move(first);
            QCOMPARE(container.watcherCount(disposableProvider), 1);
        }
        QVERIFY(!container.hasInstance(disposableProvider));
        QCOMPARE(made, 1);
        // The first instance is gone, so the factory runs a second time and the state is 2.
        Watch<Counter> again = container.watch(disposableProvider);
        QCOMPARE(again->state(), 2);
    }

    void autoDisposeReadWithoutWatcherIsNotKept()
    {
        ProviderContainer container;
        // The returned pointer alone keeps this object alive, since no watch gives the container a
        // reason to store it.
        auto transient = container.read(disposableProvider);
        QVERIFY(transient);
        QVERIFY(!container.hasInstance(disposableProvider));
    }

    void watcherOfAnInvalidatedInstanceDoesNotDisposeItsSuccessor()
    {
        ProviderContainer container;
        // This watch belongs to the first instance. Releasing it after the replacement must not
        // count against the watchers of the second.
        Watch<Counter> oldWatch = container.watch(disposableProvider);
        container.invalidate(disposableProvider);
        Watch<Counter> newWatch = container.watch(disposableProvider);
        oldWatch.reset();
        QVERIFY(container.hasInstance(disposableProvider));
        QCOMPARE(container.read(disposableProvider).get(), newWatch.get());
    }

    void listenersGetPreviousAndNextInOrder()
    {
        Counter holder(1);
        QStringList calls;
        holder.addListener([&](int previous, int next) { calls << QStringLiteral("a %1>%2").arg(previous).arg(next); });
        const auto removed = holder.addListener([&](int, int) { calls << QStringLiteral("removed"); });
        holder.addListener([&](int previous, int next) {
            calls << QStringLiteral("b %1>%2").arg(previous).arg(next);
            // Added while notifying: hears only the next change.
            if (next == 2)
                holder.addListener([&](int, int n) { calls << QStringLiteral("late %1").arg(n); });
        });
        holder.removeListener(removed);

        // Gives "a 1>2" and "b 1>2", and adds the late listener during the round. The next change
        // then reaches a, b and late, in the order they were added.
        holder.set(2);
        holder.set(3);
        QCOMPARE(calls, (QStringList{QStringLiteral("a 1>2"), QStringLiteral("b 1>2"), QStringLiteral("a 2>3"),
                                     QStringLiteral("b 2>3"), QStringLiteral("late 3")}));
        QCOMPARE(holder.state(), 3);
    }
};

QTEST_GUILESS_MAIN(ContainerTest)
#include "tst_container.moc"
