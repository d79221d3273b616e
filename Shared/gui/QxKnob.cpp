/*
 * Implements a knob or slider whose value is drawn as a frame of a film strip, as a sliding
 * handle, or, with no strip, as a white box showing the number. On update() it mirrors an external
 * float mapped through externalMin and externalMax, except during a drag. Drags change the value
 * by pixel delta times sensitivity, or in position mode take it from the pointer. Wheel steps and
 * control-click or double-click resets also change it. Each change calls notify(); touchFlag is
 * raised during gestures, and editFlag wraps them in beginEdit and endEdit. Info views are timed
 * against the frame clock through showInfoTime and hideInfoTime.
 */
#include "QxKnob.h"

#include "QxFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// NaN yields 0. Clamping to ±2e9 keeps the cast within int range.
int truncInt(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

} // namespace

QxKnob::QxKnob(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, CBitmap* strip,
               int frameSize, int numFrames, float sensitivity)
    : QxControl(size, listener, tag, frame, nullptr), strip(strip), frameSize(frameSize),
      numFrames(numFrames), sensitivity(sensitivity) {
    kind = kQxControlKnob;
}

QxKnob::~QxKnob() {
    // The knob owns valueFilter.
    delete valueFilter;
}

void QxKnob::setViewAndMouseSize(CRect rect) {
    setViewSize(rect, true);
}

// The size reported includes every control in mouseOverControls.
CRect QxKnob::getSizeDirect() const {
    CRect r(size);
    for (QxControl* c : mouseOverControls) r.unite(c->getSizeDirect());
    return r;
}

// Maps the external value to a fraction. With min -24 and max 24, a value of 0 gives 24/48 = 0.5.
// A zero range gives 0, and the result is not clamped.
float QxKnob::shownFraction() const {
    if (!externalValue) return getValue();
    const double range = static_cast<double>(externalMax) - externalMin;
    return range != 0.0 ? static_cast<float>((*externalValue - externalMin) / range) : 0.0f;
}

// In binned mode each frame covers an equal bin of values: with 10 frames, f 0.55 gives 5, and f 1
// gives 10, capped to 9. Otherwise f 0.55 gives trunc(4.95) = 4, and only f = 1 reaches the last
// frame.
int QxKnob::frameIndex(float f) const {
    if (binnedFrames) return std::min(truncInt(static_cast<double>(numFrames) * f), numFrames - 1);
    return truncInt(static_cast<double>(numFrames - 1) * f);
}

void QxKnob::notify() {
    if (listener) listener->valueChanged(this);
}

void QxKnob::drawNativeWheel(CDrawContext* context, const CRect& rect) {
    const CColor old = context->getFillColor();
    context->setFillColor(kBlackCColor);
    context->drawRect(rect, kDrawFilledAndStroked);
    const long h = truncInt(static_cast<double>(rect.height() - 5) * getValue());
    context->setFillColor(kWhiteCColor);
    context->drawRect(CRect(rect.left, rect.bottom - h - 5, rect.right, rect.bottom - h),
                      kDrawFilledAndStroked);
    context->setFillColor(old);
}

// Draws the part of dest inside area, the source moved along; mode as bitmapDrawMode, or -1 for
// the transparency flag of the control.
void QxKnob::drawBitmap(CBitmap* bitmap, CDrawContext* context, CRect dest, CPoint source, const CRect& area,
                        int mode) {
    // Uses the same clip-and-shift as the image controls. A mode of -1 resolves to transparent or
    // plain from the control's flag.
    CRect clipped(dest);
    clipped.bound(area);
    if (clipped.isEmpty()) return;
    source.offset(clipped.left - dest.left, clipped.top - dest.top);
    if (mode < 0) mode = bTransparencyEnabled ? 2 : 0;
    if (mode == 1)
        bitmap->drawAlphaBlend(context, clipped, source, bitmapAlpha);
    else if (mode == 2)
        bitmap->drawTransparent(context, clipped, source);
    else
        bitmap->draw(context, clipped, source);
}

