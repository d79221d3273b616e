#include "QxGrain.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <emmintrin.h>

namespace {

// Samples, up to `limit`, that can be read from `position` on without meeting either end of the
// circle: each reads a sample and its right-hand partner, and the position stays inside
// [0, last) all along, so none of them needs the wrap checks. The one-sample margin on each side
// covers the rounding of the running sum.
inline int clearRun(double position, double speed, double last, int limit) {
    if (!(position >= 0.0 && position < last)) return 0;
    double room;
    if (speed > 0.0)
        room = (last - 1.0 - position) / speed;
    else if (speed < 0.0)
        room = (position - 1.0) / -speed;
    else if (speed == 0.0)
        return limit;
    else
        return 0; // NaN
    if (!(room >= 1.0)) return 0;
    return room < static_cast<double>(limit) ? static_cast<int>(room) : limit;
}

// The read-out interpolates as it always has: the difference of the two samples in single
// precision, the weighting in double, the result rounded to single. The helpers below do the same
// operations lane by lane, so their results are the same to the bit.

// Sample k of both channels, interpolated towards k + 1 by w: left in lane 0, right in lane 1.
inline __m128 interpolatePair(const float* srcL, const float* srcR, int32_t k, double w) {
    const __m128 l = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcL + k)));
    const __m128 r = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcR + k)));
    const __m128 now = _mm_unpacklo_ps(l, r); // left k, right k, left k + 1, right k + 1
    const __m128 next = _mm_movehl_ps(now, now);
    const __m128d base = _mm_cvtps_pd(now);
    const __m128d diff = _mm_cvtps_pd(_mm_sub_ps(next, now));
    return _mm_cvtpd_ps(_mm_add_pd(base, _mm_mul_pd(diff, _mm_set1_pd(w))));
}

// Four samples of one channel: now + (next - now) w, lanes 0 and 1 weighted by w01, 2 and 3 by w23.
inline __m128 interpolateFour(__m128 now, __m128 next, __m128d w01, __m128d w23) {
    const __m128 diff = _mm_sub_ps(next, now);
    const __m128d low = _mm_add_pd(_mm_cvtps_pd(now), _mm_mul_pd(_mm_cvtps_pd(diff), w01));
    const __m128d high = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(now, now)),
                                    _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(diff, diff)), w23));
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// Samples k and k + 1 of one channel for four read points.
inline void gatherFour(const float* src, const int32_t* k, __m128& now, __m128& next) {
    auto pair = [src](int32_t at) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at)));
    };
    const __m128 first = _mm_unpacklo_ps(pair(k[0]), pair(k[1]));  // now 0, now 1, next 0, next 1
    const __m128 second = _mm_unpacklo_ps(pair(k[2]), pair(k[3])); // now 2, now 3, next 2, next 3
    now = _mm_movelh_ps(first, second);
    next = _mm_movehl_ps(second, first);
}

inline __m128 reversed(__m128 x) {
    return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3));
}

// Four samples of one channel at one sample per step, so that the weight stays w: read from k on
// (forwards) or down from k (backwards).
template <bool Forward> inline __m128 unitStepFour(const float* src, int32_t k, __m128d w) {
    const __m128 now = Forward ? _mm_loadu_ps(src + k) : reversed(_mm_loadu_ps(src + k - 3));
    const __m128 next = Forward ? _mm_loadu_ps(src + k + 1) : reversed(_mm_loadu_ps(src + k - 2));
    return interpolateFour(now, next, w, w);
}

