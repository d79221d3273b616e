/*
 * Exercises QxBtnLine and QxListLine, two kinds of step line, through one fixture: value stepping,
 * randomizing, mutating, shifting, clipboard copy and paste, cloning, chunk records and storage.
 * Each test sizes a line with init(steps, lines) on the fixture's info and reads it back through
 * values(). Copies land as clones in four static copy helpers, which TearDown deletes and empties
 * after every test so that no clone reaches the next one. Chunk tests turn a line into words with
 * writeWords and read them back through a WordChunk, checking both the result code and how many
 * words were consumed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxBtnLine.h"
#include "QxChunkRead.h"
#include "QxLIB.h"
#include "QxListLine.h"

using qxtest::fw;
using qxtest::WordChunk;
using qxtest::writeWords;

namespace {

// Adds the SysInfoFixture's info to a gtest fixture, with helpers that read, write and step the
// line that current() returns.
class LineTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    // Clones made by copy() outlive the lines that made them, because the helpers are static;
    // deleting and clearing them here lets each test's clones.size() and empty() checks start from
    // empty clipboards.
    void TearDown() override {
        for (QxCopyHelper* board : {&s_btnlinetableCopyHelper, &s_btnlineDimensionalCopyHelper,
                                    &s_listlinetableCopyHelper, &s_listlineDimensionalCopyHelper}) {
            for (QxInitInterface* clone : board->clones) delete clone;
            board->clones.clear();
        }
    }
    // A line with no storage, such as one after deInit, gives an empty vector; otherwise the
    // result is a copy of numSteps values.
    static std::vector<float> values(const QxLineBase& l) {
        const float* v = l.current();
        return v ? std::vector<float>(v, v + l.numSteps) : std::vector<float>{};
    }
    // Overwrites the start of the current line; v must not hold more than numSteps values.
    static void set(QxLineBase& l, std::vector<float> v) { std::copy(v.begin(), v.end(), l.current()); }
    // The states one value runs through under repeated steps.
    static std::vector<float> cycle(QxLineBase& l, bool up, int count) {
        std::vector<float> seen;
        // Starting step 0 at zero makes every expected sequence start from a known value.
        l.current()[0] = 0.0f;
        for (int i = 0; i < count; ++i) {
            up ? l.incValue(0) : l.deIncValue(0);
            seen.push_back(l.current()[0]);
        }
        return seen;
    }
};

// With maxValue still at its initial value a button toggles 1, 0. At maxValue 3 it counts up to 3
// and wraps to 0, and stepping down from 0 wraps to 3. A list line at maxValue 3 wraps after 2,
// one below its maximum, so stepping down from 0 gives 2.
TEST_F(LineTest, ValueSteppingOfBothKinds) {
    QxBtnLine button(&info);
    button.init(4, 1);
    EXPECT_EQ(cycle(button, true, 2), (std::vector<float>{1, 0}));
    button.maxValue = 3.0f;
    EXPECT_EQ(cycle(button, true, 4), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(cycle(button, false, 2), (std::vector<float>{3, 2}));
    QxListLine list(&info);
    list.init(4, 1);
    list.maxValue = 3.0f;
    EXPECT_EQ(cycle(list, true, 3), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(cycle(list, false, 3), (std::vector<float>{2, 1, 0}));
    set(list, {0, 1, 2, 0});
    list.upShift(1, 3);
    list.downShift(3, 99);
    list.upShift(3, 2);
    // The expectation fixes the combined result of the three shifts, including one range that runs
    // past the end.
    EXPECT_EQ(values(list), (std::vector<float>{0, 0, 1, 1}));
    list.currentLine = 4; // outside: nothing
    list.incValue(0);
    list.currentLine = 0;
    EXPECT_EQ(values(list)[0], 0.0f);
}

TEST_F(LineTest, RandomizeRules) {
    // Seeding the shared generator makes every draw below repeatable.
    QxLIB::setRandState(2024);
    QxListLine list(&info);
    list.init(400, 1);
    list.maxValue = 5.0f;
    // A negative chance means no step takes the default; at maxValue 5 the list draws only 1 to 3.
    list.defaultChance = -1.0f;
    list.randomize();
    for (float v : values(list)) {
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 3.0f) << "never the first nor the last choice";
    }
    list.defaultValue = 7.0f;
    list.defaultChance = 0.3f;
    list.randomize();
    const auto v = values(list);
    const auto defaults = std::count(v.begin(), v.end(), 7.0f);
    // 0.3 of 400 is 120 default steps; the tolerance of 0.08 accepts 88 to 152.
    EXPECT_NEAR(static_cast<double>(defaults) / 400.0, 0.3, 0.08);

    QxBtnLine button(&info);
    button.init(64, 1);
    button.maxValue = 2.0f;
    button.defaultChance = 0.0f;
    button.randomize();
    for (float b : values(button)) EXPECT_TRUE(b == 0.0f || b == 1.0f || b == 2.0f);
    button.defaultChance = 1.0f;
    // At chance 1 every one of the 64 button steps takes the default, which comes out as 0 here.
    button.randomize();
    EXPECT_EQ(values(button), std::vector<float>(64, 0.0f));
}

TEST_F(LineTest, MutateAndDefaults) {
    QxBtnLine button(&info);
    button.init(6, 1);
    button.maxValue = 4.0f;
    set(button, {0, 1, 0, 3, 0, 2});
    // Zero steps stay zero under mutate, and the non-zero step 1 stays above zero.
    button.mutate();
    const auto v = values(button);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[4], 0.0f);
    EXPECT_GT(v[1], 0.0f);
    button.defaultValue = 0.25f;
    button.alternate = true;
    // With alternate set, even steps get 0.75 and odd steps get the defaultValue 0.25.
    button.defaultize();
    EXPECT_EQ(values(button), (std::vector<float>{0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f}));
    button.doFullInit();
    EXPECT_EQ(values(button)[0], 0.75f);
}

TEST_F(LineTest, ShiftsDifferAtTheWholeLine) {
    QxListLine list(&info);
    QxBtnLine button(&info);
    list.init(8, 1);
    button.init(8, 1);
    const std::vector<float> start = {1, 2, 3, 4, 5, 6, 7, 8};
    set(list, start);
    set(button, start);
    // On the whole line the two kinds differ: the list rotates only its first seven steps and
    // leaves 8 last, while the button rotates all eight.
    list.leftShift(0, 0);
    button.leftShift(0, 0);
    EXPECT_EQ(values(list), (std::vector<float>{2, 3, 4, 5, 6, 7, 1, 8}));
    EXPECT_EQ(values(button), (std::vector<float>{2, 3, 4, 5, 6, 7, 8, 1}));
    set(list, start);
    // rightShift(0, 0) on the list moves all eight steps, unlike the list's leftShift above.
    list.rightShift(0, 0);
    EXPECT_EQ(values(list), (std::vector<float>{8, 1, 2, 3, 4, 5, 6, 7}));
    set(list, start);
    // Together the three partial shifts must give back start, which fixes how each range is
    // bounded.
    list.rightShift(2, 3);
    list.leftShift(5, 6);
    list.leftShift(0, 20);
    EXPECT_EQ(values(list), start);
}

TEST_F(LineTest, PasteRepeatsOrCutsTheSource) {
    QxBtnLine source(&info), target(&info);
    source.init(4, 1);
    target.init(16, 1);
    source.copyType = target.copyType = 2;
    set(source, {1, 2, 3, 4});
    // The copy goes into the button table helper under copyType 2, and a paste reads it from
    // there.
    source.copy(0, 4);
    // A 4-step clip pasted over all 16 steps repeats four times.
    target.paste(0, 0);
    std::vector<float> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {1, 2, 3, 4});
    EXPECT_EQ(values(target), expected);
    set(target, std::vector<float>(16, 0.0f));
    // paste(2, 5) fills steps 2 to 4 from the clip's start, so step 4 gets 3 and step 5 keeps its
    // 0.
    target.paste(2, 5);
    EXPECT_EQ(values(target)[2], 1.0f);
    EXPECT_EQ(values(target)[4], 3.0f);
    EXPECT_EQ(values(target)[5], 0.0f);

    target.copyType = 3;
    // The helper has no clone of copyType 3, so this paste changes nothing.
    target.paste(0, 0);
    EXPECT_EQ(values(target)[0], 0.0f) << "no clone of that type";

    source.copyType = -1;
    set(source, {9, 9, 9, 9});
    // A copy with copyType -1 adds no clone; the helper still holds only the earlier {1, 2, 3, 4}
    // clip.
    source.copy(0, 4);
    ASSERT_EQ(s_btnlinetableCopyHelper.clones.size(), 1u);
    target.copyType = 2;
    // Step 0 gets 1, from the clip of type 2, not 9.
    target.paste(0, 1);
    EXPECT_EQ(values(target)[0], 1.0f) << "a line outside the clipboard leaves it alone";

    // A list line of the same type id is another kind of data: its paste ignores a button clone.
    QxListLine list(&info);
    list.init(4, 1);
    list.copyType = 2;
    // The list paste finds no list clone of type 2, so all four steps keep their initial 0.
    list.paste(0, 0);
    EXPECT_EQ(values(list), std::vector<float>(4, 0.0f));
    EXPECT_TRUE(s_listlinetableCopyHelper.clones.empty());
}

TEST_F(LineTest, DimensionalClipboardIsSeparate) {
    QxListLine a(&info), b(&info);
    a.init(3, 1);
    b.init(3, 1);
    a.dimensionalCopyType = b.dimensionalCopyType = 1;
    set(a, {2, 1, 0});
    // A dimensional copy goes through its own helper: b gets a's values, and the list table helper
    // stays empty.
    a.doDimensionalCopy(0, 0);
    b.doDimensionalPaste(0, 0);
    EXPECT_EQ(values(b), (std::vector<float>{2, 1, 0}));
    EXPECT_TRUE(s_listlinetableCopyHelper.clones.empty());
}

TEST_F(LineTest, CloneTakesValuesAndIds) {
    QxListLine l(&info);
    l.init(3, 2);
    l.currentLine = 1;
    l.maxValue = 6.0f;
    l.dataLine = 1;
    l.copyType = 4;
    set(l, {5, 4, 3});
    // createClone hands back a raw pointer; the unique_ptr frees it when the test ends.
    std::unique_ptr<QxInitInterface> raw(l.createClone());
    auto* c = dynamic_cast<QxListLine*>(raw.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(values(*c), (std::vector<float>{5, 4, 3}));
    // The clone takes the values and copyType but not maxValue or dataLine, which fall back to 1
    // and 0.
    EXPECT_EQ(c->maxValue, 1.0f);
    EXPECT_EQ(c->dataLine, 0u);
    EXPECT_EQ(c->copyType, 4);
    EXPECT_TRUE(c->notRegistered);
    float out[3] = {};
    // getYData copies the same current values out, so out[0] gets 5.
    l.getYData(out);
    EXPECT_EQ(out[0], 5.0f);
}

TEST_F(LineTest, ChunkRecordIntoFixedAndFreeLines) {
    QxBtnLine button(&info);
    button.init(16, 2);
    button.maxValue = 3.0f;
    for (unsigned long s = 0; s < 16; ++s) button.line(0)[s] = static_cast<float>(s % 4);
    button.line(1)[0] = 2.0f;
    const std::vector<uint32_t> words = writeWords(button);
    // Six header words, then 16 steps times 2 lines of values; word 2 holds the line count and
    // word 3 the step count.
    ASSERT_EQ(words.size(), 6u + 32);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 7),
              (std::vector<uint32_t>{91851533u, 1, 2, 16, 0, 3, fw(0.0f)}));

    QxBtnLine free(&info);
    WordChunk in(words);
    // A line that is not fixedSize takes its line count, step count and maximum from the record.
    EXPECT_EQ(free.read(in.chunk, false), kQxReadOk);
    EXPECT_EQ(free.numLines, 2u);
    EXPECT_EQ(free.maxValue, 3.0f);
    EXPECT_EQ(free.line(1)[0], 2.0f);

    // The largest maximum a record can bring writes back as itself.
    std::vector<uint32_t> largest = words;
    // Word 5 holds the maximum, here 3 in the original record.
    largest[5] = 0x7FFFFFFFu;
    WordChunk largestIn(largest);
    ASSERT_EQ(free.read(largestIn.chunk, false), kQxReadOk);
    EXPECT_EQ(writeWords(free)[5], 0x7FFFFFFFu);

    QxBtnLine fixed(&info);
    fixed.init(8, 1);
    fixed.fixedSize = true;
    fixed.maxValue = 1.0f;
    std::vector<uint32_t> more = words;
    more.push_back(77);
    WordChunk fixedIn(more);
    EXPECT_EQ(fixed.read(fixedIn.chunk, false), kQxReadOk);
    EXPECT_EQ(fixedIn.consumed(), words.size()) << "the whole body is consumed";
    EXPECT_EQ(values(fixed), (std::vector<float>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(fixed.maxValue, 1.0f);

    QxListLine list(&info);
    list.maxValue = 9.0f;
    WordChunk listIn(words);
    // A list line reads the same record but keeps maxValue 9.
    EXPECT_EQ(list.read(listIn.chunk, false), kQxReadOk);
    EXPECT_EQ(list.maxValue, 9.0f) << "a list line keeps its maximum";

    WordChunk skipped(more);
    QxBtnLine untouched(&info);
    // With skip set, the whole record is consumed and the line stays unsized.
    EXPECT_EQ(untouched.read(skipped.chunk, true), kQxReadOk);
    EXPECT_EQ(skipped.consumed(), words.size());
    EXPECT_EQ(untouched.numSteps, 0u);

    QxBtnLine empty(&info);
    // A line with no storage writes only the 6 header words.
    EXPECT_EQ(writeWords(empty).size(), 6u);
}

TEST_F(LineTest, RefusedRecordsChangeNothing) {
    QxBtnLine source(&info);
    source.init(3, 1);
    const std::vector<uint32_t> good = writeWords(source);
    // Each case pairs a record with the result read must give.
    std::vector<std::pair<std::vector<uint32_t>, int>> cases;
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    auto forged = good;
    forged[0] = 918221533u; // a glide table
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[1] = 3;
    cases.push_back({forged, kQxReadNewer});
    forged = good;
    forged[3] = 0xFFFFFFF0u;
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    // Counts this large are in range, but the words after them are too few, so the data is
    // missing.
    forged[2] = forged[3] = 0x7FFFFFFFu;
    cases.push_back({forged, kQxReadMissing});
    // Lines of no steps, and steps of no lines: no data bounds them.
    forged = good;
    forged[2] = 0x7FFFFFFFu;
    forged[3] = 0;
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[2] = 0;
    forged[3] = 0x7FFFFFFFu;
    cases.push_back({forged, kQxReadForeign});
    for (auto& [words, answer] : cases) {
        QxBtnLine l(&info);
        l.init(5, 1);
        l.maxValue = 2.0f;
        l.current()[4] = 2.0f;
        WordChunk in(words);
        // Whatever the refusal, the line keeps its 5 steps, its step 4 value and its maximum.
        EXPECT_EQ(l.read(in.chunk, false), answer) << words.size();
        EXPECT_EQ(l.numSteps, 5u);
        EXPECT_EQ(l.current()[4], 2.0f);
        EXPECT_EQ(l.maxValue, 2.0f);
    }
}

TEST_F(LineTest, StorageAndRegistration) {
    {
        QxListLine l(&info);
        // Registering the line ties it to info; leaving the block must remove it again.
        info.addInitModule(&l);
        l.defaultValue = 2.0f;
        l.init(4, 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(l.line(1)) % 16, 0u);
        // Fresh storage is filled with defaultValue.
        EXPECT_EQ(values(l), std::vector<float>(4, 2.0f));
        l.current()[0] = 1.0f;
        l.init(4, 2);
        EXPECT_EQ(values(l)[0], 1.0f) << "the same size keeps the values";
        // deInit frees the storage, so current() is null, but numSteps stays 4; the next init
        // refills from defaultValue.
        l.deInit();
        EXPECT_EQ(l.current(), nullptr);
        EXPECT_EQ(l.numSteps, 4u);
        l.init(4, 2);
        EXPECT_EQ(values(l)[0], 2.0f);
        EXPECT_EQ(l.classNumber, 9);
    }
    EXPECT_TRUE(info.initModules.empty());
}

} // namespace
