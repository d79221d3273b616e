// The browser container (layout, program-list files, filling from the result, slot deletion, drag
// name, closing) and its two panels: the description screen and the save dialog.
#include "preset_views_support.h"

#include "CNewFileSelector.h"
#include "QxButton.h"
#include "QxDisplay.h"
#include "QxOptionMenu.h"
#include "QxPresetDescriptionScreen.h"
#include "QxPresetDesriptionSaveDialog.h"
#include "QxPresetTagCloud.h"
#include "QxSmartListView.h"
#include "QxTextEdit.h"
#include "QxUndoManager.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VSTGUI;
using namespace presets_views_test;

namespace {

// Returns the rectangle (-1, -1, -1, -1) for a tag with no control, so a missing control fails the
// comparison instead of dereferencing null.
VSTGUI::CRect placeOf(QxViewContainer* container, int tag) {
    QxControl* control = container->getControlByTag(tag);
    return control ? control->getViewSize() : VSTGUI::CRect(-1, -1, -1, -1);
}

// Returns the fifth 32-bit word read from the file, or 0 when fewer than five words come back. The
// tests compare this word before and after an edit to see whether the file was rewritten.
uint32_t magicOf(const std::string& path) {
    const auto words = presets_test::readWordsOf(path);
    return words.size() > 4 ? words[4] : 0;
}

} // namespace

using BrowserViewTest = BrowserTest;

TEST_F(BrowserViewTest, ChildrenAreLaidOutInQuarters) {
    build();
    const std::pair<int, CRect> expected[] = {
        {kQxBrowserResultList, CRect(0, 20, 180, 300)},
        {kQxBrowserResultScrollbar, CRect(180, 20, 200, 300)},
        {kQxBrowserTagCloud, CRect(200, 150, 395, 290)},
        {kQxBrowserCloudScrollbar, CRect(380, 150, 400, 290)},
        {kQxBrowserDescription, CRect(200, 20, 395, 150)},
        {kQxBrowserPrgChangeList, CRect(200, 20, 395, 150)},
        {kQxBrowserClose, CRect(200, 0, 270, 15)},
        {kQxBrowserPrgListButton, CRect(280, 0, 350, 15)},
        {kQxBrowserDragDisplay, CRect(0, 0, 120, 20)},
    };
    // The description screen and the program change list share the rectangle (200, 20, 395, 150).
    // The tag cloud and its scrollbar overlap on x 380..395.
    for (const auto& [tag, rect] : expected) EXPECT_EQ(placeOf(browser, tag), rect) << "tag " << tag;
    EXPECT_FALSE(browser->dragDisplay->isVisible());
    EXPECT_FALSE(browser->descriptionScreen->isVisible());

    // Built with the last argument false, the browser creates no children, so resultList stays
    // null.
    auto* empty = new QxPresetBrowserView(CRect(0, 0, 100, 100), nullptr, 1, frame.get(), &storage, false);
    frame->addView(empty);
    EXPECT_TRUE(empty->getChildren().empty());
    EXPECT_EQ(empty->resultList, nullptr);
}

