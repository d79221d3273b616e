#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "MicrotrackerMoog.h"
#include "MusicDSPMoog.h"
#include "OberheimVariationMoog.h"
#include "QxVowelFilter.h"
#include "StereoLadder.h"
#include "StilsonMoog.h"
#include "biquad_d1.h"
#include "filters_test_helpers.h"

using namespace filters_test;

namespace {

constexpr double kRate = 44100.0;

// Steady-state output of a ladder for a constant input.
double settleDc(LadderFilterBase& f, float level, size_t samples = 20000) {
    std::vector<float> x(samples, level);
    f.Process(x.data(), static_cast<uint32_t>(x.size()));
    return x.back();
}

// Gain of a filter for a small sine at freq, after the transient.
template <typename F> double sineGain(F&& run, double freq, double rate = kRate) {
    const double amplitude = 0.01;
    std::vector<float> x = sine(freq, rate, 12000, amplitude);
    run(x);
    return toneAmplitude(x, 6000, freq, rate) / amplitude;
}

} // namespace

TEST(LadderModels, CutoffAndResonanceFormsAtTheirTellingValues) {
    MicrotrackerMoog micro(44100.0f);
    EXPECT_NEAR(micro.cutoff, 0.142476f, 1e-6f);
    micro.SetCutoff(10000.0f); // above rate / (2 pi): the stage gain stops at 1
    EXPECT_EQ(micro.cutoff, 1.0f);

    StilsonMoog stilson(44100.0f);
    EXPECT_NEAR(stilson.tuning, -0.932827, 1e-5);
    EXPECT_FLOAT_EQ(stilson.resonance, 0.1f);
    // ix = -92.35: between entries 6 and 7.
    const double fr = 99.0 * stilson.tuning + 93.0;
    const double expected =
        0.1f * (S_STILSON_GAINTABLE[6] + (S_STILSON_GAINTABLE[7] - S_STILSON_GAINTABLE[6]) * fr);
    EXPECT_NEAR(stilson.loopGain, expected, 1e-6);
    stilson.SetResonance(2.0f);
    EXPECT_EQ(stilson.resonance, 1.0f);

    MusicDSPMoog music(44100.0f);
    EXPECT_FLOAT_EQ(music.cutoff, static_cast<float>(2000.0 / 44100.0));

    OberheimVariationMoog ober(44100.0f);
    ober.SetResonance(1.0f);
    EXPECT_EQ(ober.feedbackAmount, 0.0);
    ober.SetCutoff(1000.0f);
    EXPECT_EQ(ober.inputGain, 1.0);
    ober.SetResonance(10.0f);
    EXPECT_NEAR(ober.feedbackAmount, 4.0, 1e-12);
    EXPECT_EQ(ober.inputGain, 1.0) << "the input gain follows only at the next cutoff";
}

TEST(StilsonGainTable, FallsStrictlyThroughTheMeasuredRows) {
    const std::pair<int, float> rows[] = {
        {0, 0.999969f},  {1, 0.990082f},   {24, 0.798004f},  {49, 0.646393f},  {74, 0.534210f},
        {99, 0.448883f}, {124, 0.382477f}, {149, 0.329773f}, {174, 0.287262f}, {198, 0.253750f}};
    for (auto [i, v] : rows) EXPECT_FLOAT_EQ(S_STILSON_GAINTABLE[i], v) << i;
    for (int i = 0; i + 1 < kStilsonGainTableSize; ++i)
        EXPECT_GT(S_STILSON_GAINTABLE[i], S_STILSON_GAINTABLE[i + 1]) << i;
}

TEST(StilsonGainTable, LookupStaysInsideTheTableAtExtremeCutoffs) {
    // 30 Hz puts the tuning below -1, where the lookup would read the entry before the table.
    StilsonMoog low(44100.0f);
    low.SetCutoff(30.0f);
    EXPECT_LT(low.tuning, -1.0);
    EXPECT_FLOAT_EQ(low.loopGain, 0.1f * S_STILSON_GAINTABLE[0]);
    StilsonMoog high(11050.0f);
    for (float c : {5000.0f, 18030.0f, 1e6f}) {
        high.SetCutoff(c);
        EXPECT_TRUE(std::isfinite(high.loopGain));
        EXPECT_GE(high.loopGain, 0.1f * S_STILSON_GAINTABLE[198] - 1e-6);
        EXPECT_LE(high.loopGain, 0.1f * S_STILSON_GAINTABLE[0] + 1e-6);
    }
}

