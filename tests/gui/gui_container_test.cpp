// The own container: child placement, background styles and drawing, two-pointer routing, popup
// close rules, hover, drag targets and ownership.
#include "GuiControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// Each test gets a fresh frame and one container at (20, 10)-(120, 90) added to it. Children are
// given to the panel with addControl, and the test never deletes them itself; they are released
// when the frame held by the unique_ptr goes at the end of the test.
struct ContainerFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame();
    QxViewContainer* panel = nullptr;
    void SetUp() override {
        // The frame pointer passed last registers the panel with the frame, so the frame's own
        // control list counts it too; the last test relies on this.
        panel = new QxViewContainer(CRect(20, 10, 120, 90), nullptr, 0, frame.get());
        frame->addView(panel);
    }
    // Pointer index 0 is the first pointer and is the default; the two-pointer test passes 1 for
    // the second.
    CMouseEventResult down(CPoint p, long buttons, unsigned index = 0) {
        return panel->onMouseDown(p, buttons, index);
    }
    CMouseEventResult up(CPoint p, unsigned index = 0) {
        // A release reports no buttons held.
        long b = 0;
        return panel->onMouseUp(p, b, index);
    }
};

} // namespace

TEST_F(ContainerFixture, ChildrenSitRelativeToTheCornerAndFollowIt) {
    // The child a is placed at the panel's corner plus (5, 7): (20 + 5, 10 + 7) = (25, 17),
    // keeping its 10 by 10 size.
    auto* a = new Probe(CRect(0, 0, 10, 10), frame.get(), 1);
    auto* kept = new Probe(CRect(50, 60, 55, 65), frame.get(), 2);
    // Margin 0 widens the mouseable area to the left by 3 (25 becomes 22). The rect is set again
    // so that the new margin is applied.
    a->mouseMargins[0] = 3;
    a->setViewRect(CRect(0, 0, 10, 10));
    panel->addControl(a, 5, 7);
    panel->addControl(kept, -10000, 0);
    EXPECT_EQ(a->getViewSize(), CRect(25, 17, 35, 27));
    EXPECT_EQ(a->getMouseableArea(), CRect(22, 17, 35, 27)); // margins move along
    EXPECT_EQ(kept->getViewSize(), CRect(50, 60, 55, 65));
    EXPECT_EQ(a->getParentView(), panel);

    // After the move the corner is (40, 40), so a goes to (45, 47). kept, which was added with x
    // -10000, first kept its own rect; now it lands on the corner with its 5 by 5 size.
    CRect moved(40, 40, 140, 120);
    panel->setViewSize(moved);
    EXPECT_EQ(a->getViewSize(), CRect(45, 47, 55, 57));
    EXPECT_EQ(kept->getViewSize(), CRect(40, 40, 45, 45)); // stored (0, 0): to the corner
    EXPECT_EQ(panel->getMouseableArea(), moved);           // no margins for containers

    // a ends at (41, 42) with width 30 and height still 10, so the call reads as tag 1, offset (1,
    // 2), width 30, and -1 leaving the height as it was.
    panel->setPos(1, 1, 2, 30, -1);
    EXPECT_EQ(a->getViewSize(), CRect(41, 42, 71, 52));
    // Only kept's width changes, from 5 to 8 (40 to 48); -1 leaves its height of 5.
    panel->setNewWidthHeight(2, 8, -1);
    EXPECT_EQ(kept->getViewSize(), CRect(40, 40, 48, 45));
    CPoint absolute(100, 100);
    // kept is placed at absolute (100, 100); read back relative to the corner (40, 40), this gives
    // (60, 60).
    panel->setControlPositionAbsolut(absolute, 2);
    int x = 0, y = 0;
    panel->getRelativeCtrlPos(kept, x, y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 60);

    auto* centred = new Probe(CRect(0, 0, 31, 4), frame.get(), 3);
    // x is half the panel width, 50, minus half the child width 31 rounded down to 15, which gives
    // 35.
    panel->addControlCenterX(centred, 0);
    panel->getRelativeCtrlPos(centred, x, y);
    EXPECT_EQ(x, 50 - 15);

    // Lookups return nullptr when nothing matches. a is the first child added, so both the
    // plain-type lookup and getFirstControl return it.
    EXPECT_EQ(panel->getControlByTag(2), kept);
    EXPECT_EQ(panel->getControlByTag(9), nullptr);
    EXPECT_EQ(panel->getControlByType(kQxControlPlain), a);
    EXPECT_EQ(panel->getControlByType(kQxControlKnob), nullptr);
    EXPECT_EQ(panel->getFirstControl(), a);
}

