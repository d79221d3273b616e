/*
 * Implements a stereo feedback delay with tempo-divided times, its own linear crossfade and input
 * fades. setParameter turns the divisions into target lengths in samples, lengthening the right
 * one by the width offset. clock() moves each length toward its target in clock steps and hands it
 * to a per-sample smoother. blockprocess advances that smoother, writes input plus the fed-back
 * tap, reads each line by linear interpolation and crossfades the taps into the dry signal.
 */
#include "QxDoubleDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"

namespace {

constexpr float kMixSnap = 1e-10f;
constexpr float kGlideMilliseconds = 32.0f;

// Index of a ring of n samples for any offset from the write position.
inline int32_t wrap(int64_t i, int32_t n) {
    // The remainder keeps the sign of i, so -5 with n = 100 gives -5 and becomes 95.
    const auto m = static_cast<int32_t>(i % n);
    return m < 0 ? m + n : m;
}

// The 32 ms glide of a length in clock steps: a new target restarts it from the current length.
template <typename Smoothed>
void glide(float target, float& current, float& step, float& lastTarget, float& countdown, Smoothed& smoothed,
           Smoothed& smoothedStep, float clocksPerMs, float reciprocal) {
    if (target != lastTarget) {
        lastTarget = target;
        // With 1.5 clocks per ms the countdown is 48 clocks, and a glide from 1000 to 520 samples
        // moves 10 per clock.
        countdown = clocksPerMs * kGlideMilliseconds;
        step = (current - target) / countdown;
    }
    if (current != lastTarget) {
        current -= step;
        countdown -= 1.0f;
        if (countdown <= 0.0f) {
            // The final clock snaps to the target so accumulated rounding in the steps leaves no
            // error.
            current = lastTarget;
            step = 0.0f;
        }
    }
    // The clock-step length is then smoothed per sample through the step that blockprocess adds.
    qxFxClockGlide<Smoothed>(smoothed, smoothedStep, current, reciprocal, kMixSnap);
}

} // namespace

QxDoubleDelay::QxDoubleDelay(int effectId, QxSystemInfo& info, QxPowerSyncList* lists)
    : QxEffect(effectId, kNumParameters, info, lists), leftLine(info.memoryManager, true, true),
      rightLine(info.memoryManager, true, true) {
    setName("Doubledelay");
    if (!leftLine.alloc(kBaseLineLength) || !rightLine.alloc(kBaseLineLength)) throw std::bad_alloc();
    onSRATEChange();
    qxFxNameParameters(*this, {"Time_Left", "Time_Right", "Diff", "Feedback", "Width"});
    qxFxSetDefaults(*this, {0.7697f, 0.6498f, 1.0f, 0.64f, 1.0f});
    qxFxRegisterTempoClient(*this);
}

QxDoubleDelay::~QxDoubleDelay() {
    qxFxUnregisterTempoClient(*this);
}

void QxDoubleDelay::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned>(kNumParameters)) return;
    values[index] = value;
    switch (index) {
    case 0:
        timeLeft = value;
        leftDivision = qxFxDivision(value);
        // A beat divided by the table's division, in samples.
        leftTarget = sysinfo.samplesPerBeat / leftDivision;
        break;
    case 1:
        timeRight = value;
        rightDivision = qxFxDivision(value);
        rightBase = sysinfo.samplesPerBeat / rightDivision;
        // Width adds up to 32 samples to the right time only; both this case and the width case
        // rebuild the sum, so either order works.
        rightTarget = rightBase + widthOffset;
        break;
    case 2:
        diff = value;
        diffusion = value * 0.25f;
        break;
    case 3:
        feedbackValue = value;
        feedback = value * 0.8f;
        break;
    case 4:
        width = value;
        widthOffset = value * 32.0f;
        rightTarget = rightBase + widthOffset;
        break;
    }
}

void QxDoubleDelay::getParameterValueString(unsigned int, float, char* text) {
    qxFxText(text, "todo");
}

void QxDoubleDelay::onBPMChange() {
    setParameter(0, values[0]);
    setParameter(1, values[1]);
}

