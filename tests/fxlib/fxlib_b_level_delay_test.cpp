// Level delay: construction (idle), the division table and the right line's offset, echoes with
// feedback and diffusion through the saturation, the time glide on a tempo change, the level
// ramps, and the idle state that clears the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxLevelDelay.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

// 110.25 BPM: 24000 samples per beat.
struct LevelDelay : ::testing::Test {
    FxHost host{44100.0f, 110.25};
    QxLevelDelay fx{13, host.info};
    FxDriver driver{fx, Path::full};

    // Wet only, times set and jumped to, levels settled.
    void settle(int division, float widthValue, float feedbackValue, float diffValue) {
        fx.setParameter(0, 1.0f - static_cast<float>(division) / 15.0f);
        fx.setParameter(3, widthValue);
        fx.setParameter(2, feedbackValue);
        fx.setParameter(1, diffValue);
        fx.setParameter(4, 0.0f);
        fx.setdrywet(1.0f);
        fx.onSRATEChange();
        fx.wetLevel = 1.0f;
        fx.dryLevel = 0.0f;
    }
};

} // namespace

TEST_F(LevelDelay, ConstructionIsIdle) {
    EXPECT_STREQ(fx.name, "Ansodelay");
    fxlib_test::expectParameters(fx, {"Time_Le", "diff", "Feedbac", "width", "dry"},
                                 {0.0f, 0.2699f, 0.1499f, 0.7198f, 0.0f});
    EXPECT_EQ(fx.syncLists, nullptr);
    EXPECT_EQ(fx.bufferLength, 96065);
    EXPECT_EQ(fx.leftLine.capacity, 144000u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_FLOAT_EQ(fx.leftTarget, 96000.0f);
    EXPECT_FLOAT_EQ(fx.rightTarget, 96000.0f + 64.0f * 0.7198f);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(fxlib_test::textOf(fx, i, 0.2f), "todo");
    // idle for the first interval; then the applied "dry" 0 ramps the input out (wet is still 0)
    const std::vector<float> in = fxlib_test::noise(1000, 1);
    std::vector<float> l = in, r = in;
    driver.run(l, r);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 200, l.begin()));
    EXPECT_NEAR(l[300], in[300] * (1.0f - 101 * 0.005f), 1e-5f);
    EXPECT_EQ(l[999], 0.0f);
}

TEST_F(LevelDelay, DivisionsAndOffset) {
    struct Case {
        float time, width, left, right;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 96000.0f, 96064.0f},
        {1.0f, 1.0f, 24000.0f / 42.666668f, 24000.0f / 42.666668f + 0.1f * 64.0f},
        {0.0f, 0.0f, 96000.0f, 96000.0f},
        {14.0f / 15.0f, 0.5f, 750.0f, 750.0f + (1.0f - 0.9f * 14.0f / 15.0f) * 32.0f},
    };
    for (const Case& c : cases) {
        fx.setParameter(3, c.width);
        fx.setParameter(0, c.time);
        EXPECT_FLOAT_EQ(fx.leftTarget, c.left) << c.time << " " << c.width;
        EXPECT_FLOAT_EQ(fx.rightTarget, c.right) << c.time << " " << c.width;
    }
    EXPECT_FLOAT_EQ(fx.feedbackGain, 0.1499f * 0.79f);
    EXPECT_FLOAT_EQ(fx.diffusionGain, 0.2699f * 0.19f);
}

// Each line input passes the saturation s (1 - |s| / 4); feedback takes the previous sample's read,
// so the n-th echo comes n - 1 samples late.
TEST_F(LevelDelay, EchoesThroughTheSaturation) {
    settle(3, 0.0f, 1.0f, 0.0f); // 1500 samples both, feedback 0.79
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    l[0] = 1.0f;
    driver.run(l, r);
    const float first = QxLevelDelay::saturate(1.0f);
    EXPECT_FLOAT_EQ(l[1500], first);
    EXPECT_FLOAT_EQ(l[3001], QxLevelDelay::saturate(0.79f * first));
    EXPECT_EQ(l[1499] + l[1501] + l[3000], 0.0f);
    EXPECT_EQ(r[1500], 0.0f);
    EXPECT_EQ(QxLevelDelay::saturate(2.0f), 1.0f);
    // diffusion: the left echo reaches the right line one sample later
    settle(3, 0.0f, 0.0f, 1.0f);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    l[0] = 1.0f;
    driver.run(l, r);
    EXPECT_FLOAT_EQ(r[3001], QxLevelDelay::saturate(0.19f * first));
}

TEST_F(LevelDelay, TempoChangeGlidesOver32Milliseconds) {
    settle(3, 0.0f, 0.0f, 0.0f);
    host.info.setBPM(220.5); // 12000 samples per beat
    fx.onBPMChange();
    EXPECT_EQ(fx.bufferLength, 48065);
    EXPECT_FLOAT_EQ(fx.leftTarget, 750.0f);
    std::vector<float> z(200, 0.0f), zr = z;
    fx.clock();
    EXPECT_FLOAT_EQ(fx.leftGlide.value, 1500.0f - 750.0f / 7.056f);
    for (int c = 0; c < 7; ++c) {
        fx.blockprocess(z.data(), zr.data(), 200);
        fx.clock();
    }
    EXPECT_EQ(fx.leftGlide.value, 750.0f);
    for (int c = 0; c < 2; ++c) {
        fx.blockprocess(z.data(), zr.data(), 200);
        fx.clock();
    }
    EXPECT_NEAR(fx.leftGlide.delay, 750.0f, 0.01f);
    // a longer delay than the shorter line (while the glide runs) reads inside the line
    host.info.setBPM(110.25);
    fx.setParameter(0, 0.0f);
    fx.onSRATEChange(); // 96000 samples
    host.info.setBPM(441.0);
    fx.onBPMChange(); // 24065 samples, delay still 96000
    std::vector<float> l = fxlib_test::noise(3000, 4), r = l;
    driver.run(l, r);
    EXPECT_EQ(fxlib_test::firstBad(l, 4.0f), -1);
}

TEST_F(LevelDelay, LevelsRampAndIdleClearsTheLines) {
    fx.setdrywet(1.0f);
    std::vector<float> l(200, 0.0f), r = l;
    driver.run(l, r);
    EXPECT_FLOAT_EQ(fx.wetStep, 0.005f);
    EXPECT_FLOAT_EQ(fx.dryStep, -0.005f);
    driver.run(l, r);
    driver.run(l, r);
    EXPECT_EQ(fx.wetLevel, 1.0f);
    EXPECT_EQ(fx.dryLevel, 0.0f);
    l = fxlib_test::noise(5000, 2);
    r = l;
    driver.run(l, r);
    // back to idle: wet 0, dry 1
    fx.setdrywet(0.0f);
    fx.setParameter(4, 1.0f);
    l.assign(600, 0.0f);
    r = l;
    driver.run(l, r);
    ASSERT_EQ(fx.wetLevel, 0.0f);
    ASSERT_EQ(fx.dryLevel, 1.0f);
    const std::vector<float> in = fxlib_test::noise(static_cast<size_t>(fx.bufferLength), 3);
    l = r = in;
    driver.run(l, r);
    EXPECT_EQ(l, in);
    for (int32_t i = 0; i < fx.bufferLength; ++i) ASSERT_EQ(fx.leftLine[i], 0.0f) << i;
}
