#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "T2SpectralDelay.h"
#include "T2SpectrumBands.h"

namespace {

struct SpectrumRig : effect_test::SlotRig<T2SpectralDelay> {
    explicit SpectrumRig(float rate = 44100.0f, double bpm = 120.0) : SlotRig(5, rate, bpm) {}

    // A zone start after a gap: gate off, gate on, prepare.
    void startZone() {
        fx->setGate(0);
        fx->setGate(1);
        fx->prepare();
        clockCounter = 32;
    }
};

// Band filter coefficients of the "Regular" layout at 44.1 kHz, from the distribution table,
// computed here in double precision.
double regularBand(double frequency, int n, int k) {
    static const double table[9][4] = {
        {0.01, 0.1, 0.2, 0.3},  {0.01, 0.2, 0.3, 0.6},  {0.1, 0.15, 0.35, 0.6},
        {0.15, 0.25, 0.4, 0.6}, {0.6, 0.01, 0.6, 0.05}, {0.55, 0.35, 0.2, 0.11},
        {0.5, 0.3, 0.2, 0.01},  {0.4, 0.2, 0.1, 0.01},  {0.1, 0.5, 0.1, 0.01},
    };
    const double y = frequency * 7.5, x = (static_cast<double>(k) / n) * 2.99;
    const int r = std::min(static_cast<int>(y), 7), c = std::min(static_cast<int>(x), 2);
    const double fy = y - r, fx = x - c;
    return 0.5 * ((1 - fy) * ((1 - fx) * table[r][c] + fx * table[r][c + 1]) +
                  fy * ((1 - fx) * table[r + 1][c] + fx * table[r + 1][c + 1]));
}

// Impulse response of one band-pass lane (the small state-variable filter), in double precision.
std::vector<double> bandPassImpulse(double f, double q, size_t n) {
    std::vector<double> h(n);
    double low = 0, band = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        const double high = x - (q * band + low);
        band = high * f + band;
        low = band * f + low;
        h[i] = band;
    }
    return h;
}

} // namespace

TEST(SpectrumBands, FrequencyLayoutsFollowTheTable) {
    float out[kT2SpecBands];
    struct Case {
        const char* what;
        float frequency;
        int bands, layout, band;
        float rateFactor;
        double expected;
    };
    const Case cases[] = {
        {"Frequency 0, 2 bands: band 0", 0.0f, 2, 0, 0, 1.0f, 0.005},
        {"Frequency 0, 2 bands: band 1", 0.0f, 2, 0, 1, 1.0f, 0.07475},
        {"Frequency 1 reads rows 7 and 8", 1.0f, 20, 0, 7, 1.0f, regularBand(1.0, 20, 7)},
        {"Regular, middle", 0.37f, 13, 0, 9, 1.0f, regularBand(0.37f, 13, 9)},
        {"bands past the count are 0", 0.5f, 20, 0, 20, 1.0f, 0.0},
        {"Inverse Mix trades band 1 with band n - 1", 0.5f, 20, 1, 1, 1.0f, regularBand(0.5, 20, 19)},
        {"Inverse Mix keeps even bands", 0.5f, 20, 1, 2, 1.0f, regularBand(0.5, 20, 2)},
        {"Single Freq", 0.4f, 20, 3, 11, 1.0f, 0.2},
        {"Center Up centre", 0.5f, 20, 4, 9, 1.0f, 0.64},
        {"Center Up band 0", 0.5f, 20, 4, 0, 1.0f, 0.0},
        {"Center Up above the centre", 0.5f, 20, 4, 10, 1.0f, std::pow(0.6 - 0.6 / 11.0, 2.0)},
        {"Center Down band 0", 0.5f, 20, 5, 0, 1.0f, 0.84},
        {"Center Down centre", 0.5f, 20, 5, 9, 1.0f, 0.04},
        {"Narrow Down at Frequency 0 stays", 0.0f, 20, 6, 19, 1.0f, 0.01},
        {"Narrow Up at Frequency 1 starts", 1.0f, 16, 7, 0, 1.0f, 0.4356},
        {"Narrow Up rises by 0.1 / n", 1.0f, 16, 7, 3, 1.0f, 0.4356 + 3 * 0.1 / 16},
        {"Narrow Up stops at 0.9", 1.0f, 2, 7, 1, 1.0f, 0.4856},
        {"Upward band 0", 1.0f, 10, 2, 0, 1.0f, 0.01},
        {"unknown layout is Regular", 0.5f, 20, 42, 5, 1.0f, regularBand(0.5, 20, 5)},
        {"48 kHz scales by 0.91875", 0.5f, 20, 4, 9, 0.91875f, 0.64 * 0.91875},
        {"scaling is limited to 1", 0.5f, 20, 5, 0, 1.5f, 1.0},
        {"NaN frequency reads as 0", std::nanf(""), 2, 0, 0, 1.0f, 0.005},
    };
    for (const Case& c : cases) {
        t2SpecBandFrequencies(c.frequency, c.bands, c.layout, c.rateFactor, out);
        EXPECT_NEAR(out[c.band], c.expected, 2e-6) << c.what;
    }
}

