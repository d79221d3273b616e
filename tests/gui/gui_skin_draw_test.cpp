// Skin drawing helpers: which bitmap column lands on which screen column, and fitted text.
#include "PixelTestSupport.h"
#include "QxBitmap.h"
#include "QxSkinDraw.h"
#include "QxString.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace VSTGUI;

namespace {

// Column c of a piece is (base.red + c, base.green, base.blue + row), opaque, so every drawn pixel
// tells which piece and which of its columns and rows it came from.
std::unique_ptr<QxBitmap, void (*)(QxBitmap*)> piece(long w, long h, CColor base) {
    // The loop below assumes the pixel memory is rows of w pixels packed four bytes each, with no
    // padding between rows.
    auto* off = new COffscreenContext(nullptr, w, h);
    auto* px = static_cast<unsigned char*>(off->getPixelMemory());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            unsigned char* p = px + (y * w + x) * 4; // alpha first
            // Red and blue are narrowed to a byte. With the bases and sizes used here (red at most
            // 90 + 3, rows below 12), nothing wraps.
            p[0] = 255, p[1] = uint8_t(base.red + x), p[2] = base.green, p[3] = uint8_t(base.blue + y);
        }
    auto* bitmap = new QxBitmap();
    bitmap->setOffscreen(off);
    // When the pointer goes out of scope, the bitmap is handed back through forget, not delete.
    return {bitmap, [](QxBitmap* b) { b->forget(); }};
}

// The three bases differ in both red and green, so a column of one piece never matches a column of
// another: left reds run 10–12, middle 50–53 and right 90–91.
constexpr CColor kLeftBase{10, 100, 0, 255}, kMiddleBase{50, 150, 0, 255}, kRightBase{90, 200, 0, 255};
constexpr CColor kPaper{255, 255, 255, 255};

// Mirrors the colour piece() writes at one column and row, so expectations go through the same
// byte narrowing.
CColor pieceColour(CColor base, long column, long row) {
    return CColor{uint8_t(base.red + column), base.green, uint8_t(base.blue + row), 255};
}

// Row y of the screen against a function of the column; empty when all agree.
std::string rowMismatch(COffscreenContext& screen, long y, const std::function<CColor(long)>& expected) {
    // Stops at the first column that differs and names it with both colours, so a failing
    // EXPECT_EQ against the empty string shows where the row went wrong.
    for (long x = 0; x < screen.getWidth(); ++x)
        if (!(screen.getPixel(x, y) == expected(x))) {
            const CColor a = screen.getPixel(x, y), e = expected(x);
            return "x " + std::to_string(x) + ": (" + std::to_string(a.red) + "," + std::to_string(a.green) +
                   "," + std::to_string(a.blue) + ") expected (" + std::to_string(e.red) + "," +
                   std::to_string(e.green) + "," + std::to_string(e.blue) + ")";
        }
    return "";
}

} // namespace

TEST(QxSkinDraw, LeftMiddleRightTilesTheMiddleUpToTheRightCap) {
    auto left = piece(3, 6, kLeftBase), middle = piece(4, 6, kMiddleBase), right = piece(2, 6, kRightBase);
    // The widths cover caps only (5 = 3 + 2), one middle column (6), two whole tiles plus one
    // column (14, with 9 middle columns) and a rect narrower than both caps (4).
    for (long width : {5L, 6L, 14L, 4L}) {
        COffscreenContext screen(nullptr, 24, 8, kPaper);
        // Screen row 3, read below, is row 2 of each piece because the rect starts at y = 1.
        const CRect r(2, 1, 2 + width, 7);
        drawLeftMiddleRight(&screen, left.get(), middle.get(), right.get(), r);
        // The right cap is 2 wide and ends at the rect's right edge. It is tested before the left
        // cap, so at width 4 (rect 2..6) it covers x = 4 and 5, and the left cap keeps only its
        // columns 0 and 1.
        const long edge = r.right - 2;
        EXPECT_EQ(rowMismatch(screen, 3,
                              [&](long x) {
                                  if (x < r.left || x >= r.right) return kPaper;
                                  if (x >= edge) return pieceColour(kRightBase, x - edge, 2);
                                  if (x < r.left + 3) return pieceColour(kLeftBase, x - r.left, 2);
                                  // Middle tiles restart every 4 columns from the left cap's end.
                                  // At width 14 (rect 2..16), x = 5..13 show tile columns
                                  // 0,1,2,3,0,1,2,3,0.
                                  return pieceColour(kMiddleBase, (x - r.left - 3) % 4, 2);
                              }),
                  "")
            << "width " << width;
    }
}

