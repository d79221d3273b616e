// Raw pixel buffers, the filled-curve renderer and the colour helpers, read back word by word.
#include "PixelTestSupport.h"
#include "QxBufferDraw.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace VSTGUI;
using pixeltest::argbWord;

namespace {

constexpr CColor kLine{200, 40, 40, 255};
constexpr CColor kBack{0, 0, 0, 255};
constexpr CColor kFill{40, 40, 200, 255};

// A drawer of w x h at the origin whose raw blit already has pixel memory.
struct Drawer {
    QxBufferDraw draw;
    COffscreenContext screen;
    Drawer(long w, long h) : draw(CRect(0, 0, w, h)), screen(nullptr, w, h) {
        draw.setColors(kLine, kBack, kFill);
        draw.getRawBlit()->draw(&screen, draw.getRect(), CPoint(0, 0));
    }
    uint32_t at(long x, long y) const { return draw.getRawBlit()->getpixelColor(x, y); }
    uint32_t bg(int i) const { return argbWord(draw.getBackgroundFade()[i]); }
    uint32_t fill(int i) const { return argbWord(draw.getFillFade()[i]); }
};

// Entries of a run of n pixels, accumulated as the renderer does.
std::vector<int> risingEntries(int n) {
    std::vector<int> out;
    float f = 0;
    for (int k = 1; k <= n; ++k) out.push_back(int((f += 1.0f / (n + 1)) * 255.0f));
    return out;
}

} // namespace

TEST(QxRawBlit, RowsAreRoundedDownToFourPlusFour) {
    struct Case {
        long w, h, row;
    } cases[] = {{10, 3, 12}, {12, 3, 16}, {1, 1, 4}, {0, 0, 0}};
    for (const Case& c : cases) {
        QxRawBlit blit(c.w, c.h);
        EXPECT_EQ(blit.getWidth(), c.row) << c.w;
        EXPECT_EQ(blit.getPixelCount(), uint32_t(c.row * c.h)) << c.w;
        EXPECT_EQ(blit.getPixels(), nullptr);
    }
}

TEST(QxRawBlit, FirstDrawOnlyMakesMemoryAndTheSecondShowsThePixels) {
    QxRawBlit blit(8, 4);
    COffscreenContext screen(nullptr, 8, 4, kWhiteCColor);
    blit.fill(kFill); // no memory yet: no trace
    blit.draw(&screen, CRect(0, 0, 8, 4), CPoint(0, 0));
    EXPECT_EQ(screen.getPixel(3, 2), kWhiteCColor);
    ASSERT_NE(blit.getPixels(), nullptr);
    EXPECT_EQ(blit.getpixelColor(3, 2), argbWord(kBlackCColor)) << "a new buffer starts black";

    blit.fill(kFill);
    blit.draw(&screen, CRect(0, 0, 8, 4), CPoint(0, 0));
    EXPECT_EQ(screen.getPixel(3, 2), kFill);

    // a size change drops the memory, so nothing is written into memory of the old size
    blit.setSize(40, 40);
    EXPECT_EQ(blit.getPixels(), nullptr);
    blit.drawPixel(39, 39, kFill);
}

TEST(QxRawBlit, LinesSkipTheFarEndpointAndDoNotDependOnDirection) {
    QxRawBlit one(16, 8), two(16, 8);
    COffscreenContext screen(nullptr, 16, 8);
    one.draw(&screen, CRect(0, 0, 16, 8), CPoint(0, 0));
    two.draw(&screen, CRect(0, 0, 16, 8), CPoint(0, 0));
    CPoint a(10, 0), b(0, 5);
    one.drawLine(a, b, kFill);
    two.drawLine(b, a, kFill);
    std::vector<CPoint> drawn;
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 20; ++x) {
            EXPECT_EQ(one.getpixelColor(x, y), two.getpixelColor(x, y)) << x << "," << y;
            if (one.getpixelColor(x, y) == argbWord(kFill)) drawn.push_back(CPoint(x, y));
        }
    // from (0, 5.5) the row falls by half a pixel per column; (10, 0) itself is not drawn
    const std::vector<CPoint> expected = {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3},
                                          {5, 3}, {6, 2}, {7, 2}, {8, 1}, {9, 1}};
    std::vector<CPoint> sorted = drawn;
    std::sort(sorted.begin(), sorted.end(), [](const CPoint& p, const CPoint& q) { return p.x < q.x; });
    EXPECT_EQ(sorted, expected);

    // steep: one pixel per row
    QxRawBlit steep(4, 8);
    steep.draw(&screen, CRect(0, 0, 4, 8), CPoint(0, 0));
    CPoint c(1, 0), d(1, 6);
    steep.drawLine(d, c, kFill);
    for (unsigned y = 0; y < 8; ++y) EXPECT_EQ(steep.getpixelColor(1, y) == argbWord(kFill), y < 6) << y;
}

