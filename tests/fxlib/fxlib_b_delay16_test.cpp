// Delay 16: construction (passing its input), the sixteenth-note law, the read that takes the
// following index at whole delays and splits fractions, the saturator's fold, feedback, the
// clocked glides, reset and tempo drops.
#include <gtest/gtest.h>

#include <vector>

#include "FxlibTestSupport.h"
#include "QxDelay16.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

// 132.3 BPM at 44.1 kHz: 20000 samples per beat, a sixteenth of 5000.
struct Delay16 : ::testing::Test {
    FxHost host{44100.0f, 132.3};
    QxDelay16 fx{16, host.info};
    FxDriver driver{fx, Path::full};

    // Full wet, both times at one sixteenth, glides done.
    void settle(float feedbackValue) {
        // Both delay values of 0 map to one sixteenth (5000 samples here); the 800 silent samples
        // span several intervals, so the clocked glides reach their targets before the reset.
        fx.setParameter(0, 0.0f);
        fx.setParameter(1, 0.0f);
        fx.setParameter(2, feedbackValue);
        fx.setdrywet(1.0f);
        std::vector<float> l(800, 0.0f), r = l;
        driver.run(l, r);
        fx.reset();
    }
};

} // namespace

TEST_F(Delay16, ConstructionPassesTheInput) {
    EXPECT_STREQ(fx.name, "Delay16");
    fxlib_test::expectParameters(fx, {"Delay_Left", "Delay_Right", "Feedback"}, {0.5f, 0.5f, 0.78f});
    // The ring holds the longest delay, 16 sixteenths × 5000 = 80000 samples, plus 4; the left
    // ring's capacity is one sample more again.
    EXPECT_EQ(fx.ringLength, 80004u);
    EXPECT_EQ(fx.leftRing.capacity, 80005u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_EQ(fx.leftTarget, 45000.0); // 0.5: nine sixteenths
    // "Feedback" is scaled by 0.99, so the default 0.78 gives 0.7722.
    EXPECT_FLOAT_EQ(fx.feedback, 0.78f * 0.99f);
    EXPECT_EQ(fx.mixTarget, 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fx.current) % 16, 0u);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    EXPECT_EQ(textOf(fx, 0, 0.1f), "todo");
    const std::vector<float> in = fxlib_test::noise(1000, 1);
    std::vector<float> l = in, r = in;
    // The mix target stays 0 until a dry/wet value arrives, so the block comes back unchanged.
    driver.run(l, r);
    EXPECT_EQ(l, in);

    struct Case {
        float value;
        int sixteenths;
    };
    // Values are clamped: below 0 gives 1 sixteenth, above 1 gives 16, and 0.5 lands on 9.
    for (const Case& c : {Case{0.0f, 1}, Case{1.0f, 16}, Case{0.5f, 9}, Case{-1.0f, 1}, Case{9.0f, 16}})
        EXPECT_EQ(QxDelay16::sixteenths(c.value), c.sixteenths) << c.value;
}

TEST_F(Delay16, WholeDelaysReadTheFollowingIndex) {
    settle(0.0f);
    std::vector<float> l(6000, 0.0f), r(6000, 0.0f);
    l[0] = 1.0f;
    r[0] = 0.5f;
    driver.run(l, r);
    // With a whole delay of 5000, the impulse comes out at index 4999, one sample early, because
    // the read takes the following ring index; the level is the saturated input.
    EXPECT_FLOAT_EQ(l[4999], QxDelay16::saturate(1.0f));
    EXPECT_FLOAT_EQ(r[4999], QxDelay16::saturate(0.5f));
    EXPECT_EQ(l[5000], 0.0f);
    EXPECT_EQ(l[4998], 0.0f);
}

