/*
 * Ring-modulates a stereo signal. An optional soft-clip drive comes first; then each channel is
 * multiplied by a carrier whose frequency an LFO with four shapes scales. The width offsets the
 * right carrier's phase, and a waveform control morphs the carrier from a flat-topped square
 * through a sine to a phase-warped sine. blockprocessWet runs the drive, then either the
 * per-sample path or a four-times path (interpolate, modulate, decimate), then a declick
 * crossfade. setParameter sets ramp targets, prepare jumps the ramps, resets the phases and arms
 * the crossfade, and the block steps the ramps per sample; scalar and four-lane carrier maths must
 * agree to the bit.
 */
#include "T2Ring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <numbers>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The Stairway LFO's four levels.
constexpr float __4Steps__Data[4] = {-1.0f, -0.3333f, 0.3333f, 1.0f};

// Clamps to 0..1; the negated comparison sends NaN to 0 as well as negatives.
inline float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// x^10 as x8 times x2, in the same multiply order as four::pow10 so both give identical bits.
inline float pow10(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    return x8 * x2;
}

inline float pow9(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4 * x;
}

// Carrier frequency in Hz of the frequency ramp value v; below 100 Hz the curve bends so that
// v = 0 still runs at 100 Hz.
inline float carrierHz(float v) {
    // Worked: v = 0 gives 20 Hz, times 5 is 100 Hz; v = 0.1 gives 99.8 Hz, times 5 - 3.99 = 1.01,
    // about 100.8 Hz; v = 1 gives 8000 Hz, untouched.
    float f = 7980.0f * v * v + 20.0f;
    if (f < 100.0f) f *= 5.0f - 399.0f * v * v;
    return f;
}

inline float wrapUnit(float phase) {
    // One subtraction brings a phase of 1.x back into 0..1; anything else (negative, 2 or more,
    // NaN) restarts at 0.
    if (phase >= 1.0f) phase -= 1.0f;
    if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f; // out-of-range input, never a runaway
    return phase;
}

// The parabolic sine and the carrier, inline for the loops (the class's own are for outside use).
inline float parabolicSineOf(float q) {
    // q in cycles maps to p in -pi..pi; q = 0.25 gives p = -pi/2 and a result of 1.0, q = 0.75
    // gives -1.0, tracking sin(2 pi q).
    const float p = kTwoPi * q - kPi;
    return 0.4052847f * p * std::fabs(p) - 1.2732395f * p;
}

// Carrier above the sine: a phase-warped sine, u = 2w - 1 in 0..1.
inline float warpedCarrier(float x, float u) {
    // With u = 0 the phase argument reduces to x, so w = 0.5 yields the plain sine, the same as
    // squaredCarrier with a = 0; larger u bends the phase through y^9.
    const float y = 2.0f * x - 1.0f;
    return parabolicSineOf(0.5f * x + 0.25f + 0.25f * (y + u * (pow9(y) - y)));
}

// Carrier below the sine: from the sine towards a flat-topped square, a = 1 - 2w in 0..1.
inline float squaredCarrier(float x, float a) {
    // The square is 0 at x = 0, reaches 1 at 0.25 (pow10 of 0), is back to 0 at 0.5 and reaches -1
    // at 0.75; the tenth-power edges flatten its tops.
    const float square = x < 0.5f ? 1.0f - pow10(1.0f - 4.0f * x) : pow10(3.0f - 4.0f * x) - 1.0f;
    const float s = parabolicSineOf(x);
    return (square - s) * a + s;
}

inline float carrierOf(float x, float w) {
    // w runs 0..1 and both branches give the sine at 0.5, so switching between them there makes no
    // jump.
    return w >= 0.5f ? warpedCarrier(x, 2.0f * w - 1.0f) : squaredCarrier(x, 1.0f - 2.0f * w);
}

