/*
 * Two skinned controls. T2Knob extends the toolkit knob: it draws back, ring, hover, value-strip,
 * overlay and dot bitmaps, each clipped to the update area, and quantises the shown value to
 * displaySteps. Its drag and wheel handlers send controlBeginEdit, valueChanged and controlEndEdit
 * to the listener. T2Fader is a horizontal bar that can follow an external float through
 * boundValue. It copies that float into its own value on each update, shows the value as a
 * percentage while hovered or dragged and its label otherwise, and opens a learn menu on right
 * click. In both controls, the hovered and dragging flags choose which bitmaps or text are drawn.
 */
#include "T2Knob.h"

#include "QxFrame.h"
#include "QxSkinDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VSTGUI;

namespace {

// rasterWheel points here by default, so the wheel steps through displaySteps unless it is
// repointed at a zero.
const int32_t kRasterOn = 1;

// NaN gives 0, and the clamp keeps the cast in int range. The cast truncates toward zero.
int truncInt(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

} // namespace

// ---- knob ----

T2Knob::T2Knob(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, CBitmap* strip,
               int frameSize, int numFrames, float sensitivity)
    : QxKnob(size, listener, tag, frame, strip, frameSize, numFrames, sensitivity), rasterWheel(&kRasterOn) {
    horizontalStrip = true;
}

// Example with steps 5: f 0.6 gives k = trunc(2.9) = 2 and returns 2.5/5 = 0.5; f 0.9 gives k = 4
// and returns 1; f 0.1 gives k = 0 and returns 0. With steps 1, every f gives 1; with steps 0, f
// is returned unchanged.
float T2Knob::quantise(float f, unsigned steps) {
    if (steps == 0) return f;
    const int n = static_cast<int>(steps);
    const int k = truncInt(static_cast<double>(n - 1) * f + 0.5);
    if (k >= n - 1) return 1.0f;
    if (k <= 0) return 0.0f;
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

// dest is clipped to area and the source point shifted by the same amount, so the visible part of
// the bitmap stays aligned. Mode 1 is a full-alpha blend, mode 2 is transparent drawing, and any
// other mode is a plain draw.
void T2Knob::drawPiece(CBitmap* bitmap, CDrawContext* context, CRect dest, CPoint source, const CRect& area,
                       int mode) {
    if (!bitmap) return;
    CRect clipped(dest);
    clipped.bound(area);
    if (clipped.isEmpty()) return;
    source.offset(clipped.left - dest.left, clipped.top - dest.top);
    if (mode == 1)
        bitmap->drawAlphaBlend(context, clipped, source, 255);
    else if (mode == 2)
        bitmap->drawTransparent(context, clipped, source);
    else
        bitmap->draw(context, clipped, source);
}

void T2Knob::drawRect(CDrawContext* context, const CRect& updateRect) {
    // The dirty flag is cleared first, so a hidden knob or one with noDraw set does not keep
    // asking to be drawn.
    setDirty(false);
    if (!context || !isVisible() || noDraw) return;
    CRect area(updateRect);
    area.bound(size);
    const float f = quantise(shownFraction(), displaySteps);
    drawPiece(backBitmap, context, size, CPoint(0, 0), area, 0);
    // The ring and hover bitmaps are placed 14 px inside the top-left corner, at their own size.
    const auto atRing = [&](CBitmap* b) {
        return CRect(size.left + 14, size.top + 14, size.left + 14 + b->getWidth(),
                     size.top + 14 + b->getHeight());
    };
    if (ringBitmap) drawPiece(ringBitmap, context, atRing(ringBitmap), CPoint(0, 0), area, 0);
    if (hoverBitmap && (hovered || dragging))
        drawPiece(hoverBitmap, context, atRing(hoverBitmap), CPoint(0, 0), area, 0);
    if (strip) {
        const long bw = strip->getWidth(), bh = strip->getHeight();
        if (dragMode == 2 && overlayKind == 2) {
            // Here the strip slides vertically, with f 1 at the top. Example: height 60, strip 20
            // and f 0.5 give top = size.top + 20.
            const long top = size.top + truncInt((1.0 - f) * static_cast<double>(size.height() - bh));
            drawPiece(strip, context, CRect(size.left, top, size.left + bw, top + bh), CPoint(0, 0), area,
                      bitmapDrawMode);
        } else if (dragMode == 2 && overlayKind == 1) {
            const long left = size.left + truncInt(f * static_cast<double>(size.width() - bw));
            drawPiece(strip, context, CRect(left, size.top, left + bw, size.top + bh), CPoint(0, 0), area,
                      bitmapDrawMode);
        } else {
            // This picks the frame for f out of a film strip; the constructor makes the strip
            // horizontal, so the offset is along x.
            const long offset = static_cast<long>(frameIndex(f)) * frameSize;
            drawPiece(strip, context, size, horizontalStrip ? CPoint(offset, 0) : CPoint(0, offset), area,
                      bitmapDrawMode);
        }
    } else {
        // With no strip, a white box shows the value with two decimals, using externalValue when
        // bound. The fill colour is restored afterwards.
        const CColor old = context->getFillColor();
        context->setFillColor(kWhiteCColor);
        context->drawRect(area, kDrawFilled);
        context->setFillColor(old);
        char text[32];
        std::snprintf(text, sizeof(text), "%2.2f", static_cast<double>(externalValue ? *externalValue : f));
        context->setFont(font, fontSize);
        context->setFontColor(kBlackCColor);
        context->drawString(text, size, false, kCenterText);
    }
    // Unlike the toolkit knob, the overlay shows whatever the main value is.
    if (overlayBitmap && overlayKind != 0 && overlayValue && *overlayValue >= 0) {
        const float v = quantise(*overlayValue, displaySteps);
        lastOverlayValue = *overlayValue;
        const long bw = overlayBitmap->getWidth(), bh = overlayBitmap->getHeight();
        if (overlayKind == 3) {
            const long offset = static_cast<long>(frameIndex(v)) * frameSize;
            drawPiece(overlayBitmap, context, size, horizontalStrip ? CPoint(offset, 0) : CPoint(0, offset),
                      area, bitmapDrawMode);
        } else if (overlayKind == 2) {
            const long top = size.top + truncInt(static_cast<double>(size.height() - bh) * v);
            drawPiece(overlayBitmap, context, CRect(size.left, top, size.left + bw, top + bh), CPoint(0, 0),
                      area, bitmapDrawMode);
        } else if (overlayKind == 1) {
            const long left = size.left + truncInt(static_cast<double>(size.width() - bw) * v);
            drawPiece(overlayBitmap, context, CRect(left, size.top, left + bw, size.top + bh), CPoint(0, 0),
                      area, bitmapDrawMode);
        }
    }
    // The dot is a fixed 4×4 piece at x 42 along the top edge.
    if (dotBitmap)
        drawPiece(dotBitmap, context, CRect(size.left + 42, size.top, size.left + 46, size.top + 4),
                  CPoint(0, 0), area, 0);
}

CMouseEventResult T2Knob::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!qxgui::insideInclusive(mouseableArea, where) || !isVisible()) return kMouseEventNotHandled;
    // Only a left press begins an edit; pressing is set only while the toolkit handler runs.
    if ((buttons & kLButton) && listener) listener->controlBeginEdit(this);
    pressing = true;
    // Command-click is no reset here: the panels use it for their own purposes.
    const long withoutCommand = buttons & ~static_cast<long>(kControl);
    const CMouseEventResult result = QxKnob::onMouseDown(where, withoutCommand, mouseIndex);
    pressing = false;
    return result;
}

