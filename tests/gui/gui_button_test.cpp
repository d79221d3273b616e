// The push button: value laws of its click modes, strip sub-images, the click flash, conditions,
// texts and the menu it opens.
#include "GuiControlsTestSupport.h"
#include "QxButton.h"
#include "QxCondition.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// Records every value the button reports, in order, along with the number of begin-edit calls, so
// tests can compare exact report sequences.
struct Recorder : CControlListener {
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    std::vector<float> values;
    int begins = 0;
};

struct ButtonFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame(100, 60);
    Recorder listener;
    // Every button gets the same rect (10,10)-(50,30), tag 3 and text "Go". The mode argument
    // picks the click behaviour under test.
    QxButton* make(int mode, bool initial = false) {
        auto* b = new QxButton(CRect(10, 10, 50, 30), &listener, 3, frame.get(), "Go", initial, mode);
        frame->addView(b);
        return b;
    }
    // The release is sent only when the press returns kMouseEventHandled. The press result is
    // returned so tests can check which kind of handling the button asked for.
    CMouseEventResult click(QxButton* b, long buttons, CPoint where = CPoint(20, 20)) {
        const CMouseEventResult down = b->onMouseDown(where, buttons, 0);
        if (down == kMouseEventHandled) b->onMouseUp(where, buttons, 0);
        return down;
    }
};

} // namespace

TEST_F(ButtonFixture, ModesOnPressAndRelease) {
    struct Case {
        int mode;
        float afterDown, afterUp;
        std::vector<float> reports;
    };
    // Each case gives the mode, the value after press and after release, and the values reported.
    // Modes 0, 4 and 5 go 1 then 0 and report both. Modes 2, 3 and 9 stay at 1 and report once.
    // Mode 6 reaches 1 but reports only 0. Mode 8 stays 0 on press and counts to 1 on release.
    for (const Case& k :
         {Case{0, 1, 0, {1, 0}}, Case{2, 1, 1, {1}}, Case{3, 1, 1, {1}}, Case{4, 1, 0, {1, 0}},
          Case{5, 1, 0, {1, 0}}, Case{6, 1, 0, {0}}, Case{9, 1, 1, {1}}, Case{8, 0, 1, {1}}}) {
        // One listener serves every button, so earlier reports are cleared before each case.
        listener.values.clear();
        QxButton* b = make(k.mode);
        CPoint p(20, 20);
        long left = kLButton;
        EXPECT_EQ(b->onMouseDown(p, left, 0), kMouseEventHandled) << k.mode;
        EXPECT_EQ(b->getValue(), k.afterDown) << k.mode;
        EXPECT_TRUE(b->pressed);
        b->onMouseUp(p, left, 0);
        EXPECT_EQ(b->getValue(), k.afterUp) << k.mode;
        EXPECT_EQ(listener.values, k.reports) << k.mode;
    }
    // counter on release: a release outside counts nothing
    QxButton* counter = make(8);
    CPoint in(20, 20), out(80, 50);
    long left = kLButton;
    counter->onMouseDown(in, left, 0);
    // Dragging outside the rect clears hovered, so the mode-8 release outside leaves the count at
    // 0.
    counter->onMouseMoved(out, left, 0);
    EXPECT_FALSE(counter->hovered);
    counter->onMouseUp(out, left, 0);
    EXPECT_EQ(counter->getValue(), 0.0f);
}

