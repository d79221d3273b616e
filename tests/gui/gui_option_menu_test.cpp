// Option menus: rows and the current row, opening and placing the list, choosing by mouse and
// wheel, submenus on hover, the overlay helper as modal view, and drawing.
#include "PixelTestSupport.h"
#include "QxFrame.h"
#include "QxMenuHelper.h"
#include "QxOptionMenu.h"
#include "QxScrollbar.h"

#include "SysAlerts.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// The frame's clock lambda captures nothing and reads this global, so the wheel test can space
// steps by exact milliseconds.
int64_t testClock = 100000;

// Stores the source and its value at each notification, so tests check which control was reported
// and with what.
struct Recorder : CControlListener {
    std::vector<std::pair<CControl*, float>> calls;
    void valueChanged(CControl* control) override { calls.push_back({control, control->getValue()}); }
};

struct MenuFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = std::make_unique<QxFrame>(CRect(0, 0, 200, 150), nullptr, nullptr);
    Recorder listener;

    void SetUp() override {
        frame->clockSource = [] { return testClock; };
        frame->defaultFont = kNormalFont;
        // The 14-point default font gives the 14-pixel row height the tests compute positions
        // from.
        frame->defaultFontSize = 14;
    }
    // A menu in the frame (the frame owns it).
    QxOptionMenu* make(const CRect& r, unsigned long long options = 0, int rows = 0) {
        // Tag 12 is what the context menu later reports as its additional ID.
        auto* menu = new QxOptionMenu(r, &listener, 12, frame.get(), "Title", options);
        for (int i = 0; i < rows; ++i) menu->addEntry(("row " + std::to_string(i)).c_str());
        frame->addView(menu);
        return menu;
    }
    CMouseEventResult press(long x, long y, long buttons = kLButton) {
        return frame->platformOnMouseDown(CPoint(x, y), buttons);
    }
    CMouseEventResult release(long x, long y) { return frame->platformOnMouseUp(CPoint(x, y), 0); }
    // The idle after the move lets hover effects, such as a submenu opening, happen before the
    // test looks.
    void hover(long x, long y) {
        frame->platformOnMouseMoved(CPoint(x, y), 0);
        frame->idle();
    }
};

std::vector<std::string> texts(QxOptionMenu& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.getNbEntries(); ++i) out.push_back(menu.getEntry(i)->text);
    return out;
}

} // namespace

TEST(QxOptionMenuRows, InsertingAndRemovingKeepsTheCurrentRow) {
    // No frame: these tests touch rows only.
    QxOptionMenu menu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    EXPECT_EQ(menu.kind, kQxControlOptionMenu);
    char text[1024] = {};
    // An empty menu reports -1 and the text Empty.
    EXPECT_EQ(menu.getCurrent(text), -1);
    EXPECT_STREQ(text, "Empty");
    for (const char* t : {"a", "b", "c", "d"}) ASSERT_TRUE(menu.addEntry(t));
    EXPECT_EQ(menu.currentEntry, 0) << "an empty menu's current row becomes the first";
    menu.currentEntry = 3;
    int index = -1;
    // Inserting at 2 moves old rows 2 and 3 down one, so the current d goes from 3 to 4.
    ASSERT_TRUE(menu.addEntry("new", 2, false, &index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(menu.currentEntry, 4) << "the same row stays current";
    menu.addEntry("end", 99, false, &index);
    EXPECT_EQ(index, 5) << "beyond the end appends";
    menu.addEntry("last", -1, false, &index);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"a", "b", "new", "c", "d", "end", "last"}));

    // Removing current row 4 makes row 3 current; index 7 is past the six remaining rows, so that
    // removal fails.
    ASSERT_TRUE(menu.removeEntry(4)); // the current row
    EXPECT_EQ(menu.currentEntry, 3);
    EXPECT_FALSE(menu.removeEntry(7));
    menu.removeAllEntry();
    EXPECT_EQ(menu.getCurrent(text), -1);
    EXPECT_STREQ(text, "Empty");
    menu.addEntry("only");
    menu.removeEntry(0);
    // Removing the only row leaves no current row.
    EXPECT_EQ(menu.currentEntry, -1);

    QxOptionMenu full(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    for (int i = 0; i < QxOptionMenu::kMaxEntries; ++i) ASSERT_TRUE(full.addEntry("x"));
    // kMaxEntries is a hard limit: the next add fails and the count stays.
    EXPECT_FALSE(full.addEntry("one too many"));
    EXPECT_EQ(full.getNbEntries(), QxOptionMenu::kMaxEntries);
}

