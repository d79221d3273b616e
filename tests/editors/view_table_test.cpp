// The table view: gestures through the frame, menu commands, the idle cycle and what it paints.
#include "EditorsTestUtil.h"
#include "GuiControlsTestSupport.h"
#include "QxTableView.h"

#include <gtest/gtest.h>

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Button and modifier masks as these tests pass them; Command, Option and Shift pick the kind of
// drag.
constexpr long kLeft = 2, kRight = 8, kShift = 16, kCommand = 32, kOption = 64;

// An 8-step 0..1 table on a 160 × 100 view at (10, 10): graph 10..170 × 10..100, loop bar below.
struct TableViewFixture : ::testing::Test {
    // Supplies the system info the table is built with.
    qxtest::SysInfoFixture sys;
    // Eight steps; SetUp zeroes them so each test starts from a flat table.
    QxTable table{sys.info, 8};
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 130);
    QxTableView* view = nullptr;

    void SetUp() override {
        // Tag 7, which the right-click test later sees passed to the menu.
        view = new QxTableView(CRect(10, 10, 170, 110), nullptr, 7, frame.get());
        view->setTable(&table);
        frame->addView(view);
        for (unsigned long i = 0; i < 8; ++i) table.setValue(i, 0.f);
    }
    long down(double x, double y, long buttons = kLeft) { return guitest::pressAt(*frame, x, y, buttons); }
    void move(double x, double y, long buttons = kLeft) { guitest::moveAt(*frame, x, y, buttons); }
    void up(double x, double y) { guitest::releaseAt(*frame, x, y); }
    // 160 pixels over 8 steps gives 20 pixels per step, so step 2.5 lies at x 60.
    static double xOf(double step) { return 10 + step * 20; }
    // The graph runs 90 pixels from row 100 (value 0) up to row 10 (value 1); the loop bar lies
    // below row 100.
    static double yOf(double rel) { return 100 - rel * 90; }
    // Reads a step as a fraction of the table's range, the same scale yOf takes.
    float at(unsigned long i) { return table.getValueRelative(i); }
};

} // namespace

