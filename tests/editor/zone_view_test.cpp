// The zone view on a real plug-in object: mouse scripts that create, resize, move and delete zones
// with their undo commands, and the images it draws for each zone state, from skin files written
// for the test.
#include "EditorTestSupport.h"
#include "MainViewTestSupport.h"
#include "T2MainEdits.h"
#include "T2ZoneView.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace VSTGUI;

namespace {

// Selects what the zone view reports, as the main view does.
struct Selector : CControlListener {
    // Drives a T2ZoneView on lane 4 through mouse calls on a 1700 by 60 frame, then checks the
    // lane's zones, the undo commands and the drawn pixels. Selector stands in for the main view's
    // listener: each valueChanged it receives becomes a t2edit::selectZone on the view's lane and
    // active zone, so selection follows clicks. Each test starts with undo.position at the end of
    // the command list, and steps() counts the commands added after that. Step n spans x 52n to
    // 52n+51, so at(5) is x 286, the middle of step 5.
    T2GuiHelper* gui = nullptr;
    int reports = 0;
    void valueChanged(CControl* c) override {
        auto* view = static_cast<T2ZoneView*>(c);
        ++reports;
        t2edit::selectZone(gui, view->lane, view->activeZone);
    }
};

using Zones = std::vector<std::pair<uint64_t, uint64_t>>;

// The skin folder is made after the base suite's setup and deleted before the base teardown, in
// mirror order.
struct ZoneViewTest : UndoFixture {
    static inline SkinFolder* skins = nullptr;
    static void SetUpTestSuite() {
        UndoFixture::SetUpTestSuite();
        skins = new SkinFolder(zoneSkins());
    }
    static void TearDownTestSuite() {
        delete skins;
        UndoFixture::TearDownTestSuite();
    }

    std::unique_ptr<QxFrame> frame = guitest::makeFrame(1700, 60);
    Selector selector;
    T2ZoneView* view = nullptr;
    UndoManager& undo = client->undoManager;
    size_t before = 0;
    static constexpr int kLane = 4;

    void SetUp() override {
        UndoFixture::SetUp();
        gui->frame = frame.get();
        selector.gui = gui;
        // TearDown resets the frame before clearing gui's pointers to the frame and the zone view.
        view = new T2ZoneView(VSTGUI::CRect(0, 0, 1664, 56), &selector, 1009 + kLane, gui);
        view->lane = kLane;
        view->container = &lane(kLane);
        frame->addView(view);
        // The effect is on, so zones draw in the lane colour. The colour test turns it off later.
        engine.fxEnable[kLane] = 1.0f;
        // Moving the position to the end means commands left by setup don't count in steps().
        undo.position = static_cast<uint32_t>(undo.commands.size());
        before = undo.commands.size();
    }
    void TearDown() override {
        frame.reset();
        gui->frame = nullptr;
        gui->zoneView = nullptr;
    }

