#pragma once
#include "LadderFilterBase.h"

// Four bilinear one-pole stages with a cubic soft clip on the last; cutoff holds
// f = 2 c / rate, resonance the feedback amount scaled for the current cutoff. Set the
// resonance again after every cutoff change.
class MusicDSPMoog : public LadderFilterBase {
public:
    explicit MusicDSPMoog(float sampleRate);

    void Process(float* samples, uint32_t n) override;
    void SetResonance(float r) override;
    void SetCutoff(float c) override;
    void Reset() override;

    double stage[4] = {};
    double prevInput[4] = {};
    double pole = 0.0;
    double damp = 0.0;
    double warpA = 0.0;
    double warpB = 0.0;
};