// Where a voice's samples go: read from both channels of the source, shaped by the channel gains
// and the envelope of the run, and written or (Add) added to the output of the run.
template <bool Add> struct VoiceOutput {
    const float* srcL;
    const float* srcR;
    __m128 gains; // left, right in lanes 0 and 1
    __m128 gainL, gainR;
    const float* envelope;
    float* left;
    float* right;

    // Sample j, from k and k + 1 with weight w.
    void one(int j, int32_t k, double w) const { put(j, interpolatePair(srcL, srcR, k, w)); }

    // Sample j from values already interpolated.
    void put(int j, __m128 both) const {
        both = _mm_mul_ps(_mm_mul_ps(both, gains), _mm_set1_ps(envelope[j]));
        const float l = _mm_cvtss_f32(both);
        const float r = _mm_cvtss_f32(_mm_shuffle_ps(both, both, _MM_SHUFFLE(1, 1, 1, 1)));
        if constexpr (Add) {
            left[j] += l;
            right[j] += r;
        } else {
            left[j] = l;
            right[j] = r;
        }
    }

    // Samples j to j + 3 of a voice moving by one sample per step from k with weight w.
    void fourUnitSteps(int j, int32_t k, __m128d w, bool forward) const {
        putFour(j, gainL, forward ? unitStepFour<true>(srcL, k, w) : unitStepFour<false>(srcL, k, w), left);
        putFour(j, gainR, forward ? unitStepFour<true>(srcR, k, w) : unitStepFour<false>(srcR, k, w), right);
    }

    // Samples j to j + 3 read at the four positions in p01 and p23.
    void fourSteps(int j, __m128d p01, __m128d p23) const {
        const __m128i k01 = _mm_cvttpd_epi32(p01);
        const __m128i k23 = _mm_cvttpd_epi32(p23);
        const __m128d w01 = _mm_sub_pd(p01, _mm_cvtepi32_pd(k01));
        const __m128d w23 = _mm_sub_pd(p23, _mm_cvtepi32_pd(k23));
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_unpacklo_epi64(k01, k23));
        __m128 now, next;
        gatherFour(srcL, k, now, next);
        putFour(j, gainL, interpolateFour(now, next, w01, w23), left);
        gatherFour(srcR, k, now, next);
        putFour(j, gainR, interpolateFour(now, next, w01, w23), right);
    }

    void putFour(int j, __m128 gain, __m128 value, float* out) const {
        __m128 shaped = _mm_mul_ps(_mm_mul_ps(value, gain), _mm_loadu_ps(envelope + j));
        if constexpr (Add) shaped = _mm_add_ps(_mm_loadu_ps(out + j), shaped);
        _mm_storeu_ps(out + j, shaped);
    }
};

// True when every read point from `position` on, moving by `speed`, is exact as long as it stays
// inside a circle of `length`: both sit on the grid of 2^-24 and the circle is below 2^29, so no
// sum needs more than the 53 bits of a double. The running sum then equals position + i speed,
// and read points can be worked out side by side.
inline bool exactSteps(double position, double speed, double length) {
    constexpr double kGrid = 16777216.0; // 2^24
    auto onGrid = [](double x) { return x * kGrid == std::trunc(x * kGrid); };
    return length <= 536870912.0 && std::fabs(speed) < length && onGrid(position) && onGrid(speed);
}

