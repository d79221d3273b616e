#pragma once
#include <cmath>
#include <cstdint>

#include "QxSystemInfo.h"

// N linear smoothers side by side, set up again at every clock tick: each lane walks a straight
// line from its current value to its target over 1 / smoothingFactor samples (32 in the product)
// and then holds there, also when no further tick comes. Audio thread; no allocation.
template <int N> class QxETOASSE {
public:
    static_assert(N % 4 == 0, "lanes are processed four at a time");
    // Increments smaller than this are not worth a glide: the lane jumps.
    static constexpr float kJumpThreshold = 1e-10f;

    explicit QxETOASSE(QxSystemInfo& info) : sysinfo(info) {}
    QxETOASSE(const QxETOASSE&) = delete;
    QxETOASSE& operator=(const QxETOASSE&) = delete;

    // The clock-tick set-up: increments towards the targets as they are now.
    void setup() {
        const float factor = sysinfo.smoothingFactor;
        for (int k = 0; k < N; ++k) {
            goal[k] = target[k];
            float inc = (target[k] - current[k]) * factor;
            if (inc > -kJumpThreshold && inc < kJumpThreshold) {
                inc = 0.0f;
                current[k] = target[k];
            }
            increment[k] = inc;
        }
        const float steps = factor > 0.0f ? std::round(1.0f / factor) : 1.0f;
        stepsLeft = steps >= 1.0f && steps < 4.0e9f ? static_cast<uint32_t>(steps) : 1u;
    }

    // One sample; the last step of a glide lands exactly on the goal of its set-up.
    void step() {
        if (stepsLeft == 0) return;
        if (--stepsLeft == 0) {
            for (int k = 0; k < N; ++k) current[k] = goal[k];
            return;
        }
        for (int k = 0; k < N; ++k) current[k] += increment[k];
    }

    // Every lane on its target, no glide.
    void jumpToTargets() {
        for (int k = 0; k < N; ++k) {
            current[k] = goal[k] = target[k];
            increment[k] = 0.0f;
        }
        stepsLeft = 0;
    }

    alignas(16) float target[N] = {};
    alignas(16) float current[N] = {};
    alignas(16) float increment[N] = {};
    alignas(16) float goal[N] = {};
    QxSystemInfo& sysinfo;
    uint32_t stepsLeft = 0;
};
