#pragma once

#include <optional>

namespace quindle {

// True when the platform asks applications to turn animations off. Windows says so through
// "Show animations in Windows"; Qt 6.4 exposes no such preference elsewhere, so other platforms
// get full motion.
bool prefersReducedMotion();

// Replaces the platform's answer until destroyed (tests).
class MotionOverride {
public:
    explicit MotionOverride(bool reduced);
    ~MotionOverride();
    MotionOverride(const MotionOverride&) = delete;
    MotionOverride& operator=(const MotionOverride&) = delete;

private:
    std::optional<bool> _previous;
};

} // namespace quindle
