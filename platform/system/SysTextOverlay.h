#pragma once
// A native text field laid over a kit text edit while it is edited in place: one line for a plain
// text edit, a text view in a scroll view for a multi-line one. It shows the edit's font, colours
// and text, passes every change of a one-line field to the edit, and ends the edit when the field
// ends editing. Tests and window systems type into it through the editing operations below. It
// lives in its native view's overlays until the edit removes it; once removed it no longer touches
// the edit, whatever reaches it late. Main thread only.
#include "CColor.h"
#include "CRect.h"
#include "VSTGUITypes.h"

#include <string>

namespace qxsys {

class SysNativeView;
class SysNativeViewLayer;

class SysTextOverlay {
public:
    enum Alignment { kNatural, kCentred, kRight };

    SysTextOverlay(SysNativeViewLayer* layer, SysNativeView* view, VSTGUI::CTextEdit* edit);
    ~SysTextOverlay();
    SysTextOverlay(const SysTextOverlay&) = delete;
    SysTextOverlay& operator=(const SysTextOverlay&) = delete;

    // the edit being edited; null once removed
    VSTGUI::CTextEdit* textEdit() const { return edit; }
    SysNativeView* hostView() const { return view; }
    bool isMultiLine() const { return multiLine; }
    bool isFirstResponder() const;

    // Places the overlay over the edit: the container is the edit's visible rectangle in frame
    // coordinates, 2 more at the top and at the bottom; the field inside it is the edit's
    // rectangle, 4 taller. The container grown by 15 is redrawn.
    void syncSize();
    // In the native view's coordinates; the field's rectangle is in the container's.
    const VSTGUI::CRect& containerFrame() const { return container; }
    const VSTGUI::CRect& fieldFrame() const { return field; }

    const std::string& fontName() const { return font; }
    long fontSize() const { return size; }
    VSTGUI::CColor backColor() const { return background; }
    VSTGUI::CColor textColor() const { return foreground; }
    Alignment alignment() const { return align; }
    // the field editor's selected-text background (the edit's back colour); the text view's caret
    VSTGUI::CColor selectionColor() const { return background; }
    VSTGUI::CColor insertionPointColor() const { return caretColor; }

    // Editing as a person types: the text, and the selection as byte offsets into it.
    const std::string& text() const { return content; }
    size_t selectionStart() const { return selStart; }
    size_t selectionLength() const { return selLength; }
    void setSelection(size_t start, size_t length);
    void selectAll();
    // replaces the selection by the text
    void insertText(const std::string& typed);
    // the selection, or the character before the caret
    void deleteBackward();
    // the selection, or the character after the caret
    void deleteForward();
    // Moves the caret one character back (-1) or on (+1), or to the start or the end of the text;
    // extending moves the selection's free end and keeps the end where the selection started.
    void moveCaret(int direction, bool extend);
    void moveCaretToEdge(bool toEnd, bool extend);
    void cut();
    void copy();
    void paste();
    // A key with the Command key: A, X, C and V (virtual keys 0, 7, 8, 9) select all, cut, copy
    // and paste through the application, answered yes when a first responder took the action;
    // other keys are the field's own business (no).
    bool performKeyEquivalent(int virtualKey, unsigned modifiers);

    // Notifications of the one-line field (the text view has none). A change passes the field's
    // text to the edit; the end of editing ends the edit's focus.
    void textDidChange();
    void textDidEndEditing();
    // Return in the one-line field ends the edit with its text (a text view takes a new line);
    // Escape puts back the text the field opened with and ends the edit.
    void returnPressed();
    void cancelEditing();
    // Forgets the edit, leaves the native view and gives up the keyboard focus.
    void removeFromSuperview();

    // Draws the field over the frame (the context draws in the native view's coordinates).
    void draw(VSTGUI::CDrawContext* context) const;

private:
    friend class SysNativeView;
    friend class SysNativeViewLayer;
    void changed(bool textChanged = true);
    void replaceSelection(const std::string& with);
    void endEditing();
    size_t caret() const { return anchor == selStart ? selStart + selLength : selStart; }

    SysNativeViewLayer* layer;
    SysNativeView* view;
    VSTGUI::CTextEdit* edit;
    bool multiLine;
    VSTGUI::CRect container;
    VSTGUI::CRect field;
    std::string font;
    long size = 0;
    VSTGUI::CFontDesc* fontDesc = nullptr; // owned; one reference
    VSTGUI::CColor background;
    VSTGUI::CColor foreground;
    VSTGUI::CColor caretColor;
    Alignment align = kNatural;
    std::string content;
    std::string opened; // the text the field opened with
    size_t anchor = 0;  // the selection's fixed end
    size_t selStart = 0;
    size_t selLength = 0;
};

} // namespace qxsys
