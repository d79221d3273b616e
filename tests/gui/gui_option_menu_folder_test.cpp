// Folder menus: scanning files and sub-folders, file paths, drops, programmatic selection and
// preset stepping, on real folders in a private temporary folder.
#include "PixelTestSupport.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using pixeltest::TempFolder;

namespace {

// Folder scanning plus the save, load and separator header rows; the first test shows these put
// three rows before the files.
constexpr uint64_t kPresetHeaders =
    kQxMenuFolder | kQxMenuSavePreset | kQxMenuLoadPreset | kQxMenuHeaderSeparator;

// getFilePath is called inside the notification because, as the drop test shows, a dropped path is
// readable only then; an empty string is stored when the source is not an option menu or no path
// resolves.
struct Recorder : VSTGUI::CControlListener {
    std::vector<std::string> paths; // what getFilePath answered during each notification
    std::vector<VSTGUI::CControl*> sources;
    void valueChanged(VSTGUI::CControl* control) override {
        sources.push_back(control);
        char path[1024] = {};
        auto* menu = dynamic_cast<QxOptionMenu*>(control);
        paths.push_back(menu && menu->getFilePath(path, "qxts") ? path : "");
    }
};

struct FolderMenuFixture : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the preferences and
    // temporary folder outlive the frame and its menus.
    pixeltest::PrefsRoot prefs;
    TempFolder files;
    std::unique_ptr<QxFrame> frame =
        std::make_unique<QxFrame>(VSTGUI::CRect(0, 0, 300, 200), nullptr, nullptr);
    Recorder listener;
    // Target of each menu's fixedText; the stepping tests set it to the name changePreset starts
    // from.
    std::string current;

    // Matches the name the later tests open QxRegistry with.
    void SetUp() override { QxLIB::setApplicationName("GuiMenuFolderTest"); }
    // Tag 5; the frame owns each menu once it is added.
    QxOptionMenu* make(uint64_t options) {
        auto* menu =
            new QxOptionMenu(VSTGUI::CRect(10, 10, 80, 30), &listener, 5, frame.get(), nullptr, options);
        frame->addView(menu);
        menu->fixedText = &current;
        return menu;
    }
};

// Collects every row's text in order so a whole menu compares in one assertion.
std::vector<std::string> texts(QxOptionMenu& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.getNbEntries(); ++i) out.push_back(menu.getEntry(i)->text);
    return out;
}

} // namespace

TEST_F(FolderMenuFixture, PresetFoldersListFilesInNaturalOrderBelowTheHeaders) {
    // Expected order A, a9, a10, b: case is ignored and digits compare by value, so 9 precedes 10;
    // notes.txt lacks the extension and the file in sub is not listed without the folder-tree
    // option.
    for (const char* name : {"b.qxts", "A.qxts", "a10.qxts", "a9.qxts", "notes.txt"}) files.write(name);
    files.write("sub/inner.qxts");
    QxOptionMenu* menu = make(kPresetHeaders);
    menu->ScanFolder(files.path().c_str(), "qxts");
    EXPECT_EQ(texts(*menu),
              (std::vector<std::string>{"Save Preset", "Load Preset", "--Presets--", "A", "a9", "a10", "b"}));
    EXPECT_TRUE(menu->getEntry(2)->separator);
    // Index 3 is the first file after the two header rows and the separator.
    EXPECT_EQ(menu->getFirstValidIndex(), 3);
    EXPECT_EQ(std::string(menu->folderPath), files.path() + "/");
    EXPECT_EQ(menu->searchEntry("A"), 3);

    menu->options |= kQxMenuBracketHeaders | kQxMenuSelectFolder;
    menu->separatorText = "-- mine --";
    // A null path rescans the folder kept from the first scan, now with bracketed headers, a
    // Select Folder row first and the custom separator text.
    menu->ScanFolder(nullptr, "qxts");
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"[Select Folder]", "[Save Preset]", "[Load Preset]",
                                                      "-- mine --", "A", "a9", "a10", "b"}));

    // an unreadable folder leaves the headers only; an unset one scans nothing
    menu->ScanFolder((files.path() + "/missing").c_str(), "qxts");
    // Four rows: Select Folder, Save Preset, Load Preset and the separator, with no files.
    EXPECT_EQ(menu->getNbEntries(), 4);
    QxOptionMenu* unset = make(kQxMenuFolder);
    unset->ScanFolder(nullptr, "qxts");
    // This menu was never given a folder and has no header options, so it stays empty.
    EXPECT_EQ(unset->getNbEntries(), 0);
}

