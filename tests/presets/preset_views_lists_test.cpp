// The browser's two lists: the preset result list (publishing, sorting, selection and load by
// mouse, drag out, wheel, painting) and the program change list (geometry, clicks, exchanges,
// drops, auto-scroll, painting).
#include "preset_views_support.h"

#include "COffscreenContext.h"
#include "QxBitmap.h"
#include "QxButton.h"
#include "QxTagInfo.h"
#include "QxUndoManager.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace presets_views_test;

namespace {

// Builds specs named with a zero-padded three-digit counter (P000, P001, …), so for counts up to
// 1000 the name order matches the creation order. That lets tests predict which preset lands on
// which row after the browser sorts by name.
std::vector<PresetSpec> named(int count) {
    std::vector<PresetSpec> specs;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "P%03d", i);
        specs.push_back({name});
    }
    return specs;
}

// Maps each entry of storage.result, which holds indices into presetList, to its name. The vector
// shows the order the result list currently holds, not the order the presets were filled in.
std::vector<std::string> resultNames(const QxPresetStorage& storage) {
    std::vector<std::string> names;
    for (uint32_t i : storage.result) names.push_back(storage.presetList[i].name);
    return names;
}

// Row centre of the result list (rows of 14 pixels from y 20).
VSTGUI::CPoint resultRow(int row, long x = 40) {
    // Worked example: row 3 gives y = 20 + 42 + 7 = 69, the middle of the band 62..75. The default
    // x of 40 falls inside the result list, which spans x 0..180.
    return VSTGUI::CPoint(x, 20 + row * 14 + 7);
}
// Row centre of the program change list (rows of 14 pixels from y 20).
VSTGUI::CPoint slotRow(int row, long x = 250) {
    // The default x of 250 falls inside the program change list, which the browser lays out at x
    // 200..395. The rows use the same 14-pixel pitch from y 20 as the result list.
    return VSTGUI::CPoint(x, 20 + row * 14 + 7);
}

// Filled by recordRow during a draw. As a namespace-scope vector it keeps its contents between
// tests, so each test clears it before rendering.
std::vector<int> drawnRows;
// Matches the rowDrawCallback signature and keeps only the row index, so a test can see which rows
// a draw visited and in what order.
void recordRow(CDrawContext*, VSTGUI::CRect*, const char*, int row, int*, void*) {
    drawnRows.push_back(row);
}

} // namespace

TEST(PresetViewText, NamesLoseFoldersAndEverythingFromTheFirstDotAfterTheFirstCharacter) {
    // "Bass/Deep.Pad" loses "Bass/" and then ".Pad". In ".hidden" the dot is the first character,
    // so nothing is cut. A backslash separates folders just as a slash does.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass/Deep.Pad", "Deep"}, {"a\\b\\.hidden", ".hidden"}, {"Lead", "Lead"}, {"x.y.z", "x"}, {"", ""}};
    for (const auto& [name, shown] : cases) EXPECT_EQ(qxPresetDisplayName(name), shown) << name;
    // The second argument caps the length, so 200 characters come back as 63.
    EXPECT_EQ(qxPresetDisplayName(std::string(200, 'a'), 63).size(), 63u);
}

using ResultListTest = BrowserTest;

TEST_F(ResultListTest, PublishingKeepsTheSelectedPresetOrDropsIt) {
    fill(storage, {{"Cello"}, {"Alto"}, {"Bass"}});
    build();
    // Building sorts by name, so the fill order Cello, Alto, Bass shows as Alto, Bass, Cello.
    EXPECT_EQ(resultNames(storage), (std::vector<std::string>{"Alto", "Bass", "Cello"}));
    storage.selectedResult = 2; // Cello
    // The indices 0 and 2 point into presetList (Cello and Bass), not into the old result. After
    // sorting they show as Bass, Cello, so the selection moves from row 2 to row 1.
    const std::vector<uint32_t> withCello{0, 2};
    browser->resultList->setResult(&withCello);
    EXPECT_EQ(storage.selectedResult, 1) << "Cello now stands after Bass";
    EXPECT_TRUE(storage.resultChanged);
    // Indices 1 and 2 are Alto and Bass. Cello is no longer in the result, so the selection is
    // cleared to -1.
    const std::vector<uint32_t> withoutCello{1, 2};
    browser->resultList->setResult(&withoutCello);
    EXPECT_EQ(storage.selectedResult, -1);
}

