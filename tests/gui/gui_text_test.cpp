// Bitmap font, labels, value displays and the multi-line text drawers, read back from pixels.
#include "GuiControlsTestSupport.h"
#include "QxCondition.h"
#include "QxDisplay.h"
#include "QxPictureFont.h"

#include <cstring>
#include <gtest/gtest.h>
#include <utility>

using namespace guitest;
using namespace VSTGUI;

namespace {

// A glyph strip whose cell for character c is filled with red = c, green 200: a pixel tells which
// character was drawn there.
struct GlyphStrip {
    // Cells are stacked vertically, each 10 pixels wide and `cell` rows tall, with cell i holding
    // character 32 + i, for the 95 characters from space to '~'. The rest of the strip is
    // transparent.
    explicit GlyphStrip(int cell = 4) : strip(nullptr, 10, 95 * cell, kTransparentCColor) {
        for (int i = 0; i < 95; ++i) {
            strip.setFillColor(MakeCColor(static_cast<unsigned char>(32 + i), 200, 0));
            strip.drawRect(CRect(0, i * cell, 10, (i + 1) * cell), kDrawFilled);
        }
        // The bitmap wraps the strip and the font points at the bitmap. Members are declared
        // strip, bitmap, font, so the strip exists before this body runs and the font is destroyed
        // before the bitmap and strip it depends on.
        bitmap.setPlatformBitmap(&strip);
        font.glyphs = &bitmap;
        font.cellHeight = cell;
    }
    COffscreenContext strip;
    CBitmap bitmap;
    QxPictureFont font;
};

// The characters drawn along row y from x0 to x1; every glyph of the strip is 10 pixels wide.
std::string readRow(QxFrame& frame, long y, long x0, long x1) {
    // Pixels are grouped into runs of one character code, and each run becomes (run + 5) / 10
    // copies of it. So a 20-pixel run of 'a' reads "aa", a 14-pixel run reads as one, and runs of
    // 4 pixels or fewer vanish.
    std::string out;
    int last = -1;
    long run = 0;
    auto flush = [&] {
        for (long n = 0; last != -1 && n < (run + 5) / 10; ++n) out += static_cast<char>(last);
    };
    for (long x = x0; x < x1; ++x) {
        const CColor c = frame.getPixel(x, y);
        // Only opaque pixels with green 200 count as glyph pixels. Everything else becomes -1,
        // which ends a run and adds nothing.
        const int ch = c.green == 200 && c.alpha == 255 ? c.red : -1;
        if (ch == last) {
            ++run;
            continue;
        }
        flush();
        last = ch;
        run = 1;
    }
    flush();
    return out;
}

// Returns the first column in [x0, x1) of row y that is not fully transparent, or -1 when the
// whole span is.
long firstLit(QxFrame& frame, long y, long x0, long x1) {
    for (long x = x0; x < x1; ++x)
        if (frame.getPixel(x, y).alpha != 0) return x;
    return -1;
}

// Returns true as soon as one pixel inside r differs from background. Rows and columns are
// half-open, as in CRect.
bool anyLit(QxFrame& frame, const CRect& r, const CColor& background) {
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.right; ++x)
            if (!(frame.getPixel(x, y) == background)) return true;
    return false;
}

} // namespace

TEST(QxPictureFontTest, WidthsSpacingAndTheUnderscoreStandIn) {
    QxPictureFont f;
    // Widths are indexed from the space character. Characters not set here keep a width of 10, as
    // the space in "a a" and the '~' below show.
    f.widths['a' - 32] = 3;
    f.widths['_' - 32] = 7;
    f.spacing = 2;
    // Spacing is added once per character, not per gap: "a a" is 3 + 10 + 3 plus 3 × 2 = 22.
    EXPECT_EQ(f.getStringWidth("a a"), 3 + 10 + 3 + 3 * 2);
    // Codes below the space and above '~' are measured at the underscore's 7, while '~' takes the
    // default 10.
    EXPECT_EQ(f.getStringWidth("\x1f\x80~"), 7 + 7 + 10 + 3 * 2);
    f.tightening = 1;
    f.tighteningActive = true;
    // With tightening active, the per-character amount becomes the tightening value: two 3-wide
    // letters plus 2 × 1 = 8, not 10 as with spacing 2.
    EXPECT_EQ(f.getStringWidth("aa"), 3 + 3 + 2 * 1);
    EXPECT_EQ(f.getStringWidth(nullptr), 0);
}

