#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Flanger.h"
#include "crush_group_helpers.h"

using namespace crush_group;
using filters_test::sine;
using filters_test::toneAmplitude;

namespace {

constexpr double kRate = 44100.0;
// The output low-pass (two state-variable stages) answers two samples late.
constexpr double kFilterLatency = 2.0;

struct ModulationFixture {
    ProductInfo info;
    T2Flanger flanger;

    // No feedback, filters open, free LFO; the given parameters on top; a clean zone start.
    explicit ModulationFixture(std::initializer_list<std::pair<int, float>> params = {},
                               std::initializer_list<std::pair<int, int>> attributes = {},
                               float rate = 44100.0f)
        : info(rate), flanger(10, *info) {
        flanger.onSRATEChange();
        flanger.setAttribute(0, 1);
        flanger.setParameter(3, 0.0f);
        flanger.setParameter(5, 0.5f);
        for (const auto& [index, value] : attributes) flanger.setAttribute(index, value);
        for (const auto& [index, value] : params) flanger.setParameter(index, value);
        flanger.setGate(0);
        startZone(flanger);
    }
};

// Lag (with parabolic refinement) at which y[from..from+w) best matches x delayed.
double measureDelay(const std::vector<float>& x, const std::vector<float>& y, size_t from, size_t w,
                    int minLag, int maxLag) {
    auto corr = [&](int lag) {
        double s = 0.0;
        for (size_t n = from; n < from + w; ++n) s += static_cast<double>(y[n]) * x[n - lag];
        return s;
    };
    int best = minLag;
    double bestValue = -1e30;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        const double c = corr(lag);
        if (c > bestValue) bestValue = c, best = lag;
    }
    const double a = corr(best - 1), c = corr(best + 1);
    const double denom = a - 2.0 * bestValue + c;
    return best + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0);
}

// A 100 ms glide in 32-sample clock ticks at 44.1 kHz.
constexpr int kGlideTicks = static_cast<int>(44.1 / 32.0 * 100.0);

// The sweep as the effect should run it after construction, computed here: one LFO and glide step
// per 32-sample tick, a 100 ms glide and a straight line per tick between glide values. The
// glides start at zero; the zone start's one tick moves them a first step and the phase restarts.
std::vector<double> modelDelays(size_t n, double lfoStep, double amplitude, double centre) {
    auto tri = [](double x) { return x <= 0.5 ? 2.0 * x : 2.0 - 2.0 * x; };
    const int ticks = kGlideTicks;
    double phase = 0.0;
    double target = (tri(lfoStep) * amplitude + centre) / ticks;
    double glide = target, glideStep = 0.0, ramp = target, increment = 0.0;
    int left = 0;
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        ramp += increment;
        out[i] = ramp;
        if (i % 32 == 31) {
            phase += lfoStep;
            if (phase >= 1.0) phase -= 1.0;
            const double t = tri(phase) * amplitude + centre;
            if (t != target) target = t, left = ticks, glideStep = (glide - t) / ticks;
            if (glide != target) {
                glide -= glideStep;
                if (--left == 0) glide = target;
            }
            increment = (glide - ramp) / 32.0;
        }
    }
    return out;
}

} // namespace

TEST(Modulation, StillDelayMatchesTheRangeAndOffset) {
    const struct {
        int range;
        float offset;
        double delay; // samples at 44.1 kHz: flanger 44..882, chorus 882..2160
    } cases[] = {{0, 0.0f, 44.0}, {0, 1.0f, 463.0}, {0, 0.5f, 253.5}, {1, 0.0f, 882.0}, {1, 1.0f, 1521.0}};
    for (const auto& c : cases) {
        ModulationFixture fx({{1, 0.0f}, {2, c.offset}}, {{2, c.range}});
        // Measured once the first start's sweep-in from zero (about 4400 samples) is over.
        std::vector<float> l = noise(8000), r = l;
        const std::vector<float> in = l;
        runEffect(fx.flanger, l, r);
        EXPECT_NEAR(measureDelay(in, l, 5000, 2048, 30, 2200), c.delay + kFilterLatency, 0.1)
            << c.range << " " << c.offset;
        EXPECT_NEAR(measureDelay(in, r, 5000, 2048, 30, 2200), c.delay + kFilterLatency, 0.1)
            << c.range << " " << c.offset;
    }
}

