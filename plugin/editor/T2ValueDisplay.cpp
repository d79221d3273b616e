/*
 * A control that shows either a fixed label or the text of a float it is attached to, and lets the
 * user change that float by dragging, using the wheel or picking from a value list. attach points
 * it at the value, an effect parameter and a mode byte. draw saves the value and mode it showed,
 * and update compares those and the touched flag with the current state and marks the control
 * dirty on any change. Drags and wheel steps clamp to the control's range, call setValue and
 * notify the listener, while editListener gets begin and end calls around each gesture.
 */
#include "T2ValueDisplay.h"

#include "QxEffect.h"
#include "QxFrame.h"
#include "QxOptionMenu.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace VSTGUI;

T2ValueDisplay::T2ValueDisplay(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                               bool flag)
    : QxControl(size, listener, tag, frame), flag(flag) {
    kind = kQxControlDisplay;
}

void T2ValueDisplay::attach(float* newValue, QxEffect* newEffect, unsigned index, char* mode) {
    value = newValue;
    effect = newEffect;
    paramIndex = index;
    modePtr = mode;
    // This odd start value differs from the attached value in nearly every case, so the next
    // update usually sees a change.
    shownValue = 1000.345f;
}

void T2ValueDisplay::detach() {
    value = nullptr;
    effect = nullptr;
}

// The text comes from the first source that is set: the context converter, the plain converter,
// the effect's string for the parameter and mode (mode 0 without modePtr), and otherwise a
// percentage; for example, 0.5 gives "50.0". The last byte is forced to 0 in case a converter
// fills the buffer.
std::string T2ValueDisplay::valueText() const {
    if (!value) return std::string();
    char buffer[256] = {};
    if (strConvertCtx)
        strConvertCtx(*value, buffer, convertContext);
    else if (strConvert)
        strConvert(*value, buffer);
    else if (effect)
        effect->getParameterValueStringWithMode(paramIndex, modePtr ? *modePtr : 0, *value, buffer);
    else
        std::snprintf(buffer, sizeof(buffer), "%3.1f", static_cast<double>(*value) * 100.0);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

void T2ValueDisplay::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible() || !value) return;
    // The drawn value and mode are saved first so that update can compare against what is on
    // screen.
    shownValue = *value;
    shownMode = modePtr ? *modePtr : 0;
    context->setFont(font, fontSize);
    context->setFontColor(fontColor);
    const auto align = static_cast<CHoriTxtAlign>(textAlign);
    // A non-empty label replaces the value until the knob marks the display as touched.
    if (!label.empty() && touched == 0) {
        context->drawString(label.c_str(), size, false, align);
        return;
    }
    if (textColor != kQxInvalidColor) context->setFontColor(textColor);
    context->drawString(valueText().c_str(), size, false, align);
}

void T2ValueDisplay::update(CDrawContext* context) {
    if (isVisible()) {
        // Redraws when the attached value or mode differs from the last drawn one, or when the
        // touched state flips.
        if (value && (*value != shownValue || (modePtr ? *modePtr : 0) != shownMode)) setDirty(true);
        const bool isTouched = touched != 0;
        if (isTouched != shownTouched) {
            shownTouched = isTouched;
            setDirty(true);
        }
    }
    QxControl::update(context);
}

CMouseEventResult T2ValueDisplay::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!isVisible() || !qxgui::insideInclusive(size, where) || !getMouseEnabled())
        return kMouseEventNotHandled;
    // A left click on a parameter that can have a value list fills valueMenu with the effect's
    // names and shows it, and the event is reported as not handled.
    if ((buttons & kLButton) && effect && valueMenu && effect->paramCanHaveMenu(paramIndex)) {
        std::vector<std::string> names;
        effect->fillParamMenu(paramIndex, names);
        valueMenu->fillByVector(names);
        valueMenu->setVisible(true);
        return kMouseEventNotHandled;
    }
    // A right click or a kApple click moves the context menu to the click point and opens it
    // modally under this control's tag.
    if ((buttons & (kRButton | kApple)) && menu) {
        CRect r = menu->getViewSize();
        r.moveTo(where);
        menu->setViewSize(r, true);
        CPoint at(where);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), nullptr, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Any other click starts a drag from the attached value and opens an edit gesture, which
    // onMouseUp or onMouseCancelled closes.
    setValue(value ? *value : 0.0f);
    dragging = true;
    lastPoint = where;
    if (editListener) editListener->controlBeginEdit(this);
    return kMouseEventHandled;
}

CMouseEventResult T2ValueDisplay::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!isVisible() || !(buttons & (kLButton | kRButton)) || !dragging) return kMouseEventNotHandled;
    const long dy = where.y - lastPoint.y;
    lastPoint = where;
    // Moving up raises the value. A move 10 px up adds 0.1, or 0.005 with Shift, and the result is
    // clamped to the range.
    const double rate = (buttons & kShift) ? -0.0005 : -0.01;
    float v = static_cast<float>(dy * rate + (value ? *value : 0.0f));
    v = std::max(std::min(v, getMax()), getMin());
    setValue(v);
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2ValueDisplay::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    if (isVisible()) {
        dragging = false;
        if (editListener) editListener->controlEndEdit(this);
    }
    return kMouseEventHandled;
}

void T2ValueDisplay::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    if (!isVisible()) return;
    dragging = false;
    if (editListener) editListener->controlEndEdit(this);
}

bool T2ValueDisplay::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where, (void)buttons;
    if (!isVisible() || !value) return false;
    // One wheel unit adds 0.0175. Each wheel event is a full edit gesture of its own, with begin,
    // change and end.
    float v = static_cast<float>(distance * 0.0175 + *value);
    v = std::max(std::min(v, getMax()), getMin());
    setValue(v);
    if (editListener) editListener->controlBeginEdit(this);
    if (listener) listener->valueChanged(this);
    if (editListener) editListener->controlEndEdit(this);
    setDirty(true);
    return true;
}
