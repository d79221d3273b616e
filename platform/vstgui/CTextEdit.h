#pragma once
// A one- or multi-line text control edited in place. Taking focus (a left press, or becoming the
// frame's focus view) opens a text field over it: the native view layer's when the frame lives in
// a native view, else a field held here (setEditText stands for typing). Losing focus reads the
// field, closes it and, when the text changed, tells the listener.
#include "CControl.h"
#include "CFontDesc.h"

#include <string>

namespace VSTGUI {

class CTextEdit : public CControl {
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, const long style = 0);
    ~CTextEdit() override;

    virtual void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    // copies at most 255 characters and the terminator
    void getText(char* out) const;

    void setFont(CFontRef newFont);
    CFontRef getFont() const { return font; }
    void setFontColor(CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(CColor color) { backColor = color; }
    CColor getBackColor() const { return backColor; }
    void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle(long newStyle) { style = newStyle; }
    long getStyle() const { return style; }
    void setMultiLine(bool state) { multiLine = state; }
    bool isMultiLine() const { return multiLine; }

    // Whether the field is open, and what it holds (for a field held here).
    bool isEditing() const { return editing; }
    void setEditText(const char* fieldText);
    const std::string& getEditText() const { return editText; }

    void draw(CDrawContext* context) override;
    void setViewSize(CRect& rect, bool invalid = true) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) override;
    void takeFocus() override;
    void looseFocus() override;
    bool isTypeOf(const char* type) const override;

private:
    std::string text;
    std::string editText;
    CFontRef font = nullptr;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    long style = 0;
    bool multiLine = false;
    bool editing = false;
    void* nativeField = nullptr;
    CNativeViewLayer* fieldLayer = nullptr;
};

} // namespace VSTGUI
