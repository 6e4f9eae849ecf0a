#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quindle {

// Owns one immutable state value. Replacing it notifies every listener with (previous, next), in the
// order the listeners were added. A listener added or removed during a notification takes effect
// from the next one.
template <typename State> class StateHolder {
public:
    using Listener = std::function<void(const State& previous, const State& next)>;
    using ListenerId = std::uint64_t;

    explicit StateHolder(State initial = State{})
        : _state(std::move(initial))
    {
    }
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;
    virtual ~StateHolder() = default;

    const State& state() const { return _state; }

    ListenerId addListener(Listener listener)
    {
        _listeners.push_back({++_lastId, std::move(listener)});
        return _lastId;
    }

    void removeListener(ListenerId id)
    {
        std::erase_if(_listeners, [id](const auto& entry) { return entry.id == id; });
    }

protected:
    void setState(State next)
    {
        State previous = std::exchange(_state, std::move(next));
        // Copy so that listeners may add or remove listeners while being called.
        const auto listeners = _listeners;
        for (const auto& entry : listeners)
            entry.listener(previous, _state);
    }

private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };
    State _state;
    std::vector<Entry> _listeners;
    ListenerId _lastId = 0;
};

// A holder whose value anyone may set, for simple shared values such as the selected main page.
template <typename State> class ValueHolder : public StateHolder<State> {
public:
    using StateHolder<State>::StateHolder;
    void set(State next) { this->setState(std::move(next)); }
};

} // namespace quindle
