// The product buttons, menu opener, highlight and colour stripe: rows drawn by state, click rules
// of toggles and triggers, the enabling condition, text fitting and the stripe's effect order.
#include "EditorTestSupport.h"
#include "QxString.h"
#include "T2Button.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace VSTGUI;

namespace {

// rows: off, off hovered, on, on hovered (a toggle) or normal, hovered, pressed (a trigger)
const std::vector<CColor> kRows = {kRedCColor, kGreenCColor, kBlueCColor, kYellowCColor};

// Each test gets a fresh 200 x 100 frame, a Recorder as the listener, and a bitmap of four 40 x 20
// cells whose row colours tell which state the button draws.
struct ButtonTest : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 100);
    Recorder listener;
    Cells rows{kRows, 40, 20, true};
    // Builds a button at (10, 10)-(50, 30) with tag 9 and a 4-pixel margin on every side, and adds
    // it to the frame; `trigger` chooses trigger behaviour over toggle behaviour. The tests never
    // delete the button themselves.
    T2Button* make(bool trigger) {
        auto* b = new T2Button(CRect(10, 10, 50, 30), &listener, 9, frame.get(), &rows.bitmap,
                               CRect(4, 4, 4, 4), trigger, nullptr);
        frame->addView(b);
        return b;
    }
    // Samples (30, 20), the middle of the button, after the frame's idle has redrawn it, so the
    // colour names the kRows row in use.
    CColor shown() { return guitest::pixelAfterIdle(*frame, 30, 20); }
    // Members are destroyed in reverse order, so the frame would go after `rows` and `listener`;
    // resetting it here removes the button while its bitmap and listener still exist.
    void TearDown() override { frame.reset(); }
};

// A condition that is always false, used to show that a false enabling condition blocks the
// button.
struct Never : QxCondition {
    bool isTrue() override { return false; }
};

} // namespace

TEST_F(ButtonTest, ToggleRowsAndClicksInsideAndOutside) {
    T2Button* b = make(false);
    // The mouseable area is the rect widened by the 4-pixel margins: (10 - 4, 10 - 4, 50 + 4, 30 +
    // 4) = (6, 6, 54, 34).
    EXPECT_EQ(b->getMouseableArea(), CRect(6, 6, 54, 34));
    EXPECT_TRUE(near(shown(), kRedCColor));
    // `in` lies outside the drawn rect but inside the widened area, so clicks there still count;
    // `out` lies beyond both.
    CPoint in(52, 32), out(60, 20);
    b->onMouseEntered(in, 0);
    EXPECT_TRUE(near(shown(), kGreenCColor));
    // A press and release inside flips the toggle from 0 to 1 and reports once; the pointer is
    // still over the button, so the on-hovered row (yellow) is drawn.
    EXPECT_EQ(b->onMouseDown(in, kLButton, 0), kMouseEventHandled);
    EXPECT_EQ(b->onMouseUp(in, 0, 0), kMouseEventHandled);
    EXPECT_FLOAT_EQ(b->getValue(), 1.0f);
    EXPECT_TRUE(near(shown(), kYellowCColor));
    // Leaving drops the hover, and the plain on row (blue) is drawn.
    b->onMouseExited(out, 0);
    EXPECT_TRUE(near(shown(), kBlueCColor));
    // released outside: no toggle, no report
    b->onMouseDown(in, kLButton, 0);
    // Releasing at `out` leaves the value at 1 and reports nothing: the listener still holds only
    // the first 1.0, and the release clears `pressed`.
    b->onMouseUp(out, 0, 0);
    EXPECT_FLOAT_EQ(b->getValue(), 1.0f);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f}));
    EXPECT_FALSE(b->pressed);
}

