// The embeddable comb: tuning and glide arithmetic, the feedback law, the saturator's shape, impulse
// delays in samples, the small-signal response against the analytic comb, reset and line growth.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "QxCombFilterZuppa.h"

namespace {

constexpr int kClock = 32;

// Runs the input through the comb in pieces, with a clock before every 32 samples of the stream.
std::vector<float> runComb(QxCombFilterZuppa& comb, std::vector<float> in, const std::vector<int>& pieces) {
    std::vector<float> right = in;
    size_t done = 0, p = 0;
    while (done < in.size()) {
        if (done % kClock == 0) comb.clock();
        const size_t toGrid = kClock - done % kClock;
        size_t n = std::min<size_t>(static_cast<size_t>(pieces[p++ % pieces.size()]), toGrid);
        n = std::min(n, in.size() - done);
        comb.blockprocess(in.data() + done, right.data() + done, static_cast<int>(n));
        done += n;
    }
    return in;
}

struct Comb : ::testing::Test {
    QxCombFilterZuppa comb;
    void SetUp() override { ASSERT_TRUE(comb.setSampleRate(44100.0f, kClock)); }
    // Tuned and settled: the reset jumps delay and feedback to their targets.
    void tune(float hz, float amount) {
        comb.setParameter(0, hz);
        comb.setParameter(1, amount);
        comb.reset();
    }
};

} // namespace

TEST(CombFilter, ConstructionAndRateConstants) {
    QxCombFilterZuppa comb;
    EXPECT_EQ(comb.lineLength, 23520);
    EXPECT_EQ(comb.leftLine.size, 23520u);
    EXPECT_EQ(comb.rightLine.size, 23520u);
    EXPECT_FLOAT_EQ(comb.glideSteps, 30.31875f);
    EXPECT_FLOAT_EQ(comb.clockFraction, 0.03125f);
    EXPECT_EQ(comb.currentDelay, 0.0f);

    EXPECT_TRUE(comb.setSampleRate(96000.0f, 64.0f));
    EXPECT_FLOAT_EQ(comb.glideSteps, 96000.0f * 0.022f / 64.0f);
    EXPECT_FLOAT_EQ(comb.clockFraction, 1.0f / 64.0f);
    // refused values leave everything as it was
    for (auto [rate, clock] :
         {std::pair{0.0f, 32.0f}, {-44100.0f, 32.0f}, {NAN, 32.0f}, {44100.0f, 0.0f}, {44100.0f, INFINITY}}) {
        EXPECT_FALSE(comb.setSampleRate(rate, clock));
        EXPECT_EQ(comb.sampleRate, 96000.0f);
        EXPECT_FLOAT_EQ(comb.clockFraction, 1.0f / 64.0f);
    }
}