TEST_F(BrowserViewTest, SavingTheProgramListWritesAFileNamedAfterItAndLoadingReadsItBack) {
    writePreset({"One"});
    storage.midiPrgList.addChunk(preset("Bass/One.qxt2").c_str(), 5);
    storage.midiPrgList.listName = "old";
    build();
    ScriptedFileSelector dialogs;
    QxButton save(CRect(0, 0, 1, 1), nullptr, kQxBrowserSavePrgList, nullptr, "", false, 0);
    const std::string target = dir.path("Mine.qxmp");
    // The queued cancel answers the next file request, so the press below writes no file and
    // leaves the list name alone.
    dialogs.cancel();
    browser->valueChanged(&save);
    EXPECT_EQ(storage.midiPrgList.listName, "old") << "a cancelled dialog writes nothing";
    // Value 1 is the press. The dialog answer is queued, but no file is written until the value
    // returns to 0.
    save.setValue(1);
    dialogs.choose(target);
    browser->valueChanged(&save);
    EXPECT_FALSE(std::filesystem::exists(target)) << "only on release";
    save.setValue(0);
    dialogs.choose(target);
    browser->valueChanged(&save);
    ASSERT_TRUE(std::filesystem::exists(target));
    // After saving, the list takes the chosen file's name, extension included.
    EXPECT_EQ(storage.midiPrgList.listName, "Mine.qxmp");
    const auto requests = dialogs.requests();
    EXPECT_EQ(requests.back().title, "Save File");
    EXPECT_EQ(requests.back().defaultSaveName, "Default");

    QxMidiPrgList back;
    // Reading the file into a fresh list returns 1 and restores slot 5.
    ASSERT_EQ(back.read(target.c_str()), 1);
    EXPECT_TRUE(back.hasPrg(5));
    EXPECT_EQ(back.slots[5].name, "One");

    // loading the file back through the browser's open dialog
    storage.midiPrgList.clearEntry(5);
    QxButton load(CRect(0, 0, 1, 1), nullptr, kQxBrowserLoadPrgList, nullptr, "", false, 0);
    dialogs.choose(target);
    browser->valueChanged(&load);
    EXPECT_TRUE(storage.midiPrgList.hasPrg(5));
}

TEST_F(BrowserViewTest, FillingFromTheResultSkipsMissingFilesAndStopsAtTheLastSlot) {
    std::vector<PresetSpec> specs;
    for (int i = 0; i < 131; ++i) specs.push_back({"N" + std::to_string(1000 + i)});
    fill(storage, specs);
    // Preset i's file stores i as byte 5 of its program. Skipping i == 2 leaves N1002 without a
    // file.
    for (int i = 0; i < 131; ++i)
        if (i != 2) writePreset(specs[i], i);
    build();
    QxUndoManager undo;
    browser->undoManager = &undo;
    QxButton fillButton(CRect(0, 0, 1, 1), nullptr, kQxBrowserFillPrgList, nullptr, "", false, 0);
    // Result presets fill slots in order, and a preset without a file uses no slot. So slot 2
    // takes N1003, and slot 127, the last, takes N1128, whose byte 5 is 128. N1129 and N1130 find
    // no slot. The whole fill makes one undo point.
    browser->valueChanged(&fillButton);
    EXPECT_EQ(undo.getNumEntries(), 1u);
    EXPECT_EQ(storage.midiPrgList.slots[1].name, "N1001");
    EXPECT_EQ(storage.midiPrgList.slots[2].name, "N1003") << "the missing third file uses no slot";
    EXPECT_EQ(storage.midiPrgList.slots[127].name, "N1128");
    EXPECT_EQ(storage.midiPrgList.slots[127].program.getBuffer()[5], 128u);
}

TEST_F(BrowserViewTest, BackspaceFreesTheSelectedSlotOnlyWhenItHoldsAProgram) {
    writePreset({"One"});
    storage.midiPrgList.addChunk(preset("Bass/One.qxt2").c_str(), 3);
    build();
    QxUndoManager undo;
    browser->undoManager = &undo;
    VstKeyCode backspace;
    backspace.virt = VKEY_BACK;
    // Slot 4 holds no program, so backspace is not handled (returns 0) and makes no undo point.
    browser->prgChangeList->selectedSlot = 4;
    EXPECT_EQ(browser->onKeyDown(backspace), 0);
    EXPECT_EQ(undo.getNumEntries(), 0u);
    browser->prgChangeList->selectedSlot = 3;
    VstKeyCode other;
    other.virt = VKEY_RETURN;
    // Return is not handled on key down.
    EXPECT_EQ(browser->onKeyDown(other), 0);
    EXPECT_EQ(browser->onKeyDown(backspace), 1);
    EXPECT_FALSE(storage.midiPrgList.hasPrg(3));
    EXPECT_EQ(undo.getNumEntries(), 1u);
    // Key up returns 1, even for Return.
    EXPECT_EQ(browser->onKeyUp(other), 1);
}

