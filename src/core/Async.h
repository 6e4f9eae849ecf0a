#pragma once

#include "Failure.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace quindle {

using std::chrono::milliseconds;

// Suspends the calling coroutine for `duration` without blocking the event loop.
QCoro::Task<> sleepFor(milliseconds duration);

// Lets the event loop run once before continuing, e.g. so that work is not started from inside
// another object's signal.
QCoro::Task<> yieldToEventLoop();

// Resumes a waiting coroutine on the first of the signals it is told to hear. The waiter owns it:
// a wait on a sender's own signal would never resume once the sender is gone, so a waiter that must
// also hear of a sender's end listens to its destroyed signal here too. (QCoro's own waits for a
// process start or a socket connection also ignore failures and would only end at their limit.)
class FirstSignal : public QObject {
    Q_OBJECT
public:
    template <typename Sender, typename Signal>
    void on(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &FirstSignal::fire);
    }
    void fire();
    // True once one of the signals came (at once if one already has); false when `limit` passed first.
    QCoro::Task<bool> wait(std::optional<milliseconds> limit = std::nullopt);

Q_SIGNALS:
    void fired();

private:
    bool _fired = false;
};

namespace detail {
class Settled : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
Q_SIGNALS:
    void settled();
};

template <typename T>
struct DeadlineSlot : Settled {
    std::optional<T> value;
};
template <>
struct DeadlineSlot<void> : Settled {};

template <typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<DeadlineSlot<T>> slot)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            slot->value.emplace(co_await std::move(task));
    } catch (...) {
        slot->error = std::current_exception();
    }
    slot->done = true;
    Q_EMIT slot->settled();
}
} // namespace detail

// Awaits `task` for at most `limit`. Past the limit it fails with a TimeoutFailure carrying
// `message`; the task itself runs on to its end and its result is dropped, so it must not refer
// to anything that the caller may destroy.
template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, milliseconds limit, QString message = {})
{
    auto slot = std::make_shared<detail::DeadlineSlot<T>>();
    detail::settleInto<T>(std::move(task), slot);
    if (!slot->done) {
        auto fired = co_await qCoro(static_cast<detail::Settled*>(slot.get()), &detail::Settled::settled, limit);
        if (!fired)
            throw TimeoutFailure(message);
    }
    if (slot->error)
        std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*slot->value);
}

} // namespace quindle
