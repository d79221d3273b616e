// Knobs (value laws of drags, wheel, resets and touches; strips, thumbs, bars and overlays by
// pixels), images and drag images, and the radio matrix.
#include "GuiControlsTestSupport.h"
#include "QxImage.h"
#include "QxKnob.h"
#include "QxRadioMatrix.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// Strips longer than five frames reuse these colours through i % 5.
const CColor kStripColours[5] = {kRedCColor, kGreenCColor, kBlueCColor, kYellowCColor, kCyanCColor};

// A strip of n sub-images of w x h, sub-image i filled with kStripColours[i].
struct Strip {
    // Stacks n frames vertically by default, or side by side when horizontal is set, on a
    // transparent background, so the frame index can be read back from a single pixel's colour.
    Strip(int n, long w, long h, bool horizontal = false)
        : pixels(nullptr, horizontal ? w * n : w, horizontal ? h : h * n, kTransparentCColor) {
        for (int i = 0; i < n; ++i) {
            pixels.setFillColor(kStripColours[i % 5]);
            pixels.drawRect(horizontal ? CRect(i * w, 0, (i + 1) * w, h) : CRect(0, i * h, w, (i + 1) * h),
                            kDrawFilled);
        }
        // The bitmap gets the address of pixels, so a Strip must stay alive and in place for as
        // long as any control draws it.
        bitmap.setPlatformBitmap(&pixels);
    }
    COffscreenContext pixels;
    CBitmap bitmap;
};

struct Recorder : CControlListener {
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// The knob is 40x40 at (10, 10) with tag 7. TearDown destroys the frame, and the knob with it,
// explicitly: members are destroyed in reverse order, and without this the listener would be
// destroyed before the frame.
struct KnobFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame();
    Recorder listener;
    QxKnob* knob = nullptr;
    void SetUp() override {
        knob = new QxKnob(CRect(10, 10, 50, 50), &listener, 7, frame.get(), nullptr, 40, 5, 1.0f);
        frame->addView(knob);
    }
    void TearDown() override { frame.reset(); }
    CMouseEventResult press(CPoint p, long buttons) { return knob->onMouseDown(p, buttons, 0); }
    // A drag is one press, one move to the target and a release there.
    void drag(CPoint from, CPoint to, long buttons) {
        press(from, buttons);
        knob->onMouseMoved(to, buttons, 0);
        knob->onMouseUp(to, buttons, 0);
    }
};

} // namespace

// Dragging 100 pixels up at sensitivity 0.5 adds 0.5, so one pixel is worth sensitivity / 100.
// With shift, 400 pixels add 0.1, a twentieth of the plain 2.0. Orientation 1 uses dx (30 gives
// 0.3), orientation 2 adds dx and -dy (10 + 20 gives 0.3). A drag downward from 0 stays at 0,
// orientation 3 gives no change, and a drag with no button changes nothing.
TEST_F(KnobFixture, RelativeDragLaws) {
    struct Case {
        int orientation;
        float sensitivity;
        long buttons;
        long dx, dy;
        float expected;
    };
    for (const Case& k :
         {Case{0, 0.5f, kLButton, 0, -100, 0.5f}, Case{0, 0.5f, kLButton, 0, -200, 1.0f},
          Case{0, 0.5f, kLButton | kShift, 0, -400, 0.1f}, Case{1, 1.0f, kLButton, 30, 0, 0.3f},
          Case{2, 1.0f, kLButton, 10, -20, 0.3f}, Case{0, 1.0f, kLButton, 0, 40, 0.0f},
          Case{3, 1.0f, kLButton, 0, -40, 0.0f}, Case{0, 1.0f, 0, 0, -40, 0.0f}}) {
        knob->setValue(0);
        knob->orientation = k.orientation;
        knob->sensitivity = k.sensitivity;
        drag(CPoint(30, 30), CPoint(30 + k.dx, 30 + k.dy), k.buttons);
        EXPECT_NEAR(knob->getValue(), k.expected, 1e-5) << k.orientation << " " << k.dy;
        EXPECT_FALSE(knob->dragging);
    }
    // Every drag that opens an edit also closes it.
    EXPECT_EQ(listener.begins, listener.ends); // every drag wrapped in an edit
}

