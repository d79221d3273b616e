/*
 * Four saturating stages whose gain g and feedback 4r Process reads once per block; each sample's
 * output comes first, from stage 3 and its past values, and is fed back into stage 0 before the
 * stages move.
 */
#include "MicrotrackerMoog.h"

#include <cmath>
#include <numbers>

namespace {
// Pade-style tanh: exact slope 1 at 0, saturates like tanh over the useful range.
inline double fastTanh(double x) {
    const double x2 = x * x;
    return x * (x2 + 27.0) / (9.0 * x2 + 27.0);
}
} // namespace

MicrotrackerMoog::MicrotrackerMoog(float sampleRate) : LadderFilterBase(sampleRate) {
    SetCutoff(1000.0f);
    SetResonance(0.1f);
}

void MicrotrackerMoog::SetCutoff(float c) {
    const float twoC = 2.0f * c;
    // At 1000 Hz and rate 48000, x = 0.869 and the gain 0.131; from c = rate / (2 pi) on, x <= 0
    // and the gain is 1.
    const float x = static_cast<float>(1.0 - twoC * std::numbers::pi / sampleRate);
    // 1 - (|x| + x) / 2 limits the gain to 1 without a branch.
    cutoff = 1.0f - (std::fabs(x) + x) * 0.5f;
}

void MicrotrackerMoog::SetResonance(float r) {
    resonance = r;
}

void MicrotrackerMoog::Reset() {
    for (double& s : stage) s = 0.0;
    for (double& h : history) h = 0.0;
}

void MicrotrackerMoog::Process(float* samples, uint32_t n) {
    const double g = cutoff;
    const double k = resonance * 4.0;
    for (uint32_t i = 0; i < n; ++i) {
        // The weights sum to about 1, so a constant passes at unit level; as out uses only earlier
        // values, the feedback below needs no solving.
        const double out =
            0.360891 * stage[3] + 0.41729 * history[0] + 0.177896 * history[1] + 0.0439725 * history[2];
        history[2] = history[1];
        history[1] = history[0];
        history[0] = stage[3];
        stage[0] += (fastTanh(samples[i] - k * out) - fastTanh(stage[0])) * g;
        stage[1] += (fastTanh(stage[0]) - fastTanh(stage[1])) * g;
        stage[2] += (fastTanh(stage[1]) - fastTanh(stage[2])) * g;
        stage[3] += (fastTanh(stage[2]) - fastTanh(stage[3])) * g;
        samples[i] = static_cast<float>(out);
    }
}