// The voice's loop for one envelope shape, so the shape's choice stays out of the per-sample path.
// Add: the voice is added to left and right, without its ending sample, instead of replacing them.
template <uint32_t Shape, bool Add> int render(QxGrain& v, float* left, float* right, int n) {
    const double length = v.sourceLength;
    const uint32_t last = v.sourceLength - 1;
    const auto lastF = static_cast<double>(last);
    const auto grainF = static_cast<float>(v.grainLength);
    const int64_t g = v.grainLength;
    const auto remaining = static_cast<int64_t>(v.remaining);
    const float* srcL = v.sourceLeft;
    const float* srcR = v.sourceRight;
    double position = v.readPosition;
    const double speed = v.speed;
    const bool unitStep = speed == 1.0 || speed == -1.0;

    // The envelope does not depend on the read position: it is worked out first for a run of
    // samples, where it goes four at a time, then the read-out walks the run.
    constexpr int kRun = 64;
    float envelope[kRun];
    // kept local: the output arrays could alias the voice as far as the compiler knows
    VoiceOutput<Add> out{srcL,
                         srcR,
                         _mm_setr_ps(v.gainLeft, v.gainRight, 0.0f, 0.0f),
                         _mm_set1_ps(v.gainLeft),
                         _mm_set1_ps(v.gainRight),
                         envelope,
                         left,
                         right};

    auto advance = [&] {
        position += speed;
        if (position < 0.0) position += length;
        if (position >= length) position -= length;
        if (!(position >= 0.0 && position < length)) position = 0.0;
    };
    // One sample anywhere on the circle, with the wrap checks.
    auto readChecked = [&](int j) {
        // circular buffers: the partner of the last sample is the first
        auto k = static_cast<uint32_t>(position);
        if (k > last) k = last;
        const uint32_t k2 = k == last ? 0u : k + 1;
        const double w = position - static_cast<double>(k);
        const double sl = srcL[k] + (srcL[k2] - srcL[k]) * w;
        const double sr = srcR[k] + (srcR[k2] - srcR[k]) * w;
        out.put(j, _mm_setr_ps(static_cast<float>(sl), static_cast<float>(sr), 0.0f, 0.0f));
        advance();
    };

    for (int from = 0; from < n; from += kRun) {
        const int m = std::min(kRun, n - from);
        // the voice ends inside the run at remaining - 1
        const int live = static_cast<int>(std::min<int64_t>(m, remaining - from));
        if (remaining <= INT32_MAX) {
            const auto r0 = static_cast<int32_t>(remaining - from);
            for (int j = 0; j < live; ++j) {
                const int32_t r = r0 - j;
                envelope[j] = QxGrain::envelope(Shape, static_cast<float>(r) / grainF, r, g);
            }
        } else {
            for (int j = 0; j < live; ++j) {
                const int64_t r = remaining - (from + j);
                envelope[j] = QxGrain::envelope(Shape, static_cast<float>(r) / grainF, r, g);
            }
        }
        out.left = left + from;
        out.right = right + from;
        const bool ends = from + live == remaining;
        // The ending sample is rendered but does not count: an added voice leaves it out.
        const int count = Add && ends ? live - 1 : live;
        int j = 0;
        while (j < count) {
            const int clear = j + clearRun(position, speed, lastF, count - j);
            if (clear - j >= 4 && exactSteps(position, speed, length)) {
                // four at a time, each read point worked out on its own
                const int quads = (clear - j) / 4;
                if (unitStep) {
                    const auto k0 = static_cast<int32_t>(position);
                    const __m128d w = _mm_set1_pd(position - static_cast<double>(k0));
                    const int32_t direction = speed > 0.0 ? 1 : -1;
                    for (int q = 0; q < quads; ++q, j += 4)
                        out.fourUnitSteps(j, k0 + direction * 4 * q, w, direction > 0);
                } else {
                    const __m128d start = _mm_set1_pd(position);
                    const __m128d step = _mm_set1_pd(speed);
                    for (int q = 0; q < quads; ++q, j += 4) {
                        const auto t = static_cast<double>(4 * q);
                        out.fourSteps(j, _mm_add_pd(start, _mm_mul_pd(_mm_setr_pd(t, t + 1.0), step)),
                                      _mm_add_pd(start, _mm_mul_pd(_mm_setr_pd(t + 2.0, t + 3.0), step)));
                    }
                }
                position += 4.0 * quads * speed; // exact, as every step on the way
            }
            for (; j < clear; ++j) {
                const auto k = static_cast<int32_t>(position);
                out.one(j, k, position - static_cast<double>(k));
                position += speed;
            }
            if (j < count) readChecked(j++);
        }
        if (ends) {
            if (count < live) advance(); // the left-out sample still moves the read position
            v.readPosition = position;
            v.remaining = 0;
            v.active = false;
            return from + live - 1;
        }
    }
    v.readPosition = position;
    v.remaining -= static_cast<uint32_t>(n);
    return n;
}

template <bool Add> int renderShape(QxGrain& v, uint32_t shape, float* left, float* right, int n) {
    switch (shape) {
    case 0:
        return render<0, Add>(v, left, right, n);
    case 1:
        return render<1, Add>(v, left, right, n);
    case 2:
        return render<2, Add>(v, left, right, n);
    case 3:
        return render<3, Add>(v, left, right, n);
    case 4:
        return render<4, Add>(v, left, right, n);
    case 5:
        return render<5, Add>(v, left, right, n);
    case 6:
        return render<6, Add>(v, left, right, n);
    default:
        return render<QxGrain::kNumShapes, Add>(v, left, right, n);
    }
}

} // namespace

bool QxGrain::ready() {
    if (!active || remaining == 0 || !sourceLeft || !sourceRight || sourceLength == 0 || grainLength <= 0) {
        active = false;
        remaining = 0;
        return false;
    }
    return true;
}

int QxGrain::blockProcess(float* left, float* right, int n) {
    if (!ready()) return 0;
    return renderShape<false>(*this, shape ? *shape : 0u, left, right, n);
}

int QxGrain::blockAdd(float* left, float* right, int n) {
    if (!ready()) return 0;
    return renderShape<true>(*this, shape ? *shape : 0u, left, right, n);
}
