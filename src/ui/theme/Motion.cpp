/*
 * Decides whether animations are reduced: an override wins, even one of false; otherwise the
 * platform is asked at each call.
 */
#include "Motion.h"

#include <QtGlobal>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quindle {

namespace {

std::optional<bool>& overridden()
{
    static std::optional<bool> value;
    return value;
}

bool platformPrefersReducedMotion()
{
#ifdef Q_OS_WIN
    BOOL animations = TRUE;
    // A failed query falls through to false, full motion.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return !animations;
#endif
    return false;
}

} // namespace

bool prefersReducedMotion()
{
    const auto& value = overridden();
    return value ? *value : platformPrefersReducedMotion();
}

MotionOverride::MotionOverride(bool reduced)
    : ScopedOverride(overridden(), reduced)
{
}

} // namespace quindle
