#include "QxGrain.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The voice's loop for one envelope shape, so the shape's choice stays out of the per-sample path.
template <uint32_t Shape> int render(QxGrain& v, float* left, float* right, int n) {
    const double length = v.sourceLength;
    const uint32_t last = v.sourceLength - 1;
    const auto grainF = static_cast<float>(v.grainLength);
    const int64_t g = v.grainLength;
    const auto remaining = static_cast<int64_t>(v.remaining);
    const float* srcL = v.sourceLeft;
    const float* srcR = v.sourceRight;
    double position = v.readPosition;
    const double speed = v.speed;
    // kept local: the output arrays could alias the voice as far as the compiler knows
    const float gainL = v.gainLeft;
    const float gainR = v.gainRight;
    // The envelope does not depend on the read position: it is worked out first for a run of
    // samples, where it goes four at a time, then the read-out walks the run.
    constexpr int kRun = 64;
    float envelope[kRun];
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
        for (int j = 0; j < m; ++j) {
            const int i = from + j;
            // circular buffers: the partner of the last sample is the first
            auto k = static_cast<uint32_t>(position);
            if (k > last) k = last;
            const uint32_t k2 = k == last ? 0u : k + 1;
            const double w = position - static_cast<double>(k);
            const double sl = srcL[k] + (srcL[k2] - srcL[k]) * w;
            const double sr = srcR[k] + (srcR[k2] - srcR[k]) * w;

            const float e = envelope[j];
            left[i] = static_cast<float>(sl) * gainL * e;
            right[i] = static_cast<float>(sr) * gainR * e;

            position += speed;
            if (position < 0.0) position += length;
            if (position >= length) position -= length;
            if (!(position >= 0.0 && position < length)) position = 0.0;

            if (i == remaining - 1) {
                v.readPosition = position;
                v.remaining = 0;
                v.active = false;
                return i;
            }
        }
    }
    v.readPosition = position;
    v.remaining -= static_cast<uint32_t>(n);
    return n;
}

} // namespace

int QxGrain::blockProcess(float* left, float* right, int n) {
    if (!active || remaining == 0 || !sourceLeft || !sourceRight || sourceLength == 0 || grainLength <= 0) {
        active = false;
        remaining = 0;
        return 0;
    }
    switch (shape ? *shape : 0u) {
    case 0:
        return render<0>(*this, left, right, n);
    case 1:
        return render<1>(*this, left, right, n);
    case 2:
        return render<2>(*this, left, right, n);
    case 3:
        return render<3>(*this, left, right, n);
    case 4:
        return render<4>(*this, left, right, n);
    case 5:
        return render<5>(*this, left, right, n);
    case 6:
        return render<6>(*this, left, right, n);
    default:
        return render<kNumShapes>(*this, left, right, n);
    }
}
