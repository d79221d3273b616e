#pragma once
#include "QxDirectFilter.h"
#include "QxEffect.h"

// Lo-fi crusher: per channel the input is driven hard into a high-pass, a soft clipper and a
// low-pass ("dist"), blended with the clean input, held at a reduced rate ("srate", in steps of
// 1/80 of 44.1 kHz whatever the host rate) and quantised to a coarse step ("bit"). Mixes itself
// linearly.
class QxBitCrushAnso2 : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread
    QxBitCrushAnso2(int id, QxSystemInfo& sysinfo);
    ~QxBitCrushAnso2() override;

    using QxEffect::getParameterValueString;

    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // leaves the text as it is
    void getParameterValueString(unsigned int, float, char*) override {}
    bool needsClock() const override { return true; }
    // audio thread; moves the wet and distortion levels towards their targets
    void clock() override;
    void setdrywet(float value) override { wetGain = value; }
    // rate thread; the phase step keeps its value until "srate" is set again
    void onSRATEChange() override;
    // audio thread; filter coefficients and states only
    void reset() override;
    // audio thread; no allocation
    void blockprocess(float* left, float* right, int count) override;

    // The clipper between the two filters.
    static float clip(float y);

    float wetLevel = 0.0f, wetStep = 0.0f;
    float distLevel = 0.0f, distStep = 0.0f;
    QxBsmallfilter highPassLeft, highPassRight;
    QxBsmallfilter lowPassLeft, lowPassRight;
    float dist = 0.0f;
    float bitValue = 0.0f;
    float srateValue = 0.22f;
    float stepSize = 0.000001f;
    float rate = 0.0f;
    float rateRatio = 1.0f;
    float phaseStep = 0.0f;
    float holdPhase = 0.0f;
    float currentTick = 0.0f, lastTick = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    float quantisedLeft = 0.0f, quantisedRight = 0.0f;
};
