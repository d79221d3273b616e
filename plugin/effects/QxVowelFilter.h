#pragma once
#include <cstdint>

#include "QxAligned.h"
#include "QxEffect.h"

// Stereo two-formant filter: per channel two filters tuned to the formants of a vowel, blended
// between vowel A and vowel B. The variant (attribute 0) picks the kind of filter each formant
// uses: state-variable stages with the direct filter's table coefficients, or a band-pass
// resonator.
class QxVowelFilter : public QxEffect, public QxAligned {
public:
    static constexpr int kNumParameters = 4;
    static constexpr int kNumVowels = 9;
    static constexpr int kNumVariants = 4;
    static constexpr int kTablePoints = 121;

    QxVowelFilter(long id, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    ~QxVowelFilter() override;

    // thread that changed the rate; coefficients follow at the next parameter change or prepare
    void onSRATEChange() override;
    // audio thread; in place, any n >= 0, no allocation
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; values limited to 0.01..0.99
    void setParameter(unsigned int index, float value) override;
    // audio thread; attribute 0 is the variant (0..3)
    void setAttribute(int index, int value) override;
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // audio thread; clears part of the state of the active variant
    void reset() override;
    // audio thread; every 32 samples: blend glide
    void clock() override;
    // audio thread; jumps the blend to its target
    bool prepare() override;
    // main thread; text holds kQxValueTextSize bytes
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;
    bool getBipolarDisplay(unsigned int index) override;
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override;
    float getNumSteps(unsigned int index, int mode) const override;

    // Vowel index of a parameter value (after limiting): trunc(8 v + 0.5).
    static int vowelIndex(float value);
    static const char* vowelName(int index);
    static float formantHz(int vowel, int formant);

    // Coefficients of one state-variable formant.
    struct SvfCoefficients {
        float f = 0.0f, q = 2.0f;
        int32_t column = 0, row = 0;
        float columnFraction = 0.0f, rowFraction = 0.0f;
        float weights[4] = {};
    };
    // Coefficients of one resonator formant.
    struct ResonatorCoefficients {
        float c0 = 0.0f, c1 = 0.0f, d1 = 0.0f, d2 = 0.0f;
    };
    // Two state-variable stages (band, low, high each) and the resonator history.
    struct FormantState {
        float band[2] = {}, low[2] = {}, high[2] = {};
        float x1 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    int32_t variant = 0;
    int32_t vowelA = 0, vowelB = 0;
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float mixTarget = 0.01f, mixCurrent = 0.01f, mixStep = 0.0f, mixLastTarget = 0.01f, mixTicks = 0.0f;
    float f1 = 0.0f, f2 = 0.0f;
    float resonancePower = 0.0f; // p = r^0.84
    float columnScale = 0.0f, bandMin = 0.0f, bandMax = 0.0f, radPerHz = 0.0f;
    float quarterTurn = 1.5707964f;
    float freqTable[kTablePoints] = {};
    float dampTable[kTablePoints] = {};
    SvfCoefficients svf[kNumVariants][2];
    ResonatorCoefficients resonator[2];
    FormantState state[kNumVariants][2][2]; // variant, formant, channel
    float lastOut[2][2] = {};               // formant, channel

private:
    void updateFormants();
    void computeCoefficients();
    SvfCoefficients svfFor(float freq, float rowLimit) const;
    ResonatorCoefficients resonatorFor(float freq) const;
    // kernel(formant 1 state, formant 2 state, input, out1, out2) returns one output sample
    template <typename Kernel> void processStereo(float* left, float* right, int n, Kernel kernel);
};
