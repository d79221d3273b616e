/*
 * One LFO phase sweeps the read position in two 512-sample rings, one per channel, and the
 * interpolated reads are mixed with the dry input. setParameter maps "Rate" to a per-sample phase
 * increment (tempo-synced while the attribute is on) and stores depth and width. It also swaps the
 * LFO shape, which recomputes the phase from the old shape's current output. step writes a sample
 * pair, advances the phase and reads both rings; blockprocessWet and blockprocess both drive it,
 * the latter with a per-block ramp of the mix amount. The rings and writePos are shared by every
 * path, the silent one included.
 */
#include "QxChorus.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;

// Cube root of |x| with the sign of x.
float signedCubeRoot(float x) {
    const float c = std::cbrt(std::fabs(x));
    return x < 0.0f ? -c : c;
}
} // namespace

float QxChorus::qxbsine(float x) {
    return std::sin(x);
}

float QxChorus::qxbtri(float x) {
    // t is x / (pi/2): it rises 0..1 over the first quarter, falls 1..-1 over the middle half and
    // rises -1..0 over the last quarter; x = pi gives 2 - 2 = 0.
    const float t = x * 0.63661975f;
    if (x < kHalfPi) return t;
    if (static_cast<double>(x) < std::numbers::pi) return 2.0f - t;
    if (x >= kThreeHalfPi) return t - 4.0f;
    return 2.0f - t;
}

float QxChorus::qxbcubic(float x) {
    const float t = qxbtri(x);
    // Cubing keeps the triangle's sign and peaks but flattens it near zero: 0.5 becomes 0.125.
    return t * t * t;
}

float QxChorus::qxbcubic2(float x) {
    // The phase is shifted a quarter cycle and wrapped, then t = u / pi folds it into 0..1..0. x =
    // 0 gives t = 0.5 and -0.75, x = pi/2 gives 1, and x = 3 pi/2 gives -1.
    float u = x + kHalfPi;
    if (u > kTwoPi) u = x - kThreeHalfPi;
    float t = u * 0.31830987f;
    if (!(u < kPi)) t = 2.0f - t;
    return 2.0f * t * t * t - 1.0f;
}

QxChorus::QxChorus(int effectId, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {
    setName("Chorus");
    qxFxNameParameters(*this, {"Rate", "Depth", "Lfo Type", "Width"});
    rateFactor = kTwoPi / (sysinfo.rateDivisor * sysinfo.sampleRate);
    resetRegions.add(memoryManager, ringLeft, sizeof ringLeft);
    resetRegions.add(memoryManager, ringRight, sizeof ringRight);
    qxFxRegisterTempoClient(*this);
}

QxChorus::~QxChorus() {
    qxFxUnregisterTempoClient(*this);
}

void QxChorus::onSRATEChange() {
    rateFactor = kTwoPi / (sysinfo.rateDivisor * sysinfo.sampleRate);
}

void QxChorus::setrate(float v) {
    if (syncFlag) {
        const int period = qxFxLfoSyncPeriod(sysinfo, v);
        // One LFO cycle per period; a period of one sample or less stops the LFO.
        increment = period <= 1 ? 0.0f : kTwoPi / static_cast<float>(period);
        return;
    }
    // rateDivisor cancels against rateFactor, leaving 40 v^3 x 2 pi / sample rate radians per
    // sample, i.e. 40 v^3 cycles per second: 0.5 gives 5 Hz and 1 gives 40 Hz.
    increment = 10.0f * sysinfo.rateDivisor * (4.0f * v * v * v * rateFactor);
}

void QxChorus::setlfostyle(float v) {
    // The old shape's output at the current phase, read before shape is replaced.
    const float y = shape(phase);
    Shape next = qxbsine;
    if (v > 0.75f)
        next = qxbcubic2;
    else if (v > 0.5f)
        next = qxbcubic;
    else if (v > 0.25f)
        next = qxbtri;
    if (next == shape) return;
    shape = next;

    // q is the quarter of the cycle the phase lies in, 0 to 3 for a phase in [0, 2 pi).
    const int q = qxFxTrunc(phase * 0.6366181f);
    if (next == qxbcubic2) {
        // Inverting 2 t^3 - 1 = y gives t. The falling half (q 1, 2 or above 3) uses 2 pi - t pi,
        // and the wrap undoes qxbcubic2's quarter-cycle shift. Sine output 0 at phase 0 gives t =
        // 0.794, u = 2.494 and new phase 0.923, where qxbcubic2 is 0 again.
        const float c = signedCubeRoot(0.5f * y + 0.5f);
        const float u = (q == 1 || q == 2 || q > 3) ? kTwoPi - c * kPi : c * kPi;
        phase = u - kHalfPi < 0.0f ? u + kThreeHalfPi : u - kHalfPi;
        return;
    }
    // Outside quarters 0..3 the other shapes keep the current phase.
    if (q < 0 || q > 3) return;
    if (next == qxbsine) {
        const float a = std::sin(y);
        const float phases[4] = {a, kPi - a, kPi + std::fabs(a), kTwoPi + a};
        phase = phases[q];
    } else if (next == qxbtri) {
        const float a = y;
        const float phases[4] = {a * kHalfPi, kPi - a * kHalfPi, kPi + std::fabs(a) * kHalfPi,
                                 kPi - std::fabs(a) * kHalfPi};
        phase = phases[q];
    } else {
        const float a = signedCubeRoot(y);
        const float r = std::cbrt(std::fabs(y));
        const float phases[4] = {a * kHalfPi, kPi - a * kHalfPi, kPi + r * kHalfPi, kTwoPi - r * kHalfPi};
        phase = phases[q];
    }
}

void QxChorus::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    switch (index) {
    case 0:
        setrate(value);
        break;
    case 1:
        depth = value;
        break;
    case 2:
        setlfostyle(value);
        break;
    case 3:
        width = value;
        break;
    default:
        break;
    }
}

