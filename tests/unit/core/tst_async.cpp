#include "TestSupport.h"
#include "core/Async.h"
#include "core/LatestRun.h"
#include "core/SignalWait.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds wait, int value)
{
    co_await sleepFor(wait);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds wait)
{
    co_await sleepFor(wait);
    throw SocketFailure(QStringLiteral("reset"));
}

QCoro::Task<> doNothing()
{
    co_return;
}

// Records what its waiter received, so a test can see when (and whether) it resumed.
QCoro::Task<> waitInto(Settlement<int>& settlement, std::optional<int>& received)
{
    received = co_await settlement.wait();
}

class Beacon : public QObject {
    Q_OBJECT
public:
    void ring() { Q_EMIT rang(); }
Q_SIGNALS:
    void rang();
};

QCoro::Task<> hearInto(Beacon& beacon, std::optional<std::chrono::milliseconds> limit, std::optional<bool>& heard)
{
    heard = co_await signalOf(&beacon, &Beacon::rang, limit);
}

// A coroutine member that checks its object after every await.
class Screen : public QObject {
public:
    int steps = 0;
    QCoro::Task<> run()
    {
        // Lives in the coroutine's own frame and turns null when the object is destroyed, whereas
        // the raw this would dangle; hence the check before steps is touched.
        QPointer self = this;
        co_await sleepFor(20ms);
        if (!self)
            co_return;
        ++steps;
    }
};

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deadlineLetsAnEarlyResultThrough()
    {
        QCOMPARE(test::await(withDeadline(answerAfter(1ms, 7), 2s)), 7);
        test::await(withDeadline(doNothing(), 10ms));
    }

    void deadlinePassedFailsAsTimeout()
    {
        const auto failure = test::failureOf(withDeadline(answerAfter(2s, 7), 30ms, QStringLiteral("too slow")));
        QVERIFY(test::holds<TimeoutFailure>(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const TimeoutFailure& timeout) {
            QCOMPARE(timeout.message(), QStringLiteral("too slow"));
        }
    }

    void innerFailurePassesThrough()
    {
        QVERIFY(test::holds<SocketFailure>(test::failureOf(withDeadline(failAfter(1ms), 2s))));
    }

    void abandonedTaskMayFinishLater()
    {
        // The slow task outlives its deadline and ends on its own without touching freed state.
        QVERIFY(test::holds<TimeoutFailure>(test::failureOf(withDeadline(answerAfter(60ms, 1), 10ms))));
        // Waits beyond the slow task's 60 ms, so its late end happens while this test is still
        // running.
        test::await(sleepFor(100ms));
    }

    void settlementResumesItsWaiterOnceFromTheEventLoop_data()
    {
        QTest::addColumn<bool>("waitFirst");
        QTest::addColumn<QList<int>>("settles");
        QTest::addColumn<int>("expected");
        QTest::newRow("one settle") << true << QList<int>{4} << 4;
        QTest::newRow("a second settle is ignored") << true << QList<int>{4, 9} << 4;
        QTest::newRow("settled before the wait") << false << QList<int>{4, 9} << 4;
    }

    void settlementResumesItsWaiterOnceFromTheEventLoop()
    {
        QFETCH(bool, waitFirst);
        QFETCH(QList<int>, settles);
        QFETCH(int, expected);
        Settlement<int> settlement;
        std::optional<int> received;
        if (waitFirst)
            waitInto(settlement, received);
        for (int value : settles)
            settlement.settle(value);
        QVERIFY(settlement.isSettled());
        if (waitFirst) {
            // Never inside settle(): the settler may be a destructor or a button press.
            QVERIFY(!received);
            QTRY_COMPARE(received, std::optional<int>(expected));
        } else {
            // A wait on a settlement that is already made needs no turn of the event loop.
            waitInto(settlement, received);
            QCOMPARE(received, std::optional<int>(expected));
        }
        // Every wait gets the value, a later one too.
        std::optional<int> again;
        waitInto(settlement, again);
        QCOMPARE(again, std::optional<int>(expected));
    }

    void settlementWhoseWaiterHasGoneIsNotTold()
    {
        auto* settlement = new Settlement<int>;
        QPointer<Settlement<int>> settler = settlement;
        std::optional<int> received;
        waitInto(*settlement, received);
        // Settled, then gone before the event loop could tell: the queued word goes with it.
        settlement->settle(1);
        delete settlement;
        test::await(yieldToEventLoop());
        if (settler)
            settler->settle(2);
        test::await(yieldToEventLoop());
        QVERIFY(!received);
    }

    void settlementWithinALimit_data()
    {
        QTest::addColumn<bool>("settle");
        QTest::addColumn<bool>("expected");
        QTest::newRow("settled in time") << true << true;
        QTest::newRow("limit passed") << false << false;
    }

    void settlementWithinALimit()
    {
        QFETCH(bool, settle);
        QFETCH(bool, expected);
        Settlement<> settlement;
        auto within = settlement.settledWithin(1ms);
        if (settle)
            settlement.settle();
        QCOMPARE(test::await(std::move(within)), expected);
    }

    // A signal wait goes on once, from the event loop. What is still queued for it once it is over
    // (a second emission before the first was delivered) reaches nothing: resuming the finished
    // coroutine again would jump through its spent frame.
    void signalWaitGoesOnOnce_data()
    {
        QTest::addColumn<int>("rings");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("expected");
        QTest::newRow("rung once") << 1 << false << true;
        QTest::newRow("rung twice before the loop ran") << 2 << false << true;
        QTest::newRow("rung twice, within a limit") << 2 << true << true;
        QTest::newRow("limit passed") << 0 << true << false;
    }
    void signalWaitGoesOnOnce()
    {
        QFETCH(int, rings);
        QFETCH(bool, limited);
        QFETCH(bool, expected);
        Beacon beacon;
        std::optional<std::chrono::milliseconds> limit;
        if (limited)
            limit = rings > 0 ? std::chrono::milliseconds(60s) : 1ms;
        std::optional<bool> heard;
        auto waiting = hearInto(beacon, limit, heard);
        for (int ring = 0; ring < rings; ++ring)
            beacon.ring();
        QVERIFY(!heard);
        QTRY_VERIFY(heard.has_value());
        QCOMPARE(*heard, expected);
        QCoreApplication::sendPostedEvents();
        beacon.ring();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(*heard, expected);
    }

    void outcomeKeepsTheFailureUntilTaken()
    {
        TaskOutcome<int> answered = test::await(outcomeOf(answerAfter(0ms, 3)));
        QVERIFY(!answered.failure);
        QCOMPARE(answered.take(), 3);
        TaskOutcome<int> failed = test::await(outcomeOf(failAfter(0ms)));
        QVERIFY(test::holds<SocketFailure>(failed.failure));
        QVERIFY_THROWS_EXCEPTION(SocketFailure, failed.take());
        QVERIFY(!test::await(outcomeOf(doNothing())).failure);
    }

    void newestRunHasTheLastWord_data()
    {
        // "b" begins a run, "o" overtakes every run under way; `latest` says, per run begun, whether
        // it still has the word at the end.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<bool>>("latest");
        QTest::newRow("a lone run") << "b" << QList<bool>{true};
        QTest::newRow("a newer run overtakes") << "bb" << QList<bool>{false, true};
        QTest::newRow("a stop overtakes every run") << "bbo" << QList<bool>{false, false};
        QTest::newRow("a run after a stop") << "bob" << QList<bool>{false, true};
    }

    void newestRunHasTheLastWord()
    {
        QFETCH(QString, steps);
        QFETCH(QList<bool>, latest);
        LatestRun runs;
        QList<LatestRun::Ticket> begun;
        for (QChar step : steps) {
            if (step == u'b')
                begun.append(runs.begin());
            else
                runs.overtake();
        }
        QList<bool> found;
        for (LatestRun::Ticket run : begun)
            found.append(runs.isLatest(run));
        QCOMPARE(found, latest);
        QCOMPARE(runs.isLatest(runs.latest()), true);
    }

    void guardStopsWorkForAGoneObject()
    {
        auto* screen = new Screen;
        QPointer<Screen> watched = screen;
        // Runs up to its first co_await before returning, so the delete lands inside the 20 ms
        // sleep and the 50 ms wait sees the coroutine resume.
        screen->run();
        delete screen;
        test::await(sleepFor(50ms));
        QVERIFY(!watched);

        Screen kept;
        test::await(kept.run());
        QCOMPARE(kept.steps, 1);
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "tst_async.moc"
