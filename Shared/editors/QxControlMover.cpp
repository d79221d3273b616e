/*
 * Moves groups of controls by offset times factor from where each stood when added, and shows or
 * hides them together. It also snaps positions to a magnetic grid and tells clicks from drags for
 * slice-like controls. Positions are always recomputed from the stored origins, so moves never add
 * up. The click-or-drag detector keeps one gesture's state between calls, so its calls must come
 * in event order.
 */
#include "QxControlMover.h"

#include "QxFrame.h"

#include <cmath>
#include <cstdlib>

void QxControlMover::markDirty(QxControl* control) {
    // Only redraw mode 1 flags the frame; with any other mode a move or visibility change marks
    // nothing dirty.
    if (redrawMode == 1 && control->frame != nullptr) control->frame->setDirty(true);
}

void QxControlMover::addControl(QxControl* control) {
    if (control == nullptr) return;
    int x = 0, y = 0;
    Entry e{control, 0, 0, true};
    // The origin is the position the control reports through getVCRelatedPosition when that
    // succeeds, else the top-left corner of its view rect.
    if (control->getVCRelatedPosition(x, y)) {
        e.left = x;
        e.top = y;
    } else {
        const VSTGUI::CRect& r = control->getViewSize();
        e.left = static_cast<int64_t>(r.left);
        e.top = static_cast<int64_t>(r.top);
    }
    entries.push_back(e);
    // A group hidden earlier also hides a control added later, so the group stays uniform.
    if (visibility == 0.f) control->setVisible(false);
}

void QxControlMover::checkUpdate(float x, float y, float vis) {
    if (x != moveX || y != moveY) {
        moveX = x;
        moveY = y;
        // Truncated toward zero: offsetX 40 with x 0.5 gives dx 20, and with x 0.33 gives 13.
        const int32_t dx = static_cast<int32_t>(offsetX * x);
        const int32_t dy = static_cast<int32_t>(offsetY * y);
        for (Entry& e : entries) {
            const VSTGUI::CRect& r = e.control->getViewSize();
            const double w = r.getWidth(), h = r.getHeight();
            const int32_t left = static_cast<int32_t>(e.left) + dx;
            const int32_t top = static_cast<int32_t>(e.top) + dy;
            e.control->setViewAndMouseSizeVCAware(VSTGUI::CRect(left, top, left + w, top + h));
            markDirty(e.control);
        }
    }
    if (vis >= 0.f) {
        visibility = vis;
        for (Entry& e : entries) {
            if (vis > 0.f && !e.control->isVisible()) {
                e.control->setVisible(true);
                markDirty(e.control);
            } else if (vis == 0.f && e.control->isVisible()) {
                e.control->setVisible(false);
                markDirty(e.control);
            }
        }
    }
}

void QxControlMover::forceUpdate() {
    const float x = moveX, y = moveY;
    // Making the stored factors differ from x and y forces checkUpdate to place every control
    // again.
    moveX += 1.f;
    moveY += 1.f;
    checkUpdate(x, y, visibility);
}

void QxControlMover::checkUpdateVisiblityOnly(float vis) {
    visibility = vis;
    for (Entry& e : entries) {
        if (vis > 0.f && !e.control->isVisible()) {
            e.control->setVisible(true);
            markDirty(e.control);
        } else if (!(vis > 0.f) && e.control->isVisible()) {
            e.control->setVisible(false);
            markDirty(e.control);
        }
    }
}

int calculateMagnetPosition(int position, int grid, int magnet) {
    if (grid == 0) return position;
    const int base = position - position % grid;
    const int point = base + magnet % grid;
    int a = base, b = point;
    // Example with grid 10 and magnet 3: position 11 lies between 10 and 13 and snaps to 10;
    // position 17 lies between 13 and 20 and snaps to 20; with magnet 6, position 18 is as far
    // from 16 as from 20 and takes 16.
    if (position >= point) {
        a = point;
        b = base + grid;
    }
    const int da = std::abs(position - a), db = std::abs(position - b);
    if (da == db) return point;
    return da < db ? a : b;
}

namespace {
// One gesture at a time in the whole process: only one mouse drives a slice control.
bool bInMouseMode = false;
bool bClkDown = false;
int32_t xDown = 0;
float yDown = 0.f;
int32_t yOrig = 0;
} // namespace

void qxSliceMousingReset() {
    bInMouseMode = bClkDown = false;
    xDown = yOrig = 0;
    yDown = 0.f;
}

void qxSliceMousing(float pressed, float dx, float y, float yStep, float& outY, float& outClicks) {
    if (bInMouseMode) {
        outY = y + dx;
        if (pressed == 0.f) {
            bClkDown = bInMouseMode = false;
            return;
        }
    } else if (pressed == 0.f) {
        if (bClkDown) outClicks += 1.f;
        bClkDown = bInMouseMode = false;
        return;
    }
    // Quantized to sixteen steps: y 0.5 gives yq 8, and y 0.9 gives 2.
    const int32_t xq = static_cast<int32_t>(15.99f * dx);
    const int32_t yq = static_cast<int32_t>(15.5f - 15.f * y);
    if (!bClkDown) {
        yOrig = static_cast<int32_t>(yStep + 0.5f);
        xDown = xq;
        yDown = y;
        bClkDown = true;
        bInMouseMode = false;
    } else if (xq != xDown) {
        bInMouseMode = true;
    }
    // Besides a sideways move, a press becomes a drag when y drops more than 0.03 below the press
    // point into another step, or when yq lies more than one step from the rounded yStep (step 2
    // against step 0 excepted); the last test can fire on the very first press.
    if (std::fabs(y - yDown) > 0.03f && y < yDown && yq != yOrig) bInMouseMode = true;
    if ((yq > yOrig + 1 && !(yq == 2 && yOrig == 0)) || yq < yOrig - 1) bInMouseMode = true;
    if (bInMouseMode) outY = y + dx;
}
