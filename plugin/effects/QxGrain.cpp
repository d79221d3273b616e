#include "QxGrain.h"

#include <cmath>

float QxGrain::envelope(uint32_t shape, float x, int64_t r, int64_t g) {
    switch (shape) {
    case 0: { // parabolic sine bell
        const float y = x + 0.25f - std::trunc(x + 0.75f);
        return y * 0.5f * (16.0f * std::fabs(y) - 8.0f) + 0.5f;
    }
    case 1:
        return x > 0.5f ? 2.0f - 2.0f * x : 2.0f * x;
    case 2: {
        const float t = x > 0.5f ? 2.0f - 2.0f * x : 2.0f * x;
        return t * t;
    }
    case 3: {
        const float d = 1.0f - 2.0f * x;
        return 1.0f - d * d;
    }
    case 4: { // peak at a fifth of the grain, long fall
        const float u = 1.0f - x;
        if (u > 0.25f) {
            const float f = 1.25f - 1.25f * u;
            return f * f * 1.0666666f;
        }
        const float d = 0.5f - 2.5f * u;
        return 1.0f - 4.0f * d * d;
    }
    case 5: { // long rise, peak a fifth before the end
        if (x > 0.25f) {
            const float f = 1.25f - 1.25f * x;
            return f * f * 1.0666666f;
        }
        const float d = 0.5f - 2.5f * x;
        return 1.0f - 4.0f * d * d;
    }
    case 6:
        if (r < kSquareRamp) return static_cast<float>(r) * 0.005f;
        if (r > g - kSquareRamp) return 1.0f - static_cast<float>(r - (g - kSquareRamp)) * 0.005f;
        return 1.0f;
    default:
        return 0.0f;
    }
}

int QxGrain::blockProcess(float* left, float* right, int n) {
    if (!active || remaining == 0 || !sourceLeft || !sourceRight || sourceLength == 0 || grainLength <= 0) {
        active = false;
        remaining = 0;
        return 0;
    }
    const uint32_t form = shape ? *shape : 0u;
    const double length = sourceLength;
    const auto grainF = static_cast<float>(grainLength);
    for (int i = 0; i < n; ++i) {
        // circular buffers: the partner of the last sample is the first
        auto k = static_cast<uint32_t>(readPosition);
        if (k >= sourceLength) k = sourceLength - 1;
        const uint32_t k2 = k + 1 >= sourceLength ? 0u : k + 1;
        const double w = readPosition - static_cast<double>(k);
        const double sl = sourceLeft[k] + (sourceLeft[k2] - sourceLeft[k]) * w;
        const double sr = sourceRight[k] + (sourceRight[k2] - sourceRight[k]) * w;

        const int64_t r = static_cast<int64_t>(remaining) - i;
        const float e = envelope(form, static_cast<float>(r) / grainF, r, grainLength);
        left[i] = static_cast<float>(sl) * gainLeft * e;
        right[i] = static_cast<float>(sr) * gainRight * e;

        readPosition += speed;
        if (readPosition < 0.0) readPosition += length;
        if (readPosition >= length) readPosition -= length;
        if (!(readPosition >= 0.0 && readPosition < length)) readPosition = 0.0;

        if (static_cast<int64_t>(i) == static_cast<int64_t>(remaining) - 1) {
            remaining = 0;
            active = false;
            return i;
        }
    }
    remaining -= static_cast<uint32_t>(n);
    return n;
}
