/*
 * Computes the value of one parameter lane at each 32-sample clock: clock() advances position by
 * the step clock's increment and picks a shape by mode, using the free shape functions that the
 * modulation display also calls. setDataIndexed writes the twelve numbered settings within their
 * limits and recomputes the follower coefficients whenever an attack or release time changes.
 * copySettingsFrom copies stored settings and leaves the run-time fields alone.
 */
#include "T2ParameterData.h"

#include <cmath>
#include <cstring>

namespace {

float clamp01(float x) {
    // NaN ends at 0
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

float clampRange(float x, float lo, float hi) {
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Fractional part toward zero, so a negative x gives a negative result: -0.25 stays -0.25.
float frac(float x) {
    return x - std::trunc(x);
}

float cube(float x) {
    return x * x * x;
}

// Sine, square, triangle and saw of the LFO modes at phase x.
float lfoShape(int shape, float x) {
    switch (shape) {
    case kT2ModSine:
        // Starts at 0 at phase 0 and peaks at 1 at phase 0.5.
        return 0.5f * std::sin(x * 6.2831855f - 1.5707964f) + 0.5f;
    case kT2ModSquare:
        return frac(x) < 0.5f ? 1.0f : 0.0f;
    case kT2ModTriangle: {
        const float f = frac(x);
        return f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
    }
    case kT2ModSaw:
        // Falls from 1 to 0 across each cycle.
        return 1.0f - frac(x);
    default:
        return 0.0f;
    }
}

} // namespace

float t2Slope(float x, float curve) {
    // Curve 0 gives the ease-out 1-(1-x)^3, 0.5 the straight line and 1 the ease-in x^3, blending
    // linearly in between; at x = 0.5 these give 0.875, 0.5 and 0.125.
    if (curve <= 0.5f) {
        const float g = 1.0f - cube(1.0f - x);
        return g + 2.0f * curve * (x - g);
    }
    return x + (2.0f * curve - 1.0f) * (cube(x) - x);
}

float t2lfo(float x, float w, int shape) {
    // Here w blends the ease-out (w = 0) into the ease-in (w = 1), and past x = 1 the shape holds
    // at 1.
    if (shape == kT2ModAttackRelease) {
        if (x > 1.0f) return 1.0f;
        const float g = 1.0f - cube(1.0f - x);
        return (cube(x) - g) * w + g;
    }
    // For the LFO shapes, w shifts the phase.
    if (shape >= kT2ModSine && shape <= kT2ModSaw) return lfoShape(shape, x + w);
    return 0.0f;
}

float t2stepsmooth(float from, float to, float pos, float smooth) {
    // A linear glide from `from` to `to` over the first `smooth` share of the step. With smooth
    // 0.25 at pos 0.1 it is 40 % of the way; a smooth of 0 jumps at once.
    const float t = smooth > 0.0f ? pos / smooth : 1.0f;
    return from + std::fmin(t, 1.0f) * (to - from);
}

float t2stepsmooth2(float amp, float x, float attack, float decay) {
    const float ph = frac(x);
    const float sum = attack + decay;
    // When the attack and decay shares add up to more than the step, each gives up half the
    // excess: 0.8 and 0.6 become 0.6 and 0.4.
    const float excess = sum > 1.0f ? 0.5f * sum - 0.5f : 0.0f;
    const float a = attack - excess;
    const float d = decay - excess;
    // a zero decay share divides to infinity: the pulse then holds its top to the step's end
    const float u = ph < a ? ph * 1.5f / a - 0.5f : (1.0f - ph) * 1.5f / d - 0.5f;
    // u runs from -0.5 to 1 over the attack, so the pulse stays 0 for the attack's first third;
    // the clamped cube holds 1 between the end of the attack and the start of the decay.
    return clamp01(cube(u)) * amp;
}

int32_t t2NextRandom(int32_t x) {
    // the product wraps in 32 bits; the remainder keeps the product's sign
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(x) * 16807u);
    return product % 2147483647;
}

float t2RandomToFloat(int32_t x) {
    // A state of 0 maps to 0.5.
    return static_cast<float>(x) * 2.3283064e-10f + 0.5f;
}

double t2FollowerCoef(float seconds, float sampleRate) {
    return static_cast<double>(std::exp2(-6643.8555f / (seconds * 500.0f * sampleRate)));
}

void T2ParameterData::setDefaults() {
    // The step clock is wired in by the lane's owner. Default construction would clear it, and
    // every timed mode would then advance by 0.
    const double* keepClock = stepClock;
    *this = T2ParameterData();
    stepClock = keepClock;
}

float T2ParameterData::clock() {
    // Without a step clock the lane stands still, because every timed mode sees an increment of 0.
    const double increment = stepClock ? *stepClock : 0.0;
    switch (mode) {
    case kT2ModRaw:
        return value;

    case kT2ModSlope: {
        position += increment;
        float x = 1.0f;
        // Once position reaches `to`, x stays 1 and the lane holds the slope's end value.
        if (position < to) {
            // slopeRepeat 0..1 picks 1 to 4 passes within the slope's length `to`; 0.5 gives
            // int(2.0) + 1 = 3.
            const int repeats = static_cast<int>(slopeRepeat * 3.0f + 0.5f) + 1;
            const float length = to > 0.0f ? to : 1.0f;
            x = frac(static_cast<float>(position * repeats) / length);
        }
        const float y = clamp01(t2Slope(x, slopeCurve));
        return clamp01(value + y * (slopeTarget - value));
    }

    case kT2ModStepSeq:
        position += increment;
        return clamp01(t2stepsmooth(from, to, static_cast<float>(position), stepSmooth));

    case kT2ModStepTrain: {
        // `to` packs the pulse count in its whole part and the amplitude in its fraction: 3.25
        // gives 4 pulses of 0.25.
        const float pulses = std::trunc(to) + 1.0f;
        const float amp = frac(to);
        // never reach the end of the step: the last pulse must not wrap to its start
        const double p = position + increment;
        position = p < 1.0 ? p : static_cast<double>(0.999f);
        const float v = t2stepsmooth2(amp, static_cast<float>(position) * pulses, stepSmooth, trainDecay);
        // The lane's value acts as a floor under the pulses.
        if (v < value) return value;
        return std::fmin(v, 1.0f);
    }

    case kT2ModEnvFollow: {
        const double level = envelope ? envelope->level : 0.0;
        // efAmount of -1..1 lets the follower push the value either way, by up to twice its level.
        return clamp01(value + 2.0f * static_cast<float>(level) * efAmount);
    }

    case kT2ModAttackRelease: {
        // p is the level the lane starts and ends at, 0.5 to 1 with depth. The attack ramps from p
        // to value over the `phase` share; after `to`, the release ramps back towards p over the
        // `rate` share. Where both apply, the lower one wins.
        const float p = 0.5f + 0.5f * depth;
        position += increment;
        const float pos = static_cast<float>(position);
        if (position < 1.0) {
            const float t = phase > 0.0f ? pos / phase : 1.0f;
            const float a = std::fmin(t, 1.0f) * (value - p) + p;
            if (position <= to) return clamp01(a);
            const float r = rate > 0.0f ? (1.0f - pos) / rate : 1.0f;
            const float rel = std::fmin(r, 1.0f) * (value - p) + p;
            return clamp01(std::fmin(a, rel));
        }
        if (to >= position) return value;
        const float r = rate > 0.0f ? static_cast<float>(1.0 - position + to) / rate : 1.0f;
        return clamp01(std::fmin(r, 1.0f) * (value - p) + p);
    }

    case kT2ModSine:
    case kT2ModSquare:
    case kT2ModTriangle:
    case kT2ModSaw: {
        position += increment;
        // Rate 0 gives 0.0625 cycles per unit of position, and rate 1 gives 4.
        const float f = static_cast<float>(position) * (rate * 3.9375f + 0.0625f);
        return clamp01(lfoShape(mode, phase + f) * depth + value);
    }

    case kT2ModRandom: {
        position += increment;
        float f = static_cast<float>(position) * (rate * 3.9375f + 0.0625f);
        // At each completed period the old target becomes the start, the generator steps and a new
        // target is drawn. Position restarts, so the next period is counted afresh.
        if (f >= 1.0f) {
            from = to;
            rndState = t2NextRandom(rndState);
            to = t2RandomToFloat(rndState);
            position = 0.0;
            f = 0.0f;
        }
        // The glide to the new target takes the `phase` share of the period; phase 0 jumps at
        // once.
        const float t = phase > 0.0f ? f / phase : 1.0f;
        const float v = from + std::fmin(t, 1.0f) * (to - from);
        return clamp01(v * depth + value);
    }

    default:
        return 0.0f;
    }
}

void T2ParameterData::setDataIndexed(int index, float v, float sampleRate) {
    switch (index) {
    case 0: {
        const float m = std::trunc(v);
        // The value is truncated and then limited: 3.7 gives mode 3, and -2 gives 0.
        mode = static_cast<int8_t>(m > 0.0f ? (m < 127.0f ? m : 127.0f) : 0.0f);
        break;
    }
    case 1:
        efAttack = clamp01(v);
        // The coefficient is recomputed together with the time, so the two never disagree.
        efAttackCoef = t2FollowerCoef(efAttack, sampleRate);
        break;
    case 2:
        efRelease = clamp01(v);
        efReleaseCoef = t2FollowerCoef(efRelease, sampleRate);
        break;
    case 3:
        efAmount = clampRange(v, -1.0f, 1.0f);
        break;
    case 4:
        stepSmooth = clamp01(v);
        break;
    case 5:
        slopeRepeat = clamp01(v);
        break;
    case 6:
        trainDecay = clamp01(v);
        break;
    case 7:
        depth = clamp01(v);
        break;
    case 8:
        phase = clamp01(v);
        break;
    case 9:
        rate = clamp01(v);
        break;
    case 10:
        slopeTarget = clamp01(v);
        break;
    case 11:
        slopeCurve = clamp01(v);
        break;
    default:
        break;
    }
}

void T2ParameterData::setDataIndexed(int index, float v, const T2GuiHelper* guiHelper) {
    setDataIndexed(index, v, t2SampleRateOf(guiHelper));
}

// Recomputes both coefficients for a new sample rate; the stored times stay as they are.
void T2ParameterData::updateEFPreCalc(float sampleRate) {
    efAttackCoef = t2FollowerCoef(efAttack, sampleRate);
    efReleaseCoef = t2FollowerCoef(efRelease, sampleRate);
}

void T2ParameterData::copySettingsFrom(const T2ParameterData& other) {
    // position, from, to, the random state and seed, paramIndex and the clock and follower
    // pointers are not copied, so the receiving lane keeps running where it was.
    value = other.value;
    mode = other.mode;
    std::memcpy(steps, other.steps, sizeof(steps));
    efAmount = other.efAmount;
    efAttack = other.efAttack;
    efRelease = other.efRelease;
    efAttackCoef = other.efAttackCoef;
    efReleaseCoef = other.efReleaseCoef;
    stepSmooth = other.stepSmooth;
    slopeRepeat = other.slopeRepeat;
    trainDecay = other.trainDecay;
    depth = other.depth;
    phase = other.phase;
    rate = other.rate;
    slopeTarget = other.slopeTarget;
    slopeCurve = other.slopeCurve;
}
