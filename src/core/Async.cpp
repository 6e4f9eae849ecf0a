/*
 * Wraps timer and signal waits as coroutines; FirstSignal remembers that it fired, so a signal
 * that comes before wait is not lost.
 */
#include "Async.h"

#include <QTimer>

namespace quindle {

QCoro::Task<> sleepFor(milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<> yieldToEventLoop()
{
    co_await QCoro::sleepFor(milliseconds(0));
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
    if (limit)
        co_return (co_await qCoro(this, &FirstSignal::fired, *limit)).has_value();
    co_await qCoro(this, &FirstSignal::fired);
    co_return true;
}

} // namespace quindle