// The same four at a time, operation for operation, so the results are the same to the bit.
namespace four {

inline __m128 k(float c) {
    return _mm_set1_ps(c);
}

inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 pow10(__m128 x) {
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 x4 = _mm_mul_ps(x2, x2);
    return _mm_mul_ps(_mm_mul_ps(x4, x4), x2);
}

inline __m128 pow9(__m128 x) {
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 x4 = _mm_mul_ps(x2, x2);
    return _mm_mul_ps(_mm_mul_ps(x4, x4), x);
}

inline __m128 parabolicSine(__m128 q) {
    const __m128 p = _mm_sub_ps(_mm_mul_ps(k(kTwoPi), q), k(kPi));
    // Clearing the sign bit gives |p|, as std::fabs does in the scalar version.
    const __m128 magnitude = _mm_andnot_ps(k(-0.0f), p);
    return _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(k(0.4052847f), p), magnitude), _mm_mul_ps(k(1.2732395f), p));
}

inline __m128 warpedCarrier(__m128 x, __m128 u) {
    const __m128 y = _mm_sub_ps(_mm_mul_ps(k(2.0f), x), k(1.0f));
    const __m128 bend = _mm_add_ps(y, _mm_mul_ps(u, _mm_sub_ps(pow9(y), y)));
    return parabolicSine(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(k(0.5f), x), k(0.25f)), _mm_mul_ps(k(0.25f), bend)));
}

inline __m128 squaredCarrier(__m128 x, __m128 a) {
    const __m128 fourX = _mm_mul_ps(k(4.0f), x);
    const __m128 rising = _mm_sub_ps(k(1.0f), pow10(_mm_sub_ps(k(1.0f), fourX)));
    const __m128 falling = _mm_sub_ps(pow10(_mm_sub_ps(k(3.0f), fourX)), k(1.0f));
    const __m128 square = select(_mm_cmplt_ps(x, k(0.5f)), rising, falling);
    const __m128 s = parabolicSine(x);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(square, s), a), s);
}

inline __m128 carrierHz(__m128 v) {
    const __m128 f = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(k(7980.0f), v), v), k(20.0f));
    const __m128 bent = _mm_mul_ps(f, _mm_sub_ps(k(5.0f), _mm_mul_ps(_mm_mul_ps(k(399.0f), v), v)));
    // Both branches are computed; the mask picks the bent one where f is below 100, like the
    // scalar if.
    return select(_mm_cmplt_ps(f, k(100.0f)), bent, f);
}

inline __m128 wrapUnit(__m128 phase) {
    phase = select(_mm_cmpge_ps(phase, k(1.0f)), _mm_sub_ps(phase, k(1.0f)), phase);
    // The mask zeroes lanes outside 0..1, NaN included, matching the scalar wrapUnit.
    return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(phase, k(0.0f)), _mm_cmplt_ps(phase, k(1.0f))), phase);
}

} // namespace four

