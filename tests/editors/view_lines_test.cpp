// Button and list line views: gestures through the frame, the popup grid of choices, the wheel,
// the extra menu, undo points and what the rows paint.
#include "DisplayViewsTestSupport.h"
#include "EditorsTestUtil.h"
#include "QxLineView.h"
#include "QxUndoManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Button and modifier bits as the frame passes them. Tests combine them with |, as in kRight |
// kShift, to reach the modifier paths.
constexpr long kLeft = 2, kRight = 8, kShift = 16, kCommand = 32, kControl = 128;
// Solid frames of the cell picture. In the paint test a step holding 1 shows kF0, 2 shows kF1 and
// 3 shows kF2, and 0 shows no cell until zeroHasFrame is set.
constexpr CColor kF0{200, 0, 0, 255}, kF1{0, 200, 0, 255}, kF2{0, 0, 200, 255}, kF3{200, 200, 0, 255};
// Frames of the play position picture. The step under the play position draws this picture instead
// of its cell, and step 1 holding 1 shows kP1.
constexpr CColor kP0{250, 250, 250, 255}, kP1{100, 100, 100, 255}, kP2{50, 50, 50, 255};

// The pluginSysInfo hook below is a lambda without captures, so it reaches the fixture's info
// through this global. TearDown nulls it so no later test sees a dead fixture.
QxSystemInfo* s_undoInfo = nullptr;

// The extra menu of an owner: records what the view gives it.
struct ExtraMenu : QxControl {
    using QxControl::QxControl;
    void setAdditionalID(long id) override { additionalId = id; }
    void setAdditionalIDOffset(long offset) override { additionalOffset = offset; }
    // -1 means the setter was never called. The shift-right-click test expects 9, the view's tag,
    // and 6, the pressed step.
    long additionalId = -1, additionalOffset = -1;
};

// Counts valueChanged calls. A press plus two moves gives 3 calls, although four steps change.
struct Listener : VSTGUI::CControlListener {
    void valueChanged(VSTGUI::CControl*) override { ++calls; }
    int calls = 0;
};

// Eight steps of 20 pixels on a 160 x 20 view at (10, 10); the frame has an undo manager.
template <class Line, class View> struct LineFixture : ::testing::Test {
    qxtest::SysInfoFixture sys;
    QxUndoManager undo;
    Line line{&sys.info};
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 120);
    displaytest::BitmapPtr cells = displaytest::strip(20, 20, {kF0, kF1, kF2, kF3});
    displaytest::BitmapPtr marks = displaytest::strip(20, 20, {kP0, kP1, kP2, kP2});
    Listener listener;
    View* view = nullptr;

    // The undo manager and the frame's plugin hook are wired before the view is added, so the
    // first gesture can already find the undo manager. maxValue is set before init.
    void setUpLine(float maxValue) {
        sys.info.undoManager = &undo;
        s_undoInfo = &sys.info;
        frame->plugin = reinterpret_cast<AudioEffectX*>(frame.get()); // any non-null object
        frame->pluginSysInfo = [](AudioEffectX*) { return s_undoInfo; };
        line.maxValue = maxValue;
        ASSERT_TRUE(line.init(8, 2));
        view->line = &line;
        view->stepBitmap = cells.get();
        view->undoMode = 2;
        frame->addView(view);
    }
    // Drops the global so the next fixture starts without a stale pointer.
    void TearDown() override { s_undoInfo = nullptr; }
    // Centre of a 20 pixel cell: step 3 gives 10 + 60 + 10 = 80.
    static double xOf(int step) { return 10 + step * 20 + 10; }
    // The default y of 20 is the middle row of the view, which spans 10..30.
    long down(double x, long buttons = kLeft, double y = 20) {
        return guitest::pressAt(*frame, x, y, buttons);
    }
    void move(double x, long buttons = kLeft, double y = 20) { guitest::moveAt(*frame, x, y, buttons); }
    void up(double x, double y = 20) { guitest::releaseAt(*frame, x, y); }
    // Writes only as many steps as given and leaves the rest of the current line as it was.
    void set(std::vector<float> values) {
        for (size_t i = 0; i < values.size(); ++i) line.current()[i] = values[i];
    }
    std::vector<float> values() const { return std::vector<float>(line.current(), line.current() + 8); }
};

