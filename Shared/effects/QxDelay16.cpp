/*
 * Implements a tempo-locked stereo delay whose left and right times are whole sixteenths and whose
 * rings are one bar plus four samples long. setParameter turns values into target delays in
 * samples. clock() sets per-sample steps that glide the mix and both delays toward their targets,
 * and blockprocess adds those steps each sample. Each channel writes its folded feedback sum
 * before reading the ring at the gliding fractional delay.
 */
#include "QxDelay16.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxAligned.h"
#include "QxFxFamily.h"

namespace {

constexpr float kSnap = 1e-7f;

// Linear read d samples behind w: a whole d reads the following index, the sample written d - 1
// samples earlier.
inline float readRing(const float* ring, uint32_t w, float d, uint32_t n) {
    const auto nF = static_cast<float>(n);
    float pos = static_cast<float>(w) - d;
    if (pos < 0.0f) pos += nF;
    // Only a delay beyond the ring (the rest of a glide after a tempo change) gets here.
    if (!(pos >= 0.0f && pos < nF)) {
        pos = std::fmod(pos, nF);
        if (pos < 0.0f) pos += nF;
        if (!(pos >= 0.0f && pos < nF)) pos = 0.0f;
    }
    auto k = static_cast<uint32_t>(pos);
    // weight is one minus the fraction: w = 10, d = 3.25 gives pos 6.75 and 0.75 x ring[6] + 0.25
    // x ring[7].
    const float weight = 1.0f - pos + static_cast<float>(k);
    if (k >= n) k = 0;
    const uint32_t k1 = k + 1 >= n ? 0 : k + 1;
    return ring[k] + (ring[k1] - ring[k]) * weight;
}

} // namespace

QxDelay16::QxDelay16(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists), leftRing(info.memoryManager, true, true),
      rightRing(info.memoryManager, true, true) {
    // Four slots each, indexed by Slot; both arrays are freed before either throw.
    current = QxAlocAlignedFloat(4);
    steps = QxAlocAlignedFloat(4);
    if (current == nullptr || steps == nullptr) {
        QxDeAlocAligned(current);
        QxDeAlocAligned(steps);
        throw std::bad_alloc();
    }
    std::fill(current, current + 4, 0.0f);
    std::fill(steps, steps + 4, 0.0f);
    setName("Delay16");
    ringLength = static_cast<uint32_t>(sysinfo.samplesPerBeat * 4.0f + 4.0f);
    if (!leftRing.alloc(ringLength + 1) || !rightRing.alloc(ringLength + 1)) {
        QxDeAlocAligned(current);
        QxDeAlocAligned(steps);
        throw std::bad_alloc();
    }
    onSRATEChange();
    qxFxNameParameters(*this, {"Delay_Left", "Delay_Right", "Feedback"});
    qxFxSetDefaults(*this, {0.5f, 0.5f, 0.78f});
    qxFxRegisterTempoClient(*this);
}

QxDelay16::~QxDelay16() {
    qxFxUnregisterTempoClient(*this);
    QxDeAlocAligned(current);
    QxDeAlocAligned(steps);
}

int QxDelay16::sixteenths(float value) {
    // v = 0.5 gives trunc(8) + 1 = 9 sixteenths; values outside 0..1 end at 1 or 16.
    return std::clamp(qxFxTrunc(value * 15.0f + 0.5f), 0, 15) + 1;
}

void QxDelay16::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    // A sixteenth is a quarter beat, so 9 gives 2.25 beats in samples; it is computed for every
    // index but used only by the two delays.
    const float delay = static_cast<float>(sixteenths(value)) * 0.25f * sysinfo.samplesPerBeat;
    if (index == 0)
        leftTarget = delay;
    else if (index == 1)
        rightTarget = delay;
    else
        feedback = value * 0.99f;
}

void QxDelay16::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxDelay16::onBPMChange() {
    const auto n = std::max(static_cast<uint32_t>(sysinfo.samplesPerBeat * 4.0f + 4.0f), 1u);
    for (QxArray<float>* ring : {&leftRing, &rightRing}) {
        if (!qxFxFitArray(*ring, n)) {
            errorFlag = 1; // both keep the old length
            return;
        }
    }
    ringLength = n;
    setParameter(0, values[0]);
    setParameter(1, values[1]);
    const auto nF = static_cast<float>(ringLength);
    // A delay still past the new ring end jumps straight to its target; readRing wraps any
    // remainder of a glide.
    if (current[kLeftDelay] >= nF) current[kLeftDelay] = static_cast<float>(leftTarget);
    if (current[kRightDelay] >= nF) current[kRightDelay] = static_cast<float>(rightTarget);
    if (writePosition >= ringLength) writePosition = 0;
}

void QxDelay16::clock() {
    const float k = sysinfo.smoothingFactor;
    const float targets[3] = {mixTarget, static_cast<float>(leftTarget), static_cast<float>(rightTarget)};
    for (int i = 0; i < 3; ++i) {
        // The working slot is left out: blockprocess reloads it every sample.
        qxFxClockGlide(current[i], steps[i], targets[i], k, kSnap);
    }
}

void QxDelay16::reset() {
    qxFxClearArrays({&leftRing, &rightRing});
    lastLeft = lastRight = 0.0f;
}

void QxDelay16::blockprocess(float* left, float* right, int count) {
    float* ringL = leftRing.data;
    float* ringR = rightRing.data;
    const uint32_t n = ringLength;
    uint32_t w = writePosition;
    for (int i = 0; i < count; ++i) {
        // The working slot turns the step-add into the feedback sum: after the loop it holds
        // feedback x lastLeft + left[i], while the other three slots advance by their glide steps.
        current[kWork] = feedback * lastLeft;
        steps[kWork] = left[i];
        for (int s = 0; s < 4; ++s) current[s] += steps[s];
        const float mix = current[kMix];
        const float dry = 1.0f - mix;
        ringL[w] = saturate(current[kWork]);
        lastLeft = readRing(ringL, w, current[kLeftDelay], n);
        left[i] = lastLeft * mix + left[i] * dry;
        // The right channel forms the same sum directly.
        ringR[w] = saturate(feedback * lastRight + right[i]);
        lastRight = readRing(ringR, w, current[kRightDelay], n);
        right[i] = lastRight * mix + right[i] * dry;
        // The write index wraps at n, the ring length at the last successful fit.
        if (++w >= n) w = 0;
    }
    writePosition = w;
}
