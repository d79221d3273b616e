/*
 * Tests the engine's randomizer. The fixture prepares the randomizer once, and each test sets a
 * loop range on pattern 0 and calls randomize with a count. The checks are that new zones stay
 * inside the loop, never overlap, keep values, modes and attributes in range, and that the filter
 * and level lanes mostly follow their own rules. Other tests cover negative counts deleting zones,
 * runs ending when no lane can take a zone, no allocation after preparation, and step trains.
 * QxLIB::setRandState before each run makes every result repeatable for its seed.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "EngineFixture.h"
#include "QxLIB.h"

namespace {

// Lanes with their own randomizer rules; the silence-distance check below skips both.
constexpr int kFilterLane = 8;
constexpr int kLevelLane = 13;

class Randomizer : public EngineFixture {
protected:
    // Preparing here means AllocatesNothingOncePrepared counts only the randomize calls
    // themselves.
    void SetUp() override {
        EngineFixture::SetUp();
        engine->prepareRandomizer();
    }
    // Sets every zone id in pattern p's lanes to 0 and restarts ids at 1, so each seed randomizes
    // from the same state.
    void clearPattern(int p = 0) {
        for (auto& k : engine->patterns[p]) {
            for (auto& z : k.zones) z.id = 0;
            k.nextId = 1;
        }
    }
    // Counts the named options of attribute k on the lane's effect; 0 means no attribute range is
    // checked.
    int optionCount(int lane, int k) {
        std::vector<std::string> options;
        engine->effects[lane]->getAttributeOptions(k, options);
        return static_cast<int>(options.size());
    }
};

} // namespace

TEST_F(Randomizer, ZonesStayInsideTheLoopWithoutOverlapAndInRange) {
    int zonesSeen = 0;
    for (int seed = 1; seed <= 150; ++seed) {
        // Reseeding on each pass lets a failing seed be rerun on its own.
        QxLIB::setRandState(seed * 7919);
        clearPattern();
        // Example: seed 5 gives ls = 5 and le = min(32, 5 + 1 + 65 % 31) = 9. le is always at
        // least ls + 1, so the loop is never empty.
        const int ls = seed % 9;
        const int le = std::min(32, ls + 1 + (seed * 13) % 31);
        engine->loopStart[0] = ls;
        engine->loopEnd[0] = le;
        // seed % 4 asks for 0 to 3 zones, so some passes request none.
        engine->randomize(seed % 4);

        for (int f = 0; f < kT2NumLanes; ++f) {
            const T2ZoneContainer& k = engine->patterns[0][f];
            const QxEffect* fx = engine->effects[f];
            for (int i = 0; i < kT2NumZoneSlots; ++i) {
                const T2ZoneData& z = k.zones[i];
                if (!z.isUsed()) continue;
                ++zonesSeen;
                SCOPED_TRACE("seed " + std::to_string(seed) + " lane " + std::to_string(f));
                EXPECT_GE(z.start, static_cast<uint64_t>(ls));
                EXPECT_LE(z.start, z.end);
                // loopEnd is exclusive: a zone's last step must fall before it.
                EXPECT_LT(z.end, static_cast<uint64_t>(le));
                for (int j = i + 1; j < kT2NumZoneSlots; ++j) {
                    const T2ZoneData& o = k.zones[j];
                    if (o.isUsed()) {
                        // Both bounds are inclusive, so two used zones may not share even one
                        // step.
                        EXPECT_TRUE(o.end < z.start || o.start > z.end) << "overlap";
                    }
                }
                for (int p = 0; p < kT2NumParamLanes; ++p) {
                    const T2ParameterData& pd = z.params[p];
                    EXPECT_GE(pd.value, 0.0f);
                    EXPECT_LE(pd.value, 1.0f);
                    EXPECT_GE(pd.mode, kT2ModRaw);
                    EXPECT_LE(pd.mode, kT2ModRandom);
                    EXPECT_GE(pd.efAmount, -1.0f);
                    EXPECT_LE(pd.efAmount, 1.0f);
                    for (float s : pd.steps) EXPECT_TRUE(std::isfinite(s) && s >= 0.0f && s < 4.0f);
                    const int m = optionCount(f, p);
                    if (m > 0) {
                        EXPECT_GE(z.attributes[p], 0);
                        EXPECT_LT(z.attributes[p], m);
                    }
                }
                const T2ParameterData& wet = z.params[kT2DryWetLane];
                // (one branch of the Level rules leaves the dry/wet lane as the slot held it)
                if (wet.mode == kT2ModRaw && f != kLevelLane) {
                    // Outside the Level lane, a raw dry/wet value must be at least half wet.
                    EXPECT_GE(wet.value, 0.5f);
                }
                if (f == kFilterLane || f == kLevelLane) continue;
                // the general rules keep values half a range away from an effect's silent setting
                for (int p = 0; p < std::min(fx->numParameters, kT2NumParamLanes); ++p) {
                    const float s = fx->getSilenceValue(p);
                    if (s >= 0.0f) {
                        EXPECT_GE(std::fabs(s - z.params[p].value), 0.5f) << "parameter " << p;
                    }
                }
            }
        }
    }
    // Requiring over 300 zones across 150 seeds keeps the test from passing on lanes left empty.
    EXPECT_GT(zonesSeen, 300);
}

TEST_F(Randomizer, FilterAndLevelLanesMostlyFollowTheirOwnRules) {
    int filterRules = 0, filterZones = 0, levelRules = 0, levelZones = 0;
    for (int seed = 1; seed <= 120; ++seed) {
        QxLIB::setRandState(seed * 104729);
        clearPattern();
        engine->loopStart[0] = 0;
        engine->loopEnd[0] = 32;
        engine->randomize(3);
        for (const auto& z : engine->patterns[0][kFilterLane].zones)
            if (z.isUsed()) {
                ++filterZones;
                const T2ParameterData& wet = z.params[kT2DryWetLane];
                if (wet.mode == kT2ModRaw && wet.value == 1.0f) ++filterRules;
            }
        for (const auto& z : engine->patterns[0][kLevelLane].zones)
            if (z.isUsed()) {
                ++levelZones;
                // the Level rules leave Pan, Gain, Limiter and Stereo at defaults unless moded
                const T2ParameterData& gain = z.params[2];
                if (gain.mode == kT2ModRaw && gain.value == engine->effects[kLevelLane]->getDefaultValue(2))
                    ++levelRules;
            }
    }
    ASSERT_GT(filterZones, 40);
    ASSERT_GT(levelZones, 40);
    // Integer math: with 50 filter zones, 50 * 8 / 10 = 40, so more than 40 must follow the rule,
    // which means over 80 percent.
    EXPECT_GT(filterRules, filterZones * 8 / 10);
    EXPECT_GT(levelRules, levelZones * 8 / 10);
}

TEST_F(Randomizer, NegativeRunsOnlyDeleteZonesStartingInsideTheLoop) {
    engine->loopStart[0] = 4;
    engine->loopEnd[0] = 12;
    // Only a zone's start decides deletion. This zone starts at 2, before loopStart 4, so it
    // survives even though it ends inside the loop.
    T2ZoneData& before = addZone(1, 2, 6);
    T2ZoneData& inside = addZone(1, 7, 8);
    // Starts at 12, which equals the exclusive loopEnd, so it lies outside the loop and is kept.
    T2ZoneData& atEnd = addZone(2, 12, 14);
    // Starts exactly on loopStart, so it counts as inside and is deleted.
    T2ZoneData& atStart = addZone(3, 4, 4);
    engine->randomize(-1);
    EXPECT_TRUE(before.isUsed());
    EXPECT_FALSE(inside.isUsed());
    EXPECT_TRUE(atEnd.isUsed());
    EXPECT_FALSE(atStart.isUsed());
    int used = 0;
    // A total of 2 shows the negative run deleted zones without adding any.
    for (auto& k : engine->patterns[0]) used += k.getNumZones();
    EXPECT_EQ(used, 2);
}

TEST_F(Randomizer, EndsWhenEveryLaneIsCoveredOrFull) {
    engine->loopStart[0] = 4;
    engine->loopEnd[0] = 32;
    // lanes 0..6: one zone from before the loop over every step; lanes 7..13: all 32 slots used
    // by zones before the loop, so no slot is free
    for (int f = 0; f < kT2NumLanes; ++f) {
        if (f < 7)
            addZone(f, 0, 31);
        else
            for (int i = 0; i < kT2NumZoneSlots; ++i) addZone(f, i % 4, i % 4);
    }
    QxLIB::setRandState(12345);
    // Asking for 50 zones when none can be placed must still end, leaving every lane unchanged.
    engine->randomize(50);
    for (int f = 0; f < kT2NumLanes; ++f) {
        const auto& k = engine->patterns[0][f];
        EXPECT_EQ(k.getNumZones(), f < 7 ? 1 : 32);
        for (const auto& z : k.zones)
            if (z.isUsed()) {
                // Every zone still starts before loopStart 4, so none was added.
                EXPECT_LT(z.start, 4u);
            }
    }
}

TEST_F(Randomizer, FullLanesAreLeftOutWhileOthersTakeZones) {
    engine->loopStart[0] = 8;
    engine->loopEnd[0] = 32;
    // Every lane but the last gets all 32 slots filled with one-step zones at steps 0 to 7, all
    // before loopStart 8.
    for (int f = 0; f < kT2NumLanes - 1; ++f)
        for (int i = 0; i < kT2NumZoneSlots; ++i) addZone(f, i % 8, i % 8);
    QxLIB::setRandState(777);
    engine->randomize(5);
    // The last lane is the Level lane, which keeps free slots and must receive zones.
    EXPECT_GT(engine->patterns[0][kLevelLane].getNumZones(), 0);
    for (int f = 0; f < kT2NumLanes - 1; ++f) EXPECT_EQ(engine->patterns[0][f].getNumZones(), 32);
}

TEST_F(Randomizer, AllocatesNothingOncePrepared) {
    engine->loopStart[0] = 0;
    engine->loopEnd[0] = 32;
    QxLIB::setRandState(99);
    qxtest::resetAllocationCount();
    qxtest::countAllocations(true);
    // Twenty runs with counting on, so any heap allocation inside randomize fails the test.
    for (int i = 0; i < 20; ++i) engine->randomize(2);
    qxtest::countAllocations(false);
    EXPECT_EQ(qxtest::allocationsCounted(), 0);
}

TEST_F(Randomizer, StepTrainPulsesOverAllButTheLastStep) {
    // The zone spans steps 2 to 9, which is 8 steps. Pulses fill steps 0 to 6, and the last step
    // keeps the preset 0.5.
    T2ZoneData& z = addZone(kLevelLane, 2, 9);
    T2ParameterData& pd = z.params[0];
    for (float& s : pd.steps) s = 0.5f;
    QxLIB::setRandState(4242);
    engine->randomizeStepTrain(&z, &pd);
    EXPECT_EQ(pd.mode, kT2ModStepTrain);
    for (int i = 0; i < 7; ++i) {
        // The fractional part is the pulse level; it must be 0, 0.5 or about 0.99999.
        const float level = pd.steps[i] - std::trunc(pd.steps[i]);
        EXPECT_TRUE(level == 0.0f || level == 0.5f || std::fabs(level - 0.99999f) < 1e-4f)
            << i << " " << level;
        EXPECT_LT(pd.steps[i], 4.0f);
    }
    for (int i = 7; i < kT2NumSteps; ++i) EXPECT_EQ(pd.steps[i], 0.5f);
}