// A trigger keeps its value. Pressing draws the third row (blue), and each click reports the
// unchanged value.
TEST_F(ButtonTest, TriggerKeepsItsValueAndShowsPressedAndHoverRows) {
    T2Button* b = make(true);
    b->setValue(1.0f);
    CPoint in(30, 20);
    b->onMouseDown(in, kLButton, 0);
    EXPECT_TRUE(near(shown(), kBlueCColor));
    b->onMouseUp(in, 0, 0);
    b->onMouseDown(in, kRButton, 0); // no menu: a right click is a click too
    // `rightClick` is set only for the length of the click, and the release clears it.
    EXPECT_TRUE(b->rightClick);
    b->onMouseUp(in, 0, 0);
    EXPECT_FALSE(b->rightClick);
    // The left click and the right click give two reports, both of the unchanged value 1.0.
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 1.0f}));
    b->onMouseEntered(in, 0);
    EXPECT_TRUE(near(shown(), kGreenCColor));
    b->fakeSwitch(); // drawn as a switch: the value picks the on rows
    b->setDirty(true);
    // After fakeSwitch the value 1 picks the on-hovered row (yellow) where the trigger drew the
    // hovered row (green) before.
    EXPECT_TRUE(near(shown(), kYellowCColor));
}

// While the condition is false, entering leaves `hovered` off and a press is not handled, so the
// button is neither drawn pressed nor reported.
TEST_F(ButtonTest, FalseConditionRefusesHoverAndPress) {
    T2Button* b = make(false);
    b->enableCondition = new Never;
    CPoint in(30, 20);
    b->onMouseEntered(in, 0);
    EXPECT_FALSE(b->hovered);
    EXPECT_EQ(b->onMouseDown(in, kLButton, 0), kMouseEventNotHandled);
    EXPECT_FALSE(b->pressed);
}

// The test expects the first update to copy the bound value and the second to copy the bound text,
// so the text lags one update behind.
TEST_F(ButtonTest, BoundValueThenBoundTextFollowAtIdleAndWheelGoesToItsTarget) {
    T2Button* b = make(false);
    float v = 1.0f;
    std::string name = "Init";
    b->boundValue = &v;
    b->boundText = &name;
    b->update(nullptr);
    EXPECT_FLOAT_EQ(b->getValue(), 1.0f);
    EXPECT_EQ(b->text, "") << "the value changed, the text waits for the next idle";
    b->update(nullptr);
    EXPECT_EQ(b->text, "Init");
    // With no wheelTarget the wheel is not consumed.
    EXPECT_FALSE(b->onWheel(CPoint(30, 20), 1.0f, 0));
    struct Target : QxControl {
        using QxControl::QxControl;
        // Counts wheel events; it always returns true, because `++wheels` is at least 1.
        bool onWheel(const CPoint&, const float&, const long&) override { return ++wheels > 0; }
        int wheels = 0;
    }* target = new Target(CRect(0, 0, 1, 1), nullptr, 0, frame.get());
    frame->addView(target);
    // Once a target is set, the button hands the wheel on: onWheel returns true and the target
    // counts exactly one event.
    b->wheelTarget = target;
    EXPECT_TRUE(b->onWheel(CPoint(30, 20), 1.0f, 0));
    EXPECT_EQ(target->wheels, 1);
}