TEST(Modulation, DelaySweepFollowsTheLfo) {
    // Triangle LFO, free at its slowest (1.0001 s), half depth around the middle of the flanger range.
    ModulationFixture fx({{0, 0.0f}, {1, 0.5f}, {2, 0.5f}}, {{1, 1}});
    const double lo = 44.0, hi = 882.0, centre = 0.5 * 0.5 * (hi - lo) + lo;
    const double amplitude = 0.25 * (hi - centre);
    const double lfoStep = 32.0 / (1.0001 * kRate);
    std::vector<float> l = noise(66150), r = l;
    const std::vector<float> in = l;
    runEffect(fx.flanger, l, r);
    const std::vector<double> model = modelDelays(l.size(), lfoStep, amplitude, centre);
    double lowest = 1e9, highest = 0.0;
    // From the point where the first start's sweep-in from zero moves slowly enough to measure.
    for (size_t from = 12288; from + 256 < l.size(); from += 2048) {
        const double expected =
            std::accumulate(model.begin() + from, model.begin() + from + 256, 0.0) / 256.0;
        const double measured = measureDelay(in, l, from, 256, 30, 900);
        EXPECT_NEAR(measured, expected + kFilterLatency, 0.5) << "window at " << from;
        lowest = std::min(lowest, measured), highest = std::max(highest, measured);
    }
    // The sweep really moves: most of its 104.75 samples of travel, less the glide's lag.
    EXPECT_GT(highest - lowest, 90.0);
}

TEST(Modulation, FirstStartSweepsInFromZeroDelayAndLaterStartsKeepTheGlide) {
    // Still LFO in the middle of the flanger range: 253.5 samples.
    ModulationFixture fx({{1, 0.0f}, {2, 0.5f}});
    const float centre = 253.5f;
    // The zone start's tick moved the glide one step of 137 up from zero, and the delay starts there.
    EXPECT_NEAR(fx.flanger.delayRampLeft.value(), centre / kGlideTicks, 1e-4);
    EXPECT_NEAR(fx.flanger.delayRampRight.value(), centre / kGlideTicks, 1e-4);
    std::vector<float> l = noise(32 * kGlideTicks), r = l;
    const std::vector<float> in = l;
    runEffect(fx.flanger, l, r);
    // Short delay at first, then the glide lands on its target after 100 ms.
    EXPECT_LT(measureDelay(in, l, 64, 256, 0, 60), 20.0); // lags up to 60 stay inside the signal
    EXPECT_EQ(fx.flanger.delayGlideLeft.current, centre);
    EXPECT_EQ(fx.flanger.delayGlideRight.current, centre);
    // Later starts, with or without a gate-off, begin at the glided delay.
    for (bool gateOff : {false, true}) {
        if (gateOff) fx.flanger.setGate(0);
        startZone(fx.flanger);
        EXPECT_EQ(fx.flanger.delayRampLeft.value(), centre) << gateOff;
        EXPECT_EQ(fx.flanger.delayRampRight.value(), centre) << gateOff;
    }
}

TEST(Modulation, WidthMovesTheRightLfoHalfACycle) {
    for (float width : {0.0f, 1.0f}) {
        ModulationFixture fx({{0, 1.0f}, {1, 1.0f}, {2, 0.0f}, {4, width}}, {{1, 1}});
        for (int tick = 0; tick < 10; ++tick) {
            fx.flanger.clock();
            // Triangle values of x and x + 0.5 add up to one: the two targets mirror round the middle.
            const float l = fx.flanger.delayGlideLeft.target, r = fx.flanger.delayGlideRight.target;
            if (width == 0.0f)
                EXPECT_EQ(l, r);
            else
                EXPECT_NEAR(l + r, 44.0f + 882.0f, 1e-3f);
        }
    }
}

TEST(Modulation, InverseFeedbackGlidesToMinusNineTenths) {
    ModulationFixture fx({{3, 1.0f}}, {{3, 1}});
    std::vector<float> l(4096, 0.0f), r = l;
    runEffect(fx.flanger, l, r);
    EXPECT_NEAR(fx.flanger.feedbackGain, -0.9f, 1e-4f);
    EXPECT_EQ(fx.flanger.polarity, -1.0f);
}

