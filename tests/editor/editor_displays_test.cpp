// The value display (label or value text by touch, drag and wheel laws, edit bracketing), the level
// meter (peak hold, decay, clip image) and the loop-range bar (edges, range moves, undo commands).
#include "EditorTestSupport.h"
#include "T2LevelMeter.h"
#include "T2ValueDisplay.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace editortest;
using namespace VSTGUI;

namespace {

// Every display is 84 x 30 at (x, 10), white 18-point text, attached to the fixture's `value` of
// 0.5.
struct DisplayTest : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(300, 100);
    Recorder listener, edits;
    float value = 0.5f;
    T2ValueDisplay* make(long x, const char* label) {
        auto* d = new T2ValueDisplay(CRect(x, 10, x + 84, 40), &listener, 19, frame.get());
        d->font = kNormalFont;
        d->fontSize = 18;
        d->fontColor = kWhiteCColor;
        d->label = label;
        d->attach(&value, nullptr, 0, nullptr);
        frame->addView(d);
        return d;
    }
    // Redraws, then collects the display's 84 x 30 area row by row, so two displays can be
    // compared by what they draw.
    std::vector<CColor> pixels(long x) {
        frame->idle();
        std::vector<CColor> out;
        for (long y = 10; y < 40; ++y)
            for (long i = 0; i < 84; ++i) out.push_back(frame->getPixel(x + i, y));
        return out;
    }
    void TearDown() override { frame.reset(); }
};

// Writes "50 Hz" whatever the value, so a display's value text can be matched against a display
// labelled "50 Hz".
void fiftyHertz(float, char* out) {
    std::strcpy(out, "50 Hz");
}

} // namespace

TEST_F(DisplayTest, LabelWhileIdleValueWhileTouchedAndAlwaysWithoutALabel) {
    T2ValueDisplay* d = make(0, "Cutoff");
    d->strConvert = fiftyHertz;
    make(100, "Cutoff");
    make(200, "50 Hz");
    // Untouched, `d` and the second display both draw the label "Cutoff".
    EXPECT_EQ(pixels(0), pixels(100));
    // A touch switches `d` to its value text, which must then draw like the third display's label.
    d->touched = 1;
    d->update(nullptr);
    EXPECT_TRUE(d->isDirty());
    EXPECT_EQ(pixels(0), pixels(200));
    // Without a label the value text shows even when untouched, and the redraw in `pixels` clears
    // the dirty flag.
    d->label.clear();
    d->touched = 0;
    d->setDirty(true);
    EXPECT_EQ(pixels(0), pixels(200));
    EXPECT_FALSE(d->isDirty());
    // Only a change of the attached value makes update mark the display dirty.
    value = 0.6f;
    d->update(nullptr);
    EXPECT_TRUE(d->isDirty()) << "a new value redraws";
}

TEST_F(DisplayTest, ValueTextsByConverterEffectOrPercent) {
    T2ValueDisplay* d = make(0, "");
    // Without a converter the value text is a percent with one decimal: 0.5 becomes "50.0".
    EXPECT_EQ(d->valueText(), "50.0");
    // This converter receives `convertContext`, and is used ahead of `strConvert` when both are
    // set.
    d->strConvertCtx = [](float v, char* out, void* ctx) {
        std::snprintf(out, 32, "%s %.2f", static_cast<const char*>(ctx), double(v));
    };
    d->convertContext = const_cast<char*>("gain");
    d->strConvert = fiftyHertz;
    EXPECT_EQ(d->valueText(), "gain 0.50") << "the converter with context comes first";
    d->detach();
    EXPECT_EQ(d->valueText(), "");
    EXPECT_FLOAT_EQ(d->shownValue, 1000.345f);
}

