/*
 * Draws line editors and turns mouse and wheel input into edits of the current line. The shared
 * base maps a point to a step cell and draws each value as a frame of a vertically stacked bitmap
 * strip. The button line view toggles, cycles and paints values by dragging; the list line view
 * resets, steps, drags values or opens a grid popup whose cell index becomes the value. Edits from
 * a press call QxBeginEditChunkClass before values change, and both views' update methods poll the
 * line's play position and current line to decide when to redraw.
 */
#include "QxLineView.h"

#include "QxFrame.h"

#include <algorithm>
#include <cmath>

using VSTGUI::CBitmap;
using VSTGUI::CControl;
using VSTGUI::CControlListener;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
using VSTGUI::kMouseEventHandled;
using VSTGUI::kMouseEventNotHandled;
using Rect = VSTGUI::CRect;

namespace {

// Bit masks for the buttons argument; a right button or the Control key both count as a right
// click.
constexpr long kLeftButton = 2, kRightButton = 8, kShiftKey = 16, kCommandKey = 32, kControlKey = 128;

bool isLeft(long buttons) {
    return (buttons & kLeftButton) != 0;
}
bool isRightOrControl(long buttons) {
    return (buttons & (kRightButton | kControlKey)) != 0;
}

} // namespace

// --- shared ---

long QxLineViewBase::cellWidth() const {
    const uint64_t n = steps();
    if (n == 0) return 0;
    const Rect& area = getMouseableArea();
    // Integer division: a 100-pixel area over 16 steps gives 6-pixel cells, and the last 4 pixels
    // belong to no step.
    return static_cast<long>(static_cast<long>(area.right - area.left) / static_cast<long>(n));
}

bool QxLineViewBase::insideMouseArea(const CPoint& where) const {
    const Rect& area = getMouseableArea();
    return where.x >= area.left && where.x <= area.right && where.y >= area.top && where.y <= area.bottom;
}

long QxLineViewBase::stepAt(const CPoint& where) const {
    const long w = cellWidth();
    if (w <= 0 || !insideMouseArea(where)) return -1;
    const double dx = where.x - getMouseableArea().left;
    // A cell's right edge counts as inside it: with w 6, dx 6 gives step 0 and dx 6.5 gives step
    // 1; dx 100 gives 16, rejected below when there are 16 steps.
    const long step = dx <= 0 ? 0 : static_cast<long>(std::ceil(dx / w)) - 1;
    return step >= 0 && static_cast<uint64_t>(step) < steps() ? step : -1;
}

void QxLineViewBase::drawCells(CDrawContext* context, const QxLineBase& line, int frameOffset,
                               bool skipZero) {
    const float* values = line.current();
    if (!values || !stepBitmap) return;
    const long bw = static_cast<long>(stepBitmap->getWidth());
    const double h = size.height();
    for (uint64_t i = 0; i < line.numSteps; ++i) {
        const float v = values[i];
        if (skipZero && v == 0.0f) continue;
        // The frame index is the value minus frameOffset; a negative index draws nothing, so with
        // offset 1 a zero value leaves the background.
        const long k = static_cast<long>(v) - frameOffset;
        if (k < 0) continue;
        // The step at playPosition takes its frame from the position bitmap when there is one.
        CBitmap* from = positionBitmap && i == line.playPosition ? positionBitmap : stepBitmap;
        // Cells are laid out at the bitmap's width from size.left, not at cellWidth.
        const Rect cell(size.left + static_cast<double>(i * bw), size.top,
                        size.left + static_cast<double>((i + 1) * bw), size.bottom);
        // Frame k starts k view heights down the strip.
        from->draw(context, cell, CPoint(0, k * h));
    }
}

