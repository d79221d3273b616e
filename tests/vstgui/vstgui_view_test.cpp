// Views in a headless frame: mouse routing by pointer index, wheel, z-order, and redrawing dirty
// views on idle, read back from the frame's surface.
#include "KitTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kittest;

namespace {

// A control that fills its rectangle with its colour and records the mouse calls it gets.
class Probe : public CControl {
public:
    // The listener is optional. The colour stays public so a test can change it before a redraw.
    Probe(const CRect& r, CColor colour, CControlListener* listener = nullptr)
        : CControl(r, listener), colour(colour) {}

    // Each draw is counted so a test can tell whether idle redrew the view. It fills size, the
    // view's rect in its parent's coordinates.
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(colour);
        context->drawRect(size, kDrawFilled);
    }
    // The return value is the test's choice through downResult, and that result decides whether
    // the frame tracks this pointer afterwards.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned index) override {
        log.push_back("down" + std::to_string(index));
        lastPoint = where;
        lastButtons = buttons;
        return downResult;
    }
    CMouseEventResult onMouseUp(CPoint& where, const long&, unsigned index) override {
        log.push_back("up" + std::to_string(index));
        lastPoint = where;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long&, unsigned index) override {
        log.push_back("moved" + std::to_string(index));
        lastPoint = where;
        return kMouseEventHandled;
    }
    void onMouseCancelled(unsigned index) override { log.push_back("cancel" + std::to_string(index)); }
    // Lets this view take a press from a second pointer while it is already tracking the first.
    bool acceptsSecondMouse() const override { return secondMouse; }
    // The distance is logged truncated to int, so 3.0 becomes "wheel3". Returning takesWheel false
    // refuses the wheel.
    bool onWheel(const CPoint&, const float& distance, const long&) override {
        log.push_back("wheel" + std::to_string(static_cast<int>(distance)));
        return takesWheel;
    }

    CColor colour;
    CMouseEventResult downResult = kMouseEventHandled;
    bool secondMouse = false;
    bool takesWheel = true;
    int draws = 0;
    CPoint lastPoint;
    long lastButtons = 0;
    std::vector<std::string> log;
};

class Listener : public CControlListener {
public:
    void valueChanged(CControl*) override { ++changes; }
    long controlModifierClicked(CControl*, long button) override {
        asked.push_back(button);
        return answer;
    }
    void controlBeginEdit(CControl*) override { calls.push_back("begin"); }
    void controlEndEdit(CControl*) override { calls.push_back("end"); }

    long answer = 0;
    int changes = 0;
    std::vector<long> asked;
    std::vector<std::string> calls;
};

// bottom is added before top, and later views lie above earlier ones for both drawing and hitting.
// Presses in the overlap therefore reach top.
class KitViews : public ::testing::Test {
protected:
    KitViews() {
        // Setting the background colour to black makes uncovered pixels read back as kBlackCColor.
        frame.useOffscreen(true); // as the editor asks; the surface is drawn all the same
        frame.setBackgroundColor(kBlackCColor);
        frame.addView(bottom);
        frame.addView(top);
    }
    CFrame frame{CRect(0, 0, 100, 80), nullptr, nullptr};
    // overlapping in (30, 20) to (50, 40)
    Probe* bottom = new Probe(CRect(10, 10, 50, 40), kRedCColor);
    Probe* top = new Probe(CRect(30, 20, 70, 60), kGreenCColor);
};

// onMouseDown takes a non-const CPoint&, so the helper copies its argument and tests can pass
// temporaries.
CMouseEventResult press(CFrame& frame, CPoint p, long buttons, unsigned index) {
    return frame.onMouseDown(p, buttons, index);
}

} // namespace

