/*
 * Implements the range slider. A press picks the minimum handle, the maximum handle or the whole
 * range by where it lands. Moves then rewrite the kit value (the minimum) and maxValue and tell
 * the listener, and a release ends the edit. Handle positions come from minHandleX and maxHandleX,
 * which hit testing and drawing share. When minRef, maxRef or progressRef are set, draw copies
 * their values in, and update marks the control dirty when they differ, so outside values win
 * between drags.
 */
#include "QxMinMaxControl.h"

#include <algorithm>

using namespace VSTGUI;

namespace {

// Fills a rectangle in one colour and puts back the context's previous fill colour. An empty
// rectangle draws nothing.
void fill(CDrawContext* context, const CRect& r, const CColor& colour) {
    if (r.isEmpty()) return;
    const CColor old = context->getFillColor();
    context->setFillColor(colour);
    context->drawRect(r, kDrawFilled);
    context->setFillColor(old);
}

} // namespace

QxMinMaxControl::QxMinMaxControl(const CRect& size, CControlListener* listener, int minTag, int maxTag,
                                 QxFrame* frame)
    : QxControl(size, listener, minTag, frame, nullptr), minTag(minTag), maxTag(maxTag) {
    setValue(0);
}

// Maps a 0..1 value to the nearest of steps-1 intervals. With steps 5, v 0.6 gives 4*0.6+0.5 =
// 2.9, so index 2.
int QxMinMaxControl::stepIndex(float v) const {
    return static_cast<int>((static_cast<float>(steps) - 1.0f) * v + 0.5f);
}

// With steps 0 the value passes through unchanged. Otherwise it snaps to the middle of its step
// band, (index+0.5)/steps, except index 0, which gives exactly 0. With steps 5, 0.6 gives index 2
// and 2.5/5 = 0.5.
float QxMinMaxControl::quantise(float v) const {
    if (steps == 0) return v;
    const int index = stepIndex(v);
    return index == 0 ? 0.0f : (static_cast<float>(index) + 0.5f) / static_cast<float>(steps);
}

// Left edge of the minimum handle. Unless crossing is allowed, its travel leaves out both handle
// widths, so it stays left of the maximum handle. Width 100, m 5, M 5 and value 0.5 give left +
// 45.
long QxMinMaxControl::minHandleX(long m, long M) const {
    const long c = allowCross ? 0 : 1;
    return size.left + static_cast<long>(static_cast<float>(size.width() - m - c * M) * getValue());
}

// Left edge of the maximum handle. Without crossing it starts m pixels in, so at equal values the
// two handles sit side by side. Width 100, m 5, M 5 and maxValue 0.5 give left + 5 + 45.
long QxMinMaxControl::maxHandleX(long m, long M) const {
    const long c = allowCross ? 0 : 1;
    return size.left + c * m + static_cast<long>(static_cast<float>(size.width() - M - c * m) * maxValue);
}

// Turns an x into a fraction of the width. It is pinned at 0 left of the control, and at 1 right
// of it or when the width is zero or less.
float QxMinMaxControl::relativeX(long x) const {
    if (x < size.left) return 0.0f;
    if (x > size.right || size.width() <= 0) return 1.0f;
    return static_cast<float>(x - size.left) / static_cast<float>(size.width());
}

CMouseEventResult QxMinMaxControl::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!isVisible()) return kMouseEventNotHandled;
    lastPoint = where;
    dragMin = dragRange = dragging = false;
    // A missing handle bitmap counts as 5 pixels wide for hit testing, while draw uses 2.
    const long m = handleWidth(minHandleBitmap, 5), M = handleWidth(maxHandleBitmap, 5);
    const long minX = minHandleX(m, M), maxX = maxHandleX(m, M);
    const bool inY = where.y >= size.top && where.y <= size.bottom;
    auto grabMin = [&] {
        dragMin = dragging = true;
        grabValue = getValue();
        setTag(minTag);
    };
    auto grabMax = [&] {
        dragging = true;
        grabValue = maxValue;
        setTag(maxTag);
    };
    // A press on the minimum handle, or anywhere left of it, takes the minimum. A press on the
    // maximum handle, or right of it, takes the maximum. Presses beside the handles ignore the
    // vertical bounds.
    if ((inY && where.x >= minX && where.x <= minX + m) || where.x < minX) {
        grabMin();
    } else if ((inY && where.x >= maxX && where.x <= maxX + M) || where.x > maxX + M) {
        grabMax();
    } else {
        const float externalMin = minRef ? *minRef : getValue();
        const float externalMax = maxRef ? *maxRef : maxValue;
        // A press between the handles: if the range already spans 0..1 there is nothing to slide,
        // so the nearer handle is grabbed. Otherwise the whole range drags, and rangeSteps keeps
        // its width in steps; rangeSteps is only read when steps is nonzero.
        if (externalMax == 1.0f && externalMin == 0.0f) {
            if (where.x - (minX + m) < maxX - where.x)
                grabMin();
            else
                grabMax();
        } else {
            dragRange = dragging = true;
            const float s = static_cast<float>(steps) - 1.0f;
            rangeSteps = static_cast<int>(externalMax * s + 0.5f) - static_cast<int>(s * externalMin + 0.5f);
            grabPosition = std::clamp(relativeX(where.x), 0.0f, 1.0f);
        }
    }
    // A right press with a menu attached opens that menu at the pointer under the tag just chosen.
    // It asks for no move or release events, so no edit is begun.
    if ((buttons & kRButton) && menu) {
        CRect r(menu->getViewSize());
        r.moveTo(where);
        menu->setViewRect(r);
        menu->setAdditionalID(getTag());
        menu->setAdditionalIDOffset(0);
        CPoint at(where);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), nullptr, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    QxBeginEdit();
    if (editFlag) beginEdit();
    showInfo();
    return kMouseEventHandled;
}