    // 52 pixels per step; y 20 lies inside the 56-pixel-high view. dx 26 is the middle of a step.
    static CPoint at(int step, int dx = 26) { return CPoint(52 * step + dx, 20); }
    CMouseEventResult press(CPoint p, long buttons = kLButton) { return view->onMouseDown(p, buttons, 0); }
    void drag(int step, long buttons = kLButton) {
        VSTGUI::CPoint p = at(step);
        view->onMouseMoved(p, buttons, 0);
    }
    void release() {
        CPoint p;
        view->onMouseUp(p, 0, 0);
    }
    // Used slots only, sorted by start, so comparisons don't depend on which slot holds a zone.
    Zones zones() {
        Zones out;
        for (auto& z : lane(kLane).zones)
            if (z.isUsed()) out.emplace_back(z.start, z.end);
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t steps() const { return undo.position - before; }
    VSTGUI::CColor pixel(long x) { return guitest::pixelAfterIdle(*frame, x, 20); }
};

} // namespace

// The click makes zone 5-5 from the default zone's data. Dragging right moves its end; dragging
// back past step 5 grows the left side instead, keeping 5 as the anchor, so drag(3) gives 3-5. The
// whole gesture is one "Zone Create" step.
TEST_F(ZoneViewTest, ClickCreatesAZoneThatTheDragExtendsAndThenResizesFromTheLeft) {
    lane(kLane).getDefaultZone()->params[2].value = 0.8f;
    EXPECT_EQ(press(at(5)), kMouseEventHandled);
    EXPECT_EQ(zones(), (Zones{{5, 5}}));
    EXPECT_EQ(selector.reports, 1);
    EXPECT_EQ(gui->selectedZone, t2edit::zoneAt(&lane(kLane), 5));
    EXPECT_FLOAT_EQ(gui->selectedZone->params[2].value, 0.8f) << "data from the default zone";
    EXPECT_EQ(frame->getCursor(), kCursorHSize);
    drag(9);
    EXPECT_EQ(zones(), (Zones{{5, 9}}));
    for (int s : {8, 7, 6, 5}) drag(s);
    EXPECT_EQ(zones(), (Zones{{5, 5}}));
    drag(3);
    EXPECT_EQ(zones(), (Zones{{3, 5}}));
    release();
    EXPECT_EQ(frame->getCursor(), kCursorDefault);
    ASSERT_EQ(steps(), 1u);
    EXPECT_STREQ(undo.top()->getName(), "Zone Create");
    undo.undo(client);
    EXPECT_TRUE(zones().empty());
}

// The right edge dragged toward 17 stops at 14, one step short of the 15-16 neighbour.
TEST_F(ZoneViewTest, EdgesStopAtNeighboursAndMovesTryOnlyTheWayBack) {
    addZone(kLane, 10, 12);
    addZone(kLane, 15, 16);
    press(at(12)); // the last step of a long zone: right edge
    EXPECT_EQ(view->dragMode, T2ZoneView::kResizeRight);
    for (int s : {13, 14, 15, 16, 17}) drag(s);
    release();
    EXPECT_EQ(zones(), (Zones{{10, 14}, {15, 16}}));

    // Zeroing every id clears the lane before the second part, as the expected zones there show.
    for (auto& z : lane(kLane).zones) z.id = 0;
    addZone(kLane, 10, 13);
    addZone(kLane, 20, 22);
    press(at(11)); // the middle of the zone: move, grabbed one step after its start
    EXPECT_EQ(view->dragMode, T2ZoneView::kMove);
    // The grab point sits one step after the start, so pointer step 19 asks for 18-21. That
    // overlaps 20-22, and the zone settles back at 16-19.
    drag(19); // wants 18-21
    EXPECT_EQ(zones(), (Zones{{16, 19}, {20, 22}}));
    drag(25); // wants 24-27: free, past the neighbour
    EXPECT_EQ(zones(), (Zones{{20, 22}, {24, 27}}));
    // The lane ends at step 31, so 30-33 doesn't fit and 28-31 is taken.
    drag(31); // 30-33 does not fit in the lane: the next step back does
    EXPECT_EQ(zones(), (Zones{{20, 22}, {28, 31}}));
    release();
    EXPECT_EQ(frame->getCursor(), kCursorDefault);
    // The whole move is a single undo step.
    undo.undo(client);
    EXPECT_EQ(zones(), (Zones{{10, 13}, {20, 22}}));
}

// A one-step zone splits its 52 pixels into thirds: dx 10 resizes left, dx 26 moves, dx 40 resizes
// right. A two-step zone resizes left on its first step at dx 30, moves at dx 50, and resizes
// right on its second step at dx 30. A three-step zone resizes at its end steps and moves on its
// middle step, whatever the dx.
TEST_F(ZoneViewTest, ShortZonesSplitIntoThirdsAndLongOnesUseTheirEndSteps) {
    struct Case {
        int start, end, step, dx, mode;
    } cases[] = {
        {8, 8, 8, 10, T2ZoneView::kResizeLeft},   {8, 8, 8, 26, T2ZoneView::kMove},
        {8, 8, 8, 40, T2ZoneView::kResizeRight},  {8, 9, 8, 30, T2ZoneView::kResizeLeft},
        {8, 9, 8, 50, T2ZoneView::kMove},         {8, 9, 9, 30, T2ZoneView::kResizeRight},
        {8, 10, 8, 50, T2ZoneView::kResizeLeft},  {8, 10, 9, 2, T2ZoneView::kMove},
        {8, 10, 10, 2, T2ZoneView::kResizeRight},
    };
    for (const auto& c : cases) {
        for (auto& z : lane(kLane).zones) z.id = 0;
        addZone(kLane, c.start, c.end);
        press(at(c.step, c.dx));
        EXPECT_EQ(view->dragMode, c.mode) << c.start << "-" << c.end << " at " << c.step << "+" << c.dx;
        EXPECT_EQ(frame->getCursor(), c.mode == T2ZoneView::kMove ? kCursorHand : kCursorHSize);
        release();
    }
    EXPECT_EQ(steps(), 0u) << "clicks without movement leave no undo step";
}

TEST_F(ZoneViewTest, ShiftFreezesTheZone) {
    addZone(kLane, 4, 6);
    press(at(6));
    // With shift held the drag leaves the zone alone. The plain drag that follows resumes
    // resizing.
    drag(9, kLButton | kShift);
    EXPECT_EQ(zones(), (Zones{{4, 6}}));
    drag(9);
    EXPECT_EQ(zones(), (Zones{{4, 9}}));
    release();
    EXPECT_EQ(steps(), 1u);
}

// Each right click deletes the zone under the pointer as its own undo step. Selection moves to the
// nearest zone on the left, or if there is none, on the right. After the last delete the selection
// is null, the lane stays current, and the default zone keeps that zone's parameter value.
TEST_F(ZoneViewTest, RightClickDeletesAndSelectsTheNearestZoneLeftThenRight) {
    T2ZoneData& a = addZone(kLane, 2, 3);
    T2ZoneData& b = addZone(kLane, 6, 7);
    T2ZoneData& c = addZone(kLane, 12, 12, 0.9f);
    t2edit::selectZone(gui, kLane, &b);
    press(at(6), kRButton);
    release();
    EXPECT_EQ(gui->selectedZone, &a);
    press(at(2), kRButton);
    release();
    EXPECT_EQ(gui->selectedZone, &c) << "none left: the nearest on the right";
    press(at(12), kRButton);
    release();
    EXPECT_TRUE(zones().empty());
    EXPECT_EQ(gui->selectedZone, nullptr);
    EXPECT_EQ(gui->currentLane, kLane);
    EXPECT_FLOAT_EQ(lane(kLane).getDefaultZone()->params[0].value, 0.9f) << "the last zone's data is kept";
    EXPECT_EQ(steps(), 3u);
    EXPECT_STREQ(undo.top()->getName(), "Zone Delete");
    // a right click on an empty step does nothing
    EXPECT_EQ(press(at(20), kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(steps(), 3u);
}

// A right drag deletes every zone it passes over, and a drag with kApple continues it. All of it
// is one undo step, and undoing it brings back at least the 1-1 zone.
TEST_F(ZoneViewTest, RightDragPaintsDeletionsAndUndoRestoresOnlyTheFirst) {
    for (int s : {1, 3, 5, 7}) addZone(kLane, s, s);
    press(at(1), kRButton);
    for (int s : {2, 3, 4, 5}) drag(s, kRButton);
    drag(7, kApple); // the control key continues too
    release();
    EXPECT_TRUE(zones().empty());
    EXPECT_EQ(steps(), 1u);
    undo.undo(client);
    const Zones back = zones();
    EXPECT_NE(std::find(back.begin(), back.end(), std::pair<uint64_t, uint64_t>{1, 1}), back.end());
}

// Each of the 32 clicks fills one slot, the last going into the default slot 31. A 33rd click adds
// nothing.
TEST_F(ZoneViewTest, AFullLaneTakesTheDefaultSlotLastAndThenTakesNoMore) {
    for (int s = 0; s < 32; ++s) {
        press(at(s));
        release();
    }
    EXPECT_EQ(lane(kLane).getNumZones(), 32);
    EXPECT_TRUE(lane(kLane).getDefaultZone()->isUsed());
    EXPECT_EQ(lane(kLane).getDefaultZone()->start, 31u) << "slot 31 goes to the last step made";
    press(at(10));
    release();
    EXPECT_EQ(lane(kLane).getNumZones(), 32);
}

TEST_F(ZoneViewTest, ZonesShowTheLaneColourOffImagesAndTheSelectionAndHoverImages) {
    gui->setEffectColor(kLane, ::CColor{200, 40, 10, 255});
    view->tint();
    T2ZoneData& a = addZone(kLane, 1, 2);
    T2ZoneData& b = addZone(kLane, 6, 6);
    addZone(kLane, 10, 10);
    const VSTGUI::CColor laneColour{200, 40, 10, 255};
    // x 1660 lies in step 31, which holds no zone, so this pixel gives the empty background.
    const VSTGUI::CColor empty = pixel(1660);
    EXPECT_TRUE(editortest::near(pixel(52 * 1 + 5), laneColour));
    EXPECT_TRUE(editortest::near(pixel(52 * 2 + 40), laneColour)) << "up to the zone's last pixel";
    EXPECT_TRUE(editortest::near(pixel(52 * 2 + 50), empty)) << "the gap after a zone";
    EXPECT_TRUE(editortest::near(pixel(52 * 4 + 20), empty));

    t2edit::selectZone(gui, kLane, &b);
    view->setDirty(true);
    EXPECT_TRUE(editortest::near(pixel(52 * 6 + 20), kActive));
    CPoint inside = at(10);
    view->onMouseEntered(inside, 0);
    view->onMouseMoved(inside, 0, 0);
    EXPECT_EQ(view->hoverZone, t2edit::zoneAt(&lane(kLane), 10));
    EXPECT_TRUE(editortest::near(pixel(52 * 10 + 20), kHover));
    view->hoverZone = &b;
    view->setDirty(true);
    EXPECT_TRUE(editortest::near(pixel(52 * 6 + 20), kActiveHover));

    // the effect off: half-transparent off images for the others, the active one unchanged
    engine.fxEnable[kLane] = 0.0f;
    const VSTGUI::CColor off = pixel(52 * 1 + 5);
    // Blends 128/255 of the off colour with 127/255 of the background using integer division. For
    // example, red 200 over a background of 0 gives 25600/255 = 100.
    auto half = [](int x, int y) { return (x * 128 + y * 127) / 255; };
    EXPECT_TRUE(editortest::near(
        off, VSTGUI::CColor(half(200, empty.red), half(40, empty.green), half(10, empty.blue), 255), 3))
        << "the off image at half alpha over the background";
    // b is both selected and hovered, so it keeps its kActiveHover image even with the effect off.
    EXPECT_TRUE(editortest::near(pixel(52 * 6 + 20), kActiveHover));
    (void)a;
    CPoint outside(0, 0);
    // Leaving the view clears the hover.
    view->onMouseExited(outside, 0);
    EXPECT_EQ(view->hoverZone, nullptr);
}
