#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"

// Tempo-locked stereo delay with left and right times in sixteenth notes (1 to 16), feedback
// through a soft saturator per channel, and linear glides of times and mix driven by clock().
// Passes its input until a dry/wet value arrives and clocks glide the mix up.
class QxDelay16 : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread; throws std::bad_alloc when a ring cannot be allocated
    QxDelay16(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxDelay16() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; may grow the rings; new delay targets
    void onBPMChange() override;
    void onSRATEChange() override { onBPMChange(); }
    bool needsClock() const override { return true; }
    // audio thread; mix and delays glide linearly over the next interval
    void clock() override;
    // the target of the linear crossfade
    void setdrywet(float value) override { mixTarget = value; }
    // audio thread; clears the rings and the feedback samples
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // Sixteenths of a delay value: trunc(15 v + 0.5) + 1, held inside 1..16.
    static int sixteenths(float value);
    // The feedback path's fold: (1 - |x| / 4) x.
    static float saturate(float x) { return (1.0f - 0.25f * (x < 0.0f ? -x : x)) * x; }

    enum Slot { kMix = 0, kLeftDelay = 1, kRightDelay = 2, kWork = 3 };

    double leftTarget = 0.0;
    double rightTarget = 0.0;
    float feedback = 0.0f;
    float mixTarget = 0.0f;
    uint32_t writePosition = 0;
    uint32_t ringLength = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float* current = nullptr; // mix, left delay, right delay, working slot
    float* steps = nullptr;   // their per-sample steps; the working slot carries the input
    QxArray<float> leftRing, rightRing;
};
