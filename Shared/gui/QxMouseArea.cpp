/*
 * Implements QxMouseArea and QxDialog. The mouse area turns presses, drags, releases, wheel turns
 * and, with hoverReport set, the idle-time pointer position into its float fields. It calls the
 * listener's valueChanged after each one, so the listener reads the fields during that call.
 * QxDialog fills and outlines its rectangle and draws the first dialogControlCount entries of
 * dialogControls over it. It hands a press to the first of those controls whose hit test passes.
 */
#include "QxMouseArea.h"

#include "QxFrame.h"

#include <algorithm>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// Buttons and modifiers are reported as 1 or 0 floats.
float flag(long buttons, long bit) {
    return (buttons & bit) ? 1.0f : 0.0f;
}

} // namespace

QxMouseArea::QxMouseArea(const CRect& size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr) {
    kind = kQxControlMouseArea;
}

void QxMouseArea::readButtons(long buttons) {
    leftDown = flag(buttons, kLButton);
    rightDown = flag(buttons, kRButton);
    shiftDown = flag(buttons, kShift);
    commandDown = flag(buttons, kControl);
}

// Position is a fraction of the width and height, with 0.5 at the centre. Without clamping, a drag
// outside gives values below 0 or above 1. A zero-sized axis reports 0, and the kit value carries
// posX.
void QxMouseArea::readPosition(const CPoint& where, bool clamp) {
    const float w = static_cast<float>(size.width()), h = static_cast<float>(size.height());
    posX = w > 0 ? static_cast<float>(where.x - size.left) / w : 0.0f;
    posY = h > 0 ? static_cast<float>(where.y - size.top) / h : 0.0f;
    if (clamp) {
        posX = std::clamp(posX, 0.0f, 1.0f);
        posY = std::clamp(posY, 0.0f, 1.0f);
    }
    setValue(posX);
}

void QxMouseArea::report() {
    if (listener) listener->valueChanged(this);
}

CMouseEventResult QxMouseArea::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!insideInclusive(size, where) || !isVisible() || !getMouseEnabled()) return kMouseEventNotHandled;
    readButtons(buttons);
    readPosition(where, false);
    // With undoLeftOnly set, only a left press calls QxBeginEdit.
    if (!undoLeftOnly || (buttons & kLButton)) QxBeginEdit();
    if (editFlag) beginEdit();
    report();
    pressed = true;
    return kMouseEventHandled;
}

CMouseEventResult QxMouseArea::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Moves without a press before them are swallowed as handled but not reported.
    if (!pressed) return kMouseEventHandled;
    readButtons(buttons);
    readPosition(where, clampPosition);
    report();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxMouseArea::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    // A release clears only the left and shift fields; rightDown and commandDown keep their last
    // values in this report.
    leftDown = shiftDown = 0;
    report();
    pressed = false;
    setDirty(true);
    if (editFlag) endEdit();
    // The info display is due to hide after the frame's delay, counted on the frame clock.
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    return kMouseEventHandled;
}

void QxMouseArea::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    pressed = false;
    leftDown = shiftDown = 0;
    report();
    setDirty(true);
}

bool QxMouseArea::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!getMouseEnabled() || !insideInclusive(size, where) || !wheelEnabled) return false;
    readButtons(buttons);
    readPosition(where, false);
    // The wheel distance is visible only during the report and goes back to 0 right after it.
    wheel = distance;
    report();
    wheel = 0;
    return true;
}

void QxMouseArea::update(CDrawContext* context) {
    (void)context;
    // Each tick, hover reporting reads the pointer. It reports while the pointer is inside and
    // once on the tick it leaves, so the listener sees the exit. The old value is set to posX
    // before the report.
    if (hoverReport && isVisible() && frame) {
        CPoint where;
        if (frame->getCurrentMouseLocation(where)) {
            readPosition(where, clampPosition);
            setOldValue(posX);
            const bool wasInside = inside;
            inside = insideInclusive(size, where);
            if (inside || wasInside) {
                const long buttons = frame->getCurrentMouseButtons();
                shiftDown = flag(buttons, kShift);
                commandDown = flag(buttons, kControl);
                report();
                setDirty(false);
            }
        }
    }
    updateInfo();
}

QxDialog::QxDialog(CRect& size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr) {}

// The number of controls used: dialogControlCount limited to the vector's size, with a negative
// count giving 0.
size_t QxDialog::count() const {
    return std::min(dialogControls.size(), static_cast<size_t>(std::max(0, dialogControlCount)));
}

void QxDialog::draw(CDrawContext* context) {
    if (!context) return;
    const CColor oldFill = context->getFillColor(), oldFrame = context->getFrameColor();
    context->setFillColor(kGreenCColor);
    context->drawRect(size, kDrawFilled);
    context->setFrameColor(kRedCColor);
    context->drawRect(size, kDrawStroked);
    context->setFillColor(oldFill);
    context->setFrameColor(oldFrame);
    for (size_t i = 0; i < count(); ++i)
        if (dialogControls[i]) dialogControls[i]->draw(context);
}

void QxDialog::update(CDrawContext* context) {
    // The frame's idle passes no context: a dirty dialog then stays dirty for the kit to redraw.
    if (isDirty() && context) {
        draw(context);
        setDirty(false);
        return;
    }
    for (size_t i = 0; i < count(); ++i)
        if (dialogControls[i]) dialogControls[i]->update(context);
}

// Controls are tried in vector order, so where they overlap the earliest entry takes the press.
CMouseEventResult QxDialog::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    for (size_t i = 0; i < count(); ++i)
        if (dialogControls[i] && dialogControls[i]->hitTest(where, 0))
            return dialogControls[i]->onMouseDown(where, buttons, mouseIndex);
    return kMouseEventNotHandled;
}
