// Reverse delay: the size law and its limits, the smoother coefficients, the period, phase and
// window network (a mirrored copy of the previous period, the dip at its end), reset and rate
// changes, and the notice for unknown parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxReverseDelay.h"
#include "SysAlerts.h"

namespace {

using fxlib_test::FxHost;

struct ReverseDelay : ::testing::Test {
    FxHost host;
    QxReverseDelay fx{3, host.info};
};

} // namespace

TEST_F(ReverseDelay, ConstructionAppliesFourBeats) {
    EXPECT_STREQ(fx.name, "QxEffect unspecified");
    EXPECT_EQ(fx.numParameters, 1);
    EXPECT_EQ(fx.sizeInput, 1.0f);
    EXPECT_FLOAT_EQ(fx.delay, 4 * 22050.0f);
    EXPECT_EQ(fx.periodLength, 88200.0f);
    EXPECT_EQ(fx.windowTrigger, 88168.0f);
    for (const QxTable* table : {&fx.tableL1, &fx.tableL2, &fx.tableR1, &fx.tableR2}) {
        EXPECT_EQ(table->getSize(), 192000u);
        // the step table's sample-buffer set-up: interpolating reads, range -1..1, default 0
        EXPECT_EQ(table->flags.load(), 0x60088u);
        EXPECT_EQ(table->minValue, -1.0f);
        EXPECT_EQ(table->maxValue, 1.0f);
        EXPECT_EQ(table->defaultValue, 0.0f);
        EXPECT_EQ(table->values[192000], 0.0f);
    }
    EXPECT_TRUE(host.bpm.isInside(&fx));
    // tables are not entered for the audio reset
    EXPECT_EQ(host.memory.getNumEntries(), 0u);
    // the window dips to one half in its middle
    EXPECT_EQ(fx.windowTable[16], 16.0f);
    EXPECT_EQ(fx.windowTable[17], 15.0f);
    EXPECT_EQ(fx.windowTable[31], 1.0f);
}

TEST_F(ReverseDelay, SizeLaw) {
    struct Case {
        float value, delay;
    };
    const Case cases[] = {
        {0.0f, 0.0f},     {0.25f, 22050.0f}, {0.5f, 44100.0f}, {1.0f, 88200.0f},
        {7.0f, 88200.0f}, {-1.0f, 0.0f},     {NAN, 0.0f},      {0.3f, 0.3f * 4.0f * 22050.0f},
    };
    for (const Case& c : cases) {
        fx.setParameter(0, c.value);
        EXPECT_FLOAT_EQ(fx.delay, c.delay) << c.value;
        EXPECT_EQ(fx.periodLength, std::trunc(c.delay)) << c.value;
        EXPECT_EQ(fx.windowTrigger, std::trunc(c.delay) - 32.0f) << c.value;
    }
    // indexes 1..4 are accepted silently, larger ones raise the notice; only index 0 is stored
    qxsys::ScriptedAlerts alerts;
    fx.setParameter(0, 0.5f);
    for (unsigned i = 1; i <= 4; ++i) fx.setParameter(i, 0.9f);
    EXPECT_EQ(alerts.count(), 0u);
    fx.setParameter(5, 0.9f);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "unknown parameter called in QxEffect unspecified");
    EXPECT_EQ(fx.values[0], 0.5f);
    EXPECT_FLOAT_EQ(fx.delay, 44100.0f);
}

TEST_F(ReverseDelay, SmootherIsALowPassAt24HzWithUnityGain) {
    const double g = std::tan(M_PI * 24.0 / 44100.0);
    EXPECT_NEAR(fx.smootherB, g / (1.0 + g), 1e-7);
    EXPECT_NEAR(fx.smootherA, (1.0 - g) / (1.0 + g), 1e-6);
    EXPECT_NEAR(2.0 * fx.smootherB / (1.0 - fx.smootherA), 1.0, 1e-4);
}

TEST_F(ReverseDelay, TablesFollowTheRateAndResetForgetsTheSize) {
    fx.setParameter(0, 0.5f);
    host.info.setSampleRate(48000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.tableL2.getSize(), 208979u);
    EXPECT_FLOAT_EQ(fx.delay, 0.5f * 4 * host.info.samplesPerBeat);

    fx.reset();
    EXPECT_EQ(fx.delay, 0.0f);
    EXPECT_EQ(fx.periodLength, 0.0f);
    EXPECT_EQ(fx.smootherA, 0.0f);
    EXPECT_EQ(fx.sizeInput, 1.0f);
    // a tempo change re-applies the value array's entry
    fx.onBPMChange();
    EXPECT_FLOAT_EQ(fx.delay, 2 * host.info.samplesPerBeat);
    // a rate change after a reset applies four beats whatever the value array holds
    fx.reset();
    fx.onSRATEChange();
    EXPECT_FLOAT_EQ(fx.delay, 4 * host.info.samplesPerBeat);
}