CMouseEventResult T2Knob::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!(buttons & (kLButton | kRButton)) || !dragging) return kMouseEventNotHandled;
    // Absolute drag modes are handled by the toolkit unless relativeOnly forces the relative path
    // below.
    if (dragMode != 0 && !relativeOnly) return QxKnob::onMouseMoved(where, buttons, mouseIndex);
    const long dx = where.x - lastPoint.x, dy = where.y - lastPoint.y;
    lastPoint = where;
    double d;
    // Orientation 0 raises the value when moving up, 1 when moving right, and 2 for either. Any
    // other orientation consumes the move without changing anything.
    switch (orientation) {
    case 0:
        d = static_cast<double>(dy);
        break;
    case 1:
        d = static_cast<double>(-dx);
        break;
    case 2:
        d = static_cast<double>(dy - dx);
        break;
    default:
        return kMouseEventHandled;
    }
    if (d == 0) return kMouseEventHandled;
    float v;
    bool keepExact = false;
    float exact = 0;
    // Shift is 14 times finer. Example: a 10 px upward move at sensitivity 1 adds 0.07 normally
    // and 0.005 with shift.
    if (buttons & kShift) {
        v = static_cast<float>(d * -0.0005 * sensitivity + getValue());
    } else {
        v = static_cast<float>(d * -0.007 * sensitivity + getValue());
        if (valueFilter) v = valueFilter->process(getValue(), v);
        if (dragRaster > 0) {
            // the listener sees the raster; the drag goes on from the exact value
            exact = std::clamp(v, 0.0f, 1.0f);
            keepExact = true;
            // Example: raster 4 with exact 0.6 sends trunc(2.4)/4 = 0.5 to the listener, after
            // which the value goes back to 0.6.
            v = static_cast<float>(truncInt(static_cast<double>(exact) * dragRaster)) / dragRaster;
        }
    }
    v = std::max(std::min(v, getMax()), getMin());
    setValue(v);
    if (listener) listener->valueChanged(this);
    if (keepExact) setValue(exact);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2Knob::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // controlEndEdit is sent on every mouse up. touchFlag is cleared here only if the release is
    // outside the control; otherwise onMouseExited clears it later.
    if (listener) listener->controlEndEdit(this);
    dragging = false;
    if (!qxgui::insideInclusive(mouseableArea, where) && touchFlag) *touchFlag = 0;
    setDirty(true);
    return kMouseEventHandled;
}

