#include "SysTextOverlay.h"

#include "CDrawContext.h"
#include "CFontDesc.h"
#include "CFrame.h"
#include "CTextEdit.h"
#include "SysNativeView.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace qxsys {

namespace {

// Virtual keys of the letters A, X, C and V.
constexpr int kKeyA = 0;
constexpr int kKeyX = 7;
constexpr int kKeyC = 8;
constexpr int kKeyV = 9;

// The redrawn margin around an overlay: the field's focus and bezel drawing reaches beyond it.
constexpr CCoord kRedrawMargin = 15;

} // namespace

SysTextOverlay::SysTextOverlay(SysNativeViewLayer* layer, SysNativeView* view, CTextEdit* edit)
    : layer(layer), view(view), edit(edit), multiLine(edit->isMultiLine()) {
    if (CFontRef f = edit->getFont()) {
        font = f->getName();
        size = f->getSize();
        fontDesc = new CFontDesc(f->getName(), f->getSize(), f->getStyle());
    }
    background = edit->getBackColor();
    foreground = edit->getFontColor();
    // The text view's caret is white; the field's follows its text.
    caretColor = multiLine ? kWhiteCColor : foreground;
    if (!multiLine) {
        if (edit->getHoriAlign() == kCenterText) align = kCentred;
        if (edit->getHoriAlign() == kRightText) align = kRight;
    }
    content = edit->getText();
    opened = content;
    // A field that takes the keyboard selects its whole text; a text view puts the caret at the end.
    if (multiLine)
        selStart = content.size();
    else
        selLength = content.size();
    view->textOverlays.push_back(this);
    syncSize();
    layer->setFocusOverlay(this);
}

SysTextOverlay::~SysTextOverlay() {
    if (view) removeFromSuperview();
    if (fontDesc) fontDesc->forget();
}

bool SysTextOverlay::isFirstResponder() const {
    return layer->firstResponder() == this;
}

void SysTextOverlay::syncSize() {
    if (!edit || !view) return;
    const CRect visible = edit->getVisibleSize();
    CPoint visibleTop(visible.left, visible.top);
    edit->localToFrame(visibleTop);
    container = CRect(visibleTop.x, visibleTop.y - 2, visibleTop.x + visible.width(),
                      visibleTop.y + visible.height() + 2);
    const CRect& own = edit->getViewSize();
    CPoint ownTop(own.left, own.top);
    edit->localToFrame(ownTop);
    // Unclipped, the field fills its container.
    field = CRect(ownTop.x - visibleTop.x, ownTop.y - visibleTop.y, 0, 0);
    field.setWidth(own.width());
    field.setHeight(own.height() + 4);
    CRect redraw(container);
    redraw.inset(-kRedrawMargin, -kRedrawMargin);
    view->setNeedsDisplayInRect(redraw);
}

void SysTextOverlay::setSelection(size_t start, size_t length) {
    selStart = std::min(start, content.size());
    selLength = std::min(length, content.size() - selStart);
    anchor = selStart;
}

