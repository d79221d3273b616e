// Resizable panel backgrounds (corner and nine-slice) by pixels, and the layer change control.
#include "GuiControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace guitest;
using namespace VSTGUI;

namespace {

// A one-colour bitmap: the bitmap draws from the offscreen's pixels, and since members are
// destroyed in reverse order, the bitmap goes before the pixels it points at.
struct Solid {
    Solid(long w, long h, CColor c) : pixels(nullptr, w, h, c) { bitmap.setPlatformBitmap(&pixels); }
    COffscreenContext pixels;
    CBitmap bitmap;
};

} // namespace

// The last init argument is true here and false in the nine-slice test; with only corners given,
// the area between them takes the plain colour.
TEST(QxResizableBackgroundTest, CornersWithTheColourBetween) {
    auto frame = makeFrame(100, 60);
    Solid tl(8, 6, kRedCColor), tr(8, 6, kGreenCColor), bl(8, 6, kBlueCColor), br(8, 6, kYellowCColor);
    QxResizableBackground bg;
    bg.init(kWhiteCColor, &tl.bitmap, &tr.bitmap, nullptr, &bl.bitmap, nullptr, nullptr, nullptr, nullptr,
            nullptr, true);
    EXPECT_FALSE(bg.isUsable()); // no bottom-right corner
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    bg.draw(CRect(10, 10, 90, 50), context.get());
    // An unusable background draws nothing, so the middle stays transparent.
    EXPECT_EQ(frame->getPixel(50, 30).alpha, 0);

    bg.init(kWhiteCColor, &tl.bitmap, &tr.bitmap, nullptr, &bl.bitmap, &br.bitmap, nullptr, nullptr, nullptr,
            nullptr, true);
    EXPECT_TRUE(bg.isUsable());
    bg.draw(CRect(10, 10, 90, 50), context.get());
    // The 8 x 6 corners sit flush with the rectangle's edges: its last column and row are 89 and
    // 49, one less than right and bottom.
    EXPECT_EQ(frame->getPixel(10, 10), kRedCColor);
    EXPECT_EQ(frame->getPixel(89, 10), kGreenCColor);
    EXPECT_EQ(frame->getPixel(10, 49), kBlueCColor);
    EXPECT_EQ(frame->getPixel(89, 49), kYellowCColor);
    for (CPoint p : {CPoint(50, 10), CPoint(50, 49), CPoint(10, 30), CPoint(89, 30), CPoint(50, 30)})
        EXPECT_EQ(frame->getPixel(p.x, p.y), kWhiteCColor) << p.x << "," << p.y;
    // Column 9 lies just left of the rectangle and stays untouched.
    EXPECT_EQ(frame->getPixel(9, 30).alpha, 0);
}

TEST(QxResizableBackgroundTest, NineSliceTilesItsEdges) {
    auto frame = makeFrame(100, 60);
    Solid corner(6, 6, kRedCColor), top(4, 3, kGreenCColor), bottom(4, 3, kBlueCColor),
        left(2, 4, kYellowCColor), right(2, 4, kCyanCColor);
    QxResizableBackground bg;
    bg.init(kWhiteCColor, &corner.bitmap, &corner.bitmap, &top.bitmap, &corner.bitmap, &corner.bitmap,
            &bottom.bitmap, &left.bitmap, &right.bitmap, nullptr, false);
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    // Width 41 with 6-wide corners at 0–5 and 35–40: the 4-wide top tiles start at 6, 10, …, 34,
    // so the last one covers only column 34 before the right corner.
    bg.draw(CRect(0, 0, 41, 30), context.get());
    EXPECT_EQ(frame->getPixel(6, 0), kGreenCColor);  // first top tile after the corner
    EXPECT_EQ(frame->getPixel(34, 2), kGreenCColor); // the last tile, cut at the corner
    EXPECT_EQ(frame->getPixel(35, 2), kRedCColor);
    // The bottom edge lands on the rectangle's last row, 29 of 30.
    EXPECT_EQ(frame->getPixel(20, 29), kBlueCColor);
    EXPECT_EQ(frame->getPixel(0, 15), kYellowCColor);
    EXPECT_EQ(frame->getPixel(40, 15), kCyanCColor);
    EXPECT_EQ(frame->getPixel(20, 15), kWhiteCColor);

    // narrower than its two top corners: the corners overlap and no top edge is drawn
    auto narrow = makeFrame(20, 20);
    std::unique_ptr<CDrawContext> c2(narrow->createDrawContext());
    // At width 10 the 6-wide corners cover columns 0–5 and 4–9, so all of row 1 is corner red.
    bg.draw(CRect(0, 0, 10, 20), c2.get());
    for (long x = 0; x < 10; ++x) EXPECT_EQ(narrow->getPixel(x, 1), kRedCColor) << x;
}

// Only bits firstLayer to lastLayer of the mask change: entering sets them to 0101, leaving to
// 1010, which hides and then shows the probe on layer 1.
TEST(QxLayerChangeControlTest, EnterAndLeavePatternsSwitchLayers) {
    auto frame = makeFrame();
    uint32_t mask[4] = {0xffffffffu, 0, 0, 0};
    const uint32_t patterns[8] = {0x5u, 0, 0, 0, 0xau, 0, 0, 0}; // enter: layers 0 and 2; leave: 1 and 3
    auto* switcher = new QxLayerChangeControl(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    switcher->layerMask = mask;
    switcher->layer = 5;
    switcher->layerPatterns = patterns;
    switcher->firstLayer = 0;
    switcher->lastLayer = 3;
    auto* onLayer1 = new Probe(CRect(0, 0, 1, 1), frame.get());
    onLayer1->layerMask = mask;
    onLayer1->layer = 1;
    CPoint p(5, 5);
    long none = 0;
    switcher->onMouseEntered(p, none);
    EXPECT_EQ(mask[0], 0xffffffffu); // not enabled yet
    switcher->layerChangeEnabled = true;
    EXPECT_EQ(switcher->onMouseEntered(p, none), kMouseEventHandled);
    EXPECT_EQ(mask[0], 0xfffffff5u);
    EXPECT_FALSE(onLayer1->isVisible());
    switcher->onMouseExited(p, none);
    EXPECT_EQ(mask[0], 0xfffffffau);
    EXPECT_TRUE(onLayer1->isVisible());
    EXPECT_TRUE(frame->isDirty());

    // The press lands outside every control, yet the held button alone blocks the layer switch on
    // entering.
    frame->platformOnMouseDown(CPoint(150, 140), kLButton); // a button is down: nothing changes
    switcher->onMouseEntered(p, none);
    EXPECT_EQ(mask[0], 0xfffffffau);
}
