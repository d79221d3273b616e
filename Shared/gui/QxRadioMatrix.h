#pragma once
// QxRadioMatrix: a grid of radio cells of which one, held in an external float, is shown selected
// by drawing its part of an on-picture; clicks and drags select the cell under the pointer, two
// stepping buttons (tags 10051 next, 10052 previous) move the selection with wrap-around, and a
// right click opens a menu. GUI thread only.
#include "QxControl.h"

class QxRadioMatrix : public QxControl, private VSTGUI::CControlListener {
public:
    static constexpr long kNextTag = 10051;
    static constexpr long kPreviousTag = 10052;

    QxRadioMatrix(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);

    int pixToX(long x) const;
    int pixToY(long y) const;
    int cellAt(const VSTGUI::CPoint& where) const { return columns * pixToY(where.y) + pixToX(where.x); }
    // the listener to give the stepping buttons
    VSTGUI::CControlListener* stepListener() { return this; }

    void addMenu(QxControl* newMenu) override { menu = newMenu; }
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned) override {}

    QxControl* menu = nullptr;
    float* boundValue = nullptr;
    VSTGUI::CBitmap* cellBitmap = nullptr;
    int32_t numCells = 0;
    int32_t columns = 1;
    int32_t rows = 1;

private:
    void valueChanged(VSTGUI::CControl* control) override;
    float selected() const { return boundValue ? *boundValue : getValue(); }
};