TEST_F(KitViews, APressGoesToTheTopmostHitViewWhichThenTracksThatPointer) {
    EXPECT_EQ(press(frame, CPoint(35, 25), kLButton, 0), kMouseEventHandled);
    EXPECT_EQ(top->log, (std::vector<std::string>{"down0"}));
    EXPECT_TRUE(bottom->log.empty());
    EXPECT_EQ(frame.getMouseDownView(0), top);
    EXPECT_EQ(frame.getMouseDownView(1), nullptr);
    // A tracked view gets moves and the release for its pointer even outside its rect. The release
    // ends the tracking.
    CPoint p(90, 70); // outside the view: still its move and release
    frame.onMouseMoved(p, kLButton, 0);
    frame.onMouseUp(p, kLButton, 0);
    EXPECT_EQ(top->log, (std::vector<std::string>{"down0", "moved0", "up0"}));
    EXPECT_EQ(frame.getMouseDownView(0), nullptr);
    // A second release with nothing tracked for index 0 is not handled.
    EXPECT_EQ(frame.onMouseUp(p, kLButton, 0), kMouseEventNotHandled);

    // hidden or mouse-disabled views are passed over
    top->setVisible(false);
    press(frame, CPoint(35, 25), kLButton, 0);
    EXPECT_EQ(bottom->log.size(), 1u);
    frame.onMouseUp(p, kLButton, 0);
    top->setVisible(true);
    top->setMouseEnabled(false);
    press(frame, CPoint(35, 25), kLButton, 1);
    EXPECT_EQ(bottom->log.back(), "down1");
    EXPECT_EQ(press(frame, CPoint(95, 5), kLButton, 0), kMouseEventNotHandled);
    // Pointer indices 0 and 1 are tracked and index 2 is refused, even over a view.
    EXPECT_EQ(press(frame, CPoint(35, 25), kLButton, 2), kMouseEventNotHandled) << "only indices 0 and 1";
}

TEST_F(KitViews, PerIndexMouseDownRules) {
    struct Case {
        const char* name;
        bool secondMouse;
        long secondButtons;
        const char* expectTopGets; // the second press, or empty when it goes below
    };
    // Each case first tracks index 0 on top, then presses with index 1 at the same point and
    // checks which view gets it.
    const Case cases[] = {
        {"a tracking view is passed over for the other pointer", false, kLButton, ""},
        {"unless it accepts a second mouse", true, kLButton, "down1"},
        {"or the press is exactly the right button", false, kRButton, "down1"},
        {"right with a modifier is not exactly right", false, kRButton | kShift, ""},
    };
    for (const Case& c : cases) {
        top->log.clear();
        bottom->log.clear();
        top->secondMouse = c.secondMouse;
        press(frame, CPoint(35, 25), kLButton, 0);
        ASSERT_EQ(frame.getMouseDownView(0), top);
        press(frame, CPoint(35, 25), c.secondButtons, 1);
        // An empty expectTopGets means the press should pass to bottom.
        if (*c.expectTopGets) {
            EXPECT_EQ(top->log.back(), c.expectTopGets) << c.name;
            EXPECT_EQ(frame.getMouseDownView(1), top) << c.name;
        } else {
            EXPECT_EQ(bottom->log, (std::vector<std::string>{"down1"})) << c.name;
            EXPECT_EQ(frame.getMouseDownView(1), bottom) << c.name;
        }
        CPoint p(0, 0);
        // Releasing both indices resets tracking so the next case starts from a clean frame.
        frame.onMouseUp(p, 0, 0);
        frame.onMouseUp(p, 0, 1);
    }
}

TEST_F(KitViews, OnlyAHandledPressIsTracked) {
    for (const auto result : {kMouseDownEventHandledButDontNeedMovedOrUpEvents, kMouseEventNotHandled}) {
        top->downResult = result;
        // Both results go back to the caller, but neither leaves the view tracked. The press also
        // stops at top and never falls through to bottom.
        EXPECT_EQ(press(frame, CPoint(35, 25), kLButton, 0), result);
        EXPECT_EQ(frame.getMouseDownView(0), nullptr);
        EXPECT_TRUE(bottom->log.empty()) << "the first hit view decides";
    }
}

TEST_F(KitViews, ModifierClicksAskTheListenerFirst) {
    Listener listener;
    top->setListener(&listener);
    struct Case {
        long buttons;
        long answer;
        bool asked;
        bool reachesControl;
    };
    // Per the table, the listener is asked about right presses and left presses with shift or
    // kApple, but not about left, middle or double-clicks. A non-zero answer swallows the press:
    // it still returns handled, but the control gets nothing and nothing is tracked.
    const Case cases[] = {
        {kLButton, 1, false, true},
        {kMButton, 1, false, true},
        {kRButton, 0, true, true},
        {kRButton, 1, true, false},
        {kLButton | kShift, 1, true, false},
        {kLButton | kApple, 0, true, true},
        {kLButton | kDoubleClick, 1, false, true},
    };
    for (const Case& c : cases) {
        listener.asked.clear();
        listener.answer = c.answer;
        top->log.clear();
        // (60, 50) lies only inside top, so bottom can never take the press.
        EXPECT_EQ(press(frame, CPoint(60, 50), c.buttons, 0), kMouseEventHandled);
        EXPECT_EQ(listener.asked.size(), c.asked ? 1u : 0u) << c.buttons;
        if (c.asked) {
            EXPECT_EQ(listener.asked[0], c.buttons);
        }
        EXPECT_EQ(top->log.size(), c.reachesControl ? 1u : 0u) << c.buttons;
        EXPECT_EQ(frame.getMouseDownView(0), c.reachesControl ? top : nullptr) << c.buttons;
        CPoint p;
        frame.onMouseUp(p, 0, 0);
    }
}

