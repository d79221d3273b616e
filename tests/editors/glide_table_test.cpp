/*
 * Tests the glide table, which holds for each line a float value and a glide switch per step. It
 * covers value cycling against maxValue, mutation and randomizing, rotation of values and glides,
 * whole and ranged paste through the two glide-table clipboards, cloning, and the chunk record
 * with its refusals. The fixture makes a table of 4 steps and 2 lines with maximum 3. After each
 * test it deletes and clears the clones left in the global clipboards, so no test sees another's
 * copies. The MIDI device containers are checked to report no devices and to leave a passed name
 * buffer as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxDeviceContainer.h"
#include "QxGlideTable.h"
#include "QxLIB.h"

using qxtest::fw;
using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

class GlideTableTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    void SetUp() override {
        table.init(4, 2);
        table.maxValue = 3.0f;
    }
    void TearDown() override {
        for (QxCopyHelper* board : {&s_glidetabletableCopyHelper, &s_glidetableDimensionalCopyHelper}) {
            for (QxInitInterface* clone : board->clones) delete clone;
            board->clones.clear();
        }
    }
    void set(std::vector<float> v, std::vector<uint64_t> g = {}) {
        table.data[table.currentLine] = v;
        if (!g.empty()) table.glides[table.currentLine] = g;
    }
    std::vector<float>& values() { return table.data[table.currentLine]; }
    std::vector<uint64_t>& switches() { return table.glides[table.currentLine]; }

    QxGlideTable table{&info};
};

TEST_F(GlideTableTest, StepValuesCycleThroughTheRange) {
    set({3, 0, 4.5f, 1});
    // With maxValue 3 the values run 0..3: incrementing 3 wraps to 0, and decrementing 0 wraps to
    // 3.
    table.incValue(0);
    table.deIncValue(1);
    table.incValue(2); // a fractional value above the maximum keeps growing
    table.deIncValue(3);
    EXPECT_EQ(values(), (std::vector<float>{0, 3, 5.5f, 0}));
    // incBtnValue toggles a step's glide, so two presses on step 2 leave it off.
    table.incBtnValue(1);
    table.incBtnValue(2);
    table.incBtnValue(2);
    EXPECT_EQ(switches(), (std::vector<uint64_t>{0, 1, 0, 0}));
    table.incValue(99); // outside the line: nothing
    table.currentLine = 7;
    table.incValue(0);
    table.defaultize();
    table.currentLine = 0;
    EXPECT_EQ(values()[1], 3.0f);
}

TEST_F(GlideTableTest, MutateAndRandomize) {
    QxLIB::setRandState(99);
    table.maxValue = 8.0f;
    set({0, 7, 2, 1});
    table.mutate();
    EXPECT_EQ(values()[0], 0.0f) << "zero steps stay";
    for (int i = 1; i < 4; ++i) EXPECT_GT(values()[i], 0.0f);

    table.maxValue = 2.0f;
    set({1.5f, 1.5f, 1.5f, 1.5f});
    table.mutate(); // 1.5 + u * 0.5 reaches 2 only for u = 1; values stay below the maximum
    for (float v : values()) EXPECT_LT(v, 2.0f);

    table.maxValue = 5.0f;
    // defaultChance 0 gives whole values up to 5 and turns on every glide of dataLine 1.
    // defaultChance 1 zeroes the values and those glides.
    table.defaultChance = 0.0f;
    table.dataLine = 1;
    table.randomize();
    for (float v : values()) {
        EXPECT_EQ(v, std::trunc(v));
        EXPECT_LE(v, 5.0f);
    }
    EXPECT_EQ(table.glides[1], (std::vector<uint64_t>{1, 1, 1, 1})) << "glides of the data line";
    table.defaultChance = 1.0f;
    table.randomize();
    EXPECT_EQ(values(), std::vector<float>(4, 0.0f));
    EXPECT_EQ(table.glides[1], std::vector<uint64_t>(4, 0));
}

TEST_F(GlideTableTest, ShiftsRotateValuesAndGlides) {
    set({1, 2, 3, 4}, {1, 1, 1, 1});
    table.leftShift(0, 0);
    EXPECT_EQ(values(), (std::vector<float>{2, 3, 4, 1}));
    EXPECT_EQ(switches(), (std::vector<uint64_t>{0, 0, 0, 1}));
    set({1, 2, 3, 4}, {1, 0, 0, 0});
    table.rightShift(0, 0);
    EXPECT_EQ(values(), (std::vector<float>{4, 1, 2, 3}));
    EXPECT_EQ(switches(), (std::vector<uint64_t>{0, 1, 0, 0}));
    set({1, 2, 3, 4});
    // A range of one step, 2..3, moves nothing, and end 9 past the 4 steps leaves the line as it
    // is.
    table.leftShift(2, 3);
    table.rightShift(2, 3);
    table.leftShift(0, 9);
    EXPECT_EQ(values(), (std::vector<float>{1, 2, 3, 4}));
    table.leftShift(3, 2); // end - 1 below start: the value at end - 1 takes the one at start
    EXPECT_EQ(values(), (std::vector<float>{1, 4, 3, 4}));
}

TEST_F(GlideTableTest, WholeTablePasteRepeatsTheShortSource) {
    QxGlideTable source(&info);
    source.init(16, 1);
    source.copyType = 4;
    for (int i = 0; i < 16; ++i) source.data[0][i] = static_cast<float>(i + 1);
    source.glides[0][3] = 1;
    source.copy(0, 0);
    source.data[0][0] = 99.0f; // the clipboard holds a snapshot

    QxGlideTable target(&info);
    target.init(16, 1);
    target.copyType = 4;
    target.data[0][15] = -1.0f;
    target.paste(0, 0);
    // The whole paste fills destination steps 0..14 from source steps 0..13, repeating. Step 14
    // gets source step 0's 1, and step 15 keeps its -1.
    std::vector<float> expected;
    for (int i = 0; i < 14; ++i) expected.push_back(static_cast<float>(i + 1));
    expected.push_back(1.0f);
    expected.push_back(-1.0f);
    EXPECT_EQ(target.data[0], expected);
    EXPECT_EQ(target.glides[0][3], 1u);

    target.copyType = 5; // no clone of this type: nothing
    target.data[0][0] = 0.0f;
    target.paste(0, 0);
    EXPECT_EQ(target.data[0][0], 0.0f);

    // copyType -1 adds no clone: the plain clipboard still holds just the type 4 copy, and the
    // dimensional one stays empty.
    source.copyType = -1;
    source.copy(0, 0);
    EXPECT_EQ(s_glidetabletableCopyHelper.clones.size(), 1u);
    EXPECT_TRUE(s_glidetableDimensionalCopyHelper.clones.empty());
}

TEST_F(GlideTableTest, RangedDimensionalPaste) {
    QxGlideTable source(&info);
    source.init(8, 1);
    source.dimensionalCopyType = 2;
    for (int i = 0; i < 8; ++i) source.data[0][i] = static_cast<float>(i);
    source.doDimensionalCopy(2, 4);
    QxGlideTable target(&info);
    target.init(8, 1);
    target.dimensionalCopyType = 2;
    // Steps 1..5 (end 6 is exclusive) get the copied 2, 3 repeated from step 1, while steps 0, 6
    // and 7 stay 0.
    target.doDimensionalPaste(1, 6);
    EXPECT_EQ(target.data[0], (std::vector<float>{0, 2, 3, 2, 3, 2, 0, 0}));
}

TEST_F(GlideTableTest, CloneCarriesValuesAndIdsOnly) {
    table.copyType = 3;
    table.dimensionalCopyType = 6;
    table.currentLine = 1;
    table.playPosition = 2;
    table.setInitLayer(5);
    table.data[1][2] = 2.0f;
    std::unique_ptr<QxInitInterface> clone(table.createClone());
    auto* c = dynamic_cast<QxGlideTable*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->notRegistered);
    EXPECT_EQ(c->data, table.data);
    EXPECT_EQ(c->currentLine, 1u);
    EXPECT_EQ(c->initLayer, 5u);
    EXPECT_EQ(c->copyType, 3);
    EXPECT_EQ(c->dimensionalCopyType, 6);
    // maxValue and playPosition are not carried over: the clone has maxValue 1 where the table has
    // 3, and playPosition 0 where it has 2.
    EXPECT_EQ(c->maxValue, 1.0f);
    EXPECT_EQ(c->playPosition, 0u);
}

TEST_F(GlideTableTest, ChunkRecord) {
    table.maxValue = 7.5f;
    table.currentLine = 1;
    table.data[0] = {1, 2, 3, 4};
    table.glides[1] = {0, 1, 0, 1};
    const std::vector<uint32_t> words = writeWords(table);
    // The header holds the tag, version, lines, steps, current line and maximum. Each step then
    // writes its value and glide switch, giving 2 lines × 4 steps × 2 words = 16.
    ASSERT_EQ(words.size(), 6u + 2 * 8);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 8),
              (std::vector<uint32_t>{918221533u, 1, 2, 4, 1, 7, fw(1.0f), 0}));
    QxGlideTable back(&info);
    WordChunk in(words);
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    // The maximum is written as a whole number, so 7.5 comes back as 7.
    EXPECT_EQ(back.maxValue, 7.0f);
    EXPECT_EQ(back.data, table.data);
    EXPECT_EQ(back.glides, table.glides);

    // The largest maximum a record can bring writes back as itself.
    std::vector<uint32_t> largest = words;
    largest[5] = 0x7FFFFFFFu;
    WordChunk largestIn(largest);
    ASSERT_EQ(back.read(largestIn.chunk, false), kQxReadOk);
    EXPECT_EQ(writeWords(back)[5], 0x7FFFFFFFu);

    std::vector<uint32_t> more = words;
    more.push_back(123);
    WordChunk skipped(more);
    QxGlideTable untouched(&info);
    // With the skip flag the reader stops at the record's end, leaving the extra 123 unread and
    // the table with no lines.
    EXPECT_EQ(untouched.read(skipped.chunk, true), kQxReadOk);
    EXPECT_EQ(skipped.consumed(), words.size());
    EXPECT_EQ(untouched.numLines, 0u);
}

TEST_F(GlideTableTest, RefusedRecordsChangeNothing) {
    const std::vector<uint32_t> good = writeWords(table);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int answer;
    };
    std::vector<Case> cases;
    // Cuts inside the six-word header, right after it, and one word short of the end all read as
    // missing.
    for (size_t cut : {0ul, 5ul, 6ul, good.size() - 1})
        cases.push_back(
            {"truncated", std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    auto forged = good;
    forged[0] = 1234;
    cases.push_back({"wrong tag", forged, kQxReadForeign});
    forged = good;
    forged[1] = 2;
    cases.push_back({"newer version", forged, kQxReadNewer});
    forged = good;
    forged[2] = 0xFFFFFFFFu;
    cases.push_back({"negative lines", forged, kQxReadForeign});
    forged = good;
    forged[2] = 0x7FFFFFFFu;
    forged[3] = 0x7FFFFFFFu;
    cases.push_back({"huge sizes", forged, kQxReadMissing});
    forged = good;
    forged[2] = 0x7FFFFFFFu;
    forged[3] = 0;
    cases.push_back({"lines of no steps", forged, kQxReadForeign});
    forged = good;
    forged[2] = 0;
    forged[3] = 0x7FFFFFFFu;
    cases.push_back({"steps of no lines", forged, kQxReadForeign});
    for (const Case& c : cases) {
        QxGlideTable t(&info);
        t.init(3, 1);
        t.data[0][1] = 2.0f;
        t.maxValue = 4.0f;
        WordChunk in(c.words);
        EXPECT_EQ(t.read(in.chunk, false), c.answer) << c.what;
        // Each refusal must leave the 3-step table, its 2 at step 1 and its maxValue 4 untouched.
        EXPECT_EQ(t.numSteps, 3u) << c.what;
        EXPECT_EQ(t.data[0][1], 2.0f) << c.what;
        EXPECT_EQ(t.maxValue, 4.0f) << c.what;
    }
}

TEST_F(GlideTableTest, RegisteredTableLeavesTheInitListWhenDestroyed) {
    {
        QxGlideTable registered(&info);
        info.addInitModule(&registered);
        EXPECT_EQ(info.initModules.size(), 1u);
    }
    EXPECT_TRUE(info.initModules.empty());
}

TEST(MidiDeviceContainers, ReportNoDevices) {
    QxMidiOutDeviceContainer out;
    QxMidiInDeviceContainer in;
    out.setNumVirtualDevice(3);
    EXPECT_EQ(out.getNumVirtualDevices(), 3u);
    EXPECT_EQ(out.getNumMidiOutDevices(), 0u);
    EXPECT_EQ(in.getNumMidiInDevices(), 0u);
    // The buffer is pre-filled, so the check shows that no name is written when there are no
    // devices.
    char name[8] = "keep";
    out.getMidiOutDeviceName(0, name);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(out.open(0), 0);
    EXPECT_EQ(in.open(0), 0);
    EXPECT_EQ(out.send(name, 3), 0);
    EXPECT_EQ(out.restoreByRegistry(), 0);
    EXPECT_EQ(in.isVirtualOpen(0), 0);
    EXPECT_TRUE(out.deviceOperation3());
}

} // namespace