// After a reset the feedback gain leaves 0 without a corner (a corner in the line comes round on
// every pass, and a high cutoff with resonance rings on it); once up it follows one pole again.
TEST(Modulation, FeedbackComesInWithoutACornerAfterAReset) {
    ModulationFixture fx({{3, 1.0f}});
    std::vector<float> l = sine(224.0, kRate, 4096, 0.5), r = l;
    std::vector<float> gain;
    for (size_t i = 0; i < l.size(); ++i) {
        fx.flanger.blockprocessWet(l.data() + i, r.data() + i, 1);
        if (i % 32 == 31) fx.flanger.clock();
        gain.push_back(fx.flanger.feedbackGain);
    }
    // one pole alone would rise by 0.9 (1 - pole) = 0.025 on the first sample
    float steepest = 0.0f, bend = gain[0];
    for (size_t i = 1; i < gain.size(); ++i) {
        steepest = std::max(steepest, gain[i] - gain[i - 1]);
        if (i > 1) bend = std::max(bend, std::fabs(gain[i] - 2 * gain[i - 1] + gain[i - 2]));
    }
    EXPECT_LT(gain[0], 0.001f);
    EXPECT_LT(bend, 0.001f);
    EXPECT_GT(steepest, 0.008f);
    EXPECT_NEAR(gain.back(), 0.9f, 1e-5f);
    fx.flanger.setParameter(3, 0.5f);
    std::vector<float> one(1, 0.0f), oneR = one;
    fx.flanger.blockprocessWet(one.data(), oneR.data(), 1);
    EXPECT_EQ(fx.flanger.feedbackGain, (gain.back() - 0.45f) * fx.flanger.feedbackPole + 0.45f);
}

TEST(Modulation, LimiterHoldsLoudSignalsNearOneAndPassesQuietOnes) {
    ModulationFixture loud({{1, 0.0f}}), quiet({{1, 0.0f}});
    // The envelope follows |x| with a lag of well under a millisecond both ways, so a slow sine of
    // amplitude 2 comes out near 1, a little above it on the rising flanks.
    std::vector<float> l = sine(50.0, kRate, 16384, 2.0), r = l;
    runEffect(loud.flanger, l, r);
    EXPECT_GT(peak(l, 8192), 0.95f);
    EXPECT_LT(peak(l, 8192), 1.3f);
    std::vector<float> q = sine(1000.0, kRate, 16384, 0.5), qr = q;
    runEffect(quiet.flanger, q, qr);
    EXPECT_NEAR(toneAmplitude(q, 8192, 1000.0, kRate), 0.5, 0.01);
}

TEST(Modulation, StartAfterGateOffContinuesFromTheRecordedInput) {
    ProductInfo info;
    T2Flanger fx(10, *info);
    fx.onSRATEChange();
    fx.setParameter(1, 0.0f);
    fx.setParameter(2, 0.0f); // 44 samples
    fx.setParameter(3, 0.0f);
    // A first zone, long enough for the sweep-in from zero delay to reach the 44 samples.
    startZone(fx);
    std::vector<float> first(8192, 0.0f), firstR = first;
    runEffect(fx, first, firstR);
    fx.setGate(0);
    // Gated off: blocks are only recorded and pass unchanged.
    std::vector<float> rec = sine(500.0, kRate, 1024, 0.5), recR = rec;
    const std::vector<float> original = rec;
    for (size_t i = 0; i < rec.size(); i += 32) fx.blockprocessWet(rec.data() + i, recR.data() + i, 32);
    EXPECT_EQ(rec, original);
    startZone(fx);
    std::vector<float> l(64, 0.0f), r = l;
    runEffect(fx, l, r);
    // The first 44 outputs continue the recorded sine (its last 44 samples), faded in from silence
    // so that the cleared filters do not ring; later ones fall silent.
    std::vector<float> tail(original.end() - 44, original.end());
    std::vector<float> head(l.begin(), l.begin() + 44);
    // the shape, once most of the fade is through
    double dot = 0.0, a = 0.0, b = 0.0;
    for (size_t i = 22; i < 44; ++i) dot += tail[i] * head[i], a += tail[i] * tail[i], b += head[i] * head[i];
    EXPECT_GT(dot / std::sqrt(a * b), 0.95);
    // and nothing louder than the recorded input while it fades in
    for (size_t i = 0; i < 44; ++i) EXPECT_LE(std::fabs(head[i]), 0.5f) << i;
    EXPECT_LT(peak(l, 52), 0.05f);
}

TEST(Modulation, LongBlocksAreRecordedButNotProcessed) {
    ModulationFixture fx;
    std::vector<float> l = noise(100), r = l;
    const std::vector<float> original = l;
    const int32_t before = fx.flanger.recordPos;
    fx.flanger.blockprocessWet(l.data(), r.data(), 100);
    EXPECT_EQ(l, original);
    EXPECT_EQ(fx.flanger.recordPos, before + 100);
    // Longer than the ring: not even recorded.
    std::vector<float> huge(9000, 0.1f), hugeR = huge;
    fx.flanger.blockprocessWet(huge.data(), hugeR.data(), 9000);
    EXPECT_EQ(fx.flanger.recordPos, before + 100);
}