TEST_F(KnobFixture, FilterTakesPlainDragsAndWheelButNotFineDrags) {
    // The filter moves only half way from the old value to the proposed one.
    struct Halve : QxValueFilter {
        float process(float oldValue, float proposed) override {
            return oldValue + (proposed - oldValue) / 2;
        }
    };
    knob->valueFilter = new Halve;
    // A plain drag 20 pixels up proposes 0.2, and the filter makes it 0.1. The fine drag of 200
    // pixels adds 200 / 100 / 20 = 0.1 without passing through the filter, giving 0.2 rather than
    // 0.15. The wheel proposes 2 × 0.0175, which the filter halves to 0.0175.
    drag(CPoint(30, 30), CPoint(30, 10), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.1f, 1e-6);
    drag(CPoint(30, 30), CPoint(30, -170), kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.2f, 1e-6);
    knob->onWheel(CPoint(30, 30), 2.0f, 0);
    EXPECT_NEAR(knob->getValue(), 0.2f + 0.0175f, 1e-6);
}

TEST_F(KnobFixture, ResetsAndPositionMode) {
    // A double-click resets to the default and asks for no further move or up events.
    knob->setDefaultValue(0.25f);
    knob->setValue(0.9f);
    EXPECT_EQ(press(CPoint(30, 30), kLButton | kDoubleClick),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob->getValue(), 0.25f);

    // In position mode the value follows the pointer within the 40-pixel box: y = 20 gives (50 -
    // 20) / 40 = 0.75 and y = 0 clamps to 1. Horizontally, x = 20 gives (20 - 10) / 40 = 0.25 and
    // x = 60 clamps to 1.
    knob->dragMode = 1; // position mode: a double click starts a position drag
    EXPECT_EQ(press(CPoint(30, 20), kLButton | kDoubleClick), kMouseEventHandled);
    EXPECT_NEAR(knob->getValue(), 0.75f, 1e-6);
    CPoint above(30, 0), right(60, 30);
    long left = kLButton;
    knob->onMouseMoved(above, left, 0);
    EXPECT_EQ(knob->getValue(), 1.0f);
    knob->onMouseUp(above, left, 0);
    knob->orientation = 1;
    press(CPoint(20, 30), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-6);
    knob->onMouseMoved(right, left, 0);
    EXPECT_EQ(knob->getValue(), 1.0f);
    knob->onMouseUp(right, left, 0);

    EXPECT_EQ(press(CPoint(30, 30), kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob->getValue(), 0.25f); // command-click always resets
    // With relativeOnly, a double-click still returns the no-further-events result. A press at
    // (60, 60), outside the knob, is not handled.
    knob->relativeOnly = true;
    EXPECT_EQ(press(CPoint(30, 30), kLButton | kDoubleClick),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(press(CPoint(60, 60), kLButton), kMouseEventNotHandled);
}

TEST_F(KnobFixture, WheelSteps) {
    struct Case {
        float start, distance;
        long buttons;
        bool springBack;
        float expected;
        bool taken;
    };
    // One wheel unit adds 0.0175. With shift, -2 units take off 0.011, so each unit is 0.0055.
    // From 0.99, three units would reach 1.0425 and clamp to 1. With springBack the wheel is
    // refused and the value is left as it was.
    for (const Case& k : {Case{0.5f, 1, 0, false, 0.5175f, true}, Case{0.5f, -2, kShift, false, 0.489f, true},
                          Case{0.99f, 3, 0, false, 1.0f, true}, Case{0.5f, 1, 0, true, 0.5f, false}}) {
        knob->setValue(k.start);
        knob->springBack = k.springBack;
        EXPECT_EQ(knob->onWheel(CPoint(30, 30), k.distance, k.buttons), k.taken);
        EXPECT_NEAR(knob->getValue(), k.expected, 1e-6);
    }
}

// touchFlag reads 1 while a press is held and 0 after the release.
TEST_F(KnobFixture, TouchFlagFollowsDragsAndHoldsAfterTheWheel) {
    float touch = 0;
    knob->touchFlag = &touch;
    press(CPoint(30, 30), kLButton);
    EXPECT_EQ(touch, 1.0f);
    CPoint p(30, 30);
    long b = kLButton;
    knob->onMouseUp(p, b, 0);
    EXPECT_EQ(touch, 0.0f);

    // After the wheel, the flag is held for touchHoldMs. An idle call exactly 500 ms later keeps
    // it, while one at 501 ms clears it and resets touchReleaseTime to -1.
    knob->touchHoldMs = 500;
    knob->onWheel(CPoint(30, 30), 1.0f, 0);
    EXPECT_EQ(touch, 1.0f);
    fakeClock() += 500;
    frame->idle();
    EXPECT_EQ(touch, 1.0f);
    fakeClock() += 1;
    frame->idle();
    EXPECT_EQ(touch, 0.0f);
    EXPECT_EQ(knob->touchReleaseTime, -1);

    // With springBack set, the value reads 0.5 once the drag has been released.
    knob->springBack = true;
    drag(CPoint(30, 30), CPoint(30, 0), kLButton);
    EXPECT_EQ(knob->getValue(), 0.5f);
}

// With five frames and binning off, the frame index is the value scaled by n - 1 and truncated: 0
// → 0, 0.5 → 2, 0.99 → 3.96 → 3, 1 → 4. With binning it is the value scaled by n, capped at the
// last frame: 0.2 → 1, 0.99 → 4.95 → 4, 1 → 5 → 4.
TEST_F(KnobFixture, StripSubImagesByFraction) {
    Strip strip(5, 40, 40);
    knob->strip = &strip.bitmap;
    struct Case {
        float value;
        bool binned;
        CColor expected;
    };
    for (const Case& k :
         {Case{0.0f, false, kRedCColor}, Case{0.5f, false, kBlueCColor}, Case{0.99f, false, kYellowCColor},
          Case{1.0f, false, kCyanCColor}, Case{0.99f, true, kCyanCColor}, Case{0.2f, true, kGreenCColor},
          Case{1.0f, true, kCyanCColor}}) {
        knob->binnedFrames = k.binned;
        knob->setValue(k.value);
        frame->render();
        EXPECT_EQ(frame->getPixel(30, 30), k.expected) << k.value << " " << k.binned;
    }
    // An external value of 15 in the range 10..20 maps to 0.5 when idle runs, which both sets the
    // knob's value and redraws the middle frame. At 20 a horizontal strip shows its last frame.
    float external = 15;
    knob->binnedFrames = false;
    knob->externalValue = &external;
    knob->externalMin = 10, knob->externalMax = 20;
    frame->idle();
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(frame->getPixel(30, 30), kBlueCColor);

    Strip across(5, 40, 40, true);
    knob->strip = &across.bitmap;
    knob->horizontalStrip = true;
    external = 20;
    frame->idle();
    EXPECT_EQ(frame->getPixel(30, 30), kCyanCColor);
}

TEST_F(KnobFixture, ThumbBarAndNumber) {
    // A single 40x10 frame is drawn as a thumb whose position follows the value: at 1 it sits at
    // the top of the box, at 0 at the bottom, and the rest of the box stays black.
    Strip thumb(1, 40, 10);
    knob->strip = &thumb.bitmap;
    knob->dragMode = 2;
    knob->overlayKind = 2;
    knob->setValue(1.0f);
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 12), kRedCColor); // value 1: the thumb at the top
    EXPECT_EQ(frame->getPixel(30, 45), kBlackCColor);
    knob->setValue(0.0f);
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 45), kRedCColor);

    knob->wheelStyle = 1;
    knob->setValue(0.5f); // bar 5 high with its lower edge at bottom - int(35 * 0.5) = 33
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 30), kWhiteCColor);
    EXPECT_EQ(frame->getPixel(30, 27), kBlackCColor);
    EXPECT_EQ(frame->getPixel(30, 34), kBlackCColor);

    knob->wheelStyle = 0;
    knob->strip = nullptr;
    frame->render();
    EXPECT_EQ(frame->getPixel(12, 12), kWhiteCColor);
}

