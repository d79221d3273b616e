// The control base: frame registration, layers, info-view timing, placement helpers, the modal
// protocol and the drop shadow.
#include "GuiControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

TEST(QxControlTest, FrameGivesListFontAndColourAndTakesThemBack) {
    // A control made without a frame gets no font, size 0 and white text.
    QxControl loose(CRect(0, 0, 10, 10), nullptr, 1, nullptr);
    EXPECT_EQ(loose.font, nullptr);
    EXPECT_EQ(loose.fontSize, 0);
    EXPECT_EQ(loose.fontColor, kWhiteCColor);

    auto frame = makeFrame();
    CFontDesc font("Sans", 11);
    frame->defaultFont = &font;
    auto* a = new QxControl(CRect(0, 0, 10, 10), nullptr, 1, frame.get());
    auto* b = new QxControl(CRect(0, 0, 10, 10), nullptr, 2, frame.get());
    auto* c = new QxControl(CRect(0, 0, 10, 10), nullptr, 3, frame.get());
    // A control made with a frame takes the frame's default font, with size 10 rather than the
    // font's 11, and black text.
    EXPECT_EQ(b->font, &font);
    EXPECT_EQ(b->fontSize, 10);
    EXPECT_EQ(b->fontColor, kBlackCColor);
    // Deleting b takes it out of the frame's list, and the order of a and c is kept.
    delete b;
    EXPECT_EQ(frame->controls, (std::vector<QxControl*>{a, c}));
    // a and c go with the frame
}

TEST(QxControlTest, LayerMaskDecidesVisibility) {
    // Layer n is read from word n / 32, bit n % 32: 33 gives word 1, bit 1 (value 2); 127 gives
    // word 3, bit 31; 96 gives word 3, bit 0.
    uint32_t mask[4] = {0, 0, 0, 0};
    QxControl c(CRect(0, 0, 10, 10), nullptr, 0, nullptr);
    // Without a layer mask the control counts as visible.
    EXPECT_TRUE(c.isVisible());
    c.layerMask = mask;
    struct Case {
        int layer;
        int word;
        uint32_t bit;
    };
    for (const Case& k : {Case{0, 0, 1u}, Case{33, 1, 2u}, Case{127, 3, 1u << 31}, Case{96, 3, 1u}}) {
        c.layer = k.layer;
        mask[0] = mask[1] = mask[2] = mask[3] = 0;
        EXPECT_FALSE(c.isVisible()) << k.layer;
        mask[k.word] = k.bit;
        EXPECT_TRUE(c.isVisible()) << k.layer;
    }
    // setVisible(false) hides the control even though the current layer's bit is set.
    c.setVisible(false);
    EXPECT_FALSE(c.isVisible());
    EXPECT_FALSE(c.isDirty()); // an invisible control never asks for a redraw
}

TEST(QxControlTest, InfoViewsFollowTheClockAndTheInfosOffSwitch) {
    auto frame = makeFrame();
    auto* panel = new QxViewContainer(CRect(0, 0, 200, 150), nullptr, 0, frame.get());
    frame->addView(panel);
    // The panel sits at (0, 0), so each child's offset equals its absolute rect. owner covers (20,
    // 20)-(60, 40).
    auto* owner = new Probe(CRect(20, 20, 60, 40), frame.get());
    auto* over = new Probe(CRect(20, 50, 60, 60), frame.get());
    auto* beside = new Probe(CRect(0, 0, 30, 10), frame.get());
    panel->addControl(owner, 20, 20);
    panel->addControl(over, 20, 50);
    panel->addControl(beside, -10000, 0);
    owner->setMouseOverControl(over);
    owner->setMouseControl(beside);
    EXPECT_FALSE(over->isVisible());

    // hover tracking of the container drives enter and exit
    frame->platformOnMouseMoved(CPoint(30, 30), 0);
    // fakeClock() is the test clock, changed through the reference it returns.
    frame->idle(); // enter at t, shown once the clock is past t + 2
    EXPECT_EQ(owner->showInfoTime, fakeClock() + 2);
    // At exactly t + 2 the info is not shown yet; it appears one tick later.
    fakeClock() += 2;
    frame->idle();
    EXPECT_FALSE(owner->infoShown);
    fakeClock() += 1;
    frame->idle();
    EXPECT_TRUE(owner->infoShown);
    EXPECT_TRUE(over->isVisible());
    EXPECT_TRUE(beside->isVisible());
    // beside is placed 10 right of owner's right edge 60, at 70, and centred on owner's middle y
    // of 30: 30 - 5 = 25.
    EXPECT_EQ(beside->getViewSize(), CRect(70, 25, 100, 35)); // right of the owner, centred
    EXPECT_EQ(frame->getPixel(75, 30), kRedCColor);

    frame->platformOnMouseMoved(CPoint(150, 140), 0);
    fakeClock() += 1;
    frame->idle(); // exit at t: hidden once the clock is past t + 5
    fakeClock() += 6;
    frame->idle();
    EXPECT_FALSE(owner->infoShown);
    EXPECT_FALSE(beside->isVisible());
    EXPECT_EQ(frame->getPixel(75, 30), kBlackCColor); // the frame's own background again

    frame->infosOff = true;
    CPoint p(30, 30);
    long none = 0;
    owner->onMouseEntered(p, none);
    // With infos switched off, entering sets no show time (-1).
    EXPECT_EQ(owner->showInfoTime, -1);
}