TEST(Modulation, LineLengthFollowsTheRate) {
    const struct {
        float rate;
        uint64_t length;
    } cases[] = {{44100.0f, 8640}, {22050.0f, 4320}, {11050.0f, 4096}, {196000.0f, 38416}};
    for (const auto& c : cases) {
        ProductInfo info;
        T2Flanger fx(10, *info);
        info.changeRate(c.rate);
        EXPECT_EQ(fx.lineLength, c.length) << c.rate;
        EXPECT_EQ(fx.lines[0][0].size, c.length + 1) << c.rate;
        EXPECT_EQ(fx.lines[1][1].size, c.length + 1) << c.rate;
    }
}

TEST(Modulation, LfoStepsForFreeAndSyncedRates) {
    ProductInfo info;
    T2Flanger fx(10, *info);
    fx.onSRATEChange();
    fx.setAttribute(0, 1);
    fx.setParameter(0, 1.0f);
    EXPECT_NEAR(fx.lfoStep, 32.0 / (0.0101 * 44100.0), 1e-9);
    fx.setParameter(0, 7.0f); // clamped
    EXPECT_LE(fx.lfoStep, 1.0);
    fx.setAttribute(0, 0);
    fx.setParameter(0, 0.0f); // "Off": the LFO stands still
    EXPECT_EQ(fx.lfoStep, 0.0);
    fx.setParameter(0, 1.0f); // "1/128P": 0.046875 beats, 1033 samples at 120 BPM
    EXPECT_NEAR(fx.lfoStep, 32.0 / 1033.0, 1e-9);
}

TEST(Modulation, TextsAndOptions) {
    ProductInfo info;
    T2Flanger fx(10, *info);
    fx.onSRATEChange();
    const effect_test::TextCase texts[] = {
        {0, 1, 0.0f, "1.00 s"}, {0, 1, 1.0f, "10.00 ms"}, {0, 1, 0.9f, "109 ms"},
        {0, 0, 0.0f, "Off"},    {0, 0, 1.0f, "1/128P"},   {0, 0, 0.33f, "1/4"},
        {5, 0, 0.0f, "-100 %"}, {5, 0, 0.75f, "50.0 %"},  {1, 0, 0.72f, "72.00"}};
    effect_test::expectTexts(fx, texts);
    EXPECT_TRUE(fx.getBipolarDisplay(5));
    EXPECT_FALSE(fx.getBipolarDisplay(0));
    EXPECT_EQ(fx.getNumSteps(0, 0), 20.0f);
    EXPECT_EQ(fx.getNumSteps(0, 1), 0.0f);
    std::vector<std::string> options;
    fx.getAttributeOptions(1, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Sine", "Triangular", "Quadratic", "Parabol", "Sine Down",
                                                 "Sine Up"}));
    const QxSyncList& list = T2Flanger::getFlangerSyncList();
    EXPECT_EQ(list.count, 20u);
    EXPECT_DOUBLE_EQ(list.getLength(1), 3.0);
    EXPECT_DOUBLE_EQ(list.getLength(19), 0.046875);
    EXPECT_EQ(T2Flanger::getSamplesForSyncMode(0, *info, 1.0f), 882);
    EXPECT_EQ(T2Flanger::getSamplesForSyncMode(1, *info, 0.0f), 882);
    EXPECT_EQ(T2Flanger::getSamplesForSyncMode(3, *info, 0.5f), 0);
}

TEST(Modulation, ShapesStartAndPeakWhereTheyShould) {
    EXPECT_NEAR(T2Flanger::shapeValue(0, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(0, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(0, 0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(5, 0.2f), 1.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(5, 1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(4, 0.8f), 1.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(3, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(T2Flanger::shapeValue(2, 0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR(QxCurve_sinShift(1.0f), 0.0f, 1e-6f);
}

namespace {
const Factory kMakeModulation = [](QxSystemInfo& info) { return std::make_unique<T2Flanger>(10, info); };
}

TEST(Modulation, SilenceStaysSilent) {
    checkSilence(kMakeModulation);
}

TEST(Modulation, FiniteForEveryParameterAtEveryRate) {
    // The limiter takes about a millisecond to catch a sudden peak, which a resonant high-pass
    // near Nyquist makes of the test's impulse: bounded, though not by 1.
    checkFiniteEverywhere(kMakeModulation, {{0, 2}, {1, 6}, {2, 2}, {3, 2}}, 16.0f);
}

TEST(Modulation, SplitBlocksGiveTheSameOutput) {
    checkSplitInvariance(kMakeModulation, [](QxEffect& fx) { fx.setParameter(3, 0.9f); });
    checkSplitInvariance(kMakeModulation, [](QxEffect& fx) {
        fx.setAttribute(0, 1);
        fx.setAttribute(2, 1);
        fx.setParameter(0, 0.8f);
        fx.setParameter(5, 0.2f);
    });
}