TEST_F(KitViews, CancelEndsOnlyThatPointersPress) {
    top->secondMouse = true;
    press(frame, CPoint(35, 25), kLButton, 0);
    press(frame, CPoint(60, 50), kLButton, 1);
    frame.onMouseCancelled(1);
    // The cancel goes to the view tracking index 1 and leaves index 0 on top.
    EXPECT_EQ(top->log.back(), "cancel1");
    EXPECT_EQ(frame.getMouseDownView(1), nullptr);
    EXPECT_EQ(frame.getMouseDownView(0), top);
    frame.onMouseCancelled(1); // nothing tracked: nothing happens
    // top's log stays at down0, down1 and cancel1, so the second cancel reached nobody.
    EXPECT_EQ(top->log.size(), 3u);
}

TEST_F(KitViews, RemovingATrackedViewForgetsIt) {
    press(frame, CPoint(35, 25), kLButton, 0);
    // The extra reference keeps top alive after removeView, so its state can still be checked.
    // forget drops that reference at the end.
    top->remember();
    EXPECT_TRUE(frame.removeView(top));
    EXPECT_FALSE(top->isAttached());
    EXPECT_EQ(frame.getMouseDownView(0), nullptr);
    CPoint p;
    EXPECT_EQ(frame.onMouseUp(p, 0, 0), kMouseEventNotHandled);
    // A view that is no longer a child cannot be removed again.
    EXPECT_FALSE(frame.removeView(top));
    top->forget();
    // deleting a child outright takes it out of its container too
    delete bottom;
    // Deleting bottom takes it out of the frame, and top is already gone, so the count drops to 0.
    EXPECT_EQ(frame.getNbViews(), 0);
}

TEST_F(KitViews, WheelGoesToTheViewUnderTheMouse) {
    EXPECT_TRUE(frame.onWheel(CPoint(60, 50), kMouseWheelAxisY, 3.0f, 0));
    EXPECT_TRUE(frame.onWheel(CPoint(60, 50), kMouseWheelAxisX, 2.0f, 0));
    // The horizontal 2.0 reaches the view as -2.
    EXPECT_EQ(top->log, (std::vector<std::string>{"wheel3", "wheel-2"})) << "horizontal comes negated";
    top->takesWheel = false;
    // top refuses at (35, 25) and the search stops there: bottom, beneath it, is never asked.
    EXPECT_FALSE(frame.onWheel(CPoint(35, 25), 1.0f, 0)) << "a plain view that refuses ends the search";
    EXPECT_TRUE(bottom->log.empty());
    EXPECT_FALSE(frame.onWheel(CPoint(95, 5), 1.0f, 0));
}

TEST_F(KitViews, ZOrderDecidesDrawingAndHitting) {
    frame.idle();
    EXPECT_EQ(frame.getPixel(35, 25), kGreenCColor);
    // Moving bottom to index 1 puts it above top, so redrawing and hitting now favour bottom in
    // the overlap.
    EXPECT_TRUE(frame.changeViewZOrder(bottom, 1));
    EXPECT_EQ(frame.getView(1), bottom);
    frame.idle();
    EXPECT_EQ(frame.getPixel(35, 25), kRedCColor);
    press(frame, CPoint(35, 25), kLButton, 0);
    EXPECT_EQ(frame.getMouseDownView(0), bottom);
    EXPECT_EQ(frame.getViewAt(CPoint(35, 25)), bottom);
    EXPECT_EQ(frame.getViewAt(CPoint(95, 5)), nullptr);
    // The frame is not one of its own children, so it cannot be reordered.
    EXPECT_FALSE(frame.changeViewZOrder(&frame, 0));
}