bool T2Knob::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where;
    wheeling = true;
    // Each step is a whole edit for the host (begin, change, end); the listener merges a run of
    // steps into one undo step by `wheeling`.
    if (listener) listener->controlBeginEdit(this);
    float v;
    // In free mode, one unit of distance moves 0.0175, or 0.0055 with shift. In stepped mode with
    // displaySteps 5 and value 0.5, k = 2, one step up gives 3.5/5 = 0.7, and the top step gives
    // 0.9.
    if ((rasterWheel && *rasterWheel == 0) || displaySteps == 0) {
        const double factor = (buttons & kShift) ? -0.11 : -0.35;
        v = static_cast<float>(distance * -0.05 * factor + getValue());
        if (valueFilter) v = valueFilter->process(getValue(), v);
        if (!(buttons & kShift) && dragRaster > 0)
            v = static_cast<float>(truncInt(static_cast<double>(std::clamp(v, 0.0f, 1.0f)) * dragRaster)) /
                dragRaster;
    } else {
        const int n = static_cast<int>(displaySteps);
        int k = truncInt(static_cast<double>(n - 1) * getValue() + 0.5) + (distance > 0 ? 1 : -1);
        k = std::min(k, n - 1);
        v = k <= 0 ? 0.0f : (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
    }
    v = std::max(std::min(v, getMax()), getMin());
    setValue(v);
    // touchFlag stays raised until the frame clock passes the release time set here.
    if (touchHoldMs != 0 && touchFlag) {
        *touchFlag = 1;
        touchReleaseTime = (frame ? frame->clock : 0) + touchHoldMs;
    }
    // editFlag wraps the listener's valueChanged in the control's own beginEdit and endEdit.
    if (editFlag) beginEdit();
    if (listener) listener->valueChanged(this);
    if (editFlag) endEdit();
    if (listener) listener->controlEndEdit(this);
    setDirty(true);
    wheeling = false;
    return true;
}

