// Looper X: construction and parameter laws, value texts and the size menu, the gate, the loop's
// period, its crossfade into the audio before the gate, the still loop at "Direction" 0, decay,
// retrigger, the mix path and tempo changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxLooperX.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

struct LooperX : ::testing::Test {
    FxHost host; // 44.1 kHz, 120 BPM: 22050 samples per beat, bar 88200
    QxLooperX fx{4, host.info};
    FxDriver driver{fx, Path::full};

    // The wet target; the smoothed mix follows it only while the loop plays.
    void settle(float wet) { fx.setdrywet(wet); }
    std::vector<float> feed(const std::vector<float>& in) { return driver.runBoth(in); }
};

} // namespace

TEST_F(LooperX, ConstructionAppliesThreeDefaults) {
    EXPECT_STREQ(fx.name, "Looper");
    fxlib_test::expectParameters(fx, {"Size", "Direction", "XFade", "Decay", "Gate"},
                                 {0.6f, 1.0f, 0.2f, 0.5f, 0.5f}, {0.6f, 1.0f, 0.2f, 0.0f, 0.0f});
    EXPECT_EQ(fx.bar, 88200);
    EXPECT_EQ(fx.recordLeft.capacity, 3u * 88200);
    EXPECT_EQ(fx.ringRight.capacity, 3u * 88200);
    EXPECT_EQ(fx.tailLeft.capacity, 132300u);
    EXPECT_EQ(host.memory.getNumEntries(), 6u);
    EXPECT_EQ(fx.pendingLoopLength, 11025); // 0.6 selects "1/8"
    EXPECT_EQ(fx.rate, 1.0f);
    EXPECT_FALSE(fx.playing);
    EXPECT_TRUE(fx.needsClock());
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_FALSE(fx.getBipolarDisplay(0));
    EXPECT_TRUE(host.bpm.isInside(&fx));
}

TEST_F(LooperX, ParameterLaws) {
    fx.setParameter(0, 1.0f); // "bar"
    EXPECT_EQ(fx.pendingLoopLength, 88200);
    fx.setParameter(0, 0.0f); // "1/128T"
    EXPECT_EQ(fx.pendingLoopLength, 459);
    // the comparison is against the loop length (0 until a start): closer than 33 samples is ignored
    fx.setParameter(0, 0.6f);
    fx.loopLength = 480;
    fx.setParameter(0, 0.0f); // 459 is 21 away
    EXPECT_EQ(fx.pendingLoopLength, 11025);
    fx.loopLength = 426;
    fx.setParameter(0, 0.0f); // 33 away
    EXPECT_EQ(fx.pendingLoopLength, 459);
    fx.loopLength = 721;
    fx.setParameter(0, 1.0f / 15.0f); // "1/128", 689 samples: 32 away
    EXPECT_EQ(fx.pendingLoopLength, 459);

    struct DecayCase {
        float value, step;
    };
    const DecayCase decays[] = {{0.0f, -0.00066666666f / (0.03f * 44.1f)},
                                {0.5f, -0.00066666666f / (0.515f * 44.1f)},
                                {1.0f, 0.0f},
                                {0.99f, 0.0f}};
    for (const DecayCase& c : decays) {
        fx.setParameter(3, c.value);
        EXPECT_FLOAT_EQ(fx.gainStep, c.step) << c.value;
    }
    fx.setParameter(9, 0.7f); // unknown: ignored
    EXPECT_EQ(fx.values[4], 0.0f);
}