// The ramp's values for the next n samples, as step() gives them one by one.
inline void rampValues(QxRamp& ramp, float* out, int n) {
    // At rest the value is repeated without stepping the ramp.
    if (!ramp.isRamping()) {
        std::fill(out, out + n, static_cast<float>(ramp.value()));
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(ramp.step());
}

// Each output times its carrier, both channels, for waveforms all on one side of the sine.
void applyCarriers(float* left, float* right, const float* phaseL, const float* phaseR, const float* wave,
                   int n) {
    // Bit sets of lanes seen at or above 0.5 and below it; mask ^ 15 flips the four lane bits. NaN
    // counts as below in both loops.
    int atOrAbove = 0, notAtOrAbove = 0; // lane masks seen
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int mask = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(wave + i), four::k(0.5f)));
        atOrAbove |= mask;
        notAtOrAbove |= mask ^ 15;
    }
    for (; i < n; ++i) {
        if (wave[i] >= 0.5f)
            atOrAbove = 1;
        else
            notAtOrAbove = 1;
    }
    // Only a waveform that stays on one side of 0.5 for the whole block takes a four-lane loop; a
    // mixed block leaves i at 0, so the scalar loop below handles every sample.
    const bool below = atOrAbove == 0, above = notAtOrAbove == 0;
    i = 0;
    if (below) {
        for (; i + 4 <= n; i += 4) {
            const __m128 a = _mm_sub_ps(four::k(1.0f), _mm_mul_ps(four::k(2.0f), _mm_loadu_ps(wave + i)));
            const __m128 l = four::squaredCarrier(_mm_loadu_ps(phaseL + i), a);
            const __m128 r = four::squaredCarrier(_mm_loadu_ps(phaseR + i), a);
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), l));
            _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), r));
        }
    } else if (above) {
        for (; i + 4 <= n; i += 4) {
            const __m128 u = _mm_sub_ps(_mm_mul_ps(four::k(2.0f), _mm_loadu_ps(wave + i)), four::k(1.0f));
            const __m128 l = four::warpedCarrier(_mm_loadu_ps(phaseL + i), u);
            const __m128 r = four::warpedCarrier(_mm_loadu_ps(phaseR + i), u);
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), l));
            _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), r));
        }
    }
    for (; i < n; ++i) {
        left[i] *= carrierOf(phaseL[i], wave[i]);
        right[i] *= carrierOf(phaseR[i], wave[i]);
    }
}

} // namespace

// Entry trunc(x * 3.99) of the Stairway levels.
float __4Steps__Bi(float x) {
    // x = 0.5 gives index 1 (-0.3333), x = 1 gives 3.99 and index 3; the clamp catches values
    // outside 0..1.
    const int i = std::clamp(static_cast<int>(x * 3.99f), 0, 3);
    return __4Steps__Data[i];
}

// Triangle of frac(x): rises 0..1 to a quarter, falls to -1 at three quarters, rises again.
float __qxtri__(float x) {
    // Worked: x = 1.25 gives f = 0.25 and returns 1 from the middle branch; x = -0.25 gives f =
    // 0.75 and returns -1.
    const float f = x - std::floor(x);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

T2Ring::T2Ring(long id, QxSystemInfo& info, QxPowerSyncList* syncLists)
    : QxEffect(static_cast<int>(id), kNumParameters, info, syncLists) {
    // The ramps are bound before the setParameter calls below give them targets.
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp}) r->bind(info);
    setName("Ring");
    static const char* const names[kNumParameters] = {"Ring Freq", "Lfo Speed", "Lfo Amt",
                                                      "Width",     "Drive",     "WaveForm"};
    for (int i = 0; i < kNumParameters; ++i) setParameterName(i, names[i]);
    // WaveForm keeps the base default of 0.5 but stays at 0 until the engine sets it.
    const float initial[5] = {0.2f, 0.2f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        defaults[i] = initial[i];
        setParameter(i, initial[i]);
    }
    fade = 1.0f;
    // With gateOff set, the first prepare skips the crossfade.
    gateOff = 1;
    onSRATEChange();
    // The fade constants follow the host rate.
    if (info.bpmChangeManager) info.bpmChangeManager->addClient(this);
}

T2Ring::~T2Ring() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void T2Ring::onSRATEChange() {
    QxEffect::onSRATEChange();
    // Worked at 48 kHz: fadeStep is about 0.00694 and fadeSamples is 144, both describing a 3 ms
    // fade.
    fadeStep = 333.33334f / sysinfo.sampleRate;
    fadeSamples = 0.003f * sysinfo.sampleRate;
}

QxRamp& T2Ring::rampOf(unsigned int index) {
    switch (index) {
    case 0:
        return freqRamp;
    case 1:
        return speedRamp;
    case 2:
        return amountRamp;
    case 3:
        return widthRamp;
    case 4:
        return driveRamp;
    default:
        return waveRamp;
    }
}

