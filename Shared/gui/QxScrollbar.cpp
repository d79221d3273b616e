/*
 * Vertical and horizontal scrollbars, a two-point drag pad and a container that caches its
 * children's drawing in an offscreen image. A scrollbar works in list mode when scrolledView is
 * set: the thumb length comes from the view's virtual height against its visible height, and
 * moving it writes the shared position float and marks the view dirty. Without scrolledView it
 * works in zoom mode: it edits the owner's zoom and position floats and reports each change to the
 * listener. The position is always clamped to 0..1 and maps to the free track space (track length
 * minus thumb length).
 */
#include "QxScrollbar.h"

#include "QxFrame.h"
#include "QxGuiPalette.h"

#include <algorithm>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// Restores the previous fill colour so callers' context state is left unchanged; frameRect does
// the same for the frame colour.
void fill(CDrawContext* context, const CRect& r, const CColor& colour) {
    const CColor old = context->getFillColor();
    context->setFillColor(colour);
    context->drawRect(r, kDrawFilled);
    context->setFillColor(old);
}

void frameRect(CDrawContext* context, const CRect& r, const CColor& colour) {
    const CColor old = context->getFrameColor();
    context->setFrameColor(colour);
    context->drawRect(r, kDrawStroked);
    context->setFrameColor(old);
}

// Zoom-mode thumb length over a track of the given length.
long zoomThumb(long track, float zoom) {
    return static_cast<long>(static_cast<float>(track - 5) * (1.0f - zoom) + 5.0f);
}

} // namespace

QxScrollbarY::QxScrollbarY(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                           float& zoom, float& position)
    : QxControl(size, listener, tag, frame, nullptr), zoomRef(zoom), positionRef(position) {
    backColor = kBlackCColor;
}

// True only in list mode when the content is taller than its visible part; otherwise nothing can
// be scrolled.
bool QxScrollbarY::contentLarger() const {
    return scrolledView && scrolledView->getVirtualHeight() > scrolledView->getViewSize().height();
}

long QxScrollbarY::getScrollBarHeight() {
    const long track = size.height();
    if (!scrolledView) return track;
    const long viewHeight = scrolledView->getViewSize().height();
    // The ratio never drops below 1, so the thumb is never longer than the track, and a zero view
    // height counts as 1. Example: track 200, virtual 800, view 200 gives ratio 4 and a 50-pixel
    // thumb.
    const float ratio =
        viewHeight > 0 ? std::max(1.0f, static_cast<float>(scrolledView->getVirtualHeight()) / viewHeight)
                       : 1.0f;
    long minimum = 15;
    // A skinned thumb can't be shorter than its caps and one middle tile; all three bitmaps are
    // loaded first so their heights are real.
    if (capTopBitmap) {
        if (!capTopBitmap->isLoaded())
            for (CBitmap* b : {capTopBitmap, middleBitmap, capBottomBitmap})
                if (b) b->checkInitialization();
        minimum = capTopBitmap->getHeight() + (middleBitmap ? middleBitmap->getHeight() : 0) +
                  (capBottomBitmap ? capBottomBitmap->getHeight() : 0);
    }
    return std::max(minimum, static_cast<long>(static_cast<float>(track) / ratio));
}

long QxScrollbarY::thumbTopFor(long length) const {
    // Example: track top 0, height 200, thumb 50, position 0.5 gives 0 + 150 * 0.5 = 75.
    return size.top + static_cast<long>(static_cast<float>(size.height() - length) * positionRef);
}

void QxScrollbarY::drawSkinnedThumb(CDrawContext* context, long left, long right, long top, long bottom,
                                    bool ownWidths) {
    // With ownWidths each bitmap keeps its own width from left; otherwise it is stretched to
    // right.
    auto span = [&](CBitmap* b) { return ownWidths ? left + b->getWidth() : right; };
    const long capTop = capTopBitmap->getHeight();
    const long capBottom = capBottomBitmap ? capBottomBitmap->getHeight() : 0;
    if (middleBitmap) {
        // A two-frame middle bitmap holds the normal tile above the pressed one; the lower half is
        // used while pressed.
        const long tile = twoFrameMiddle ? middleBitmap->getHeight() / 2 : middleBitmap->getHeight();
        const CPoint source(0, twoFrameMiddle && pressed ? tile : 0);
        const long end = bottom - capBottom;
        // The tile > 0 test keeps a zero-height bitmap from looping forever; the last tile is
        // clipped at the bottom cap.
        for (long y = top + capTop; tile > 0 && y < end; y += tile)
            middleBitmap->draw(context, CRect(left, y, span(middleBitmap), std::min(y + tile, end)), source);
    }
    // Caps are drawn after the middle tiles, on top of them.
    capTopBitmap->draw(context, CRect(left, top, span(capTopBitmap), top + capTop));
    if (capBottomBitmap)
        capBottomBitmap->draw(context, CRect(left, bottom - capBottom, span(capBottomBitmap), bottom));
}

