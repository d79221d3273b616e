/*
 * Implements the 2x resampler. checkBufferSize allocates two aligned, zeroed work buffers, init
 * clears every filter state, and the three resample methods run per block without allocating.
 * Upsampling writes each input after an interpolated sample. The mono downsampler runs a cascade
 * of four two-pole sections whose state the caller passes in. The stereo downsampler applies a
 * fixed symmetric kernel and carries the last ten input pairs between calls in history.
 */
#include "QxOverSampler.h"

#include <cstring>

#include "QxAligned.h"

QxOverSampler::~QxOverSampler() {
    deinit();
}

bool QxOverSampler::checkBufferSize(uint32_t n) {
    // capacity holds 2n floats per buffer, so half of it is the largest block that fits. A smaller
    // or equal request keeps the current buffers.
    if (capacity / 2 >= n) return true;
    // The old buffers are freed first, so a failed allocation leaves the object with no buffers
    // and a capacity of 0.
    deinit();
    // This stops 2 * n from wrapping around in 32 bits.
    if (n > UINT32_MAX / 2) return false;
    const uint32_t size = 2 * n;
    float* a = QxAlocAlignedFloat(size);
    float* b = QxAlocAlignedFloat(size);
    if (!a || !b) {
        QxDeAlocAligned(a);
        QxDeAlocAligned(b);
        return false;
    }
    std::memset(a, 0, sizeof(float) * size);
    std::memset(b, 0, sizeof(float) * size);
    bufferA = a;
    bufferB = b;
    capacity = size;
    return true;
}

void QxOverSampler::init() {
    std::memset(upState, 0, sizeof(upState));
    std::memset(downState, 0, sizeof(downState));
    std::memset(history, 0, sizeof(history));
}

void QxOverSampler::deinit() {
    if (capacity != 0 || bufferA || bufferB) {
        QxDeAlocAligned(bufferA);
        QxDeAlocAligned(bufferB);
    }
    bufferA = nullptr;
    bufferB = nullptr;
    capacity = 0;
}

void QxOverSampler::resampleNto2N(const float* in, float* out, uint32_t n, float* state) {
    if (capacity / 2 < n) init();
    if (n == 0) return;
    float prevIn = state[0];
    float prevEven = state[1];
    for (uint32_t k = 0; k < n; ++k) {
        const float x = in[k];
        // With prevIn 1, prevEven 0 and x 3, even = 1 + 0.5 * 3 = 2.5, so the output pair is 2.5,
        // 3.
        const float even = prevIn + 0.5f * (x - prevEven);
        out[2 * k] = even;
        out[2 * k + 1] = x;
        prevIn = x;
        prevEven = even;
    }
    state[0] = prevIn;
    state[1] = prevEven;
}

namespace {

struct QxDecimatorSection {
    float b1, b2, a1, a2;
};

constexpr QxDecimatorSection kDecimatorSections[4] = {
    {1.9839919f, 1.0f, 1.8497005f, 0.86941105f},
    {1.8737696f, 1.0f, 1.767204f, 0.891102f},
    {1.7279114f, 1.0f, 1.6619232f, 0.92858517f},
    {1.6312314f, 1.0f, 1.606661f, 0.97498435f},
};

} // namespace

void QxOverSampler::resample2NtoN(const float* in, float* out, uint32_t n, float* state) {
    float s[kDownStateSize];
    // The state is worked on in a local copy and written back once, so each call advances it by
    // exactly 2n samples.
    std::memcpy(s, state, sizeof(s));
    for (uint32_t j = 0; j < n; ++j) {
        float y = 0.0f;
        // Both samples of a pair pass through the cascade, which keeps its state at the high rate.
        // Only the output for the second sample is left in y.
        for (int half = 0; half < 2; ++half) {
            y = in[2 * j + half];
            for (int sec = 0; sec < 4; ++sec) {
                const QxDecimatorSection& c = kDecimatorSections[sec];
                float* st = s + 4 * sec; // x1, x2, y1, y2
                const float x = y;
                // Each section computes y = x + b1*x1 + b2*x2 - a1*y1 - a2*y2, with a leading
                // numerator coefficient of 1.
                y = x + c.b1 * st[0] + c.b2 * st[1] - (c.a1 * st[2] + c.a2 * st[3]);
                st[1] = st[0];
                st[0] = x;
                st[3] = st[2];
                st[2] = y;
            }
        }
        out[j] = y;
    }
    std::memcpy(state, s, sizeof(s));
}

void QxOverSampler::resample2NtoN(float** in, float** out, uint32_t n) {
    constexpr float c0 = 0.499836f, c1 = 0.298639f, c3 = -0.058844f, c5 = 0.001095f;
    constexpr int H = kHistoryPairs;
    const int64_t len = 2 * static_cast<int64_t>(n);
    for (int ch = 0; ch < 2; ++ch) {
        const float* x = in[ch];
        float* y = out[ch];
        // Samples before the block come from the history.
        auto at = [&](int64_t i) { return i >= 0 ? x[i] : history[H + i][ch]; };
        // For j >= 5, the oldest tap 2j - 9 is at least 1, so the loop below never reads before
        // the block.
        const uint32_t head = n < 5 ? n : 5; // outputs that reach back into the history
        for (uint32_t j = 0; j < head; ++j) {
            const int64_t i = 2 * static_cast<int64_t>(j);
            // Output j is centred on input 2j - 4, with taps paired symmetrically around it. The
            // filter therefore delays the signal by four high-rate samples.
            y[j] = c0 * at(i - 4) + c1 * (at(i - 3) + at(i - 5)) + c3 * (at(i - 1) + at(i - 7)) +
                   c5 * (at(i + 1) + at(i - 9));
        }
        for (uint32_t j = head; j < n; ++j) {
            const float* p = x + 2 * static_cast<int64_t>(j);
            // p[1] is input 2j + 1, which is the last sample of the block when j = n - 1.
            y[j] = c0 * p[-4] + c1 * (p[-3] + p[-5]) + c3 * (p[-1] + p[-7]) + c5 * (p[1] + p[-9]);
        }
        // Keep the last ten inputs, oldest first.
        float keep[H];
        // The samples are gathered into keep first because at() still reads history, which the
        // next loop overwrites. When n is below 5, some of the kept samples come from the old
        // history.
        for (int k = 0; k < H; ++k) keep[k] = at(len - H + k);
        for (int k = 0; k < H; ++k) history[k][ch] = keep[k];
    }
}
