/*
 * Processes mono float buffers in place or reads measures from them: fades, normalising, DC
 * removal, peak and magnitude sums, and searches for the lag at which a buffer best repeats its
 * own start. All the lag searches score a candidate lag with sumOfDifferences over lagLimit
 * samples, and keep the lowest score found below kNoMatch. doWaveTableCatch cuts the buffer at
 * changes of sign. condenseSilence and makePitchedCycle supply the pitched capture declared in the
 * header. Captured cycles are allocated here, and the caller owns them.
 */
#include "QxSampleBufferTools.h"

#include <algorithm>
#include <numbers>

namespace {

// This is the starting best score; a lag wins only if its sum is strictly below it and below every
// earlier sum, so on a tie the smallest lag wins.
constexpr float kNoMatch = 1e6f;

// Sum of |a[k] - b[k]| for k < n in four running lanes (vectorises; lanes are added at the end).
float sumOfDifferences(const float* a, const float* b, int64_t n) {
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int64_t k = 0;
    for (; k + 4 <= n; k += 4)
        for (int j = 0; j < 4; ++j) lane[j] += std::fabs(a[k + j] - b[k + j]);
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; k < n; ++k) sum += std::fabs(a[k] - b[k]);
    return sum;
}

} // namespace

void sinefade(float* buffer, uint64_t count, bool fadeIn) {
    if (count == 0 || !buffer) return;
    // Example: for a count of 4 the phases are 0, π/8, π/4 and 3π/8, so the gains are 0, 0.38,
    // 0.71 and 0.92. A fade-out runs from π/2 upward, giving 1 down to 0.38.
    const double increment = (std::numbers::pi / 2.0) / double(count);
    double phase = fadeIn ? 0.0 : std::numbers::pi / 2.0;
    for (uint64_t i = 0; i < count; ++i) {
        buffer[i] *= std::sin(float(phase));
        phase += increment;
    }
}

void normalize(float* buffer, uint64_t count, float target) {
    if (count == 0 || !buffer) return;
    float peak = 0.0f;
    for (uint64_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(buffer[i]));
    // Written as a negated comparison so that a NaN peak also leaves the buffer untouched.
    // Example: a peak of 0.5 with a target of 1 gives a factor of 2.
    if (!(double(peak) > 1e-6)) return;
    const float factor = target / peak;
    for (uint64_t i = 0; i < count; ++i) buffer[i] *= factor;
}

void removeDC(float* buffer, uint64_t count) {
    if (count == 0 || !buffer) return;
    double sum = 0.0;
    // Summing in double keeps the mean accurate over long buffers.
    for (uint64_t i = 0; i < count; ++i) sum += buffer[i];
    const float mean = float(sum / double(count));
    for (uint64_t i = 0; i < count; ++i) buffer[i] -= mean;
}

float getMaxPeak(const float* buffer, uint32_t count) {
    float peak = 0.0f;
    for (uint32_t i = 0; buffer && i < count; ++i) peak = std::max(peak, std::fabs(buffer[i]));
    return peak;
}

float getIntegralAlignedBuffer(const float* buffer, uint32_t count) {
    if (!buffer) return 0.0f;
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j) lane[j] += std::fabs(buffer[i + j]);
    float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; i < count; ++i) sum += std::fabs(buffer[i]);
    return sum;
}

void getBlockedIntegral(const float* source, int32_t count, float* destination, int32_t blockSize) {
    if (!source || !destination || blockSize < 1 || count < 1) return;
    // Example: count 10 with blockSize 4 writes 2 sums, and samples 8 and 9 are left out.
    for (int32_t block = 0; block < count / blockSize; ++block) {
        float sum = 0.0f;
        for (int32_t k = 0; k < blockSize; ++k) sum += std::fabs(source[block * blockSize + k]);
        destination[block] = sum;
    }
}

float compareBuffer(const float* buffer, uint32_t count, float) {
    if (!buffer || count == 0) return 0.0f;
    // The buffer must hold 2 × count samples.
    return sumOfDifferences(buffer, buffer + count, count) / float(count);
}

int32_t getRepeatposition(const float* buffer, float* work, int32_t lowestLag, int32_t lagLimit) {
    if (!buffer || !work || lagLimit < 1) return -1;
    // Lags that are skipped or below lowestLag keep a score of 0 in work.
    std::fill(work, work + lagLimit, 0.0f);
    lowestLag = std::max(lowestLag, 0);
    if (lowestLag >= lagLimit) return -1;
    int32_t best = -1;
    float bestSum = kNoMatch;
    // With lowestLag 0, lag 0 matches itself with a sum of 0 and always wins, so a useful search
    // starts above 0.
    for (int32_t lag = lowestLag; lag < lagLimit; ++lag) {
        // Only lags that start close to the buffer's start are candidates.
        if (std::fabs(buffer[0] - buffer[lag]) > 0.1f) continue;
        // The shifted copy reads up to index lag + lagLimit − 1, which is why the buffer needs 2 ×
        // limit − 1 samples.
        work[lag] = sumOfDifferences(buffer, buffer + lag, lagLimit);
        if (work[lag] < bestSum) bestSum = work[lag], best = lag;
    }
    return best;
}

