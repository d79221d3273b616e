#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "T2Delay.h"
#include "tail_test_helpers.h"

using tail_test::Info;
using tail_test::run;
using tail_test::Stereo;

namespace {

// Window weight of a tap at rest in the middle of the triangle: points 127 and 128 are 127/128.
constexpr double kRestWeight = 127.0 / 128.0;
constexpr int kUnfiltered = 3; // a filter option whose map entry runs no filter

struct DelayFixture : ::testing::Test {
    Info info;
    std::unique_ptr<T2Delay> fx;

    void build(float rate = 44100.0f, double tempo = 120.0) {
        info.changeRate(rate);
        info.changeTempo(tempo);
        fx = std::make_unique<T2Delay>(11, *info);
        fx->prepare(); // the engine prepares every effect once after building it
    }
    void SetUp() override { build(); }

    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info->samplesPerBeatD * 4.0, false);
    }
};

} // namespace

TEST_F(DelayFixture, DelayTimesAndTextsFollowTheSyncLists) {
    // 120 BPM at 44.1 kHz: 22050 samples per beat, half window 1024 (rows shorter than 1028
    // samples give way to the next longer row)
    struct Case {
        unsigned mode;
        float value;
        unsigned samples;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.75f, 2756, "1/32"},  {0, 1.0f, 1378, "1/64"},     {0, 0.0f, 88200, "1/1"},
        {1, 0.0f, 66150, "1/2P"},  {1, 1.0f, 1378, "1/64"},     {2, 0.0f, 5512, "1/16"},
        {2, 1.0f, 88200, "16/16"}, {3, 1.0f, 2048, "23.00 ms"}, {3, 0.0f, 22050 + 4 - 1024 + 2048, "500 ms"},
        {7, 0.5f, 0, "."},
    };
    ASSERT_EQ(fx->halfWindow, 1024);
    for (const Case& c : cases) {
        EXPECT_EQ(fx->getSamplesForSyncMode(c.mode, *info, c.value), c.samples) << c.mode << " " << c.value;
        EXPECT_STREQ(T2Delay::getTextForSyncModeDelay(c.mode, c.value, *info, fx->halfWindow), c.text)
            << c.mode << " " << c.value;
    }
    EXPECT_EQ(fx->getNumSteps(0, 1), 18.0f);
    EXPECT_EQ(fx->getNumSteps(1, 2), 16.0f);
    EXPECT_EQ(fx->getNumSteps(0, 0), 8.0f);
    EXPECT_EQ(fx->getNumSteps(0, 3), 0.0f);
    EXPECT_EQ(fx->getNumSteps(2, 0), 0.0f);
}

