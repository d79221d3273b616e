// The native view layer: frames on a lent parent view, their pixels, the translation of window
// events into the kit's calls, zoom, the recorded side effects, and the text overlays.
#include "AEffGUIEditor.h"
#include "NativeViewTestSupport.h"
#include "SysNativeView.h"
#include "SysTextOverlay.h"
#include "vstgui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace qxsys;
using namespace nativeview_test;

namespace {

// A layer whose plug-in can be made busy.
class BusyLayer : public SysNativeViewLayer {
public:
    // Set by a test to make isPluginBusy answer true, which sends dirty markings to the layer's
    // posted queue instead of straight to the view.
    bool busy = false;

protected:
    // The frame argument is ignored, so one flag covers every frame on this layer.
    bool isPluginBusy(CFrame*) override { return busy; }
};

// A 200 x 100 frame on a lent parent view: grey, a red swatch on the left, a blue one on the right.
class NativeView : public ::testing::Test {
protected:
    // Installs this fixture's layer as the current native view layer and keeps the old one, so
    // every CFrame made in a test attaches its native view through `layer`.
    void SetUp() override { previous = CNativeViewLayer::install(&layer); }
    // The frame goes before the old layer is reinstalled, so its native view is removed from the
    // layer that made it.
    void TearDown() override {
        frame.reset();
        CNativeViewLayer::install(previous);
    }

    // Builds the frame on `parent` unless another system window is given. The frame owns both
    // swatches after addView, so `left` and `right` don't own them. `view` is null when the layer
    // has no native view for the frame's platform view.
    void open(TestEditor* e, void* systemWindow = nullptr) {
        frame = std::make_unique<CFrame>(CRect(0, 0, 200, 100), systemWindow ? systemWindow : &parent, e);
        frame->setBackgroundColor(kGrey);
        left = new Swatch(CRect(10, 10, 90, 90), kRed);
        right = new Swatch(CRect(110, 10, 190, 90), kBlue);
        frame->addView(left);
        frame->addView(right);
        view = layer.viewOf(frame->getPlatformView());
    }
    // Button 0 is left; a click count of 2 sets the double-click bit, 1024, in the kit's word.
    SysMouseEvent at(double x, double y, int button = 0, unsigned modifiers = 0, int clicks = 1) {
        SysMouseEvent e;
        e.x = x, e.y = y, e.button = button, e.modifiers = modifiers, e.clickCount = clicks;
        return e;
    }

    BusyLayer layer;
    CNativeViewLayer* previous = nullptr;
    // The lent parent view, 200 x 100 like the frame; its pixels hold what the display pass
    // composites.
    SysParentView parent{200, 100};
    TestEditor editor{200, 100};
    // Declared after layer, parent and editor, so the frame is destroyed before the things it
    // refers to even without TearDown.
    std::unique_ptr<CFrame> frame;
    Swatch* left = nullptr;
    Swatch* right = nullptr;
    SysNativeView* view = nullptr;
};

} // namespace

// Button numbers 0, 1 and 2 map to left 2, right 8 and middle 4, numbers 3 and 4 to 256 and 512,
// and any other number to no button. Shift adds 16, Command 32, Option 64 and Control 128.
TEST(NativeViewMouseState, EventButtonsAndKeysBecomeTheKitsWord) {
    struct Case {
        int button;
        unsigned modifiers;
        long word;
    };
    const Case cases[] = {
        {0, 0, 2},
        {1, 0, 8},
        {2, 0, 4},
        {3, 0, 256},
        {4, 0, 512},
        {5, 0, 0},
        {-1, 0, 0},
        {0, kSysShift, 2 | 16},
        {0, kSysCommand, 2 | 32},
        {0, kSysOption, 2 | 64},
        {0, kSysControl, 2 | 128},
        {-1, kSysShift | kSysCommand | kSysOption | kSysControl, 16 | 32 | 64 | 128},
    };
    // The streamed values name the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(sysMouseState(c.button, c.modifiers), c.word) << c.button << " " << c.modifiers;
}

