/*
 * Checks a ring modulator by running sines, constant levels, silence and NaN through runEffect and
 * measuring the amplitude of the tones that should, or should not, appear. Each test builds a
 * RingFixture, which sets a 3000 Hz sine carrier with the LFO-related parameters at zero and calls
 * prepare. A change of parameter or attribute only counts after prepare is called again. The tests
 * cover the sum and difference tones, the carrier's lowest frequency and inverted right channel,
 * the oversampled quality mode, value texts, the crossfade on a restart, finite output for every
 * setting, independence from call size and the limiting of parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Ring.h"
#include "filters_test_helpers.h"

using namespace filters_test;

namespace {

constexpr double kRate = 44100.0;
// Fundamental of the parabolic sine: 32 / pi^3 (odd harmonics fall as 1/n^3).
const double kCarrierFundamental = 32.0 / std::pow(std::numbers::pi, 3.0);

// Parameter value of "Ring Freq" for a carrier of hz (above 100 Hz).
float ringFreqFor(double hz) {
    // Inverts hz = 20 + 7980 v^2, the curve that "Ring Freq" follows; for 3000 Hz, sqrt(2980 /
    // 7980) gives about 0.611.
    return static_cast<float>(std::sqrt((hz - 20.0) / 7980.0));
}

struct RingFixture {
    ProductInfo info;
    // Declared after info so it is built from an info that already holds the rate, since members
    // are initialised in declaration order.
    T2Ring ring{3, *info};

    explicit RingFixture(float rate = 44100.0f) : info(rate) {
        ring.onSRATEChange();
        ring.setParameter(0, ringFreqFor(3000.0));
        ring.setParameter(2, 0.0f); // no LFO
        ring.setParameter(3, 0.0f);
        ring.setParameter(4, 0.0f);
        ring.setParameter(5, 0.5f); // sine carrier
        ring.prepare();
    }
};

} // namespace

TEST(Ring, SineThroughTheModulatorGivesSumAndDifference) {
    RingFixture fx;
    std::vector<float> l = sine(1000.0, kRate, 22050), r = l;
    runEffect(fx.ring, l, r);
    // sin(a) x (32/pi^3) sin(b) = (16/pi^3) (cos(a - b) - cos(a + b)).
    const double expected = kCarrierFundamental / 2.0;
    // 3000 - 1000 and 3000 + 1000 Hz; with a unit input each tone is about 1.032 / 2 = 0.516.
    EXPECT_NEAR(toneAmplitude(l, 0, 2000.0, kRate), expected, 0.005);
    EXPECT_NEAR(toneAmplitude(l, 0, 4000.0, kRate), expected, 0.005);
    EXPECT_LT(toneAmplitude(l, 0, 1000.0, kRate), 1e-3) << "the input itself is suppressed";
    EXPECT_LT(toneAmplitude(l, 0, 3000.0, kRate), 1e-3) << "no carrier leaks through";
    // The parabola's third harmonic (9000 Hz) sits at 1/27 of the fundamental.
    EXPECT_NEAR(toneAmplitude(l, 0, 8000.0, kRate), expected / 27.0, 0.002);
}

TEST(Ring, LowestFrequencyRunsTheCarrierAt100HzAndWidthInvertsTheRightChannel) {
    RingFixture fx;
    fx.ring.setParameter(0, 0.0f);
    // Offsets the right carrier by half a cycle, so the right output is the left one negated.
    fx.ring.setParameter(3, 1.0f); // half a cycle apart
    fx.ring.prepare();
    std::vector<float> l(22050, 0.5f), r = l;
    runEffect(fx.ring, l, r);
    // A constant 0.5 times the carrier leaves its 100 Hz fundamental at 0.5 x 1.032, about 0.516.
    EXPECT_NEAR(toneAmplitude(l, 0, 100.0, kRate), 0.5 * kCarrierFundamental, 0.005);
    // Every 97th sample is checked against the negated left sample.
    for (size_t i = 0; i < l.size(); i += 97) ASSERT_NEAR(r[i], -l[i], 1e-3) << i;
}

TEST(Ring, HighQualitySuppressesTheAliasOfTheSumFrequency) {
    // 18 kHz times an 8 kHz carrier: the sum, 26 kHz, folds to 18.1 kHz in the plain path; the
    // four-times path filters it before decimation and keeps the 10 kHz difference.
    auto levels = [](int quality) {
        RingFixture fx;
        fx.ring.setAttribute(0, quality);
        fx.ring.setParameter(0, ringFreqFor(8000.0));
        fx.ring.prepare();
        // Input amplitude 0.5, so each product tone is 0.25 times the carrier fundamental, about
        // 0.258.
        std::vector<float> l = sine(18000.0, kRate, 22050, 0.5), r = l;
        runEffect(fx.ring, l, r);
        // Starts the analysis at sample 2048 to skip the start of the run, and reads the folded
        // sum at 44100 - 26000 = 18100 Hz and the 10000 Hz difference.
        return std::pair{toneAmplitude(l, 2048, 18100.0, kRate), toneAmplitude(l, 2048, 10000.0, kRate)};
    };
    const auto plain = levels(0);
    const auto hq = levels(1);
    EXPECT_NEAR(plain.first, 0.25 * kCarrierFundamental, 0.01);
    // The oversampled path must hold the alias at least 8 dB below the plain one while keeping the
    // difference within 4 dB.
    EXPECT_LT(toDb(hq.first / plain.first), -8.0);
    EXPECT_NEAR(toDb(hq.second / plain.second), 0.0, 4.0);
}

TEST(Ring, ValueTexts) {
    ProductInfo info;
    T2Ring ring(3, *info);
    const effect_test::ValueTextCase texts[] = {
        {0, 0.0f, "20Hz"},    {0, 1.0f, "8000Hz"}, {1, 0.0f, "0.16 Hz"},
        {1, 1.0f, "39.8 Hz"}, {5, 0.0f, "-100 %"}, {5, 1.0f, "100 %"},
        {5, 0.75f, "50.0 %"}, {2, 0.5f, "50.00%"}, {4, 0.25f, "25.00%"}};
    effect_test::expectValueTexts(ring, texts);
    EXPECT_TRUE(ring.getBipolarDisplay(5));
    EXPECT_FALSE(ring.getBipolarDisplay(0));
    std::vector<std::string> options;
    // Attribute 2 lists the four carrier shapes; attribute 1 offers no options.
    ring.getAttributeOptions(2, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Sine", "Sine Squared", "Square", "Stairway"}));
    options.clear();
    ring.getAttributeOptions(1, options);
    EXPECT_TRUE(options.empty());
}

TEST(Ring, RestartWithTheGateOnCrossfadesFromTheLastOutput) {
    RingFixture fx;
    std::vector<float> l(64, 0.8f), r = l;
    runEffect(fx.ring, l, r);
    const float held = l.back();
    // Restarted without a gate-off: the carrier phase jumps back to 0, where the output is about
    // -0.8, so the first samples move from the held value instead of jumping.
    fx.ring.prepare();
    std::vector<float> l2(64, 0.8f), r2 = l2;
    runEffect(fx.ring, l2, r2);
    // The first restarted sample must start within 0.05 of the last held output rather than near
    // -0.8.
    EXPECT_LT(std::fabs(l2[0] - held), 0.05f);
    // After a gate-off the restart is hard.
    fx.ring.setGate(0);
    fx.ring.prepare();
    std::vector<float> l3(4, 0.8f), r3 = l3;
    runEffect(fx.ring, l3, r3);
    // With no crossfade, the first sample is the input times what T2Ring::carrier gives for 3000 /
    // 44100 and 0.5.
    EXPECT_NEAR(l3[0], 0.8f * T2Ring::carrier(static_cast<float>(3000.0 / kRate), 0.5f), 1e-3f);
}

TEST(Ring, SilenceStaysSilentAndNothingBlowsUp) {
    for (float rate : {11050.0f, 44100.0f, 196000.0f}) {
        for (int quality : {0, 1}) {
            for (int shape : {0, 1, 2, 3}) {
                for (float v : {0.0f, 0.37f, 1.0f}) {
                    // A new fixture for each combination, so no state is carried from one run into
                    // the next.
                    RingFixture fx(rate);
                    fx.ring.setAttribute(0, quality);
                    fx.ring.setAttribute(2, shape);
                    for (unsigned p = 0; p < 6; ++p) fx.ring.setParameter(p, v);
                    fx.ring.prepare();
                    std::vector<float> l(300, 0.0f), r = l;
                    runEffect(fx.ring, l, r);
                    // Silence must stay exactly zero, not just small.
                    for (float x : l) ASSERT_EQ(x, 0.0f);
                    std::vector<float> nl = sine(440.0, rate, 600, 1.0), nr = sine(3000.0, rate, 600, 1.0);
                    nl[10] = 30.0f; // a wild sample
                    // Runs in pieces of 7 samples, with a sample of 30 among full-scale sines.
                    runEffect(fx.ring, nl, nr, 7);
                    for (size_t i = 0; i < nl.size(); ++i)
                        ASSERT_TRUE(std::isfinite(nl[i]) && std::isfinite(nr[i])) << rate << " " << quality;
                }
            }
        }
    }
}

TEST(Ring, OneLongPieceEqualsManySmallPieces) {
    for (int quality : {0, 1}) {
        RingFixture a, b;
        for (T2Ring* ring : {&a.ring, &b.ring}) {
            ring->setAttribute(0, quality);
            ring->setAttribute(2, 1);
            ring->setParameter(1, 0.7f);
            ring->setParameter(2, 0.6f);
            ring->setParameter(3, 0.3f);
            ring->setParameter(4, 0.5f);
            ring->setParameter(5, 0.8f);
            ring->prepare();
        }
        std::vector<float> l1 = sine(700.0, kRate, 813), r1 = sine(1300.0, kRate, 813);
        std::vector<float> l2 = l1, r2 = r1;
        // 813 = 25 x 32 + 13 and 162 x 5 + 3, so both runs end on a partial piece; every sample
        // must match exactly.
        runEffect(a.ring, l1, r1, 32);
        runEffect(b.ring, l2, r2, 5);
        for (size_t i = 0; i < l1.size(); ++i) {
            ASSERT_EQ(l1[i], l2[i]) << quality << " " << i;
            ASSERT_EQ(r1[i], r2[i]) << quality << " " << i;
        }
    }
}

TEST(Ring, ParametersOutsideTheRangeAreLimited) {
    RingFixture fx;
    fx.ring.setParameter(0, 5.0f);
    fx.ring.setParameter(2, -3.0f);
    fx.ring.setParameter(4, std::nanf(""));
    // Values are limited to [0, 1], and NaN is stored as 0.
    EXPECT_EQ(fx.ring.values[0], 1.0f);
    EXPECT_EQ(fx.ring.values[2], 0.0f);
    EXPECT_EQ(fx.ring.values[4], 0.0f);
    // Nothing is asserted here: the call only has to return.
    fx.ring.setParameter(17, 0.5f); // no such parameter: ignored
}

TEST(Ring, RestartAfterNonFiniteInputIsClean) {
    for (int quality : {0, 1}) {
        RingFixture fx;
        fx.ring.setAttribute(0, quality);
        fx.ring.prepare();
        std::vector<float> l(64, std::nanf("")), r = l;
        runEffect(fx.ring, l, r);
        fx.ring.prepare(); // gate still on: crossfades from the last output
        std::vector<float> sl(256, 0.0f), sr = sl;
        runEffect(fx.ring, sl, sr);
        // The outputs after the restart must be finite, even though the crossfade starts from the
        // NaN run.
        for (float v : sl) ASSERT_TRUE(std::isfinite(v)) << quality;
    }
}
