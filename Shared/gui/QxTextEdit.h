#pragma once
// QxTextEdit: single-line text entry. It embeds a kit text edit that holds the text and opens the
// platform field on a press, draws the text itself (kit font or bitmap font), and asks the editor
// to grab all keys while the field is open. GUI thread only.
#include "QxControl.h"

class QxTextEdit : public QxControl {
public:
    QxTextEdit(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
               VSTGUI::CBitmap* background, int style);

    void setText(const char* text) { textEdit.setText(text); }
    void setText(float value);
    void setText(int value);
    const char* getText() const { return textEdit.getText(); }
    VSTGUI::CTextEdit& getTextEdit() { return textEdit; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    void takeFocus() override;
    void looseFocus() override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    VSTGUI::CRect& getMouseableArea(VSTGUI::CRect& rect) const override {
        return textEdit.getMouseableArea(rect);
    }
    const VSTGUI::CRect& getMouseableArea() const override { return textEdit.getMouseableArea(); }
    bool hitTest(const VSTGUI::CPoint& where, const long buttons = -1) override;
    void setBackground(VSTGUI::CBitmap* background) override { textEdit.setBackground(background); }
    VSTGUI::CBitmap* getBackground() const override { return textEdit.getBackground(); }
    void setDirty(bool state = true) override;
    bool isDirty() const override { return textEdit.isDirty(); }
    // The control is deleted by its owner; a kit release only keeps the embedded edit alive.
    void forget() override { textEdit.remember(); }
    // Layout editing: mode 8 grows the right and bottom edges, mode 2 moves the rectangle.
    long editControlRect(VSTGUI::CDrawContext* context, VSTGUI::CPoint& delta, long& mode);

    int32_t textOffset = 0;
    bool pictureFontCentred = true;

private:
    void grabKeys(bool grab);
    void placeEdit(const VSTGUI::CRect& r);

    VSTGUI::CTextEdit textEdit;
};
