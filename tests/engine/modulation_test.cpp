// Parameter-lane modulation: each mode's curve against its formula, computed here in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "T2ParameterData.h"

namespace {

// A lane clocked with a fixed step increment (32 samples of a step of `stepSamples`).
struct Lane {
    // Steps advanced per clock call. pd reads it through stepClock, so a copied Lane's pd would
    // still point at the original's increment.
    double increment;
    T2ParameterData pd;
    // This is 32 samples out of a step of stepSamples: 320 gives 0.1 step per clock, 256 gives
    // 0.125, 3200 gives 0.01 and 128 gives 0.25.
    explicit Lane(int stepSamples, int mode) : increment(32.0 / stepSamples) {
        pd.stepClock = &increment;
        pd.mode = static_cast<int8_t>(mode);
    }
};

// Takes the fraction toward zero, as std::trunc rounds. The tests only pass non-negative x, where
// it equals x - floor(x).
double frac(double x) {
    return x - std::trunc(x);
}

} // namespace

// Curve 0 gives the ease-out 1 - (1 - x)^3, 0.5 a straight line and 1 the cube. Curve 0.25 lies
// halfway between ease-out and line: at x = 0.5, g = 0.875, so the expected value is 0.875 + 0.5 *
// (0.5 - 0.875) = 0.6875.
TEST(Modulation, ShapeFunctionsMatchTheirFormulas) {
    for (double x : {0.0, 0.1, 0.35, 0.5, 0.8, 1.0}) {
        const double g = 1.0 - std::pow(1.0 - x, 3.0);
        EXPECT_NEAR(t2Slope(float(x), 0.0f), g, 1e-6);
        EXPECT_NEAR(t2Slope(float(x), 0.5f), x, 1e-6);
        EXPECT_NEAR(t2Slope(float(x), 1.0f), x * x * x, 1e-6);
        EXPECT_NEAR(t2Slope(float(x), 0.25f), g + 0.5 * (x - g), 1e-6);
        // At x = 1.0 the falling saw is back at 1, not 0, since frac(1.0) is 0.
        EXPECT_NEAR(t2lfo(float(x), 0.0f, 9), 1.0 - frac(x), 1e-6);
        // The sine is shifted by a quarter cycle so that phase 0 sits at the bottom. With phase
        // 0.25 and x = 0 the expected value is 0.5.
        EXPECT_NEAR(t2lfo(float(x), 0.25f, 6), 0.5 * std::sin((x + 0.25) * 2 * M_PI - M_PI / 2) + 0.5, 1e-5);
    }
    EXPECT_EQ(t2lfo(1.5f, 0.3f, 5), 1.0f);
    EXPECT_EQ(t2lfo(0.5f, 0.3f, 4), 0.0f);
    // A glide from 0.2 to 0.6 with smoothing 0.5 is done after half the step, so at 0.25 it has
    // covered half the distance, giving 0.4. Smoothing 0 lands on the target at once.
    EXPECT_FLOAT_EQ(t2stepsmooth(0.2f, 0.6f, 0.25f, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(t2stepsmooth(0.2f, 0.6f, 0.1f, 0.0f), 0.6f);
}

// The loop rebuilds each draw by hand. It forms a 64-bit product, cuts it to its low 32 bits,
// reads those back as signed, then reduces by C++ %, which keeps the dividend's sign. States may
// therefore be negative, while their float form must still lie in [0, 1].
TEST(Modulation, RandomGeneratorWrapsIn32BitsAndKeepsTheSign) {
    int32_t x = 123456;
    for (int i = 0; i < 1000; ++i) {
        const int64_t product = static_cast<int64_t>(x) * 16807;
        const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product)));
        const int32_t expected = static_cast<int32_t>(static_cast<int64_t>(wrapped) % 2147483647);
        ASSERT_EQ(t2NextRandom(x), expected) << "at " << i;
        x = expected;
        const float u = t2RandomToFloat(x);
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    // 123456 * 16807 = 2074924992 stays below 2^31 and below the modulus, so neither the wrap nor
    // the remainder changes it.
    EXPECT_EQ(t2NextRandom(123456), 2074924992);
    // -2^31 times an odd factor leaves -2^31 in the low 32 bits, and -2147483648 % 2147483647 is
    // -1.
    EXPECT_EQ(t2NextRandom(INT32_MIN), -1); // the product wraps to INT32_MIN, no overflow trap
}

