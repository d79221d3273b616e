/*
 * Checks QxMidiPrgList, a list of 128 slots that each hold a preset file's words and a name taken
 * from the file name, and the word format it saves and loads. Expected files are built with the
 * Words helper and compared word for word, and slots are compared through programWords. Reads are
 * all-or-nothing: a damaged list leaves the slots and listName unchanged. Writing or reading
 * through a path renames the list after the file, while reading from a chunk keeps the name.
 */
#include "QxChunk.h"
#include "QxMidiPrgList.h"
#include "preset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using presets_test::bytesOf;
using presets_test::readWordsOf;
using presets_test::Words;
namespace fs = std::filesystem;

namespace {

// Copies the words that programWordCount reports for slot n; a slot without a buffer gives an
// empty vector, which is how free slots compare.
std::vector<uint32_t> programWords(const QxMidiPrgList& list, int n) {
    const QxChunk& program = list.slots[n].program;
    const uint32_t count = QxMidiPrgList::programWordCount(program);
    return program.getBuffer() ? std::vector<uint32_t>(program.getBuffer(), program.getBuffer() + count)
                               : std::vector<uint32_t>{};
}

class MidiPrgList : public presets_test::PresetFolderTest {
protected:
    // A small preset file whose body words tell it apart.
    std::string presetFile(const std::string& name, uint32_t mark) {
        const std::string path = preset(name);
        writeWords(name, file(mark));
        return path;
    }
    static std::vector<uint32_t> file(uint32_t mark) {
        return Words().u(mark).u(mark + 1).file(kQxMagicPlain);
    }
    // A memory chunk over the given words, its cursor at word 0.
    static QxChunk& over(std::vector<uint32_t>& words, std::unique_ptr<QxChunk>& holder) {
        holder = std::make_unique<QxChunk>(words.data(), words.size() * 4);
        return *holder;
    }
};

} // namespace

// Layout: format word and list name, then one record per slot. A used slot is 1, its name, its
// word count and its words; a free slot is a single 0.
TEST_F(MidiPrgList, WritesOneRecordPerSlotAfterTheName) {
    QxMidiPrgList list;
    list.listName = "Live Set";
    list.addChunk(presetFile("Bank/first.qxt2", 100).c_str(), 0);
    list.addChunk(presetFile("Bank/last one.qxt2", 200).c_str(), 127);
    ASSERT_TRUE(list.hasPrg(0));
    EXPECT_EQ(list.slots[0].name, "first");
    EXPECT_EQ(list.slots[127].name, "last one");

    const std::string path = dir.path("set.qxmp");
    ASSERT_TRUE(list.write(path.c_str()));
    // A successful write renames the list after the written file.
    EXPECT_EQ(list.listName, "set.qxmp");

    Words want;
    want.i(kQxMidiPrgListFormat).s("Live Set", true);
    want.i(1).s("first", true).i(7).append(file(100));
    for (int n = 1; n < 127; ++n) want.i(0);
    want.i(1).s("last one", true).i(7).append(file(200));
    EXPECT_EQ(readWordsOf(path), want.file(kQxMagicPlain));

    // Read back: the same slots, named after the file.
    QxMidiPrgList back;
    back.listName = "other";
    // read returns 1 on success and replaces the list name with the file's name, not the name
    // stored inside.
    ASSERT_EQ(back.read(path.c_str()), 1);
    EXPECT_EQ(back.listName, "set.qxmp");
    for (int n = 0; n < kQxMidiPrgSlots; ++n) {
        EXPECT_EQ(back.hasPrg(n), list.hasPrg(n)) << n;
        EXPECT_EQ(back.slots[n].name, list.slots[n].name) << n;
        EXPECT_EQ(programWords(back, n), programWords(list, n)) << n;
    }
}

// saveClass writes into a counting chunk, so the cursor is the total length: 64 free-slot words,
// slot 64's flag, name, count and seven program words, 63 free-slot words after it, and the
// leading terms for what comes before slot 0.
TEST_F(MidiPrgList, SaveClassCountsWhatItWrites) {
    QxMidiPrgList list;
    list.addChunk(presetFile("a.qxt2", 5).c_str(), 64);
    QxChunk chunk;
    ASSERT_TRUE(saveClass(&list, chunk));
    EXPECT_EQ(chunk.getCursor(), 5u + 1 + 1 + 64 + 1 + 2 + 1 + 7 + 63);
    QxMidiPrgList back;
    ASSERT_TRUE(loadClass(&back, chunk));
    EXPECT_EQ(programWords(back, 64), file(5));
    EXPECT_EQ(back.slots[64].name, "a");
}

