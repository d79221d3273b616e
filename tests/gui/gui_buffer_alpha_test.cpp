// The alpha buffer: band rasteriser, fills, glow curves, compositing and stamps, read back from its
// RGBA pixel memory.
#include "PixelTestSupport.h"
#include "QxBufferAlpha.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using namespace VSTGUI;

namespace {

int alphaAt(const QxBufferAlpha& b, int x, int y) {
    return b.pixelAt(x, y).alpha;
}

// Non-zero alpha bytes of one column, by row.
std::map<int, int> columnAlphas(const QxBufferAlpha& b, int x) {
    std::map<int, int> out;
    for (int y = 0; y < b.getHeight(); ++y)
        if (int a = alphaAt(b, x, y)) out[y] = a;
    return out;
}

void setRows(QxBufferAlpha& b, const std::vector<float>& rows) {
    float* v = b.getValues();
    for (int x = 0; x < b.getWidth(); ++x) v[x] = rows[std::min<size_t>(x, rows.size() - 1)];
    v[b.getWidth()] = v[b.getWidth() - 1];
}

} // namespace

TEST(QxBufferAlpha, FlatCurveCoversTwoRowsByItsFraction) {
    QxBufferAlpha b(8, 20, nullptr);
    ASSERT_NE(b.getPixelMemory(), nullptr);
    b.setGraphColor(CColor{255, 128, 0, 255});
    EXPECT_EQ(b.getGraphColor(), (CColor{255, 128, 0, 0})) << "the colour's alpha is not kept";
    b.setFillStyle(0);
    setRows(b, {10.3f});
    b.transferBufferToImage();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(columnAlphas(b, x), (std::map<int, int>{{10, 178}, {11, 204}})) << x;
        // premultiplied when there is no fill
        EXPECT_EQ(b.pixelAt(x, 10), (CColor{(255 * 178) >> 8, (128 * 178) >> 8, 0, 178}));
    }
    setRows(b, {10.0f});
    b.transferBufferToImage();
    EXPECT_EQ(alphaAt(b, 3, 10), 255) << "fully opaque where covered";
}

TEST(QxBufferAlpha, SteepSegmentsSmearDiagonallyOnlyFromLineWidthOne) {
    // a step of three rows between columns 1 and 2
    struct Case {
        float lineWidth;
        std::map<int, int> column0, column1, column2;
    } cases[] = {
        {0.5f,
         {{5, 255}, {6, 255}, {7, 109}, {8, 36}},
         {{5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 127}},
         {{6, 72}, {7, 145}, {8, 255}, {9, 127}}},
        {1.0f,
         {{5, 255}, {6, 255}, {7, 191}, {8, 127}, {9, 63}},
         {{5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 255}},
         {{5, 63}, {6, 127}, {7, 191}, {8, 255}, {9, 255}}},
    };
    for (const Case& c : cases) {
        QxBufferAlpha b(6, 20, nullptr);
        b.setFillStyle(0);
        b.setLineWidth(c.lineWidth);
        setRows(b, {5, 5, 8});
        b.transferBufferToImage();
        EXPECT_EQ(columnAlphas(b, 0), c.column0) << c.lineWidth;
        EXPECT_EQ(columnAlphas(b, 1), c.column1) << c.lineWidth;
        EXPECT_EQ(columnAlphas(b, 2), c.column2) << c.lineWidth;
    }
}

