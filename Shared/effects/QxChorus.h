#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo chorus: each channel reads a 512-sample ring at a delay an LFO sweeps (sine, triangle,
// cubic or a second cubic), the right LFO running "Width" half-cycles ahead. blockprocess mixes dry
// and wet itself with a mix amount ramped towards the wet gain over one clock interval per block.
class QxChorus : public QxEffect {
public:
    static constexpr int kNumParameters = 4;
    static constexpr int kRingSize = 512;
    static constexpr int kRingMask = kRingSize - 1;
    static_assert((kRingSize & kRingMask) == 0, "the ring is indexed by masking");

    using Shape = float (*)(float phase);
    // The LFO shapes, phase in radians 0..2 pi, result -1..1.
    static float qxbsine(float x);
    static float qxbtri(float x);
    static float qxbcubic(float x);
    static float qxbcubic2(float x);

    // main thread; registers the rings and the effect; the LFO stands and the depth is 0 until the
    // parameters are set
    QxChorus(int id, QxSystemInfo& sysinfo);
    ~QxChorus() override;

    // thread that changed the rate
    void onSRATEChange() override;
    // audio thread; no allocation; dry and wet mixed with the ramped mix amount
    void blockprocess(float* left, float* right, int samples) override;
    // audio thread; no allocation; the delayed signal alone
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; index 0 switches the synced rate on or off (takes effect at the next "Rate")
    void setAttribute(int index, int value) override;
    // audio thread; clears the rings and stops the LFO (rate, depth and width must be set again)
    void reset() override;
    // audio thread; nothing: the LFO runs per sample
    void clock() override;
    // audio thread; clears the rings only
    bool prepare() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    // audio thread; per-sample phase increment for a "Rate" value
    void setrate(float value);
    // audio thread; picks the shape and moves the phase to where the new shape continues the value
    void setlfostyle(float value);

    float ringLeft[kRingSize] = {};
    float ringRight[kRingSize] = {};
    float phase = 0.0f;     // radians in [0, 2 pi)
    float increment = 0.0f; // radians per sample
    float depth = 0.0f;
    float width = 0.0f;
    float mixAmount = 0.0f; // wet amount that blockprocess ramps towards the wet gain
    Shape shape = qxbsine;
    int32_t syncFlag = 0;
    int32_t writePos = 0;
    float rateFactor = 0.0f; // 2 pi / (clock interval x sample rate)

private:
    // One sample's wet pair after writing (inL, inR) into the rings.
    void step(float inL, float inR, float& wetL, float& wetR);
    QxFxResetRegions resetRegions;
};
