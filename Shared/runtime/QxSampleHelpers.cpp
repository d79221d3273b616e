/*
 * Rate conversion by linear interpolation, a hard clip and a waveshaper curve for float sample
 * buffers. getconvertsize and samplerateconverter share one length rule, so a caller that sizes
 * out with the first gets exactly what the second writes.
 */
#include "QxSampleHelpers.h"

#include <cmath>
#include <limits>

namespace {

// trunc(n * dstRate / srcRate), or 0 when that is not a length an int32 can hold.
int32_t convertedLength(float srcRate, float dstRate, int32_t n) {
    if (srcRate == 0.0f) return 0;
    const double m = std::trunc(static_cast<double>(n) * static_cast<double>(dstRate) / srcRate);
    // The negated test also rejects NaN as well as negative lengths.
    if (!(m >= 0.0) || m > static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(m);
}

} // namespace

int32_t getconvertsize(float srcRate, float dstRate, int32_t n) {
    return convertedLength(srcRate, dstRate, n);
}

bool samplerateconverter(float srcRate, float dstRate, const float* in, float* out, int32_t n) {
    if (srcRate == dstRate || srcRate == 0.0f) return true;
    const int32_t m = convertedLength(srcRate, dstRate, n);
    if (m < 1 || n < 1) return true;
    // The input position advances by srcRate / dstRate per output sample: converting 44100 to
    // 22050 with n = 4 gives m = 2, out[0] = in[0] and out[1] = in[2].
    const double step = static_cast<double>(srcRate) / dstRate;
    double p = 0.0;
    for (int32_t k = 0; k < m; ++k) {
        int32_t i = static_cast<int32_t>(p);
        if (i > n - 1) i = n - 1;
        const int32_t j = i + 1 >= n ? 0 : i + 1;
        out[k] = static_cast<float>(in[i] + (in[j] - in[i]) * (p - i));
        p += step;
    }
    return true;
}

void clipBuffer(float* buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const float v = buffer[i];
        buffer[i] = v > 0.999f ? 0.999f : (v < -0.999f ? -0.999f : v);
    }
}

float processShaped(float x) {
    if (x > 10.0f) return 15.0f;
    if (x < -10.0f) return -15.0f;
    return 1.0f - 0.25f * x * std::fabs(x);
}