TEST_F(BrowserViewTest, TheDraggedNameFollowsTheMouseOnlyWhenAsked) {
    fill(storage, {{"Alpha"}, {"Beta"}});
    build();
    // The press is on result row 1, Beta. The move to y 53 lands on program row 2, which becomes
    // the drop slot.
    press(CPoint(40, 20 + 14 + 7));
    move(CPoint(250, 20 + 2 * 14 + 5));
    // An idle tick shows the dragged name only once showDragName is set. The name display is then
    // moved so that its top-left corner sits at the mouse.
    frame->idle();
    EXPECT_FALSE(browser->dragDisplay->isVisible());
    browser->showDragName = true;
    frame->idle();
    ASSERT_TRUE(browser->dragDisplay->isVisible());
    EXPECT_EQ(browser->dragDisplay->text, "Beta");
    EXPECT_EQ(browser->dragDisplay->getViewSize().getTopLeft(), CPoint(250, 20 + 2 * 14 + 5));
    EXPECT_EQ(browser->prgChangeList->dropSlot, 2);
    // Releasing over the result list ends the drag. The next idle tick hides the name display.
    release(CPoint(40, 300));
    frame->idle();
    EXPECT_FALSE(browser->dragDisplay->isVisible());
}

TEST_F(BrowserViewTest, CloseHidesTheBrowserOnRelease) {
    build();
    // (210, 5) lies inside the close button at (200, 0, 270, 15). The browser hides on the release
    // of the click.
    click(CPoint(210, 5));
    EXPECT_FALSE(browser->isVisible());
}

class DescriptionScreenTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The first preset carries tags X, X, LEAD and an empty fourth, author ANN and rating 1.
        // The second preset carries the single tag PAD and author BOB.
        fill(storage, {{"Bass/One.x", "Bass", "ANN", {"X", "X", "LEAD", ""}, 1},
                       {"Two", "Bass", "BOB", {"PAD", "", "", ""}}});
        // The file name "One" differs from the display name "Bass/One.x", so the screen must go by
        // the file name to find "Bass/One.qxt2".
        storage.presetList[0].fileName = "One";
        writePreset({"One"});
        writePreset({"Two"});
        build();
        screen = browser->descriptionScreen;
        storage.currentPreset = &storage.presetList[0];
        screen->setCurrentPresetID(storage.currentPreset);
    }
    // Returns null when the tag is not a text edit, so callers dereference it only for known field
    // tags.
    QxTextEdit* field(int tag) { return dynamic_cast<QxTextEdit*>(screen->getControlByTag(tag)); }
    // Sets the text and then reports the change to the screen, as a finished edit would.
    void type(int tag, const char* text) {
        field(tag)->setText(text);
        screen->valueChanged(field(tag));
    }
    // Searches only the first numTags entries of tagList and returns -1 when the name is absent.
    int tagPosition(const std::string& name) const {
        for (uint32_t i = 0; i < storage.numTags; ++i)
            if (storage.tagList[i].name == name) return static_cast<int>(i);
        return -1;
    }
    QxPresetDescriptionScreen* screen = nullptr;
};

