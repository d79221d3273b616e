// Level meters (gradient bar by pixels, strip frames with a falling peak) and the range slider.
#include "GuiControlsTestSupport.h"
#include "QxLevelMeter.h"
#include "QxMinMaxControl.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

TEST(QxLevelMeterTest, BarHeightIsTheFourthRootWithAGradient) {
    auto frame = makeFrame(120, 120);
    float level = 1.0f;
    CRect r(10, 10, 30, 110);
    auto* meter = new QxLevelMeter(r, nullptr, 0, frame.get(), &level, false);
    meter->meterBackColor = kBlueCColor;
    frame->addView(meter);
    frame->render();
    EXPECT_EQ(frame->getPixel(20, 10), (CColor{254, 2, 0, 255})); // the bar's top line
    EXPECT_EQ(frame->getPixel(20, 109), (CColor{155, 255, 0, 255}));
    EXPECT_FALSE(meter->isDirty());
    meter->update(nullptr);
    EXPECT_FALSE(meter->isDirty()); // a steady level does not redraw

    level = 0.0625f; // fourth root 0.5: half the height
    meter->update(nullptr);
    EXPECT_TRUE(meter->isDirty());
    frame->idle();
    EXPECT_EQ(frame->getPixel(20, 59), kBlueCColor);
    EXPECT_EQ(frame->getPixel(20, 60).red, 254);
    level = 0;
    frame->idle();
    EXPECT_EQ(frame->getPixel(20, 109), kBlueCColor);

    CRect across(40, 10, 140, 20);
    float half = 0.0625f;
    auto* horizontal = new QxLevelMeter(across, nullptr, 0, frame.get(), &half, true);
    frame->addView(horizontal);
    frame->render();
    EXPECT_EQ(frame->getPixel(89, 15).red, 255 - 50);
    EXPECT_EQ(frame->getPixel(90, 15), kBlackCColor);
}

TEST(QxLevelMeterPicTest, FramesAndTheFallingPeak) {
    auto frame = makeFrame();
    float level = 0.25f;
    QxLevelMeterPic meter(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), nullptr, 30, &level);
    meter.update(nullptr);
    EXPECT_EQ(meter.currentFrame, 15);
    EXPECT_EQ(meter.stripOffset, CPoint(0, 150));
    EXPECT_EQ(level, 0.0f); // the owner's maximum is read and cleared
    for (float l : {1.0f, 4.0f}) {
        level = l;
        meter.update(nullptr);
        EXPECT_EQ(meter.currentFrame, 29) << l;
    }
    std::vector<int> frames;
    for (int tick = 0; tick < 40 && meter.currentFrame != 0; ++tick) {
        meter.update(nullptr);
        frames.push_back(meter.currentFrame);
    }
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], 29); // the peak of 1.414 falls but stays above unity for a while
    EXPECT_EQ(frames.back(), 0);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i], frames[i - 1]);
    meter.horizontalStrip = true;
    level = 0.25f;
    meter.update(nullptr);
    EXPECT_EQ(meter.stripOffset, CPoint(150, 0));
}

namespace {

struct MinMaxFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame(140, 40);
    QxMinMaxControl* slider = nullptr;
    void SetUp() override {
        slider = new QxMinMaxControl(CRect(10, 10, 110, 30), nullptr, 1, 2, frame.get());
        frame->addView(slider);
    }
    void drag(CPoint from, CPoint to) {
        long b = kLButton;
        slider->onMouseDown(from, b, 0);
        slider->onMouseMoved(to, b, 0);
        slider->onMouseUp(to, b, 0);
    }
};

} // namespace

TEST_F(MinMaxFixture, HandlesQuantiseAndStopAtEachOther) {
    slider->steps = 5;
    drag(CPoint(12, 20), CPoint(60, 20)); // the minimum handle to the middle
    EXPECT_EQ(slider->getTag(), 1);
    EXPECT_EQ(slider->getValue(), 0.5f);
    drag(CPoint(55, 20), CPoint(0, 20));
    EXPECT_EQ(slider->getValue(), 0.0f);

    slider->steps = 0;
    slider->maxValue = 0.6f;
    drag(CPoint(12, 20), CPoint(100, 20)); // past the maximum: stops there
    EXPECT_EQ(slider->getValue(), 0.6f);
    EXPECT_EQ(slider->maxValue, 0.6f);

    slider->setValue(0.2f);
    slider->pushOther = true;
    drag(CPoint(105, 20), CPoint(20, 20)); // right of the maximum handle: drags it, pushing the minimum
    EXPECT_EQ(slider->getTag(), 2);
    EXPECT_NEAR(slider->maxValue, 0.1f, 1e-6);
    EXPECT_NEAR(slider->getValue(), 0.1f, 1e-6);
}

TEST_F(MinMaxFixture, RangeDragStopsAtTheEnds) {
    float lo = 0.2f, hi = 0.9f;
    slider->minRef = &lo;
    slider->maxRef = &hi;
    slider->setValue(lo);
    slider->maxValue = hi;
    long b = kLButton;
    CPoint between(60, 20);
    slider->onMouseDown(between, b, 0);
    EXPECT_TRUE(slider->dragRange);
    CPoint right(80, 20); // +0.2 would take the maximum past 1
    slider->onMouseMoved(right, b, 0);
    EXPECT_EQ(slider->getValue(), 0.2f);
    EXPECT_EQ(slider->maxValue, 0.9f);
    CPoint left(50, 20); // -0.3 would take the minimum below 0
    slider->onMouseMoved(left, b, 0);
    EXPECT_EQ(slider->getValue(), 0.2f);
    CPoint step(45, 20); // -0.05 from the owner's values
    slider->onMouseMoved(step, b, 0);
    EXPECT_NEAR(slider->getValue(), 0.15f, 1e-6);
    EXPECT_NEAR(slider->maxValue, 0.85f, 1e-6);
    slider->onMouseUp(left, b, 0);
}

TEST_F(MinMaxFixture, DrawsTheRangeBetweenTheHandlesAndTheProgress) {
    float lo = 0.0f, hi = 1.0f, progress = 0.5f;
    slider->minRef = &lo;
    slider->maxRef = &hi;
    slider->progressRef = &progress;
    frame->render();
    EXPECT_EQ(frame->getPixel(80, 20), kRedCColor);   // range
    EXPECT_EQ(frame->getPixel(30, 20), kWhiteCColor); // progress up to the middle
    EXPECT_EQ(frame->getPixel(60, 11), kBlackCColor); // inset by 2
    EXPECT_EQ(frame->getPixel(30, 12), kRedCColor);   // progress inset by 3
    slider->allowCross = true;
    lo = 0.8f, hi = 0.2f;
    frame->render();
    EXPECT_EQ(frame->getPixel(50, 20), kGreenCColor); // crossed range
}