// A first word below the format number marks a list with no stored name: it is taken as slot 0's
// flag instead of being skipped.
TEST_F(MidiPrgList, AnOldListWithoutANameStartsWithSlotZero) {
    QxMidiPrgList list;
    list.listName = "kept";
    list.addChunk(presetFile("x.qxt2", 9).c_str(), 3);
    Words w;
    w.i(0); // below the format word: consumed, no name follows
    w.i(1).s("zero").i(2).u(0xAA).u(0xBB);
    w.i(1).s("no words").i(0);
    // Slot 5 is set to 7 to show that any flag other than 1 frees the slot.
    for (int n = 2; n < 128; ++n) w.i(n == 5 ? 7 : 0); // any value but 1 frees the slot
    std::unique_ptr<QxChunk> holder;
    // Reading from a chunk, not a file, leaves listName alone.
    ASSERT_EQ(list.read(over(w.words, holder), false), 1);
    EXPECT_EQ(list.listName, "kept");
    EXPECT_EQ(programWords(list, 0), (std::vector<uint32_t>{0xAA, 0xBB}));
    EXPECT_EQ(list.slots[0].name, "zero");
    EXPECT_FALSE(list.hasPrg(1));
    // A used slot with zero words is not counted by hasPrg, yet keeps its stored name.
    EXPECT_EQ(list.slots[1].name, "no words");
    EXPECT_FALSE(list.hasPrg(3));
    // Slot 3 held a program before; a successful read replaces every slot, so it is now free and
    // named "empty".
    EXPECT_EQ(list.slots[3].name, "empty");
}

// Each damaged input must make read return 0 and flag an overrun on the chunk, while the slots and
// name the list already had stay as they were.
TEST_F(MidiPrgList, DamagedListsChangeNothing) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    };
    Words valid;
    valid.i(kQxMidiPrgListFormat).s("new").i(1).s("p").i(2).u(1).u(2);
    for (int n = 1; n < 128; ++n) valid.i(0);
    std::vector<uint32_t> cut(valid.words.begin(), valid.words.end() - 1);
    const Case cases[] = {
        {"one slot short", cut},
        {"word count past the end", Words().i(kQxMidiPrgListFormat).s("new").i(1).s("p").u(0xFFFFFFFF).words},
        {"name longer than the data", Words().i(kQxMidiPrgListFormat).i(1000).words},
        {"empty", {}},
    };
    // Each case gets a fresh list with slot 0 filled, to check that nothing is partly overwritten.
    for (Case c : cases) {
        QxMidiPrgList list;
        list.listName = "old";
        list.addChunk(presetFile("k.qxt2", 3).c_str(), 0);
        std::unique_ptr<QxChunk> holder;
        EXPECT_EQ(list.read(over(c.words, holder), false), 0) << c.what;
        EXPECT_TRUE(holder->hasOverrun()) << c.what;
        EXPECT_EQ(list.listName, "old") << c.what;
        EXPECT_EQ(programWords(list, 0), file(3)) << c.what;
        EXPECT_EQ(list.slots[0].name, "k") << c.what;
    }

    // The same through files: missing, foreign and cut short.
    QxMidiPrgList list;
    list.listName = "old";
    EXPECT_EQ(list.read(dir.path("missing.qxmp").c_str()), 0);
    // A file with an unknown magic word is refused and raises exactly one alert.
    writeWords("foreign.qxmp", Words().append(valid.words).file(kQxMagicPlainWithDescription + 7));
    EXPECT_EQ(list.read(preset("foreign.qxmp").c_str()), 0);
    EXPECT_EQ(alerts.count(), 1u);
    writeWords("cut.qxmp", Words().append(cut).file(kQxMagicPlain));
    EXPECT_EQ(list.read(preset("cut.qxmp").c_str()), 0);
    EXPECT_EQ(list.listName, "old");
    writeWords("good.qxmp", Words().append(valid.words).file(kQxMagicPlain));
    EXPECT_EQ(list.read(preset("good.qxmp").c_str()), 1);
    EXPECT_EQ(list.listName, "good.qxmp");
    EXPECT_EQ(programWords(list, 0), (std::vector<uint32_t>{1, 2}));
}

