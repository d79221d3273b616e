/*
 * Draws a glide table's steps as columns of equal width. The upper graphHeight pixels show each
 * step's value as a level, joined to the next step's level either by a flat line with a vertical
 * edge or, where the glide switch is set, by a slope. The strip below shows glideImage under each
 * glided step. Values are drawn from dataLine, while glides and every edit use currentLine. A
 * press in the graph sets values and a press in the strip toggles or clears glide switches; a drag
 * goes on doing so until release, and the three mouse handlers share downStep, paintState and the
 * flags to tell these gestures apart.
 */
#include "QxGlideTableView.h"

#include "QxFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Bit masks that are tested against the mouse buttons word.
constexpr long kButtonRight = 8, kShift = 16;
}

QxGlideTableView::QxGlideTableView(const CRect& r, VSTGUI::CControlListener* listener, long tag,
                                   QxFrame* frame)
    : QxControl(r, listener, tag, frame) {}

bool QxGlideTableView::usable() const {
    // Every mouse edit needs this, so a table with no steps or no current line is never written.
    return table && table->numSteps > 0 && table->line(table->currentLine) &&
           table->glideLine(table->currentLine);
}

long QxGlideTableView::columnWidth() const {
    // The division drops the remainder: a width of 100 over 16 steps gives 6-pixel columns
    // covering 96 pixels, and a pointer over the last 4 pixels finds no column.
    return table && table->numSteps > 0
               ? static_cast<long>(size.getWidth()) / static_cast<long>(table->numSteps)
               : 0;
}

long QxGlideTableView::columnAt(double x) const {
    const long w = columnWidth();
    if (!table) return -1;
    for (unsigned long i = 0; i < table->numSteps; ++i) {
        const double l = size.left + static_cast<double>(i * w);
        // Both edges count as inside, so an x on a shared border goes to the left column.
        if (x >= l && x <= l + w) return static_cast<long>(i);
    }
    return -1;
}

unsigned long QxGlideTableView::pixToX(int x) const {
    const long w = columnWidth();
    if (w <= 0) return 0;
    const unsigned long step =
        static_cast<unsigned long>(x - static_cast<int>(size.left)) / static_cast<unsigned long>(w);
    // Pointers past the final column map to the last step.
    return std::min<unsigned long>(step, table->numSteps - 1);
}

int QxGlideTableView::xToPix(unsigned long step) const {
    return static_cast<int>(size.left) + static_cast<int>(step) * static_cast<int>(columnWidth());
}

float QxGlideTableView::pixToY(int y) const {
    if (y < size.top) return 0.f;
    if (y > size.top + graphHeight) return 1.f;
    // Gives 0 at the top of the graph area, rising to 1 at its bottom edge, and is held at 0 above
    // and 1 below it.
    return graphHeight != 0 ? static_cast<float>(y - size.top) / static_cast<float>(std::llabs(graphHeight))
                            : 0.f;
}

int QxGlideTableView::yToPix(float value) const {
    return static_cast<int>(size.top) + static_cast<int>(static_cast<float>(graphHeight) * value);
}

void QxGlideTableView::update(CDrawContext*) {
    updateInfo();
    // Repaints only when the play position or current line has changed since the last check.
    if (table && (table->playPosition != watchedPlayPosition || table->currentLine != watchedLine)) {
        watchedPlayPosition = table->playPosition;
        watchedLine = table->currentLine;
        setDirty(true);
    }
    updateInfo();
}

void QxGlideTableView::flipGlide(unsigned long step) {
    uint64_t* g = table->glideLine(table->currentLine);
    // The same toggle as the table's incBtnValue.
    if (g && step < table->numSteps) g[step] = g[step] == 1 ? 0 : 1;
}

// The value of the pointer's height; 1 above the view, 0 below the value area.
void QxGlideTableView::setValueAt(unsigned long step, double y) {
    float* v = table->line(table->currentLine);
    if (!v || step >= table->numSteps) return;
    float value = 0.f;
    if (y < size.top)
        value = 1.f;
    else if (y <= size.top + graphHeight && graphHeight != 0)
        value = 1.f - static_cast<float>(y - size.top) / static_cast<float>(std::llabs(graphHeight));
    // With graphHeight 100, a pointer 25 pixels below the top gives 0.75.
    v[step] = std::clamp(value, 0.f, 1.f);
}