TEST_F(FolderMenuFixture, APresetWithItsExtensionInCapitalsIsListedAndFoundOnDisk) {
    for (const char* name : {"Loud.QXTS", "Soft.qxts", "Mixed.QxTs", "Other.QXT2"}) files.write(name);
    QxOptionMenu* menu = make(kQxMenuFolder);
    menu->ScanFolder(files.path().c_str(), "qxts");
    // The extension match ignores case, other extensions such as QXT2 are dropped, and names show
    // without their extension, sorted Loud, Mixed, Soft.
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Loud", "Mixed", "Soft"}));
    const char* onDisk[] = {"Loud.QXTS", "Mixed.QxTs", "Soft.qxts"};
    for (int row = 0; row < 3; ++row) {
        menu->setValue(float(row));
        char path[1024] = {};
        ASSERT_TRUE(menu->getFilePath(path, "qxts"));
        // The path keeps the spelling on disk, not the lowercase extension passed in.
        EXPECT_EQ(std::string(path), files.path() + "/" + onDisk[row]);
    }
}

TEST_F(FolderMenuFixture, SampleFoldersKeepAudioFilesUnderTheirWholeNames) {
    for (const char* name : {"loop.AIFF", "kick.wav", "read.me", "song.mp3", "pad.aif"}) files.write(name);
    QxOptionMenu* menu = make(kQxMenuFolder);
    // A wav scan lists each audio file here whatever its extension or case, drops read.me, and
    // keeps the extensions in the names.
    menu->ScanFolder(files.path().c_str(), "wav");
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"kick.wav", "loop.AIFF", "pad.aif", "song.mp3"}));
    menu->setValue(1);
    char path[1024] = {};
    ASSERT_TRUE(menu->getFilePath(path, "wav"));
    EXPECT_EQ(std::string(path), files.path() + "/loop.AIFF") << "any extension will do for audio";
}

TEST_F(FolderMenuFixture, FilePathsOfRows) {
    files.write("bass.qxts");
    files.write("lead.qxts");
    QxOptionMenu* menu = make(kQxMenuFolder);
    menu->ScanFolder(files.path().c_str(), "qxts");
    ASSERT_EQ(texts(*menu), (std::vector<std::string>{"bass", "lead"}));
    char path[1024] = {};
    menu->setValue(0);
    ASSERT_TRUE(menu->getFilePath(path, "qxts"));
    EXPECT_EQ(std::string(path), files.path() + "/bass.qxts");
    char name[1024] = {};
    ASSERT_TRUE(menu->getFileName(name));
    EXPECT_STREQ(name, "bass");
    char text[] = "lead.qxts";
    // Renaming row 1 to a name that already ends in the extension must not yield lead.qxts.qxts.
    menu->setEntry(1, text);
    menu->setValue(1);
    ASSERT_TRUE(menu->getFilePath(path, "qxts"));
    EXPECT_EQ(std::string(path), files.path() + "/lead.qxts") << "no second extension";
    // Only rows 0 and 1 exist, so value 7 resolves no path; a null buffer fails too.
    menu->setValue(7);
    EXPECT_FALSE(menu->getFilePath(path, "qxts"));
    EXPECT_FALSE(menu->getFilePath(nullptr, "qxts"));

    // rows of a scan without clearing belong to the second folder
    TempFolder other;
    other.write("far.qxts");
    // -1 and false append without clearing, so rows 0 and 1 still resolve in the first folder and
    // row 2 in the second.
    menu->ScanFolder(other.path().c_str(), "qxts", -1, false);
    ASSERT_EQ(menu->getNbEntries(), 3);
    menu->setValue(2);
    ASSERT_TRUE(menu->getFilePath(path, "qxts"));
    EXPECT_EQ(std::string(path), other.path() + "/far.qxts");

    // The row whose file matches this path becomes current: lead is row 1.
    menu->doPathCheck((files.path() + "/lead.qxts").c_str(), "qxts");
    EXPECT_EQ(menu->currentEntry, 1);
}

TEST_F(FolderMenuFixture, FlatSteppingWrapsWithinTheFiles) {
    for (const char* name : {"one.qxts", "three.qxts", "two.qxts"}) files.write(name);
    QxOptionMenu* menu = make(kQxMenuFolder | kQxMenuFixedText | kQxMenuSavePreset);
    menu->ScanFolder(files.path().c_str(), "qxts");
    // Save Preset sits at row 0; the files follow in name order.
    ASSERT_EQ(texts(*menu), (std::vector<std::string>{"Save Preset", "one", "three", "two"}));
    struct Step {
        const char* from;
        bool forward;
        const char* to;
    } steps[] = {{"two", true, "one"}, {"one", false, "two"}, {"one", true, "three"}};
    for (const Step& s : steps) {
        current = s.from;
        menu->changePreset(s.forward);
        EXPECT_EQ(menu->selectedName, s.to) << s.from << (s.forward ? " forward" : " backward");
        EXPECT_EQ(menu->selectedPath, files.path() + "/" + s.to + ".qxts");
    }
    // Each step notifies the listener once.
    EXPECT_EQ(listener.sources.size(), 3u);
}