TEST_F(DelayFixture, StoresScaledValuesAndClampsTheFilterMap) {
    fx->setParameter(2, 1.0f);
    EXPECT_FLOAT_EQ(fx->values[2], 0.98f);
    fx->setParameter(5, 0.5f);
    EXPECT_FLOAT_EQ(fx->values[5], 0.49f);
    fx->setParameter(3, 50.0f); // out of range: would push the taps out of their window
    EXPECT_EQ(fx->values[3], 1.0f);
    fx->setParameter(4, NAN);
    EXPECT_EQ(fx->values[4], 0.0f);

    const std::pair<int, int> filters[] = {{0, 2}, {1, 0}, {2, 3}, {3, -1}, {7, 0}, {99, 0}, {-4, 2}};
    for (auto [option, mode] : filters) {
        fx->setAttribute(5, option);
        EXPECT_EQ(fx->getAttribute(5), mode) << option;
    }
    std::vector<std::string> options;
    fx->getAttributeOptions(4, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Input", "Feedback", "Cross", "Ping Pong"}));

    char text[kQxValueTextSize];
    const std::pair<float, const char*> pitch[] = {
        {0.0f, "-100 %"}, {1.0f, "100 %"}, {0.5f, "0.0 %"}, {0.75f, "50.0 %"}};
    for (auto [v, expected] : pitch) {
        fx->getParameterValueStringWithMode(3, 0, v, text);
        EXPECT_STREQ(text, expected);
    }
    fx->getParameterValueStringWithMode(2, 0, 0.5f, text);
    EXPECT_STREQ(text, "50.00");
    fx->getParameterValueStringWithMode(0, 0, 0.75f, text);
    EXPECT_STREQ(text, "1/32");
}

TEST_F(DelayFixture, ChangingTheRoutingRestartsTheWriteCrossfadeOnce) {
    fx->setAttribute(4, 0);
    EXPECT_EQ(fx->writeBlend, 1.0f);
    fx->setAttribute(4, 3);
    EXPECT_EQ(fx->writeBlend, 0.0f);
    fx->writeBlend = 1.0f;
    fx->setAttribute(4, 3);
    EXPECT_EQ(fx->writeBlend, 1.0f);
}

// An impulse comes back after the synced time of each line; each further repeat is scaled by the
// stored feedback and the window weight of the resting tap.
TEST_F(DelayFixture, EchoesLandAtSyncedTimesAndDecayByTheFeedback) {
    fx->setAttribute(5, kUnfiltered);
    fx->setAttribute(0, 0);
    fx->setParameter(0, 0.75f); // "1/32": 2756 samples
    fx->setAttribute(1, 2);
    fx->setParameter(1, 0.0f); // "1/16": 5512 samples
    fx->setParameter(2, 0.5f); // stored 0.49
    fx->setParameter(7, 1.0f);
    startZone();

    const size_t t0 = 4096, dl = 2756, dr = 5512;
    Stereo s(t0 + 3 * dr + 64);
    s.left[t0] = s.right[t0] = 1.0f;
    run(*fx, s);

    const double fb = 0.98 * 0.5; // "Feedback" as stored
    for (int k = 1; k <= 3; ++k) {
        const double expected = std::pow(kRestWeight, k) * std::pow(fb, k - 1);
        EXPECT_NEAR(s.left[t0 + k * dl], expected, 1e-5) << "left echo " << k;
        EXPECT_NEAR(s.right[t0 + k * dr], expected, 1e-5) << "right echo " << k;
    }
    // nothing between the echoes
    double strayLeft = 0.0, strayRight = 0.0;
    for (size_t i = t0 + 1; i < s.size(); ++i) {
        if ((i - t0) % dl != 0) strayLeft = std::max(strayLeft, std::fabs(static_cast<double>(s.left[i])));
        if ((i - t0) % dr != 0) strayRight = std::max(strayRight, std::fabs(static_cast<double>(s.right[i])));
    }
    EXPECT_LT(strayLeft, 1e-6);
    EXPECT_LT(strayRight, 1e-6);
}

// Fully panned ping-pong: the left input enters the left line at half level, and each line's
// feedback goes into the other line, so the echo alternates between the channels.
TEST_F(DelayFixture, PingPongBouncesBetweenTheLines) {
    fx->setAttribute(5, kUnfiltered);
    fx->setAttribute(4, 3);
    fx->setAttribute(0, 0);
    fx->setParameter(0, 0.75f); // 2756
    fx->setAttribute(1, 2);
    fx->setParameter(1, 0.0f); // 5512
    fx->setParameter(2, 0.5f);
    fx->setParameter(4, 1.0f);
    fx->setParameter(7, 1.0f);
    startZone();

    const size_t t0 = 4096, dl = 2756, dr = 5512;
    Stereo s(t0 + 2 * dl + dr + 64);
    s.left[t0] = 1.0f;
    run(*fx, s);

    const double w = kRestWeight, fb = 0.49;
    EXPECT_NEAR(s.left[t0 + dl], 0.5 * w, 1e-5);
    EXPECT_NEAR(s.right[t0 + dr], 0.0, 1e-6) << "the right line takes no input";
    EXPECT_NEAR(s.right[t0 + dl + dr], w * fb * 0.5 * w, 1e-5);
    EXPECT_NEAR(s.left[t0 + 2 * dl + dr], w * fb * (fb * 0.5 * w * w), 1e-5);
    EXPECT_NEAR(s.left[t0 + 2 * dl], 0.0, 1e-6) << "no direct repeat in the left line";
}

// The taps drift through the window at the pitch rate, so the read head moves 2 samples per sample
// at "Pitch" 1 and half a sample at "Pitch" 0. The tone's period divides the half window, so the
// two taps stay in phase and the shifted tone is clean.
TEST_F(DelayFixture, PitchShiftsTheRepeatsByAnOctave) {
    const double rate = 44100.0, f = rate / 64.0;
    const std::pair<float, double> cases[] = {{1.0f, 2.0 * f}, {0.0f, 0.5 * f}};
    for (auto [pitch, expected] : cases) {
        build();
        fx->setAttribute(5, kUnfiltered);
        fx->setAttribute(0, 3);
        fx->setAttribute(1, 3);
        fx->setParameter(0, 1.0f);
        fx->setParameter(1, 1.0f);
        fx->setParameter(2, 0.0f);
        fx->setParameter(3, pitch);
        fx->setParameter(7, 1.0f);
        startZone();
        const size_t n = 32768;
        Stereo s(n);
        for (size_t i = 0; i < n; ++i)
            s.left[i] = s.right[i] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * f * i / rate));
        const Stereo in = s;
        run(*fx, s);
        std::vector<float> wet(n);
        for (size_t i = 0; i < n; ++i) wet[i] = s.left[i] - in.left[i];
        const double shifted = tail_test::toneAmplitude(wet, 8192, expected, rate);
        const double original = tail_test::toneAmplitude(wet, 8192, f, rate);
        EXPECT_NEAR(shifted, 0.5, 0.05) << "pitch " << pitch;
        EXPECT_LT(original, 0.02) << "pitch " << pitch;
    }
}