TEST(QxOptionMenuRows, CurrentRowAccessors) {
    QxOptionMenu menu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    for (const char* t : {"A", "-", "-Title", "B"}) menu.addEntry(t);
    menu.currentEntry = 3;
    char text[1024] = {};
    // Counting skips - and -Title, so B at row 3 is counted row 1.
    EXPECT_EQ(menu.getCurrent(text, false), 1) << "legacy separator and title rows are not counted";
    EXPECT_STREQ(text, "B");
    EXPECT_EQ(menu.getCurrent(text, true), 3);

    // Absolute row 1 is a separator, so setting it fails and the current row stays 3.
    EXPECT_FALSE(menu.setCurrent(1, true));
    EXPECT_EQ(menu.currentEntry, 3);
    EXPECT_TRUE(menu.setCurrent(1, false));
    EXPECT_EQ(menu.currentEntry, 3) << "the second counted row is B";
    EXPECT_TRUE(menu.setCurrent(0, false));
    EXPECT_EQ(menu.currentEntry, 0);
    EXPECT_TRUE(menu.setCurrent("B"));
    EXPECT_EQ(menu.getValue(), 3.0f);

    // A negative value is ignored; 2.9 truncates to row 2.
    menu.setValue(-1);
    EXPECT_EQ(menu.currentEntry, 3);
    menu.setValue(2.9f);
    EXPECT_EQ(menu.currentEntry, 2);

    EXPECT_TRUE(menu.addEntryData("data", -1, 77));
    EXPECT_EQ(menu.getUserData(4), 77);
    // Rows without data and rows past the end both give 0.
    EXPECT_EQ(menu.getUserData(0), 0);
    EXPECT_EQ(menu.getUserData(40), 0);
    menu.checkEntry(0, true);
    // checkEntryAlone unchecks row 0, checked on the line before.
    menu.checkEntryAlone(3);
    EXPECT_FALSE(menu.isCheckEntry(0));
    EXPECT_TRUE(menu.isCheckEntry(3));
    EXPECT_EQ(menu.getIndex("B"), 3);
    EXPECT_EQ(menu.getIndex(nullptr), -1);
    // No row is named dat, with or without an extension.
    EXPECT_EQ(menu.getIndexNoExtension("dat"), -1);

    // no option bit 3: no folder, no file operations
    EXPECT_EQ(menu.folderPath, nullptr);
    char path[1024];
    EXPECT_FALSE(menu.getFilePath(path, "qxts"));
    EXPECT_FALSE(menu.getFileName(path));
}

TEST(QxOptionMenuRows, SubmenusCountTheirRows) {
    QxOptionMenu menu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    auto* five = new QxOptionMenu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    for (int i = 0; i < 5; ++i) five->addEntry("f");
    auto* inner = new QxOptionMenu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    auto* deep = new QxOptionMenu(CRect(0, 0, 50, 20), nullptr, 1, nullptr);
    inner->addEntry("x");
    inner->addEntry(deep, "deep");
    // A null submenu is rejected.
    EXPECT_FALSE(menu.addEntry(static_cast<QxOptionMenu*>(nullptr), "none"));
    menu.addEntry(five, "five");
    menu.addEntry("plain");
    menu.addEntry(inner, "inner");
    // inner's absolute index counts five's five rows (0 to 4) and plain (5), giving 6; five itself
    // starts at 0.
    EXPECT_EQ(menu.getAbsoluteIndex(inner), 6);
    EXPECT_EQ(menu.getAbsoluteIndex(five), 0);
    std::vector<int> path;
    EXPECT_TRUE(menu.getSubmenuStack(deep, path));
    // deep is row 1 of inner, and inner is row 2 of the menu.
    EXPECT_EQ(path, (std::vector<int>{1, 2})) << "innermost level first";
    EXPECT_TRUE(menu.hasSubmenu());
    EXPECT_EQ(menu.getSubMenu(2), inner);

    // the closed look counts submenu rows: value 6 is inner's first row
    menu.options = kQxMenuShowCurrent;
    // With kQxMenuShowCurrent the closed menu counts submenu rows, so value 6 lands on row 6.
    menu.setValue(6);
    EXPECT_EQ(menu.currentEntry, 6);
}