TEST(QxRawBlit, FadesAndFrames) {
    QxRawBlit blit(4, 4); // rows of 8 pixels
    COffscreenContext screen(nullptr, 4, 4);
    blit.draw(&screen, CRect(0, 0, 4, 4), CPoint(0, 0));

    blit.fill(CColor{255, 100, 0, 255});
    blit.fadeAlphaAway(1.0f); // k = 255: 255 becomes 254
    EXPECT_EQ(blit.getpixelColor(2, 2), argbWord(CColor{254, 99, 0, 254}));

    blit.fill(CColor{0, 0, 0, 255});
    const uint32_t before = blit.getpixelColor(1, 1);
    blit.drawFadingFrame(CColor{200, 100, 50, 255}, 0);
    EXPECT_EQ(blit.getpixelColor(0, 0), before);
    blit.drawFadingFrame(CColor{200, 100, 50, 255}, 1);
    const uint32_t half = argbWord(CColor{100, 50, 25, 255});
    EXPECT_EQ(blit.getpixelColor(0, 0), half);
    EXPECT_EQ(blit.getpixelColor(3, 0), half);
    EXPECT_EQ(blit.getpixelColor(7, 2), half) << "the right side lies at the end of the row";
    EXPECT_EQ(blit.getpixelColor(2, 3), half);
    EXPECT_EQ(blit.getpixelColor(1, 1), before);

    // the octagon leaves the corners of a square buffer
    QxRawBlit round(16, 16);
    round.draw(&screen, CRect(0, 0, 16, 16), CPoint(0, 0));
    round.fill(CColor{200, 200, 200, 200});
    round.fadeAlphaAwayCircleOptimization(0.0f);
    EXPECT_EQ(round.getpixelColor(0, 0), argbWord(CColor{200, 200, 200, 200}));
    EXPECT_EQ(round.getpixelColor(3, 0), argbWord(CColor{200, 200, 200, 200}));
    EXPECT_EQ(round.getpixelColor(4, 0), 0u);
    EXPECT_EQ(round.getpixelColor(0, 8), 0u);
    EXPECT_EQ(round.getpixelColor(15, 15), argbWord(CColor{200, 200, 200, 200}));
}

TEST(QxBufferDraw, FadesRunFromTheColourToNearlyTheLine) {
    QxBufferDraw fresh(CRect(0, 0, 8, 8));
    fresh.setColors(CColor{255, 128, 128, 0}, CColor{0, 0, 0, 0}, CColor{255, 255, 255, 0});
    EXPECT_EQ(fresh.getBackgroundFade()[200], (CColor{0, 0, 0, 0})) << "unchanged defaults compute nothing";

    Drawer d(8, 8);
    EXPECT_EQ(d.draw.getBackgroundFade()[0], kBack);
    EXPECT_EQ(d.draw.getFillFade()[0], kFill);
    // line + trunc((colour - line) * (1 - i/256))
    EXPECT_EQ(d.draw.getBackgroundFade()[255], (CColor{200, 40, 40, 255}));
    EXPECT_EQ(d.draw.getBackgroundFade()[128], (CColor{100, 20, 20, 255}));
    EXPECT_EQ(d.draw.getFillFade()[64], (CColor{80, 40, 160, 255}));
}

TEST(QxBufferDraw, ConstantHalfFillsBelowRowFifty) {
    Drawer d(6, 100);
    float* v = d.draw.getBuffer();
    for (int i = 0; i <= 6; ++i) v[i] = 0.5f;
    d.draw.bufferDrawFillRaw();
    for (long x = 0; x < 6; ++x)
        for (long y = 0; y < 100; ++y) {
            uint32_t want = argbWord(kBack);
            if (y == 49) want = d.bg(255);
            if (y == 50) want = d.fill(255);
            if (y >= 51) want = argbWord(kFill);
            ASSERT_EQ(d.at(x, y), want) << x << "," << y;
        }
    // the extra columns of each row stay background
    EXPECT_EQ(d.at(7, 80), argbWord(kBack));
}

TEST(QxBufferDraw, PeakShowsTheLineColourOneColumnRightOfItsValue) {
    // H = 20: row of v is 18 - 16 v; 0.5 is row 10, 0.75 row 6
    Drawer d(8, 20);
    float* v = d.draw.getBuffer();
    for (int i = 0; i <= 8; ++i) v[i] = 0.5f;
    v[2] = 0.75f;
    d.draw.bufferDrawFillRaw();
    const std::vector<int> run = risingEntries(4);

    std::vector<uint32_t> col2(20, argbWord(kBack)), col3(20, argbWord(kBack)), col4(20, argbWord(kBack));
    // column 2: flat before the rise; the run joins it down from the rise's row
    for (int r = 10; r < 20; ++r) col2[r] = argbWord(kFill);
    for (int k = 0; k < 4; ++k) col2[6 + k] = d.bg(run[k]);
    col2[10] = argbWord(kLine);
    col2[11] = d.fill(0);
    // column 3: the peak itself, joined from below in the fill fade
    for (int r = 6; r < 20; ++r) col3[r] = argbWord(kFill);
    for (int k = 0; k < 4; ++k) col3[10 - k] = d.fill(run[k]);
    col3[6] = argbWord(kLine);
    // column 4: falling back; the background fade joins the peak's row
    for (int r = 10; r < 20; ++r) col4[r] = argbWord(kFill);
    for (int k = 0; k < 4; ++k) col4[6 + k] = d.bg(run[k]);
    col4[10] = d.fill(255);
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(d.at(2, r), col2[r]) << "column 2 row " << r;
        EXPECT_EQ(d.at(3, r), col3[r]) << "column 3 row " << r;
        EXPECT_EQ(d.at(4, r), col4[r]) << "column 4 row " << r;
    }

    // split: the extremes of the second part show the other colour; its window restarts there
    const CColor other{1, 2, 3, 255};
    d.draw.bufferDrawFillRawSplit(1, other);
    EXPECT_EQ(d.at(2, 10), argbWord(other));
    EXPECT_EQ(d.at(3, 6), argbWord(other));
    d.draw.bufferDrawFillRawSplit(3, other);
    EXPECT_EQ(d.at(2, 10), argbWord(kLine));
    EXPECT_EQ(d.at(3, 6), argbWord(kBack));
    EXPECT_EQ(d.at(3, 10), d.fill(255));
    EXPECT_EQ(d.draw.getLineColor(), kLine);
}

