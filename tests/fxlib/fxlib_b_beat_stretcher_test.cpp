// Beat stretcher: construction and parameter laws, value texts, the grain reader's pace (own pace at
// "Amount" 1, twice as long at 0.5, one grain repeated at 0), the jump back at the recording's
// end, the retrigger fade, blocks longer than one interval, and tempo and rate changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxBeatStretcher.h"
#include "SysAlerts.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

struct Stretcher : ::testing::Test {
    FxHost host; // 44.1 kHz, 120 BPM
    QxBeatStretcher fx{5, host.info};
    FxDriver driver{fx, Path::full};

    // Full wet from the gate on (the mix ramps over the first interval), the given pace and grains
    // of the longest length.
    void start(float amount, float crossfade = 0.2f) {
        fx.setParameter(0, amount);
        fx.setParameter(2, crossfade);
        fx.setdrywet(1.0f);
        feed(std::vector<float>(6000, 0.0f));
        fx.setParameter(3, 1.0f);
    }
    std::vector<float> feed(const std::vector<float>& in) { return driver.runBoth(in); }
};

std::vector<float> ramp(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i) * 1e-5f;
    return x;
}

} // namespace

TEST_F(Stretcher, ConstructionAndParameterLaws) {
    EXPECT_STREQ(fx.name, "Stretcher");
    fxlib_test::expectParameters(fx, {"Amount", "Grainsize", "XFade", "Gate"}, {0.6f, 1.0f, 0.2f, 0.5f},
                                 {0.6f, 1.0f, 0.2f, 0.0f});
    EXPECT_EQ(fx.syncLists, getDefaultPowerSyncList());
    EXPECT_EQ(fx.preRoll, 5512);
    EXPECT_EQ(fx.span, 176400);
    EXPECT_EQ(fx.recordLeft.capacity, 270112u);
    EXPECT_EQ(fx.ringRight.capacity, 5512u);
    EXPECT_EQ(fx.grainLeft.capacity, 200u);
    EXPECT_EQ(host.memory.getNumEntries(), 4u); // the grain arrays are not cleared by a reset
    EXPECT_EQ(fx.reader.start, 100000000);
    EXPECT_EQ(fx.reader.base, 5512);
    EXPECT_EQ(fx.reader.extent, 176400);
    EXPECT_TRUE(host.bpm.isInside(&fx));

    struct Case {
        unsigned index;
        float value;
        int32_t length;
        float factor;
    };
    const Case cases[] = {{1, 0.0f, 1760, 0.28f},
                          {1, 0.5f, 3636, 0.28f},
                          {1, 1.0f, 5512, 0.28f},
                          {2, 0.0f, 5512, 0.1f},
                          {2, 1.0f, 5512, 1.0f}};
    for (const Case& c : cases) {
        fx.setParameter(c.index, c.value);
        EXPECT_EQ(fx.grainLength, c.length) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(fx.crossfadeFactor, c.factor) << c.index << " " << c.value;
    }
    // "XFade" 0: the grain's crossfade is trunc((L - 4) x 0.1 + 3)
    fx.setParameter(2, 0.0f);
    fx.setParameter(3, 1.0f);
    EXPECT_EQ(fx.reader.crossfade, 553);
    EXPECT_EQ(fx.reader.next, 5512 + static_cast<int>(5512 * 0.6f));

    qxsys::ScriptedAlerts alerts;
    fx.setParameter(4, 0.3f);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "unknown parameter called in QxBeatStretcher");
}

TEST_F(Stretcher, ValueTexts) {
    fxlib_test::expectTexts(fx, {{0, 0.05f, "5.00 %"},
                                 {0, 1.0f, "100 %"},
                                 {1, 0.0f, "-100 %"},
                                 {1, 0.25f, "-50.0 %"},
                                 {1, 1.0f, "100 %"},
                                 {2, 0.5f, "50.0 %"},
                                 {3, 1.0f, "<none>"}});
    EXPECT_FALSE(fx.paramCanHaveMenu(0));
    EXPECT_EQ(fx.getNumSteps(0, 0), 0.0f);
}

TEST_F(Stretcher, GateOffPassesTheInput) {
    fx.setdrywet(1.0f);
    const std::vector<float> in = fxlib_test::noise(3000, 2);
    EXPECT_EQ(feed(in), in);
    fx.setParameter(3, 1.0f);
    fx.setParameter(3, 0.0f);
    EXPECT_EQ(feed(in), in);
}

// At "Amount" 1 each grain starts where the last one ended and the crossfade blends a sample with
// itself: the recording plays at its own pace, the output is the input.
TEST_F(Stretcher, AmountOnePlaysAtItsOwnPace) {
    start(1.0f);
    const std::vector<float> in = fxlib_test::noise(30000, 3);
    const std::vector<float> out = feed(in);
    for (size_t i = 200; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-6f) << i;
}

