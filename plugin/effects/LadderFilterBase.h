#pragma once
#include <cstdint>

// One channel of a four-pole ladder low-pass. Each model keeps cutoff and resonance in its own
// form (gain, hertz or scaled feedback); the state is double precision, samples single.
class LadderFilterBase {
public:
    explicit LadderFilterBase(float sampleRate) : sampleRate(sampleRate) {}
    virtual ~LadderFilterBase() = default;
    LadderFilterBase(const LadderFilterBase&) = delete;
    LadderFilterBase& operator=(const LadderFilterBase&) = delete;

    // audio thread; filters in place, no allocation
    virtual void Process(float* samples, uint32_t n) = 0;
    // audio thread; no allocation
    virtual void SetResonance(float r) = 0;
    // audio thread; no allocation
    virtual void SetCutoff(float c) = 0;
    // audio thread; zeroes the filter state, keeps the coefficients
    virtual void Reset() = 0;

    float cutoff = 0.0f;
    float resonance = 0.0f;
    // The owner may overwrite it; coefficients follow at the next SetCutoff.
    float sampleRate;
};