TEST(CombFilter, FeedbackLaw) {
    struct Case {
        float amount, feedback;
    };
    const Case cases[] = {
        {1.0f, -0.99374f},
        {0.5f, -std::exp(-6.2831855f / 125.0f)},
        {0.1f, -std::exp(-6.2831855f / 1.0f)},
        {0.01f, 0.0f}, // exponent below -27.631
        {-1.0f, 0.0f},
        {NAN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QxCombFilterZuppa::feedbackForAmount(c.amount), c.feedback, 2e-5f) << c.amount;
    // amount 0 gives minus zero: the comb passes only the delayed input
    const float zero = QxCombFilterZuppa::feedbackForAmount(0.0f);
    EXPECT_EQ(zero, 0.0f);
    EXPECT_TRUE(std::signbit(zero));
}

TEST(CombFilter, SaturatorShape) {
    constexpr float k = 0.501187f;
    constexpr float h = 1e-3f;
    auto slope = [](float x) {
        return (QxCombFilterZuppa::saturate(x + h) - QxCombFilterZuppa::saturate(x - h)) / (2 * h);
    };
    for (float y : {-0.5f, -0.1f, 0.0f, 0.25f, 0.5f}) EXPECT_EQ(QxCombFilterZuppa::saturate(y), y);
    // slope 1 at the knee, 0.2512 beyond one unit of overshoot, odd symmetry, monotonic
    EXPECT_NEAR(slope(k + h), 1.0f, 2e-3f);
    EXPECT_NEAR(slope(-k - h), 1.0f, 2e-3f);
    EXPECT_NEAR(slope(2.0f), 0.2512f, 1e-3f);
    EXPECT_NEAR(slope(-5.0f), 0.2512f, 1e-3f);
    float previous = QxCombFilterZuppa::saturate(-6.0f);
    for (float y = -6.0f; y <= 6.0f; y += 0.01f) {
        const float s = QxCombFilterZuppa::saturate(y);
        EXPECT_NEAR(s, -QxCombFilterZuppa::saturate(-y), 1e-6f) << y;
        EXPECT_GE(s, previous) << y;
        previous = s;
    }
}

TEST_F(Comb, FrequencyToDelayAndGlide) {
    comb.setParameter(0, 0.5f); // below 1 Hz: ignored
    EXPECT_EQ(comb.targetDelay, 0.0f);
    comb.setParameter(0, 441.0f);
    EXPECT_FLOAT_EQ(comb.targetDelay, 100.0f);
    // the first frequency glides from delay 0, linearly over 22 ms of clocks
    comb.clock();
    EXPECT_NEAR(comb.currentDelay, 100.0f / 30.31875f, 1e-4f);
    EXPECT_NEAR(comb.smoothedDelayStep, comb.currentDelay / kClock, 1e-5f);
    int clocks = 1;
    while (comb.currentDelay != comb.targetDelay && clocks < 100) {
        comb.clock();
        ++clocks;
    }
    EXPECT_EQ(clocks, 31);
    EXPECT_EQ(comb.glideStep, 0.0f);
    comb.setParameter(0, 88200.0f); // above the rate: one sample
    EXPECT_FLOAT_EQ(comb.targetDelay, 1.0f);
    comb.setParameter(0, INFINITY);
    EXPECT_FLOAT_EQ(comb.targetDelay, 1.0f);
    comb.setParameter(5, 1.0f); // unknown index: ignored
    EXPECT_FLOAT_EQ(comb.targetDelay, 1.0f);
}

TEST_F(Comb, ImpulseArrivesAfterTheDelay) {
    struct Case {
        float hz;
        int at;
        float first, second; // output at `at` and `at + 1`
    };
    const Case cases[] = {
        {441.0f, 100, 1.0f, 0.0f},
        {44100.0f / 100.25f, 100, 0.75f, 0.25f}, // a quarter sample past 100
        {44100.0f, 1, 1.0f, 0.0f},
        {88200.0f, 1, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        tune(c.hz, 0.0f);
        std::vector<float> in(256, 0.0f);
        in[0] = 1.0f;
        const std::vector<float> out = runComb(comb, in, {kClock});
        for (int i = 0; i < 256; ++i) {
            const float expected = i == c.at ? c.first : i == c.at + 1 ? c.second : 0.0f;
            EXPECT_NEAR(out[i], expected, 1e-4f) << c.hz << " at " << i;
        }
    }
}

// Small signals stay below the saturator's knee, so the comb is y[n] = x[n - D] + f y[n - D].
TEST_F(Comb, SmallSignalResponseMatchesTheAnalyticComb) {
    constexpr float kDelay = 100.0f;
    struct Case {
        float amount;
        double hz;
    };
    const Case cases[] = {
        {0.5f, 220.5}, {0.5f, 441.0}, {0.5f, 300.0}, {0.3f, 220.5}, {0.3f, 1000.0}, {0.0f, 777.0},
    };
    for (const Case& c : cases) {
        tune(44100.0f / kDelay, c.amount);
        const double fb = comb.currentFeedback;
        const int n = 44100;
        std::vector<float> in(n);
        const double w = 2.0 * std::numbers::pi * c.hz / 44100.0;
        for (int i = 0; i < n; ++i) in[i] = static_cast<float>(0.01 * std::sin(w * i));
        const std::vector<float> out = runComb(comb, in, {kClock});
        // amplitude over the last 0.25 s, by correlation
        double s = 0, co = 0;
        for (int i = n - 11025; i < n; ++i) {
            s += out[i] * std::sin(w * i);
            co += out[i] * std::cos(w * i);
        }
        const double measured = 2.0 * std::hypot(s, co) / 11025.0 / 0.01;
        const std::complex<double> z = std::polar(1.0, -w * kDelay);
        const double expected = std::abs(z / (1.0 - fb * z));
        EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(expected), 0.1) << c.amount << " " << c.hz;
    }
}

TEST_F(Comb, ResetClearsOnlyTheFirst33Milliseconds) {
    std::fill(comb.leftLine.data, comb.leftLine.data + comb.lineLength, 1.0f);
    std::fill(comb.rightLine.data, comb.rightLine.data + comb.lineLength, 1.0f);
    comb.setParameter(0, 441.0f);
    comb.setParameter(1, 1.0f);
    comb.reset();
    EXPECT_EQ(comb.writePosition, 1471);
    EXPECT_EQ(comb.leftLine[1470], 0.0f);
    EXPECT_EQ(comb.rightLine[0], 0.0f);
    EXPECT_EQ(comb.leftLine[1471], 1.0f);
    EXPECT_EQ(comb.rightLine[23519], 1.0f);
    EXPECT_EQ(comb.currentDelay, 100.0f);
    EXPECT_EQ(comb.smoothedDelay, 100.0f);
    EXPECT_EQ(comb.currentFeedback, comb.targetFeedback);
}

TEST_F(Comb, LowFrequenciesGrowTheLine) {
    comb.setParameter(0, 1.5f); // 29400 samples
    EXPECT_EQ(comb.lineLength, 29400);
    EXPECT_GE(comb.leftLine.capacity, 29400u);
    EXPECT_GE(comb.rightLine.capacity, 29400u);
    comb.setParameter(0, 1000.0f); // the line never shrinks
    EXPECT_EQ(comb.lineLength, 29400);
    comb.setParameter(0, 1.0f);
    comb.reset();
    std::vector<float> in(44100 + 64, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = runComb(comb, in, {kClock});
    EXPECT_NEAR(out[44100], 1.0f, 1e-6f);
}

TEST_F(Comb, OddPiecesEqualOneRunPerClock) {
    std::vector<float> in(4000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.8f * std::sin(0.05f * i) + (i % 97 == 0 ? 0.9f : 0.0f);
    comb.setParameter(1, 0.9f);
    comb.setParameter(0, 300.0f);
    QxCombFilterZuppa other;
    ASSERT_TRUE(other.setSampleRate(44100.0f, kClock));
    other.setParameter(1, 0.9f);
    other.setParameter(0, 300.0f);
    const std::vector<float> whole = runComb(comb, in, {kClock});
    const std::vector<float> pieces = runComb(other, in, {7, 13, 1, 11});
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(whole[i], pieces[i]) << i;
    for (float v : whole) ASSERT_LE(std::fabs(v), 4.0f);
}

TEST_F(Comb, ClocksMissedByTheOwnerKeepReadsInsideTheLine) {
    // A delay step that runs on for many clock lengths without a clock would carry the delay far
    // past both ends of the line.
    comb.setParameter(0, 1.0f);
    comb.clock();
    std::vector<float> in(200000, 0.5f);
    std::vector<float> right = in;
    comb.blockprocess(in.data(), right.data(), static_cast<int>(in.size()));
    comb.setParameter(0, 44100.0f);
    for (int i = 0; i < 40; ++i) comb.clock();
    comb.blockprocess(in.data(), right.data(), static_cast<int>(in.size()));
    for (float v : in) ASSERT_TRUE(std::isfinite(v));
}
