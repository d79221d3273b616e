/*
 * Tests the poly and mono float data matrices: sizing through init, cell edits that wrap within
 * valueRange, random fill, column rotation, copy and paste through the two data-matrix clipboards,
 * cloning, and the word records written and read through chunks. init takes steps, rows, lines and
 * value range, and cell(line, step) points at the rows of one step. The fixture deletes and clears
 * the clones in both global clipboards after each test, so no test sees another's copies. Record
 * tests check the exact words and that refused or cut records leave a prepared matrix as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxCopyHelper.h"
#include "QxDataMatrix.h"
#include "QxLIB.h"

using qxtest::fw;
using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

class DataMatrixTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    void TearDown() override {
        for (QxCopyHelper* board : {&s_datamatrixCopyHelper, &s_datamatrixDimensionalCopyHelper}) {
            for (QxInitInterface* clone : board->clones) delete clone;
            board->clones.clear();
        }
    }
    // Row 0 of every column of the current line.
    static std::vector<float> row0(const QxDataMatrixPolyFloat& m) {
        std::vector<float> v;
        for (unsigned long s = 0; s < m.numSteps; ++s) v.push_back(m.getValue(s, 0));
        return v;
    }
    // Writes cells directly, which lets a test store a fractional value such as 2.7.
    static void setRow0(QxDataMatrixPolyFloat& m, std::vector<float> v) {
        for (unsigned long s = 0; s < v.size(); ++s) m.cell(m.currentLine, s)[0] = v[s];
    }
};

TEST_F(DataMatrixTest, InitKeepsValuesOnlyForTheSameSizes) {
    QxDataMatrixPolyFloat m(&info);
    m.defaultValue = 1.0f;
    // The sizes are 4 steps, 2 rows, 3 lines and range 3, so there are 4 × 3 = 12 cells, one per
    // step of each line.
    ASSERT_TRUE(m.init(4, 2, 3, 3));
    EXPECT_EQ(m.cells.size(), 12u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.cell(2, 3)) % 16, 0u);
    EXPECT_EQ(m.getValue(3, 1), 1.0f);
    m.setValue(1, 1, 2);
    // Re-init with the same sizes keeps the stored 2, while going from 4 to 5 steps refills the
    // cells with defaultValue 1.
    m.init(4, 2, 3, 3);
    EXPECT_EQ(m.getValue(1, 1), 2.0f);
    m.init(5, 2, 3, 3);
    EXPECT_EQ(m.getValue(1, 1), 1.0f);
    EXPECT_EQ(m.getValue(9, 0), 0.0f) << "outside the matrix";
    m.setValue(9, 0, 1);
    m.currentLine = 5;
    m.setValue(0, 0, 2);
    EXPECT_EQ(m.incValue(0, 0), 0);
}

TEST_F(DataMatrixTest, ValuesCycleAndSwap) {
    QxDataMatrixPolyFloat m(&info);
    m.init(4, 2, 1, 3);
    m.setValue(0, 0, 2);
    // Range 3 gives values 0..2: incrementing 2 wraps to 0, and decrementing 0 wraps back to 2.
    EXPECT_EQ(m.incValue(0, 0), 0);
    EXPECT_EQ(m.deIncValue(0, 0), 2);
    EXPECT_EQ(m.getValueAnimationState(0, 0), 2u);
    m.setValue(3, 1, 1);
    m.swapValues(0, 0, 3, 1);
    EXPECT_EQ(m.getValue(0, 0), 1.0f);
    EXPECT_EQ(m.getValue(3, 1), 2.0f);
    EXPECT_EQ(m.getValue(3, 0), 0.0f);
    EXPECT_EQ(m.getAlpha(), 128);
}

TEST_F(DataMatrixTest, RandomizeHonoursZeroChance) {
    // A fixed seed keeps the count below repeatable.
    QxLIB::setRandState(31337);
    QxDataMatrixPolyFloat m(&info);
    m.init(200, 2, 1, 2);
    m.randomize();
    int ones = 0;
    for (unsigned long s = 0; s < 200; ++s)
        for (unsigned long r = 0; r < 2; ++r) {
            const float v = m.getValue(s, r);
            EXPECT_TRUE(v == 0.0f || v == 1.0f);
            ones += v == 1.0f;
        }
    // There are 400 cells of 0 or 1 with range 2, so about half should be 1, hence 200 give or
    // take 50.
    EXPECT_NEAR(ones, 200, 50);
    m.zeroChance = 1.0f;
    m.randomize();
    // Only row 1 is checked once zeroChance is 1.
    for (unsigned long s = 0; s < 200; ++s) EXPECT_EQ(m.getValue(s, 1), 0.0f);
}

TEST_F(DataMatrixTest, ShiftsRotateColumnsAsWholeNumbers) {
    QxDataMatrixPolyFloat m(&info);
    m.init(4, 1, 1, 8);
    struct Case {
        bool left;
        unsigned long start, end;
        std::vector<float> expected;
    };
    // Start and end 0 rotate the whole line. End is exclusive, so 1..3 rotates only columns 1 and
    // 2, 2..3 covers one column and moves nothing, and end 9 past the 4 columns leaves the row as
    // it is.
    const Case cases[] = {
        {true, 0, 0, {2, 3, 4, 1}}, {false, 0, 0, {4, 1, 2, 3}}, {true, 1, 3, {1, 3, 2, 4}},
        {true, 2, 3, {1, 2, 3, 4}}, {true, 3, 9, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        setRow0(m, {1, 2, 3, 4});
        c.left ? m.leftShift(c.start, c.end) : m.rightShift(c.start, c.end);
        EXPECT_EQ(row0(m), c.expected) << c.left << " " << c.start << " " << c.end;
    }
    setRow0(m, {2.7f, 1, 1, 1});
    m.rightShift(0, 0);
    EXPECT_EQ(row0(m), (std::vector<float>{1, 2, 1, 1})) << "2.7 becomes 2 when shifted";
}

TEST_F(DataMatrixTest, DimensionalPasteRepeatsTheCopiedColumns) {
    QxDataMatrixPolyFloat source(&info), target(&info);
    for (QxDataMatrixPolyFloat* m : {&source, &target}) {
        m->init(8, 2, 1, 8);
        m->dimensionalCopyType = 3;
    }
    for (unsigned long s = 0; s < 8; ++s) {
        source.setValue(s, 0, static_cast<int>(s));
        source.setValue(s, 1, static_cast<int>(7 - s));
    }
    // Copies columns 2 and 3 into the dimensional clipboard under id 3.
    source.doDimensionalCopy(2, 4);
    // Start and end 0 paste over the whole line, repeating the two copied columns.
    target.doDimensionalPaste(0, 0);
    EXPECT_EQ(row0(target), (std::vector<float>{2, 3, 2, 3, 2, 3, 2, 3}));
    // Column 1 takes source column 3, whose row 1 holds 7 - 3 = 4, so every row of a column is
    // pasted.
    EXPECT_EQ(target.getValue(1, 1), 4.0f);
    EXPECT_TRUE(s_datamatrixCopyHelper.clones.empty()) << "the plain clipboard stays alone";
}

TEST_F(DataMatrixTest, PlainWholePasteLeavesTheLastColumn) {
    QxDataMatrixPolyFloat source(&info), target(&info);
    for (QxDataMatrixPolyFloat* m : {&source, &target}) {
        m->init(6, 1, 1, 9);
        m->copyType = 1;
    }
    setRow0(source, {1, 2, 3, 4, 5, 6});
    setRow0(target, {0, 0, 0, 0, 0, 8});
    // The clone is filed under copyType 1, and paste finds it only while the target's copyType is
    // 1 as well.
    source.copy(0, 0);
    target.paste(0, 0);
    // Destination 0..4 from source 0..3, wrapping.
    EXPECT_EQ(row0(target), (std::vector<float>{1, 2, 3, 4, 1, 8}));
    target.copyType = 2;
    setRow0(target, {0, 0, 0, 0, 0, 0});
    target.paste(0, 0);
    EXPECT_EQ(row0(target), std::vector<float>(6, 0.0f)) << "no clone of that type";
}

// A clone of a larger matrix with the same type id must not be read beyond its own cells.
TEST_F(DataMatrixTest, PasteFromAMatrixOfOtherSizesStaysInside) {
    QxDataMatrixPolyFloat small(&info), big(&info);
    small.init(2, 1, 1, 4);
    big.init(8, 3, 2, 4);
    // The same id sits on a 2-step, 1-row, 1-line matrix and on an 8-step, 3-row, 2-line one, so
    // the 2 copied columns repeat four times over the 8 steps.
    small.dimensionalCopyType = big.dimensionalCopyType = 9;
    setRow0(small, {1, 2});
    small.doDimensionalCopy(0, 0);
    big.doDimensionalPaste(0, 0);
    EXPECT_EQ(row0(big), (std::vector<float>{1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST_F(DataMatrixTest, CloneCopiesEveryLine) {
    QxDataMatrixPolyFloat m(&info);
    m.editMode = 0;
    m.zeroChance = 0.5f;
    m.init(3, 2, 2, 4);
    m.currentLine = 1;
    m.setValue(2, 1, 3);
    m.copyType = 5;
    m.setInitLayer(2);
    std::unique_ptr<QxInitInterface> raw(m.createClone());
    auto* clone = dynamic_cast<QxDataMatrixPolyFloat*>(raw.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getValue(2, 1), 3.0f);
    EXPECT_EQ(clone->valueRange, 4u);
    // editMode and zeroChance are not carried over: the clone reports 2 and 0 where the source has
    // 0 and 0.5. Values, valueRange, copyType and initLayer do come across.
    EXPECT_EQ(clone->editMode, 2u);
    EXPECT_EQ(clone->zeroChance, 0.0f);
    EXPECT_EQ(clone->copyType, 5);
    EXPECT_EQ(clone->initLayer, 2u);
    EXPECT_TRUE(clone->notRegistered);
}

TEST_F(DataMatrixTest, PolyRecordRoundTrip) {
    QxDataMatrixPolyFloat m(&info);
    m.init(2, 2, 2, 5);
    m.currentLine = 1;
    m.setValue(1, 0, 4);
    const std::vector<uint32_t> words = writeWords(m);
    EXPECT_EQ(words, (std::vector<uint32_t>{81991533u, 1, 2, 2, 2, 5, 0, 0, 0, 0, 0, 0, fw(4.0f), 0}));
    QxDataMatrixPolyFloat back(&info);
    WordChunk in(words);
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    back.currentLine = 1;
    EXPECT_EQ(back.getValue(1, 0), 4.0f);
    EXPECT_EQ(back.valueRange, 5u);

    WordChunk skipped(words);
    QxDataMatrixPolyFloat untouched(&info);
    // With the skip flag the reader consumes the whole record but builds no cells.
    EXPECT_EQ(untouched.read(skipped.chunk, true), kQxReadOk);
    EXPECT_EQ(skipped.consumed(), words.size());
    EXPECT_FALSE(untouched.hasCells());
}

TEST_F(DataMatrixTest, RefusedRecordsChangeNothing) {
    QxDataMatrixPolyFloat m(&info);
    m.init(2, 1, 1, 2);
    const std::vector<uint32_t> good = writeWords(m);
    std::vector<std::pair<std::vector<uint32_t>, int>> cases;
    // Every proper prefix of the good record reads as missing.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    auto forged = good;
    forged[0] = 81991464u; // a mono record
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[1] = 7;
    cases.push_back({forged, kQxReadNewer});
    forged = good;
    forged[2] = forged[3] = forged[4] = 0x7FFFFFFFu;
    cases.push_back({forged, kQxReadMissing});
    forged = good;
    forged[3] = 0x80000000u;
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[2] = forged[4] = 0x10000u;
    forged[3] = 0; // cells of no rows: no data bounds their number
    cases.push_back({forged, kQxReadForeign});
    // Each refused record must leave the 3-step matrix with its 3 at step 2.
    for (auto& [words, answer] : cases) {
        QxDataMatrixPolyFloat t(&info);
        t.init(3, 1, 1, 4);
        t.setValue(2, 0, 3);
        WordChunk in(words);
        EXPECT_EQ(t.read(in.chunk, false), answer) << words.size();
        EXPECT_EQ(t.numSteps, 3u);
        EXPECT_EQ(t.getValue(2, 0), 3.0f);
    }
}

TEST_F(DataMatrixTest, MonoMatrixCountsRepeatedClicks) {
    QxDataMatrixMonoFloat m(&info);
    m.init(4, 3, 1, 3);
    EXPECT_EQ(m.incValue(0, 2), 0) << "another row moves the choice";
    EXPECT_EQ(m.values[0], 2.0f);
    // Repeat clicks on the row already chosen return a count instead of moving the choice.
    EXPECT_EQ(m.incValue(0, 2), 1);
    EXPECT_EQ(m.incValue(0, 2), 2);
    EXPECT_EQ(m.incValue(0, 2), 1) << "the counter wraps back to 1 at the range";
    m.setValue(1, 99, 1);
    EXPECT_EQ(m.values[1], 1.0f);
    EXPECT_EQ(m.deIncValue(0, 0), 0);
    EXPECT_EQ(m.createClone(), nullptr);
    EXPECT_EQ(m.incValue(50, 0), 0);
}

TEST_F(DataMatrixTest, MonoRecordCarriesSizesOnly) {
    QxDataMatrixMonoFloat m(&info);
    m.init(5, 2, 3, 4);
    m.values[0] = 1.0f;
    const std::vector<uint32_t> words = writeWords(m);
    // The mono record holds only the sizes and not the step values, so reading it gives 5 steps ×
    // 3 lines = 15 zeros.
    EXPECT_EQ(words, (std::vector<uint32_t>{81991464u, 1, 5, 2, 3, 4}));
    QxDataMatrixMonoFloat back(&info);
    WordChunk in(words);
    EXPECT_EQ(back.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(back.numSteps, 5u);
    EXPECT_EQ(back.numLines, 3u);
    EXPECT_EQ(back.valueRange, 4u);
    EXPECT_EQ(back.values, std::vector<float>(15, 0.0f));

    // Steps and lines of 0x7FFFFFFF are refused, leaving the sizes read just before.
    WordChunk huge({81991464u, 1, 0x7FFFFFFFu, 1, 0x7FFFFFFFu, 2});
    EXPECT_EQ(back.read(huge.chunk, false), kQxReadForeign);
    EXPECT_EQ(back.numSteps, 5u);
}

TEST_F(DataMatrixTest, RegisteredMatricesLeaveTheInitList) {
    {
        QxDataMatrixPolyFloat poly(&info);
        QxDataMatrixMonoFloat mono(&info);
        info.addInitModule(&poly);
        info.addInitModule(&mono);
    }
    // Each matrix leaves info's init list when destroyed, so the list is empty after the scope
    // ends.
    EXPECT_TRUE(info.initModules.empty());
}

} // namespace
