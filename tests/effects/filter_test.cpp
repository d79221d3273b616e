/*
 * Tests the T2Filter effect, built on a ProductInfo with 32-sample clock ticks: parameter and
 * attribute mappings, value texts, cutoff glide timing, biquad responses against the cookbook
 * formulas, the filter/vowel blend, crossfades on type changes, and recovery after a rate change
 * or non-finite input. FilterFixture::start sets attributes and parameters, then closes and
 * reopens the gate around prepare() to begin a zone. runEffect from the helpers feeds the audio in
 * pieces and calls clock() every 32 samples, as the effect's slot would. Most checks compare
 * against values worked out in double precision, or against a second fixture run a different way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Filter.h"
#include "filters_test_helpers.h"

using namespace filters_test;

namespace {

constexpr double kRate = 44100.0;

// info is declared before filter, so it is built first; the filter's initializer dereferences it.
struct FilterFixture {
    ProductInfo info;
    T2Filter filter{8, *info};

    explicit FilterFixture(float rate = 44100.0f) : info(rate) {
        // The product switches to 32-sample ticks after building the effects, then tells the rate.
        info.changeRate(rate);
    }
    // Settles a zone: attributes and parameters first, then the zone start.
    void start(int type, float cutoff, float resonance, float mix = 0.0f) {
        filter.setAttribute(0, type);
        filter.setParameter(0, cutoff);
        filter.setParameter(1, resonance);
        filter.setParameter(2, mix);
        // Dropping the gate before prepare() makes the zone start a restart, which resets the
        // states with no crossfade. The gate is then reopened for processing.
        filter.setGate(0);
        filter.prepare();
        filter.setGate(1);
    }
};

// A fixed seed makes each sequence repeatable, so fixtures given the same seed get identical
// input. Values are uniform between -amplitude and amplitude.
std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x) v = dist(gen);
    return x;
}

// "Cutoff" value for a cutoff in Hz.
float cutoffValue(double hz) {
    // Inverts cutoffHz = 30 + 18000 v^3, which matches the 0 -> 30 Hz and 1 -> 18030 Hz checks
    // below. For 1000 Hz, v = cbrt(970 / 18000) ≈ 0.378; float rounding keeps the mapped cutoff
    // slightly off 1000.
    return static_cast<float>(std::cbrt((hz - 30.0) / 18000.0));
}

} // namespace

TEST(Filter, ParameterMappingsAndAttributes) {
    FilterFixture fx;
    T2Filter& f = fx.filter;
    f.setParameter(0, 0.0f);
    EXPECT_FLOAT_EQ(f.cutoffHz, 30.0f);
    f.setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(f.cutoffHz, 18030.0f);
    // Q = 2.5 r + 0.1, so resonance 1 gives 2.6.
    f.setParameter(1, 1.0f);
    EXPECT_FLOAT_EQ(f.biquadQ, 2.6f);
    f.setParameter(6, 0.0f);
    EXPECT_FLOAT_EQ(f.vowelFilter.values[2], 0.01f);
    f.setParameter(6, 1.0f);
    EXPECT_FLOAT_EQ(f.vowelFilter.values[2], 0.99f);
    f.setParameter(0, 7.0f); // out of range: limited
    EXPECT_FLOAT_EQ(f.values[0], 1.0f);

    // Each row gives the attribute value, then the expected filter type, biquad section type and
    // band-pass boost. The values 40 and -3 are out of range and should land on types 15 and 0.
    const struct {
        int value, type, section;
        bool boost;
    } attrs[] = {{1, 1, 0, true},    {2, 2, 0, false},   {7, 7, 3, true},
                 {8, 8, 0, false},   {11, 11, 3, true},  {12, 12, 4, false},
                 {15, 15, 7, false}, {40, 15, 7, false}, {-3, 0, 0, false}};
    for (const auto& a : attrs) {
        f.setAttribute(0, a.value);
        EXPECT_EQ(f.filterType, a.type) << a.value;
        EXPECT_EQ(f.sectionType, a.section) << a.value;
        EXPECT_EQ(f.bandBoost, a.boost) << a.value;
    }
    f.setAttribute(3, 2);
    EXPECT_EQ(f.getAttribute(3), 2);
    EXPECT_EQ(f.getAttribute(1), 0);
    std::vector<std::string> options;
    f.getAttributeOptions(0, options);
    ASSERT_EQ(options.size(), 16u);
    EXPECT_EQ(options[7], "12dB BP");
    EXPECT_EQ(options[15], "Moog 4");
}

TEST(Filter, ValueTexts) {
    FilterFixture fx;
    // Parameter 6 shows 200 v - 100 percent, so 0.75 reads "50.0 %". Parameter 3 names a vowel: 0
    // is "U" and 0.44 is "OE".
    const effect_test::ValueTextCase texts[] = {{3, 0.44f, "OE"},    {4, 1.0f, "I"},     {3, 0.0f, "U"},
                                                {6, 0.0f, "-100 %"}, {6, 1.0f, "100 %"}, {6, 0.75f, "50.0 %"},
                                                {0, 0.5f, "50.00"},  {1, 0.0f, "0.00"}};
    effect_test::expectValueTexts(fx.filter, texts);
    EXPECT_TRUE(fx.filter.getBipolarDisplay(6));
    EXPECT_FALSE(fx.filter.getBipolarDisplay(2));
    // The vowel parameter steps through nine values; the cutoff is continuous (0 steps).
    EXPECT_EQ(fx.filter.getNumSteps(3, 0), 9.0f);
    EXPECT_EQ(fx.filter.getNumSteps(0, 0), 0.0f);
}

TEST(Filter, CutoffGlideTakes25MsOfClockTicks) {
    FilterFixture fx;
    fx.start(8, 0.0f, 0.5f);
    // prepare() sets the glide straight to the cutoff; only later target changes glide.
    EXPECT_FLOAT_EQ(fx.filter.glideCutoff, 30.0f);
    fx.filter.setParameter(0, 1.0f);
    // The loop stops at 100 ticks so a glide that never lands exactly on its target fails instead
    // of hanging.
    int ticks = 0;
    while (fx.filter.glideCutoff != 18030.0f && ticks < 100) fx.filter.clock(), ++ticks;
    EXPECT_EQ(ticks, 34); // trunc(44.1 / 32 x 25)

    // At 96 kHz the same glide takes trunc(96 / 32 x 25) = 75 ticks.
    FilterFixture fast(96000.0f);
    fast.start(8, 0.0f, 0.5f);
    fast.filter.setParameter(0, 1.0f);
    ticks = 0;
    while (fast.filter.glideCutoff != 18030.0f && ticks < 200) fast.filter.clock(), ++ticks;
    EXPECT_EQ(ticks, 75);
}

TEST(Filter, BiquadTypesFollowTheDesignFormulas) {
    // Settled on a sine, "12dB" types are one section, "24dB" types (and "12dB BP") two in series;
    // the band-pass types add 2.4 x.
    const double f0 = 1000.0;
    const float resonance = 0.5f; // Q = 1.35
    const double q = resonance * 2.5 + 0.1;
    const struct {
        int type, section, sections;
        double boost;
    } cases[] = {{4, 0, 1, 1.0}, {5, 1, 1, 1.0}, {6, 2, 1, 1.0},  {7, 3, 2, 2.4},
                 {8, 0, 2, 1.0}, {9, 1, 2, 1.0}, {10, 2, 2, 1.0}, {11, 3, 2, 2.4}};
    for (const auto& c : cases) {
        for (double freq : {300.0, 1000.0, 2500.0}) {
            FilterFixture fx;
            fx.start(c.type, cutoffValue(f0), resonance);
            const double cutoff = fx.filter.cutoffHz; // as the float mapping made it
            std::vector<float> l = sine(freq, kRate, 12000, 0.1), r = l;
            runEffect(fx.filter, l, r);
            // Cascaded sections multiply, so one section's gain is raised to the number of
            // sections. The band-pass boost scales the result.
            const double expected =
                c.boost * std::pow(cookbookGain(c.section, cutoff, q, freq, kRate), c.sections);
            // The first 6000 samples are skipped so the measurement sees the filter after it has
            // settled.
            const double got = toneAmplitude(l, 6000, freq, kRate) / 0.1;
            if (toDb(expected) > -40.0)
                EXPECT_NEAR(toDb(got), toDb(expected), 0.05) << c.type << " at " << freq;
            else
                EXPECT_LT(toDb(got), -35.0) << c.type << " at " << freq;
        }
    }
}

TEST(Filter, FilterVowelBlendGains) {
    // Output = vowelGain x vowel path + filterGain x filter path: with m = 0 only the filter path,
    // with m = 1 only the vowel path; everything between follows from those two.
    auto render = [](int type, float mix) {
        // A fresh fixture per render keeps each run free of state left by earlier runs.
        FilterFixture fx;
        fx.start(type, 0.4f, 0.6f, mix);
        std::vector<float> l = sine(440.0, kRate, 2000, 0.3), r = sine(660.0, kRate, 2000, 0.3);
        runEffect(fx.filter, l, r);
        return std::pair{l, r};
    };
    for (int type : {2, 7, 13}) {
        const auto filterOnly = render(type, 0.0f);
        const auto vowelOnly = render(type, 1.0f);
        const struct {
            float mix;
            double vowelGain, filterGain;
        } mixes[] = {{0.5f, 1.0, 1.0}, {0.25f, 0.5, 1.0}, {0.75f, 1.0, 0.5}};
        for (const auto& m : mixes) {
            const auto both = render(type, m.mix);
            for (size_t i = 1; i < both.first.size(); ++i) {
                ASSERT_NEAR(both.first[i],
                            m.vowelGain * vowelOnly.first[i] + m.filterGain * filterOnly.first[i], 1e-5)
                    << type << " " << m.mix << " " << i;
                ASSERT_NEAR(both.second[i],
                            m.vowelGain * vowelOnly.second[i] + m.filterGain * filterOnly.second[i], 1e-5);
            }
        }
    }
}

TEST(Filter, TypeChangeBetweenZonesCrossfadesFromTheLastOutput) {
    FilterFixture fx;
    // A wide-open low-pass passes the constant 0.5 almost unchanged, so the held output is near
    // 0.5.
    fx.start(2, 1.0f, 0.0f); // "Lowpass" wide open
    std::vector<float> l(4096, 0.5f), r = l;
    runEffect(fx.filter, l, r);
    const float held = l.back();
    EXPECT_NEAR(held, 0.5f, 0.05f);

    // "Moog 1" at the next zone start, gate still on: states zeroed, crossfade from the held value.
    fx.filter.setAttribute(0, 12);
    fx.filter.prepare();
    // A type change at a zone start with the gate still on starts the fade at 0.
    EXPECT_EQ(fx.filter.fadePos, 0.0f);
    std::vector<float> l2(256, 0.5f), r2 = l2;
    runEffect(fx.filter, l2, r2);
    // The ladder starts from silence, a jump of about 0.5: 0.5 x 88.2 = 44 samples of crossfade.
    EXPECT_NEAR(l2[0], held, 0.5f / 40.0f);
    // Over the fade each step stays small: 0.5 spread over 44 samples is about 0.011 per sample,
    // well under the 0.03 bound.
    for (int i = 1; i < 44; ++i) EXPECT_LT(std::fabs(l2[i] - l2[i - 1]), 0.03f) << i;

    // A gate-off and a restart with the same type: reset, no crossfade.
    fx.filter.setGate(0);
    fx.filter.prepare();
    // A fade position of 1 or more means no fade is in progress.
    EXPECT_GE(fx.filter.fadePos, 1.0f);
    std::vector<float> l3(1, 0.5f), r3 = l3;
    runEffect(fx.filter, l3, r3);
    EXPECT_NEAR(l3[0], 0.0f, 0.05f) << "the ladder restarts from zero state, unblended";
}

TEST(Filter, SmallJumpBlendsOnlyTheFirstSampleAtHalfWeight) {
    FilterFixture fx;
    fx.start(2, 1.0f, 0.0f);
    std::vector<float> l(2048, 0.0f), r = l;
    runEffect(fx.filter, l, r);
    fx.filter.setAttribute(0, 8);
    fx.filter.prepare();
    // Below 2 / fadeScale (0.0227) the first output is averaged with the held one.
    std::vector<float> l2(64, 0.01f), r2 = l2;
    std::vector<float> ref = l2, refR = r2;
    runEffect(fx.filter, l2, r2);
    // The reference runs type 8 from a restart without a type change, so nothing is blended.
    FilterFixture plain;
    plain.start(8, 1.0f, 0.0f);
    // One silent sample followed by a gate-off restart leaves the reference in the reset state of
    // type 8, with no pending blend.
    std::vector<float> quiet(1, 0.0f), quietR = quiet;
    runEffect(plain.filter, quiet, quietR);
    plain.filter.setGate(0);
    plain.filter.prepare();
    runEffect(plain.filter, ref, refR);
    // Only the first sample is halved with the held output; every later sample must match the
    // unblended run exactly.
    EXPECT_FLOAT_EQ(l2[0], 0.5f * (ref[0] + l.back()));
    for (size_t i = 1; i < l2.size(); ++i) ASSERT_FLOAT_EQ(l2[i], ref[i]) << i;
}

TEST(Filter, LadderTypesRunTheirModelsWithTheGlidedCutoff) {
    FilterFixture fx;
    fx.start(15, cutoffValue(1000.0), 0.5f);
    // The clock passes the glided cutoff and the resonance on to the ladder models.
    fx.filter.clock();
    // Oberheim: 10 r + 1 at the clock gives F = 4 (6 - 1) / 9.
    EXPECT_NEAR(fx.filter.oberheim.left.feedbackAmount, 4.0 * 5.0 / 9.0, 1e-6);
    EXPECT_NEAR(fx.filter.oberheim.left.cutoff, fx.filter.cutoffHz, 1e-3);
    fx.start(13, cutoffValue(1000.0), 0.5f);
    fx.filter.clock();
    EXPECT_FLOAT_EQ(fx.filter.stilson.right.cutoff, fx.filter.cutoffHz);
    EXPECT_FLOAT_EQ(fx.filter.stilson.right.resonance, 0.5f);
}

TEST(Filter, SilenceInSilenceOutAndFiniteForEveryTypeAndRate) {
    // At 11050 Hz the 18030 Hz top cutoff lies above Nyquist. The 196000 Hz rate gives many
    // samples per millisecond.
    for (float rate : {11050.0f, 44100.0f, 196000.0f}) {
        for (int type = 0; type < T2Filter::kNumTypes; ++type) {
            for (float v : {0.0f, 0.5f, 1.0f}) {
                FilterFixture fx(rate);
                for (unsigned p = 0; p < 7; ++p) fx.filter.setParameter(p, v);
                // type % 4 cycles through the vowel variants as the type changes.
                fx.filter.setAttribute(3, type % 4);
                fx.start(type, v, v, v);
                std::vector<float> l(200, 0.0f), r = l;
                runEffect(fx.filter, l, r);
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f) << type << " " << v;
                std::vector<float> nl = noise(2000, type), nr = noise(2000, type + 99);
                nl[5] = 1.0f; // an impulse in the noise
                // Pieces of 13 samples do not line up with the 32-sample tick, so the clock falls
                // inside blocks.
                runEffect(fx.filter, nl, nr, 13);
                for (size_t i = 0; i < nl.size(); ++i)
                    ASSERT_TRUE(std::isfinite(nl[i]) && std::isfinite(nr[i]) && std::fabs(nl[i]) < 100.0f)
                        << "rate " << rate << " type " << type << " value " << v << " at " << i;
            }
        }
    }
}

TEST(Filter, OneLongPieceEqualsManySmallPieces) {
    for (int type : {0, 3, 6, 11, 12, 14}) {
        FilterFixture a, b;
        a.start(type, 0.3f, 0.7f, 0.3f);
        b.start(type, 0.3f, 0.7f, 0.3f);
        std::vector<float> l1 = noise(813, 7), r1 = noise(813, 8), l2 = l1, r2 = r1;
        // The counters carry the clock phase, so both runs tick at the same samples even though
        // their pieces differ.
        int counterA = 32, counterB = 32;
        // A cutoff move half way, as a lane would make it.
        runEffect(a.filter, l1, r1, 32, &counterA);
        runEffect(b.filter, l2, r2, 3, &counterB);
        for (size_t i = 0; i < l1.size(); ++i) {
            // Exact equality: the piece size must not change any arithmetic.
            ASSERT_EQ(l1[i], l2[i]) << type << " " << i;
            ASSERT_EQ(r1[i], r2[i]) << type << " " << i;
        }
    }
}

TEST(Filter, PiecesLongerThanTheWorkBuffersAreSplit) {
    // The engine hands at most 32 samples, but a longer call must not overrun the work buffers.
    FilterFixture a, b;
    a.start(9, 0.5f, 0.5f, 0.6f);
    b.start(9, 0.5f, 0.5f, 0.6f);
    std::vector<float> l1 = noise(100, 3), r1 = noise(100, 4), l2 = l1, r2 = r1;
    // A single 100-sample call with no clock, compared with calls of 32, 32, 32 and 4.
    a.filter.blockprocessWet(l1.data(), r1.data(), 100);
    for (int done = 0; done < 100; done += 32)
        b.filter.blockprocessWet(l2.data() + done, r2.data() + done, std::min(32, 100 - done));
    for (size_t i = 0; i < l1.size(); ++i) ASSERT_EQ(l1[i], l2[i]) << i;
}

TEST(Filter, SampleRateChangeResetsAndRescales) {
    FilterFixture fx;
    fx.start(8, 0.5f, 0.5f);
    std::vector<float> l = noise(256, 1), r = l;
    runEffect(fx.filter, l, r);
    // changeRate notifies the registered effects of the new rate.
    fx.info.changeRate(96000.0f);
    // At 96 kHz, fadeScale = 2 x 96 samples per ms = 192, and ticksPerMs = 96000 / 32 / 1000 = 3.
    EXPECT_FLOAT_EQ(fx.filter.fadeScale, 192.0f);
    EXPECT_FLOAT_EQ(fx.filter.ticksPerMs, 3.0f);
    EXPECT_FLOAT_EQ(fx.filter.vowelFilter.columnScale, 20.0f / 96000.0f);
    for (float h : fx.filter.biquadLeft.history) EXPECT_EQ(h, 0.0f);
}

TEST(Filter, RestartAfterNonFiniteInputClearsThePoisonedState) {
    for (int type = 0; type < T2Filter::kNumTypes; ++type) {
        for (int variant = 0; variant < 4; ++variant) {
            FilterFixture fx;
            fx.filter.setAttribute(3, variant);
            fx.start(type, 0.5f, 0.5f, 0.5f);
            // NaN input poisons every state the chosen type and variant use.
            std::vector<float> l(64, std::nanf("")), r = l;
            runEffect(fx.filter, l, r);
            fx.filter.setGate(0);
            fx.filter.prepare();
            // 100 blocks of 32 silent samples must all stay finite after the gate-off restart.
            for (int block = 0; block < 100; ++block) {
                std::vector<float> sl(32, 0.0f), sr = sl;
                runEffect(fx.filter, sl, sr);
                for (float v : sl)
                    ASSERT_TRUE(std::isfinite(v)) << type << " " << variant << " block " << block;
            }
        }
    }
}