TEST_F(ContainerFixture, OptimiseSizeTakesTheBoxOfVisibleChildren) {
    // a sits at absolute (30, 30)-(40, 40) and b at (60, 40)-(70, 50). Their bounding box (30,
    // 30)-(70, 50) becomes the panel's rect.
    auto* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    auto* b = new Probe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(a, 10, 20);
    panel->addControl(b, 40, 30);
    panel->optimiseSize();
    EXPECT_EQ(panel->getViewSize(), CRect(30, 30, 70, 50));
    EXPECT_EQ(a->getViewSize(), CRect(30, 30, 40, 40)); // children stay where they were
    EXPECT_EQ(b->getViewSize(), CRect(60, 40, 70, 50));

    // With no visible child the box is empty, so the panel becomes (0, 0, 0, 0), while the
    // children keep their absolute rects.
    panel->setAllVisible(false);
    panel->optimiseSize();
    EXPECT_EQ(panel->getViewSize(), CRect(0, 0, 0, 0));
    EXPECT_EQ(a->getViewSize(), CRect(30, 30, 40, 40));
}

TEST_F(ContainerFixture, StylesPaintBackgroundUnderTheChildren) {
    // The child lands at (30, 20)-(40, 30) and draws in the probe's default red over the green
    // fill.
    auto* child = new Probe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(child, 10, 10);
    panel->backColor = kGreenCColor;
    panel->styleFlags = kQxStyleFill;
    frame->render();
    // The fill covers (20, 10) through (119, 89); the right and bottom edges 120 and 90 are
    // outside.
    EXPECT_EQ(frame->getPixel(20, 10), kGreenCColor);
    EXPECT_EQ(frame->getPixel(119, 89), kGreenCColor);
    EXPECT_EQ(frame->getPixel(120, 90), kBlackCColor); // outside: the frame's own background
    EXPECT_EQ(frame->getPixel(35, 25), kRedCColor);

    // style bit 1 means no background at all
    panel->styleFlags = kQxStyleNone | kQxStyleFill;
    // The whole surface is filled blue first, so any pixel the panel leaves alone shows blue.
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    context->setFillColor(kBlueCColor);
    context->drawRect(CRect(0, 0, 200, 150), kDrawFilled);
    panel->draw(context.get());
    EXPECT_EQ(frame->getPixel(20, 10), kBlueCColor);
    EXPECT_EQ(frame->getPixel(35, 25), kRedCColor);

    // through an offscreen the picture is the same
    panel->styleFlags = kQxStyleFill;
    // (10, 10) lies outside the panel, so it keeps the blue from the earlier fill.
    panel->enableOffscreen();
    panel->draw(context.get());
    EXPECT_EQ(frame->getPixel(20, 10), kGreenCColor);
    EXPECT_EQ(frame->getPixel(35, 25), kRedCColor);
    EXPECT_EQ(frame->getPixel(10, 10), kBlueCColor);
}

TEST_F(ContainerFixture, IdleRedrawsOnlyDirtyChildren) {
    // a lands at (20, 10)-(30, 20) and b at (70, 60)-(80, 70), so (75, 65) samples b.
    auto* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    auto* b = new Probe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(a, 0, 0);
    panel->addControl(b, 50, 50);
    // The first idle draws both children at least once; the counts taken after it are the
    // baseline.
    frame->idle();
    const int aDraws = a->draws, bDraws = b->draws;
    EXPECT_GE(aDraws, 1);
    b->colour = kCyanCColor;
    // Changing the colour alone does not count; the dirty flag is what makes the next idle draw b
    // again.
    b->setDirty(true);
    frame->idle();
    EXPECT_EQ(a->draws, aDraws);
    EXPECT_EQ(b->draws, bDraws + 1);
    EXPECT_EQ(frame->getPixel(75, 65), kCyanCColor);
    frame->idle();
    EXPECT_EQ(b->draws, bDraws + 1); // nothing dirty, nothing drawn
}

