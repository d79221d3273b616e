/*
 * Produces wow: each sample of input is written into a circular line and read back at a delay that
 * follows a sine wobble, and the changing delay bends the pitch. setParameter derives the wobble
 * rate from the sync list and tempo, and sets the depth and shape targets. clock moves depth and
 * shape toward those targets in two stages: a 15 ms linear Glide, then qxFxClockGlide.
 * blockprocess advances the wobble phase, turns it into a delay, and crossfades the dry signal
 * with the delayed one by wetLevel. onSRATEChange resizes and clears the lines and derives the
 * rate again.
 */
#include "QxVinyl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxWaveTables.h"

namespace {

constexpr float kSnap = 1e-7f;

} // namespace

// Linear ramp over a number of calls: a new target restarts the count with step = (value - target)
// / steps. Example: value 0, target 1, steps 4 gives 0.25, 0.5, 0.75, and the fourth call snaps to
// 1 and clears step.
void QxVinyl::Glide::clock(float target, int32_t steps) {
    if (target != lastTarget) {
        lastTarget = target;
        counter = steps;
        step = (value - target) / static_cast<float>(steps);
    }
    if (value != target) {
        const int32_t before = counter;
        value -= step;
        --counter;
        if (before <= 1) {
            value = target;
            step = 0.0f;
        }
    }
}

QxVinyl::QxVinyl(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists ? lists : getDefaultPowerSyncListOneBeatNoP()),
      bufferLeft(info.memoryManager, true, true), bufferRight(info.memoryManager, true, true) {
    setName("vinyl");
    // Allocated at the 44.1 kHz size; onSRATEChange then fits them to the current rate.
    if (!bufferLeft.alloc(8000) || !bufferRight.alloc(8000)) throw std::bad_alloc();
    onSRATEChange();
    qxFxNameParameters(*this, {"speed", "size", "slope", "g"});
    qxFxSetDefaults(*this, {0.8499f, 1.0f, 0.9799f, 1.0f});
    // Starts dry, so clock and blockprocess take their early paths until setdrywet raises wetGain.
    wetGain = 0.0f;
    qxFxRegisterTempoClient(*this);
}

QxVinyl::~QxVinyl() {
    qxFxUnregisterTempoClient(*this);
}

void QxVinyl::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0: {
        speed = value;
        const QxSyncList* list = qxFxSyncList(*this);
        const double beats = list ? list->getLength(qxFxSyncIndex(*list, value)) : 0.0;
        // Wobble period in samples: samplesPerBeatD times the entry's length in beats. sampleRate
        // divided by it gives cycles per second, e.g. 44100 / 22050 = 2.
        const auto period = static_cast<float>(sysinfo.samplesPerBeatD * beats);
        // An entry of no length (an "Off" row of another list) stops the wobble.
        wobbleRate = period > 0.0f ? sysinfo.sampleRate / period : 0.0f;
        break;
    }
    case 1:
        size = value;
        // depthScale is 0.175 s worth of samples, so size 1 at 44.1 kHz asks for 7717.5 samples of
        // delay, which fits the 8000-sample line.
        depthTarget = value * depthScale;
        break;
    case 2:
        slope = value;
        // Exponent for the swing, from 0.5 to 4. A larger exponent keeps u^shape small, and so the
        // delay short, for more of the cycle.
        shapeTarget = value * 3.5f + 0.5f;
        break;
    case 3:
        g = value;
        // restartState below 0 means the previous g was under 0.9; in that case any positive g
        // puts the wobble at phase 0.25. While g stays at 0.9 or above, later calls do not restart
        // it. restartState starts at 0, so the first call never restarts.
        if (restartState < 0.0f && value > 0.0f) wobblePhase = 0.25f;
        restartState = value < 0.9f ? -1.0f : value;
        break;
    }
}

void QxVinyl::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxVinyl::onBPMChange() {
    // Re-runs the "speed" case so the period follows the new samplesPerBeatD.
    setParameter(0, values[0]);
}

void QxVinyl::onSRATEChange() {
    depthScale = sysinfo.sampleRate * 0.175f;
    // Line length scales with the rate from 8000 at 44.1 kHz (96 kHz gives 17414), with a minimum
    // of 2. bufferLength changes only if both arrays fit.
    const int32_t n = std::max(static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 8000.0f), 2);
    bool fits = true;
    for (QxArray<float>* b : {&bufferLeft, &bufferRight})
        if (!qxFxFitArray(*b, static_cast<size_t>(n))) fits = false;
    if (fits) bufferLength = n;
    // Pulls the write index back into a line that shrank; the cleared lines then hold silence.
    if (writeIndex >= bufferLength) writeIndex = 0;
    qxFxClearArrays({&bufferLeft, &bufferRight});
    onBPMChange();
}

