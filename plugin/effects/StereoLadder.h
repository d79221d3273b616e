#pragma once
#include <cstdint>

// Two instances of one ladder model, left then right, built with the same sample rate. The
// owner sets cutoff and resonance on both.
template <typename T> class StereoLadder {
public:
    explicit StereoLadder(float sampleRate) : left(sampleRate), right(sampleRate) {}
    StereoLadder(const StereoLadder&) = delete;
    StereoLadder& operator=(const StereoLadder&) = delete;

    // audio thread; in place, no allocation
    void Process(float* l, float* r, uint32_t n) {
        left.Process(l, n);
        right.Process(r, n);
    }
    // audio thread; the coefficients follow at the next SetCutoff
    void setSampleRate(float rate) {
        left.sampleRate = rate;
        right.sampleRate = rate;
    }
    void SetCutoff(float c) {
        left.SetCutoff(c);
        right.SetCutoff(c);
    }
    void SetResonance(float r) {
        left.SetResonance(r);
        right.SetResonance(r);
    }
    void Reset() {
        left.Reset();
        right.Reset();
    }

    T left;
    T right;
};
