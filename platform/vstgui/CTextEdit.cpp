/*
 * Keeps a text control's committed text apart from the text of an open edit field. takeFocus
 * copies the text into the field, using a native field from the installed view layer when the
 * frame has a platform view. looseFocus reads the field back, closes it and tells the listener
 * only when the result differs. draw always paints the committed text.
 */
#include "CTextEdit.h"

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "CNativeViewLayer.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* txt,
                     CBitmap* background, const long style)
    : CControl(size, listener, tag, background), text(txt ? txt : ""), style(style) {
    setFont(kNormalFont);
    bWantsFocus = true;
}

CTextEdit::~CTextEdit() {
    // The native field belongs to the layer that created it, so it is removed there if the control
    // is destroyed while editing.
    if (nativeField && fieldLayer) fieldLayer->removeTextField(nativeField);
    if (font) font->forget();
}

void CTextEdit::setText(const char* newText) {
    const std::string s(newText ? newText : "");
    // A null argument counts as empty, and unchanged text does not dirty the view.
    if (s == text) return;
    text = s;
    setDirty(true);
}

void CTextEdit::getText(char* out) const {
    if (!out) return;
    // The buffer must hold 256 bytes: a 300-character text copies 255 and writes the terminator at
    // out[255].
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void CTextEdit::setFont(CFontRef newFont) {
    if (!newFont) return;
    // The new font is remembered before the old one is forgotten, so passing the current font
    // again keeps its reference.
    newFont->remember();
    if (font) font->forget();
    font = newFont;
    setDirty(true);
}

void CTextEdit::setEditText(const char* fieldText) {
    // Ignored while no field is open; takeFocus resets editText from text anyway.
    if (editing) editText = fieldText ? fieldText : "";
}

void CTextEdit::draw(CDrawContext* context) {
    if (pBackground) {
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, size);
        else
            pBackground->draw(context, size);
    } else if (!bTransparencyEnabled) {
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
    }
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(text.c_str(), size, false, horiAlign);
    setDirty(false);
}

void CTextEdit::setViewSize(CRect& rect, bool invalid) {
    CControl::setViewSize(rect, invalid);
    if (nativeField && fieldLayer) fieldLayer->moveTextField(nativeField, this);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)mouseIndex;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (pParentFrame && pParentFrame->getFocusView() != this)
        pParentFrame->setFocusView(this);
    else
        takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    if (editing) return;
    editing = true;
    editText = text;
    CNativeViewLayer* layer = CNativeViewLayer::installed();
    if (layer && pParentFrame && pParentFrame->getPlatformView()) {
        nativeField = layer->addTextField(pParentFrame, this);
        if (nativeField) fieldLayer = layer;
    }
    setDirty(true);
}

void CTextEdit::looseFocus() {
    if (!editing) return;
    std::string fieldText = editText;
    if (nativeField && fieldLayer) {
        fieldText = fieldLayer->getTextFieldText(nativeField);
        fieldLayer->removeTextField(nativeField);
    }
    nativeField = nullptr;
    fieldLayer = nullptr;
    editing = false;
    setDirty(true);
    // The listener runs after editing has ended, so it sees isEditing false and the new text.
    if (fieldText != text) {
        text = fieldText;
        if (listener) listener->valueChanged(this);
    }
}

bool CTextEdit::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTextEdit") == 0) || CControl::isTypeOf(type);
}

} // namespace VSTGUI
