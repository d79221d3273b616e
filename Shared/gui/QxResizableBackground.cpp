/*
 * Paints a panel background of any size from a fill colour and borrowed skin bitmaps. init records
 * the bitmaps and decides whether drawing is possible, and draw renders into a rectangle. In
 * corners mode, colour fills the space between four corner pictures. In the other mode, a
 * nine-slice is drawn: a filled centre, edges tiled between the corners, and the corners painted
 * last on top. The file also holds QxLayerChangeControl, which copies a per-layer bit pattern into
 * a shared layer mask when the mouse enters or leaves it, then redraws the frame.
 */
#include "QxResizableBackground.h"

#include "QxFrame.h"

using namespace VSTGUI;

void QxResizableBackground::init(CColor fill, CBitmap* tl, CBitmap* tr, CBitmap* te, CBitmap* bl, CBitmap* br,
                                 CBitmap* be, CBitmap* le, CBitmap* re, CBitmap* extra, bool corners) {
    fillColor = fill;
    topLeft = tl;
    topRight = tr;
    topEdge = te;
    bottomLeft = bl;
    bottomRight = br;
    bottomEdge = be;
    leftEdge = le;
    rightEdge = re;
    extraBitmap = extra;
    cornersOnly = corners;
    // Corners mode needs only the four corners, while nine-slice needs all eight bitmaps. extra is
    // never required.
    if (corners)
        usable = tl && tr && bl && br;
    else
        usable = tl && tr && te && bl && br && be && le && re;
    if (!usable) return;
    for (CBitmap* b : {tl, tr, bl, br}) b->checkInitialization();
    if (!corners)
        for (CBitmap* b : {te, be, le, re}) b->checkInitialization();
}

namespace {

void fill(CDrawContext* context, const CColor& colour, const CRect& r) {
    if (r.isEmpty()) return;
    // The context's previous fill colour is restored so later drawing is unaffected.
    const CColor old = context->getFillColor();
    context->setFillColor(colour);
    context->drawRect(r, kDrawFilled);
    context->setFillColor(old);
}

void drawAt(CDrawContext* context, CBitmap* bitmap, long x, long y) {
    bitmap->draw(context, CRect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight()));
}

// Tiles along one axis from `from` up to `to`; the last tile is cut at `to`.
void tile(CDrawContext* context, CBitmap* bitmap, long from, long to, long fixed, bool horizontal) {
    const long step = horizontal ? bitmap->getWidth() : bitmap->getHeight();
    // A bitmap of zero size would make the loop never advance, so nothing is tiled.
    if (step < 1) return;
    for (long p = from; p < to; p += step) {
        // Example: from 10 to 45 with a 16-pixel tile draws 10-26, 26-42 and a cut tile 42-45.
        const long end = std::min(p + step, to);
        if (horizontal)
            bitmap->draw(context, CRect(p, fixed, end, fixed + bitmap->getHeight()));
        else
            bitmap->draw(context, CRect(fixed, p, fixed + bitmap->getWidth(), end));
    }
}

} // namespace

void QxResizableBackground::draw(CRect r, CDrawContext* context) {
    if (!usable || !context) return;
    const long tlw = topLeft->getWidth(), tlh = topLeft->getHeight();
    const long trw = topRight->getWidth(), trh = topRight->getHeight();
    const long blw = bottomLeft->getWidth(), blh = bottomLeft->getHeight();
    const long brw = bottomRight->getWidth(), brh = bottomRight->getHeight();
    if (cornersOnly) {
        // Three fills cover the space between the corners: a full-height centre column, then the
        // left and right strips between their top and bottom corners.
        fill(context, fillColor, CRect(r.left + tlw, r.top, r.right - trw, r.bottom));
        fill(context, fillColor, CRect(r.left, r.top + tlh, r.left + tlw, r.bottom - blh));
        fill(context, fillColor, CRect(r.right - trw, r.top + trh, r.right, r.bottom - brh));
    } else {
        // The fill reaches one pixel under each edge bitmap, so no gap shows where an edge meets
        // the centre.
        fill(context, fillColor,
             CRect(r.left + leftEdge->getWidth() - 1, r.top + topEdge->getHeight() - 1,
                   r.right - rightEdge->getWidth() + 1, r.bottom - bottomEdge->getHeight() + 1));
        tile(context, topEdge, r.left + tlw, r.right - trw, r.top, true);
        tile(context, bottomEdge, r.left + blw, r.right - brw, r.bottom - bottomEdge->getHeight(), true);
        tile(context, leftEdge, r.top + tlh, r.bottom - blh, r.left, false);
        tile(context, rightEdge, r.top + trh, r.bottom - brh, r.right - rightEdge->getWidth(), false);
    }
    // Corners are drawn last so they cover the ends of the fills and tiled edges.
    drawAt(context, topLeft, r.left, r.top);
    drawAt(context, topRight, r.right - trw, r.top);
    drawAt(context, bottomLeft, r.left, r.bottom - blh);
    drawAt(context, bottomRight, r.right - brw, r.bottom - brh);
}

CMouseEventResult QxLayerChangeControl::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    applyPattern(layerPatterns);
    return kMouseEventHandled;
}

CMouseEventResult QxLayerChangeControl::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    // The leave pattern is the second group of four words.
    applyPattern(layerPatterns ? layerPatterns + 4 : nullptr);
    return kMouseEventHandled;
}

void QxLayerChangeControl::applyPattern(const uint32_t* pattern) {
    if (!isVisible() || !layerChangeEnabled || !layerMask || !frame) return;
    // Layers are not switched while any mouse button is held.
    if (frame->getCurrentMouseButtons() != 0) return;
    if (pattern)
        for (int l = firstLayer; l <= lastLayer && l <= 127; ++l)
            if (l >= 0) setLayerBit(layerMask, l, layerBit(pattern, l));
    // The frame is marked dirty even when no pattern was given.
    frame->setDirty(true);
}
