// Vinyl: construction (dry, recording), the wobble rate from the sync list, the depth and shape
// laws, the restart rule of "g", the delay trajectory measured on a ramp against
// depth x ((sin + 1) / 2)^shape, the one-sample minimum, the 15 ms glides and rate changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxVinyl.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

struct Vinyl : ::testing::Test {
    FxHost host;
    QxVinyl fx{14, host.info};
    FxDriver driver{fx, Path::full};
};

} // namespace

TEST_F(Vinyl, ConstructionIsDryAndRecords) {
    EXPECT_STREQ(fx.name, "vinyl");
    fxlib_test::expectParameters(fx, {"speed", "size", "slope", "g"}, {0.8499f, 1.0f, 0.9799f, 1.0f});
    EXPECT_EQ(fx.bufferLength, 8000);
    EXPECT_FLOAT_EQ(fx.depthScale, 7717.5f);
    EXPECT_FLOAT_EQ(fx.depthTarget, 7717.5f);
    EXPECT_FLOAT_EQ(fx.shapeTarget, 0.9799f * 3.5f + 0.5f);
    EXPECT_EQ(fx.restartState, 1.0f);
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    EXPECT_EQ(textOf(fx, 2, 0.3f), "todo");
    const std::vector<float> in = fxlib_test::noise(500, 1);
    std::vector<float> l = in, r = in;
    driver.run(l, r);
    EXPECT_EQ(l, in);
    EXPECT_EQ(fx.writeIndex, 500);
    EXPECT_EQ(fx.bufferLeft[499], in[499]);
    fx.setdrywet(1.0f);
    EXPECT_FLOAT_EQ(fx.wetGain, 0.99f);
}

TEST_F(Vinyl, WobbleRateAndRestartRule) {
    struct Rate {
        float value, hz;
    };
    // 1 is the list's last entry, 0 its first ("bar": 0.5 Hz at 120 BPM)
    for (const Rate& c :
         {Rate{0.0f, 0.5f}, Rate{1.0f, 44100.0f / 459.375f}, Rate{0.8499f, 44100.0f / 918.75f}}) {
        fx.setParameter(0, c.value);
        EXPECT_NEAR(fx.wobbleRate, c.hz, 1e-3f * c.hz) << c.value;
    }
    host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_NEAR(fx.wobbleRate, 44100.0f / 1837.5f, 1e-3f);

    // a rise to 0.9 or more restarts once; values below 0.9 restart when the last one was below
    // 0.9 as well
    struct Gate {
        float value;
        bool restarts;
    };
    const Gate gates[] = {{0.5f, false}, {0.5f, true},   {0.5f, true},  {1.0f, true},
                          {1.0f, false}, {0.95f, false}, {0.0f, false}, {0.3f, true}};
    for (const Gate& c : gates) {
        fx.wobblePhase = 0.6f;
        fx.setParameter(3, c.value);
        EXPECT_EQ(fx.wobblePhase == 0.25f, c.restarts) << c.value;
    }
}

// On a ramp input the output is the input one delay ago, so the delay can be read back; after a
// restart it follows depth x ((sin(2 pi phase) + 1) / 2)^shape from the peak.
TEST_F(Vinyl, DelayFollowsTheShapedSine) {
    fx.setParameter(0, 0.0f);        // 0.5 Hz
    fx.setParameter(1, 0.5f);        // depth 3858.75 samples
    fx.setParameter(2, 1.0f / 7.0f); // shape exponent 1
    fx.setdrywet(1.0f);
    std::vector<float> l(20000, 0.0f), r = l;
    driver.run(l, r);
    ASSERT_NEAR(fx.depth, 3858.75f, 0.1f); // float steps may stop a little short
    ASSERT_NEAR(fx.shape, 1.0f, 1e-6f);
    fx.setParameter(3, 0.5f);
    fx.setParameter(3, 0.5f); // restart at the peak
    const int n = 40000;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i) in[i] = 0.1f + static_cast<float>(i) * 2e-5f;
    l = r = in;
    driver.run(l, r);
    for (int i = 8000; i < n; i += 1237) {
        const float delayed = (l[i] - 0.01f * in[i]) / 0.99f;
        const float measured = (in[i] - delayed) / 2e-5f;
        const double phase = 0.25 + (i + 1) * 0.5 / 44100.0;
        const double expected = fx.depth * (std::sin(2 * M_PI * phase) * 0.5 + 0.5);
        // the phase accumulates in float: a few samples of drift over the cycle
        EXPECT_NEAR(measured, std::max(expected, 1.0), 8.0) << i;
    }
}

TEST_F(Vinyl, SizeZeroDelaysByOneSample) {
    fx.setParameter(1, 0.0f);
    fx.setdrywet(1.0f);
    std::vector<float> l(4000, 0.0f), r = l;
    driver.run(l, r);
    const std::vector<float> in = fxlib_test::noise(2000, 3);
    l = r = in;
    driver.run(l, r);
    for (int i = 1; i < 2000; i += 7) EXPECT_NEAR(l[i], 0.01f * in[i] + 0.99f * in[i - 1], 1e-6f) << i;
}

TEST_F(Vinyl, GlidesTake15Milliseconds) {
    fx.setdrywet(1.0f);
    for (int i = 0; i < 4; ++i) fx.clock(); // from 0 up to the construction's depth
    ASSERT_EQ(fx.depthGlide.value, 7717.5f);
    fx.setParameter(1, 0.0f);
    // 0.2205 clocks per ms: a glide of trunc(3.3) = 3 clocks
    fx.clock();
    EXPECT_FLOAT_EQ(fx.depthGlide.value, 7717.5f * 2.0f / 3.0f);
    fx.clock();
    fx.clock();
    EXPECT_EQ(fx.depthGlide.value, 0.0f);
    // the shape follows its glide value per sample, and a falling shape is snapped only when close
    fx.setParameter(2, 0.0f);
    for (int i = 0; i < 10; ++i) {
        std::vector<float> l(200, 0.0f), r = l;
        fx.blockprocess(l.data(), r.data(), 200);
        fx.clock();
    }
    EXPECT_NEAR(fx.shape, 0.5f, 1e-5f);
}

TEST_F(Vinyl, RateChangeResizesAndClears) {
    fx.bufferLeft[3] = 1.0f;
    host.info.setSampleRate(96000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.bufferLength, 17414);
    EXPECT_FLOAT_EQ(fx.depthScale, 16800.0f);
    EXPECT_FLOAT_EQ(fx.depthTarget, 7717.5f); // until "size" is set again
    EXPECT_EQ(fx.bufferLeft[3], 0.0f);
    fx.setParameter(1, fx.values[1]);
    EXPECT_FLOAT_EQ(fx.depthTarget, 16800.0f);
}
