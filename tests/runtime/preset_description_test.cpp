/*
 * Checks how QxPresetDescription records are read from and written to QxChunk. RecordWords lays a
 * record out by hand: an integer takes one word, and a string takes a length word followed by its
 * bytes padded to whole words. chunk() puts a five-word header in front, so that after readHeader
 * the cursor stands at the record. The tests cover record versions 11000 to 11003, a round trip
 * through saveClass, records that end early, folder names that try to leave the root, the memory
 * size, and file paths built from the presetpath0 preference.
 */
#include "QxChunk.h"
#include "QxLIB.h"
#include "QxPresetDescription.h"
#include "QxString.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A record written word by word, as another writer would have laid it out.
class RecordWords {
public:
    // Appends the value as one 32-bit word.
    RecordWords& i(int value) {
        words.push_back(static_cast<uint32_t>(value));
        return *this;
    }
    RecordWords& s(const std::string& text) {
        words.push_back(static_cast<uint32_t>(text.size()));
        // For "abcde" this appends the length word 5, then (5 + 3) / 4 = 2 data words whose last
        // three bytes are zero. An empty text adds only the length word.
        std::vector<uint32_t> data((text.size() + 3) / 4, 0);
        if (!text.empty()) std::memcpy(data.data(), text.data(), text.size());
        words.insert(words.end(), data.begin(), data.end());
        return *this;
    }
    // A chunk borrowing header + record; the cursor stands at the record.
    QxChunk& chunk() {
        // Word 0 is replaced by the total word count once the record is appended; the other header
        // words are fixed.
        all = {0, 24, 0, 0, kQxMagicPlainWithDescription};
        all.insert(all.end(), words.begin(), words.end());
        all[0] = static_cast<uint32_t>(all.size());
        // The chunk points into `all`, so `all` must not be changed while the chunk is in use. The
        // size is in bytes, hence the factor of 4.
        holder = std::make_unique<QxChunk>(all.data(), all.size() * 4);
        EXPECT_TRUE(holder->readHeader(true));
        return *holder;
    }
    std::vector<uint32_t> words;

private:
    std::vector<uint32_t> all;
    std::unique_ptr<QxChunk> holder;
};

} // namespace

// Version 11000 holds a name, an author, three tags and a rating. The author and the tags come
// back upper-cased, the missing fourth tag becomes "UNTAGGED", and the folder keeps its default
// "path". The extra word 555 shows that the reader stops at the end of the record. Version 11002
// stores no name, so the name keeps its default.
TEST(PresetDescription, ReadsEveryRecordVersion) {
    {
        RecordWords r;
        r.i(11000).s("Old Name").s("abc-1").s("t1").s("t2").s("t3").i(4).i(555);
        QxPresetDescription d;
        QxChunk& chunk = r.chunk();
        ASSERT_TRUE(d.getFromChunk(chunk, false));
        EXPECT_EQ(d.name, "Old Name");
        EXPECT_EQ(d.author, "ABC-1");
        EXPECT_EQ(d.tags[2], "T3");
        EXPECT_EQ(d.tags[3], "UNTAGGED"); // upper-cased with the other tags
        EXPECT_EQ(d.rating, 4);
        EXPECT_EQ(d.folder, "path");
        EXPECT_EQ(chunk.getInt(), 555); // the cursor stops right after the record
    }
    {
        RecordWords r;
        r.i(11001).s("Named").s("a").s("").s("").s("").s("x").i(1);
        QxPresetDescription d;
        ASSERT_TRUE(d.getFromChunk(r.chunk(), true));
        EXPECT_EQ(d.name, "Named");
        EXPECT_EQ(d.tags[3], "x");
    }
    {
        RecordWords r;
        r.i(11002).s("Me").s("a").s("b").s("c").s("d").i(2);
        QxPresetDescription d;
        ASSERT_TRUE(d.getFromChunk(r.chunk(), true));
        EXPECT_EQ(d.name, "name");
        EXPECT_EQ(d.folder, "path");
        EXPECT_EQ(d.author, "Me");
    }
}

