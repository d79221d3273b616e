/*
 * Forwards drawing and every mouse, wheel and focus event of the overlay to its option menu. It
 * draws only while the menu reports its list open. With no menu set, mouse events come back
 * unhandled and the wheel returns false.
 */
#include "QxMenuHelper.h"

#include "QxOptionMenu.h"

using namespace VSTGUI;

QxMenuHelper::QxMenuHelper(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                           QxOptionMenu* menu)
    : QxControl(size, listener, tag, frame), menu(menu) {
    // The kind marks this control as a menu helper. The menu pointer may be null, and each
    // forwarder checks it before use.
    kind = kQxControlMenuHelper;
}

void QxMenuHelper::draw(CDrawContext* context) {
    if (menu && menu->isOpen) menu->drawOpen(context);
}

CMouseEventResult QxMenuHelper::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    return menu ? menu->onMouseDown(where, buttons, mouseIndex) : kMouseEventNotHandled;
}

CMouseEventResult QxMenuHelper::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    return menu ? menu->onMouseUp(where, buttons, mouseIndex) : kMouseEventNotHandled;
}

CMouseEventResult QxMenuHelper::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    return menu ? menu->onMouseMoved(where, buttons, mouseIndex) : kMouseEventNotHandled;
}

void QxMenuHelper::onMouseCancelled(unsigned mouseIndex) {
    if (menu) menu->onMouseCancelled(mouseIndex);
}

bool QxMenuHelper::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return menu && menu->onWheel(where, distance, buttons);
}

void QxMenuHelper::looseFocus() {
    if (menu) menu->looseFocus();
}
