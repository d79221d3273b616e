#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QxReverb3LO.h"
#include "tail_test_helpers.h"

using tail_test::Info;
using tail_test::run;
using tail_test::Stereo;

namespace {

// Equal-tempered frequency of a MIDI note, independent of the system's table.
double midiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct ReverbFixture : ::testing::Test {
    Info info;
    std::unique_ptr<QxReverb3LO> fx;

    // Built as the engine builds it: full wet gain, gate closed, prepared once.
    void build(float rate = 44100.0f) {
        info.changeRate(rate);
        fx = std::make_unique<QxReverb3LO>(12, *info);
        fx->setdrywet(1.0f);
        fx->setGate(0);
        fx->prepare();
    }
    void SetUp() override { build(); }

    // Runs silence until the quiet timeout has put the effect to sleep.
    void sleep() {
        Stereo s(static_cast<size_t>(fx->idleTimeout));
        run(*fx, s);
        ASSERT_TRUE(fx->idle);
    }
    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info->samplesPerBeatD * 4.0, false);
    }
    // Index of the first sample where the output differs from the input, or -1.
    static long onset(const std::vector<float>& out, const std::vector<float>& in, size_t from) {
        for (size_t i = from; i < out.size(); ++i)
            if (out[i] != in[i]) return static_cast<long>(i);
        return -1;
    }
};

} // namespace

TEST_F(ReverbFixture, CombAndAllpassLengthsFollowRateAndTuning) {
    const int32_t left44[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int32_t right44[] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(fx->leftCombLengths[c], left44[c]);
        EXPECT_EQ(fx->rightCombLengths[c], right44[c]);
    }
    const int32_t apLeft[] = {556, 441, 341, 225}, apRight[] = {579, 464, 364, 248};
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(fx->leftAllpassLengths[a], apLeft[a]);
        EXPECT_EQ(fx->rightAllpassLengths[a], apRight[a]);
    }

    // Tuned modes: rate / note frequency, the left comb 23 samples longer. Mode 2 asks for more
    // than the standard buffers of its combs would hold.
    struct Case {
        int mode;
        int note0;
    };
    for (Case c : {Case{1, 36}, Case{2, 24}, Case{3, 60}, Case{4, 36}}) {
        fx->setAttribute(0, c.mode);
        EXPECT_EQ(fx->getAttribute(0), c.mode);
        EXPECT_EQ(fx->rightCombLengths[0], static_cast<int32_t>(44100.0 / midiHz(c.note0))) << c.mode;
        EXPECT_EQ(fx->leftCombLengths[0], fx->rightCombLengths[0] + 23) << c.mode;
        for (int k = 0; k < 8; ++k) {
            EXPECT_LE(fx->leftCombLengths[k], fx->leftCombCapacity[k]);
            EXPECT_LE(fx->rightCombLengths[k], fx->rightCombCapacity[k]);
        }
    }
    fx->setAttribute(0, 3);
    EXPECT_EQ(fx->rightCombLengths[0], 168);
    EXPECT_EQ(fx->leftCombLengths[0], 191);
    fx->setAttribute(0, 2);
    EXPECT_EQ(fx->rightCombLengths[1], 1272);
    EXPECT_EQ(fx->leftCombLengths[1], 1295);
    fx->setAttribute(0, 9); // no such tuning: the lengths stay
    EXPECT_EQ(fx->rightCombLengths[1], 1272);

    info.changeRate(88200.0f);
    for (int c = 0; c < 8; ++c) {
        EXPECT_NEAR(fx->leftCombLengths[c], 2 * left44[c], 1);
        EXPECT_NEAR(fx->rightCombLengths[c], 2 * right44[c], 1);
    }
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(fx->leftAllpassLengths[a], 2 * apLeft[a], 1);
}

// The first reverb sample leaves the shortest comb of each side: with full width the left output
// carries only the left network and the right output only the right one.
TEST_F(ReverbFixture, FirstEchoLeavesTheShortestCombAfterThePreDelay) {
    struct Case {
        int mode;
        float preDelay;
        long left, right;
    };
    const long tuned3 = static_cast<long>(44100.0 / midiHz(67));
    const Case cases[] = {
        {0, 0.0f, 1116, 1139},
        {3, 0.0f, tuned3 + 23, tuned3},
        // 0.5 x 10583.76 samples, read with interpolation: the sample just before the impulse
        // already leans on it
        {0, 0.5f, 1116 + 5291, 1139 + 5291},
    };
    for (const Case& c : cases) {
        build();
        sleep();
        fx->setParameter(2, 1.0f);
        fx->setParameter(7, 1.0f);
        fx->setParameter(3, c.preDelay);
        fx->setAttribute(0, c.mode);
        startZone();
        const size_t t0 = 512;
        Stereo s(t0 + 8192);
        s.left[t0] = s.right[t0] = 1.0f;
        const Stereo in = s;
        run(*fx, s);
        EXPECT_EQ(onset(s.left, in.left, 0), static_cast<long>(t0) + c.left) << c.mode << " " << c.preDelay;
        EXPECT_EQ(onset(s.right, in.right, 0), static_cast<long>(t0) + c.right)
            << c.mode << " " << c.preDelay;
    }
}

