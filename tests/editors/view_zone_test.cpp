// The zone view: key slots, clicks, edge and move drags, removal, the key menu, drops and drawing.
#include "COffscreenContext.h"
#include "EditorsTestUtil.h"
#include "GuiControlsTestSupport.h"
#include "QxZoneView.h"

#include <gtest/gtest.h>

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Button masks as these tests pass them; kShift pushes neighbours, kCommand forces a move and
// kDouble marks a double click.
constexpr long kLeft = 2, kRight = 8, kShift = 16, kCommand = 32, kDouble = 1024;

// 48 keys of 10 pixels from x = 10, first visible key 36.
struct ZoneViewFixture : ::testing::Test {
    qxtest::SysInfoFixture sys;
    // The zone handler the view edits; tests read zones back from it directly.
    QxZoneHandler handler{&sys.info, 0, true};
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(500, 60);
    QxZoneView* view = nullptr;
    // Read through keyOffsetSource, so changing it scrolls the view without any call.
    float firstKey = 36.f;

    void SetUp() override {
        // Tag 3; the 480-pixel width holds 48 keys of 10 pixels.
        view = new QxZoneView(CRect(10, 10, 490, 40), nullptr, 3, frame.get(), &handler);
        view->keyOffsetSource = &firstKey;
        frame->addView(view);
    }
    // Centre of the key's slot: key 36 covers x 10..20, so xOf(36) is 15.
    static double xOf(int key) { return 10 + (key - 36) * 10 + 5; }
    long down(int key, long buttons = kLeft) { return guitest::pressAt(*frame, xOf(key), 25, buttons); }
    void move(int key) { guitest::moveAt(*frame, xOf(key), 25, kLeft); }
    void up(int key) { guitest::releaseAt(*frame, xOf(key), 25); }
    // Fails the test if the handler refuses the range, so each test starts from accepted zones.
    QxZone* addZone(int lo, int hi) {
        QxZone* z = handler.createZone(0);
        z->setHiLoKey(lo, hi);
        EXPECT_TRUE(handler.addZone(z));
        return z;
    }
    std::pair<int, int> keys(QxZone* z) { return {z->lo, z->hi}; }
};

} // namespace

TEST_F(ZoneViewFixture, KeySlotsShareBordersWithTheLowerSlot) {
    // Slot 9 covers frame x 100..110 and slot 10 starts at 110; x 110 on their border goes to slot
    // 9, the lower.
    EXPECT_EQ(view->slotAt(10 + 105) + 36, 46);
    EXPECT_EQ(view->slotAt(10 + 100) + 36, 45);
    // Left of the view there is no slot; a press right of it at 495 is not handled.
    EXPECT_EQ(view->slotAt(5), -1);
    CPoint outside(495, 25);
    EXPECT_EQ(frame->onMouseDown(outside, kLeft, 0), VSTGUI::kMouseEventNotHandled);
}

TEST_F(ZoneViewFixture, ClickCreatesAZoneAndDragsItsEdges) {
    // A press on an empty key makes a one-key zone and starts an edge drag, not a move; the view's
    // value is 1 while the drag lasts.
    EXPECT_EQ(down(50), VSTGUI::kMouseEventHandled);
    ASSERT_EQ(handler.getNumZones(), 1u);
    QxZone* z = handler.IndexToZone(0);
    EXPECT_EQ(keys(z), std::make_pair(50, 50));
    EXPECT_FALSE(view->moveMode);
    EXPECT_EQ(view->getValue(), 1.f);
    move(54);
    EXPECT_EQ(keys(z), std::make_pair(50, 54));
    // Past the low key the drag turns into a low-edge drag.
    move(47);
    EXPECT_EQ(keys(z), std::make_pair(47, 54));
    // Release ends the drag: dragZone is cleared and the value returns to 0.
    up(47);
    EXPECT_EQ(view->dragZone, nullptr);
    EXPECT_EQ(view->getValue(), 0.f);
}

TEST_F(ZoneViewFixture, HighEdgeIsBlockedOrPushesTheNeighbour) {
    QxZone* a = addZone(40, 44);
    QxZone* b = addZone(45, 49);
    // Without Shift the high edge of a stops at 44 since key 45 belongs to b.
    down(44);
    move(47);
    up(47);
    EXPECT_EQ(keys(a), std::make_pair(40, 44));
    EXPECT_EQ(keys(b), std::make_pair(45, 49));

    // With Shift the edge pushes b's low key ahead of it: a grows to 47 and b starts at 48.
    down(44, kLeft | kShift);
    move(47);
    EXPECT_EQ(keys(a), std::make_pair(40, 47));
    EXPECT_EQ(keys(b), std::make_pair(48, 49));
    move(49); // would swallow the neighbour: refused
    up(49);
    EXPECT_EQ(keys(a), std::make_pair(40, 47));
    EXPECT_EQ(keys(b), std::make_pair(48, 49));

    // The low edge pushes the neighbour's high edge down the same way.
    down(48, kLeft | kShift);
    move(45);
    up(45);
    EXPECT_EQ(keys(a), std::make_pair(40, 44));
    EXPECT_EQ(keys(b), std::make_pair(45, 49));
}

