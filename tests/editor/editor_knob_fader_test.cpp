// The product knob (stepped display and wheel, slower and rastered drags, resets, touches, ring,
// hover and dot images) and the header fader (drag and wheel laws, label or percent).
#include "EditorTestSupport.h"
#include "T2Knob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;
using namespace VSTGUI;

namespace {

// One colour per sub-image of the knob strip, so a sampled pixel names the sub-image drawn.
const std::vector<CColor> kFour = {kRedCColor, kGreenCColor, kBlueCColor, kYellowCColor};

// Every test gets a 60 x 60 knob at (10, 10) with a strip of four 60 x 60 sub-images, reporting
// its touch through `touch`.
struct KnobTest : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 150);
    Recorder listener;
    Cells strip{kFour, 60, 60};
    T2Knob* knob = nullptr;
    float touch = 0;
    void SetUp() override {
        knob = new T2Knob(CRect(10, 10, 70, 70), &listener, 5, frame.get(), &strip.bitmap, 60, 4, 0.5f);
        // The knob writes 1 into `touch` while touched and 0 when the touch ends, as the hover
        // test reads it.
        knob->touchFlag = &touch;
        knob->editFlag = false;
        frame->addView(knob);
    }
    void TearDown() override { frame.reset(); }
    // Helpers around the mouse calls, using the left button unless told otherwise.
    CMouseEventResult press(CPoint p, long buttons = kLButton) { return knob->onMouseDown(p, buttons, 0); }
    void move(CPoint p, long buttons = kLButton) { knob->onMouseMoved(p, buttons, 0); }
    CMouseEventResult release(CPoint p) { return knob->onMouseUp(p, 0, 0); }
    // (30, 50) lies inside the knob, so its colour names the sub-image drawn.
    CColor shown() { return guitest::pixelAfterIdle(*frame, 30, 50); }
};

} // namespace

TEST_F(KnobTest, SteppedKnobShowsItsStepAndTheWheelWalksDownOneStepAtATime) {
    // With four display steps, 0.9 falls in the last step and draws the fourth sub-image (yellow).
    knob->displaySteps = 4;
    knob->setValue(0.9f);
    EXPECT_TRUE(near(shown(), kYellowCColor)) << "0.9 of four steps is the last one";
    // Each downward wheel unit lands on the value of the next step below; at the bottom, 0.0 stays
    // 0.0.
    const float expected[] = {0.625f, 0.375f, 0.0f, 0.0f};
    for (float e : expected) {
        knob->onWheel(CPoint(30, 30), -1.0f, 0);
        EXPECT_FLOAT_EQ(knob->getValue(), e);
    }
    // quantise(0.3, 4) gives 0.375, the same value the wheel lands on one step down, and 0.05
    // falls to 0.
    EXPECT_FLOAT_EQ(T2Knob::quantise(0.3f, 4), 0.375f);
    EXPECT_FLOAT_EQ(T2Knob::quantise(0.05f, 4), 0.0f);
    // the plug-in's raster switch off: the stepped knob wheels continuously
    int32_t off = 0;
    // `rasterWheel` points at an int; 0 turns wheel stepping off even for a stepped knob.
    knob->rasterWheel = &off;
    knob->setValue(0.5f);
    knob->onWheel(CPoint(30, 30), 1.0f, 0);
    // A continuous wheel step is 0.0175 per unit, and 0.0055 with Shift held.
    EXPECT_NEAR(knob->getValue(), 0.5f + 0.0175f, 1e-6);
    knob->onWheel(CPoint(30, 30), 1.0f, kShift);
    EXPECT_NEAR(knob->getValue(), 0.5f + 0.0175f + 0.0055f, 1e-6);
}

