// The loop-range bar on a plug-in object's engine: which part a press takes, the range rules of
// edges and range moves, its undo command, and the playing step.
#include "EditorTestSupport.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2NumSteps.h"
#include "T2ValueCommands.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

using editortest::Recorder;
using VSTGUI::CPoint;

namespace {

// Left edge of the bar in the frame; both the view's rectangle and x() start from it.
constexpr long kLeft = 20;

struct StepsTest : SharedPluginFixture {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(1800, 100);
    Recorder listener;
    T2NumSteps* steps = nullptr;
    T2Engine& engine = client->engine;
    int pattern = 0;
    void SetUp() override {
        pattern = engine.currentPattern.load();
        // The bar is 1690 by 36 pixels at (20, 40); x() gives 52 pixels to a step, so steps 0 to
        // 32 span columns 20 to 1684.
        steps =
            new T2NumSteps(VSTGUI::CRect(kLeft, 40, kLeft + 1690, 76), &listener, 1004, frame.get(), &engine);
        steps->guiHelper = &client->getClientEditor()->guiHelper;
        frame->addView(steps);
        steps->update(nullptr);
        // Each test starts from the range 4 to 12 of the pattern read above.
        setRange(4, 12);
    }
    void TearDown() override {
        // Restores the full range 0 to 32 on the engine, which outlives this fixture's frame.
        setRange(0, 32);
        frame.reset();
    }
    void setRange(int s, int e) {
        engine.loopStart[pattern] = s;
        engine.loopEnd[pattern] = e;
    }
    int start() const { return engine.loopStart[pattern]; }
    int end() const { return engine.loopEnd[pattern]; }
    // Pixel column of a fractional step: x(4.5) = 20 + long(234) = 254, just inside step 4.
    long x(double step) const { return kLeft + long(step * 52); }
    // One press, a single move and a release, all on row 50 inside the bar's rows 40 to 76; the
    // release passes no buttons.
    void drag(long from, long to, long buttons = VSTGUI::kLButton) {
        CPoint a(from, 50), b(to, 50);
        steps->onMouseDown(a, buttons, 0);
        steps->onMouseMoved(b, buttons, 0);
        steps->onMouseUp(b, 0, 0);
    }
};

} // namespace

TEST_F(StepsTest, EdgesKeepTwoStepsAndRangeMovesKeepTheirLength) {
    // dragKind as the cases show it: 0 is the start edge, 1 the whole range, 2 the end edge. An
    // edge stops two steps short of the other edge, so the start dragged onto step 30 stops at 10.
    // A range move from 8 to 31 would shift 4..12 by 23 steps; it is held at 24..32 and keeps its
    // length of 8.
    struct Case {
        int s, e;
        double from, to;
        int kind, wantStart, wantEnd;
    } cases[] = {
        {4, 12, 4.5, 30.5, 0, 10, 12},  // start edge onto the end: two steps left
        {4, 12, 4.5, -3, 0, 0, 12},     // and beyond the left end
        {4, 12, 11.5, 2.5, 2, 4, 6},    // end edge onto the start
        {4, 12, 11.5, 40, 2, 4, 32},    // end edge past the last step
        {4, 12, 8, 31, 1, 24, 32},      // whole range past step 32
        {4, 12, 8, 6, 1, 2, 10},        // whole range to the left
        {4, 12, 8, 1, 1, 0, 8},         // and past step 0
        {10, 12, 10.7, 11.3, 1, 11, 13} // a 2-step range still has a middle of 36 pixels
    };
    for (const Case& c : cases) {
        // Each case sets its own range, because the previous drag changed it.
        setRange(c.s, c.e);
        drag(x(c.from), x(c.to));
        EXPECT_EQ(steps->dragKind, c.kind) << c.from;
        EXPECT_EQ(start(), c.wantStart) << c.from << " -> " << c.to;
        EXPECT_EQ(end(), c.wantEnd) << c.from << " -> " << c.to;
    }
}

// A 2-step range is 104 pixels wide: offsets 0 to 33 take the start edge, 34 to 69 the 36-pixel
// middle, and 70 onwards the end edge.
TEST_F(StepsTest, TwoStepRangeHasEdgeZonesOf34Pixels) {
    setRange(10, 12);
    const struct {
        long dx;
        int kind;
    } cases[] = {{33, 0}, {34, 1}, {69, 1}, {70, 2}};
    for (auto c : cases) {
        CPoint p(x(10) + c.dx, 50);
        steps->onMouseDown(p, VSTGUI::kLButton, 0);
        EXPECT_EQ(steps->dragKind, c.kind) << c.dx;
        steps->onMouseUp(p, 0, 0);
    }
}

