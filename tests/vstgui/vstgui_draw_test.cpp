// Drawing onto offscreen images, read back pixel by pixel.
#include "KitTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace kittest;

namespace {

constexpr CColor kInk{10, 200, 30, 255};

// The pixels of an offscreen that differ from its background colour.
CRect inkedBounds(COffscreenContext& off) {
    CRect box;
    bool any = false;
    for (long y = 0; y < off.getHeight(); ++y)
        for (long x = 0; x < off.getWidth(); ++x)
            if (!(off.getPixel(x, y) == off.getBackgroundColor())) {
                const CRect px(x, y, x + 1, y + 1);
                box = any ? box.unite(px) : px;
                any = true;
            }
    return box;
}

} // namespace

TEST(KitDraw, FilledRectCoversExactlyItsPixels) {
    COffscreenContext off(nullptr, 20, 20, kBlackCColor);
    off.setFillColor(kInk);
    const CRect r(5, 6, 15, 12);
    off.drawRect(r, kDrawFilled);
    EXPECT_EQ(firstMismatch(
                  20, 20, [&](long x, long y) { return off.getPixel(x, y); },
                  [&](long x, long y) { return r.pointInside(CPoint(x, y)) ? kInk : kBlackCColor; }),
              "");
}

TEST(KitDraw, FramedRectIsTheOutermostRingInsideTheRect) {
    for (const CCoord width : {1, 2}) {
        COffscreenContext off(nullptr, 20, 20, kBlackCColor);
        off.setFrameColor(kInk);
        off.setLineWidth(width);
        const CRect r(2, 3, 12, 10);
        off.drawRect(r, kDrawStroked);
        CRect inner(r);
        inner.inset(width, width);
        EXPECT_EQ(firstMismatch(
                      20, 20, [&](long x, long y) { return off.getPixel(x, y); },
                      [&](long x, long y) {
                          const CPoint p(x, y);
                          return r.pointInside(p) && !inner.pointInside(p) ? kInk : kBlackCColor;
                      }),
                  "")
            << "line width " << width;
    }
}

TEST(KitDraw, ClipRectAndOffsetHold) {
    COffscreenContext off(nullptr, 20, 20, kBlackCColor);
    off.setOffset(CPoint(3, 4));
    off.setClipRect(CRect(0, 0, 5, 5));
    CRect clip;
    EXPECT_EQ(off.getClipRect(clip), CRect(0, 0, 5, 5));
    off.setFillColor(kInk);
    off.drawRect(CRect(-10, -10, 50, 50), kDrawFilled);
    const CRect expected(3, 4, 8, 9); // the clip in surface pixels
    EXPECT_EQ(firstMismatch(
                  20, 20, [&](long x, long y) { return off.getPixel(x, y); },
                  [&](long x, long y) { return expected.pointInside(CPoint(x, y)) ? kInk : kBlackCColor; }),
              "");
    // an empty clip draws nothing
    off.setClipRect(CRect(5, 5, 5, 9));
    off.setFillColor(kWhiteCColor);
    off.drawRect(CRect(0, 0, 20, 20), kDrawFilled);
    EXPECT_EQ(off.getPixel(7, 8), kInk);
    EXPECT_EQ(off.getPixel(0, 0), kBlackCColor);
}

TEST(KitDraw, LinesCoverFromTheStartUpToTheLargerEnd) {
    COffscreenContext off(nullptr, 12, 12, kBlackCColor);
    off.setFrameColor(kInk);
    off.moveTo(CPoint(2, 5));
    off.lineTo(CPoint(8, 5));
    off.moveTo(CPoint(10, 9));
    off.lineTo(CPoint(10, 2));
    EXPECT_EQ(off.getPenPos(), CPoint(10, 2));
    EXPECT_EQ(firstMismatch(
                  12, 12, [&](long x, long y) { return off.getPixel(x, y); },
                  [&](long x, long y) {
                      const bool horizontal = y == 5 && x >= 2 && x < 8;
                      const bool vertical = x == 10 && y >= 2 && y < 9;
                      return horizontal || vertical ? kInk : kBlackCColor;
                  }),
              "");
}

