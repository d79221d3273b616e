/*
 * Checks QxPresetStorage against preset files written into the temporary preset folder that
 * PresetFolderTest provides. readDirect scans the folders and builds a description per preset,
 * along with tag and author indexes and a name-ordered result. createDatabaseFile writes the db.qx
 * cache, and readDatabaseFile reads it back. updatePreset rewrites a file's description in place.
 * Expected files are built with Words and compared word for word, and the fixture's alerts record
 * every format message.
 */
#include "QxChunk.h"
#include "QxFileio.h"
#include "QxLIB.h"
#include "QxPresetStorage.h"
#include "preset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using presets_test::bytesOf;
using presets_test::readWordsOf;
using presets_test::Words;
namespace fs = std::filesystem;

namespace {

// A fixed body; its words are only compared, never read.
const std::vector<uint32_t> kBody = {0x11111111, 0x22222222, 0x33333333};

// A described preset: the record in its current version, then a three-word body.
std::vector<uint32_t> describedPreset(const std::string& author, const std::vector<std::string>& tags,
                                      int rating, const std::string& folder) {
    // The record's field order: version 11003, author, four tags, rating, folder, then the body.
    Words w;
    w.i(11003).s(author);
    for (const std::string& t : tags) w.s(t);
    w.i(rating).s(folder).append(kBody);
    return w.file(kQxMagicPlainWithDescription);
}

std::vector<uint32_t> plainPreset() {
    return Words().append(kBody).file(kQxMagicPlain);
}

// A compressed chunk as the runtime writes it: plain length, then the deflated body.
std::vector<uint32_t> compressedPreset(uint32_t magic, const std::vector<uint32_t>& plainBody) {
    // The body is deflated and zero-padded to whole words; the leading length word gives the plain
    // size, 12 bytes for kBody, so a reader can't rely on the padded size.
    std::vector<unsigned char> packed;
    EXPECT_TRUE(compress_memory(plainBody.data(), plainBody.size() * 4, packed));
    while (packed.size() % 4) packed.push_back(0);
    std::vector<uint32_t> stream(packed.size() / 4);
    std::memcpy(stream.data(), packed.data(), packed.size());
    return Words().u(static_cast<uint32_t>(plainBody.size() * 4)).append(stream).file(magic);
}

class PresetDatabase : public presets_test::PresetFolderTest {
protected:
    // The files of one folder in the scan's own order.
    std::vector<std::string> scanOrder(const std::string& folder) const {
        std::vector<std::string> names;
        Qx_ScanFolder(preset(folder).c_str(), names, kQxFilesOnly);
        return names;
    }
    // Linear search by file name without extension; null when absent.
    const QxPresetDescription* byFile(const QxPresetStorage& s, const std::string& fileName) const {
        for (uint32_t i = 0; i < s.numPresets; ++i)
            if (s.presetList[i].fileName == fileName) return &s.presetList[i];
        return nullptr;
    }
};

} // namespace