// The pressed set is a bit mask, and left with right together collapses to middle, 4. With Control
// a lone left press becomes right, 8, and the Control bit is dropped. A right press keeps it: 8 |
// 128 = 136.
TEST(NativeViewMouseState, PressedButtonsReadAsOneButton) {
    struct Case {
        unsigned pressed;
        unsigned modifiers;
        long word;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kSysPressedLeft, 0, 2},
        {kSysPressedRight, 0, 8},
        {kSysPressedLeft | kSysPressedRight, 0, 4}, // both together read as the middle button
        {kSysPressedMiddle, 0, 4},
        {kSysPressedLeft, kSysShift, 2 | 16},
        {kSysPressedLeft, kSysControl, 8}, // left with Control is right
        {kSysPressedLeft, kSysControl | kSysShift, 8 | 16},
        {kSysPressedRight, kSysControl, 8 | 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysPressedButtonsState(c.pressed, c.modifiers), c.word) << c.pressed << " " << c.modifiers;
}

TEST_F(NativeView, AFrameOnALentViewDrawsIntoItsNativeViewAtTheDisplayPass) {
    open(&editor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getVstFrame(), frame.get());
    // The frame's native view becomes the parent's only subview.
    ASSERT_EQ(parent.subviews().size(), 1u);
    EXPECT_EQ(parent.subviews()[0], view);
    EXPECT_FALSE(view->isInZoomScrollView());
    EXPECT_EQ(view->magnification(), 1.0f);
    // Nothing is drawn before the window system's display pass.
    EXPECT_EQ(parent.pixel(50, 50).alpha, 0);
    // display runs the window system's pass: the frame draws into its view and the view is
    // composited into the parent.
    layer.display();
    EXPECT_EQ(view->pixel(50, 50), kRed);
    EXPECT_EQ(view->pixel(150, 50), kBlue);
    EXPECT_EQ(view->pixel(100, 5), kGrey);
    EXPECT_EQ(parent.pixel(50, 50), kRed);
    EXPECT_EQ(parent.pixel(150, 50), kBlue);
    // A finished pass leaves no dirty rectangles.
    EXPECT_TRUE(view->dirtyRects().empty());

    // A view that changes is redrawn in its own area only.
    right->colour = kRed;
    right->setDirty(true);
    // idle turns the swatch's dirty flag into one rectangle, its own bounds (110, 10, 190, 90),
    // rather than the whole frame.
    frame->idle();
    ASSERT_EQ(view->dirtyRects().size(), 1u);
    EXPECT_EQ(view->dirtyRects()[0], CRect(110, 10, 190, 90));
    layer.display();
    EXPECT_EQ(parent.pixel(150, 50), kRed);

    // The frame going takes its view off the parent.
    frame.reset();
    EXPECT_TRUE(parent.subviews().empty());
    EXPECT_TRUE(layer.views().empty());
    EXPECT_EQ(parent.pixel(50, 50).alpha, 0);
}

TEST_F(NativeView, FramesOnAnythingButALentViewRunWithoutOne) {
    // A pointer that is not an existing SysParentView gives the frame no platform view; a null
    // window does the same.
    int notAView[4] = {};
    open(&editor, notAView);
    EXPECT_EQ(frame->getPlatformView(), nullptr);
    EXPECT_TRUE(layer.views().empty());
    frame = std::make_unique<CFrame>(CRect(0, 0, 20, 20), nullptr, &editor);
    EXPECT_EQ(frame->getPlatformView(), nullptr);
    // fromSystemWindow returns a parent only for the pointer of an existing SysParentView.
    EXPECT_EQ(SysParentView::fromSystemWindow(notAView), nullptr);
    EXPECT_EQ(SysParentView::fromSystemWindow(&parent), &parent);
}

