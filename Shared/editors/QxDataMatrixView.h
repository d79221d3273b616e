#pragma once
// Cell editor of a data matrix: the current line as a grid of steps by rows, each cell a frame of
// a state bitmap, edited by paint, swap, step or step-and-carry gestures and by the wheel.
#include "QxControl.h"
#include "QxDataMatrix.h"

#include <cstdint>

class QxDataMatrixView : public QxControl {
public:
    QxDataMatrixView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                     bool unused = false);

    void init(QxDataMatrixBase* matrix, VSTGUI::CBitmap* bitmap);
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    unsigned long pixToX(double x) const;
    unsigned long pixToY(double y) const;

    VSTGUI::CBitmap* stateBitmap = nullptr;
    VSTGUI::CPoint mousePoint{0, 0};
    QxDataMatrixBase* matrix = nullptr;
    int32_t dragValue = 0;
    uint64_t startStep = 0, startRow = 0;
    bool mouseDown = false;
    uint64_t lastLine = 0;
    int8_t skipZeroState = 1;

private:
    bool usable() const { return matrix && matrix->numSteps > 0 && matrix->numRows > 0; }
    long cellWidth() const;
    long cellHeight() const;
    void apply(unsigned long step, unsigned long row, const long& buttons, bool press);
    void redraw();
};