TEST_F(PresetDatabase, FolderScanReadsEveryKindOfPresetFile) {
    writeWords("Bass/plain.qxt2", plainPreset());
    writeWords("Bass/described.qxt2", describedPreset("jo", {"warm", "deep", "", "deep"}, 3, "Elsewhere"));
    writeWords("Bass/packed.qxt2", compressedPreset(kQxMagicCompressed, kBody));
    writeFile("Bass/notes.txt", "just some text\n");
    // The hidden file and the text file must both be skipped, leaving three presets.
    writeFile("Bass/.hidden.qxt2", bytesOf(plainPreset()));

    QxPresetStorage s;
    s.extension = "qxt2";
    s.readDirect();
    ASSERT_EQ(s.numPresets, 3u);

    const QxPresetDescription* plain = byFile(s, "plain");
    ASSERT_NE(plain, nullptr);
    // Without a record, the name is the file name in upper case and the author and tags take
    // defaults.
    EXPECT_EQ(plain->name, "PLAIN");
    EXPECT_EQ(plain->author, "NOAUTHOR");
    EXPECT_EQ(plain->folder, "Bass");
    for (const std::string& tag : plain->tags) EXPECT_EQ(tag, "UNTAGGED");

    const QxPresetDescription* described = byFile(s, "described");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->author, "JO");
    EXPECT_EQ(described->tags[0], "WARM");
    // The duplicate tag is kept in both slots.
    EXPECT_EQ(described->tags[3], "DEEP");
    EXPECT_EQ(described->rating, 3);
    EXPECT_EQ(described->folder, "Bass"); // the folder the file lies in, not the record's

    const QxPresetDescription* packed = byFile(s, "packed");
    ASSERT_NE(packed, nullptr);
    // The compressed file's description takes these values, neither the defaults nor upper case.
    EXPECT_EQ(packed->author, "author");
    EXPECT_EQ(packed->tags[0], "");

    // Tags and authors are indexed; the result lists every preset by name.
    std::map<std::string, std::vector<uint32_t>> tags;
    for (uint32_t t = 0; t < s.numTags; ++t) tags[s.tagList[t].name] = s.tagList[t].presets;
    // Each tag lists the indexes of the presets that carry it.
    EXPECT_EQ(tags["UNTAGGED"], (std::vector<uint32_t>{plain->index}));
    EXPECT_EQ(tags["DEEP"], (std::vector<uint32_t>{described->index}));
    EXPECT_EQ(tags[""].size(), 2u); // the empty tag of the described and the compressed preset
    // NOAUTHOR, JO and author.
    EXPECT_EQ(s.numAuthors, 3u);
    std::vector<std::string> names;
    for (uint32_t i : s.result) names.push_back(s.presetList[i].name);
    // result lists the indexes sorted by name.
    EXPECT_EQ(names, (std::vector<std::string>{"DESCRIBED", "PACKED", "PLAIN"}));
    // The scan also sets the global storage to the object just filled.
    EXPECT_EQ(g__storage, &s);
    EXPECT_EQ(alerts.count(), 0u); // the scan never complains
}

TEST_F(PresetDatabase, NamesKeepTheirCaseOnlyWhenAsked) {
    writeWords("Keys/bass one.qxt2", describedPreset("Mixed Case", {"soft", "", "", ""}, 0, "Keys"));
    for (bool keepCase : {false, true}) {
        QxPresetStorage s;
        s.extension = "qxt2";
        s.keepCase = keepCase;
        s.readDirect();
        ASSERT_EQ(s.numPresets, 1u);
        EXPECT_EQ(s.presetList[0].name, keepCase ? "bass one" : "BASS ONE");
        // The file name keeps its case either way and loses its extension.
        EXPECT_EQ(s.presetList[0].fileName, "bass one");
        EXPECT_EQ(s.presetList[0].author, keepCase ? "Mixed Case" : "MIXED CASE");
        EXPECT_EQ(s.presetList[0].tags[0], keepCase ? "soft" : "SOFT");
    }
}

TEST_F(PresetDatabase, ExtensionAndFileFilterChooseTheFiles) {
    // The extensions differ in case, length and letters, and two names have no dot.
    for (const char* name : {"a.qxt2", "b.Qxt2", "c.qxts", "xt2", "d"})
        writeWords(std::string("F/") + name, plainPreset());
    struct Case {
        const char* extension;
        std::vector<std::string> filter; // empty: no filter
        bool useFilter;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        // The extension's first character is not compared; a path shorter than it is skipped.
        {"qxt2", {}, false, {"a", "b", "xt2"}},
        {"", {}, false, {"a", "b", "c", "d", "xt2"}},
        {"qxt2", {"a.qxt2", "c.qxts"}, true, {"a"}},
        {"qxt2", {}, true, {}}, // an empty filter takes none
    };
    for (const Case& c : cases) {
        QxPresetStorage s;
        s.extension = c.extension;
        // The filter is used whenever its pointer is set, even when it is empty.
        if (c.useFilter) s.fileFilter = &c.filter;
        s.readDirect();
        std::vector<std::string> files;
        for (uint32_t i = 0; i < s.numPresets; ++i) files.push_back(s.presetList[i].fileName);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files) << "extension " << c.extension;
    }
}