TEST_F(ReverbFixture, TheTailLastsLongerWithALargerSize) {
    auto decay = [&](float size) {
        build();
        fx->setParameter(0, size);
        fx->setParameter(7, 1.0f);
        startZone();
        Stereo s = tail_test::noise(4410, 5);
        s.left.resize(4410 + 44100, 0.0f);
        s.right.resize(4410 + 44100, 0.0f);
        const Stereo in = s;
        run(*fx, s);
        auto energy = [&](size_t from, size_t n) {
            double e = 0.0;
            for (size_t i = from; i < from + n; ++i) e += std::pow(s.left[i] - in.left[i], 2);
            return e;
        };
        return energy(4410 + 22050, 4410) / energy(4410, 4410);
    };
    const double small = decay(0.0f), large = decay(1.0f);
    // feedback 0.7 against 0.98 per comb pass of about 1400 samples
    EXPECT_LT(small, 1e-3);
    EXPECT_GT(large, 0.1);
    EXPECT_GT(large, 1000.0 * small);
}

// A loud tail whose samples all have one sign sums far below zero; the effect must not take it
// for quiet and cut it off after the timeout.
TEST_F(ReverbFixture, ALoudTailWithANegativeSumIsNotCutOff) {
    fx->setParameter(0, 1.0f);
    fx->setParameter(7, 1.0f);
    startZone();
    Stereo dc(20000);
    std::fill(dc.left.begin(), dc.left.end(), -0.9f);
    std::fill(dc.right.begin(), dc.right.end(), -0.9f);
    int phase = 0;
    run(*fx, dc, 0, SIZE_MAX, &phase);
    fx->setGate(0);
    Stereo tail(60000);
    run(*fx, tail, 0, SIZE_MAX, &phase);
    EXPECT_FALSE(fx->idle);
    Stereo more(512);
    run(*fx, more, 0, SIZE_MAX, &phase);
    double level = 0.0;
    for (float v : more.left) level = std::max(level, std::fabs(static_cast<double>(v)));
    EXPECT_GT(level, 0.0) << "the tail still sounds";
}

TEST_F(ReverbFixture, SleepsAfterTheQuietTimeoutAndWakesForTheNextZone) {
    // a fresh reverb runs on silence until 44100 quiet samples have passed, not before
    Stereo almost(44100 - 32);
    int phase = 0;
    run(*fx, almost, 0, SIZE_MAX, &phase);
    EXPECT_FALSE(fx->idle);
    Stereo last(32);
    run(*fx, last, 0, SIZE_MAX, &phase);
    EXPECT_TRUE(fx->idle);

    // asleep: the buffers pass untouched, but the pre-delay line is still fed
    fx->setParameter(7, 1.0f);
    Stereo s = tail_test::noise(256, 9);
    const Stereo in = s;
    const int32_t w = fx->preDelayWrite;
    run(*fx, s);
    EXPECT_EQ(s.left, in.left);
    EXPECT_EQ(s.right, in.right);
    EXPECT_EQ(fx->leftPreDelay[static_cast<size_t>((w + 17) % fx->preDelayLength)], in.left[17]);

    // a zone start on the sleeping effect takes every smoothed value at its target
    fx->setParameter(2, 0.3f);
    startZone();
    EXPECT_EQ(fx->smoothedWet, 1.0f);
    EXPECT_EQ(fx->smoothedWidth, 0.3f);
    EXPECT_FLOAT_EQ(fx->smoothedHighCut, 0.64f);
    Stereo zone = tail_test::noise(4096, 10);
    const Stereo zoneIn = zone;
    run(*fx, zone);
    EXPECT_NE(zone.left, zoneIn.left);
    EXPECT_FALSE(fx->idle);

    // a zone start on the awake effect keeps the tail going
    const float width = fx->smoothedWidth;
    fx->setParameter(2, 1.0f);
    startZone();
    EXPECT_EQ(fx->smoothedWidth, width);
}

// A zone start while nothing enters the tank takes the zone's pre-delay at once: a glide would
// sweep the line as the input fades in, playing its contents to the tank in a rush. With input
// entering, a start leaves the pre-delay gliding.
TEST_F(ReverbFixture, AStartOnAShutInputTakesThePreDelayAtOnce) {
    // awake, the gate closed since it was built
    Stereo before = tail_test::noise(8192, 4);
    run(*fx, before);
    ASSERT_FALSE(fx->idle);
    fx->setParameter(7, 1.0f);
    fx->setParameter(3, 1.0f);
    startZone();
    EXPECT_EQ(fx->smoothedPreDelay, QxReverb3LO::kPreDelayScale);
    // 10583 samples back lies the silence before the noise: nothing reaches the output until the
    // noise has come through the pre-delay and the shortest comb
    Stereo zone = tail_test::noise(4096, 5);
    const Stereo in = zone;
    run(*fx, zone);
    EXPECT_EQ(onset(zone.left, in.left, 0), 10583 - 8192 + 1116);

    // a start without a gate-off, the input entering: the glide goes on
    fx->setParameter(3, 0.5f);
    startZone();
    EXPECT_EQ(fx->smoothedPreDelay, QxReverb3LO::kPreDelayScale);
}

