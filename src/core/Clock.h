#pragma once

#include <QDateTime>

#include <functional>

namespace quindle {

// The local wall-clock time. Everything that reads "now" goes through here so tests can set it.
QDateTime localNow();

// Replaces the clock until the returned guard is destroyed.
class ClockOverride {
public:
    explicit ClockOverride(std::function<QDateTime()> now);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    std::function<QDateTime()> _previous;
};

} // namespace quindle
