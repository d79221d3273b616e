#pragma once
#include <algorithm>
#include <cmath>

// Crossfade from the last output sample into a new block, started when playback jumps (a restart
// without a hard start). Its length follows the size of the jump: a full-scale jump fades over
// about 1 ms (at most 2 ms), a jump below 2 / samplesPerMs over two samples.
// Shared by the loopers, Grain, Vinyl and Spectrum. Audio thread; no allocation.
class T2Declick {
public:
    // Any thread that sets the rate up; sr > 0.
    void setSampleRate(float sampleRate) {
        samplesPerMs = sampleRate * 0.001f;
        increment = samplesPerMs > 0.0f ? 1.0f / samplesPerMs : 0.5f;
    }

    // The next processed block fades in from lastLeft/lastRight.
    void start() { position = 0.0f; }
    // Ends a pending or running fade; the next block becomes the new last output.
    void cancel() { position = 1.0f; }
    bool isRunning() const { return position < 1.0f; }

    // Applies the fade in place to n samples and keeps the last output samples once no fade runs.
    void process(float* left, float* right, int n) {
        if (n <= 0) return;
        if (position < 1.0f) {
            if (position == 0.0f) {
                const float jump =
                    std::max(std::fabs(left[0] - lastLeft), std::fabs(right[0] - lastRight)) * samplesPerMs;
                increment = jump >= 2.0f ? 1.0f / std::min(2.0f * samplesPerMs, jump) : 0.5f;
                position = increment;
            }
            for (int i = 0; i < n && position < 1.0f; ++i) {
                left[i] = lastLeft + (left[i] - lastLeft) * position;
                right[i] = lastRight + (right[i] - lastRight) * position;
                position += increment;
            }
        }
        // While a fade still runs across blocks it keeps fading from the same start.
        if (position >= 1.0f) {
            lastLeft = left[n - 1];
            lastRight = right[n - 1];
        }
    }

    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float position = 1.0f; // 0 starts a fade, 1 or more: none running
    float increment = 0.5f;
    float samplesPerMs = 44.1f;
};