TEST_F(TableViewFixture, PressIsIgnoredOutsideOrWhenNotEditable) {
    CPoint outside(5, 50);
    EXPECT_EQ(view->onMouseDown(outside, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    table.setFlag(QxTable::kEditable, false);
    CPoint inside(60, 50);
    EXPECT_EQ(view->onMouseDown(inside, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    // Outside the view, and with kEditable cleared, presses and the wheel are refused, and step 2
    // keeps 0.
    EXPECT_FALSE(view->onWheel(inside, 1.f, 0));
    EXPECT_EQ(at(2), 0.f);
}

TEST_F(TableViewFixture, ClickSetsTheStepUnderThePointer) {
    // (60 - 10) / 20 = 2.5; its whole part picks step 2, and only that step changes.
    EXPECT_EQ(view->recttotablex(60), 2.5f);
    EXPECT_EQ(down(60, yOf(0.5)), VSTGUI::kMouseEventHandled);
    up(60, yOf(0.5));
    EXPECT_FLOAT_EQ(at(2), 0.5f);
    EXPECT_EQ(at(1), 0.f);
    EXPECT_EQ(at(3), 0.f);
    // Outside the graph the mapping clamps.
    EXPECT_EQ(view->recttotablex(0), 0.f);
    // Clamps to the last step index, 7, not to the step count 8.
    EXPECT_EQ(view->recttotablex(500), 7.f);
    EXPECT_EQ(view->recttotabley(0), 1.f);
    EXPECT_EQ(view->recttotabley(120), 0.f);
    // Vertical zoom magnifies around the scroll position.
    view->zoomY = 1.f;
    // With zoomY 1 the bottom row reads 5/6 rather than 0; a scrollY of 1 brings it back to 0.
    EXPECT_FLOAT_EQ(view->recttotabley(100), 5.f / 6.f);
    view->scrollY = 1.f;
    EXPECT_FLOAT_EQ(view->recttotabley(100), 0.f);
}

// In toggle mode a press needs no moves or release; a nonzero value, 1 or 0.3, goes to 0 and 0
// goes to 1.
TEST_F(TableViewFixture, ToggleModeSwitchesBetweenZeroAndOne) {
    table.setFlag(QxTable::kToggleSteps, true);
    EXPECT_EQ(down(xOf(3.5), 50), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(at(3), 1.f);
    down(xOf(3.5), 50);
    EXPECT_EQ(at(3), 0.f);
    table.setValue(5ul, 0.3f);
    down(xOf(5.5), 50);
    EXPECT_EQ(at(5), 0.f);
}

TEST_F(TableViewFixture, DrawAndLineDrags) {
    // Every step passed takes the value under the pointer, the pressed step included.
    down(xOf(2.5), yOf(0.5));
    EXPECT_FLOAT_EQ(at(2), 0.5f);
    // The move from 2.5 passes step 2 again, so it ends at 0.8 too; steps below 2 and step 7 stay
    // 0.
    move(xOf(4.5), yOf(0.8));
    move(xOf(6.5), yOf(0.8));
    up(xOf(6.5), yOf(0.8));
    for (unsigned long i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(at(i), i < 2 || i > 6 ? 0.f : 0.8f) << i;

    for (unsigned long i = 0; i < 8; ++i) table.setValue(i, 0.f);
    // Command draws a straight line from the press, 0.2 at step 2 to 1.0 at step 6, 0.2 per step;
    // the middle move at 0.5 does not bend it, so step 4 gets 0.6.
    down(xOf(2.5), yOf(0.2), kLeft | kCommand);
    move(xOf(4.5), yOf(0.5), kLeft | kCommand);
    move(xOf(6.5), yOf(1.0), kLeft | kCommand);
    up(xOf(6.5), yOf(1.0));
    const float expected[8] = {0, 0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0};
    for (unsigned long i = 0; i < 8; ++i) EXPECT_NEAR(at(i), expected[i], 1e-5f) << i;
}

// Option shifts every step by the pointer's vertical travel, applied to the values taken at the
// press.
TEST_F(TableViewFixture, OptionDragShiftsTheRowFromItsSnapshot) {
    const float start[8] = {0, 0.1f, 0.2f, 0.5f, 0.85f, 0.95f, 1.f, 0.4f};
    for (unsigned long i = 0; i < 8; ++i) table.setValue(i, start[i]);
    down(xOf(3.5), 50, kLeft | kOption);
    EXPECT_FLOAT_EQ(at(3), 0.5f); // Option does not set the step under the press
    move(xOf(3.5), 25, kLeft | kOption);
    move(xOf(3.5), 0, kLeft | kOption); // 50 pixels up in all
    // 50 pixels give +0.1, that is 0.002 per pixel, clipped at 1, so 0.95 shows 1.
    for (unsigned long i = 0; i < 8; ++i) EXPECT_NEAR(at(i), std::min(start[i] + 0.1f, 1.f), 1e-5f) << i;
    // Back at the press height every step returns to its start value, even those clipped to 1 a
    // move ago, since the shift is applied to the snapshot.
    move(xOf(3.5), 50, kLeft | kOption);
    up(xOf(3.5), 50);
    for (unsigned long i = 0; i < 8; ++i) EXPECT_NEAR(at(i), start[i], 1e-5f) << i;
}

// Shift sets the step under the press, then vertical moves fine-tune that same step while sideways
// travel is ignored.
TEST_F(TableViewFixture, ShiftDragFineTunesTheAnchorStep) {
    table.setValue(4ul, 0.5f);
    down(xOf(4.0), yOf(0.9), kLeft | kShift);
    EXPECT_FLOAT_EQ(at(4), 0.9f);
    move(xOf(6.5), yOf(0.9) + 10, kLeft | kShift);
    // 10 pixels down at 0.002 per pixel takes 0.9 to 0.88; step 6 under the pointer stays 0.
    EXPECT_NEAR(at(4), 0.88f, 1e-5f);
    EXPECT_EQ(at(6), 0.f);
}

// Row 105 is the loop bar: a press near the loop start drags the start, near the end drags the
// end, in between drags the whole loop, and at step 7 past the end drags nothing yet is still
// handled.
TEST_F(TableViewFixture, LoopBarDragsStartWholeLoopOrEnd) {
    table.setFlag(QxTable::kEditable, true);
    struct Case {
        double step;
        bool start, whole, end;
    };
    const Case cases[] = {{2.4, true, false, false},
                          {4.0, false, true, false},
                          {5.6, false, false, true},
                          {7.0, false, false, false}};
    for (const Case& c : cases) {
        // Reset each round, since a press may already move the loop.
        table.loopStart = 2.f, table.loopEnd = 6.f;
        EXPECT_EQ(down(xOf(c.step), 105), VSTGUI::kMouseEventHandled);
        EXPECT_EQ(view->dragLoopStart, c.start) << c.step;
        EXPECT_EQ(view->dragLoop, c.whole) << c.step;
        EXPECT_EQ(view->dragLoopEnd, c.end) << c.step;
        up(xOf(c.step), 105);
    }
    EXPECT_EQ(at(7), 0.f); // the loop bar never edits steps

    table.loopStart = 2.f, table.loopEnd = 6.f;
    // A whole-loop drag one step right moves both ends by one.
    down(xOf(4.0), 105);
    move(xOf(5.0), 105);
    EXPECT_EQ(table.loopStart, 3.f);
    EXPECT_EQ(table.loopEnd, 7.f);
    // The whole loop stops at either end of the table and keeps its length.
    move(xOf(9.0), 105);
    EXPECT_EQ(table.loopStart, 4.f);
    EXPECT_EQ(table.loopEnd, 8.f);
    move(xOf(-3.0), 105);
    up(0, 105);
    EXPECT_EQ(table.loopStart, 0.f);
    EXPECT_EQ(table.loopEnd, 4.f);

    // Dragging the start past the end keeps the shortest loop.
    table.loopStart = 2.f, table.loopEnd = 6.f;
    // 2.1 grabs the start; dragging to 7.5 passes the end at 6, and the loop ends as 7..8, one
    // step long.
    down(xOf(2.1), 105);
    move(xOf(7.5), 105);
    up(xOf(7.5), 105);
    EXPECT_EQ(table.loopStart, 7.f);
    EXPECT_EQ(table.loopEnd, 8.f);
}

TEST_F(TableViewFixture, WheelStepsRelativeOrWhole) {
    CPoint p(xOf(1.5), 50);
    // One wheel notch adds 0.0175 of the range; Shift adds a quarter of that, 0.004375.
    EXPECT_TRUE(frame->onWheel(p, 1.f, 0));
    EXPECT_FLOAT_EQ(at(1), 0.0175f);
    frame->onWheel(p, 1.f, kShift);
    EXPECT_FLOAT_EQ(at(1), 0.0175f + 0.004375f);

    table.maxValue = 4.f;
    // In integer mode over 0..4 the wheel moves by whole values: 2.5 rises to 3, two more notches
    // stop at the maximum 4, and one notch down gives 3.
    table.setFlag(QxTable::kIntegerMode, true);
    table.setValue(1ul, 2.5f);
    frame->onWheel(p, 1.f, 0);
    EXPECT_EQ(table.getValue(1ul), 3.f);
    frame->onWheel(p, 1.f, 0);
    frame->onWheel(p, 1.f, 0);
    EXPECT_EQ(table.getValue(1ul), 4.f);
    frame->onWheel(p, -1.f, 0);
    EXPECT_EQ(table.getValue(1ul), 3.f);
}

TEST_F(TableViewFixture, MenuCommandsNeedValueOne) {
    table.defaultValue = 0.25f;
    table.setValue(0ul, 0.9f);
    QxControl command(CRect(0, 0, 1, 1), nullptr, QxTableView::kCmdDefaultize, nullptr);
    // A command control at 0.5 is ignored; at 1 step 0 takes the table's defaultValue.
    command.setValue(0.5f);
    view->valueChanged(&command);
    EXPECT_FLOAT_EQ(at(0), 0.9f);
    command.setValue(1.f);
    view->valueChanged(&command);
    EXPECT_FLOAT_EQ(at(0), 0.25f);
}

TEST_F(TableViewFixture, RightClickOpensTheMenuAtTheStep) {
    // Records the ids and modal mode it is given instead of opening anything.
    struct Menu : QxControl {
        using QxControl::QxControl;
        void setAdditionalID(long id) override { ids[0] = id; }
        void setAdditionalIDOffset(long offset) override { ids[1] = offset; }
        void showModal(QxModalMode mode, CPoint*, long, CRect*, bool) override { shownMode = mode; }
        long ids[2] = {-1, -1};
        int shownMode = -1;
    };
    auto* menu = new Menu(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    frame->addView(menu);
    view->addMenu(menu);
    // A right press opens the menu and wants no move or release; the menu gets the view's tag 7
    // and step 5 as offset, and step 5 is not edited.
    EXPECT_EQ(down(xOf(5.5), 50, kRight), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu->ids[0], 7);
    EXPECT_EQ(menu->ids[1], 5);
    EXPECT_EQ(menu->shownMode, kQxModalCloseOutside);
    EXPECT_EQ(at(5), 0.f);
}

TEST_F(TableViewFixture, UpdateFollowsTheTable) {
    // The header strip appears after the re-layout request of the table.
    table.setFlag(QxTable::kHeader, true);
    view->update(nullptr);
    // The 8-pixel header strip moves the graph top from 10 to 18.
    EXPECT_EQ(view->getGraphRect().top, 18);
    table.setFlag(QxTable::kHeader, false);
    view->update(nullptr);
    // Clearing kHeader keeps the strip until kRelayout is set; after that the top returns to 10.
    EXPECT_EQ(view->getGraphRect().top, 18);
    table.setFlag(QxTable::kRelayout, true);
    view->update(nullptr);
    EXPECT_EQ(view->getGraphRect().top, 10);

    view->setDirty(false);
    table.readPos = 3.f;
    // A new read position dirties the view while kFollowRead is still set.
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());

    table.setFlag(QxTable::kFollowRead, false);
    table.setFlag(QxTable::kWatchValues, true);
    // setTable again picks up the new flags; the first update then takes in the values, so the
    // next one without a change leaves the view clean.
    view->setTable(&table);
    view->update(nullptr);
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    // Writing straight into the value array is still noticed with kWatchValues.
    table.getValues()[4] = 0.7f;
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());
}

// --- drawing ---

TEST_F(TableViewFixture, BusyTableStaysUndrawnAndDirty) {
    // Interpolation off, so step 0 is drawn as a plain bar in barColor.
    table.setFlag(QxTable::kInterpolate, false);
    table.setValue(0ul, 1.f);
    // While kBusy is set the idle cycle skips drawing and the view stays dirty; once cleared the
    // view draws, ends clean, and has released kViewLock.
    table.setFlag(QxTable::kBusy, true);
    frame->idle();
    EXPECT_NE(frame->getPixel(15, 50), view->barColor);
    EXPECT_TRUE(view->isDirty());
    table.setFlag(QxTable::kBusy, false);
    view->invalid();
    frame->idle();
    EXPECT_FALSE(view->isDirty());
    EXPECT_FALSE(table.hasFlag(QxTable::kViewLock));
}

TEST_F(TableViewFixture, BarsRepeatEveryTenPixels) {
    // 16 steps over 160 pixels give 10 pixels each; odd steps hold 1 and even steps 0.
    table.setSize(16, kQxTableCopyFresh);
    table.setFlag(QxTable::kInterpolate, false);
    table.setFlag(QxTable::kFollowRead, false);
    view->barColor = VSTGUI::CColor{200, 0, 0, 255};
    view->backgroundColor = VSTGUI::CColor{0, 0, 200, 255};
    view->lineColor = VSTGUI::CColor{0, 200, 0, 255};
    for (unsigned long i = 0; i < 16; ++i) table.setValue(i, i % 2 ? 1.f : 0.f);
    for (bool grid : {false, true}) {
        table.setFlag(QxTable::kBeatGrid, grid);
        table.setFlag(QxTable::kBarSeparators, false);
        view->invalid();
        frame->idle();
        // The beat grid takes one pixel off each bar: 9 wide without it, 8 with it.
        const long b = grid ? 8 : 9;
        // Bar 1 (full) spans b + 1 pixels from left + 1 + (b + gap); bar 0 holds 0 and is not drawn.
        const long x1 = 10 + 1 + 10;
        EXPECT_EQ(frame->getPixel(x1 + 1, 60), view->barColor) << grid;
        EXPECT_EQ(frame->getPixel(x1 + b - 1, 60), view->barColor) << grid;
        // x1 + 20 lands in step 3, the next full bar; x1 + 13 below lies in step 2, which is
        // empty.
        EXPECT_EQ(frame->getPixel(x1 + 20 + 1, 60), view->barColor) << grid;
        EXPECT_EQ(frame->getPixel(15, 60), view->backgroundColor) << grid;
        EXPECT_EQ(frame->getPixel(x1 + 10 + 3, 60), view->backgroundColor) << grid;
    }
}

TEST_F(TableViewFixture, PixelGraphRampsOverTheGlideColumns) {
    // kGraphBuffer keeps one value per pixel column; setTable again so the view sets up that
    // buffer.
    table.setFlag(QxTable::kGraphBuffer, true);
    table.setFlag(QxTable::kLoopBar, false);
    view->setTable(&table);
    float glide = 0.5f;
    // Glide 0.5 ramps over half a step, 10 of its 20 columns.
    view->glideAmount = &glide;
    for (unsigned long i = 0; i < 8; ++i) table.setValue(i, i % 2 ? 1.f : 0.f);
    frame->idle();
    const float* cols = view->getBufferDraw().getBuffer();
    ASSERT_NE(cols, nullptr);
    // Step 1 (value 1) ramps from step 0's 0 over columns 20..29, then holds.
    EXPECT_FLOAT_EQ(cols[20], 0.f);
    // Five of the ten ramp columns gives 0.5, rising 0.1 per column.
    EXPECT_FLOAT_EQ(cols[25], 0.5f);
    EXPECT_FLOAT_EQ(cols[29], 0.9f);
    EXPECT_FLOAT_EQ(cols[30], 1.f);
    EXPECT_FLOAT_EQ(cols[39], 1.f);
    EXPECT_FLOAT_EQ(cols[40], 1.f);
    // Step 2 (value 0) ramps down from 1 the same way, halfway at column 45.
    EXPECT_FLOAT_EQ(cols[45], 0.5f);

    // A new glide amount rebuilds at the next idle tick.
    glide = 0.f;
    frame->idle();
    // The pointer read before stays valid: the rebuild writes into the same buffer, and with no
    // glide column 25 jumps straight to 1.
    EXPECT_FLOAT_EQ(cols[25], 1.f);
    // Top of a full step and bottom of an empty step differ on screen.
    EXPECT_NE(frame->getPixel(10 + 25, 15), frame->getPixel(10 + 5, 15));
}

TEST_F(TableViewFixture, BeatGridPicksTheFirstDivisionOfSixteenPixels) {
    // 256 pixels for 16 steps gives 16 per step and 64 per beat over 4 beats.
    auto wideFrame = guitest::makeFrame(300, 50);
    auto* wide = new QxTableView(CRect(0, 0, 256, 40), nullptr, 0, wideFrame.get());
    QxTable beats(sys.info, 16);
    beats.setFlag(QxTable::kLoopBar, false);
    beats.setFlag(QxTable::kBarSeparators, false);
    beats.setFlag(QxTable::kInterpolate, false);
    beats.setFlag(QxTable::kBeatGrid, true);
    beats.lengthBeats = 4.f;
    for (unsigned long i = 0; i < 16; ++i) beats.setValue(i, 0.f);
    wide->setTable(&beats);
    wide->lineColor = VSTGUI::CColor{0, 200, 0, 255};
    wide->backgroundColor = VSTGUI::CColor{0, 0, 200, 255};
    wideFrame->addView(wide);
    wideFrame->idle();
    int lines = 0;
    for (long x = 1; x < 256; ++x)
        if (wideFrame->getPixel(x, 20) == wide->lineColor) ++lines;
    // Lines land every 16 pixels, one per inner step boundary, none at x 0; x 24 falls between
    // lines.
    EXPECT_EQ(lines, 15); // at 16, 32, .., 240
    EXPECT_EQ(wideFrame->getPixel(16, 20), wide->lineColor);
    EXPECT_EQ(wideFrame->getPixel(24, 20), wide->backgroundColor);
}

TEST(TableViewMisc, HeaderLabelsByBeatWidth) {
    qxtest::SysInfoFixture sys;
    QxTable table(sys.info, 16);
    table.setFlag(QxTable::kHeader, true);
    table.lengthBeats = 8.f;
    struct Case {
        double width;
        std::vector<std::string> texts;
        std::vector<bool> dark;
    };
    // At 320 pixels eight labels carry beat-level text, at 200 the same count shows shorter text,
    // and at 120 only two remain; in each case the first and fifth labels are the light ones.
    const Case cases[] = {
        {320, {"1", "1.2", "1.3", "1.4", "2", "2.2", "2.3", "2.4"}, {0, 1, 1, 1, 0, 1, 1, 1}},
        {200, {"1", "2", "3", "4", "2", "2", "3", "4"}, {0, 1, 1, 1, 0, 1, 1, 1}},
        {120, {"1", "2"}, {0, 0}},
    };
    for (const Case& c : cases) {
        QxTableView view(CRect(0, 0, c.width, 50), nullptr, 0, nullptr);
        view.setTable(&table);
        const auto labels = view.headerLabels();
        ASSERT_EQ(labels.size(), c.texts.size()) << c.width;
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].text, c.texts[i]) << c.width << " " << i;
            EXPECT_EQ(labels[i].dark, c.dark[i]) << c.width << " " << i;
        }
        // The first label starts at the strip's left edge, widened by the cut; none passes the right.
        EXPECT_EQ(labels.front().rect, CRect(0, 0, 19, 8));
        EXPECT_LE(labels.back().rect.right, c.width);
    }
}

TEST(TableViewMisc, OptimalWidthAndClip) {
    qxtest::SysInfoFixture sys;
    QxTable table(sys.info, 16);
    QxTableView view(CRect(0, 0, 160, 50), nullptr, 0, nullptr);
    view.setTable(&table);
    // c = 160 - 48 + 1 = 113; 3 × (113 + 15 - 1) + 2
    EXPECT_EQ(view.getOptimalWidth(), 3u * (113 + 15 - (113 % 16)) + 2);
    // clip01 bounds to 0..1 and passes values inside unchanged.
    EXPECT_EQ(clip01(-0.5f), 0.f);
    EXPECT_EQ(clip01(1.5f), 1.f);
    EXPECT_EQ(clip01(0.25f), 0.25f);
}