TEST_F(ButtonFixture, CounterToggleAndClickKind) {
    // Mode 1 with three states counts up on each left click and wraps, giving 1, 2, 0, 1.
    QxButton* counter = make(1);
    counter->numStates = 3;
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        click(counter, kLButton);
        seen.push_back(counter->getValue());
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 0, 1}));
    // A right click returns the no-move-or-up result and leaves the count where it was.
    EXPECT_EQ(click(counter, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(counter->getValue(), 1.0f);
    click(counter, kLButton | kRButton); // both bits with three states: back to 0
    EXPECT_EQ(counter->getValue(), 0.0f);

    // Mode 7: a right click sets 2, a left click from 2 goes to 0, and a further left click goes
    // to 1.
    QxButton* toggle = make(7);
    click(toggle, kRButton);
    EXPECT_EQ(toggle->getValue(), 2.0f);
    click(toggle, kLButton);
    EXPECT_EQ(toggle->getValue(), 0.0f);
    click(toggle, kLButton);
    EXPECT_EQ(toggle->getValue(), 1.0f);

    // Mode 10 encodes the kind of click as the value: double left 3, left 1, right 2. It never
    // calls controlBeginEdit, and a press outside the rect is not handled.
    QxButton* kind = make(10);
    const int beginsBefore = listener.begins;
    struct Case {
        long buttons;
        float value;
    };
    for (const Case& k : {Case{kLButton | kDoubleClick, 3}, Case{kLButton, 1}, Case{kRButton, 2}}) {
        EXPECT_EQ(click(kind, k.buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(kind->getValue(), k.value);
    }
    EXPECT_EQ(listener.begins, beginsBefore); // no edit wrapping
    EXPECT_EQ(click(kind, kLButton, CPoint(80, 50)), kMouseEventNotHandled);
}

TEST_F(ButtonFixture, SubImagesByLayout) {
    QxButton* b = make(0);
    struct Case {
        uint32_t layout;
        int value;
        bool pressed, hovered;
        int expected;
    };
    // Each case sets the layout, value, pressed and hovered flags and gives the expected
    // sub-image. For example, layout 3 with value 1 gives 5 when hovered but released, and 4 when
    // pressed.
    for (const Case& k : {Case{0, 1, true, true, 1}, Case{1, 1, false, false, 2}, Case{1, 1, true, false, 3},
                          Case{3, 1, false, true, 5}, Case{3, 1, true, true, 4}, Case{2, 0, false, true, 1},
                          Case{4, 5, false, true, 2}, Case{4, 0, true, true, 1}, Case{8, 2, true, true, 1},
                          Case{8, 0, false, true, 2}, Case{12, 0, true, false, 1}}) {
        // The flags are written directly so subImage is tested without any mouse events.
        b->frameLayout = k.layout;
        b->pressed = k.pressed;
        b->hovered = k.hovered;
        EXPECT_EQ(b->subImage(k.value), k.expected) << k.layout << " " << k.value;
    }
}

TEST_F(ButtonFixture, FlashShowsTheOnImageForTwoDraws) {
    // A 40 x 40 strip: red in the top half and green in the bottom half, each 20 pixels tall.
    // (20,20) inside the button samples whichever half is shown.
    COffscreenContext strip(nullptr, 40, 40, kTransparentCColor);
    strip.setFillColor(kRedCColor);
    strip.drawRect(CRect(0, 0, 40, 20), kDrawFilled);
    strip.setFillColor(kGreenCColor);
    strip.drawRect(CRect(0, 20, 40, 40), kDrawFilled);
    CBitmap bitmap;
    bitmap.setPlatformBitmap(&strip);
    QxButton* b = make(0);
    b->setBackground(&bitmap);
    // The text is cleared so no label covers the sampled pixel.
    b->buttonText.clear();
    b->flashCount = 1;
    click(b, kLButton);
    // The click raises flashCount from 1 to 3. The next two renders show the green image even
    // though the mode-0 value fell back to 0, and the third shows red again.
    EXPECT_EQ(b->flashCount, 3);
    std::vector<CColor> shown;
    for (int i = 0; i < 3; ++i) {
        frame->render();
        shown.push_back(frame->getPixel(20, 20));
    }
    EXPECT_EQ(shown, (std::vector<CColor>{kGreenCColor, kGreenCColor, kRedCColor}));
    // The background is detached before the stack-allocated bitmap goes out of scope.
    b->setBackground(nullptr);
}

TEST_F(ButtonFixture, ConditionAndBoundValueOverrideTheValue) {
    struct Fixed : QxCondition {
        bool isTrue() override { return answer; }
        bool answer = true;
    };
    // While a condition is set, a render forces the value to the condition's answer and overrides
    // setValue: true gives 1 and false gives 0.
    QxButton* b = make(7);
    auto* condition = new Fixed;
    b->condition = condition;
    b->setValue(0);
    b->update(nullptr);
    EXPECT_TRUE(b->isDirty());
    frame->render();
    EXPECT_EQ(b->getValue(), 1.0f);
    condition->answer = false;
    b->setValue(1);
    frame->render();
    EXPECT_EQ(b->getValue(), 0.0f);

    // With a bound value of 2 and four states, the click counts on from 2 to 3. After the clock
    // advances, the idle draw shows the bound 2 again.
    QxButton* bound = make(1);
    float external = 2;
    bound->boundValue = &external;
    bound->numStates = 4;
    click(bound, kLButton); // counts from the bound value
    EXPECT_EQ(bound->getValue(), 3.0f);
    fakeClock() += 1;
    frame->idle();
    EXPECT_EQ(bound->getValue(), 2.0f); // the next draw shows the owner's value again
}

TEST_F(ButtonFixture, TextsTypeAndMenu) {
    QxButton* b = make(0);
    // An empty text is ignored and "Go" stays. cmpButtonText returns 0 on a match and 1 against
    // the empty string.
    b->setButtonText("");
    EXPECT_EQ(b->buttonText, "Go");
    EXPECT_EQ(b->cmpButtonText("Go"), 0);
    EXPECT_EQ(b->cmpButtonText(""), 1);
    b->setButtonText("Stop");
    EXPECT_NE(b->cmpButtonText("Go"), 0);
    EXPECT_TRUE(b->isTypeOf("QxBUTTON"));
    EXPECT_FALSE(b->isTypeOf("CControl"));
    EXPECT_EQ(b->kind, kQxControlButton);

    // A right click at (30,25) opens the container as the frame's modal view, gives it the
    // button's tag 3 as its additional ID, and moves its top-left corner to the click point.
    auto* menu = new QxViewContainer(CRect(0, 0, 20, 20), nullptr, 0, frame.get());
    b->addMenu(menu);
    EXPECT_EQ(click(b, kRButton, CPoint(30, 25)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame->modalView, menu);
    EXPECT_EQ(menu->getAdditionalID(), 3);
    EXPECT_EQ(menu->getViewSize().getTopLeft(), CPoint(30, 25));
    // Closing the menu sets the button to 0 and opening it sets 1.
    b->onMenuClose(nullptr);
    EXPECT_EQ(b->getValue(), 0.0f);
    b->onMenuOpen(nullptr);
    EXPECT_EQ(b->getValue(), 1.0f);

    // A hidden button ignores clicks unless clickWhenHidden is set. The menu is removed as well,
    // so the left click is handled as a plain press.
    b->setVisible(false);
    EXPECT_EQ(click(b, kLButton), kMouseEventNotHandled);
    b->clickWhenHidden = true;
    b->menu = nullptr;
    EXPECT_EQ(click(b, kLButton), kMouseEventHandled);
}

TEST_F(ButtonFixture, MenuModeOpensItsOptionMenuAndShowsItselfPressed) {
    // In mode 9 a left click opens the option menu and returns not handled. extraCallBack lets the
    // menu drive the button's value: 1 while open and 0 after close.
    QxButton* b = make(9);
    auto* menu = new QxOptionMenu(CRect(40, 5, 90, 20), nullptr, 8, frame.get());
    menu->addEntry("one");
    menu->addEntry("two");
    menu->extraCallBack = b;
    b->addMenu(menu);
    EXPECT_EQ(click(b, kLButton), kMouseEventNotHandled);
    EXPECT_TRUE(menu->isOpen);
    EXPECT_EQ(b->getValue(), 1.0f); // told by the menu
    menu->close();
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(b->getValue(), 0.0f);
}
