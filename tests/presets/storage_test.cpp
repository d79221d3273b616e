/*
 * Checks the preset storage through its public fields and calls: the record list and how it grows,
 * the tag and author lists built from records, removing from those lists, the two text comparators
 * with the index sorter, and the sorted-intersection helper. Three local helpers build a record
 * whose fields come from its name, and read tag names or one tag entry back out of a storage. The
 * sort test points the global g__storage at its storage before sorting indices and clears it
 * afterwards, because the index comparator looks records up there.
 */
#include "QxPresetStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every text field is derived from the name, and the rating is the name's length, so "p12" gets
// rating 3. All four tag slots are copied, so a tags vector must hold at least four strings.
QxPresetDescription record(const std::string& name, const std::string& author,
                           std::vector<std::string> tags = {"", "", "", ""}) {
    QxPresetDescription d;
    d.name = name;
    d.fileName = name + ".file";
    d.folder = "Folder " + name;
    d.author = author;
    d.info = "info " + name;
    for (int t = 0; t < 4; ++t) d.tags[t] = tags[t];
    d.rating = static_cast<int>(name.size());
    return d;
}

// Only the first numTags entries count, read in list order, which is the order in which tags were
// first added.
std::vector<std::string> tagNames(const QxPresetStorage& s) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < s.numTags; ++i) names.push_back(s.tagList[i].name);
    return names;
}

// Returns the first entry with exactly that name, or null if there is none.
const QxTagEntry* findTag(const QxPresetStorage& s, const std::string& name) {
    for (uint32_t i = 0; i < s.numTags; ++i)
        if (s.tagList[i].name == name) return &s.tagList[i];
    return nullptr;
}

} // namespace

// selectedResult -1 means no result is selected. getPreset(0) is null because 0 is not below a
// count of 0. Every MIDI program slot starts with the name "empty".
TEST(PresetStorage, StartsEmpty) {
    QxPresetStorage s;
    EXPECT_EQ(s.numPresets, 0u);
    EXPECT_EQ(s.maxPresets, 0u);
    EXPECT_EQ(s.numTags, 0u);
    EXPECT_EQ(s.numAuthors, 0u);
    EXPECT_EQ(s.maxAuthors, 0u);
    EXPECT_EQ(s.selectedResult, -1);
    EXPECT_TRUE(s.result.empty());
    EXPECT_EQ(s.getPreset(0), nullptr);
    for (const QxMidiPrgSlot& slot : s.midiPrgList.slots) EXPECT_EQ(slot.name, "empty");
}

// Capacity is sampled after the 1st, 128th, 129th and 257th add: it is 128 from the first add,
// still 128 when the 128th record fills it, 256 when the 129th arrives, and 512 when the 257th
// does. Authors cycle through a0 to a6.
TEST(PresetStorage, TheRecordListDoublesFrom128AndKeepsEveryRecord) {
    QxPresetStorage s;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 257; ++i) {
        QxPresetDescription d = record("p" + std::to_string(i), "a" + std::to_string(i % 7));
        // Preset to a value no position can have, to show that addPreset overwrites it with the
        // record's position.
        d.index = 9999;
        s.addPreset(&d);
        EXPECT_EQ(d.index, static_cast<uint32_t>(i)); // written into the caller's record as well
        if (i == 0 || i == 127 || i == 128 || i == 256) capacities.push_back(s.maxPresets);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{128, 128, 256, 512}));
    ASSERT_EQ(s.numPresets, 257u);
    for (uint32_t i = 0; i < 257; ++i) {
        const QxPresetDescription* d = s.getPreset(i);
        ASSERT_NE(d, nullptr);
        const QxPresetDescription want = record("p" + std::to_string(i), "a" + std::to_string(i % 7));
        EXPECT_EQ(d->name, want.name);
        EXPECT_EQ(d->fileName, want.fileName);
        EXPECT_EQ(d->folder, want.folder);
        EXPECT_EQ(d->author, want.author);
        EXPECT_EQ(d->info, want.info);
        EXPECT_EQ(d->rating, want.rating);
        EXPECT_EQ(d->index, i);
    }
    // Spare slots hold default records; an index at or above the count is no record.
    EXPECT_EQ(s.presetList[300].name, "name");
    EXPECT_EQ(s.getPreset(257), nullptr);
}

