// The data matrix view: cell mapping, the four gesture sets, the wheel and the cell frames drawn.
#include "COffscreenContext.h"
#include "EditorsTestUtil.h"
#include "GuiControlsTestSupport.h"
#include "QxDataMatrixView.h"

#include <gtest/gtest.h>

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Button and modifier bits for onMouseDown and onMouseMoved, combined with |.
constexpr long kLeft = 2, kRight = 8, kShift = 16, kCommand = 32, kDouble = 1024;

// 16 steps of 10 pixels in a 160 × 20 view at (10, 10), one row unless a test says otherwise.
struct DataMatrixViewFixture : ::testing::Test {
    QxDataMatrixPolyFloat matrix;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 60);
    QxDataMatrixView* view = nullptr;

    void SetUp() override {
        // 16 steps, one row and a range of 2, so values are 0 and 1.
        ASSERT_TRUE(matrix.init(16, 1, 1, 2));
        view = new QxDataMatrixView(CRect(10, 10, 170, 30), nullptr, 0, frame.get());
        view->init(&matrix, nullptr);
        frame->addView(view);
    }
    // The view keeps the address of the same matrix, so it sees the new row count without init
    // being called again.
    void useRows(unsigned long rows, unsigned long range = 2) {
        ASSERT_TRUE(matrix.init(16, rows, 1, range));
    }
    // Centre x of a step: left edge 10, 10 pixels per step, 5 to the middle.
    static double xOf(unsigned long step) { return 10 + step * 10 + 5; }
    long down(unsigned long step, long buttons = kLeft, double y = 15) {
        CPoint p(xOf(step), y);
        return view->onMouseDown(p, buttons, 0);
    }
    void move(unsigned long step, long buttons = kLeft, double y = 15) {
        CPoint p(xOf(step), y);
        view->onMouseMoved(p, buttons, 0);
    }
    void up() {
        CPoint p(0, 0);
        view->onMouseUp(p, 0, 0);
    }
    int at(unsigned long step, unsigned long row = 0) {
        // Reads a cell's value through getValueAnimationState.
        return static_cast<int>(matrix.getValueAnimationState(step, row));
    }
};

} // namespace

TEST_F(DataMatrixViewFixture, CellsUnderThePointer) {
    // 169 falls in the last step 15; 170, the right edge, is held to 15 too, while 19 is still
    // step 0 and 20 step 1.
    EXPECT_EQ(view->pixToX(10 + 159), 15u);
    EXPECT_EQ(view->pixToX(10 + 160), 15u);
    EXPECT_EQ(view->pixToX(10 + 9), 0u);
    EXPECT_EQ(view->pixToX(10 + 10), 1u);
    CPoint edge(170, 30), outside(171, 20);
    // The bottom-right corner (170, 30) still counts as inside and toggles step 15; (171, 20) is
    // outside and not handled.
    EXPECT_EQ(view->onMouseDown(edge, kLeft, 0), VSTGUI::kMouseEventHandled);
    up();
    EXPECT_EQ(at(15), 1);
    EXPECT_EQ(view->onMouseDown(outside, kLeft, 0), VSTGUI::kMouseEventNotHandled);
}

