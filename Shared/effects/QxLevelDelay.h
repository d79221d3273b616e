#pragma once
#include <cstdint>

#include "QxArray.h"
#include "QxEffect.h"

// Tempo-based stereo feedback delay on a table of sixteen divisions; the right line is longer by
// "width", each line feeds back into itself ("Feedbac") and into the other ("diff"), and a soft
// saturation in the loops keeps the feedback bounded. Times glide over 32 ms; dry and wet levels
// ramp. While idle (no wet, full dry) it passes the block and clears its lines.
class QxLevelDelay : public QxEffect {
public:
    static constexpr int kNumParameters = 5;

    // main thread; the sync list set is kept as given (none is used); throws std::bad_alloc when a
    // line cannot be allocated
    QxLevelDelay(int id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxLevelDelay() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // tempo thread; may grow the lines; the times glide to their new lengths
    void onBPMChange() override;
    // rate thread; as a tempo change, but the times jump
    void onSRATEChange() override;
    bool needsClock() const override { return true; }
    // audio thread; the time glides and the level ramps
    void clock() override;
    void setdrywet(float value) override { wetTarget = value; }
    // audio thread; clears both lines and the feedback reads
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // The saturation inside the loops: s (1 - |s| / 4).
    static float saturate(float s) { return s * (1.0f - 0.25f * (s < 0.0f ? -s : s)); }

    // A delay length approaching its target over 32 ms of clocks, ramped per sample in between.
    struct Glide {
        float value = 0.0f, step = 0.0f, lastTarget = 0.0f, counter = 0.0f;
        float delay = 0.0f, delayStep = 0.0f;
        void clock(float target, float clocksPerMs, float reciprocal);
        void jump(float target);
    };

    float time = 0.0f, diff = 0.2699f, feedbackValue = 0.1499f, width = 0.7198f, dry = 1.0f;
    float wetTarget = 0.0f;
    float divisor = 0.25f;
    float leftTarget = 0.0f;
    float rightOffset = 0.0f;
    float rightTarget = 0.0f;
    Glide leftGlide, rightGlide;
    float feedbackGain = 0.0f, diffusionGain = 0.0f;
    float lastLeftRead = 0.0f, lastRightRead = 0.0f;
    int32_t bufferLength = 0;
    int32_t writeIndex = 0;
    QxArray<float> leftLine, rightLine;
    float wetLevel = 0.0f, wetStep = 0.0f, dryLevel = 1.0f, dryStep = 0.0f;
};