TEST(QxBufferAlpha, FillStylesReachTheBottomOrTheMiddleRow) {
    const CColor fill{40, 80, 120, 255};
    const CColor filled{(40 * 200) >> 8, (80 * 200) >> 8, (120 * 200) >> 8, 200};
    struct Case {
        unsigned style;
        float row;
        int firstFilled, lastFilled; // inclusive; other rows outside the stroke stay clear
    } cases[] = {
        {2, 15.0f, 9, 14}, // above the middle: down to row h/2 - 1
        {2, 4.0f, 6, 8},   // below: up to row h/2 - 2
        {1, 4.0f, 0, 3},   // under the curve from the bottom edge
    };
    for (const Case& c : cases) {
        QxBufferAlpha b(4, 20, nullptr);
        b.setFillStyle(c.style);
        b.setFillColor(fill, 200);
        setRows(b, {c.row});
        b.transferBufferToImage();
        const int stroke = int(c.row);
        for (int y = 0; y < 20; ++y) {
            if (y == stroke || y == stroke + 1) continue;
            const bool inFill = y >= c.firstFilled && y <= c.lastFilled;
            EXPECT_EQ(b.pixelAt(1, y), (inFill ? filled : CColor{0, 0, 0, 0}))
                << c.style << " " << c.row << " row " << y;
        }
        EXPECT_EQ(alphaAt(b, 1, stroke), 255);
    }
}

TEST(QxBufferAlpha, GradientTablesAreBuiltOnlyWhenTheModeChanges) {
    QxBufferAlpha b(10, 10, nullptr);
    b.setFillColor(CColor{0, 0, 0, 255}, 0);
    b.setFillColorRight(CColor{255, 255, 255, 255}, 255);
    b.setFillMode(1);
    ASSERT_EQ(b.getFillGradient().size(), 10u);
    EXPECT_EQ(b.getFillGradient()[0], (CColor{0, 0, 0, 0}));
    EXPECT_EQ(b.getFillGradient()[5], (CColor{126, 126, 126, 126})); // k = 127
    b.setFillColorRight(CColor{0, 255, 0, 255}, 255);
    b.setFillMode(1);
    EXPECT_EQ(b.getFillGradient()[5], (CColor{126, 126, 126, 126}));

    // across the rows, symmetric about the middle when filling toward it
    b.setFillMode(2);
    ASSERT_EQ(b.getFillGradient().size(), 10u);
    EXPECT_EQ(b.getFillGradient()[5], (CColor{0, 0, 0, 0}));
    EXPECT_EQ(b.getFillGradient()[4], b.getFillGradient()[6]);
    EXPECT_EQ(b.getFillGradient()[9], (CColor{0, 255, 0, 255}));
    EXPECT_EQ(b.getFillGradient()[0], (CColor{0, 255, 0, 255}));

    QxBufferAlpha one(3, 1, nullptr);
    one.setFillColorRight(CColor{9, 9, 9, 255}, 9);
    one.setFillMode(2);
    EXPECT_EQ(one.getFillGradient(), (std::vector<CColor>{CColor{9, 9, 9, 9}}));
}

TEST(QxBufferAlpha, PixelOperations) {
    QxBufferAlpha b(6, 6, nullptr);
    EXPECT_EQ(b.pixelAt(0, 0), (CColor{0, 0, 0, 255})) << "the offscreen starts opaque black";
    b.clearAlpha();
    b.drawPix(1, 1, CColor{255, 128, 0, 255});
    EXPECT_EQ(b.pixelAt(1, 1), (CColor{254, 127, 0, 255}));

    // a full-strength source gives its colour (by the same law) at full alpha over anything
    b.composite(1, 1, CColor{200, 10, 90, 0}, 255);
    EXPECT_EQ(b.pixelAt(1, 1), (CColor{199, 9, 89, 255}));
    b.composite(2, 2, CColor{200, 10, 90, 0}, 255);
    EXPECT_EQ(b.pixelAt(2, 2), (CColor{199, 9, 89, 255}));
    // half over nothing: the alpha is the source's
    b.composite(3, 3, CColor{255, 0, 0, 0}, 128);
    EXPECT_EQ(b.pixelAt(3, 3), (CColor{254, 0, 0, 128}));

    b.clearAlpha();
    b.fillRect(CPoint(1, 2), CPoint(3, 4), CColor{10, 20, 30, 0});
    EXPECT_EQ(b.pixelAt(1, 2).alpha, 0) << "alpha 0 fills nothing";
    b.fillRect(CPoint(1, 2), CPoint(3, 4), CColor{10, 20, 30, 100});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(alphaAt(b, x, y), (x >= 1 && x < 3 && y >= 2 && y < 4) ? 100 : 0);

    b.clearAlpha();
    b.drawVertLine(4, 5, 2, 256 + 60); // alpha & 255, both ends included
    for (int y = 0; y < 6; ++y) EXPECT_EQ(alphaAt(b, 4, y), (y >= 2 && y <= 5) ? 60 : 0) << y;
}

