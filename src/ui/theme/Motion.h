#pragma once

#include "core/ScopedOverride.h"

#include <optional>

namespace quindle {

// True when the platform asks applications to turn animations off. Windows says so through
// "Show animations in Windows"; Qt 6.4 exposes no such preference elsewhere, so other platforms
// get full motion.
bool prefersReducedMotion();

// Replaces the platform's answer until destroyed (tests).
class MotionOverride : public ScopedOverride<std::optional<bool>> {
public:
    explicit MotionOverride(bool reduced);
};

} // namespace quindle