int32_t getRepeatpositionFast(const float* buffer, float* work, int32_t lowestLag, int32_t lagLimit) {
    if (!buffer || !work || lagLimit < 1) return -1;
    std::fill(work, work + lagLimit, 0.0f);
    lowestLag = std::max(lowestLag, 0);
    int32_t coarse = -1;
    float coarseSum = kNoMatch;
    for (int32_t lag = lowestLag; lag < lagLimit; lag += 2) {
        float sum = 0.0f;
        // Cutting the sum off once it passes 200 makes bad lags cheap. The cut-off sum is still
        // stored and compared.
        for (int32_t k = 0; k < lagLimit && sum <= 200.0f; k += 2)
            sum += std::fabs(buffer[k] - buffer[lag + k]);
        work[lag] = sum;
        if (sum < coarseSum) coarseSum = sum, coarse = lag;
    }
    // No lag is in range, or no sum compared below kNoMatch.
    if (coarse < 0) return -1;
    const int32_t from = std::max(coarse - 3, lowestLag);
    // The window is exclusive at the top. Example: a coarse lag of 40 refines lags 37 to 42.
    const int32_t to = std::min(coarse + 3, lagLimit);
    int32_t best = -1;
    float bestSum = kNoMatch;
    for (int32_t lag = from; lag < to; ++lag) {
        work[lag] = sumOfDifferences(buffer, buffer + lag, lagLimit);
        if (work[lag] < bestSum) bestSum = work[lag], best = lag;
    }
    return best >= 0 ? best : coarse;
}

uint32_t getRepeatPositionSSE(const float* buffer, uint32_t lowestLag, uint32_t lagLimit) {
    if (!buffer || lowestLag >= lagLimit) return 0;
    uint32_t best = 0;
    float bestSum = kNoMatch;
    for (uint32_t lag = lowestLag; lag < lagLimit; ++lag) {
        if (buffer[0] - buffer[lag] > 0.05f) continue;
        const float sum = sumOfDifferences(buffer, buffer + lag, lagLimit);
        if (sum < bestSum) bestSum = sum, best = lag;
    }
    return best;
}

bool doWaveTableCatch(const float* buffer, uint64_t count, QxWaveCycleList& cycles) {
    if (count == 0 || !buffer) return true;
    // Changes of sign: i with buffer[i - 1] × buffer[i] < 0 (a zero sample is no change).
    uint64_t start = 0;
    bool haveStart = false;
    for (uint64_t j = 1; j < count; ++j) {
        // A product that is zero or NaN does not count as a change of sign.
        if (!(buffer[j - 1] * buffer[j] < 0.0f)) continue;
        // A stretch shorter than 5 samples is dropped, but its end still becomes the next start.
        // Example: changes of sign at 10 and 13 give a length of 3, nothing is captured, and start
        // becomes 13. Samples before the first change and after the last one are never captured.
        if (haveStart && j - start >= 5) {
            const uint64_t length = j - start;
            auto* cycle = new QxWaveCycle();
            cycle->length = int32_t(length);
            cycle->samples = new float[length + 1];
            float sum = 0.0f;
            for (uint64_t k = 0; k < length; ++k) {
                cycle->samples[k] = buffer[start + k];
                sum += std::fabs(buffer[start + k]);
            }
            cycle->samples[length] = buffer[j - 1];
            cycle->level = sum / float(length);
            // buffer[j] has the opposite sign to the stretch's last sample, so a stretch ending
            // positive gets −1.
            cycle->sign = buffer[j] > 0.0f ? 1.0f : -1.0f;
            cycles.push_back(cycle);
        }
        start = j;
        haveStart = true;
    }
    return true;
}

namespace qxsamplers {

uint64_t condenseSilence(const float* in, uint64_t count, float* out) {
    uint64_t written = 0, run = 0, runStart = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const float x = in[i];
        if (std::fabs(double(x)) < kPitchedSilence) {
            // runStart is where this run began in out, not in the input.
            if (run == 0) runStart = written;
            if (++run >= uint64_t(kPitchedSilentRun)) {
                // From the run's 200th sample on, one place holds its latest sample.
                out[runStart] = x;
                written = runStart + 1;
                continue;
            }
        } else {
            run = 0;
        }
        // The first 199 silent samples of a run are written normally; a run shorter than 200
        // therefore stays whole. Example: 250 silent samples leave 1 output sample, 150 leave 150.
        out[written++] = x;
    }
    return written;
}

QxWaveCycle* makePitchedCycle(const float* source, int32_t period) {
    auto* cycle = new QxWaveCycle();
    cycle->level = 1.0f;
    cycle->sign = 1.0f;
    cycle->length = period;
    cycle->samples = new float[size_t(period) + 1];
    std::copy(source, source + period, cycle->samples);
    // The period must be at least 1, and source must hold period samples. The caller owns the
    // returned cycle.
    cycle->samples[period] = source[period - 1];
    return cycle;
}

} // namespace qxsamplers
