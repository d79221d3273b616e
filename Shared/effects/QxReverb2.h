#pragma once
#include <cstdint>

#include "QxReverb.h"

// The second Freeverb-style reverb: adds a "Dry" level and glides its wet level, width and dry
// level over one clock interval after each clock(). Only the full path exists (blockprocessWet
// leaves the block unchanged); it clears its lines once when it falls silent.
class QxReverb2 : public QxEffect {
public:
    static constexpr int kNumParameters = 6;

    // main thread; throws std::bad_alloc when a line cannot be allocated
    QxReverb2(int id, QxSystemInfo& sysinfo);

    // audio thread; one sample pair in place, the dry signal kept at full level
    void process(float* left, float* right) override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; an index it does not know shows a notice (a caller's fault)
    void setParameter(unsigned int index, float value) override;
    // audio thread; filters pass through, lines cleared
    void reset() override;
    // audio thread; wet levels and the glides of wet, width and dry
    void clock() override;
    bool prepare() override;
    bool needsClock() const override;
    // any thread; the wet gain only
    void setdrywet(float value) override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    float processleft(float x);
    float processright(float x);
    // audio thread; clears every line
    void mute();

    float inputGain = 0.015f;
    float feedback = 0.84f, strength = 0.3333333f, wet1 = 0.0f, wet2 = 0.0f;
    float width = 1.0f, damping1 = 0.0f, damping2 = 1.0f;
    float currentWet = 0.0f, wetStep = 0.0f;
    float currentWidth = 0.0f, widthStep = 0.0f;
    float currentDry = 1.0f, dryStep = 0.0f;
    QxFreeverbLines lines;
    QxBsmallfilter highPassLeft, highPassRight;
    int32_t cleared = 0;
};