// addTagToList returns true only when it creates a new entry. With the last argument false the
// preset index is appended. With it true the list ends up ascending: {5, 2} plus 1 gives {1, 2,
// 5}.
TEST(PresetStorage, TagEntriesListEachPresetOnce) {
    QxPresetStorage s;
    EXPECT_TRUE(s.addTagToList(5, "PAD", false));
    EXPECT_EQ(s.numTags, 1u);
    EXPECT_FALSE(s.addTagToList(5, "PAD", false)); // already listed: nothing changes
    EXPECT_EQ(s.tagList[0].presets, (std::vector<uint32_t>{5}));
    EXPECT_FALSE(s.addTagToList(2, "PAD", false));
    EXPECT_EQ(s.tagList[0].presets, (std::vector<uint32_t>{5, 2})); // appended, not sorted
    EXPECT_FALSE(s.addTagToList(1, "PAD", true));
    EXPECT_EQ(s.tagList[0].presets, (std::vector<uint32_t>{1, 2, 5}));
    // Case counts: upper-casing happens only when descriptions are read.
    EXPECT_TRUE(s.addTagToList(1, "pad", false));
    EXPECT_EQ(tagNames(s), (std::vector<std::string>{"PAD", "pad"}));
    EXPECT_EQ(s.tagList.size(), 2u); // no spare entries
}

