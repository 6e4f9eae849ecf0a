#pragma once

#include "ScopedOverride.h"

#include <QDateTime>

#include <functional>

namespace quindle {

// The local wall-clock time. Everything that reads "now" goes through here so tests can set it.
QDateTime localNow();

// Replaces the clock until the returned guard is destroyed.
class ClockOverride : public ScopedOverride<std::function<QDateTime()>> {
public:
    explicit ClockOverride(std::function<QDateTime()> now);
};

} // namespace quindle