TEST(QxPictureFontTest, AlignmentsPlaceTheText) {
    struct Case {
        unsigned alignment;
        const char* text;
        long firstX;
    };
    // r is 40 wide from x = 10; every glyph 10 wide
    for (const Case& k : {Case{0, "ab", 10}, Case{1, "ab", 20}, Case{2, "ab", 20}, Case{3, "ab", 30},
                          Case{2, "abcde", 10}, Case{1, "abcde", 10}}) {
        auto frame = makeFrame(80, 20);
        GlyphStrip g;
        std::unique_ptr<CDrawContext> context(frame->createDrawContext());
        g.font.draw(context.get(), CRect(10, 0, 50, 10), k.text, k.alignment, false, 0);
        EXPECT_EQ(firstLit(*frame, 1, 0, 80), k.firstX) << k.alignment << " " << k.text;
        // Reading the whole frame row shows no clipping: all five glyphs of "abcde" appear, though
        // the last runs to x = 60, past the rect's right edge at 50.
        EXPECT_EQ(readRow(*frame, 1, 0, 80), k.text);
    }
    auto frame = makeFrame(80, 20);
    GlyphStrip g;
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    // A code outside the strip's range is drawn with the underscore's cell. The 4-row cell lands 8
    // rows down, so row 7 is empty and row 8 holds it.
    g.font.draw(context.get(), CRect(0, 0, 80, 20), "\x7f", 0, true, 0); // centred down by (20 - 4) / 2
    EXPECT_EQ(frame->getPixel(1, 7).alpha, 0);
    EXPECT_EQ(frame->getPixel(1, 8).red, '_');
}

TEST(QxPictureFontTest, ShorteningInTheMiddleAndAtTheEnd) {
    QxPictureFont f; // every character 10 wide, no spacing
    struct Case {
        int mode;
        const char* text;
        unsigned long maxWidth;
        const char* expected;
    };
    // Every character and each dot is 10 wide. Once the text is too wide, mode 2 keeps three
    // characters from each end around "..", and does not shorten further even at 40, where
    // "abc..hij" is 80 wide. Mode 1 keeps as many leading characters as fit with "..", and at 30
    // and 15 returns leading characters with no dots.
    for (const Case& k : {Case{2, "abcdefghij", 100, "abcdefghij"}, Case{2, "abcdefghij", 99, "abc..hij"},
                          Case{2, "abcdefghij", 40, "abc..hij"}, Case{1, "abcdef", 50, "abc.."},
                          Case{1, "abcdef", 40, "ab.."}, Case{1, "abcdef", 30, "ab"},
                          Case{1, "abcdef", 15, "a"}, Case{2, "ab", 5, "a"}}) {
        char out[128];
        // out is filled with the text first, so in the fitting case it holds the whole text
        // whether or not cutName rewrites it.
        std::strcpy(out, k.text);
        f.cutName(k.text, out, k.maxWidth, k.mode);
        EXPECT_STREQ(out, k.expected) << k.mode << " " << k.maxWidth;
    }
    char middle[16];
    // buildCutmode2String joins the first and last 3 characters with "..", the same form mode 2
    // gives above.
    buildCutmode2String("abcdefghij", middle, 3);
    EXPECT_STREQ(middle, "abc..hij");
}

