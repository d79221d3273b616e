// Reverser X and X2: construction, the size law and its pending change, value texts and the menu,
// segments played backwards (X from the trigger back, X2 one segment later), fades, decay and its
// restore, triggers, and tempo changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxReverserX.h"
#include "QxReverserX2.h"
#include "SysAlerts.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

constexpr int kSegment = 11025; // "1/8" at 120 BPM

template <typename T> struct Reverser : ::testing::Test {
    FxHost host;
    T fx{7, host.info};
    FxDriver driver{fx, Path::full};

    std::vector<float> feed(const std::vector<float>& in) { return driver.runBoth(in); }
    // Full wet (the mix moves only while playing), no fades, no decay, segments of "1/8"; the
    // trigger is left off.
    void prime(float crossfade = 0.0f, float dec = 1.0f) {
        fx.setParameter(0, 0.6f);
        fx.setParameter(1, crossfade);
        fx.setParameter(2, dec);
        fx.setdrywet(1.0f);
        fx.setParameter(3, 1.0f);
        feed(std::vector<float>(1000, 0.0f));
        fx.setParameter(3, 0.0f);
        ASSERT_EQ(fx.mix, 1.0f);
    }
};

using Kinds = ::testing::Types<QxReverserX, QxReverserX2>;
TYPED_TEST_SUITE(Reverser, Kinds);

std::vector<float> ramp(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = 0.1f + static_cast<float>(i) * 1e-5f;
    return x;
}

} // namespace

