// The ROM library: scanning a folder of category sub-folders, and shared, counted instances handed
// out by name.
#include "QxRomplerLibrary.h"
#include "SamplersTestSupport.h"
#include "SysAlerts.h"

#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// Saves a one-zone ROM covering keys 0 to 127 with ten samples all equal to `value`, so the first
// sample read back shows which file was loaded.
void makeRom(const std::string& path, short value) {
    QxRompler r;
    QxSampleZone* z = r.addZone(0, 127, nullptr);
    const std::vector<short> v(10, value);
    z->sample.load(v.data(), nullptr, 10, 44100.0f);
    ASSERT_TRUE(r.saveQxRom(path.c_str()));
}

// Each test starts with two category folders, one ROM in the folder itself, and a text file that
// the scan must skip, with the preference key pointing the library at the folder.
class RomplerLibrary : public ::testing::Test {
protected:
    PrefsScope prefs;
    AudioTempDir dir;
    QxRomplerLibrary library;

    void SetUp() override {
        std::filesystem::create_directories(dir.path("roms/Keys"));
        std::filesystem::create_directories(dir.path("roms/Pads"));
        makeRom(dir.path("roms/Keys/Piano.qxr"), 1);
        makeRom(dir.path("roms/Pads/Warm.qxr"), 2);
        makeRom(dir.path("roms/Loose.qxr"), 3);
        writeBytes(dir.path("roms/Keys/readme.txt"), {'x'});
        library.prefKey = "RomLibrary";
        setkeyvalue("RomLibrary", dir.path("roms").c_str());
        library.scanLibrary(false);
    }
    // cleanup deletes instances still waiting in pendingDeletes.
    ~RomplerLibrary() override { library.cleanup(); }

    // Gives -1 for a null ROM or one without zones.
    short firstSample(QxRompler* r) {
        return r && !r->zones.empty() ? r->zones[0]->sample.left[0] : short(-1);
    }
};

} // namespace

TEST_F(RomplerLibrary, ScansCategoriesAndTheFolderItself) {
    // The stored library path gets a trailing slash.
    EXPECT_EQ(library.libraryPath, dir.path("roms/"));
    ASSERT_EQ(library.entries.size(), 3u);
    std::map<std::string, std::string> categories;
    for (const auto& e : library.entries) categories[e.name] = e.category;
    EXPECT_EQ(categories,
              (std::map<std::string, std::string>{{"Piano", "Keys"}, {"Warm", "Pads"}, {"Loose", "none"}}));
    EXPECT_EQ(library.entries.back().name, "Loose") << "files of the folder itself come after the categories";
    EXPECT_EQ(library.filePath(*library.findRomplByName("Loose")), dir.path("roms/Loose.qxr"));

    makeRom(dir.path("roms/Keys/Organ.qxr"), 4);
    library.scanLibrary(false);
    // Without `force` a scan of the unchanged path keeps the old entries, so Organ only shows up
    // after the forced scan.
    EXPECT_EQ(library.entries.size(), 3u) << "an unforced scan of the same folder does nothing";
    library.scanLibrary(true);
    EXPECT_EQ(library.entries.size(), 4u);

    setkeyvalue("RomLibrary", dir.path("nowhere").c_str());
    library.scanLibrary(false);
    EXPECT_TRUE(library.entries.empty());
}

TEST_F(RomplerLibrary, InstancesAreSharedAndCounted) {
    // exchange releases the first argument's reference, then returns the shared instance for the
    // name and counts it, loading it on first use.
    QxRompler* a = library.exchange(nullptr, "Piano", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(firstSample(a), 1);
    EXPECT_EQ(a->presetName, "Piano");
    QxRompler* b = library.exchange(nullptr, "Piano", true);
    EXPECT_EQ(b, a);
    EXPECT_EQ(library.findRomplByName("Piano")->refCount, 2);
    EXPECT_EQ(library.exchange(a, "Piano", true), a) << "its own ROM: nothing counted";
    EXPECT_EQ(library.findRomplByName("Piano")->refCount, 2);

    QxRompler* loose = library.exchange(a, "Loose", true);
    EXPECT_EQ(firstSample(loose), 3) << "a ROM in the folder itself loads from there";
    EXPECT_EQ(library.findRomplByName("Piano")->refCount, 1);
    EXPECT_EQ(library.exchange(nullptr, "Unknown", true), nullptr);
    // Piano's count drops to 0 before the unknown name fails, so its instance is taken off the
    // entry and queued, not deleted.
    EXPECT_EQ(library.exchange(b, "Unknown", false), nullptr) << "the old reference is released first";
    EXPECT_EQ(library.findRomplByName("Piano")->instance, nullptr);
    EXPECT_EQ(library.pendingDeletes.size(), 1u) << "put aside for the audio side, deleted by cleanup";
    library.cleanup();
    EXPECT_TRUE(library.pendingDeletes.empty());

    library.removeRef(loose);
    EXPECT_EQ(library.findRomplByName("Loose")->instance, nullptr);
    library.removeRef(nullptr);
    QxRompler stranger;
    library.removeRef(&stranger);
    // Releasing a ROM that the library never handed out changes nothing, and it can still be
    // exchanged for a library instance.
    EXPECT_EQ(library.exchange(&stranger, "Warm", true) != nullptr, true) << "an unknown user is left alone";
    library.removeRef(library.findRomplByName("Warm")->instance);
}

TEST_F(RomplerLibrary, InstancesInUseSurviveARescan) {
    QxRompler* warm = library.exchange(nullptr, "Warm", true);
    // A forced rescan makes new entries and keeps the entry still in use alongside them: three
    // scanned entries plus Warm's old one.
    library.scanLibrary(true);
    ASSERT_EQ(library.entries.size(), 4u);
    EXPECT_EQ(library.findRomplByName("Warm")->instance, nullptr) << "look-ups find the scanned entry";
    EXPECT_EQ(library.findRomplByInstance(warm)->refCount, 1);
    library.removeRef(warm);
}

TEST_F(RomplerLibrary, UnreadableRomGivesAnEmptyInstance) {
    // Both files are garbage; the second one is listed under the name Other although its extension
    // differs.
    writeBytes(dir.path("roms/Pads/Broken.qxr"), {1, 2, 3, 4, 5, 6, 7, 8});
    writeBytes(dir.path("roms/Pads/Other.aqxr"), {1});
    library.scanLibrary(true);
    qxsys::ScriptedAlerts alerts;
    QxRompler* broken = library.exchange(nullptr, "Broken", true);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->zones.empty());
    EXPECT_GE(alerts.count(), 1u);
    QxRompler* other = library.exchange(broken, "Other", true);
    ASSERT_NE(other, nullptr) << "listed by its last two letters, loaded as Other.qxr";
    EXPECT_TRUE(other->zones.empty());
    library.removeRef(other);
}
