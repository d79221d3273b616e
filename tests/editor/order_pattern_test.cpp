// The order strip and the pattern keyboard: row mapping, drag reports and the right-click menu
// of the strip; the keyboard's hit areas, parameter values, key images and the pattern parameter
// it automates on a real plug-in object.
#include "EditorTestSupport.h"
#include "QxOrderControl.h"
#include "QxPatternControl.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace VSTGUI;

namespace {

// Logs each report as a (value, row) pair, taking pickedRow when the value is 0 and targetRow for
// any other value, so a whole drag can be checked against one vector.
struct OrderRecorder : CControlListener {
    void valueChanged(CControl* c) override {
        auto* o = static_cast<QxOrderControl*>(c);
        reports.push_back({int(c->getValue()), c->getValue() == 0 ? o->pickedRow : o->targetRow});
    }
    std::vector<std::pair<int, int>> reports;
};

// Records how it was opened as a modal menu.
struct MenuProbe : QxControl {
    // A 1x1 control with no listener and tag 0; it exists only to receive showModal.
    explicit MenuProbe(QxFrame* f) : QxControl(VSTGUI::CRect(0, 0, 1, 1), nullptr, 0, f) {}
    // Keeps only the mode and the id; the point, rect and flag are ignored.
    void showModal(QxModalMode mode, CPoint*, long id, VSTGUI::CRect*, bool) override {
        modes.push_back(mode);
        ids.push_back(id);
    }
    std::vector<int> modes;
    std::vector<long> ids;
};

// The tests create views with new and hand them to this frame, never deleting them themselves;
// TearDown destroys the frame, and the views with it.
struct OrderPattern : UndoFixture {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(400, 500);
    void TearDown() override { frame.reset(); }
};

} // namespace

TEST_F(OrderPattern, OrderRowsAndInsertionPoints) {
    // 14 rows of 20 pixels from y 100; insertion mode widens the range by 10 at both ends
    QxOrderControl order(VSTGUI::CRect(0, 100, 50, 380), nullptr, 1071, frame.get(), 14, gui);
    // Each y is checked twice: with true it gives a row, clamped to 0..13; with false it gives an
    // insertion point, clamped to 0..14. For example, y 119 is still row 0 as (119 - 100) / 20 =
    // 0, but it gives insertion point 1.
    const struct {
        long y;
        int row, insert;
    } cases[] = {{50, 0, 0},    {100, 0, 0},   {119, 0, 1},  {120, 1, 1},
                 {379, 13, 14}, {390, 13, 14}, {500, 13, 14}};
    for (const auto& c : cases) {
        EXPECT_EQ(order.y2Row(c.y, true), c.row) << c.y;
        EXPECT_EQ(order.y2Row(c.y, false), c.insert) << c.y;
    }
}

TEST_F(OrderPattern, OrderDragReportsPickMoveDropAndKeepsHoverWhileDragging) {
    OrderRecorder listener;
    auto* order = new QxOrderControl(VSTGUI::CRect(0, 100, 50, 380), &listener, 1071, frame.get(), 14, gui);
    frame->addView(order);
    // The press at y 145 lies in row 2, since (145 - 100) / 20 = 2; the hover at y 125 lies in row
    // 1.
    CPoint p(10, 145), hoverPoint(10, 125);
    order->onMouseMoved(hoverPoint, 0, 0);
    EXPECT_EQ(*order->hoverRow, 1);
    // The press starts the drag and shows the hand cursor until the release.
    EXPECT_EQ(order->onMouseDown(p, kLButton, 0), kMouseEventHandled);
    EXPECT_EQ(frame->getCursor(), kCursorHand);
    CPoint m(10, 300);
    order->onMouseMoved(m, kLButton, 0);
    CPoint elsewhere(10, 200);
    order->onMouseMoved(elsewhere, 0, 0); // no button: hover, which a drag leaves alone
    // The moves passed over rows 10 and 5, yet the hover row stays at the row it had before the
    // press.
    EXPECT_EQ(*order->hoverRow, 1);
    CPoint up(10, 360);
    // The release at y 360 lands in row 13 and ends the drag, which also restores the default
    // cursor.
    order->onMouseUp(up, 0, 0);
    // Trace: the press reports value 0 with pickedRow 2, the move to y 300 reports value 1 with
    // targetRow 10, and the release reports value 2 with targetRow 13.
    EXPECT_EQ(listener.reports, (std::vector<std::pair<int, int>>{{0, 2}, {1, 10}, {2, 13}}));
    EXPECT_FALSE(order->dragging);
    EXPECT_EQ(frame->getCursor(), kCursorDefault);
    // outside the strip the hover row is cleared
    CPoint out(200, 200);
    order->onMouseMoved(out, 0, 0);
    EXPECT_EQ(*order->hoverRow, -1);
}