TEST_F(LooperX, ValueTextsAndSizeMenu) {
    fxlib_test::expectTexts(fx, {
                                    {0, 1.0f, "bar"},
                                    {0, 0.0f, "1/128T"},
                                    {0, 0.6f, "1/8"},
                                    {1, 0.0f, "-100 %"},
                                    {1, 1.0f, "100 %"},
                                    {1, 0.75f, "50.0 %"},
                                    {1, 0.5f, "0.0 %"},
                                    {2, 0.05f, "5.00 %"},
                                    {2, 0.5f, "50.0 %"},
                                    {2, 1.0f, "100 %"},
                                    {3, 0.5f, "<none>"},
                                    {4, 1.0f, "<none>"},
                                });
    std::vector<std::string> menu;
    fx.fillParamMenu(0, menu);
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(menu.front(), "1/128T");
    EXPECT_EQ(menu.back(), "bar");
    EXPECT_EQ(fx.getNumSteps(0, 0), 16.0f);
    EXPECT_EQ(fx.getNumSteps(1, 0), 0.0f);
    menu.clear();
    fx.fillParamMenu(1, menu);
    EXPECT_TRUE(menu.empty());
    EXPECT_TRUE(fx.paramCanHaveMenu(0));
}

TEST_F(LooperX, GateOffAndSilentMixPassTheInput) {
    settle(1.0f);
    const std::vector<float> in = fxlib_test::noise(4000, 3);
    EXPECT_EQ(feed(in), in); // not playing
    fx.setParameter(4, 1.0f);
    fx.setdrywet(0.0f);
    fx.mix = 0.0f;
    fx.mixStep = 0.0f;
    const float before = fx.playPosition;
    EXPECT_EQ(feed(in), in); // playing, but at x = 0 only the dry path sounds
    EXPECT_GT(fx.playPosition, before);
    fx.setParameter(4, 0.0f);
    EXPECT_FALSE(fx.playing);
}

// With "Direction" 1 the filter coefficient is 1 and the loop, once its filter has settled,
// repeats with the loop length; without decay its level holds.
TEST_F(LooperX, LoopRepeatsWithTheLoopLength) {
    fx.setParameter(3, 1.0f);
    fx.setParameter(2, 0.0f);
    settle(1.0f);
    std::vector<float> in = fxlib_test::noise(40000, 5);
    feed(std::vector<float>(in.begin(), in.begin() + 5000));
    fx.setParameter(4, 1.0f);
    ASSERT_EQ(fx.loopLength, 11025);
    const std::vector<float> out = feed(std::vector<float>(in.begin() + 5000, in.end()));
    for (size_t i = 11025 + 200; i < 11025 * 2; ++i) ASSERT_NEAR(out[i + 11025], out[i], 1e-4f) << i;
    EXPECT_GT(fxlib_test::rms(out, 11025), 0.05);
}

// The loop's end blends linearly into the audio that came before the gate: a level A before the
// gate and B after it become B at the loop start and A at its end.
TEST_F(LooperX, CrossfadeBlendsIntoTheAudioBeforeTheGate) {
    fx.setParameter(3, 1.0f);
    fx.setParameter(2, 1.0f);
    settle(1.0f);
    feed(std::vector<float>(90000, 0.2f)); // a bar of A in the ring
    fx.setParameter(4, 1.0f);
    ASSERT_FLOAT_EQ(fx.crossfadeLength, 11024.0f);
    const std::vector<float> out = feed(std::vector<float>(11025, 0.6f));
    for (int j : {1000, 4000, 5513, 8000, 10900}) {
        const float w = (static_cast<float>(j) - 1.0f) / 11024.0f;
        EXPECT_NEAR(out[j], 0.6f * (1.0f - w) + 0.2f * w, 2e-3f) << j;
    }
}

