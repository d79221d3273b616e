/*
 * Turns mouse, wheel and menu input into edits of the attached QxTable, and polls that table on
 * each idle tick so the view redraws when the table changes. layout() splits the view into an
 * optional header strip, the graph area and an optional loop bar. recttotablex and recttotabley
 * map points in the graph area to fractional step positions and 0..1 relative values under the
 * current zoom and scroll. onMouseDown picks one drag mode and stores anchor state; onMouseMoved
 * applies that mode until onMouseUp or onMouseCancelled clears the press flags. Edits end with
 * setDirty and, for tables drawn through a graph buffer, a rebuild of that buffer.
 */
#include "QxTableView.h"

#include "QxFrame.h"
#include "QxMSGBOX.h"
#include "QxSyncList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Bit masks tested against the `buttons` argument of the mouse and wheel handlers.
constexpr long kButtonRight = 8, kShift = 16, kCommand = 32, kOption = 64, kControl = 128;
// Set while any of the three button bits is held; a move or release without them ends a drag.
constexpr long kAnyButton = 2 | 4 | 8;
} // namespace

float clip01(float value) {
    return value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
}

// The buffer starts at the full rect. setViewSize then computes the mouseable area and runs
// layout(), which shrinks the buffer to the graph rect.
QxTableView::QxTableView(const CRect& r, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                         bool layoutFlag)
    : QxControl(r, listener, tag, frame), bufferDraw(r), layoutFlag(layoutFlag) {
    setDirty(true);
    // setViewSize takes a non-const reference, so the member rect is copied first.
    CRect own(size);
    setViewSize(own, true);
}

// Only the owned sub-controls are deleted; the table, menu and bitmaps are not.
QxTableView::~QxTableView() {
    for (QxControl*& c : subControls) {
        delete c;
        c = nullptr;
    }
}

void QxTableView::setSubControl(int slot, QxControl* control) {
    // An out-of-range slot leaves the passed control with the caller. Passing nullptr clears a
    // slot and deletes its old control.
    if (slot < 0 || slot > 3) return;
    delete subControls[slot];
    subControls[slot] = control;
}

void QxTableView::setTable(QxTable* t) {
    table = t;
    // Runs before the watch list is sized, because header and loop bar placement depend on the new
    // table's flags.
    layout();
    watchValues.clear();
    // The watch list starts at zeros with one entry per step, so the first idle poll marks the
    // view dirty if any value is nonzero. Without kWatchValues the list stays empty.
    if (table && table->hasFlag(QxTable::kWatchValues)) watchValues.assign(table->getSize(), 0.f);
    setDirty(true);
}

void QxTableView::setColors(CColor background, CColor fill, CColor line) {
    // QxBufferDraw takes the line colour first, so the arguments are passed in a different order.
    bufferDraw.setColors(line, background, fill);
}

void QxTableView::setViewSize(CRect& rect, bool invalid) {
    CView::setViewSize(rect, invalid);
    // Grows the rect by mouseMargins in left, top, right, bottom order. Margins {2,0,2,0} on a
    // rect from x 10 to 110 give 8 to 112.
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
    layout();
}

void QxTableView::layout() {
    // Without a table the whole view is graph. Header and loop-bar rects keep older values but are
    // only used when their flags are set.
    graphRect = size;
    if (table) {
        if (table->hasFlag(QxTable::kHeader)) {
            headerRect = CRect(size.left, size.top, size.right, size.top + 8);
            graphRect.top = size.top + 8;
            if (headerButton)
                headerButtonRect =
                    CRect(graphRect.right + 2, headerRect.top, graphRect.right + 12, headerRect.bottom);
        }
        if (table->hasFlag(QxTable::kLoopBar)) {
            // The loop bar takes loopBarHeight pixels off the bottom of the graph, below the
            // header cut.
            loopBarRect = CRect(graphRect.left, graphRect.bottom - table->loopBarHeight, graphRect.right,
                                graphRect.bottom);
            graphRect.bottom = loopBarRect.top;
        }
    }
    bufferDraw.setSize(graphRect);
}

bool QxTableView::aquirelock() {
    if (!table) return false;
    // The flag is set before isBusy is checked. On a busy table it is cleared again, so callers
    // only call releaselock after a true return.
    table->setFlag(QxTable::kViewLock, true);
    if (table->isBusy()) {
        table->setFlag(QxTable::kViewLock, false);
        return false;
    }
    return true;
}