TEST_F(DisplayTest, VerticalDragAndWheelAreBracketedForTheEditListener) {
    T2ValueDisplay* d = make(0, "Cutoff");
    CPoint p(40, 20);
    // without an edit listener the drag works and nothing else is told
    ASSERT_EQ(d->onMouseDown(p, kLButton, 0), kMouseEventHandled);
    CPoint up(40, 10);
    d->onMouseMoved(up, kLButton, 0);
    // Moving 10 pixels up from 0.5 gives 0.6, so 100 pixels cover the whole range.
    EXPECT_NEAR(d->getValue(), 0.6f, 1e-6) << "100 pixels cover the range, upwards increases";
    d->onMouseUp(up, 0, 0);
    d->editListener = &edits;
    // The attached value changes to 0.9 before the next press, and later steps must start from it.
    value = 0.9f;
    d->onMouseDown(p, kLButton, 0);
    CPoint top(40, -200);
    // y = -200 is 220 pixels above the press, far beyond the range, so the value clamps at 1.
    d->onMouseMoved(top, kLButton, 0);
    EXPECT_FLOAT_EQ(d->getValue(), 1.0f);
    CPoint fine(40, -180);
    // With Shift held each pixel is 0.0005, and the step starts from the attached 0.9, not from
    // the clamped 1. Moving 20 pixels down gives 0.9 - 0.01 = 0.89.
    d->onMouseMoved(fine, kLButton | kShift, 0);
    EXPECT_NEAR(d->getValue(), 0.9f - 20 * 0.0005f, 1e-6) << "each step starts from the attached value";
    d->onMouseUp(fine, 0, 0);
    // Two wheel units add 2 x 0.0175 = 0.035.
    EXPECT_TRUE(d->onWheel(p, 2.0f, 0));
    EXPECT_NEAR(d->getValue(), 0.9f + 0.035f, 1e-6);
    // The edit listener sees one begin/end pair around the drag and one around the wheel step.
    EXPECT_EQ(edits.log, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    EXPECT_EQ(listener.values.size(), 4u);
    d->detach();
    // Once detached, the display no longer takes the wheel.
    EXPECT_FALSE(d->onWheel(p, 2.0f, 0));
}

TEST(LevelMeterTest, PeakHoldDecayAndClipImageForHalfASecond) {
    auto frame = guitest::makeFrame(200, 50);
    Cells bar({kGreenCColor}, 8, 4), clip({kRedCColor}, 8, 4);
    auto* meter = new T2LevelMeter(CRect(10, 10, 74, 14), nullptr, 1014, frame.get());
    meter->leftCap = meter->middle = meter->rightCap = &bar.bitmap;
    meter->setOverBmp(&clip.bitmap);
    // The clip image's 8-pixel width is cut from the bar's right end: the bar covers x 10 to 66
    // and the clip image covers 66 to 74.
    EXPECT_EQ(meter->barRect, CRect(10, 10, 66, 14));
    EXPECT_EQ(meter->overRect, CRect(66, 10, 74, 14));
    EXPECT_FALSE(meter->getMouseEnabled());
    frame->addView(meter);
    // A level above 1 is shown as 1 and lights the clip image.
    float level = 1.2f;
    meter->level = &level;
    // A clock the test advances by hand; it is put back at the end so that later tests start from
    // the same time.
    int64_t& clock = guitest::fakeClock();
    const int64_t start = clock;
    frame->idle();
    EXPECT_FLOAT_EQ(meter->shownLevel, 1.0f);
    EXPECT_TRUE(near(frame->getPixel(65, 12), kGreenCColor));
    EXPECT_TRUE(near(frame->getPixel(70, 12), kRedCColor));
    clock += 300;
    frame->idle(); // still above 1: the hold starts again
    level = 0.0f;
    // The last reading above 1 was 450 ago, still within the hold, so the clip stays and the shown
    // level decays once: 1 x 0.96.
    clock += 450;
    frame->idle();
    EXPECT_TRUE(meter->clipped);
    EXPECT_NEAR(meter->shownLevel, 0.96f, 1e-6);
    // 550 after the last clip the hold is over; the level decays again to 0.96 x 0.96 = 0.9216,
    // and the clip pixel is no longer red.
    clock += 100;
    frame->idle();
    EXPECT_FALSE(meter->clipped);
    EXPECT_NEAR(meter->shownLevel, 0.96f * 0.96f, 1e-6);
    EXPECT_FALSE(near(frame->getPixel(70, 12), kRedCColor));
    clock = start;
}
