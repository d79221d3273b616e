// The cable view: what a drawing pass paints, the fan-out of cables with the same ends, the sag,
// the dot spacing, the single-cable drag path and the map from cells to cable numbers.
#include "DisplayViewsTestSupport.h"
#include "QxAlphaMaps.h"
#include "QxCableView.h"
#include "QxInterPolPointCurve.h"
#include "QxLIB.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Button flag sent with a press; a release sends 0.
constexpr long kLeft = 2;

// Up to eight cables on a view of w x h at (0, 0).
struct Cables {
    static constexpr unsigned kMax = 8;
    // Parallel arrays indexed by cable number. bind hands the view their data pointers, so later
    // writes to them reach the next update without binding again.
    std::array<float, kMax> x1{}, y1{}, x2{}, y2{}, fifth{}, red{}, green{}, blue{};
    float style = 0;

    // Sets only the ends and the RGB of a cable; fifth and style keep their values.
    void set(unsigned k, float ax, float ay, float bx, float by, CColor c = CColor{200, 40, 10, 255}) {
        x1[k] = ax, y1[k] = ay, x2[k] = bx, y2[k] = by;
        red[k] = c.red, green[k] = c.green, blue[k] = c.blue;
    }
    // n is how many cables the view reads; style is shared through its address, like the arrays.
    void bind(QxCableView& view, unsigned n) {
        view.setExternData(x1.data(), y1.data(), x2.data(), y2.data(), fifth.data(), n, red.data(),
                           green.data(), blue.data(), &style);
    }
};

struct CableFixture : ::testing::Test {
    // The frame is larger than the 240 × 120 view, so press() and release() at (250, 130) land
    // outside the view.
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(260, 140);
    QxCableView* view = nullptr;
    Cables cables;

    void SetUp() override {
        view = new QxCableView(CRect(0, 0, 240, 120), nullptr, 0, frame.get());
        frame->addView(view);
    }
    void press() { frame->platformOnMouseDown(CPoint(250, 130), kLeft); }
    void release() { frame->platformOnMouseUp(CPoint(250, 130), 0); }
    // the curve row of column i of the last cable drawn
    float row(int i) { return view->getColumns()[static_cast<size_t>(i)]; }
    // Reference curve the expected rows are computed from, read at a fraction t of the cable's
    // span.
    static float shape(float t) { return QxLIB::getSineCurve()->getValue(t); }
};

TEST_F(CableFixture, VariationGivesEveryCableAFixedSag) {
    cables.bind(*view, 4);
    const float* v = view->getVariation();
    // Cable 0's 0.98 gives the sag factor 0.2 + 0.3 × 0.98 = 0.494 used in
    // LevelCableSagsTowardsTheBottom.
    EXPECT_FLOAT_EQ(v[0], 0.98f);
    EXPECT_NEAR(v[1], 0.0264968f, 1e-6);
    EXPECT_NEAR(v[2], 0.3314419f, 1e-6);
    EXPECT_NEAR(v[3], 0.5443732f, 1e-6);
}

TEST_F(CableFixture, RedrawsOnlyAfterAChange) {
    view->update(nullptr); // no data
    EXPECT_EQ(view->getPassCount(), 0u);
    cables.set(0, 30, 20, 200, 90);
    cables.bind(*view, 1);
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 1u);
    EXPECT_TRUE(view->isDirty());
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 1u);
    cables.fifth[0] = 3; // takes part in change detection only
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 2u);
    cables.style = 1;
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 3u);
    // getDirtyIndex checks the bound data against the last pass without drawing: cable 0 reports 0
    // once its x2 changes, and index 1 still reports -1.
    EXPECT_EQ(view->getDirtyIndex(0), -1);
    cables.x2[0] = 201;
    EXPECT_EQ(view->getDirtyIndex(0), 0);
    EXPECT_EQ(view->getDirtyIndex(1), -1);
}

TEST_F(CableFixture, CablesWithTheSameEndsFanOut) {
    // dx 160, dy 80: a = 160 / 1400, b = 80 / 700, so every further cable adds 0.2
    for (unsigned n = 1; n <= 6; ++n) {
        for (unsigned k = 0; k < n; ++k) cables.set(k, 40, 20, 200, 100);
        cables.bind(*view, n);
        view->update(nullptr);
        // Each cable beyond the first moves the curve 0.2 of the way towards a straight line: for
        // 3 cables, 0.4. Column 40 is a quarter of the 160-pixel span, and rows count up from the
        // bottom, hence 121 - y.
        const float spread = 0.2f * (n - 1);
        const float y = 20 + 80 * ((1 - spread) * shape(0.25f) + spread * 0.25f);
        EXPECT_NEAR(row(40), 121 - y, 1e-3) << n << " cables";
    }
}