TEST_F(MenuFixture, PressOpensTheListAsTheFramesModalOverlay) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 3);
    EXPECT_EQ(press(20, 20), kMouseEventHandled);
    ASSERT_TRUE(menu->isOpen);
    EXPECT_EQ(frame->modalView, menu->helper);
    EXPECT_EQ(menu->helper->kind, kQxControlMenuHelper);
    EXPECT_TRUE(frame->isChild(menu->helper));
    EXPECT_TRUE(menu->coversOpener) << "the list opens on the control";
    const int rowHeight = menu->getRowHeight();
    EXPECT_EQ(rowHeight, 14);
    EXPECT_EQ(menu->openRect.top, 10);
    EXPECT_EQ(menu->openRect.left, 10);
    // Three rows of 14 plus 4 pixels of padding: 46.
    EXPECT_EQ(menu->openRect.height(), 3 * rowHeight + 4);
    EXPECT_GE(menu->openRect.width(), 50 + 5 + 8) << "at least the control's width plus paddings";

    // the release of the opening click changes nothing
    EXPECT_EQ(release(20, 20), kMouseEventHandled);
    EXPECT_TRUE(menu->isOpen);
    EXPECT_TRUE(listener.calls.empty());

    // a press on row 2 chooses it once; its release does not choose again
    const long y2 = menu->openRect.top + menu->padTop + 2 * rowHeight + 3;
    // y2 is 3 pixels into row 2 below the top padding; the press alone chooses, closes the list
    // and takes the helper out of the frame.
    press(20, y2);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_FALSE(frame->isChild(menu->helper));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, menu);
    EXPECT_EQ(listener.calls[0].second, 2.0f);
    release(20, y2);
    EXPECT_EQ(listener.calls.size(), 1u);

    // a press outside the open list reaches the menu through the helper and closes it
    press(20, 20);
    release(20, 20);
    ASSERT_TRUE(menu->isOpen);
    // (180, 140) is outside the open list; the helper passes the press to the menu, which closes
    // without notifying.
    press(180, 140);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(MenuFixture, DisabledAndKeepOpenRowsLeaveTheListOpen) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 3);
    // Row 1 is disabled and row 2 stays open when chosen.
    menu->enableEntry(1, false);
    menu->getEntry(2)->keepOpen = true;
    press(20, 20);
    release(20, 20);
    const long rowTop = menu->openRect.top + menu->padTop;
    // A press on disabled row 1 moves the current row there but neither notifies nor closes.
    press(20, rowTop + 14 + 3);
    EXPECT_TRUE(menu->isOpen);
    EXPECT_EQ(menu->currentEntry, 1);
    EXPECT_TRUE(listener.calls.empty());
    release(20, rowTop + 28 + 3); // a release on the keep-open row chooses it and stays open
    EXPECT_TRUE(menu->isOpen);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].second, 2.0f);
}

TEST_F(MenuFixture, PlacementAndScrolling) {
    // does not fit right of the point: placed against the inner right edge
    QxOptionMenu* right = make(CRect(170, 10, 190, 30), 0, 2);
    right->minWidth = 80;
    CPoint at(170, 40);
    right->open(nullptr, at);
    // With minWidth 80 the list cannot open right of x 170 within 200, so it ends at 198, 2 pixels
    // in from the edge, starts at 118 and no longer covers the control.
    EXPECT_EQ(right->openRect.right, 198);
    EXPECT_EQ(right->openRect.width(), 80);
    EXPECT_FALSE(right->coversOpener);
    right->looseFocus();

    // taller than the frame: the frame's inner edges (2 in from each side, so that its padding
    // and corners are drawn whole), scrollbar shown
    QxOptionMenu* tall = make(CRect(10, 10, 60, 30), 0, 30);
    CPoint top(10, 10);
    tall->open(nullptr, top);
    EXPECT_EQ(tall->openRect.top, 2);
    // 30 rows need 30 × 14 + 4 = 424 pixels; the frame gives 150 − 2 − 2 = 146, so about 65.6% of
    // the list is hidden (1 − 146/424).
    EXPECT_EQ(tall->openRect.height(), 146);
    EXPECT_TRUE(tall->scrollbar->visible);
    EXPECT_EQ(tall->scrollPosition, 0.0f);
    EXPECT_NEAR(tall->scrollHidden, 1.0f - 146.0f / (30 * 14 + 4), 1e-6f);
    EXPECT_EQ(tall->getFirstVisibleRow(), 0);
    // the wheel over the list scrolls it
    EXPECT_TRUE(frame->platformOnWheel(CPoint(20, 50), kMouseWheelAxisY, -5, 0));
    EXPECT_GT(tall->scrollPosition, 0.0f);
    EXPECT_GT(tall->getFirstVisibleRow(), 0);
    tall->looseFocus();

    // the compact list shows whole rows
    QxOptionMenu* compact = make(CRect(10, 10, 60, 30), kQxMenuCompact, 30);
    compact->open(nullptr, top);
    // The compact height minus both paddings is a whole number of rows.
    EXPECT_EQ((compact->openRect.height() - compact->padTop - compact->padBottom) % compact->getRowHeight(),
              0);
    compact->looseFocus();
}

