/*
 * Pins the behaviour of the free sample helpers: the output length for a pair of rates, a linear
 * rate converter that leaves its output untouched when no conversion is due, a clipper held at
 * ±0.999, and a shaping curve. On SSE builds it also checks that a QxDenormals guard sets
 * flush-to-zero and denormals-are-zero in the MXCSR for its scope. On leaving, the guard must put
 * back the exact word it found, and nested guards must do the same. Each test stands alone and
 * shares no state.
 */
#include "QxDenormals.h"
#include "QxSampleHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(SampleHelpers, ConvertSize) {
    // The first rate is the source and the second the target, so the length is count × to / from.
    // A zero source rate gives 0, not a division result.
    EXPECT_EQ(getconvertsize(0.0f, 44100.0f, 100), 0);
    EXPECT_EQ(getconvertsize(44100.0f, 22050.0f, 4), 2);
    EXPECT_EQ(getconvertsize(44100.0f, 48000.0f, 441), 480);
    EXPECT_EQ(getconvertsize(48000.0f, 44100.0f, 1000), 918); // 918.75 truncated
    // 100 × 1e30 / 1 would be 1e32 samples, so the answer is 0. A NaN rate also gives 0.
    EXPECT_EQ(getconvertsize(1.0f, 1e30f, 100), 0);           // no int32 length
    EXPECT_EQ(getconvertsize(std::numeric_limits<float>::quiet_NaN(), 1.0f, 100), 0);
}

TEST(SampleHelpers, RateConverterInterpolatesLinearly) {
    const float in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float out[8] = {-9, -9, -9, -9, -9, -9, -9, -9};
    // Halving 4 inputs gives 2 outputs, taken at input positions 0 and 2. out[2] keeps its -9
    // marker, so nothing past the computed length is written.
    EXPECT_TRUE(samplerateconverter(44100.0f, 22050.0f, in, out, 4));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], -9.0f);

    // Doubling: halves interpolate; the last one leans toward in[0] as it always has.
    EXPECT_TRUE(samplerateconverter(22050.0f, 44100.0f, in, out, 4));
    // Ratio 2 gives 8 outputs at input positions 0, 0.5, …, 3.5. The last one blends in[3] = 4
    // with in[0] = 1, giving (4 + 1) / 2 = 2.5, so the interpolation wraps to the start instead of
    // holding the final sample.
    const float expected[8] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 2.5f};
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(out[k], expected[k]) << k;
}

TEST(SampleHelpers, RateConverterWritesNothingWithoutAConversion) {
    const float in[4] = {1, 2, 3, 4};
    float out[4] = {-9, -9, -9, -9};
    EXPECT_TRUE(samplerateconverter(44100.0f, 44100.0f, in, out, 4));
    EXPECT_TRUE(samplerateconverter(0.0f, 44100.0f, in, out, 4));
    // 4 × 1 / 44100 truncates to 0 outputs. Every case here still returns true, so true means no
    // error, not that samples were written.
    EXPECT_TRUE(samplerateconverter(44100.0f, 1.0f, in, out, 4)); // fewer than one output
    EXPECT_TRUE(samplerateconverter(44100.0f, 22050.0f, in, out, 0));
    for (float v : out) EXPECT_EQ(v, -9.0f);
}

TEST(SampleHelpers, ClipBufferLimitsToJustBelowUnity) {
    std::vector<float> v = {-2.0f, -0.999f, -0.5f, 0.0f, 0.9989f, 1.0f, 5.0f};
    clipBuffer(v.data(), static_cast<uint32_t>(v.size()));
    // Both bounds sit at ±0.999. Values inside, such as 0.9989, pass bit for bit; anything at or
    // beyond a bound, exactly 1.0 included, becomes that bound.
    const std::vector<float> expected = {-0.999f, -0.999f, -0.5f, 0.0f, 0.9989f, 0.999f, 0.999f};
    EXPECT_EQ(v, expected);
}

TEST(SampleHelpers, ShapedCurveAndItsJump) {
    struct {
        float x, y;
    } cases[] = {{0.0f, 1.0f},   {2.0f, 0.0f},    {-2.0f, 2.0f},   {10.0f, -24.0f},
                 {10.5f, 15.0f}, {-10.0f, 26.0f}, {-10.5f, -15.0f}};
    // On either side of |x| = 10 the curve changes sign and size: -24 at 10 but 15 at 10.5, and 26
    // at -10 but -15 at -10.5.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(processShaped(c.x), c.y) << c.x;
}

#if defined(QX_DENORMALS_SSE)
TEST(DenormalGuard, FlushesInsideAndRestoresTheCallersControlWord) {
    // The word is read first so the test can demand the very same word afterwards, not just that
    // the two flags are clear.
    const unsigned int before = _mm_getcsr();
    // volatile stops the compiler from folding the product at compile time, where the MXCSR flags
    // would not apply.
    volatile float tiny = std::numeric_limits<float>::min();
    {
        QxDenormals guard;
        const unsigned int inside = _mm_getcsr();
        EXPECT_NE(inside & QxDenormals::kFlushToZero, 0u);
        EXPECT_NE(inside & QxDenormals::kDenormalsAreZero, 0u);
        // Half of the smallest normal float is a denormal, so with flush-to-zero set the product
        // comes out as 0.
        volatile float r = tiny * 0.5f; // would be a denormal
        EXPECT_EQ(r, 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    volatile float r = tiny * 0.5f;
    EXPECT_GT(r, 0.0f); // the caller's environment is back: denormals again
}

TEST(DenormalGuard, NestedGuardsRestoreInOrder) {
    const unsigned int before = _mm_getcsr();
    {
        QxDenormals outer;
        { QxDenormals inner; }
        EXPECT_NE(_mm_getcsr() & QxDenormals::kFlushToZero, 0u);
    }
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif
