/*
 * A clickable control that draws itself from a background image strip, a formatted bound value or
 * a plain palette rectangle, with text on top, and turns mouse events into values according to its
 * numeric mode. Before drawing, a bound value and then a condition override the stored value, and
 * update marks the control dirty when either differs. Presses set, cycle or toggle the value and
 * report it through notify, which brackets the listener call with begin and end edit when editFlag
 * is set; releases reset momentary modes. Info display timing runs on the frame clock: entering
 * schedules a show, while leaving, releasing or a changed bound value schedules a hide.
 */
#include "QxButton.h"

#include "QxCondition.h"
#include "QxFrame.h"
#include "QxGuiPalette.h"
#include "QxPictureFont.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

int wholePart(float v) {
    // NaN is the only value unequal to itself and becomes 0; clamping keeps the float-to-int
    // conversion defined for huge values.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f));
}

} // namespace

QxButton::QxButton(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, const char* text,
                   bool initial, int mode)
    : QxControl(size, listener, tag, frame, nullptr), mode(mode) {
    // A null or empty text leaves buttonText empty, so the value or coloured text decides what is
    // drawn.
    if (text && *text) buttonText = text;
    setValue(initial ? 1.0f : 0.0f);
    fontColor = qxPaletteColour(1);
    kind = kQxControlButton;
    if (!buttonText.empty()) setDirty(true);
}

QxButton::~QxButton() {
    delete condition;
}

void QxButton::setButtonText(const char* text) {
    if (!text || !*text) return;
    buttonText = text;
    setDirty(true);
}

int QxButton::cmpButtonText(const char* text) const {
    // A null or empty argument always counts as different.
    if (!text || !*text) return 1;
    return std::strcmp(buttonText.c_str(), text);
}

void QxButton::onMenuOpen(QxOptionMenu*) {
    // The value stays 1, the pressed look, while the menu is open.
    setValue(1);
    setDirty(true);
}

void QxButton::onMenuClose(QxOptionMenu*) {
    setValue(0);
    setDirty(true);
}

CRect QxButton::getSizeDirect() const {
    CRect r(size);
    // The reported area grows to cover every control in mouseOverControls.
    for (QxControl* c : mouseOverControls) r.unite(c->getSizeDirect());
    return r;
}

bool QxButton::isTypeOf(const char* type) const {
    return type && std::strcmp(type, "QxBUTTON") == 0;
}

int QxButton::subImage(int v) const {
    // Frame index into the background strip, whose frames are one control height apart. Bit 4
    // gives frames normal, pressed, hovered; bit 8 the same with a non-zero value in place of
    // pressed; otherwise each value owns 1 + b0 + b1 frames, e.g. both bits, value 1, hovered
    // gives 3 + 2 = 5.
    const int b0 = (frameLayout & 1u) ? 1 : 0, b1 = (frameLayout & 2u) ? 1 : 0;
    if (frameLayout & 4u) return pressed ? 1 : hovered ? 2 : 0;
    if (frameLayout & 8u) return v != 0 ? 1 : hovered ? 2 : 0;
    int index = v * (1 + b0 + b1);
    if (pressed && b0)
        index += 1;
    else if (hovered && b1)
        index += b0 + 1;
    return index;
}

void QxButton::notify() {
    if (editFlag) beginEdit();
    if (listener) listener->valueChanged(this);
    if (editFlag) endEdit();
}

void QxButton::drawText(CDrawContext* context, const char* text) {
    if (pictureFont) {
        // Picture fonts get 1 for an alignment of 1 and 0 for any other.
        pictureFont->draw(context, size, text, textAlign == 1 ? 1u : 0u, false, 0);
        return;
    }
    context->setFont(font, fontSize);
    context->setFontColor(fontColor);
    context->drawString(text, size, false, static_cast<CHoriTxtAlign>(std::clamp(textAlign, 0, 2)));
}

void QxButton::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    // The condition is applied after the bound value, so it wins when both exist.
    if (boundValue) setValue(*boundValue);
    if (condition) setValue(condition->isTrue() ? 1.0f : 0.0f);
    if (coloredTextOnly) {
        // Coloured-text-only buttons draw just the entry for the current value; negative values
        // draw nothing.
        const int index = wholePart(getValue());
        if (index >= 0) coloredText.draw(size, context, static_cast<unsigned>(index));
        return;
    }
    bool flashing = false;
    // A flashCount of 1 marks a flashing button at rest; a press sets 3, so the next two draws
    // show frame 1 and store 0.33 as the value.
    if (flashCount >= 2) {
        --flashCount;
        setValue(0.33f);
        flashing = true;
    }
    const int shown = flashing ? 1 : wholePart(getValue());
    if (pBackground) {
        pBackground->draw(context, size, CPoint(0, static_cast<long>(subImage(shown)) * size.height()));
    } else if (strConvert && boundValue) {
        const CColor old = context->getFillColor();
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
        context->setFillColor(old);
        char text[256] = {0};
        // The last byte is zeroed after conversion, so a converter filling all 256 bytes still
        // yields a terminated string.
        strConvert(*boundValue, text);
        text[sizeof(text) - 1] = 0;
        drawText(context, text);
    } else {
        const CColor oldFill = context->getFillColor(), oldFrame = context->getFrameColor();
        // Palette entry 10 for a set value and 0 otherwise, outlined in entry 1.
        context->setFillColor(qxPaletteColour(getValue() != 0 ? 10 : 0));
        context->drawRect(size, kDrawFilled);
        context->setFrameColor(qxPaletteColour(1));
        context->drawRect(size, kDrawStroked);
        context->setFillColor(oldFill);
        context->setFrameColor(oldFrame);
    }
    // buttonText wins over externalText, and either wins over coloured text.
    if (!buttonText.empty() || externalText) {
        drawText(context, !buttonText.empty() ? buttonText.c_str() : externalText);
    } else if (!coloredText.entries.empty()) {
        const int index = wholePart(getValue());
        if (index >= 0) coloredText.draw(size, context, static_cast<unsigned>(index));
    }
}

void QxButton::update(CDrawContext* context) {
    (void)context;
    if (isVisible()) {
        if (boundValue && *boundValue != getValue()) {
            setDirty(true);
            // A changed bound value restarts the info hide delay.
            if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
        }
        if (condition && (condition->isTrue() ? 1.0f : 0.0f) != getValue()) setDirty(true);
    }
    updateInfo();
}

CMouseEventResult QxButton::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // The area test includes its edges; hidden buttons take clicks only with clickWhenHidden.
    if (!insideInclusive(mouseableArea, where) || (!isVisible() && !clickWhenHidden))
        return kMouseEventNotHandled;
    // Mode 9 with a menu opens it at the menu's own top-left and reports the click as unhandled.
    if (mode == 9 && menu) {
        if (auto* optionMenu = dynamic_cast<QxOptionMenu*>(menu)) {
            CPoint at = menu->getSizeDirect().getTopLeft();
            optionMenu->open(nullptr, at, nullptr, false);
        }
        return kMouseEventNotHandled;
    }
    // Right button, the apple modifier or menuOnLeftClick opens the menu as modal with the tag as
    // its id; with menuAtClick the menu's top-left moves to the click.
    if (((buttons & (kRButton | kApple)) || menuOnLeftClick) && menu) {
        menu->setAdditionalIDOffset(0);
        menu->setAdditionalID(getTag());
        CRect area(mouseableArea);
        if (menuAtClick) {
            CRect r(menu->getViewSize());
            r.moveTo(where.x, r.top);
            r.moveTo(r.left, where.y);
            menu->setViewRect(r);
            CPoint at(where);
            menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, false);
        } else {
            menu->showModal(kQxModalCloseOutside, nullptr, getTag(), &area, false);
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (mode == 10) {
        // Mode 10 reports the click kind without edit bracketing: 3 for a double click, 1 for
        // left, 2 otherwise.
        setValue((buttons & kDoubleClick) ? 3.0f : (buttons & kLButton) ? 1.0f : 2.0f);
        if (listener) listener->valueChanged(this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Non-left presses are swallowed in every mode except 7, which toggles with them.
    if (!(buttons & kLButton) && mode != 7) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    QxBeginEdit();
    showInfo();
    pressed = true;
    const bool flashes =
        mode == 0 || (mode >= 3 && mode <= 5) || (mode == 9 && !menu) || mode < 0 || mode > 10;
    if (flashes && flashCount > 0) flashCount = 3;
    switch (mode) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
        setValue(1);
        notify();
        break;
    case 1: {
        // Cycles from the bound value when one exists; with numStates 3 the values run 0, 1, 2, 0,
        // and a right-click with 3 or more states goes straight to 0.
        float next = (boundValue ? *boundValue : getValue()) + 1;
        if (next >= static_cast<float>(numStates)) next = 0;
        if ((buttons & kRButton) && numStates >= 3) next = 0;
        setValue(next);
        notify();
        break;
    }
    case 6:
        // Mode 6 sets 1 silently and notifies only on release.
        setValue(1);
        break;
    case 7:
        // A set value clears; otherwise left gives 1 and any other button 2.
        setValue(getValue() != 0 ? 0.0f : (buttons & kLButton) ? 1.0f : 2.0f);
        notify();
        break;
    default:
        break;
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxButton::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    pressed = false;
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    switch (mode) {
    // Mode 0 returns to 0 and notifies only when it was set; modes 4 to 6 notify 0 every time.
    case 0:
        if (getValue() != 0) {
            setValue(0);
            notify();
        }
        break;
    case 4:
    case 5:
    case 6:
        setValue(0);
        notify();
        break;
    case 8:
        // Mode 8 advances on release, and only when the pointer is still inside size.
        if (insideInclusive(size, where)) {
            float next = getValue() + 1;
            if (next >= static_cast<float>(numStates)) next = 0;
            setValue(next);
            notify();
        }
        break;
    default:
        break;
    }
    if (mode != 4) setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxButton::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // In mode 5 a value still at 1 with no button held sends another notification on every move.
    if (mode == 5 && getValue() == 1.0f && !(buttons & (kLButton | kRButton))) notify();
    if (mode == 8) {
        const bool inside = insideInclusive(mouseableArea, where);
        if (inside != hovered) {
            hovered = inside;
            setDirty(true);
        }
    }
    return kMouseEventHandled;
}

void QxButton::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    pressed = false;
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    // Cancelling resets modes 4 and 5 without notifying the listener.
    if (mode == 4 || mode == 5) setValue(0);
    setDirty(true);
}

CMouseEventResult QxButton::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = true;
    if (layoutTracksHover()) setDirty(true);
    if (frame && !frame->infosOff) {
        showInfoTime = frame->clock + frame->infoShowDelay;
        // -1 cancels a pending hide while the pointer is over the button.
        hideInfoTime = -1;
    }
    return kMouseEventHandled;
}

CMouseEventResult QxButton::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    if (frame) hideInfoTime = frame->clock + frame->infoHideDelay;
    // Leaving cancels a pending show.
    showInfoTime = -1;
    hovered = false;
    if (layoutTracksHover()) setDirty(true);
    return kMouseEventHandled;
}