void QxScrollbarY::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    if (scrolledView) {
        const long length = getScrollBarHeight();
        // thumbTop and thumbBottom are kept even when nothing is drawn, so update can tell whether
        // the thumb moved.
        thumbTop = thumbTopFor(length);
        thumbBottom = thumbTop + length;
        // When the thumb fills the whole track the content fits and no thumb is shown.
        if (size.height() <= length) return;
        if (capTopBitmap)
            drawSkinnedThumb(context, size.left + 1, size.right - 1, thumbTop, thumbBottom, false);
        else
            fill(context, CRect(size.left + 1, thumbTop, size.right - 1, thumbBottom), kWhiteCColor);
        return;
    }
    // Zoom mode with a skin: bitmaps at their own widths, no background drawn.
    if (capTopBitmap) {
        const long length = zoomThumb(size.height(), zoomRef);
        const long top =
            size.top + static_cast<long>(static_cast<float>(size.height() - length) * positionRef);
        drawSkinnedThumb(context, size.left, size.right, top, top + length, true);
        return;
    }
    // Plain zoom mode: a framed box with the thumb inside a 2-pixel inset.
    fill(context, size, backColor);
    frameRect(context, size, thumbColor);
    CRect inner(size);
    inner.inset(2, 2);
    const long length = zoomThumb(inner.height(), zoomRef);
    const long top = inner.top + static_cast<long>(static_cast<float>(inner.height() - length) * positionRef);
    fill(context, CRect(inner.left, top, inner.right, top + length), thumbColor);
}

void QxScrollbarY::update(CDrawContext* context) {
    (void)context;
    if (scrolledView && isVisible()) {
        const long length = getScrollBarHeight();
        const long top = thumbTopFor(length);
        // Redraws only when the thumb differs from the one last drawn.
        if (top != thumbTop || top + length != thumbBottom) setDirty(true);
    }
    updateInfo();
}

void QxScrollbarY::pageTowards(long y, long length) {
    // One page is the thumb length as a share of the track: a 50-pixel thumb on a 200-pixel track
    // moves the position by 0.25. A press at or below the thumb top pages down, above it pages up.
    const float page =
        size.height() > 0 ? static_cast<float>(length) / static_cast<float>(size.height()) : 0.0f;
    const long top = thumbTopFor(length);
    positionRef = std::clamp(y >= top ? positionRef + page : positionRef - page, 0.0f, 1.0f);
    setDirty(true);
    scrolledView->setDirty(true);
}

