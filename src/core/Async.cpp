#include "Async.h"

#include "SignalWait.h"

#include <QTimer>

namespace quindle {

QCoro::Task<> sleepFor(milliseconds duration)
{
    // Destroyed with the coroutine's frame, so an abandoned sleep leaves no timer behind.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await signalOf(&timer, &QTimer::timeout);
}

QCoro::Task<> yieldToEventLoop()
{
    // A zero timer fires once the event loop has handled what is already queued.
    co_await sleepFor(milliseconds(0));
}

void FirstSignal::fire()
{
    // Later signals are dropped, so fired is emitted once.
    if (_fired)
        return;
    _fired = true;
    Q_EMIT fired();
}

QCoro::Task<bool> FirstSignal::wait(std::optional<milliseconds> limit)
{
    if (_fired)
        co_return true;
    co_return co_await signalOf(this, &FirstSignal::fired, limit);
}

namespace detail {

bool SettlementSignal::_claim()
{
    if (_settled)
        return false;
    _settled = true;
    // Queued on this object, so it is dropped with a settlement whose waiter has gone. QCoro's own
    // signal wait resumes from the event loop too; this keeps the rule for any other listener.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT settled(); }, Qt::QueuedConnection);
    return true;
}

QCoro::Task<bool> SettlementSignal::settledWithin(std::optional<milliseconds> limit)
{
    if (_settled)
        co_return true;
    co_await signalOf(this, &SettlementSignal::settled, limit);
    // Settled but not yet told when the limit came counts as settled.
    co_return _settled;
}

} // namespace detail

} // namespace quindle