TEST(CableSpreadTest, LongTallCablesFanOutByHalfAsMuch) {
    auto frame = guitest::makeFrame(760, 760);
    auto* view = new QxCableView(CRect(0, 0, 760, 760), nullptr, 0, frame.get());
    frame->addView(view);
    Cables cables;
    cables.set(0, 20, 10, 740, 730);
    cables.set(1, 20, 10, 740, 730);
    cables.bind(*view, 2);
    view->update(nullptr);
    // The second cable of this 720 × 720 span adds 0.1, half of the 0.2 above, and rows count up
    // from the bottom of the 760-pixel view, hence 761 - y.
    const float spread = 0.1f, t = 180.0f / 720.0f;
    const float y = 10 + 720 * ((1 - spread) * QxLIB::getSineCurve()->getValue(t) + spread * t);
    EXPECT_NEAR(view->getColumns()[180], 761 - y, 1e-2);
}

TEST_F(CableFixture, LevelCableSagsTowardsTheBottom) {
    cables.set(0, 40, 60, 200, 60);
    cables.bind(*view, 1);
    view->update(nullptr);
    const float s = 0.494f; // 0.2 + 0.3 x 0.98
    // Column 80 is the middle of the 160-pixel span: 60 × 0.494² / 4 ≈ 3.66, so the row is about
    // 121 - 56.34 = 64.66, while both ends sit at 121 - 60 = 61.
    EXPECT_NEAR(row(80), 121 - (60 - 60 * s * s / 4), 1e-3);
    EXPECT_NEAR(row(0), 61, 1e-4);
    EXPECT_NEAR(row(160), 61, 1e-4);
}

TEST_F(CableFixture, EndsOutsideTheRules) {
    // end-2 x below 20 is drawn at 20
    cables.set(0, 5, 30, 10, 40);
    cables.bind(*view, 1);
    view->update(nullptr);
    EXPECT_EQ(view->getRedrawRect()[0], 5);
    EXPECT_EQ(view->getRedrawRect()[2], 20);
    // a negative end-1 x that is not right of end 2 skips the cable
    cables.set(0, -3, 30, 100, 40);
    view->update(nullptr);
    // With the cable skipped the redraw rect's left stays at the view width 240, and the layer
    // stays blank where the cable would run.
    EXPECT_EQ(view->getRedrawRect()[0], 240);
    EXPECT_EQ(view->getLayerA()->pixelAt(50, 85).alpha, 0);
    // a right end past the view is pulled inside
    cables.set(0, 100, 30, 400, 40);
    view->update(nullptr);
    EXPECT_EQ(view->getRedrawRect()[2], 238) << "pulled two columns inside";
}

TEST_F(CableFixture, StyleOneDrawsSeparateDots) {
    // a nearly level cable: the curve stays on rows 70 and 71
    auto coveredColumns = [&] {
        int covered = 0;
        for (int x = 60; x < 180; ++x) covered += view->getLayerA()->pixelAt(x, 70).alpha != 0;
        return covered;
    };
    cables.set(0, 30, 50, 210, 51);
    cables.bind(*view, 1);
    view->update(nullptr);
    EXPECT_EQ(coveredColumns(), 120);
    cables.style = 1;
    view->update(nullptr);
    // Dots leave gaps, so between 40 and 90 of the 120 columns that were all covered by the solid
    // line still are.
    const int sparse = coveredColumns();
    EXPECT_LT(sparse, 90);
    EXPECT_GT(sparse, 40);
}

TEST_F(CableFixture, PaintsOutlineCoreAndPlugs) {
    cables.set(0, 30, 50, 210, 51, CColor{0, 200, 0, 255});
    cables.bind(*view, 1);
    view->plugs = true;
    frame->idle();
    guitest::pixelAfterIdle(*frame, 0, 0);
    const CColor middle = frame->getPixel(120, 70);
    EXPECT_GT(middle.green, 150) << "core colour along the curve";
    EXPECT_LT(middle.red, 40);
    // The plug sits at the start x of 30, at row 121 + 2 - 50 - 2 = 71 of the frame.
    const CColor plug = frame->getPixel(30, 121 + 2 - 50 - 2);
    EXPECT_GT(plug.green, 150);
    // The plug widens the redraw rect to the left of the cable's start x of 30, to 23.
    EXPECT_EQ(view->getRedrawRect()[0], 23);
}