TEST_F(ReverseDelay, AfterResetAloneThePhaseTogglesEverySampleAndTheInputPasses) {
    fx.reset();
    fx.setdrywet(1.0f);
    std::vector<float> l = fxlib_test::noise(64, 4), r = fxlib_test::noise(64, 5);
    const std::vector<float> inL = l;
    for (int i = 0; i < 6; ++i) {
        fx.blockprocess(&l[i], &r[i], 1);
        EXPECT_EQ(fx.counter, 0.0f);
        EXPECT_EQ(fx.phase, i % 2 == 0 ? 1.0f : 0.0f) << i;
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l[i], inL[i]) << i;
}

// A table left empty (as a failed allocation leaves it) stops processing instead of writing through
// a missing buffer; the next rate change that allocates brings it back.
TEST_F(ReverseDelay, AnEmptyTableStandsStillUntilTheNextRateChange) {
    fx.setdrywet(1.0f);
    fx.tableR2.setSize(0, kQxTableCopyFresh);
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.delay, 0.0f);
    std::vector<float> l = fxlib_test::noise(500, 1), r = fxlib_test::noise(500, 2);
    const std::vector<float> inL = l, inR = r;
    fx.blockprocess(l.data(), r.data(), 500);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    fx.onSRATEChange();
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(fx.tableR2.getSize(), 192000u);
    EXPECT_FLOAT_EQ(fx.delay, 44100.0f);
    fx.blockprocess(l.data(), r.data(), 500);
    EXPECT_NE(fx.counter, 0.0f);
}

TEST_F(ReverseDelay, WetGainZeroStandsStill) {
    fx.setdrywet(0.0f);
    std::vector<float> l = fxlib_test::noise(500, 1), r = fxlib_test::noise(500, 2);
    const std::vector<float> inL = l, inR = r;
    fx.blockprocess(l.data(), r.data(), 500);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    EXPECT_EQ(fx.counter, 0.0f);
    fx.blockprocess(l.data(), r.data(), 0);
}

// Each period plays the previous one backwards: the output at c samples into a period that started
// at sample s is the input at s - c, faded in by the phase crossfade and dipped by the window at
// the period's end.
TEST(ReverseDelayNetwork, EachPeriodMirrorsThePrevious) {
    FxHost host(44100.0f, 132.3); // 20000 samples per beat
    QxReverseDelay fx(3, host.info);
    fx.setdrywet(1.0f);
    constexpr int kPeriod = 20000;
    fx.setParameter(0, 0.25f);
    ASSERT_EQ(fx.periodLength, static_cast<float>(kPeriod));
    const int n = 5 * kPeriod;
    std::vector<float> in(n), l(n), r(n), gain(n);
    std::vector<int> count(n);
    for (int i = 0; i < n; ++i) in[i] = l[i] = static_cast<float>(i) / n;
    r = l;
    for (int i = 0; i < n; ++i) {
        fx.blockprocess(&l[i], &r[i], 1);
        count[i] = static_cast<int>(fx.counter);
        gain[i] = fx.windowGain;
    }
    int checked = 0, dips = 0;
    for (int i = 2 * kPeriod; i < n; ++i) {
        const int s = i - count[i];
        // the crossfade has settled 8000 samples into a period; the window starts 32 before its end
        if (count[i] >= 8000 && count[i] < kPeriod - 40) {
            ASSERT_NEAR(l[i], in[s - count[i]], 1e-5f) << i;
            ++checked;
        }
        if (count[i] == kPeriod - 17) {
            EXPECT_EQ(gain[i], 0.5f);
            ++dips;
        }
    }
    EXPECT_GT(checked, 30000);
    EXPECT_EQ(dips, 3);
    EXPECT_EQ(l, r);
}

TEST(ReverseDelayNetwork, OddPiecesEqualOneCall) {
    FxHost host;
    QxReverseDelay one(3, host.info), pieces(3, host.info);
    for (QxReverseDelay* fx : {&one, &pieces}) fx->setParameter(0, 0.05f);
    std::vector<float> l1 = fxlib_test::noise(20000, 7), r1 = fxlib_test::noise(20000, 8);
    std::vector<float> l2 = l1, r2 = r1;
    one.blockprocess(l1.data(), r1.data(), 20000);
    size_t done = 0;
    for (int k = 0; done < 20000; ++k) {
        const int len = std::min<int>(k % 2 ? 813 : 271, static_cast<int>(20000 - done));
        pieces.blockprocess(l2.data() + done, r2.data() + done, len);
        done += static_cast<size_t>(len);
    }
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

// Four beats below about 55 BPM are longer than the tables; the delay stops one step short of
// their end, so the writes stay inside.
TEST(ReverseDelayNetwork, SlowTempoKeepsTheDelayInsideTheTables) {
    FxHost host(44100.0f, 30.0);
    QxReverseDelay fx(3, host.info);
    EXPECT_EQ(fx.delay, 191999.0f);
    fx.setdrywet(1.0f);
    std::vector<float> l = fxlib_test::noise(400000, 3), r = l;
    fx.blockprocess(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_EQ(fxlib_test::firstBad(l, 4.0f), -1);
}