struct BtnView : LineFixture<QxBtnLine, QxBtnLineView> {
    void SetUp() override {
        // Tag 9 is what an opened extra menu later receives as its additional id.
        view = new QxBtnLineView(CRect(10, 10, 170, 30), &listener, 9, frame.get());
        setUpLine(1.0f);
    }
};

TEST_F(BtnView, StepsUnderThePointer) {
    struct Case {
        double x, y;
        long step;
    };
    // Both edges of a cell belong to it: x 30 is still step 0 and x 170 is step 7. Points left of
    // the view, right of it or below it give -1.
    for (const Case& c : {Case{10, 20, 0}, Case{30, 20, 0}, Case{31, 20, 1}, Case{170, 20, 7},
                          Case{171, 20, -1}, Case{9, 20, -1}, Case{50, 31, -1}})
        EXPECT_EQ(view->stepAt(CPoint(c.x, c.y)), c.step) << c.x << ", " << c.y;
    // a view wider than its cells: the points right of the last cell belong to no step
    QxBtnLineView wide(CRect(10, 10, 165, 30), nullptr, 0, frame.get());
    wide.line = &line;
    EXPECT_EQ(wide.stepAt(CPoint(162, 20)), 7);
    EXPECT_EQ(wide.stepAt(CPoint(163, 20)), -1);
}

