// List views: rows that fit, the scrollbar that follows them, selection by press and release,
// drag scrolling with inertia, the wheel, notifications and the row callback.
#include "PixelTestSupport.h"
#include "QxFrame.h"
#include "QxListView.h"
#include "QxScrollbar.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// The frame's clock lambda captures nothing, so it reads this global; at() moves it, letting the
// drag test fix the milliseconds between press, move and release.
int64_t listClock = 1000;

// Records selectedRow at each notification; the cast holds because this listener is handed only to
// list views, in make().
struct Recorder : CControlListener {
    std::vector<int> selections;
    void valueChanged(CControl* control) override {
        selections.push_back(static_cast<QxListView*>(control)->selectedRow);
    }
};

// Serves as the row view's notifyTarget and keeps the messages in the order they arrive, so tests
// compare whole sequences.
struct Messages : CBaseObject {
    std::vector<std::string> log;
    CMessageResult notify(CBaseObject*, const char* message) override {
        log.push_back(message);
        return kMessageNotified;
    }
};

struct Row {
    std::string text;
    int index;
    QxState state;
};
// Global because recordRow is a plain function pointer whose user-data argument goes unused; SetUp
// empties it before each test.
std::vector<Row> drawnRows;
void recordRow(CDrawContext*, CRect&, const char* text, int index, QxState state, void*) {
    drawnRows.push_back({text, index, state});
}

struct ListFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = std::make_unique<QxFrame>(CRect(0, 0, 200, 150), nullptr, nullptr);
    Recorder listener;
    QxListView* list = nullptr; // owned by the frame

    void SetUp() override {
        frame->clockSource = [] { return listClock; };
        drawnRows.clear();
    }
    // Each call adds a new list with tag 3 to the frame, so a test can hold two lists at once;
    // list then points at the latest. Rows are named "row 0", "row 1" and so on.
    QxListView* make(int rows, const CRect& r = CRect(0, 0, 100, 100)) {
        list = new QxListView(r, &listener, 3, frame.get());
        for (int i = 0; i < rows; ++i) list->addEntry(("row " + std::to_string(i)).c_str());
        frame->addView(list);
        return list;
    }
    void at(int64_t ms) { listClock = ms; }
};

} // namespace

TEST_F(ListFixture, RowsThatDoNotFitShowTheScrollbar) {
    make(0);
    QxListViewDetail* rows = list->rowView;
    EXPECT_EQ(list->kind, kQxControlViewContainer);
    EXPECT_EQ(rows->visibleRows, 6u) << "100 pixels hold six rows of 16";
    list->addEntry("only");
    EXPECT_FALSE(list->scrollbar->visible);
    EXPECT_EQ(rows->getViewSize().width(), 100) << "without the scrollbar the rows take the width";
    for (int i = 1; i < 10; ++i) list->addEntry("more");
    EXPECT_TRUE(list->scrollbar->visible);
    // With ten rows and six visible the scrollbar appears and takes 11 of the 100 pixels, leaving
    // 89 for the rows.
    EXPECT_EQ(rows->getViewSize().width(), 89);
    // The scroll range counts rows: 10 rows minus 6 visible leaves 4, so relative 1.0 maps to
    // first row 4; the virtual height is 10 × 16 = 160.
    EXPECT_EQ(rows->relToAbs(1.0f), 4);
    EXPECT_EQ(rows->getVirtualHeight(), 160);
    EXPECT_EQ(list->scrollbar->scrolledView, rows);

    // exactly the rows that fit: nothing to scroll
    QxListView* exact = make(6, CRect(110, 0, 200, 100));
    // Six rows in 100 pixels leave no range, so any absolute position maps to 0, and the wheel
    // below is consumed yet moves nothing.
    EXPECT_EQ(exact->rowView->absToRel(3), 0.0f);
    EXPECT_TRUE(frame->platformOnWheel(CPoint(120, 20), kMouseWheelAxisY, -3, 0));
    EXPECT_EQ(exact->rowView->scrollPosition, 0.0f);
}

