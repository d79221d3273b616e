// The preset browser on a real plug-in object and a content folder of its own: folder and file
// order, loading with one undo step, the context menu's delete and copy, following program
// changes made elsewhere, and dragging the browser by its top band.
#include "EditorTestSupport.h"
#include "QxDisplay.h"
#include "QxListView.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"
#include "T2BrowserView.h"
#include "engine/UndoFixture.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace editortest;
namespace fs = std::filesystem;

namespace {

// Builds a content folder under the test home, points the registry at it, and saves presets from
// the plug-in into two of five folders. TearDown deletes the folder and resets the folder and
// program.
struct Browser : UndoFixture {
    std::unique_ptr<QxFrame> frame;
    T2BrowserView* view = nullptr;
    fs::path root;
    UndoManager& undo = client->undoManager;

    void SetUp() override {
        UndoFixture::SetUp();
        const fs::path content = fs::path(home->root) / "browser-content";
        // The content path is stored with a trailing slash.
        QxRegistry("Tessaly2").setkeyvalue("contentpath", (content.string() + "/").c_str());
        root = content / "Presets";
        for (const char* folder : {"User", "zeta", "Midi Programs", "Bank A", "alpha"})
            fs::create_directories(root / folder);
        for (const char* name : {"p10", "p2", "B", "a"})
            ASSERT_TRUE(client->saveGlobalPreset((root / "Bank A" / (std::string(name) + ".qxt2")).c_str()));
        ASSERT_TRUE(client->saveGlobalPreset((root / "User" / "Mine.qxt2").c_str()));
        // A backup file and a text file sit next to the presets; the expected list of four names
        // shows both are left out.
        std::ofstream(root / "Bank A" / "a.qxt2.bak") << "x";
        std::ofstream(root / "Bank A" / "notes.txt") << "x";
        client->folderIndex = 0;
        client->setProgramVar(0);
        frame = guitest::makeFrame(1400, 900);
        view = new T2BrowserView(VSTGUI::CRect(100, 50, 1240, 850), nullptr, 1015, frame.get(), client);
        frame->addView(view);
        // Puts the undo position at the end of the recorded commands, so undo.top() in the load
        // test refers to the step the load adds.
        undo.position = static_cast<uint32_t>(undo.commands.size());
    }
    void TearDown() override {
        frame.reset();
        fs::remove_all(root.parent_path());
        client->folderIndex = 0;
        client->setProgramVar(0);
    }
    std::vector<std::string> folders() const { return view->folderList->rowView->rows; }
    std::vector<std::string> presets() const { return view->presetList->rowView->rows; }
    // Finds the row by name; a missing name yields the row count. It then sets the value and
    // notifies the list as a click would.
    void chooseFolder(const std::string& name) {
        const auto rows = folders();
        const int row = static_cast<int>(std::find(rows.begin(), rows.end(), name) - rows.begin());
        view->folderList->rowView->setValue(static_cast<float>(row));
        view->folderList->valueChanged(view->folderList->rowView);
    }
    // contextClick is set before the notification so the row choice is handled as a context click.
    void choosePreset(int row, bool context = false) {
        view->presetList->rowView->contextClick = context;
        view->presetList->rowView->setValue(static_cast<float>(row));
        view->presetList->valueChanged(view->presetList->rowView);
    }
};

} // namespace

TEST_F(Browser, FoldersEndWithMidiProgramsAndUserAndPresetsAreNaturallySorted) {
    // Ordinary folders sort alphabetically without regard to case, and "Midi Programs" and "User"
    // always come last.
    EXPECT_EQ(folders(), (std::vector<std::string>{"alpha", "Bank A", "zeta", "Midi Programs", "User"}));
    chooseFolder("Bank A");
    // Natural order: "p2" comes before "p10", and case is ignored, so "a" precedes "B".
    EXPECT_EQ(presets(), (std::vector<std::string>{"a", "B", "p2", "p10"}));
    EXPECT_EQ(client->folderIndex, 1);
}

TEST_F(Browser, LoadingAPresetIsOneUndoStepAndSetsTheProgramAndFolder) {
    chooseFolder("Bank A");
    // Row 2 of Bank A is "p2", so program 2 is set.
    choosePreset(2);
    EXPECT_EQ(client->getProgram(), 2);
    EXPECT_EQ(client->folderIndex, 1);
    EXPECT_EQ(view->presetIndex, 2);
    EXPECT_EQ(view->presetList->selectedRow, 2);
    ASSERT_NE(undo.top(), nullptr);
    EXPECT_STREQ(undo.top()->getName(), "Full Chunk");
    // a browser built later (the editor reopened) shows the same folder and row
    auto* again = new T2BrowserView(VSTGUI::CRect(100, 50, 1240, 850), nullptr, 1015, frame.get(), client);
    frame->addView(again);
    EXPECT_EQ(again->folderList->selectedRow, 1);
    EXPECT_EQ(again->presetList->selectedRow, 2);
}