// The press flips step 1 at once, and each move writes that new state to every step between the
// last point and the pointer. The whole gesture makes one undo point and one listener call per
// event.
TEST_F(BtnView, TwoStatePressTogglesAtOnceAndADragPaintsTheNewState) {
    view->notifyListener = true;
    EXPECT_EQ(down(xOf(1)), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(values(), (std::vector<float>{0, 1, 0, 0, 0, 0, 0, 0}));
    move(xOf(2));
    move(xOf(4)); // step 3 is passed over too
    up(xOf(4));
    EXPECT_EQ(values(), (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(undo.getNumEntries(), 1u);
    EXPECT_EQ(listener.calls, 3);
    down(xOf(3)); // on turns off
    up(xOf(3));
    EXPECT_EQ(line.current()[3], 0.0f);
}

// With maxValue 4 a click steps the value up on release and wraps from 4 to 0. A drag copies the
// pressed step's 2 and leaves the pressed step itself unchanged on release. Three gestures make
// three undo points.
TEST_F(BtnView, MultiStateClickStepsUpAndADragCopiesThePressedState) {
    line.maxValue = 4.0f;
    set({4, 2, 0, 0, 0, 0, 0, 0});
    down(xOf(0));
    EXPECT_EQ(line.current()[0], 4.0f) << "nothing changes on the press";
    up(xOf(0));
    EXPECT_EQ(line.current()[0], 0.0f);
    down(xOf(1));
    move(xOf(3));
    up(xOf(3));
    EXPECT_EQ(values(), (std::vector<float>{0, 2, 2, 2, 0, 0, 0, 0}));
    down(xOf(1));
    up(xOf(1));
    EXPECT_EQ(line.current()[1], 3.0f);
    EXPECT_EQ(undo.getNumEntries(), 3u);
}

// In mode 1 a press turns the pressed step on and every other step off. A second press on that
// step turns it off, leaving all zeros.
TEST_F(BtnView, ExclusiveModeKeepsAtMostOneStepOn) {
    view->mode = 1;
    set({0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(down(xOf(5)), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(values(), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0}));
    down(xOf(5));
    EXPECT_EQ(values(), (std::vector<float>(8, 0.0f)));
    CPoint p(xOf(6), 20);
    view->onWheel(p, 1.0f, 0);
    EXPECT_EQ(values(), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(undo.getNumEntries(), 2u) << "the wheel makes no undo point";
}

// Unlike a left drag, a right drag fills no gap: from 0 over 5 to 7 it clears only 0, 5 and 7.
TEST_F(BtnView, RightDragClearsOnlyTheStepsUnderThePointer) {
    set({1, 1, 1, 1, 1, 1, 1, 1});
    down(xOf(0), kRight);
    move(xOf(5), kRight);
    move(xOf(7), kRight);
    up(xOf(7));
    EXPECT_EQ(values(), (std::vector<float>{0, 1, 1, 1, 1, 0, 1, 0}));
    down(xOf(2), kLeft | kControl);
    up(xOf(2));
    EXPECT_EQ(line.current()[2], 0.0f) << "Control-click acts as a right click";
}

// With maxValue 3: from 0 by 1 gives 1, from 3 by 1 wraps to 0, and a distance of 0 steps down, so
// 1 gives 0 and 0 wraps to 3. The wheel returns false outside the view.
TEST_F(BtnView, WheelStepsUpOrDownWithWrapAround) {
    line.maxValue = 3.0f;
    struct Case {
        float start, distance, expected;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{3, 1, 0}, Case{1, 0, 0}, Case{0, 0, 3}, Case{2, -1, 1}}) {
        line.current()[4] = c.start;
        CPoint p(xOf(4), 20);
        EXPECT_TRUE(view->onWheel(p, c.distance, 0));
        EXPECT_EQ(line.current()[4], c.expected) << c.start << " by " << c.distance;
    }
    CPoint outside(xOf(4), 60);
    EXPECT_FALSE(view->onWheel(outside, 1.0f, 0));
}

// Shift-right-click falls back to a plain right click until addMenu has given the view a menu.
// After that it leaves the step unchanged and shows the menu as the modal view, with the view's
// tag and the step.
TEST_F(BtnView, ShiftRightClickOpensTheOwnersMenu) {
    auto* menu = new ExtraMenu(CRect(0, 60, 80, 100), nullptr, 0, frame.get());
    menu->setVisible(false);
    frame->addView(menu);
    set({1, 1, 1, 1, 1, 1, 1, 1});
    down(xOf(3), kRight | kShift); // no menu yet: a plain right click
    up(xOf(3));
    EXPECT_EQ(line.current()[3], 0.0f);
    view->addMenu(menu);
    EXPECT_EQ(down(xOf(6), kRight | kShift), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(line.current()[6], 1.0f);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(frame->modalView, menu);
    EXPECT_EQ(menu->additionalId, 9);
    EXPECT_EQ(menu->additionalOffset, 6);
}

// update() marks the view dirty only when something shown changed. A new play position or a new
// current line marks it, and a second update with nothing new leaves it clean.
TEST_F(BtnView, PaintsStatesAndMarksThePlayPosition) {
    line.maxValue = 3.0f;
    set({0, 1, 2, 3, 0, 1, 0, 0});
    displaytest::redraw(*frame);
    const CColor back = frame->getPixel(xOf(0), 20);
    EXPECT_NE(back, kF0);
    EXPECT_EQ(frame->getPixel(xOf(1), 20), kF0);
    EXPECT_EQ(frame->getPixel(xOf(2), 20), kF1);
    EXPECT_EQ(frame->getPixel(xOf(3), 20), kF2);
    view->zeroHasFrame = true;
    view->positionBitmap = marks.get();
    line.playPosition = 1;
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());
    frame->idle();
    EXPECT_EQ(frame->getPixel(xOf(0), 20), kF0);
    EXPECT_EQ(frame->getPixel(xOf(1), 20), kP1);
    EXPECT_EQ(frame->getPixel(xOf(2), 20), kF2);
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    line.currentLine = 1;
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());
}

// Presses are refused without a line, while the view is hidden, and with a line that init never
// sized. The closing redraw runs the drawing path again with the line restored.
TEST_F(BtnView, MissingPiecesSwitchInputOff) {
    view->line = nullptr;
    EXPECT_EQ(down(xOf(1)), VSTGUI::kMouseEventNotHandled);
    view->line = &line;
    view->setVisible(false);
    EXPECT_EQ(down(xOf(1)), VSTGUI::kMouseEventNotHandled);
    view->setVisible(true);
    QxBtnLine empty(&sys.info);
    view->line = &empty;
    EXPECT_EQ(down(xOf(1)), VSTGUI::kMouseEventNotHandled);
    view->line = &line;
    displaytest::redraw(*frame);
}

// --- list line ---

// A popup grid of 4 x 2 choices of 10 x 10 pixels, drawn from a 40 x 20 picture.
struct ListView : LineFixture<QxListLine, QxListLineView> {
    // Each 40 × 20 picture covers the whole grid: 4 columns × 2 rows of 10 × 10 choices.
    displaytest::BitmapPtr grid = displaytest::strip(40, 20, {kF3});
    displaytest::BitmapPtr selected = displaytest::strip(40, 20, {kP0});
    displaytest::BitmapPtr hover = displaytest::strip(40, 20, {kP2});

    void SetUp() override {
        view = new QxListLineView(CRect(10, 10, 170, 30), nullptr, 9, frame.get(), false);
        QxListLineViewMenu* popup = view->popup;
        popup->columns = 4;
        popup->rows = 2;
        popup->bitmap = grid.get();
        // The popup gets its owner and line by hand, as it would from the editor.
        popup->owner = view;
        popup->line = &line;
        view->popupOffsetY = 15; // the grid opens below the pointer
        setUpLine(8.0f);
    }
    // An open grid is closed first, so it leaves the frame before the fixture goes away.
    void TearDown() override {
        if (view && view->popupShown) view->popup->looseFocus();
        LineFixture::TearDown();
    }
    // a press on a choice of the open popup
    void choose(long k) {
        // getRect gives choice k relative to the popup. Adding the popup's corner and 5 pixels
        // hits the middle of the 10 × 10 choice, and the press goes through the frame to the modal
        // popup.
        CRect r;
        view->popup->getRect(r, k);
        const CRect& at = view->popup->getViewSize();
        CPoint p(at.left + r.left + 5, at.top + r.top + 5);
        frame->onMouseDown(p, kLeft, 0);
    }
};

TEST_F(ListView, ClickOpensTheGridAndAChoiceIsWrittenToTheStep) {
    EXPECT_EQ(down(xOf(3)), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_TRUE(view->popupShown);
    EXPECT_EQ(frame->modalView, view->popup);
    // The grid is centred on the pointer, 80 - 20 = 60 to 100. Its top is the pointer's 20 plus
    // the offset of 15, giving 35, and its 20 pixel height ends at 55.
    EXPECT_EQ(view->popup->getViewSize(), CRect(xOf(3) - 20, 35, xOf(3) + 20, 55));
    up(xOf(3)); // the release lies above the grid
    EXPECT_TRUE(view->popupShown);
    choose(6);
    EXPECT_EQ(line.current()[3], 6.0f);
    EXPECT_FALSE(view->popupShown);
    EXPECT_EQ(frame->modalView, nullptr);
    EXPECT_FALSE(frame->isChild(view->popup));
    EXPECT_EQ(undo.getNumEntries(), 1u);
    view->update(nullptr); // the closed popup asks for the whole frame
    EXPECT_FALSE(view->frameRedrawRequest);
}

// With zeroIsEmpty, choice k writes k + 1 and a step holding 0 draws no cell, so 1 draws frame 0.
TEST_F(ListView, WithZeroIsEmptyTheFirstChoiceWritesOne) {
    view->zeroIsEmpty = true;
    down(xOf(2));
    choose(0);
    EXPECT_EQ(line.current()[2], 1.0f);
    set({0, 1, 2, 0, 0, 0, 0, 0});
    displaytest::redraw(*frame);
    EXPECT_NE(frame->getPixel(xOf(0), 20), kF0) << "0 shows nothing";
    EXPECT_EQ(frame->getPixel(xOf(1), 20), kF0);
    EXPECT_EQ(frame->getPixel(xOf(2), 20), kF1);
}

TEST_F(ListView, PressOutsideTheGridOnlyClosesIt) {
    down(xOf(5));
    ASSERT_TRUE(view->popupShown);
    CPoint far(5, 100);
    frame->onMouseDown(far, kLeft, 0);
    EXPECT_FALSE(view->popupShown);
    EXPECT_EQ(values(), (std::vector<float>(8, 0.0f)));
}

TEST_F(ListView, GridPlacement) {
    struct Case {
        double x;
        int offsetX, placement;
        double left;
    };
    // near either edge the grid stays inside; an x offset or centring on the step overrides that
    for (const Case& c : {Case{168, 0, 0, 130}, Case{11, 0, 0, 10}, Case{xOf(4), 0, 0, xOf(4) - 20},
                          Case{168, 5, 0, 173}, Case{168, 0, 1, 10 + 7 * 20 + 10 - 20}}) {
        view->popupOffsetX = c.offsetX;
        view->popupPlacement = c.placement;
        down(c.x);
        ASSERT_TRUE(view->popupShown);
        EXPECT_EQ(view->popup->getViewSize().left, c.left) << c.x << " " << c.offsetX << " " << c.placement;
        EXPECT_EQ(view->popup->getViewSize().width(), 40);
        view->popup->looseFocus();
    }
}

// In drag mode 2 the press is held back: staying still or moving 2 pixels opens the grid only on
// release. Four pixels up start a vertical drag (state 2), and leaving the cell sideways starts
// painting (state 1).
TEST_F(ListView, AutomaticModeDecidesByTheFirstMovement) {
    view->dragMode = 2;
    set({3, 0, 0, 0, 0, 0, 0, 0});
    // a click without movement, or with a wobble within the threshold, opens the grid on release
    for (double wobble : {0.0, 2.0}) {
        EXPECT_EQ(down(xOf(0)), VSTGUI::kMouseEventHandled);
        move(xOf(0), kLeft, 20 + wobble);
        EXPECT_FALSE(view->popupShown);
        up(xOf(0), 20 + wobble);
        EXPECT_TRUE(view->popupShown) << wobble;
        EXPECT_EQ(view->getDragState(), 0);
        view->popup->looseFocus();
    }
    // four pixels up start a vertical drag
    down(xOf(0));
    move(xOf(0), kLeft, 16);
    EXPECT_EQ(view->getDragState(), 2);
    up(xOf(0), 16);
    EXPECT_FALSE(view->popupShown);
    EXPECT_EQ(line.current()[0], 3.0f) << "(3 - 0.5) / 7 + 0.04 still rounds to 3";
    // leaving the cell sideways paints the pressed step's value
    down(xOf(0));
    move(xOf(1));
    move(xOf(3));
    EXPECT_EQ(view->getDragState(), 1);
    up(xOf(3));
    // Painting writes only the steps the pointer lands on, so step 2, which was skipped, stays 0.
    EXPECT_EQ(values(), (std::vector<float>{3, 3, 0, 3, 0, 0, 0, 0}));
}

// Each pixel moves the drag value by 0.01. After 109 pixels up it stops at 0.99, which maps to 99
// of 101. Moving 80 pixels back down gives 0.19, which maps to 19, and going further down floors
// at 0.
TEST_F(ListView, VerticalDragCoversTheRangeInAHundredPixels) {
    view->dragMode = 1;
    line.maxValue = 101.0f;
    down(xOf(2), kLeft, 29);
    for (int y = 28; y >= -80; --y) move(xOf(2), kLeft, y);
    EXPECT_FLOAT_EQ(view->getDragValue(), 0.99f);
    EXPECT_EQ(line.current()[2], 99.0f) << "the drag position stops at 0.99";
    move(xOf(2), kLeft, 0);
    EXPECT_EQ(line.current()[2], 19.0f);
    for (int y = 1; y <= 200; y += 10) move(xOf(2), kLeft, y);
    EXPECT_EQ(line.current()[2], 0.0f);
    up(xOf(2), 20);
}

// With maxValue 8, Command-left steps up and wraps 7 to 0, and Command-right steps down and wraps
// 0 to 7. The wheel does the same with no undo point, so only the two clicks count. A right drag
// writes the default of 2.
TEST_F(ListView, CommandClickAndWheelStepTheChoiceRightClickResets) {
    line.defaultValue = 2.0f;
    set({0, 7, 5, 0, 0, 0, 0, 0});
    EXPECT_EQ(down(xOf(1), kLeft | kCommand), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(line.current()[1], 0.0f);
    down(xOf(1), kRight | kCommand);
    EXPECT_EQ(line.current()[1], 7.0f);
    CPoint p(xOf(0), 20);
    view->onWheel(p, 0.0f, 0);
    EXPECT_EQ(line.current()[0], 7.0f);
    view->onWheel(p, 1.0f, 0);
    EXPECT_EQ(line.current()[0], 0.0f);
    EXPECT_EQ(undo.getNumEntries(), 2u);
    // a right drag resets the steps it passes
    down(xOf(2), kRight);
    move(xOf(1), kRight);
    up(xOf(1));
    EXPECT_EQ(values(), (std::vector<float>{0, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(view->popupShown);
}

// Shift paints the pressed step's 4 only into the steps the pointer lands on, and it makes no undo
// point.
TEST_F(ListView, ShiftDragPaintsOneStepsChoiceWithoutUndo) {
    set({4, 0, 0, 0, 0, 0, 0, 0});
    down(xOf(0), kLeft | kShift);
    move(xOf(2), kLeft | kShift);
    move(xOf(5), kLeft | kShift);
    up(xOf(5));
    EXPECT_EQ(values(), (std::vector<float>{4, 0, 4, 0, 0, 4, 0, 0}));
    EXPECT_EQ(undo.getNumEntries(), 0u);
}

// Choice 5 sits at column 1, row 1, so (15, 15) shows the selected picture. The hovered choice 2
// at (25, 5) shows the hover picture, and the other choices keep the plain grid.
TEST_F(ListView, GridShowsTheSelectedAndHoveredChoices) {
    view->popup->selectedBitmap = selected.get();
    view->popup->hoverBitmap = hover.get();
    line.current()[3] = 5.0f;
    down(xOf(3));
    ASSERT_TRUE(view->popupShown);
    const CRect at = view->popup->getViewSize();
    CPoint over(at.left + 25, at.top + 5); // choice 2
    frame->platformOnMouseMoved(over, 0);
    frame->idle();
    EXPECT_EQ(view->popup->hoverEntry, 2);
    frame->idle();
    EXPECT_EQ(frame->getPixel(at.left + 15, at.top + 15), kP0) << "choice 5 is selected";
    EXPECT_EQ(frame->getPixel(at.left + 25, at.top + 5), kP2);
    EXPECT_EQ(frame->getPixel(at.left + 5, at.top + 5), kF3);
}

// Once the view is gone, a press outside still reaches the modal grid, which closes and leaves the
// frame on its own.
TEST_F(ListView, AnOpenGridOutlivesItsView) {
    down(xOf(4));
    ASSERT_TRUE(view->popupShown);
    QxListLineViewMenu* popup = view->popup;
    frame->removeView(view); // destroys the view
    view = nullptr;
    CPoint far(5, 100);
    frame->onMouseDown(far, kLeft, 0); // closes the grid without its owner
    EXPECT_FALSE(frame->isChild(popup));
    popup->forget();
}

// Without a grid picture no press is taken. A view built with true and never given a picture
// refuses presses too.
TEST_F(ListView, WithoutAGridPicturePressesAreNotTaken) {
    view->popup->bitmap = nullptr;
    EXPECT_EQ(down(xOf(1)), VSTGUI::kMouseEventNotHandled);
    QxListLineView bare(CRect(10, 40, 170, 60), nullptr, 0, frame.get(), true);
    bare.line = &line;
    CPoint p(xOf(1), 50);
    EXPECT_EQ(bare.onMouseDown(p, kLeft, 0), VSTGUI::kMouseEventNotHandled);
}

} // namespace
