// The glide table view: columns, value edits, glide toggling and painting in the strip, the step
// menu, and the lines it draws.
#include "COffscreenContext.h"
#include "GuiControlsTestSupport.h"
#include "QxGlideTableView.h"

#include <gtest/gtest.h>

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

constexpr long kLeft = 2, kRight = 8, kShift = 16;

// 8 steps of 20 pixels in a 160 × 60 view at (10, 10): value area 40 pixels, strip 50..70.
struct GlideViewFixture : ::testing::Test {
    QxGlideTable table;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 80);
    VSTGUI::COffscreenContext image{frame.get(), 20, 20, VSTGUI::kRedCColor};
    VSTGUI::CBitmap glideImage;
    QxGlideTableView* view = nullptr;

    void SetUp() override {
        table.init(8, 2);
        glideImage.setPlatformBitmap(&image);
        view = new QxGlideTableView(CRect(10, 10, 170, 70), nullptr, 4, frame.get());
        view->table = &table;
        view->glideImage = &glideImage;
        view->graphHeight = 40;
        frame->addView(view);
    }
    void TearDown() override { frame->removeView(view, true); }
    static double xOf(unsigned long step) { return 10 + step * 20 + 10; }
    long down(unsigned long step, double y, long buttons = kLeft) {
        return guitest::pressAt(*frame, xOf(step), y, buttons);
    }
    void move(unsigned long step, double y, long buttons = kLeft) {
        guitest::moveAt(*frame, xOf(step), y, buttons);
    }
    void up(unsigned long step, double y) { guitest::releaseAt(*frame, xOf(step), y); }
    uint64_t glide(unsigned long step) { return table.glideLine(table.currentLine)[step]; }
    float value(unsigned long step) { return table.line(table.currentLine)[step]; }
};

} // namespace

TEST_F(GlideViewFixture, StripClickTogglesOnceAndDragPaints) {
    EXPECT_EQ(down(2, 60), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(glide(2), 1u);
    move(3, 60);
    move(5, 60);
    up(5, 60);
    for (unsigned long i = 0; i < 8; ++i) EXPECT_EQ(glide(i), i >= 2 && i <= 5 ? 1u : 0u) << i;

    // A press that toggles off paints off, also leftwards.
    down(5, 60);
    move(3, 60);
    up(3, 60);
    for (unsigned long i = 0; i < 8; ++i) EXPECT_EQ(glide(i), i == 2 ? 1u : 0u) << i;
}

TEST_F(GlideViewFixture, RightClickClearsOrOpensTheMenu) {
    table.glideLine(0)[4] = 1;
    down(4, 60, kRight);
    up(4, 60);
    EXPECT_EQ(glide(4), 0u);

    struct Menu : QxControl {
        using QxControl::QxControl;
        void setAdditionalIDOffset(long offset) override { step = offset; }
        long step = -1;
    };
    auto* menu = new Menu(CRect(0, 0, 10, 10), nullptr, 0, frame.get());
    frame->addView(menu);
    view->addMenu(menu);
    table.glideLine(0)[6] = 1;
    EXPECT_EQ(down(6, 60, kRight | kShift), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu->step, 6);
    EXPECT_EQ(glide(6), 1u);
}

TEST_F(GlideViewFixture, ValuePressDraggedIntoTheStripFlipsOnRelease) {
    down(1, 20);
    EXPECT_FLOAT_EQ(value(1), 0.75f);
    move(2, 30);
    EXPECT_FLOAT_EQ(value(2), 0.5f);
    move(3, 5); // above the view: the top value
    EXPECT_FLOAT_EQ(value(3), 1.f);
    move(4, 60); // in the strip while editing values: the value goes to 0
    EXPECT_FLOAT_EQ(value(4), 0.f);
    EXPECT_EQ(glide(4), 0u);
    up(4, 60);
    EXPECT_EQ(glide(4), 1u);

    down(6, 30, kLeft | kShift);
    up(6, 30);
    EXPECT_FLOAT_EQ(value(6), 0.5f);
    EXPECT_EQ(glide(6), 1u);
}

TEST(GlideViewColumns, LeftoverPixelsBelongToNoColumn) {
    QxGlideTable table;
    table.init(16, 1);
    VSTGUI::CBitmap image;
    QxGlideTableView view(CRect(0, 0, 300, 60), nullptr, 0, nullptr);
    view.table = &table;
    view.glideImage = &image;
    view.graphHeight = 40;
    EXPECT_EQ(view.pixToX(295), 15u);
    EXPECT_EQ(view.pixToX(17), 0u);
    EXPECT_EQ(view.pixToX(18), 1u);
    EXPECT_EQ(view.xToPix(3), 54);
    EXPECT_EQ(view.yToPix(0.5f), 20);
    EXPECT_EQ(view.pixToY(-3), 0.f);
    EXPECT_EQ(view.pixToY(50), 1.f);
    CPoint p(295, 50);
    EXPECT_EQ(view.onMouseDown(p, kLeft, 0), VSTGUI::kMouseEventHandled);
    for (unsigned long i = 0; i < 16; ++i) EXPECT_EQ(table.glideLine(0)[i], 0u);
}

TEST_F(GlideViewFixture, DrawsStepsGlidesAndTheStripImage) {
    for (unsigned long i = 0; i < 8; ++i) table.line(0)[i] = 0.f;
    table.line(0)[0] = 1.f;
    frame->idle();
    // Step 7 holds 0: a level at the bottom of the value area, no glide image.
    EXPECT_EQ(frame->getPixel(160, 50), VSTGUI::kWhiteCColor);
    EXPECT_NE(frame->getPixel(160, 30), VSTGUI::kWhiteCColor);
    EXPECT_NE(frame->getPixel(160, 60), VSTGUI::kRedCColor);
    // With its glide on it slopes up to the level of step 0, and the strip shows the image.
    table.glideLine(0)[7] = 1;
    view->invalid();
    frame->idle();
    EXPECT_EQ(frame->getPixel(160, 30), VSTGUI::kWhiteCColor);
    EXPECT_EQ(frame->getPixel(160, 60), VSTGUI::kRedCColor);
}
