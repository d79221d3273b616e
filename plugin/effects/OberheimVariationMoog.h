#pragma once
#include <memory>

#include "LadderFilterBase.h"
#include "LadderOnePole.h"

// Zero-delay-feedback ladder of four trapezoidal one-poles with a tanh on the loop input; the
// output is the weighted sum of input and stage outputs (only the fourth by default).
// cutoff holds hertz; resonance r gives the feedback F = 4 (r - 1) / 9.
class OberheimVariationMoog : public LadderFilterBase {
public:
    explicit OberheimVariationMoog(float sampleRate);

    void Process(float* samples, uint32_t n) override;
    void SetResonance(float r) override;
    void SetCutoff(float c) override;
    void Reset() override;

    std::unique_ptr<LadderOnePole> stage1, stage2, stage3, stage4;
    double feedbackAmount = 0.0;
    double loopGain = 0.0;
    double inputGain = 1.0;
    double drive = 1.0;
    double weights[5] = {0.0, 0.0, 0.0, 0.0, 1.0};
};