TEST_F(FolderMenuFixture, DropsAreTakenOnlyWithTheirOptionBit) {
    QxOptionMenu* closed = make(kQxMenuFolder);
    VSTGUI::CDragContainer drag(VSTGUI::CDragContainer::kFile, {"/tmp/dropped.qxts"});
    // Without kQxMenuAcceptDrop the drag is refused and the drop returns false without notifying.
    closed->onDragEnter(&drag, VSTGUI::CPoint(20, 20));
    EXPECT_FALSE(drag.isDropAllowed());
    EXPECT_FALSE(closed->onDrop(&drag, VSTGUI::CPoint(20, 20)));
    EXPECT_TRUE(listener.sources.empty());

    QxOptionMenu* open = make(kQxMenuFolder | kQxMenuAcceptDrop);
    open->onDragEnter(&drag, VSTGUI::CPoint(20, 20));
    EXPECT_TRUE(drag.isDropAllowed());
    EXPECT_TRUE(open->onDrop(&drag, VSTGUI::CPoint(20, 20)));
    ASSERT_EQ(listener.paths.size(), 1u);
    EXPECT_EQ(listener.paths[0], "/tmp/dropped.qxts") << "the path is readable during the notification";
    // After the notification the stored dropped path is cleared, and the value is left at 5.
    EXPECT_TRUE(open->droppedPath.empty());
    EXPECT_EQ(open->getValue(), 5.0f);
}

TEST_F(FolderMenuFixture, FolderTreesListSubFoldersAndStepAcrossThem) {
    files.write("Bass/b1.qxts");
    files.write("Bass/b2.qxts");
    files.write("arp/a1.qxts");
    files.write("top.qxts");
    // With the folder tree, sub-folders become submenu rows after the headers, arp before Bass
    // with case ignored; top.qxts at the top level is absent from the expected rows.
    QxOptionMenu* menu = make(kPresetHeaders | kQxMenuFolderTree | kQxMenuFixedText | kQxMenuMarkPreset);
    menu->ScanFolder(files.path().c_str(), "qxts");
    ASSERT_EQ(texts(*menu),
              (std::vector<std::string>{"Save Preset", "Load Preset", "--Presets--", "arp", "Bass"}));
    QxOptionMenu* arp = menu->getSubMenu(3);
    QxOptionMenu* bass = menu->getSubMenu(4);
    ASSERT_TRUE(arp && bass);
    EXPECT_EQ(bass->options, 0x3009u | kQxMenuMarkPreset);
    EXPECT_EQ(texts(*bass), (std::vector<std::string>{"b1", "b2"}));
    // offsetY is minus one row height, so the submenu's first row lines up with the row that opens
    // it.
    EXPECT_EQ(bass->offsetY, -menu->getRowHeight()) << "the first row lines up with its opener";
    EXPECT_EQ(bass->font, menu->font);

    // a choice in a folder: its path, and the value after the save and load rows
    bass->setValue(1);
    menu->openSubMenuEntry = 4;
    // openSubMenuEntry tells the menu which row the choice came from; the path is built from that
    // folder, row 4 is marked, and the listener hears the root menu, not the submenu.
    menu->valueChanged(bass);
    EXPECT_EQ(menu->selectedPath, files.path() + "/Bass/b2.qxts");
    EXPECT_EQ(menu->selectedName, "b2");
    EXPECT_EQ(menu->getValue(), 3.0f);
    EXPECT_EQ(menu->markedEntry, 4);
    ASSERT_EQ(listener.sources.size(), 1u);
    EXPECT_EQ(listener.sources[0], menu);

    // stepping past a folder's last file continues in the next folder, and back
    bass->setValue(0);
    current = "a1";
    // a1 is the last file of arp, so stepping forward continues with the first file of Bass,
    // marking opener row 4 and b1 in the submenu.
    menu->changePreset(true);
    EXPECT_EQ(menu->selectedPath, files.path() + "/Bass/b1.qxts");
    EXPECT_EQ(menu->lastPresetFolder, bass);
    EXPECT_EQ(menu->markedEntry, 4);
    EXPECT_EQ(bass->markedEntry, 0);
    current = "b1";
    // Back from b1, the first file of Bass, returns to the last file of arp.
    menu->changePreset(false);
    EXPECT_EQ(menu->selectedPath, files.path() + "/arp/a1.qxts");
    current = "b1";
    menu->changePreset(true);
    EXPECT_EQ(menu->selectedPath, files.path() + "/Bass/b2.qxts");

    // programmatic selection
    menu->selectCallBack(0, 1, 1, "", "");
    // After the kind-0 call above the path is still Bass/b2.
    EXPECT_EQ(menu->selectedPath, files.path() + "/Bass/b2.qxts");
    const size_t told = listener.sources.size();
    menu->selectCallBack(3, 0, 0, "", "");
    EXPECT_EQ(listener.sources.size(), told) << "kind 3 without a path does nothing";
    // Kind 3 with a path takes it as the selection even outside the scanned folder, and sets the
    // value to 3.
    menu->selectCallBack(3, 0, 0, "/x/y.qxts", "y");
    EXPECT_EQ(menu->selectedPath, "/x/y.qxts");
    EXPECT_EQ(menu->getValue(), 3.0f);
    // Kind 1 sets the value back to 0.
    menu->selectCallBack(1, 0, 0, "", "");
    EXPECT_EQ(menu->getValue(), 0.0f);
}