// A wheel step used to open an edit and never end it, so a host saw its parameter touched for
// good; each step is now a whole edit, and the listener still merges the run by `wheeling`.
TEST_F(KnobTest, WheelStepsAreWholeEditsThatTheListenerMerges) {
    // Records `wheeling` at every value report, so the test can see the flag raised during each
    // report and lowered afterwards.
    struct Watch : Recorder {
        T2Knob* knob = nullptr;
        std::vector<bool> wheelingSeen;
        void valueChanged(CControl* c) override {
            wheelingSeen.push_back(knob->wheeling);
            Recorder::valueChanged(c);
        }
    } watch;
    watch.knob = knob;
    knob->setListener(&watch);
    // The touch is held after a wheel step, so `touch` is still 1 once both steps are over.
    knob->touchHoldMs = 500;
    knob->onWheel(CPoint(30, 30), 1.0f, 0);
    knob->onWheel(CPoint(30, 30), 1.0f, 0);
    // Each wheel step brackets its value report with its own begin and end.
    EXPECT_EQ(watch.log, (std::vector<std::string>{"begin", "value", "end", "begin", "value", "end"}));
    EXPECT_EQ(watch.wheelingSeen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(knob->wheeling);
    EXPECT_EQ(touch, 1.0f) << "a wheel touch holds the value display";
}

TEST_F(KnobTest, RelativeDragIsSlowerThanTheToolkitKnobAndShiftIsFine) {
    knob->setValue(0.5f);
    press(CPoint(30, 30));
    listener.values.clear(); // the press reports the touch
    move(CPoint(30, 20));
    // A drag moves 0.007 per pixel times 0.5: 10 pixels up gives 0.5 + 0.035 = 0.535.
    EXPECT_NEAR(knob->getValue(), 0.5f + 10 * 0.007f * 0.5f, 1e-6);
    move(CPoint(30, 20)); // no step, no report
    // With Shift held the rate is 0.0005 x 0.5 per pixel: 20 pixels up adds 0.005, giving 0.54.
    move(CPoint(30, 0), kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.535f + 20 * 0.0005f * 0.5f, 1e-6);
    // Only the two moves that changed the value were reported; the repeated point added nothing.
    EXPECT_EQ(listener.values.size(), 2u);
    // the whole range in about 286 pixels at sensitivity 0.5
    move(CPoint(30, -300));
    // 300 more pixels up is beyond the remaining range, so the value clamps at 1.
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
    // The whole drag is one edit: a single begin at the press and a single end at the release.
    EXPECT_EQ(release(CPoint(30, 30)), kMouseEventHandled);
    EXPECT_EQ(listener.count("begin"), 1);
    EXPECT_EQ(listener.count("end"), 1);
}

TEST_F(KnobTest, RasteredDragReportsMultiplesWhileTheKnobKeepsTheExactValue) {
    // With a raster of 63, reports are snapped to multiples of 1/63, while the knob keeps the
    // exact sum.
    knob->dragRaster = 63;
    knob->setValue(0.0f);
    press(CPoint(30, 30));
    listener.values.clear();
    // Ten one-pixel moves, each adding 0.0035, give ten reports.
    for (int y = 29; y >= 20; --y) move(CPoint(30, y));
    ASSERT_EQ(listener.values.size(), 10u);
    for (float v : listener.values) EXPECT_NEAR(v * 63, std::round(v * 63), 1e-4) << v;
    // ten slow steps of 0.0035 add up although each alone stays below 1/63
    EXPECT_NEAR(knob->getValue(), 0.035f, 1e-5);
    // 0.0035 x 63 rounds to 0, and the final 0.035 x 63 = 2.205 rounds to 2, hence 2/63.
    EXPECT_FLOAT_EQ(listener.values.front(), 0.0f);
    EXPECT_FLOAT_EQ(listener.values.back(), 2.0f / 63);
    release(CPoint(30, 20));
}

TEST_F(KnobTest, CommandClickKeepsTheValueAndDoubleClickResets) {
    knob->setDefaultValue(0.25f);
    knob->setValue(0.8f);
    // A press with kControl held is handled but leaves the value unchanged.
    EXPECT_EQ(press(CPoint(30, 30), kLButton | kControl), kMouseEventHandled);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    release(CPoint(30, 30));
    // A double click sets the default value at once and asks for no further events, so `pressing`
    // stays false.
    EXPECT_EQ(press(CPoint(30, 30), kLButton | kDoubleClick),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    EXPECT_FALSE(knob->pressing);
    // A press outside the knob is not handled.
    EXPECT_EQ(press(CPoint(100, 100)), kMouseEventNotHandled);
}

// Hover raises the touch and leaving ends it. A press raises it too, and only a release outside
// the knob ends it.
TEST_F(KnobTest, HoverTouchesAndAReleaseOutsideEndsTheTouch) {
    CPoint at(30, 30);
    knob->onMouseEntered(at, 0);
    EXPECT_TRUE(knob->hovered);
    EXPECT_EQ(touch, 1.0f);
    knob->onMouseExited(at, 0);
    EXPECT_EQ(touch, 0.0f);
    press(at);
    EXPECT_EQ(touch, 1.0f);
    release(CPoint(30, 31));
    EXPECT_EQ(touch, 1.0f) << "released over the knob: the display stays";
    press(at);
    release(CPoint(150, 140));
    EXPECT_EQ(touch, 0.0f);
}

TEST_F(KnobTest, RingHoverAndDotImagesSitAtTheirOffsets) {
    // Solid colour images whose colour shows which image covers a sampled pixel.
    Solid ring(kMagentaCColor, 20, 20), hover(kCyanCColor, 10, 10), dot(kWhiteCColor, 8, 8);
    knob->ringBitmap = &ring.bitmap;
    knob->hoverBitmap = &hover.bitmap;
    knob->dotBitmap = &dot.bitmap;
    knob->setValue(0.0f);
    frame->idle();
    // The red first sub-image is opaque, so nothing drawn beneath it shows at this point.
    EXPECT_TRUE(near(frame->getPixel(10 + 14, 10 + 14), kRedCColor)) << "the strip covers the ring";
    Cells clear({CColor{0, 0, 0, 0}}, 60, 60); // a transparent strip lets the ring show
    knob->strip = &clear.bitmap;
    knob->setDirty(true);
    frame->idle();
    // With the strip transparent, the ring image shows at both sampled points while the knob is
    // not hovered.
    EXPECT_TRUE(near(frame->getPixel(24, 24), kMagentaCColor));
    EXPECT_TRUE(near(frame->getPixel(35 + 5, 35), kMagentaCColor)) << "hover image only while hovered";
    // The test expects the dot to show white at x 53 but not at x 57, the 4-pixel size its message
    // states.
    EXPECT_TRUE(near(frame->getPixel(10 + 43, 11), kWhiteCColor));
    EXPECT_FALSE(near(frame->getPixel(10 + 47, 11), kWhiteCColor)) << "the dot is 4 x 4";
    CPoint at(30, 30);
    knob->onMouseEntered(at, 0);
    frame->idle();
    // Hovered, the hover image covers (24, 24), while the ring still shows 12 pixels to the right.
    EXPECT_TRUE(near(frame->getPixel(24, 24), kCyanCColor));
    EXPECT_TRUE(near(frame->getPixel(24 + 12, 24), kMagentaCColor));
}

// ---- fader ----

namespace {

// A 120 x 32 fader at (20, 40), bound to `bound`, which starts at 0.5.
struct FaderTest : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 100);
    Recorder listener;
    T2Fader* fader = nullptr;
    float bound = 0.5f;
    void SetUp() override {
        fader = new T2Fader(CRect(20, 40, 140, 72), &listener, 1, frame.get());
        fader->boundValue = &bound;
        fader->fontSize = 20;
        fader->font = kNormalFont;
        fader->fontColor = kWhiteCColor;
        frame->addView(fader);
    }
    void TearDown() override { frame.reset(); }
};

} // namespace

