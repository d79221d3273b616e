/*
 * Implements a stereo feedback comb. Each channel reads its line at a fractional delay and writes
 * back the input plus the saturated read times a negative feedback; the read alone is output. The
 * delay is sampleRate / frequency and reaches the output in two stages. First, clock moves
 * currentDelay linearly over glideSteps clocks; then it glides smoothedDelay towards it with
 * per-sample steps that blockprocess adds, and the feedback glides the same way. lineLength only
 * grows, when a lower frequency needs more than the lines hold, and setParameter divides the rate
 * last given to setSampleRate.
 */
#include "QxCombFilterZuppa.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QxFxFamily.h"

namespace {

constexpr float kSnap = 1e-7f;
constexpr float kGlideSeconds = 0.022f;
// 1471 samples at 44.1 kHz (the float just above 0.033356007, which would give 1470).
constexpr float kResetSeconds = 0.0333560109f;

} // namespace

QxCombFilterZuppa::QxCombFilterZuppa() {
    if (!leftLine.alloc(kInitialLength)) throw std::bad_alloc();
    if (!rightLine.alloc(kInitialLength)) {
        leftLine.release();
        throw std::bad_alloc();
    }
}

bool QxCombFilterZuppa::setSampleRate(float rate, float clockLength) {
    if (!(rate > 0.0f && std::isfinite(rate) && clockLength > 0.0f && std::isfinite(clockLength)))
        return false;
    sampleRate = rate;
    clockFraction = 1.0f / clockLength;
    // Clocks in 22 ms: 44.1 kHz with a clock length of 32 gives 30.3.
    glideSteps = rate * kGlideSeconds * clockFraction;
    return true;
}

float QxCombFilterZuppa::feedbackForAmount(float amount) {
    float t = amount * amount * amount * 1000.0f;
    if (!(t > 0.00001f)) t = 0.00001f; // also catches NaN
    // exp2 of exponent x log2 e equals exp(-2 pi / t). Amount 0.5 gives t = 125 and feedback
    // -0.951, and amount 1 gives -0.9937; below exp(-27.631) the result is 0.
    const float exponent = -6.2831855f / t;
    const float e = exponent < -27.631f ? 0.0f : std::exp2(exponent * 1.4426941f);
    return -e;
}

void QxCombFilterZuppa::setParameter(unsigned int index, float value) {
    if (index == 0) {
        // Frequencies below 1, and NaN, are ignored.
        if (!(value >= 1.0f)) return;
        // 441 Hz at 44.1 kHz gives a 100-sample delay.
        const float d = std::max(sampleRate / value, 1.0f);
        if (d >= static_cast<float>(lineLength) && d < 10000000.0f) {
            const auto n = static_cast<int32_t>(d);
            // A line that cannot grow keeps the old tuning rather than reading past its end.
            const auto wanted = static_cast<size_t>(n);
            if (!qxFxFitArray(leftLine, wanted) || !qxFxFitArray(rightLine, wanted)) return;
            lineLength = n;
        } else if (d >= static_cast<float>(lineLength)) {
            return;
        }
        // glideStep is subtracted once per clock, so currentDelay reaches d after glideSteps
        // clocks.
        if (d != targetDelay) {
            targetDelay = d;
            glideCountdown = glideSteps;
            glideStep = (currentDelay - d) / glideSteps;
        }
    } else if (index == 1) {
        targetFeedback = feedbackForAmount(value);
    }
}

void QxCombFilterZuppa::clock() {
    if (currentDelay != targetDelay) {
        currentDelay -= glideStep;
        glideCountdown -= 1.0f;
        if (glideCountdown <= 0.0f) {
            currentDelay = targetDelay;
            glideStep = 0.0f;
        }
    }
    qxFxClockGlide(smoothedDelay, smoothedDelayStep, currentDelay, clockFraction, kSnap);
    qxFxClockGlide(currentFeedback, feedbackStep, targetFeedback, clockFraction, kSnap);
}

void QxCombFilterZuppa::reset() {
    // At rates above about 700 kHz the cleared stretch would pass the initial line length.
    const auto cleared = std::min(static_cast<int32_t>(sampleRate * kResetSeconds), lineLength);
    // Writing resumes just after the cleared stretch, or at 0 when that stretch covers the whole
    // line.
    writePosition = cleared % lineLength;
    std::fill(leftLine.data, leftLine.data + cleared, 0.0f);
    std::fill(rightLine.data, rightLine.data + cleared, 0.0f);
    currentDelay = targetDelay;
    smoothedDelay = targetDelay;
    currentFeedback = targetFeedback;
    smoothedDelayStep = 0.0f;
    feedbackStep = 0.0f;
}

float QxCombFilterZuppa::saturate(float y) {
    constexpr float k = 0.501187f;
    // Unchanged within +-0.501187. Beyond that, the excess passes at slope 0.2512 plus a curve
    // whose input is capped at 0.997626, so 1 gives 0.9066.
    if (y > k) {
        const float u = y - k;
        const float c = std::min(u, 0.997626f);
        return k + 0.2512f * u + 0.7488f * c * (1.0f - 0.5011898f * c);
    }
    if (y < -k) {
        const float u = y + k;
        const float c = std::max(u, -0.997626f);
        return -k + 0.2512f * u + 0.7488f * c * (1.0f - 0.5011898f * std::fabs(c));
    }
    return y;
}

void QxCombFilterZuppa::blockprocess(float* left, float* right, int count) {
    if (count < 1) return;
    float* lineL = leftLine.data;
    float* lineR = rightLine.data;
    const int32_t length = lineLength;
    const auto lengthF = static_cast<float>(length);
    float delay = smoothedDelay;
    float feedback = currentFeedback;
    int32_t w = writePosition;
    for (int i = 0; i < count; ++i) {
        const float xl = left[i];
        const float xr = right[i];
        delay += smoothedDelayStep;
        feedback += feedbackStep;
        // Only an owner that clocks less often than it promised can carry the delay outside the
        // line; keep the read inside it then.
        float d = delay;
        if (d > lengthF + 1.0f) d = lengthF;
        if (d < 0.0f) d = 0.0f;
        const auto whole = static_cast<int32_t>(d);
        const float fraction = d - static_cast<float>(whole);
        // With the whole part capped at the line length, r lands on the slot about to be written.
        int32_t r = w - std::min(whole, length);
        if (r < 0) r += length;
        const int32_t r1 = r == 0 ? length - 1 : r - 1;
        // Interpolates from r towards the older slot r1: d = 100.25 at w = 500 gives 0.75 of slot
        // 400 and 0.25 of slot 399.
        const float yl = lineL[r] + fraction * (lineL[r1] - lineL[r]);
        const float yr = lineR[r] + fraction * (lineR[r1] - lineR[r]);
        // Only the line receives the input; the output below is the delayed read alone.
        lineL[w] = xl + feedback * saturate(yl);
        lineR[w] = xr + feedback * saturate(yr);
        if (++w >= length) w = 0;
        left[i] = yl;
        right[i] = yr;
    }
    smoothedDelay = delay;
    currentFeedback = feedback;
    writePosition = w;
}