TEST(QxControlTest, InfoOfAControlThatTurnsInvisibleIsHiddenAtTheNextTick) {
    auto frame = makeFrame();
    auto* owner = new Probe(CRect(0, 0, 10, 10), frame.get());
    auto* info = new Probe(CRect(0, 0, 5, 5), frame.get());
    owner->setMouseOverControl(info);
    // showInfo is called directly, with no hover, so only visibility is at stake in this test.
    owner->showInfo();
    EXPECT_TRUE(info->isVisible());
    owner->setVisible(false);
    // update runs the tick that notices the owner is hidden and hides its info view with it.
    owner->update(nullptr);
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(owner->infoShown);
}

TEST(QxControlTest, AutoPlacementSidesAndTopClamp) {
    struct Case {
        CRect owner;
        CRect expected;
    };
    // a 30 x 20 info view
    for (const Case& k : {Case{CRect(0, 0, 50, 10), CRect(60, 0, 90, 20)},
                          Case{CRect(150, 100, 190, 140), CRect(110, 110, 140, 130)},
                          Case{CRect(40, 50, 60, 60), CRect(70, 45, 100, 65)},
                          Case{CRect(-60, 0, -20, 4), CRect(0, 0, 30, 20)}}) {
        // Each case starts a fresh 30 by 20 info view with no frame. It is placed 10 beside the
        // owner and centred on the owner's middle y; coordinates that would go negative end at 0.
        // The second owner gets its info on the left, 10 before its left edge: 150 - 10 - 30 =
        // 110.
        QxControl info(CRect(5, 5, 35, 25), nullptr, 0, nullptr);
        info.autoPlacement(k.owner);
        EXPECT_EQ(info.getViewSize(), k.expected);
    }
    QxControl fixed(CRect(5, 5, 35, 25), nullptr, 0, nullptr);
    // With autoPlace off, autoPlacement leaves the rect untouched.
    fixed.autoPlace = false;
    fixed.autoPlacement(CRect(0, 0, 50, 10));
    EXPECT_EQ(fixed.getViewSize(), CRect(5, 5, 35, 25));
}

TEST(QxControlTest, MarginsWidenTheMouseableAreaAndHitTestIncludesEdges) {
    QxControl c(CRect(0, 0, 1, 1), nullptr, 0, nullptr);
    // Margins are ordered left, top, right, bottom, so (10, 10, 20, 20) widens to (10 - 2, 10 - 3,
    // 20 + 4, 20 + 5) = (8, 7, 24, 25).
    c.mouseMargins[0] = 2, c.mouseMargins[1] = 3, c.mouseMargins[2] = 4, c.mouseMargins[3] = 5;
    c.setViewRect(CRect(10, 10, 20, 20));
    EXPECT_EQ(c.getMouseableArea(), CRect(8, 7, 24, 25));
    // The hit test includes the right and bottom edges of the mouseable area.
    EXPECT_TRUE(c.hitTest(CPoint(24, 25)));
    EXPECT_FALSE(c.hitTest(CPoint(25, 25)));
    CPoint inside(20, 20), outside(21, 20);
    long left = kLButton;
    // The press checks the view rect itself, edges included: x 20 is the right edge, and 21 is
    // past it although still inside the 4-pixel right margin.
    EXPECT_EQ(c.onMouseDown(inside, left, 0), kMouseEventHandled);
    EXPECT_EQ(c.onMouseDown(outside, left, 0), kMouseEventNotImplemented);
    c.setMouseEnabled(false);
    EXPECT_FALSE(c.hitTest(CPoint(15, 15)));
}

