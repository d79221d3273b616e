// The poly object view: kit drawing by mode, the software blit with its clipping and shared
// buffer, change detection and the mouse outputs.
#include "DisplayViewsTestSupport.h"
#include "QxPolyObjectView.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Button masks as these tests hand them to the mouse calls; a press with kRight also sets the
// view's right-button output.
constexpr long kLeft = 2, kRight = 8;

// Counts the view's change notices; the press test expects one each for press, drag and release.
struct Listener : VSTGUI::CControlListener {
    void valueChanged(VSTGUI::CControl*) override { ++calls; }
    int calls = 0;
};

// A 100 x 60 view at (10, 10) over up to four objects.
struct PolyFixture : ::testing::Test {
    // A 140 × 90 frame leaves a margin round the view placed at (10, 10) to (110, 70).
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(140, 90);
    QxPolyObjectView* view = nullptr;
    Listener listener;
    // Read by the view through countSource; a new value only counts once take has called
    // saveLocal.
    float count = 0;
    // One zeroed row of four objects for each of the view's arrays, so fields no test sets, such
    // as kA, kSX and kSY, start at 0.
    std::array<std::array<float, 4>, QxPolyObjectView::kNumArrays> data{};

    // Points the view's count and arrays at the fixture's storage, so tests change objects by
    // writing data and calling take rather than by calling the view.
    void SetUp() override {
        view = new QxPolyObjectView(CRect(10, 10, 110, 70), &listener, 0, frame.get());
        view->countSource = &count;
        for (int a = 0; a < QxPolyObjectView::kNumArrays; ++a) view->arrays[a] = data[a].data();
        frame->addView(view);
    }
    // Alpha is not written here; line width (kA) and sprite offsets (kSX, kSY) are set by the
    // tests directly.
    void set(int k, float x, float y, float w, float h, CColor c = CColor{0, 0, 200, 255}) {
        data[QxPolyObjectView::kX][k] = x, data[QxPolyObjectView::kY][k] = y;
        data[QxPolyObjectView::kW][k] = w, data[QxPolyObjectView::kH][k] = h;
        data[QxPolyObjectView::kR][k] = c.red, data[QxPolyObjectView::kG][k] = c.green;
        data[QxPolyObjectView::kB][k] = c.blue;
    }
    // Setting count alone is not enough: the first test shows no change is seen until saveLocal
    // has run.
    void take(int n) {
        count = float(n);
        view->saveLocal();
    }
    // how many pixels of frame row y between x0 and x1 are not white
    int inked(long y, long x0, long x1) {
        int n = 0;
        // White is the frame's cleared colour in these tests, so any other pixel was painted by
        // the view.
        for (long x = x0; x < x1; ++x) n += frame->getPixel(x, y) != CColor{255, 255, 255, 255};
        return n;
    }
};

// Traces the change check: a count set by hand gives nothing, a taken count with unchanged data
// gives nothing, and only a change in an object's whole part marks the view dirty.
TEST_F(PolyFixture, ChangesAreSeenOnlyAsWholeNumbersAndAfterACountIsTaken) {
    set(0, 10, 5, 20, 10);
    count = 1;
    // Cleared first so any dirty state below comes from update alone.
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty()) << "no count taken yet";
    take(1);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    // 10.7 keeps the whole part 10 that was saved, so no redraw; 11 differs and does.
    data[QxPolyObjectView::kX][0] = 10.7f;
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    data[QxPolyObjectView::kX][0] = 11.f;
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());
    EXPECT_TRUE(view->hasGrown());
    // Only one object has data, yet getCount reports the taken count of 3.
    take(3);
    EXPECT_EQ(view->getCount(), 3);
}