void T2Ring::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    // Out-of-range values would run the phases backwards or blow up the drive curve.
    value = clamp01(value);
    QxEffect::setParameter(index, value);
    // The width target is halved, so the right carrier runs at most half a cycle ahead of the
    // left.
    rampOf(index).setTarget(index == 3 ? value * 0.5 : value);
}

void T2Ring::setAttribute(int index, int value) {
    // Attribute 0 is quality (1 selects the four-times path) and 2 the LFO shape 0..3; other
    // indices are ignored and read back as 0.
    if (index == 0)
        quality = value;
    else if (index == 2)
        lfoShape = value;
}

int T2Ring::getAttribute(int index) const {
    if (index == 0) return quality;
    if (index == 2) return lfoShape;
    return 0;
}

void T2Ring::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (index == 0) {
        options.insert(options.end(), {"Standard", "High Quality"});
    } else if (index == 2) {
        options.insert(options.end(), {"Sine", "Sine Squared", "Square", "Stairway"});
    }
}

void T2Ring::clock() {
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp}) r->setup();
}

bool T2Ring::prepare() {
    for (QxRamp* r : {&driveRamp, &freqRamp, &speedRamp, &widthRamp, &amountRamp, &waveRamp})
        r->jumpToTarget();
    carrierPhase = 0.0f;
    lfoPhase = 0.0f;
    // Starting at 3 puts the first ramp step of the four-times path on the third stream sample,
    // then every fourth.
    hqCounter = 3;
    // A non-finite input must not outlive the restart in the crossfade or the four-times path.
    if (!std::isfinite(lastL)) lastL = 0.0f;
    if (!std::isfinite(lastR)) lastR = 0.0f;
    for (float* block : {upHistoryL, upHistoryR})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(block[i])) block[i] = 0.0f;
    for (float* block : {overL, overR})
        for (int i = 0; i < kDecimatorHistory; ++i)
            if (!std::isfinite(block[i])) block[i] = 0.0f;
    // gateOff is 0 only when no setGate(0) came since the last prepare.
    if (gateOff == 0) {
        // Restarted with the gate still on: crossfade from the last output.
        if (quality == 1) {
            // High quality fades linearly over fadeSamples, starting one step in; standard sets 0
            // so declick sizes the step from the jump.
            fade = fadeStep = 1.0f / fadeSamples;
        } else {
            fade = 0.0f;
        }
    } else {
        gateOff = 0;
    }
    return true;
}

void T2Ring::setGate(unsigned int gate) {
    if (gate == 0) gateOff = 1;
}

bool T2Ring::getBipolarDisplay(unsigned int index) {
    return index == 5;
}

void T2Ring::getParameterValueString(unsigned int index, float v, char* text) {
    switch (index) {
    case 0:
        // Shows 7980 v^2 + 20 Hz, the carrier curve before its low-end bend.
        std::snprintf(text, kQxValueTextSize, "%2.0fHz", v * v * 7980.0f + 20.0f);
        break;
    case 1: {
        // The standard path advances the LFO by (249 v + 1) radians per second, so dividing by 2
        // pi gives Hz: v = 0 shows 0.16 Hz, v = 1 about 39.8 Hz.
        const float h = v * 39.629578f + 0.15915494f;
        if (std::fabs(h) >= 1000.0f) {
            std::snprintf(text, kQxValueTextSize, h >= 10000.0f ? "%2.1f kHz" : "%2.2f kHz", h / 1000.0f);
        } else if (h >= 100.0f) {
            std::snprintf(text, kQxValueTextSize, "%3.0f Hz", h);
        } else if (h >= 10.0f) {
            std::snprintf(text, kQxValueTextSize, "%2.1f Hz", h);
        } else {
            std::snprintf(text, kQxValueTextSize, "%1.2f Hz", h);
        }
        break;
    }
    case 5:
        // Bipolar: 0 shows -100 %, 0.5 shows 0.0 %, 1 shows 100 %.
        if (v < 0.0001f)
            std::snprintf(text, kQxValueTextSize, "-100 %%");
        else if (v > 0.99999f)
            std::snprintf(text, kQxValueTextSize, "100 %%");
        else
            std::snprintf(text, kQxValueTextSize, "%2.1f %%", v * 200.0f - 100.0f);
        break;
    default:
        std::snprintf(text, kQxValueTextSize, "%3.2f%%", v * 100.0f);
        break;
    }
}

