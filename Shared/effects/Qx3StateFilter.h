#pragma once
#include <cstdint>

#include "QxEffect.h"
#include "QxFxFamily.h"

// Stereo state-variable filter whose output morphs from low-pass through band-pass to high-pass
// with "Filter type". Attribute 0 = 2 makes the cutoff note-pitched. Silent after reset until its
// parameters are set again.
class Qx3StateFilter : public QxEffect {
public:
    static constexpr int kNumParameters = 3;

    // main thread
    Qx3StateFilter(int id, QxSystemInfo& sysinfo);

    // audio thread; no allocation
    void blockprocess(float* left, float* right, int samples) override;
    void blockprocessWet(float* left, float* right, int samples) override;
    void setParameter(unsigned int index, float value) override;
    // audio thread; index 0 sets the mode (takes effect at the next "Cutoff")
    void setAttribute(int index, int value) override;
    // audio thread; clears states, coefficients, weights and the mode
    void reset() override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    using QxEffect::getParameterValueString;

    double lowLeft = 0.0, highLeft = 0.0, bandLeft = 0.0;
    double lowRight = 0.0, highRight = 0.0, bandRight = 0.0;
    double frequency = 0.0; // f
    double damping = 0.0;   // q
    double highWeight = 0.0, lowWeight = 0.0, bandWeight = 0.0;
    int32_t mode = 0;

private:
    template <bool kFull> void run(float* left, float* right, int samples);
    QxFxResetRegions resetRegions;
};