TEST(Delay16Fraction, AFractionSplitsBetweenNeighbours) {
    // 44100 × 60 / BPM gives 20001 samples per beat, and a quarter of that is 5000.25.
    FxHost host(44100.0f, 44100.0 * 60.0 / 20001.0); // a sixteenth of 5000.25 samples
    QxDelay16 fx(16, host.info);
    FxDriver driver(fx, Path::full);
    fx.setParameter(0, 0.0f);
    fx.setParameter(2, 0.0f);
    fx.setdrywet(1.0f);
    std::vector<float> l(800, 0.0f), r = l;
    driver.run(l, r);
    const float d = fx.current[QxDelay16::kLeftDelay];
    ASSERT_NEAR(d, 5000.25f, 0.01f);
    l.assign(6000, 0.0f);
    r = l;
    l[0] = 1.0f;
    driver.run(l, r);
    // 5000.25 behind: ring[w - 5001] x 0.75 + ring[w - 5000] x 0.25
    const float f = d - 5000.0f;
    // Here f is 0.25 and saturate(1) is 0.75, so l[5000] = 0.1875 and l[5001] = 0.5625.
    EXPECT_NEAR(l[5000], f * 0.75f, 1e-5f);
    EXPECT_NEAR(l[5001], (1.0f - f) * 0.75f, 1e-5f);
}

TEST_F(Delay16, SaturatorFoldsAndFeedbackRepeats) {
    struct Case {
        float in, out;
    };
    // The saturator rises to 1 at an input of 2, then folds back: an input of 4 gives 0 and 6
    // gives -3.
    for (const Case& c :
         {Case{1.0f, 0.75f}, Case{2.0f, 1.0f}, Case{-2.0f, -1.0f}, Case{4.0f, 0.0f}, Case{6.0f, -3.0f}})
        EXPECT_FLOAT_EQ(QxDelay16::saturate(c.in), c.out) << c.in;
    settle(1.0f);
    std::vector<float> l(12000, 0.0f), r(12000, 0.0f);
    l[0] = 1.0f;
    driver.run(l, r);
    const float first = QxDelay16::saturate(1.0f);
    EXPECT_FLOAT_EQ(l[4999], first);
    // the feedback takes the previous sample's read: the next echo written one sample on
    EXPECT_FLOAT_EQ(l[9999], QxDelay16::saturate(0.99f * first));
}

TEST_F(Delay16, GlidesReachTheirTargetsInOneInterval) {
    fx.setdrywet(1.0f);
    fx.clock();
    // The mix step is 1 × 0.005 and the delay step 45000 × 0.005 = 225, so one 200-sample interval
    // covers each whole distance.
    EXPECT_FLOAT_EQ(fx.steps[QxDelay16::kMix], 0.005f);
    EXPECT_FLOAT_EQ(fx.steps[QxDelay16::kLeftDelay], 45000.0f * 0.005f);
    std::vector<float> l(200, 0.0f), r = l;
    fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_NEAR(fx.current[QxDelay16::kMix], 1.0f, 1e-5f);
    EXPECT_NEAR(fx.current[QxDelay16::kLeftDelay], 45000.0f, 0.05f);
    fx.clock();
    // The next clock sets each value exactly to its target and zeroes its step, which removes the
    // small error the summed steps left.
    EXPECT_EQ(fx.current[QxDelay16::kLeftDelay], 45000.0f);
    EXPECT_EQ(fx.steps[QxDelay16::kLeftDelay], 0.0f);
}

TEST_F(Delay16, TempoDropSnapsWhatNoLongerFits) {
    fx.setParameter(0, 1.0f);
    fx.clock();
    std::vector<float> l(200, 0.0f), r = l;
    fx.blockprocess(l.data(), r.data(), 200);
    fx.clock();
    ASSERT_EQ(fx.current[QxDelay16::kLeftDelay], 80000.0f);
    // A write position of 70000 lies past the ring the lower tempo needs.
    fx.writePosition = 70000;
    host.info.setBPM(264.6); // 10000 samples per beat
    fx.onBPMChange();
    // At 264.6 BPM a sixteenth is 2500 samples: 16 × 2500 + 4 = 40004. The delay that no longer
    // fits snaps straight to 40000, and the write position restarts at 0.
    EXPECT_EQ(fx.ringLength, 40004u);
    EXPECT_EQ(fx.leftTarget, 40000.0);
    EXPECT_EQ(fx.current[QxDelay16::kLeftDelay], 40000.0f);
    EXPECT_EQ(fx.writePosition, 0u);
    fx.setdrywet(1.0f);
    l = fxlib_test::noise(20000, 2);
    r = l;
    driver.run(l, r);
    EXPECT_EQ(fxlib_test::firstBad(l, 4.0f), -1);
}