float T2Ring::parabolicSine(float q) {
    return parabolicSineOf(q);
}

float T2Ring::carrier(float x, float w) {
    return carrierOf(x, w);
}

float T2Ring::lfoFactor(float a) const {
    float m;
    // Evaluates the current shape at the stored phase for one sample without advancing it.
    lfoFactors(lfoShape, &lfoPhase, &a, &m, 1);
    return m;
}

void T2Ring::lfoFactors(int shape, const float* phase, const float* amount, float* m, int n) {
    switch (shape) {
    case 0:
        // phase is in radians, so dividing by 2 pi gives cycles; m spans 1 +- 0.9 amount, e.g.
        // amount 1 scales the carrier frequency from 0.1 to 1.9 times.
        for (int i = 0; i < n; ++i) m[i] = 1.0f + 0.9f * amount[i] * parabolicSineOf(phase[i] / kTwoPi);
        break;
    case 1:
        for (int i = 0; i < n; ++i) {
            const float s = parabolicSineOf(phase[i] / kTwoPi);
            // Squaring keeps the factor at or above 1.
            m[i] = 1.0f + 0.9f * amount[i] * s * s;
        }
        break;
    case 2:
        // Low for the first half-cycle, high for the second.
        for (int i = 0; i < n; ++i) m[i] = phase[i] > kPi ? 1.0f + 0.9f * amount[i] : 1.0f - 0.9f * amount[i];
        break;
    case 3:
        for (int i = 0; i < n; ++i) {
            // Worked: phase pi gives trunc(1.995) = 1 and level -0.3333; a phase just under 2 pi
            // gives 3.
            const int k = std::clamp(static_cast<int>(phase[i] * 0.6350282f), 0, 3);
            m[i] = 1.0f + 0.9f * amount[i] * __4Steps__Data[k];
        }
        break;
    default:
        // An unknown shape gives factor 0, which freezes the carrier phase.
        std::fill(m, m + n, 0.0f);
        break;
    }
}

void T2Ring::applyDrive(float* left, float* right, int n) {
    // Skipped only while the ramp rests at zero, where the curve below is unity anyway.
    if (driveRamp.target == 0.0 && driveRamp.increment == 0.0) return;
    for (int i = 0; i < n; ++i) {
        const float d = static_cast<float>(driveRamp.step());
        // Worked: d = 0 gives q = 0.99, k = 0, g = 0 and post = 1, unity; d = 1 gives q = 0, k =
        // 0.99, g about 198 and post about 0.167. An input of magnitude 1 always leaves as post.
        const float q = 0.99f * (1.0f - d) * (1.0f - d);
        const float k = 0.99f - q;
        const float g = 2.0f * k / (q + 0.00999999f);
        const float post = 1.0f - 0.85f * k * k;
        left[i] = left[i] * (1.0f + g) / (1.0f + g * std::fabs(left[i])) * post;
        right[i] = right[i] * (1.0f + g) / (1.0f + g * std::fabs(right[i])) * post;
    }
}

void T2Ring::modulateStandard(float* left, float* right, int n) {
    // Each piece is at most kMaxPiece samples so the Controls arrays can hold its ramp values.
    for (int done = 0; done < n; done += kMaxPiece) {
        const int count = std::min(kMaxPiece, n - done);
        Controls c;
        rampValues(speedRamp, c.speed, count);
        rampValues(amountRamp, c.amount, count);
        rampValues(freqRamp, c.freq, count);
        rampValues(widthRamp, c.width, count);
        rampValues(waveRamp, c.wave, count);
        modulate(left + done, right + done, count, c, {249.0f, 1.0f, 1.0f});
    }
}