// wheelStyle 1 replaces every bitmap. With no strip, the box prints the raw external value if one
// is set, otherwise the fraction.
void QxKnob::paint(CDrawContext* context, const CRect& area, bool byDrawMode) {
    if (!context || !isVisible() || noDraw) return;
    if (wheelStyle == 1) {
        drawNativeWheel(context, size);
        return;
    }
    const float f = shownFraction();
    if (backBitmap) drawBitmap(backBitmap, context, size, CPoint(0, 0), area, 0);
    if (!strip) {
        const CColor old = context->getFillColor();
        context->setFillColor(kWhiteCColor);
        context->drawRect(size, kDrawFilled);
        context->setFillColor(old);
        char text[32];
        std::snprintf(text, sizeof(text), "%2.2f", static_cast<double>(externalValue ? *externalValue : f));
        context->setFont(font, fontSize);
        context->setFontColor(kBlackCColor);
        context->drawString(text, size, false, kCenterText);
    } else {
        // drawRect uses bitmapDrawMode, while draw follows the transparency flag.
        const int mode = byDrawMode ? bitmapDrawMode : -1;
        const long bw = strip->getWidth(), bh = strip->getHeight();
        if (dragMode == 2 && overlayKind == 2) {
            // The vertical handle sits at the top for f 1: height 100, handle 20 and f 0.25 put it
            // 60 pixels down.
            const long top = size.top + truncInt((1.0 - f) * static_cast<double>(size.height() - bh));
            drawBitmap(strip, context, CRect(size.left, top, size.left + bw, top + bh), CPoint(0, 0), area,
                       mode);
        } else if (dragMode == 2 && overlayKind == 1) {
            const long left = size.left + truncInt(f * static_cast<double>(size.width() - bw));
            drawBitmap(strip, context, CRect(left, size.top, left + bw, size.top + bh), CPoint(0, 0), area,
                       mode);
        } else {
            // Strip frames are spaced frameSize apart, along x when horizontalStrip is set,
            // otherwise along y.
            const long offset = static_cast<long>(frameIndex(f)) * frameSize;
            drawBitmap(strip, context, size, horizontalStrip ? CPoint(offset, 0) : CPoint(0, offset), area,
                       mode);
        }
    }
    // The overlay shows only when overlayValue is non-negative, differs from f, and the frame's
    // overlaySwitch is set and not 1. Its vertical kind uses v rather than 1-v, so v 0.25 with
    // height 100 and handle 20 sits 20 pixels down.
    if (overlayBitmap && overlayKind != 0 && overlayValue) {
        const float v = *overlayValue;
        if (v >= 0 && v != f) {
            lastOverlayValue = v;
            const float* overlaySwitch = frame ? frame->overlaySwitch : nullptr;
            if (overlaySwitch && *overlaySwitch != 1.0f) {
                const long bw = overlayBitmap->getWidth(), bh = overlayBitmap->getHeight();
                if (overlayKind == 3) {
                    const long offset =
                        static_cast<long>(truncInt(static_cast<double>(numFrames - 1) * v)) * frameSize;
                    drawBitmap(overlayBitmap, context, size, CPoint(0, offset), area, bitmapDrawMode);
                } else if (overlayKind == 2) {
                    const long top = size.top + truncInt(static_cast<double>(size.height() - bh) * v);
                    drawBitmap(overlayBitmap, context, CRect(size.left, top, size.left + bw, top + bh),
                               CPoint(0, 0), area, bitmapDrawMode);
                } else if (overlayKind == 1) {
                    const long left = size.left + truncInt(static_cast<double>(size.width() - bw) * v);
                    drawBitmap(overlayBitmap, context, CRect(left, size.top, left + bw, size.top + bh),
                               CPoint(0, 0), area, bitmapDrawMode);
                }
            }
        }
    }
}

void QxKnob::draw(CDrawContext* context) {
    paint(context, size, false);
}

void QxKnob::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect area(updateRect);
    area.bound(size);
    paint(context, area, true);
    setDirty(false);
}

void QxKnob::update(CDrawContext* context) {
    (void)context;
    if (!isVisible()) return;
    // The external value is not mirrored while dragging, so it cannot overwrite the user's drag.
    if (externalValue && !dragging) {
        const float f = shownFraction();
        if (f != getValue()) {
            setValue(f);
            setDirty(true);
        }
    }
    if (overlayBitmap && overlayKind != 0 && overlayValue && *overlayValue != lastOverlayValue) {
        lastOverlayValue = *overlayValue;
        setDirty(true);
    }
    // Once the clock passes the hold set by onWheel, touchFlag is cleared; no notify is sent for
    // this.
    if (frame && touchReleaseTime != -1 && frame->clock > touchReleaseTime && !dragging) {
        touchReleaseTime = -1;
        if (touchFlag && *touchFlag != 0) *touchFlag = 0;
    }
    updateInfo();
}

// Orientation 1 maps left to 0 and right to 1. Otherwise, top maps to 1 and bottom to 0, so y 50
// below the top of a 200-pixel view gives 0.75. Points outside the view clamp.
float QxKnob::valueAt(const CPoint& where) const {
    if (orientation == 1) {
        if (where.x > size.right) return 1.0f;
        if (where.x < size.left) return 0.0f;
        return size.width() > 0 ? static_cast<float>(where.x - size.left) / static_cast<float>(size.width())
                                : 0.0f;
    }
    if (where.y < size.top) return 1.0f;
    if (where.y > size.bottom) return 0.0f;
    return size.height() > 0
               ? 1.0f - static_cast<float>(where.y - size.top) / static_cast<float>(size.height())
               : 0.0f;
}