TEST(KitDraw, EllipsesPolygonsAndPathsFillTheirShapes) {
    COffscreenContext off(nullptr, 40, 20, kBlackCColor);
    off.setFillColor(kInk);
    off.drawEllipse(CRect(0, 0, 20, 20), kDrawFilled);
    EXPECT_EQ(off.getPixel(10, 10), kInk);
    EXPECT_EQ(off.getPixel(0, 0), kBlackCColor);
    EXPECT_EQ(off.getPixel(19, 19), kBlackCColor);
    const CPoint triangle[] = {{20, 0}, {40, 0}, {20, 20}};
    off.drawPolygon(triangle, 3, kDrawFilled);
    EXPECT_EQ(off.getPixel(22, 2), kInk);
    EXPECT_EQ(off.getPixel(38, 18), kBlackCColor);
    off.drawPolygon(triangle, 1, kDrawFilled); // too few points: nothing, no failure
    off.drawPolygon(nullptr, 3, kDrawFilled);
}

TEST(KitDraw, RoundedRectRoundsTheBottomCornersAndTheTopOnlyWhenAsked) {
    for (const bool roundTop : {false, true}) {
        COffscreenContext off(nullptr, 20, 20, kBlackCColor);
        CGraphicsPath* path = off.roundedRect(CGRectMake(0, 0, 20, 20), 8, roundTop);
        off.setFillColor(kInk);
        off.drawGraphicsPath(path, kDrawFilled);
        path->forget();
        EXPECT_EQ(off.getPixel(10, 10), kInk);
        EXPECT_EQ(off.getPixel(10, 19), kInk);
        EXPECT_EQ(off.getPixel(0, 19), kBlackCColor);
        EXPECT_EQ(off.getPixel(19, 19), kBlackCColor);
        EXPECT_EQ(off.getPixel(0, 0), roundTop ? kBlackCColor : kInk);
        EXPECT_EQ(off.getPixel(19, 0), roundTop ? kBlackCColor : kInk);
    }
}

TEST(KitDraw, TheFrameworksNamedColoursPaintNothing) {
    // they carry alpha 0, as the kit's colour layout says
    COffscreenContext off(nullptr, 4, 4, kBlackCColor);
    for (const CColor c : {kQxRed, kDarkOrange, kBrightBlue, kQxInvalidColor}) {
        off.setFillColor(c);
        off.drawRect(CRect(0, 0, 4, 4), kDrawFilled);
    }
    EXPECT_EQ(off.getPixel(2, 2), kBlackCColor);
}

TEST(KitDraw, TextWidthGrowsWithLetterSpacing) {
    CFontDesc font("DejaVu Sans", 14); // outlives the context, which holds a reference
    COffscreenContext off(nullptr, 10, 10);
    off.setFont(&font);
    const CCoord plain = off.getStringWidth("Hello");
    EXPECT_GT(plain, 20);
    off.setFontSpace(2.0f);
    EXPECT_NEAR(off.getStringWidth("Hello"), plain + 10, 1);
    off.setFontSpace(0.0f);
    EXPECT_EQ(off.getStringWidth("Hello"), plain);
    EXPECT_EQ(off.getStringWidth(""), 0);
    EXPECT_EQ(off.getStringWidth(nullptr), 0);
    // Latin-1 bytes are not UTF-8: measured as Latin-1 instead of failing
    EXPECT_GT(off.getStringWidth("caf\xe9"), off.getStringWidth("caf"));
}

TEST(KitDraw, TextStaysInsideItsRectAndFollowsTheAlignment) {
    CFontDesc font("DejaVu Sans", 12);
    const CRect box(10, 5, 90, 25);
    CRect left, right;
    for (const auto align : {kLeftText, kRightText}) {
        COffscreenContext off(nullptr, 100, 30, kBlackCColor);
        off.setFont(&font);
        off.setFontColor(kWhiteCColor);
        off.drawString("Tessaly", box, false, align);
        (align == kLeftText ? left : right) = inkedBounds(off);
    }
    ASSERT_FALSE(left.isEmpty());
    EXPECT_GE(left.left, box.left);
    EXPECT_LE(left.left, box.left + 2);
    EXPECT_LE(right.right, box.right);
    EXPECT_GE(right.right, box.right - 2);
    EXPECT_NEAR(left.width(), right.width(), 1); // the clip may take an antialiased edge column

    // too wide for its rect: clipped to it
    CFontDesc big("DejaVu Sans", 30);
    COffscreenContext off(nullptr, 100, 30, kBlackCColor);
    off.setFont(&big);
    off.setFontColor(kWhiteCColor);
    const CRect small(20, 5, 40, 25);
    off.drawString("WWWWWWWW", small, false, kCenterText);
    const CRect inked = inkedBounds(off);
    EXPECT_FALSE(inked.isEmpty());
    EXPECT_GE(inked.left, small.left);
    EXPECT_LE(inked.right, small.right);
}