TEST(QxPictureFontTest, DrawingShortensOnlyTextsBelow128Characters) {
    auto frame = makeFrame(400, 20);
    GlyphStrip g;
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    // With the last argument 1, "abcdefgh" (80 wide) in a 50-wide rect becomes "abc..", the same
    // as mode 1 at 50. Its five 10-pixel cells end at x = 50, so x = 55 stays transparent.
    g.font.draw(context.get(), CRect(0, 0, 50, 10), "abcdefgh", 0, false, 1);
    EXPECT_EQ(readRow(*frame, 1, 0, 400), "abc..");
    EXPECT_EQ(frame->getPixel(55, 1).alpha, 0);

    // A text of 128 characters is drawn whole, 1280 pixels wide, so its glyphs still cover x = 395
    // of the 400-pixel frame.
    const std::string longText(128, 'x');
    g.font.draw(context.get(), CRect(0, 10, 50, 20), longText.c_str(), 0, false, 1);
    EXPECT_EQ(frame->getPixel(395, 11).red, 'x'); // runs past the rectangle

    auto blended = makeFrame(80, 10);
    std::unique_ptr<CDrawContext> c2(blended->createDrawContext());
    // With these arguments, "ab" is centred in the 40-wide rect from x = 10, so it starts at x =
    // 20.
    g.font.drawAlphaBlend(c2.get(), CRect(10, 0, 50, 10), "ab", 255, true, false);
    EXPECT_EQ(firstLit(*blended, 1, 0, 80), 20);
}

TEST(QxLabelTest, OneLineMovedRightOrLinesInBands) {
    auto frame = makeFrame(200, 60);
    auto* one =
        new QxLabel(CRect(10, 0, 190, 18), nullptr, 0, frame.get(), "MMMM", nullptr, 14, kWhiteCColor, 0, 0);
    // "MM\\nMM" holds a backslash and an n, not a newline character. The label splits there and
    // draws one line in each 20-row band (rows 18–38 and 38–58), with nothing from x = 100.
    auto* two = new QxLabel(CRect(10, 18, 190, 58), nullptr, 0, frame.get(), "MM\\nMM", nullptr, 14,
                            kWhiteCColor, 20, 0);
    frame->addView(one);
    frame->addView(two);
    frame->render();
    // Labels do not take mouse input.
    EXPECT_FALSE(one->getMouseEnabled());
    EXPECT_FALSE(anyLit(*frame, CRect(10, 0, 11, 18), kBlackCColor));
    EXPECT_TRUE(anyLit(*frame, CRect(11, 0, 60, 18), kBlackCColor));
    EXPECT_TRUE(anyLit(*frame, CRect(10, 18, 60, 38), kBlackCColor));
    EXPECT_TRUE(anyLit(*frame, CRect(10, 38, 60, 58), kBlackCColor));
    EXPECT_FALSE(anyLit(*frame, CRect(100, 18, 190, 58), kBlackCColor)); // two short lines only
}

TEST(QxDisplayTest, ValueTexts) {
    QxDisplay d(CRect(0, 0, 50, 10), nullptr, 0, nullptr);
    d.setValue(0.5f);
    // The default format gives three decimals. The unit follows with no space, and the prefix
    // "Gain" is followed by one.
    EXPECT_EQ(d.valueText(), "0.500");
    d.unit = "dB";
    EXPECT_EQ(d.valueText(), "0.500dB");
    d.prefix = "Gain";
    EXPECT_EQ(d.valueText(), "Gain 0.500dB");
    d.prefix.clear();
    d.format = "%.1f";
    EXPECT_EQ(d.valueText(), "0.5dB");
    // In integer mode, 2.7 shows as "2" despite "%.1f", and the unit is still added.
    d.integerMode = true;
    d.setValue(2.7f);
    EXPECT_EQ(d.valueText(), "2dB");
    // A value this far down shows belowMinText instead of a number.
    d.setValue(-400000.0f);
    d.belowMinText = "-inf";
    EXPECT_EQ(d.valueText(), "-inf");
    d.setValue(0.25f);
    d.prefix = "> ";
    // The converter's output "25%" replaces both the number and the unit "dB". The prefix "> "
    // stays in front with no space added.
    d.setstrconvert([](float v, char* text) { std::snprintf(text, 32, "%d%%", static_cast<int>(v * 100)); });
    EXPECT_EQ(d.valueText(), "> 25%");
    d.setstrconvert(nullptr);
    // After the first converter is cleared, one taking a user pointer receives "u" as user. Its
    // output is the whole text, without the prefix "> " that is still set.
    d.setstrconvertwithuser(
        [](float v, char* text, void* user) {
            std::snprintf(text, 32, "%s%g", static_cast<const char*>(user), v);
        },
        const_cast<char*>("u"));
    EXPECT_EQ(d.valueText(), "u0.25");

    struct Case {
        const char* text;
        const char* expected;
    };
    // An asterisk is added only when the text holds none anywhere, and an empty text stays empty.
    for (const Case& k :
         {Case{"Preset", "Preset*"}, Case{"Pre*set", "Pre*set"}, Case{"Preset*", "Preset*"}, Case{"", ""}}) {
        d.setstr(k.text);
        d.addAsterixToStringIfNotThere();
        EXPECT_EQ(d.text, k.expected);
    }
}