TEST_F(StepsTest, EachDragIsOneUndoCommandAndAStillDragLeavesNone) {
    UndoManager& undo = client->undoManager;
    const uint32_t before = undo.position;
    // Press and release on one spot change no step, so the undo position stays put.
    drag(x(8), x(8)); // grabbed and let go in place
    EXPECT_EQ(undo.position, before);
    // Moving the start edge three steps, from 4.5 to 7.5, gives one command named LoopSetting.
    drag(x(4.5), x(7.5));
    EXPECT_EQ(start(), 7);
    ASSERT_EQ(undo.position, before + 1);
    EXPECT_STREQ(undo.top()->getName(), "LoopSetting");
    // Undo and redo take the client and switch between the ranges 4..12 and 7..12.
    EXPECT_TRUE(undo.undo(client));
    EXPECT_EQ(start(), 4);
    EXPECT_EQ(end(), 12);
    EXPECT_TRUE(undo.redo(client));
    EXPECT_EQ(start(), 7);
}

TEST_F(StepsTest, AltMoveReportsZeroThenOneAndCursorFollowsThePart) {
    CPoint mid(x(8), 50);
    // With Alt the listener receives 0 and then 1 over the press and the release. The cursor is a
    // hand while the whole range is held and goes back to default on release.
    steps->onMouseDown(mid, VSTGUI::kLButton | VSTGUI::kAlt, 0);
    EXPECT_EQ(frame->getCursor(), VSTGUI::kCursorHand);
    steps->onMouseUp(mid, 0, 0);
    EXPECT_EQ(frame->getCursor(), VSTGUI::kCursorDefault);
    EXPECT_EQ(listener.values, (std::vector<float>{0.0f, 1.0f}));
    CPoint edge(x(4.2), 50);
    steps->onMouseDown(edge, VSTGUI::kLButton, 0);
    EXPECT_EQ(frame->getCursor(), VSTGUI::kCursorHSize);
    steps->onMouseUp(edge, 0, 0);
    // Column 5 lies left of the bar's rectangle, so the press is not handled.
    CPoint left(kLeft - 15, 50);
    EXPECT_EQ(steps->onMouseDown(left, VSTGUI::kLButton, 0), VSTGUI::kMouseEventNotHandled);
}

TEST_F(StepsTest, FollowsThePlayingStepAndLightsAfterTheHoverDelay) {
    // update copies the engine's playing step into playStep and marks the view for redraw.
    engine.currentStep = 3;
    steps->update(nullptr);
    EXPECT_EQ(steps->playStep, 3);
    EXPECT_TRUE(steps->isDirty());
    // The hover lights the bar only after more than 200 and at most 300 ms of fake clock. Leaving
    // the bar clears it at once.
    engine.currentStep = -1;
    CPoint p(x(8), 50);
    steps->onMouseEntered(p, 0);
    guitest::fakeClock() += 200;
    frame->idle();
    EXPECT_FALSE(steps->lit);
    guitest::fakeClock() += 100;
    frame->idle();
    EXPECT_TRUE(steps->lit);
    steps->onMouseExited(p, 0);
    EXPECT_FALSE(steps->lit);
}

TEST_F(StepsTest, DrawsThePlayingCellAndTheRangeBarWithItsLitPieces) {
    // Four 52 by 24 cells in red, green, blue and white; step 2 should draw the third, blue.
    editortest::Cells cells(
        {VSTGUI::kRedCColor, VSTGUI::kGreenCColor, VSTGUI::kBlueCColor, VSTGUI::kWhiteCColor}, 52, 24);
    // 10 by 36 pieces for the bar's left end, middle and right end. Only the left end has a
    // distinct lit picture; the lit right end reuses the plain one.
    editortest::Solid left(VSTGUI::kYellowCColor, 10, 36), middle(VSTGUI::kCyanCColor, 10, 36),
        right(VSTGUI::kMagentaCColor, 10, 36), litLeft(VSTGUI::kWhiteCColor, 10, 36);
    steps->stepBitmap = &cells.bitmap;
    steps->barLeft = &left.bitmap;
    steps->barMiddle = &middle.bitmap;
    steps->barRight = &right.bitmap;
    steps->barLeftLit = &litLeft.bitmap;
    steps->barRightLit = &right.bitmap;
    engine.currentStep = 2;
    frame->idle();
    // Column x(2)+26 is the middle of step 2's 52 pixels.
    EXPECT_EQ(frame->getPixel(x(2) + 26, 40 + 20), VSTGUI::kBlueCColor) << "cell 2 of the strip";
    EXPECT_EQ(frame->getPixel(x(2) + 26, 40 + 5), VSTGUI::kBlackCColor) << "the cell starts 10 rows down";
    // The left piece sits at the range start and the right piece ends at x(12); nothing is drawn
    // past it.
    EXPECT_EQ(frame->getPixel(x(4) + 2, 50), VSTGUI::kYellowCColor);
    EXPECT_EQ(frame->getPixel(x(8), 50), VSTGUI::kCyanCColor);
    EXPECT_EQ(frame->getPixel(x(12) - 2, 50), VSTGUI::kMagentaCColor);
    EXPECT_EQ(frame->getPixel(x(12) + 2, 50), VSTGUI::kBlackCColor);
    // Setting lit by hand needs setDirty so the next idle redraws; the left end then shows its lit
    // picture.
    steps->lit = true;
    steps->setDirty(true);
    frame->idle();
    EXPECT_EQ(frame->getPixel(x(4) + 2, 50), VSTGUI::kWhiteCColor);
    // Leaves the engine with no playing step for the tests that follow.
    engine.currentStep = -1;
}
