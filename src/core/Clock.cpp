/*
 * Reads the time from a replaceable source, or else from the system clock.
 */
#include "Clock.h"

namespace quindle {

namespace {
std::function<QDateTime()>& clockSource()
{
    // Made on first call, so initialisation order across files cannot matter.
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime localNow()
{
    const auto& source = clockSource();
    return source ? source() : QDateTime::currentDateTime();
}

ClockOverride::ClockOverride(std::function<QDateTime()> now)
    : ScopedOverride(clockSource(), std::move(now))
{
}

} // namespace quindle