TEST_F(DataMatrixViewFixture, StepModeTogglesAndPaints) {
    matrix.editMode = 2;
    EXPECT_EQ(down(0), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(at(0), 1);
    move(1);
    move(2);
    up();
    EXPECT_EQ(at(1), 1);
    EXPECT_EQ(at(2), 1);
    down(4, kRight); // 0 - 1 wraps to 1
    up();
    EXPECT_EQ(at(4), 1);

    useRows(4);
    matrix.editMode = 2;
    // Four rows split the 20-pixel height into 5 pixels each: y 22 is (22 - 10) / 5 = row 2 and y
    // 12 is row 0. Shift spreads the toggle to that row of every step.
    down(3, kLeft | kShift, 10 + 12); // row 2 of every step
    up();
    for (unsigned long s = 0; s < 16; ++s) EXPECT_EQ(at(s, 2), 1) << s;
    EXPECT_EQ(at(3, 1), 0);
    down(5, kLeft | kCommand, 10 + 2); // row 0 becomes 1; every row of step 5 follows
    up();
    for (unsigned long r = 0; r < 4; ++r) EXPECT_EQ(at(5, r), 1) << r;
    down(7, kLeft | kShift | kDouble, 10 + 2); // a double click spreads nothing
    up();
    EXPECT_EQ(at(7, 0), 1);
    EXPECT_EQ(at(8, 0), 0);
}

TEST_F(DataMatrixViewFixture, PaintSwapAndCarry) {
    matrix.editMode = 0;
    matrix.setValue(2, 0, 1);
    // Mode 0 paints the pressed step's value 1 onto every step the drag crosses.
    down(2);
    move(3);
    move(4);
    up();
    EXPECT_EQ(at(3), 1);
    EXPECT_EQ(at(4), 1);

    useRows(1, 4);
    for (unsigned long s = 0; s < 4; ++s) matrix.setValue(s, 0, static_cast<int>(s == 0 ? 3 : s - 1 + 0));
    // values 3, 0, 1, 2: the pressed 3 travels to step 3, the others move one step left
    matrix.editMode = 1;
    down(0);
    for (unsigned long s = 1; s <= 3; ++s) move(s);
    up();
    const int expected[4] = {0, 1, 2, 3};
    for (unsigned long s = 0; s < 4; ++s) EXPECT_EQ(at(s), expected[s]) << s;

    matrix.editMode = 3;
    // Mode 3 moves the new value along with the drag: step 5 goes back to 0 and step 6 holds 1.
    down(5); // 0 -> 1, then carried
    move(6);
    up();
    EXPECT_EQ(at(5), 0);
    EXPECT_EQ(at(6), 1);
}

TEST_F(DataMatrixViewFixture, ShiftRightClickStepsTheWholeLineAndWheel) {
    matrix.setValue(3, 0, 1);
    // Shift with a right click steps every cell down by one, wrapping in range 2: step 3's 1
    // becomes 0 and every 0 becomes 1. The call answers not handled.
    EXPECT_EQ(down(0, kRight | kShift), VSTGUI::kMouseEventNotHandled);
    for (unsigned long s = 0; s < 16; ++s) EXPECT_EQ(at(s), s == 3 ? 0 : 1) << s;

    CPoint p(xOf(3), 15);
    EXPECT_TRUE(view->onWheel(p, 1.f, 0));
    EXPECT_EQ(at(3), 1);
    EXPECT_TRUE(view->onWheel(p, 1.f, 0)); // range 2: 1 wraps to 0
    EXPECT_EQ(at(3), 0);
    EXPECT_TRUE(view->onWheel(p, -1.f, 0));
    EXPECT_EQ(at(3), 1);
    CPoint away(180, 15);
    // x 180 lies right of the view, so the wheel is not handled.
    EXPECT_FALSE(view->onWheel(away, 1.f, 0));
}

TEST_F(DataMatrixViewFixture, DrawsTheFrameOfEachValue) {
    // Two frames of 10 × 20: red for value 1, blue for value 2.
    useRows(1, 3);
    // Frames stack downwards in the bitmap, 20 pixels each: value 1 shows the red one and value 2
    // the blue one, and value 0 shows neither.
    VSTGUI::COffscreenContext strip(frame.get(), 10, 40, VSTGUI::kTransparentCColor);
    strip.setFillColor(VSTGUI::kRedCColor);
    strip.drawRect(CRect(0, 0, 10, 20), VSTGUI::kDrawFilled);
    strip.setFillColor(VSTGUI::kBlueCColor);
    strip.drawRect(CRect(0, 20, 10, 40), VSTGUI::kDrawFilled);
    VSTGUI::CBitmap bitmap;
    bitmap.setPlatformBitmap(&strip);
    view->init(&matrix, &bitmap);
    matrix.setValue(1, 0, 1);
    matrix.setValue(2, 0, 2);
    frame->idle();
    const VSTGUI::CColor empty = frame->getPixel(15, 20);
    EXPECT_NE(empty, VSTGUI::kRedCColor);
    // x 25 lies in step 1 and x 35 in step 2, both inside the view's height.
    EXPECT_EQ(frame->getPixel(25, 20), VSTGUI::kRedCColor);
    EXPECT_EQ(frame->getPixel(35, 20), VSTGUI::kBlueCColor);
    frame->removeView(view, true);
}