// Overlay frames are chosen by overlayValue, and 1 picks the last, cyan frame. Nothing is drawn
// until the frame has an overlaySwitch pointer, and values of 0 or below also draw none.
TEST_F(KnobFixture, OverlayDrawnOnlyWhenSwitchedOnAndDifferent) {
    Strip strip(5, 40, 40);
    Strip overlay(5, 40, 40);
    knob->strip = &strip.bitmap;
    knob->overlayBitmap = &overlay.bitmap;
    knob->overlayKind = 3;
    float second = 1.0f, overlaySwitch = 0.0f;
    knob->overlayValue = &second;
    knob->setValue(0.0f);
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 30), kRedCColor); // no switch from the plug-in: no overlay
    frame->overlaySwitch = &overlaySwitch;
    frame->render();
    EXPECT_EQ(frame->getPixel(30, 30), kCyanCColor);
    EXPECT_EQ(knob->lastOverlayValue, 1.0f);
    for (float v : {0.0f, -0.5f}) {
        second = v;
        frame->render();
        EXPECT_EQ(frame->getPixel(30, 30), kRedCColor) << v;
    }
    // Once the overlay value differs from lastOverlayValue, the next update marks the knob dirty.
    second = 0.5f;
    knob->update(nullptr);
    EXPECT_TRUE(knob->isDirty());
}