void QxTableView::releaselock() {
    if (table) table->setFlag(QxTable::kViewLock, false);
}

float QxTableView::recttotablex(float x) const {
    if (!table) return 0.f;
    const float n = static_cast<float>(table->getSize());
    // Points left of the graph give step 0 and points right of it give n-1. Callers truncate the
    // fractional result to a step index.
    if (x < graphRect.left) return 0.f;
    if (x > graphRect.right) return n - 1.f;
    const float w = static_cast<float>(graphRect.getWidth());
    if (w <= 0.f) return 0.f;
    if (table->hasFlag(QxTable::kBarSeparators) && !table->hasFlag(QxTable::kInterpolate))
        return n * (x - static_cast<float>(graphRect.left)) / w;
    // Otherwise v is the number of visible steps and o is the first visible step. With n=16,
    // zoomX=0.5 and scrollX=0.5, v=8 and o=4, so x=80 on a 160 px graph gives 80*8/160+4 = 8.
    const float v = std::trunc((1.f - zoomX) * n);
    const float o = (n - v) * scrollX;
    return (x - static_cast<float>(graphRect.left)) * v / w + o;
}

float QxTableView::recttotabley(float y) const {
    if (!table) return 0.f;
    if (y > graphRect.bottom) return 0.f;
    if (y < graphRect.top) return 1.f;
    const float h = static_cast<float>(graphRect.getHeight());
    // z is the zoomed height of the full value range. With zoomY=0 this is (bottom-y)/h. With
    // h=100, zoomY=0.2 (z=200) and a point 25 px above the bottom, scrollY=1 gives 0.125 and
    // scrollY=0 gives 0.625. heightOf in the draw code is the inverse.
    const float z = (1.f + 5.f * zoomY) * h;
    if (z <= 0.f) return 0.f;
    return ((static_cast<float>(graphRect.bottom) - y) + (z - h) * (1.f - scrollY)) / z;
}

void QxTableView::rebuildIfBuffer() {
    if (table && table->hasFlag(QxTable::kGraphBuffer)) updateGraphBuffer();
}

// --- mouse ---

