#pragma once
#include "LadderFilterBase.h"

// Resonance-gain compensation of the Stilson ladder: entry i belongs to the tuning
// P = (i - 99) / 99, so the table covers P from -1 to 1.
inline constexpr int kStilsonGainTableSize = 199;
extern const float S_STILSON_GAINTABLE[kStilsonGainTableSize];

// Four saturating one-pole stages with a cubic tuning correction P of the cutoff and a
// table-compensated feedback gain G. cutoff holds hertz, resonance is limited to at most 1.
class StilsonMoog : public LadderFilterBase {
public:
    explicit StilsonMoog(float sampleRate);

    void Process(float* samples, uint32_t n) override;
    void SetResonance(float r) override;
    void SetCutoff(float c) override;
    void Reset() override;

    double tuning = 0.0;
    double loopGain = 0.0;
    double stage[4] = {};
    double feedback = 0.0;
};
