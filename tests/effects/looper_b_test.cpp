// Looper B: speed glides measured on replayed audio, segment lengths with swing, loop modes, decay,
// texts, and positions kept inside the circle when the tempo shrinks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Looper.h"
#include "T2StereoCircle.h"

namespace {

constexpr int kPiece = 32;

struct LooperB : ::testing::Test, effect_test::LaneInfo {
    std::unique_ptr<T2Looper> fx;
    long long fed = 0; // samples fed so far: the input signal's clock

    void SetUp() override { fx = std::make_unique<T2Looper>(1, info); }

    // Feeds `total` samples of `signal(sample index)` in pieces, with a tick after each piece.
    template <typename Signal> std::vector<float> run(int total, Signal signal, bool tick = true) {
        std::vector<float> out = effect_test::feedSignal(*fx, total, signal, fed, tick);
        fed += total;
        return out;
    }

    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info.samplesPerBeatD * 8, false);
    }
};

// Frequency of a signal from its upward zero crossings over [from, to).
double measuredFrequency(const std::vector<float>& x, int from, int to, double rate) {
    int first = -1, last = -1, count = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    if (count < 2) return 0.0;
    return (count - 1) * rate / (last - first);
}

auto sine(double hz) {
    return [hz](long long i) { return 0.5 * std::sin(2.0 * std::numbers::pi * hz * i / 44100.0); };
}

} // namespace

// A constant speed (start equal to end) replays a recorded sine at that many times its pitch,
// backwards for negative speeds.
TEST_F(LooperB, ConstantSpeedReplaysAtThePitchItGives) {
    struct Case {
        float parameter;
        double ratio;
    };
    for (const Case c :
         {Case{1.0f, 1.0}, Case{0.875f, 0.5}, Case{0.5f, 1.0}, Case{0.25f, 2.0}, Case{0.0f, 3.0}}) {
        SetUp();
        fed = 0;
        run(44100, sine(441.0)); // two beats of history for the backward cases
        fx->setParameter(1, c.parameter);
        fx->setParameter(2, c.parameter);
        startZone();
        const std::vector<float> out = run(20000, sine(441.0));
        EXPECT_NEAR(measuredFrequency(out, 1000, 19000, 44100.0), 441.0 * c.ratio, 441.0 * c.ratio * 0.01)
            << "speed parameter " << c.parameter;
    }
}

// Default speeds glide from 1 to 0 as (1 - t)^3: the read position after a share t of the segment
// is L (1 - (1 - t)^4) / 4. A ramp input makes the output the read position itself.
TEST_F(LooperB, DefaultGlideFollowsTheCubicCurve) {
    auto ramp = [](long long i) { return static_cast<double>(i); };
    run(1000, ramp);
    startZone();
    const std::vector<float> out = run(22000, ramp);
    const double length = 22050.0;   // "Size" 0.2 is the 1/4 row: one beat
    const double loopStart = 1000.0; // the first gated sample plays the loop start
    EXPECT_NEAR(out[40], loopStart + 40 - 1.5 * 40 * 39 / length, 0.05);
    for (int i : {2000, 5000, 11025, 16000, 21000}) {
        const double t = i / length;
        const double expected = loopStart + length * (1.0 - std::pow(1.0 - t, 4)) / 4.0;
        EXPECT_NEAR(out[i], expected, 1.0) << "sample " << i;
    }
}

// "Ping Pong" with the default speeds runs 0 -> 1 -> 0: standstill at both ends, full speed in the
// middle.
TEST_F(LooperB, PingPongReachesTheStartSpeedInTheMiddle) {
    auto ramp = [](long long i) { return static_cast<double>(i); };
    fx->setAttribute(2, 1);
    startZone();
    const std::vector<float> out = run(22050, ramp);
    EXPECT_NEAR(out[101] - out[100], 0.0, 0.01);
    EXPECT_NEAR(out[11026] - out[11025], 1.0, 0.01);
    EXPECT_NEAR(out[21901] - out[21900], 0.0, 0.01);
}