TEST(SpectrumBands, DelayPatternsSpaceTheBands) {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info(1, &memory, &bpm, nullptr);
    info.setSampleRate(44100.0f);
    info.setBPM(120.0);
    const float limit = 16.0f * 22050.0f - 64.0f;
    float d[kT2SpecBands];

    // "Synced 1", Delay 1, Diffusion 0.5: one beat per band, held at the line.
    t2SpecBandDelays(1, 1.0f, 0.5f, info, limit, d);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(d[k], 22050.0f * k) << k;
    for (int k = 16; k < 32; ++k) EXPECT_FLOAT_EQ(d[k], limit) << k;

    // "Synced 3", Diffusion 0.5: even spacing, k/32 of 1 to 32 eighths of a beat.
    t2SpecBandDelays(3, 0.5f, 0.5f, info, limit, d);
    const double base = 22050.0 * std::trunc(31.5 * 0.5 + 1.0) * 0.125;
    for (int k = 0; k < 32; ++k) EXPECT_NEAR(d[k], base * k / 32.0, 0.01) << k;

    // "Synced 2", Diffusion 1: band 31's step almost doubles; Diffusion 0 shrinks it to 1/32.
    const double eighth64 = 22050.0 * 0.015625; // Delay 0: one sixty-fourth
    for (float diffusion : {0.0f, 1.0f}) {
        t2SpecBandDelays(2, 0.0f, diffusion, info, limit, d);
        const double step31 = d[31] - d[30];
        const double x30 = 30.0 / 32.0; // band 31's step is the 31st (index 30)
        EXPECT_NEAR(step31, eighth64 * (1.0 + x30 * (2.0 * diffusion - 1.0)), 0.01) << diffusion;
    }

    // "Normal": one period of the band's note; band 1 waits one period of MIDI note 24.
    t2SpecBandDelays(0, 0.0f, 0.5f, info, limit, d);
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_NEAR(d[1], 44100.0 / (440.0 * std::pow(2.0, (24 - 69) / 12.0)), 0.5);
    float above[kT2SpecBands];
    for (int pattern : {6, 99, -1}) {
        t2SpecBandDelays(pattern, 0.0f, 0.5f, info, limit, above);
        EXPECT_EQ(0, std::memcmp(d, above, sizeof d)) << "pattern " << pattern << " counts as Normal";
    }

    // "Narrow 1" trades the odd bands with their mirrors.
    float plain[kT2SpecBands];
    t2SpecBandDelays(4, 0.3f, 0.5f, info, limit, d);
    const float step = d[2] - d[0]; // bands 0 and 2 keep their places
    for (int k = 0; k < 32; ++k) plain[k] = step / 2.0f * k;
    for (int i = 1; i <= 15; i += 2) {
        EXPECT_NEAR(d[i], plain[32 - i], 1e-6f * plain[32 - i]) << i;
        EXPECT_NEAR(d[32 - i], plain[i], 1e-6f * plain[32 - i]) << i;
    }

    // A line too short for the limit never gives a negative delay.
    t2SpecBandDelays(1, 1.0f, 0.5f, info, -10.0f, d);
    for (float v : d) EXPECT_EQ(v, 0.0f);
}