TEST_F(PolyFixture, RectanglesStandOnTheViewsBottomEdge) {
    view->mode = QxPolyObjectView::kRects;
    set(0, 10, 5, 20, 10, CColor{0, 0, 200, 255});
    take(1);
    displaytest::redraw(*frame);
    // left 20, from 5 to 15 above the bottom edge at 70
    EXPECT_EQ(view->getObjectRects()[0], CRect(20, 55, 40, 65));
    // Inside the rectangle; the two checks after lie above it and to its right.
    EXPECT_EQ(frame->getPixel(30, 60), (CColor{0, 0, 200, 255}));
    EXPECT_EQ(frame->getPixel(30, 50), (CColor{255, 255, 255, 255}));
    EXPECT_EQ(frame->getPixel(45, 60), (CColor{255, 255, 255, 255}));
}

// In kLines mode every line uses object 0's kA width, so both measure 3; kDashedLines gives each
// line its own, 3 and 7.
TEST_F(PolyFixture, LinesTakeTheFirstWidthDashedLinesTheirOwn) {
    // two vertical lines at x 30 and 70 (view coordinates), widths 3 and 7
    set(0, 20, 5, 20, 55);
    set(1, 60, 5, 60, 55);
    data[QxPolyObjectView::kA][0] = 3;
    data[QxPolyObjectView::kA][1] = 7;
    take(2);
    struct Case {
        int mode, first, second;
    };
    // The same two objects are redrawn in each mode; the widest inked run in rows 20 to 59 near x
    // 30 and near x 70 is each line's width.
    for (const Case& c : {Case{QxPolyObjectView::kLines, 3, 3}, Case{QxPolyObjectView::kDashedLines, 3, 7}}) {
        view->mode = c.mode;
        displaytest::redraw(*frame);
        int a = 0, b = 0;
        for (long y = 20; y < 60; ++y) {
            a = std::max(a, inked(y, 15, 45));
            b = std::max(b, inked(y, 55, 95));
        }
        EXPECT_EQ(a, c.first) << c.mode;
        EXPECT_EQ(b, c.second) << c.mode;
    }
}

TEST_F(PolyFixture, BlitClipsAtTheLeftEdgeAndKeepsTheSpriteUpright) {
    // sprite 40 x 20: red tells the column, green the row
    auto sprite = displaytest::strip(40, 20, {CColor{0, 0, 0, 255}});
    auto* px = static_cast<unsigned char*>(sprite->getOffscreen()->getPixelMemory());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            px[(y * 40 + x) * 4 + 1] = uint8_t(x * 6), px[(y * 40 + x) * 4 + 2] = uint8_t(y * 10);
    view->sprite = sprite.get();
    // With no shared record the view sets up its own destination buffer; the assert stops the test
    // before drawing if none was made.
    view->setupSuperBlit(nullptr, false);
    ASSERT_NE(view->getDestination(), nullptr);
    set(0, -5, 50, 20, 10);
    // Sprite offset: sprite column 2 and row 4 map to the object's first column and top row.
    data[QxPolyObjectView::kSX][0] = 2;
    data[QxPolyObjectView::kSY][0] = 4;
    take(1);
    displaytest::redraw(*frame);
    // columns 0 to 14 from sprite columns 7 to 21; the top row (10 above the bottom) is sprite row 4
    auto scaled = [](int v) { return (v * 255) >> 8; };
    // View top 10 plus height 60, less the object's y 50 and height 10, gives frame row 10.
    const long top = 10 + 60 - (50 + 10);
    // x = -5 clips five columns, so frame column 10 shows sprite column 2 + 5 = 7, and 20 - 5 = 15
    // columns remain.
    EXPECT_EQ(frame->getPixel(10, top).red, scaled(7 * 6));
    EXPECT_EQ(frame->getPixel(10 + 14, top).red, scaled(21 * 6));
    EXPECT_EQ(frame->getPixel(10, top).green, scaled(4 * 10));
    EXPECT_EQ(frame->getPixel(10, top + 9).green, scaled(13 * 10));
    // A spot no object covers, used as the background for the next two checks.
    const CColor ground = frame->getPixel(100, 15);
    EXPECT_EQ(frame->getPixel(10 + 15, top), ground) << "nothing right of the object";
    EXPECT_EQ(frame->getPixel(10, top + 10), ground);

    // the tint paints the sprite's coverage in the object's colour
    view->mode = QxPolyObjectView::kTintedBlit;
    data[QxPolyObjectView::kR][0] = 250;
    // update only sees whole-number changes, so x moves by one to force a redraw.
    data[QxPolyObjectView::kX][0] = -4; // a change to redraw
    view->update(nullptr);
    frame->idle();
    // The tint keeps the object's red 250 scaled by 254/256 and drops the sprite's green.
    EXPECT_EQ(frame->getPixel(10, top).red, (250 * 254) >> 8);
    EXPECT_EQ(frame->getPixel(10, top).green, 0);
}

