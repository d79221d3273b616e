/*
 * Draws text from a bitmap font whose glyphs sit stacked top to bottom in one picture, each
 * cellHeight tall, with a width for each character in widths. getStringWidth measures a text and
 * is the basis for every alignment and fit decision. draw and drawAlphaBlend shorten a text that
 * is too wide through cutName, then draw the copy without cutting again. While the copy is
 * measured and drawn, tighteningActive is set so the letter spacing shrinks by tightening.
 * drawMultiLine splits a text into lines and calls draw once for each line band.
 */
#include "QxPictureFont.h"

#include "QxString.h"

#include <cstring>

using namespace VSTGUI;

namespace {

// The shortened copy lives in a buffer of this size, so longer texts are drawn uncut.
constexpr size_t kCutLimit = 128; // texts this long or longer are never shortened

} // namespace

QxPictureFont::QxPictureFont() {
    // Until real widths are loaded, every glyph is 10 pixels wide.
    std::memset(widths, 10, sizeof(widths));
}

long QxPictureFont::getStringWidth(const char* text) const {
    if (!text) return 0;
    long width = 0;
    size_t length = 0;
    // Example: "ab" with widths of 10 each and spacing 2 gives 20 + 2 * 2 = 24.
    for (const char* p = text; *p; ++p, ++length) width += widths[glyphIndex(static_cast<unsigned char>(*p))];
    const long space = tighteningActive ? spacing - tightening : spacing;
    return width + static_cast<long>(length) * space;
}

void QxPictureFont::drawGlyphs(CDrawContext* context, long x, long top, const char* text, bool alphaBlend,
                               unsigned alpha) {
    // The alpha-blend path always advances by the full spacing, even while tighteningActive is
    // set.
    const long advanceSpace = alphaBlend || !tighteningActive ? spacing : spacing - tightening;
    for (const char* p = text; *p; ++p) {
        const int index = glyphIndex(static_cast<unsigned char>(*p));
        // Each glyph starts advanceSpace pixels right of the previous glyph's right edge, so the
        // first glyph is also offset from x.
        const long left = x + advanceSpace;
        const CRect cell(left, top, left + widths[index], top + cellHeight);
        // Glyph i is taken from row i * cellHeight of the strip.
        const CPoint source(0, static_cast<long>(index) * cellHeight);
        if (alphaBlend)
            glyphs->drawAlphaBlend(context, cell, source, static_cast<unsigned char>(alpha));
        else if (transparent)
            glyphs->drawTransparent(context, cell, source);
        else
            glyphs->draw(context, cell, source);
        x = cell.right;
    }
}

void QxPictureFont::draw(CDrawContext* context, CRect r, const char* text, unsigned alignment,
                         bool centreVertically, int cutMode) {
    if (!glyphs || !text || !context) return;
    // Only a band taller than one glyph cell is centred vertically.
    if (centreVertically && r.height() > cellHeight) r.top += (r.height() - cellHeight) / 2;
    const long width = getStringWidth(text);
    const long available = r.width();
    // cutMode 0 turns shortening off.
    const bool canCut = cutMode != 0 && std::strlen(text) < kCutLimit;
    long x = r.left;
    // The shortened copy is drawn without cutting again, so a text that cannot fit ends the
    // recursion.
    auto drawShortened = [&](unsigned align) {
        char copy[kCutLimit];
        std::strncpy(copy, text, sizeof(copy) - 1);
        copy[sizeof(copy) - 1] = 0;
        tighteningActive = true;
        // A negative available width is clamped to 0, so cutName shortens as far as it can.
        cutName(text, copy, static_cast<unsigned long>(available < 0 ? 0 : available), cutMode);
        draw(context, r, copy, align, false, 0);
        tighteningActive = false;
    };
    // Alignment 1 always centres. Alignment 2 centres only when the text is strictly narrower than
    // the band, and otherwise falls through to the cut or to left drawing.
    if (alignment == 1 || (alignment == 2 && width < available)) {
        if (width <= available) {
            x = r.left + (available - width) / 2;
        } else if (canCut) {
            drawShortened(1);
            return;
        }
    }
    // A text too wide that cannot be cut keeps its alignment and overflows the band.
    if (width > available && canCut) {
        drawShortened(alignment);
        return;
    }
    // With a text wider than the band, right alignment starts it left of r.left.
    if (alignment == 3) x = r.right - width;
    drawGlyphs(context, x, r.top, text, false, 0);
}