// Rate 0 means one saw cycle per 16 steps, hence the factor 0.0625. 170 clocks of 0.1 step run
// into step 17 and cross the wrap at step 16.
TEST(Modulation, SawFallsOverSixteenStepsAndJumpsBack) {
    Lane lane(320, 9); // 0.1 step per clock
    lane.pd.rate = 0.0f;
    lane.pd.phase = 0.0f;
    lane.pd.depth = 1.0f;
    lane.pd.value = 0.0f;
    double position = 0.0;
    for (int k = 1; k <= 170; ++k) {
        position += 0.1;
        const double expected = 1.0 - frac(float(position) * 0.0625f);
        ASSERT_NEAR(lane.pd.clock(), std::clamp(expected, 0.0, 1.0), 2e-5) << k;
    }
    // near the end of step 16 the saw is at the bottom, one tick later back at the top
    Lane again(320, 9);
    again.pd.depth = 1.0f;
    again.pd.rate = 0.0f;
    // The first clock moves to 15.95, and 15.95 / 16 = 0.996875, so the saw reads 0.003125. The
    // second clock reaches 16.05, the fraction wraps to 0.003125 and the saw reads 0.996875.
    again.pd.position = 15.85;
    EXPECT_LT(again.pd.clock(), 0.01f);
    EXPECT_GT(again.pd.clock(), 0.99f);
}

// Each case pairs a mode with its own rate, phase, depth and offset. The output is shape * depth +
// value, clamped to [0, 1].
TEST(Modulation, LfoShapesAtChosenTicks) {
    struct Case {
        int mode;
        float rate, phase, depth, value;
    };
    const Case cases[] = {{6, 0.3f, 0.0f, 0.5f, 0.2f},
                          {7, 0.5f, 0.1f, 0.8f, 0.0f},
                          {8, 1.0f, 0.25f, 1.0f, 0.0f},
                          {9, 0.2f, 0.5f, 0.4f, 0.3f}};
    for (const Case& c : cases) {
        Lane lane(256, c.mode); // 0.125 step per clock
        lane.pd.rate = c.rate;
        lane.pd.phase = c.phase;
        lane.pd.depth = c.depth;
        lane.pd.value = c.value;
        for (int k = 1; k <= 64; ++k) {
            // Cycles per step run from 0.0625 at rate 0 to 4 at rate 1. Rate 0.3 gives 1.24375, so
            // after 8 clocks (one step) the sine case has x = 1.24375.
            const double f = float(k * 0.125) * (c.rate * 3.9375 + 0.0625);
            const double x = c.phase + f;
            double s = 0;
            // Mode 7 is high for the first half of each cycle, mode 8 a triangle peaking at half a
            // cycle, and mode 9 the falling saw.
            switch (c.mode) {
            case 6:
                s = 0.5 * std::sin(x * 2 * M_PI - M_PI / 2) + 0.5;
                break;
            case 7:
                s = frac(x) < 0.5 ? 1 : 0;
                break;
            case 8:
                s = frac(x) < 0.5 ? 2 * frac(x) : 2 - 2 * frac(x);
                break;
            case 9:
                s = 1 - frac(x);
                break;
            }
            ASSERT_NEAR(lane.pd.clock(), std::clamp(s * c.depth + c.value, 0.0, 1.0), 1e-4)
                << "mode " << c.mode << " tick " << k;
        }
    }
}

// With smoothing 0 the first clock already gives the target. With 0.5 the glide takes half a step,
// five clocks of 0.1: clock 3 gives t = 0.6 and 0.2 + 0.36 = 0.56, and from clock 5 on it holds
// 0.8.
TEST(Modulation, StepSequencerJumpsOrGlidesHalfwayThroughTheStep) {
    Lane jump(320, 2);
    jump.pd.from = 0.2f;
    jump.pd.to = 0.8f;
    jump.pd.stepSmooth = 0.0f;
    EXPECT_FLOAT_EQ(jump.pd.clock(), 0.8f);

    Lane glide(320, 2);
    glide.pd.from = 0.2f;
    glide.pd.to = 0.8f;
    glide.pd.stepSmooth = 0.5f;
    for (int k = 1; k <= 10; ++k) {
        const double t = std::min(k * 0.1 / 0.5, 1.0);
        EXPECT_NEAR(glide.pd.clock(), 0.2 + t * 0.6, 1e-5) << k;
    }
}