TEST(QxDisplayTest, ColouredTextsOutOfRangeShowErrWithAPictureFontAndNothingOtherwise) {
    auto frame = makeFrame(100, 20);
    GlyphStrip g;
    float external = 5;
    auto* d = new QxDisplay(CRect(0, 0, 100, 10), nullptr, 0, frame.get(), nullptr, false);
    d->noBackground = true;
    // The external value picks an entry of coloredTexts by index: 5 is past the three entries, and
    // 1 picks "b".
    d->externalValue = &external;
    d->coloredTexts.entries = {{"a", kRedCColor}, {"b", kGreenCColor}, {"c", kBlueCColor}};
    d->pictureFont = &g.font;
    frame->addView(d);
    frame->render();
    // For an out-of-range index, a display with a picture font draws "Err" in its glyphs.
    EXPECT_EQ(readRow(*frame, 1, 0, 100), "Err");
    external = 1;
    frame->render();
    EXPECT_EQ(readRow(*frame, 1, 0, 100), "b");

    d->pictureFont = nullptr;
    external = 5;
    frame->render();
    // Without the picture font, an out-of-range value draws nothing, and with noBackground set the
    // box stays kBlackCColor.
    EXPECT_FALSE(anyLit(*frame, CRect(0, 0, 100, 10), kBlackCColor));
}

TEST(QxDisplayTest, FilmStripFrameByValueOrExternalIndex) {
    auto frame = makeFrame(20, 20);
    // Three frames of 10 rows each are stacked vertically: red, green and blue.
    COffscreenContext strip(nullptr, 10, 30, kTransparentCColor);
    const CColor colours[3] = {kRedCColor, kGreenCColor, kBlueCColor};
    for (int i = 0; i < 3; ++i) {
        strip.setFillColor(colours[i]);
        strip.drawRect(CRect(0, i * 10, 10, i * 10 + 10), kDrawFilled);
    }
    CBitmap frames;
    frames.setPlatformBitmap(&strip);
    auto* d = new QxDisplay(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), nullptr, false);
    d->framesBitmap = &frames;
    d->frameCount = 3;
    d->frameSize = 10;
    frame->addView(d);
    d->setValue(0.5f);
    frame->render();
    // A value of 0.5 over three frames shows frame 1, green.
    EXPECT_EQ(frame->getPixel(5, 5), kGreenCColor);

    float external = 2;
    d->externalValue = &external;
    // In index mode, the external value 2 is the frame number itself. That frame starts 2 × 10 =
    // 20 rows into the strip, which lastFrameOffset records.
    d->indexMode = true;
    // update marks the view dirty only when the frame changes, and idle redraws it.
    d->update(nullptr);
    EXPECT_TRUE(d->isDirty());
    frame->idle();
    EXPECT_EQ(frame->getPixel(5, 5), kBlueCColor);
    EXPECT_EQ(d->lastFrameOffset, 20);
    d->update(nullptr);
    EXPECT_FALSE(d->isDirty()); // same frame: nothing to redraw

    d->indexMode = false;
    // Out of index mode, the external value is mapped into minimum..maximum: (15 - 10) / (20 - 10)
    // = 0.5 becomes the control's value.
    d->minimum = 10, d->maximum = 20, external = 15; // halfway: frame 1
    d->update(nullptr);
    EXPECT_EQ(d->getValue(), 0.5f);
    frame->idle();
    EXPECT_EQ(frame->getPixel(5, 5), kGreenCColor);
    d->maximum = d->minimum; // an empty range shows the first frame instead of failing
    frame->render();
    EXPECT_EQ(frame->getPixel(5, 5), kRedCColor);
}