TEST_F(OrderPattern, OrderRightClickOpensTheMenuForTheLaneShownInTheRow) {
    auto* order = new QxOrderControl(VSTGUI::CRect(0, 100, 50, 380), nullptr, 1071, frame.get(), 14, gui);
    frame->addView(order);
    MenuProbe menu(frame.get());
    order->addMenu(&menu);
    // The order is reversed, so each row shows the lane fxOrder holds for it, not the lane with
    // the row's own number.
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = kT2NumLanes - 1 - i;
    // (165 - 100) / 20 = 3, and fxOrder[3] is kT2NumLanes - 4; the menu id of 10 expected below is
    // that lane.
    CPoint p(10, 165); // row 3
    EXPECT_EQ(order->onMouseDown(p, kRButton, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // The usual identity order comes back straight after the click, before any expectation is
    // checked.
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = i;
    EXPECT_EQ(menu.ids, (std::vector<long>{10}));
    EXPECT_EQ(menu.modes, (std::vector<int>{kQxModalCloseOutside}));
    EXPECT_FALSE(order->dragging);
}

TEST_F(OrderPattern, PatternKeysHitBlackFirstAndWhiteGapsGoRight) {
    QxPatternControl keys(VSTGUI::CRect(10, 10, 342, 58), nullptr, kT2Pattern, frame.get(), 0, gui);
    keys.prepare();
    const struct {
        long x, y;
        int key;
    } cases[] = {{10, 10, 0},  {40, 20, 1},  {40, 40, 0},  {55, 40, 2},   {57, 40, 2},   {70, 45, 2},
                 {110, 20, 3}, {180, 20, 5}, {190, 20, 6}, {341, 50, 11}, {320, 20, 11}, {300, 20, 10}};
    // A point in the upper band goes to a black key first, such as (40, 20) giving key 1. A point
    // lower down goes to a white key, such as (40, 40) giving key 0. The gap at x 55 belongs to
    // key 2, the key to its right.
    for (const auto& c : cases) EXPECT_EQ(keys.x2Pattern(CPoint(c.x, c.y), -1), c.key) << c.x << "/" << c.y;
    // A point outside the keyboard returns the fallback passed as the second argument.
    EXPECT_EQ(keys.x2Pattern(CPoint(400, 20), -1), -1);
    EXPECT_FLOAT_EQ(keys.x2PatternNormalized(CPoint(10, 10)), 0.0f);
    // Key 11 gives 11/12 + 1/24 = 23/24, while key 0 and a point outside the keyboard both give 0.
    EXPECT_FLOAT_EQ(keys.x2PatternNormalized(CPoint(341, 50)), 0.9583333f);
    EXPECT_FLOAT_EQ(keys.x2PatternNormalized(CPoint(400, 50)), 0.0f);
}

TEST_F(OrderPattern, PatternKeysDrawSubImagesByContentCurrentAndHover) {
    // eight sub-images of 48 rows, each a colour of its own
    const std::vector<VSTGUI::CColor> colours = {
        kRedCColor,  kGreenCColor,   kBlueCColor,  kYellowCColor,
        kCyanCColor, kMagentaCColor, kWhiteCColor, VSTGUI::CColor{10, 20, 30, 255}};
    // The white keys use 44-pixel-wide sub-images and the black key 36-pixel-wide ones, all from
    // the same colour list, so a sampled pixel shows which sub-image a key chose.
    Cells white(colours, 44, 48, true);
    Cells black(colours, 36, 24, true);
    auto* keys = new QxPatternControl(VSTGUI::CRect(0, 0, 332, 48), nullptr, kT2Pattern, frame.get(), 0, gui);
    keys->keyC = keys->keyD = keys->keyE = keys->keyF = keys->keyB = &white.bitmap;
    keys->keyBlack = &black.bitmap;
    keys->prepare();
    frame->addView(keys);
    addZone(3, 0, 1, 0.5f, 2); // pattern 2 has content
    // The control learns which patterns have content only from this notice; without it, key 2
    // would not be drawn with its content image.
    gui->informListener(kQxInformZonesChanged, nullptr);
    // The move goes through the frame, so the keyboard gets its hover the same way it would from
    // real mouse input.
    frame->platformOnMouseMoved(CPoint(120, 40), 0);                         // over key 4
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 5, 40), colours[2]));   // current
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 60, 40), colours[4]));  // content
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 120, 40), colours[1])); // hovered
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 40, 10), colours[0]));  // plain black key
    // The black key's image is drawn on top of the white key 2 where the two overlap.
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 60, 10), colours[0]));  // over white key 2's corner
    EXPECT_EQ(keys->hoverKey, 4);
}

TEST_F(OrderPattern, PressAndSlideAutomateThePatternParameter) {
    Recorder listener;
    auto* keys =
        new QxPatternControl(VSTGUI::CRect(0, 0, 332, 48), &listener, kT2Pattern, frame.get(), 0, gui);
    keys->prepare();
    frame->addView(keys);
    // Point a lies on key 0, b on key 7 and end on key 9; outside is past the 332-pixel width.
    CPoint a(20, 40), b(200, 40), outside(360, 40), end(270, 40);
    keys->onMouseDown(a, kLButton, 0);
    keys->onMouseMoved(b, kLButton, 0);
    keys->onMouseMoved(outside, kLButton, 0); // outside the view: nothing
    keys->onMouseUp(end, 0, 0);
    std::vector<float> sent;
    for (auto& c : host->callsWith(audioMasterAutomate))
        if (c.index == kT2Pattern) sent.push_back(c.opt);
    // Three values are sent: one from the press, one from the move to b, and one from the release
    // at end. The move outside the view sends nothing.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FLOAT_EQ(sent[0], 0.0f);
    // Key 7 is sent as 7/12 + 1/24, the same formula as key 11's 23/24 above.
    EXPECT_FLOAT_EQ(sent[1], 7 / 12.0f + 1 / 24.0f);
    EXPECT_FLOAT_EQ(sent[2], 9 / 12.0f + 1 / 24.0f);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(keys->pressed);
    // Sets the pattern parameter back to 0 and applies it, so the pattern chosen by the slide does
    // not stay in place.
    client->setParameter(kT2Pattern, 0.0f);
    client->applyPendingParameters();
}
