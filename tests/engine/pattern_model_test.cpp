// Pattern model: zone slots, linked edits, sub-parameters and copies.
#include <gtest/gtest.h>

#include <cmath>

#include "T2ZoneContainer.h"

namespace {

// The link holds pointers to linkSetting, loopStart and loopEnd, so changing linkSetting later
// alters linked edits without rewiring. Because link and k.link both point into this object, it
// must stay where it was built. place gives a slot a fresh id from nextId, and a nonzero id is
// what the container counts as a used slot.
struct LinkedContainer {
    int32_t linkSetting = 1;
    int32_t loopStart = 4;
    int32_t loopEnd = 8;
    T2LoopLink link{&linkSetting, &loopStart, &loopEnd};
    T2ZoneContainer k;
    LinkedContainer() { k.link = &link; }
    T2ZoneData& place(int slot, uint64_t start, uint64_t end) {
        T2ZoneData& z = k.zones[slot];
        z.start = start;
        z.end = end;
        z.id = k.nextId++;
        return z;
    }
};

} // namespace

// Unused slots carry id 0, so getZoneById(0) finds slot 0 and getAnyZone falls back to slot 31.
// Each fresh lane starts with attack 0.5, its coefficient at 0.99f widened to double, and random
// state 123456; attributes start at -1.
TEST(PatternModel, FreshContainerHasNoZonesAndOffersSlotZero) {
    T2ZoneContainer k;
    EXPECT_EQ(k.getNumZones(), 0);
    EXPECT_EQ(k.getAnyZone(), &k.zones[31]);
    EXPECT_EQ(k.getUnusedZoneIdx(), 0);
    EXPECT_EQ(k.getZoneById(0), &k.zones[0]);
    EXPECT_EQ(k.nextId, 1u);
    const T2ZoneData& z = k.zones[5];
    for (int a = 0; a < 8; ++a) EXPECT_EQ(z.attributes[a], -1);
    EXPECT_FLOAT_EQ(z.params[3].efAttack, 0.5f);
    EXPECT_EQ(z.params[3].efAttackCoef, static_cast<double>(0.99f));
    EXPECT_EQ(z.params[3].rndState, 123456);
}

// With every id nonzero no slot is free, getAnyZone returns slot 0 and id 0 matches nothing.
// indexOf gives -1 for a zone outside the array.
TEST(PatternModel, FullContainerHandsOutNoSlot) {
    T2ZoneContainer k;
    for (int i = 0; i < 32; ++i) k.zones[i].id = 100 + i;
    EXPECT_EQ(k.getNumZones(), 32);
    EXPECT_EQ(k.getUnusedZoneIdx(), -1);
    EXPECT_EQ(k.getAnyZone(), &k.zones[0]);
    EXPECT_EQ(k.getZoneById(117), &k.zones[17]);
    EXPECT_EQ(k.getZoneById(0), nullptr);
    EXPECT_EQ(k.indexOf(&k.zones[9]), 9);
    T2ZoneData outside;
    EXPECT_EQ(k.indexOf(&outside), -1);
}

// With loop 4..8 and linking on, the zones starting at 4 and 7 change, though the second ends at
// 9, past 8. The zone starting at 2 and the one starting at 8 do not change. The edited lane
// changes too, although it sits in no slot.
TEST(PatternModel, LinkedEditsReachOnlyZonesInsideTheLoop) {
    LinkedContainer lc;
    T2ZoneData& before = lc.place(0, 2, 3);
    T2ZoneData& inside1 = lc.place(1, 4, 5);
    T2ZoneData& inside2 = lc.place(2, 7, 9);
    T2ZoneData& atEnd = lc.place(3, 8, 8);
    T2ZoneData edited(20, 21, 0); // not in the container

    lc.k.setMode(&edited.params[2], 2, 6, true);
    EXPECT_EQ(inside1.params[2].mode, 6);
    EXPECT_EQ(inside2.params[2].mode, 6);
    EXPECT_EQ(before.params[2].mode, 0);
    EXPECT_EQ(atEnd.params[2].mode, 0);
    EXPECT_EQ(edited.params[2].mode, 6);
    EXPECT_EQ(lc.k.zones[31].params[2].mode, 0); // unused slots stay

    // With the setting at 0, a linked edit reaches every placed zone, inside the loop or not.
    lc.linkSetting = 0;
    lc.k.setAttribute(&inside1, 3, 2, true);
    for (T2ZoneData* z : {&before, &inside1, &inside2, &atEnd}) EXPECT_EQ(z->attributes[3], 2);

    // Unlinked, sub-parameter 7 writes depth only in the edited lane; the others keep their
    // default 0.5.
    lc.k.setSubParameter(&edited.params[1], 1, 7, nullptr, 0.25f, false);
    EXPECT_FLOAT_EQ(edited.params[1].depth, 0.25f);
    EXPECT_FLOAT_EQ(inside1.params[1].depth, 0.5f);
}

