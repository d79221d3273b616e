/*
 * Tests QxTable, which holds size step values plus one guard value after them; writes to step 0
 * also reach the guard, and interpolated reads at the last step blend towards it. Tests build
 * tables on the fixture's info and memory, and all() returns the steps with the guard so each
 * check covers it too. The cases cover resizing in each copy mode with its effect on the busy flag
 * and registered memory, lengths in beats and bars, interpolated and relative reads and writes,
 * integer and no-repeat modes, shifts, defaults, randomize and mutate against the seeded shared
 * generator, the static copy table, access from another thread while busy, and the chunk record in
 * its normal, truncated, forged, older and morph forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxLIB.h"
#include "QxTable.h"

using qxtest::fw;
using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

class TableTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    // Step values and the guard.
    static std::vector<float> all(const QxTable& t) {
        // size + 1 values, the last one being the guard.
        return std::vector<float>(t.values, t.values + t.size + 1);
    }
    static void fill(QxTable& t, std::initializer_list<float> v) {
        unsigned long i = 0;
        // Writing through setValue clamps each value to the table's range and keeps the guard in
        // step with step 0.
        for (float x : v) t.setValue(i++, x);
    }
};

TEST_F(TableTest, NewTableHoldsZerosWithTheDefaultFlagsAndLength) {
    QxTable t(info, 8);
    EXPECT_EQ(all(t), std::vector<float>(9, 0.0f));
    EXPECT_EQ(t.flags.load(), 0x60188u);
    EXPECT_EQ(t.tableType, 4);
    EXPECT_EQ(t.loopBarHeight, 10);
    EXPECT_EQ(t.minLoopLength, 1);
    EXPECT_FLOAT_EQ(t.loopEnd, 8.0f);
    // 8 steps times rateDivisor, divided by samplesPerBeat, gives the length in beats.
    EXPECT_FLOAT_EQ(t.lengthBeats, 8.0f * info.rateDivisor / info.samplesPerBeat);
    EXPECT_EQ(memory.getNumEntries(), 0u) << "the reset-memory bit is clear during the first sizing";
}

TEST_F(TableTest, ResizeModes) {
    struct Case {
        unsigned long to;
        QxTableCopyMode mode;
        std::vector<float> expected; // steps then guard
    };
    // From {1, 2, 3, 4}: stretching to 8 doubles each step, stretching to 2 keeps steps 0 and 2,
    // keep fills the new steps with the default, and fresh or an unknown mode fills every step. In
    // each case the guard ends up equal to the new step 0.
    const Case cases[] = {
        {8, kQxTableCopyStretch, {1, 1, 2, 2, 3, 3, 4, 4, 1}},
        {2, kQxTableCopyStretch, {1, 3, 1}},
        {6, kQxTableCopyKeep, {1, 2, 3, 4, 0.5f, 0.5f, 0.5f}},
        {6, kQxTableCopyFresh, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {6, static_cast<QxTableCopyMode>(7), {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        QxTable t(info, 4);
        t.maxValue = 10.0f;
        fill(t, {1, 2, 3, 4});
        t.defaultValue = 0.5f;
        t.setSize(c.to, c.mode);
        EXPECT_EQ(all(t), c.expected) << "to " << c.to << " mode " << c.mode;
        EXPECT_FALSE(t.isBusy());
    }
}

TEST_F(TableTest, ResizeToTheSameSizeDoesNotEvenClamp) {
    QxTable t(info, 4);
    t.values[2] = 5.0f; // beyond the maximum 1
    // A resize to the current size returns before any other work, so the out-of-range 5 survives;
    // a real resize clamps it to the maximum 1.
    t.setSize(4, kQxTableCopyKeep);
    EXPECT_EQ(t.values[2], 5.0f);
    t.setSize(5, kQxTableCopyKeep);
    EXPECT_EQ(t.values[2], 1.0f) << "a real resize clamps every element";
}

TEST_F(TableTest, ResetMemoryBitRegistersTheBufferAndMovesItsEntry) {
    auto t = std::make_unique<QxTable>(info, 4);
    t->setFlag(QxTable::kResetMemory, true);
    // With the bit set, the 6-step buffer is registered as 7 floats, steps plus guard.
    t->setSize(6, kQxTableCopyFresh);
    ASSERT_EQ(memory.getNumEntries(), 1u);
    EXPECT_EQ(memory.getEntries()[0].pointer, t->values);
    EXPECT_EQ(memory.getEntries()[0].bytes, 7u * sizeof(float));
    // A later resize leaves a single entry, now pointing at the new buffer; destruction removes
    // it.
    t->setSize(3, kQxTableCopyFresh);
    ASSERT_EQ(memory.getNumEntries(), 1u);
    EXPECT_EQ(memory.getEntries()[0].pointer, t->values);
    t.reset();
    EXPECT_EQ(memory.getNumEntries(), 0u);
}

TEST_F(TableTest, SizeZeroFreesAndStaysBusyUntilTheNextResize) {
    QxTable t(info, 4);
    // Size 0 frees the buffer and leaves the busy flag set until a resize to a real size.
    t.setSize(0, kQxTableCopyFresh);
    EXPECT_EQ(t.values, nullptr);
    EXPECT_TRUE(t.isBusy());
    t.setSize(3, kQxTableCopyFresh);
    EXPECT_FALSE(t.isBusy());
    EXPECT_EQ(t.size, 3u);
}

TEST_F(TableTest, ImpossibleSizeEmptiesTheTableAndClearsBusy) {
    QxTable t(info, 4);
    // A size that cannot be allocated leaves an empty table that is not busy.
    t.setSize(~0ul, kQxTableCopyFresh);
    EXPECT_EQ(t.size, 0u);
    EXPECT_EQ(t.values, nullptr);
    EXPECT_FALSE(t.isBusy());
}

TEST_F(TableTest, BeatsAndBars) {
    info.setBPM(120.0);
    QxTable t(info, 4);
    t.setBeats(2.0f, kQxTableCopyFresh);
    // The step count is samplesPerBeat times beats divided by rateDivisor, truncated.
    EXPECT_EQ(t.size, static_cast<uint64_t>(info.samplesPerBeat * 2.0f / info.rateDivisor));
    EXPECT_FLOAT_EQ(t.lengthBeats, static_cast<float>(t.size) * info.rateDivisor / info.samplesPerBeat)
        << "a resize recomputes the length from the whole steps";
    t.setBeats(2.001f, kQxTableCopyFresh); // same step count: the given length stays
    EXPECT_FLOAT_EQ(t.lengthBeats, 2.001f);
    // One bar is sized as four beats.
    t.setBars(1.0f, kQxTableCopyFresh);
    EXPECT_EQ(t.size, static_cast<uint64_t>(info.samplesPerBeat * 4.0f / info.rateDivisor));
    // Regression: a negative length used to wrap into an absurd step count and empty the table.
    const uint64_t before = t.size;
    // Neither a negative nor a NaN length changes the size.
    t.setBeats(-1.0f, kQxTableCopyFresh);
    t.setBeats(NAN, kQxTableCopyFresh);
    EXPECT_EQ(t.size, before);
}

TEST_F(TableTest, ReadsInterpolateWhenAsked) {
    QxTable t(info, 3);
    t.maxValue = 10.0f;
    fill(t, {0, 2, 4});
    // Halfway between 2 and 4 gives 3.
    EXPECT_FLOAT_EQ(t.getValue(1.5f), 3.0f);
    EXPECT_FLOAT_EQ(t.readPos, 1.5f);
    // Halfway between 4 and the guard's 0 gives 2.
    EXPECT_FLOAT_EQ(t.getValue(2.5f), 2.0f) << "the last step interpolates towards the guard (step 0)";
    EXPECT_FLOAT_EQ(t.getValue(), 2.0f);
    // Positions at or past size, below 0 or NaN read 0.
    EXPECT_EQ(t.getValue(3.0f), 0.0f);
    EXPECT_EQ(t.getValue(-0.5f), 0.0f);
    EXPECT_EQ(t.getValue(NAN), 0.0f);
    t.setFlag(QxTable::kInterpolate, false);
    EXPECT_FLOAT_EQ(t.getValue(1.5f), 2.0f);
    EXPECT_FLOAT_EQ(t.getValue(), 2.0f) << "getValue() interpolates at the read position whatever the bit";
    // Relative reads divide by the range: 2 over maximum 10 gives 0.2.
    EXPECT_FLOAT_EQ(t.getValueRelative(1.5f), 0.2f);
    // Index 3 equals size, so it reads 0 instead of the guard.
    EXPECT_EQ(t.getValue(3ul), 0.0f);
}

TEST_F(TableTest, RelativeValuesAreClampedAndMapped) {
    QxTable t(info, 4);
    t.minValue = -2.0f;
    t.maxValue = 2.0f;
    // Relative values map to minValue + r times the range: -2 + 0.75 times 4 gives 1.
    t.setValueRelative(1ul, 0.75f);
    EXPECT_FLOAT_EQ(t.values[1], 1.0f);
    // A relative value above 1 clamps to the maximum.
    t.setValueRelative(2ul, 7.0f);
    EXPECT_FLOAT_EQ(t.values[2], 2.0f);
    t.setValueRelative(2.9f, -1.0f);
    EXPECT_FLOAT_EQ(t.values[2], -2.0f);
    // Fractional and negative positions above -1 truncate towards zero, so -0.5 writes step 0.
    t.setValueRelative(-0.5f, 1.0f); // truncates to step 0
    EXPECT_FLOAT_EQ(t.values[0], 2.0f);
    EXPECT_FLOAT_EQ(t.values[4], 2.0f) << "writes of step 0 reach the guard";
    t.setValueRelative(-1.5f, 0.5f);
    // Positions of -1.5 and 1e12 land outside the table and write nothing.
    t.setValueRelative(1e12f, 0.5f);
    EXPECT_FLOAT_EQ(t.values[0], 2.0f);
    t.values[3] = 9.0f;
    EXPECT_FLOAT_EQ(t.getValueRelative(3ul), 1.0f);
    EXPECT_FLOAT_EQ(t.getValueRelative(1ul), 0.75f);
}

TEST_F(TableTest, IntegerModeQuantisesWritesAndSteps) {
    QxTable t(info, 4);
    t.maxValue = 7.0f;
    fill(t, {1.4f, 2.6f, 6.9f, 0.2f});
    // Turning the mode on rounds each step: 1.4 to 1, 2.6 to 3, 6.9 to 7, 0.2 to 0.
    t.setIntegerMode(true);
    EXPECT_EQ(all(t), (std::vector<float>{1, 3, 7, 0, 1.4f})) << "the guard is not rounded";
    t.setValueRelative(1ul, 0.5f);
    EXPECT_FLOAT_EQ(t.values[1], 4.0f); // trunc(8 * 0.5)
    // trunc(8 times 1.0) gives 8, which clamps to the maximum 7.
    t.setValueRelative(1ul, 1.0f);
    EXPECT_FLOAT_EQ(t.values[1], 7.0f);
    t.setIntegerMode(false);
    EXPECT_FALSE(t.hasFlag(QxTable::kIntegerMode));
}

TEST_F(TableTest, NoRepeatsNudgesEqualNeighbours) {
    QxTable t(info, 4);
    t.setFlag(QxTable::kNoRepeats, true);
    t.setValue(2ul, 0.5f);
    // A value equal to its left neighbour is raised by 0.0001.
    t.setValue(3ul, 0.5f);
    EXPECT_FLOAT_EQ(t.values[3], 0.5001f);
    t.setValue(1ul, 1.0f);
    // At the maximum 1.0 there is no room above, so the value drops to 0.9999.
    t.setValue(2ul, 1.0f);
    EXPECT_FLOAT_EQ(t.values[2], 0.9999f);
    // Step 0 copies step 3 (0.5001), and since its left neighbour is the last step it is raised to
    // 0.5002.
    t.setValue(0ul, t.values[3]); // step 0 compares with the last step
    EXPECT_FLOAT_EQ(t.values[0], 0.5002f);
    t.values[1] = 0.3f;
    t.setValueRelative(2ul, 0.3f);
    EXPECT_FLOAT_EQ(t.values[2], 0.3001f) << "relative writes always nudge upwards";
}

TEST_F(TableTest, WritePositionWrites) {
    QxTable t(info, 4);
    t.writePos = 0.0f;
    // writePos 0 writes step 0 and, through it, the guard.
    t.setValue(0.25f);
    EXPECT_FLOAT_EQ(t.values[4], 0.25f);
    t.writePos = 2.7f;
    // setValueDirect truncates writePos 2.7 to step 2.
    t.setValueDirect(0.5f);
    EXPECT_FLOAT_EQ(t.values[2], 0.5f);
    // setValueInteger rounds 0.6 to 1, which is the maximum here.
    t.setValueInteger(0.6f);
    EXPECT_FLOAT_EQ(t.values[2], 1.0f);
    t.writePos = 4.0f;
    // writePos 4.0 equals size, so this write is dropped.
    t.setValue(0.9f);
    EXPECT_EQ(all(t), (std::vector<float>{0.25f, 0, 1.0f, 0, 0.25f}));
}

TEST_F(TableTest, ShiftsAndRotations) {
    QxTable t(info, 4);
    t.maxValue = 16.0f;
    auto reset = [&] { fill(t, {1, 2, 3, 4}); };
    reset();
    t.leftShift(0, 0);
    EXPECT_EQ(all(t), (std::vector<float>{2, 3, 4, 1, 2}));
    reset();
    // rightShift(1, 3) rotates steps 1 and 2 only, so the range end is excluded.
    t.rightShift(1, 3);
    EXPECT_EQ(all(t), (std::vector<float>{1, 3, 2, 4, 1}));
    reset();
    t.rightShift(0, 0);
    EXPECT_EQ(all(t), (std::vector<float>{4, 1, 2, 3, 4}));
    reset();
    t.leftShift(0, 99); // a range past the end stops at the last step
    EXPECT_EQ(all(t), (std::vector<float>{2, 3, 4, 1, 2}));
    reset();
    // Each step goes up by 1, but the guard keeps its 1.
    t.upShift(0, 4);
    EXPECT_EQ(all(t), (std::vector<float>{2, 3, 4, 5, 1})) << "direct buffer edit leaves the guard";
    // Ranges whose end does not pass their start change nothing.
    t.downShift(2, 1);
    t.upShift(3, 3);
    EXPECT_EQ(all(t), (std::vector<float>{2, 3, 4, 5, 1}));

    QxTable unit(info, 4);
    fill(unit, {0.5f, 0.97f, 0, 0});
    // On a unit table each step rises by 0.05 and stops at the maximum, so 0.97 becomes 1.0.
    unit.upShift(0, 100);
    EXPECT_EQ(all(unit), (std::vector<float>{0.55f, 1.0f, 0.05f, 0.05f, 0.5f}));
    unit.downShift(0, 4);
    unit.downShift(0, 4);
    // Two drops of 0.05 from 0.05 stop at the minimum 0.
    EXPECT_FLOAT_EQ(unit.values[2], 0.0f);
}

TEST_F(TableTest, DefaultRules) {
    QxTable t(info, 9);
    t.maxValue = 7.0f;
    t.defaultValue = -0.33f;
    info.sliceGrid = 4.0f;
    // A negative default gives a ramp 0, 1, 2 and so on; sliceGrid 4 restarts it every four steps.
    t.defaultize();
    EXPECT_EQ(all(t), (std::vector<float>{0, 1, 2, 3, 0, 1, 2, 3, 0, 0}));
    info.sliceGrid = 100.0f;
    t.maxValue = 20.0f;
    t.defaultize();
    // With sliceGrid 100 the ramp runs to step 8 unbroken, within the maximum 20.
    EXPECT_EQ(all(t), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
    info.sliceGrid = -100.0f;
    t.defaultize();
    // A negative sliceGrid gives all zeros; a non-negative default fills every step with itself.
    EXPECT_EQ(all(t), std::vector<float>(10, 0.0f));
    t.defaultValue = 0.25f;
    t.defaultize();
    EXPECT_EQ(all(t), std::vector<float>(10, 0.25f));
}

TEST_F(TableTest, RandomizeFollowsTheRandomRangeAndDefaultChance) {
    QxLIB::setRandState(12345);
    QxTable t(info, 64);
    t.defaultValue = 0.5f;
    // At chance 1 every step takes the default.
    t.defaultChance = 1.0f;
    t.randomize();
    for (unsigned long i = 0; i < 64; ++i) EXPECT_EQ(t.values[i], 0.5f);

    t.defaultChance = 0.0f;
    // A minimum above the maximum wraps the random range: values fall in 0.8 to 1 or in 0 to 0.2.
    info.randomRangeMin = 0.8f;
    info.randomRangeMax = 0.2f;
    t.randomize();
    for (unsigned long i = 0; i < 64; ++i) {
        const float v = t.values[i];
        EXPECT_TRUE((v >= 0.8f && v <= 1.0f) || (v >= 0.0f && v <= 0.2f)) << v;
    }
    EXPECT_FALSE(t.isBusy());
}

TEST_F(TableTest, RandomizeDrawsTheSharedGeneratorOncePerStep) {
    QxTable t(info, 5);
    QxLIB::setRandState(777);
    t.randomize();
    QxLIB::setRandState(777);
    // Reseeding with the same state replays the draws, so step i equals the i-th getRandValue(0).
    for (unsigned long i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(t.values[i], QxLIB::getRandValue(0));
}

TEST_F(TableTest, MutateMovesEachStepByAtMostATenth) {
    QxTable t(info, 32);
    t.maxValue = 10.0f;
    for (unsigned long i = 0; i < 32; ++i) t.setValue(i, 5.0f);
    QxLIB::setRandState(4242);
    t.mutate();
    QxLIB::setRandState(4242);
    bool moved = false;
    for (unsigned long i = 0; i < 32; ++i) {
        QxLIB::getRandValue(0);
        // Each step is relative 0.5 plus a tenth of the generator state over 2^31, scaled by the
        // maximum 10, so it stays within 1 of 5.
        const float expected = 0.5f + 0.1f * static_cast<float>(QxLIB::getRandState()) / 2147483648.0f;
        EXPECT_NEAR(t.values[i], 10.0f * expected, 1e-4f);
        EXPECT_LE(std::fabs(t.values[i] - 5.0f), 1.0f + 1e-5f);
        moved = moved || t.values[i] != 5.0f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(TableTest, RepeatRemovalSmoothingAndRangeRepair) {
    QxTable t(info, 4);
    t.maxValue = 10.0f;
    t.values[0] = t.values[1] = t.values[2] = 3.0f;
    t.values[3] = 10.0f;
    t.values[4] = 10.0f;
    // Without the no-repeat bit the three equal steps stay as they are.
    t.checkForRepeat(); // off without the bit
    EXPECT_EQ(t.values[1], 3.0f);
    t.setFlag(QxTable::kNoRepeats, true);
    // Step 1 equals step 0 and rises to 3.0001; step 2 no longer matches it and stays at 3. The
    // guard equals step 3 at the maximum, so it drops to 9.9999.
    t.checkForRepeat();
    EXPECT_EQ(all(t), (std::vector<float>{3.0f, 3.0001f, 3.0f, 10.0f, 9.9999f}));

    QxTable s(info, 4);
    s.maxValue = 10.0f;
    for (unsigned long i = 0; i < 4; ++i) s.values[i] = static_cast<float>(i) * 2.0f;
    s.values[4] = 0.0f;
    // Each step mixes 0.8 of itself with 0.1 of each neighbour; step 3's right neighbour is the
    // guard 0.
    s.middlefilter(0, 4);
    // v1 = .1(0+4)+.8*2 = 2; v2 = .1(2+6)+.8*4 = 4; v3 = .1(4+0)+.8*6 = 5.2
    EXPECT_NEAR(s.values[1], 2.0f, 1e-6f);
    EXPECT_NEAR(s.values[2], 4.0f, 1e-6f);
    EXPECT_NEAR(s.values[3], 5.2f, 1e-6f);

    QxTable r(info, 3);
    r.defaultValue = 0.5f;
    r.values[0] = 2.0f;
    r.values[1] = -1.0f;
    r.values[2] = NAN;
    r.values[3] = 0.25f;
    // A value outside 0 to 1, or NaN, is replaced by defaultValue; the guard is left as it was.
    r.outofrangefix();
    EXPECT_EQ(all(r), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.25f}));
    r.values[0] = 2.0f;
    r.values[1] = -1.0f;
    // normalize clamps 2 and -1 to the maximum 1 and the minimum 0.
    r.normalize();
    EXPECT_EQ(all(r), (std::vector<float>{1.0f, 0.0f, 0.5f, 0.25f}));
}

TEST_F(TableTest, CopyAndPaste) {
    auto a = std::make_unique<QxTable>(info, 4);
    QxTable b(info, 4);
    QxTable c(info, 5);
    fill(*a, {0.1f, 0.2f, 0.3f, 0.4f});
    // copy makes this table the static copyTable that paste reads from.
    a->copy();
    a->paste(); // onto itself: nothing
    c.paste();  // another size: nothing
    EXPECT_EQ(c.values[1], 0.0f);
    // Only a different table of the same size takes the copy, guard included.
    b.paste();
    EXPECT_EQ(all(b), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.1f}));
    a.reset();
    // Destroying the copy table clears the static pointer, so the paste below finds nothing to
    // copy.
    EXPECT_EQ(QxTable::copyTable, nullptr) << "a dying copy table clears the pointer";
    b.paste();
}

TEST_F(TableTest, BusyTableReadsZeroOnOtherThreadsAndDropsTheirWrites) {
    QxTable t(info, 4);
    fill(t, {0.5f, 0.5f, 0.5f, 0.5f});
    // While busy, calls from any other thread read 0 and their writes are dropped.
    t.setFlag(QxTable::kBusy, true);
    std::thread other([&] {
        EXPECT_EQ(t.getValue(1ul), 0.0f);
        EXPECT_EQ(t.getValue(1.5f), 0.0f);
        EXPECT_EQ(t.getValueRelative(1ul), 0.0f);
        t.setValue(1ul, 0.9f);
        t.setValueRelative(2ul, 0.9f);
    });
    other.join();
    EXPECT_EQ(t.values[1], 0.5f);
    EXPECT_EQ(t.values[2], 0.5f);
}

TEST_F(TableTest, ChunkRecordRoundTripsAndMatchesItsLayout) {
    QxTable t(info, 3);
    t.minValue = -2.0f;
    t.maxValue = 6.0f;
    t.defaultValue = 1.0f;
    fill(t, {-2.0f, 0.0f, 6.0f});
    const std::vector<uint32_t> words = writeWords(t);
    // default, max, min, a marker word, version 1, count 3, then values stored relative to the
    // range: (0 - (-2)) / 8 gives 0.25.
    const std::vector<uint32_t> expected = {fw(1.0f), fw(6.0f), fw(-2.0f), 0xFFCB4286u, 1u,
                                            3u,       fw(0.0f), fw(0.25f), fw(1.0f)};
    EXPECT_EQ(words, expected);

    // A table of 7 steps takes the record's 3 steps, and its guard copies step 0.
    QxTable back(info, 7);
    WordChunk in(words);
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(in.consumed(), words.size());
    EXPECT_EQ(all(back), (std::vector<float>{-2.0f, 0.0f, 6.0f, -2.0f}));
    EXPECT_EQ(back.defaultValue, 1.0f);
    EXPECT_FALSE(back.isBusy());
}

TEST_F(TableTest, SkipConsumesExactlyTheRecordAndChangesNothing) {
    QxTable t(info, 5);
    fill(t, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    std::vector<uint32_t> words = writeWords(t);
    // Skipping must stop before this word, which belongs to the next record.
    words.push_back(0xABCDu); // the next record
    QxTable other(info, 2);
    WordChunk in(words);
    EXPECT_EQ(other.read(in.chunk, true), kQxReadOk);
    EXPECT_EQ(in.consumed(), words.size() - 1);
    EXPECT_EQ(all(other), std::vector<float>(3, 0.0f));
}

TEST_F(TableTest, OlderRecordWithoutMarkerHoldsRelativeValues) {
    QxTable t(info, 1);
    // Without the marker, word 3 is the count; relative values 0.5 and 1 over the range 0 to 10
    // give 5 and 10, with the guard equal to step 0.
    WordChunk in({qxtest::fw(0.0f), fw(10.0f), fw(0.0f), 2u, fw(0.5f), fw(1.0f)});
    EXPECT_EQ(t.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(all(t), (std::vector<float>{5.0f, 10.0f, 5.0f}));
}

TEST_F(TableTest, TruncatedOrForgedRecordsChangeNothing) {
    // A two-step record in the current layout, which each case truncates or alters.
    const std::vector<uint32_t> good = {fw(0.0f), fw(1.0f), fw(0.0f), 0xFFCB4286u,
                                        1u,       2u,       fw(0.5f), fw(1.0f)};
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int answer;
    };
    std::vector<Case> cases;
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back(
            {"truncated", std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    auto forged = good;
    forged[5] = 0x7FFFFFFFu;
    // A count beyond the words that follow means missing data, while the all-ones count, negative
    // when read as signed, is refused as foreign.
    cases.push_back({"count beyond the data", forged, kQxReadMissing});
    forged[5] = 0xFFFFFFFFu;
    cases.push_back({"negative count", forged, kQxReadForeign});
    forged = good;
    forged[4] = 2u;
    cases.push_back({"newer version", forged, kQxReadNewer});
    forged = good;
    forged[1] = fw(INFINITY);
    cases.push_back({"infinite range", forged, kQxReadForeign});
    // Every case must leave the table's size, step 1, maximum and busy flag as they were.
    for (const Case& c : cases) {
        QxTable t(info, 3);
        t.setValue(1ul, 0.25f);
        WordChunk in(c.words);
        EXPECT_EQ(t.read(in.chunk, false), c.answer) << c.what << " " << c.words.size();
        EXPECT_EQ(t.size, 3u) << c.what;
        EXPECT_EQ(t.values[1], 0.25f) << c.what;
        EXPECT_EQ(t.maxValue, 1.0f) << c.what;
        EXPECT_FALSE(t.isBusy()) << c.what;
    }
}

TEST_F(TableTest, MorphDataTakesOnlyTheStoredRecord) {
    QxTable source(info, 3);
    source.maxValue = 4.0f;
    fill(source, {1.0f, 2.0f, 4.0f});
    std::vector<uint32_t> words = writeWords(source);
    words.push_back(fw(0.75f)); // a following record must not be taken as a value

    QxTable target(info, 4);
    target.maxValue = 8.0f;
    QxMorphChunk morph;
    WordChunk in(words);
    // The source's values, stored relative to its maximum 4, come out as 1/4, 2/4 and 4/4, and
    // only the record's words are consumed.
    target.writeMorphChunk(in.chunk, morph);
    EXPECT_EQ(morph.values, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(in.consumed(), words.size() - 1);
    // The relative values are scaled to the target's maximum 8; step 3 is past the morph data and
    // stays 0.
    target.readMorphChunk(morph);
    EXPECT_EQ(all(target), (std::vector<float>{2.0f, 4.0f, 8.0f, 0.0f, 2.0f}));
    QxMorphChunk empty;
    // An empty morph changes nothing.
    target.readMorphChunk(empty);
    EXPECT_EQ(target.values[0], 2.0f);
}

// What the effect library's reverse delay relies on: a large buffer of steps + 1 floats, the
// range set directly, defaultize clearing it, and interpolating reads.
TEST_F(TableTest, WorksAsAPlainSampleBuffer) {
    // 192000 steps.
    QxTable t(info, 192000);
    t.flags = 0x60088;
    t.minValue = -1.0f;
    t.maxValue = 1.0f;
    ASSERT_NE(t.values, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.values) % 16, 0u);
    t.values[100] = -0.5f;
    t.values[101] = 0.5f;
    // A quarter of the way from -0.5 to 0.5 gives -0.25.
    EXPECT_FLOAT_EQ(t.getValue(100.25f), -0.25f);
    t.defaultize();
    EXPECT_EQ(t.values[100], 0.0f);
    // defaultize clears the guard as well as the steps.
    EXPECT_EQ(t.values[192000], 0.0f);
    // The resize leaves 96000 steps and clears the busy bit.
    t.setSize(96000, kQxTableCopyFresh);
    EXPECT_EQ(t.size, 96000u);
    EXPECT_EQ(t.flags.load() & QxTable::kBusy, 0u);
}

} // namespace