TEST_F(ZoneViewFixture, PressInsideMovesTheWholeZone) {
    QxZone* a = addZone(40, 43);
    addZone(50, 52);
    // A press inside the range away from its edges moves the whole zone, keeping its length of
    // four keys.
    down(41);
    EXPECT_TRUE(view->moveMode);
    move(44);
    // Three keys right: 40..43 becomes 43..46.
    EXPECT_EQ(keys(a), std::make_pair(43, 46));
    move(50); // onto the other zone: refused
    EXPECT_EQ(keys(a), std::make_pair(43, 46));
    // The offset counts from the press at 41, so 46 gives +5 and 45..48, despite the refused step
    // before.
    move(46);
    up(46);
    EXPECT_EQ(keys(a), std::make_pair(45, 48));

    // Command moves even from an edge; the key limit holds.
    view->keyLimit = 50;
    // With Command a press on the low edge 45 still moves; the move to 47..50 is refused and the
    // zone stays 45..48.
    down(45, kLeft | kCommand);
    EXPECT_TRUE(view->moveMode);
    move(47);
    EXPECT_EQ(keys(a), std::make_pair(45, 48));
    up(47);
}

TEST_F(ZoneViewFixture, RightClickRemovesOrOpensTheKeyMenu) {
    addZone(40, 43);
    // With no key menu a right press inside a zone removes it; a double click does the same below.
    EXPECT_EQ(down(41, kRight), VSTGUI::kMouseEventHandled);
    up(41);
    EXPECT_EQ(handler.getNumZones(), 0u);
    addZone(40, 43);
    down(42, kLeft | kDouble);
    up(42);
    EXPECT_EQ(handler.getNumZones(), 0u);

    struct Menu : QxControl {
        using QxControl::QxControl;
        void setAdditionalID(long id) override { key = id; }
        void showModal(QxModalMode, CPoint*, long, CRect*, bool) override { shown = true; }
        long key = -1;
        bool shown = false;
    };
    auto* menu = new Menu(CRect(0, 0, 30, 20), nullptr, 0, frame.get());
    frame->addView(menu);
    view->keyMenu = menu;
    addZone(40, 43);
    // With keyMenu set the right press opens it instead, wanting no moves, passes key 41 as its id
    // and places it at the pointer at its 30 × 20 size; the zone stays.
    EXPECT_EQ(down(41, kRight), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(menu->shown);
    EXPECT_EQ(menu->key, 41);
    EXPECT_EQ(menu->getViewSize(), CRect(xOf(41), 25, xOf(41) + 30, 45));
    EXPECT_EQ(handler.getNumZones(), 1u);
}

TEST_F(ZoneViewFixture, DropsMakeZonesByHeight) {
    addZone(50, 55);
    CPoint inZone(xOf(52), 25);
    // A zone drop over an existing zone is accepted but shows no preview; other source kinds (1
    // here) are refused.
    EXPECT_TRUE(view->dropRequest(nullptr, 0, QxZoneView::kDropSourceZones, inZone, false));
    EXPECT_EQ(view->previewLo, -1);
    EXPECT_FALSE(view->dropRequest(nullptr, 0, 1, inZone, true));

    struct Case {
        int key;
        double y;
        int lo, hi;
    };
    // Height picks the span: near the bottom (39.9) one key, at the top up to the key before the
    // next zone (49), or to 127 with no zone above; at 34 the span is 45..47.
    const Case cases[] = {{40, 39.9, 40, 40}, {40, 10, 40, 49}, {60, 10, 60, 127}, {45, 34, 45, 47}};
    for (const Case& c : cases) {
        handler.clearZones(false);
        addZone(50, 55);
        CPoint p(xOf(c.key), c.y);
        EXPECT_TRUE(view->dropRequest(nullptr, 0, QxZoneView::kDropSourceZones, p, false));
        EXPECT_EQ(view->previewLo, c.lo) << c.key << " " << c.y;
        EXPECT_EQ(view->previewHi, c.hi) << c.key << " " << c.y;
        // Passing true commits the previewed zone and clears the preview.
        EXPECT_TRUE(view->dropRequest(nullptr, 0, QxZoneView::kDropSourceZones, p, true));
        ASSERT_EQ(handler.getNumZones(), 2u);
        QxZone* made = handler.keyToZone(c.key);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(keys(made), std::make_pair(c.lo, c.hi));
        EXPECT_EQ(view->previewLo, -1);
    }
    // Leaving the view clears the preview.
    CPoint p(xOf(40), 30), away(2, 2);
    view->dropRequest(nullptr, 0, QxZoneView::kDropSourceZones, p, false);
    // A point outside the view is refused and clears the preview left by the previous call.
    EXPECT_FALSE(view->dropRequest(nullptr, 0, QxZoneView::kDropSourceZones, away, false));
    EXPECT_EQ(view->previewLo, -1);
}

TEST_F(ZoneViewFixture, DrawsZonesInTheirColours) {
    view->zoneColorLow = VSTGUI::CColor{0, 0, 0, 255};
    view->zoneColorHigh = VSTGUI::CColor{240, 0, 0, 255};
    view->frameColor = VSTGUI::CColor{0, 0, 255, 255};
    addZone(36, 47); // mid 42: t = 42 / 48
    // Set by hand so the idle cycle redraws; drawing clears it again.
    handler.zonesChanged = true;
    frame->idle();
    EXPECT_FALSE(handler.zonesChanged);
    // The colour runs from zoneColorLow to zoneColorHigh by the zone's middle key over 48 keys:
    // 240 × 42 / 48 = 210.
    EXPECT_EQ(frame->getPixel(15, 15), (VSTGUI::CColor{210, 0, 0, 255}));
    // The frame line sits on the view's left column, x 10.
    EXPECT_EQ(frame->getPixel(10, 20), view->frameColor);
    EXPECT_EQ(frame->getPixel(140, 20), frame->getPixel(300, 20)); // no zone there

    // Scrolling the first key moves the zone off to the left.
    firstKey = 40.f;
    view->invalid();
    frame->idle();
    EXPECT_EQ(frame->getPixel(15, 15), (VSTGUI::CColor{210, 0, 0, 255}));
    // From first key 40 the zone's keys 40..47 fill x 10..90, so x 95 (key 48) shows background;
    // the colour is unchanged since it follows keys, not position.
    EXPECT_EQ(frame->getPixel(95, 15), frame->getPixel(300, 20));
}

TEST_F(ZoneViewFixture, DrawsBitmapPiecesAndTheRefusedMovePreview) {
    // Four frames of the view's height: one-key red, left cap green, middle blue, right cap white.
    VSTGUI::COffscreenContext strip(frame.get(), 10, 120, VSTGUI::kTransparentCColor);
    const VSTGUI::CColor colours[4] = {VSTGUI::kRedCColor, VSTGUI::kGreenCColor, VSTGUI::kBlueCColor,
                                       VSTGUI::kWhiteCColor};
    for (int i = 0; i < 4; ++i) {
        strip.setFillColor(colours[i]);
        strip.drawRect(CRect(0, i * 30, 10, i * 30 + 30), VSTGUI::kDrawFilled);
    }
    VSTGUI::CBitmap pieces;
    pieces.setPlatformBitmap(&strip);
    view->zoneBitmap = &pieces;
    // Frames off so the pieces' own pixels can be read.
    view->drawFrames = false;
    int labelled = 0, labelKeys = 0;
    // Called once per drawn zone with that zone's key count.
    view->labelDraw = [&](VSTGUI::CDrawContext*, QxZone*, const CRect&, int, int keys) {
        ++labelled;
        labelKeys += keys;
    };
    QxZone* a = addZone(40, 43);
    addZone(45, 45);
    addZone(50, 52);
    frame->idle();
    // Zone 40..43 spans x 50..90: left cap at key 40, middle for 41 and 42, right cap at 43; the
    // one-key zone 45 uses the red single frame.
    EXPECT_EQ(frame->getPixel(55, 25), VSTGUI::kGreenCColor);
    EXPECT_EQ(frame->getPixel(65, 25), VSTGUI::kBlueCColor);
    EXPECT_EQ(frame->getPixel(75, 25), VSTGUI::kBlueCColor);
    EXPECT_EQ(frame->getPixel(85, 25), VSTGUI::kWhiteCColor);
    EXPECT_EQ(frame->getPixel(105, 25), VSTGUI::kRedCColor);
    EXPECT_EQ(labelled, 3);
    EXPECT_EQ(labelKeys, 4 + 1 + 3);

    // Key 48 is empty before the drag.
    const VSTGUI::CColor empty = frame->getPixel(135, 25);
    down(41);
    // The press at 41 and move to 49 give +8: 48..51 would overlap zone 50..52, so a keeps 40..43
    // and only a half-transparent preview is drawn at 48..51.
    move(49); // wanted 48..51: onto the third zone, refused
    frame->idle();
    EXPECT_EQ(a->lo, 40);
    const VSTGUI::CColor preview = frame->getPixel(135, 25);
    EXPECT_NE(preview, empty);
    EXPECT_NE(preview, VSTGUI::kBlueCColor); // half transparent
    up(49);
    // The view holds a pointer to the local bitmap, so it leaves the frame before that bitmap goes
    // out of scope.
    frame->removeView(view, true);
}

TEST_F(ZoneViewFixture, ChildCommands) {
    addZone(40, 43);
    // kCmdClear does nothing at value 0 and removes every zone at value 1.
    QxControl button(CRect(0, 0, 1, 1), nullptr, QxZoneView::kCmdClear, nullptr);
    button.setValue(0.f);
    view->valueChanged(&button);
    EXPECT_EQ(handler.getNumZones(), 1u);
    button.setValue(1.f);
    view->valueChanged(&button);
    EXPECT_EQ(handler.getNumZones(), 0u);
}
