/*
 * Shows the current line of a data matrix as a grid of bitmap frames and turns presses, drags and
 * wheel turns into edits of that matrix. Cells are whole-pixel rectangles from cellWidth and
 * cellHeight, and pixToX and pixToY map a point back to a clamped step and row. A press calls
 * apply with press true, each drag calls it with press false while mouseDown holds, and the
 * release clears mouseDown and tells the listener once. dragValue, startStep and startRow carry
 * the gesture's state from the press to the drags.
 */
#include "QxDataMatrixView.h"

#include <algorithm>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Bits of the buttons argument: right button, shift, command and double click.
constexpr long kButtonRight = 8, kShift = 16, kCommand = 32, kDouble = 1024;
}

QxDataMatrixView::QxDataMatrixView(const CRect& r, VSTGUI::CControlListener* listener, long tag,
                                   QxFrame* frame, bool)
    : QxControl(r, listener, tag, frame) {}

void QxDataMatrixView::init(QxDataMatrixBase* m, VSTGUI::CBitmap* bitmap) {
    matrix = m;
    stateBitmap = bitmap;
    // The copy is needed because setViewSize takes a non-const rect; the call also rebuilds
    // mouseableArea with the margins.
    CRect r(size);
    setViewSize(r, true);
}

void QxDataMatrixView::setViewSize(CRect& rect, bool invalid) {
    CView::setViewSize(rect, invalid);
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
}

long QxDataMatrixView::cellWidth() const {
    // Integer division: 165 px over 16 steps gives 10 px cells, and the 5 px left over are never
    // drawn. Zero without a matrix or with zero sizes, which the callers check before dividing.
    return usable() ? static_cast<long>(size.getWidth()) / static_cast<long>(matrix->numSteps) : 0;
}

long QxDataMatrixView::cellHeight() const {
    return usable() ? static_cast<long>(size.getHeight()) / static_cast<long>(matrix->numRows) : 0;
}

unsigned long QxDataMatrixView::pixToX(double x) const {
    const long w = cellWidth();
    if (w <= 0) return 0;
    // Points left of the grid give step 0 and points past it give the last step: 160 px, 16 steps,
    // x 165 px from the left gives 16, clamped to 15.
    const long s = std::max<long>(static_cast<long>(x - size.left), 0) / w;
    return static_cast<unsigned long>(std::min<long>(s, static_cast<long>(matrix->numSteps) - 1));
}

unsigned long QxDataMatrixView::pixToY(double y) const {
    const long h = cellHeight();
    if (h <= 0) return 0;
    const long r = std::max<long>(static_cast<long>(y - size.top), 0) / h;
    return static_cast<unsigned long>(std::min<long>(r, static_cast<long>(matrix->numRows) - 1));
}

void QxDataMatrixView::redraw() {
    setDirty(true);
}

void QxDataMatrixView::update(CDrawContext* context) {
    if (!isVisible()) return;
    // Switching lines changes every cell without an edit here, so the line last drawn is
    // remembered and a change forces a repaint.
    if (matrix && matrix->currentLine != lastLine) {
        lastLine = matrix->currentLine;
        redraw();
    }
    QxControl::update(context);
}

void QxDataMatrixView::draw(CDrawContext* context) {
    setDirty(false);
    if (!visible || !isVisible() || !stateBitmap || !usable()) return;
    const long w = cellWidth(), h = cellHeight();
    for (unsigned long s = 0; s < matrix->numSteps; ++s)
        for (unsigned long r = 0; r < matrix->numRows; ++r) {
            // With skipZeroState 1, state 0 gives frame -1 and the cell is not drawn, while state
            // 3 draws frame 2, found h pixels per frame down the bitmap.
            const long frame = static_cast<long>(matrix->getValueAnimationState(s, r)) - skipZeroState;
            if (frame < 0) continue;
            const CRect cell(size.left + s * w, size.top + r * h, size.left + (s + 1) * w,
                             size.top + (r + 1) * h);
            const CPoint offset(0, frame * h);
            switch (matrix->drawMode) {
            case 0:
                stateBitmap->draw(context, cell, offset);
                break;
            case 1:
                stateBitmap->drawTransparent(context, cell, offset);
                break;
            case 2:
                stateBitmap->drawAlphaBlend(context, cell, offset,
                                            static_cast<unsigned char>(matrix->getAlpha()));
                break;
            default:
                break;
            }
        }
}