TEST_F(PresetDatabase, CacheFileMatchesItsLayoutWordForWord) {
    writeWords("Lead5/plain.qxt2", plainPreset());
    // Version 11001 carries its own name, which the cache takes instead of the file name.
    writeWords("Lead5/old.qxt2", Words()
                                     .i(11001)
                                     .s("Old Name")
                                     .s("ann")
                                     .s("t1")
                                     .s("")
                                     .s("t3")
                                     .s("t4")
                                     .i(2)
                                     .append(kBody)
                                     .file(kQxMagicPlainWithDescription));
    writeWords("Lead5/described.qxt2", describedPreset("bo", {"x", "y", "z", "w"}, 5, "Other"));
    writeWords("Lead5/packed.qxt2", compressedPreset(kQxMagicCompressedWithDescription, kBody));
    writeFile("Lead5/readme.txt", "not a preset");
    writeFile("Lead5/tiny.qxt2", "ab"); // shorter than a header: no preset either

    // The tag the writer will draw is computed with the same seed, then the seed is reset so the
    // writer draws that same value; r * 3.3 picks an index from 0 to 3.
    QxLIB::setRandState(12345);
    const float r = QxLIB::getRandValue(0);
    const char* words[] = {"Grob", "Nice", "Komisch", "Fett"};
    const std::string randomTag = words[static_cast<int>(r * 3.3)];
    QxLIB::setRandState(12345);

    QxPresetStorage s;
    ASSERT_TRUE(s.createDatabaseFile());
    // Writing the cache leaves the storage's own list empty.
    EXPECT_EQ(s.numPresets, 0u);
    // readme.txt and tiny.qxt2 give the two messages.
    EXPECT_EQ(alerts.count(), 2u); // once for each foreign file
    for (const qxsys::AlertRequest& request : alerts.requests())
        EXPECT_EQ(request.message, "\t This is no valid PresetLibraryTest format!");

    Words expected;
    // The cache's format word comes first.
    expected.i(1);
    ASSERT_EQ(scanOrder("Lead5").size(), 6u);
    // Only plain, old and described get a record; the compressed file with a description gets
    // none.
    for (const std::string& file : scanOrder("Lead5")) {
        auto rec = [&](const std::string& name, const std::string& author, std::vector<std::string> tags,
                       int rating) {
            expected.u(kQxPresetDatabaseRecord).s(name, true).s("Lead5", true).s(author, true);
            for (const std::string& t : tags) expected.s(t, true);
            expected.i(rating);
        };
        // A plain preset's name keeps its extension; its tags are the folder, an empty tag, the
        // drawn tag and another empty one.
        if (file == "plain.qxt2") rec("plain.qxt2", "Quorvix", {"Lead5", "", randomTag, ""}, 0);
        // Version 11001 gives its own name, and its author and tags are upper-cased.
        if (file == "old.qxt2") rec("Old Name", "ANN", {"T1", "", "T3", "T4"}, 2);
        if (file == "described.qxt2") rec("described.qxt2", "BO", {"X", "Y", "Z", "W"}, 5);
    }
    expected.u(kQxPresetDatabaseTerminator);
    EXPECT_EQ(readWordsOf(preset("db.qx")), expected.file(kQxMagicPlain));

    // A text of five bytes takes a length word and two words, padded with its first three bytes.
    const std::vector<uint32_t> lead5 = Words().s("Lead5", true).words;
    ASSERT_EQ(lead5.size(), 3u);
    EXPECT_EQ(bytesOf(lead5).substr(4), "Lead5Lea");
}

TEST_F(PresetDatabase, CacheFileReadsBackWithoutFileNames) {
    writeWords("Pads/a.qxt2", describedPreset("me", {"one", "two", "", ""}, 4, "Pads"));
    writeWords("Pads/b.qxt2", describedPreset("you", {"two", "", "", ""}, 1, "Pads"));
    QxPresetStorage writer;
    ASSERT_TRUE(writer.createDatabaseFile());

    QxPresetStorage s;
    ASSERT_TRUE(s.readDatabaseFile());
    ASSERT_EQ(s.numPresets, 2u);
    // The order of the two records is not relied on.
    const QxPresetDescription* a = s.presetList[0].name == "a.qxt2" ? &s.presetList[0] : &s.presetList[1];
    EXPECT_EQ(a->folder, "Pads");
    EXPECT_EQ(a->author, "ME");
    EXPECT_EQ(a->tags[1], "TWO");
    EXPECT_EQ(a->rating, 4);
    // The cache stores no file names or info, so these keep placeholder values.
    EXPECT_EQ(a->fileName, "name"); // not in the cache
    EXPECT_EQ(a->info, "info");
    // Unlike readDirect, reading the cache builds no result list.
    EXPECT_TRUE(s.result.empty());
    EXPECT_EQ(s.numAuthors, 2u);
    EXPECT_EQ(s.numTags, 3u); // ONE, TWO and the empty tag
}