TEST_F(ContainerFixture, PressesAreTrackedPerPointer) {
    // a covers (20, 10)-(60, 50), so (30, 20) hits it for every pointer below.
    auto* a = new Probe(CRect(0, 0, 40, 40), frame.get());
    panel->addControl(a, 0, 0);
    EXPECT_EQ(down(CPoint(30, 20), kLButton, 0), kMouseEventHandled);
    // mouseDownControls is indexed by pointer, and slot 0 now holds a.
    EXPECT_EQ(panel->mouseDownControls[0], a);
    // the second pointer skips a child that already tracks one ...
    EXPECT_EQ(down(CPoint(30, 20), kLButton, 1), kMouseEventNotHandled);
    // A log size of 1 shows that the refused second-pointer left press never reached a.
    EXPECT_EQ(a->log.size(), 1u);
    // ... unless it is exactly the right button, or the child accepts a second mouse
    EXPECT_EQ(down(CPoint(30, 20), kRButton, 1), kMouseEventHandled);
    // This frees pointer 1 again before the secondMouse case.
    up(CPoint(30, 20), 1);
    a->secondMouse = true;
    EXPECT_EQ(down(CPoint(30, 20), kLButton, 1), kMouseEventHandled);
    CPoint p(31, 21);
    long b = kLButton;
    // The move carries index 1 and reaches a as "move 1".
    panel->onMouseMoved(p, b, 1);
    EXPECT_EQ(a->last(), "move 1");
    // Releasing pointer 0 still leaves pointer 1 tracked, so active mousing stays true until the
    // forced release on the next lines.
    up(p, 0);
    EXPECT_EQ(a->last(), "up 0");
    EXPECT_TRUE(panel->hasActiveMousing());
    panel->sendMouseUpToActiveMousingControls();
    EXPECT_FALSE(panel->hasActiveMousing());
}