TEST_F(NativeView, MouseEventsReachTheFrameAsTheKitsWord) {
    open(&editor);
    // Coordinates are truncated, not rounded: 20.7 and 30.2 arrive as (20, 30).
    view->mouseDown(at(20.7, 30.2));
    view->mouseDragged(at(25, 35, 0, kSysShift));
    // A move without buttons carries none, whatever the event's button number says.
    view->mouseMoved(at(27, 37, 1, kSysOption));
    view->mouseUp(at(26, 36));
    // All four events fall inside the left swatch, so it receives the move and the release too.
    ASSERT_EQ(left->events.size(), 4u);
    EXPECT_EQ(left->events[0].what, "down");
    EXPECT_EQ(left->events[0].where, CPoint(20, 30)); // truncated
    EXPECT_EQ(left->events[0].buttons, 2);
    EXPECT_EQ(left->events[0].index, 0u);
    EXPECT_EQ(left->events[1].buttons, 2 | 16);
    // The move carries Option only, 64.
    EXPECT_EQ(left->events[2].buttons, 64);
    EXPECT_EQ(left->events[3].what, "up");
    EXPECT_EQ(left->events[3].where, CPoint(26, 36));

    // A Control-click is a right click; the double-click bit and the other keys stay.
    left->events.clear();
    // Click count 2 with Control and Shift: the press becomes right 8, keeps Shift 16 and adds the
    // double-click bit 1024, 1048 in all.
    view->mouseDown(at(20, 20, 0, kSysControl | kSysShift, 2));
    view->mouseUp(at(20, 20, 0, kSysControl | kSysShift));
    ASSERT_GE(left->events.size(), 1u);
    EXPECT_EQ(left->events[0].buttons, 8 | 16 | 1024);
    // The release keeps the event's own buttons: left with Control.
    EXPECT_EQ(left->events[1].buttons, 2 | 16 | 128);
}

TEST_F(NativeView, TheFrameAsksTheLayerForTheMouseWhileAButtonIsHeld) {
    open(&editor);
    CPoint where;
    // Before any mouse event the frame has no location.
    EXPECT_FALSE(frame->getCurrentMouseLocation(where)); // no event yet
    view->mouseDown(at(40, 50));
    // Button 1 is pressed while the left is still held; the layer tracks both and reports the held
    // set.
    view->mouseDown(at(41, 50, 1));
    ASSERT_TRUE(frame->getCurrentMouseLocation(where));
    EXPECT_EQ(where, CPoint(41, 50));
    EXPECT_EQ(frame->getCurrentMouseButtons(), 4); // left and right together: middle
    view->mouseUp(at(41, 50, 1));
    // Releasing the right button leaves the left: 2.
    EXPECT_EQ(frame->getCurrentMouseButtons(), 2);
    view->mouseUp(at(41, 50, 0));
    EXPECT_EQ(frame->getCurrentMouseButtons(), 0);
    // Leaving the view clears the tracked location, so the frame reports none again.
    view->mouseExited();
    EXPECT_FALSE(frame->getCurrentMouseLocation(where));
}

TEST_F(NativeView, AGestureWithBothDeltasGivesTwoWheelCallsHorizontalFirst) {
    open(&editor);
    SysWheelEvent wheel;
    // One gesture with both deltas; Command contributes 32 to the buttons word.
    wheel.x = 150, wheel.y = 40, wheel.deltaX = 2, wheel.deltaY = -3, wheel.modifiers = kSysCommand;
    view->scrollWheel(wheel);
    ASSERT_EQ(right->events.size(), 2u);
    EXPECT_EQ(right->events[0].what, "wheel x");
    EXPECT_EQ(right->events[1].what, "wheel y");
    EXPECT_EQ(right->wheel, (std::vector<float>{2, -3}));
    EXPECT_EQ(right->events[0].buttons, 32); // keys only
    EXPECT_EQ(right->events[0].where, CPoint(150, 40));
    // With deltaX zero only the vertical call is made: one more event, three in all.
    wheel.deltaX = 0;
    view->scrollWheel(wheel);
    EXPECT_EQ(right->events.size(), 3u);
}

TEST_F(NativeView, KeysGoToTheEditorThenTheKeyViewLoopThenTheNextResponder) {
    open(&editor);
    VstKeyCode key;
    key.virt = VKEY_RETURN;
    // The editor takes Return, on both press and release.
    EXPECT_EQ(view->keyDown(key), SysKeyRoute::kEditor);
    EXPECT_EQ(view->keyUp(key), SysKeyRoute::kEditor);
    key.virt = VKEY_TAB;
    // The editor leaves Tab to the key view loop: forward, or backward with Shift.
    EXPECT_EQ(view->keyDown(key), SysKeyRoute::kNextKeyView);
    key.modifier = MODIFIER_SHIFT;
    EXPECT_EQ(view->keyDown(key), SysKeyRoute::kPreviousKeyView);
    key = VstKeyCode{};
    key.character = 'q';
    // A plain character the editor doesn't take passes to the next responder.
    EXPECT_EQ(view->keyDown(key), SysKeyRoute::kNextResponder);
    EXPECT_EQ(view->keyUp(key), SysKeyRoute::kNextResponder);
    EXPECT_EQ(editor.keys.size(), 4u);
}