TEST_F(LooperX, DirectionZeroHoldsOneSampleAndDecayFades) {
    fx.setParameter(1, 0.0f);
    fx.setParameter(3, 0.0f); // d = 0.03: the gain reaches 0 after 45 ms
    settle(1.0f);
    std::vector<float> ramp(6000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5f - static_cast<float>(i) * 1e-4f;
    fx.setParameter(4, 1.0f);
    const std::vector<float> out = feed(ramp);
    EXPECT_EQ(fx.playPosition, 0.0f);
    // the coefficient is 0.1: the held first sample comes through the low-pass at the loop gain
    const float gainAt600 = 1.0f + 600.0f * fx.gainStep;
    EXPECT_NEAR(out[599], 0.5f * gainAt600, 2e-3f);
    EXPECT_EQ(fx.loopGain, 0.0f);
    const int zeroAt = static_cast<int>(std::ceil(-1.0f / fx.gainStep));
    EXPECT_NEAR(zeroAt, 1985, 2);
    EXPECT_NEAR(out[zeroAt + 10], 0.0f, 1e-6f);
}

TEST_F(LooperX, GateRepeatsAreIgnoredAndNewValuesRetrigger) {
    settle(1.0f);
    fx.setParameter(4, 1.0f);
    feed(std::vector<float>(1000, 0.1f));
    const float position = fx.playPosition;
    fx.setParameter(4, 1.0f); // same value: nothing
    EXPECT_EQ(fx.playPosition, position);
    EXPECT_EQ(fx.fadeCounter, 0.0f);
    fx.setParameter(4, 0.5f); // another non-zero value: retrigger with a 64-sample fade
    EXPECT_EQ(fx.playPosition, 0.0f);
    EXPECT_EQ(fx.fadeCounter, 64.0f);
    EXPECT_EQ(fx.recordPosition, 0);
    EXPECT_EQ(fx.recording, 1);
    feed(std::vector<float>(100, 0.1f));
    EXPECT_EQ(fx.fadeCounter, 0.0f);
}

TEST_F(LooperX, TempoChangeResizesAndClearsTheFlag) {
    host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bar, 176400);
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(fx.recordLeft.size, 2u * 176400);
    EXPECT_EQ(fx.tailRight.size, 176400u);
    EXPECT_EQ(fx.ringLeft.size, 176400u);
    EXPECT_EQ(fx.pendingLoopLength, 22050);
    EXPECT_EQ(host.memory.getNumEntries(), 6u);
    fx.onBPMChange(); // same bar: nothing
    EXPECT_EQ(fx.errorFlag, 0);
    // a shorter bar limits a loop that no longer fits
    fx.setParameter(0, 1.0f);
    fx.setParameter(4, 1.0f);
    host.info.setBPM(240.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bar, 44100);
    EXPECT_EQ(fx.loopLength, 44099);
    settle(1.0f);
    const std::vector<float> out = feed(fxlib_test::noise(200000, 9));
    EXPECT_EQ(fxlib_test::firstBad(out, 8.0f), -1);
}

TEST_F(LooperX, OddPiecesEqualWholeIntervalsOnceTheMixRests) {
    QxLooperX other(4, host.info);
    FxDriver otherDriver(other, Path::full);
    const std::vector<float> in = fxlib_test::noise(30000, 12);
    std::vector<float> a(in.begin(), in.begin() + 3000), b = a, ar = a, br = a;
    for (QxLooperX* f : {&fx, &other}) {
        f->setdrywet(0.7f);
        f->setParameter(4, 1.0f);
    }
    driver.run(a, ar);
    otherDriver.run(b, br);
    ASSERT_EQ(fx.mixStep, 0.0f);
    for (QxLooperX* f : {&fx, &other}) f->setParameter(4, 0.5f);
    a.assign(in.begin() + 3000, in.end());
    b = ar = br = a;
    driver.run(a, ar);
    otherDriver.run(b, br, {7, 13, 200, 1});
    EXPECT_EQ(a, b);
}

TEST_F(LooperX, NewSyncModeReappliesTheStoredSize) {
    fx.setParameter(0, 0.4f); // full list: "1/16T"
    EXPECT_EQ(fx.pendingLoopLength, 3674);
    fx.setSyncMode(1); // straight only: the same value selects "1/16"
    EXPECT_EQ(fx.pendingLoopLength, 5512);
    EXPECT_EQ(textOf(fx, 0, 0.4f), "1/16");
    std::vector<std::string> menu;
    fx.fillParamMenu(0, menu);
    EXPECT_EQ(menu.size(), static_cast<size_t>(fx.getNumSteps(0, 0)));
    EXPECT_LT(menu.size(), 16u);
}
