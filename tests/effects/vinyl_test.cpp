// Vinyl: tape-stop timing and the pitch falling to zero, "Tape Start" without a time, scratch
// movement, cut patterns, stop times and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Vinyl.h"

namespace {

constexpr int kPiece = 32;

struct Vinyl : ::testing::Test, effect_test::LaneInfo {
    std::unique_ptr<T2Vinyl> fx;

    void SetUp() override { fx = std::make_unique<T2Vinyl>(4, info); }

    void startZone() {
        fx->setGate(1);
        fx->prepareWithTotalRunTime(info.samplesPerBeatD * 8, false);
    }

    template <typename Signal> std::vector<float> run(int total, Signal signal) {
        return effect_test::feedSignal(*fx, total, signal);
    }
};

auto sine(double hz) {
    return [hz](int i) { return 0.5 * std::sin(2.0 * std::numbers::pi * hz * i / 44100.0); };
}

double frequency(const std::vector<float>& x, int from, int to) {
    int first = -1, last = -1, count = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    return count < 2 ? 0.0 : (count - 1) * 44100.0 / (last - first);
}

double rms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / (to - from));
}

} // namespace

// "Tape Stop" with "Time" 1/4 at 120 BPM: the pitch falls linearly from the input's to zero at
// sample 22050; the last 0.1 s fade out and silence follows.
TEST_F(Vinyl, TapeStopPitchFallsToZeroOverTheStopTime) {
    fx->setParameter(0, 7.0f / 12.0f);
    startZone();
    EXPECT_EQ(fx->stopTime, 22050.0);
    EXPECT_EQ(fx->fadeStart, 22050.0 - 4410.0);
    const double hz = 2000.0;
    const std::vector<float> out = run(30000, sine(hz));
    // the speed at the middle of each window is 1 - t / T
    for (int centre : {2000, 5512, 11025, 15000}) {
        const double expected = hz * (1.0 - centre / 22050.0);
        EXPECT_NEAR(frequency(out, centre - 800, centre + 800), expected, expected * 0.02) << centre;
    }
    // the read position has come to rest at sum(1 - k / T) = (T + 1) / 2
    EXPECT_NEAR(fx->readPosition, 11025.5, 0.5);
    EXPECT_GT(rms(out, 16000, 17600), 0.05);
    EXPECT_LT(rms(out, 20500, 22000), rms(out, 17700, 19200));
    // silent after the stop but for the DC blocker's tail (0.998 per sample)
    for (int i = 22051; i < 30000; ++i)
        ASSERT_LT(std::fabs(out[i]), 0.03f * std::pow(0.998f, i - 22051.0f) + 1e-6f) << i;
}

// "Tape Start" with "Time" at "OFF": no start ramp, the input passes at normal speed through the DC
// blocker alone.
TEST_F(Vinyl, TapeStartWithoutTimePassesTheInput) {
    fx->setAttribute(0, 1);
    fx->setParameter(0, 0.0f);
    startZone();
    EXPECT_FALSE(fx->startMode);
    const std::vector<float> out = run(5000, sine(500.0));
    double x1 = 0.0, y1 = 0.0;
    for (int i = 0; i < 5000; ++i) {
        const double x = sine(500.0)(i);
        const double y = x - x1 + 0.998 * y1;
        x1 = x;
        y1 = y;
        ASSERT_NEAR(out[i], y, 1e-5) << i;
    }
}

// "Tape Start" with a time: standstill first, normal speed from the stop time on.
TEST_F(Vinyl, TapeStartRampsUpToNormalSpeed) {
    fx->setAttribute(0, 1);
    fx->setParameter(0, 7.0f / 12.0f);
    startZone();
    const std::vector<float> out = run(40000, sine(2000.0));
    EXPECT_NEAR(frequency(out, 11025 - 800, 11025 + 800), 1000.0, 20.0);
    EXPECT_NEAR(frequency(out, 25000, 39000), 2000.0, 5.0);
}

// "Scratch" 1 with "Curve" 0: the speed swings between v - 2 and v, so the read position runs
// backwards for part of each period.
TEST_F(Vinyl, FullScratchRunsThePlaybackBackwards) {
    fx->setParameter(0, 0.0f); // no stop
    fx->setParameter(2, 1.0f);
    fx->setParameter(4, 0.0f);
    fx->setParameter(3, 1.0f); // shortest period
    startZone();
    double previous = 0.0, lowest = 0.0, highest = 0.0;
    for (int b = 0; b < 400; ++b) {
        run(kPiece, sine(300.0));
        const double step = (fx->readPosition - previous) / kPiece;
        previous = fx->readPosition;
        if (b > 40) {
            lowest = std::min(lowest, step);
            highest = std::max(highest, step);
        }
    }
    EXPECT_LT(lowest, -0.9);
    EXPECT_GT(highest, 0.9);
    EXPECT_LE(highest, 1.0 + 1e-9);
}