TEST_F(NativeView, DragsReachTheFrameUntilTheyLeaveAndANewOneStartsAfresh) {
    open(&editor);
    // Two file paths, so the drag container counts 2 items.
    SysDragInfo files{SysDragInfo::kFiles, {"/tmp/a.wav", "/tmp/b.wav"}};
    EXPECT_EQ(view->draggingEntered(files, 50, 50), kSysDragOperationGeneric);
    ASSERT_NE(view->dragContainer(), nullptr);
    EXPECT_EQ(view->dragContainer()->getCount(), 2);
    EXPECT_EQ(view->draggingUpdated(55, 50), kSysDragOperationGeneric);
    // An accepted drag over the view shows the copy cursor.
    EXPECT_EQ(layer.cursor(), SysCursor::kDragCopy);
    // Leaving without a drop is not reported to the frame.
    view->draggingExited();
    EXPECT_EQ(view->dragContainer(), nullptr);
    // The swatch sees the enter and the update, two events, and nothing for the exit.
    ASSERT_EQ(left->events.size(), 2u);
    EXPECT_EQ(left->events[0].what, "drag enter 2");

    // A text counts as one item; a refused drop shows the arrow and answers no.
    left->acceptDrops = false;
    view->draggingEntered(SysDragInfo{SysDragInfo::kString, {"hello"}}, 40, 40);
    EXPECT_EQ(view->dragContainer()->getCount(), 1);
    view->draggingUpdated(41, 40);
    EXPECT_EQ(layer.cursor(), SysCursor::kArrow);
    EXPECT_FALSE(view->performDragOperation(41, 40));
    left->acceptDrops = true;
    // A kind other than files or text gives an empty container.
    view->draggingEntered(SysDragInfo{SysDragInfo::kOther, {"x"}}, 40, 40);
    EXPECT_EQ(view->dragContainer()->getCount(), 0);
    // Entering again replaces the previous container.
    view->draggingEntered(files, 40, 40);
    // The drop reports the first path and the drop point to the swatch under it, then clears the
    // container. That is why the second drop below answers false.
    EXPECT_TRUE(view->performDragOperation(42, 41));
    EXPECT_EQ(view->dragContainer(), nullptr);
    EXPECT_EQ(left->events.back().what, "drop /tmp/a.wav");
    EXPECT_EQ(left->events.back().where, CPoint(42, 41));
    // A drop without a drag in progress answers no.
    EXPECT_FALSE(view->performDragOperation(42, 41));
}

TEST_F(NativeView, AFileAViewOffersDuringAPressIsDraggedOut) {
    open(&editor);
    // A press on the swatch offers this path. The view records it with the press point and empties
    // the frame's slot.
    left->dragOut = "/tmp/preset.qxt2";
    view->mouseDown(at(30, 30));
    ASSERT_EQ(view->draggedOutFiles().size(), 1u);
    EXPECT_EQ(view->draggedOutFiles()[0].path, "/tmp/preset.qxt2");
    EXPECT_EQ(view->draggedOutFiles()[0].from, CPoint(30, 30));
    EXPECT_TRUE(frame->takeDragOutFile().empty()); // taken
    // A press on the right swatch offers nothing, so the list stays at one entry.
    view->mouseDown(at(150, 30));
    EXPECT_EQ(view->draggedOutFiles().size(), 1u);
}

