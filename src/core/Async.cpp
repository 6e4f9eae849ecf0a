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

} // namespace quindle
