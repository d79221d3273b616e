/*
 * Implements three bitmap controls, and all of their drawing goes through drawPart, which clips
 * the target to the area being painted. QxImage rebuilds its rect on each update() from baseRect
 * plus the external offset and grow floats. It invalidates the old and new areas in the frame,
 * then paints its hover or normal bitmap alpha-blended, transparent, plain or tiled. QxDragImage
 * follows the pointer by the delta since the last point and reports -1, 0 and 1 through its
 * listener; on release it returns to homeRect. QxBackgroundImage draws its background bitmap from
 * sourceOffset.
 */
#include "QxImage.h"

#include "QxFrame.h"

#include <algorithm>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// The v == v test is false only for NaN, which yields 0. Clamping to ±1e9 before the cast keeps
// infinite or huge values in range of long. The cast truncates toward zero: 1e12 gives 1000000000,
// and -2.7 gives -2.
long truncLong(double v) {
    if (!(v == v)) return 0;
    return static_cast<long>(std::clamp(v, -1.0e9, 1.0e9));
}

// Draws dest's part inside area from source, moved along with the cut.
void drawPart(CBitmap* b, CDrawContext* context, const CRect& dest, CPoint source, const CRect& area, int how,
              unsigned char alpha) {
    // Clips dest to area and moves source by as much as the clip moved dest's top-left, so each
    // screen pixel keeps its bitmap pixel. For example, dest.left 10 and area.left 14 give
    // clipped.left 14 and source.x advanced by 4.
    CRect clipped(dest);
    clipped.bound(area);
    if (clipped.isEmpty()) return;
    source.offset(clipped.left - dest.left, clipped.top - dest.top);
    // how 1 blends with alpha, how 2 draws with the bitmap's transparency, and any other value
    // draws it plain.
    if (how == 1)
        b->drawAlphaBlend(context, clipped, source, alpha);
    else if (how == 2)
        b->drawTransparent(context, clipped, source);
    else
        b->draw(context, clipped, source);
}

// Invalidates both the area the view left and the one it now covers, widened by grow on every
// side. Without a frame it does nothing.
void invalidUnion(QxFrame* frame, CRect a, const CRect& b, long grow) {
    if (!frame) return;
    a.unite(b);
    a.inset(-grow, -grow);
    frame->invalidRect(a);
}

} // namespace

// A single static 0.0, so an image whose externals were never set reads zero offsets and sits
// exactly on baseRect.
const float* QxImage::getZeroFloat() {
    static const float zero = 0.0f;
    return &zero;
}

// A null bitmap falls back to hoverBitmap. alpha stays null, so no fade is read until it is set.
QxImage::QxImage(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, CBitmap* bitmap,
                 CBitmap* hoverBitmap)
    : QxControl(size, listener, tag, frame, nullptr), bitmap(bitmap ? bitmap : hoverBitmap),
      hoverBitmap(hoverBitmap), offsetX(getZeroFloat()), offsetY(getZeroFloat()), growX(getZeroFloat()),
      growY(getZeroFloat()), sourceX(getZeroFloat()), sourceY(getZeroFloat()), baseRect(size) {
    kind = kQxControlImage;
    styleFlags = 0;
    // Images start mouse-disabled; clicks are governed by the clickable flag in hitTest and
    // onMouseDown.
    setMouseEnabled(false);
}

void QxImage::applyRect(const CRect& r) {
    CRect c(r);
    // Calls CControl::setViewSize directly rather than this class's override, which calls
    // updateExternScaleAndOffset and would come back here. mouseableArea becomes r widened by
    // mouseMargins in the order left, top, right, bottom.
    CControl::setViewSize(c, true);
    setDirty(true);
    mouseableArea = CRect(r.left - mouseMargins[0], r.top - mouseMargins[1], r.right + mouseMargins[2],
                          r.bottom + mouseMargins[3]);
}