TEST(Modulation, StepTrainGivesThreePulsesOfHalfHeightNeverBelowTheFloor) {
    Lane lane(3200, 3); // 0.01 step per clock
    lane.pd.to = 2.5f;
    lane.pd.stepSmooth = 0.2f;
    lane.pd.trainDecay = 0.5f;
    lane.pd.value = 0.05f;
    int peaks = 0;
    float prev = 0.0f, prevprev = 0.0f, maxV = 0.0f;
    for (int k = 1; k <= 120; ++k) {
        const float v = lane.pd.clock();
        const double p = std::min(k * 0.01, 0.999);
        const double ph = frac(float(p) * 3.0);
        // The expected curve has three pulses per step. Each rises over the first 0.2 of its phase
        // from -0.5 to 1 and falls over the rest; the cube is clamped to [0, 1] and halved. At
        // clock 5, ph = 0.15, u = 0.625 and y = 0.122.
        const double u = ph < 0.2 ? ph * 1.5 / 0.2 - 0.5 : (1 - ph) * 1.5 / 0.5 - 0.5;
        const double y = std::clamp(u * u * u, 0.0, 1.0) * 0.5;
        // The floor value 0.05 holds the output up wherever a pulse falls to zero.
        ASSERT_NEAR(v, std::max(y, 0.05), 1e-4) << k;
        ASSERT_GE(v, 0.05f);
        // A peak is a sample above the one before and not below the next. Just after the rise the
        // falling branch is still above 1 and clamped, so the top is flat; >= lets that flat top
        // count once. The 0.4 bar keeps low bumps out.
        if (k > 2 && prev > prevprev && prev >= v && prev > 0.4f) ++peaks;
        maxV = std::max(maxV, v);
        prevprev = prev;
        prev = v;
    }
    EXPECT_EQ(peaks, 3);
    EXPECT_NEAR(maxV, 0.5f, 1e-6);
    EXPECT_NEAR(lane.pd.position, 0.999f, 1e-9); // never reaches the step's end
}

// Four repeats across a four-step zone make each ramp one step long. At clock 15, pos 1.5 gives x
// = 0.5 and 0.2 + 0.35 = 0.55; from pos 4 on the lane holds the target 0.9.
TEST(Modulation, SlopeRepeatsEveryQuarterAndEndsOnTarget) {
    Lane lane(320, 1);
    lane.pd.value = 0.2f;
    lane.pd.slopeTarget = 0.9f;
    lane.pd.slopeCurve = 0.5f;  // straight line
    lane.pd.slopeRepeat = 1.0f; // four repeats
    lane.pd.to = 4.0f;          // zone of four steps
    for (int k = 1; k <= 45; ++k) {
        const double pos = k * 0.1;
        const double x = pos < 4.0 ? frac(float(pos * 4) / 4.0f) : 1.0;
        EXPECT_NEAR(lane.pd.clock(), 0.2 + x * 0.7, 1e-4) << k;
    }
}

// Value 1 plus depth -1 puts the rest level at 0. The attack rises over the first half step, the
// level holds to the end of step 2, and the release falls over its last half: pos 2.7 gives (3 -
// 2.7) / 0.5 = 0.6.
TEST(Modulation, AttackReleaseRisesHoldsAndFallsBack) {
    Lane lane(320, 5);
    lane.pd.value = 1.0f;
    lane.pd.depth = -1.0f; // end level P = 0
    lane.pd.phase = 0.5f;  // attack over half a step
    lane.pd.rate = 0.5f;   // release over the last half step
    lane.pd.to = 2.0f;     // last step index of a three-step zone
    for (int k = 1; k <= 30; ++k) {
        const double pos = k * 0.1;
        double expected;
        if (pos < 1.0)
            expected = std::min(pos / 0.5, 1.0);
        else if (2.0 >= pos)
            expected = 1.0;
        else
            expected = std::min((1.0 - pos + 2.0) / 0.5, 1.0);
        EXPECT_NEAR(lane.pd.clock(), std::clamp(expected, 0.0, 1.0), 1e-5) << k;
    }
}

