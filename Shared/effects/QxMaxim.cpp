/*
 * Maximises loudness: blockprocess follows the left channel's peak and scales both channels by
 * curve's gain, blended with unity by "max". After each new peak, the peak falls linearly to zero
 * over the release time. update re-derives the release after a tempo or rate change.
 */
#include "QxMaxim.h"

#include <algorithm>
#include <cmath>

#include "QxFxFamily.h"

QxMaxim::QxMaxim(long effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(static_cast<int>(effectId), kNumParameters, info, lists) {
    setName("maxim");
    // One eighth of a beat in ms: at 120 BPM and 48 kHz, 24000 samples per beat give 62.5. "rel"
    // spans one to eight of these.
    eighthBeatTime = sysinfo.samplesPerBeat * 1999999.875f / (sysinfo.sampleRate * 16000.0f);
    setParameter(0, 0.0f);
    qxFxNameParameters(*this, {"rel", "max"});
    defaults[0] = 0.0f;
    defaults[1] = 0.6699f;
    values[1] = 0.6699f;
    amount = 0.6699f;
}

void QxMaxim::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    if (index == 0) {
        releaseValue = value;
        const float releaseTime = (7.0f * value + 1.0f) * eighthBeatTime;
        releaseRate = 1.0f / (releaseTime * sysinfo.samplesPerMs + 1e-9f);
    } else {
        amount = value;
    }
}

void QxMaxim::update(bool) {
    eighthBeatTime = sysinfo.samplesPerBeat * 1999999.875f / (sysinfo.sampleRate * 16000.0f);
    setParameter(0, releaseValue);
    setParameter(1, amount);
}

void QxMaxim::reset() {
    peak = 0.0f;
    peakDecrement = 0.0f;
}

double QxMaxim::curve(float p, float ceiling) {
    const double db = 20.0 * std::log10(static_cast<double>(p) + 1e-8) + 40.0;
    const double level = std::clamp(db, 0.0, 120.0) * 0.025 + 1.0;
    const double t = std::min(static_cast<double>(ceiling), level) * 0.25;
    const double u = (t - t * t) * 4.0 - level;
    // At the default ceiling, a peak of 1 gives gain 1, a peak of 0.01 (level 1, u = -0.25) gives
    // about 31.6, and a peak of 10 gives 0.1.
    return std::pow(10.0, 2.0 * u + 2.0);
}

void QxMaxim::blockprocess(float* left, float* right, int count) {
    for (int i = 0; i < count; ++i) {
        peak = std::max(peak - peakDecrement, 0.0f);
        const float a = std::fabs(left[i]);
        if (a > peak) {
            peak = a;
            peakDecrement = releaseRate * a;
        }
        const auto g = static_cast<float>(curve(peak, levelCeiling));
        const float gain = (g - unity) * amount + unity;
        left[i] *= gain;
        right[i] *= gain;
    }
}
