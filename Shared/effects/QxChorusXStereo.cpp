/*
 * Each clock advances two sine LFOs and sets four delay targets at a centre plus or minus the LFO
 * output times a swing. It clamps them at 0 and glides the current delays towards them, and
 * blockprocess adds the per-sample steps. Per sample, each channel is scaled, passed through a
 * one-pole recursion and written to its two rings; both taps are then read with linear
 * interpolation and added to the scaled input. The mix glides towards the setdrywet value the same
 * way and blends the dry signal with that sum. The ring length follows the sample rate, set in the
 * constructor and on every rate change.
 */
#include "QxChorusXStereo.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"
#include "QxWaveTables.h"

namespace {

constexpr float kSnap = 1e-7f;

// One LFO step of a clock: the phase advances by rate x seconds per clock; the sine table is read
// linearly.
float advanceLfo(float& phase, float rate, float secondsPerClock) {
    // Phase is in cycles: 0.25 reads entry 256 of the 1024-entry table, and a phase of exactly 1
    // wraps to entry 0 through the mask.
    phase += rate * secondsPerClock;
    if (phase > 1.0f) {
        phase -= 1.0f;
        if (phase > 1.0f) phase -= std::floor(phase);
    }
    // A negative or NaN phase restarts the cycle at 0.
    if (!(phase >= 0.0f)) phase = 0.0f;
    const float t = phase * 1024.0f;
    const auto whole = static_cast<int32_t>(t);
    const int32_t k = whole & 1023;
    return getSineTable()[k] + (t - static_cast<float>(whole)) * getSineStep()[k];
}

} // namespace

QxChorusXStereo::QxChorusXStereo(long effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(effectId), kNumParameters, info, lists) {
    setName("QxChorusXStereo");
    currentDelays = QxAlocAlignedFloat(4);
    delaySteps = QxAlocAlignedFloat(4);
    const auto n =
        static_cast<size_t>(std::max(static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 1000.0f), 2));
    bool ok = currentDelays != nullptr && delaySteps != nullptr;
    for (QxArray<float>& ring : rings) {
        ring.setup(info.memoryManager, true, true);
        ok = ok && ring.alloc(n);
    }
    // The two aligned arrays are freed here before throwing, because a destructor does not run for
    // a constructor that throws.
    if (!ok) {
        QxDeAlocAligned(currentDelays);
        QxDeAlocAligned(delaySteps);
        throw std::bad_alloc();
    }
    std::fill(currentDelays, currentDelays + 4, 0.0f);
    std::fill(delaySteps, delaySteps + 4, 0.0f);
    onSRATEChange();
    qxFxNameParameters(*this, {"F", "depth"});
    qxFxSetDefaults(*this, {1.0f, 1.0f});
    qxFxRegisterTempoClient(*this);
}

QxChorusXStereo::~QxChorusXStereo() {
    qxFxUnregisterTempoClient(*this);
    QxDeAlocAligned(currentDelays);
    QxDeAlocAligned(delaySteps);
}

void QxChorusXStereo::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    if (index == 0) {
        // F of 1 gives rates 4.16 and 3.366, and the 0.04 offset keeps both LFOs moving at F 0.
        lfo1Rate = 4.0f * (value + 0.04f);
        lfo2Rate = (value + 0.04f) * 3.236068f;
    } else {
        // Centres are milliseconds converted to samples: depth 1 at 44.1 kHz gives 4.2 ms = 185.2
        // samples and 5.002 ms = 220.6 samples. Each swings by half its centre, so the delays span
        // 0.5 to 1.5 times the centre.
        centre1 = 4.0f * (value + 0.05f) * samplesPerMs;
        swing1 = centre1 * 0.5f;
        centre2 = (value + 0.05f) * 4.76394f * samplesPerMs;
        swing2 = centre2 * 0.5f;
    }
}

void QxChorusXStereo::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxChorusXStereo::onSRATEChange() {
    inputGain = kInputGain;
    samplesPerMs = sysinfo.sampleRate * 0.001f;
    const int32_t n = std::max(static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 1000.0f), 2);
    for (QxArray<float>& ring : rings) {
        if (!qxFxFitArray(ring, static_cast<size_t>(n))) {
            errorFlag = 1; // all keep the old length
            return;
        }
    }
    // The read length changes only after every ring fits, and a write position past the new end
    // restarts at 0.
    ringLength = n;
    if (writePosition >= ringLength) writePosition = 0;
}

void QxChorusXStereo::clock() {
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(currentMix, mixStep, mixTarget, k, kSnap);
    lfo1Output = advanceLfo(lfo1Phase, lfo1Rate, sysinfo.divisorPerSample);
    modulation1 = lfo1Output * swing1;
    lfo2Output = advanceLfo(lfo2Phase, lfo2Rate, sysinfo.divisorPerSample);
    modulation2 = lfo2Output * swing2;
    delayTargets[0] = centre1 + modulation1;
    delayTargets[1] = centre1 - modulation1;
    delayTargets[2] = centre2 + modulation2;
    delayTargets[3] = centre2 - modulation2;
    for (int t = 0; t < 4; ++t) {
        // Negative targets are clamped to 0 before the glide.
        if (delayTargets[t] < 0.0f) delayTargets[t] = 0.0f;
        qxFxClockGlide(currentDelays[t], delaySteps[t], delayTargets[t], k, kSnap);
    }
}

void QxChorusXStereo::reset() {
    qxFxClearArrays({&rings[0], &rings[1], &rings[2], &rings[3]});
    preLeft = preRight = 0.0f;
}

void QxChorusXStereo::blockprocess(float* left, float* right, int count) {
    const int32_t n = ringLength;
    // Only centres kept from a higher rate reach past a ring shortened by a rate change.
    const auto longest = static_cast<float>(n - 1);
    int32_t w = writePosition;
    for (int i = 0; i < count; ++i) {
        currentMix += mixStep;
        for (int t = 0; t < 4; ++t) currentDelays[t] += delaySteps[t];
        const float xL = left[i] * inputGain;
        // pL = 1.53846 x - 0.35 x the previous pL. The ring gets this, while the dry blend below
        // uses the scaled input xL.
        const float pL = xL * 1.53846f - preLeft * 0.35f;
        preLeft = pL;
        const float xR = right[i] * inputGain;
        const float pR = xR * 1.53846f - preRight * 0.35f;
        preRight = pR;
        // Writing before reading lets a delay under one sample read the current input.
        rings[0].data[w] = rings[1].data[w] = pL;
        rings[2].data[w] = rings[3].data[w] = pR;
        for (int t = 0; t < 4; ++t) {
            if (currentDelays[t] < 0.0f) currentDelays[t] = 0.0f;
            const float d = std::min(currentDelays[t], longest);
            const auto whole = static_cast<int32_t>(d);
            int32_t j = w - whole;
            if (j < 0) j += n;
            const float* ring = rings[t].data;
            const float a = ring[j];
            const float b = ring[j == 0 ? n - 1 : j - 1];
            // Weights the slot d samples back by 1 - fraction and the one older by fraction: d =
            // 10.25 takes 0.75 of w - 10 and 0.25 of w - 11.
            taps[t] = b + (a - b) * (1.0f - (d - static_cast<float>(whole)));
        }
        if (++w >= n) w = 0;
        // At mix 1 the output is the scaled input plus both taps; at 0 it is the input unchanged.
        left[i] = (xL + taps[0] + taps[1] - left[i]) * currentMix + left[i];
        right[i] = (xR + taps[2] + taps[3] - right[i]) * currentMix + right[i];
    }
    writePosition = w;
}