// move swaps the two slots, program and name together, so moving onto an occupied slot sends its
// program back to the source.
TEST_F(MidiPrgList, MovingExchangesSlots) {
    const std::string a = presetFile("a.qxt2", 10), b = presetFile("b.qxt2", 20);
    struct Case {
        const char* what;
        bool source, target; // which of slots 3 and 10 hold a program first
    };
    const Case cases[] = {{"onto a free slot", true, false},
                          {"onto an occupied slot", true, true},
                          {"from a free slot", false, true},
                          {"between free slots", false, false}};
    for (const Case& c : cases) {
        QxMidiPrgList list;
        if (c.source) list.addChunk(a.c_str(), 3);
        if (c.target) list.addChunk(b.c_str(), 10);
        list.move(3, 10);
        EXPECT_EQ(list.hasPrg(10), c.source) << c.what;
        EXPECT_EQ(list.hasPrg(3), c.target) << c.what;
        EXPECT_EQ(list.slots[10].name, c.source ? "a" : "empty") << c.what;
        EXPECT_EQ(list.slots[3].name, c.target ? "b" : "empty") << c.what;
        EXPECT_EQ(programWords(list, 10), c.source ? file(10) : std::vector<uint32_t>{}) << c.what;
        EXPECT_EQ(programWords(list, 3), c.target ? file(20) : std::vector<uint32_t>{}) << c.what;
    }

    QxMidiPrgList list;
    list.addChunk(a.c_str(), 5);
    // Moving a slot onto itself, or to or from a number outside 0 to 127, changes nothing.
    list.move(5, 5);
    list.move(5, 128);
    list.move(-1, 5);
    EXPECT_EQ(programWords(list, 5), file(10));
    EXPECT_EQ(list.slots[5].name, "a");
}

// Out-of-range slot numbers are ignored by addChunk, and hasPrg and clearEntry report false for
// them.
TEST_F(MidiPrgList, SlotNumbersOutsideTheListAreIgnored) {
    QxMidiPrgList list;
    const std::string a = presetFile("a.qxt2", 1);
    for (int n : {-1, 128, 1000}) {
        list.addChunk(a.c_str(), n);
        EXPECT_FALSE(list.hasPrg(n));
        EXPECT_FALSE(list.clearEntry(n));
    }
    for (int n = 0; n < kQxMidiPrgSlots; ++n) EXPECT_FALSE(list.hasPrg(n));

    list.addChunk(a.c_str(), 127);
    // Clearing a valid slot returns true and resets its chunk to empty and counting, with cursor
    // 0, and its name to "empty".
    EXPECT_TRUE(list.clearEntry(127));
    EXPECT_FALSE(list.hasPrg(127));
    EXPECT_EQ(list.slots[127].name, "empty");
    EXPECT_EQ(list.slots[127].program.getSize(), 0u);
    EXPECT_EQ(list.slots[127].program.getCursor(), 0u);
    EXPECT_TRUE(list.slots[127].program.isCounting());
}

// A file that is not a preset raises an alert and frees a slot that held a program before; missing
// or null paths also leave it free.
TEST_F(MidiPrgList, AFileThatIsNoPresetLeavesTheSlotFree) {
    QxMidiPrgList list;
    list.addChunk(presetFile("a.qxt2", 1).c_str(), 2);
    writeFile("junk.qxt2", "definitely not a preset file");
    list.addChunk(preset("junk.qxt2").c_str(), 2);
    EXPECT_EQ(alerts.count(), 1u);
    EXPECT_FALSE(list.hasPrg(2));
    EXPECT_EQ(list.slots[2].name, "empty");
    list.addChunk(preset("missing.qxt2").c_str(), 2);
    list.addChunk(nullptr, 2);
    EXPECT_FALSE(list.hasPrg(2));
}

// A failed write keeps the list's name, unlike a successful one.
TEST_F(MidiPrgList, WriteFailuresKeepTheName) {
    QxMidiPrgList list;
    list.listName = "kept";
    EXPECT_FALSE(list.write(dir.path("no/such/folder/x.qxmp").c_str()));
    EXPECT_EQ(list.listName, "kept");
}

// The lists folder is the content path with "Midi Prg List/" added, with or without a trailing
// slash on the setting.
TEST_F(MidiPrgList, ListsFolderComesFromTheContentPath) {
    ASSERT_TRUE(setkeyvalue("contentpath", "/data/content"));
    EXPECT_EQ(QxMidiPrgList::getMidiProgramListsFolder(), "/data/content/Midi Prg List/");
    ASSERT_TRUE(setkeyvalue("contentpath", "/data/content/"));
    EXPECT_EQ(QxMidiPrgList::getMidiProgramListsFolder(), "/data/content/Midi Prg List/");
}