CMouseEventResult QxTableView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Only the view rect counts here, not the mouse margins.
    if (!size.pointInside(where) || !isVisible() || !table || !table->hasFlag(QxTable::kEditable))
        return VSTGUI::kMouseEventNotHandled;
    // lastPoint holds the raw pointer; dragPoint, set below, is moved only by the deltas between
    // events.
    lastPoint = where;
    if (headerButton && headerButtonRect.pointInside(where)) {
        if (listener) listener->valueChanged(this);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const long n = static_cast<long>(table->getSize());
    // A right button or Control opens the menu instead of editing. The step under the pointer goes
    // in as the ID offset.
    if ((buttons & (kButtonRight | kControl)) && menu) {
        menu->setVisible(true);
        menu->setAdditionalID(getTag());
        menu->setAdditionalIDOffset(static_cast<long>(recttotablex(static_cast<float>(where.x))));
        // The popup area is one bar wide, using the grid-mode bar width of drawBars: a 162 px view
        // with 16 steps gives (162-32+2)/16 = 8.25.
        const double w = n > 0 ? (size.getWidth() - 2.0 * n + 2.0) / n : 0.0;
        CRect area(where.x, size.top, where.x + w, size.bottom);
        CPoint at(where);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, false);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    QxBeginEditChunkClass(table);
    dragPoint = where;
    loopBarPress = false;

    const float px = recttotablex(static_cast<float>(where.x));
    if (table->hasFlag(QxTable::kLoopBar) && loopBarRect.pointInside(where)) {
        loopBarPress = true;
        pressed = true;
        const float s = px;
        // A press outside the loop leaves all three grab flags false, so later moves in
        // dragLoopBar change nothing.
        if (s < table->loopStart || s > table->loopEnd) return VSTGUI::kMouseEventHandled;
        const float len = table->loopEnd - table->loopStart;
        // The first fifth of the loop grabs its start, the last fifth grabs its end, and the
        // middle moves the whole loop. With loop 4..12, a press at 5 gives f=0.125, which grabs
        // the start. A zero-length loop counts as a middle grab.
        const float f = len > 0.f ? (s - table->loopStart) / len : 0.5f;
        dragLoopStart = f < 0.2f;
        dragLoopEnd = f > 0.8f;
        dragLoop = !dragLoopStart && !dragLoopEnd;
        loopGrabStep = static_cast<int32_t>(s);
        return VSTGUI::kMouseEventHandled;
    }
    if (table->hasFlag(QxTable::kToggleSteps)) {
        // Any nonzero step becomes 0 and a zero step becomes 1. Toggling takes no drag events.
        const float t = std::trunc(px);
        table->setValueRelative(t, table->getValueRelative(static_cast<unsigned long>(t)) == 0.f ? 1.f : 0.f);
        setDirty(true);
        rebuildIfBuffer();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Sub-controls are tried in slot order. The first hit takes the press, and this view's drag
    // state stays untouched.
    for (QxControl* c : subControls)
        if (c && c->hitTest(where, buttons)) return c->onMouseDown(where, buttons, mouseIndex);

    anchorStep = static_cast<int64_t>(px);
    anchorValue = recttotabley(static_cast<float>(where.y));
    // Option snapshots every relative value so each move offsets the originals instead of
    // compounding. The snapshot table is created on first use and resized on every press.
    relativeDrag = (buttons & kOption) != 0;
    if (relativeDrag) {
        fineValue = 0.f;
        if (!snapshotTable) snapshotTable = std::make_unique<QxTable>(table->sysInfo, table->getSize());
        snapshotTable->setSize(table->getSize(), kQxTableCopyFresh);
        float* snap = snapshotTable->getValues();
        for (unsigned long i = 0; snap && i < table->getSize() && i < snapshotTable->getSize(); ++i)
            snap[i] = table->getValueRelative(i);
    } else {
        // A plain press writes the pointer's value into the step under it at once.
        table->setValueRelative(static_cast<unsigned long>(anchorStep), anchorValue);
    }
    showInfo();
    pressed = true;
    fineDrag = (buttons & kShift) != 0;
    lineDrag = (buttons & kCommand) != 0;
    // Fine drag starts from the step's current value, and vertical movement then nudges it.
    if (fineDrag) fineValue = table->getValueRelative(px);
    if (editIndicator) *editIndicator = 1.f;
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

void QxTableView::endLoopDrag() {
    dragLoopStart = dragLoop = dragLoopEnd = false;
    loopGrabStep = 0;
}

void QxTableView::dragLoopBar(const long& buttons) {
    // Releasing the buttons during a loop drag drops the grab.
    if (!(buttons & kAnyButton)) {
        endLoopDrag();
        return;
    }
    if (!dragLoopStart && !dragLoopEnd && !dragLoop) return;
    const long n = static_cast<long>(table->getSize());
    long s = static_cast<long>(table->loopStart), e = static_cast<long>(table->loopEnd);
    // The accumulated dragPoint, not the raw pointer, picks the step.
    const long at = static_cast<long>(recttotablex(static_cast<float>(dragPoint.x)));
    if (dragLoopStart)
        s = at;
    else if (dragLoopEnd)
        e = at;
    else {
        // Clamped so that the loop stops at the table's ends instead of losing one of them.
        const long shift = std::clamp(at - static_cast<long>(loopGrabStep), -s, n - e);
        // With n=16, loop 4..12, grab step 6 and pointer at 12, the shift of 6 is clamped to 4, so
        // the loop becomes 8..16.
        s += shift;
        e += shift;
        loopGrabStep = static_cast<int32_t>(at);
    }
    const long minLength = std::max<long>(table->minLoopLength, 0);
    // Keeps at least minLoopLength steps, pushing the end out or, near the table's end, pulling
    // the start back. With n=16 and min 4, loop 14..15 becomes 12..16 and loop 3..4 becomes 3..7.
    // A start dragged past the end also resolves to start+min.
    if (e - s < minLength) {
        if (s + minLength > n) {
            e = n;
            s = std::max<long>(n - minLength, 0);
        } else {
            e = s + minLength;
        }
    }
    // An end outside 0..n is not written and keeps its old value.
    if (s >= 0 && s <= n) table->setLoopS(static_cast<float>(s));
    if (e >= 0 && e <= n) table->setLoopE(static_cast<float>(e));
    setValue(0.f);
    if (listener) listener->valueChanged(this);
}

CMouseEventResult QxTableView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!pressed || !table) return VSTGUI::kMouseEventNotHandled;
    const CPoint previous = dragPoint;
    // dragPoint accumulates the pointer deltas. previous is its value before this event, and the
    // freehand span starts from it.
    const double dy = where.y - lastPoint.y;
    dragPoint.x += where.x - lastPoint.x;
    dragPoint.y += dy;
    lastPoint = where;
    const unsigned long n = table->getSize();

    if (relativeDrag) {
        // Each pixel upward adds 0.002, so 50 px up adds 0.1 to every snapshot value, clipped per
        // step.
        fineValue += -0.002f * static_cast<float>(dy);
        const float* snap = snapshotTable ? snapshotTable->getValues() : nullptr;
        for (unsigned long i = 0; snap && i < n && i < snapshotTable->getSize(); ++i)
            table->setValueRelative(i, clip01(snap[i] + fineValue));
    } else if (fineDrag) {
        // Uses the same 0.002 per pixel as relative drag, written only to the anchor step.
        fineValue += -0.002f * static_cast<float>(dy);
        table->setValueRelative(static_cast<unsigned long>(anchorStep), fineValue);
    } else if (loopBarPress) {
        dragLoopBar(buttons);
        return VSTGUI::kMouseEventHandled;
    } else {
        // While the table is busy the move changes no values but is still reported as handled.
        if (!aquirelock()) return VSTGUI::kMouseEventHandled;
        // A move with no button held applies this last write and ends the press.
        if (!(buttons & kAnyButton)) {
            endLoopDrag();
            pressed = false;
        }
        const float vc = recttotabley(static_cast<float>(dragPoint.y));
        const long c = static_cast<long>(recttotablex(static_cast<float>(dragPoint.x)));
        // Freehand drag fills every step between the previous and current pointer steps, so fast
        // moves leave no gaps. Moving from step 3 to step 7 sets steps 3..7 to vc.
        if (!lineDrag) {
            long from = static_cast<long>(recttotablex(static_cast<float>(previous.x)));
            long to = c;
            if (from > to) std::swap(from, to);
            for (long i = from; i <= to; ++i) table->setValueRelative(static_cast<float>(i), vc);
        } else if (c == anchorStep) {
            // With Command held and the pointer back on the anchor step, the anchor's value
            // follows the pointer.
            anchorValue = vc;
            table->setValueRelative(static_cast<unsigned long>(anchorStep), anchorValue);
        } else {
            // Draws a straight line from the anchor. With anchor 2 at 0.2 and the pointer at step
            // 6 with 0.6, steps 3..6 get 0.3, 0.4, 0.5 and 0.6; the anchor step is not rewritten.
            const long span = std::labs(c - static_cast<long>(anchorStep));
            const long d = c > anchorStep ? 1 : -1;
            for (long k = 1; k <= span; ++k)
                table->setValueRelative(static_cast<unsigned long>(anchorStep + k * d),
                                        anchorValue + static_cast<float>(k) * (vc - anchorValue) / span);
        }
        setDirty(true);
        rebuildIfBuffer();
        releaselock();
        return VSTGUI::kMouseEventHandled;
    }
    setDirty(true);
    rebuildIfBuffer();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxTableView::onMouseUp(CPoint&, const long& buttons, unsigned) {
    const bool wasLoopBar = loopBarPress;
    pressed = false;
    relativeDrag = false;
    // The info display is set to hide after the frame's delay, counted on the frame clock.
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    // A loop-bar release returns before editIndicator is cleared and before any redraw.
    if (wasLoopBar && !(buttons & kAnyButton)) {
        endLoopDrag();
        loopBarPress = false;
        return VSTGUI::kMouseEventHandled;
    }
    if (!(buttons & kAnyButton)) endLoopDrag();
    loopBarPress = false;
    if (editIndicator) *editIndicator = 0.f;
    setDirty(true);
    rebuildIfBuffer();
    return VSTGUI::kMouseEventHandled;
}

// Only these two flags are cleared here. The others are reset by the next press.
void QxTableView::onMouseCancelled(unsigned) {
    pressed = false;
    relativeDrag = false;
}

CMouseEventResult QxTableView::onMouseEntered(CPoint&, const long&) {
    if (frame) showInfoTime = frame->clock + frame->infoShowDelay;
    // -1 means no hide is scheduled.
    hideInfoTime = -1;
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxTableView::onMouseExited(CPoint&, const long&) {
    showInfoTime = -1;
    // During a press the info stays up; onMouseUp schedules its hide instead.
    if (!pressed && frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    return VSTGUI::kMouseEventHandled;
}

bool QxTableView::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!size.pointInside(where) || !isVisible() || !table || !table->hasFlag(QxTable::kEditable))
        return false;
    const unsigned long t = static_cast<unsigned long>(recttotablex(static_cast<float>(where.x)));
    if (table->hasFlag(QxTable::kIntegerMode)) {
        const float v = table->getValue(t);
        // Integer tables move by whole units: 3.5 goes up to 4 or down to 2. The result is clamped
        // between minValue and maxValue in either order.
        float next = distance > 0.f ? std::trunc(v + 1.f) : std::trunc(v - 1.f);
        const float lo = std::min(table->minValue, table->maxValue),
                    hi = std::max(table->minValue, table->maxValue);
        next = std::clamp(next, lo, hi);
        table->setValue(t, next);
    } else {
        // Relative tables move 0.0175 per wheel unit, or a quarter of that with Shift. This code
        // does not clamp the sum.
        const float step = (buttons & kShift) ? 0.004375f : 0.0175f;
        table->setValueRelative(t, table->getValueRelative(t) + step * distance);
    }
    setDirty(true);
    rebuildIfBuffer();
    return true;
}

void QxTableView::valueChanged(VSTGUI::CControl* control) {
    // Acts only when the menu control reports exactly 1. The tags are the kCmd constants.
    if (!control || control->getValue() != 1.0f || !table) return;
    switch (control->getTag()) {
    case kCmdCopy:
        table->copy();
        break;
    case kCmdPaste:
        table->paste();
        break;
    case kCmdRandomize:
        table->randomize();
        break;
    case kCmdDefaultize:
        table->defaultize();
        break;
    default:
        // An unknown tag only shows a message box, but the view is still redrawn.
        QxMSGBOX("unknown value innQxTableView valuechanged : val:");
        break;
    }
    setDirty(true);
    rebuildIfBuffer();
}

// --- idle ---

void QxTableView::update(CDrawContext* context) {
    // Without a table the idle tick only runs the base update.
    if (!isVisible() || !table) {
        QxControl::update(context);
        return;
    }
    // The table signals a re-layout by flipping kRelayout. Each time the table flag equals the
    // local copy, the local copy is flipped and layout runs once. Starting with both false, the
    // first tick relays out and sets layoutFlag true; nothing more happens until the table sets
    // kRelayout.
    if (layoutFlag == table->hasFlag(QxTable::kRelayout)) {
        layoutFlag = !layoutFlag;
        layout();
        setDirty(true);
    }
    for (QxControl* c : subControls)
        if (c) c->update(context);
    // Follow-read tables redraw whenever the read position moves.
    if (table->hasFlag(QxTable::kFollowRead) && table->readPos != lastReadPos) {
        lastReadPos = table->readPos;
        rebuildIfBuffer();
        setDirty(true);
    }
    // renderedGlide is recorded by updateGraphBuffer, so a changed glide amount triggers a
    // rebuild.
    if (glideAmount && *glideAmount != renderedGlide) {
        rebuildIfBuffer();
        setDirty(true);
    }
    // A change in the table's getYChange value forces a redraw.
    const int64_t row = table->getYChange();
    if (row != lastRowIndex) {
        lastRowIndex = row;
        setDirty(true);
    }
    QxControl::update(context);
    if (table->hasFlag(QxTable::kWatchValues)) {
        bool changed = false;
        // Only the first watchValues.size() values are compared; that size was fixed in setTable.
        const size_t count = std::min<size_t>(watchValues.size(), table->getSize());
        for (size_t i = 0; i < count; ++i) {
            const float v = table->getValue(static_cast<unsigned long>(i));
            if (v != watchValues[i]) {
                watchValues[i] = v;
                changed = true;
            }
        }
        if (changed) setDirty(true);
    }
}
