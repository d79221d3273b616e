#pragma once
#include <cmath>
#include <cstdint>

// One grain voice: reads the effect's circular record buffers from its own position at its own
// speed and shapes the grain with the envelope the effect selects. Audio thread; no allocation.
class QxGrain {
public:
    static constexpr int kNumShapes = 7;
    // The "Square" shape's fades last this many samples at every rate.
    static constexpr int kSquareRamp = 200;

    // Renders the voice into left and right (replacing their contents) and returns the number of
    // valid samples: n while the grain lasts, or remaining - 1 when it ends inside the piece (the
    // voice then turns idle and its last rendered sample does not count).
    int blockProcess(float* left, float* right, int n);
    // The same, but adds the valid samples to left and right and leaves the rest as they are.
    int blockAdd(float* left, float* right, int n);

    // Envelope of a shape at the grain's fall x = remaining / grain length (1 at the start, 0 at
    // the end); r is the remaining count, g the grain length (for the "Square" shape).
    static float envelope(uint32_t shape, float x, int64_t r, int64_t g);

    const uint32_t* shape = nullptr;
    float* sourceLeft = nullptr;
    float* sourceRight = nullptr;
    uint32_t sourceLength = 0;
    int32_t grainLength = 0;
    double readPosition = 0.0;
    double speed = 1.0;
    uint32_t remaining = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool active = false;

private:
    // False, and the voice idle, when there is nothing to render.
    bool ready();
};

inline float QxGrain::envelope(uint32_t shape, float x, int64_t r, int64_t g) {
    switch (shape) {
    case 0: { // parabolic sine bell
        // truncation towards zero, as std::trunc, without a library call
        const float y = x + 0.25f - static_cast<float>(static_cast<int32_t>(x + 0.75f));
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