CMouseEventResult T2Knob::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = true;
    if (touchFlag) *touchFlag = 1;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2Knob::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    if (touchFlag) *touchFlag = 0;
    setDirty(true);
    return kMouseEventHandled;
}

// ---- fader ----

T2Fader::T2Fader(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {
    // The mouse area reaches 16 px above and below the 32 px bar, making it easier to grab.
    setMouseableArea(CRect(size.left, size.top - 16, size.right, size.bottom + 16));
}

void T2Fader::drawRect(CDrawContext* context, const CRect& updateRect) {
    (void)updateRect;
    setDirty(false);
    if (!context || !isVisible()) return;
    // The bound value is drawn when set, so the bar follows external changes even before update
    // syncs the control.
    const float v = boundValue ? *boundValue : getValue();
    const bool lit = hovered || dragging;
    drawRangeWithRelative(context, size, lit ? leftCapHi : leftCap, lit ? rightCapHi : rightCap,
                          lit ? middleHi : middle, v);
    char number[32];
    // Example: 0.456 prints as " 46".
    std::snprintf(number, sizeof(number), "%3.0f", static_cast<double>(v) * 100.0);
    context->setFont(font, fontSize);
    context->setFontColor(fontColor);
    CRect textRect(size);
    textRect.offset(0, 3);
    context->drawString(lit || label.empty() ? number : label.c_str(), textRect, false, kCenterText);
}

void T2Fader::update(CDrawContext* context) {
    // The value is pulled from the bound float on each update, and the fader is marked dirty only
    // when it differs.
    if (boundValue && *boundValue != getValue()) {
        setValue(*boundValue);
        setDirty(true);
    }
    QxControl::update(context);
}

CMouseEventResult T2Fader::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!qxgui::insideInclusive(mouseableArea, where) || !isVisible()) return kMouseEventNotHandled;
    lastPoint = where;
    // Syncing from the bound value first makes the drag start from the external value, not a stale
    // one.
    if (boundValue) setValue(*boundValue);
    if (buttons & kLButton) {
        if (listener) listener->controlBeginEdit(this);
    } else if (buttons & kRButton) {
        // A right click opens the learn menu at the click point, with this fader's tag. Without a
        // menu the event is not handled.
        if (!menu) return kMouseEventNotHandled;
        CPoint at(where);
        CRect area(mouseableArea);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (frame) frame->setCursor(kCursorHSize);
    dragging = true;
    return kMouseEventHandled;
}

CMouseEventResult T2Fader::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!(buttons & (kLButton | kRButton)) || !dragging) return kMouseEventNotHandled;
    const double rate = (buttons & kShift) ? -0.0005 : -0.005;
    // Moving right raises the value by 0.005 per pixel (200 px spans the full range), or 0.0005
    // with shift.
    const float v = static_cast<float>(getValue() - static_cast<double>(where.x - lastPoint.x) * rate);
    setValue(std::clamp(v, 0.0f, 1.0f));
    if (listener) listener->valueChanged(this);
    setDirty(true);
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult T2Fader::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    // Mouse up clears the drag, ends the edit and restores the cursor, but reports the event as
    // not handled.
    dragging = false;
    setDirty(true);
    if (listener) listener->controlEndEdit(this);
    if (frame) frame->setCursor(kCursorDefault);
    return kMouseEventNotHandled;
}

bool T2Fader::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where, (void)buttons;
    const float from = boundValue ? *boundValue : getValue();
    // Each wheel event starts from the bound value and moves 0.0175 per unit. It is sent as a
    // complete begin, change and end edit.
    float v = static_cast<float>(distance * 0.0175 + from);
    v = std::max(std::min(v, getMax()), getMin());
    setValue(v);
    if (listener) {
        listener->controlBeginEdit(this);
        listener->valueChanged(this);
        listener->controlEndEdit(this);
    }
    setDirty(true);
    return true;
}

CMouseEventResult T2Fader::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2Fader::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    setDirty(true);
    return kMouseEventHandled;
}
