/*
 * Shows a grid of columns by rows cells, of which one is selected, and draws that cell from the
 * same place in cellBitmap over the background. The selection is read from boundValue when it is
 * set and from the control's own value otherwise. Pointer positions map to a cell index row by row
 * through cellOf. Mouse down, drag and release set the value to the cell under the pointer. The
 * class also listens to two stepping buttons and steps through numCells cells with wrap-around.
 */
#include "QxRadioMatrix.h"

#include "QxFrame.h"
#include "QxMSGBOX.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// Column (row) under a coordinate for count cells over [from, to).
int cellOf(long p, long from, long to, int count) {
    if (count < 1) return 0;
    // Cells are span / count wide. For example, 100 pixels and 4 columns give 25, and an x offset
    // of 60 gives cell 2.
    const long cell = (to - from) / count;
    if (p <= from) return 0;
    if (p >= to) return count - 1;
    // A span smaller than the count gives zero-width cells, and every inner point then maps to the
    // last cell.
    if (cell < 1) return count - 1;
    return static_cast<int>(std::min<long>((p - from) / cell, count - 1));
}

} // namespace

QxRadioMatrix::QxRadioMatrix(const CRect& size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr) {}

int QxRadioMatrix::pixToX(long x) const {
    return cellOf(x, size.left, size.right, columns);
}

int QxRadioMatrix::pixToY(long y) const {
    return cellOf(y, size.top, size.bottom, rows);
}

void QxRadioMatrix::draw(CDrawContext* context) {
    if (!context || !isVisible() || !cellBitmap || columns < 1 || rows < 1) return;
    if (pBackground) pBackground->draw(context, size, CPoint(0, 0));
    const float v = selected();
    // The !(v >= 0) test also rejects NaN.
    if (!(v >= 0) || v > 1.0e6f) return; // no cell for a negative or absurd selection
    const int i = static_cast<int>(v);
    const long cw = size.width() / columns, ch = size.height() / rows;
    // Index i sits at column i % columns and row i / columns. With 3 columns, value 4 is column 1,
    // row 1.
    const long c = i % columns, r = i / columns;
    const long left = size.left + c * cw, top = size.top + r * ch;
    cellBitmap->draw(context, CRect(left, top, left + cw, top + ch), CPoint(c * cw, r * ch));
}

CMouseEventResult QxRadioMatrix::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!insideInclusive(size, where) || !getMouseEnabled()) return kMouseEventNotHandled;
    // A right click, or a click with kApple held, opens the menu instead of selecting, and only
    // when a menu was added.
    if ((buttons & (kRButton | kApple)) && menu) {
        menu->setVisible(true);
        // The control's tag is handed to the menu so it knows which control it was opened for.
        menu->setAdditionalID(getTag());
        menu->setAdditionalIDOffset(0);
        CPoint at(where);
        CRect area(size);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, true);
        setDirty(true);
        if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // QxBeginEdit comes before the first setValue of the gesture.
    QxBeginEdit();
    setValue(static_cast<float>(cellAt(where)));
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxRadioMatrix::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Movement only selects while a button is held.
    if (buttons == 0) return kMouseEventNotHandled;
    setValue(static_cast<float>(cellAt(where)));
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxRadioMatrix::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // Release sets the final cell without notifying the listener, unlike down and move.
    setValue(static_cast<float>(cellAt(where)));
    return kMouseEventHandled;
}

void QxRadioMatrix::valueChanged(CControl* control) {
    // A button reporting a nonzero value is ignored, so only its value-0 report steps the
    // selection.
    if (!control || control->getValue() != 0) return;
    const float current = selected();
    if (control->getTag() == kNextTag) {
        const float next = current + 1;
        // The selection wraps past the end: with numCells 8, a current value of 7 steps to 0.
        setValue(next < static_cast<float>(numCells) ? next : 0.0f);
    } else if (control->getTag() == kPreviousTag) {
        const float previous = current - 1;
        // Stepping back from 0 wraps to numCells - 1.
        setValue(previous < 0 ? static_cast<float>(numCells - 1) : previous);
    } else {
        QxMSGBOX("unknown value in RadioMatrix::valueChanged : val:");
        return;
    }
    if (listener) listener->valueChanged(this);
}