void T2Ring::modulate(float* left, float* right, int n, const Controls& c, const Rates& rates) {
    const float rate = sysinfo.sampleRate;
    // The phases are running sums and go sample by sample; the rest goes four at a time.
    float lfo[kOverSampled], m[kOverSampled], phaseL[kOverSampled], phaseR[kOverSampled];
    // Per-sample LFO increment in radians.
    for (int i = 0; i < n; ++i) lfo[i] = (rates.lfoScale * c.speed[i] + rates.lfoOffset) / rate;
    float phase = lfoPhase;
    for (int i = 0; i < n; ++i) {
        phase += lfo[i];
        // Keeps the phase in 0..2 pi, the range lfoFactors expects.
        if (phase >= kTwoPi) phase -= kTwoPi;
        lfo[i] = phase;
    }
    lfoPhase = phase;
    lfoFactors(lfoShape, lfo, c.amount, m, n);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 scaled = _mm_mul_ps(four::k(rates.carrierScale), _mm_loadu_ps(m + i));
        const __m128 hz = four::carrierHz(_mm_loadu_ps(c.freq + i));
        // Carrier increment in cycles per sample; e.g. a 1000 Hz carrier with m = 1 at 48 kHz and
        // scale 1 advances 0.0208.
        _mm_storeu_ps(m + i, _mm_div_ps(_mm_mul_ps(scaled, hz), four::k(rate)));
    }
    for (; i < n; ++i) m[i] = rates.carrierScale * m[i] * carrierHz(c.freq[i]) / rate;
    phase = carrierPhase;
    for (i = 0; i < n; ++i) {
        // A running sum, so each phase needs the previous one and this loop stays scalar.
        phase = wrapUnit(phase + m[i]);
        phaseL[i] = phase;
    }
    carrierPhase = phase;
    // Right phase is the left plus width, wrapped, so width offsets the phase without detuning.
    for (i = 0; i + 4 <= n; i += 4)
        _mm_storeu_ps(phaseR + i,
                      four::wrapUnit(_mm_add_ps(_mm_loadu_ps(phaseL + i), _mm_loadu_ps(c.width + i))));
    for (; i < n; ++i) phaseR[i] = wrapUnit(phaseL[i] + c.width[i]);
    applyCarriers(left, right, phaseL, phaseR, c.wave, n);
}

namespace {

// Four samples between x[n-2] and x[n-1] from the last four inputs; history holds x[n-1..n-3].
inline void upsample(const float* in, int n, float* history, float* out) {
    for (int i = 0; i < n; ++i) {
        // history[0] is the newest previous input, history[2] the oldest.
        const float x0 = in[i], x1 = history[0], x2 = history[1], x3 = history[2];
        out[4 * i] = -0.023f * x0 + 0.227f * x1 + 0.867f * x2 - 0.07f * x3;
        out[4 * i + 1] = 0.5625f * (x1 + x2) - 0.0625f * (x0 + x3);
        out[4 * i + 2] = -0.07f * x0 + 0.867f * x1 + 0.227f * x2 - 0.023f * x3;
        // The fourth output is the input sample itself.
        out[4 * i + 3] = x1;
        history[2] = x2;
        history[1] = x1;
        history[0] = x0;
    }
}

// Output i from the four-times stream s centred on 4i - 4; s points kDecimatorHistory samples
// into a buffer whose start holds the end of the previous pass.
inline void decimate(const float* s, int n, float* out) {
    for (int i = 0; i < n; ++i) {
        // The weights sum to about 4.0003, so the 0.25 factor gives roughly unity gain at DC.
        const float* c = s + 4 * i - 4;
        out[i] =
            0.25f * (c[0] + 0.867f * (c[-1] + c[1]) + 0.5625f * (c[-2] + c[2]) + 0.226563f * (c[-3] + c[3]) -
                     0.07f * (c[-5] + c[5]) - 0.0625f * (c[-6] + c[6]) - 0.023438f * (c[-7] + c[7]));
    }
}

} // namespace