// addToChunk writes version 11003 as the first word after the five header words. On reading it
// back, the author and the tags are upper-cased, the folder keeps its case, and the name, which is
// not stored, keeps its default. matchFolderAndName fails once fileName differs, and it also fails
// for null.
TEST(PresetDescription, CurrentRecordRoundTripsAndKeepsTheFolderCase) {
    QxPresetDescription d;
    d.author = "abc-1";
    d.tags[0] = "Bass";
    d.tags[3] = "zz\xe4";
    d.rating = 3;
    d.folder = "Bass/Deep Ones";
    // Adapts the description to QxChunkableClass so that saveClass can write it; read is never
    // called here.
    struct Writer : QxChunkableClass {
        QxPresetDescription* d;
        int read(QxChunk&, bool) override { return 1; }
        void write(QxChunk& c) override { d->addToChunk(c); }
    } writer;
    writer.d = &d;
    QxChunk chunk;
    ASSERT_TRUE(saveClass(&writer, chunk));
    ASSERT_TRUE(chunk.readHeader(true));
    EXPECT_EQ(chunk.getBuffer()[5], 11003u);

    QxPresetDescription back;
    ASSERT_TRUE(back.getFromChunk(chunk, false));
    EXPECT_EQ(back.author, "ABC-1");
    EXPECT_EQ(back.tags[0], "BASS");
    EXPECT_EQ(back.tags[3], "ZZ\xe4");
    EXPECT_EQ(back.rating, 3);
    EXPECT_EQ(back.folder, "Bass/Deep Ones");
    EXPECT_EQ(back.name, "name");
    EXPECT_TRUE(back.matchFolderAndName(&d));
    back.fileName = "other";
    EXPECT_FALSE(back.matchFolderAndName(&d));
    EXPECT_FALSE(back.matchFolderAndName(nullptr));
}

// Every prefix of a full 11003 record, from one word up to one word short, must fail and set
// hasOverrun. The defaults "author", "path" and 0 survive every cut, so nothing read before the
// break is kept.
TEST(PresetDescription, ARecordThatEndsEarlyIsReportedAndChangesNothing) {
    RecordWords full;
    full.i(11003).s("author").s("a").s("b").s("c").s("d").i(5).s("folder");
    for (size_t cut = 1; cut < full.words.size(); ++cut) {
        SCOPED_TRACE(cut);
        RecordWords r;
        r.words.assign(full.words.begin(), full.words.begin() + static_cast<long>(cut));
        QxPresetDescription d;
        QxChunk& chunk = r.chunk();
        EXPECT_FALSE(d.getFromChunk(chunk, false));
        EXPECT_TRUE(chunk.hasOverrun());
        EXPECT_EQ(d.author, "author");
        EXPECT_EQ(d.folder, "path");
        EXPECT_EQ(d.rating, 0);
    }
}