TEST_F(ReverbFixture, WetZeroLeavesTheSignalAsItIs) {
    sleep();
    fx->setParameter(7, 0.0f);
    startZone();
    Stereo s = tail_test::noise(8192, 21);
    const Stereo in = s;
    run(*fx, s);
    EXPECT_EQ(s.left, in.left);
    EXPECT_EQ(s.right, in.right);
}

TEST_F(ReverbFixture, ThePreDelayLineIsSizedFromTheRateAloneAndTakesCallsOfAnyLength) {
    // Nothing in the effect may follow the announced block size, or a render would depend on it.
    const int32_t length = fx->preDelayLength;
    EXPECT_EQ(length, static_cast<int32_t>(QxReverb3LO::kPiece + 11026.0 * info->rateRatio));
    info.changeBlockSize(4096);
    EXPECT_EQ(fx->preDelayLength, length);
    fx->setParameter(7, 1.0f);
    startZone();
    // one call of a whole block, and one longer than any announced block
    Stereo a = tail_test::noise(4096, 1), b = tail_test::noise(3 * 4096 + 100, 2);
    const int32_t w = fx->preDelayWrite;
    fx->blockprocessWet(a.left.data(), a.right.data(), 4096);
    EXPECT_EQ(fx->preDelayWrite, (w + 4096) % fx->preDelayLength);
    fx->blockprocessWet(b.left.data(), b.right.data(), static_cast<int>(b.size()));
    EXPECT_TRUE(tail_test::allFinite(a));
    EXPECT_TRUE(tail_test::allFinite(b));
}

TEST_F(ReverbFixture, OneCallAndOddPiecesGiveTheSameOutput) {
    auto render = [&](bool odd) {
        build();
        fx->setParameter(3, 0.3f);
        fx->setParameter(4, 0.2f);
        fx->setParameter(7, 0.8f);
        fx->setAttribute(0, 4);
        startZone();
        Stereo s = tail_test::noise(20000, 8);
        tail_test::runWholeOrInOddPieces(*fx, s, odd);
        return s;
    };
    const Stereo a = render(false), b = render(true);
    tail_test::expectSameSamples(a, b);
}

TEST_F(ReverbFixture, StaysFiniteForEveryValueAtTheLowestMiddleAndHighestRate) {
    for (float rate : {11050.0f, 44100.0f, 196000.0f}) {
        build(rate);
        unsigned seed = 0;
        for (float v : {0.0f, 0.5f, 1.0f}) {
            for (int mode = 0; mode < 5; ++mode) {
                for (unsigned p = 0; p < 8; ++p) fx->setParameter(p, v);
                fx->setParameter(7, 1.0f);
                fx->setAttribute(0, mode);
                startZone();
                Stereo s = tail_test::noise(2048, ++seed, 1.0f);
                run(*fx, s);
                ASSERT_TRUE(tail_test::allFinite(s)) << rate << " " << v << " " << mode;
                for (size_t i = 0; i < s.size(); ++i) ASSERT_LT(std::fabs(s.left[i]), 16.0f);
            }
        }
    }
}

TEST_F(ReverbFixture, ValueTextsAndParameterMappings) {
    char text[kQxValueTextSize];
    const std::pair<unsigned, std::pair<float, const char*>> cases[] = {
        {4, {0.5f, "Center"}},   {4, {0.25f, "L50"}},   {4, {0.75f, "R50"}},
        {3, {1.0f, "250.0 ms"}}, {7, {0.25f, "25.00"}},
    };
    for (auto [param, c] : cases) {
        fx->getParameterValueString(param, c.first, text);
        EXPECT_STREQ(text, c.second) << param;
    }
    fx->setParameter(0, 0.0f);
    EXPECT_FLOAT_EQ(fx->roomFeedback, 0.7f);
    fx->setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(fx->roomFeedback, 0.98f);
    fx->setParameter(1, 1.0f);
    EXPECT_FLOAT_EQ(fx->damp, 0.4f);
    EXPECT_EQ(fx->getSilenceValue(6), 0.0f);
    EXPECT_EQ(fx->getSilenceValue(3), 1.0f);
    EXPECT_EQ(fx->getSilenceValue(4), -1.0f);
    EXPECT_TRUE(fx->needsClock());
    EXPECT_TRUE(fx->getBipolarDisplay(4));
    EXPECT_FALSE(fx->getBipolarDisplay(3));
}
