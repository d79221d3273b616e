// Tape finger: construction (running, but silent until a dry/wet value arrives), the curve and
// time laws, triggers and the retrigger crossfade, the stop itself (a linear stop plays back half
// its length; the speed-following level), the state after the stop, and buffer sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxTapeFingerX.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

struct TapeFinger : ::testing::Test {
    FxHost host; // 120 BPM: "bar" is 2000 ms, 441 ticks of 200 samples
    QxTapeFingerX fx{8, host.info};
    FxDriver driver{fx, Path::full};

    std::vector<float> feed(const std::vector<float>& in) { return driver.runBoth(in); }
};

} // namespace

TEST_F(TapeFinger, ConstructionRunsSilently) {
    EXPECT_STREQ(fx.name, "Tapefinger");
    EXPECT_STREQ(fx.getParameterName(0), "Time");
    EXPECT_STREQ(fx.getParameterName(1), "Slope");
    EXPECT_STREQ(fx.getParameterName(2), "no name set");
    const float defaults[] = {0.0f, 0.5f, 0.5f};
    const float values[] = {0.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fx.getDefaultValue(i), defaults[i]);
        EXPECT_EQ(fx.values[i], values[i]);
    }
    EXPECT_EQ(fx.bufferLeft.size, 940801u);
    EXPECT_EQ(host.memory.getNumEntries(), 0u);
    EXPECT_TRUE(fx.running);
    EXPECT_EQ(fx.dryGain, 1.0f);
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    const std::vector<float> in = fxlib_test::noise(2000, 1);
    EXPECT_EQ(feed(in), in);
    EXPECT_EQ(fx.writeIndex, 0u); // nothing recorded
}

TEST_F(TapeFinger, CurveAndTimeLaws) {
    struct Slope {
        float value, exponent;
    };
    for (const Slope& c :
         {Slope{0.0f, 0.3f}, Slope{0.5f, 0.9996f}, Slope{0.51f, 1.76480f}, Slope{1.0f, 2.5f}}) {
        fx.setParameter(1, c.value);
        EXPECT_NEAR(fx.curveExponent, c.exponent, 1e-4f) << c.value;
    }
    // one mapping for text, menu and length: 1 is the list's first entry, 0 its last
    fx.setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(fx.stopTime, 2000.0f);
    EXPECT_FLOAT_EQ(fx.stopTicks, 441.0f);
    fx.setParameter(0, 0.0f);
    EXPECT_FLOAT_EQ(fx.stopTime, 459.375f / 44.1f);
    fxlib_test::expectTexts(fx, {{0, 0.0f, "1/128T"},
                                 {0, 1.0f, "bar"},
                                 {1, 0.0f, "-100 %"},
                                 {1, 0.6f, "20.0 %"},
                                 {1, 1.0f, "100 %"},
                                 {2, 1.0f, "<none>"}});
    std::vector<std::string> menu;
    fx.fillParamMenu(0, menu);
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(menu.front(), "1/128T");
    EXPECT_EQ(fx.getNumSteps(0, 0), 16.0f);
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_FALSE(fx.getBipolarDisplay(0));
    fx.setParameter(3, 1.0f); // beyond the count: nothing stored
    EXPECT_EQ(fx.getAttribute(0), 0);
    fx.setAttribute(0, 5);
    EXPECT_EQ(fx.getAttribute(0), 1);
    EXPECT_EQ(fx.getAttribute(1), -1);
}

TEST_F(TapeFinger, TriggersAndTheRetriggerCrossfade) {
    fx.setParameter(2, 1.0f); // running already: a crossfade from the held output
    EXPECT_EQ(fx.fadeLevel, 1.0f);
    EXPECT_FLOAT_EQ(fx.fadeStep, -0.25f * 0.005f);
    fx.fadeLevel = 0.0f;
    fx.setParameter(2, 1.0f); // the same value: nothing
    EXPECT_EQ(fx.fadeLevel, 0.0f);
    fx.setParameter(2, 0.0f);
    EXPECT_FALSE(fx.running);
    fx.heldL = 0.3f;
    fx.setParameter(2, 1.0f); // after a stop: from silence, no crossfade
    EXPECT_EQ(fx.fadeLevel, 0.0f);
    EXPECT_EQ(fx.heldL, 0.0f);
    EXPECT_TRUE(fx.running);
}

// With "Slope" 0.5 the speed falls nearly linearly from 1 to 0 over the stop, so a stop of S samples
// plays back about S / 2 samples of the recording; the level follows the speed in its last third.
TEST_F(TapeFinger, ALinearStopPlaysBackHalfItsLength) {
    fx.setParameter(0, 1.0f); // 441 ticks
    fx.setdrywet(1.0f);
    fx.setParameter(2, 0.0f);
    fx.setParameter(2, 1.0f);
    std::vector<float> out;
    float speedAtHalf = 0.0f, speedAt80 = 0.0f;
    for (int tick = 0; tick < 460; ++tick) {
        const std::vector<float> piece = feed(std::vector<float>(200, 0.5f));
        out.insert(out.end(), piece.begin(), piece.end());
        if (tick == 220) speedAtHalf = fx.speedGain;
        if (tick == 352) speedAt80 = fx.speedGain;
    }
    EXPECT_TRUE(fx.stopped);
    EXPECT_NEAR(fx.readPosition, 44100.0f, 0.01f * 44100.0f);
    EXPECT_EQ(speedAtHalf, 1.0f);
    EXPECT_NEAR(speedAt80, 3.0f - 3.0f * std::pow(353.0f / 441.0f, 0.9996f), 0.02f);
    // the played DC comes through the low-pass at the speed-following level
    EXPECT_NEAR(out[20000], 0.5f, 1e-3f);
    EXPECT_NEAR(out[70600], 0.5f * speedAt80, 0.02f);
    // stopped, with attribute 0 clear only the dry part (1 - wet level = 0) remains
    EXPECT_EQ(out.back(), 0.0f);
    fx.setAttribute(0, 1);
    const std::vector<float> in = fxlib_test::noise(400, 3);
    EXPECT_EQ(feed(in), in);
}

TEST_F(TapeFinger, RateChangeResizesAndClears) {
    fx.bufferLeft[5] = 1.0f;
    host.info.setSampleRate(48000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.bufferLeft.size, 1024001u);
    EXPECT_EQ(fx.bufferRight.size, 1024001u);
    EXPECT_EQ(fx.bufferLeft[5], 0.0f);
    host.info.setBPM(90.0);
    fx.setParameter(0, 1.0f);
    fx.onBPMChange();
    EXPECT_EQ(fx.bufferLeft.size, 1024001u); // whatever the tempo
    EXPECT_NEAR(fx.stopTime, 4 * 60000.0f / 90.0f, 0.01f);
}