TEST_F(ButtonTest, RightClickWithAMenuShowsItModal) {
    auto* menu = new QxControl(CRect(100, 10, 150, 60), nullptr, 0, frame.get());
    frame->addView(menu);
    T2Button* b = make(false);
    b->addMenu(menu);
    CPoint in(30, 20);
    // A left click with kApple held, which this test counts as the right click, shows the attached
    // menu as the frame's modal view and asks for no moved or up events, so the button never
    // becomes pressed.
    EXPECT_EQ(b->onMouseDown(in, kLButton | kApple, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame->modalView, menu);
    EXPECT_FALSE(b->pressed);
}

// Draws the long text in one opener and the pre-shortened text in another, then requires identical
// pixels. This shows the opener shortens text to the same result as shortenString at its own
// width.
TEST(MenuOpenerTest, TextTooWideIsShortenedWithDots) {
    auto frame = guitest::makeFrame(300, 60);
    const std::string longText = "Bandpass Resonator Wide";
    // The shortened text as the opener should find it, measured the same way.
    COffscreenContext measure(frame.get(), 10, 10);
    measure.setFont(kNormalFont, 16);
    // The asserts only require the result to be shorter than the input and to end in "..", and do
    // not fix how many characters are kept.
    const std::string prefix = shortenString(&measure, longText, 88);
    ASSERT_LT(prefix.size(), longText.size());
    EXPECT_EQ(prefix.substr(prefix.size() - 2), "..");
    // Both openers are 88 pixels wide, the width given to shortenString, and have no bitmaps, so
    // only their text is drawn.
    auto* a = new T2MenuOpener(CRect(0, 0, 88, 48), nullptr, 1, frame.get(), nullptr, CRect(), true, nullptr);
    auto* b =
        new T2MenuOpener(CRect(100, 0, 188, 48), nullptr, 2, frame.get(), nullptr, CRect(), true, nullptr);
    for (auto* o : {a, b}) {
        o->font = kNormalFont;
        o->fontSize = 16;
        o->fontColor = kWhiteCColor;
        frame->addView(o);
    }
    a->text = longText;
    b->text = prefix;
    frame->idle();
    // Compares opener `a`'s 88 x 48 area with `b`'s, 100 pixels to the right. `lit` counts bright
    // pixels so that two empty drawings cannot pass by matching each other.
    int differing = 0, lit = 0;
    for (long y = 0; y < 48; ++y)
        for (long x = 0; x < 88; ++x) {
            differing += frame->getPixel(x, y) != frame->getPixel(x + 100, y);
            lit += frame->getPixel(x, y).red > 128;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 20);
}

TEST(MenuOpenerTest, BarRowsArrowRowsAndTriggerClicks) {
    auto frame = guitest::makeFrame(200, 100);
    Recorder listener;
    // The bar has two rows of 16 x 48 and the arrow has four rows of 32 x 32.
    Cells bar({kRedCColor, kGreenCColor}, 16, 48, true);
    Cells arrow({kWhiteCColor, kBlackCColor, kBlueCColor, kYellowCColor}, 32, 32, true);
    // The opener sits at (10, 10)-(98, 58) with 8-pixel side margins and 16-pixel top and bottom
    // margins, so (54, 5) in the top margin still counts as over it.
    auto* o = new T2MenuOpener(CRect(10, 10, 98, 58), &listener, 13, frame.get(), nullptr,
                               CRect(8, 16, 8, 16), true, nullptr);
    // All three bar pieces share one bitmap, so any bar pixel shows the bar's current row.
    o->leftCap = o->middle = o->rightCap = &bar.bitmap;
    o->arrow = &arrow.bitmap;
    frame->addView(o);
    frame->idle();
    EXPECT_TRUE(near(frame->getPixel(12, 12), kRedCColor));
    EXPECT_TRUE(near(frame->getPixel(54, 34), kBlueCColor)) << "arrow row at 64";
    CPoint in(54, 5); // the margin above the bar
    o->onMouseEntered(in, 0);
    frame->idle();
    // Hover moves the bar to its second row (green) and the arrow to its fourth row (yellow).
    EXPECT_TRUE(near(frame->getPixel(12, 12), kGreenCColor));
    EXPECT_TRUE(near(frame->getPixel(54, 34), kYellowCColor)) << "arrow row at 96";
    // With `arrowFixed` set, the arrow draws its first row (white) although the opener is still
    // hovered.
    o->arrowFixed = true;
    o->setDirty(true);
    frame->idle();
    EXPECT_TRUE(near(frame->getPixel(54, 34), kWhiteCColor));
    o->onMouseDown(in, kLButton, 0);
    o->onMouseUp(in, 0, 0);
    // A click in the margin reports the opener's value 0 exactly once.
    EXPECT_EQ(listener.values, (std::vector<float>{0.0f}));
}

// The highlight is not mouse-enabled, yet it reacts to the frame's mouse moves. (110, 30), the
// rect's bottom-right corner, counts as over it; (111, 30) does not.
TEST(HighlightTest, LightsWhileThePointerIsOverItEdgesIncluded) {
    auto frame = guitest::makeFrame(200, 100);
    Cells bar({kRedCColor, kGreenCColor}, 16, 20, true);
    auto* h = new T2SimpleHighlight(CRect(10, 10, 110, 30), nullptr, 0, frame.get());
    h->leftCap = h->middle = h->rightCap = &bar.bitmap;
    frame->addView(h);
    EXPECT_FALSE(h->getMouseEnabled());
    frame->platformOnMouseMoved(CPoint(110, 30), 0);
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 50, 20), kGreenCColor));
    frame->platformOnMouseMoved(CPoint(111, 30), 0);
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 50, 20), kRedCColor));
}