TEST_F(NativeView, AZoomedEditorIsMagnifiedInsideTheParentAndEventsComeBackUnzoomed) {
    // An editor of 100 x 50 at scale 0.5 shows the 200 x 100 frame at half size.
    TestEditor zoomed(100, 50, 0.5f); // the editor's current size is half the frame's
    parent.setFrameSize(100, 50);
    // Placing the parent in a window lets zoom resize that window.
    parent.putInWindow(CRect(300, 200, 400, 250));
    open(&zoomed);
    // A scale other than 1 wraps the view in a zoom scroll view whose frame matches the parent's
    // 100 x 50.
    ASSERT_TRUE(view->isInZoomScrollView());
    EXPECT_EQ(view->scrollFrame(), CRect(0, 0, 100, 50));
    EXPECT_EQ(view->magnification(), 0.5f);
    layer.display();
    EXPECT_EQ(view->pixel(150, 50), kBlue); // the view itself stays in frame coordinates
    // At magnification 0.5 the parent point (25, 25) is frame point (50, 50), inside the red
    // swatch; (75, 25) is (150, 50), inside the blue one.
    EXPECT_EQ(parent.pixel(25, 25), kRed);
    EXPECT_EQ(parent.pixel(75, 25), kBlue);
    EXPECT_EQ(parent.pixel(50, 2), kGrey);
    // Event points are divided by the magnification: (75, 25) reaches the swatch as (150, 50).
    view->mouseDown(at(75, 25));
    ASSERT_EQ(right->events.size(), 1u);
    EXPECT_EQ(right->events[0].where, CPoint(150, 50));

    // The host could not size the window: the view zooms it, growing the parent and the window.
    zoomed.scale = 1.0f;
    zoomed.setSize(200, 100);
    // The growth of (100, 50) takes the 100 x 50 window at (300, 200) to 200 x 100, giving (300,
    // 200, 500, 300), and the parent grows to match.
    frame->reinit(100, 50);
    EXPECT_EQ(parent.width(), 200);
    EXPECT_EQ(parent.height(), 100);
    EXPECT_EQ(parent.windowFrame(), CRect(300, 200, 500, 300));
    EXPECT_EQ(view->scrollFrame(), CRect(0, 0, 200, 100));
    EXPECT_EQ(view->magnification(), 1.0f);
    EXPECT_EQ(parent.pixel(150, 50), kBlue);
    // The host sized the window itself: only the magnification follows.
    zoomed.scale = 0.5f;
    // A zero growth leaves the window as it is, while the magnification still follows the editor's
    // scale back to 0.5.
    frame->reinit(0, 0);
    EXPECT_EQ(parent.windowFrame(), CRect(300, 200, 500, 300));
    EXPECT_EQ(view->magnification(), 0.5f);
}

TEST_F(NativeView, AnUnzoomedViewSitsDirectlyOnTheParentAndZoomOnlySizesTheWindow) {
    parent.putInWindow(CRect(0, 0, 200, 100));
    open(&editor);
    EXPECT_FALSE(view->isInZoomScrollView());
    frame->reinit(10, 0); // a change in one direction only changes nothing
    EXPECT_EQ(parent.windowFrame(), CRect(0, 0, 200, 100));
    // (10, 20) grows the 200 x 100 window to 210 x 120 from its origin.
    frame->reinit(10, 20);
    EXPECT_EQ(parent.windowFrame(), CRect(0, 0, 210, 120));
    EXPECT_EQ(view->magnification(), 1.0f);
    // Without a window nothing is sized.
    SysParentView bare(200, 100);
    CFrame other(CRect(0, 0, 200, 100), &bare, &editor);
    other.reinit(10, 20);
    EXPECT_EQ(bare.width(), 200);
}

TEST_F(NativeView, RecreatingTheViewForAZoomSwitchReplacesItOnTheParent) {
    TestEditor zoomed(200, 100, 1.0f);
    open(&zoomed);
    // Kept so the test can check that the layer has dropped the old view after recreation.
    void* first = frame->getPlatformView();
    zoomed.setSize(100, 50);
    zoomed.scale = 0.5f;
    // Recreating after the switch to scale 0.5 gives a new view wrapped for zoom, and the parent
    // still has exactly one subview.
    frame->recreateNSView();
    EXPECT_NE(frame->getPlatformView(), nullptr);
    EXPECT_EQ(layer.viewOf(first), nullptr);
    ASSERT_EQ(parent.subviews().size(), 1u);
    EXPECT_TRUE(parent.subviews()[0]->isInZoomScrollView());
    layer.display();
    // At half scale, (25, 25) is frame point (50, 50), which is red.
    EXPECT_EQ(parent.pixel(25, 25), kRed);
}

TEST_F(NativeView, WhileThePluginIsBusyMarkingsWaitForTheMainThread) {
    open(&editor);
    layer.display();
    // While busy, idle posts the marking to the layer instead of adding a dirty rectangle.
    layer.busy = true;
    left->colour = kBlue;
    left->setDirty(true);
    frame->idle();
    EXPECT_TRUE(view->dirtyRects().empty());
    EXPECT_EQ(layer.postedCount(), 1u);
    layer.busy = false;
    layer.display(); // runs what was posted first
    EXPECT_EQ(layer.postedCount(), 0u);
    // The posted marking is applied before drawing, so the recoloured swatch shows in that same
    // pass.
    EXPECT_EQ(parent.pixel(50, 50), kBlue);
    // A view that goes takes its posted markings with it.
    layer.busy = true;
    left->setDirty(true);
    frame->idle();
    EXPECT_EQ(layer.postedCount(), 1u);
    // Destroying the frame discards its pending posting, and the count returns to zero.
    frame.reset();
    EXPECT_EQ(layer.postedCount(), 0u);
}