TEST_F(MenuFixture, WheelStepsAtMostEvery330Milliseconds) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 4);
    testClock += 1000;
    // The first step, 1000 ms after the clock's start value, is taken.
    EXPECT_TRUE(menu->onWheel(CPoint(20, 20), 1, 0));
    EXPECT_EQ(menu->currentEntry, 1);
    testClock += 100;
    // 100 ms after the last step is too soon: refused, with no change.
    EXPECT_FALSE(menu->onWheel(CPoint(20, 20), 1, 0));
    EXPECT_EQ(menu->currentEntry, 1);
    testClock += 231;
    EXPECT_TRUE(menu->onWheel(CPoint(20, 20), -1, 0));
    // The extra 231 makes 331 ms since the accepted step, just past 330, so this step is taken.
    EXPECT_EQ(menu->currentEntry, 0);
    testClock += 331;
    menu->onWheel(CPoint(20, 20), -1, 0);
    EXPECT_EQ(menu->currentEntry, 3) << "below the first row wraps to the last";
    testClock += 331;
    menu->onWheel(CPoint(20, 20), 1, 0);
    EXPECT_EQ(menu->currentEntry, 0);
    // Four accepted steps, four notifications; the refused one sent none.
    EXPECT_EQ(listener.calls.size(), 4u);
}

TEST_F(MenuFixture, HoverOpensAndClosesSubmenus) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 0);
    // The submenu's listener is the parent menu; 0x3009 is the option set it is built with.
    auto* sub = new QxOptionMenu(CRect(10, 10, 60, 30), menu, 12, frame.get(), nullptr, 0x3009);
    sub->addEntry("s0");
    sub->addEntry("s1");
    menu->addEntry("plain");
    menu->addEntry(sub, "folder");
    CPoint at(10, 40);
    menu->open(nullptr, at);
    const long row0 = menu->openRect.top + menu->padTop + 3, row1 = row0 + menu->getRowHeight();
    // Hovering row 1 opens its submenu 2 pixels right of the parent list, and its helper becomes
    // the modal view with the parent's helper kept as previous.
    hover(20, row1);
    EXPECT_EQ(menu->hoveredEntry, 1);
    ASSERT_EQ(menu->openSubMenu, sub);
    EXPECT_TRUE(sub->isOpen);
    EXPECT_EQ(sub->rootMenu, menu);
    EXPECT_EQ(sub->openRect.left, menu->openRect.right + 2);
    EXPECT_EQ(frame->modalView, sub->helper);
    EXPECT_EQ(sub->helper->previousModal, menu->helper);

    // Hovering a plain row closes the submenu and gives the modal view back to the parent's
    // helper.
    hover(20, row0);
    EXPECT_EQ(menu->openSubMenu, nullptr);
    EXPECT_FALSE(sub->isOpen);
    EXPECT_EQ(frame->modalView, menu->helper) << "the parent list gets the mouse again";
    hover(20, row1);
    EXPECT_TRUE(sub->isOpen) << "hovering back opens it again";

    // choosing in the submenu tells the root's listener and closes the chain
    const long subRow1 = sub->openRect.top + sub->padTop + sub->getRowHeight() + 3;
    // A press in the submenu's row 1 chooses it, closes both lists and clears the modal view; the
    // root's listener hears the root as source.
    press(sub->openRect.left + 5, subRow1);
    EXPECT_FALSE(sub->isOpen);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(frame->modalView, nullptr);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, menu);
}

TEST_F(MenuFixture, FlatIndexCountsSubmenuRows) {
    // kQxMenuFlatIndex reports a choice as an index across all rows, submenus included.
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), kQxMenuFlatIndex, 0);
    auto* sub = new QxOptionMenu(CRect(10, 10, 60, 30), menu, 12, frame.get(), nullptr, 0);
    for (int i = 0; i < 3; ++i) sub->addEntry("s");
    menu->addEntry("a");
    menu->addEntry("b");
    menu->addEntry(sub, "sub");
    sub->setValue(2);
    // a and b take 0 and 1 and sub's rows 2 to 4, so sub's row 2 is reported as 4.
    menu->valueChanged(sub);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].second, 4.0f);
}