TEST_F(KitViews, IdleRedrawsDirtyViewsAndOnlyThem) {
    frame.idle();
    EXPECT_EQ(frame.getPixel(15, 15), kRedCColor);
    EXPECT_EQ(frame.getPixel(65, 55), kGreenCColor);
    EXPECT_EQ(frame.getPixel(90, 5), kBlackCColor);
    // After idle no invalid area remains.
    EXPECT_TRUE(frame.getInvalidArea().isEmpty());
    const int topDraws = top->draws;
    frame.idle(); // nothing dirty
    EXPECT_EQ(top->draws, topDraws);

    bottom->colour = kBlueCColor;
    bottom->setDirty();
    // setDirty only marks the view; the surface changes at the next idle.
    EXPECT_EQ(frame.getPixel(15, 15), kRedCColor) << "not before the idle";
    frame.idle();
    EXPECT_EQ(frame.getPixel(15, 15), kBlueCColor);
    // Redrawing bottom also repaints top over the overlap, so top stays above.
    EXPECT_EQ(frame.getPixel(35, 25), kGreenCColor) << "the view above is drawn again over it";

    // a value change makes a control dirty
    top->colour = kWhiteCColor;
    // The value change alone marks the control dirty and brings it into the next redraw.
    top->setValue(0.7f);
    frame.idle();
    EXPECT_EQ(frame.getPixel(65, 55), kWhiteCColor);

    top->setVisible(false);
    frame.idle();
    // Hiding top uncovers the background outside bottom and bottom's blue inside the overlap.
    EXPECT_EQ(frame.getPixel(65, 55), kBlackCColor);
    EXPECT_EQ(frame.getPixel(35, 25), kBlueCColor);
}

TEST(KitContainer, BackgroundAndSubviewsAreDrawnTheSameWithAndWithoutOffscreen) {
    ResourceRoot root(fixtures());
    for (const bool offscreen : {false, true}) {
        CFrame frame(CRect(0, 0, 60, 60), nullptr, nullptr);
        auto* container = new CViewContainer(CRect(10, 10, 50, 50), &frame);
        container->setBackgroundColor(kBlueCColor);
        container->useOffscreen(offscreen);
        auto* child = new Probe(CRect(5, 5, 15, 15), kRedCColor); // container coordinates
        container->addView(child);
        frame.addView(container);
        frame.idle();
        // The child at (5, 5) to (15, 15) in a container at (10, 10) covers frame pixels (15, 15)
        // to (25, 25), so (16, 16) is red.
        EXPECT_EQ(frame.getPixel(16, 16), kRedCColor) << offscreen;
        EXPECT_EQ(frame.getPixel(12, 12), kBlueCColor) << offscreen;
        EXPECT_EQ(frame.getPixel(55, 55), kBlackCColor) << offscreen;
        // a bitmap background instead, from its offset
        CBitmap* grid = new CBitmap(CResourceDescription("grid.png"));
        container->setBackground(grid);
        container->setBackgroundOffset(CPoint(1, 2));
        grid->forget();
        frame.idle();
        // With offset (1, 2), the container's top-left pixel at frame (10, 10) shows the bitmap
        // shifted by that offset. The expected colour is the fixture's.
        EXPECT_EQ(frame.getPixel(10, 10), (CColor{50, 90, 200, 255})) << offscreen;
        // a press in the child arrives in container coordinates
        CPoint p(17, 18);
        frame.onMouseDown(p, kLButton, 0);
        // Frame (17, 18) minus the container's origin (10, 10) gives (7, 8). The container, not
        // the frame, tracks the child.
        EXPECT_EQ(child->lastPoint, CPoint(7, 8));
        EXPECT_EQ(container->getMouseDownView(0), child);
        CPoint f(7, 8);
        child->localToFrame(f);
        EXPECT_EQ(f, CPoint(17, 18));
        child->frameToLocal(f);
        EXPECT_EQ(f, CPoint(7, 8));
        // With the deep search the child itself is found, not the container holding it.
        EXPECT_EQ(frame.getViewAt(CPoint(17, 18), true), child);
    }
}

TEST(KitContainer, AttachedAndRemovedFollowTheContainer) {
    CFrame frame(CRect(0, 0, 20, 20), nullptr, nullptr);
    auto* view = new Probe(CRect(0, 0, 5, 5), kRedCColor);
    EXPECT_FALSE(view->isAttached());
    EXPECT_TRUE(frame.addView(view));
    // Adding a view that is already a child fails and leaves it attached once.
    EXPECT_FALSE(frame.addView(view)) << "twice";
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(view->getFrame(), &frame);
    EXPECT_EQ(view->getParentView(), &frame);
    // Passing false leaves the view alive, so the test releases it itself with forget.
    EXPECT_TRUE(frame.removeView(view, false));
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(view->getParentView(), nullptr);
    view->forget();
    // A null view is rejected.
    EXPECT_FALSE(frame.addView(nullptr));
}

TEST(KitView, LayerSizeMovesTheViewToTheOriginAndBack) {
    CView view(CRect(30, 40, 50, 45));
    view.setLayerSize(false);
    // The size 20x5 is kept and only the origin moves to (0, 0). Passing true restores the
    // original rect.
    EXPECT_EQ(view.getViewSize(), CRect(0, 0, 20, 5));
    view.setLayerSize(true);
    EXPECT_EQ(view.getViewSize(), CRect(30, 40, 50, 45));
}