TEST_F(NativeView, ScrollingMovesThePixelsAndMarksTheUncoveredStrip) {
    open(&editor);
    layer.display();
    // Shifting the whole area right by 20 moves the pixels: the red span 10..90 now ends at 110,
    // and the uncovered left strip, 20 wide, is marked dirty.
    view->scrollRect(CRect(0, 0, 200, 100), CPoint(20, 0));
    EXPECT_EQ(view->pixel(105, 50), kRed); // the red swatch's right edge moved right by 20
    ASSERT_EQ(view->dirtyRects().size(), 1u);
    EXPECT_EQ(view->dirtyRects()[0], CRect(0, 0, 20, 100));
    layer.display();
    // Shifting up by 10 uncovers the bottom strip, y 90..100.
    view->scrollRect(CRect(0, 0, 200, 100), CPoint(0, -10));
    EXPECT_EQ(view->dirtyRects()[0], CRect(0, 90, 200, 100));
}

TEST_F(NativeView, OpacityFollowsTheFramesBackground) {
    open(&editor);
    // The view is opaque only while the background is fully opaque; alpha 254 or frame
    // transparency makes it not opaque.
    EXPECT_TRUE(view->isOpaque());
    frame->setBackgroundColor(CColor{1, 2, 3, 254});
    EXPECT_FALSE(view->isOpaque());
    frame->setBackgroundColor(kGrey);
    frame->setTransparency(true);
    EXPECT_FALSE(view->isOpaque());
}

TEST_F(NativeView, CursorsScreenManualsAndLinksAreRecorded) {
    open(&editor);
    // Wait and default both map to the arrow.
    const std::pair<CCursorType, SysCursor> cursors[] = {
        {kCursorHSize, SysCursor::kResizeLeftRight},
        {kCursorVSize, SysCursor::kResizeUpDown},
        {kCursorSizeAll, SysCursor::kCrosshair},
        {kCursorCopy, SysCursor::kDragCopy},
        {kCursorNotAllowed, SysCursor::kNotAllowed},
        {kCursorHand, SysCursor::kOpenHand},
        {kCursorWait, SysCursor::kArrow},
        {kCursorDefault, SysCursor::kArrow},
    };
    for (const auto& [kit, native] : cursors) {
        frame->setCursor(kit);
        EXPECT_EQ(layer.cursor(), native) << kit;
    }

    // The -1 values show whether getScreenSize writes anything.
    int w = -1, h = -1;
    frame->getScreenSize(&w, &h);
    EXPECT_EQ(w, -1); // no screen: untouched
    layer.setScreenSize(2560, 1440);
    frame->getScreenSize(&w, &h);
    EXPECT_EQ(w, 2560);
    EXPECT_EQ(h, 1440);

    // Manuals resolve to prefix/share/quorvix/<name>/Manual. The ".." name gives no location, so
    // only the manual and the link are recorded.
    setenv("QX_INSTALL_PREFIX", "/opt/qx", 1);
    frame->openManual("Tessaly2");
    frame->openManual("../etc");
    frame->openWeblink("https://example.com/t2");
    // Unset again so later tests run without a prefix.
    unsetenv("QX_INSTALL_PREFIX");
    EXPECT_EQ(layer.openedLocations(),
              (std::vector<std::string>{"/opt/qx/share/quorvix/Tessaly2/Manual", "https://example.com/t2"}));
}

// ---- text overlays ----

