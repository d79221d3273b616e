/*
 * Per sample, each channel is scaled by 50, high-passed, clipped and low-passed. That result,
 * scaled by a tenth of the distortion level, is added to the input scaled by one minus that level.
 * A hold phase, advanced by a step derived from "srate", decides when a new pair is taken and
 * quantised; between those ticks the same quantised pair is mixed linearly with the input by the
 * wet level. clock glides the wet and distortion levels towards the wet gain and "dist", and
 * blockprocess adds their per-sample steps.
 */
#include "QxBitCrushAnso2.h"

#include <cmath>

#include "QxFxFamily.h"

namespace {

constexpr float kSnap = 1e-7f;
constexpr float kHighPassCoefficient = 0.011859f;
constexpr float kLowPassCoefficient = 0.38f;

inline float quantise(float v, float step) {
    return std::trunc(v * (1.0f / step)) * step;
}

} // namespace

QxBitCrushAnso2::QxBitCrushAnso2(int effectId, QxSystemInfo& info)
    : QxEffect(effectId, kNumParameters, info), highPassLeft(info.memoryManager, 0.0f, 1.0f, true),
      highPassRight(info.memoryManager, 0.0f, 1.0f, true), lowPassLeft(info.memoryManager, 0.0f, 1.0f, false),
      lowPassRight(info.memoryManager, 0.0f, 1.0f, false) {
    setName("bitchcrush_c");
    reset();
    // rateRatio must be current before setParameter(1) below derives phaseStep from it.
    onSRATEChange();
    qxFxNameParameters(*this, {"bit", "srate", "dist"});
    setParameter(0, 0.0f);
    setParameter(1, 0.22f);
    setParameter(2, 0.22f);
    // The wet gain, both levels and their steps start at 0, so blockprocess returns at once until
    // a wet gain is set and clocked in.
    setdrywet(0.0f);
    wetLevel = wetStep = distLevel = distStep = 0.0f;
    qxFxRegisterTempoClient(*this);
}

QxBitCrushAnso2::~QxBitCrushAnso2() {
    qxFxUnregisterTempoClient(*this);
}

void QxBitCrushAnso2::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0: {
        bitValue = value;
        // The step is an eighth of the value, kept within [0.000001, 1]: "bit" 1 gives 0.125, and
        // 0 or NaN gives the floor.
        float s = value * 0.125f;
        if (!(s >= 0.000001f)) s = 0.000001f; // also NaN
        if (s > 1.0f) s = 1.0f;
        stepSize = s;
        // The held pair is quantised again so that a new step applies before the next hold tick.
        quantisedLeft = quantise(heldLeft, stepSize);
        quantisedRight = quantise(heldRight, stepSize);
        break;
    }
    case 1: {
        srateValue = value;
        float r = value;
        if (!(r >= 0.0125f)) r = 0.0125f;
        if (r > 1.0f) r = 1.0f;
        // The clamped value is truncated to a multiple of 1/80: 0.22 gives trunc(17.6) = 17, so
        // rate 0.2125, which is then scaled by 44100 / host rate.
        rate = std::trunc(r * 80.0f) * 0.0125f;
        phaseStep = rate * rateRatio;
        break;
    }
    case 2:
        dist = value;
        break;
    }
}

void QxBitCrushAnso2::clock() {
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(wetLevel, wetStep, wetGain, k, kSnap);
    qxFxClockGlide(distLevel, distStep, dist, k, kSnap);
}

void QxBitCrushAnso2::onSRATEChange() {
    rateRatio = 44100.0f / sysinfo.sampleRate;
}

void QxBitCrushAnso2::reset() {
    for (QxBsmallfilter* f : {&highPassLeft, &highPassRight}) f->freq = kHighPassCoefficient;
    for (QxBsmallfilter* f : {&lowPassLeft, &lowPassRight}) f->freq = kLowPassCoefficient;
    for (QxBsmallfilter* f : {&highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight})
        f->low = f->high = f->band = 0.0;
}

float QxBitCrushAnso2::clip(float y) {
    const float a = std::fabs(y);
    // Below 2.5 in magnitude the curve is y(1 - |y|/8), so 2 gives 1.5; larger inputs give +2.5 or
    // -2.5.
    if (a > 2.5f) return y > 0.0f ? 2.5f : -2.5f;
    return y * (1.0f - 0.125f * a);
}

void QxBitCrushAnso2::blockprocess(float* left, float* right, int count) {
    // With no wet gain and no step towards one, the block stays dry, and the hold and filter
    // states stand still.
    if (wetGain == 0.0f && wetStep == 0.0f) return;
    for (int i = 0; i < count; ++i) {
        const float a = left[i];
        const float b = right[i];
        wetLevel += wetStep;
        distLevel += distStep;
        // The 50x gain drives the high-pass output into the clipper, and the low-pass then smooths
        // the clipped signal.
        const auto hl = static_cast<float>(highPassLeft.process(static_cast<double>(a) * 50.0));
        const auto dl = static_cast<float>(lowPassLeft.process(static_cast<double>(clip(hl))));
        const auto hr = static_cast<float>(highPassRight.process(static_cast<double>(b) * 50.0));
        const auto dr = static_cast<float>(lowPassRight.process(static_cast<double>(clip(hr))));
        // A new pair is held each time the integer part of the phase changes. A step of 0.2125
        // therefore holds each pair for 4 or 5 samples, and a step of 1 or more takes every
        // sample.
        holdPhase += phaseStep;
        if (holdPhase >= 44100.0f) holdPhase = 0.0f;
        currentTick = std::trunc(holdPhase + 1.0f);
        if (currentTick != lastTick) {
            lastTick = currentTick;
            // At distortion level 0.22 this is 0.022 of the distorted path plus 0.78 of the input.
            heldLeft = dl * (distLevel * 0.1f) + a * (1.0f - distLevel);
            heldRight = dr * (distLevel * 0.1f) + b * (1.0f - distLevel);
            quantisedLeft = quantise(heldLeft, stepSize);
            quantisedRight = quantise(heldRight, stepSize);
        }
        left[i] = a * (1.0f - wetLevel) + quantisedLeft * wetLevel;
        right[i] = b * (1.0f - wetLevel) + quantisedRight * wetLevel;
    }
}