TEST(QxControlTest, AlignmentAndPositionHelpers) {
    struct Case {
        int mode;
        CRect expected;
    };
    // from (10, 10, 30, 20), dy 9, dx -7, factor 2
    for (const Case& k :
         {Case{1, CRect(10, 19, 30, 29)}, Case{2, CRect(10, 14, 30, 24)}, Case{3, CRect(10, 10, 30, 29)},
          Case{4, CRect(3, 10, 23, 20)}, Case{5, CRect(7, 10, 27, 20)}, Case{7, CRect(10, 28, 30, 38)},
          Case{99, CRect(10, 10, 30, 20)}}) {
        // Mode 1 moves down by dy (9) and mode 2 by dy / factor, 4.5 cut to 4. Mode 3 stretches
        // the bottom by dy. Mode 4 moves by dx (-7) and mode 5 by dx / factor, -3.5 cut to -3.
        // Mode 7 moves down by dy times factor, 18. Mode 99 changes nothing.
        QxControl c(CRect(10, 10, 30, 20), nullptr, 0, nullptr);
        c.adjustAlignment(k.mode, 9, -7, 2.0f);
        EXPECT_EQ(c.getViewSize(), k.expected) << k.mode;
    }
    QxControl up(CRect(10, 10, 30, 20), nullptr, 0, nullptr);
    // A top of 10 - 40 = -30 is pushed back to 0, and the height of 10 is kept.
    up.adjustAlignment(7, -40, 0, 1.0f); // would end above the top: pushed back to 0
    EXPECT_EQ(up.getViewSize(), CRect(10, 0, 30, 10));

    // The 10 by 6 rect goes left of the anchor with a gap of 2: 50 - 2 - 10 = 38, centred on y 55
    // gives 52. Sides 1, 2 and 3 put it right, above and below in the same way.
    EXPECT_EQ(calcPosition(0, CRect(50, 50, 70, 60), CRect(0, 0, 10, 6), 2), CRect(38, 52, 48, 58));
    EXPECT_EQ(calcPosition(1, CRect(50, 50, 70, 60), CRect(0, 0, 10, 6), 2), CRect(72, 52, 82, 58));
    EXPECT_EQ(calcPosition(2, CRect(50, 50, 70, 60), CRect(0, 0, 10, 6), 2), CRect(55, 42, 65, 48));
    EXPECT_EQ(calcPosition(3, CRect(50, 50, 70, 60), CRect(0, 0, 10, 6), 2), CRect(55, 62, 65, 68));
    // Left of (5, 0, 9, 2) would start at 5 - 2 - 10 = -7 and y 1 - 3 = -2; both are pulled to 0.
    EXPECT_EQ(calcPosition(0, CRect(5, 0, 9, 2), CRect(0, 0, 10, 6), 2), CRect(0, 0, 10, 6));
    // Side 4 is none of the four sides, and the rect is returned moved to the origin.
    EXPECT_EQ(calcPosition(4, CRect(50, 50, 70, 60), CRect(3, 3, 13, 9), 2), CRect(0, 0, 10, 6));

    auto frame = makeFrame(100, 80);
    // In the 100 by 80 frame the rect sticks out left by 5 and below by 10; fixPosition shifts it
    // inside and keeps its 20 by 20 size.
    auto* c = new QxControl(CRect(-5, 70, 15, 90), nullptr, 0, frame.get());
    EXPECT_TRUE(c->checkForOverlapAndFail(c->getViewSize()));
    c->fixPosition();
    EXPECT_EQ(c->getViewSize(), CRect(0, 60, 20, 80));
    EXPECT_FALSE(c->checkForOverlapAndFail(c->getViewSize()));
}