TEST(QxSkinDraw, CapsAroundAColourAndTiledStrips) {
    auto left = piece(3, 6, kLeftBase), right = piece(2, 6, kRightBase), tile = piece(4, 6, kMiddleBase);
    COffscreenContext screen(nullptr, 24, 8, kPaper);
    const CColor blue{0, 0, 255, 255};
    // In a 12-wide rect, the left cap takes columns 0–2, the colour runs from 3 to 9 and the right
    // cap takes 10–11. From 12 on, the screen stays paper.
    drawLeftRightColor(&screen, left.get(), right.get(), blue, CRect(0, 0, 12, 6));
    EXPECT_EQ(rowMismatch(screen, 2,
                          [&](long x) {
                              if (x < 3) return pieceColour(kLeftBase, x, 2);
                              if (x < 10) return blue;
                              if (x < 12) return pieceColour(kRightBase, x - 10, 2);
                              return kPaper;
                          }),
              "");

    // exactly three tiles wide: three whole tiles; one more pixel: a fourth tile of one column
    for (long width : {12L, 13L}) {
        COffscreenContext strip(nullptr, 24, 8, kPaper);
        // Tiles start at x = 1 with tile column 0, so width 13 ends at x = 13 with tile column (13
        // - 1) % 4 = 0.
        drawContinues(&strip, tile.get(), CRect(1, 0, 1 + width, 6));
        EXPECT_EQ(rowMismatch(strip, 4,
                              [&](long x) {
                                  return x >= 1 && x < 1 + width ? pieceColour(kMiddleBase, (x - 1) % 4, 4)
                                                                 : kPaper;
                              }),
                  "")
            << width;
    }
}

TEST(QxSkinDraw, RangeBars) {
    // Pieces are 12 rows tall here, so a source offset of 6 plus 4 rows still lies inside them.
    auto left = piece(3, 12, kLeftBase), middle = piece(4, 12, kMiddleBase), right = piece(2, 12, kRightBase);
    // the source offset picks the skin state; the bar is height rows whatever the rect
    COffscreenContext bar(nullptr, 24, 12, kPaper);
    // The pieces are passed in the order left, right, middle. Here 4 is the bar's height in rows
    // and 6 the first source row, so screen rows 1 to 4 show piece rows 6 to 9, and row 5 stays
    // paper though the rect reaches row 11.
    drawRangeWithOffset(&bar, CRect(0, 1, 14, 11), left.get(), right.get(), middle.get(), 4, 6);
    for (long y : {1L, 4L})
        EXPECT_EQ(rowMismatch(bar, y,
                              [&](long x) {
                                  if (x < 3) return pieceColour(kLeftBase, x, y - 1 + 6);
                                  if (x < 12) return pieceColour(kMiddleBase, (x - 3) % 4, y - 1 + 6);
                                  if (x < 14) return pieceColour(kRightBase, x - 12, y - 1 + 6);
                                  return kPaper;
                              }),
                  "")
            << y;
    EXPECT_EQ(rowMismatch(bar, 5, [](long) { return kPaper; }), "");

    // filled to a fraction of 20 columns: 0 nothing, 0.5 caps and middle up to column 10, 0.975 only
    // the right cap's first column, 1 the whole bar
    struct Case {
        float fraction;
        long end;
    } cases[] = {{0.0f, 0}, {0.1f, 2}, {0.5f, 10}, {0.975f, 19}, {1.0f, 20}};
    for (const Case& c : cases) {
        COffscreenContext screen(nullptr, 24, 14, kPaper);
        // The rect is 14 rows tall but the pieces only 12, so rows 12 and 13 must stay paper. Row
        // 5 shows piece row 5 because this bar starts at y = 0 with no offset.
        drawRangeWithRelative(&screen, CRect(0, 0, 20, 14), left.get(), right.get(), middle.get(),
                              c.fraction);
        EXPECT_EQ(rowMismatch(screen, 5,
                              [&](long x) {
                                  if (x >= c.end) return kPaper;
                                  if (x < 3) return pieceColour(kLeftBase, x, 5);
                                  if (x < 18) return pieceColour(kMiddleBase, (x - 3) % 4, 5);
                                  return pieceColour(kRightBase, x - 18, 5);
                              }),
                  "")
            << c.fraction;
        EXPECT_EQ(rowMismatch(screen, 12, [](long) { return kPaper; }), "") << "as tall as the right cap";
    }
}