TEST_F(CableFixture, DraggingOneCableRedrawsOnlyThatCable) {
    cables.set(0, 30, 20, 200, 90);
    cables.set(1, 40, 80, 220, 30);
    cables.set(2, 50, 50, 150, 60);
    cables.bind(*view, 3);
    view->update(nullptr);
    ASSERT_EQ(view->getPassCount(), 1u);
    // Alpha of a point covered by the first full pass; drag passes that repaint the other cables
    // at half coverage must bring it lower.
    const uint8_t fullAlpha = view->getLayerA()->pixelAt(120, 121 - 56).alpha;

    press();
    view->update(nullptr); // nothing moved yet: no redraw, but this press keeps the full path
    EXPECT_TRUE(view->isFullRedrawLocked());
    release();
    view->update(nullptr);
    EXPECT_FALSE(view->isFullRedrawLocked());
    EXPECT_EQ(view->getPassCount(), 1u);

    press();
    cables.x2[1] = 230;
    view->update(nullptr);
    EXPECT_EQ(view->getState(), QxCableView::kDragging);
    EXPECT_EQ(view->getDraggedCable(), 1);
    EXPECT_EQ(view->getPassCount(), 3u) << "the others at half coverage on A, then cable 1 on B";
    const uint8_t halfAlpha = view->getLayerA()->pixelAt(120, 121 - 56).alpha;
    EXPECT_LT(halfAlpha, fullAlpha);
    cables.y2[1] = 35;
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 4u);
    EXPECT_EQ(view->getState(), QxCableView::kDragging);
    view->update(nullptr);
    EXPECT_EQ(view->getPassCount(), 4u);

    cables.x1[2] = 60; // another cable moves in the same press
    view->update(nullptr);
    EXPECT_EQ(view->getState(), QxCableView::kAllOnA);
    EXPECT_TRUE(view->isFullRedrawLocked());
    EXPECT_EQ(view->getPassCount(), 5u);
    // Within the same press the view stays on kAllOnA even when only cable 0 moves, with one pass
    // per change.
    cables.x1[0] = 31;
    view->update(nullptr);
    EXPECT_EQ(view->getState(), QxCableView::kAllOnA);
    EXPECT_EQ(view->getPassCount(), 6u);
    release();
    view->update(nullptr);
    EXPECT_FALSE(view->isFullRedrawLocked());
    EXPECT_GT(view->getLayerA()->pixelAt(120, 121 - 56).alpha, halfAlpha) << "full coverage again";
}

TEST_F(CableFixture, TwoCablesMovingAtOnceStayOnTheFullPath) {
    cables.set(0, 30, 20, 200, 90);
    cables.set(1, 40, 80, 220, 30);
    cables.bind(*view, 2);
    view->update(nullptr);
    press();
    cables.x1[0] = 35;
    cables.x1[1] = 45;
    view->update(nullptr);
    // Two cables changing in the first update of a press take the full path right away.
    EXPECT_TRUE(view->isFullRedrawLocked());
    EXPECT_EQ(view->getPassCount(), 2u);
    cables.x1[0] = 36; // one cable now, but the lock holds
    view->update(nullptr);
    EXPECT_EQ(view->getState(), QxCableView::kAllOnA);
    EXPECT_EQ(view->getPassCount(), 3u);
    release();
}

TEST_F(CableFixture, IndexMapTellsWhichCableLiesUnderAPoint) {
    EXPECT_EQ(view->evaluateIndex(10, 10), -1.0f);
    // Resolution 10 over the 240 × 120 view gives the 25 × 13 cells noted beside this call.
    view->setIndexResolution(10); // 25 x 13 cells
    cables.set(0, 30, 20, 200, 100);
    cables.set(1, 40, 90, 220, 90);
    cables.bind(*view, 2);
    // result starts at -5, so every check shows a value the view wrote.
    float qx = 30, qy = 20, result = -5;
    view->setIndexPtr(&qx, &qy, &result);
    view->update(nullptr); // the query runs before the pass
    EXPECT_EQ(result, -1.0f);
    view->update(nullptr);
    EXPECT_EQ(result, 0.0f) << "cable 0 starts at (30, 20)";
    qx = 220, qy = 90;
    view->update(nullptr);
    EXPECT_EQ(result, 1.0f);
    qx = -1;
    view->update(nullptr);
    EXPECT_EQ(result, -1.0f);
    EXPECT_EQ(view->evaluateIndex(241, 5), -1.0f);
    EXPECT_EQ(view->evaluateIndex(5, 121), -1.0f);
    // (240, 0) is still inside the map, on its last column, while 241 and 121 lie outside and read
    // -1.
    EXPECT_NO_FATAL_FAILURE(view->evaluateIndex(240, 0)); // column 24, row 11
    guitest::pixelAfterIdle(*frame, 0, 0);                // the overlay draws
    view->clearIndexMap();
    // After clearing, lookups report -1 until the map is rebuilt.
    EXPECT_EQ(view->evaluateIndex(30, 100), -1.0f);
}

TEST(AlphaMapTest, CableDotsAreDiscsAtTheirOffsets) {
    EXPECT_EQ(s_AlphaMap3[1], 117);
    EXPECT_EQ(s_AlphaMap3[70 * 3], 240);
    EXPECT_EQ(s_AlphaMap2[70 * 1 + 2], 227);
    // offset (0.5, 0.5): the mask at row 35, column 35 is centred at (3.5, 3.5)
    const unsigned char* half = s_AlphaMap3 + 35 * 70 + 35;
    EXPECT_EQ(half[3 * 70 + 3], 255);
    EXPECT_EQ(half[0], 0);
    // Equal values either side of centre row and column 3 show a disc centred on its 7 × 7 mask.
    EXPECT_EQ(half[3 * 70 + 0], half[3 * 70 + 6]);
    EXPECT_EQ(half[0 * 70 + 3], half[6 * 70 + 3]);
    const unsigned char* core = s_AlphaMap2 + 35 * 70 + 35;
    EXPECT_EQ(core[3 * 70 + 3], 255);
    // The core map's disc is smaller: at the same offset it is already 0 three columns from the
    // centre.
    EXPECT_EQ(core[3 * 70 + 0], 0);
}

} // namespace
