/*
 * Implements the control's dirty tracking, value clamping, reset to the default value, and the
 * edit bracket that informs both the listener and the frame. Dirtiness compares value with
 * oldValue, so setDirty and setOldValue control redrawing.
 */
#include "CControl.h"

#include "CFrame.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    if (background) setBackground(background);
}

bool CControl::isDirty() const {
    return oldValue != value || CView::isDirty();
}

// A dirty control forgets the value it last drew, so that any value counts as changed.
void CControl::setDirty(bool state) {
    CView::setDirty(state);
    // Any value other than -1 gets oldValue -1, and -1 gets 0, so the two always differ until
    // setDirty(false) makes them equal.
    if (state)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

void CControl::doIdleStuff() {
    if (pParentFrame) pParentFrame->doIdleStuff();
}

void CControl::bounceValue() {
    // The bounds may come in either order: with vmin 1 and vmax 0 the value is still clamped to
    // 0..1.
    value = std::clamp(value, std::min(vmin, vmax), std::max(vmin, vmax));
}

bool CControl::checkDefaultValue(long button) {
    if (button != (kControl | kLButton)) return false;
    beginEdit();
    value = getDefaultValue();
    // valueChanged is sent only if the default differs from the value last drawn, or the view is
    // already dirty.
    if (isDirty() && listener) listener->valueChanged(this);
    endEdit();
    return true;
}

void CControl::beginEdit() {
    if (listener) listener->controlBeginEdit(this);
    if (pParentFrame) {
        pParentFrame->setFocusView(this);
        pParentFrame->beginEdit(tag);
    }
}

void CControl::endEdit() {
    if (pParentFrame) pParentFrame->endEdit(tag);
    if (listener) listener->controlEndEdit(this);
}

void CControl::copyBackOffset() {
    backOffset = size.getTopLeft();
}

bool CControl::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CControl") == 0) || CView::isTypeOf(type);
}

} // namespace VSTGUI
