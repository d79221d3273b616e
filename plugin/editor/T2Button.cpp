/*
 * Implements three bitmap-skinned controls: T2Button (a toggle or trigger button), T2MenuOpener (a
 * three-part strip with an optional arrow and text) and T2SimpleHighlight (a strip that lights
 * while the pointer is over it). Each background bitmap is a vertical stack of rows the height of
 * the view, and draw picks a row offset from the value, hover and press state. A press starts in
 * onMouseDown. onMouseUp inside the mouseable area toggles the value (unless the control is a
 * trigger) and then calls the listener. A right-button or kApple click opens the attached menu
 * instead. update first pulls any bound value or text, then runs the base update, and setViewSize
 * rebuilds the mouseable area from the new rect grown by the margins.
 */
#include "T2Button.h"

#include "QxFrame.h"
#include "QxSkinDraw.h"
#include "QxString.h"

#include <algorithm>

using namespace VSTGUI;

namespace {

// Each field of m is a distance pushed outward on that side, not a coordinate: r (10,10,50,30)
// with m (2,3,2,3) gives (8,7,52,33).
CRect grown(const CRect& r, const CRect& m) {
    return CRect(r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom);
}

// Draws rows of a background bitmap: the part at vertical offset y into rect.
void drawRow(CBitmap* bitmap, CDrawContext* context, const CRect& rect, long y) {
    // CPoint(0, y) is the source offset into the bitmap, so y chooses which row appears in rect; a
    // null bitmap draws nothing.
    if (bitmap) bitmap->draw(context, rect, CPoint(0, y));
}

// The right button or the kApple flag counts as a menu click, whichever other buttons are held.
bool menuClick(long buttons) {
    return (buttons & (kRButton | kApple)) != 0;
}

} // namespace

// Row offset is 2h when the value is above 0, plus h when hovered; with h = 20, on and hovered
// gives y = 60, the fourth row. pressed plays no part.
void entryDrawSwitch(CDrawContext* context, const CRect& rect, bool pressed, bool hovered, T2Button* button,
                     void* user) {
    (void)pressed, (void)user;
    if (!button) return;
    const long h = rect.height();
    drawRow(button->getBackground(), context, rect, (button->getValue() > 0 ? 2 * h : 0) + (hovered ? h : 0));
}

// Pressed wins over hovered: with h = 20, a pressed button draws from y = 40 even while hovered.
void entryDrawSwitchAsTrigger(CDrawContext* context, const CRect& rect, bool pressed, bool hovered,
                              T2Button* button, void* user) {
    (void)user;
    if (!button) return;
    const long h = rect.height();
    drawRow(button->getBackground(), context, rect, pressed ? 2 * h : hovered ? h : 0);
}

// ---- button ----

T2Button::T2Button(const CRect& size, CControlListener* listener, long tag, QxFrame* frame, CBitmap* bitmap,
                   const CRect& margins, bool trigger, QxControl* menu)
    : QxControl(size, listener, tag, frame, bitmap), margins(margins), trigger(trigger) {
    kind = kQxControlButton;
    // The clickable area can reach past the view by the margins; setViewSize recomputes it
    // whenever the view moves.
    setMouseableArea(grown(size, margins));
    addMenu(menu);
    // Every button starts at value 0, which is the off state.
    setValue(0);
}

T2Button::~T2Button() {
    // The button owns enableCondition, so it must point to a heap object or be null.
    delete enableCondition;
}

void T2Button::setImg(CBitmap* bitmap) {
    // Passing the bitmap already set is skipped, so setBackground runs only on a real change.
    if (bitmap != getBackground()) setBackground(bitmap);
}

// Routes every draw through entryDrawSwitch with this button as user data, so the built-in bitmap
// and text paths are bypassed.
void T2Button::fakeSwitch() {
    customDraw = entryDrawSwitch;
    customDrawUser = this;
}

void T2Button::fakeSwitch2Trigger() {
    customDraw = entryDrawSwitchAsTrigger;
    customDrawUser = this;
}

// Drawing priority: customDraw first, then the background bitmap, then text. The dirty flag is
// cleared even when nothing is drawn.
void T2Button::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible()) return;
    if (customDraw) {
        customDraw(context, size, pressed, hovered, this, customDrawUser);
        return;
    }
    const long h = size.height();
    if (CBitmap* bitmap = getBackground()) {
        if (overlayOnly) {
            // With overlayOnly, only row 0 is drawn and only while hovered; otherwise nothing is
            // drawn, so whatever lies beneath shows.
            if (hovered) drawRow(bitmap, context, size, 0);
        } else if (!trigger) {
            // Offset is 2·h·value, truncated, plus h when hovered: value 1, h = 20 and hovered
            // give 60.
            drawRow(bitmap, context, size,
                    static_cast<long>(2.0f * static_cast<float>(h) * getValue()) + (hovered ? h : 0));
        } else {
            drawRow(bitmap, context, size, pressed ? 2 * h : hovered ? h : 0);
        }
        return;
    }
    // With no bitmap and no text, the button draws nothing.
    if (text.empty()) return;
    context->setFont(font, fontSize);
    if (pressed) {
        context->setFontColor(pressedTextColor);
    } else if (hovered) {
        context->setFontColor(hoverTextColor);
        if (hoverGlyph) {
            // The glyph sits at the right edge, 8 px below the top, gw wide and gh/6 tall.
            const long gw = hoverGlyph->getWidth(), gh = hoverGlyph->getHeight();
            hoverGlyph->draw(context,
                             CRect(size.right - gw, size.top + 8, size.right, size.top + 8 + gh / 6));
        }
    } else {
        context->setFontColor(fontColor);
    }
    // Works on a copy so text keeps its full value; the copy is shortened only when it is wider
    // than the view.
    std::string shown = text;
    if (context->getStringWidth(shown.c_str()) > size.width())
        shown = shortenString(context, shown, static_cast<int>(size.width()));
    context->drawString(shown.c_str(), size, false, static_cast<CHoriTxtAlign>(textAlign));
}

void T2Button::update(CDrawContext* context) {
    // The bound value is checked first; if the value and the text both changed, only the value is
    // applied now and the text follows on a later update.
    if (boundValue && *boundValue != getValue()) {
        setValue(*boundValue);
        setDirty(true);
    } else if (boundText && *boundText != text) {
        text = *boundText;
        setDirty(true);
    }
    QxControl::update(context);
}

CMouseEventResult T2Button::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Rejects the click when the button is hidden, the point is outside the grown area (edges
    // count as inside), the mouse is disabled, or enableCondition is false.
    if (!isVisible() || !qxgui::insideInclusive(mouseableArea, where) || !getMouseEnabled() || !enabled())
        return kMouseEventNotHandled;
    // A menu click opens the menu modally at the click point, anchored to the mouse area; the
    // button never becomes pressed and asks for no up event. Without a menu, a right click goes on
    // as a normal press.
    if (menuClick(buttons) && menu) {
        CPoint at(where);
        CRect area(mouseableArea);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // rightClick stays set until mouse up, so the listener can read it inside valueChanged.
    rightClick = menuClick(buttons);
    pressed = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2Button::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)mouseIndex;
    // While any button is held, the move is claimed; the position itself is not used.
    if ((buttons & (kLButton | kMButton | kRButton)) && getMouseEnabled()) return kMouseEventHandled;
    return kMouseEventNotHandled;
}

CMouseEventResult T2Button::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // Only a press that started on this button counts. A release outside the area clears pressed
    // and redraws, but does not toggle or notify.
    if (pressed && getMouseEnabled()) {
        pressed = false;
        if (qxgui::insideInclusive(mouseableArea, where)) {
            // Any value above 0 goes to 0, anything else goes to 1. Trigger buttons keep their
            // value and only notify.
            if (!trigger) setValue(getValue() > 0 ? 0.0f : 1.0f);
            if (listener) listener->valueChanged(this);
        }
        rightClick = false;
        setDirty(true);
    }
    // The up event is reported as handled even when no press was in progress.
    return kMouseEventHandled;
}

void T2Button::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    // A cancelled press neither toggles nor notifies.
    pressed = false;
    setDirty(true);
}

CMouseEventResult T2Button::onMouseEntered(CPoint& where, const long& buttons) {
    (void)buttons;
    // A disabled button never shows hover, while onMouseExited clears hover without any check.
    if (!hovered && qxgui::insideInclusive(mouseableArea, where) && enabled()) {
        hovered = true;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult T2Button::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    setDirty(true);
    return kMouseEventHandled;
}

bool T2Button::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Without a wheelTarget, the wheel event is reported as not handled.
    return wheelTarget ? wheelTarget->onWheel(where, distance, buttons) : false;
}

void T2Button::setViewSize(CRect& rect, bool invalid) {
    // The base resize runs first, then the area is regrown from the new rect so the margins follow
    // the view.
    CControl::setViewSize(rect, invalid);
    setMouseableArea(grown(rect, margins));
}

// ---- menu opener ----

T2MenuOpener::T2MenuOpener(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                           CBitmap* bitmap, const CRect& margins, bool trigger, QxControl* menu)
    : QxControl(size, listener, tag, frame), margins(margins), menu(menu), trigger(trigger) {
    (void)bitmap;
    // The bitmap argument is not passed on; drawing comes from leftCap, middle, rightCap and
    // arrow, which are set afterwards.
    setMouseableArea(grown(size, margins));
    setValue(0);
}

void T2MenuOpener::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible()) return;
    const int h = static_cast<int>(size.height());
    // Row offset is h while hovered, 0 otherwise.
    drawRangeWithOffset(context, size, leftCap, rightCap, middle, h, hovered ? h : 0);
    if (arrow) {
        // Centres the 32 × 32 arrow. Its source row is 0 when arrowFixed is set, 96 when hovered
        // and 64 otherwise.
        const long x = size.left + size.width() / 2 - 16, y = size.top + size.height() / 2 - 16;
        arrow->draw(context, CRect(x, y, x + 32, y + 32), CPoint(0, arrowFixed ? 0 : hovered ? 96 : 64));
    }
    if (text.empty()) return;
    context->setFont(font, fontSize);
    context->setFontColor(fontColor);
    CRect textRect(size);
    textRect.top += 8;
    // Unlike T2Button, the text always goes through shortenString, and it is drawn 8 px lower than
    // the view's top.
    const std::string shown = shortenString(context, text, static_cast<int>(size.width()));
    context->drawString(shown.c_str(), textRect, false, static_cast<CHoriTxtAlign>(textAlign));
}

void T2MenuOpener::update(CDrawContext* context) {
    if (boundValue && *boundValue != getValue()) {
        setValue(*boundValue);
        setDirty(true);
    } else if (boundText && *boundText != text) {
        text = *boundText;
        setDirty(true);
    }
    QxControl::update(context);
}

CMouseEventResult T2MenuOpener::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Only visibility and the area gate the press; neither the mouse-enabled state nor a condition
    // is checked, and no rightClick flag is kept.
    if (!isVisible() || !qxgui::insideInclusive(mouseableArea, where)) return kMouseEventNotHandled;
    if (menuClick(buttons) && menu) {
        CPoint at(where);
        CRect area(mouseableArea);
        menu->showModal(kQxModalCloseOutside, &at, getTag(), &area, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    pressed = true;
    return kMouseEventHandled;
}

CMouseEventResult T2MenuOpener::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)mouseIndex;
    // Claims drags while the opener is visible, where T2Button checks the mouse-enabled state
    // instead.
    if ((buttons & (kLButton | kMButton | kRButton)) && isVisible()) return kMouseEventHandled;
    return kMouseEventNotHandled;
}

CMouseEventResult T2MenuOpener::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    if (pressed) {
        pressed = false;
        if (qxgui::insideInclusive(mouseableArea, where)) {
            // Same commit rule as T2Button: toggle unless trigger, then notify, only for a release
            // inside the area.
            if (!trigger) setValue(getValue() > 0 ? 0.0f : 1.0f);
            if (listener) listener->valueChanged(this);
        }
        setDirty(true);
    }
    return kMouseEventHandled;
}

void T2MenuOpener::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    pressed = false;
    setDirty(true);
}

CMouseEventResult T2MenuOpener::onMouseEntered(CPoint& where, const long& buttons) {
    (void)buttons;
    // Hover needs visibility here rather than an enable condition.
    if (isVisible() && !hovered && qxgui::insideInclusive(mouseableArea, where)) {
        hovered = true;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult T2MenuOpener::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    setDirty(true);
    return kMouseEventHandled;
}

bool T2MenuOpener::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Wheel events are forwarded only when a target is set and the mouse is enabled.
    return wheelTarget && getMouseEnabled() ? wheelTarget->onWheel(where, distance, buttons) : false;
}

void T2MenuOpener::setViewSize(CRect& rect, bool invalid) {
    CControl::setViewSize(rect, invalid);
    setMouseableArea(grown(rect, margins));
}

// ---- highlight ----

T2SimpleHighlight::T2SimpleHighlight(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {
    // Never takes clicks; lit is driven only by update or by the owner.
    setMouseEnabled(false);
}

void T2SimpleHighlight::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible()) return;
    const int h = static_cast<int>(size.height());
    // The lit row sits at offset h.
    drawRangeWithOffset(context, size, leftCap, rightCap, middle, h, lit ? h : 0);
}

void T2SimpleHighlight::update(CDrawContext* context) {
    // With trackMouse, every update polls the frame's pointer and tests it against the plain view
    // rect, with no margins. A failed location query counts as outside, and a redraw is requested
    // only when lit changes.
    if (isVisible() && trackMouse && frame) {
        CPoint where;
        const bool over = frame->getCurrentMouseLocation(where) && qxgui::insideInclusive(size, where);
        if (over != lit) {
            lit = over;
            setDirty(true);
        }
    }
    QxControl::update(context);
}