// With "Swing" 1 segments alternate 1.5 and 0.5 times the synced length, the long one first; each
// segment lasts its length plus one sample.
TEST_F(LooperB, SwingAlternatesLongAndShortSegments) {
    fx->setParameter(5, 1.0f);
    startZone();
    std::vector<int> starts;
    uint32_t seen = fx->segmentCount;
    for (int i = 0; i < 100000; ++i) {
        float l = 0.1f, r = 0.1f;
        fx->blockprocessWet(&l, &r, 1);
        if (fx->segmentCount != seen) {
            seen = fx->segmentCount;
            starts.push_back(i);
        }
    }
    ASSERT_GE(starts.size(), 4u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1] - starts[0], 33075 + 1);
    EXPECT_EQ(starts[2] - starts[1], 11025 + 1);
    EXPECT_EQ(starts[3] - starts[2], 33075 + 1);
}

// "Loop" replays every segment from the zone's loop start; "Continues" starts each segment at the
// newest input.
TEST_F(LooperB, LoopModesPickTheSegmentStart) {
    auto ramp = [](long long i) { return static_cast<double>(i); };
    for (int mode : {0, 1}) {
        SetUp();
        fed = 0;
        fx->setAttribute(1, mode);
        fx->setParameter(0, 0.625f); // row 5, 1/32: 2756 samples
        fx->setParameter(2, 1.0f);   // constant speed 1
        run(3200, ramp);
        startZone();
        const std::vector<float> out = run(3 * 2757 + 100, ramp);
        const int third = 2 * 2757;
        // 40 samples into the third segment, past its fade-in
        const float expected = (mode == 0 ? 3200.0f : static_cast<float>(3200 + third)) + 40.0f;
        EXPECT_NEAR(out[third + 40], expected, 0.5f) << "mode " << mode;
    }
}

// "Decay" 0 starts the exponential decay after an eighth of the segment; "Decay" 1 never decays.
TEST_F(LooperB, DecayStartsAtItsShareOfTheSegment) {
    for (float decay : {0.0f, 1.0f}) {
        SetUp();
        fx->setParameter(4, decay);
        fx->setParameter(2, 1.0f);
        startZone();
        const std::vector<float> out = run(22050, [](long long) { return 0.5; });
        const double point = 22050.0 * 0.125;
        const int at = 11025;
        const double steps = at + 1 - std::ceil(point + 1e-9) + 1;
        const double expected = decay == 0.0f ? 0.5 * std::pow(std::exp(-78.53981 / 44100.0), steps) : 0.5;
        EXPECT_NEAR(out[at], expected, 0.002) << "decay " << decay;
        EXPECT_NEAR(out[200], 0.5, 1e-6);
    }
}

// Closed gate: the samples pass unchanged while recording goes on.
TEST_F(LooperB, ClosedGatePassesInputAndKeepsRecording) {
    fx->setGate(0);
    const std::vector<float> out = run(1000, sine(100.0));
    for (int i = 0; i < 1000; ++i) ASSERT_FLOAT_EQ(out[i], static_cast<float>(sine(100.0)(i)));
    EXPECT_EQ(fx->writePosition, 1000);
}

// "Endless": recording stops half a circle (eight beats) after the restart, and a zone start without
// a gate-off does not restart the loop.
TEST_F(LooperB, EndlessFreezesAfterEightBeatsAndSurvivesZoneStarts) {
    fx->setAttribute(1, 2);
    startZone();
    run(5 * 44100, sine(200.0));
    const int32_t frozenAt = fx->writePosition;
    EXPECT_LE(frozenAt, 4 * 44100 + kPiece);
    run(44100, sine(200.0));
    EXPECT_EQ(fx->writePosition, frozenAt);

    const uint32_t segments = fx->segmentCount;
    fx->setGate(1);
    fx->prepare();
    EXPECT_EQ(fx->segmentCount, segments);
    fx->setGate(0);
    fx->setGate(1);
    fx->prepare();
    EXPECT_EQ(fx->segmentCount, 0u);
}