TEST_F(Browser, ContextMenuDeletesInUserAndCopiesElsewhere) {
    chooseFolder("Bank A");
    // Context click on row 1, "B": the row is not selected, and the menu keeps the row as its
    // additional ID.
    choosePreset(1, true);
    std::string entry;
    view->contextMenu->getEntry(0, entry);
    EXPECT_EQ(entry, "Copy to Midi Programs folder");
    EXPECT_EQ(view->presetList->selectedRow, -1);
    EXPECT_EQ(view->contextMenu->getAdditionalID(), 1);
    view->valueChanged(view->contextMenu);
    EXPECT_TRUE(fs::exists(root / "Midi Programs" / "B.qxt2"));
    // Copying leaves the original in place.
    EXPECT_TRUE(fs::exists(root / "Bank A" / "B.qxt2"));
    view->contextMenu->close();

    chooseFolder("User");
    // In the User folder the first entry deletes instead of copying.
    choosePreset(0, true);
    view->contextMenu->getEntry(0, entry);
    EXPECT_EQ(entry, "Delete");
    view->valueChanged(view->contextMenu);
    EXPECT_FALSE(fs::exists(root / "User" / "Mine.qxt2"));
    EXPECT_TRUE(presets().empty());
    view->contextMenu->close();
}

TEST_F(Browser, FollowsProgramChangesAndClearsAStaleSelection) {
    view->setVisible(true);
    // Folder index 1 is "Bank A" in the sorted folder list.
    client->folderIndex = 1; // "Bank A"
    client->setProgramVar(3);
    view->update(nullptr);
    EXPECT_EQ(view->folderList->selectedRow, 1);
    EXPECT_EQ(presets().size(), 4u);
    EXPECT_EQ(view->presetList->selectedRow, 3);
    // a program whose name no longer matches its row clears the selection
    client->currentPresetName = "something else";
    client->setProgramVar(2);
    view->update(nullptr);
    EXPECT_EQ(view->presetList->selectedRow, -1);
    client->currentPresetName = "p2";
    // Program 1 is shown first so that setting program 2 again is a fresh change with a matching
    // name.
    client->setProgramVar(1);
    view->update(nullptr);
    client->setProgramVar(2);
    view->update(nullptr);
    EXPECT_EQ(view->presetList->selectedRow, 2);
}

TEST_F(Browser, TheTopBandDragsTheBrowserInsideTheFrame) {
    auto* mover = static_cast<QxContainerMover*>(view->getControlByTag(T2BrowserView::kTagMover));
    VSTGUI::CPoint grab(150, 70);
    ASSERT_EQ(mover->onMouseDown(grab, VSTGUI::kLButton, 0), VSTGUI::kMouseEventHandled);
    VSTGUI::CPoint to(100, 40);
    // The grab at (150, 70) moved to (100, 40) shifts the view by (-50, -30), and its children,
    // such as the folder list 33 in from the left, move with it.
    mover->onMouseMoved(to, VSTGUI::kLButton, 0);
    EXPECT_EQ(view->getViewSize(), VSTGUI::CRect(50, 20, 1190, 820));
    EXPECT_EQ(view->folderList->getViewSize().left, 50 + 33);
    VSTGUI::CPoint far(2000, 2000);
    mover->onMouseMoved(far, VSTGUI::kLButton, 0);
    // A drag far past the frame is clamped: the 1140-wide, 800-high view stops with its right and
    // bottom edges at 1400 and 900.
    EXPECT_EQ(view->getViewSize(), VSTGUI::CRect(260, 100, 1400, 900));
    mover->onMouseUp(far, 0, 0);
    EXPECT_FALSE(mover->dragging);
}

TEST_F(Browser, TheSelectedRowIsDrawnOnItsBarAndTheOthersOnTheListColour) {
    view->setVisible(true);
    chooseFolder("Bank A");
    view->presetList->selectedRow = 1;
    // Both the list's own flag and the view's dirty state are set so the next idle redraws the
    // rows.
    view->presetList->dirty = true;
    view->presetList->setDirty(true);
    const VSTGUI::CRect list = view->presetList->getViewSize();
    // far right in the row, away from the text: the bar's fill, then the list's own colour
    const long x = list.left + 400;
    EXPECT_TRUE(
        near(guitest::pixelAfterIdle(*frame, x, list.top + 56 + 30), VSTGUI::CColor{31, 26, 34, 255}));
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, x, list.top + 30), VSTGUI::CColor{36, 32, 40, 255}));
    EXPECT_TRUE(
        near(guitest::pixelAfterIdle(*frame, x, list.top + 56 + 50), VSTGUI::CColor{36, 32, 40, 255}));
}

TEST_F(Browser, WithoutPresetFoldersItSaysWherePresetsGo) {
    EXPECT_FALSE(view->hintLabel->isVisible());
    fs::remove_all(root);
    // With the Presets folder gone there are no folders, and the hint names the Presets path with
    // its slash and the preset extension.
    view->scanFolder(nullptr);
    EXPECT_TRUE(folders().empty());
    EXPECT_TRUE(view->hintLabel->isVisible());
    EXPECT_NE(view->hintLabel->text.find(root.string() + "/"), std::string::npos) << view->hintLabel->text;
    EXPECT_NE(view->hintLabel->text.find(".qxt2"), std::string::npos) << view->hintLabel->text;
    // without a content folder it says that instead
    QxRegistry("Tessaly2").setkeyvalue("contentpath", "");
    view->scanFolder(nullptr);
    EXPECT_TRUE(view->hintLabel->isVisible());
    EXPECT_NE(view->hintLabel->text.find("no content folder"), std::string::npos) << view->hintLabel->text;
    // a folder there: the lists take the place
    QxRegistry("Tessaly2").setkeyvalue("contentpath", (root.parent_path().string() + "/").c_str());
    // Only the User folder is recreated, so it is the single folder listed.
    fs::create_directories(root / "User");
    view->scanFolder(nullptr);
    EXPECT_EQ(folders(), (std::vector<std::string>{"User"}));
    EXPECT_FALSE(view->hintLabel->isVisible());
}
