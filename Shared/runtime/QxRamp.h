#pragma once
#include <cmath>
#include <cstdint>

#include "QxSystemInfo.h"

// Linear smoothing of one control value, set up again at every clock tick: the increment is
// smoothingFactor x (target - current), so with a factor of 1/32 the value walks a straight line
// and lands on the target at the last sample of the 32-sample tick. It then holds there instead of
// running past the target when no further tick comes (slots that run without clock ticks).
// Audio thread; no allocation.
class QxRamp {
public:
    // Increments smaller than this are not worth a ramp: the value jumps.
    static constexpr double kJumpThreshold = 1e-8;

    QxRamp() = default;
    explicit QxRamp(QxSystemInfo& info) : sysinfo(&info) {}

    // For ramps kept in arrays, which are built before the system information is at hand.
    void bind(QxSystemInfo& info) { sysinfo = &info; }

    // Stores the target and sets the ramp up towards it.
    void setTarget(double value) {
        target = value;
        setup();
    }

    // Recomputes the increment from the stored target (the clock-tick set-up).
    void setup() {
        const double factor = sysinfo ? static_cast<double>(sysinfo->smoothingFactor) : 0.0;
        increment = factor * (target - current);
        if (increment > -kJumpThreshold && increment < kJumpThreshold) {
            jumpToTarget();
            return;
        }
        // 1/factor steps reach the target; the last one lands on it exactly.
        const double steps = std::round(1.0 / factor);
        if (!(steps >= 1.0))
            stepsLeft = 1;
        else
            stepsLeft = steps < 4294967295.0 ? static_cast<uint32_t>(steps) : 4294967295u;
    }

    // Ends the ramp on its target.
    void jumpToTarget() {
        current = target;
        increment = 0.0;
        stepsLeft = 0;
    }

    // Target and value both become v, without a ramp.
    void jumpTo(double value) {
        target = value;
        jumpToTarget();
    }

    // One processed sample: adds the increment and returns the new value.
    double step() {
        if (stepsLeft == 0) return current;
        if (--stepsLeft == 0) {
            current = target;
            increment = 0.0;
        } else {
            current += increment;
        }
        return current;
    }

    double value() const { return current; }
    bool isRamping() const { return stepsLeft != 0; }

    QxSystemInfo* sysinfo = nullptr;
    double target = 0.0;
    double current = 0.0;
    double increment = 0.0;
    uint32_t stepsLeft = 0;
};
