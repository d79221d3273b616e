/*
 * Exercises the base behaviour of QxEffect, and QxRamp, against a QxSystemInfo built from a memory
 * manager and a BPM change manager. SpyEffect overrides setParameter, clock, prepare and
 * fillParamMenu to record the calls and the shared sysinfo values at each one, so tests can check
 * call order. setSyncMode and resetParameter reapply each stored value through setParameter.
 * bruteForceReset does the same with the rate negated, then clocks once with a zero smoothing
 * factor, and only then restores both. The Ramp tests trace QxRamp stepping toward a target over
 * one tick of samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QxEffect.h"
#include "QxRamp.h"
#include "QxSystemInfo.h"

namespace {

// Members are built in declaration order, so memory and bpm already exist when info's initializer
// takes their addresses.
struct SysinfoFixture : ::testing::Test {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
};

// Records what the base hands to the overridable operations.
class SpyEffect : public QxEffect {
public:
    // n is the parameter count, which sizes values and every loop the base runs over parameters.
    SpyEffect(QxSystemInfo& info, int n) : QxEffect(7, n, info) {}

    void setParameter(unsigned int index, float value) override {
        calls.emplace_back(index, value);
        // Records, call by call, whether the rate is negative; the brute-force reset test uses
        // this to see the negated rate during each set.
        rateSignDuringSet.push_back(sysinfo.samplesPerMsPerDivisor < 0.0f);
        // Chains to the base so values is still updated as in a plain effect.
        QxEffect::setParameter(index, value);
    }
    void clock() override {
        ++clocks;
        factorDuringClock = sysinfo.smoothingFactor;
        rateDuringClock = sysinfo.samplesPerMsPerDivisor;
        // The number of calls seen so far shows whether clock ran after every setParameter call.
        callsBeforeClock = calls.size();
    }
    bool prepare() override {
        ++prepares;
        // Returns false so the forwarding test can tell that prepareWithTotalRunTime passes on
        // prepare's answer rather than the base's true.
        return false;
    }
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override {
        // Only index 1 gets an entry, which lets paramCanHaveMenu be checked as true for 1 and
        // false for 0.
        if (index == 1) entries.push_back("one");
    }

    std::vector<std::pair<unsigned int, float>> calls;
    std::vector<bool> rateSignDuringSet;
    int clocks = 0;
    size_t callsBeforeClock = 0;
    float factorDuringClock = -1.0f;
    float rateDuringClock = 0.0f;
    int prepares = 0;
};

using EffectBase = SysinfoFixture;

TEST_F(EffectBase, FreshEffectReportsBaseNamesDefaultsAndValues) {
    QxEffect fx(3, 3, info);
    EXPECT_STREQ(fx.name, "QxEffect unspecified");
    EXPECT_EQ(fx.memoryManager, &memory);
    // getFX hands back the effect itself for index 5.
    EXPECT_EQ(fx.getFX(5), &fx);
    char text[kQxValueTextSize];
    for (unsigned int i = 0; i < 3; ++i) {
        fx.getParameterName(i, text);
        EXPECT_STREQ(text, "no name set");
        EXPECT_STREQ(fx.getParameterName(i), "no name set");
        EXPECT_FLOAT_EQ(fx.getDefaultValue(static_cast<int>(i)), 0.5f);
        EXPECT_EQ(fx.values[i], 0.0f);
        EXPECT_FALSE(fx.paramCanHaveMenu(i));
    }
    // Index 3 equals the count: the buffer form writes "unused" while the pointer form returns
    // "fail". The default value is 0 here and for -1.
    fx.getParameterName(3, text);
    EXPECT_STREQ(text, "unused");
    EXPECT_STREQ(fx.getParameterName(3), "fail");
    EXPECT_EQ(fx.getDefaultValue(3), 0.0f);
    EXPECT_EQ(fx.getDefaultValue(-1), 0.0f);
    EXPECT_EQ(fx.getSilenceValue(0), -1.0f);
    EXPECT_TRUE(fx.prepare());
    EXPECT_FALSE(fx.needsClock());
    EXPECT_EQ(fx.getNumSteps(0, 0), 0.0f);
}

TEST_F(EffectBase, EffectWithoutParametersHasNoArraysAndLoopsNothing) {
    QxEffect fx(1, 0, info);
    // With no parameters, values stays null, and the calls that follow loop zero times and ignore
    // index 0.
    EXPECT_EQ(fx.values, nullptr);
    fx.setParameter(0, 1.0f);
    fx.setSyncMode(2);
    fx.bruteForceReset();
    EXPECT_STREQ(fx.getParameterName(0), "fail");
    // A negative count is clamped to 0 rather than used as a size.
    QxEffect negative(1, -4, info);
    EXPECT_EQ(negative.numParameters, 0);
}

TEST_F(EffectBase, SetParameterIgnoresIndicesBeyondTheCount) {
    // Controller maps and stored states can carry an index the effect does not have.
    QxEffect fx(3, 2, info);
    fx.setParameter(1, 0.75f);
    fx.setParameter(2, 9.0f);
    // 0xFFFFFFFF would read as -1 if cast to a signed int; it is ignored just like 2.
    fx.setParameter(0xFFFFFFFFu, 9.0f);
    EXPECT_EQ(fx.values[0], 0.0f);
    EXPECT_EQ(fx.values[1], 0.75f);
}

TEST_F(EffectBase, DryWetFollowsTheEqualPowerLaw) {
    QxEffect fx(3, 1, info);
    // Both gains start at 1/√2, equal power for dry and wet.
    EXPECT_FLOAT_EQ(fx.dryGain, 0.70710677f);
    EXPECT_FLOAT_EQ(fx.wetGain, 0.70710677f);
    for (int i = 0; i <= 100; ++i) {
        const float v = i / 100.0f;
        fx.setdrywet(v);
        EXPECT_EQ(fx.drywet, v);
        // The sum is taken in double so float rounding of the squares cannot hide a gain that
        // breaks the law. wetGain is √v, so dryGain must be √(1 - v); for example, v = 0.25 gives
        // 0.5 and about 0.866.
        const double power = double(fx.wetGain) * fx.wetGain + double(fx.dryGain) * fx.dryGain;
        EXPECT_NEAR(power, 1.0, 1e-6) << v;
        EXPECT_NEAR(fx.wetGain, std::sqrt(double(v)), 1e-7);
    }
    fx.setdrywet(0.0f);
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_EQ(fx.dryGain, 1.0f);
    fx.setdrywet(1.0f);
    EXPECT_EQ(fx.wetGain, 1.0f);
    EXPECT_EQ(fx.dryGain, 0.0f);
    // A subnormal drywet counts as 0, so wetGain is exactly 0 rather than √1e-39 ≈ 3.2e-20.
    fx.setdrywet(1e-39f); // subnormal: no denormal gain
    EXPECT_EQ(fx.wetGain, 0.0f);
    // A negative drywet also gives wetGain 0 and a dryGain that is a number, where √-0.25 would be
    // NaN.
    fx.setdrywet(-0.25f); // out of range: no NaN gain
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_FALSE(std::isnan(fx.dryGain));
}

TEST_F(EffectBase, SyncModeReappliesEveryParameterInOrder) {
    SpyEffect fx(info, 4);
    // Distinct stored values 0.1 to 0.4 let each call be matched to its index.
    for (unsigned int i = 0; i < 4; ++i) fx.values[i] = 0.1f * (i + 1);
    fx.setSyncMode(3);
    EXPECT_EQ(fx.syncMode, 3);
    ASSERT_EQ(fx.calls.size(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(fx.calls[i].first, i);
        EXPECT_EQ(fx.calls[i].second, 0.1f * (i + 1));
    }
    // setSyncMode reapplies the values but does not clock.
    EXPECT_EQ(fx.clocks, 0);
}

TEST_F(EffectBase, BruteForceResetAppliesWithoutSmoothingAndRestoresSharedValues) {
    // Divisor 32 followed by calcRateValues gives a positive rate to compare the negated copy
    // against.
    info.setRateDivisor(32.0f);
    info.calcRateValues();
    const float factor = info.smoothingFactor;
    const float rate = info.samplesPerMsPerDivisor;
    ASSERT_GT(rate, 0.0f);
    SpyEffect fx(info, 3);
    fx.bruteForceReset();
    ASSERT_EQ(fx.calls.size(), 3u);
    for (bool negative : fx.rateSignDuringSet) EXPECT_TRUE(negative);
    EXPECT_EQ(fx.clocks, 1);
    EXPECT_EQ(fx.callsBeforeClock, 3u);
    EXPECT_EQ(fx.factorDuringClock, 0.0f);
    // During clock the rate is still negated and the factor still 0; both are restored only after
    // it.
    EXPECT_EQ(fx.rateDuringClock, -rate);
    EXPECT_EQ(info.smoothingFactor, factor);
    EXPECT_EQ(info.samplesPerMsPerDivisor, rate);
}

TEST_F(EffectBase, ForwardingDefaults) {
    SpyEffect fx(info, 2);
    EXPECT_FALSE(fx.prepareWithTotalRunTime(1000.0, false)); // answers what prepare answers
    EXPECT_EQ(fx.prepares, 1);
    EXPECT_FALSE(fx.paramCanHaveMenu(0));
    EXPECT_TRUE(fx.paramCanHaveMenu(1));
    fx.values[0] = 0.4f;
    fx.values[1] = 0.6f;
    // resetParameter passes each stored value through setParameter in index order.
    fx.resetParameter();
    ASSERT_EQ(fx.calls.size(), 2u);
    EXPECT_EQ(fx.calls[0].second, 0.4f);
    EXPECT_EQ(fx.calls[1].second, 0.6f);
}

TEST_F(EffectBase, TextsAreBoundedAndFormatted) {
    QxEffect fx(3, 2, info);
    char text[kQxValueTextSize];
    // The mode letter 'x' leaves the "%f" formatting of 0.25 unchanged.
    fx.getParameterValueStringWithMode(0, 'x', 0.25f, text);
    EXPECT_STREQ(text, "0.250000");
    fx.values[1] = 0.5f;
    fx.getParameterValueString(1, text);
    EXPECT_STREQ(text, "0.500000");
    fx.getParameterValueString(2, text);
    EXPECT_STREQ(text, "unused");
    // "%f" of the largest float is 46 characters; it must stay inside the documented size.
    fx.getParameterValueString(0, 3.4e38f, text);
    // A length below the buffer size shows the 46-character text was cut and still terminated.
    EXPECT_LT(std::strlen(text), kQxValueTextSize);

    const std::string longName(100, 'n');
    fx.setName(longName.c_str());
    // Names are cut to one less than their buffer size, leaving room for the terminator.
    EXPECT_EQ(std::string(fx.name), std::string(kQxEffectNameSize - 1, 'n'));
    fx.setParameterName(0, longName.c_str());
    char name[kQxParameterNameSize];
    fx.getParameterName(0, name);
    EXPECT_EQ(std::string(name), std::string(kQxParameterNameSize - 1, 'n'));
}

using Ramp = SysinfoFixture;

TEST_F(Ramp, ReachesItsTargetAtTheLastSampleOfATickInEqualSteps) {
    info.setRateDivisor(32.0f);
    QxRamp ramp(info);
    for (double target : {0.3, -1.7, 0.1234567, 1e-3}) {
        const double start = ramp.value();
        ramp.setTarget(target);
        const double increment = ramp.increment;
        EXPECT_DOUBLE_EQ(increment, (target - start) / 32.0);
        double previous = start;
        for (int j = 1; j <= 32; ++j) {
            const double v = ramp.step();
            if (j < 32) {
                EXPECT_NEAR(v - previous, increment, 1e-15) << j;
                EXPECT_NE(v, target) << j;
            }
            previous = v;
        }
        // Exact equality shows the final value is the target itself, not start plus 32 rounded
        // increments.
        EXPECT_EQ(previous, target);
        // Without a further tick it holds instead of running on.
        EXPECT_EQ(ramp.step(), target);
        EXPECT_FALSE(ramp.isRamping());
    }
}

TEST_F(Ramp, TinyMovesAndZeroFactorJumpAtOnce) {
    info.setRateDivisor(32.0f);
    QxRamp ramp(info);
    ramp.jumpTo(0.5);
    // A move too small to ramp is taken at once, and increment stays 0.
    ramp.setTarget(0.5 + 2e-7); // increment 6.25e-9 is below the threshold
    EXPECT_EQ(ramp.value(), 0.5 + 2e-7);
    EXPECT_EQ(ramp.increment, 0.0);
    info.smoothingFactor = 0.0f; // as bruteForceReset sets it
    // With smoothingFactor 0 even a large move, here 0.5 to 0.9, is taken at once.
    ramp.setTarget(0.9);
    EXPECT_EQ(ramp.value(), 0.9);
}

TEST_F(Ramp, FrameworkFactorMovesAFractionPerTick) {
    // With the framework's 1/200 a 32-sample tick covers 32/200 of the way before the next set-up.
    QxRamp ramp(info);
    ramp.setTarget(1.0);
    for (int j = 0; j < 32; ++j) ramp.step();
    EXPECT_NEAR(ramp.value(), 32.0 * 0.005, 1e-7);
}

} // namespace