// Two views share one buffer through record: the first to set up owns it, and the picture reaches
// the frame only once the second has drawn.
TEST_F(PolyFixture, SharedBufferIsShownOnceBothViewsHaveDrawn) {
    auto sprite = displaytest::strip(10, 10, {CColor{0, 250, 0, 255}});
    QxPolySharedBlit record;
    // Never added to the frame, so only the explicit draw calls below paint it, and forget drops
    // it at the end.
    auto* second = new QxPolyObjectView(CRect(10, 10, 110, 70), nullptr, 0, frame.get());
    float secondCount = 0;
    std::array<std::array<float, 4>, QxPolyObjectView::kNumArrays> secondData{};
    second->countSource = &secondCount;
    for (int a = 0; a < QxPolyObjectView::kNumArrays; ++a) second->arrays[a] = secondData[a].data();
    for (QxPolyObjectView* v : {view, second}) {
        v->sprite = sprite.get();
        v->shared = &record;
        v->setupSuperBlit(nullptr, false);
    }
    // record.first names the view that made the buffer; views counts both that joined it.
    EXPECT_EQ(record.first, view);
    EXPECT_EQ(record.views, 2);
    EXPECT_EQ(second->getDestination(), view->getDestination());
    set(0, 0, 0, 10, 10);
    take(1);
    secondData[QxPolyObjectView::kX][0] = 50;
    secondData[QxPolyObjectView::kW][0] = 10;
    secondData[QxPolyObjectView::kH][0] = 10;
    secondCount = 1;
    second->saveLocal();

    // the frame's own redraws stay out of this: only the calls below draw
    auto tick = [&] {
        // Hidden during idle so the frame's redraw skips the view, then shown again for the manual
        // draws.
        view->setVisible(false);
        frame->idle();
        view->setVisible(true);
    };
    tick();
    std::unique_ptr<VSTGUI::CDrawContext> ctx(frame->createDrawContext());
    view->draw(ctx.get());
    // After one of the two views drew, record.drawn is 1 and the frame still lacks the picture.
    EXPECT_EQ(record.drawn, 1);
    EXPECT_NE(frame->getPixel(15, 65).green, 250) << "not shown before the last view drew";
    second->draw(ctx.get());
    // Object 0 at frame x 10..20 and the second view's object at 60..70 both appear, green scaled
    // by 255/256.
    EXPECT_EQ(frame->getPixel(15, 65).green, (250 * 255) >> 8);
    EXPECT_EQ(frame->getPixel(65, 65).green, (250 * 255) >> 8);
    // a new tick starts from a cleared buffer
    tick();
    // The second object moves from view x 50 to 70; the checks below read the buffer rather than
    // the frame.
    secondData[QxPolyObjectView::kX][0] = 70;
    second->saveLocal();
    view->draw(ctx.get());
    second->draw(ctx.get());
    // Buffer coordinates are view-relative, four bytes per pixel and rowPixels pixels per row;
    // byte 0 is read as alpha.
    auto alphaAt = [&](long x, long y) { return view->destinationPixels()[(y * view->rowPixels() + x) * 4]; };
    // The old spot at 50..60 is empty, so the buffer was cleared before this tick's draws.
    EXPECT_EQ(alphaAt(55, 55), 0);
    EXPECT_NE(alphaAt(75, 55), 0);
    EXPECT_NE(alphaAt(5, 55), 0);
    second->forget();
}