TEST_F(ContainerFixture, AChildAnsweringThreeIsNotTracked) {
    // The child answers the press with the "no moves or ups" result, and the container passes that
    // result back without storing the child.
    auto* a = new Probe(CRect(0, 0, 40, 40), frame.get());
    panel->addControl(a, 0, 0);
    a->downResult = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    EXPECT_EQ(down(CPoint(30, 20), kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(panel->mouseDownControls[0], nullptr);
    // The release is still reported as handled, yet a's last log entry is still the press, so the
    // child never saw the release.
    EXPECT_EQ(up(CPoint(30, 20)), kMouseEventHandled);
    EXPECT_EQ(a->last(), "down 0 2");
}

TEST_F(ContainerFixture, PopupCloseRules) {
    struct Case {
        QxModalMode mode;
        CPoint where;
        bool closes;
    };
    // inside and onChild lie within the popup (20, 10)-(120, 90); outside does not. onChild falls
    // on the child at (20, 10)-(30, 20), so that press goes to the child first and a close-inside
    // popup stays open.
    const CPoint inside(60, 60), outside(150, 120), onChild(25, 15);
    for (const Case& k :
         {Case{kQxModalCloseOutside, outside, true}, Case{kQxModalCloseOutside, inside, false},
          Case{kQxModalCloseInside, inside, true}, Case{kQxModalCloseInside, outside, false},
          Case{kQxModalCloseAnyClick, outside, true}, Case{kQxModalCloseAnyClick, inside, true},
          Case{kQxModalCloseAfterUp, inside, true}, Case{kQxModalCloseInside, onChild, false},
          Case{kQxModalNone, outside, false}}) {
        // A fresh popup and child are made for each case, so a closed popup from one case cannot
        // affect the next.
        auto* popup = new QxViewContainer(CRect(20, 10, 120, 90), nullptr, 0, frame.get());
        auto* child = new Probe(CRect(0, 0, 10, 10), frame.get());
        popup->addControl(child, 0, 0);
        float open = -1;
        // openIndicator is set to 1 when the popup is shown and to 0 when it closes.
        popup->openIndicator = &open;
        popup->showModal(k.mode);
        EXPECT_EQ(open, 1.0f);
        CPoint p(k.where);
        long b = kLButton;
        const CMouseEventResult r = popup->onMouseDown(p, b, 0);
        // The mode and the x of the press are printed when a check fails.
        EXPECT_EQ(frame->modalView == popup, !k.closes) << k.mode << " at " << k.where.x;
        EXPECT_EQ(popup->isVisible(), !k.closes) << k.mode;
        // A closing press tells the caller that no moves or ups are needed, takes the popup out of
        // the frame, and asks for a full redraw.
        if (k.closes) {
            EXPECT_EQ(r, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
            EXPECT_EQ(open, 0.0f);
            EXPECT_FALSE(frame->isChild(popup));
            EXPECT_TRUE(frame->redrawAll);
        }
        popup->onMouseUp(p, b, 0); // a late release closes a mode 5 popup again harmlessly
        // Resetting the frame's modal view and redraw flag lets each case start from the same
        // state; the popup is then taken out of the frame and deleted by the test.
        frame->modalView = nullptr;
        frame->redrawAll = false;
        frame->removeView(popup, false);
        delete popup;
    }
}

TEST_F(ContainerFixture, ShowModalKeepsThePopupInsideTheFrame) {
    // The popup is 50 by 40; the default frame is 200 by 150, which the clamp below shows.
    auto* popup = new QxViewContainer(CRect(0, 0, 50, 40), nullptr, 0, frame.get());
    auto* child = new Probe(CRect(0, 0, 5, 5), frame.get());
    popup->addControl(child, 3, 4);
    int shown = 0;
    popup->showCallbackData = &shown;
    popup->showCallback = [](QxViewContainer* c, void* data) {
        *static_cast<int*>(data) = static_cast<int>(c->getAdditionalID());
    };
    CPoint where(180, 130);
    // The requested corner (180, 130) would end at (230, 170), so it is pulled back to (200 - 50,
    // 150 - 40) = (150, 110). The point is written back, and the child's (3, 4) offset follows to
    // (153, 114).
    popup->showModal(kQxModalCloseOutside, &where, 42);
    EXPECT_EQ(where, CPoint(150, 110));
    EXPECT_EQ(popup->getViewSize(), CRect(150, 110, 200, 150));
    EXPECT_EQ(child->getViewSize(), CRect(153, 114, 158, 119));
    // The callback reads 42, the value passed to showModal, back through getAdditionalID.
    EXPECT_EQ(shown, 42);
    // The shown popup becomes the frame's last and so topmost view.
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), popup);
    frame->idle();
    EXPECT_EQ(frame->getPixel(154, 115), kRedCColor);

    // fixedModalMode overrides the mode asked for on the next showModal. looseFocus closes the
    // first showing before that.
    popup->fixedModalMode = kQxModalCloseInside;
    popup->looseFocus();
    popup->showModal(kQxModalCloseOutside);
    EXPECT_EQ(popup->modalMode, kQxModalCloseInside);
}

TEST_F(ContainerFixture, HidingCancelsATrackedPressAtTheNextMove) {
    auto* a = new Probe(CRect(0, 0, 40, 40), frame.get());
    panel->addControl(a, 0, 0);
    // The press at (30, 20) is tracked by a before the panel is hidden.
    down(CPoint(30, 20), kLButton);
    panel->setVisible(false);
    CPoint p(35, 25);
    long b = kLButton;
    // The move after hiding is not handled; instead the tracked child gets a cancel for pointer 0
    // and tracking is cleared.
    EXPECT_EQ(panel->onMouseMoved(p, b, 0), kMouseEventNotHandled);
    EXPECT_EQ(a->last(), "cancel 0");
    EXPECT_FALSE(panel->hasActiveMousing());
    EXPECT_EQ(down(CPoint(30, 20), kLButton), kMouseEventNotHandled); // hidden: no presses
}

TEST_F(ContainerFixture, HitTestWheelKeysAndDrag) {
    auto* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(a, 0, 0);
    // (25, 15) lies on a at (20, 10)-(30, 20). (60, 60) lies in the panel but on no child, and
    // hitTest counts only child hits until hitTestChildren is switched off.
    EXPECT_TRUE(panel->hitTest(CPoint(25, 15)));
    EXPECT_FALSE(panel->hitTest(CPoint(60, 60))); // inside, but no child is hit
    panel->hitTestChildren = false;
    EXPECT_TRUE(panel->hitTest(CPoint(60, 60)));
    EXPECT_EQ(panel->getViewAt(CPoint(25, 15)), a);
    EXPECT_EQ(panel->getViewAt(CPoint(60, 60)), nullptr);

    struct DragProbe : Probe {
        using Probe::Probe;
        void onDragEnter(CDragContainer*, const CPoint&) override { log.push_back("drag enter"); }
        void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("drag leave"); }
        void onDragMove(CDragContainer*, const CPoint&) override { log.push_back("drag move"); }
        bool onDrop(CDragContainer*, const CPoint&) override {
            log.push_back("drop");
            return true;
        }
        bool onWheel(const CPoint&, const float& d, const long&) override {
            log.push_back("wheel " + std::to_string(int(d)));
            return true;
        }
    };
    // d1 lands at (60, 50)-(70, 60) and d2 at (80, 50)-(90, 60).
    auto* d1 = new DragProbe(CRect(0, 0, 10, 10), frame.get());
    auto* d2 = new DragProbe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(d1, 40, 40);
    panel->addControl(d2, 60, 40);
    CDragContainer drag(CDragContainer::kText, {"x"});
    panel->onDragEnter(&drag, CPoint(65, 55));
    panel->onDragMove(&drag, CPoint(66, 55));
    // Moving from (66, 55) to (85, 55) leaves d1 and enters d2 in one step, which produces d1's
    // "drag leave" and d2's "drag enter".
    panel->onDragMove(&drag, CPoint(85, 55));
    EXPECT_EQ(d1->log, (std::vector<std::string>{"drag enter", "drag move", "drag leave"}));
    EXPECT_EQ(d2->log, (std::vector<std::string>{"drag enter"}));
    EXPECT_TRUE(panel->onDrop(&drag, CPoint(85, 55)));
    EXPECT_EQ(d2->last(), "drop");
    // The first drop cleared the drag target, so a second drop at the same point finds none.
    EXPECT_FALSE(panel->onDrop(&drag, CPoint(85, 55))); // the target was cleared

    EXPECT_TRUE(panel->onWheel(CPoint(85, 55), 3.0f, 0));
    EXPECT_EQ(d2->last(), "wheel 3");
    // (110, 80) lies inside the panel but on no child, so the wheel is not handled.
    EXPECT_FALSE(panel->onWheel(CPoint(110, 80), 3.0f, 0));
}

