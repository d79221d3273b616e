#pragma once
#include "LadderFilterBase.h"

// Ladder with a rational tanh approximation per stage and a short FIR on the last stage's
// history as output; cutoff holds the normalised stage gain g = min(2 pi c / rate, 1).
class MicrotrackerMoog : public LadderFilterBase {
public:
    explicit MicrotrackerMoog(float sampleRate);

    void Process(float* samples, uint32_t n) override;
    void SetResonance(float r) override;
    void SetCutoff(float c) override;
    void Reset() override;

    double stage[4] = {};
    double history[3] = {};
};