TEST(Modulation, EnvelopeFollowerReadsTheSlotFollowerAndSurvivesNone) {
    Lane lane(320, 4);
    lane.pd.value = 0.3f;
    lane.pd.efAmount = 0.5f;
    EXPECT_FLOAT_EQ(lane.pd.clock(), 0.3f); // no follower attached yet
    T2EnvelopeFollower follower;
    follower.level = 0.25;
    lane.pd.envelope = &follower;
    EXPECT_FLOAT_EQ(lane.pd.clock(), 0.55f);
    follower.level = 2.0;
    // A follower level of 2 would push the lane above 1, so the output is clamped to 1.
    EXPECT_FLOAT_EQ(lane.pd.clock(), 1.0f);
}

// Rate 1 and 0.25 step per clock make exactly one cycle per clock, so each clock draws one new
// state. The local copy advances in lockstep with the lane's rndState.
TEST(Modulation, RandomLaneDrawsTheNextStateAtEachCycle) {
    Lane lane(128, 10);  // 0.25 step per clock; rate 0 -> one cycle per 16 steps
    lane.pd.rate = 1.0f; // four cycles per step: a new value every clock
    lane.pd.phase = 0.0f;
    lane.pd.depth = 1.0f;
    lane.pd.value = 0.0f;
    lane.pd.rndState = 777;
    int32_t state = 777;
    for (int k = 0; k < 20; ++k) {
        state = t2NextRandom(state);
        EXPECT_FLOAT_EQ(lane.pd.clock(), std::clamp(t2RandomToFloat(state), 0.0f, 1.0f)) << k;
        EXPECT_EQ(lane.pd.rndState, state);
    }
}

// Modes outside the tested set give 0 whatever the offset. -1 reaches the lane through the int8_t
// mode, and 127 is that type's largest value.
TEST(Modulation, UnknownModesGiveZero) {
    for (int mode : {11, 12, 127, -1}) {
        Lane lane(320, mode);
        lane.pd.value = 0.7f;
        EXPECT_EQ(lane.pd.clock(), 0.0f) << mode;
    }
}

// Index 1 sets the attack and its coefficient, 2 the release, 3 the amount, 0 the mode and 9 the
// rate. Release is held to at most 1, amount to [-1, 1], the mode is truncated and held to 127,
// and a NaN rate becomes 0. For 0.2 at 48000 Hz the expected coefficient divides by 0.2 * 500 *
// 48000 = 4,800,000.
TEST(Modulation, SubParametersAreLimitedAndRecomputeCoefficients) {
    T2ParameterData pd;
    pd.setDataIndexed(1, 0.2f, 48000.0f);
    EXPECT_FLOAT_EQ(pd.efAttack, 0.2f);
    EXPECT_NEAR(pd.efAttackCoef, std::pow(2.0, -6643.8555 / (0.2 * 500 * 48000)), 1e-6);
    pd.setDataIndexed(2, 5.0f, 48000.0f);
    EXPECT_FLOAT_EQ(pd.efRelease, 1.0f);
    pd.setDataIndexed(3, -3.0f, 48000.0f);
    EXPECT_FLOAT_EQ(pd.efAmount, -1.0f);
    pd.setDataIndexed(0, 6.7f, 48000.0f);
    EXPECT_EQ(pd.mode, 6);
    pd.setDataIndexed(0, 1e9f, 48000.0f);
    EXPECT_EQ(pd.mode, 127);
    pd.setDataIndexed(9, std::nanf(""), 48000.0f);
    EXPECT_EQ(pd.rate, 0.0f);

    // Indices 12 and -1 are outside the table and leave the data as it was; value is compared bit
    // for bit.
    const T2ParameterData before = pd;
    pd.setDataIndexed(12, 0.9f, 48000.0f);
    pd.setDataIndexed(-1, 0.9f, 48000.0f);
    EXPECT_EQ(std::memcmp(&before.value, &pd.value, sizeof(float)), 0);
    EXPECT_EQ(pd.slopeCurve, before.slopeCurve);
    EXPECT_EQ(pd.rate, before.rate);
}
