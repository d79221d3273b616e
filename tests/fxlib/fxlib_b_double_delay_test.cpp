// Double delay: the division table and the crossed times, the 32 ms glide in clock steps, echoes at
// whole and fractional delays with their feedback, the fades at the start and end of the mix, the
// silent state that erases the lines, "todo" texts and rate changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxDoubleDelay.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

// 110.25 BPM at 44.1 kHz: 24000 samples per beat, so most divisions are whole samples.
struct DoubleDelay : ::testing::Test {
    FxHost host{44100.0f, 110.25};
    QxDoubleDelay fx{6, host.info};
    FxDriver driver{fx, Path::full};

    // Times by division index, no width, and the mix and glides settled.
    void settle(int leftIndex, int rightIndex, float feedbackValue, float wet = 1.0f) {
        fx.setParameter(0, 1.0f - static_cast<float>(leftIndex) / 15.0f);
        fx.setParameter(1, 1.0f - static_cast<float>(rightIndex) / 15.0f);
        fx.setParameter(3, feedbackValue);
        fx.setParameter(4, 0.0f);
        fx.setdrywet(wet);
        std::vector<float> l(4000, 0.0f), r = l;
        driver.run(l, r);
    }
};

} // namespace

TEST_F(DoubleDelay, ConstructionDivisionsAndWidth) {
    EXPECT_STREQ(fx.name, "Doubledelay");
    fxlib_test::expectParameters(fx, {"Time_Left", "Time_Right", "Diff", "Feedback", "Width"},
                                 {0.7697f, 0.6498f, 1.0f, 0.64f, 1.0f});
    EXPECT_EQ(fx.syncLists, nullptr);
    EXPECT_EQ(fx.lineLength, 250000);
    EXPECT_EQ(fx.wetTarget, 0.48f);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_FLOAT_EQ(fx.leftTarget, 24000.0f / 16.0f);         // 0.7697 selects division 3
    EXPECT_FLOAT_EQ(fx.rightTarget, 24000.0f / 8.0f + 32.0f); // 0.6498 selects 5, plus the width
    EXPECT_FLOAT_EQ(fx.feedback, 0.512f);
    EXPECT_FLOAT_EQ(fx.diffusion, 0.25f);

    struct Case {
        float value;
        float samples;
    };
    const Case cases[] = {{1.0f, 24000.0f / 42.666668f}, {0.0f, 96000.0f},
                          {0.5f, 24000.0f / 2.666667f},  {1.0f / 15.0f, 24000.0f / 0.333333f},
                          {7.0f, 24000.0f / 42.666668f}, {-3.0f, 96000.0f}};
    for (const Case& c : cases) {
        fx.setParameter(0, c.value);
        EXPECT_FLOAT_EQ(fx.leftTarget, c.samples) << c.value;
    }
    fx.setParameter(1, 0.0f);
    fx.setParameter(4, 0.5f);
    EXPECT_FLOAT_EQ(fx.rightTarget, 96016.0f);
    EXPECT_FLOAT_EQ(fx.leftTarget, 96000.0f); // the width touches the right time only
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(fxlib_test::textOf(fx, i, 0.3f), "todo");
    fx.setParameter(5, 0.1f); // ignored without a notice
}

TEST_F(DoubleDelay, TimesGlideOver32Milliseconds) {
    fx.setParameter(0, 14.0f / 15.0f); // 750 samples
    // 44.1 samples per ms over 200-sample clocks: 7.056 clocks, so the eighth arrives
    fx.clock();
    EXPECT_FLOAT_EQ(fx.leftCurrent, 750.0f / 7.056f);
    EXPECT_FLOAT_EQ(fx.leftSmoothedStep, fx.leftCurrent * 0.005f);
    for (int c = 2; c <= 7; ++c) fx.clock();
    EXPECT_NE(fx.leftCurrent, 750.0f);
    fx.clock();
    EXPECT_EQ(fx.leftCurrent, 750.0f);
    // a new target during a glide restarts it from the current length
    fx.setParameter(0, 13.0f / 15.0f); // 1125 samples
    fx.clock();
    EXPECT_FLOAT_EQ(fx.leftCurrent, 750.0f + 375.0f / 7.056f);
}