TEST(KitOffscreen, CopyWithTheSourceOffsetAtTheDestTopLeftIsOneToOne) {
    COffscreenContext src(nullptr, 30, 30, kBlackCColor);
    for (long i = 0; i < 30; i += 3) {
        src.setFillColor(
            CColor{static_cast<unsigned char>(i * 8), 100, static_cast<unsigned char>(255 - i * 8), 255});
        src.drawRect(CRect(i, 0, i + 3, 30 - i), kDrawFilled);
    }
    COffscreenContext dest(nullptr, 30, 30, kWhiteCColor);
    const CRect r(5, 7, 21, 19);
    src.copyFrom(&dest, r, CPoint(5, 7), false, -1);
    EXPECT_EQ(
        firstMismatch(
            30, 30, [&](long x, long y) { return dest.getPixel(x, y); },
            [&](long x, long y) { return r.pointInside(CPoint(x, y)) ? src.getPixel(x, y) : kWhiteCColor; }),
        "");
}

TEST(KitOffscreen, CopyPlacesTheSourcePointOnTheCornerAndClipsToTheRects) {
    COffscreenContext src(nullptr, 8, 8, kBlackCColor);
    src.setFillColor(kInk);
    src.drawRect(CRect(2, 2, 4, 4), kDrawFilled);
    COffscreenContext dest(nullptr, 20, 20, kWhiteCColor);
    dest.setOffset(CPoint(1, 0));
    dest.setClipRect(CRect(0, 0, 12, 20)); // surface columns 1 to 12
    src.copyFrom(&dest, CRect(9, 9, 15, 13), CPoint(1, 1), false, -1);
    // source (1, 1) on destRect's corner, surface (10, 9): source (x, y) at surface (x + 9, y + 8),
    // limited to destRect (surface columns 10 to 15) and the clip (surface columns up to 12)
    const CRect shown(10, 9, 13, 13);
    EXPECT_EQ(firstMismatch(
                  20, 20, [&](long x, long y) { return dest.getPixel(x, y); },
                  [&](long x, long y) {
                      return shown.pointInside(CPoint(x, y)) ? src.getPixel(x - 9, y - 8) : kWhiteCColor;
                  }),
              "");
    // the destination's state is as before
    CRect clip;
    EXPECT_EQ(dest.getClipRect(clip), CRect(0, 0, 12, 20));
    EXPECT_EQ(dest.getOffset(), CPoint(1, 0));
}

TEST(KitOffscreen, MirrorHeightFlipsTheImageAboutIt) {
    COffscreenContext src(nullptr, 4, 4, kBlackCColor);
    for (long row = 0; row < 4; ++row) {
        src.setFillColor(CColor{static_cast<unsigned char>(60 * row + 10), 0, 0, 255});
        src.drawRect(CRect(0, row, 4, row + 1), kDrawFilled);
    }
    COffscreenContext dest(nullptr, 4, 20, kWhiteCColor);
    // a view from 10 to 14 mirrored about its top + bottom: source row 0 on the view's bottom row
    src.copyFrom(&dest, CRect(0, 10, 4, 14), CPoint(0, 0), false, 24);
    for (long row = 0; row < 4; ++row) EXPECT_EQ(dest.getPixel(1, 13 - row), src.getPixel(1, row)) << row;
    EXPECT_EQ(dest.getPixel(1, 9), kWhiteCColor);
    EXPECT_EQ(dest.getPixel(1, 14), kWhiteCColor);
}

