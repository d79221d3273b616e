/*
 * Tests QxEQ, a three-band effect whose parameters 0 to 2 are low, mid and high gain, against a
 * fixture with its own memory and tempo-change managers. Setting a parameter changes a band's
 * target, and the running gains glide toward their targets sample by sample; a fresh instance
 * starts its gains at zero and so fades in. The tests cover neutral and extreme settings, spectral
 * tilt, reset and sample-rate behaviour, dry/wet mixing, and the instance joining and leaving the
 * tempo manager's client list.
 */
#include "QxEQ.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

class EQTest : public ::testing::Test {
protected:
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
};

// A linear congruential generator: the top 24 bits of each state divided by 2^24 lie in [0, 1),
// shifted to [-0.5, 0.5), and a given seed always gives the same signal.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

std::vector<float> sine(size_t n, double hz, double amp = 0.5) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * kPi * hz * i / 44100.0));
    return v;
}

// scale lets a test compare against a scaled input, such as 1/64 when every gain is at zero.
double maxDiff(const std::vector<float>& a, const std::vector<float>& b, double scale = 1.0) {
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - scale * b[i]));
    return m;
}

} // namespace

TEST_F(EQTest, ConstructionAndRateConstants) {
    QxEQ eq(0, info);
    EXPECT_EQ(eq.numParameters, 3);
    EXPECT_STREQ(eq.getParameterName(0u), "no name set");
    EXPECT_EQ(eq.getDefaultValue(2), 0.5f);
    EXPECT_EQ(eq.values[1], 0.0f);
    EXPECT_EQ(eq.lowGain, 0.0f);
    EXPECT_EQ(eq.midTarget, 2.0f);
    // Glide factors are exp(-constant/rate) and split points are a frequency over the rate, so
    // both change with the rate, as the sample-rate test checks.
    EXPECT_FLOAT_EQ(eq.lowGlide, std::exp(-3141.5925f / 44100.0f));
    EXPECT_FLOAT_EQ(eq.split1, 3298.575f / 44100.0f);
    EXPECT_FLOAT_EQ(eq.split2, 6597.15f / 44100.0f);
    EXPECT_TRUE(bpm.isInside(&eq));
}

TEST_F(EQTest, NeutralSettingsPassTheInputUnchanged) {
    QxEQ eq(0, info);
    for (unsigned i = 0; i < 3; ++i) eq.setParameter(i, 0.5f);
    // hardprepare jumps the gains to their targets, so no fade-in distorts the comparison.
    eq.hardprepare();
    const std::vector<float> in = noise(4096, 7);
    std::vector<float> l = in, r = in;
    for (size_t i = 0; i < in.size(); i += 32) eq.blockprocessWet(l.data() + i, r.data() + i, 32);
    EXPECT_LE(maxDiff(l, in), 1e-6);
    EXPECT_LE(maxDiff(r, in), 1e-6);
}

TEST_F(EQTest, AllGainsAtZeroGiveOneSixtyFourth) {
    QxEQ eq(0, info);
    for (unsigned i = 0; i < 3; ++i) eq.setParameter(i, 0.0f);
    EXPECT_FLOAT_EQ(eq.lowTarget, 0.125f);
    EXPECT_FLOAT_EQ(eq.midTarget, 0.25f);
    EXPECT_FLOAT_EQ(eq.highTarget, 0.125f);
    eq.hardprepare();
    const std::vector<float> in = noise(2048, 3);
    std::vector<float> l = in, r = in;
    eq.blockprocessWet(l.data(), r.data(), 2048);
    EXPECT_LE(maxDiff(l, in, 1.0 / 64.0), 1e-7);

    eq.setParameter(1, 1.0f);
    EXPECT_FLOAT_EQ(eq.midTarget, 3.75f);
}

