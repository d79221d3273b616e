// Scrollbars in list and zoom mode, the two-pair drag control and the pre-rendered container.
#include "GuiControlsTestSupport.h"
#include "QxScrollbar.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// A list whose content is `virtualHeight` tall; records wheel events.
struct List : Probe {
    // The list's content height drives the bar: the thumb length is view height times view height
    // over content height.
    List(const CRect& r, QxFrame* frame, long virtualHeight)
        : Probe(r, frame), virtualHeight(virtualHeight) {}
    long getVirtualHeight() const override { return virtualHeight; }
    bool onWheel(const CPoint& where, const float& distance, const long&) override {
        wheel.push_back({where, distance});
        return true;
    }
    long virtualHeight;
    std::vector<std::pair<CPoint, float>> wheel;
};

// Counts the listener calls.
struct Counter : CControlListener {
    void valueChanged(CControl*) override { ++changes; }
    int changes = 0;
};

// The bar and the test share `zoom` and `position`, so a test moves the bar by writing `position`
// and reads the effect of presses there. The bar spans x 0..10 and the list x 20..90.
struct ScrollFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = makeFrame(100, 120);
    float zoom = 0, position = 0;
    QxScrollbarY* bar = nullptr;
    List* list = nullptr;
    void SetUp() override {
        bar = new QxScrollbarY(CRect(0, 0, 10, 100), nullptr, 0, frame.get(), zoom, position);
        list = new List(CRect(20, 0, 90, 100), frame.get(), 400);
        list->colour = kGreenCColor;
        bar->scrolledView = list;
        frame->addView(bar);
        frame->addView(list);
    }
    CMouseEventResult press(CPoint p) {
        long b = kLButton;
        return bar->onMouseDown(p, b, 0);
    }
};

} // namespace