TEST(SpectrumBands, SlopeShapes) {
    for (float x : {0.0f, 0.3f, 0.7f, 1.0f}) {
        EXPECT_NEAR(t2SpecSlope(x, 0.0f), 1.0 - std::pow(1.0 - x, 3.0), 1e-6);
        EXPECT_NEAR(t2SpecSlope(x, 0.5f), x, 1e-6);
        EXPECT_NEAR(t2SpecSlope(x, 1.0f), std::pow(x, 3.0), 1e-6);
    }
}

// Each band, fed an impulse, must answer with its own band-pass (the table's coefficient) exactly
// its table delay later. Spacing of 3840 samples keeps the bands' responses apart.
TEST(Spectrum, EachBandAnswersAnImpulseAtItsDelayWithItsBandPass) {
    SpectrumRig rig(48000.0f, 93.75); // 30720 samples per beat: an eighth is 3840 samples
    T2SpectralDelay& fx = *rig.fx;
    fx.setAttribute(0, 1);    // "Synced 1"
    fx.setParameter(0, 0.0f); // one eighth per band
    fx.setParameter(1, 0.5f); // no diffusion
    fx.setParameter(2, 0.5f);
    fx.setParameter(3, 0.5f);
    fx.setParameter(4, 0.0f); // q = 1: short responses
    fx.setParameter(5, 1.0f); // 32 bands
    fx.setParameter(6, 0.0f);
    rig.startZone();

    const size_t spacing = 3840;
    std::vector<float> l(spacing * 32, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    rig.run(l, r);

    // Input 0.5 and 32 bands ("Bands" 1 halves the level): 0.25 per band.
    const double level = 0.25;
    const double rateScale = 44100.0 / 48000.0;
    for (int k = 0; k < 32; ++k) {
        const double f = std::min(regularBand(0.5, 32, k) * rateScale, 1.0);
        const std::vector<double> h = bandPassImpulse(f, 1.0, spacing);
        const size_t start = spacing * static_cast<size_t>(k);
        double worst = 0.0;
        for (size_t i = 0; i < spacing; ++i) worst = std::max(worst, std::fabs(l[start + i] - level * h[i]));
        EXPECT_LT(worst, 2e-5) << "band " << k;
        if (k > 0) {
            EXPECT_LT(std::fabs(l[start - 1]), 1e-4) << "band " << k << " answers before its delay";
        }
        EXPECT_EQ(l[start + 7], r[start + 7]);
    }
}

// With "Reset" a band stays silent until its own delay has passed since the restart, so what the
// lines held before the zone does not sound; without it the old contents play.
TEST(Spectrum, ResetHidesWhatTheLinesHeldBeforeTheZone) {
    auto run = [](int restart) {
        SpectrumRig rig(48000.0f, 93.75);
        T2SpectralDelay& fx = *rig.fx;
        fx.setAttribute(0, 1);
        fx.setAttribute(2, restart);
        fx.setParameter(0, 0.0f);
        fx.setParameter(4, 0.0f);
        fx.setParameter(5, 1.0f);
        fx.setGate(0);
        // Gate closed: the signal comes back unchanged, but the lines record it.
        std::vector<float> l(2000, 0.0f), r = l;
        l[1000] = r[1000] = 1.0f;
        std::vector<float> before = l;
        rig.run(l, r);
        EXPECT_EQ(l, before);
        rig.startZone();
        std::vector<float> l2(3840, 0.0f), r2 = l2;
        rig.run(l2, r2);
        double peak = 0.0;
        // band 1 (delay 3840) reaches back to the impulse 2840 samples into this zone
        for (size_t i = 2800; i < 3300; ++i) peak = std::max(peak, std::fabs(static_cast<double>(l2[i])));
        return peak;
    };
    EXPECT_GT(run(0), 1e-3) << "No Reset plays the old contents";
    EXPECT_EQ(run(1), 0.0) << "Reset keeps the band silent until its delay has passed";
}

// An impulse at the restart reaches each band exactly when the band's fade-in begins, so with
// "Reset" every band answers at 1 / fade length of its level without it.
TEST(Spectrum, ResetFadesEachBandInFromItsDelay) {
    auto run = [](int restart) {
        SpectrumRig rig(48000.0f, 93.75);
        T2SpectralDelay& fx = *rig.fx;
        fx.setAttribute(0, 1);
        fx.setAttribute(2, restart);
        fx.setParameter(0, 0.0f);
        fx.setParameter(4, 0.0f);
        rig.startZone();
        std::vector<float> l(3840 * 3, 0.0f), r = l;
        l[0] = r[0] = 1.0f;
        rig.run(l, r);
        return l;
    };
    const std::vector<float> plain = run(0), faded = run(1);
    const double fade = 32.0 * 48000.0 / 44100.0;
    for (size_t band = 0; band < 3; ++band) {
        const size_t at = band * 3840 + 5;
        ASSERT_GT(std::fabs(plain[at]), 1e-3f);
        // band 0 reads the impulse one sample into the fade, band k at its delay + 1
        EXPECT_NEAR(faded[at] / plain[at], 1.0 / fade, 1e-4) << band;
    }
}

TEST(Spectrum, BandCountThinningAndItsText) {
    SpectrumRig rig;
    T2SpectralDelay& fx = *rig.fx;
    struct Case {
        float bands;
        int thinning;
        std::vector<int> sounding;
    };
    const Case cases[] = {
        {0.0f, 0, {0, 1}},
        {0.6f, 1, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {0.6f, 2, {0, 3, 6, 9, 12, 15, 18}},
        {1.0f, 0, {}}, // all 32
        {0.6f, 7, {0, 8, 16}},
    };
    for (const Case& c : cases) {
        fx.setAttribute(5, c.thinning);
        fx.setParameter(5, c.bands);
        std::vector<int> sounding;
        for (int k = 0; k < 32; ++k)
            if (fx.bandGains.target[k] == 1.0f) sounding.push_back(k);
        if (c.sounding.empty())
            EXPECT_EQ(sounding.size(), 32u);
        else
            EXPECT_EQ(sounding, c.sounding) << c.bands << " " << c.thinning;
    }
    fx.setAttribute(5, 0);
    fx.setParameter(5, 0.6f);
    EXPECT_EQ(fx.bandCount, 20);
    fx.setParameter(5, 0.55f);
    EXPECT_EQ(fx.bandCount, 18);
    char text[kQxValueTextSize];
    fx.getParameterValueString(5, 0.55f, text);
    EXPECT_STREQ(text, "19");
    EXPECT_EQ(fx.getNumSteps(5, 0), 31.0f);
}

TEST(Spectrum, ResonanceSetsTheDampingAndPullsTheLevelDown) {
    SpectrumRig rig;
    T2SpectralDelay& fx = *rig.fx;
    for (auto [reso, q] : {std::pair{0.25f, 0.55f}, {0.5f, 0.1f}, {1.0f, 0.005f}}) {
        fx.setParameter(4, reso);
        rig.startZone();
        EXPECT_NEAR(fx.leftFilters.q[3], q, 1e-6) << reso;
        EXPECT_NEAR(fx.rightFilters.q[30], q, 1e-6) << reso;
    }
}

TEST(Spectrum, PanPatternsWeighTheBands) {
    struct Case {
        int pattern;
        std::vector<int> leftFull; // band k of 0..7 at weight 1 on the left
    };
    const Case cases[] = {
        {0, {1, 0, 1, 0, 1, 0, 1, 0}}, {1, {1, 1, 0, 0, 1, 1, 0, 0}}, {2, {0, 0, 0, 0, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SpectrumRig rig;
        T2SpectralDelay& fx = *rig.fx;
        fx.setAttribute(6, c.pattern);
        fx.setParameter(6, 1.0f);
        rig.startZone();
        std::vector<float> l(1, 0.0f), r(1, 0.0f);
        rig.run(l, r);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(fx.leftWeights[k], c.leftFull[k] ? 1.0f : 0.0f) << c.pattern << " " << k;
            EXPECT_EQ(fx.rightWeights[k], c.leftFull[k] ? 0.0f : 1.0f) << c.pattern << " " << k;
        }
        // an unknown pattern keeps the weights it had
        fx.setAttribute(6, 9);
        fx.setParameter(6, 0.0f);
        rig.run(l, r);
        EXPECT_EQ(fx.leftWeights[1], c.leftFull[1] ? 1.0f : 0.0f);
    }
}

// A delay change glides over 100 ms of 32-sample clock ticks, whatever clock the effect was built
// under: 137 ticks at 44.1 kHz (no rate change after the switch), 150 at 48 kHz.
TEST(Spectrum, DelayGlidesOverOneHundredMillisecondsOfClockTicks) {
    for (auto [rate, ticks] : {std::pair{44100.0f, 137}, {48000.0f, 150}}) {
        SpectrumRig rig(rate);
        T2SpectralDelay& fx = *rig.fx;
        fx.setAttribute(0, 1);
        fx.setParameter(0, 0.0f);
        rig.startZone();
        const float before = fx.delayGlides[1].current;
        fx.setParameter(0, 1.0f);
        const float target = rig.info->samplesPerBeat;
        int calls = 0;
        while (fx.delayGlides[1].current != target && calls < 10000) {
            fx.clock();
            ++calls;
        }
        EXPECT_EQ(calls, ticks) << rate;
        EXPECT_GT(target, before);
        // the ramp follows the glide within the next tick
        for (int i = 0; i < 32; ++i) fx.delayRamps[1].step();
        EXPECT_FLOAT_EQ(static_cast<float>(fx.delayRamps[1].value()), target);
    }
}

TEST(Spectrum, RestartWithResetCrossfadesTheJump) {
    SpectrumRig rig;
    T2SpectralDelay& fx = *rig.fx;
    fx.setAttribute(2, 1);
    rig.startZone();
    std::vector<float> l(64, 0.0f), r = l;
    rig.run(l, r);
    fx.setGate(1);
    fx.prepare(); // no gate-off between: not fresh
    EXPECT_TRUE(fx.declick.isRunning());
    // The bands are silent at first (Reset), so the jump is back to zero from the last output.
    fx.declick.lastLeft = fx.declick.lastRight = 0.5f;
    std::vector<float> l2(32, 0.0f), r2 = l2;
    rig.run(l2, r2);
    // 0.5 x 44.1 samples per ms: a step of 1 / 22.05
    const float step = 1.0f / 22.05f;
    for (int i = 0; i < 21; ++i) EXPECT_NEAR(l2[i], 0.5f - 0.5f * step * (i + 1), 1e-5) << i;
    EXPECT_EQ(l2[23], 0.0f);
}

TEST(Spectrum, ValueTexts) {
    SpectrumRig rig;
    T2SpectralDelay& fx = *rig.fx;
    const effect_test::TextCase texts[] = {
        {1, 0, 0.5f, "0.0 %"},     {1, 0, 0.0f, "-100 %"},    {1, 0, 1.0f, "100 %"},
        {0, 1, 1.0f, "8"},         {0, 2, 1.0f, "16"},        {0, 3, 0.0f, "1"},
        {0, 5, 0.4f, "261.63 Hz"}, {0, 4, 1.0f, "261.63 Hz"}, {2, 0, 0.25f, "25.00"}};
    effect_test::expectTexts(fx, texts);
    char text[kQxValueTextSize];
    std::strcpy(text, "kept");
    fx.getParameterValueStringWithMode(0, 9, 0.5f, text);
    EXPECT_STREQ(text, "kept");
    fx.setAttribute(1, 2);
    fx.getParameterValueString(0, 1.0f, text);
    EXPECT_STREQ(text, "124.99 ms"); // 5512 samples, a quarter beat truncated
    std::vector<std::string> options;
    fx.getAttributeOptions(3, options);
    ASSERT_EQ(options.size(), 8u);
    EXPECT_EQ(options[7], "Narrow Up");
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_FALSE(fx.getBipolarDisplay(0));
}

// One long call against the same signal in odd pieces on the same 32-sample grid, with parameter
// changes at tick boundaries: the results must be identical.
TEST(Spectrum, OddPiecesGiveTheSameOutputAsWholeTicks) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(6000);
    for (float& v : input) v = noise(rng);
    auto render = [&](const std::vector<int>& pieces) {
        SpectrumRig rig;
        rig.fx->setAttribute(0, 2);
        rig.fx->setAttribute(2, 1);
        rig.startZone();
        std::vector<float> l = input, r = input;
        std::vector<float> outL, outR;
        for (size_t at = 0; at < l.size(); at += 1600) {
            const size_t n = std::min<size_t>(1600, l.size() - at);
            std::vector<float> pl(l.begin() + at, l.begin() + at + n), pr(r.begin() + at, r.begin() + at + n);
            rig.run(pl, pr, pieces);
            outL.insert(outL.end(), pl.begin(), pl.end());
            outR.insert(outR.end(), pr.begin(), pr.end());
            rig.fx->setParameter(0, 0.1f + 0.2f * static_cast<float>(at / 1600)); // a glide starts
            rig.fx->setParameter(3, 0.2f * static_cast<float>(at / 1600));
        }
        return std::pair{outL, outR};
    };
    const auto whole = render({32});
    const auto odd = render({5, 13, 1, 31, 27, 7});
    EXPECT_EQ(whole.first, odd.first);
    EXPECT_EQ(whole.second, odd.second);
}

TEST(Spectrum, EveryParameterAndAttributeValueGivesFiniteOutput) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float values[] = {0.0f, 0.5f, 1.0f, -3.0f, 7.0f, std::nanf("")};
    const int attributeValues[] = {0, 1, 2, 3, 5, 7, 99, -4};
    for (int attr : {0, 2, 3, 5, 6}) {
        for (int a : attributeValues) {
            SpectrumRig rig(attr == 3 ? 48000.0f : 44100.0f);
            T2SpectralDelay& fx = *rig.fx;
            fx.setAttribute(attr, a);
            for (float v : values) {
                for (unsigned p = 0; p < 7; ++p) fx.setParameter(p, v);
                rig.startZone();
                std::vector<float> l(300), r(300);
                for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = i == 0 ? 1.0f : noise(rng);
                rig.run(l, r);
                for (size_t i = 0; i < l.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << attr << "=" << a << " v=" << v;
                    ASSERT_LT(std::fabs(l[i]) + std::fabs(r[i]), 100.0f);
                }
            }
        }
    }
}

TEST(Spectrum, TempoChangesKeepReadsAndWritesInsideTheLines) {
    SpectrumRig rig(44100.0f, 60.0);
    T2SpectralDelay& fx = *rig.fx;
    fx.setAttribute(0, 1);
    fx.setParameter(0, 1.0f);
    fx.setParameter(5, 1.0f);
    rig.startZone();
    std::vector<float> l(2048, 0.25f), r = l;
    rig.run(l, r);
    // Much faster: the lines shrink while the band ramps still hold the long delays.
    rig.info->setBPM(480.0);
    rig.bpmManager.informClientsBPM();
    EXPECT_FLOAT_EQ(fx.lineLength, rig.info->samplesPerBeat * 16.0f);
    EXPECT_LT(static_cast<float>(fx.writePosition), fx.lineLength);
    rig.run(l, r);
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

TEST(Spectrum, ResetClearsAPoisonedState) {
    SpectrumRig rig;
    rig.startZone();
    std::vector<float> l(64, std::nanf("")), r = l;
    rig.run(l, r);
    rig.fx->reset();
    rig.startZone();
    for (int block = 0; block < 100; ++block) {
        std::vector<float> sl(32, 0.0f), sr = sl;
        rig.run(sl, sr);
        for (size_t i = 0; i < 32; ++i) ASSERT_TRUE(std::isfinite(sl[i]) && std::isfinite(sr[i])) << block;
    }
}
