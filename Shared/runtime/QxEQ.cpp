/*
 * Three-band equaliser that processes a stereo pair in place, running both channels' filters side
 * by side in SIMD lanes. calcRateConstants derives the glide and the two section coefficients from
 * the sample rate. setParameter maps each 0..1 value to a gain target. run moves the gains toward
 * their targets each sample and writes the filter state back to left and right, so the next block
 * continues from it. When a tempo change manager exists, the object registers with it on
 * construction and removes itself on destruction.
 */
#include "QxEQ.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

QxEQ::QxEQ(int32_t id, QxSystemInfo& info) : QxEffect(id, kNumParameters, info) {
    calcRateConstants();
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->addClient(this);
}

QxEQ::~QxEQ() {
    if (sysinfo.bpmChangeManager) sysinfo.bpmChangeManager->removeClient(this);
}

void QxEQ::calcRateConstants() {
    const float rate = sysinfo.sampleRate;
    // At 48000 Hz, glide = exp(-0.06545) ≈ 0.9367 and split1 ≈ 0.0687.
    const float glide = std::exp(-3141.5925f / rate); // one-pole at 500 Hz
    lowGlide = midGlide = highGlide = glide;
    split1 = 3298.575f / rate;
    split2 = 6597.15f / rate;
}

void QxEQ::onSRATEChange() {
    // The filter memory is cleared after the new coefficients are set.
    calcRateConstants();
    reset();
}

void QxEQ::setParameter(unsigned int index, float value) {
    if (index >= static_cast<unsigned int>(kNumParameters)) return;
    values[index] = value;
    // A value of 0.5 gives the neutral targets 1, 2, 1. The range 0..1 spans 0.125..1.875 for low
    // and high and 0.25..3.75 for mid, and index 2 goes to high.
    if (index == 0)
        lowTarget = 1.75f * value + 0.125f;
    else if (index == 1)
        midTarget = 3.5f * value + 0.25f;
    else
        highTarget = 1.75f * value + 0.125f;
}

void QxEQ::reset() {
    std::memset(left, 0, sizeof(left));
    std::memset(right, 0, sizeof(right));
}

void QxEQ::clock() {}

bool QxEQ::prepare() {
    reset();
    return true;
}

void QxEQ::getParameterValueString(unsigned int, float, char*) {}

void QxEQ::hardprepare() {
    // The gains jump without the glide, as at a fresh start.
    lowGain = lowTarget;
    midGain = midTarget;
    highGain = highTarget;
    reset();
}

template <bool Mix> void QxEQ::run(float* l, float* r, int samples) {
    // Lanes: left, right and two idle ones. Each lane does its channel's scalar arithmetic in the
    // scalar order, so the result is the same to the bit; the two recursions just share instructions.
    __m128 gains = _mm_setr_ps(lowGain, midGain, highGain, 0.0f);
    const __m128 targets = _mm_setr_ps(lowTarget, midTarget, highTarget, 0.0f);
    const __m128 glides = _mm_setr_ps(lowGlide, midGlide, highGlide, 0.0f);
    const __m128 f1 = _mm_set1_ps(split1), f2 = _mm_set1_ps(split2);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 dry = _mm_set1_ps(dryGain), wet = _mm_set1_ps(wetGain);
    auto pair = [this](int k) { return _mm_setr_ps(left[k], right[k], 0.0f, 0.0f); };
    __m128 band1 = pair(0), low1 = pair(1), band2 = pair(2), low2 = pair(3);

    for (int i = 0; i < samples; ++i) {
        // gains = (gains - target) * glide + target. With glide 0.9367, a gap of 1 shrinks to
        // about 0.94 after one sample.
        gains = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(gains, targets), glides), targets);
        const __m128 gl = _mm_shuffle_ps(gains, gains, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 gm = _mm_shuffle_ps(gains, gains, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 gh = _mm_shuffle_ps(gains, gains, _MM_SHUFFLE(2, 2, 2, 2));
        // Each section's output uses the state from before this sample's update.
        auto section = [&](__m128 x, __m128& band, __m128& low, __m128 f) {
            // high is the input minus low minus twice band. band is then updated from high, and
            // low from the new band.
            const __m128 high = _mm_sub_ps(_mm_sub_ps(x, low), _mm_mul_ps(two, band));
            const __m128 y =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(low, gl), _mm_mul_ps(band, gm)), _mm_mul_ps(high, gh));
            band = _mm_add_ps(band, _mm_mul_ps(f, high));
            low = _mm_add_ps(low, _mm_mul_ps(f, band));
            return y;
        };
        // _mm_load_ss zeroes the upper lanes, so x is (l, r, 0, 0) and only lanes 0 and 1 carry
        // samples.
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i));
        __m128 y = section(section(x, band1, low1, f1), band2, low2, f2);
        // Mixing uses the unfiltered input x with the base class's dry and wet gains.
        if (Mix) y = _mm_add_ps(_mm_mul_ps(x, dry), _mm_mul_ps(y, wet));
        _mm_store_ss(l + i, y);
        _mm_store_ss(r + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    float g[4];
    // Gains and state are written back after the block; with samples <= 0 they come back
    // unchanged.
    _mm_storeu_ps(g, gains);
    lowGain = g[0];
    midGain = g[1];
    highGain = g[2];
    const __m128 states[4] = {band1, low1, band2, low2};
    for (int k = 0; k < 4; ++k) {
        float lanes[4];
        _mm_storeu_ps(lanes, states[k]);
        left[k] = lanes[0];
        right[k] = lanes[1];
    }
}

void QxEQ::blockprocessWet(float* l, float* r, int samples) {
    run<false>(l, r, samples);
}

void QxEQ::blockprocess(float* l, float* r, int samples) {
    run<true>(l, r, samples);
}