TEST(LadderModels, StilsonSnapsTinyOutputsToExactZero) {
    // Once |out| is within 1e-8 the output and the feedback are exactly 0 (no denormal tail).
    StilsonMoog f(44100.0f);
    for (double& st : f.stage) st = 1e-9;
    float x[4] = {};
    f.Process(x, 4);
    for (float v : x) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(f.feedback, 0.0);
}

TEST(LadderModels, DcGainMatchesEachModelsSteadyState) {
    const float in = 1e-3f;
    {
        MicrotrackerMoog f(44100.0f);
        f.SetResonance(0.5f);
        // Every stage settles on in - k out; the output FIR sums to 1.0000495.
        const double c = 0.360891 + 0.41729 + 0.177896 + 0.0439725, k = 2.0;
        EXPECT_NEAR(settleDc(f, in), c * in / (1.0 + c * k), 1e-7);
    }
    {
        StilsonMoog f(44100.0f);
        f.SetResonance(0.5f);
        // Each stage doubles a constant; four of them behind the 0.25 input scale. The
        // single-precision limiter moves in steps of about 6e-8, so a larger level settles closer.
        const float level = 0.1f;
        EXPECT_NEAR(settleDc(f, level), 4.0 * 0.65 * level / (1.0 + 4.0 * f.loopGain), 1e-5);
    }
    {
        MusicDSPMoog f(44100.0f);
        f.SetResonance(0.5f);
        const double g = std::pow(2.0 * f.pole / (1.0 + f.damp), 4.0);
        EXPECT_NEAR(settleDc(f, in), g * in / (1.0 + f.resonance * g), 1e-6);
    }
    {
        OberheimVariationMoog f(44100.0f);
        f.SetResonance(5.0f);
        f.SetCutoff(1000.0f);
        // The zero-delay loop settles on unity gain whatever the feedback.
        EXPECT_NEAR(settleDc(f, in), in, 1e-7);
    }
}

// The Stilson tuning fit puts its peak near 0.45 x the cutoff; the others peak at it. The
// MusicDSP model oscillates on its own from a resonance of about 0.7, so it is measured below.
TEST(LadderModels, ResonancePeaksWhereEachModelIsTuned) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<LadderFilterBase>()> make;
        double lowRatio, highRatio, minPeakDb;
    };
    auto build = [](auto* f, float resonance, bool resonanceFirst = false) {
        if (resonanceFirst) f->SetResonance(resonance);
        f->SetCutoff(1000.0f);
        if (!resonanceFirst) f->SetResonance(resonance);
        return std::unique_ptr<LadderFilterBase>(f);
    };
    const Case cases[] = {
        {"Microtracker", [&] { return build(new MicrotrackerMoog(44100.0f), 0.85f); }, 0.9, 1.15, 15.0},
        {"Stilson", [&] { return build(new StilsonMoog(44100.0f), 0.85f); }, 0.4, 0.55, 15.0},
        {"MusicDSP", [&] { return build(new MusicDSPMoog(44100.0f), 0.6f); }, 0.9, 1.3, 6.0},
        {"Oberheim", [&] { return build(new OberheimVariationMoog(44100.0f), 9.5f, true); }, 0.9, 1.1, 15.0},
    };
    for (const Case& c : cases) {
        double bestGain = 0.0, bestFreq = 0.0;
        for (double freq = 300.0; freq <= 3000.0; freq *= 1.04) {
            auto f = c.make();
            const double g =
                sineGain([&](std::vector<float>& x) { f->Process(x.data(), (uint32_t)x.size()); }, freq);
            if (g > bestGain) bestGain = g, bestFreq = freq;
        }
        auto f = c.make();
        const double dc = settleDc(*f, 0.1f) / 0.1;
        EXPECT_GT(bestFreq, c.lowRatio * 1000.0) << c.name;
        EXPECT_LT(bestFreq, c.highRatio * 1000.0) << c.name;
        EXPECT_GT(toDb(bestGain / dc), c.minPeakDb) << c.name;
    }
}

TEST(BiquadSection, MagnitudeFollowsTheDesignFormulas) {
    ProductInfo info;
    struct Case {
        int type;
        double f0, q;
    };
    const Case cases[] = {{0, 1000.0, 0.707}, {0, 5000.0, 2.6}, {1, 1000.0, 0.707}, {1, 300.0, 1.5},
                          {2, 2000.0, 0.5},   {2, 800.0, 2.0},  {3, 1000.0, 0.7},   {3, 4000.0, 2.6}};
    for (const Case& c : cases) {
        for (double freq : {100.0, 0.5 * c.f0, c.f0 * 0.97, 2.0 * c.f0, 12000.0}) {
            biquad_d1 section(*info);
            section.clock(c.type, static_cast<float>(c.f0), static_cast<float>(c.q), true);
            const double expected = cookbookGain(c.type, c.f0, c.q, freq, kRate);
            const double got =
                sineGain([&](std::vector<float>& x) { section.process(x.data(), (int)x.size()); }, freq);
            // Notch depths are limited by float coefficients; compare in dB above -40 dB.
            if (toDb(expected) > -40.0)
                EXPECT_NEAR(toDb(got), toDb(expected), 0.05) << c.type << " " << c.f0 << " at " << freq;
            else
                EXPECT_LT(toDb(got), -35.0) << c.type << " " << c.f0 << " at " << freq;
        }
    }
}