TEST(QxDisplayTest, DragAndWheelChangeTheValueWithinRange) {
    struct Listener : CControlListener {
        void valueChanged(CControl*) override { ++changes; }
        int changes = 0;
    } listener;
    auto frame = makeFrame();
    auto* d = new QxDisplay(CRect(0, 0, 50, 50), &listener, 0, frame.get());
    struct Case {
        long buttons;
        long dx, dy;
        bool horizontal;
        float expected;
    };
    // Vertical drags move 0.01 per pixel, with upward raising: 10 down gives 0.4, and Shift makes
    // it 0.0005 per pixel (0.495). A horizontal drag of 10 to the right gives 0.6. 80 up clamps to
    // 1, and 80 down with the right button clamps to 0. With no button, the value stays.
    for (const Case& k : {Case{kLButton, 0, 10, false, 0.4f}, Case{kLButton | kShift, 0, 10, false, 0.495f},
                          Case{kLButton, 10, 0, true, 0.6f}, Case{kLButton, 0, -80, false, 1.0f},
                          Case{kRButton, 0, 80, false, 0.0f}, Case{0, 0, 10, false, 0.5f}}) {
        d->setValue(0.5f);
        d->horizontalDrag = k.horizontal;
        CPoint p(20, 20);
        long b = k.buttons;
        // Every mouse-down here is handled, even without a button.
        EXPECT_EQ(d->onMouseDown(p, b, 0), kMouseEventHandled);
        CPoint to(20 + k.dx, 20 + k.dy);
        d->onMouseMoved(to, b, 0);
        d->onMouseUp(to, b, 0);
        EXPECT_NEAR(d->getValue(), k.expected, 1e-6) << k.buttons << " " << k.dy;
    }
    d->setValue(0.5f);
    // A wheel step of 2 raises 0.5 to 0.535. With the mouse disabled, the wheel is not taken.
    EXPECT_TRUE(d->onWheel(CPoint(5, 5), 2.0f, 0));
    EXPECT_NEAR(d->getValue(), 0.535f, 1e-6);
    d->setMouseEnabled(false);
    EXPECT_FALSE(d->onWheel(CPoint(5, 5), 2.0f, 0));
    // Six matches the five drags that moved the value plus the one wheel turn that was taken.
    EXPECT_EQ(listener.changes, 6);

    d->setMouseEnabled(true);
    auto* menu = new QxViewContainer(CRect(0, 0, 30, 30), nullptr, 0, frame.get());
    d->addMenu(menu);
    CPoint p(10, 10);
    long right = kRButton;
    // With a menu added, a right-click inside opens it as the frame's modal view, closing on
    // outside clicks, and asks for no moved or up events. A press at x = 60, outside the 50-wide
    // display, is not handled.
    EXPECT_EQ(d->onMouseDown(p, right, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame->modalView, menu);
    EXPECT_EQ(menu->modalMode, kQxModalCloseOutside);
    CPoint outside(60, 10);
    EXPECT_EQ(d->onMouseDown(outside, right, 0), kMouseEventNotHandled);
}

TEST(QxDisplayTest, UpdateFollowsExternalTextAndConditions) {
    struct Flag : QxCondition {
        // The condition is true once per setting of fire, because isTrue resets it.
        bool isTrue() override { return std::exchange(fire, false); }
        bool fire = false;
    };
    struct Source : QxTextSource {
        void writeText(std::string& text) override { text = "from source"; }
    };
    QxDisplay d(CRect(0, 0, 10, 10), nullptr, 0, nullptr);
    std::string external = "outside";
    d.externalText = &external;
    auto* flag = new Flag;
    d.condition = flag;
    d.textSource = new Source;
    // While the condition does not fire, update copies the external text.
    d.update(nullptr);
    EXPECT_EQ(d.text, "outside");
    flag->fire = true;
    // When the condition fires, the text source writes the text even though externalText is still
    // set.
    d.update(nullptr);
    EXPECT_EQ(d.text, "from source");
    d.externalText = nullptr;
    // With no external text and the condition spent, update leaves the text as it was.
    d.update(nullptr);
    EXPECT_EQ(d.text, "from source");
}

TEST(QxTextDrawTest, FeedbackAndWordWrap) {
    auto frame = makeFrame(200, 100);
    std::unique_ptr<CDrawContext> context(frame->createDrawContext());
    context->setFont(kNormalFont, 12);
    const long wide = context->getStringWidth("WWWWWWWWWW");
    // The result is positive when a line is wider than the rect (ten W's in wide - 5), zero when
    // the widest line is exactly as wide, and negative when every line is narrower. The
    // backslash-n pair splits the lines.
    EXPECT_GT(drawMultiLineRegularFeedback(context.get(), "WWWWWWWWWW\\nW", 0, CRect(0, 0, wide - 5, 15), 15),
              0);
    EXPECT_EQ(drawMultiLineRegularFeedback(context.get(), "WWWWWWWWWW", 0, CRect(0, 0, wide, 15), 15), 0);
    EXPECT_LT(drawMultiLineRegularFeedback(context.get(), "W\\nWW", 0, CRect(0, 0, wide, 15), 15), 0);

    // one word three bands wide breaks character-wise over three bands
    auto wrapped = makeFrame(200, 100);
    std::unique_ptr<CDrawContext> c2(wrapped->createDrawContext());
    c2->setFont(kNormalFont, 12);
    c2->setFontColor(kWhiteCColor);
    // Each band is a third of the word's width plus 2, so the fifteen W's need three 20-row bands.
    // The frame starts at transparent zero, which anyLit compares against, and nothing may be lit
    // below row 60 or right of the band width.
    const long third = c2->getStringWidth("WWWWWWWWWWWWWWW") / 3 + 2;
    drawMultiLineAutoLineBreak(c2.get(), "WWWWWWWWWWWWWWW", 0, CRect(0, 0, third, 20), 20);
    for (int band = 0; band < 3; ++band)
        EXPECT_TRUE(anyLit(*wrapped, CRect(0, band * 20, third, band * 20 + 20), CColor{0, 0, 0, 0})) << band;
    EXPECT_FALSE(anyLit(*wrapped, CRect(0, 60, 200, 100), CColor{0, 0, 0, 0}));
    EXPECT_FALSE(anyLit(*wrapped, CRect(third, 0, 200, 60), CColor{0, 0, 0, 0}));

    // words move to the next band as a whole
    auto words = makeFrame(200, 100);
    std::unique_ptr<CDrawContext> c3(words->createDrawContext());
    c3->setFont(kNormalFont, 12);
    c3->setFontColor(kWhiteCColor);
    // The band fits "WW WW" with one pixel to spare, so the third word moves whole to the second
    // band and nothing reaches row 40.
    const long twoWords = c3->getStringWidth("WW WW") + 1;
    drawMultiLineAutoLineBreak(c3.get(), "WW WW WW", 0, CRect(0, 0, twoWords, 20), 20);
    EXPECT_TRUE(anyLit(*words, CRect(0, 20, twoWords, 40), CColor{0, 0, 0, 0}));
    EXPECT_FALSE(anyLit(*words, CRect(0, 40, 200, 100), CColor{0, 0, 0, 0}));
}