TEST_F(DelayFixture, OneCallAndOddPiecesGiveTheSameOutput) {
    auto render = [&](bool odd) {
        build();
        fx->setAttribute(4, 2);
        fx->setAttribute(1, 1);
        fx->setParameter(3, 0.75f);
        fx->setParameter(2, 0.8f);
        fx->setParameter(7, 0.7f);
        startZone();
        Stereo s = tail_test::noise(20000, 7);
        tail_test::runWholeOrInOddPieces(*fx, s, odd);
        return s;
    };
    const Stereo a = render(false), b = render(true);
    tail_test::expectSameSamples(a, b);
}

TEST_F(DelayFixture, SleepsAfterTheIdleTimeoutAndWakesForTheNextZone) {
    // a new effect sleeps with the gate closed: blocks pass untouched
    Stereo s = tail_test::noise(256, 3);
    const Stereo in = s;
    run(*fx, s);
    EXPECT_EQ(s.left, in.left);

    startZone();
    Stereo quiet(64);
    run(*fx, quiet);
    fx->setGate(0);
    EXPECT_FALSE(fx->idle);
    const int timeout = fx->idleTimeout;
    EXPECT_EQ(timeout, 44000); // twice the longest of 22000 and both lengths
    Stereo tail(static_cast<size_t>(timeout - 32));
    int phase = 0;
    run(*fx, tail, 0, SIZE_MAX, &phase);
    EXPECT_FALSE(fx->idle);
    Stereo last(32);
    run(*fx, last, 0, SIZE_MAX, &phase);
    EXPECT_TRUE(fx->idle);

    Stereo asleep = tail_test::noise(512, 4);
    const Stereo asleepIn = asleep;
    run(*fx, asleep);
    EXPECT_EQ(asleep.left, asleepIn.left);
    EXPECT_EQ(asleep.right, asleepIn.right);

    // the next zone processes again: its echo comes back after the delay time
    fx->setParameter(7, 1.0f);
    startZone();
    Stereo next(8192);
    next.left[100] = 1.0f;
    run(*fx, next);
    double echo = 0.0;
    for (size_t i = 101; i < next.size(); ++i)
        echo = std::max(echo, std::fabs(static_cast<double>(next.left[i])));
    EXPECT_GT(echo, 0.1);
}

