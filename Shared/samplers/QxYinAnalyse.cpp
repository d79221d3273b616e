/*
 * Builds a grain-start table by sliding a 2W-frame window along the samples. Lags L0..W-1 are
 * searched for the smallest absolute difference, and the frames of each found period point to its
 * first frame. Pitchless windows take their stretch's start. An optional last pass rewrites the
 * table as even runs, one per pitch mark.
 */
#include "QxYinAnalyse.h"

#include "QxAligned.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Sum of |x[i] - x[lag + i]| for i < count in four running lanes (vectorises).
float differenceSum(const float* x, int32_t lag, int32_t count) {
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j) lane[j] += std::fabs(x[i + j] - x[lag + i + j]);
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; i < count; ++i) sum += std::fabs(x[i] - x[lag + i]);
    return sum;
}

float absoluteSum(const float* x, int32_t count) {
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) sum += std::fabs(x[i]);
    return sum;
}

} // namespace

void doYinAnalyse(const float* samples, uint32_t* table, uint64_t frameCount, int mode, float sampleRate) {
    if (!samples || !table || frameCount == 0) return;
    // Limited to the int32 range so that positions fit the 32-bit table and the marks.
    const auto frames =
        int64_t(std::min<uint64_t>(frameCount, uint64_t(std::numeric_limits<int32_t>::max())));
    const auto halfWindow = int32_t(sampleRate * 0.013786848f);   // W: 608 at 44.1 kHz
    const int32_t window = 2 * halfWindow;                        // N
    const auto shortestLag = int32_t(sampleRate * 0.0006802721f); // L0: 30 at 44.1 kHz
    const float quiet = sampleRate * 0.00029478458f;              // T: 13.0 at 44.1 kHz
    const bool skipQuiet = (mode & kQxAnalyseSkipQuiet) != 0;
    const bool spread = (mode & kQxAnalyseSpread) != 0;

    float* x = window > 0 ? QxAlocAlignedFloat(size_t(window)) : nullptr;
    if (window > 0 && !x) return;
    if (x) std::fill(x, x + window, 0.0f);
    std::vector<int32_t> marks;
    int64_t p = 0;
    // The stretch starts open at 0, so pitchless windows before the first period map to frame 0,
    // even after skipped quiet ones.
    int64_t stretch = 0; // start of the open pitchless stretch; -1: none open

    auto fill = [&](int64_t from, int64_t count, int64_t value) {
        for (int64_t i = from; i < from + count; ++i) table[i] = uint32_t(value);
    };

    while (window > 0 && p < frames - window) {
        std::memcpy(x, samples + p, size_t(window) * sizeof(float));
        // A skipped quiet window does not close an open stretch.
        if (skipQuiet && absoluteSum(x, window) < quiet) {
            p += window;
            continue;
        }
        int32_t lag = 0;
        if (shortestLag < halfWindow) {
            float best = 1000000.0f;
            for (int32_t tau = shortestLag; tau < halfWindow; ++tau) {
                // Lags whose sample lies more than 0.05 below the window's first sample are not
                // tried; if none is tried, lag stays 0.
                if (x[0] - x[tau] > 0.05f) continue;
                const float d = differenceSum(x, tau, halfWindow);
                if (d < best) lag = tau;
                best = std::min(best, d);
            }
        }
        // Only a lag above L0 counts as a period, so 0 and L0 itself fall to the pitchless branch.
        if (lag > shortestLag) {
            fill(p, lag, p);
            marks.push_back(int32_t(p));
            stretch = -1;
            p += lag;
        } else {
            if (stretch == -1) stretch = p;
            fill(p, window, stretch);
            p += window;
        }
    }
    // Frames after the last full window join the open stretch or, with none open, map to p.
    if (p < frames) fill(p, frames - p, stretch == -1 ? p : stretch);
    QxDeAlocAligned(x);

    if (spread && !marks.empty()) {
        const int64_t n = int64_t(marks.size());
        // Example: 1000 frames and 3 marks give q = 333, so frames 0..332 map to 0, frames
        // 333..666 to marks[1], and the last 333 frames to marks[2], that run cut short by the
        // min.
        const int64_t q = frames / n;
        int64_t written = std::min(q, frames);
        fill(0, written, 0);
        // The 0-th mark is never used; the marks always suffice.
        for (int64_t k = 1; k < n && written < frames; ++k) {
            const int64_t count = std::min(q + 1, frames - written);
            fill(written, count, marks[size_t(k)]);
            written += count;
        }
    }
}
