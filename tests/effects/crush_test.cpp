/*
 * Tests the effect built as T2Overdrive, named "Crush", by driving it with sines, constants, ramps
 * and noise and comparing the left output with values worked out by hand. CrushFixture gives each
 * test a freshly reset instance at clean settings, and `run` returns the processed left channel.
 * The tests cover the plain 2.75-sample delay, the waveshaper curve, the EQ gain at DC, the
 * quantiser levels of each bit-depth curve, the hold lengths of each sample-rate mode, and what a
 * zone start keeps or clears. The last three tests pass a factory to the shared crush_group
 * checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Overdrive.h"
#include "crush_group_helpers.h"

using namespace crush_group;
using filters_test::sine;

namespace {

// The waveshaper of drive d on one sample, in double precision.
double shaper(double s, double d) {
    // Worked at d = 1: a = 0, b = 0.99, and k = 1.98 / 0.00999999 ≈ 198, so s = 1 maps to 1 × (1 −
    // 0.85 × 0.9801) ≈ 0.1669. At d = 0, b and k are both 0, so the curve returns s unchanged.
    const double a = (1.0 - d) * (1.0 - d) * 0.99;
    const double b = 0.99 - a;
    const double k = 2.0 * b / (a + 0.00999999);
    return (k + 1.0) * s / (std::fabs(s) * k + 1.0) * (1.0 - 0.85 * b * b);
}

// `info` must be declared before `crush`, because members are built in declaration order and the
// constructor passes `*info` to `crush`.
struct CrushFixture {
    ProductInfo info;
    T2Overdrive crush;

    // Clean settings: no drive, neutral EQ, both stages off; then a clean zone start.
    explicit CrushFixture(float rate = 44100.0f, std::initializer_list<std::pair<int, float>> params = {})
        : info(rate), crush(7, *info) {
        // The rate update runs before any parameter is set, and the parameters are then set on top
        // of it.
        crush.onSRATEChange();
        // Parameter 0 is the drive `d` of `shaper`. At 0 the curve is the identity, so the clean
        // tests see only the delay.
        crush.setParameter(0, 0.0f);
        for (const auto& [index, value] : params) crush.setParameter(index, value);
        // Closing the gate first makes the following zone start a full reset and not a
        // continuation; see ZoneFollowingAnotherKeepsStateAndGateOffResets.
        crush.setGate(0);
        startZone(crush);
    }

    // `in` is taken by value, so the caller's vector is left alone. The right channel is fed a
    // copy of the same signal, and only the left result is returned.
    std::vector<float> run(std::vector<float> in) {
        std::vector<float> r = in;
        runEffect(crush, in, r);
        return in;
    }
};

} // namespace

TEST(Crush, CleanSettingsDelayASineByTwoAndThreeQuarterSamples) {
    CrushFixture fx;
    const double f = 440.0, rate = 44100.0;
    const std::vector<float> out = fx.run(sine(f, rate, 4096, 0.8));
    double worst = 0.0;
    // The first 64 samples are skipped while the oversampling filters settle from zero.
    for (size_t i = 64; i < out.size(); ++i) {
        const double expected = 0.8 * std::sin(2.0 * std::numbers::pi * f * (i - 2.75) / rate);
        worst = std::max(worst, std::fabs(out[i] - expected));
    }
    EXPECT_LT(worst, 2e-3);
    // A constant settles to itself.
    CrushFixture constant;
    // A constant input checks the DC gain on its own. It should settle to 0.6 within 0.1 %.
    const std::vector<float> c = constant.run(std::vector<float>(512, 0.6f));
    EXPECT_NEAR(c.back(), 0.6f, 0.6f * 1e-3f);
}

TEST(Crush, WaveshaperFollowsItsCurveOnASlowSine) {
    for (float drive : {0.25f, 0.5f, 0.8f, 1.0f}) {
        CrushFixture fx(44100.0f, {{0, drive}});
        const double f = 50.0, rate = 44100.0;
        // A 50 Hz sine changes slowly enough that the oversampling filters hardly bend it, so the
        // output should follow the curve sample by sample.
        const std::vector<float> out = fx.run(sine(f, rate, 4096, 0.9));
        double worst = 0.0;
        for (size_t i = 64; i < out.size(); ++i) {
            const double x = 0.9 * std::sin(2.0 * std::numbers::pi * f * (i - 2.75) / rate);
            worst = std::max(worst, std::fabs(out[i] - shaper(x, drive)));
        }
        // The steep curve at full drive spreads the oversampling filters' error a little.
        EXPECT_LT(worst, drive < 0.9f ? 5e-3 : 2e-2) << "drive " << drive;
    }
    // Constants of 1.0 as the curve gives them: 0.1669 at full drive, 0.531 at half.
    CrushFixture full(44100.0f, {{0, 1.0f}}), half(44100.0f, {{0, 0.5f}});
    // The drive-1 value is the trace worked above `shaper`. At half drive, a = 0.2475 and b =
    // 0.7425, so 1 − 0.85 × 0.5513 ≈ 0.531.
    EXPECT_NEAR(full.run(std::vector<float>(512, 1.0f)).back(), 0.1669f, 1e-3f);
    EXPECT_NEAR(half.run(std::vector<float>(512, 1.0f)).back(), 0.531f, 1e-3f);
}

TEST(Crush, EqualiserGainsAtDcAndWithAllBandsDown) {
    const struct {
        float low, mid, high;
        double dcGain; // two sections in series; at DC only the low path passes
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 1.0},
        {1.0f, 0.5f, 0.5f, 1.875 * 1.875},
        {0.0f, 0.5f, 0.5f, 0.125 * 0.125},
        {0.0f, 0.0f, 0.0f, 1.0 / 64.0},
    };
    for (const auto& c : cases) {
        CrushFixture fx(44100.0f, {{1, c.low}, {2, c.mid}, {3, c.high}});
        const std::vector<float> out = fx.run(std::vector<float>(8192, 0.2f));
        // The tolerance is 0.2 % of the expected level, so it scales with the gain from 1/64 up to
        // 3.5.
        EXPECT_NEAR(out.back(), 0.2 * c.dcGain, 0.2 * c.dcGain * 2e-3)
            << c.low << " " << c.mid << " " << c.high;
    }
    // All bands at 0 scale every frequency by 1/64: each section passes an eighth.
    CrushFixture fx(44100.0f, {{1, 0.0f}, {2, 0.0f}, {3, 0.0f}});
    const std::vector<float> out = fx.run(sine(3000.0, 44100.0, 8192, 0.8));
    EXPECT_NEAR(filters_test::toneAmplitude(out, 2048, 3000.0, 44100.0), 0.8 / 64.0, 0.8 / 64.0 * 0.01);
}

TEST(Crush, BitDepthCurvesProduceExactlyTheirLevels) {
    // Returns the set of distinct output values for one curve (attribute 4) at one depth
    // (parameter 4).
    auto levelsOf = [](int curve, float depth) {
        CrushFixture fx(44100.0f, {{4, depth}});
        fx.crush.setAttribute(4, curve);
        // Only the first block for "Progressive": later ones quantise against their predecessor.
        const std::vector<float> out = fx.run(sine(441.0, 44100.0, curve == 4 ? 32 : 4096, 0.99));
        std::set<float> levels(out.begin(), out.end());
        return levels;
    };
    // A level is on the grid when level / step is within 1e-4 of an integer. For step 0.25 and a
    // 0.99 sine the multiples run from −0.75 to 0.75, which is 7 levels; for step 0.0625 they give
    // 33.
    auto onGrid = [](const std::set<float>& levels, double step, int maxLevels) {
        for (float v : levels) {
            const double k = v / step;
            if (std::fabs(k - std::round(k)) > 1e-4) return false;
        }
        return static_cast<int>(levels.size()) <= maxLevels;
    };
    // "Normal" at 0.5: q = 0.25, so multiples of 0.25.
    EXPECT_TRUE(onGrid(levelsOf(0, 0.5f), 0.25, 7));
    // "Normal" at 1: everything below 1 in magnitude becomes 0.
    EXPECT_EQ(levelsOf(0, 1.0f), (std::set<float>{0.0f}));
    // "Clip" at 1: only 0 and +-1/21.
    const std::set<float> clip = levelsOf(3, 1.0f);
    // The sine takes both signs, so 0, +1/21 and −1/21 must all appear.
    EXPECT_EQ(clip.size(), 3u);
    for (float v : clip) EXPECT_TRUE(v == 0.0f || std::fabs(std::fabs(v) - 1.0f / 21.0f) < 1e-7f) << v;
    // "High" at 0.5: squares of multiples of 0.25.
    for (float v : levelsOf(1, 0.5f)) {
        // The square root of the magnitude is used because the "High" curve squares grid
        // multiples, so sqrt|v| lands back on the 0.25 grid.
        const double k = std::sqrt(std::fabs(v)) / 0.25;
        EXPECT_NEAR(k, std::round(k), 1e-4) << v;
    }
    // "Low" at 0.5: roots of multiples of 0.25.
    for (float v : levelsOf(2, 0.5f)) {
        const double k = v * v / 0.25;
        EXPECT_NEAR(k, std::round(k), 1e-4) << v;
    }
    // "Progressive" right after a reset: steps of q / 4 around 0.
    EXPECT_TRUE(onGrid(levelsOf(4, 0.5f), 0.0625, 33));
}

TEST(Crush, SampleRateReductionHoldsForTheSpecifiedCount) {
    for (float rate : {44100.0f, 88200.0f}) {
        CrushFixture fx(rate, {{5, 1.0f}});
        std::vector<float> ramp(3000);
        // A rising ramp makes every input sample differ, so any run of equal outputs can only come
        // from a hold.
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f + 0.0002f * static_cast<float>(i);
        const std::vector<float> out = fx.run(ramp);
        std::vector<size_t> runs;
        size_t start = 0;
        // The i == out.size() case closes the last run.
        for (size_t i = 1; i <= out.size(); ++i)
            if (i == out.size() || out[i] != out[start]) {
                runs.push_back(i - start);
                start = i;
            }
        const size_t expected = rate == 44100.0f ? 200 : 400;
        ASSERT_GE(runs.size(), 3u);
        // The last run is left out because the end of the signal can cut it short. The expected
        // length doubles with the rate: 200 at 44.1 kHz and 400 at 88.2 kHz.
        for (size_t k = 0; k + 1 < runs.size(); ++k)
            EXPECT_EQ(runs[k], expected) << "rate " << rate << " run " << k;
    }
}

TEST(Crush, AbsurdModeDecaysByFivePercentPerSampleFromTheFirstHeldSample) {
    CrushFixture fx(44100.0f, {{5, 1.0f}});
    fx.crush.setAttribute(5, 2);
    const std::vector<float> out = fx.run(std::vector<float>(400, 0.5f));
    // The first hold takes the (delayed, still rising) first output sample; the second hold
    // starts at sample 200 on the settled constant.
    EXPECT_NEAR(out[200], 0.5f * 0.95f, 1e-3f);
    for (size_t i = 201; i < 400; ++i)
        ASSERT_EQ(out[i], static_cast<float>(static_cast<double>(out[i - 1]) * 0.95)) << i;
}

TEST(Crush, DynamicModeHoldsLouderSamplesLonger) {
    auto firstRun = [](float level) {
        CrushFixture fx(44100.0f, {{5, 1.0f}});
        fx.crush.setAttribute(5, 1);
        std::vector<float> in(1000, level);
        // The tiny ramp keeps inputs from repeating, so each new hold shows up as a change in
        // value.
        for (size_t i = 0; i < in.size(); ++i) in[i] += 1e-5f * static_cast<float>(i);
        std::vector<float> out = fx.run(in);
        size_t i = 300; // past the settling of the oversampling filters
        while (i < out.size() && out[i] == out[300]) ++i;
        // The run that contains sample 300 may have started earlier, so the run that begins at the
        // next change is the one measured. The two expected lengths are 200 times the input level.
        size_t j = i;
        while (j < out.size() && out[j] == out[i]) ++j;
        return j - i;
    };
    const size_t quiet = firstRun(0.2f), loud = firstRun(0.8f);
    EXPECT_NEAR(static_cast<double>(quiet), 40.0, 1.0);
    EXPECT_NEAR(static_cast<double>(loud), 160.0, 1.0);
}

TEST(Crush, LongCallsAreProcessedInPassesOfThirtyTwo) {
    // The oversampled buffers hold 32 input samples; a longer call must not run past them.
    CrushFixture once, pieces;
    std::vector<float> a = noise(1000), b = a, ra = a, rb = a;
    // Neither version calls `clock`, so any difference between the outputs comes only from how one
    // long call is split inside the effect.
    once.crush.blockprocessWet(a.data(), ra.data(), 1000);
    for (size_t i = 0; i < 1000; i += 32)
        pieces.crush.blockprocessWet(b.data() + i, rb.data() + i,
                                     static_cast<int>(std::min<size_t>(32, 1000 - i)));
    EXPECT_EQ(a, b);
    // A zero-length call must return without reading or writing the buffers.
    once.crush.blockprocessWet(a.data(), ra.data(), 0); // nothing to do, nothing touched
}

TEST(Crush, ZoneFollowingAnotherKeepsStateAndGateOffResets) {
    CrushFixture fx(44100.0f, {{5, 1.0f}});
    fx.run(std::vector<float>(50, 0.5f));
    EXPECT_GT(fx.crush.holdCounter, 100);
    startZone(fx.crush); // directly following zone: nothing is reset
    EXPECT_GT(fx.crush.holdCounter, 100);
    // Closing the gate before the next zone start clears the hold counter and the oversampling
    // history.
    fx.crush.setGate(0);
    startZone(fx.crush);
    EXPECT_EQ(fx.crush.holdCounter, 0);
    EXPECT_EQ(fx.crush.upL[0], 0.0f);
}

TEST(Crush, TextsOptionsAndSilenceValues) {
    ProductInfo info;
    T2Overdrive crush(7, *info);
    const effect_test::ValueTextCase texts[] = {{1, 0.5f, "0.0 %"},  {1, 0.0f, "-100 %"},
                                                {1, 1.0f, "100 %"},  {3, 0.75f, "50.0 %"},
                                                {0, 0.5f, "50.00%"}, {5, 1.0f, "100.00%"}};
    effect_test::expectValueTexts(crush, texts);
    std::vector<std::string> options;
    crush.getAttributeOptions(4, options);
    EXPECT_EQ(options.size(), 5u);
    options.clear();
    crush.getAttributeOptions(5, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Normal", "Dynamic", "Absurd", "Smooth"}));
    options.clear();
    crush.getAttributeOptions(0, options);
    EXPECT_TRUE(options.empty());
    EXPECT_EQ(crush.getSilenceValue(4), 1.0f);
    EXPECT_EQ(crush.getSilenceValue(0), -1.0f);
    EXPECT_TRUE(crush.getBipolarDisplay(2));
    EXPECT_FALSE(crush.getBipolarDisplay(4));
    EXPECT_STREQ(crush.name, "Crush");
    EXPECT_STREQ(crush.getParameterName(5), "Sample Rate");
}

namespace {
// Builds the effect with the same constructor arguments as CrushFixture.
const Factory kMakeCrush = [](QxSystemInfo& info) { return std::make_unique<T2Overdrive>(7, info); };
}

TEST(Crush, SilenceStaysSilent) {
    checkSilence(kMakeCrush);
}

TEST(Crush, FiniteForEveryParameterAtEveryRate) {
    // The option counts, 5 for attribute 4 and 4 for attribute 5, match the lists checked in
    // TextsOptionsAndSilenceValues. Every case must stay below a magnitude of 4.
    checkFiniteEverywhere(kMakeCrush, {{4, 5}, {5, 4}}, 4.0f);
}

TEST(Crush, SplitBlocksGiveTheSameOutput) {
    checkSplitInvariance(kMakeCrush, [](QxEffect& fx) {
        fx.setParameter(0, 0.7f);
        fx.setParameter(4, 0.3f);
        fx.setParameter(5, 0.2f);
        // Attribute value 3 is "Smooth" in the option list. These settings are applied before the
        // zone start, the same way in both runs.
        fx.setAttribute(5, 3);
    });
}