TEST_F(FolderMenuFixture, CustomFoldersComeFromThePreferences) {
    files.write("kits/k1.wav");
    files.write("custom/c1.wav");
    files.write("custom/c2.aif");
    QxRegistry registry("GuiMenuFolderTest");
    // Key presetuserpath100 holds the first custom folder's path; userPathIndex 100 below confirms
    // which slot reads it.
    registry.setkeyvalue("presetuserpath100", (files.path() + "/custom").c_str());
    QxOptionMenu* menu = make(kQxMenuFolder | kQxMenuFolderTree | kQxMenuSampleFolders);
    menu->ScanFolder(files.path().c_str(), "wav");
    // Four custom folder rows come first, then the real sub-folders custom and kits in name order.
    ASSERT_EQ(texts(*menu), (std::vector<std::string>{"Custom Folder 1", "Custom Folder 2", "Custom Folder 3",
                                                      "Custom Folder 4", "custom", "kits"}));
    QxOptionMenu* first = menu->getSubMenu(0);
    EXPECT_EQ(texts(*first), (std::vector<std::string>{"Select Folder", "--Files--", "c1.wav", "c2.aif"}));
    EXPECT_EQ(first->userPathIndex, 100);
    // An unset custom folder holds only its Select Folder row and separator.
    EXPECT_EQ(texts(*menu->getSubMenu(1)), (std::vector<std::string>{"Select Folder", "--Files--"}));
    EXPECT_TRUE(menu->getSubMenu(5)->options & kQxMenuNoExtension) << "audio folders hide extensions";

    // a file of a custom folder: the listener hears the submenu itself
    first->setValue(3);
    // Row 3 is c2.aif after Select Folder, the separator and c1.wav; the listener is told with the
    // submenu as source, and the root's value becomes 1.
    menu->valueChanged(first);
    EXPECT_EQ(menu->selectedPath, files.path() + "/custom/c2.aif");
    EXPECT_EQ(menu->getValue(), 1.0f);
    ASSERT_EQ(listener.sources.size(), 1u);
    EXPECT_EQ(listener.sources[0], first);
}

TEST_F(FolderMenuFixture, RecentFilesAndStepOnClick) {
    QxRegistry registry("GuiMenuFolderTest");
    registry.setkeyvalue("recent0", "/a/one.qxt2");
    registry.setkeyvalue("recent2", "/a/three.qxt2");
    QxOptionMenu* menu = make(kQxMenuRecentFiles);
    menu->caption = "recent";
    menu->recentCount = 3;
    VSTGUI::CPoint at(10, 40);
    menu->open(nullptr, at);
    // recent1 is absent, so only the two stored paths appear, in full.
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"/a/one.qxt2", "/a/three.qxt2"}));
    menu->looseFocus();

    // a release outside the open list steps the value when asked to
    menu->stepOnClick = true;
    menu->open(nullptr, at);
    // (290, 5) lies inside the 300-pixel frame but outside the list, so the release steps the
    // current row from 0 to 1 and notifies once.
    frame->platformOnMouseUp(VSTGUI::CPoint(290, 5), 0);
    EXPECT_EQ(menu->currentEntry, 1);
    EXPECT_EQ(listener.sources.size(), 1u);
    menu->looseFocus();
}