TEST_F(PresetDatabase, DamagedCacheFilesStopTheReader) {
    const std::vector<uint32_t> record =
        Words().u(kQxPresetDatabaseRecord).s("n").s("f").s("a").s("t1").s("").s("").s("").i(0).words;
    struct Case {
        const char* what;
        std::vector<uint32_t> body; // after the header
        bool complete;
        uint32_t records;
    };
    // Two records after the format word and no terminator.
    std::vector<uint32_t> twoRecords = Words().i(1).append(record).append(record).words;
    // Dropping the last four words cuts inside the second record, so only the first still counts.
    std::vector<uint32_t> cutInText(twoRecords.begin(), twoRecords.end() - 4);
    const Case cases[] = {
        {"terminator right after the format word", Words().i(1).u(kQxPresetDatabaseTerminator).words, true,
         0},
        {"no terminator", twoRecords, false, 2},
        {"cut inside the second record", cutInText, false, 1},
        {"negative length", Words().i(1).u(kQxPresetDatabaseRecord).i(-8).i(0).words, false, 0},
        {"length past the end", Words().i(1).u(kQxPresetDatabaseRecord).i(4000).i(0).words, false, 0},
        {"only the header", {}, false, 0},
    };
    for (const Case& c : cases) {
        writeWords("db.qx", Words().append(c.body).file(kQxMagicPlain));
        QxPresetStorage s;
        EXPECT_EQ(s.readDatabaseFile(), c.complete) << c.what;
        EXPECT_EQ(s.numPresets, c.records) << c.what;
    }

    // Missing or foreign: nothing, the foreign one after the format message.
    fs::remove(preset("db.qx"));
    QxPresetStorage missing;
    EXPECT_FALSE(missing.readDatabaseFile());
    EXPECT_EQ(alerts.count(), 0u);
    writeWords("db.qx",
               Words().i(1).u(kQxPresetDatabaseTerminator).file(kQxMagicPlainWithDescription ^ 0x40));
    QxPresetStorage foreign;
    EXPECT_FALSE(foreign.readDatabaseFile());
    EXPECT_EQ(foreign.numPresets, 0u);
    EXPECT_EQ(alerts.count(), 1u);
}

TEST_F(PresetDatabase, EmptyPresetFolders) {
    QxPresetStorage s;
    s.extension = "qxt2";
    s.readDirect();
    EXPECT_EQ(s.numPresets, 0u);
    EXPECT_TRUE(s.result.empty());
    ASSERT_TRUE(s.createDatabaseFile());
    // An empty folder still gets a cache: the format word and the terminator.
    EXPECT_EQ(readWordsOf(preset("db.qx")), Words().i(1).u(kQxPresetDatabaseTerminator).file(kQxMagicPlain));
}

TEST_F(PresetDatabase, WithoutAPresetFolderNothingIsWrittenAnywhere) {
    ASSERT_TRUE(setkeyvalue("presetpath0", ""));
    const fs::path cwd = fs::current_path();
    // The working directory moves into the test folder, so a write to a relative path would show
    // up there.
    fs::current_path(dir.path());
    QxPresetStorage s;
    EXPECT_FALSE(s.createDatabaseFile());
    EXPECT_FALSE(fs::exists(dir.path("db.qx")));
    QxPresetDescription d;
    d.folder = "Presets";
    d.fileName = "x";
    EXPECT_FALSE(s.updatePreset(&d));
    fs::current_path(cwd);

    // A preset path that doesn't exist must not be created.
    ASSERT_TRUE(setkeyvalue("presetpath0", dir.path("missing").c_str()));
    EXPECT_FALSE(s.createDatabaseFile());
    EXPECT_FALSE(fs::exists(dir.path("missing")));
}

