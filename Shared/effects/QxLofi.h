#pragma once
#include <cstdint>

#include "QxDirectFilter.h"
#include "QxEffect.h"
#include "QxFxFamily.h"

// Lo-fi: noise, sample-rate reduction by sample and hold, amplitude quantisation and a filtered
// soft-clipping distortion, in this order per channel.
class QxLofi : public QxEffect {
public:
    static constexpr int kNumParameters = 4;

    // main thread
    QxLofi(int id, QxSystemInfo& sysinfo);

    // audio thread; no allocation; nothing when the wet gain is 0
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; also returns the hold length, step, noise and distortion to their start values
    void reset() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    QxBsmallfilter highPassLeft, highPassRight, lowPassLeft, lowPassRight;
    float heldLeft = 0.0f, heldRight = 0.0f;
    int32_t holdCounter = 0;
    int32_t holdLength = 0;
    float step = 1.0f; // quantisation step; 0 switches it off
    float noise = 0.0f;
    float distortion = 0.5f;
    uint32_t randState = 1; // the wet path's own noise source

private:
    template <bool kFull> void run(float* left, float* right, int samples);
    float distort(QxBsmallfilter& highPass, QxBsmallfilter& lowPass, float q) const;
};
