#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxArray.h"
#include "QxEffect.h"

// Four-tap stereo chorus: each channel is scaled, lightly pre-emphasised and written into two
// rings; two taps per channel read them at delays that one sine LFO per channel moves in opposite
// directions around a centre. The channels' rates (4 : 3.236068) and centres (4 : 4.76394) differ,
// so they drift against each other. Lives in aligned memory.
class QxChorusXStereo : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 2;
    static constexpr float kInputGain = 0.57735f; // 1 / sqrt(3)

    // main thread; throws std::bad_alloc when a ring cannot be allocated
    QxChorusXStereo(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxChorusXStereo() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // main thread; "todo" for every parameter
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // rate thread; may grow the rings; the centres keep their old rate until "depth" is set again
    void onSRATEChange() override;
    bool needsClock() const override { return true; }
    // audio thread; LFOs, delay targets and the glides of delays and mix
    void clock() override;
    void setdrywet(float value) override { mixTarget = value; }
    // audio thread; clears the rings and the pre-emphasis states
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    float mixTarget = 1.0f;
    float currentMix = 0.0f;
    float mixStep = 0.0f;
    float inputGain = 0.0f;
    float lfo1Rate = 0.0f;
    float samplesPerMs = 0.0f;
    float centre1 = 0.0f, swing1 = 0.0f;
    float lfo1Output = 0.0f, lfo1Phase = 0.0f, modulation1 = 0.0f;
    float lfo2Rate = 0.0f;
    float centre2 = 0.0f, swing2 = 0.0f;
    float lfo2Output = 0.0f, lfo2Phase = 0.0f, modulation2 = 0.0f;
    float delayTargets[4] = {};
    float* currentDelays = nullptr; // 16-byte aligned, four taps
    float* delaySteps = nullptr;
    float preLeft = 0.0f, preRight = 0.0f;
    float taps[4] = {};
    int32_t writePosition = 0;
    int32_t ringLength = 1000;
    QxArray<float> rings[4]; // 0 and 1 carry the left channel, 2 and 3 the right
};