// A sync mode outside the list gives segments of no length: each lasts one sample, and the output
// stays finite.
TEST_F(LooperB, UnknownSyncModeGivesOneSampleSegments) {
    fx->setAttribute(0, 7);
    startZone();
    const std::vector<float> out = run(2000, sine(300.0));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GE(fx->segmentCount, 1999u);
}

// Regression: the loop start and read position sat near the end of a sixteen-beat circle at a slow
// tempo; a fast tempo shrank the circle to a quarter and one wrap could not bring them back inside.
TEST_F(LooperB, ShrinkingTheCircleKeepsPositionsInside) {
    info.setBPM(60.0);
    bpm.informClientsBPM();
    run(16 * 44100 - 500, sine(200.0)); // write position near the end of the circle
    startZone();
    run(3000, sine(200.0));
    info.setBPM(480.0);
    bpm.informClientsBPM();
    EXPECT_LT(fx->readPosition, fx->recordLength);
    EXPECT_LT(fx->loopStart, fx->recordLength);
    const std::vector<float> out = run(20000, sine(200.0));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// A restart without a gate-off fades from the last output instead of jumping.
TEST_F(LooperB, RestartWithoutGateOffFadesFromTheLastOutput) {
    startZone();
    const std::vector<float> before = run(5000, [](long long) { return 0.8; });
    fx->setGate(1);
    fx->prepare();
    const std::vector<float> after = run(64, [](long long) { return -0.8; });
    EXPECT_LT(std::fabs(after[0] - before.back()), 0.05f);
}

TEST_F(LooperB, TextsOfSizeAndSpeeds) {
    const effect_test::TextCase texts[] = {
        {0, 2, 0.0f, "500 ms"},  {0, 2, 1.0f, "24.00 ms"}, {0, 0, 0.0f, "1/1"},
        {0, 0, 1.0f, "1/256"},   {0, 1, 0.0f, "1/2P"},     {0, 3, 0.5f, "."},
        {1, 0, 1.0f, "100.00%"}, {2, 0, 0.0f, "-300.00%"}, {6, 0, 0.5f, "50.00"}};
    effect_test::expectTexts(*fx, texts);
    EXPECT_DOUBLE_EQ(t2looperb::getSamplesForSyncModeLooper(2, info, 0.0f), 22050.0);
    EXPECT_EQ(static_cast<int>(t2looperb::getSamplesForSyncModeLooper(2, info, 1.0f)), 1102);
    EXPECT_EQ(fx->getSilenceValue(6), 1.0f);
    EXPECT_EQ(fx->getSilenceValue(0), -1.0f);
}

// The block writes of the recording circles (Looper B, Vinyl, Grain) leave what writes of one
// sample at a time leave, at every start and length, across one wrap or many.
TEST(StereoCircle, BlockWritesLeaveWhatSampleWritesLeave) {
    for (uint32_t length : {1u, 2u, 5u, 16u}) {
        for (uint32_t at = 0; at < length; ++at) {
            for (int n : {0, 1, 2, int(length) - 1, int(length), int(length) + 3, 3 * int(length) + 2}) {
                if (n < 0) continue;
                std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    left[size_t(i)] = float(i + 1);
                    right[size_t(i)] = -float(i + 1);
                }
                std::vector<float> gotL(length, 0.5f), gotR(length, 0.5f), wantL = gotL, wantR = gotR;
                const T2CircleWrite got =
                    writeIntoCircle(gotL.data(), gotR.data(), length, at, left.data(), right.data(), n);
                uint32_t w = at;
                bool wrapped = false;
                for (int i = 0; i < n; ++i) {
                    wantL[w] = left[size_t(i)];
                    wantR[w] = right[size_t(i)];
                    if (++w >= length) {
                        w = 0;
                        wrapped = true;
                    }
                }
                const std::string where = "length " + std::to_string(length) + ", at " + std::to_string(at) +
                                          ", n " + std::to_string(n);
                EXPECT_EQ(gotL, wantL) << where;
                EXPECT_EQ(gotR, wantR) << where;
                EXPECT_EQ(got.next, w) << where;
                EXPECT_EQ(got.wrapped, wrapped) << where;
            }
        }
    }
}