void QxPictureFont::drawAlphaBlend(CDrawContext* context, CRect r, const char* text, unsigned alpha,
                                   bool centre, bool cut) {
    if (!glyphs || !text || !context) return;
    const long width = getStringWidth(text);
    const long available = r.width();
    // Only end shortening (mode 0) is used here, and the result is never centred vertically.
    if (width > available && cut && std::strlen(text) < kCutLimit) {
        char copy[kCutLimit];
        std::strncpy(copy, text, sizeof(copy) - 1);
        copy[sizeof(copy) - 1] = 0;
        tighteningActive = true;
        cutName(text, copy, static_cast<unsigned long>(available < 0 ? 0 : available), 0);
        drawAlphaBlend(context, r, copy, alpha, centre, false);
        tighteningActive = false;
        return;
    }
    // Centring is horizontal only, and it is skipped when centre is false.
    const long x = centre ? r.left + (available - width) / 2 : r.left;
    drawGlyphs(context, x, r.top, text, true, alpha);
}

void QxPictureFont::drawMultiLine(CDrawContext* context, CRect r, int lineHeight, const char* text,
                                  unsigned alignment, bool centreVertically, bool cut) {
    if (!text) return;
    // The count of breaks gives lines + 1 bands, each lineHeight tall, starting at r.top.
    const int lines = getnumLineBreaks(text);
    char line[kQxPathSize];
    for (int i = 0; i <= lines; ++i) {
        // A line that getLine cannot produce is drawn as an empty string.
        if (!getLine(static_cast<unsigned>(i), line, text, sizeof(line))) line[0] = 0;
        const CRect band(r.left, r.top + i * lineHeight, r.right, r.top + (i + 1) * lineHeight);
        draw(context, band, line, alignment, centreVertically, cut ? 1 : 0);
    }
}

// out must already hold a copy of text, because both modes test and shorten out in place.
void QxPictureFont::cutName(const char* text, char* out, unsigned long maxWidth, int mode) {
    if (!text || !out) return;
    const size_t length = std::strlen(text);
    // Mode 2 keeps n characters from each end around "..". It starts from n = length / 2 and
    // lowers n after each failed fit, stopping once n would drop below 3. For example, 20
    // characters give 9 + ".." + 9 as the first attempt.
    if (mode == 2 && length >= 3) {
        long n = static_cast<long>(length / 2);
        while (!fits(out, maxWidth)) {
            if (--n < 3) break;
            std::string middle =
                std::string(text, static_cast<size_t>(n)) + ".." + std::string(text + length - n);
            std::strcpy(out, middle.c_str());
        }
        return;
    }
    // Each pass drops one character and rewrites the last two as "..". For example, "Hello"
    // becomes "He.." and then "H..", and the loop stops at fewer than four characters.
    while (!fits(out, maxWidth)) {
        const size_t size = std::strlen(out);
        if (size < 4) break;
        out[size - 1] = 0;
        out[size - 2] = '.';
        out[size - 3] = '.';
    }
    const size_t size = std::strlen(out);
    // Two or three characters left after the loop, whether it ended by fitting or by the size
    // limit, are replaced by the first one or two characters of text. The second character is
    // dropped if the pair does not fit.
    if (size == 2 && length > 0) {
        out[0] = text[0];
        out[1] = 0;
    } else if (size == 3 && length > 0) {
        out[0] = text[0];
        out[1] = length > 1 ? text[1] : 0;
        out[2] = 0;
        if (!fits(out, maxWidth)) out[1] = 0;
    }
}