TEST_F(DescriptionScreenTest, ControlsStandWhereTheLayoutSaysAndShowTheRecord) {
    const std::pair<int, CRect> expected[] = {
        {kQxDescNameLabel, CRect(200, 34, 255, 49)},
        {kQxDescName, CRect(260, 34, 360, 49)},
        {kQxDescAuthorField, CRect(255, 60, 355, 75)},
        {kQxDescAuthorMenu, CRect(355, 60, 375, 75)},
        {13, CRect(255, 138, 355, 153)},
        {10, CRect(355, 164, 375, 179)},
        {kQxDescRatingMenu, CRect(255, 190, 355, 205)},
        {kQxDescUpdate, CRect(255, 216, 355, 231)},
        {kQxDescFolder, CRect(200, 242, 365, 257)},
    };
    for (const auto& [tag, rect] : expected) EXPECT_EQ(placeOf(screen, tag), rect) << "tag " << tag;
    EXPECT_TRUE(screen->isVisible());
    // The name "Bass/One.x" shows as "One" under the display-name rule that drops folders and
    // everything from the dot.
    EXPECT_EQ(dynamic_cast<QxDisplay*>(screen->getControlByTag(kQxDescName))->text, "One");
    EXPECT_STREQ(field(kQxDescAuthorField)->getText(), "ANN");
    // Field 13 is the third tag field, so it shows LEAD.
    EXPECT_STREQ(field(13)->getText(), "LEAD");
    EXPECT_EQ(screen->getControlByTag(kQxDescRatingMenu)->getValue(), 1.0f);
    auto* tagMenu = dynamic_cast<QxOptionMenu*>(screen->getControlByTag(7));
    // The four entries are the distinct tags X, LEAD, PAD and the empty one.
    ASSERT_EQ(tagMenu->getNbEntries(), 4);
    std::string first;
    tagMenu->getEntry(0, first);
    EXPECT_EQ(first, "") << "tag names ascending, the empty one first";

    storage.currentPreset = nullptr;
    // With no current preset, the author field takes no mouse input, the rating menu is hidden,
    // and typing into a tag field changes nothing.
    screen->setCurrentPresetID(&storage.presetList[1]);
    EXPECT_FALSE(field(kQxDescAuthorField)->getMouseEnabled());
    EXPECT_FALSE(screen->getControlByTag(kQxDescRatingMenu)->isVisible());
    type(11, "NEW");
    EXPECT_EQ(tagPosition("NEW"), -1) << "no current preset: edits do nothing";
}

TEST_F(DescriptionScreenTest, RetypingAnOnlyTagRecreatesItAtTheEndAndRewritesTheFile) {
    const int before = tagPosition("LEAD");
    // LEAD must not already be last, or the move to the end could not be seen.
    ASSERT_LT(before, static_cast<int>(storage.numTags) - 1);
    // LEAD is carried only by this field, so retyping it removes the tag and adds it again at the
    // end of tagList. The preset file is rewritten as well.
    type(13, "LEAD");
    EXPECT_EQ(tagPosition("LEAD"), static_cast<int>(storage.numTags) - 1);
    EXPECT_EQ(magicOf(preset("Bass/One.qxt2")), 26101978u) << "the file got its description record";
}

TEST_F(DescriptionScreenTest, TagsAreUpperCasedAuthorsKeepTheirCase) {
    // Field 13 writes tags[2], upper-cased. LEAD loses its only carrier and leaves the tag list.
    type(13, "soft");
    EXPECT_EQ(storage.presetList[0].tags[2], "SOFT");
    EXPECT_NE(tagPosition("SOFT"), -1);
    EXPECT_EQ(tagPosition("LEAD"), -1);
    // The new author is appended as typed, in lower case. ANN had only this preset, so it is
    // removed and BOB moves to the front, leaving two authors.
    type(kQxDescAuthorField, "zoe");
    EXPECT_EQ(storage.presetList[0].author, "zoe");
    EXPECT_EQ(storage.authorList[storage.numAuthors - 1].name, "zoe");
    EXPECT_EQ(storage.authorList[0].name, "BOB") << "ANN left with its only preset";
    auto* authors = dynamic_cast<QxOptionMenu*>(screen->getControlByTag(kQxDescAuthorMenu));
    EXPECT_EQ(authors->getNbEntries(), 2);
}

TEST_F(DescriptionScreenTest, ATagStillCarriedByAnotherFieldStaysListed) {
    // Field 12 is tags[1]. X stays listed because tags[0] still carries it.
    type(12, "Y"); // tags 1 and 2 were both X
    EXPECT_NE(tagPosition("X"), -1);
    EXPECT_NE(tagPosition("Y"), -1);
}

TEST_F(DescriptionScreenTest, ThePickMenuFillsItsFieldAndAppliesIt) {
    auto* menu = dynamic_cast<QxOptionMenu*>(screen->getControlByTag(10));
    // Picking PAD from menu 10 writes it into field 14, which is tags[3].
    menu->setValue(static_cast<float>(menu->getIndex("PAD")));
    screen->valueChanged(menu);
    EXPECT_STREQ(field(14)->getText(), "PAD");
    EXPECT_EQ(storage.presetList[0].tags[3], "PAD");
    // Preset 1 already carried PAD, so preset 0 is appended after it.
    EXPECT_EQ(storage.tagList[tagPosition("PAD")].presets, (std::vector<uint32_t>{1, 0}));
}

