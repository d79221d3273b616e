/*
 * Checks folder scanning, folder walking, folder creation and the QxFileio and QxStreamableFile
 * helpers on real temporary directories made by ServicesTempDir. Tree builds one fixed layout that
 * has hidden entries and two levels of sub-folders. This layout shows which entries a scan skips
 * and in what order walkthroughFolder reports the files. sorted() takes the platform's own
 * directory order out of the comparisons.
 */
#include "QxFileio.h"
#include "QxStreamableFile.h"

#include "services_temp_dir.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Takes the vector by value, so the caller's copy keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// root/ a.qxt2 b.qxt2 .hidden .hiddendir/x sub/ c.qxt2 deep/ d.qxt2
struct Tree {
    ServicesTempDir dir;
    Tree() {
        dir.write("a.qxt2", "a");
        dir.write("b.qxt2", "bb");
        dir.write(".hidden", "h");
        dir.write(".hiddendir/x", "x");
        dir.write("sub/c.qxt2", "c");
        dir.write("sub/deep/d.qxt2", "d");
    }
    // The trailing separator lets the tests compare scans of the same folder with and without it.
    std::string root() const { return dir.path() + "/"; }
};

// The walk callback; data must point to a std::vector<std::string>.
void collect(const char* path, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(path);
}

} // namespace

// Scans give bare names, skip entries that start with '.', do not descend into sub-folders, and
// give the same result with or without a trailing separator. The QxDirHelper form reports the
// scanned folder with a trailing separator.
TEST(FolderScan, TypesAndTrailingSeparatorGiveTheSameEntries) {
    Tree t;
    std::vector<std::string> with, without, files, folders;
    Qx_ScanFolder(t.root().c_str(), with, kQxFilesAndFolders);
    Qx_ScanFolder(t.dir.path().c_str(), without, kQxFilesAndFolders);
    EXPECT_EQ(sorted(with), (std::vector<std::string>{"a.qxt2", "b.qxt2", "sub"}));
    EXPECT_EQ(sorted(with), sorted(without));
    Qx_ScanFolder(t.root().c_str(), files, kQxFilesOnly);
    Qx_ScanFolder(t.root().c_str(), folders, kQxFoldersOnly);
    EXPECT_EQ(sorted(files), (std::vector<std::string>{"a.qxt2", "b.qxt2"}));
    EXPECT_EQ(folders, std::vector<std::string>{"sub"});

    std::vector<QxDirHelper> entries;
    Qx_ScanFolder(t.dir.path().c_str(), entries, kQxFoldersOnly);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, t.root());
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_FALSE(entries[0].flag);

    std::vector<std::string> both;
    Qx_ScanFolderForFiles(t.root().c_str(), both, 1);
    ASSERT_EQ(both.size(), 3u);
    // With both kinds of entry requested, the folder comes first.
    EXPECT_EQ(both[0], "sub");

    // With false only files are counted (2); with true folders are counted too (3). A missing
    // folder counts 0.
    EXPECT_EQ(getNumEntriesInFolder(t.root().c_str(), false), 2);
    EXPECT_EQ(getNumEntriesInFolder(t.root().c_str(), true), 3);
    EXPECT_EQ(getNumEntriesInFolder((t.root() + "missing").c_str(), true), 0);

    std::vector<std::string> none;
    Qx_ScanFolder((t.root() + "missing").c_str(), none, kQxFilesAndFolders);
    // A missing folder, a 3000-character path and a null path all add nothing.
    Qx_ScanFolder(std::string(3000, 'x').c_str(), none, kQxFilesAndFolders);
    Qx_ScanFolder(nullptr, none, kQxFilesAndFolders);
    EXPECT_TRUE(none.empty());
}

// The modes visit this folder only, one level of sub-folders, or every level. Each path is given
// in full, and files from deeper folders come before the folder's own files.
TEST(FolderScan, WalkOrdersByMode) {
    Tree t;
    const std::string r = t.root();
    const struct {
        int mode;
        std::vector<std::string> expected;
    } cases[] = {
        {kQxWalkThisFolder, {r + "a.qxt2", r + "b.qxt2"}},
        {kQxWalkSubFolders, {r + "sub/c.qxt2", r + "a.qxt2", r + "b.qxt2"}},
        {kQxWalkRecursive, {r + "sub/deep/d.qxt2", r + "sub/c.qxt2", r + "a.qxt2", r + "b.qxt2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        walkthroughFolder(r.c_str(), collect, &seen, c.mode);
        // Scan order within one folder is the platform's; compare the sub-folder part first.
        ASSERT_EQ(seen.size(), c.expected.size()) << c.mode;
        // The root's own two files always come last, but their order depends on the platform, so
        // they are compared as a sorted pair.
        const size_t own = 2;
        std::vector<std::string> ownFiles(seen.end() - own, seen.end());
        EXPECT_EQ(sorted(ownFiles), (std::vector<std::string>{r + "a.qxt2", r + "b.qxt2"})) << c.mode;
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end() - own),
                  std::vector<std::string>(c.expected.begin(), c.expected.end() - own))
            << c.mode;
    }
}

