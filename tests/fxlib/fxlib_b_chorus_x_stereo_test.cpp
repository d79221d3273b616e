// Stereo chorus X: construction in aligned memory, the rate and depth laws, the tap delays' swing,
// the full-mix DC gain of input plus two pre-emphasised taps, tap reads at whole delays, the mix
// glide, and rate changes that keep the old centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxChorusXStereo.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

struct ChorusX : ::testing::Test {
    FxHost host;
    std::unique_ptr<QxChorusXStereo> fx = std::make_unique<QxChorusXStereo>(18L, host.info);
    FxDriver driver{*fx, Path::full};
};

} // namespace

TEST_F(ChorusX, ConstructionAndLaws) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fx.get()) % 32, 0u);
    EXPECT_STREQ(fx->name, "QxChorusXStereo");
    EXPECT_STREQ(fx->getParameterName(0), "F");
    EXPECT_STREQ(fx->getParameterName(1), "depth");
    EXPECT_EQ(fx->getDefaultValue(0), 1.0f);
    EXPECT_EQ(fx->values[1], 1.0f);
    EXPECT_EQ(fx->mixTarget, 1.0f);
    EXPECT_EQ(fx->currentMix, 0.0f);
    EXPECT_FLOAT_EQ(fx->lfo1Rate, 4.16f);
    EXPECT_FLOAT_EQ(fx->lfo2Rate, 1.04f * 3.236068f);
    EXPECT_FLOAT_EQ(fx->centre1, 4.2f * 44.1f);
    EXPECT_FLOAT_EQ(fx->centre2, 1.05f * 4.76394f * 44.1f);
    EXPECT_FLOAT_EQ(fx->swing2, fx->centre2 * 0.5f);
    EXPECT_EQ(fx->ringLength, 1000);
    EXPECT_EQ(host.memory.getNumEntries(), 4u);
    EXPECT_TRUE(host.bpm.isInside(fx.get()));
    EXPECT_EQ(textOf(*fx, 0, 0.3f), "todo");
    // the mix starts at 0: the first interval passes the input
    const std::vector<float> in = fxlib_test::noise(200, 1);
    std::vector<float> l = in, r = in;
    driver.run(l, r);
    EXPECT_EQ(l, in);
}

TEST_F(ChorusX, TapsSwingAroundTheirCentres) {
    float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[4] = {};
    std::vector<float> l(200, 0.0f), r = l;
    for (int c = 0; c < 10; ++c) driver.run(l, r); // the taps glide in from 0
    for (int c = 0; c < 300; ++c) {                // more than one period of both LFOs (0.24 s and 0.30 s)
        driver.run(l, r);
        for (int t = 0; t < 4; ++t) {
            lo[t] = std::min(lo[t], fx->currentDelays[t]);
            hi[t] = std::max(hi[t], fx->currentDelays[t]);
        }
    }
    for (int t : {0, 1}) {
        EXPECT_NEAR(lo[t], 92.6f, 0.5f) << t;
        EXPECT_NEAR(hi[t], 277.8f, 0.5f) << t;
    }
    for (int t : {2, 3}) {
        EXPECT_NEAR(lo[t], 110.3f, 0.5f) << t;
        EXPECT_NEAR(hi[t], 330.9f, 0.5f) << t;
    }
}

// At full mix a steady input x comes out as 0.57735 x (1 + 2 x 1.53846 / 1.35): the input share
// plus two taps of the pre-emphasised signal, whose DC gain is 1.53846 / (1 + 0.35).
TEST_F(ChorusX, FullMixIsInputPlusTwoPreEmphasisedTaps) {
    std::vector<float> l(20000, 0.5f), r(20000, -0.25f);
    driver.run(l, r);
    const float gain = 0.57735f * (1.0f + 2.0f * 1.53846f / 1.35f);
    EXPECT_NEAR(l.back(), 0.5f * gain, 1e-4f);
    EXPECT_NEAR(r.back(), -0.25f * gain, 1e-4f);
}

TEST_F(ChorusX, TapsReadWholeDelaysBack) {
    fx->currentMix = 1.0f;
    const float delays[4] = {10.0f, 20.0f, 0.0f, 7.5f};
    std::copy(delays, delays + 4, fx->currentDelays);
    std::fill(fx->delaySteps, fx->delaySteps + 4, 0.0f);
    std::vector<float> l(40, 0.0f), r(40, 0.0f);
    l[0] = r[0] = 1.0f;
    fx->blockprocess(l.data(), r.data(), 40);
    auto pre = [](int n) { return 0.57735f * 1.53846f * std::pow(-0.35f, static_cast<float>(n)); };
    // the output is the scaled input (0 after the first sample) plus the taps
    EXPECT_NEAR(l[10], pre(0), 1e-6f);
    EXPECT_NEAR(l[20], pre(10) + pre(0), 1e-6f);
    // right: one tap at 0 (the sample just written), one halfway between 7 and 8 back
    EXPECT_NEAR(r[0], 0.57735f + pre(0), 1e-6f);
    EXPECT_NEAR(r[8], pre(8) + 0.5f * (pre(0) + pre(1)), 1e-6f);
}

TEST_F(ChorusX, RateChangeKeepsTheCentresUntilDepthIsSet) {
    host.info.setSampleRate(11050.0f); // the lowest rate the system takes
    fx->onSRATEChange();
    EXPECT_EQ(fx->ringLength, 250);
    EXPECT_FLOAT_EQ(fx->samplesPerMs, 11.05f);
    EXPECT_FLOAT_EQ(fx->centre2, 1.05f * 4.76394f * 44.1f); // longer than the ring now
    std::vector<float> l = fxlib_test::noise(20000, 2), r = l;
    driver.run(l, r);
    EXPECT_EQ(fxlib_test::firstBad(l, 8.0f), -1);
    fx->setParameter(1, 1.0f);
    EXPECT_FLOAT_EQ(fx->centre2, 1.05f * 4.76394f * 11.05f);
    host.info.setSampleRate(96000.0f);
    fx->onSRATEChange();
    EXPECT_EQ(fx->ringLength, 2176);
}