TEST_F(MenuFixture, SteppingButtonsAndUnknownSources) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 3);
    // Controls tagged with the step tags act as next and previous buttons.
    QxControl next(CRect(), nullptr, kQxMenuStepNext, nullptr),
        previous(CRect(), nullptr, kQxMenuStepPrevious, nullptr);
    next.setValue(1);
    menu->valueChanged(&next);
    EXPECT_EQ(menu->currentEntry, 0) << "acts on release only";
    next.setValue(0);
    menu->valueChanged(&next);
    EXPECT_EQ(menu->currentEntry, 1);
    previous.setValue(0);
    // Two previous steps from row 1: to 0, then wrapping round to row 2.
    menu->valueChanged(&previous);
    menu->valueChanged(&previous);
    EXPECT_EQ(menu->currentEntry, 2);
    EXPECT_EQ(listener.calls.size(), 3u);

    // Captures alerts instead of showing them.
    qxsys::ScriptedAlerts alerts;
    QxControl stranger(CRect(), nullptr, 4711, nullptr);
    // An unknown tag raises one alert naming the value.
    menu->valueChanged(&stranger);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_NE(alerts.requests()[0].message.find("unknown value in QxOptionMenu::valueChanged : val:4711"),
              std::string::npos);
}

TEST_F(MenuFixture, ClosedAndOpenDrawing) {
    frame->setBackgroundColor(kWhiteCColor);
    QxOptionMenu* menu = make(CRect(10, 10, 90, 30), 0, 3);
    menu->listColor = CColor{0, 0, 200, 255};
    menu->highlightColor = CColor{0, 200, 0, 255};
    menu->fontColor = kBlackCColor;
    frame->idle();
    // the closed default look: the title in the font colour, nothing filled
    bool ink = false;
    for (long x = 10; x < 90; ++x)
        for (long y = 10; y < 30; ++y) ink = ink || frame->getPixel(x, y).red < 128;
    EXPECT_TRUE(ink) << "the title is drawn";
    // (11, 11) inside the closed control stays white: the default look fills nothing.
    EXPECT_EQ(frame->getPixel(11, 11), kWhiteCColor);

    CPoint at(100, 20);
    // Opening at (100, 20) places the list clear of the control.
    menu->open(nullptr, at);
    const long row1 = menu->openRect.top + menu->padTop + menu->getRowHeight() + 1;
    hover(menu->openRect.left + 3, row1);
    ASSERT_EQ(menu->hoveredEntry, 1);
    frame->idle();
    // Near the list's right edge, the top row is in the list colour and the hovered row in the
    // highlight colour.
    EXPECT_EQ(frame->getPixel(menu->openRect.right - 3, menu->openRect.top + 1), (CColor{0, 0, 200, 255}));
    EXPECT_EQ(frame->getPixel(menu->openRect.right - 3, row1), (CColor{0, 200, 0, 255}))
        << "hovered row filled";
}

namespace {

// The menu can reach this data only through prepareUserData, so the test depends on this layout:
// three 32-bit words, then the change flag.
struct PollData {
    int32_t words[3] = {0, 0, 0};
    uint8_t changed = 0;
    int calls = 0;
};

// Counts calls and agrees to open only while the first word is 0.
bool countPrepare(QxOptionMenu*, void* data) {
    ++static_cast<PollData*>(data)->calls;
    return static_cast<PollData*>(data)->words[0] == 0;
}

} // namespace

TEST_F(MenuFixture, PrepareCallbackBoundValueAndPolling) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 3);
    PollData data;
    menu->prepareCallback = countPrepare;
    menu->prepareUserData = &data;
    data.words[0] = 1; // the callback refuses
    CPoint at(10, 40);
    menu->open(nullptr, at);
    // A refusing callback keeps the list closed after one call.
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(data.calls, 1);

    float bound = 2;
    menu->boundValue = &bound;
    menu->pollPrepare = true;
    // An idle sets the current row from bound value 2 without calling the callback while the flag
    // is 0.
    frame->idle();
    EXPECT_EQ(menu->currentEntry, 2) << "the menu follows its bound value";
    EXPECT_EQ(data.calls, 1) << "polling waits for the change flag";
    data.changed = 1;
    frame->idle();
    // With the flag set, the next idle calls the callback and clears the flag.
    EXPECT_EQ(data.calls, 2);
    EXPECT_EQ(data.changed, 0);
}