TEST_F(ScrollFixture, ThumbShowsTheVisiblePart) {
    // A 100 pixel view over 400 pixels of content gives a 25 pixel thumb.
    EXPECT_EQ(bar->getScrollBarHeight(), 25);
    frame->render();
    EXPECT_EQ(frame->getPixel(5, 10), kWhiteCColor);
    EXPECT_EQ(frame->getPixel(0, 10), kBlackCColor); // one pixel in from each side
    EXPECT_EQ(frame->getPixel(5, 30), kBlackCColor);
    // Writing the shared position does not repaint by itself; `update` marks the bar dirty and
    // `idle` redraws it. The travel is 100 - 25 = 75, so position 1 puts the thumb top at 75.
    position = 1;
    bar->update(nullptr);
    EXPECT_TRUE(bar->isDirty());
    frame->idle();
    EXPECT_EQ(frame->getPixel(5, 80), kWhiteCColor);
    EXPECT_EQ(bar->thumbTop, 75);

    // Content no taller than the view draws no thumb, and presses leave the position alone.
    list->virtualHeight = 100; // no larger than the view: no thumb, presses change nothing
    frame->render();
    EXPECT_EQ(frame->getPixel(5, 80), kBlackCColor);
    EXPECT_EQ(press(CPoint(5, 10)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(position, 1.0f);
    list->virtualHeight = 10000; // a tiny thumb keeps its minimum
    EXPECT_EQ(bar->getScrollBarHeight(), 15);
}

TEST_F(ScrollFixture, PressesPageOrStartADrag) {
    // Position 0.9 puts the thumb at 0.9 * 75 = 67.5, shown as 67..92. A press below it pages by
    // 0.25 and clamps at 1; a press above it at 0.5 pages down to 0.25.
    position = 0.9f; // thumb at 67..92
    EXPECT_EQ(press(CPoint(5, 95)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(position, 1.0f);
    position = 0.5f;
    press(CPoint(5, 10));
    EXPECT_EQ(position, 0.25f);
    EXPECT_FALSE(bar->pressed);

    // The thumb now starts at 0.25 * 75 = 18.75. Dragging 15 pixels adds 15 / 75, and dragging far
    // past the end clamps at 1.
    EXPECT_EQ(press(CPoint(5, 20)), kMouseEventHandled); // inside the thumb (18..43)
    CPoint to(5, 35);
    long b = kLButton;
    bar->onMouseMoved(to, b, 0);
    EXPECT_NEAR(position, 0.25f + 15.0f / 75.0f, 1e-6);
    CPoint far(5, 500);
    bar->onMouseMoved(far, b, 0);
    EXPECT_EQ(position, 1.0f);
    bar->onMouseUp(far, b, 0);
    // After the release, moves are no longer handled.
    EXPECT_EQ(bar->onMouseMoved(far, b, 0), kMouseEventNotHandled);
}

// Only the X bar tells its listener about a page step, and may keep the press tracking after it.
TEST(QxScrollbarPagingTest, XBarNotifiesAndMayKeepTracking) {
    Counter listener;
    auto frame = makeFrame(100, 120);
    float zoom = 0, position = 0;
    auto* list = new List(CRect(20, 0, 90, 100), frame.get(), 400);
    auto* down = new QxScrollbarY(CRect(0, 0, 10, 100), &listener, 0, frame.get(), zoom, position);
    auto* across = new QxScrollbarX(CRect(0, 0, 10, 100), &listener, 0, frame.get(), zoom, position);
    // The cast gives the braced list a single element type so both bars can be set up in one loop.
    for (QxScrollbarY* bar : {down, static_cast<QxScrollbarY*>(across)}) {
        bar->scrolledView = list;
        frame->addView(bar);
    }
    frame->addView(list);
    CPoint below(5, 95), outside(50, 50);
    long b = kLButton;

    // The Y bar pages from 0 to 0.25 without calling the listener; the X bar pages on to 0.5 and
    // calls it once.
    EXPECT_EQ(down->onMouseDown(below, b, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(position, 0.25f);
    EXPECT_EQ(listener.changes, 0);

    EXPECT_EQ(across->onMouseDown(below, b, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(position, 0.5f);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_FALSE(across->pressed);

    // With `keepTrackingAfterPage` set, the press after the page still tracks and leaves `pressed`
    // set.
    across->keepTrackingAfterPage = true;
    EXPECT_EQ(across->onMouseDown(below, b, 0), kMouseEventHandled);
    EXPECT_EQ(position, 0.75f);
    EXPECT_EQ(listener.changes, 2);
    EXPECT_TRUE(across->pressed);

    EXPECT_EQ(across->onMouseDown(outside, b, 0), kMouseEventNotHandled);
    EXPECT_EQ(position, 0.75f);
}

TEST_F(ScrollFixture, WheelOverTheBarScrollsTheList) {
    // A wheel over the bar reaches the list at (21, 1) with its distance unchanged; over other
    // places the bar declines it.
    EXPECT_TRUE(bar->onWheel(CPoint(5, 50), -2.0f, 0));
    ASSERT_EQ(list->wheel.size(), 1u);
    EXPECT_EQ(list->wheel[0].first, CPoint(21, 1));
    EXPECT_EQ(list->wheel[0].second, -2.0f);
    EXPECT_FALSE(bar->onWheel(CPoint(50, 50), -2.0f, 0));
}

// A bar without a scrolled view works in zoom mode. For the Y bar a horizontal drag sets the zoom
// (200 pixels reach 1.0) and a vertical drag sets the position (50 pixels give 50 / 99), and each
// change calls the listener.
TEST(QxScrollbarZoomTest, DraggingEditsZoomAndPosition) {
    Counter listener;
    auto frame = makeFrame(100, 120);
    float zoom = 0, position = 0;
    auto* bar = new QxScrollbarY(CRect(0, 0, 14, 104), &listener, 0, frame.get(), zoom, position);
    frame->addView(bar);
    CPoint p(5, 5);
    long b = kLButton;
    EXPECT_EQ(bar->onMouseDown(p, b, 0), kMouseEventHandled);
    CPoint right(205, 5);
    bar->onMouseMoved(right, b, 0);
    EXPECT_EQ(zoom, 1.0f);
    EXPECT_EQ(listener.changes, 1);
    CPoint down(205, 55);
    bar->onMouseMoved(down, b, 0);
    EXPECT_NEAR(position, 50.0f / 99.0f, 1e-6);
    EXPECT_EQ(listener.changes, 2);
    bar->onMouseUp(down, b, 0);

    // plain drawing: inner track 2..102, thumb of the minimum 5 pixels
    position = 0;
    frame->render();
    EXPECT_EQ(frame->getPixel(0, 50), kWhiteCColor); // frame ring
    EXPECT_EQ(frame->getPixel(5, 3), kWhiteCColor);
    EXPECT_EQ(frame->getPixel(5, 6), kWhiteCColor);
    EXPECT_EQ(frame->getPixel(5, 7), kBlackCColor);

    // The X bar swaps the axes: here the vertical move sets the zoom, capped at `maxZoom`, and the
    // horizontal move sets the position.
    QxScrollbarX across(CRect(0, 0, 100, 10), &listener, 0, frame.get(), zoom, position);
    across.maxZoom = 0.5f;
    zoom = 0, position = 0;
    across.onMouseDown(p, b, 0);
    CPoint moved(45, 205);
    across.onMouseMoved(moved, b, 0);
    EXPECT_EQ(zoom, 0.5f);
    EXPECT_NEAR(position, 0.2f, 1e-6);
    EXPECT_EQ(listener.changes, 3);
}

TEST(QxScrollXYTest, LeftAndRightButtonsEditTheirPairs) {
    auto frame = makeFrame();
    float x1 = 0.5f, y1 = 0.5f, x2 = 0.5f, y2 = 0.5f;
    QxScrollXY xy(CRect(0, 0, 50, 50), nullptr, 0, frame.get(), x1, y1, x2, y2);
    xy.maxY2 = 0.6f;
    CPoint p(10, 10);
    long left = kLButton, right = kRButton;
    // The left button edits x1 and y1, the right button x2 and y2. Each pixel moves a value by
    // 0.005: 20 pixels right add 0.1 to x1, and 10 pixels up take 0.05 from y1.
    EXPECT_EQ(xy.onMouseDown(p, left, 0), kMouseEventHandled);
    CPoint to(30, 0);
    xy.onMouseMoved(to, left, 0);
    EXPECT_NEAR(x1, 0.6f, 1e-6);
    EXPECT_NEAR(y1, 0.45f, 1e-6);
    CPoint further(30, 100);
    // A move straight down changes only y2, leaving x2 at 0.5.
    xy.onMouseMoved(further, right, 0);
    EXPECT_NEAR(y2, 0.6f, 1e-6); // 1.0 capped at maxY2
    EXPECT_EQ(x2, 0.5f);
}

TEST(QxOffScreenContainerTest, ChildrenArePreRenderedAndGetRelativePresses) {
    auto frame = makeFrame(100, 100);
    auto* box = new QxOffScreenContainer(CRect(40, 40, 80, 80), nullptr, 0, frame.get());
    auto* child = new Probe(CRect(0, 0, 20, 20), frame.get(), 0, kBlueCColor);
    // Adding a child draws it into the offscreen once; the frame render then only copies that
    // image, so the count stays at 1.
    box->addControls(child);
    EXPECT_EQ(child->draws, 1);
    frame->addView(box);
    frame->render(); // a redraw only copies the offscreen
    EXPECT_EQ(frame->getPixel(45, 45), kBlueCColor);
    EXPECT_EQ(frame->getPixel(65, 65), kBlackCColor);
    EXPECT_EQ(child->draws, 1);
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    // Only the first full draw renders the children again, so two draws leave the count at 2.
    box->draw(context.get()); // the first full draw renders every child once more
    box->draw(context.get());
    EXPECT_EQ(child->draws, 2);
    EXPECT_EQ(frame->getPixel(45, 45), kBlueCColor);

    CPoint p(50, 50);
    long b = kLButton;
    // The press point is shifted by the container's origin (40, 40) before it reaches the
    // children.
    EXPECT_EQ(box->onMouseDown(p, b, 0), kMouseEventHandled);
    EXPECT_EQ(p, CPoint(10, 10)); // made relative for the children
    CPoint miss(75, 75);
    EXPECT_EQ(box->onMouseDown(miss, b, 0), kMouseEventNotHandled); // the probe answers 2 outside
}