TEST(BiquadSection, ClockRampsToTheTargetsWithinOneTick) {
    ProductInfo info;
    biquad_d1 section(*info);
    section.clock(0, 500.0f, 0.7f, true);
    const float startB1 = section.current[0];
    section.clock(0, 4000.0f, 0.7f, false);
    EXPECT_NE(section.b1, startB1);
    std::vector<float> x(32, 0.0f);
    section.process(x.data(), 31);
    EXPECT_GT(std::fabs(section.current[0] - section.b1), 1e-4f) << "still ramping before the last sample";
    section.process(x.data(), 1);
    const float targets[4] = {section.b1, section.b2, section.a1, section.a2};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(section.current[k], targets[k], 1e-6f) << k;
    EXPECT_NEAR(section.currentB0, section.b0, 1e-6f);
    // Without a clock the coefficients hold instead of running past the targets.
    section.process(x.data(), 32);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(section.current[k], targets[k], 1e-6f) << k;

    // The same arguments again: no further change, steps zero.
    section.clock(0, 4000.0f, 0.7f, false);
    for (float s : section.steps) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(section.stepB0, 0.0f);
}

TEST(BiquadSection, ResetJumpsAndClearsHistoryAndQualityHasAFloor) {
    ProductInfo info;
    biquad_d1 section(*info);
    section.clock(1, 1000.0f, 0.0f, true);
    EXPECT_FLOAT_EQ(section.lastQ, 0.01f);
    std::vector<float> x = sine(440.0, kRate, 64);
    section.process(x.data(), 64);
    section.clock(0, 2000.0f, 1.0f, true);
    for (float h : section.history) EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(section.current[0], section.b1);
    EXPECT_EQ(section.currentB0, section.b0);
    float one = 1.0f;
    section.process(&one, 1);
    EXPECT_EQ(one, section.b0) << "the new coefficients apply from the next sample";
}

TEST(BiquadSection, StaysStableAtLowHostRates) {
    // 18 kHz is above Nyquist at 11050 Hz; the design holds the cutoff below it.
    ProductInfo info(11050.0f);
    for (int type = 0; type < 4; ++type) {
        biquad_d1 section(*info);
        section.clock(type, 18030.0f, 2.6f, true);
        std::vector<float> x = sine(1000.0, 11050.0, 11050);
        section.process(x.data(), (int)x.size());
        for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f) << type;
    }
}

namespace {

struct VowelFixture {
    ProductInfo info;
    QxVowelFilter vowel{0, *info};

    // Both vowels the same, so the blend does not matter.
    VowelFixture(int vowelIndex, int variant, float resonance = 1.0f) {
        vowel.setAttribute(0, variant);
        vowel.setParameter(0, vowelIndex / 8.0f);
        vowel.setParameter(1, vowelIndex / 8.0f);
        vowel.setParameter(3, resonance);
        vowel.prepare();
    }
    double gainAt(double freq) {
        vowel.prepare();
        return sineGain(
            [&](std::vector<float>& x) {
                std::vector<float> r = x;
                vowel.blockprocessWet(x.data(), r.data(), static_cast<int>(x.size()));
            },
            freq);
    }
};

} // namespace