TEST_F(PolyFixture, PressesReportTheObjectAndTheDrag) {
    set(0, 10, 5, 20, 10);
    set(1, 50, 20, 10, 0); // no height: only its bottom row
    take(2);
    // Object 0 spans frame x 20..40 and y 55..65; the corner (40, 65) still counts.
    EXPECT_EQ(view->mouseToObjectIndex(CPoint(30, 55)), 0);
    EXPECT_EQ(view->mouseToObjectIndex(CPoint(40, 65)), 0) << "edges included";
    // Object 1 with y 20 sits on frame row 70 - 20 = 50 only, so row 49 above it finds nothing.
    EXPECT_EQ(view->mouseToObjectIndex(CPoint(65, 50)), 1);
    EXPECT_EQ(view->mouseToObjectIndex(CPoint(65, 49)), -1);
    CPoint p(30, 60);
    EXPECT_EQ(frame->onMouseDown(p, kRight, 0), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->getSelected(), 0);
    EXPECT_EQ(view->mouseOut[QxPolyObjectView::kPressed], 1.0f);
    EXPECT_EQ(view->mouseOut[QxPolyObjectView::kRightButton], 1.0f);
    CPoint q(34, 57);
    frame->onMouseMoved(q, kRight, 0);
    // Deltas are in frame pixels from the press, 34 - 30 and 57 - 60, so moving up gives a
    // negative kDeltaY.
    EXPECT_EQ(view->mouseOut[QxPolyObjectView::kDeltaX], 4.0f);
    EXPECT_EQ(view->mouseOut[QxPolyObjectView::kDeltaY], -3.0f);
    frame->onMouseUp(q, 0, 0);
    EXPECT_EQ(view->getSelected(), -1);
    EXPECT_EQ(view->mouseOut[QxPolyObjectView::kPressed], 0.0f);
    EXPECT_EQ(listener.calls, 3);
    CPoint empty(90, 20);
    // A press over no object is not handled; with mouseEditing off even a press on object 0 is
    // refused.
    EXPECT_EQ(view->onMouseDown(empty, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    view->mouseEditing = false;
    EXPECT_EQ(view->onMouseDown(p, kLeft, 0), VSTGUI::kMouseEventNotHandled);
}

TEST_F(PolyFixture, SizeOutputsFollowTheView) {
    float w = 0, h = 0;
    view->widthOut = &w;
    view->heightOut = &h;
    view->setViewRect(CRect(10, 10, 90, 40));
    // setViewRect writes the new size, 90 - 10 by 40 - 10, through the output pointers.
    EXPECT_EQ(w, 80.0f);
    EXPECT_EQ(h, 30.0f);
}

TEST(PolyColourTest, NewAlphaRescalesPremultipliedColours) {
    CColor c{100, 50, 0, 200};
    // Rescales premultiplied channels by 100/200 in fixed point, rounding down: 100 becomes 49 and
    // 50 becomes 24.
    QxPolyObjectView::setNewAlpha(c, 100);
    EXPECT_EQ(c, (CColor{49, 24, 0, 100}));
    CColor none{10, 10, 10, 0};
    // With alpha 0 there is no ratio to scale by, so the channels stay and only alpha is set.
    QxPolyObjectView::setNewAlpha(none, 80);
    EXPECT_EQ(none, (CColor{10, 10, 10, 80}));
    CColor under{200, 0, 0, 255}, over{0, 0, 255, 255};
    // An opaque over colour hides under fully: red becomes 0, and blue is 255 scaled by 255/256 to
    // 254, then by 254/256 to 252.
    QxPolyObjectView::mixColor(under, over);
    EXPECT_EQ(under.blue, (((255 * 255) >> 8) * 254) >> 8);
    EXPECT_EQ(under.red, 0);
}

} // namespace