CMouseEventResult QxLineViewBase::openExtraMenu(const CPoint& where, long step) {
    // The tag and step go to the menu so its choice can be tied back to this view and step; its
    // area runs from the click to the view's right edge.
    menu->setVisible(true);
    menu->setAdditionalID(getTag());
    menu->setAdditionalIDOffset(step);
    CPoint at(where);
    Rect area(where.x, size.top, size.right, size.bottom);
    menu->showModal(kQxModalCloseOutside, &at, getTag(), &area);
    // No press state is set, so no moved or up events are wanted.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- button line ---

QxBtnLineView::QxBtnLineView(Rect r, CControlListener* listener, int tag, QxFrame* frame)
    : QxLineViewBase(r, listener, tag, frame) {}

void QxBtnLineView::notify() {
    if (notifyListener && listener) listener->valueChanged(this);
}

void QxBtnLineView::update(CDrawContext* context) {
    // Redraws only when the play position or current line changed since the last update.
    if (line && (line->playPosition != lastPlayPosition || line->currentLine != lastCurrentLine)) {
        lastPlayPosition = line->playPosition;
        lastCurrentLine = line->currentLine;
        setDirty(true);
    }
    QxControl::update(context);
}

void QxBtnLineView::draw(CDrawContext* context) {
    // With zeroHasFrame a zero value draws frame 0; otherwise values start at frame 0 from 1 and
    // zero draws nothing.
    if (isVisible() && line && stepBitmap) drawCells(context, *line, zeroHasFrame ? 0 : 1, false);
    setDirty(false);
}

void QxBtnLineView::exclusiveToggle(long step) {
    float* v = line->current();
    // All steps are cleared, then the clicked one flips: old 0 gives 1, old 1 gives 0, leaving
    // every step off.
    const float old = std::trunc(v[step]);
    std::fill(v, v + line->numSteps, 0.0f);
    v[step] = 1.0f - old;
}

CMouseEventResult QxBtnLineView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!insideMouseArea(where) || !isVisible() || !line || !line->current()) return kMouseEventNotHandled;
    dragged = false;
    const long step = stepAt(where);
    // Clicks inside the area but past the last cell are taken without an edit.
    if (step < 0) return kMouseEventHandled;
    showInfo();
    float* v = line->current();
    // Mode 1 acts on the press alone and wants no drag.
    if (mode == 1) {
        QxBeginEditChunkClass(line);
        exclusiveToggle(step);
        notify();
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The snapshot comes before the menu check, so a Shift right click snapshots as well.
    if (isRightOrControl(buttons)) {
        QxBeginEditChunkClass(line);
        if ((buttons & kShiftKey) && menu) return openExtraMenu(where, step);
        v[step] = 0.0f;
        dragValue = 0.0f;
        // Marked as dragged so the release does not step the cleared value.
        dragged = true;
    } else if (line->maxValue == 1.0f) {
        QxBeginEditChunkClass(line);
        toggled = true;
        v[step] = v[step] < 1.0f ? v[step] + 1.0f : 0.0f;
        dragValue = v[step];
    } else {
        QxBeginEditChunkClass(line);
        dragValue = v[step];
        pressedStep = static_cast<uint64_t>(step);
        pressed = true;
        return kMouseEventHandled;
    }
    notify();
    setDirty(true);
    pressedStep = static_cast<uint64_t>(step);
    pressed = true;
    return kMouseEventHandled;
}

CMouseEventResult QxBtnLineView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!pressed || !line || !line->current()) return kMouseEventNotHandled;
    const long j = stepAt(where);
    // Moves within the pressed cell are ignored.
    if (j < 0 || static_cast<uint64_t>(j) == pressedStep) return kMouseEventHandled;
    float* v = line->current();
    // A right drag clears only the step under the pointer.
    if (buttons & kRightButton) {
        v[j] = 0.0f;
    } else {
        const long from = static_cast<long>(pressedStep);
        // Fills from the pointer back toward the pressed step, which is left out: pressed 2 and
        // pointer 5 set steps 5, 4 and 3.
        for (long i = j; i != from; i += j < from ? 1 : -1) v[i] = dragValue;
    }
    notify();
    dragged = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxBtnLineView::onMouseUp(CPoint& where, const long&, unsigned) {
    if (!pressed) return kMouseEventNotHandled;
    const long step = line && line->current() ? stepAt(where) : -1;
    if (step >= 0 && !dragged && !toggled) {
        float* v = line->current();
        // A click with no drag steps up and wraps after maxValue: with maxValue 3 the values run
        // 0, 1, 2, 3, 0.
        v[step] = v[step] < line->maxValue ? v[step] + 1.0f : 0.0f;
        notify();
    }
    pressed = false;
    toggled = false;
    setDirty(true);
    return kMouseEventHandled;
}