// Frozen or hidden images keep their last rect. Left and top move by the offset; right and bottom
// move by offset plus grow, so grow changes width and height. For example, baseRect (10,20,60,40)
// with offsetX 5.7 and growX 10 gives left 15 and right 60 + trunc(15.7) = 75. The sum is formed
// in double before truncation.
void QxImage::updateExternScaleAndOffset() {
    if (frozen || !isVisible()) return;
    shownOffset[0] = *offsetX;
    shownOffset[1] = *offsetY;
    shownGrow[0] = *growX;
    shownGrow[1] = *growY;
    const CRect r(baseRect.left + truncLong(*offsetX), baseRect.top + truncLong(*offsetY),
                  baseRect.right + truncLong(static_cast<double>(*offsetX) + *growX),
                  baseRect.bottom + truncLong(static_cast<double>(*offsetY) + *growY));
    // The rect is touched only when it changed, and the invalidation is grown by 1 pixel.
    if (!(r == size)) {
        const CRect old = size;
        applyRect(r);
        invalidUnion(frame, old, r, 1);
    }
    // Source offsets are truncated. A negative one makes paint draw nothing.
    const int64_t sx = truncLong(*sourceX), sy = truncLong(*sourceY);
    if (sx != sourceOffset[0] || sy != sourceOffset[1]) {
        sourceOffset[0] = sx;
        sourceOffset[1] = sy;
        setDirty(true);
    }
    // The fade is tracked only when an alpha pointer is set; any change of the float marks the
    // image dirty.
    if (alpha && *alpha != shownAlpha) {
        shownAlpha = *alpha;
        setDirty(true);
    }
}

// Runs from the frame's idle step, so external changes show up within one idle tick.
void QxImage::update(CDrawContext* context) {
    (void)context;
    updateExternScaleAndOffset();
    updateInfo();
}

// The invalid flag is ignored. The given rect is applied, then immediately rebuilt from baseRect
// plus the externals, so it lasts only while frozen or hidden.
void QxImage::setViewSize(CRect& rect, bool invalid) {
    (void)invalid;
    applyRect(rect);
    updateExternScaleAndOffset();
}

void QxImage::setViewAndMouseSize(CRect rect) {
    // baseRect is set first so that the recomputation inside setViewSize keeps the new position.
    baseRect = rect;
    setMouseableArea(rect);
    setViewSize(rect, true);
}

// The hover bitmap is used only while hovered. Alpha keeps the low 8 bits of the truncated value,
// so 128.9 draws at 128. Tiles repeat the same source from left to right, and the last one is cut
// at size.right: width 100 with tileWidth 40 gives 0–40, 40–80 and 80–100.
void QxImage::paint(CDrawContext* context, const CRect& area) {
    if (!context || !isVisible() || sourceOffset[0] < 0 || sourceOffset[1] < 0) return;
    CBitmap* b = hovered && hoverBitmap ? hoverBitmap : bitmap;
    if (!b) return;
    const CPoint source(static_cast<long>(sourceOffset[0]), static_cast<long>(sourceOffset[1]));
    if (alphaDraw && alpha) {
        drawPart(b, context, size, source, area, 1, static_cast<unsigned char>(truncLong(*alpha) & 0xff));
    } else if (bTransparencyEnabled) {
        drawPart(b, context, size, source, area, 2, 0);
    } else if (tileWidth <= 0) {
        drawPart(b, context, size, source, area, 0, 0);
    } else {
        for (long x = size.left; x < size.right; x += tileWidth)
            drawPart(b, context, CRect(x, size.top, std::min(x + tileWidth, size.right), size.bottom), source,
                     area, 0, 0);
    }
}

void QxImage::draw(CDrawContext* context) {
    paint(context, size);
}

void QxImage::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect area(updateRect);
    // The update rect is bounded to the view, so only the overlap is repainted.
    paint(context, area.bound(size));
    setDirty(false);
}

bool QxImage::hitTest(const CPoint& where, const long buttons) {
    (void)buttons;
    // Only clickable images take hits.
    return clickable && insideInclusive(size, where);
}

CMouseEventResult QxImage::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // Tests mouseableArea, which includes the margins, whereas hitTest uses the bare view rect. A
    // handled press sends notifyTarget the message "mousedown".
    if (!clickable || !insideInclusive(mouseableArea, where)) return kMouseEventNotHandled;
    if (notifyTarget) notifyTarget->notify(this, "mousedown");
    return kMouseEventHandled;
}

CMouseEventResult QxImage::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = true;
    // The redraw is needed only when a hover bitmap exists to swap in.
    if (hoverBitmap) setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxImage::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    if (hoverBitmap) setDirty(true);
    return kMouseEventHandled;
}