TEST(QxBufferAlpha, GlowFollowsTheSlope) {
    QxBufferAlpha b(6, 30, nullptr);
    b.clearAlpha();
    // four rows per column: intensity 1 fading by a quarter per row
    EXPECT_EQ(b.energyGradient(4.0f, 5.0f, 2, 6, 30, 0.5f, 0), 10);
    EXPECT_EQ(columnAlphas(b, 2), (std::map<int, int>{{6, 255}, {7, 215}, {8, 159}, {9, 87}}));

    // a flat glow curve: the point and one glow row on each side
    QxBufferAlpha flat(5, 21, nullptr);
    flat.setFillStyle(0);
    flat.clearAlpha();
    float* v = flat.getValues();
    for (int i = 0; i <= 5; ++i) v[i] = 0.5f; // row 10
    flat.updateImage(0, 5);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(columnAlphas(flat, x), (std::map<int, int>{{9, 159}, {10, 255}, {11, 159}}));

    // overlaid curves keep what was drawn before
    QxBufferAlpha multi(4, 21, nullptr);
    multi.clearAlpha();
    float low[4] = {0.25f, 0.25f, 0.25f, 0.25f}, high[4] = {0.75f, 0.75f, 0.75f, 0.75f};
    multi.updateImageMulti(0, 4, low);
    multi.updateImageMulti(0, 4, high);
    EXPECT_EQ(alphaAt(multi, 1, 5), 255);
    EXPECT_EQ(alphaAt(multi, 1, 15), 255);
}