// Stored folders become paths relative to the preset root. "." and ".." parts are dropped rather
// than resolved (so "a/../../b" becomes "a/b"), leading separators are removed, and backslashes
// count as separators.
TEST(PresetDescription, AFolderFromAFileNeverClimbsOutOfThePresetRoot) {
    const struct {
        const char* stored;
        const char* kept;
    } cases[] = {
        {"../../etc", "etc"},   {"/abs/olute", "abs/olute"}, {"a/../../b", "a/b"},
        {"..\\..\\win", "win"}, {"./x/./y/", "x/y"},         {"..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RecordWords r;
        r.i(11003).s("a").s("").s("").s("").s("").i(0).s(c.stored);
        QxPresetDescription d;
        ASSERT_TRUE(d.getFromChunk(r.chunk(), true));
        EXPECT_EQ(d.folder, c.kept);
    }
}

// The size is 224 plus the lengths of the author, the tags and the folder; the name is not
// counted. The defaults give 224 + 6 + 4.
TEST(PresetDescription, MemorySizeCountsAuthorTagsAndFolder) {
    QxPresetDescription d;
    EXPECT_EQ(d.getMemorySize(), 224u + 6 + 4); // "author" and "path"
    d.author = "12345";
    d.tags[1] = "ab";
    d.name = "not counted";
    EXPECT_EQ(d.getMemorySize(), 224u + 5 + 2 + 4);
}

// Creates a temporary preset tree that holds Bass/Deep.qxt2 and Bass/Deep.axt2.qxt2, and points
// presetpath0 at it. TearDown removes only the files.
class PresetDescriptionPaths : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qx_description_" + std::to_string(::getpid()));
        fs::create_directories(root / "Bass");
        std::ofstream(root / "Bass" / "Deep.qxt2") << "x";
        std::ofstream(root / "Bass" / "Deep.axt2.qxt2") << "x";
        // One preference domain per process: test processes run in parallel.
        QxLIB::setApplicationName("ChunkDescriptionTest" + std::to_string(::getpid()));
        ASSERT_TRUE(setkeyvalue("presetpath0", root.c_str()));
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

// The path is the preset root, then the folder, then the file name. getFinalPath adds the
// extension unless the name already ends with it, and fails when the file is not there. Leading
// ".." parts are dropped from both the folder and the file name.
TEST_F(PresetDescriptionPaths, PathsComeFromThePresetFolderPreference) {
    QxPresetDescription d;
    d.folder = "Bass";
    d.fileName = "Deep";
    char buffer[kQxPathSize] = "";
    EXPECT_EQ(std::string(d.createFilePathWithoutExtension(buffer)), root.string() + "/Bass/Deep");
    EXPECT_TRUE(d.getFinalPath(buffer, "qxt2"));
    EXPECT_EQ(std::string(buffer), root.string() + "/Bass/Deep.qxt2");

    d.fileName = "Deep.qxt2";
    EXPECT_TRUE(d.getFinalPath(buffer, "qxt2"));
    EXPECT_EQ(std::string(buffer), root.string() + "/Bass/Deep.qxt2");

    d.fileName = "Deep.axt2";
    EXPECT_TRUE(d.getFinalPath(buffer, "qxt2"));
    EXPECT_EQ(std::string(buffer), root.string() + "/Bass/Deep.axt2.qxt2");

    d.fileName = "Missing";
    EXPECT_FALSE(d.getFinalPath(buffer, "qxt2"));

    d.fileName = "../../Deep";
    d.folder = "../Bass";
    d.createFilePathWithoutExtension(buffer);
    EXPECT_EQ(std::string(buffer), root.string() + "/Bass/Deep");
}

// Under an application name with no stored preferences, the iOSUser form gives the bare relative
// path, and the Save form appends it to whatever the buffer already holds.
TEST_F(PresetDescriptionPaths, AMissingPreferenceKeepsTheCallersBase) {
    QxLIB::setApplicationName("ChunkDescriptionTestNoPrefs" + std::to_string(::getpid()));
    QxPresetDescription d;
    d.folder = "Bass";
    d.fileName = "Deep";
    char buffer[kQxPathSize] = "";
    EXPECT_STREQ(d.createFilePathWithoutExtensioniOSUser(buffer), "Bass/Deep");
    std::strcpy(buffer, "/base");
    EXPECT_STREQ(d.createFilePathWithoutExtensioniOSUserSave(buffer), "/base/Bass/Deep");

    // A path that cannot fit the buffer comes back empty rather than cut.
    d.folder = std::string(kQxPathSize, 'f');
    std::strcpy(buffer, "/base");
    EXPECT_STREQ(d.createFilePathWithoutExtension(buffer), "");
    EXPECT_FALSE(d.getFinalPath(buffer, "qxt2"));
}