CMouseEventResult QxKnob::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!insideInclusive(mouseableArea, where) || !isVisible()) return kMouseEventNotHandled;
    const int64_t clock = frame ? frame->clock : 0;
    const int32_t hideDelay = frame ? frame->infoHideDelay : 0;
    // A right-click or kApple click with a menu opens it modally, keyed by additionalID, or by the
    // tag when additionalID is negative. It opens at the click point when menuAtClick is set, and
    // no drag follows.
    if ((buttons & (kRButton | kApple)) && menu) {
        const long id = additionalID < 0 ? getTag() : static_cast<long>(additionalID);
        menu->setAdditionalID(id);
        menu->setAdditionalIDOffset(0);
        CPoint at(where);
        CRect area(size);
        menu->showModal(kQxModalCloseOutside, menuAtClick ? &at : nullptr, id, &area, true);
        setDirty(true);
        hideInfoTime = clock + hideDelay;
        dragging = false;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    QxBeginEdit();
    // The value is reset to its default when the control key is held, or on a double-click outside
    // position mode. touchFlag is pulsed around the first notify, so the listener sees touch,
    // reset and release in that order.
    if ((buttons & kControl) || ((buttons & kDoubleClick) && !positionMode())) {
        if (editFlag) beginEdit();
        value = getDefaultValue();
        if (touchFlag) {
            *touchFlag = 1;
            notify();
            *touchFlag = 0;
        }
        notify();
        if (editFlag) endEdit();
        hideInfoTime = clock + hideDelay;
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A drag raises touchFlag with a notify before beginEdit. In position mode the value jumps to
    // the pointer at once.
    showInfo();
    dragging = true;
    lastPoint = where;
    if (touchFlag) {
        *touchFlag = 1;
        notify();
    }
    if (editFlag) beginEdit();
    if (positionMode()) {
        setValue(valueAt(where));
        notify();
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult QxKnob::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!(buttons & (kLButton | kRButton)) || !dragging) return kMouseEventNotHandled;
    float v;
    if (positionMode()) {
        v = valueAt(where);
    } else {
        const long dx = where.x - lastPoint.x, dy = where.y - lastPoint.y;
        lastPoint = where;
        // The drag direction is dy for orientation 0, -dx for 1 and dy-dx for 2; any other
        // orientation does not move. The factor is negative, so moving up raises the value: dy -10
        // at sensitivity 1 adds 0.1, or 0.005 with shift held. valueFilter applies only to coarse
        // moves.
        const double d = orientation == 0 ? dy : orientation == 1 ? -dx : orientation == 2 ? dy - dx : 0;
        if (buttons & kShift) {
            v = static_cast<float>(d * -0.0005 * sensitivity + getValue());
        } else {
            v = static_cast<float>(d * -0.01 * sensitivity + getValue());
            if (valueFilter) v = valueFilter->process(getValue(), v);
        }
    }
    v = std::min(v, getMax());
    v = std::max(v, getMin());
    setValue(v);
    notify();
    setDirty(true);
    return kMouseEventHandled;
}

bool QxKnob::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where;
    if (!isVisible() || springBack) return false;
    // One wheel unit changes the value by distance × 0.0175, or 0.0055 with shift held.
    // Spring-back knobs ignore the wheel.
    const double factor = (buttons & kShift) ? -0.11 : -0.35;
    float v = static_cast<float>(distance * -0.05 * factor + getValue());
    if (valueFilter) v = valueFilter->process(getValue(), v);
    v = std::min(v, getMax());
    v = std::max(v, getMin());
    setValue(v);
    // With touchHoldMs set, touchFlag is raised and a release is scheduled, which update() carries
    // out once the clock passes it.
    if (touchHoldMs != 0 && touchFlag) {
        *touchFlag = 1;
        touchReleaseTime = (frame ? frame->clock : 0) + touchHoldMs;
    }
    if (editFlag) beginEdit();
    notify();
    if (editFlag) endEdit();
    setDirty(true);
    return true;
}

// Shared by release and cancel. A spring-back knob returns to 0.5; otherwise touchFlag is cleared
// with a notify. Info hiding is scheduled for infoHideDelay later.
void QxKnob::endGesture() {
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    dragging = false;
    if (springBack) {
        setValue(0.5f);
        notify();
    } else if (touchFlag) {
        *touchFlag = 0;
        notify();
    }
    if (editFlag) endEdit();
    setDirty(true);
}

CMouseEventResult QxKnob::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    endGesture();
    return kMouseEventHandled;
}

void QxKnob::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    endGesture();
}

CMouseEventResult QxKnob::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    // Cancels a pending hide and schedules the info view to show after infoShowDelay, unless infos
    // are off.
    hideInfoTime = -1;
    if (frame && !frame->infosOff) showInfoTime = frame->clock + frame->infoShowDelay;
    return kMouseEventHandled;
}

CMouseEventResult QxKnob::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    showInfoTime = -1;
    // While dragging the hide is left to endGesture, so the info view stays until release.
    if (frame && !dragging) hideInfoTime = frame->clock + frame->infoHideDelay;
    return kMouseEventHandled;
}