CMouseEventResult QxScrollbarY::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // Zoom mode tracks every press.
    if (!scrolledView) {
        lastPoint = where;
        pressed = true;
        setDirty(true);
        return kMouseEventHandled;
    }
    pressed = true;
    if (contentLarger()) {
        lastPoint = where;
        const long length = getScrollBarHeight();
        const long top = thumbTopFor(length);
        // A press on the thumb (edges included) starts a drag; a press elsewhere on the track
        // pages instead.
        if (where.x >= size.left && where.x <= size.right && where.y >= top && where.y <= top + length)
            return kMouseEventHandled;
        pageTowards(where.y, length);
        // Subclasses decide whether a paging press keeps tracking; the base returns false.
        if (afterPressPaged()) return kMouseEventHandled;
    }
    // Content that fits, or a page that does not keep tracking, ends the press here and asks for
    // no move or up events.
    pressed = false;
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult QxScrollbarY::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    if (!pressed) return kMouseEventNotHandled;
    if (scrolledView) {
        // Pixels map to position through the free track space: free 150 and a 30-pixel drag add
        // 0.2. With no free space the position stays as it is.
        const long free = size.height() - getScrollBarHeight();
        if (free > 0)
            positionRef =
                std::clamp(positionRef + static_cast<float>(where.y - lastPoint.y) / static_cast<float>(free),
                           0.0f, 1.0f);
        lastPoint = where;
        scrolledView->setDirty(true);
    } else {
        const float oldZoom = zoomRef, oldPosition = positionRef;
        // Horizontal motion changes the zoom at 0.005 per pixel, so 200 pixels cover the full
        // range.
        if (zoomDrag)
            zoomRef = std::clamp(zoomRef + static_cast<float>(where.x - lastPoint.x) * 0.005f, 0.0f, 1.0f);
        // Same length as zoomThumb with the new zoom. The thumb's pixel offset is moved by the
        // drag and turned back into a position in the new free space, so the thumb follows the
        // mouse while the zoom changes its length.
        const float length = static_cast<float>(size.height() - 5) * (1.0f - zoomRef) + 5.0f;
        const long free = size.height() - static_cast<long>(length);
        if (free > 0) {
            const long moved =
                where.y - lastPoint.y + static_cast<long>(positionRef * static_cast<float>(free));
            positionRef = std::clamp(static_cast<float>(moved) / static_cast<float>(free), 0.0f, 1.0f);
        }
        lastPoint = where;
        // The listener hears only real changes; list mode tells no listener and just dirties the
        // view.
        if ((zoomRef != oldZoom || positionRef != oldPosition) && listener) listener->valueChanged(this);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxScrollbarY::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    setDirty(true);
    pressed = false;
    return kMouseEventHandled;
}

void QxScrollbarY::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    // Clears the press without a redraw.
    pressed = false;
}

bool QxScrollbarY::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Wheel input counts only over the bar (edges included) and in list mode.
    if (!scrolledView || !insideInclusive(size, where)) return false;
    const CRect& target = scrolledView->getViewSize();
    // Forwarded at a point just inside the view's top-left corner so the view takes it as its own
    // wheel event; the view's answer is ignored.
    scrolledView->onWheel(CPoint(target.left + 1, target.top + 1), distance, buttons);
    setDirty(true);
    return true;
}

QxScrollbarX::QxScrollbarX(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                           float& zoom, float& position)
    : QxScrollbarY(size, listener, tag, frame, zoom, position) {
    // Background and font share one palette colour: in zoom mode the frame and the thumb are drawn
    // in it over palette colour 11.
    backColor = fontColor = qxPaletteColour(10);
    thumbColor = CColor{0, 0, 0, 0};
}

void QxScrollbarX::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    // List mode draws exactly as the vertical bar.
    if (scrolledView) {
        QxScrollbarY::draw(context);
        return;
    }
    const long w = size.width(), h = size.height();
    // Zoom mode is composed in an offscreen one pixel larger than the control, then copied to the
    // control's rect.
    COffscreenContext offscreen(frame, w + 1, h + 1, qxPaletteColour(11));
    frameRect(&offscreen, CRect(0, 0, w, h), fontColor);
    const CRect inner(1, 1, w - 1, h - 1);
    const long thumb = zoomThumb(inner.width(), zoomRef);
    const long left = inner.left + static_cast<long>(static_cast<float>(inner.width() - thumb) * positionRef);
    fill(&offscreen, CRect(left, inner.top, left + thumb, inner.bottom), backColor);
    offscreen.copyFrom(context, size, CPoint(0, 0), false, -1);
}

CMouseEventResult QxScrollbarX::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Hidden bars and presses outside mouseableArea are left to other controls.
    if (!isVisible() || !insideInclusive(mouseableArea, where)) return kMouseEventNotHandled;
    return QxScrollbarY::onMouseDown(where, buttons, mouseIndex);
}

// Unlike the vertical bar, a paging press is reported to the listener.
bool QxScrollbarX::afterPressPaged() {
    if (listener) listener->valueChanged(this);
    return keepTrackingAfterPage;
}

