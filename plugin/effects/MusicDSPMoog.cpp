/*
 * Four stages, each adding its input to the previous input, times pole, minus damp times its own
 * last value. SetCutoff derives pole, damp and the warp terms from f, and SetResonance scales r by
 * the warp terms of the current cutoff, which is why the constructor sets the cutoff first.
 */
#include "MusicDSPMoog.h"

#include <cmath>
#include <numbers>

MusicDSPMoog::MusicDSPMoog(float sampleRate) : LadderFilterBase(sampleRate) {
    SetCutoff(1000.0f);
    SetResonance(0.1f);
}

void MusicDSPMoog::SetCutoff(float c) {
    // From about 0.55 x rate on the stage poles leave the unit circle; hosts at low rates would
    // reach that with audible cutoffs.
    const float limit = 0.45f * sampleRate;
    // A NaN cutoff fails both comparisons and ends at the limit, 0.45 x rate, where f = 0.9.
    if (!(c < limit)) c = limit;
    if (!(c > 0.0f)) c = 0.0f;
    const double f = static_cast<float>(2.0 * c / sampleRate);
    cutoff = static_cast<float>(f);
    // At 1000 Hz and rate 48000, f = 0.0417 and pole = 1.767 x 0.0417 = 0.0736.
    pole = (1.8 - 0.8 * f) * f;
    damp = 2.0 * std::sin(f * std::numbers::pi * 0.5) - 1.0;
    warpA = (1.0 - pole) * 1.386249;
    warpB = warpA * warpA + 12.0;
}

void MusicDSPMoog::SetResonance(float r) {
    resonance = static_cast<float>(r * (warpB + 6.0 * warpA) / (warpB - 6.0 * warpA));
}

void MusicDSPMoog::Reset() {
    for (double& s : stage) s = 0.0;
    for (double& p : prevInput) p = 0.0;
}

void MusicDSPMoog::Process(float* samples, uint32_t n) {
    const double p = pole;
    const double d = damp;
    const double k = resonance;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = static_cast<float>(samples[i] - k * stage[3]);
        stage[0] = (x + prevInput[0]) * p - d * stage[0];
        stage[1] = (stage[0] + prevInput[1]) * p - d * stage[1];
        stage[2] = (stage[1] + prevInput[2]) * p - d * stage[2];
        stage[3] = (stage[2] + prevInput[3]) * p - d * stage[3];
        stage[3] += stage[3] * stage[3] * stage[3] * -0.16666666666666666;
        prevInput[0] = x;
        prevInput[1] = stage[0];
        prevInput[2] = stage[1];
        prevInput[3] = stage[2];
        samples[i] = static_cast<float>(stage[3]);
    }
}