// homeRect is the starting rect, which the image returns to on release.
QxDragImage::QxDragImage(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                         CBitmap* bitmap)
    : QxControl(size, listener, tag, frame, nullptr), bitmap(bitmap), homeRect(size) {
    kind = kQxControlImage;
    styleFlags = kQxStyleFill;
}

// The image is drawn only while dragging, or as a fade at hoverAlpha while hovered; otherwise it
// shows nothing. Source x is always 0, and sourceY picks the row.
void QxDragImage::paint(CDrawContext* context, const CRect& area) {
    if (!context || !isVisible()) return;
    CBitmap* b = useAltBitmap && altBitmap ? altBitmap : bitmap;
    if (!b) return;
    const CPoint source(0, sourceY);
    if (dragging) {
        if (alphaDraw)
            drawPart(b, context, size, source, area, 1,
                     static_cast<unsigned char>(truncLong(dragAlpha) & 0xff));
        else
            drawPart(b, context, size, source, area, bTransparencyEnabled ? 2 : 0, 0);
        if (showLabel) {
            context->setFont(font, fontSize);
            context->setFontColor(fontColor);
            context->drawString(label.c_str(), size, false, kCenterText);
        }
    } else if (hovered && hoverAlpha != 0) {
        drawPart(b, context, size, source, area, 1, static_cast<unsigned char>(hoverAlpha & 0xff));
    }
}

void QxDragImage::draw(CDrawContext* context) {
    paint(context, size);
}

void QxDragImage::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect area(updateRect);
    paint(context, area.bound(size));
    setDirty(false);
}

// setValue comes before valueChanged so that the listener reads the new report code.
void QxDragImage::report(float v) {
    setValue(v);
    if (listener) listener->valueChanged(this);
}

// A press on a mouse-enabled image starts the drag and reports -1.
CMouseEventResult QxDragImage::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    if (!insideInclusive(size, where) || !getMouseEnabled()) return kMouseEventNotHandled;
    QxBeginEdit();
    dragging = true;
    lastPoint = where;
    report(-1);
    return kMouseEventHandled;
}

// Moves need a held button. The rect shifts by the delta since the last point: from (100,50) to
// (104,47) moves it +4, -3. A 0 is reported on every move, even with zero delta.
CMouseEventResult QxDragImage::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!dragging || buttons == 0) return kMouseEventNotHandled;
    CRect r(size);
    r.offset(where.x - lastPoint.x, where.y - lastPoint.y);
    lastPoint = where;
    report(0);
    if (!(r == size)) {
        const CRect old = size;
        setViewSize(r, true);
        invalidUnion(frame, old, r, 0);
    }
    return kMouseEventHandled;
}

// Release ends the drag, snaps back to homeRect, repaints the last and home areas, and reports 1.
CMouseEventResult QxDragImage::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    dragging = false;
    const CRect last = size;
    CRect home(homeRect);
    setViewSize(home, true);
    invalidUnion(frame, last, homeRect, 0);
    report(1);
    return kMouseEventHandled;
}

void QxDragImage::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    // Stops the drag, so paint falls back to the hover fade, and repaints the home and current
    // areas.
    dragging = false;
    invalidUnion(frame, homeRect, size, 0);
    setDirty(true);
}

CMouseEventResult QxDragImage::onMouseEntered(CPoint& where, const long& buttons) {
    (void)buttons;
    // Hover counts only inside mouseableArea.
    if (!insideInclusive(mouseableArea, where)) return kMouseEventNotHandled;
    hovered = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxDragImage::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    setDirty(true);
    return kMouseEventHandled;
}

QxBackgroundImage::QxBackgroundImage(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                     CBitmap* bitmap)
    : QxControl(size, listener, tag, frame, bitmap) {}

// Draws the background bitmap from the fixed sourceOffset, clipped to the view.
void QxBackgroundImage::draw(CDrawContext* context) {
    if (!context || !isVisible() || !pBackground) return;
    drawPart(pBackground, context, size, sourceOffset, size, 0, 0);
}

void QxBackgroundImage::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (context && isVisible() && pBackground) {
        CRect area(updateRect);
        drawPart(pBackground, context, size, sourceOffset, area.bound(size), 0, 0);
    }
    setDirty(false);
}