// Creating reports true whenever the folder exists afterwards, including when it already existed.
// It reports false when a file holds the name or the parent folder is missing.
TEST(Folders, CreateIsTrueOnlyWhenTheFolderExistsAfterwards) {
    ServicesTempDir dir;
    EXPECT_TRUE(Qx_createFolder(dir.path("new").c_str()));
    EXPECT_TRUE(Qx_createFolder(dir.path("new").c_str()));
    EXPECT_TRUE(Qx_folderExists(dir.path("new").c_str()));
    dir.write("file", "x");
    EXPECT_FALSE(Qx_createFolder(dir.path("file").c_str()));
    EXPECT_FALSE(Qx_createFolder(dir.path("missing/parent").c_str()));
    EXPECT_FALSE(Qx_folderExists(dir.path("file").c_str()));
    EXPECT_FALSE(Qx_deleteFolder(dir.path("new").c_str()));
    EXPECT_TRUE(Qx_folderExists(dir.path("new").c_str()));
}

// readfrompath must read exactly the requested length. The test also expects failure for a
// relative name or a null path, size 0 for a missing file, and no copy made from an empty file.
TEST(Fileio, WholeFileReadsWritesAndCopies) {
    ServicesTempDir dir;
    QxFileio io;
    const std::string p = dir.path("data.bin");
    ASSERT_TRUE(io.writetopath(p.c_str(), "0123456789", 10));
    EXPECT_EQ(io.getFileSizeInBytes(p.c_str()), 10u);
    char buf[16] = {};
    EXPECT_TRUE(io.readfrompath(p.c_str(), buf, 10));
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    // A short file is a failure, not a half-filled buffer reported as success.
    EXPECT_FALSE(io.readfrompath(p.c_str(), buf, 16));
    EXPECT_FALSE(io.readfrompath("x", buf, 1));
    EXPECT_FALSE(io.readfrompath(nullptr, buf, 1));
    EXPECT_TRUE(io.testFileForOpenRead(p.c_str()));
    EXPECT_FALSE(io.testFileForOpenRead(dir.path("none").c_str()));
    EXPECT_EQ(io.getFileSizeInBytes(dir.path("none").c_str()), 0u);

    EXPECT_TRUE(io.copyFile(p.c_str(), dir.path("copy.bin").c_str()));
    EXPECT_EQ(io.getFileSizeInBytes(dir.path("copy.bin").c_str()), 10u);
    dir.write("empty", "");
    EXPECT_FALSE(io.copyFile(dir.path("empty").c_str(), dir.path("c2").c_str()));
    EXPECT_FALSE(io.testFileForOpenRead(dir.path("c2").c_str()));
    EXPECT_FALSE(io.writetopath(dir.path("no/such/dir/f").c_str(), "x", 1));
    EXPECT_EQ(io.countFolder(10), 0);
}

// The extension check ignores case and needs a real extension, so a bare "wav" is rejected.
// Out-of-range filter indices give "NO".
TEST(Fileio, NamesAndHomeFolders) {
    EXPECT_TRUE(QxFileio::isSupportedAudioFormat("a/b.wav"));
    EXPECT_TRUE(QxFileio::isSupportedAudioFormat("a/b.Mp3"));
    EXPECT_FALSE(QxFileio::isSupportedAudioFormat("a/b.aif"));
    EXPECT_FALSE(QxFileio::isSupportedAudioFormat("wav"));
    EXPECT_FALSE(QxFileio::isSupportedAudioFormat(nullptr));
    EXPECT_STREQ(QxFileio::getFilterStr(3), "aiff");
    EXPECT_STREQ(QxFileio::getFilterStr(99), "NO");
    EXPECT_STREQ(QxFileio::getTmpPath(), "/tmp/");

    // HOME belongs to the whole process, so it is saved here and restored at the end for the tests
    // that follow.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/t", 1);
    EXPECT_STREQ(QxFileio::getDesktopPath(), "/home/t/Desktop");
    EXPECT_STREQ(QxFileio::getPersonalPath(), "/home/t");
    // A HOME too long for the path buffer gives an empty desktop path, and an unset HOME gives an
    // empty personal path.
    setenv("HOME", std::string(300, 'h').c_str(), 1);
    EXPECT_STREQ(QxFileio::getDesktopPath(), "");
    unsetenv("HOME");
    EXPECT_STREQ(QxFileio::getPersonalPath(), "");
    setenv("HOME", oldHome.c_str(), 1);
}

// One handle can write, rewind and read back. A read past the end fails, openForRead reopens the
// same handle, and after close both reads and writes fail.
TEST(StreamableFile, OpenReadWriteAndSize) {
    ServicesTempDir dir;
    QxStreamableFile f;
    EXPECT_FALSE(f.openForRead(dir.path("missing").c_str()));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.openForWrite("x"));
    ASSERT_TRUE(f.openForWrite(dir.path("s.bin").c_str()));
    EXPECT_TRUE(f.write("abcdef", 6));
    EXPECT_EQ(f.getSize(), 6);
    f.rewind();
    char buf[8] = {};
    EXPECT_TRUE(f.read(buf, 3));
    EXPECT_STREQ(buf, "abc");
    EXPECT_FALSE(f.read(buf, 8));
    ASSERT_TRUE(f.openForRead(dir.path("s.bin").c_str()));
    EXPECT_TRUE(f.read(buf, 6));
    f.close();
    EXPECT_FALSE(f.read(buf, 1));
    EXPECT_FALSE(f.write(buf, 1));
}