TEST(VowelFilter, ParameterValuesPickVowelsAndBlendFormants) {
    ProductInfo info;
    QxVowelFilter vowel(0, *info);
    const std::pair<float, int> picks[] = {{0.0f, 0}, {0.44f, 4}, {1.0f, 8}};
    for (auto [v, index] : picks) {
        vowel.setParameter(0, v);
        EXPECT_EQ(vowel.vowelA, index) << v;
    }
    EXPECT_FLOAT_EQ(vowel.values[0], 0.99f);
    // "U" to "I" half way.
    vowel.setParameter(0, 0.0f);
    vowel.setParameter(1, 1.0f);
    vowel.setParameter(2, 0.5f);
    vowel.prepare();
    EXPECT_FLOAT_EQ(vowel.f1, 1760.0f);
    EXPECT_FLOAT_EQ(vowel.f2, 560.0f);
    // Resonance 1 is limited to 0.99: p = 0.99^0.84; one stage reads row 9.6, two stages 8.0.
    vowel.setParameter(3, 1.0f);
    EXPECT_NEAR(vowel.resonancePower, std::pow(0.99, 0.84), 1e-6);
    EXPECT_EQ(vowel.svf[0][0].row, 9);
    EXPECT_NEAR(vowel.svf[0][0].rowFraction, 0.6f, 1e-5f);
    EXPECT_EQ(vowel.svf[2][0].row, 7);
    EXPECT_NEAR(vowel.svf[2][0].rowFraction, 1.0f, 1e-5f);

    char text[kQxValueTextSize] = "";
    vowel.getParameterValueString(2, 0.5f, text);
    EXPECT_STREQ(text, "50.00");
    std::strcpy(text, "kept");
    vowel.getParameterValueString(5, 0.5f, text);
    EXPECT_STREQ(text, "kept");
    std::vector<std::string> menu;
    vowel.fillParamMenu(1, menu);
    EXPECT_EQ(menu.size(), 9u);
    EXPECT_EQ(menu[2], "A:");
}

TEST(VowelFilter, BlendGlidesOver24MsOfTicksAndRestartsFromWhereItIs) {
    ProductInfo info;
    QxVowelFilter vowel(0, *info);
    vowel.setParameter(2, 0.2f);
    vowel.prepare();
    vowel.setParameter(2, 0.8f);
    int ticks = 0;
    while (vowel.mixCurrent != 0.8f && ticks < 100) vowel.clock(), ++ticks;
    EXPECT_EQ(ticks, 34); // ceil(44.1 / 32 x 24)
    vowel.setParameter(2, 0.2f);
    for (int i = 0; i < 10; ++i) vowel.clock();
    const float midway = vowel.mixCurrent;
    EXPECT_GT(midway, 0.2f);
    EXPECT_LT(midway, 0.8f);
    vowel.setParameter(2, 0.9f);
    vowel.clock();
    EXPECT_GT(vowel.mixCurrent, midway) << "the second glide starts from the current blend";
    vowel.prepare();
    EXPECT_EQ(vowel.mixCurrent, 0.9f);
}

TEST(VowelFilter, DcGainOfEachVariant) {
    // High-pass + band-pass, the resonators and the two-stage band-passes block DC; "Comb" sums
    // two low-passes (unity at DC each) at 0.7.
    const double expected[4] = {0.0, 0.0, 0.0, 1.4};
    for (int variant = 0; variant < 4; ++variant) {
        VowelFixture fx(3, variant, 0.5f);
        std::vector<float> l(20000, 0.25f), r = l;
        fx.vowel.blockprocessWet(l.data(), r.data(), static_cast<int>(l.size()));
        EXPECT_NEAR(l.back() / 0.25, expected[variant], 1e-3) << variant;
    }
}

TEST(VowelFilter, FormantPeaksSitAtTheVowelsFormants) {
    // Around each formant the response peaks close to it (a monotone slope would put the maximum
    // at an end of the window, outside the tolerance), for the resonator and the two-stage
    // band-pass variants.
    for (int variant : {1, 2}) {
        for (int vowelIndex : {0, 3, 5, 8}) {
            VowelFixture fx(vowelIndex, variant);
            for (int formant = 0; formant < 2; ++formant) {
                const double hz = QxVowelFilter::formantHz(vowelIndex, formant);
                double best = 0.0, bestGain = 0.0;
                for (double f = 0.75 * hz; f < 1.3 * hz; f *= 1.015) {
                    const double g = fx.gainAt(f);
                    if (g > bestGain) best = f, bestGain = g;
                }
                const double tolerance = variant == 1 ? 0.04 : 0.15;
                EXPECT_NEAR(best / hz, 1.0, tolerance) << "variant " << variant << " vowel " << vowelIndex;
            }
        }
    }
}

TEST(VowelFilter, VariantsAreLimitedAndKeepTheirOwnState) {
    ProductInfo info;
    QxVowelFilter vowel(0, *info);
    vowel.setAttribute(0, 9);
    EXPECT_EQ(vowel.getAttribute(0), 3);
    vowel.setAttribute(0, -2);
    EXPECT_EQ(vowel.getAttribute(0), 0);
    EXPECT_EQ(vowel.getAttribute(1), 0);
    std::vector<float> l(64, 0.5f), r = l;
    vowel.blockprocessWet(l.data(), r.data(), 64);
    const float band = vowel.state[0][0][0].band[0];
    vowel.setAttribute(0, 2);
    vowel.prepare();
    EXPECT_EQ(vowel.state[0][0][0].band[0], band) << "another variant's reset leaves this state alone";
}