namespace {

// Opens the standard frame and adds a text edit at (20, 40, 120, 60) holding "take", blue with
// white text, over the left swatch.
class TextOverlays : public NativeView {
protected:
    void SetUp() override {
        NativeView::SetUp();
        open(&editor);
        edit = new CTextEdit(CRect(20, 40, 120, 60), &listener, 7, "take");
        edit->setBackColor(kBlue);
        edit->setFontColor(kWhiteCColor);
        edit->setHoriAlign(kLeftText);
        frame->addView(edit);
        // Draws once so later pixel checks start from a finished pass.
        layer.display();
    }
    // The press at (30, 50) lands inside the edit, which opens an overlay; the layer's first
    // responder is then that overlay, or null if none opened.
    SysTextOverlay* beginEditing() {
        view->mouseDown(at(30, 50));
        return layer.firstResponder();
    }

    // Records the edit's value at each end of editing.
    Listener listener;
    CTextEdit* edit = nullptr;
};

} // namespace

TEST_F(TextOverlays, AFieldShowsTheEditAndSitsOverIt) {
    SysTextOverlay* field = beginEditing();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(field->textEdit(), edit);
    EXPECT_FALSE(field->isMultiLine());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "take");
    EXPECT_EQ(field->selectionStart(), 0u); // the whole text is selected
    EXPECT_EQ(field->selectionLength(), 4u);
    EXPECT_EQ(field->backColor(), kBlue);
    // The selection colour is the edit's back colour.
    EXPECT_EQ(field->selectionColor(), kBlue);
    EXPECT_EQ(field->textColor(), kWhiteCColor);
    EXPECT_EQ(field->fontName(), kNormalFont->getName());
    EXPECT_EQ(field->fontSize(), kNormalFont->getSize());
    EXPECT_EQ(field->alignment(), SysTextOverlay::kNatural);
    // The container is the edit's rectangle grown by 2 at top and bottom, 24 tall, and the field
    // fills it from its own origin.
    EXPECT_EQ(field->containerFrame(), CRect(20, 38, 120, 62));
    EXPECT_EQ(field->fieldFrame(), CRect(0, 0, 100, 24));
    ASSERT_EQ(view->overlays().size(), 1u);

    // It is drawn over the frame at the display pass.
    layer.display();
    // y 39 and y 61 lie outside the edit but inside the container's margin, and show the blue
    // field.
    EXPECT_EQ(parent.pixel(22, 39), kBlue);
    EXPECT_EQ(parent.pixel(22, 61), kBlue);

    // Moving the edit moves the field.
    CRect moved(20, 70, 120, 90);
    edit->setViewSize(moved);
    // The field follows with the same margin: 70..90 becomes 68..92.
    EXPECT_EQ(field->containerFrame(), CRect(20, 68, 120, 92));
}

TEST_F(TextOverlays, TheFieldTakesTheEditsAlignment) {
    const std::pair<CHoriTxtAlign, SysTextOverlay::Alignment> cases[] = {
        {kLeftText, SysTextOverlay::kNatural},
        {kCenterText, SysTextOverlay::kCentred},
        {kRightText, SysTextOverlay::kRight},
    };
    for (const auto& [kit, native] : cases) {
        edit->setHoriAlign(kit);
        SysTextOverlay* field = beginEditing();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->alignment(), native) << kit;
        // Clearing focus ends editing, so the next pass of the loop opens a fresh overlay.
        frame->setFocusView(nullptr);
    }
}

TEST_F(TextOverlays, TypingReachesTheEditOnEveryChangeAndTheEndTellsTheListener) {
    SysTextOverlay* field = beginEditing();
    ASSERT_NE(field, nullptr);
    // The first insertion replaces the selection, the whole "take", and each change reaches the
    // edit's edit text at once.
    field->insertText("gr");
    EXPECT_EQ(edit->getEditText(), "gr");
    field->insertText("\xC3\xBC"); // one two-byte character
    EXPECT_EQ(edit->getEditText(), "gr\xC3\xBC");
    // deleteBackward removes the whole two-byte character, not one byte.
    field->deleteBackward();
    EXPECT_EQ(edit->getEditText(), "gr");
    field->insertText("ey");
    EXPECT_EQ(edit->getEditText(), "grey");
    EXPECT_EQ(edit->getText(), std::string("take")); // the edit's own text changes at the end

    // The end commits the edit text, reports it once to the listener, clears focus, removes the
    // overlay and detaches it from both the edit and the first responder.
    field->textDidEndEditing();
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), std::string("grey"));
    EXPECT_EQ(listener.changes, (std::vector<std::string>{"grey"}));
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_TRUE(view->overlays().empty());
    EXPECT_EQ(field->textEdit(), nullptr);
    EXPECT_EQ(layer.firstResponder(), nullptr);

    // Late notifications of the removed field no longer reach the edit.
    field->insertText("late");
    field->textDidEndEditing();
    EXPECT_EQ(edit->getText(), std::string("grey"));
    EXPECT_EQ(listener.changes.size(), 1u);
    layer.display(); // frees it
}

