#pragma once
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
};