TEST_F(DescriptionScreenTest, ARatingChangeRewritesTheFileTheSameRatingNothing) {
    auto* rating = screen->getControlByTag(kQxDescRatingMenu);
    // The rating is already 1, so the file's fifth word stays as it was.
    rating->setValue(1);
    screen->valueChanged(rating);
    EXPECT_EQ(magicOf(preset("Bass/One.qxt2")), 26101977u);
    rating->setValue(2); // "***"
    screen->valueChanged(rating);
    // A different rating is stored and the file is rewritten, which changes the fifth word.
    EXPECT_EQ(storage.presetList[0].rating, 2);
    EXPECT_EQ(magicOf(preset("Bass/One.qxt2")), 26101978u);
}

TEST_F(DescriptionScreenTest, UpdateGivesEveryResultPresetTheAuthorInMemoryOnRelease) {
    std::vector<bool> grabs;
    frame->grabKeysHook = [&](bool grab) { grabs.push_back(grab); };
    field(kQxDescAuthorField)->setText("MAX");
    auto* update = screen->getControlByTag(kQxDescUpdate);
    update->setValue(1);
    // The press changes no preset.
    screen->valueChanged(update);
    EXPECT_EQ(storage.presetList[1].author, "BOB");
    update->setValue(0);
    // On release every result preset takes the author text in memory only. The author list and
    // Two's file stay as they were.
    screen->valueChanged(update);
    EXPECT_EQ(storage.presetList[0].author, "MAX");
    EXPECT_EQ(storage.presetList[1].author, "MAX");
    EXPECT_EQ(storage.authorList[0].name, "ANN") << "the author list is not changed";
    EXPECT_EQ(magicOf(preset("Bass/Two.qxt2")), 26101977u);
    EXPECT_EQ(grabs, std::vector<bool>{false}) << "the keyboard goes back after the press only";
}

TEST(PresetSaveDialog, ControlsSitCentredAndSaveIsHandedToTheBrowserOnRelease) {
    auto frame = guitest::makeFrame(400, 300);
    QxPresetStorage storage;
    fill(storage, {{"One", "F", "ANN", {"T", "", "", ""}}});
    Reports owner;
    auto* browser =
        new QxPresetBrowserView(VSTGUI::CRect(0, 0, 400, 300), &owner, 99, frame.get(), &storage, true);
    frame->addView(browser);
    auto* dialog =
        new QxPresetDesriptionSaveDialog(VSTGUI::CRect(10, 10, 310, 130), nullptr, 40, frame.get(), &storage);
    dialog->browser = browser;
    dialog->doSetup();
    frame->addView(dialog);
    // The dialog sits at (10, 10), so the inner offsets (90, 85) and (90, 25) become (100, 95) and
    // (100, 35) in frame coordinates.
    EXPECT_EQ(placeOf(dialog, kQxDescUpdate), VSTGUI::CRect(100, 95, 220, 120)) << "(90, 85) inside";
    EXPECT_EQ(placeOf(dialog, kQxDescName), VSTGUI::CRect(100, 35, 220, 60)) << "(90, 25) inside";
    EXPECT_EQ(dialog->styleFlags, kQxStyleFill);

    auto* authorField =
        new QxTextEdit(VSTGUI::CRect(0, 0, 100, 15), dialog, kQxDescAuthorField, frame.get(), nullptr, 0);
    auto* authorMenu =
        new QxOptionMenu(VSTGUI::CRect(0, 0, 20, 15), dialog, kQxDescAuthorMenu, frame.get(), "<<", 0);
    dialog->addControl(authorField, 10, 50);
    dialog->addControl(authorMenu, 120, 50);
    // The author menu is filled from the one author in storage, ANN.
    dialog->updateMenuEntries();
    ASSERT_EQ(authorMenu->getNbEntries(), 1);
    dialog->setValue(1);
    authorMenu->setValue(0);
    // Picking entry 0 copies ANN into the author field and sets the dialog's value from 1 to 0.
    dialog->valueChanged(authorMenu);
    EXPECT_STREQ(authorField->getText(), "ANN");
    EXPECT_EQ(dialog->getValue(), 0.0f);

    auto* save = dialog->getControlByTag(kQxDescUpdate);
    // Adds a second author entry to storage without refilling the menu, so the menu count shows
    // when the refill happens.
    storage.addTagToAuthorList(0, "NEW");
    save->setValue(1);
    // The press neither refills the menus nor reaches the browser, whose lastAction stays 0.
    dialog->valueChanged(save);
    EXPECT_EQ(authorMenu->getNbEntries(), 1) << "nothing until the release";
    EXPECT_EQ(browser->lastAction, 0);
    save->setValue(0);
    // On release the menus are refilled first, giving 2 entries, and the dialog's value goes to 1.
    dialog->valueChanged(save);
    EXPECT_EQ(authorMenu->getNbEntries(), 2) << "menus refilled first";
    EXPECT_EQ(dialog->getValue(), 1.0f);
}