TEST_F(ListFixture, PressAndReleaseOnARowSelectIt) {
    make(10);
    Messages messages;
    list->rowView->notifyTarget = &messages;
    // y 37 lies in row 2 (pixels 32 to 47); the release at y 40 stays in that row.
    frame->platformOnMouseDown(CPoint(20, 2 * 16 + 5), kLButton);
    EXPECT_TRUE(listener.selections.empty()) << "only the release selects";
    frame->platformOnMouseUp(CPoint(20, 2 * 16 + 8), 0);
    EXPECT_EQ(listener.selections, (std::vector<int>{2}));
    EXPECT_EQ(messages.log, (std::vector<std::string>{"onMouseDown", "onMouseUp"}));

    // a release on another row selects nothing
    frame->platformOnMouseDown(CPoint(20, 5), kLButton);
    // The press at y 5 is in row 0 and the release at y 40 in row 2, so the rows differ and
    // nothing is selected.
    frame->platformOnMouseUp(CPoint(20, 40), 0);
    EXPECT_EQ(listener.selections.size(), 1u);

    // selecting on the press as well tells the listener twice
    list->rowView->listOptions |= kQxListSelectOnPress;
    // With kQxListSelectOnPress the press at y 21 (row 1) notifies, and the release on the same
    // row notifies again, giving {2, 1, 1}.
    frame->platformOnMouseDown(CPoint(20, 16 + 5), kLButton);
    frame->platformOnMouseUp(CPoint(20, 16 + 5), 0);
    EXPECT_EQ(listener.selections, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(list->previousRow, 1);

    // right button or Command: a context click
    frame->platformOnMouseDown(CPoint(20, 5), kRButton);
    EXPECT_TRUE(list->rowView->contextClick);
}

TEST_F(ListFixture, DragScrollsWithoutSelectingAndInertiaDecays) {
    make(20);
    QxListViewDetail* rows = list->rowView;
    // Inertia is opt-in; without this bit the release would leave no velocity to decay.
    rows->listOptions |= kQxListInertia;
    at(1000);
    frame->platformOnMouseDown(CPoint(20, 40), kLButton); // row 2
    at(1080);
    // From y 40 to 8 is 32 pixels, two rows of 16; with 20 rows and 6 visible the range is 14
    // rows, hence 2/14 plus the small offset the test allows.
    frame->platformOnMouseMoved(CPoint(20, 8), kLButton); // two rows up
    EXPECT_TRUE(rows->listOptions & kQxListScrolledState);
    EXPECT_NEAR(rows->scrollPosition, 2.0f / 14 + 0.0001f, 1e-6f);
    EXPECT_FLOAT_EQ(rows->velocity, 200.0f) << "(32 px in 80 ms) / 2";
    at(1090);
    frame->platformOnMouseUp(CPoint(20, 8), 0);
    EXPECT_TRUE(listener.selections.empty()) << "a drag selects nothing";
    // On release the test expects the velocity scaled by 0.147: 200 × 0.147 = 29.4.
    EXPECT_NEAR(rows->velocity, (0.15f - 0.003f) * 200.0f, 1e-4f);

    const float released = rows->velocity, start = rows->scrollPosition;
    at(1100);
    frame->idle();
    // One idle 10 ms later advances the position by this formula, the virtual height being 20 rows
    // × 16 = 320 pixels, and multiplies the velocity by 0.8.
    EXPECT_NEAR(rows->scrollPosition, start + 20 * 0.01f * released / (20 * 16), 1e-6f);
    EXPECT_NEAR(rows->velocity, released * 0.8f, 1e-4f);
    for (int tick = 0; tick < 40; ++tick) {
        at(1110 + 10 * tick);
        frame->idle();
    }
    // From about 23.5 after the first idle, 0.8 per tick falls below 3 pixels per second in about
    // ten ticks (23.5 × 0.8^10 ≈ 2.5), well within the forty run here.
    EXPECT_EQ(rows->velocity, 0.0f) << "stops below 3 pixels per second";

    // a short flick does not keep scrolling
    at(5000);
    frame->platformOnMouseDown(CPoint(20, 40), kLButton);
    at(5020);
    frame->platformOnMouseMoved(CPoint(20, 8), kLButton);
    frame->platformOnMouseUp(CPoint(20, 8), 0);
    // The test expects a 32-pixel move 20 ms after the press, followed at once by the release, to
    // leave no velocity.
    EXPECT_EQ(rows->velocity, 0.0f);
}

TEST_F(ListFixture, WheelAndMovingToARow) {
    make(20);
    QxListViewDetail* rows = list->rowView;
    // A wheel delta of -2 moves the list down two rows.
    EXPECT_TRUE(frame->platformOnWheel(CPoint(20, 20), kMouseWheelAxisY, -2, 0));
    EXPECT_EQ(rows->firstShownRow(), 2);
    EXPECT_TRUE(frame->platformOnWheel(CPoint(20, 20), kMouseWheelAxisY, -1, kShift));
    EXPECT_EQ(rows->firstShownRow(), 14) << "Shift moves 20 rows, limited to the last page";
    // The last page starts at row 14, the whole range of 14, so the relative position is exactly
    // 1.
    EXPECT_FLOAT_EQ(rows->scrollPosition, 1.0f);

    list->moveScrollToIndex(16);
    EXPECT_FLOAT_EQ(rows->scrollPosition, 1.0f) << "already shown: nothing moves";
    // Row 3 lies above the shown rows 14 to 19, so the list moves until it is the first row shown.
    list->moveScrollToIndex(3);
    EXPECT_EQ(rows->firstShownRow(), 3);
}

TEST_F(ListFixture, RowCallbackSeesStatesAndPlaceholders) {
    make(3);
    QxListViewDetail* rows = list->rowView;
    rows->rowDrawCallback = recordRow;
    // Whole rows with hover tracking: 100 pixels give six slots for three rows, so the callback
    // sees three rows and three placeholders.
    rows->listOptions |= kQxListOnlyWholeRows | kQxListTrackHover;
    // y 19 falls in row 1 (pixels 16 to 31); the idle then draws, recording the hovered state.
    frame->platformOnMouseMoved(CPoint(20, 16 + 3), 0);
    frame->idle();
    ASSERT_EQ(drawnRows.size(), 6u);
    EXPECT_EQ(drawnRows[0].state, kQxRowFirst);
    EXPECT_EQ(drawnRows[1].state, kQxRowHovered);
    EXPECT_EQ(drawnRows[3].text, "empty");
    EXPECT_EQ(drawnRows[3].state, kQxRowPlaceholder);
    // The last slot carries both flags, so row states are bit masks that combine.
    EXPECT_EQ(drawnRows[5].state, kQxRowPlaceholder | kQxRowLast);

    // an idle without changes copies the image and draws no row again
    drawnRows.clear();
    frame->idle();
    EXPECT_TRUE(drawnRows.empty());
    // y 35 moves the hover to row 2, which changes the image, so the next idle draws all six slots
    // again.
    frame->platformOnMouseMoved(CPoint(20, 2 * 16 + 3), 0);
    frame->idle();
    EXPECT_EQ(drawnRows.size(), 6u) << "a new hovered row redraws the image";
}

TEST_F(ListFixture, RowsAreDrawnIntoTheFrame) {
    frame->setBackgroundColor(kWhiteCColor);
    // The list covers 10 to 110; two rows of 16 fill only y 10 to 41, so (12, 100) shows the list
    // background and (5, 5), outside the list, the frame's white.
    make(2, CRect(10, 10, 110, 110));
    list->backColor = CColor{0, 0, 120, 255};
    list->rowView->fontColor = kWhiteCColor;
    list->rowView->font = kNormalFont;
    list->rowView->fontSize = 12;
    frame->idle();
    EXPECT_EQ(frame->getPixel(12, 100), (CColor{0, 0, 120, 255})) << "the list's background";
    EXPECT_EQ(frame->getPixel(5, 5), kWhiteCColor);
    bool text = false;
    // The first row spans y 10 to 25; white text on a background whose red is 0 shows up as any
    // pixel with red above 128.
    for (long y = 10; y < 26; ++y)
        for (long x = 10; x < 110; ++x) text = text || frame->getPixel(x, y).red > 128;
    EXPECT_TRUE(text) << "the first row's text";
}

TEST_F(ListFixture, RowDragIsAnnounced) {
    make(4);
    Messages messages;
    list->rowView->notifyTarget = &messages;
    // Assignment replaces every earlier option bit with row drag and the at-origin bit.
    list->rowView->listOptions = kQxListRowDrag | kQxListAtOrigin;
    frame->platformOnMouseDown(CPoint(20, 5), kLButton);
    frame->platformOnMouseMoved(CPoint(30, 5), kLButton);
    // The two moves with the button held add one onMouseMoved and one onMouseDrag to the log; the
    // release then adds onMouseUp and onMouseDrop.
    frame->platformOnMouseMoved(CPoint(40, 30), kLButton);
    frame->platformOnMouseUp(CPoint(40, 30), 0);
    EXPECT_EQ(messages.log, (std::vector<std::string>{"onMouseDown", "onMouseMoved", "onMouseDrag",
                                                      "onMouseUp", "onMouseDrop"}));
    EXPECT_EQ(list->rowView->lastPoint, CPoint(40, 30));
    // A row drag ends without any selection reaching the listener.
    EXPECT_TRUE(listener.selections.empty());
}
