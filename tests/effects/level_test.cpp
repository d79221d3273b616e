// Level: gain, limiter, width, volume and pan on known inputs; glides; value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "T2Level.h"

namespace {

// The fixture's members are built in declaration order, so memory and bpm exist before info points
// at them, and info exists before level is constructed from it; reordering these members would
// hand uninitialised objects to the constructors.
struct LevelFixture : ::testing::Test {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
    T2Level level{13, info};

    // Sets parameters and starts a zone the way the engine does after a gate-off.
    void start(std::initializer_list<std::pair<int, float>> params, int speed = 0) {
        // Parameters are set before prepare so the zone starts from them; speed defaults to 0, the
        // first ("Fast") option of attribute 3.
        for (auto [i, v] : params) level.setParameter(static_cast<unsigned>(i), v);
        level.setAttribute(3, speed);
        level.setGate(0);
        level.prepare();
    }

    // Runs a constant stereo input for n samples; returns the last output pair.
    std::pair<float, float> settle(float l, float r, int n = 20000) {
        // Processing works in place, so the constant input is rewritten before every one-sample
        // call; otherwise each call would reprocess the previous output.
        float outL = 0, outR = 0;
        for (int i = 0; i < n; ++i) {
            outL = l;
            outR = r;
            level.blockprocessWet(&outL, &outR, 1);
        }
        return {outL, outR};
    }

    std::string text(unsigned index, float v) {
        char buf[kQxValueTextSize];
        level.getParameterValueStringWithMode(index, 0, v, buf);
        return buf;
    }
};

} // namespace

// Peaks of 0.9 and 0.5 stay under full scale, so at the defaults the limiter must leave each
// sample within 1e-6.
TEST_F(LevelFixture, DefaultsPassQuietSignalsUnchanged) {
    start({});
    for (int i = 0; i < 2000; ++i) {
        float l = 0.9f * std::sin(i * 0.05f), r = 0.5f * std::cos(i * 0.031f);
        const float inL = l, inR = r;
        level.blockprocessWet(&l, &r, 1);
        ASSERT_NEAR(l, inL, 1e-6) << i;
        ASSERT_NEAR(r, inR, 1e-6) << i;
    }
}

// A steady 2.0 settles at the 1.0 ceiling; with the limiter at 1.0, a steady 0.5 settles at 0.5 /
// 1.5 ≈ 0.333.
TEST_F(LevelFixture, LimiterSettlesLoudAndLimitedInputs) {
    start({});
    auto [l, r] = settle(2.0f, -2.0f);
    EXPECT_NEAR(l, 1.0f, 1e-5);
    EXPECT_NEAR(r, -1.0f, 1e-5);

    start({{T2Level::kLimiter, 1.0f}});
    auto [l2, r2] = settle(0.5f, 0.5f);
    EXPECT_NEAR(l2, 0.5f / 1.5f, 1e-5);
    EXPECT_NEAR(r2, 0.5f / 1.5f, 1e-5);
}

TEST_F(LevelFixture, GainWidthPanAndVolumeOnKnownInputs) {
    struct Case {
        int param;
        float value;
        float inL, inR, outL, outR;
    };
    // Worked values: gain 1 multiplies by 4 (0.1 to 0.4); width 0 averages to (0.3 + 0.1) / 2 =
    // 0.2; width 1 gives 1.5 x 0.3 - 0.5 x 0.1 = 0.4 on the left; pan 0.75 halves the left side
    // (0.3 to 0.15).
    const Case cases[] = {
        {T2Level::kGain, 1.0f, 0.1f, -0.05f, 0.4f, -0.2f},
        {T2Level::kStereo, 0.0f, 0.3f, 0.1f, 0.2f, 0.2f},
        {T2Level::kStereo, 1.0f, 0.3f, 0.1f, 1.5f * 0.3f - 0.5f * 0.1f, 1.5f * 0.1f - 0.5f * 0.3f},
        {T2Level::kPan, 0.0f, 0.3f, 0.4f, 0.3f, 0.0f},
        {T2Level::kPan, 1.0f, 0.3f, 0.4f, 0.0f, 0.4f},
        {T2Level::kPan, 0.75f, 0.3f, 0.4f, 0.15f, 0.4f},
        {T2Level::kVolume, 0.0f, 0.3f, 0.4f, 0.0f, 0.0f},
        {T2Level::kVolume, 2.0f, 0.3f, 0.4f, 0.3f, 0.4f}, // beyond 1 acts as 1
    };
    for (const Case& c : cases) {
        // A fresh object per case starts from the defaults with only the one parameter changed;
        // the 100 samples outlast the 45-sample volume glide.
        T2Level fresh(13, info);
        fresh.setParameter(static_cast<unsigned>(c.param), c.value);
        fresh.setGate(0);
        fresh.prepare();
        float l = 0, r = 0;
        for (int i = 0; i < 100; ++i) {
            l = c.inL;
            r = c.inR;
            fresh.blockprocessWet(&l, &r, 1);
        }
        EXPECT_NEAR(l, c.outL, 1e-5) << c.param << " " << c.value;
        EXPECT_NEAR(r, c.outR, 1e-5) << c.param << " " << c.value;
    }
    EXPECT_EQ(level.getSilenceValue(0), 0.0f);
    EXPECT_EQ(level.getSilenceValue(1), -1.0f);
}

