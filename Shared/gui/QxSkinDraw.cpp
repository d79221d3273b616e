/*
 * Skin drawing helpers: text fitted and aligned in a rect, bars built from a left cap, tiled
 * middle and right cap, a cap pair around a colour fill, a tiled strip, and bars showing one frame
 * of stacked bitmaps or only a fraction of their width. Every bitmap is loaded before it is
 * measured. A null bitmap measures 0 and is skipped, as is any empty target rect.
 */
#include "QxSkinDraw.h"

#include "QxString.h"

#include <algorithm>
#include <string>

using VSTGUI::CBitmap;
using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// A deferred bitmap reports no size until loaded; load it before measuring.
VSTGUI::CCoord widthOf(CBitmap* bitmap) {
    if (!bitmap) return 0;
    bitmap->checkInitialization();
    return bitmap->getWidth();
}

VSTGUI::CCoord heightOf(CBitmap* bitmap) {
    if (!bitmap) return 0;
    bitmap->checkInitialization();
    return bitmap->getHeight();
}

void put(CDrawContext* context, CBitmap* bitmap, const CRect& r, const CPoint& offset = CPoint(0, 0)) {
    if (bitmap && !r.isEmpty()) bitmap->draw(context, r, offset);
}

} // namespace

// mode 0 aligns left, 1 centres, 2 centres only text strictly narrower than the rect and otherwise
// aligns left, and any other value aligns right. Mode 2 compares the unshortened width, so
// 120-pixel text in a 100-pixel rect is shortened and aligned left.
void drawStringAligned(CDrawContext* context, const CRect& rect, const char* text, unsigned mode) {
    if (!context || !text) return;
    const VSTGUI::CCoord w = rect.right - rect.left, width = context->getStringWidth(text);
    const bool fits = width <= w;
    // too wide: shortened as everywhere else, so that it shows that something is missing
    const std::string shown =
        fits ? std::string(text) : shortenString(context, std::string(text), static_cast<int>(w));
    VSTGUI::CHoriTxtAlign align = VSTGUI::kRightText;
    if (mode == 0)
        align = VSTGUI::kLeftText;
    else if (mode == 1)
        align = VSTGUI::kCenterText;
    else if (mode == 2)
        align = width < w ? VSTGUI::kCenterText : VSTGUI::kLeftText;
    context->drawString(shown.c_str(), rect, false, align);
}

// Caps sit flush at both ends and middle tiles fill the gap, the last one clipped. Example: rect
// 0..100, 10-pixel caps, 30-pixel middle: tiles at 10..40, 40..70 and 70..90.
void drawLeftMiddleRight(CDrawContext* context, CBitmap* left, CBitmap* middle, CBitmap* right,
                         const CRect& rect) {
    if (!context) return;
    const VSTGUI::CCoord lw = widthOf(left), mw = widthOf(middle);
    const VSTGUI::CCoord edge = rect.right - widthOf(right);
    put(context, left, CRect(rect.left, rect.top, rect.left + lw, rect.bottom));
    put(context, right, CRect(edge, rect.top, rect.right, rect.bottom));
    if (!middle || mw <= 0) return;
    VSTGUI::CCoord x = rect.left + lw;
    VSTGUI::CCoord end = std::min(edge, x + mw);
    put(context, middle, CRect(x, rect.top, end, rect.bottom));
    while (end < edge) {
        x += mw;
        end = std::min(edge, x + mw);
        put(context, middle, CRect(x, rect.top, end, rect.bottom));
    }
}

// Leaves the context's fill colour set to colour.
void drawLeftRightColor(CDrawContext* context, CBitmap* left, CBitmap* right, CColor colour,
                        const CRect& rect) {
    if (!context) return;
    const VSTGUI::CCoord lw = widthOf(left);
    const VSTGUI::CCoord edge = rect.right - widthOf(right);
    put(context, left, CRect(rect.left, rect.top, rect.left + lw, rect.bottom));
    put(context, right, CRect(edge, rect.top, rect.right, rect.bottom));
    context->setFillColor(colour);
    const CRect between(rect.left + lw, rect.top, edge, rect.bottom);
    if (!between.isEmpty()) context->drawRect(between, VSTGUI::kDrawFilled);
}

void drawContinues(CDrawContext* context, CBitmap* bitmap, const CRect& rect) {
    const VSTGUI::CCoord w = widthOf(bitmap);
    if (!context || w <= 0) return;
    VSTGUI::CCoord x = rect.left;
    // Whole tiles are placed while one more fits strictly inside, then the rest is clipped: width
    // 100 with 30-pixel tiles gives 0, 30, 60 whole and 90..100 clipped.
    for (; x + w < rect.right; x += w) put(context, bitmap, CRect(x, rect.top, x + w, rect.bottom));
    if (x < rect.right) put(context, bitmap, CRect(x, rect.top, rect.right, rect.bottom));
}

void drawRangeWithOffset(CDrawContext* context, const CRect& rect, CBitmap* left, CBitmap* right,
                         CBitmap* middle, int height, int offsetY) {
    if (!context) return;
    const VSTGUI::CCoord lw = widthOf(left), mw = widthOf(middle);
    const VSTGUI::CCoord edge = rect.right - widthOf(right);
    const VSTGUI::CCoord bottom = rect.top + height;
    const CPoint source(0, offsetY);
    put(context, left, CRect(rect.left, rect.top, rect.left + lw, bottom), source);
    put(context, right, CRect(edge, rect.top, rect.right, bottom), source);
    if (!middle || mw <= 0) return;
    for (VSTGUI::CCoord x = rect.left + lw; x < edge; x += mw)
        put(context, middle, CRect(x, rect.top, std::min(x + mw, edge), bottom), source);
}

void drawRangeWithRelative(CDrawContext* context, const CRect& rect, CBitmap* left, CBitmap* right,
                           CBitmap* middle, float fraction) {
    if (!context) return;
    const VSTGUI::CCoord lw = widthOf(left), mw = widthOf(middle);
    const VSTGUI::CCoord edge = rect.right - widthOf(right);
    // The bar's height comes from the right cap bitmap.
    const VSTGUI::CCoord bottom = rect.top + heightOf(right);
    const float span = static_cast<float>(rect.right - rect.left) * fraction;
    // a fraction outside 0..1 (or NaN) fills nothing or everything
    const VSTGUI::CCoord end =
        rect.left + (span == span ? static_cast<VSTGUI::CCoord>(std::clamp(span, 0.0f, 1e9f)) : 0);
    const VSTGUI::CCoord capEnd = std::min(end, rect.left + lw);
    put(context, left, CRect(rect.left, rect.top, capEnd, bottom));
    // When the end falls inside the left cap, the clipped cap is all that shows.
    if (capEnd >= end) return;
    const VSTGUI::CCoord stop = std::min(end, edge);
    if (middle && mw > 0)
        for (VSTGUI::CCoord x = capEnd; x < stop; x += mw)
            put(context, middle, CRect(x, rect.top, std::min(x + mw, stop), bottom));
    // The right cap shows only once the fill passes its edge, clipped at the fill's end.
    if (end > edge) put(context, right, CRect(edge, rect.top, std::min(end, rect.right), bottom));
}