// The gesture of editMode on one cell; press is true for the cell under the press.
void QxDataMatrixView::apply(unsigned long step, unsigned long row, const long& buttons, bool press) {
    // A double-click press does not spread its value over a row or step in mode 2.
    const bool spread = !(buttons & kDouble);
    switch (matrix->editMode) {
    case 0:
        // Paint: the press picks up the pressed cell's state and every cell dragged over gets it.
        if (press)
            dragValue = static_cast<int32_t>(matrix->getValueAnimationState(step, row));
        else
            matrix->setValue(step, row, dragValue);
        break;
    case 1:
    case 3:
        // Swap: mode 3 first steps the pressed cell; each move onto another cell swaps it with the
        // remembered one, which then becomes the remembered cell, so the value travels with the
        // pointer.
        if (press) {
            if (matrix->editMode == 3) dragValue = matrix->incValue(step, row);
            startStep = step;
            startRow = row;
        } else if (step != startStep || row != startRow) {
            matrix->swapValues(static_cast<unsigned long>(startStep), static_cast<unsigned long>(startRow),
                               step, row);
            startStep = step;
            startRow = row;
        }
        break;
    case 2:
        // The right button steps the value down, any other press steps it up; drags write that
        // value.
        if (press)
            dragValue =
                (buttons & kButtonRight) ? matrix->deIncValue(step, row) : matrix->incValue(step, row);
        else
            matrix->setValue(step, row, dragValue);
        if (press && !spread) break;
        // Shift writes the value into this row of every step, command into every row of this step,
        // on a spreading press and on each drag.
        if (buttons & kShift) {
            for (unsigned long s = 0; s < matrix->numSteps; ++s) matrix->setValue(s, row, dragValue);
        } else if (buttons & kCommand) {
            for (unsigned long r = 0; r < matrix->numRows; ++r) matrix->setValue(step, r, dragValue);
        }
        break;
    default:
        break;
    }
}

CMouseEventResult QxDataMatrixView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (where.x < size.left || where.x > size.right || where.y < size.top || where.y > size.bottom ||
        !isVisible() || !matrix)
        return VSTGUI::kMouseEventNotHandled;
    // Right button with shift steps every cell once and answers not handled, so mouseDown is not
    // set and no drag follows.
    if ((buttons & kButtonRight) && (buttons & kShift)) {
        for (unsigned long s = 0; s < matrix->numSteps; ++s)
            for (unsigned long r = 0; r < matrix->numRows; ++r) matrix->incValue(s, r);
        redraw();
        return VSTGUI::kMouseEventNotHandled;
    }
    mousePoint = where;
    mouseDown = true;
    if (usable()) apply(pixToX(where.x), pixToY(where.y), buttons, true);
    redraw();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxDataMatrixView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!matrix || !mouseDown) return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    mousePoint = where;
    if (usable()) apply(pixToX(where.x), pixToY(where.y), buttons, false);
    redraw();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxDataMatrixView::onMouseUp(CPoint&, const long&, unsigned) {
    mouseDown = false;
    // The listener hears of the edit once per gesture, at release.
    if (listener) listener->valueChanged(this);
    return VSTGUI::kMouseEventHandled;
}

void QxDataMatrixView::onMouseCancelled(unsigned) {
    // A cancelled gesture ends without telling the listener.
    mouseDown = false;
    redraw();
}

bool QxDataMatrixView::onWheel(const CPoint& where, const float& distance, const long&) {
    if (where.x < size.left || where.x > size.right || where.y < size.top || where.y > size.bottom ||
        !isVisible() || !usable())
        return false;
    const unsigned long s = pixToX(where.x), r = pixToY(where.y);
    // Positive distances step up; zero and negative ones step down.
    if (distance > 0.f)
        matrix->incValue(s, r);
    else
        matrix->deIncValue(s, r);
    redraw();
    return true;
}