TEST(QxSkinDraw, StringsTooWideAreShortenedInEveryAlignment) {
    const char* text = "Wide text that cannot fit";
    // Each render starts from a fresh 120 × 20 paper offscreen with the same font and colour, so
    // two renders differ only by what their paint step draws.
    auto render = [](const std::function<void(CDrawContext*)>& paint) {
        auto screen = std::make_unique<COffscreenContext>(nullptr, 120, 20, kPaper);
        screen->setFont(kNormalFont, 12);
        screen->setFontColor(kBlackCColor);
        paint(screen.get());
        return screen;
    };
    auto same = [](COffscreenContext& a, COffscreenContext& b) {
        for (long y = 0; y < 20; ++y)
            for (long x = 0; x < 120; ++x)
                if (!(a.getPixel(x, y) == b.getPixel(x, y))) return false;
        return true;
    };
    const CRect box(10, 2, 70, 18);
    // measure is a blank render, used only to measure text widths with that font.
    auto measure = render([](CDrawContext*) {});
    const long full = measure->getStringWidth(text);
    // The text is more than twice as wide as the 60-pixel box, so every mode has to shorten it.
    ASSERT_GT(full, 2 * box.getWidth());
    // a text too wide is shortened the kit's way in every mode, never clipped mid-letter
    const std::string fit = shortenString(measure.get(), std::string(text), int(box.getWidth()));
    ASSERT_GE(fit.size(), 5u);
    EXPECT_EQ(fit.substr(fit.size() - 2), "..");
    EXPECT_LE(measure->getStringWidth(fit.c_str()), box.getWidth());

    // drawStringAligned is compared pixel by pixel with a plain drawString of the expected text
    // and alignment. Mode 1 centres, mode 2 left-aligns a shortened wide text but centres one that
    // fits, and mode 3 right-aligns.
    auto cut = render([&](CDrawContext* c) { drawStringAligned(c, box, text, 1); });
    auto expectedCut = render([&](CDrawContext* c) { c->drawString(fit.c_str(), box, false, kCenterText); });
    EXPECT_TRUE(same(*cut, *expectedCut)) << "mode 1 draws \"" << fit << "\" centred";

    auto left = render([&](CDrawContext* c) { drawStringAligned(c, box, text, 2); });
    auto expectedLeft = render([&](CDrawContext* c) { c->drawString(fit.c_str(), box, false, kLeftText); });
    EXPECT_TRUE(same(*left, *expectedLeft)) << "mode 2 draws a wide text shortened, left-aligned";

    auto centred = render([&](CDrawContext* c) { drawStringAligned(c, box, "ab", 2); });
    auto expectedCentred = render([&](CDrawContext* c) { c->drawString("ab", box, false, kCenterText); });
    EXPECT_TRUE(same(*centred, *expectedCentred)) << "mode 2 centres a text that fits";

    auto right = render([&](CDrawContext* c) { drawStringAligned(c, box, "ab", 3); });
    auto expectedRight = render([&](CDrawContext* c) { c->drawString("ab", box, false, kRightText); });
    EXPECT_TRUE(same(*right, *expectedRight));

    // An empty string in mode 1 leaves the offscreen identical to one where nothing was drawn.
    auto empty = render([&](CDrawContext* c) { drawStringAligned(c, box, "", 1); });
    auto blank = render([](CDrawContext*) {});
    EXPECT_TRUE(same(*empty, *blank));
}