// "Speed" 0 at 120 BPM: the "1/1" row, an oscillator period of four beats.
TEST_F(Vinyl, SlowestOscillatorSpansFourBeats) {
    fx->setParameter(3, 0.0f);
    startZone();
    EXPECT_DOUBLE_EQ(fx->oscillatorIncrement, 1.0 / static_cast<float>(88200.0));
}

// Cut patterns silence the parts of each oscillator period they name; "Abrupt" edges last 0.5 ms.
TEST_F(Vinyl, CutPatternsSilenceTheirShareOfThePeriod) {
    struct Case {
        int pattern;
        bool (*silent)(double p);
    };
    const Case cases[] = {
        {10, [](double p) { return p < 0.25 || p > 0.75; }}, // "Mid Cut 2"
        {3, [](double p) { return p > 0.4; }},               // "Back Cut 3"
        {6, [](double p) { return p < 0.4; }},               // "Front Cut 2"
        {11, [](double p) { return (p > 0.25 && p < 0.5) || p > 0.75; }},
    };
    for (const Case& c : cases) {
        SetUp();
        fx->setParameter(0, 0.0f);
        fx->setParameter(3, 10.0f / 19.0f); // "1/16P": 0.375 beats, 8268 samples
        fx->setParameter(5, c.pattern / 12.0f);
        startZone();
        const int period = 8268;
        const std::vector<float> out = run(2 * period, sine(3000.0));
        for (double at : {0.1, 0.2, 0.3, 0.35, 0.45, 0.55, 0.65, 0.7, 0.8, 0.9}) {
            const int centre = period + static_cast<int>(at * period);
            const double level = rms(out, centre - 200, centre + 200);
            if (c.silent(at))
                EXPECT_LT(level, 1e-3) << "pattern " << c.pattern << " at " << at;
            else
                EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02) << "pattern " << c.pattern << " at " << at;
        }
    }
    // a 0.5 ms edge: from silent to full within 22 samples
    SetUp();
    fx->setParameter(0, 0.0f);
    fx->setParameter(3, 10.0f / 19.0f);
    fx->setParameter(5, 10.0f / 12.0f);
    startZone();
    EXPECT_NEAR(fx->gateRampFactor, 1.0f / 22.05f, 1e-6f);
}

TEST_F(Vinyl, MillisecondModeStopTimesAndTexts) {
    fx->setAttribute(0, 2);
    fx->setParameter(0, 1.0f);
    startZone();
    EXPECT_NEAR(fx->stopTime, 441.0, 1e-3);
    fx->setParameter(0, 0.02f);
    startZone();
    EXPECT_EQ(fx->stopTime, 1e13);

    const effect_test::TextCase texts[] = {{0, 2, 1.0f, " 10 ms"},
                                           {0, 2, 0.02f, "4.81 s"},
                                           {0, 2, 0.0f, "Off"},
                                           {0, 2, 0.5f, "1.26 s"},
                                           {0, 0, 0.0f, "OFF"},
                                           {0, 0, 7.0f / 12.0f, "1/4"},
                                           {0, 0, 1.0f / 12.0f, "16/1"},
                                           {0, 0, 3.0f, "1/128"},
                                           {3, 0, 0.0f, "1/1"},
                                           {3, 0, 1.0f, "1/128P"},
                                           {5, 0, 10.0f / 12.0f, "Mid Cut 2"},
                                           {1, 0, 0.25f, "25.00"}};
    effect_test::expectTexts(*fx, texts);
    EXPECT_EQ(fx->getNumSteps(3, 0), 20.0f);
    EXPECT_EQ(fx->getNumSteps(0, 0), 13.0f);
    EXPECT_EQ(fx->getNumSteps(0, 2), 0.0f);
}

// Rows beyond the lists' ends (values above 1 from stored data) stay on the last row.
TEST_F(Vinyl, OutOfRangeTimeAndSpeedStayOnTheirLists) {
    fx->setParameter(0, 5.0f);
    fx->setParameter(3, 5.0f);
    startZone();
    EXPECT_EQ(fx->stopTime, std::trunc(info.samplesPerBeatD * 0.03125));
    EXPECT_EQ(fx->oscillatorIncrement, 1.0 / static_cast<float>(std::trunc(info.samplesPerBeatD * 0.046875)));
    const std::vector<float> out = run(3000, sine(300.0));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// A zone start does not replay the previous zone's audio: what was not recorded since reads as
// silence, as if the buffers had been cleared.
TEST_F(Vinyl, ZoneStartReadsNothingOfThePreviousZone) {
    fx->setParameter(0, 0.0f);
    startZone();
    run(20000, sine(400.0));
    fx->setParameter(2, 1.0f); // scratch pulls the playback back and forth
    fx->setParameter(4, 0.0f);
    fx->setParameter(3, 0.3f);
    fx->setGate(0);
    startZone();
    const std::vector<float> out = run(20000, [](int) { return 0.0; });
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
}