namespace {
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

void SysTextOverlay::moveCaret(int direction, bool extend) {
    size_t to = caret();
    if (!extend && selLength != 0) {
        // A move without Shift first collapses the selection at the side it goes to.
        to = direction < 0 ? selStart : selStart + selLength;
    } else if (direction < 0 && to > 0) {
        do --to;
        while (to > 0 && isContinuation(content[to]));
    } else if (direction > 0 && to < content.size()) {
        do ++to;
        while (to < content.size() && isContinuation(content[to]));
    }
    if (!extend) anchor = to;
    selStart = std::min(anchor, to);
    selLength = std::max(anchor, to) - selStart;
    changed(false);
}

void SysTextOverlay::moveCaretToEdge(bool toEnd, bool extend) {
    const size_t to = toEnd ? content.size() : 0;
    if (!extend) anchor = to;
    selStart = std::min(anchor, to);
    selLength = std::max(anchor, to) - selStart;
    changed(false);
}

void SysTextOverlay::selectAll() {
    setSelection(0, content.size());
}

void SysTextOverlay::replaceSelection(const std::string& with) {
    content.replace(selStart, selLength, with);
    selStart += with.size();
    selLength = 0;
    anchor = selStart;
}

void SysTextOverlay::insertText(const std::string& typed) {
    replaceSelection(typed);
    changed();
}

void SysTextOverlay::deleteBackward() {
    if (selLength == 0) {
        if (selStart == 0) return;
        // back over one whole UTF-8 character
        size_t start = selStart - 1;
        while (start > 0 && (static_cast<unsigned char>(content[start]) & 0xC0) == 0x80) --start;
        selLength = selStart - start;
        selStart = start;
    }
    replaceSelection(std::string());
    changed();
}

void SysTextOverlay::deleteForward() {
    if (selLength == 0) {
        if (selStart >= content.size()) return;
        size_t end = selStart + 1;
        while (end < content.size() && isContinuation(content[end])) ++end;
        selLength = end - selStart;
    }
    replaceSelection(std::string());
    changed();
}

void SysTextOverlay::cut() {
    if (selLength == 0) return;
    layer->pasteboard = content.substr(selStart, selLength);
    replaceSelection(std::string());
    changed();
}

void SysTextOverlay::copy() {
    if (selLength != 0) layer->pasteboard = content.substr(selStart, selLength);
}

void SysTextOverlay::paste() {
    if (!layer->pasteboard.empty()) insertText(layer->pasteboard);
}

bool SysTextOverlay::performKeyEquivalent(int virtualKey, unsigned modifiers) {
    if (!(modifiers & kSysCommand)) return false;
    void (SysTextOverlay::*action)() = nullptr;
    switch (virtualKey) {
    case kKeyA:
        action = &SysTextOverlay::selectAll;
        break;
    case kKeyX:
        action = &SysTextOverlay::cut;
        break;
    case kKeyC:
        action = &SysTextOverlay::copy;
        break;
    case kKeyV:
        action = &SysTextOverlay::paste;
        break;
    default:
        return false;
    }
    // The application sends the action to whoever has the keyboard.
    SysTextOverlay* target = layer->firstResponder();
    if (!target) return false;
    (target->*action)();
    return true;
}

void SysTextOverlay::changed(bool textChanged) {
    if (view) {
        CRect redraw(container);
        redraw.inset(-kRedrawMargin, -kRedrawMargin);
        view->setNeedsDisplayInRect(redraw);
    }
    if (textChanged && !multiLine) textDidChange();
}

void SysTextOverlay::textDidChange() {
    if (!edit || multiLine) return;
    // The edit holds the field's text while it is open; taking it as the edit's own text here would
    // make the close find no change and never tell the listener.
    edit->setEditText(content.c_str());
}

void SysTextOverlay::textDidEndEditing() {
    if (!edit || multiLine) return;
    endEditing();
}

void SysTextOverlay::returnPressed() {
    if (multiLine)
        insertText("\n");
    else
        textDidEndEditing();
}

void SysTextOverlay::cancelEditing() {
    if (!edit) return;
    content = opened;
    setSelection(content.size(), 0);
    changed();
    endEditing();
}

void SysTextOverlay::endEditing() {
    if (!edit) return;
    CTextEdit* ending = edit;
    // Through the frame, so that it no longer counts the edit as its focus view. The edit removes
    // this overlay on the way; nothing here is touched afterwards.
    CFrame* frame = ending->getFrame();
    if (frame && frame->getFocusView() == ending)
        frame->setFocusView(nullptr);
    else
        ending->looseFocus();
}

void SysTextOverlay::removeFromSuperview() {
    edit = nullptr;
    layer->overlayGone(this);
    if (!view) return;
    auto& siblings = view->textOverlays;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    CRect redraw(container);
    redraw.inset(-kRedrawMargin, -kRedrawMargin);
    view->setNeedsDisplayInRect(redraw);
    view = nullptr;
}

void SysTextOverlay::draw(CDrawContext* context) const {
    if (!context || !view) return;
    CRect clip;
    context->getClipRect(clip);
    clip.bound(container);
    if (clip.isEmpty()) return;
    context->setClipRect(clip);
    CRect box(field);
    box.offset(container.left, container.top);
    context->setFillColor(background);
    context->drawRect(box, kDrawFilled);
    if (fontDesc) context->setFont(fontDesc);
    context->setFontColor(foreground);
    const CHoriTxtAlign hAlign = align == kCentred ? kCenterText : align == kRight ? kRightText : kLeftText;
    context->drawString(content.c_str(), box, false, hAlign);
    if (!isFirstResponder() || selLength != 0 || multiLine) return;
    // The caret, placed as drawString places the text.
    const CCoord whole = context->getStringWidth(content.c_str());
    const CCoord before = context->getStringWidth(content.substr(0, selStart).c_str());
    CCoord x = box.left;
    if (hAlign == kCenterText)
        x += std::round((box.width() - whole) / 2);
    else if (hAlign == kRightText)
        x = std::round(box.right - whole);
    x = std::clamp(x + before, box.left, box.right - 1);
    context->setFillColor(caretColor);
    context->drawRect(CRect(x, box.top + 3, x + 1, box.bottom - 3), kDrawFilled);
}

} // namespace qxsys