void T2Ring::modulateHighQuality(float* left, float* right, int n) {
    // The work buffers hold 32 input samples; longer pieces go through in passes.
    for (int done = 0; done < n; done += kMaxPiece) {
        const int count = std::min(kMaxPiece, n - done);
        float* l = left + done;
        float* r = right + done;
        upsample(l, count, upHistoryL, workL);
        upsample(r, count, upHistoryR, workR);
        // The ramps move once every four samples of the four-times stream.
        Controls c;
        // These values hold until hqCounter next expires.
        float speed = static_cast<float>(speedRamp.value());
        float amount = static_cast<float>(amountRamp.value());
        float freq = static_cast<float>(freqRamp.value());
        float width = static_cast<float>(widthRamp.value());
        float wave = static_cast<float>(waveRamp.value());
        for (int k = 0; k < 4 * count; ++k) {
            // hqCounter carries across passes and blocks, so the cadence of one ramp step per four
            // stream samples, one per input sample, never restarts mid-stream.
            if (--hqCounter <= 0) {
                hqCounter = 4;
                speed = static_cast<float>(speedRamp.step());
                amount = static_cast<float>(amountRamp.step());
                freq = static_cast<float>(freqRamp.step());
                width = static_cast<float>(widthRamp.step());
                wave = static_cast<float>(waveRamp.step());
            }
            c.speed[k] = speed;
            c.amount[k] = amount;
            c.freq[k] = freq;
            c.width[k] = width;
            c.wave[k] = wave;
        }
        // Each rate is a quarter of the standard path's because the stream runs four times faster,
        // so LFO and carrier keep their speed per input sample.
        modulate(workL, workR, 4 * count, c, {62.25f, 0.25f, 0.25f});
        decimate(workL, count, l);
        decimate(workR, count, r);
        // Keep the pass's tail for the next decimation.
        std::memmove(overL, workL + 4 * count - kDecimatorHistory, kDecimatorHistory * sizeof(float));
        std::memmove(overR, workR + 4 * count - kDecimatorHistory, kDecimatorHistory * sizeof(float));
    }
}

void T2Ring::declick(float* left, float* right, int n) {
    if (n <= 0) return;
    int i = 0;
    if (fade < 1.0f) {
        if (fade == 0.0f) {
            // Worked at 48 kHz (fadeSamples 144): a jump of 0.5 gives d = 72 and step 1/72; a jump
            // of 3 gives d = 432, capped at 288, step 1/288; a jump of 0.01 gives d = 1.44 and
            // step 0.5, two samples.
            const float d = std::max(std::fabs(left[0] - lastL), std::fabs(right[0] - lastR)) * fadeSamples;
            fadeStep = d >= 2.0f ? 1.0f / std::min(2.0f * fadeSamples, d) : 0.5f;
            fade += fadeStep;
        }
        for (; i < n && fade < 1.0f; ++i) {
            // Blends from the held last output towards the new signal.
            left[i] = lastL + (left[i] - lastL) * fade;
            right[i] = lastR + (right[i] - lastR) * fade;
            fade += fadeStep;
        }
    }
    // lastL and lastR are refreshed only once the fade ends, so a fade spanning blocks keeps
    // blending from the same held values.
    if (fade >= 1.0f) {
        lastL = left[n - 1];
        lastR = right[n - 1];
    }
}

void T2Ring::blockprocessWet(float* left, float* right, int samples) {
    if (samples <= 0) return;
    // Drive, then modulation, then the declick, so the crossfade acts on the final output.
    applyDrive(left, right, samples);
    if (quality == 1)
        modulateHighQuality(left, right, samples);
    else
        modulateStandard(left, right, samples);
    declick(left, right, samples);
}
