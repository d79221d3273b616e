#pragma once
#include <algorithm>
#include <cstdint>

// The silence test of an effect that rings on after its zone: both channels' magnitudes are summed
// over windows of the stream, and the effect may sleep once its tail has stayed below the level in
// every window for the idle timeout, counted in whole windows.
struct T2SilenceTest {
    int32_t idleTimeout = 44100;
    int32_t silenceCount = 0;
    float silenceLevel = 0.001f;
    bool idle = false;
    // The window so far: its samples and their magnitudes.
    double quietSumLeft = 0.0, quietSumRight = 0.0;
    int32_t quietSamples = 0;

    // Ends the window (a full one holds `window` samples); true when the tail has now been quiet for
    // the timeout. A sum that is no number is not quiet.
    bool endQuietWindow(int32_t window) {
        const double quiet = static_cast<double>(quietSamples) * silenceLevel;
        if (quiet >= quietSumLeft && quiet >= quietSumRight) {
            silenceCount =
                static_cast<int32_t>(std::min<int64_t>(int64_t{silenceCount} + quietSamples, INT32_MAX));
            if (silenceCount >= idleTimeout - idleTimeout % window) idle = true;
        } else {
            silenceCount = 0;
            idle = false;
        }
        quietSumLeft = quietSumRight = 0.0;
        quietSamples = 0;
        return idle;
    }
};
