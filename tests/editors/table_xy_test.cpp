/*
 * Checks a table of several rows of float steps that has a fractional Y position: what a new table
 * holds and writes, reads that blend the current row with the next, row-count changes, reading
 * records of versions 1000 to 1003 and one-dimensional records, refused records, ranged and
 * row-group paste through the two static copy helpers, cloning and edits of the current row. The
 * fixture's helpers read rows straight out of rows, fill them through setValue, and build the
 * record word streams that read() consumes through WordChunk. Clones left in the static copy
 * helpers are deleted after every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxLIB.h"
#include "QxTableXY.h"

using qxtest::fw;
using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

class TableXYTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    // Deletes every clone the two static copy helpers hold and empties their lists, so a clone
    // made by copy() or doDimensionalCopy() in one test can't be pasted in a later one or change
    // the single-clone count asserted below.
    void TearDown() override {
        for (QxCopyHelper* board : {&s_tableCopyHelper, &s_tableDimensionalCopyHelper}) {
            for (QxInitInterface* clone : board->clones) delete clone;
            board->clones.clear();
        }
    }
    // at() throws std::out_of_range for a row past the end, so a wrong row count fails the test
    // instead of reading past the vector.
    static std::vector<float> row(const QxTableXY& t, uint64_t r) {
        const QxTable* table = t.rows.at(r);
        return std::vector<float>(table->values, table->values + table->size);
    }
    // Writes through the two-index setValue, one call per step; steps beyond v.size() keep their
    // values.
    static void fillRow(QxTableXY& t, unsigned long r, std::vector<float> v) {
        for (unsigned long x = 0; x < v.size(); ++x) t.setValue(x, r, v[x]);
    }
    // Words of a version-1003 record with the given rows.
    static std::vector<uint32_t> record(uint32_t version, float max, float min,
                                        std::vector<std::vector<float>> rows, const char* name = nullptr) {
        // Versions up to 1002 carry one extra word after the version, filled here with 9.0, before
        // max and min.
        std::vector<uint32_t> w = {666555777u, version};
        if (version <= 1002) w.push_back(fw(9.0f));
        w.push_back(fw(max));
        w.push_back(fw(min));
        // The step count comes from the first row, so every row must have that length; an empty
        // list writes 0 steps and 0 rows. For example, {{1, 2}, {0, 1}} gives steps 2, rows 2 and
        // then 4 value words.
        w.push_back(rows.empty() ? 0u : static_cast<uint32_t>(rows[0].size()));
        w.push_back(static_cast<uint32_t>(rows.size()));
        for (auto& r : rows)
            for (float v : r) w.push_back(fw(v));
        // With no name nothing follows the values; otherwise a length word and the bytes
        // zero-padded to whole words: "Pad" writes 3 and one word, "Bass" 4 and one word, "" a
        // length of 0 and no words.
        if (name) {
            const std::string text(name);
            w.push_back(static_cast<uint32_t>(text.size()));
            std::vector<uint32_t> padded((text.size() + 3) / 4, 0u);
            // With empty text padded has no words, so the copy is skipped rather than given a
            // possibly null destination.
            if (!text.empty()) std::memcpy(padded.data(), text.data(), text.size());
            w.insert(w.end(), padded.begin(), padded.end());
        }
        return w;
    }
};

TEST_F(TableXYTest, NewTableAndItsRecord) {
    QxTableXY t(info, 16, 3, true);
    EXPECT_EQ(t.tableType, 5);
    EXPECT_EQ(t.rowCount, 1u);
    EXPECT_EQ(row(t, 0), std::vector<float>(16, 0.0f));
    EXPECT_EQ(t.posY, 0.0f);
    EXPECT_STREQ(t.getPresetNamePtr(), "Default");
    EXPECT_EQ(t.initLayer, 3u);
    EXPECT_EQ(t.copyType, -1);
    EXPECT_TRUE(info.initModules.empty()) << "not registered";
    // 6 header words (max 1, min 0, 16 steps, 1 row), 16 values, a length word and 2 words for the
    // 7 bytes of "Default": 25 in all.
    const std::vector<uint32_t> words = writeWords(t);
    EXPECT_EQ(words.size(), 6u + 16 + 1 + 2);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 6),
              (std::vector<uint32_t>{666555777u, 1003u, fw(1.0f), fw(0.0f), 16u, 1u}));
    // The second touch adds no second asterisk.
    t.setTouched();
    t.setTouched();
    EXPECT_STREQ(t.getPresetNamePtr(), "Default*");
}

// With false as the last argument the table registers itself in info.initModules, and its
// destructor at the end of the inner scope removes it again.
TEST_F(TableXYTest, RegisteredTableLeavesTheInitList) {
    {
        QxTableXY t(info, 4, 0, false);
        EXPECT_EQ(info.initModules.size(), 1u);
    }
    EXPECT_TRUE(info.initModules.empty());
}

TEST_F(TableXYTest, ReadsBlendTheCurrentAndNextRow) {
    QxTableXY t(info, 4, 0, true);
    t.setSizeY(2);
    fillRow(t, 1, {1, 1, 1, 1});
    // Row 0 is all 0 and row 1 all 1, so a position of 0.25 blends 0.75 × 0 + 0.25 × 1 = 0.25 at
    // any step, for integer, float and relative step reads alike, since the range 0 to 1 leaves
    // relative values unchanged.
    t.posY = 0.25f;
    EXPECT_FLOAT_EQ(t.getValue(2ul), 0.25f);
    EXPECT_FLOAT_EQ(t.getValue(2.5f), 0.25f);
    EXPECT_FLOAT_EQ(t.getValueRelative(3ul), 0.25f);
    // The two-argument reads take the row from their second argument instead of posY: a y of 0.5
    // lies halfway between rows 0 and 1.
    EXPECT_FLOAT_EQ(t.getValue(1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(t.getValue(1ul, 1.0f), 1.0f);
    EXPECT_EQ(t.getValue(1.0f, 5.0f), 0.0f) << "rows beyond the table read 0";
    EXPECT_FLOAT_EQ(t.getValue(3ul, 1ul), 1.0f);
    EXPECT_FLOAT_EQ(t.getValue(3ul, 9ul), 0.0f) << "a row beyond falls back to row 0";
    t.setPosY(1.0f);
    EXPECT_EQ(t.currentRow, 1u);
    EXPECT_FLOAT_EQ(t.getValue(0ul), 1.0f) << "the last row blends with itself";
    t.setPosY(2.0f); // out of range: nothing
    EXPECT_EQ(t.currentRow, 1u);
    t.setValue(0ul, 0.5f);
    EXPECT_EQ(row(t, 1)[0], 0.5f) << "writes go to the current row";
    EXPECT_EQ(row(t, 0)[0], 0.0f);
    EXPECT_EQ(t.getYChange(), 1);
}

TEST_F(TableXYTest, RowCountChanges) {
    QxTableXY t(info, 4, 0, true);
    t.minValue = -1.0f;
    t.maxValue = 7.0f;
    t.defaultValue = -0.33f;
    info.sliceGrid = 100.0f;
    fillRow(t, 0, {1, 2, 3, 4});
    float told = 0.0f;
    QxTableXY::YChangeListener listener{
        [](void* context, float rows) { *static_cast<float*>(context) = rows; }, &told};
    t.yChangeListener = &listener;
    t.setSizeY(3);
    EXPECT_EQ(told, 3.0f);
    EXPECT_EQ(row(t, 0), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(row(t, 2), std::vector<float>(4, 0.0f)) << "new rows take their own default value 0";
    EXPECT_EQ(t.rows[2]->maxValue, 7.0f);
    EXPECT_EQ(t.rows[2]->flags.load(), t.flags.load());
    // Shrinking below the current row 2 sends the current row back to 0, and the listener hears
    // the new count 1.
    t.setPosY(2ul);
    t.setSizeY(1);
    EXPECT_EQ(t.currentRow, 0u);
    EXPECT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(told, 1.0f);
    // A request for zero rows is ignored, and rowCount stays 1.
    t.setSizeY(0);
    EXPECT_EQ(t.rowCount, 1u);

    t.setSizeY(2);
    // With 120 BPM and a slice grid of 100, setBeats changes the table's step count, and each row
    // must be resized with it.
    info.setBPM(120.0);
    t.setBeats(1.0f, kQxTableCopyFresh);
    for (QxTable* r : t.rows) EXPECT_EQ(r->size, t.size);
    t.defaultize(); // the current row, by the table's own rule
    EXPECT_EQ(t.rows[0]->values[3], 3.0f);
}

TEST_F(TableXYTest, ReadModesForAnotherStepCount) {
    const auto words =
        record(1003, 10.0f, 0.0f, {{1, 3, 5, 7, 2, 2, 0, 8}, {4, 4, 4, 4, 4, 4, 4, 4}}, "Bass");
    struct Case {
        uint64_t mode;
        std::vector<float> row0;
    };
    // 8 stored steps go into a 4-step table. Mode 1 averages pairs: (1 + 3) / 2 = 2, (5 + 7) / 2 =
    // 6, (2 + 2) / 2 = 2, (0 + 8) / 2 = 4; mode 2 keeps the first 4; mode 0 takes the stored size
    // of 8.
    const Case cases[] = {
        {1, {2, 6, 2, 4}},
        {2, {1, 3, 5, 7}},
        {0, {1, 3, 5, 7, 2, 2, 0, 8}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh 2-row table, so no mode sees another's result.
        QxTableXY t(info, 4, 0, true);
        t.setSizeY(2);
        t.readMode = c.mode;
        WordChunk in(words);
        EXPECT_EQ(t.read(in.chunk, false), kQxReadOk);
        // The read takes exactly the record's words, name included.
        EXPECT_EQ(in.consumed(), words.size());
        EXPECT_EQ(row(t, 0), c.row0) << "mode " << c.mode;
        EXPECT_EQ(row(t, 1)[3], 4.0f);
        EXPECT_STREQ(t.getPresetNamePtr(), "Bass");
        EXPECT_EQ(t.maxValue, 10.0f);
        EXPECT_FALSE(t.isBusy());
    }
    // A shorter stored row spreads each value over a whole number of steps.
    QxTableXY wide(info, 8, 0, true);
    wide.readMode = 1;
    wide.values[0] = 0.0f;
    const auto shortWords = record(1003, 10.0f, 0.0f, {{1, 2, 3}}, "");
    WordChunk in(shortWords);
    EXPECT_EQ(wide.read(in.chunk, false), kQxReadOk);
    // 8 steps over 3 stored values give 2 whole steps each: 1, 1, 2, 2, 3, 3, and steps 6 and 7
    // keep 0.
    EXPECT_EQ(row(wide, 0), (std::vector<float>{1, 1, 2, 2, 3, 3, 0, 0}));
}

TEST_F(TableXYTest, OlderVersions) {
    QxTableXY t(info, 2, 0, true);
    t.setPresetName("Mine");
    // Version 1001 stores values as fractions of the range: with max 10 and min 0, 0.5 reads as 5
    // and 1.0 as 10.
    const auto relative = record(1001, 10.0f, 0.0f, {{0.5f, 1.0f}}, "Old");
    WordChunk in(relative);
    EXPECT_EQ(t.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(row(t, 0), (std::vector<float>{5.0f, 10.0f}));
    EXPECT_EQ(t.rows[0]->maxValue, 10.0f) << "regression: rows kept the range they were made with";
    EXPECT_FLOAT_EQ(t.getValueRelative(0ul), 0.5f);
    EXPECT_STREQ(t.getPresetNamePtr(), "Old");

    t.setPresetName("Mine");
    // This version-1000 record is written without a name; the read still takes all of it, resets
    // the name to "Default" and scales 0.2 to 2.
    const auto oldest = record(1000, 10.0f, 0.0f, {{0.1f, 0.2f}});
    WordChunk in2(oldest);
    EXPECT_EQ(t.read(in2.chunk, false), kQxReadOk);
    EXPECT_EQ(in2.consumed(), oldest.size());
    EXPECT_STREQ(t.getPresetNamePtr(), "Default");
    EXPECT_FLOAT_EQ(row(t, 0)[1], 2.0f);
}

TEST_F(TableXYTest, OneDimensionalRecordsReachTheCurrentRow) {
    QxTable plain(info, 3);
    plain.maxValue = 4.0f;
    plain.setValue(1ul, 2.0f);
    const std::vector<uint32_t> words = writeWords(plain);
    QxTableXY t(info, 3, 0, true);
    t.setSizeY(2);
    t.setPosY(1ul);
    WordChunk in(words);
    // The plain 3-step record lands only in the current row 1; row 0 keeps its zeros.
    EXPECT_EQ(t.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(row(t, 1), (std::vector<float>{0, 2, 0}));
    EXPECT_EQ(row(t, 0), (std::vector<float>{0, 0, 0}));

    // A record whose default value is 0.4 is consumed but not applied; the trailing word 5 must
    // stay unread.
    plain.defaultValue = 0.4f;
    std::vector<uint32_t> skipped = writeWords(plain);
    skipped.push_back(5);
    WordChunk passOver(skipped);
    t.maxValue = 1.0f;
    EXPECT_EQ(t.read(passOver.chunk, false), kQxReadOk);
    EXPECT_EQ(passOver.consumed(), skipped.size() - 1);
    EXPECT_EQ(t.maxValue, 1.0f) << "a record with default 0.4 is passed over";
}

TEST_F(TableXYTest, RecordRoundTripAndSkip) {
    QxTableXY t(info, 3, 0, true);
    t.maxValue = 5.0f;
    t.setSizeY(2);
    fillRow(t, 0, {1, 2, 3});
    fillRow(t, 1, {5, 4, 0});
    t.setPresetName("Lead");
    const std::vector<uint32_t> words = writeWords(t);
    QxTableXY back(info, 9, 0, true);
    WordChunk in(words);
    // The 9-step table takes the record's 3 steps and 2 rows.
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(back.rowCount, 2u);
    EXPECT_EQ(row(back, 1), (std::vector<float>{5, 4, 0}));
    EXPECT_STREQ(back.getPresetNamePtr(), "Lead");

    std::vector<uint32_t> more = words;
    more.push_back(1);
    WordChunk skipped(more);
    QxTableXY untouched(info, 2, 0, true);
    // With true as the second argument the record is passed over: exactly its words are consumed,
    // the appended 1 stays, and the table keeps its 2 steps.
    EXPECT_EQ(untouched.read(skipped.chunk, true), kQxReadOk);
    EXPECT_EQ(skipped.consumed(), words.size());
    EXPECT_EQ(untouched.size, 2u);
}

TEST_F(TableXYTest, RefusedRecordsChangeNothing) {
    const auto good = record(1003, 2.0f, 0.0f, {{1, 2}, {0, 1}}, "Pad");
    std::vector<std::pair<std::vector<uint32_t>, int>> cases;
    // Every cut from 0 words up to one word short of the full record must answer kQxReadMissing.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    // Indices follow record(): word 1 is the version, 4 the steps, 5 the rows, and 10 the name
    // length after 6 header words and 4 values.
    auto forged = good;
    forged[1] = 1004;
    cases.push_back({forged, kQxReadNewer});
    forged = good;
    forged[5] = 0xFFFFFFFFu;
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[4] = 0;
    forged[5] = 0x7FFFFFFFu;
    cases.push_back({forged, kQxReadForeign}); // rows of no steps beyond any sensible count
    forged = good;
    forged[4] = 0x7FFFFFFFu;
    forged[5] = 0;
    cases.push_back({forged, kQxReadForeign}); // steps of no rows: no data bounds them
    forged = good;
    forged[10] = 0x7FFFFFFFu; // the name's length
    cases.push_back({forged, kQxReadMissing});
    // Whatever the answer, the table must still have 3 steps, one row of 0.5, the name "Default"
    // and not be busy.
    for (auto& [words, answer] : cases) {
        QxTableXY t(info, 3, 0, true);
        fillRow(t, 0, {0.5f, 0.5f, 0.5f});
        WordChunk in(words);
        const int got = t.read(in.chunk, false);
        EXPECT_EQ(got, answer) << words.size();
        EXPECT_EQ(t.size, 3u);
        EXPECT_EQ(t.rowCount, 1u);
        EXPECT_EQ(row(t, 0), (std::vector<float>{0.5f, 0.5f, 0.5f}));
        EXPECT_STREQ(t.getPresetNamePtr(), "Default");
        EXPECT_FALSE(t.isBusy());
    }
}

TEST_F(TableXYTest, RangedPasteRepeatsTheSource) {
    QxTableXY source(info, 8, 0, true), target(info, 8, 0, true);
    source.maxValue = target.maxValue = 10.0f;
    source.copyType = target.copyType = 7;
    fillRow(source, 0, {0, 1, 2, 3, 4, 5, 6, 7});
    // copy(2, 4) takes steps 2 and 3, values 2 and 3, and paste(0, 8) repeats them over steps 0 to
    // 7.
    source.copy(2, 4);
    target.paste(0, 8);
    EXPECT_EQ(row(target, 0), (std::vector<float>{2, 3, 2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(target.rows[0]->values[8], 2.0f) << "the guard follows step 0";
    target.paste(6, 6); // equal ends: the whole row
    EXPECT_EQ(row(target, 0)[7], 3.0f);

    // loose keeps the copyType of -1 it was built with.
    QxTableXY loose(info, 8, 0, true);
    loose.setSizeY(2);
    fillRow(loose, 0, {9, 9, 9, 9, 9, 9, 9, 9});
    loose.copy(0, 0); // no clipboard: the row is remembered
    loose.setPosY(1ul);
    loose.paste(0, 0);
    EXPECT_EQ(row(loose, 1), std::vector<float>(8, 9.0f));
}

TEST_F(TableXYTest, DimensionalPasteFillsAGroupOfRows) {
    QxTableXY source(info, 2, 0, true), target(info, 2, 0, true);
    source.maxValue = target.maxValue = 20.0f;
    source.setSizeY(8);
    target.setSizeY(8);
    source.dimensionalCopyType = target.dimensionalCopyType = 1;
    for (unsigned long r = 0; r < 8; ++r)
        fillRow(source, r, {static_cast<float>(r), static_cast<float>(r) + 10});
    source.setPosY(2ul);
    source.doDimensionalCopy(0, 0);
    ASSERT_EQ(s_tableDimensionalCopyHelper.clones.size(), 1u);
    // The target's current row 6 in groups of 4 gives rows 4 to 7; the clone's current row 2 in
    // groups of 1 starts at row 2, so target row r gets source row r - 2, that is {r - 2, r + 8},
    // and rows 0 to 3 stay 0.
    target.rowGroup = 4;
    target.setPosY(6ul);
    auto* clone = static_cast<QxTableXY*>(s_tableDimensionalCopyHelper.clones[0]);
    clone->rowGroup = 1;
    clone->currentRow = 2;
    target.doDimensionalPaste(0, 0);
    for (unsigned long r = 0; r < 4; ++r) EXPECT_EQ(row(target, r), (std::vector<float>{0, 0})) << r;
    for (unsigned long r = 4; r < 8; ++r)
        EXPECT_EQ(row(target, r), (std::vector<float>{static_cast<float>(r - 2), static_cast<float>(r + 8)}))
            << r;
}

TEST_F(TableXYTest, CloneRoundsTheCurrentRowToItsGroup) {
    QxTableXY t(info, 2, 4, true);
    t.setSizeY(4);
    t.rowGroup = 2;
    t.setPosY(3ul);
    t.copyType = 8;
    fillRow(t, 3, {0.5f, 0.25f});
    // The clone is owned here and deleted by the unique_ptr.
    std::unique_ptr<QxInitInterface> raw(t.createClone());
    auto* clone = dynamic_cast<QxTableXY*>(raw.get());
    ASSERT_NE(clone, nullptr);
    // Current row 3 with groups of 2 is rounded down to 2.
    EXPECT_EQ(clone->currentRow, 2u);
    EXPECT_EQ(row(*clone, 3), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(clone->initLayer, 4u);
    EXPECT_EQ(clone->copyType, 8);
    EXPECT_TRUE(clone->notRegistered);
}

TEST_F(TableXYTest, DimensionalEditsWorkOnTheCurrentRow) {
    QxTableXY t(info, 4, 0, true);
    t.maxValue = 10.0f;
    t.setSizeY(2);
    t.setPosY(1ul);
    fillRow(t, 1, {1, 2, 3, 4});
    t.doDimensionalLeftShift(0, 0);
    // The left shift rotates: step 0's value 1 moves to the end.
    EXPECT_EQ(row(t, 1), (std::vector<float>{2, 3, 4, 1}));
    t.doDimensionalRightShift(0, 0);
    EXPECT_EQ(row(t, 1), (std::vector<float>{1, 2, 3, 4}));
    QxLIB::setRandState(5);
    // Randomize is seeded through setRandState(5) and touches only the current row 1.
    t.doDimensionalRandomize();
    EXPECT_EQ(row(t, 0), std::vector<float>(4, 0.0f));
    EXPECT_NE(row(t, 1), (std::vector<float>{1, 2, 3, 4}));
    t.doDimensionalMutate();
    t.doFullInit();
    EXPECT_EQ(row(t, 1), std::vector<float>(4, 0.0f));
    t.setIntegerMode(true);
    // Integer mode reaches row 0 as well, not just the current row.
    EXPECT_TRUE(t.rows[0]->hasFlag(QxTable::kIntegerMode));

    float out[4];
    fillRow(t, 1, {1, 2, 3, 4});
    // getYData, setPushValues and getYDataRaw all work on the current row 1.
    t.getYData(out);
    EXPECT_EQ(out[3], 4.0f);
    const float in[4] = {4, 3, 2, 1};
    t.setPushValues(in);
    EXPECT_EQ(row(t, 1), (std::vector<float>{4, 3, 2, 1}));
    EXPECT_EQ(t.getYDataRaw(), t.rows[1]->values);
}

} // namespace