TYPED_TEST(Reverser, ConstructionAndSizeLaw) {
    auto& fx = this->fx;
    EXPECT_STREQ(fx.name, "Reverser");
    fxlib_test::expectParameters(fx, {"Size", "XFade", "dec", "trig"}, {0.5f, 0.5f, 0.5f, 0.5f},
                                 {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(fx.bar, 88200);
    EXPECT_EQ(fx.ringLeft.size, 88201u);
    EXPECT_EQ(this->host.memory.getNumEntries(), 0u); // the rings are not cleared by an audio reset
    // construction leaves the list's last entry pending for the first start
    EXPECT_EQ(fx.segmentLength, 100);
    EXPECT_EQ(fx.pendingLength, 459);
    EXPECT_TRUE(fx.lengthChangePending);
    EXPECT_EQ(fx.decay, 1.0f);
    EXPECT_EQ(fx.gainStep, 0.0f);
    EXPECT_TRUE(this->host.bpm.isInside(&fx));

    fx.setParameter(3, 1.0f);
    EXPECT_EQ(fx.segmentLength, 459);
    EXPECT_FALSE(fx.lengthChangePending);
    fx.setParameter(0, 0.0f); // the current length: nothing pending
    EXPECT_FALSE(fx.lengthChangePending);
    fx.setParameter(0, 1.0f);
    EXPECT_TRUE(fx.lengthChangePending);
    EXPECT_EQ(fx.pendingLength, 88200);

    struct DecayCase {
        float value, step;
    };
    for (const DecayCase& c : {DecayCase{0.0f, -0.00066666666f / (0.03f * 44.1f)}, DecayCase{1.0f, 0.0f},
                               DecayCase{0.5f, -0.00066666666f / (0.515f * 44.1f)}}) {
        fx.setParameter(2, c.value);
        EXPECT_FLOAT_EQ(fx.gainStep, c.step) << c.value;
    }

    qxsys::ScriptedAlerts alerts;
    fx.setParameter(4, 1.0f);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "unknown parameter called in QxReverserX");
}

TYPED_TEST(Reverser, ValueTextsAndMenu) {
    fxlib_test::expectTexts(this->fx, {{0, 0.0f, "1/128T"},
                                       {0, 1.0f, "bar"},
                                       {0, 0.6f, "1/8"},
                                       {1, 0.25f, "25.00 %"},
                                       {2, 0.5f, "<none>"},
                                       {3, 1.0f, "<none>"}});
    std::vector<std::string> menu;
    this->fx.fillParamMenu(0, menu);
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(menu[0], "1/128T");
    EXPECT_EQ(menu[15], "bar");
    EXPECT_EQ(this->fx.getNumSteps(0, 0), 16.0f);
    EXPECT_EQ(this->fx.getNumSteps(1, 0), 0.0f);
}

TYPED_TEST(Reverser, IdleAndRepeatedTriggers) {
    auto& fx = this->fx;
    fx.setdrywet(1.0f);
    const std::vector<float> in = fxlib_test::noise(2000, 1);
    EXPECT_EQ(this->feed(in), in); // idle: the input passes while the ring records
    EXPECT_EQ(fx.ringPosition, 2000);
    fx.setParameter(3, 1.0f);
    EXPECT_TRUE(fx.playing);
    EXPECT_EQ(fx.playPosition, 1999);
    this->feed(in);
    const int32_t position = fx.playPosition;
    fx.setParameter(3, 1.0f); // the same value: nothing
    EXPECT_EQ(fx.playPosition, position);
    EXPECT_FALSE(fx.retrigger);
    fx.setParameter(3, 0.5f); // another value while playing: a retrigger request
    EXPECT_TRUE(fx.retrigger);
    fx.setParameter(3, 0.0f);
    EXPECT_FALSE(fx.playing);
}

// X plays the segment before the trigger backwards from the newest sample, then each next segment
// L samples further on; X2 is silent for one segment, then plays that segment backwards.
TYPED_TEST(Reverser, SegmentsPlayBackwards) {
    this->prime();
    auto& fx = this->fx;
    const std::vector<float> in = ramp(60000);
    const int before = 20000;
    this->feed(std::vector<float>(in.begin(), in.begin() + before));
    fx.setParameter(3, 1.0f);
    const std::vector<float> after(in.begin() + before, in.end());
    const std::vector<float> out = this->feed(after);
    const bool waits = std::is_same_v<TypeParam, QxReverserX2>;
    for (int i = 0; i < kSegment; i += 7) {
        const float first = waits ? 0.0f : in[before - 2 - i];
        ASSERT_NEAR(out[i], first, 1e-6f) << i;
        ASSERT_NEAR(out[kSegment + i], in[before + kSegment - 2 - i], 1e-6f) << i;
        ASSERT_NEAR(out[2 * kSegment + i], in[before + 2 * kSegment - 2 - i], 1e-6f) << i;
    }
}

TYPED_TEST(Reverser, FadesShapeEachSegment) {
    this->prime(0.5f);
    auto& fx = this->fx;
    fx.setParameter(3, 1.0f);
    const std::vector<float> out = this->feed(std::vector<float>(3 * kSegment, 1.0f));
    // W = L / 2: up over the first L / 4, down over the last L / 4
    const int s = kSegment; // a full segment in both kinds
    const float q = 2.0f / (0.5f * kSegment);
    for (int c : {0, 100, 2000, 2755}) EXPECT_NEAR(out[s + c], q * static_cast<float>(c), 1e-4f) << c;
    for (int c : {2757, 5000, 8268}) EXPECT_NEAR(out[s + c], 1.0f, 1e-6f) << c;
    for (int c : {8300, 10000, 11024})
        EXPECT_NEAR(out[s + c], 1.0f - static_cast<float>(c - 8268) * q, 1e-4f) << c;
}

// X restores the gain only on a retrigger request, X2 at every boundary.
TYPED_TEST(Reverser, DecayFallsToSilenceIn45Milliseconds) {
    this->prime(0.0f, 0.0f);
    auto& fx = this->fx;
    this->feed(std::vector<float>(kSegment, 1.0f));
    fx.setParameter(3, 1.0f);
    const std::vector<float> out = this->feed(std::vector<float>(3 * kSegment, 1.0f));
    const float step = fx.gainStep;
    EXPECT_NEAR(-1.0f / step, 1984.5f, 0.5f);
    const bool waits = std::is_same_v<TypeParam, QxReverserX2>;
    // X's first segment starts at gain 1; X2's first audible one starts a step lower
    const int s = waits ? kSegment : 0;
    const float first = waits ? 1.0f + step : 1.0f;
    EXPECT_NEAR(out[s + 1000], first + 1000.0f * step, 1e-5f);
    EXPECT_EQ(out[s + 2000], 0.0f);
    EXPECT_EQ(out[s + kSegment + 10] > 0.9f, waits);
    fx.setParameter(3, 0.5f);
    const std::vector<float> more = this->feed(std::vector<float>(2 * kSegment, 1.0f));
    EXPECT_GT(*std::max_element(more.begin(), more.end()), 0.9f);
}

TYPED_TEST(Reverser, SizeChangeJumpsToTheNewestInputAtTheBoundary) {
    this->prime();
    auto& fx = this->fx;
    fx.setParameter(3, 1.0f);
    const std::vector<float> in = ramp(40000);
    std::vector<float> first(in.begin(), in.begin() + 1000);
    this->feed(first);
    fx.setParameter(0, 1.0f - 8.0f / 15.0f); // "1/16": 5512 samples from the next boundary on
    std::vector<float> rest(in.begin() + 1000, in.end());
    const std::vector<float> out = this->feed(rest);
    // the boundary falls after sample kSegment - 1 of the run; the next segment plays backwards
    // from the input just before it
    const int b = kSegment - 1000;
    EXPECT_EQ(fx.segmentLength, 5512);
    for (int j = 0; j < 5512; j += 11) ASSERT_NEAR(out[b + j], in[kSegment - 2 - j], 1e-6f) << j;
}

TYPED_TEST(Reverser, TempoChangeResizesTheRings) {
    auto& fx = this->fx;
    fx.ringPosition = 80000;
    fx.playPosition = 70000;
    this->host.info.setBPM(180.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bar, 58800);
    EXPECT_EQ(fx.ringLeft.size, 58801u);
    EXPECT_EQ(fx.ringPosition, 0);
    EXPECT_EQ(fx.playPosition, 0);
    EXPECT_EQ(fx.errorFlag, 0);
    this->host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bar, 176400);
    EXPECT_EQ(fx.ringRight.size, 176401u);
}
