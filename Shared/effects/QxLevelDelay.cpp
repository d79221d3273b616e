/*
 * Implements a stereo delay with cross-feed. Each sample writes the input, feedback from the
 * channel's last read and diffusion from the other channel into a line, then reads it at a
 * fractional delay. setParameter turns the values into target delays derived from samples per
 * beat. clock() moves each target through a Glide and sets per-sample steps that blockprocess
 * adds, and the wet and dry levels glide the same way. onBPMChange refits the lines and recomputes
 * the targets, and onSRATEChange also jumps the glides to them.
 */
#include "QxLevelDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"

namespace {

constexpr float kSnap = 1e-7f;

// The line read d samples behind w: positions between -1 and 0 extrapolate from the first two
// samples; a delay longer than the line (only while a shorter line's glide runs) wraps around it.
inline float readLine(const float* line, int32_t w, float d, int32_t n) {
    const auto nF = static_cast<float>(n);
    float p = static_cast<float>(w) - d;
    // Example: w = 2, d = 5.5 and n = 100 give p = -3.5, which wraps to 96.5.
    if (p <= -1.0f) p += nF;
    if (!(p > -1.0f && p < nF)) {
        p = std::fmod(p, nF);
        if (p < 0.0f) p += nF;
        if (!(p >= 0.0f && p < nF)) p = 0.0f; // a broken delay value
    }
    const auto i = static_cast<int32_t>(p);
    int32_t j = i + 1;
    if (j >= n) j -= n;
    // For p between -1 and 0, i truncates to 0 and f is negative, which gives the extrapolation.
    // Otherwise, w = 10 and d = 3.25 read 0.75 of the way from line[6] to line[7].
    const float f = p - std::trunc(p);
    return line[i] + (line[j] - line[i]) * f;
}

} // namespace

void QxLevelDelay::Glide::clock(float target, float clocksPerMs, float reciprocal) {
    // A new target restarts a linear approach of value over clocksPerMs × 32 clocks, while an
    // unchanged target continues the running approach.
    if (target != lastTarget) {
        lastTarget = target;
        counter = clocksPerMs * 32.0f;
        step = (value - target) / counter;
    }
    if (value != target) {
        value -= step;
        counter -= 1.0f;
        // Snapping on the last count removes the rounding left by the repeated subtraction.
        if (!(counter > 0.0f)) {
            value = target;
            step = 0.0f;
        }
    }
    qxFxClockGlide(delay, delayStep, value, reciprocal, kSnap);
}

void QxLevelDelay::Glide::jump(float target) {
    value = lastTarget = delay = target;
    delayStep = 0.0f;
}

QxLevelDelay::QxLevelDelay(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists), leftLine(info.memoryManager, true, true),
      rightLine(info.memoryManager, true, true) {
    setName("Ansodelay");
    // Allocation failure throws, so no effect exists without both lines.
    bufferLength = std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 6.0f), 1);
    if (!leftLine.alloc(static_cast<size_t>(bufferLength)) ||
        !rightLine.alloc(static_cast<size_t>(bufferLength)))
        throw std::bad_alloc();
    // After registration, onSRATEChange refits the lines to four beats plus 65 samples, and then
    // the defaults go through setParameter.
    qxFxRegisterTempoClient(*this);
    onSRATEChange();
    qxFxNameParameters(*this, {"Time_Le", "diff", "Feedbac", "width", "dry"});
    qxFxSetDefaults(*this, {0.0f, 0.2699f, 0.1499f, 0.7198f, 0.0f});
}

QxLevelDelay::~QxLevelDelay() {
    qxFxUnregisterTempoClient(*this);
}

void QxLevelDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0:
        time = value;
        divisor = qxFxDivision(value);
        // v = 0 picks division 0.25, so at 24000 samples per beat leftTarget is 96000. The right
        // delay adds at most 64 samples, which the 65 extra samples from onBPMChange leave room
        // for.
        leftTarget = sysinfo.samplesPerBeat / divisor;
        // The right channel's extra delay shrinks as time rises: width 0.7198 gives 46.07 samples
        // at v = 0 and 6.4 × 0.7198 at v = 1.
        rightOffset = (1.0f - value * 0.9f) * 64.0f * width;
        rightTarget = rightOffset + leftTarget;
        break;
    case 1:
        diff = value;
        diffusionGain = value * 0.19f;
        break;
    case 2:
        feedbackValue = value;
        feedbackGain = value * 0.79f;
        break;
    case 3:
        width = value;
        // Uses the same formula as case 0, with the stored time, so each case reuses the other's
        // last value.
        rightOffset = value * 64.0f * (1.0f - 0.9f * time);
        rightTarget = rightOffset + leftTarget;
        break;
    case 4:
        dry = value;
        break;
    }
}

void QxLevelDelay::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxLevelDelay::onBPMChange() {
    const int32_t n = std::max(static_cast<int32_t>(sysinfo.samplesPerBeat * 4.0f) + 65, 1);
    for (QxArray<float>* line : {&leftLine, &rightLine}) {
        if (!qxFxFitArray(*line, static_cast<size_t>(n))) return; // both keep the old length
    }
    bufferLength = n;
    // A shorter line could leave the write index past its end.
    if (writeIndex >= bufferLength) writeIndex = 0;
    // Re-applying time and width recomputes the targets for the new tempo, and the glides then
    // approach them rather than jump.
    setParameter(0, values[0]);
    setParameter(3, values[3]);
}

void QxLevelDelay::onSRATEChange() {
    onBPMChange();
    leftGlide.jump(leftTarget);
    rightGlide.jump(rightTarget);
}

void QxLevelDelay::clock() {
    const float k = sysinfo.smoothingFactor;
    const float clocksPerMs = sysinfo.samplesPerMsPerDivisor;
    leftGlide.clock(leftTarget, clocksPerMs, k);
    rightGlide.clock(rightTarget, clocksPerMs, k);
    qxFxClockGlide(wetLevel, wetStep, wetTarget, k, kSnap);
    qxFxClockGlide(dryLevel, dryStep, dry, k, kSnap);
}

void QxLevelDelay::reset() {
    qxFxClearArrays({&leftLine, &rightLine});
    // The write index and the glides keep their state.
    lastLeftRead = lastRightRead = 0.0f;
}

void QxLevelDelay::blockprocess(float* left, float* right, int count) {
    float* lineL = leftLine.data;
    float* lineR = rightLine.data;
    const int32_t n = bufferLength;
    int32_t w = writeIndex;
    // With the wet level silent and not rising and the dry level at unity and still, the input
    // passes unchanged. The lines are still zeroed, so no old audio sounds once the wet level
    // rises.
    if (!(wetLevel > 0.0f) && !(wetStep > 0.0f) && dryLevel == 1.0f && dryStep == 0.0f) {
        for (int s = 0; s < count; ++s) {
            lineL[w] = 0.0f;
            lineR[w] = 0.0f;
            if (++w >= n) w = 0;
        }
        writeIndex = w;
        return;
    }
    float lastL = lastLeftRead, lastR = lastRightRead;
    for (int s = 0; s < count; ++s) {
        const float a = left[s];
        const float b = right[s];
        leftGlide.delay += leftGlide.delayStep;
        wetLevel += wetStep;
        dryLevel += dryStep;
        rightGlide.delay += rightGlide.delayStep;
        // The right channel is written first using the previous left read, and its new read then
        // feeds the left write.
        lineR[w] = saturate(b + feedbackGain * lastR + diffusionGain * lastL);
        // Reading after writing lets a delay under one sample interpolate toward the sample just
        // written.
        const float readR = readLine(lineR, w, rightGlide.delay, n);
        lastR = readR;
        lineL[w] = saturate(a + feedbackGain * lastL + diffusionGain * readR);
        const float readL = readLine(lineL, w, leftGlide.delay, n);
        lastL = readL;
        if (++w >= n) w = 0;
        left[s] = readL * wetLevel + a * dryLevel;
        right[s] = readR * wetLevel + b * dryLevel;
    }
    lastLeftRead = lastL;
    lastRightRead = lastR;
    writeIndex = w;
}