TEST_F(TextOverlays, ClickingElsewhereInTheViewEndsTheField) {
    SysTextOverlay* field = beginEditing();
    ASSERT_NE(field, nullptr);
    field->insertText("x");
    // A press inside the field stays with it.
    view->mouseDown(at(100, 50));
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(field->selectionStart(), 1u);
    EXPECT_TRUE(left->events.empty());
    // A press on the right swatch ends editing, gives first responder back to the view, commits
    // "x", and still delivers the press to the swatch.
    view->mouseDown(at(150, 20));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_EQ(listener.changes, (std::vector<std::string>{"x"}));
    EXPECT_EQ(right->events.size(), 1u);
}

TEST_F(TextOverlays, CommandKeysEditThroughThePasteboard) {
    SysTextOverlay* field = beginEditing();
    ASSERT_NE(field, nullptr);
    // setSelection takes start and length: here the caret is at 4 with nothing selected.
    field->setSelection(4, 0);
    EXPECT_TRUE(field->performKeyEquivalent(0, kSysCommand)); // A
    EXPECT_EQ(field->selectionLength(), 4u);
    EXPECT_TRUE(field->performKeyEquivalent(8, kSysCommand)); // C
    EXPECT_EQ(layer.pasteboard, "take");
    // Selects "ta"; cutting puts it on the pasteboard, and the edit's text follows at once.
    field->setSelection(0, 2);
    EXPECT_TRUE(field->performKeyEquivalent(7, kSysCommand)); // X
    EXPECT_EQ(layer.pasteboard, "ta");
    EXPECT_EQ(field->text(), "ke");
    EXPECT_EQ(edit->getEditText(), "ke");
    field->setSelection(2, 0);
    // Pasting "ta" at the caret after "ke" gives "keta".
    EXPECT_TRUE(field->performKeyEquivalent(9, kSysCommand)); // V
    EXPECT_EQ(field->text(), "keta");
    // Command-Q and keys without Command are the field's own business.
    EXPECT_FALSE(field->performKeyEquivalent(12, kSysCommand));
    EXPECT_FALSE(field->performKeyEquivalent(0, 0));
    EXPECT_EQ(field->text(), "keta");
}

TEST_F(TextOverlays, AMultiLineEditGetsATextViewThatIsReadAtTheEnd) {
    // The multi-line overlay uses natural alignment whatever the edit asks for, and puts the caret
    // at the end instead of selecting the text.
    edit->setMultiLine(true);
    edit->setHoriAlign(kCenterText);
    SysTextOverlay* textView = beginEditing();
    ASSERT_NE(textView, nullptr);
    EXPECT_TRUE(textView->isMultiLine());
    EXPECT_EQ(textView->insertionPointColor(), kWhiteCColor);
    EXPECT_EQ(textView->alignment(), SysTextOverlay::kNatural);
    EXPECT_EQ(textView->selectionStart(), 4u); // caret at the end
    textView->insertText("\nline");
    EXPECT_EQ(edit->getEditText(), "take"); // no change notifications
    textView->textDidEndEditing();          // nor an end of its own
    EXPECT_TRUE(edit->isEditing());
    // Only clearing focus ends a multi-line edit; its text is read then and reported once, newline
    // included.
    frame->setFocusView(nullptr);
    EXPECT_EQ(listener.changes, (std::vector<std::string>{"take\nline"}));
}

TEST_F(TextOverlays, AViewThatGoesLeavesItsFieldToTheEdit) {
    SysTextOverlay* field = beginEditing();
    ASSERT_NE(field, nullptr);
    field->insertText("kept");
    // The native view is replaced while the field is open (a zoom switch).
    frame->recreateNSView();
    // The replaced view leaves the field without a host. Clearing focus still reads its text, so
    // "kept" reaches the listener.
    EXPECT_EQ(field->hostView(), nullptr);
    layer.display();
    frame->setFocusView(nullptr);
    EXPECT_EQ(listener.changes, (std::vector<std::string>{"kept"}));
}