CMouseEventResult QxScrollbarX::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!pressed) return kMouseEventNotHandled;
    if (scrolledView) {
        QxScrollbarY::onMouseMoved(where, buttons, mouseIndex);
    } else {
        // Vertical motion changes the zoom, capped at maxZoom. Horizontal motion moves the
        // position at 0.005 per pixel, not in proportion to the free space.
        if (zoomDrag)
            zoomRef = std::clamp(zoomRef + static_cast<float>(where.y - lastPoint.y) * 0.005f, 0.0f, maxZoom);
        positionRef =
            std::clamp(positionRef + static_cast<float>(where.x - lastPoint.x) * 0.005f, 0.0f, 1.0f);
        lastPoint = where;
        setDirty(true);
    }
    // Notified on every move in both modes, even when nothing changed.
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

QxScrollXY::QxScrollXY(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, float& x1,
                       float& y1, float& x2, float& y2)
    : QxControl(size, listener, tag, frame, nullptr), x1(x1), y1(y1), x2(x2), y2(y2) {
    backColor = kBlackCColor;
}

void QxScrollXY::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    frameRect(context, size, backColor);
    CRect inner(size);
    inner.inset(1, 1);
    fill(context, inner, fontColor);
}

CMouseEventResult QxScrollXY::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // The drag origin is set only when the base control accepted the press.
    const CMouseEventResult result = QxControl::onMouseDown(where, buttons, mouseIndex);
    if (result == kMouseEventHandled) lastPoint = where;
    return result;
}

CMouseEventResult QxScrollXY::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // The right button drags the second point (x2, y2); any other drag moves the first.
    const bool second = buttons & kRButton;
    float& x = second ? x2 : x1;
    float& y = second ? y2 : y1;
    x = std::clamp(x + static_cast<float>(where.x - lastPoint.x) * 0.005f, 0.0f, 1.0f);
    y = std::clamp(y + static_cast<float>(where.y - lastPoint.y) * 0.005f, 0.0f, 1.0f);
    // The second point is also capped by maxX2 and maxY2 after the 0..1 clamp.
    if (second) {
        y2 = std::min(y2, maxY2);
        x2 = std::min(x2, maxX2);
    }
    lastPoint = where;
    if (listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

QxOffScreenContainer::QxOffScreenContainer(const CRect& size, CControlListener* listener, int tag,
                                           QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr),
      offscreen(new COffscreenContext(frame, size.width(), size.height(), kBlackCColor)) {}

QxOffScreenContainer::~QxOffScreenContainer() {
    // children is emptied before the deletes, so it never lists a control that is already deleted;
    // the offscreen goes last.
    std::vector<QxControl*> old;
    old.swap(children);
    for (QxControl* c : old) delete c;
    delete offscreen;
}

void QxOffScreenContainer::addControls(QxControl* control) {
    // Null and already-added controls are ignored, so a child is never owned twice.
    if (!control || std::find(children.begin(), children.end(), control) != children.end()) return;
    children.push_back(control);
    // The container owns it now: the frame's tear-down must not delete it a second time.
    if (frame) {
        auto& list = frame->controls;
        if (auto it = std::find(list.begin(), list.end(), control); it != list.end()) list.erase(it);
    }
    // Drawn at once, so the cached image holds it before the first draw.
    control->draw(offscreen);
}

void QxOffScreenContainer::draw(CDrawContext* context) {
    if (!context) return;
    // Only the first draw renders the children again; after that the cached image is copied.
    if (!drawn) {
        for (QxControl* c : children) c->draw(offscreen);
        drawn = true;
    }
    offscreen->copyFrom(context, size, CPoint(0, 0), false, -1);
}

void QxOffScreenContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    (void)updateRect;
    // Repaints from the cache without redrawing children, then clears the dirty flag.
    if (context) offscreen->copyFrom(context, size, CPoint(0, 0), false, -1);
    setDirty(false);
}

void QxOffScreenContainer::update(CDrawContext* context) {
    // Children update with the given context, not the offscreen.
    for (QxControl* c : children) c->update(context);
    updateInfo();
}

CMouseEventResult QxOffScreenContainer::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    where.offset(-size.left, -size.top);
    // The first child that implements the press decides the result; if none does, the press is
    // taken without move or up events.
    for (QxControl* c : children)
        if (const CMouseEventResult r = c->onMouseDown(where, buttons, mouseIndex);
            r != kMouseEventNotImplemented)
            return r;
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