CMouseEventResult QxMinMaxControl::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Moves only count while a button is held and the press chose something to drag.
    if (!(buttons & (kLButton | kRButton)) || !dragging) return kMouseEventNotHandled;
    const long dx = where.x - lastPoint.x;
    lastPoint = where;
    if (!dragRange) {
        // Handle drag: the pointer's quantised position, limited to the control's min and max.
        // Without crossing, the dragged handle either pushes the other one along (pushOther) or
        // stops against it.
        float v = std::clamp(quantise(relativeX(where.x)), getMin(), getMax());
        if (dragMin) {
            if (!allowCross && v > maxValue) {
                if (pushOther)
                    maxValue = v;
                else
                    v = maxValue;
            }
            setValue(v);
        } else {
            if (!allowCross && v < getValue()) {
                if (pushOther)
                    setValue(v);
                else
                    v = getValue();
            }
            maxValue = v;
        }
    } else if (size.width() > 0) {
        const float shift = static_cast<float>(dx) / static_cast<float>(size.width());
        const float oldMin = minRef ? *minRef : getValue();
        const float oldMax = maxRef ? *maxRef : maxValue;
        float newMin = oldMin + shift, newMax = oldMax + shift;
        if (!(newMax > getMax() || newMin < getMin())) {
            if (steps != 0) {
                newMin = quantise(newMin);
                const int top = stepIndex(newMin) + rangeSteps;
                newMax = top == 0 ? 0.0f : (static_cast<float>(top) + 0.5f) / static_cast<float>(steps);
            }
            setValue(std::clamp(newMin, 0.0f, 1.0f));
            maxValue = std::clamp(newMax, 0.0f, 1.0f);
        }
    }
    // The listener hears every handled move, and once more on release.
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxMinMaxControl::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    dragMin = dragRange = dragging = false;
    if (listener) listener->valueChanged(this);
    if (editFlag) endEdit();
    setDirty(true);
    return kMouseEventHandled;
}

void QxMinMaxControl::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    dragMin = dragRange = dragging = false;
    setDirty(true);
}

// Outside a drag, a change in any referenced value marks the control dirty, so the next draw
// copies the new values in.
void QxMinMaxControl::update(CDrawContext* context) {
    (void)context;
    if (isVisible() && !dragging) {
        if ((minRef && *minRef != getValue()) || (maxRef && *maxRef != maxValue) ||
            (progressRef && *progressRef != progressValue))
            setDirty(true);
    }
    updateInfo();
}

void QxMinMaxControl::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    if (pBackground) pBackground->draw(context, size);
    // Referenced values overwrite the control's own each time it draws.
    if (minRef) setValue(*minRef);
    if (maxRef) maxValue = *maxRef;
    if (progressRef) progressValue = *progressRef;
    const long m = handleWidth(minHandleBitmap, 2), M = handleWidth(maxHandleBitmap, 2);
    const long minX = minHandleX(m, M), maxX = maxHandleX(m, M);
    const float minimum = getValue();
    // With crossing allowed and the minimum past the maximum, the gap between the handles is drawn
    // in the crossed style. An ordinary range runs from the minimum handle's right edge to the
    // maximum handle's left edge.
    if (allowCross && minimum > maxValue) {
        const CRect crossed(maxX + M, size.top + rangeInset, minX, size.bottom - rangeInset);
        if (crossedBitmap)
            crossedBitmap->draw(context, crossed);
        else
            fill(context, crossed, crossedColor);
    } else if (minimum < maxValue) {
        const CRect range(minX + m, size.top + rangeInset, maxX, size.bottom - rangeInset);
        if (rangeBitmap)
            rangeBitmap->drawAlphaBlend(context, range, CPoint(0, 0),
                                        static_cast<unsigned char>(rangeAlpha & 0xff));
        else
            fill(context, range, rangeColor);
        // The progress bar starts at the range's left edge and ends at progressValue along the
        // whole track, not at the range's end.
        if (progressRef) {
            const long end =
                size.left + m + static_cast<long>(static_cast<float>(size.width() - m - M) * progressValue);
            const CRect bar(minX + m, size.top + progressInset, end, size.bottom - progressInset);
            if (progressBitmap)
                progressBitmap->draw(context, bar);
            else
                fill(context, bar, progressColor);
        }
    }
    // A handle is drawn only when both its bitmap and its matching referenced value are set.
    if (minHandleBitmap && minRef)
        minHandleBitmap->draw(context,
                              CRect(minX, size.top, minX + m, size.top + minHandleBitmap->getHeight()));
    if (maxHandleBitmap && maxRef)
        maxHandleBitmap->draw(context,
                              CRect(maxX, size.top, maxX + M, size.top + maxHandleBitmap->getHeight()));
}