TEST_F(MenuFixture, OpensOnHoverAfterItsCountdown) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), kQxMenuOpenOnHover, 3);
    // With a countdown of 1, the idle inside hover() only counts down; the next idle opens the
    // list and marks it as opened by hover.
    menu->hoverCountdown = 1;
    hover(20, 20);
    EXPECT_FALSE(menu->isOpen);
    frame->idle();
    EXPECT_TRUE(menu->isOpen);
    EXPECT_TRUE(menu->openedByHover);
}

TEST_F(MenuFixture, RightClickShowsTheContextMenu) {
    QxOptionMenu* menu = make(CRect(10, 10, 60, 30), 0, 3);
    auto* context = new QxOptionMenu(CRect(0, 0, 40, 20), nullptr, 99, frame.get(), nullptr, 0);
    context->addEntry("learn");
    menu->addMenu(context);
    // A right press opens the added context menu instead of the list and asks for no move or
    // release events.
    EXPECT_EQ(press(20, 20, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_TRUE(context->isOpen);
    EXPECT_EQ(context->getAdditionalID(), 12) << "the context menu knows whose it is";
    context->looseFocus();
    // The context menu was never added to the frame, so the test deletes it itself.
    delete context;
}

namespace {

// A window that shows only part of its frame (a host window smaller than the zoomed editor).
class ShownLayer : public VSTGUI::CNativeViewLayer {
public:
    // install returns the layer it replaces; the destructor puts that one back so later tests see
    // it again.
    ShownLayer() { previous = install(this); }
    ~ShownLayer() override { install(previous); }
    // Hands back the layer itself as the native view.
    void* createView(CFrame*, const CRect&) override { return this; }
    bool getShownSize(void*, VSTGUI::CCoord& w, VSTGUI::CCoord& h) override {
        // With the size unknown nothing is reported, and the last case expects the frame's own
        // size as the limit.
        if (!known) return false;
        w = width, h = height;
        return true;
    }
    VSTGUI::CCoord width = 200, height = 150;
    bool known = true;
    VSTGUI::CNativeViewLayer* previous = nullptr;
};

} // namespace

TEST(MenuPlacement, AListStaysInsideThePartOfTheFrameItsWindowShows) {
    ShownLayer layer;
    int window = 0; // stands for the host's parent view
    QxFrame frame(CRect(0, 0, 200, 150), &window, nullptr);
    frame.defaultFont = kNormalFont;
    frame.defaultFontSize = 14;
    auto* menu = new QxOptionMenu(CRect(10, 10, 60, 30), nullptr, 12, &frame, "Title", 0);
    for (int i = 0; i < 3; ++i) menu->addEntry(("row " + std::to_string(i)).c_str());
    menu->minWidth = 40;
    frame.addView(menu);
    // Cases: what the window shows, where the list opens, and the corner it may reach.
    struct Case {
        VSTGUI::CCoord shownW, shownH;
        bool known;
        CPoint at;
        VSTGUI::CCoord right, bottom;
    };
    // Shown 200 × 150, larger, or unknown leaves the frame's limits, 198 at the right and 150 at
    // the bottom; shown 120 × 90 limits the list to 118 and 90, whether it opens near that corner
    // or at (5, 5).
    for (const Case& k :
         {Case{200, 150, true, CPoint(190, 140), 198, 150}, Case{120, 90, true, CPoint(100, 80), 118, 90},
          Case{120, 90, true, CPoint(5, 5), 118, 90}, Case{500, 400, true, CPoint(190, 140), 198, 150},
          Case{0, 0, false, CPoint(190, 140), 198, 150}}) {
        layer.width = k.shownW, layer.height = k.shownH, layer.known = k.known;
        CPoint at = k.at;
        menu->open(nullptr, at);
        ASSERT_TRUE(menu->isOpen);
        EXPECT_LE(menu->openRect.right, k.right) << k.shownW << " at " << k.at.x;
        EXPECT_LE(menu->openRect.bottom, k.bottom) << k.shownH << " at " << k.at.y;
        EXPECT_GE(menu->openRect.left, 0);
        EXPECT_GE(menu->openRect.top, 0);
        // Closing the list before the next case lets each open start fresh.
        menu->looseFocus();
    }
}