TEST_F(DescriptionScreenTest, TheOwnersOpenerShowsTheAuthorMenuThenStartsEditingTheField) {
    std::vector<bool> grabs;
    frame->grabKeysHook = [&](bool grab) { grabs.push_back(grab); };
    auto* opener = new QxButton(CRect(0, 0, 10, 10), screen, kQxDescAuthorOpener, frame.get(), "", false, 0);
    screen->addControl(opener, 180, 40);
    auto* menu = dynamic_cast<QxOptionMenu*>(screen->getControlByTag(kQxDescAuthorMenu));
    opener->setValue(0);
    // Value 0 opens the author menu.
    screen->valueChanged(opener);
    EXPECT_TRUE(menu->isOpen);
    opener->setValue(1);
    // Value 1 closes the menu and starts editing the author field, which grabs the keyboard and
    // keeps it. The author is not changed.
    screen->valueChanged(opener);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_GE(std::count(grabs.begin(), grabs.end(), true), 1) << "the field opened for editing";
    EXPECT_EQ(std::count(grabs.begin(), grabs.end(), false), 0) << "the field keeps the keyboard";
    EXPECT_EQ(storage.presetList[0].author, "ANN");
}

TEST_F(BrowserViewTest, ModeButtonsShowOneFilterAndMarkTheirOwnButton) {
    fill(storage, {{"One", "F", "ANN", {"T", "", "", ""}}});
    build();
    // The smart list is placed at the tag cloud's spot, (200, 150).
    auto* smart = new QxSmartListView(CRect(0, 0, 195, 140), browser, kQxBrowserSmartList, frame.get(),
                                      &storage, browser);
    browser->smartList = smart;
    browser->addControl(smart, 200, 150);
    QxButton* buttons[4];
    for (int k = 0; k < 4; ++k) {
        // The four mode tags run from kQxBrowserShowCloud upward, so button k carries tag
        // kQxBrowserShowCloud + k.
        buttons[k] =
            new QxButton(CRect(0, 0, 10, 10), browser, kQxBrowserShowCloud + k, frame.get(), "", false, 0);
        browser->addControl(buttons[k], 300 + 12 * k, 0);
    }
    auto values = [&] {
        std::vector<float> v;
        for (QxButton* b : buttons) v.push_back(b->getValue());
        return v;
    };
    // Button 2 hides the tag cloud and shows the smart list in mode 1 with no row selected (value
    // -1). Only its own button is set to 1.
    browser->valueChanged(buttons[2]); // authors
    EXPECT_EQ(values(), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_FALSE(browser->tagCloud->isVisible());
    EXPECT_TRUE(smart->isVisible());
    EXPECT_EQ(smart->listMode, 1);
    EXPECT_EQ(smart->getValue(), -1.0f);
    // Button 0 brings back the tag cloud, hides the smart list and marks only itself.
    browser->valueChanged(buttons[0]); // cloud
    EXPECT_EQ(values(), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_TRUE(browser->tagCloud->isVisible());
    EXPECT_FALSE(smart->isVisible());
}