// A delay time moved away and back before the old length was left must not leave the read-out
// faded out for good.
TEST_F(DelayFixture, ADelayChangeTakenBackRestoresTheReadOut) {
    fx->setParameter(7, 1.0f);
    startZone();
    Stereo s(4096);
    int phase = 0;
    run(*fx, s, 0, SIZE_MAX, &phase);
    const float length = fx->leftLength;
    ASSERT_EQ(fx->leftGainRamp.value(), 1.0);

    fx->setParameter(0, 0.25f);
    Stereo a(32);
    run(*fx, a, 0, SIZE_MAX, &phase); // the update at its end starts the fade
    Stereo b(16);
    run(*fx, b, 0, SIZE_MAX, &phase);
    EXPECT_NEAR(fx->leftGainRamp.value(), 0.5, 1e-9);
    fx->setParameter(0, 0.75f); // taken back before the next update
    Stereo c(16 + 96);
    run(*fx, c, 0, SIZE_MAX, &phase);
    EXPECT_EQ(fx->leftLength, length);
    EXPECT_EQ(fx->leftGainRamp.value(), 1.0);

    // a change that is kept: fade out, new length, fade in; the right line stays as it was
    fx->setParameter(0, 0.25f);
    Stereo d(128);
    run(*fx, d, 0, SIZE_MAX, &phase);
    EXPECT_EQ(fx->leftLength, static_cast<float>(fx->getSamplesForSyncMode(0, *info, 0.25f) + 1024));
    EXPECT_EQ(fx->leftGainRamp.value(), 1.0);
    EXPECT_EQ(fx->rightGainRamp.value(), 1.0);
}

// Lengths picked at a slow tempo reach further back than a line made short by a fast tempo; the
// reads must still stay inside the line (the sanitizers watch the buffer edges).
TEST_F(DelayFixture, ReadsStayInsideTheLinesAfterTheTempoShortensThem) {
    build(44100.0f, 500.0);
    fx->setParameter(0, 0.0f); // "1/1"
    fx->setParameter(1, 0.0f);
    fx->setParameter(7, 1.0f);
    startZone();
    Stereo a = tail_test::noise(4096, 11);
    int phase = 0;
    run(*fx, a, 0, SIZE_MAX, &phase);

    info.changeTempo(45.0);
    Stereo b = tail_test::noise(8192, 12);
    run(*fx, b, 0, SIZE_MAX, &phase);
    ASSERT_GT(fx->leftLength, 4.0f * static_cast<float>(fx->lineLength) / 8.0f);
    const uint32_t longLine = fx->lineLength;
    while (fx->writePosition < longLine / 2) {
        Stereo c(4096);
        run(*fx, c, 0, SIZE_MAX, &phase);
    }

    info.changeTempo(500.0);
    EXPECT_EQ(fx->writePosition, 0u) << "writing restarts at the start of the shorter line";
    EXPECT_GT(fx->leftLength, static_cast<float>(fx->lineLength)) << "lengths follow at the next update";
    Stereo d(31);
    fx->blockprocessWet(d.left.data(), d.right.data(), 31); // reads with the stale lengths
    Stereo e = tail_test::noise(8192, 13);
    run(*fx, e);
    EXPECT_TRUE(tail_test::allFinite(d));
    EXPECT_TRUE(tail_test::allFinite(e));
    EXPECT_LT(fx->leftLength, static_cast<float>(fx->lineLength));
}

TEST_F(DelayFixture, StaysFiniteForEveryValueAtTheLowestMiddleAndHighestRate) {
    for (float rate : {11050.0f, 44100.0f, 196000.0f}) {
        build(rate);
        EXPECT_EQ(fx->halfWindow, static_cast<int32_t>(1024.0f * info->rateRatio));
        const double c = std::pow(2.0, -6.643856 / (0.005 * info->sampleRateInt + 0.001));
        EXPECT_DOUBLE_EQ(fx->leftLimiter.attack, c) << "the limiter follows the rate";
        int seed = 0;
        for (float v : {0.0f, 0.5f, 1.0f}) {
            for (int routing = 0; routing < 4; ++routing) {
                for (int filter = 0; filter < 3; ++filter) {
                    for (unsigned p = 0; p < 8; ++p) fx->setParameter(p, p == 7 ? 1.0f : v);
                    fx->setAttribute(0, routing);
                    fx->setAttribute(1, 3 - routing);
                    fx->setAttribute(4, routing);
                    fx->setAttribute(5, filter);
                    startZone();
                    Stereo s = tail_test::noise(1024, static_cast<unsigned>(++seed), 1.0f);
                    run(*fx, s);
                    ASSERT_TRUE(tail_test::allFinite(s))
                        << rate << " " << v << " " << routing << " " << filter;
                    for (size_t i = 0; i < s.size(); ++i) ASSERT_LT(std::fabs(s.left[i]), 8.0f);
                }
            }
        }
    }
}