TEST_F(ContainerFixture, HoverFollowsTheMouseAndStopsWhileAButtonIsDown) {
    // a lands at (20, 10)-(40, 30) and b at (60, 10)-(80, 30).
    auto* a = new Probe(CRect(0, 0, 20, 20), frame.get());
    auto* b = new Probe(CRect(0, 0, 20, 20), frame.get());
    panel->addControl(a, 0, 0);
    panel->addControl(b, 40, 0);
    int ticks = 0;
    panel->updateCallbackData = &ticks;
    // The update callback counts calls; four idles below give four calls.
    panel->updateCallback = [](QxViewContainer*, void* data) { ++*static_cast<int*>(data); };
    frame->platformOnMouseMoved(CPoint(25, 15), 0);
    frame->idle();
    EXPECT_EQ(panel->hoverControl, a);
    // The move over b comes with the left button down, so hover stays on a.
    frame->platformOnMouseMoved(CPoint(65, 15), kLButton);
    frame->idle();
    EXPECT_EQ(panel->hoverControl, a); // a button is down
    frame->platformOnMouseMoved(CPoint(65, 15), 0);
    frame->idle();
    EXPECT_EQ(panel->hoverControl, b);
    EXPECT_EQ(a->log, (std::vector<std::string>{"enter", "exit"}));
    // Leaving the frame clears hover and sends b its exit.
    frame->platformOnMouseExited();
    frame->idle();
    EXPECT_EQ(panel->hoverControl, nullptr);
    EXPECT_EQ(b->last(), "exit");
    EXPECT_EQ(ticks, 4);
}

// A child deleted by its owner's code while still listed, or handed to a second container, used to
// leave a dangling entry that the owner deleted again.
TEST_F(ContainerFixture, ChildrenAreDeletedExactlyOnce) {
    // other is an empty container added first, so the press at (25, 15) misses it and is tracked
    // by a. Deleting a directly must remove it from the child list and from tracking.
    auto* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    auto* other = new QxViewContainer(CRect(0, 0, 50, 50), nullptr, 0, frame.get());
    panel->addControl(other, 0, 0);
    panel->addControl(a, 0, 0);
    down(CPoint(25, 15), kLButton);
    delete a;
    EXPECT_EQ(panel->getChildren().size(), 1u);
    EXPECT_FALSE(panel->hasActiveMousing());

    auto* moved = new Probe(CRect(0, 0, 10, 10), frame.get());
    panel->addControl(moved, 0, 0);
    // Adding moved to other takes it out of panel's list, so each container lists it once.
    other->addControl(moved, 1, 1);
    EXPECT_EQ(panel->getChildren().size(), 1u);
    EXPECT_EQ(other->getChildren().size(), 1u);
    panel->removeAll(); // deletes `other` and with it `moved`
    // The one control left in the frame's list is panel itself, which registered with the frame
    // when it was made.
    EXPECT_EQ(frame->controls.size(), 1u);
}