TEST(QxControlTest, ShowModalNestsAndAddsOnlyFrameChildren) {
    auto frame = makeFrame();
    // first is never added to the frame; second and below are its two children.
    auto* first = new QxControl(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    auto* second = new QxControl(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    auto* below = new QxControl(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    frame->addView(second);
    frame->addView(below);

    first->showModal(kQxModalCloseOutside); // not a child: the frame's children stay as they are
    EXPECT_EQ(frame->modalView, first);
    EXPECT_EQ(frame->getNbViews(), 2);

    second->showModal(kQxModalCloseOutside); // a child: moved on top
    EXPECT_EQ(frame->getView(1), second);
    // second remembers first, so closing second hands the modal role back to first.
    EXPECT_EQ(second->previousModal, first);

    second->looseFocus();
    EXPECT_EQ(frame->modalView, first);
    first->looseFocus();
    EXPECT_EQ(frame->modalView, nullptr);

    // modes 7 and 8 do not remember the previous modal view
    first->showModal(kQxModalCloseOutside);
    second->showModal(kQxModalKeepOutside);
    EXPECT_EQ(second->previousModal, nullptr);
}

TEST(QxControlTest, DropShadowRingsFadeByTheStep) {
    auto frame = makeFrame(60, 40);
    // The control is only a means to call drawShadow onto the frame's surface.
    auto* c = new QxControl(CRect(0, 0, 1, 1), nullptr, 0, frame.get());
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    CRect r(10, 10, 30, 20);
    c->drawShadow(context.get(), &r);
    // Each ring is 20 less opaque than the one before: 128 right beside the rect, down to 48 at
    // the fifth ring. Columns 30 to 34 lie right of the rect and rows 20 to 24 below it.
    const int alphas[] = {128, 108, 88, 68, 48};
    for (int k = 0; k < 5; ++k) {
        const CColor column = frame->getPixel(30 + k, 15);
        const CColor row = frame->getPixel(20, 20 + k);
        EXPECT_NEAR(column.alpha, alphas[k], 1) << k;
        EXPECT_NEAR(row.alpha, alphas[k], 1) << k;
        EXPECT_EQ(column.red, 0);
    }
    EXPECT_EQ(frame->getPixel(30, 10).alpha, 0);       // the column starts one below the top
    EXPECT_EQ(frame->getPixel(35, 15).alpha, 0);       // five rings only
    EXPECT_EQ(frame->getPixel(10, 20).alpha, 0);       // the row starts one right of the left edge
    EXPECT_NEAR(frame->getPixel(34, 24).alpha, 48, 1); // the last column reaches bottom + 4

    // With width 0 neither call paints; (50, 5) would be the first shadow column of the second
    // rect. A null rect is accepted as well.
    c->shadowWidth = 0;
    CRect other(40, 0, 50, 10);
    c->drawShadow(context.get(), &other);
    c->drawShadow(context.get(), nullptr);
    EXPECT_EQ(frame->getPixel(50, 5).alpha, 0);
}

TEST(QxControlTest, UndoHookIsHarmlessWithoutSystemInformation) {
    auto frame = makeFrame();
    // With no plugin set, neither begin-edit call asks for system information.
    auto* c = new QxControl(CRect(0, 0, 10, 10), nullptr, 5, frame.get());
    c->undoMode = 2;
    c->QxBeginEdit();
    c->QxBeginEditChunkClass(nullptr);
    int asked = 0;
    // The count is reached through a static pointer so that the lambda can stay captureless.
    static int* counter = nullptr;
    counter = &asked;
    frame->plugin = reinterpret_cast<AudioEffectX*>(frame.get()); // any non-null object
    frame->pluginSysInfo = [](AudioEffectX*) -> QxSystemInfo* {
        ++*counter;
        return nullptr;
    };
    // Mode 2 asks once; the hook returns nullptr and the call goes on.
    c->QxBeginEdit();
    c->undoMode = 0;
    c->QxBeginEdit();
    EXPECT_EQ(asked, 1); // mode 0 does not even ask
}

TEST(QxControlTest, VCAwarePlacementUsesOnlyTheCorner) {
    auto frame = makeFrame();
    auto* panel = new QxViewContainer(CRect(40, 30, 140, 130), nullptr, 0, frame.get());
    frame->addView(panel);
    auto* c = new QxControl(CRect(0, 0, 20, 10), nullptr, 0, frame.get());
    panel->addControl(c, 0, 0);
    // Only the corner of the given rect is used, as an offset from the panel's corner (40, 30), so
    // the view lands at (45, 36) and keeps its 20 by 10 size.
    c->setViewAndMouseSizeVCAware(CRect(5, 6, 500, 600));
    EXPECT_EQ(c->getViewSize(), CRect(45, 36, 65, 46));
    int x = -1, y = -1;
    EXPECT_TRUE(c->getVCRelatedPosition(x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);

    // outside an own container a wider mouseable area moves along with the view
    QxControl loose(CRect(0, 0, 20, 10), nullptr, 0, nullptr);
    // The mouseable area is moved by the same (10, 10) as the view without being resized: (-2, -2,
    // 22, 12) becomes (8, 8, 32, 22), while the view takes the new 30 by 20 size.
    loose.setMouseableArea(CRect(-2, -2, 22, 12));
    loose.setViewAndMouseSizeVCAware(CRect(10, 10, 40, 30));
    EXPECT_EQ(loose.getViewSize(), CRect(10, 10, 40, 30));
    EXPECT_EQ(loose.getMouseableArea(), CRect(8, 8, 32, 22));
    // Without an own container, no related position is returned.
    EXPECT_FALSE(loose.getVCRelatedPosition(x, y));
}
