/*
 * Turns a filter type, cutoff and Q into biquad coefficients normalised by a0, once per clock
 * tick, and sets up the linear ramp that tick() walks towards them. The sample rate and smoothing
 * factor come from the shared system info. New settings reach the audio only after clock has run.
 */
#include "biquad_d1.h"

#include <algorithm>
#include <numbers>

#include "QxSystemInfo.h"

biquad_d1::biquad_d1(QxSystemInfo& sysinfo) : sysinfo(sysinfo) {}

void biquad_d1::clock(int32_t type, float freq, float q, bool reset) {
    q = std::max(q, 0.01f);
    // Unchanged settings stop any running ramp, so the coefficients in use stay where they are.
    if (freq == lastFreq && q == lastQ && type == lastType && !reset) {
        for (float& s : steps) s = 0.0f;
        stepB0 = 0.0f;
        rampLeft = 0;
        return;
    }
    lastFreq = freq;
    lastQ = q;
    lastType = type;

    // Designs at or above Nyquist turn unstable; low host rates would get there from 18 kHz.
    const float rate = sysinfo.sampleRate;
    // For example, at a 32000 Hz rate the cutoff stops at 14400 Hz.
    freq = std::clamp(freq, 0.0f, 0.45f * rate);
    const float w = static_cast<float>(2.0 * std::numbers::pi * freq / rate);
    const float s = std::sin(w);
    const float c = std::cos(w);
    // The floor on q keeps alpha finite.
    const float alpha = static_cast<float>(s / (2.0 * q));
    const float a = static_cast<float>(1.0 / (1.0 + alpha));
    b1 = 0.0f;
    a1 = -2.0f * c * a;
    a2 = (1.0f - alpha) * a;
    switch (type) {
    case 0:
        b0 = (1.0f - c) * a / 2.0f;
        b1 = (1.0f - c) * a;
        b2 = b0;
        break;
    case 1:
        b0 = (1.0f + c) * a / 2.0f;
        b1 = -(1.0f + c) * a;
        b2 = b0;
        break;
    case 2:
        b0 = a;
        b1 = -2.0f * c * a;
        b2 = a;
        break;
    case 3:
        b0 = alpha * a;
        b2 = -alpha * a;
        break;
    default:
        // Only asked for while a ladder type runs and the sections are idle: pass through.
        b0 = 1.0f;
        b2 = a1 = a2 = 0.0f;
        break;
    }

    // b0 ramps through its own fields, so only the other four go in the arrays.
    const float targets[4] = {b1, b2, a1, a2};
    // A reset makes current equal the targets, so the steps computed below come out zero.
    if (reset) {
        currentB0 = b0;
        for (int k = 0; k < 4; ++k) {
            current[k] = targets[k];
            steps[k] = 0.0f;
            history[k] = 0.0f;
        }
    }
    const float factor = sysinfo.smoothingFactor;
    for (int k = 0; k < 4; ++k) steps[k] = (targets[k] - current[k]) * factor;
    stepB0 = (b0 - currentB0) * factor;
    // Factor 0.25 gives 4 samples, and four steps of a quarter of the gap land exactly on the
    // targets.
    rampLeft = factor > 0.0f ? static_cast<int32_t>(std::lround(1.0f / factor)) : 0;
}
