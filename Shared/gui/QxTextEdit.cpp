/*
 * Implements a single-line text entry whose text, background and dirty flag live in an embedded
 * kit text edit, while this control draws the text itself. The edit is laid out textOffset rows
 * below the control's top with mouseMargins around it, and hit tests go to that edit's mouseable
 * area. A press makes this control the frame's focus view or reopens the edit, and asks the
 * frame's key hook to grab keys. Losing focus closes the edit and then releases the keys.
 */
#include "QxTextEdit.h"

#include "QxFrame.h"
#include "QxPictureFont.h"

#include <cstdio>

using namespace VSTGUI;

// The embedded edit is built without a frame or background; both are set on it right after.
QxTextEdit::QxTextEdit(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                       CBitmap* background, int style)
    : QxControl(size, listener, tag, frame, background), textEdit(size, listener, tag, nullptr, nullptr) {
    kind = kQxControlTextEdit;
    textEdit.setBackground(background);
    textEdit.setStyle(style);
    textEdit.setText("textedit");
    textEdit.setParentFrame(frame);
    // The control takes the frame's focus itself, so that losing it also releases the keys.
    setWantsFocus(true);
    placeEdit(size);
}

// Only the top edge moves down by textOffset. For example r = (10,20,110,40) with textOffset 4
// gives the edit (10,24,110,40), and mouseMargins {2,3,2,3} (left, top, right, bottom) give it a
// mouseable area of (8,21,112,43).
void QxTextEdit::placeEdit(const CRect& r) {
    CRect edit(r);
    edit.top += textOffset;
    textEdit.setViewSize(edit, true);
    textEdit.setMouseableArea(CRect(edit.left - mouseMargins[0], edit.top - mouseMargins[1],
                                    edit.right + mouseMargins[2], edit.bottom + mouseMargins[3]));
}

void QxTextEdit::setText(float value) {
    char text[64];
    // %9.9f prints nine decimals, so 0.5f becomes "0.500000000"; snprintf never writes past the 64
    // bytes.
    std::snprintf(text, sizeof(text), "%9.9f", static_cast<double>(value));
    textEdit.setText(text);
}

void QxTextEdit::setText(int value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    textEdit.setText(text); // marks the edit dirty when the text changed
}

void QxTextEdit::setDirty(bool state) {
    QxControl::setDirty(state);
    textEdit.setDirty(state);
}

// The test uses the embedded edit's mouseable area, edges included, not this control's size, and
// it ignores buttons.
bool QxTextEdit::hitTest(const CPoint& where, const long buttons) {
    (void)buttons;
    const CRect& area = textEdit.getMouseableArea();
    return where.x >= area.left && where.x <= area.right && where.y >= area.top && where.y <= area.bottom &&
           isVisible() && getMouseEnabled();
}

void QxTextEdit::draw(CDrawContext* context) {
    if (!context || !isVisible()) return;
    if (CBitmap* b = textEdit.getBackground()) {
        if (bTransparencyEnabled)
            b->drawTransparent(context, size);
        else
            b->draw(context, size);
    }
    if (pictureFont) {
        pictureFont->draw(context, size, textEdit.getText(), 0, pictureFontCentred, 1);
    } else {
        // Style 32 is set only while the edit is open and is reset to 0 right after drawing, so it
        // does not carry over to later drawing in this context.
        context->setFont(font, fontSize, textEdit.isEditing() ? 32 : 0);
        context->setFontColor(textEdit.getFontColor());
        context->drawString(textEdit.getText(), size, false, textEdit.getHoriAlign());
        if (textEdit.isEditing()) context->setFont(font, fontSize, 0);
    }
    // Goes through the override, so both this control's flag and the edit's flag are cleared.
    setDirty(false);
}

void QxTextEdit::grabKeys(bool grab) {
    if (frame && frame->grabKeysHook) frame->grabKeysHook(grab);
}

CMouseEventResult QxTextEdit::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    if (!hitTest(where)) return kMouseEventNotHandled;
    textEdit.setParentFrame(frame);
    textEdit.setParentView(frame);
    grabKeys(true);
    // If focus already rests here, setting it again is skipped and the edit is opened directly.
    if (frame && frame->getFocusView() != this)
        frame->setFocusView(this);
    else
        textEdit.takeFocus();
    // Whatever the field holds when it closes differs from this, so the listener always hears it.
    textEdit.setText("invalid");
    return kMouseEventHandled;
}

void QxTextEdit::takeFocus() {
    grabKeys(true);
    textEdit.takeFocus();
}

// This reverses the order of takeFocus: the edit closes before the keys are released.
void QxTextEdit::looseFocus() {
    textEdit.looseFocus();
    grabKeys(false);
}

// The invalid argument is ignored and the view is always invalidated. The control's own mouseable
// area is the rect plus margins without textOffset, while placeEdit applies both to the edit.
void QxTextEdit::setViewSize(CRect& rect, bool invalid) {
    (void)invalid;
    CControl::setViewSize(rect, true);
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
    placeEdit(rect);
}

// Any mode other than 8 or 2 leaves the rect as is but still re-applies it. Mode 8 with delta
// (5,-3) on (0,0,100,20) gives (0,0,105,17). Here the edit gets r itself with no offset or
// margins. The result is always 1.
long QxTextEdit::editControlRect(CDrawContext* context, CPoint& delta, long& mode) {
    CRect r(size);
    if (mode == 8) {
        r.right += delta.x;
        r.bottom += delta.y;
    } else if (mode == 2) {
        r.offset(delta.x, delta.y);
    }
    CControl::setViewSize(r, true);
    if (context) draw(context);
    textEdit.setViewSize(r, true);
    textEdit.setMouseableArea(r);
    return 1;
}
