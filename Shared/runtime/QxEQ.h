#pragma once
#include <cstdint>

#include "QxEffect.h"

// Three-band equaliser: two cascaded two-pole state-variable sections at about 525 Hz and
// 1050 Hz, each recombining low, band and high with the three gains. Since high + 2 band + low is
// a section's input, the neutral gains 1, 2, 1 give the input back unchanged. The gains glide
// toward their targets sample by sample (a one-pole at 500 Hz).
class QxEQ : public QxEffect {
public:
    static constexpr int kNumParameters = 3; // low, mid, high gain

    QxEQ(int32_t id, QxSystemInfo& info);
    ~QxEQ() override;

    // thread that changed the sample rate; no allocation
    void onSRATEChange() override;
    // audio thread; no allocation; equalised signal mixed with the input by the dry/wet gains
    void blockprocess(float* left, float* right, int samples) override;
    // audio thread; no allocation; equalises both buffers in place
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; no allocation; indexes above 2 are ignored
    void setParameter(unsigned int index, float value) override;
    // audio thread; clears the filter memory, keeps the gains
    void reset() override;
    // audio thread; nothing at control rate
    void clock() override;
    // audio thread; clears the filter memory
    bool prepare() override;
    // main thread; leaves the text untouched
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    // Gains jump to their targets, then the filter memory is cleared. audio thread
    void hardprepare();

    float lowGlide;
    float lowGain = 0.0f;
    float midGlide;
    float midGain = 0.0f;
    float highGlide;
    float highGain = 0.0f;
    float split1; // 2 pi f / rate for about 525 Hz
    float split2; // about 1050 Hz
    float lowTarget = 1.0f;
    float midTarget = 2.0f;
    float highTarget = 1.0f;
    float left[4] = {};  // band1, low1, band2, low2
    float right[4] = {}; // same order

private:
    void calcRateConstants();
    template <bool Mix> void run(float* l, float* r, int samples);
};
