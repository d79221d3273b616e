#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Gain stage: a volume ramped over one clock interval, an equal-power pan and a noise gate keyed by
// a level the owner keeps up to date. The owner sets "Amp" and "Gate" about once per clock interval:
// the volume only finds its target and the gate only decides when they are set. Only the full path
// exists; blockprocessWet leaves the block unchanged.
class QxAmp : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread; `level` is read at every gate decision and must outlive the effect
    QxAmp(int id, float& level, QxSystemInfo& sysinfo);
    // main thread; keyed by a fixed level of 1.0
    QxAmp(int id, QxSystemInfo& sysinfo);

    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; volume silent, pan centred, gate open
    void reset() override;
    // audio thread; pan gains from the pan and the wet gain
    void clock() override;
    bool needsClock() const override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;

    // audio thread; one gate decision against the threshold
    void gateDecision(float threshold);

    float gainLeft = 0.0f, gainRight = 0.0f;
    float volume = 0.0f, volumeStep = 0.0f;
    float pan = 0.5f;
    float gateGain = 1.0f;
    int32_t gateOpen = 1;
    int32_t holdCounter = 0;
    float envelope = 1.0f;
    float& level;
};
