/*
 * Turns pointer input over a column of numRows rows into reports to the listener. A left press
 * records pickedRow and reports 0, each drag step records targetRow and reports 1, and the release
 * records targetRow again and reports 2. y2Row maps a height to a row for the press and to an
 * insertion gap for moves and drops. Outside a drag, hover writes the row under the pointer
 * through hoverRow, so the owning view's field follows it.
 */
#include "QxOrderControl.h"

#include <algorithm>

#include "QxFrame.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"

using namespace VSTGUI;

// numRows is raised to at least 1, so y2Row never divides by zero.
QxOrderControl::QxOrderControl(const VSTGUI::CRect& size, CControlListener* listener, long tag,
                               QxFrame* frame, int numRows, T2GuiHelper* guiHelper)
    : QxControl(size, listener, tag, frame), guiHelper(guiHelper), numRows(std::max(numRows, 1)) {}

int QxOrderControl::y2Row(long y, bool rowMode) const {
    long top = size.top, bottom = size.bottom;
    if (!rowMode) {
        // Example: top 100, bottom 380, 14 rows gives half 10 and a range of 90..390, so y 145
        // gives 55 / 300 * 15 = 2.75, gap 2; row mode gives 45 / 280 * 14 = 2.25, row 2.
        const long half = size.height() / numRows / 2;
        top -= half;
        bottom += half;
    }
    const long height = bottom - top;
    float f = height > 0 ? static_cast<float>(y - top) / static_cast<float>(height) : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    if (rowMode) return std::min(static_cast<int>(static_cast<float>(numRows) * f), numRows - 1);
    return std::min(static_cast<int>(static_cast<float>(numRows + 1) * f), static_cast<int>(numRows));
}

void QxOrderControl::report(float v) {
    // The value is set before the listener runs, so valueChanged can read the phase from the
    // control's value.
    setValue(v);
    if (listener) listener->valueChanged(this);
}

CMouseEventResult QxOrderControl::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (QxControl::onMouseDown(where, buttons, mouseIndex) != kMouseEventHandled)
        return kMouseEventNotHandled;
    if ((buttons & kRButton) && menu) {
        const int row = y2Row(where.y, true);
        // Without a helper or engine, the row itself is passed as the lane.
        const long lane = guiHelper && guiHelper->engine ? guiHelper->engine->fxOrder[row] : row;
        VSTGUI::CRect area = getMouseableArea();
        menu->showModal(kQxModalCloseOutside, &where, lane, &area, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons & kLButton) {
        dragging = true;
        pickedRow = y2Row(where.y, true);
        report(0);
        if (frame) frame->setCursor(kCursorHand);
    }
    return kMouseEventHandled;
}

CMouseEventResult QxOrderControl::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (dragging && (buttons & kLButton)) {
        targetRow = y2Row(where.y, false);
        report(1);
        return kMouseEventHandled;
    }
    hover(where);
    return kMouseEventNotHandled;
}

void QxOrderControl::hover(const CPoint& where) {
    if (dragging) return;
    const VSTGUI::CRect r = getSizeDirect();
    if (r.pointInside(where) && r.height() > 0) {
        // Splits the visible height into 14 parts regardless of numRows: with height 280, a point
        // 45 below the top gives 45 * 14 / 280 = 2.
        const int row = std::clamp(static_cast<int>((where.y - r.top) * 14 / r.height()), 0, 13);
        if (row != *hoverRow) {
            *hoverRow = row;
            setDirty(true);
        }
    } else if (*hoverRow != -1) {
        *hoverRow = -1;
        (hoverView ? hoverView : this)->setDirty(true);
    }
}

CMouseEventResult QxOrderControl::onMouseUp(CPoint& where, const long&, unsigned) {
    if (dragging) {
        dragging = false;
        targetRow = y2Row(where.y, false);
        report(2);
        if (frame) frame->setCursor(kCursorDefault);
    }
    return kMouseEventHandled;
}

void QxOrderControl::onMouseCancelled(unsigned) {
    // No drop report is sent here, so the listener's last report stays the pick or a move.
    if (dragging && frame) frame->setCursor(kCursorDefault);
    dragging = false;
    setDirty(true);
}

CMouseEventResult QxOrderControl::onMouseEntered(CPoint& where, const long& buttons) {
    QxControl::onMouseEntered(where, buttons);
    hover(where);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxOrderControl::onMouseExited(CPoint& where, const long& buttons) {
    QxControl::onMouseExited(where, buttons);
    *hoverRow = -1;
    (hoverView ? hoverView : this)->setDirty(true);
    return kMouseEventHandled;
}
