// Control mover, magnetic grid snap, slice click-or-drag detection and the visibility condition.
#include "GuiControlsTestSupport.h"
#include "QxControlMover.h"

#include <gtest/gtest.h>

using guitest::Probe;
using VSTGUI::CRect;

TEST(MagnetPosition, SnapsToTheNearerOfGridAndMagnet) {
    struct Case {
        int position, grid, magnet, expected;
    };
    const Case cases[] = {
        {23, 10, 4, 24}, {27, 10, 4, 24},  {-7, 10, 0, 0},   {21, 10, 4, 20},   {29, 10, 4, 30},
        {55, 0, 3, 55},  {-55, 0, 3, -55}, {14, 10, 14, 14}, {-12, 10, 4, -10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calculateMagnetPosition(c.position, c.grid, c.magnet), c.expected)
            << c.position << " " << c.grid << " " << c.magnet;
}

TEST(ControlMover, MovesOnlyOnChangeAndForceUpdateMovesAgain) {
    auto frame = guitest::makeFrame();
    Probe* a = new Probe(CRect(10, 20, 30, 30), frame.get());
    frame->addView(a);
    QxControlMover mover;
    mover.setOffset(100, -10);
    mover.addControl(a);
    mover.checkUpdate(0.25f, 0.5f, -1.f);
    EXPECT_EQ(a->getViewSize(), CRect(35, 15, 55, 25));
    EXPECT_EQ(a->getMouseableArea(), CRect(35, 15, 55, 25));

    // Moved by hand: the same factors leave it where it is, forceUpdate places it again.
    a->setViewRect(CRect(0, 0, 20, 10));
    mover.checkUpdate(0.25f, 0.5f, 1.f);
    EXPECT_EQ(a->getViewSize(), CRect(0, 0, 20, 10));
    mover.forceUpdate();
    EXPECT_EQ(a->getViewSize(), CRect(35, 15, 55, 25));
    EXPECT_EQ(mover.moveX, 0.25f);
    // Scaled offsets are truncated toward zero.
    mover.checkUpdate(-0.019f, 0.f, -1.f);
    EXPECT_EQ(a->getViewSize().left, 9);
}

TEST(ControlMover, ShowsAndHidesTogether) {
    auto frame = guitest::makeFrame();
    Probe* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    Probe* b = new Probe(CRect(10, 0, 20, 10), frame.get());
    frame->addView(a);
    frame->addView(b);
    QxControlMover mover;
    mover.addControl(a);
    mover.checkUpdate(0.f, 0.f, 0.f);
    EXPECT_FALSE(a->isVisible());
    mover.addControl(b); // hidden at once while the group is hidden
    EXPECT_FALSE(b->isVisible());
    mover.checkUpdate(0.f, 0.f, -1.f);
    EXPECT_FALSE(a->isVisible());
    mover.checkUpdate(0.f, 0.f, 0.5f);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    mover.checkUpdateVisiblityOnly(-1.f);
    EXPECT_FALSE(a->isVisible() || b->isVisible());
    mover.checkUpdateVisiblityOnly(1.f);
    EXPECT_TRUE(a->isVisible() && b->isVisible());

    QxViewVisibleCondition visible(b);
    EXPECT_TRUE(visible.isTrue());
    b->setVisible(false);
    EXPECT_FALSE(visible.isTrue());
}

TEST(ControlMover, PlacesInsideItsContainer) {
    auto frame = guitest::makeFrame();
    auto* box = new QxViewContainer(CRect(50, 40, 150, 140), nullptr, 0, frame.get());
    frame->addView(box);
    Probe* a = new Probe(CRect(0, 0, 10, 10), frame.get());
    box->addControl(a, 5, 6);
    QxControlMover mover;
    mover.setOffset(10, 10);
    mover.addControl(a);
    mover.checkUpdate(1.f, 2.f, -1.f);
    EXPECT_EQ(a->getViewSize(), CRect(65, 66, 75, 76));
}

struct SliceStep {
    float pressed, dx, y;
};

static void runSlice(const std::vector<SliceStep>& steps, float yStep, float& outY, float& clicks) {
    qxSliceMousingReset();
    for (const SliceStep& s : steps) qxSliceMousing(s.pressed, s.dx, s.y, yStep, outY, clicks);
}

TEST(SliceMousing, ClickOrDrag) {
    float y = -5.f, clicks = 0.f;
    runSlice({{1, 0, 0.5f}, {0, 0, 0.5f}}, 7.f, y, clicks);
    EXPECT_EQ(clicks, 1.f);
    EXPECT_EQ(y, -5.f);

    // A sideways move turns the press into a drag: no click, outY follows y + dx.
    y = -5.f, clicks = 0.f;
    runSlice({{1, 0, 0.5f}, {1, 0.2f, 0.5f}, {1, 0.25f, 0.45f}, {0, 0.25f, 0.45f}}, 7.f, y, clicks);
    EXPECT_EQ(clicks, 0.f);
    EXPECT_FLOAT_EQ(y, 0.7f);

    // Moving down by more than the dead zone (y grows upward in steps) drags as well.
    y = -5.f, clicks = 0.f;
    runSlice({{1, 0, 0.5f}, {1, 0, 0.3f}}, 7.f, y, clicks);
    EXPECT_FLOAT_EQ(y, 0.3f);
    qxSliceMousing(0, 0, 0.3f, 7.f, y, clicks);
    EXPECT_EQ(clicks, 0.f);

    // Far from its step on the first press: a drag at once.
    y = -5.f, clicks = 0.f;
    runSlice({{1, 0, 0.9f}}, 7.f, y, clicks);
    EXPECT_FLOAT_EQ(y, 0.9f);
    qxSliceMousingReset();
}