void QxChorus::setAttribute(int index, int value) {
    if (index == 0) syncFlag = value;
}

void QxChorus::reset() {
    writePos = 0;
    std::fill(std::begin(ringLeft), std::end(ringLeft), 0.0f);
    std::fill(std::begin(ringRight), std::end(ringRight), 0.0f);
    phase = 0.0f;
    increment = 0.0f;
    depth = 0.0f;
    width = 0.0f;
}

void QxChorus::clock() {}

bool QxChorus::prepare() {
    writePos = 0;
    std::fill(std::begin(ringLeft), std::end(ringLeft), 0.0f);
    std::fill(std::begin(ringRight), std::end(ringRight), 0.0f);
    return true;
}

void QxChorus::step(float inL, float inR, float& wetL, float& wetR) {
    ringLeft[writePos] = inL;
    ringRight[writePos] = inR;
    writePos = (writePos + 1) & kRingMask;

    phase += increment;
    if (phase > kTwoPi) phase -= kTwoPi;
    if (phase < 0.0f) phase += kTwoPi; // only a negative rate (outside 0..1) runs backwards
    // Width 1 puts the right LFO half a cycle (pi) ahead, and one subtraction is enough to wrap
    // it.
    float phaseR = phase + width * kPi;
    if (phaseR > kTwoPi) phaseR -= kTwoPi;

    // The sweep spans 0.1 to 1.9 times depth x 256 samples, so depth 1 reaches 486.4, inside the
    // 512-sample ring.
    const float span = depth * 256.0f;
    const float dL = (shape(phase) * 0.9f + 1.0f) * span;
    const float dR = (shape(phaseR) * 0.9f + 1.0f) * span;
    // The read index lies d samples after the next write position: a delay of 511 - d samples.
    // Masking keeps any delay inside the ring.
    const int tL = qxFxTrunc(dL), tR = qxFxTrunc(dR);
    const int iL = qxFxTrunc(dL + static_cast<float>(writePos));
    const int iR = qxFxTrunc(dR + static_cast<float>(writePos));
    const float aL = ringLeft[iL & kRingMask], aR = ringRight[iR & kRingMask];
    // Linear interpolation from slot iL towards slot iL + 1 by the fractional part of d.
    wetL = aL + (ringLeft[(iL + 1) & kRingMask] - aL) * (dL - static_cast<float>(tL));
    wetR = aR + (ringRight[(iR + 1) & kRingMask] - aR) * (dR - static_cast<float>(tR));
}

void QxChorus::blockprocessWet(float* left, float* right, int samples) {
    for (int i = 0; i < samples; ++i) step(left[i], right[i], left[i], right[i]);
}

void QxChorus::blockprocess(float* left, float* right, int samples) {
    if (samples < 1) return;
    const float target = wetGain;
    const float reciprocal = sysinfo.smoothingFactor;
    float m = mixAmount;
    // The mix moves by (target - start) x smoothingFactor per sample, and the next block starts
    // from the target itself.
    float mixStep = (target - m) * reciprocal;
    mixAmount = target;

    if (target == 0.0f && mixStep == 0.0f) {
        // Silent: the rings still move on, with silence, so a later fade-in starts clean.
        for (int i = 0; i < samples; ++i) {
            // step is not called here, so the LFO phase stands still while the effect is silent.
            ringLeft[writePos] = 0.0f;
            ringRight[writePos] = 0.0f;
            writePos = (writePos + 1) & kRingMask;
        }
        return;
    }
    // A step under 1e-10 in size is dropped, and the mix jumps to the target.
    if (mixStep > -1e-10f && mixStep < 1e-10f) {
        m = target;
        mixStep = 0.0f;
    }
    float inputGain = 1.0f;
    // Fading in from 0 scales the ring input by the smoothing factor, and fading out to 0 scales
    // it by one minus that factor; otherwise the rings get the input unscaled.
    if (m == 0.0f && mixStep != 0.0f)
        inputGain = reciprocal;
    else if (target == 0.0f)
        inputGain = 1.0f - reciprocal;

    for (int i = 0; i < samples; ++i) {
        const float inL = left[i], inR = right[i];
        float wetL, wetR;
        step(inL * inputGain, inR * inputGain, wetL, wetR);
        m += mixStep;
        left[i] = inL * (1.0f - m) + m * wetL;
        right[i] = inR * (1.0f - m) + m * wetR;
    }
}

void QxChorus::getParameterValueString(unsigned int index, float value, char* text) {
    switch (index) {
    case 0:
        if (syncFlag) {
            qxFxLfoSyncText(value, text);
            return;
        }
        qxFxPlainPercentText(value, text);
        return;
    case 1:
        qxFxPlainPercentText(value, text);
        return;
    case 2:
        qxFxText(text, "%s",
                 value > 0.75f   ? "CUBIC1"
                 : value > 0.5f  ? "CUBIC"
                 : value > 0.25f ? "TRI"
                                 : "SINE");
        return;
    case 3:
        // Width is shown as degrees of LFO offset: 0.5 gives 90, matching the width x pi radians
        // used in step.
        qxFxText(text, "%f", static_cast<double>(value * 180.0f));
        return;
    default:
        return;
    }
}
