#include "Async.h"

#include <QTimer>

namespace quindle {

QCoro::Task<> sleepFor(milliseconds duration)
{
    // Destroyed with the coroutine's frame, so an abandoned sleep leaves no timer behind.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

QCoro::Task<> yieldToEventLoop()
{
    // A zero timer fires once the event loop has handled what is already queued.
    co_await sleepFor(milliseconds(0));
}

void FirstSignal::fire()
{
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
