#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quindle {

namespace detail {

// One wait for one emission. The connection's receiver belongs to the wait, so an emission still
// queued for it when the wait is over (a second emission before the first was delivered, or the
// limit passing first) is dropped with the receiver instead of reaching a wait that is gone. QCoro's
// own signal wait (0.8) has the signal call back into its awaiter however late it comes.
class SignalWaitBase {
public:
    // Moved only before it is awaited; the connections point at it once it waits.
    SignalWaitBase(SignalWaitBase&&) = default;
    SignalWaitBase& operator=(SignalWaitBase&&) = delete;

    bool await_ready() const noexcept { return false; }
    bool await_resume() const noexcept { return _came; }

protected:
    explicit SignalWaitBase(std::optional<std::chrono::milliseconds> limit)
        : _limit(limit)
    {
    }

    void startLimit()
    {
        if (!_limit)
            return;
        _timer = std::make_unique<QTimer>();
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &QTimer::timeout, _receiver.get(), [this] { resumeOnce(false); });
        _timer->start(*_limit);
    }

    void resumeOnce(bool came)
    {
        if (!_waiter)
            return;
        const std::coroutine_handle<> waiter = std::exchange(_waiter, {});
        _came = came;
        if (_timer)
            _timer->stop();
        // The wait may be gone once this returns: nothing of it is touched after.
        waiter.resume();
    }

    std::unique_ptr<QObject> _receiver = std::make_unique<QObject>();
    std::unique_ptr<QTimer> _timer;
    std::optional<std::chrono::milliseconds> _limit;
    std::coroutine_handle<> _waiter;
    bool _came = false;
};

template <typename Sender, typename Signal> class SignalWait : public detail::SignalWaitBase {
public:
    SignalWait(const Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> limit)
        : SignalWaitBase(limit)
        , _sender(sender)
        , _signal(signal)
    {
    }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        _waiter = waiter;
        // Queued: the waiter goes on from the event loop, never from inside the emission.
        QObject::connect(
            _sender, _signal, _receiver.get(), [this](auto&&...) { resumeOnce(true); }, Qt::QueuedConnection);
        startLimit();
    }

private:
    const Sender* _sender;
    Signal _signal;
};

} // namespace detail

// co_await signalOf(sender, &Sender::signal) goes on once the signal has come, from the event loop;
// with a limit, co_await gives true when it came and false when the limit passed first.
template <typename Sender, typename Signal>
detail::SignalWait<Sender, Signal> signalOf(const Sender* sender, Signal signal,
                                            std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    return detail::SignalWait<Sender, Signal>(sender, signal, limit);
}

} // namespace quindle
