#pragma once

#include <utility>

namespace quindle {

// Puts `value` into one process-wide seam (the clock, the application folder, the driver factory)
// for as long as it lives, and puts back what was there before when it goes, so that overrides
// nest and a test leaves the process as it found it.
template <typename T> class ScopedOverride {
public:
    ScopedOverride(T& slot, T value)
        : _slot(slot)
        , _previous(std::exchange(slot, std::move(value)))
    {
    }
    ~ScopedOverride() { _slot = std::move(_previous); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& _slot;
    T _previous;
};

} // namespace quindle
