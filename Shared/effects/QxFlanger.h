#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo flanger: each channel feeds a 256-sample ring whose feedback tap a sine LFO sweeps between
// the offset and the ring's end. The LFO is updated every 16 samples inside the block, so the effect
// needs no clock; the rate is free (up to 16 Hz) or one of fifteen tempo divisions (attribute 0).
class QxFlanger : public QxEffect {
public:
    static constexpr int kNumParameters = 5;
    static constexpr int kRingSize = 256;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kUpdateInterval = 16;
    static_assert((kRingSize & kRingMask) == 0, "the ring is indexed by masking");

    // main thread; registers the rings and the effect with the system information's managers
    QxFlanger(int id, QxSystemInfo& sysinfo);
    ~QxFlanger() override;

    // thread that changed the rate
    void onSRATEChange() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; index 0 switches the synced rate on or off (takes effect at the next "Rate")
    void setAttribute(int index, int value) override;
    // audio thread or suspended audio; clears rings, taps and LFO phases
    void reset() override;
    // audio thread; rewinds the LFO and moves both taps to the offset
    bool prepare() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    // audio thread; phase increments for a "Rate" value
    void setrate(float value);
    // audio thread; one LFO update: taps from the current phases, then the phases advance
    void internalUpdate();

    float phaseLeft = 0.0f, phaseRight = 0.0f;         // radians in [-pi, pi)
    float incrementLeft = 0.0f, incrementRight = 0.0f; // radians per LFO update
    float previousLeft = 0.0f, previousRight = 0.0f;
    float ringLeft[kRingSize] = {};
    float ringRight[kRingSize] = {};
    int32_t tapLeft = 0, tapRight = 0; // samples behind the write position
    int32_t countdown = kUpdateInterval;
    float depth = 0.7f;
    float feedback = 0.693f;
    int32_t writePos = 0;
    int32_t offset = 180; // the shortest tap delay
    int32_t syncFlag = 0;
    float rateFactor = 0.0f; // 32 pi / sample rate: radians per update for 1 Hz x 16

private:
    template <bool kMixDry> void run(float* left, float* right, int samples);
    QxFxResetRegions resetRegions;
};