// The author list does no duplicate check per preset. Capacity becomes the count plus eight
// whenever the list is full, and spare entries are named "empty".
TEST(PresetStorage, AuthorEntriesMayListAPresetTwiceAndGrowByEightSpare) {
    QxPresetStorage s;
    EXPECT_TRUE(s.addTagToAuthorList(3, "ME"));
    EXPECT_FALSE(s.addTagToAuthorList(3, "ME"));
    EXPECT_EQ(s.authorList[0].presets, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(s.maxAuthors, 9u);

    std::vector<uint32_t> capacity;
    for (int a = 2; a <= 10; ++a) {
        EXPECT_TRUE(s.addTagToAuthorList(a, ("A" + std::to_string(a)).c_str()));
        capacity.push_back(s.maxAuthors);
    }
    // After ME there is one author and capacity is 9. A2 to A9 bring the count to 9 without
    // growth. A10 is the tenth author, so capacity becomes 10 + 8 = 18.
    EXPECT_EQ(capacity, (std::vector<uint32_t>{9, 9, 9, 9, 9, 9, 9, 9, 18}));
    EXPECT_EQ(s.numAuthors, 10u);
    EXPECT_EQ(s.authorList.size(), 18u);
    EXPECT_EQ(s.authorList[0].name, "ME"); // kept through the second growth
    EXPECT_EQ(s.authorList[9].name, "A10");
    EXPECT_EQ(s.authorList[10].name, "empty");
}

// Entries appear in the order tags are first met, slot by slot through preset 0 and then preset 1:
// A and B come from "one", and "" and C from "two". "one" has no empty slot, so only preset 1 is
// listed under "".
TEST(PresetStorage, BuildTagListsSkipsRepeatedTagsOfOnePreset) {
    QxPresetStorage s;
    QxPresetDescription a = record("one", "X", {"A", "A", "B", "A"});
    QxPresetDescription b = record("two", "X", {"B", "", "C", ""});
    s.addPreset(&a);
    s.addPreset(&b);
    s.buildTagLists();
    EXPECT_EQ(tagNames(s), (std::vector<std::string>{"A", "B", "", "C"})); // an empty tag is an entry
    EXPECT_EQ(findTag(s, "A")->presets, (std::vector<uint32_t>{0}));
    EXPECT_EQ(findTag(s, "B")->presets, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(findTag(s, "")->presets, (std::vector<uint32_t>{1}));
    ASSERT_EQ(s.numAuthors, 1u);
    EXPECT_EQ(s.authorList[0].presets, (std::vector<uint32_t>{0, 1}));
}

// Both remove calls return true only when the entry itself goes. Removing an entry shifts the
// later ones down, so T3 moves from index 3 to 2 and keeps the selected flag set on it. Removing
// an author leaves the capacity of 9 unchanged.
TEST(PresetStorage, RemovingTagsAndAuthors) {
    QxPresetStorage s;
    QxPresetDescription p[3] = {record("a", "ANN", {"T1", "T2", "", ""}),
                                record("b", "BOB", {"T2", "T3", "", ""}),
                                record("c", "ANN", {"T4", "T2", "", ""})};
    for (QxPresetDescription& d : p) s.addPreset(&d);
    s.buildTagLists();
    ASSERT_EQ(tagNames(s), (std::vector<std::string>{"T1", "T2", "", "T3", "T4"}));
    s.tagList[3].selected = true;

    // No such tag: nothing changes.
    EXPECT_FALSE(s.removeTagPreset(&p[0], "T9"));
    EXPECT_EQ(s.numTags, 5u);
    // One of several presets: the entry stays.
    EXPECT_FALSE(s.removeTagPreset(&p[1], "T2"));
    EXPECT_EQ(findTag(s, "T2")->presets, (std::vector<uint32_t>{0, 2}));
    // The only preset: the entry goes, the others keep their order, lists and flags.
    EXPECT_TRUE(s.removeTagPreset(&p[0], "T1"));
    EXPECT_EQ(tagNames(s), (std::vector<std::string>{"T2", "", "T3", "T4"}));
    EXPECT_TRUE(s.tagList[2].selected);
    EXPECT_EQ(s.tagList[2].presets, (std::vector<uint32_t>{1}));
    EXPECT_EQ(s.tagList.size(), 4u);

    EXPECT_FALSE(s.removeAuthorPreset(&p[0])); // ANN keeps preset 2
    EXPECT_EQ(s.authorList[0].presets, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(s.removeAuthorPreset(&p[1])); // BOB's only preset
    EXPECT_EQ(s.numAuthors, 1u);
    EXPECT_EQ(s.maxAuthors, 9u);
    EXPECT_EQ(s.authorList[0].name, "ANN");
    EXPECT_EQ(s.authorList.size(), 9u);
    QxPresetDescription stranger = record("z", "NOBODY");
    EXPECT_FALSE(s.removeAuthorPreset(&stranger));
    EXPECT_FALSE(s.removeTagPreset(nullptr, "T2"));
}

// Remove the old tag, change the slot, then add it again unsorted: NEW is appended after KEEP and
// the "" entry that the two empty slots produce.
TEST(PresetStorage, EditingATagInTheDescriptionScreensOrder) {
    QxPresetStorage s;
    QxPresetDescription d = record("a", "ANN", {"OLD", "KEEP", "", ""});
    s.addPreset(&d);
    s.buildTagLists();
    QxPresetDescription* edited = s.getPreset(0);
    s.removeTagPreset(edited, edited->tags[0]);
    edited->tags[0] = "NEW";
    s.addTagToList(edited->index, edited->tags[0].c_str(), false);
    EXPECT_EQ(tagNames(s), (std::vector<std::string>{"KEEP", "", "NEW"}));
}

// alphasortupper(a, b) is true when a comes after b with case ignored. qxPresetTextLess compares
// bytes, so upper case comes before lower case: "B" is less than "a".
TEST(PresetStorage, SortOrders) {
    struct Case {
        const char* a;
        const char* b;
        bool upperAfter; // alphasortupper(a, b)
        bool byteLess;   // the comparator of the folder scan
    };
    const Case cases[] = {
        {"abc", "ABD", false, false},   {"b", "A", true, false},        {"ab", "abc", false, true},
        {"B", "a", true, true},         {"same", "same", false, false}, {"", "a", false, true},
        {"\xC3\xA9", "z", true, false}, // bytes above 127 sort after ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alphasortupper(c.a, c.b), c.upperAfter) << c.a << " / " << c.b;
        EXPECT_EQ(qxPresetTextLess(c.a, c.b), c.byteLess) << c.a << " / " << c.b;
    }
    // Texts longer than the case buffers are compared over what fits, without running past them.
    EXPECT_FALSE(alphasortupper(std::string(600, 'a') + "z", std::string(600, 'A')));

    // Four records named beta, Alpha, alpha and al at indices 0 to 3. Index 7 has no record and is
    // expected to sort last.
    QxPresetStorage s;
    for (const char* name : {"beta", "Alpha", "alpha", "al"}) {
        QxPresetDescription d = record(name, "X");
        s.addPreset(&d);
    }
    g__storage = &s;
    std::vector<uint32_t> order = {0, 1, 2, 3, 7};
    std::sort(order.begin(), order.end(), sortAlphaUp_);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 2, 0, 7})); // an index without a record last
    g__storage = nullptr;
}

// Both inputs are ascending. Only indices present in both are appended, in ascending order. An
// empty input or a list with no common indices adds nothing.
TEST(PresetStorage, ResultInBothKeepsCommonIndicesAscending) {
    struct Case {
        std::vector<uint32_t> a, b, both;
    };
    const Case cases[] = {
        {{}, {1, 2}, {}},
        {{1, 3, 5, 7}, {2, 3, 4, 7, 9}, {3, 7}},
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{4}, {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out = {99}; // appended to, not replaced
        resultInBoth(c.a, c.b, out);
        std::vector<uint32_t> want = {99};
        want.insert(want.end(), c.both.begin(), c.both.end());
        EXPECT_EQ(out, want);
    }
}