TEST_F(EQTest, BandGainsShapeTheSpectrum) {
    // Low gain up, high down: a low tone gets louder, a high one quieter.
    auto gainAt = [&](double hz) {
        QxEQ eq(0, info);
        eq.setParameter(0, 1.0f);
        eq.setParameter(1, 0.5f);
        eq.setParameter(2, 0.0f);
        eq.hardprepare();
        std::vector<float> l = sine(8192, hz), r = l;
        eq.blockprocessWet(l.data(), r.data(), 8192);
        double m = 0;
        for (size_t i = 4096; i < l.size(); ++i) m = std::max(m, std::fabs(static_cast<double>(l[i])));
        return m / 0.5;
    };
    EXPECT_GT(gainAt(60.0), 1.5);
    EXPECT_LT(gainAt(12000.0), 0.2);
}

TEST_F(EQTest, FreshInstanceFadesInFromSilence) {
    QxEQ eq(0, info);
    // Without hardprepare the gains start at zero, so the first sample is near silence and the
    // output has reached the input by sample 2048.
    std::vector<float> l(2048, 0.5f), r = l;
    eq.blockprocessWet(l.data(), r.data(), 2048);
    EXPECT_LT(std::fabs(l[0]), 0.05f);
    EXPECT_NEAR(eq.lowGain, 1.0f, 1e-6f);
    EXPECT_NEAR(eq.midGain, 2.0f, 1e-6f);
    EXPECT_NEAR(l.back(), 0.5f, 1e-4f);
}

TEST_F(EQTest, ResetClearsMemoryButKeepsGains) {
    QxEQ eq(0, info);
    eq.hardprepare();
    std::vector<float> l = noise(256, 1), r = l;
    eq.blockprocessWet(l.data(), r.data(), 256);
    ASSERT_NE(eq.left[0], 0.0f);
    eq.setParameter(0, 1.0f);
    // reset zeroes the filter memory but leaves the running gains where they were, even though the
    // low target was just raised.
    eq.reset();
    for (float s : eq.left) EXPECT_EQ(s, 0.0f);
    for (float s : eq.right) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(eq.lowGain, 1.0f);

    eq.blockprocessWet(l.data(), r.data(), 256);
    // prepare reports true and clears the filter memory again, as left[1] shows.
    EXPECT_TRUE(eq.prepare());
    EXPECT_EQ(eq.left[1], 0.0f);
}

TEST_F(EQTest, SampleRateChangeResetsMemoryAndRetunes) {
    QxEQ eq(0, info);
    std::vector<float> l = noise(256, 1), r = l;
    eq.blockprocessWet(l.data(), r.data(), 256);
    ASSERT_TRUE(info.setSampleRate(96000.0f));
    // The EQ hears of the new rate because it joined the tempo manager's client list at
    // construction.
    bpm.informClientsSRate();
    EXPECT_FLOAT_EQ(eq.split1, 3298.575f / 96000.0f);
    EXPECT_FLOAT_EQ(eq.midGlide, std::exp(-3141.5925f / 96000.0f));
    for (float s : eq.left) EXPECT_EQ(s, 0.0f);
}

TEST_F(EQTest, IndexesAboveTwoAreIgnored) {
    QxEQ eq(0, info);
    // Indexes above 2 change no target and no stored value.
    eq.setParameter(3, 1.0f);
    eq.setParameter(1000, 1.0f);
    EXPECT_EQ(eq.lowTarget, 1.0f);
    EXPECT_EQ(eq.midTarget, 2.0f);
    EXPECT_EQ(eq.highTarget, 1.0f);
    EXPECT_EQ(eq.values[2], 0.0f);
}

TEST_F(EQTest, BlockprocessMixesDryAndWet) {
    QxEQ eq(0, info);
    eq.hardprepare();
    // With a neutral EQ the output is the input times dryGain + wetGain.
    eq.setdrywet(0.25f);
    const std::vector<float> in = noise(512, 9);
    std::vector<float> l = in, r = in;
    eq.blockprocess(l.data(), r.data(), 512);
    // Neutral EQ: out = in x dry + in x wet.
    EXPECT_LE(maxDiff(l, in, eq.dryGain + eq.wetGain), 2e-6);
}

TEST_F(EQTest, DestructionLeavesTheTempoList) {
    {
        // Two instances make two clients, and their destructors remove both.
        QxEQ a(0, info), b(1, info);
        EXPECT_EQ(bpm.clients.size(), 2u);
    }
    EXPECT_TRUE(bpm.clients.empty());
}