// Bad lane, attribute or sub-parameter indices are ignored, linked or not. Unlinked attribute
// values are clamped to -1..127.
TEST(PatternModel, EditsWithIndicesOutOfRangeChangeNothing) {
    LinkedContainer lc;
    T2ZoneData& z = lc.place(0, 4, 5);
    lc.k.setMode(&z.params[0], 8, 3, true);
    lc.k.setMode(&z.params[0], -1, 3, true);
    lc.k.setAttribute(&z, 8, 1, true);
    lc.k.setAttribute(&z, -1, 1, true);
    lc.k.setSubParameter(&z.params[0], 0, 12, nullptr, 0.9f, true);
    lc.k.setSubParameter(&z.params[0], 9, 4, nullptr, 0.9f, true);
    EXPECT_EQ(z.params[0].mode, 0);
    EXPECT_EQ(z.params[0].stepSmooth, 0.0f);
    for (int a = 0; a < 8; ++a) EXPECT_EQ(z.attributes[a], -1);
    lc.k.setAttribute(&z, 7, 500, false);
    EXPECT_EQ(z.attributes[7], 127);
    lc.k.setAttribute(&z, 6, -9, false);
    EXPECT_EQ(z.attributes[6], -1);
}

TEST(PatternModel, AttackSubParameterRecomputesItsCoefficient) {
    LinkedContainer lc;
    T2ZoneData& z = lc.place(0, 4, 5);
    // Sub-parameter 1 is the attack. With no editor state the coefficient is computed at 44100 Hz,
    // and the release coefficient keeps its default.
    lc.k.setSubParameter(&z.params[0], 0, 1, nullptr, 0.1f, false);
    EXPECT_FLOAT_EQ(z.params[0].efAttack, 0.1f);
    // no editor state: the default rate of 44100 Hz
    EXPECT_NEAR(z.params[0].efAttackCoef, std::pow(2.0, -6643.8555 / (0.1 * 500 * 44100)), 1e-6);
    EXPECT_EQ(z.params[0].efReleaseCoef, static_cast<double>(0.99f));
}

// copyFrom takes the lane settings, steps, coefficients and attributes. It keeps the target's
// start, end, id, flag and stepClock, and leaves position at 0. A null source or the zone itself
// changes nothing.
TEST(PatternModel, CopyFromKeepsPlaceIdAndRunTimeFields) {
    T2ZoneData src(1, 3, 7), dst(10, 12, 9);
    src.params[2].value = 0.7f;
    src.params[2].mode = 9;
    src.params[2].steps[5] = 0.3f;
    src.params[2].slopeCurve = 0.1f;
    src.params[2].efAttackCoef = 0.5;
    src.params[2].position = 3.0;
    src.attributes[4] = 2;
    src.flag = 1;
    double clock = 1.0;
    dst.params[2].stepClock = &clock;
    dst.copyFrom(&src);
    EXPECT_EQ(dst.start, 10u);
    EXPECT_EQ(dst.end, 12u);
    EXPECT_EQ(dst.id, 9u);
    EXPECT_EQ(dst.flag, 0);
    EXPECT_FLOAT_EQ(dst.params[2].value, 0.7f);
    EXPECT_EQ(dst.params[2].mode, 9);
    EXPECT_FLOAT_EQ(dst.params[2].steps[5], 0.3f);
    EXPECT_FLOAT_EQ(dst.params[2].slopeCurve, 0.1f);
    EXPECT_EQ(dst.params[2].efAttackCoef, 0.5);
    EXPECT_EQ(dst.params[2].position, 0.0);
    EXPECT_EQ(dst.params[2].stepClock, &clock);
    EXPECT_EQ(dst.attributes[4], 2);
    dst.copyFrom(nullptr);
    dst.copyFrom(&dst);
    EXPECT_FLOAT_EQ(dst.params[2].value, 0.7f);
}
