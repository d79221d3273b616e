/*
 * Solves the ladder's feedback loop within each sample: SetCutoff derives each one-pole's forward
 * gain w and the back weights from the prewarped g, and Process sums the stages' states into sigma
 * and works out the loop input u before ticking the four stages.
 */
#include "OberheimVariationMoog.h"

#include <cmath>
#include <numbers>

OberheimVariationMoog::OberheimVariationMoog(float sampleRate)
    : LadderFilterBase(sampleRate), stage1(std::make_unique<LadderOnePole>()),
      stage2(std::make_unique<LadderOnePole>()), stage3(std::make_unique<LadderOnePole>()),
      stage4(std::make_unique<LadderOnePole>()) {
    SetCutoff(1000.0f);
    SetResonance(0.1f);
}

void OberheimVariationMoog::SetCutoff(float c) {
    // tan() runs away at Nyquist and the stages blow up at low host rates; stay well below it.
    const float limit = 0.45f * sampleRate;
    if (!(c < limit)) c = limit;
    if (!(c > 0.0f)) c = 0.0f;
    cutoff = c;
    const double t = 1.0 / sampleRate;
    const double g = (t * sampleRate) * std::tan(std::numbers::pi * c * t);
    // At 1000 Hz and rate 48000, g = tan(pi / 48) = 0.0655, w = 0.0615 and 1 / (1 + g) = 0.9385.
    const double w = g / (1.0 + g);
    const double inv = 1.0 / (1.0 + g);
    stage1->forward = w;
    stage2->forward = w;
    stage3->forward = w;
    stage4->forward = w;
    stage1->back = w * w * w * inv;
    stage2->back = w * w * inv;
    stage3->back = w * inv;
    stage4->back = inv;
    loopGain = w * w * w * w;
    inputGain = 1.0 / (1.0 + feedbackAmount * loopGain);
    // Every cutoff change sets the mix back to the fourth stage alone.
    weights[0] = weights[1] = weights[2] = weights[3] = 0.0;
    weights[4] = 1.0;
}

// Changes F only: the input gain N follows at the next SetCutoff.
void OberheimVariationMoog::SetResonance(float r) {
    resonance = r;
    feedbackAmount = r * 0.4444444444444444 - 0.4444444444444444;
}

void OberheimVariationMoog::Reset() {
    stage1->state = stage2->state = stage3->state = stage4->state = 0.0;
}

void OberheimVariationMoog::Process(float* samples, uint32_t n) {
    const double f = feedbackAmount;
    for (uint32_t i = 0; i < n; ++i) {
        // A stage outputs w x + (1 - w) state, so o4 = w^4 u + sigma: sigma is the part of o4 not
        // from u, and u = (in - F sigma) / (1 + F w^4) is the linear solution of u = in - F o4
        // before the tanh.
        const double sigma = stage1->back * stage1->state + stage2->back * stage2->state +
                             stage3->back * stage3->state + stage4->back * stage4->state;
        const double in = static_cast<float>(samples[i] * (1.0 + f));
        const double u = std::tanh((in - f * sigma) * inputGain * drive);
        const double o1 = stage1->tick(u);
        const double o2 = stage2->tick(o1);
        const double o3 = stage3->tick(o2);
        const double o4 = stage4->tick(o3);
        samples[i] = static_cast<float>(weights[0] * u + weights[1] * o1 + weights[2] * o2 + weights[3] * o3 +
                                        weights[4] * o4);
    }
}