TEST(QxBufferAlpha, LinesAndStamps) {
    QxBufferAlpha b(12, 12, nullptr);
    const CColor ink{100, 200, 50, 255};
    b.clearAlpha();
    b.lineTo(CPoint(2, 5), CPoint(6, 5));
    for (int x = 0; x < 12; ++x) EXPECT_EQ(alphaAt(b, x, 5), (x >= 2 && x < 6) ? 255 : 0) << x;
    b.lineTo(CPoint(6, 1), CPoint(6, 9));
    EXPECT_EQ(alphaAt(b, 6, 1), 0) << "no columns to draw";

    // a 5 x 5 mask at x = 0 loses its column left of the buffer
    b.clearAlpha();
    std::vector<unsigned char> mask(25, 255);
    b.drawAlphaMap(ink, 0, 6, mask.data(), 5);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(alphaAt(b, x, y), (x <= 3 && y >= 3 && y <= 7) ? 255 : 0) << x << "," << y;

    // sub-pixel masks in tenths: the grid cell's value shows as the alpha over a clear pixel
    std::vector<unsigned char> grid(30 * 30);
    for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 10; ++gx)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) grid[(gy * 3 + r) * 30 + gx * 3 + c] = uint8_t(1 + gx + 10 * gy);
    for (const auto& [x, gx] : std::vector<std::pair<float, int>>{{4.0f, 0}, {4.95f, 9}}) {
        b.clearAlpha();
        b.drawAlphaMap2(ink, x, 5.3f, grid.data(), 3, 0);
        EXPECT_EQ(alphaAt(b, 5, 4), 1 + gx + 10 * 2) << x; // top-left at (4 - 1 + 2, 5 - 1)
    }
    b.clearAlpha();
    b.drawAlphaMap2(ink, 4.0f, 5.0f, grid.data(), 3, 2);
    EXPECT_EQ(alphaAt(b, 5, 4), 0) << "1 >> 2 leaves nothing to draw";

    // the ring of a 7 x 7 mask: no corners, no inner 3 x 3
    std::vector<unsigned char> ring(70 * 70, 200);
    b.clearAlpha();
    b.drawAlphaMap7x7(ink, 4.0f, 5.0f, ring.data(), false);
    int drawn = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) drawn += alphaAt(b, x, y) != 0;
    EXPECT_EQ(drawn, 24);
    EXPECT_EQ(alphaAt(b, 3, 2), 0) << "corner";
    EXPECT_EQ(alphaAt(b, 6, 5), 0) << "centre";
    EXPECT_EQ(alphaAt(b, 5, 2), 200);

    // an anti-aliased stroke eight rows up, stronger upward
    b.clearAlpha();
    b.drawAlphaLine(ink, 3.25f, 2.0f, nullptr, 0);
    for (int i = 0; i < 8; ++i) {
        const float v = i * 29.25f + 20;
        EXPECT_EQ(alphaAt(b, 3, 2 + i), int(v * 0.75f)) << i;
        EXPECT_EQ(alphaAt(b, 4, 2 + i), int(v * 0.25f)) << i;
    }

    // a cross: the centre four times, the upward arm twice
    b.clearAlpha();
    const unsigned char arm[3] = {100, 100, 100};
    b.drawGradient(ink, 5.0f, 5.0f, arm, 3);
    QxBufferAlpha ref(12, 12, nullptr);
    ref.clearAlpha();
    for (int k = 0; k < 4; ++k) ref.composite(0, 0, ink, 100);
    ref.composite(1, 0, ink, 100);
    ref.composite(1, 0, ink, 100);
    ref.composite(2, 0, ink, 100);
    EXPECT_EQ(b.pixelAt(5, 5), ref.pixelAt(0, 0));
    EXPECT_EQ(b.pixelAt(5, 7), ref.pixelAt(1, 0));
    EXPECT_EQ(b.pixelAt(7, 5), ref.pixelAt(2, 0));
    EXPECT_EQ(b.pixelAt(3, 5), ref.pixelAt(2, 0));
    EXPECT_EQ(alphaAt(b, 5, 3), 0) << "no downward arm";
}

TEST(QxBufferAlpha, WildValuesAndAGrownDimensionStayInsideThePixels) {
    QxBufferAlpha b(16, 10, nullptr);
    const float wild[] = {1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(), 3, -50, 9, 0, 1e30f};
    float* v = b.getValues();
    for (int i = 0; i <= 16; ++i) v[i] = wild[i % 8];
    std::vector<float> ext(23);
    for (size_t i = 0; i < ext.size(); ++i) ext[i] = wild[i % 8];
    for (unsigned style : {0u, 1u, 2u}) {
        b.setFillStyle(style);
        b.transferBufferToImage();
        b.updateImage(0, 16);
        b.drawBufferLineWidth2Single(0, 16);
        b.drawBufferLineWidth2Multi(0, 16, v);
        b.updateImageMulti(-3, 20, ext.data());
    }
    b.setLineWidth(1e9f);
    b.transferBufferToImage();
    // the pixel memory keeps its size; a taller dimension must not write past it
    b.setDimension(40, 60);
    b.createInternBuffer();
    b.createTestBuffer();
    b.fillRect(CPoint(-5, -5), CPoint(100, 100), CColor{1, 2, 3, 4});
    b.drawGradient(CColor{1, 2, 3, 255}, 2.0f, 2.0f, std::vector<unsigned char>(50, 9).data(), 50);
}

TEST(QxBufferAlpha, TestBufferRendersACurve) {
    QxBufferAlpha b(220, 40, nullptr);
    b.setFillStyle(1);
    b.setFillColor(CColor{0, 0, 255, 255}, 255);
    b.createTestBuffer();
    EXPECT_EQ(b.getValues()[220], b.getValues()[219]);
    EXPECT_EQ(alphaAt(b, 100, 0), 255) << "filled from the bottom edge";
}