TEST_F(ResultListTest, SortButtonsFlipTheDirectionOfTheSameKeyAndKeepItForANewOne) {
    // Each spec gives name, a second field, author and rating. So A has author MAY and rating 0, B
    // has ZED and 2, C has ABE and 1.
    fill(storage, {{"B", "F", "ZED", {}, 2}, {"A", "F", "MAY", {}, 0}, {"C", "F", "ABE", {}, 1}});
    build();
    auto* nameButton =
        new QxButton(CRect(0, 0, 10, 10), browser, kQxBrowserSortName, frame.get(), "n", false, 0);
    browser->addControl(nameButton, 380, 0);
    storage.selectedResult = 0; // A
    // Name is already the active key, so this press flips the order to descending, C, B, A. The
    // selected preset A moves from row 0 to row 2.
    browser->valueChanged(nameButton);
    EXPECT_EQ(resultNames(storage), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(storage.selectedResult, 2) << "the selection follows its preset";
    // The program-list button flips the name order back to ascending.
    browser->valueChanged(browser->getControlByTag(kQxBrowserPrgListButton)); // sorts like the name button
    EXPECT_EQ(resultNames(storage), (std::vector<std::string>{"A", "B", "C"}));
    // The button has no parent or frame; valueChanged only reads its tag.
    QxButton author(CRect(0, 0, 1, 1), nullptr, kQxBrowserSortAuthor, nullptr, "", false, 0);
    // Author is a new key, so the current ascending direction is kept: ABE (C), MAY (A), ZED (B).
    // The name button is cleared to 0.
    browser->valueChanged(&author);
    EXPECT_EQ(resultNames(storage), (std::vector<std::string>{"C", "A", "B"})) << "authors ascending";
    EXPECT_EQ(nameButton->getValue(), 0.0f);
    QxButton rating(CRect(0, 0, 1, 1), nullptr, kQxBrowserSortRating, nullptr, "", false, 0);
    // Ascending ratings 0, 1, 2 give A, C, B.
    browser->valueChanged(&rating);
    EXPECT_EQ(resultNames(storage), (std::vector<std::string>{"A", "C", "B"})) << "rating 0 first";
}

TEST_F(ResultListTest, ASortScrollsTheSelectionFiveRowsBelowTheTopOnlyFrom36Presets) {
    fill(storage, named(36));
    build();
    QxPresetResultList* list = browser->resultList;
    storage.selectedResult = 20;
    // The list is 280 pixels high, so 20 rows show and 36 - 20 = 16 are hidden. Putting selection
    // 20 five rows below the top makes the first row 15, so the scroll position is 15/16.
    list->sortList(true, true);
    EXPECT_FLOAT_EQ(list->scrollPosition, 15.0f / (36 - 20)) << "five rows below the top";

    QxPresetStorage small;
    fill(small, named(35));
    small.selectedResult = 30;
    // This list shows the same 20 rows but holds only 35 presets. Below the 36-preset threshold
    // the sort leaves the scroll position at 0.5.
    QxPresetResultList other(CRect(0, 0, 100, 280), nullptr, 1, frame.get(), &small, browser);
    other.scrollPosition = 0.5f;
    other.sortList(true, true);
    EXPECT_FLOAT_EQ(other.scrollPosition, 0.5f);
}

TEST_F(ResultListTest, PressAndReleaseOnOnePresetLoadsItAnotherRowOnlySelects) {
    fill(storage, named(8));
    build();
    press(resultRow(3));
    // The release lands on a row other than the pressed one, so row 5 is selected without loading.
    // Nothing is reported to the owner.
    release(resultRow(5));
    EXPECT_EQ(storage.selectedResult, 5);
    EXPECT_TRUE(owner.controls.empty()) << "a release on another row only selects";

    press(resultRow(3));
    // The mouse moves 3 pixels right and 3 down from the row centre (40, 69), which stays under
    // the drag threshold. The release on the same row loads preset 3, and the browser reports to
    // its owner with action 2.
    move(CPoint(43, 20 + 3 * 14 + 10));
    release(CPoint(43, 20 + 3 * 14 + 10));
    EXPECT_EQ(storage.selectedResult, 3) << "moving 3 pixels is still a click";
    ASSERT_EQ(owner.controls.size(), 1u);
    EXPECT_EQ(owner.controls[0], browser);
    EXPECT_EQ(browser->lastAction, 2);
    EXPECT_EQ(browser->lastPresetIndex, 3);

    press(resultRow(1));
    // The horizontal move from x 40 to x 44 reaches 4 pixels, which starts a drag of row 1.
    move(CPoint(44, 20 + 14 + 7));
    EXPECT_EQ(browser->resultList->dragIndex, 1) << "4 pixels start a drag";
    release(CPoint(44, 20 + 14 + 7));
    EXPECT_EQ(storage.selectedResult, 3) << "a drag suppresses the click";
    EXPECT_EQ(browser->resultList->dragIndex, -1);
    EXPECT_EQ(owner.controls.size(), 1u);
}

TEST_F(ResultListTest, ADoubleClickInListStyleOneLoadsAndClosesTheBrowser) {
    fill(storage, named(4));
    build();
    browser->listStyle = 1;
    // The handler asks for no move or release events, so the load and close happen on the press
    // itself.
    EXPECT_EQ(frame->platformOnMouseDown(resultRow(2), kLButton | kDoubleClick),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(owner.controls.size(), 1u);
    EXPECT_EQ(browser->lastPresetIndex, 2);
    EXPECT_FALSE(browser->isVisible());
}

TEST_F(ResultListTest, ThePressBelowTheLastPresetStartsNoDragAndSelectsNothing) {
    fill(storage, named(2));
    build();
    // With only two presets, row 6 is empty. The press neither selects a row nor arms a drag, so
    // the later move starts nothing.
    press(resultRow(6));
    move(CPoint(300, 100));
    release(CPoint(300, 100));
    EXPECT_EQ(storage.selectedResult, -1);
    EXPECT_EQ(browser->resultList->dragIndex, -1);
}

TEST_F(ResultListTest, TheWheelScrollsOneRowOrTwentyWithShift) {
    fill(storage, named(60));
    build();
    // Sixty presets with 20 rows showing leave 40 rows hidden. The scroll position is the first
    // row divided by 40.
    QxPresetResultList* list = browser->resultList; // 20 rows visible, 40 hidden
    // A negative delta scrolls down one row.
    frame->platformOnWheel(CPoint(40, 100), kMouseWheelAxisY, -1.0f, 0);
    EXPECT_EQ(list->firstRow(), 1);
    // With shift the step is 20 rows, so the first row goes from 1 to 21, which is 21/40. The next
    // shift step would reach 41, which clamps to 40, giving a position of 1.0.
    frame->platformOnWheel(CPoint(40, 100), kMouseWheelAxisY, -1.0f, kShift);
    EXPECT_FLOAT_EQ(list->scrollPosition, 21.0f / 40);
    frame->platformOnWheel(CPoint(40, 100), kMouseWheelAxisY, -1.0f, kShift);
    EXPECT_FLOAT_EQ(list->scrollPosition, 1.0f);
    // A large positive delta scrolls up past row 0 and clamps to the top.
    frame->platformOnWheel(CPoint(40, 100), kMouseWheelAxisY, 100.0f, 0);
    EXPECT_FLOAT_EQ(list->scrollPosition, 0.0f);
}

TEST_F(ResultListTest, ADragReleasedOnASlotLoadsThePresetThereAndInsideTheListDropsNothing) {
    fill(storage, {{"Alpha"}, {"Beta"}});
    // Writes the preset file with the value 42, which the later check reads back as byte 5 of the
    // slot's program buffer.
    writePreset({"Beta"}, 42);
    build();
    QxUndoManager undo;
    browser->undoManager = &undo;
    press(resultRow(1));
    // Row 5 of the result list is still inside the list, so the release below only ends the drag
    // and fills no program slot.
    move(resultRow(5));
    release(resultRow(5));
    EXPECT_FALSE(storage.midiPrgList.hasPrg(4)) << "a drag released inside the list drops nothing";

    press(resultRow(1));
    // x 250 lies over the program change list, so the drop targets slot 3.
    move(slotRow(3));
    release(slotRow(3));
    ASSERT_TRUE(storage.midiPrgList.hasPrg(3));
    EXPECT_EQ(storage.midiPrgList.slots[3].name, "Beta");
    EXPECT_EQ(storage.midiPrgList.slots[3].program.getBuffer()[5], 42u);
    // The drop records one undo point before it changes the slot. Undoing it empties slot 3 again.
    EXPECT_EQ(undo.getNumEntries(), 1u);
    EXPECT_TRUE(undo.doUndo());
    EXPECT_FALSE(storage.midiPrgList.hasPrg(3)) << "the undo point holds the list before the drop";
}

TEST_F(ResultListTest, RowsPaintNameTextTheSelectionAndTheExtraFooter) {
    fill(storage, named(3));
    build();
    QxPresetResultList* list = browser->resultList;
    list->rowDrawCallback = recordRow;
    // With extraRow set, the list draws a footer row after the presets, numbered 3 when there are
    // three presets.
    list->extraRow = true;
    drawnRows.clear();
    frame->render();
    EXPECT_EQ(drawnRows, (std::vector<int>{0, 1, 2, 3})) << "three presets and the footer";

    list->rowDrawCallback = nullptr;
    frame->render();
    // Counts the pixels with a red component above 128 in a 14-pixel band between x 4 and x 123.
    // White name text raises the count; an empty band leaves it at 0.
    auto litIn = [&](long top) {
        int lit = 0;
        for (long y = top; y < top + 14; ++y)
            for (long x = 4; x < 124; ++x)
                if (frame->getPixel(x, y).red > 128) ++lit;
        return lit;
    };
    EXPECT_GT(litIn(20), 10) << "the name of row 0 in white";
    // The band at y 76 is row 4, below the three presets and the footer.
    EXPECT_EQ(litIn(20 + 4 * 14), 0) << "nothing below the presets";
}

class PrgChangeListTest : public BrowserTest {
protected:
    // The first result dragged out of the result list and let go over the program list at p.
    void dropFirstResultAt(CPoint p) {
        // Setting dragIndex directly stands in for a drag already in progress. The mouse move
        // comes before the "drop" notice so that the program list has tracked p before it resolves
        // the target slot.
        browser->resultList->dragIndex = 0;
        frame->platformOnMouseMoved(p, 0);
        browser->prgChangeList->notify(browser->resultList, "drop");
    }
};

TEST_F(PrgChangeListTest, HalfScrolledA140PixelListShowsSlots59To67) {
    build();
    // The list is built 140 pixels high and holds 128 slots of 14 pixels, a virtual height of
    // 1792.
    QxPrgChangeList list(CRect(0, 0, 100, 140), nullptr, 6, frame.get(), &storage, browser);
    list.scrollPosition = 0.5f;
    // Half of the hidden slot range, rounded down, gives a first slot of 59. Drawing then visits
    // nine rows, 59 through 67.
    EXPECT_EQ(list.firstSlot(), 59);
    EXPECT_EQ(list.getVirtualHeight(), 14 * 128);
    list.rowDrawCallback = recordRow;
    drawnRows.clear();
    CDrawContext* context = frame->createDrawContext();
    list.draw(context);
    context->forget();
    EXPECT_EQ(drawnRows, (std::vector<int>{59, 60, 61, 62, 63, 64, 65, 66, 67}));
}

TEST_F(PrgChangeListTest, TheWheelClampsAtTheTopAndShiftMovesTwentyRows) {
    build();
    // The browser's list is 130 pixels high, 9 whole rows, so 128 - 9 = 119 slots are hidden.
    QxPrgChangeList* list = browser->prgChangeList; // 130 pixels: 9 rows, 119 hidden
    // A positive delta at the top cannot scroll further, so the position stays at 0.
    frame->platformOnWheel(slotRow(2), kMouseWheelAxisY, 3.0f, 0);
    EXPECT_FLOAT_EQ(list->scrollPosition, 0.0f);
    // Shift moves 20 rows, so the position becomes 20/119 and the first slot becomes 20.
    frame->platformOnWheel(slotRow(2), kMouseWheelAxisY, -1.0f, kShift);
    EXPECT_FLOAT_EQ(list->scrollPosition, 20.0f / 119);
    EXPECT_EQ(list->firstSlot(), 20);
}

TEST_F(PrgChangeListTest, AClickReportsTheSlotAndADragExchangesSlots) {
    writePreset({"Two"});
    // Puts the program from the "Two" preset file into slot 2 before the browser is built.
    storage.midiPrgList.addChunk(preset("Bass/Two.qxt2").c_str(), 2);
    build();
    Reports listener;
    browser->prgChangeList->setListener(&listener);
    QxUndoManager undo;
    browser->undoManager = &undo;

    press(slotRow(4));
    // y 79 stays inside row 4 (y 76..89), so the release counts as a click. The listener gets the
    // slot number, and no undo point is made.
    move(CPoint(260, 20 + 4 * 14 + 3));
    release(CPoint(260, 20 + 4 * 14 + 3));
    ASSERT_EQ(listener.values, std::vector<float>{4.0f}) << "back on slot 4 is a click";
    EXPECT_EQ(undo.getNumEntries(), 0u);

    press(slotRow(2));
    // The intermediate row does not matter; the exchange uses the row under the release, slot 7.
    // Slot 2 is left empty and named "empty", and one undo point is recorded.
    move(slotRow(5));
    release(slotRow(7));
    EXPECT_FALSE(storage.midiPrgList.hasPrg(2));
    EXPECT_EQ(storage.midiPrgList.slots[2].name, "empty");
    EXPECT_TRUE(storage.midiPrgList.hasPrg(7));
    EXPECT_EQ(storage.midiPrgList.slots[7].name, "Two");
    EXPECT_EQ(undo.getNumEntries(), 1u);
    EXPECT_EQ(browser->prgChangeList->dragSlot, -1);
}

TEST_F(PrgChangeListTest, ADropBelowTheViewTargetsTheSlotTheRowsWouldReach) {
    fill(storage, {{"Deep"}});
    writePreset({"Deep"});
    build();
    // y = 20 + 168 + 3 = 191 lies below the list's bottom at 150. The target row is computed from
    // y as row 12 and is not clamped to the visible rows.
    dropFirstResultAt(CPoint(250, 20 + 12 * 14 + 3)); // three rows below the view's 9
    EXPECT_TRUE(storage.midiPrgList.hasPrg(12));
    EXPECT_EQ(storage.midiPrgList.slots[12].name, "Deep");
}

TEST_F(PrgChangeListTest, AMissingPresetFileLeavesTheSlotAndTheUndoStackAlone) {
    fill(storage, {{"Gone"}});
    // No file was written for "Gone", so the drop finds nothing to read and makes no undo point.
    build();
    QxUndoManager undo;
    browser->undoManager = &undo;
    dropFirstResultAt(slotRow(1));
    EXPECT_FALSE(storage.midiPrgList.hasPrg(1));
    EXPECT_EQ(undo.getNumEntries(), 0u);
}

TEST_F(PrgChangeListTest, AForeignFileIsReportedOnceAndLeavesTheSlotAndTheUndoStackAlone) {
    fill(storage, {{"Text"}});
    // A text file sits where the preset should be. The drop shows one alert and keeps the program
    // already in slot 1.
    writeFile("Bass/Text.qxt2", "just some text, no preset");
    writePreset({"Old"});
    storage.midiPrgList.addChunk(preset("Bass/Old.qxt2").c_str(), 1);
    build();
    QxUndoManager undo;
    browser->undoManager = &undo;
    dropFirstResultAt(slotRow(1));
    EXPECT_EQ(alerts.count(), 1u);
    EXPECT_EQ(storage.midiPrgList.slots[1].name, "Old");
    EXPECT_TRUE(storage.midiPrgList.hasPrg(1));
    EXPECT_EQ(undo.getNumEntries(), 0u);
}

TEST_F(PrgChangeListTest, ADragRestingOnTheBottomRowScrollsOneRowPerTick) {
    build();
    QxPrgChangeList* list = browser->prgChangeList;
    press(slotRow(0));
    // Resting a drag on the last whole row makes each idle tick scroll one row, so the first slot
    // goes 0, 1, 2.
    move(slotRow(8)); // the last whole row of 9
    ASSERT_EQ(list->dragSlot, 0);
    frame->idle();
    EXPECT_EQ(list->firstSlot(), 1);
    frame->idle();
    EXPECT_EQ(list->firstSlot(), 2);
    release(slotRow(8));
}

TEST_F(PrgChangeListTest, TheDropTargetIsFramedInRedAndNumbersAreDrawn) {
    build();
    QxPrgChangeList* list = browser->prgChangeList;
    list->dropSlot = 1;
    frame->render();
    // row of slot 1: top 20 + 1 + 14, framed shifted 2 left and 1 up
    const long top = 20 + 1 + 14 - 1;
    EXPECT_EQ(frame->getPixel(230, top), kRedCColor);
    EXPECT_EQ(frame->getPixel(230, top + 13), kRedCColor);
    EXPECT_EQ(frame->getPixel(198, top + 6), kRedCColor);
    int lit = 0;
    // The band y 21..34, x 204..219 covers slot 0's number column. Bright pixels there show that
    // the slot number is drawn.
    for (long y = 21; y < 35; ++y)
        for (long x = 204; x < 220; ++x)
            if (frame->getPixel(x, y).red > 128) ++lit;
    EXPECT_GT(lit, 5) << "the number 1 of slot 0";
}

namespace {

// A bitmap whose pixel (x, y) is (base.red + x, base.green, base.blue + y), so that a drawn pixel
// tells which bitmap and which of its points it came from.
std::unique_ptr<QxBitmap, void (*)(QxBitmap*)> coded(long w, long h, VSTGUI::CColor base) {
    // Each pixel takes 4 bytes with alpha first. Red grows with x and blue with y, and the uint8_t
    // casts wrap past 255. The sizes used here stay below that, the largest being the 60 x 70
    // rating picture.
    auto* off = new COffscreenContext(nullptr, w, h);
    auto* px = static_cast<unsigned char*>(off->getPixelMemory());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            unsigned char* p = px + (y * w + x) * 4; // alpha first
            p[0] = 255, p[1] = uint8_t(base.red + x), p[2] = base.green, p[3] = uint8_t(base.blue + y);
        }
    auto* bitmap = new QxBitmap();
    bitmap->setOffscreen(off);
    // The deleter calls forget rather than delete, so the bitmap is released through its reference
    // count when the pointer goes out of scope.
    return {bitmap, [](QxBitmap* b) { b->forget(); }};
}

} // namespace

TEST_F(ResultListTest, SkinPiecesStripeEvenRowsHighlightTheSelectionAndPickTheRatingPicture) {
    fill(storage, {{"A", "F", "X", {}, 0}, {"B", "F", "X", {}, 3}, {"C", "F", "X", {}, 1}});
    build();
    QxPresetResultList* list = browser->resultList;
    auto stripe = coded(8, 14, CColor{0, 40, 0, 255});
    auto left = coded(4, 14, CColor{0, 80, 0, 255});
    auto middle = coded(4, 14, CColor{0, 120, 0, 255});
    auto right = coded(4, 14, CColor{0, 160, 0, 255});
    auto rating = coded(60, 5 * 14, CColor{0, 200, 0, 255});
    list->stripeBitmap = stripe.get();
    list->highlightLeft = left.get();
    list->highlightMiddle = middle.get();
    list->highlightRight = right.get();
    list->ratingBitmap = rating.get();
    storage.selectedResult = 2;
    frame->render();
    // At (2, 23) the pixel equals the stripe bitmap's point (0, 3). So row 0's stripe starts at x
    // 2 on the row top, y 20.
    EXPECT_EQ(frame->getPixel(2, 20 + 3), (CColor{0, 40, 3, 255})) << "row 0 striped from x 2";
    EXPECT_EQ(frame->getPixel(2, 20 + 14 + 3).green, 0) << "row 1 not striped";
    // Row 2 is selected. A red of 1 at x 1 means the left cap is drawn from x 0. A red of 2 at x
    // 178 means the 4-wide right cap is drawn from x 176 and ends at the list's right edge, 180.
    EXPECT_EQ(frame->getPixel(1, 20 + 28 + 3), (CColor{1, 80, 3, 255})) << "left cap of the selected row";
    EXPECT_EQ(frame->getPixel(178, 20 + 28 + 3), (CColor{2, 160, 3, 255})) << "right cap at its right end";
    // ratings 0, 3, 1: the picture is taken rating x 14 rows down, drawn from (198, row top + 1)
    EXPECT_EQ(frame->getPixel(250, 20 + 14 + 1 + 2), (CColor{52, 200, uint8_t(3 * 14 + 2), 255}));
    // Row 0 has rating 0, so the top strip of the picture is used.
    EXPECT_EQ(frame->getPixel(250, 20 + 1), (CColor{52, 200, 0, 255}));
}

namespace {

// One recorded host callback, keeping only the opcode, index and value arguments.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
};
std::vector<HostCall> hostCalls;
// Records every call and answers 0 whatever the opcode.
VstIntPtr recordHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float) {
    hostCalls.push_back({opcode, index, value});
    return 0;
}
struct HostedPlugin : AudioEffectX {
    // Constructs the effect with recordHost as its host callback, one program and no parameters,
    // so host calls made through frame->plugin land in hostCalls.
    HostedPlugin() : AudioEffectX(recordHost, 1, 0) {}
    void processReplacing(float**, float**, VstInt32) override {}
};
// Reduces the recorded calls to their opcodes, so a test can compare the exact sequence of calls.
std::vector<VstInt32> opcodes() {
    std::vector<VstInt32> list;
    for (const HostCall& c : hostCalls) list.push_back(c.opcode);
    return list;
}

} // namespace