TEST_F(FaderTest, DragLawClampsToTheRangeAndReleaseIsNotHandled) {
    // The mouseable area reaches 16 pixels above and below the bar: (20, 40 - 16, 140, 72 + 16).
    EXPECT_EQ(fader->getMouseableArea(), CRect(20, 24, 140, 88));
    CPoint p(60, 30); // inside the area above the bar
    ASSERT_EQ(fader->onMouseDown(p, kLButton, 0), kMouseEventHandled);
    // During a drag the frame shows the horizontal resize cursor, and it is restored after the
    // release.
    EXPECT_EQ(frame->getCursor(), kCursorHSize);
    CPoint q(80, 30);
    fader->onMouseMoved(q, kLButton, 0);
    // 20 pixels to the right add 0.1, so 200 pixels cover the range.
    EXPECT_NEAR(fader->getValue(), 0.6f, 1e-6) << "200 pixels cover the range";
    CPoint r(100, 30);
    fader->onMouseMoved(r, kLButton | kShift, 0);
    // With Shift held, 20 pixels add 0.01, which is 0.0005 per pixel.
    EXPECT_NEAR(fader->getValue(), 0.61f, 1e-6);
    CPoint far(900, 30);
    fader->onMouseMoved(far, kLButton, 0);
    EXPECT_FLOAT_EQ(fader->getValue(), 1.0f);
    // The release returns not handled even though the drag took effect, and the listener log opens
    // with begin and closes with end.
    EXPECT_EQ(fader->onMouseUp(far, 0, 0), kMouseEventNotHandled);
    EXPECT_EQ(frame->getCursor(), kCursorDefault);
    EXPECT_EQ(listener.log.front(), "begin");
    EXPECT_EQ(listener.log.back(), "end");
    CPoint outside(60, 95);
    // (60, 95) lies below the widened area.
    EXPECT_EQ(fader->onMouseDown(outside, kLButton, 0), kMouseEventNotHandled);
}

TEST_F(FaderTest, WheelIsOneWholeEditAndIdleFollowsTheBoundValue) {
    // Two wheel units with Shift held move 0.5 to 0.535, which is 0.0175 per unit, as one
    // begin/value/end edit.
    fader->onWheel(CPoint(60, 50), 2.0f, kShift);
    EXPECT_NEAR(fader->getValue(), 0.535f, 1e-6);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin", "value", "end"}));
    // update copies the bound value and marks the fader dirty.
    bound = 0.2f;
    fader->update(nullptr);
    EXPECT_FLOAT_EQ(fader->getValue(), 0.2f);
    EXPECT_TRUE(fader->isDirty());
}

TEST_F(FaderTest, LabelGivesWayToThePercentWhileHovered) {
    // Redraws, then samples every second row across the bar, which is enough to tell the label
    // from the percent.
    const auto render = [&] {
        fader->setDirty(true);
        frame->idle();
        std::vector<CColor> row;
        for (long x = 20; x < 140; ++x)
            for (long y = 44; y < 72; y += 2) row.push_back(frame->getPixel(x, y));
        return row;
    };
    fader->label = "Dry/Wet";
    const auto labelShown = render();
    CPoint at(60, 50);
    fader->onMouseEntered(at, 0);
    const auto percentShown = render();
    EXPECT_NE(labelShown, percentShown);
    fader->onMouseExited(at, 0);
    fader->label.clear();
    EXPECT_EQ(render(), percentShown) << "an empty label shows the percent at all times";
}