void QxBtnLineView::onMouseCancelled(unsigned) {
    // Values changed during the drag stay as they are.
    pressed = false;
    setDirty(true);
}

bool QxBtnLineView::onWheel(const CPoint& where, const float& distance, const long&) {
    if (!insideMouseArea(where) || !isVisible() || !line || !line->current()) return false;
    const long step = stepAt(where);
    if (step < 0) return true;
    // Mode 1 toggles whatever the wheel direction; otherwise the subclass steps the value.
    if (mode == 1)
        exclusiveToggle(step);
    else if (distance > 0)
        line->incValue(static_cast<unsigned long>(step));
    else
        line->deIncValue(static_cast<unsigned long>(step));
    notify();
    setDirty(true);
    return true;
}

// --- popup grid ---

QxListLineViewMenu::QxListLineViewMenu(Rect r, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(r, listener, tag, frame) {}

Rect& QxListLineViewMenu::getRect(Rect& r, long index) const {
    // Zero columns count as one, so the division below never divides by zero.
    const uint64_t cols = columns ? columns : 1;
    const long c = static_cast<long>(static_cast<uint64_t>(index) % cols);
    const long row = static_cast<long>(static_cast<uint64_t>(index) / cols);
    // Cells run row by row: with 4 columns, index 6 is column 2 of row 1; rectangles are relative
    // to the popup's own top left.
    const int32_t x0 = static_cast<int32_t>(c * cellWidth + originX);
    const int32_t y0 = static_cast<int32_t>(row * cellHeight + originY);
    const int32_t x1 = static_cast<int32_t>(x0 + cellWidth), y1 = static_cast<int32_t>(y0 + cellHeight);
    // min and max keep the rectangle ordered when a cell size is negative.
    r = Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    return r;
}

// Edges are inside, so a point on a shared edge picks the lower index.
long QxListLineViewMenu::choiceAt(double x, double y) const {
    const uint64_t count = columns * rows;
    for (uint64_t k = 0; k < count; ++k) {
        Rect r;
        getRect(r, static_cast<long>(k));
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return static_cast<long>(k);
    }
    return -1;
}

void QxListLineViewMenu::drawCell(CDrawContext* context, CBitmap* from, long index) {
    Rect cell;
    getRect(cell, index);
    Rect dest(cell);
    dest.offset(size.left, size.top);
    // The cell's rectangle also serves as the source offset, so highlight bitmaps must be drawn in
    // the grid's layout.
    from->draw(context, dest, CPoint(cell.left, cell.top));
}

void QxListLineViewMenu::draw(CDrawContext* context) {
    if (!isVisible() || !bitmap) return;
    bitmap->draw(context, size);
    const float* v = line ? line->current() : nullptr;
    if (selectedBitmap && v && step < line->numSteps) {
        // Highlights the line's present value at cell value minus valueOffset; a negative cell is
        // not drawn.
        const long k = static_cast<long>(v[step]) - valueOffset;
        if (k >= 0) drawCell(context, selectedBitmap, k);
    }
    // Drawn after the selection, so the hover frame lies on top.
    if (hoverBitmap && hoverEntry >= 0) drawCell(context, hoverBitmap, hoverEntry);
    setDirty(false);
}

void QxListLineViewMenu::update(CDrawContext* context) {
    CPoint where;
    if (frame && frame->getCurrentMouseLocation(where)) {
        const long k = choiceAt(where.x - size.left, where.y - size.top);
        // A pointer outside every cell keeps the last hovered cell.
        if (k >= 0 && k != hoverEntry) {
            hoverEntry = static_cast<int32_t>(k);
            setDirty(true);
        }
    }
    QxControl::update(context);
}

CMouseEventResult QxListLineViewMenu::onMouseDown(CPoint& where, const long&, unsigned) {
    const Rect& area = getMouseableArea();
    const bool inside =
        where.x >= area.left && where.x <= area.right && where.y >= area.top && where.y <= area.bottom;
    if (inside) {
        const uint64_t count = columns * rows;
        for (uint64_t k = 0; k < count; ++k) {
            Rect r;
            getRect(r, static_cast<long>(k));
            const double x = where.x - area.left, y = where.y - area.top;
            if (!(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)) continue;
            // the popup snapshots under its owner's undo setting
            if (owner)
                owner->QxBeginEditChunkClass(line);
            else
                QxBeginEditChunkClass(line);
            // The value set is the cell index; the owner turns it into a line value in its
            // valueChanged.
            setValue(static_cast<float>(k));
            if (owner) owner->valueChanged(this);
        }
    }
    // Any press, inside a cell or not, closes the popup.
    looseFocus();
    return kMouseEventHandled;
}

CMouseEventResult QxListLineViewMenu::onMouseUp(CPoint& where, const long&, unsigned) {
    const Rect& area = getMouseableArea();
    // A release outside the area leaves the popup open.
    if (!(where.x >= area.left && where.x <= area.right && where.y >= area.top && where.y <= area.bottom))
        return kMouseEventHandled;
    const uint64_t count = columns * rows;
    for (uint64_t k = 0; k < count; ++k) {
        Rect r;
        getRect(r, static_cast<long>(k));
        const double x = where.x - size.left, y = where.y - size.top;
        if (!(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)) continue;
        setValue(static_cast<float>(k));
        if (owner) owner->valueChanged(this);
    }
    looseFocus();
    return kMouseEventHandled;
}

// Hands control back to the owner: marks the popup as closed, restarts its info hide delay and
// asks it for a whole-frame redraw on its next update.
void QxListLineViewMenu::looseFocus() {
    setDirty(true);
    if (owner) {
        owner->popupShown = false;
        if (frame) owner->hideInfoTime = frame->clock + frame->infoHideDelay;
        owner->frameRedrawRequest = true;
    }
    // Taken out of the frame without being released, so the owner can show it again.
    if (frame && frame->isChild(this)) frame->removeView(this, false);
    QxControl::looseFocus();
}

// --- list line ---

QxListLineView::QxListLineView(Rect r, CControlListener* listener, int tag, QxFrame* frame, bool noPopup)
    : QxLineViewBase(r, listener, tag, frame) {
    // Without a popup, onMouseDown turns down every press.
    if (!noPopup) popup = new QxListLineViewMenu(r, nullptr, 0, frame);
}

QxListLineView::~QxListLineView() {
    if (!popup) return;
    // A popup that is not shown is still held here and released with forget.
    if (popupShown)
        popup->owner = nullptr; // a shown popup belongs to the frame and must not call back here
    else
        popup->forget();
}

void QxListLineView::setStep(long step, float value) {
    // A negative step, from a pointer off the cells, writes nothing.
    if (step >= 0) line->current()[step] = value;
}

void QxListLineView::valueChanged(CControl* control) {
    if (!line || !line->current() || !popup || control != popup) return;
    float value = popup->getValue();
    // With zeroIsEmpty the grid starts at value 1: cell 2 becomes value 3, and 0 stays for empty.
    if (zeroIsEmpty) value += 1.0f;
    // A step outside the current line is not written.
    if (popup->step < line->numSteps) line->current()[popup->step] = value;
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    setDirty(true);
}

void QxListLineView::update(CDrawContext* context) {
    // The popup's looseFocus only sets this flag; the frame redraw happens here.
    if (frameRedrawRequest) {
        if (frame) frame->setDirty(true);
        frameRedrawRequest = false;
    }
    if (line) {
        bool changed = false;
        // The play position is watched only when there is a bitmap to mark it.
        if (positionBitmap && line->playPosition != lastPlayPosition) {
            lastPlayPosition = line->playPosition;
            changed = true;
        }
        if (line->currentLine != lastCurrentLine) {
            lastCurrentLine = line->currentLine;
            changed = true;
        }
        if (changed) setDirty(true);
    }
    QxControl::update(context);
}

void QxListLineView::draw(CDrawContext* context) {
    // With zeroIsEmpty, value 1 draws frame 0 and zero draws nothing.
    if (isVisible() && line && stepBitmap) drawCells(context, *line, zeroIsEmpty ? 1 : 0, zeroIsEmpty);
    setDirty(false);
}

void QxListLineView::openPopup(long step, const CPoint& where, bool fromRelease) {
    const long W = static_cast<long>(popup->bitmap->getWidth());
    const long H = static_cast<long>(popup->bitmap->getHeight());
    const Rect& area = getMouseableArea();
    const long w = cellWidth();
    double left;
    // A nonzero horizontal offset places the popup relative to the click; otherwise it is centred
    // on the click and kept inside the area: width 80, area 0..200, click at 190 gives 150, moved
    // to 120.
    if (popupOffsetX != 0) {
        left = where.x + popupOffsetX;
    } else {
        left = where.x - W / 2;
        if (left + W > area.right)
            left = area.right - W;
        else if (left < area.left)
            left = area.left;
    }
    double top = where.y + popupOffsetY, bottom = where.y + H + popupOffsetY;
    // Placement 1 overrides this and centres the popup on the step's cell.
    if (popupPlacement == 1) left = size.left + step * w + w / 2 - W / 2;
    // Only a popup opened on release is lifted to fit the frame: frame height 300 and bottom 340
    // move the top up 40.
    if (fromRelease && frame) {
        Rect frameSize;
        frame->getViewSize(frameSize);
        if (frameSize.height() < bottom) {
            top -= bottom - frameSize.height();
            bottom = frameSize.height();
        }
    }
    Rect r(left, top, left + W, bottom);
    popup->setViewSize(r, true);
    popup->setMouseableArea(r);
    popup->step = static_cast<uint64_t>(step);
    popup->hoverEntry = -1;
    popup->owner = this;
    popup->line = line;
    popup->showModal(kQxModalCloseOutside, nullptr, 0, nullptr);
    if (frame && !frame->isChild(popup)) frame->addView(popup);
    popup->setDirty(true);
    // popupShown tells the destructor the frame now holds the popup.
    popupShown = true;
    showInfo();
}

void QxListLineView::verticalDrag(const CPoint& where, float sensitivity) {
    // dragStart moves with each event, so sensitivity is per pixel moved; moving up raises the
    // value.
    const double dy = where.y - dragStart.y;
    dragStart = where;
    dragValue = std::clamp(static_cast<float>(dragValue - sensitivity * dy), 0.0f, 0.99f);
    // The 0..0.99 position is rounded onto 0..maxValue-1: maxValue 5 and 0.5 give trunc(2.5),
    // which is 2.
    line->current()[pressedStep] = std::trunc((line->maxValue - 1.0f) * dragValue + 0.5f);
}

CMouseEventResult QxListLineView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!insideMouseArea(where) || !isVisible() || !line || !line->current() || !popup || !popup->bitmap)
        return kMouseEventNotHandled;
    dragState = 0;
    const long step = stepAt(where);
    if (step < 0) {
        setDirty(true);
        return kMouseEventHandled;
    }
    float* v = line->current();
    // Shift and left press only remember the value; moving then copies it to the cells passed
    // over.
    if (isLeft(buttons) && (buttons & kShiftKey)) {
        dragValue = v[step];
        pressedStep = static_cast<uint64_t>(step);
        pressed = true;
        setDirty(true);
        return kMouseEventHandled;
    }
    // Command steps the value once: up with the left button, down otherwise.
    if (buttons & kCommandKey) {
        QxBeginEditChunkClass(line);
        if (isLeft(buttons))
            line->incValue(static_cast<unsigned long>(step));
        else
            line->deIncValue(static_cast<unsigned long>(step));
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (isRightOrControl(buttons)) {
        // The menu opens before any snapshot; otherwise the step returns to defaultValue and a
        // right drag paints that default.
        if ((buttons & kShiftKey) && menu) return openExtraMenu(where, step);
        QxBeginEditChunkClass(line);
        v[step] = line->defaultValue;
        pressedStep = static_cast<uint64_t>(step);
        pressed = true;
        verticalArmed = false;
        setDirty(true);
        return kMouseEventHandled;
    }
    if (isLeft(buttons) && dragMode != 0) {
        QxBeginEditChunkClass(line);
        // a one-choice line has no range to drag through
        dragValue = line->maxValue > 1.0f ? (v[step] - 0.5f) / (line->maxValue - 1.0f) : 0.0f;
        dragStart = where;
        pressedStep = static_cast<uint64_t>(step);
        pressed = true;
        verticalArmed = true;
        setDirty(true);
        return kMouseEventHandled;
    }
    // A plain left click with dragMode 0 opens the popup at once.
    openPopup(step, where, false);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult QxListLineView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!pressed || !line || !line->current()) return kMouseEventNotHandled;
    if (isLeft(buttons) && (buttons & kShiftKey)) {
        setStep(stepAt(where), dragValue);
    } else if (buttons & kRightButton) {
        setStep(stepAt(where), line->defaultValue);
    } else if (dragMode != 0 && isLeft(buttons)) {
        // dragMode 1 always drags vertically at 0.01 per pixel.
        if (dragMode == 1) {
            verticalDrag(where, 0.01f);
        } else {
            // dragMode 2 picks a direction once: past the vertical threshold it drags the value,
            // and leaving the pressed cell sideways paints the pressed value across cells; until
            // then nothing changes.
            if (dragState == 0) {
                const long w = cellWidth();
                const double cellLeft = getMouseableArea().left + static_cast<double>(pressedStep) * w;
                if (std::fabs(where.y - dragStart.y) > dragThreshold) {
                    dragState = 2;
                } else if (where.x < cellLeft || where.x > cellLeft + w) {
                    dragState = 1;
                    dragValue = line->current()[pressedStep];
                } else {
                    return kMouseEventHandled;
                }
            }
            if (dragState == 1)
                setStep(stepAt(where), dragValue);
            else
                verticalDrag(where, dragSensitivity);
        }
    } else {
        return kMouseEventHandled;
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxListLineView::onMouseUp(CPoint& where, const long&, unsigned) {
    // Cleared first, so any release ends the drag, even outside the view.
    pressed = false;
    if (!insideMouseArea(where) || !isVisible() || !line || !line->current()) return kMouseEventNotHandled;
    // A dragMode 2 press that never picked a direction opens the popup on release; verticalArmed
    // is only set by a left press in a drag mode.
    if (dragMode == 2 && dragState == 0) {
        const long step = stepAt(where);
        if (verticalArmed && step >= 0 && popup && popup->bitmap) openPopup(step, where, true);
        verticalArmed = false;
    }
    return kMouseEventHandled;
}

bool QxListLineView::onWheel(const CPoint& where, const float& distance, const long&) {
    if (!insideMouseArea(where) || !isVisible() || !line || !line->current()) return false;
    const long step = stepAt(where);
    if (step < 0) return true;
    // A zero distance counts as a step down.
    if (distance > 0)
        line->incValue(static_cast<unsigned long>(step));
    else
        line->deIncValue(static_cast<unsigned long>(step));
    setDirty(true);
    return true;
}
