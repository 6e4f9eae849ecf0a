#pragma once

#include "Failure.h"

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
    template <typename Sender, typename Signal> void on(const Sender* sender, Signal signal)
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

// What a task ended with: its value, or what it threw. A coroutine keeps it across the point where
// it checks that it is still wanted (its object alive, its screen shown), and only then reports or
// rethrows the failure.
template <typename T = void> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr failure;
    // The value, or the failure thrown again.
    T take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};
template <> struct TaskOutcome<void> {
    std::exception_ptr failure;
    void take() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Awaits `task` and keeps whatever it throws in the outcome instead of passing it on.
template <typename T> QCoro::Task<TaskOutcome<T>> outcomeOf(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

namespace detail {
class SettlementSignal : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return _settled; }
    // True once settled (at once if it already is); false when `limit` passed first.
    QCoro::Task<bool> settledWithin(std::optional<milliseconds> limit = std::nullopt);
Q_SIGNALS:
    void settled();

protected:
    // Marks the settlement made; false when it had been made already.
    bool _claim();

private:
    bool _settled = false;
};
} // namespace detail

// A result that is made once and awaited by its owner: a dialog's answer, a run's end, a report of
// a tunnel being down. The first settle counts and later ones are ignored. The waiter owns the
// settlement; whoever settles it holds it by QPointer, so a waiter that has gone is simply not told.
//
// The waiter always resumes from the event loop, never inside settle(): settlements are made from
// destructors (a dialog destroyed with its screen), from the button press that closes a dialog and
// from another object's signal, and a waiter run on at once would run inside them, while the
// settling object is half torn down or still busy with the press. One turn of the event loop later
// is a delay no user sees, and the same rule everywhere means no settler needs to know it.
template <typename T = void> class Settlement : public detail::SettlementSignal {
public:
    void settle(T value)
    {
        if (_claim())
            _value.emplace(std::move(value));
    }
    // The value, once settled (at once if it already is).
    QCoro::Task<T> wait()
    {
        co_await settledWithin();
        // A copy made here: QCoro's co_return moves from whatever it is given, even a member.
        T value = *_value;
        co_return value;
    }

private:
    std::optional<T> _value;
};
template <> class Settlement<void> : public detail::SettlementSignal {
public:
    void settle() { _claim(); }
    QCoro::Task<> wait() { co_await settledWithin(); }
};

namespace detail {
template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Settlement<TaskOutcome<T>>> slot)
{
    slot->settle(co_await outcomeOf(std::move(task)));
}
} // namespace detail

// Awaits `task` for at most `limit`. Past the limit it fails with a TimeoutFailure carrying
// `message`; the task itself runs on to its end and its result is dropped, so it must not refer
// to anything that the caller may destroy.
template <typename T> QCoro::Task<T> withDeadline(QCoro::Task<T> task, milliseconds limit, QString message = {})
{
    auto slot = std::make_shared<Settlement<TaskOutcome<T>>>();
    detail::settleInto<T>(std::move(task), slot);
    if (!co_await slot->settledWithin(limit))
        throw TimeoutFailure(message);
    TaskOutcome<T> outcome = co_await slot->wait();
    if constexpr (std::is_void_v<T>)
        outcome.take();
    else
        co_return outcome.take();
}

} // namespace quindle