TEST_F(PresetDatabase, UpdatePresetInsertsOrReplacesTheDescription) {
    const std::vector<uint32_t> longerBody = {7, 8, 9, 10, 11};
    writeWords("Bass/plain.qxt2", Words().append(longerBody).file(kQxMagicPlain));
    writeWords("Bass/described.qxt2", describedPreset("old", {"a", "b", "c", "d"}, 1, "Bass"));

    QxPresetStorage s;
    s.extension = "qxt2";
    QxPresetDescription d;
    d.folder = "Bass";
    d.author = "New Author";
    d.tags[0] = "FRESH";
    d.rating = 7;
    // The rewritten file: version 11003, author, four tags, rating, folder, then the old body.
    auto expectedFile = [&](const std::vector<uint32_t>& body) {
        Words w;
        w.i(11003)
            .s("New Author", true)
            .s("FRESH", true)
            .s("", true)
            .s("", true)
            .s("", true)
            .i(7)
            .s("Bass", true);
        return w.append(body).file(kQxMagicPlainWithDescription);
    };

    // A name without extension finds the plain file; its body is kept behind the new record.
    d.fileName = "plain";
    ASSERT_TRUE(s.updatePreset(&d));
    EXPECT_EQ(readWordsOf(preset("Bass/plain.qxt2")), expectedFile(longerBody));

    // A name that keeps its extension is accepted too, and the old record is replaced.
    d.fileName = "described.qxt2";
    ASSERT_TRUE(s.updatePreset(&d));
    EXPECT_EQ(readWordsOf(preset("Bass/described.qxt2")), expectedFile(kBody));

    // Written once more over its own result: the same file.
    ASSERT_TRUE(s.updatePreset(&d));
    EXPECT_EQ(readWordsOf(preset("Bass/described.qxt2")), expectedFile(kBody));

    // Nothing else is left in the folder, hidden files included.
    std::vector<std::string> names;
    // No temporary or backup file may remain after the rewrites.
    for (const auto& entry : fs::directory_iterator(preset("Bass"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"described.qxt2", "plain.qxt2"}));
}

TEST_F(PresetDatabase, UpdatePresetRewritesACompressedPresetPlain) {
    // A compressed body can't stand behind a plain header: the preset is inflated first.
    const std::vector<uint32_t> body = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint32_t> described =
        Words().i(11003).s("x").s("").s("").s("").s("").i(0).s("Bass").append(body).words;
    writeWords("Bass/packed.qxt2", compressedPreset(kQxMagicCompressedWithDescription, described));

    QxPresetStorage s;
    s.extension = "qxt2";
    QxPresetDescription d;
    d.folder = "Bass";
    d.fileName = "packed";
    // Only the author and folder are set; the old record's other texts and rating are written back
    // with the inflated body behind a plain header.
    d.author = "NEW";
    ASSERT_TRUE(s.updatePreset(&d));
    const std::vector<uint32_t> want = Words()
                                           .i(11003)
                                           .s("NEW", true)
                                           .s("")
                                           .s("")
                                           .s("")
                                           .s("")
                                           .i(0)
                                           .s("Bass", true)
                                           .append(body)
                                           .file(kQxMagicPlainWithDescription);
    EXPECT_EQ(readWordsOf(preset("Bass/packed.qxt2")), want);
}

TEST_F(PresetDatabase, UpdatePresetLeavesDamagedOrMissingFilesAlone) {
    // The record claims a text longer than the file.
    const std::vector<uint32_t> damaged = Words().i(11003).i(400).file(kQxMagicPlainWithDescription);
    writeWords("Bass/damaged.qxt2", damaged);
    writeFile("Bass/foreign.qxt2", "this is not a preset file at all");

    QxPresetStorage s;
    s.extension = "qxt2";
    QxPresetDescription d;
    d.folder = "Bass";
    // Damaged, foreign and missing files all return false, and the first two stay byte for byte as
    // they were.
    for (const char* name : {"damaged", "foreign", "missing"}) {
        d.fileName = name;
        EXPECT_FALSE(s.updatePreset(&d)) << name;
    }
    EXPECT_EQ(readWordsOf(preset("Bass/damaged.qxt2")), damaged);
    EXPECT_EQ(presets_test::readBytesOf(preset("Bass/foreign.qxt2")), "this is not a preset file at all");
    EXPECT_EQ(alerts.count(), 1u); // the foreign file's format message
    // A missing preset is not created.
    EXPECT_FALSE(fs::exists(preset("Bass/missing.qxt2")));
}