void QxDoubleDelay::onSRATEChange() {
    // The base length scales with the rate: 48 kHz gives 272108 samples.
    const auto n = std::max(static_cast<int32_t>(sysinfo.sampleRate / 44100.0f * 250000.0f), 1);
    for (QxArray<float>* line : {&leftLine, &rightLine}) {
        // A line that cannot grow keeps the old length for both.
        if (!qxFxFitArray(*line, static_cast<size_t>(n))) return;
    }
    lineLength = n;
    qxFxClearArrays({&leftLine, &rightLine});
    // A shorter line would leave the write position past its end.
    if (writePosition >= lineLength) writePosition = 0;
}

void QxDoubleDelay::clock() {
    const float k = sysinfo.smoothingFactor;
    qxFxClockGlide(mix, mixStep, wetTarget, k, kMixSnap);
    const float clocksPerMs = sysinfo.samplesPerMsPerDivisor;
    glide(leftTarget, leftCurrent, leftGlideStep, leftLastTarget, leftCountdown, leftSmoothed,
          leftSmoothedStep, clocksPerMs, k);
    glide(rightTarget, rightCurrent, rightGlideStep, rightLastTarget, rightCountdown, rightSmoothed,
          rightSmoothedStep, clocksPerMs, k);
}

void QxDoubleDelay::reset() {
    qxFxClearArrays({&leftLine, &rightLine});
    lastLeft = lastRight = 0.0f;
}

void QxDoubleDelay::blockprocess(float* left, float* right, int count) {
    if (count < 1) return;
    float* lineL = leftLine.data;
    float* lineR = rightLine.data;
    const int32_t n = lineLength;
    int32_t w = writePosition;
    // With no mix and no mix glide, zeros are written at the write position and the feedback
    // samples are dropped, so the delay restarts from silence when the mix returns.
    if (mix == 0.0f && mixStep == 0.0f) {
        for (int i = 0; i < count; ++i) {
            lineL[w] = 0.0f;
            lineR[w] = 0.0f;
            if (++w >= n) w = 0;
        }
        writePosition = w;
        lastLeft = lastRight = 0.0f;
        return;
    }
    float g, gStep;
    // g gates the written input. A running mix writes at 1, falling 0.005 per sample, 200 samples
    // to zero, when the wet target is 0. A mix still at 0 but rising starts g at 0 and raises it
    // by 0.005 per sample. g restarts every block.
    if (mix != 0.0f) {
        g = 1.0f;
        gStep = wetTarget == 0.0f ? -0.005f : 0.0f;
    } else {
        g = 0.0f;
        gStep = 0.005f;
    }
    float lastL = lastLeft, lastR = lastRight;
    for (int i = 0; i < count; ++i) {
        const float inL = left[i] + lastL * feedback;
        const float inR = right[i] + lastR * feedback;
        rightSmoothed += rightSmoothedStep;
        const auto iR = static_cast<int64_t>(rightSmoothed);
        const auto fR = static_cast<float>(rightSmoothed - static_cast<double>(iR));
        g += gStep;
        lineL[w] = inL * g;
        // iR = 100, fR = 0.25 gives 0.25 x line[w - 101] + 0.75 x line[w - 100]; the right time is
        // kept in double.
        const float aL = lineL[wrap(w - iR - 1, n)];
        lastL = aL + (lineL[wrap(w - iR, n)] - aL) * (1.0f - fR);
        leftSmoothed += leftSmoothedStep;
        const auto iL = static_cast<int64_t>(leftSmoothed);
        const float fL = leftSmoothed - static_cast<float>(iL);
        lineR[w] = inR * g;
        const float aR = lineR[wrap(w - iL - 1, n)];
        lastR = aR + (lineR[wrap(w - iL, n)] - aR) * (1.0f - fL);
        if (++w >= n) w = 0;
        mix += mixStep;
        const float scaled = mix * 0.9999f;
        // m is the fractional part of 0.9999 x mix, so a mix of 1 crossfades at 0.9999; each
        // output moves from dry toward its tap by m.
        const float m = scaled - std::trunc(scaled);
        left[i] += (lastL - left[i]) * m;
        right[i] += (lastR - right[i]) * m;
    }
    lastLeft = lastL;
    lastRight = lastR;
    writePosition = w;
}
