/*
 * Runs sleepFor and withDeadline against small coroutines that succeed, fail or finish at once,
 * and checks which result or failure reaches the caller. It also shows how a member coroutine can
 * outlive its object without using it.
 */
#include "TestSupport.h"
#include "core/Async.h"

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

QCoro::Task<> doNothing() { co_return; }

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