TEST(QxBufferDraw, InvertAndBipolarModes) {
    Drawer d(6, 100);
    float* v = d.draw.getBuffer();
    for (int i = 0; i <= 6; ++i) v[i] = 0.75f; // row 98 - 72 = 26
    d.draw.bufferDrawFillInvertRaw();
    EXPECT_EQ(d.at(2, 10), argbWord(kFill));
    EXPECT_EQ(d.at(2, 25), d.fill(255)) << "above: fill fade in invert mode";
    EXPECT_EQ(d.at(2, 27), d.bg(0));
    EXPECT_EQ(d.at(2, 60), argbWord(kBack));

    d.draw.bufferDrawFillBipolarRaw();
    // mid = 98 - 48 = 50; fill from the curve's row down to the middle
    for (long x = 0; x < 6; ++x) EXPECT_EQ(d.at(x, 50), argbWord(kLine)) << x;
    EXPECT_EQ(d.at(2, 40), argbWord(kFill));
    EXPECT_EQ(d.at(2, 10), argbWord(kBack));
    EXPECT_EQ(d.at(2, 70), argbWord(kBack));
}

TEST(QxBufferDraw, OutOfRangeValuesWriteOnlyInsideTheBuffer) {
    Drawer d(8, 10);
    float* v = d.draw.getBuffer();
    const float wild[] = {1e9f, -1e9f, 3.0f, -2.0f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(),
                          0.5f, 0.5f};
    for (int i = 0; i <= 8; ++i) v[i] = wild[i];
    d.draw.bufferDrawFillRaw();
    d.draw.bufferDrawFillInvertRaw();
    d.draw.bufferDrawFillBipolarRaw();
}

TEST(QxBufferDrawAuto, ReadsTheRingFromAfterTheWritePositionOnWholeSteps) {
    float ring[16];
    for (int i = 0; i < 16; ++i) ring[i] = i / 20.0f;
    ring[4] = 1.5f;
    ring[6] = -0.2f;
    unsigned writePos = 13;
    QxBufferDrawAuto feed(CRect(0, 0, 8, 10), ring, &writePos, 16);
    // step 2: p = 15 (no wrap), start 15 - 15 % 2 = 14, then every second sample, wrapping to 0
    feed.prepareDraw();
    const float* v = feed.getDrawer().getBuffer();
    const float want[] = {14 / 20.0f, 0, 2 / 20.0f, 0, 0, 8 / 20.0f, 10 / 20.0f, 12 / 20.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(v[i], want[i]) << i;

    writePos = 15; // p = 17 wraps to 1, start 0
    feed.prepareDraw();
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 2 / 20.0f);
    EXPECT_EQ(feed.getDrawer().getBackgroundFade()[0], (CColor{118, 118, 118, 255}));
}

TEST(QxColourHelpers, Laws) {
    CColor a{100, 50, 0, 200}, b{200, 150, 255, 100}, out;
    calcCol(1.0f, a, b, out);
    EXPECT_EQ(out, a);
    calcCol(0.0f, a, b, out);
    EXPECT_EQ(out, b);
    calcCol(0.5f, QxFloatArray3{0, 100, 200}, QxFloatArray3{100, 100, 0}, out);
    EXPECT_EQ(out, (CColor{50, 100, 100, 254}));
    EXPECT_EQ(intToCol(0x1ff, 256, -1, 0x80), (CColor{255, 0, 255, 128}));
    EXPECT_EQ(multCol(a, 0.5f), (CColor{50, 25, 0, 200}));
    EXPECT_EQ(mixColors(a, b, 0.0f), a);
    // (b * 255 + a) >> 8 per channel
    EXPECT_EQ(mixColors(a, b, 1.0f), (CColor{199, 149, 254, 100}));
    EXPECT_EQ(mixColors(a, 1.0f, b, 1.0f), (CColor{(100 * 255 + 200 * 255) >> 8 & 255, 199, 254, 200}));
}
