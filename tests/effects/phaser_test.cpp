/*
 * Checks the phaser against values worked out here in double precision. The wet signal must keep a
 * sine's level, and a half dry, half wet mix must vanish where the modelled all-pass chain turns
 * the phase by π or 3π and pass where it turns it by 2π. PhaserFixture holds the sweep at its low
 * end so that those frequencies stay put while they are measured, and lowCoefficient and
 * frequencyAtPhase say where they lie. The other tests call clock() in 32-sample ticks to follow
 * the pole glide, the stereo square, the Bode crossfades and the LFO increments, then check texts,
 * options, silence, finite output and split blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Phaser.h"
#include "crush_group_helpers.h"

using namespace crush_group;
using filters_test::sine;
using filters_test::toneAmplitude;

namespace {

constexpr double kRate = 44100.0;

struct PhaserFixture {
    ProductInfo info;
    T2Phaser phaser;

    // A still sweep: "Square" shape with no stereo offset holds its low end for the first half
    // of the slowest free cycle (about 0.5 s); no feedback.
    explicit PhaserFixture(float poles = 0.5f, float rate = 44100.0f) : info(rate), phaser(9, *info) {
        phaser.onSRATEChange();
        phaser.setAttribute(3, 4);
        phaser.setAttribute(4, 1);
        phaser.setParameter(4, 0.0f);
        phaser.setParameter(5, 0.0f);
        phaser.setParameter(1, 0.0f);
        phaser.setParameter(2, poles);
        // With the gate closed first, startZone begins from a gate-off, the start that sets fade
        // to 1 in RestartWithTheGateOnCrossfadesFromTheLastOutput.
        phaser.setGate(0);
        startZone(phaser);
    }
};

// The all-pass coefficient at the low end of the sweep, as the core derives it, in double.
double lowCoefficient(double frequency, double amount, double rate) {
    // Worked case, frequency 0.5 and amount 0.5 as in the notch test: f 0.45, w 0.505, c 0.47,
    // span 0.2374, lo = (0.2327 * 5000 + 110) / 22050 ≈ 0.0577, coefficient ≈ 0.891.
    const double f = frequency * 0.9, w = amount * 0.99 + 0.01, c = 0.02 + f;
    // Both branches keep c - span at or above zero while w ≤ 1: c (1 - w) below 0.5, and at least
    // 2f - 0.96 with f ≥ 0.48 above it.
    const double span = (c < 0.5 ? c : 0.98 - f) * w;
    const double lo = ((c - span) * 5000.0 + 110.0) / (0.5 * rate);
    // A smaller lo gives a coefficient nearer 1, which places the section's turn lower in
    // frequency.
    return (1.0 - lo) / (1.0 + lo);
}

// Frequencies where the chain's phase reaches -target (bisection; the phase falls monotonically).
double frequencyAtPhase(double a, int stages, double target, double rate) {
    double lo = 1.0, hi = 0.5 * rate - 1.0;
    auto phaseAt = [&](double hz) {
        // Sum of per-section phases, unwrapped: every section is in (-pi, 0].
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        // Every section has the same coefficient, so the chain's phase is stages times one
        // section's, and no unwrapping is needed.
        return stages * std::arg((z1 - a) / (1.0 - a * z1));
    };
    // Two hundred halvings shrink a bracket of about 22 kHz far below double resolution.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        // The phase falls as frequency rises, so too little phase means the crossing lies higher
        // up.
        if (-phaseAt(mid) < target)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Wet output and the slot's half-and-half mix for a sine at hz, measured after the pole glide.
std::pair<double, double> wetAndMixed(float poles, double hz) {
    PhaserFixture fx(poles);
    std::vector<float> l = sine(hz, kRate, 20000, 0.5), r = l;
    const std::vector<float> dry = l;
    runEffect(fx.phaser, l, r);
    std::vector<float> mixed(l.size());
    for (size_t i = 0; i < l.size(); ++i) mixed[i] = 0.5f * (dry[i] + l[i]);
    // Measuring from sample 6000 leaves behind the pole glide of 138 ticks of 32 samples, about
    // 4416 samples.
    return {toneAmplitude(l, 6000, hz, kRate), toneAmplitude(mixed, 6000, hz, kRate)};
}

} // namespace

TEST(Phaser, AllPassStagesKeepTheMagnitudeFlat) {
    for (double hz : {150.0, 900.0, 3000.0, 11000.0}) {
        // An all-pass has gain 1 at every frequency, so the wet tone keeps the input's 0.5 for
        // both 10 and 16 stages.
        EXPECT_NEAR(wetAndMixed(0.5f, hz).first, 0.5, 0.005) << hz;
        EXPECT_NEAR(wetAndMixed(1.0f, hz).first, 0.5, 0.005) << hz;
    }
}

TEST(Phaser, MixedWithTheDrySignalNotchesWhereTheChainInvertsThePhase) {
    const double a = lowCoefficient(0.5, 0.5, kRate);
    const struct {
        float poles;
        // 12 * 0 + 3 = 3, 12 * 0.5 + 3 = 9 and 12 * 1 + 3 = 15 give stage indices 3, 9 and 15,
        // which are outputs after 4, 10 and 16 sections.
        int stages; // output of stage trunc(12 v + 3), counted from 0
    } cases[] = {{0.0f, 4}, {0.5f, 10}, {1.0f, 16}};
    for (const auto& c : cases) {
        const double notch1 = frequencyAtPhase(a, c.stages, std::numbers::pi, kRate);
        const double notch2 = frequencyAtPhase(a, c.stages, 3.0 * std::numbers::pi, kRate);
        const double peak = frequencyAtPhase(a, c.stages, 2.0 * std::numbers::pi, kRate);
        // At π the wet tone is inverted and cancels the dry half; at 2π it is back in phase, so
        // the mix keeps 0.5.
        EXPECT_LT(wetAndMixed(c.poles, notch1).second, 0.01) << c.stages << " stages, notch at " << notch1;
        EXPECT_LT(wetAndMixed(c.poles, notch2).second, 0.01) << c.stages << " stages, notch at " << notch2;
        EXPECT_NEAR(wetAndMixed(c.poles, peak).second, 0.5, 0.01) << c.stages << " stages, peak at " << peak;
    }
}

TEST(Phaser, PoleCountGlidesOverAHundredMilliseconds) {
    PhaserFixture fx(0.0f);
    std::vector<float> l(8192, 0.0f), r = l;
    runEffect(fx.phaser, l, r);
    EXPECT_EQ(fx.phaser.poles.current, 3.0f);
    fx.phaser.setParameter(2, 1.0f);
    // Halfway through a straight glide from 3 to 15 the pole count is 9.
    std::vector<float> half(2208, 0.0f), halfR = half; // 50 ms: 69 ticks of 138
    runEffect(fx.phaser, half, halfR);
    EXPECT_NEAR(fx.phaser.poles.current, 9.0f, 0.2f);
    // Seventy more ticks, 139 in all, pass the glide's 138, so it must sit exactly on 15.
    std::vector<float> rest(2240, 0.0f), restR = rest;
    runEffect(fx.phaser, rest, restR);
    EXPECT_EQ(fx.phaser.poles.current, 15.0f);
}

TEST(Phaser, SquareWithFullStereoGivesTheRightChannelTheOppositeSquare) {
    PhaserFixture fx;
    fx.phaser.setParameter(5, 1.0f);
    fx.phaser.setParameter(4, 1.0f); // fastest free rate, so the cycle passes in a few ticks
    for (int tick = 0; tick < 40; ++tick) {
        fx.phaser.clock();
        const T2PhaserCore& core = *fx.phaser.coreL;
        // A larger coefficient means a lower frequency, as in lowCoefficient, so a target nearer
        // coefMax marks the low half of the square.
        auto isLow = [&](const QxRamp& ramp) {
            return std::fabs(ramp.target - core.coefMax) < std::fabs(ramp.target - core.coefMin);
        };
        if (tick > 0) {
            EXPECT_NE(isLow(core.coefRampL), isLow(core.coefRampR)) << tick;
        }
    }
}

TEST(Phaser, BodeShapesRunTwoCoresWithCrossfades) {
    PhaserFixture fx;
    fx.phaser.setAttribute(3, 6);
    fx.phaser.setParameter(4, 0.5f);
    startZone(fx.phaser);
    EXPECT_FALSE(fx.phaser.coreL->single);
    EXPECT_FALSE(fx.phaser.coreR->single);
    std::vector<float> l = noise(44100), r = noise(44100, 5u);
    runEffect(fx.phaser, l, r);
    EXPECT_TRUE(allFinite(l, 2.0f) && allFinite(r, 2.0f));
    // The two crossfades are half a cycle apart: together they stay near one.
    const double sum = fx.phaser.coreL->fadeRampA.target + fx.phaser.coreR->fadeRampA.target;
    EXPECT_NEAR(sum, 1.0, 0.05);
    // Going back to shape 0 turns each core back into a single chain with no new zone start.
    fx.phaser.setAttribute(3, 0);
    EXPECT_TRUE(fx.phaser.coreL->single);
}

TEST(Phaser, TwoCoresSideBySideMatchEachCoreRunAlone) {
    // Strong feedback (gain trim), the last stage alone or a blend, and a second core whose pole
    // count starts elsewhere, so that the two tap different stages for a while.
    for (float poles : {0.5f, 1.0f}) {
        PhaserFixture together(poles), apart(poles);
        for (PhaserFixture* fx : {&together, &apart}) {
            fx->phaser.setParameter(1, 0.9f);
            fx->phaser.setParameter(4, 0.7f);
            fx->phaser.setAttribute(3, 7);
            startZone(fx->phaser);
            fx->phaser.coreR->stageRamp.jumpTo(4.25);
        }
        std::vector<float> l = noise(4000, 21u), r = noise(4000, 22u);
        std::vector<float> l2 = l, r2 = r;
        for (size_t done = 0; done < l.size(); done += 32) {
            const int n = 32;
            // Running both cores at once must give, bit for bit, the sum of each core's
            // blockprocessWet on its own copy, so the shared path may not reorder the arithmetic.
            T2PhaserCore::process(*together.phaser.coreL, together.phaser.coreR.get(), &l[done], &r[done], n);
            float aL[32], aR[32], bL[32], bR[32];
            std::copy_n(&l2[done], n, aL), std::copy_n(&r2[done], n, aR);
            std::copy_n(&l2[done], n, bL), std::copy_n(&r2[done], n, bR);
            apart.phaser.coreL->blockprocessWet(aL, aR, n);
            apart.phaser.coreR->blockprocessWet(bL, bR, n);
            for (int i = 0; i < n; ++i) l2[done + i] = aL[i] + bL[i], r2[done + i] = aR[i] + bR[i];
            // Both effects are clocked after each 32-sample block, so their LFOs and ramps step
            // together.
            together.phaser.clock();
            apart.phaser.clock();
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], l2[i]) << poles << " sample " << i;
            ASSERT_EQ(r[i], r2[i]) << poles << " sample " << i;
        }
    }
}

TEST(Phaser, FreeRateStaysPositiveAndSyncRowsFollowTheValue) {
    ProductInfo info;
    T2Phaser phaser(9, *info);
    phaser.onSRATEChange();
    phaser.setAttribute(4, 1);
    // NaN and values outside 0..1 must still give an increment in (0, 1], so the LFO neither stops
    // nor passes more than a full cycle in one tick.
    for (float v : {0.0f, 0.5f, 1.0f, 1.5f, -3.0f, NAN}) {
        phaser.setParameter(4, v);
        EXPECT_GT(phaser.lfoIncrement, 0.0f) << v;
        EXPECT_LE(phaser.lfoIncrement, 1.0f) << v;
    }
    phaser.setParameter(4, 1.0f);
    // Value 1 is the fastest free rate, 10.1 ms per cycle: 32 / 445.41 ≈ 0.0718 per tick.
    EXPECT_NEAR(phaser.lfoIncrement, 32.0 / (0.0101 * 44100.0), 1e-4);
    // Sync: "1/1" is four beats; at 120 BPM 88200 samples, so 32 / 88200 per tick.
    phaser.setAttribute(4, 0);
    phaser.setParameter(4, 0.0f);
    EXPECT_NEAR(phaser.lfoIncrement, 32.0 / 88200.0, 1e-9);
    // A tempo change reaches the synced rate without a new parameter value.
    info.info->setBPM(60.0);
    info.bpm.informClientsBPM();
    EXPECT_NEAR(phaser.lfoIncrement, 32.0 / 176400.0, 1e-9);
}

TEST(Phaser, LimiterAndRateValuesFollowTheSampleRate) {
    ProductInfo info;
    T2Phaser phaser(9, *info);
    info.changeRate(96000.0f);
    // The divisors come to 1 ms and 5 ms of samples; the added 0.001 keeps each divisor above zero
    // even at a rate of zero.
    EXPECT_NEAR(phaser.coreL->limiterRise, std::exp2(-6.643856 / (0.001 * 96000.0 + 0.001)), 1e-6);
    EXPECT_NEAR(phaser.coreR->limiterFall, std::exp2(-6.643856 / (0.005 * 96000.0 + 0.001)), 1e-6);
    // 96 samples is 1 ms at 96 kHz.
    EXPECT_FLOAT_EQ(phaser.fadeSamples, 96.0f);
    EXPECT_FLOAT_EQ(phaser.poles.rate, 3.0f);
}

TEST(Phaser, RestartWithTheGateOnCrossfadesFromTheLastOutput) {
    PhaserFixture fx;
    fx.phaser.setParameter(4, 1.0f);
    std::vector<float> l = sine(300.0, kRate, 4000, 0.8), r = l;
    runEffect(fx.phaser, l, r);
    const float held = l.back();
    // The last output is held, and the next block must start within 0.1 of it, even though the
    // input jumps to a new tone.
    startZone(fx.phaser); // no gate-off: the stages restart from zero
    std::vector<float> l2 = sine(1234.0, kRate, 64, 0.8), r2 = l2;
    runEffect(fx.phaser, l2, r2);
    EXPECT_LT(std::fabs(l2[0] - held), 0.1f);
    fx.phaser.setGate(0);
    startZone(fx.phaser);
    EXPECT_EQ(fx.phaser.fade, 1.0f);
}

TEST(Phaser, TextsAndOptions) {
    ProductInfo info;
    T2Phaser phaser(9, *info);
    phaser.onSRATEChange();
    const effect_test::TextCase texts[] = {
        {0, 0, 0.0f, "210.0Hz"}, {2, 0, 0.0f, "  3"},      {2, 0, 1.0f, " 15"},    {4, 0, 0.0f, "1/1"},
        {4, 0, 1.0f, "1/128P"},  {4, 1, 1.0f, "10.00 ms"}, {4, 1, 0.0f, "1.00 s"}, {4, 1, 0.9f, "109 ms"},
        {1, 0, 0.5f, "50.00"},   {3, 0, 0.25f, "25.00%"},  {5, 1, 1.0f, "100.00"}};
    effect_test::expectTexts(phaser, texts);
    // The 20 steps match the 20 rows of the sync list; free mode reports no steps.
    EXPECT_EQ(phaser.getNumSteps(4, 0), 20.0f);
    EXPECT_EQ(phaser.getNumSteps(4, 1), 0.0f);
    std::vector<std::string> options;
    phaser.getAttributeOptions(3, options);
    EXPECT_EQ(options.size(), 8u);
    EXPECT_EQ(options[6], "BodeUp");
    EXPECT_EQ(T2Phaser::getSyncList().count, 20u);
    EXPECT_STREQ(T2Phaser::getSyncList().getName(1), "1/2P");
    EXPECT_DOUBLE_EQ(T2Phaser::getSyncList().getLength(1), 3.0);
}

namespace {
const Factory kMakePhaser = [](QxSystemInfo& info) { return std::make_unique<T2Phaser>(9, info); };
}

TEST(Phaser, SilenceStaysSilent) {
    checkSilence(kMakePhaser);
}

TEST(Phaser, FiniteForEveryParameterAtEveryRate) {
    // Attribute 3 is paired with 8, the number of shapes counted in TextsAndOptions; the output
    // must stay finite and within 2.
    checkFiniteEverywhere(kMakePhaser, {{1, 2}, {3, 8}, {4, 2}}, 2.0f);
}

TEST(Phaser, SplitBlocksGiveTheSameOutput) {
    // Shape 7 covers the two-core path and free rate covers the free LFO; cutting the blocks
    // differently must not change the output on either.
    checkSplitInvariance(kMakePhaser, [](QxEffect& fx) { fx.setAttribute(3, 7); });
    checkSplitInvariance(kMakePhaser, [](QxEffect& fx) { fx.setAttribute(4, 1); });
}
