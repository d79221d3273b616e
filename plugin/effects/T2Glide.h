#pragma once
#include <cstdint>

// Linear glide towards the last value it was given, in a fixed number of ticks: a new target sets
// the step from the distance still to go, and the countdown lands the value exactly on the target.
// `rate` is ticks per millisecond (samples per ms for per-sample glides, clock ticks per ms for
// control-rate glides). Audio thread; no allocation.
class T2Glide {
public:
    // Starts a glide of `ms` milliseconds when `value` differs from the last target.
    void setTarget(float value, float ms) {
        if (value == target) return;
        target = value;
        float t = rate * ms;
        if (!(t < 2147483647.0f)) t = 2147483647.0f; // NaN or absurd rates: take the longest glide
        ticksLeft = static_cast<int32_t>(t);
        if (ticksLeft < 1) ticksLeft = 1;
        step = (current - target) / static_cast<float>(ticksLeft);
    }

    // One tick: moves by one step; the last tick lands on the target.
    float advance() {
        if (current != target) {
            current -= step;
            if (--ticksLeft <= 0) {
                current = target;
                step = 0.0f;
                ticksLeft = 0;
            }
        }
        return current;
    }

    // Target and value both become `value`, without a glide.
    void jumpTo(float value) {
        target = current = value;
        step = 0.0f;
        ticksLeft = 0;
    }

    float target = 0.0f;
    float step = 0.0f;
    float current = 0.0f;
    int32_t ticksLeft = 0;
    float rate = 1.0f;
};