TEST(KitOffscreen, PixelMemoryHasTheChosenByteOrderAndIsTheImage) {
    struct Case {
        bool alphaLast;
        unsigned char blue[4]; // opaque blue in memory order
        unsigned char black[4];
    };
    for (const Case& c :
         {Case{false, {255, 0, 0, 255}, {255, 0, 0, 0}}, Case{true, {0, 0, 255, 255}, {0, 0, 0, 255}}}) {
        COffscreenContext off(nullptr, 2, 1, kBlackCColor, c.alphaLast);
        auto* memory = static_cast<unsigned char*>(off.getPixelMemory());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(std::memcmp(memory, c.black, 4), 0) << "the background is in the memory";
        std::memcpy(memory + 4, c.blue, 4);
        EXPECT_EQ(off.getPixel(1, 0), kBlueCColor) << "alphaLast " << c.alphaLast;
        COffscreenContext dest(nullptr, 2, 1, kWhiteCColor);
        off.copyFrom(&dest, CRect(0, 0, 2, 1));
        EXPECT_EQ(dest.getPixel(1, 0), kBlueCColor);
        // drawing after the memory was taken lands in the memory
        off.setFillColor(kBlueCColor);
        off.drawRect(CRect(0, 0, 1, 1), kDrawFilled);
        EXPECT_EQ(std::memcmp(memory, c.blue, 4), 0);
    }
}

TEST(KitOffscreen, AnImpossibleSizeGivesAnOffscreenThatHoldsNothing) {
    for (const auto& [w, h] : std::vector<std::pair<long, long>>{{0, 10}, {10, -1}, {40000, 2}}) {
        COffscreenContext off(nullptr, w, h);
        EXPECT_FALSE(off.isValid());
        EXPECT_EQ(off.getPixelMemory(), nullptr);
        EXPECT_EQ(off.getWidth(), 0);
        off.drawRect(CRect(0, 0, 5, 5), kDrawFilled);
        off.drawString("x", CRect(0, 0, 5, 5));
        COffscreenContext dest(nullptr, 4, 4, kWhiteCColor);
        off.copyFrom(&dest, CRect(0, 0, 4, 4));
        EXPECT_EQ(dest.getPixel(0, 0), kWhiteCColor);
    }
}

namespace {

// The pixels of a text drawn white on black in the skin's family, 24 pixels high.
std::vector<CColor> textPicture(const char* text, CCoord& width) {
    CFontDesc font("Inter", 24);
    COffscreenContext off(nullptr, 240, 40, kBlackCColor);
    off.setFont(&font);
    off.setFontColor(kWhiteCColor);
    off.drawString(text, CRect(0, 0, 240, 40), false, kLeftText);
    width = off.getStringWidth(text);
    std::vector<CColor> pixels;
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 240; ++x) pixels.push_back(off.getPixel(x, y));
    return pixels;
}

} // namespace

// Names in Japanese or with emoji were drawn as empty boxes: the skin's font lacks them, and the
// kit drew its missing-glyph box instead of asking the desktop's fonts.
TEST(KitDraw, CharactersTheFontLacksAreDrawnWithTheDesktopsFontsForThem) {
    // a character no font has draws the missing-glyph box; each text below draws something else
    CCoord boxWidth = 0;
    const std::vector<CColor> boxes = textPicture("\U0010FFFD\U0010FFFD\U0010FFFD", boxWidth);
    struct Case {
        const char* text;
        const char* plain; // its characters the skin's font has, drawn the same as alone
    };
    for (const Case& k : {Case{"\u3042\u3044\u3046", ""}, Case{"\u65E5\u672C\u8A9E", ""},
                          Case{"\U0001F600\U0001F600\U0001F600", ""}, Case{"Pad \u96E8\u306E\u65E5", "Pad "},
                          Case{"Ab \U0001F3B9", "Ab "}}) {
        SCOPED_TRACE(k.text);
        CCoord width = 0, plainWidth = 0;
        const std::vector<CColor> drawn = textPicture(k.text, width);
        const std::vector<CColor> plain = textPicture(k.plain, plainWidth);
        EXPECT_NE(drawn, boxes) << "drawn as missing-glyph boxes";
        // ink beyond the Latin part: the characters of the other script show
        long inkAfter = 0;
        for (long y = 0; y < 40; ++y)
            for (long x = long(plainWidth) + 1; x < 240; ++x)
                if (drawn[size_t(y * 240 + x)].red > 128) ++inkAfter;
        EXPECT_GT(inkAfter, 40);
        EXPECT_GT(width, plainWidth + 20);
        // the characters the skin's font has keep its glyphs and places
        for (long y = 0; y < 40; ++y)
            for (long x = 0; x + 2 < long(plainWidth); ++x)
                ASSERT_EQ(drawn[size_t(y * 240 + x)], plain[size_t(y * 240 + x)]) << x << ", " << y;
    }
}

// Fontconfig keeps its configuration and pattern caches for the life of the process; the kit
// must not tear them down (a host may share them), so they outlive the tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