void QxGlideTableView::draw(CDrawContext* context) {
    // Cleared first, so a draw that returns early still counts as done.
    setDirty(false);
    if (!isVisible() || !glideImage || !table || table->numSteps == 0) return;
    const float* values = table->line(table->dataLine);
    const uint64_t* glide = table->glideLine(table->currentLine);
    if (!values || !glide) return;
    context->setFrameColor(VSTGUI::kWhiteCColor);
    const long w = columnWidth();
    const long h = static_cast<long>(graphHeight);
    const unsigned long n = table->numSteps;
    auto level = [&](float v) {
        // A value of 1 sits at the top and 0 at the graph's bottom edge.
        return static_cast<long>(size.top) + static_cast<long>((1.f - v) * static_cast<float>(h));
    };
    auto sprite = [&](const CRect& r, long s) {
        lineSprites->draw(context, r, CPoint(0, static_cast<double>(s)));
    };
    auto line = [&](double x0, double y0, double x1, double y1) {
        context->moveTo(CPoint(x0, y0));
        context->lineTo(CPoint(x1, y1));
    };
    for (unsigned long i = 0; i < n; ++i) {
        const long x0 = static_cast<long>(size.left) + static_cast<long>(i) * w, x1 = x0 + w;
        const long y0 = level(values[i]);
        // The last step joins back to the first.
        const long y1 = level(i + 1 < n ? values[i + 1] : values[0]);
        // Without a glide the level stays flat across the column, and a vertical piece at its
        // right edge climbs or drops to the next level.
        if (glide[i] != 1) {
            if (!lineSprites) {
                line(x0, y0, x1, y0);
            } else {
                sprite(CRect(x0, y0 - 1, x1, y0), h - 1);
                // When the next level is lower on screen the piece starts on the flat line's row
                // y0 - 1; equal levels give a piece with no height.
                const long top = y1 < y0 ? y1 : (y1 > y0 ? y0 - 1 : y0);
                long bottom = std::max(y0, y1);
                // A piece taller than the graph loses one pixel at its bottom.
                if (bottom - top > h) bottom -= 1;
                sprite(CRect(x1, top, x1 + 1, bottom), 2 * h * (h + 1));
            }
        } else {
            // With a glide the column carries a slope from this level to the next, and glideImage
            // fills the column in the strip below.
            if (!lineSprites) {
                line(x0, y0, x1, y1);
            } else if (y1 < y0) {
                const long d = y0 - y1;
                sprite(CRect(x0, d <= 3 ? y1 - 1 : y1, x1, y0 + 1), h * d + h - d - 1);
            } else if (y1 > y0) {
                const long d = y1 - y0;
                sprite(CRect(x0, y0, x1, y1), h * h + h * d + h - d);
            } else {
                sprite(CRect(x0, y0 - 1, x1, y0), h - 1);
            }
            glideImage->draw(context, CRect(x0, size.top + h, x1, size.bottom), CPoint(0, 0));
        }
    }
}

CMouseEventResult QxGlideTableView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    // Presses outside the view, or made with no glide image or no usable table, are left
    // unhandled.
    if (where.x < size.left || where.x > size.right || where.y < size.top || where.y > size.bottom ||
        !isVisible() || !glideImage || !usable())
        return VSTGUI::kMouseEventNotHandled;
    // Both flags are reset on each press because onMouseMoved and onMouseUp read them.
    glidesPainted = false;
    editingValues = false;
    const long i = columnAt(where.x);
    // A press in the margin to the right of the columns is handled but changes nothing.
    if (i < 0) return VSTGUI::kMouseEventHandled;
    const unsigned long step = static_cast<unsigned long>(i);
    uint64_t* g = table->glideLine(table->currentLine);
    if (where.y > size.top + graphHeight) {
        showInfo();
        if (!(buttons & kButtonRight)) {
            // A left press flips the switch and keeps its new state in paintState for a drag to
            // paint onto other columns; toggledOnDown stops onMouseUp from flipping it back.
            flipGlide(step);
            paintState = static_cast<float>(g[step]);
            toggledOnDown = true;
        } else if ((buttons & kShift) && menu) {
            menu->setVisible(true);
            menu->setAdditionalID(getTag());
            menu->setAdditionalIDOffset(i);
            CPoint at(where);
            menu->showModal(kQxModalCloseOutside, &at, getTag());
            return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        } else {
            // A right press without shift clears the switch.
            g[step] = 0;
            paintState = 0.f;
            glidesPainted = true;
        }
    } else {
        editingValues = true;
        setValueAt(step, where.y);
        // Shift while setting a value also turns that step's glide on.
        if (buttons & kShift) g[step] = 1;
    }
    downStep = step;
    dragging = true;
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxGlideTableView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!dragging || !usable()) return VSTGUI::kMouseEventHandled;
    const long i = columnAt(where.x);
    if (i < 0) return VSTGUI::kMouseEventHandled;
    const unsigned long step = static_cast<unsigned long>(i);
    uint64_t* g = table->glideLine(table->currentLine);
    // A drag that began on the values keeps editing values even below the graph, where setValueAt
    // gives 0; a drag from the strip up into the graph edits values too.
    if (where.y > size.top + graphHeight && !editingValues) {
        if (step != downStep) {
            if (!(buttons & kButtonRight)) {
                // A left drag fills every column from the pointer's column up to, but not
                // including, downStep with paintState; downStep stays fixed, so pressing at 2 and
                // moving to 5 writes 5, 4 and 3.
                const long dir = step < downStep ? 1 : -1;
                for (long k = i; k != static_cast<long>(downStep); k += dir)
                    g[k] = static_cast<uint64_t>(paintState);
            } else {
                // A right drag clears only the column under the pointer.
                g[step] = 0;
            }
            glidesPainted = true;
        }
    } else {
        setValueAt(step, where.y);
    }
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxGlideTableView::onMouseUp(CPoint& where, const long&, unsigned) {
    // Schedules the info display to hide after the frame's delay.
    if (frame) hideInfoTime = frame->clock + frame->infoShowDelay;
    const long i = usable() ? columnAt(where.x) : -1;
    // A release over the strip flips that column only when the press neither toggled nor painted a
    // switch, as with a press on the values that is released over the strip.
    if (i >= 0 && where.y > size.top + graphHeight && !glidesPainted && !toggledOnDown)
        flipGlide(static_cast<unsigned long>(i));
    dragging = false;
    toggledOnDown = false;
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

void QxGlideTableView::onMouseCancelled(unsigned) {
    // Schedules the info display to hide, as onMouseUp does.
    if (frame) hideInfoTime = frame->clock + frame->infoShowDelay;
}