void QxVinyl::clock() {
    // Nothing ramps while fully dry, so shape and depth hold their values until the wet level is
    // raised.
    if (wetLevel == 0.0f && wetGain == 0.0f && wetStep == 0.0f) return;
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(wetLevel, wetStep, wetGain, k, kSnap);
    // Number of clock calls in 15 ms, at least 1; this is the length of each Glide.
    const int32_t steps = std::max(qxFxTrunc(sysinfo.samplesPerMsPerDivisor * 15.0f), 1);
    shapeGlide.clock(shapeTarget, steps);
    qxFxClockGlide(shape, shapeStep, shapeGlide.value, k, -kSnap, 0.0f);
    depthGlide.clock(depthTarget, steps);
    qxFxClockGlide(depth, depthStep, depthGlide.value, k, kSnap);
}

void QxVinyl::blockprocess(float* left, float* right, int count) {
    float* bufL = bufferLeft.data;
    float* bufR = bufferRight.data;
    const int32_t n = bufferLength;
    const auto nF = static_cast<float>(n);
    int32_t w = writeIndex;
    // The dry path still records the input, so the line already holds recent audio when the wet
    // level rises.
    if (wetLevel == 0.0f && wetStep == 0.0f) {
        for (int s = 0; s < count; ++s) {
            bufL[w] = left[s];
            bufR[w] = right[s];
            if (++w >= n) w = 0;
        }
        writeIndex = w;
        return;
    }
    const float* wave = getSineTable();
    const float* waveStep = getSineStep();
    const float increment = wobbleRate * sysinfo.invSampleRate[0];
    for (int s = 0; s < count; ++s) {
        const float a = left[s];
        const float b = right[s];
        wobblePhase += increment;
        // Wraps the phase into 0..1. The second subtraction covers increments above 1, and the
        // check below resets NaN or negative phases to 0.
        if (wobblePhase > 1.0f) {
            wobblePhase -= 1.0f;
            if (wobblePhase > 1.0f) wobblePhase -= std::floor(wobblePhase);
        }
        if (!(wobblePhase >= 0.0f)) wobblePhase = 0.0f;
        const float x = wobblePhase * 1024.0f;
        const auto whole = static_cast<int32_t>(x);
        // A phase of exactly 1.0 gives x = 1024, which & 1023 maps to entry 0. The per-entry step
        // table interpolates linearly between entries.
        const int32_t i = whole & 1023;
        wobbleValue = wave[i] + (x - static_cast<float>(whole)) * waveStep[i];
        // Maps the wobble from -1..1 to 0..1 before the shape exponent is applied.
        const float u = wobbleValue * 0.5f + 0.5f;
        shape += shapeStep;
        const float shaped = std::pow(u, shape);
        depth += depthStep;
        // At least one sample of delay, so the read point stays behind the sample stored this
        // frame.
        const float delay = std::max(depth * shaped, 1.0f);
        float p = static_cast<float>(w) - delay;
        // A read point at or below -1 is wrapped by one line length: w = 10, delay 20.5, n = 8000
        // gives 7989.5.
        if (p <= -1.0f) p += nF;
        // Only a depth beyond the buffer ("size" above 1, or a glide after a rate change) gets
        // here: the read wraps around the buffer.
        if (!(p > -1.0f && p < nF)) {
            p = std::fmod(p, nF);
            if (p < 0.0f) p += nF;
            if (!(p >= 0.0f && p < nF)) p = 0.0f;
        }
        const auto k = static_cast<int32_t>(p);
        int32_t j = k + 1;
        if (j >= n) j -= n;
        const float f = p - std::trunc(p);
        bufL[w] = a;
        bufR[w] = b;
        lastLeft = bufL[k] + (bufL[j] - bufL[k]) * f;
        lastRight = bufR[k] + (bufR[j] - bufR[k]) * f;
        if (++w >= n) w = 0;
        wetLevel += wetStep;
        // Linear crossfade with the ramped wetLevel; the delayed samples are kept in lastLeft and
        // lastRight.
        left[s] = a * (1.0f - wetLevel) + wetLevel * lastLeft;
        right[s] = b * (1.0f - wetLevel) + wetLevel * lastRight;
    }
    writeIndex = w;
}
