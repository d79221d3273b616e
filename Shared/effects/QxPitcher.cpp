/*
 * Shifts pitch by reading a 1024-sample ring through two taps one window apart. The taps' phase
 * drifts by speed each sample, so they move 1 + speed times as fast as the writer. reset rewinds
 * the writer to 512 and the phase to 0, and setParameter turns "Pitch" into speed. blockprocess
 * does all the work and keeps phase and writePos from one block to the next.
 */
#include "QxPitcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace {
float safeSqrt(float x) {
    // Gives zero for negatives, denormals and NaN.
    return std::fabs(x) < FLT_MIN || !(x > 0.0f) ? 0.0f : std::sqrt(x);
}
} // namespace

QxPitcher::QxPitcher(int effectId, QxSystemInfo& info) : QxEffect(effectId, kNumParameters, info) {
    setParameterName(0, "Pitch");
    reset();
    resetRegions.add(memoryManager, ringLeft, sizeof ringLeft);
    resetRegions.add(memoryManager, ringRight, sizeof ringRight);
}

void QxPitcher::reset() {
    std::fill(std::begin(ringLeft), std::end(ringLeft), 0.0f);
    std::fill(std::begin(ringRight), std::end(ringRight), 0.0f);
    window = kWindow;
    phase = 0.0f;
    writePos = kWindow;
}

void QxPitcher::clock() {}

void QxPitcher::setAttribute(int, int value) {
    flag = value != 0;
}

void QxPitcher::setParameter(unsigned int index, float value) {
    QxEffect::setParameter(index, value);
    // Value 0 gives -0.5 (half speed), 0.5 gives 0 and 1 gives 1 (double speed). Value 0.75 gives
    // 0.5, so the taps move 1.5 samples per sample.
    if (index == 0) speed = value > 0.5f ? 2.0f * value - 1.0f : value - 0.5f;
}

void QxPitcher::blockprocess(float* left, float* right, int samples) {
    const float w = static_cast<float>(window);
    const float invW = 1.0f / w;
    const float g = wetGain, d = dryGain;
    for (int s = 0; s < samples; ++s) {
        float p = phase + speed;
        if (p >= w || p < 0.0f) {
            // With a 512 window, p = 512.3 becomes 0.3 and p = -0.5 becomes 511.5.
            p -= std::floor(p * invW) * w;
            // NaN, or rounding that lands on the window's end
            if (!(p >= 0.0f && p < w)) p = 0.0f;
        }
        phase = p;

        ringLeft[writePos] = left[s];
        ringRight[writePos] = right[s];
        // Slot 1024 is the guard: writing it also writes slot 0 and restarts the writer there.
        if (writePos >= kRingSize) {
            ringLeft[0] = left[s];
            ringRight[0] = right[s];
            writePos = 0;
        } else {
            ++writePos;
        }

        const int whole = static_cast<int>(p);
        const float f = p - static_cast<float>(whole);
        // By this point writePos already points past the new sample. Tap A lies window - whole
        // samples behind that, and tap B one window further back.
        const int i = whole - window + writePos;
        const int a = i & kRingMask;
        const int a1 = (i + 1) & kRingMask;
        const int b = (i - window) & kRingMask;
        const int b1 = b + 1; // up to the guard sample
        // The squares of the two weights sum to 1. As the phase crosses the window, B fades in and
        // A fades out.
        const float weightA = safeSqrt(1.0f - p * invW);
        const float weightB = safeSqrt(p * invW);
        const float tapAL = ringLeft[a] + (ringLeft[a1] - ringLeft[a]) * f;
        const float tapAR = ringRight[a] + (ringRight[a1] - ringRight[a]) * f;
        const float tapBL = ringLeft[b] + (ringLeft[b1] - ringLeft[b]) * f;
        const float tapBR = ringRight[b] + (ringRight[b1] - ringRight[b]) * f;
        left[s] = (tapBL * weightB + tapAL * weightA) * g + d * left[s];
        right[s] = (tapBR * weightB + tapAR * weightA) * g + d * right[s];
    }
}

void QxPitcher::getParameterValueString(unsigned int index, float value, char* text) {
    if (index == 0) qxFxText(text, "%2.2f", static_cast<double>(24.0f * value - 12.0f));
}

bool QxPitcher::getBipolarDisplay(unsigned int index) {
    return index == 0;
}