// At "Amount" 0.5 grain g (5512 samples) starts 2756 samples further into the recording than
// grain g - 1: outside the crossfades, output sample g x 5512 + p is input sample g x 2756 + p.
TEST_F(Stretcher, AmountOneHalfStretchesToTwiceTheLength) {
    start(0.5f, 0.0f);
    const std::vector<float> in = ramp(40000);
    const std::vector<float> out = feed(in);
    const int L = 5512, X = 553;
    int checked = 0;
    for (int g = 1; g < 7; ++g)
        for (int p = 0; p < L - X; p += 97) {
            ASSERT_NEAR(out[g * L + p], in[g * L / 2 + p], 1e-6f) << g << " " << p;
            ++checked;
        }
    EXPECT_GT(checked, 250);
}

TEST_F(Stretcher, AmountZeroRepeatsOneGrain) {
    start(0.0f);
    const std::vector<float> out = feed(fxlib_test::noise(30000, 4));
    for (size_t i = 200; i + 5512 < out.size(); ++i) ASSERT_EQ(out[i + 5512], out[i]) << i;
}

TEST(StretcherEnd, GrainsReachingTheRecordingsEndStartAgainAtTheGate) {
    FxHost host(44100.0f, 240.0); // two bars = 88200 samples
    QxBeatStretcher fx(5, host.info);
    FxDriver driver(fx, Path::full);
    fx.setParameter(0, 1.0f);
    fx.setdrywet(1.0f);
    std::vector<float> l(200, 0.0f), r = l;
    driver.run(l, r);
    fx.setParameter(3, 1.0f);
    const std::vector<float> in = ramp(100000);
    l = r = in;
    driver.run(l, r);
    for (int j = 1; j < 4000; ++j) ASSERT_NEAR(l[88200 + j], in[j], 1e-6f) << j;
}

TEST_F(Stretcher, RetriggerFadesFromTheHeldOutput) {
    start(1.0f);
    feed(fxlib_test::noise(1000, 6));
    const int position = fx.reader.position;
    fx.setParameter(3, 1.0f); // the same value: nothing
    EXPECT_EQ(fx.reader.position, position);
    EXPECT_EQ(fx.fadeCounter, 0);
    const float held = fx.heldL;
    fx.setParameter(3, 0.7f);
    EXPECT_EQ(fx.fadeCounter, 100);
    EXPECT_EQ(fx.recordPosition, fx.preRoll);
    const std::vector<float> out = feed(std::vector<float>(200, 0.0f));
    // the input after the retrigger is silent: what sounds is the held sample fading out
    EXPECT_NEAR(out[0], held * 0.99f, 1e-6f);
    EXPECT_NEAR(out[50], held * 0.49f, 1e-6f);
    EXPECT_EQ(out[150], 0.0f);
    EXPECT_EQ(fx.fadeCounter, 0);
}

TEST_F(Stretcher, BlocksLongerThanOneIntervalAreReadInPieces) {
    QxBeatStretcher other(5, host.info);
    for (QxBeatStretcher* f : {&fx, &other}) {
        f->setParameter(0, 0.5f);
        f->setdrywet(0.8f);
        f->setParameter(3, 1.0f);
        std::vector<float> l(200, 0.1f), r = l;
        f->blockprocess(l.data(), r.data(), 200);
        f->clock();
        f->blockprocess(l.data(), r.data(), 200);
        f->clock();
    }
    ASSERT_EQ(fx.mixStep, 0.0f);
    std::vector<float> a = fxlib_test::noise(1000, 8), ar = a, b = a, br = a;
    fx.blockprocess(a.data(), ar.data(), 1000);
    for (int k = 0; k < 5; ++k) other.blockprocess(b.data() + 200 * k, br.data() + 200 * k, 200);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ar, br);
}

TEST_F(Stretcher, TempoAndRateChangesResize) {
    fx.ringPosition = 10;
    host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.span, 352800);
    EXPECT_EQ(fx.recordLeft.size, 352800u + 5512);
    EXPECT_EQ(fx.ringLeft.size, 5512u);
    EXPECT_EQ(fx.ringPosition, 11);
    EXPECT_EQ(fx.reader.extent, 352800);
    EXPECT_EQ(fx.reader.leftBuffer, fx.recordLeft.data);
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(host.memory.getNumEntries(), 4u);
    fx.onBPMChange(); // same span: nothing
    EXPECT_EQ(fx.ringPosition, 11);

    fx.recordLeft[100] = 1.0f;
    host.info.setSampleRate(48000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.preRoll, 5999);
    EXPECT_EQ(fx.reader.base, 5999);
    EXPECT_EQ(fx.recordLeft[100], 0.0f);
}