TEST_F(ResultListTest, TheFooterRowCallsTheHostAndSlotChangesRefreshItsProgramNames) {
    HostedPlugin plugin;
    frame->plugin = &plugin;
    fill(storage, named(3));
    writePreset({"Two"});
    storage.midiPrgList.addChunk(preset("Bass/Two.qxt2").c_str(), 0);
    build();
    browser->resultList->extraRow = true;
    hostCalls.clear();
    // Row 3 is the footer after three presets. The click makes exactly one host call and selects
    // nothing.
    click(resultRow(3));
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].opcode, 51);
    EXPECT_EQ(hostCalls[0].index, 101);
    EXPECT_EQ(hostCalls[0].value, 1);
    EXPECT_EQ(storage.selectedResult, -1) << "the footer selects nothing";

    hostCalls.clear();
    press(slotRow(0));
    // Exchanging slots 0 and 1 makes exactly one host call, a display update.
    move(slotRow(1));
    release(slotRow(1));
    EXPECT_EQ(opcodes(), std::vector<VstInt32>{audioMasterUpdateDisplay});
    hostCalls.clear();
    browser->prgChangeList->selectedSlot = 1;
    VstKeyCode del;
    del.virt = VKEY_DELETE;
    // Delete on the program-holding slot 1 is handled (returns 1) and also triggers a single
    // display update.
    EXPECT_EQ(browser->onKeyDown(del), 1);
    EXPECT_EQ(opcodes(), std::vector<VstInt32>{audioMasterUpdateDisplay});
    // The plugin is a local of this test, so the frame must not keep its address after the test
    // ends.
    frame->plugin = nullptr;
}