// The jump from 0 to 1 rises by 1/44.1 per sample, so sample i gives 0.5 x i / 44.1 until sample
// 45, where current lands exactly on 1.0.
TEST_F(LevelFixture, VolumeJumpGlidesInOneMillisecond) {
    start({{T2Level::kVolume, 0.0f}});
    level.setParameter(T2Level::kVolume, 1.0f);
    for (int i = 1; i <= 45; ++i) {
        float l = 0.5f, r = 0.5f;
        level.blockprocessWet(&l, &r, 1);
        const float expected = i < 45 ? 0.5f * i / 44.1f : 0.5f;
        ASSERT_NEAR(l, expected, 2e-5) << i;
    }
    EXPECT_EQ(level.volumeGlide.current, 1.0f);
}

TEST_F(LevelFixture, LimiterSpeedsSetTheEnvelopeCoefficients) {
    const float attackMs[3] = {0.04f, 0.1f, 1.0f}, releaseMs[3] = {0.1f, 1.0f, 3.0f};
    for (int speed : {0, 1, 2, 7}) {
        start({}, speed);
        // Speeds above 2 must give the "Slow" times.
        const int k = std::min(speed, 2);
        EXPECT_NEAR(level.leftEnvelope.attackCoef, std::pow(2.0, -6.643856 / (44.1 * attackMs[k] + 0.001)),
                    1e-5);
        EXPECT_NEAR(level.rightEnvelope.releaseCoef, std::pow(2.0, -6.643856 / (44.1 * releaseMs[k] + 0.001)),
                    1e-5);
    }
    // At speed 1, attack is 0.1 ms: 44.1 x 0.1 = 4.41 samples gives 2^(-6.643856 / 4.411) ≈ 0.352;
    // the 1 ms release gives ≈ 0.901.
    start({}, 1);
    EXPECT_NEAR(level.leftEnvelope.attackCoef, 0.352, 1e-3);
    EXPECT_NEAR(level.leftEnvelope.releaseCoef, 0.901, 1e-3);
    EXPECT_EQ(level.getAttribute(3), 1);
    EXPECT_EQ(level.getAttribute(2), 0);
    std::vector<std::string> options;
    level.getAttributeOptions(3, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Fast", "Normal", "Slow"}));
    // The same vector is reused, so a size of 3 shows that getAttributeOptions replaces the list
    // rather than appending to it.
    level.getAttributeOptions(0, options);
    EXPECT_EQ(options.size(), 3u);
}

TEST_F(LevelFixture, ValueTexts) {
    EXPECT_EQ(text(1, 0.5f), "Center");
    EXPECT_EQ(text(1, 0.75f), "R50");
    EXPECT_EQ(text(1, 0.25f), "L50");
    EXPECT_EQ(text(1, 0.0f), "L100");
    EXPECT_EQ(text(2, 1.0f), "12.0 db");
    EXPECT_EQ(text(3, 0.0f), "-0.0 db");
    EXPECT_EQ(text(3, 0.5f), "-6.0 db");
    EXPECT_EQ(text(0, 1.0f), "100.00");
    EXPECT_EQ(text(4, 0.5f), "0.0 %");
    EXPECT_EQ(text(4, 0.0f), "-100 %");
    EXPECT_EQ(text(4, 1.0f), "100 %");
    EXPECT_EQ(text(9, 0.5f), "50.00");
    // A value of 1e30 must still produce bounded, defined text.
    EXPECT_EQ(text(1, 1e30f), "R1000000"); // wild values still give a defined text
    EXPECT_TRUE(level.getBipolarDisplay(1));
    EXPECT_TRUE(level.getBipolarDisplay(4));
    EXPECT_FALSE(level.getBipolarDisplay(0));
}

TEST_F(LevelFixture, RegistersForRateChangesAndFollowsThem) {
    EXPECT_TRUE(bpm.isInside(&level));
    // A sample-rate change reaches level only through informClientsSRate; the glide then spans 96
    // samples, one millisecond at 96 kHz.
    info.setSampleRate(96000.0f);
    bpm.informClientsSRate();
    EXPECT_FLOAT_EQ(level.volumeGlide.glideFactor, 1.0f / 96.0f);
    { T2Level temporary(13, info); }
    EXPECT_TRUE(bpm.isInside(&level));
    EXPECT_EQ(bpm.clients.size(), 1u);
}