// A right press opens the menu as the modal view at the click point, tagged with the knob's
// additional ID, which starts as 7. After a change to 99 with menuAtClick off, the modifier press
// opens it again with the new ID, and no value change is reported.
TEST_F(KnobFixture, RightClickOpensTheMenuWithTheId) {
    auto* menu = new QxViewContainer(CRect(0, 0, 30, 30), nullptr, 0, frame.get());
    knob->addMenu(menu);
    EXPECT_EQ(press(CPoint(30, 30), kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame->modalView, menu);
    EXPECT_EQ(menu->getAdditionalID(), 7);
    EXPECT_EQ(menu->getViewSize().getTopLeft(), CPoint(30, 30));
    menu->looseFocus();
    knob->setAdditionalID(99);
    knob->menuAtClick = false;
    press(CPoint(30, 30), kLButton | kApple);
    EXPECT_EQ(menu->getAdditionalID(), 99);
    EXPECT_TRUE(listener.values.empty());
}

TEST(QxImageTest, BitmapChoiceSourceOffsetAndTiles) {
    auto frame = makeFrame(100, 40);
    Strip hover(1, 20, 20);
    // With no main bitmap the hover bitmap is drawn, and it reads the same before and after the
    // pointer enters.
    auto* image = new QxImage(CRect(0, 0, 20, 20), nullptr, 0, frame.get(), nullptr, &hover.bitmap);
    frame->addView(image);
    frame->render();
    EXPECT_EQ(frame->getPixel(5, 5), kRedCColor);
    CPoint p(5, 5);
    long none = 0;
    image->onMouseEntered(p, none);
    frame->render();
    EXPECT_EQ(frame->getPixel(5, 5), kRedCColor);

    // The image is 45 wide from x = 30. A tileWidth of 10 repeats the strip's first 10-pixel cell,
    // so 31, 41, 51 and 71 are all red, and 76 lies past the image's right edge.
    Strip cells(2, 10, 10, true); // red then green, side by side
    auto* tiled = new QxImage(CRect(30, 0, 75, 10), nullptr, 0, frame.get(), &cells.bitmap);
    tiled->tileWidth = 10;
    frame->addView(tiled);
    frame->render();
    for (long x : {31L, 41L, 51L, 71L}) EXPECT_EQ(frame->getPixel(x, 5), kRedCColor) << x;
    EXPECT_EQ(frame->getPixel(76, 5), kBlackCColor);

    // A source offset of 10 shows the second, green cell, read on the next idle.
    float source = 10;
    tiled->sourceX = &source;
    tiled->tileWidth = 0;
    frame->idle();
    EXPECT_EQ(frame->getPixel(31, 5), kGreenCColor);
    source = -1;
    frame->idle();
    EXPECT_EQ(frame->getPixel(31, 5), kBlackCColor); // a negative source offset draws nothing
}

TEST(QxImageTest, ExternalsMoveTheImageAndSetViewAndMouseSizeMovesItsBase) {
    auto frame = makeFrame(100, 100);
    auto* image = new QxImage(CRect(10, 10, 20, 20), nullptr, 0, frame.get(), nullptr);
    CRect elsewhere(50, 50, 60, 60);
    // setViewSize leaves the image at its base rectangle, while setViewAndMouseSize moves the base
    // itself.
    image->setViewSize(elsewhere);
    EXPECT_EQ(image->getViewSize(), CRect(10, 10, 20, 20)); // back at its base
    image->setViewAndMouseSize(CRect(30, 30, 40, 40));
    EXPECT_EQ(image->getViewSize(), CRect(30, 30, 40, 40));

    // offsetX 5.7 moves the image by whole pixels, 5 here, and growY 3 extends its bottom by 3,
    // giving (35, 30, 45, 43). While frozen, changes to the externals are ignored.
    float dx = 5.7f, grow = 3.0f;
    image->offsetX = &dx;
    image->growY = &grow;
    image->update(nullptr);
    EXPECT_EQ(image->getViewSize(), CRect(35, 30, 45, 43));
    image->frozen = true;
    dx = 0;
    image->update(nullptr);
    EXPECT_EQ(image->getViewSize(), CRect(35, 30, 45, 43));

    // inside a container it moves with the container
    image->frozen = false;
    grow = 0;
    image->update(nullptr);
    // Added at offset (30, 30) of a panel at the origin, the image sits at 30..40. Moving the
    // panel by 10 in x takes it to 40..50.
    auto* panel = new QxViewContainer(CRect(0, 0, 100, 100), nullptr, 0, frame.get());
    frame->addView(panel);
    panel->addControl(image, 30, 30);
    CRect moved(10, 0, 110, 100);
    panel->setViewSize(moved);
    EXPECT_EQ(image->getViewSize(), CRect(40, 30, 50, 40));
}

TEST(QxImageTest, ClickableImagesNotifyTheirTarget) {
    struct Target : CBaseObject {
        CMessageResult notify(CBaseObject*, const char* message) override {
            messages.push_back(message);
            return kMessageNotified;
        }
        std::vector<std::string> messages;
    } target;
    // Until clickable is set, the image takes no mouse, fails hit tests and leaves presses
    // unhandled. Once set, even the corner (10, 10) of the 10x10 box hits, and with a target every
    // press sends it the message "mousedown".
    QxImage image(CRect(0, 0, 10, 10), nullptr, 0, nullptr, nullptr);
    CPoint p(5, 5);
    long left = kLButton;
    EXPECT_FALSE(image.getMouseEnabled());
    EXPECT_FALSE(image.hitTest(p));
    EXPECT_EQ(image.onMouseDown(p, left, 0), kMouseEventNotHandled);
    image.clickable = true;
    EXPECT_TRUE(image.hitTest(CPoint(10, 10)));
    EXPECT_EQ(image.onMouseDown(p, left, 0), kMouseEventHandled);
    image.notifyTarget = &target;
    image.onMouseDown(p, left, 0);
    EXPECT_EQ(target.messages, std::vector<std::string>{"mousedown"});
}

TEST(QxDragImageTest, DragReportsAndReturnsHome) {
    auto frame = makeFrame(100, 100);
    Recorder listener;
    Strip picture(1, 10, 10);
    auto* image = new QxDragImage(CRect(10, 10, 20, 20), &listener, 0, frame.get(), &picture.bitmap);
    frame->addView(image);
    frame->render();
    // The picture is drawn only while the image is hovered or dragged, so at rest the spot stays
    // black.
    EXPECT_EQ(frame->getPixel(15, 15), kBlackCColor); // neither hovered nor dragged
    CPoint p(15, 15);
    long left = kLButton;
    EXPECT_EQ(image->onMouseDown(p, left, 0), kMouseEventHandled);
    // A move of (30, 15) from the press point shifts the view by the same amount. The release puts
    // it back home and reports the values -1, 0 and 1 in that order.
    CPoint to(45, 25);
    image->onMouseMoved(to, left, 0);
    EXPECT_EQ(image->getViewSize(), CRect(40, 20, 50, 30));
    frame->idle();
    EXPECT_EQ(frame->getPixel(45, 25), kRedCColor);
    image->onMouseUp(to, left, 0);
    EXPECT_EQ(image->getViewSize(), CRect(10, 10, 20, 20));
    EXPECT_EQ(listener.values, (std::vector<float>{-1, 0, 1}));
    frame->idle();
    EXPECT_EQ(frame->getPixel(45, 25), kBlackCColor);

    // A cancelled drag leaves the image where it was dragged and still reports two more values,
    // five in all.
    image->onMouseDown(p, left, 0);
    image->onMouseMoved(to, left, 0);
    image->onMouseCancelled(0);
    EXPECT_EQ(image->getViewSize(), CRect(40, 20, 50, 30)); // stays where it was dragged
    EXPECT_EQ(listener.values.size(), 5u);

    image->hoverAlpha = 255;
    CPoint inside(45, 25);
    long none = 0;
    EXPECT_EQ(image->onMouseEntered(inside, none), kMouseEventHandled);
    frame->idle();
    EXPECT_EQ(frame->getPixel(45, 25), kRedCColor);
}

TEST(QxRadioMatrixTest, CellsSteppingAndDrawing) {
    auto frame = makeFrame(120, 60);
    Recorder listener;
    Strip on(1, 100, 40);
    // 100 pixels over 3 columns makes cells 33 wide. pixToX(109) is 2, pixToX(43) is 1, a point
    // left of the matrix clamps to 0, and a point far below clamps to the last row.
    auto* matrix = new QxRadioMatrix(CRect(10, 10, 110, 50), &listener, 3, frame.get());
    matrix->columns = 3, matrix->rows = 2, matrix->numCells = 6;
    matrix->cellBitmap = &on.bitmap;
    float selected = 4;
    matrix->boundValue = &selected;
    frame->addView(matrix);
    EXPECT_EQ(matrix->pixToX(10 + 99), 2);
    EXPECT_EQ(matrix->pixToX(10 + 33), 1);
    EXPECT_EQ(matrix->pixToX(5), 0);
    EXPECT_EQ(matrix->pixToY(200), 1);

    // Bound value 4 selects column 4 % 3 = 1 and row 4 / 3 = 1, so the picture is drawn at x
    // 43..76 in the lower half.
    frame->render();
    EXPECT_EQ(frame->getPixel(10 + 33 + 5, 35), kRedCColor); // cell 4: column 1, row 1
    EXPECT_EQ(frame->getPixel(15, 15), kBlackCColor);

    // A press in column 2 of row 0 reports 2 to the listener, while drawing still follows the
    // bound value.
    CPoint p(100, 15);
    long left = kLButton;
    matrix->onMouseDown(p, left, 0);
    EXPECT_EQ(listener.values.back(), 2.0f);
    frame->render();
    EXPECT_EQ(frame->getPixel(15 + 33, 35), kRedCColor); // drawn from the owner's value, unchanged

    // A step control with value 1 is the press, which changes nothing. Its release (value 0)
    // steps: next from 5 wraps to 0, and previous from 0 wraps to 5.
    QxControl step(CRect(0, 0, 1, 1), nullptr, QxRadioMatrix::kNextTag, nullptr);
    step.setValue(1);
    matrix->stepListener()->valueChanged(&step); // the press changes nothing
    EXPECT_EQ(listener.values.size(), 1u);
    step.setValue(0);
    selected = 5;
    matrix->stepListener()->valueChanged(&step);
    EXPECT_EQ(listener.values.back(), 0.0f);
    step.setTag(QxRadioMatrix::kPreviousTag);
    selected = 0;
    matrix->stepListener()->valueChanged(&step);
    EXPECT_EQ(listener.values.back(), 5.0f);
}