// The left line is read at the right time and the right line at the left time; each echo is the
// input at the full mix (m = 0.9999) times 0.8 "Feedback" per round, one sample later per round
// (the feedback takes the previous sample's read). The right time's smoothing runs in double and
// lands exactly; the left one runs in float and may stop a hundredth of a sample short.
TEST_F(DoubleDelay, EchoesAtTheCrossedTimesWithFeedback) {
    settle(3, 1, 1.0f); // left time 1500, right time 750
    ASSERT_EQ(fx.rightSmoothed, 750.0);
    ASSERT_NEAR(fx.leftSmoothed, 1500.0f, 0.01f);
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    l[0] = 1.0f;
    r[0] = 0.5f;
    driver.run(l, r);
    const float m = 0.9999f;
    EXPECT_NEAR(l[0], 1.0f * (1.0f - m), 1e-6f);
    EXPECT_NEAR(l[750], m, 1e-6f);
    EXPECT_NEAR(l[1501], 0.8f * m, 1e-6f);
    EXPECT_NEAR(l[2252], 0.64f * m, 1e-6f);
    EXPECT_NEAR(l[749] + l[751] + l[1500] + l[1502], 0.0f, 1e-7f);
    EXPECT_NEAR(r[1499] + r[1500] + r[1501], 0.5f * m, 1e-5f);
    EXPECT_NEAR(r[3000] + r[3001] + r[3002] + r[3003], 0.5f * 0.8f * m, 1e-5f);
}

TEST_F(DoubleDelay, FractionalTimesSplitBetweenNeighbours) {
    settle(0, 3, 0.0f); // right channel reads the left time: 24000 / 42.666668 = 562.49998
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    r[0] = 1.0f;
    driver.run(l, r);
    const float f = fx.leftSmoothed - 562.0f;
    ASSERT_NEAR(f, 0.5f, 0.01f);
    EXPECT_NEAR(r[562], (1.0f - f) * 0.9999f, 1e-5f);
    EXPECT_NEAR(r[563], f * 0.9999f, 1e-5f);
}

TEST_F(DoubleDelay, SilenceErasesTheLinesAndTheInputFadesIn) {
    settle(3, 1, 0.9f);
    std::vector<float> l = fxlib_test::noise(4000, 1), r = l;
    driver.run(l, r);
    // to silence: the input fades out over the block in which the mix heads for 0
    fx.setdrywet(0.0f);
    std::vector<float> z(2000, 0.0f), zr = z;
    driver.run(z, zr);
    ASSERT_EQ(fx.mix, 0.0f);
    ASSERT_EQ(fx.mixStep, 0.0f);
    const std::vector<float> in = fxlib_test::noise(fx.lineLength + 400, 2);
    l = r = in;
    driver.run(l, r);
    EXPECT_EQ(l, in); // untouched while silent
    EXPECT_EQ(fx.lastLeft, 0.0f);
    for (int32_t i = 0; i < fx.lineLength; ++i) ASSERT_EQ(fx.leftLine[i], 0.0f) << i;
    // the fade-in: g rises by 0.005 per sample from 0 in the first block
    fx.setdrywet(1.0f);
    fx.clock();
    std::vector<float> one(200, 1.0f), oner = one;
    fx.blockprocess(one.data(), oner.data(), 200);
    const int32_t w = fx.writePosition + fx.lineLength;
    EXPECT_NEAR(fx.leftLine[(w - 200) % fx.lineLength], 0.005f, 1e-6f);
    EXPECT_NEAR(fx.leftLine[(w - 1) % fx.lineLength], 1.0f, 1e-4f);
}

TEST_F(DoubleDelay, RateChangeResizesAndClears) {
    fx.leftLine[10] = 1.0f;
    host.info.setSampleRate(48000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.lineLength, 272108);
    EXPECT_EQ(fx.leftLine[10], 0.0f);
    EXPECT_EQ(fx.rightLine.size, 272108u);
    fx.writePosition = 260000;
    host.info.setSampleRate(44100.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.lineLength, 250000);
    EXPECT_EQ(fx.writePosition, 0);
}
