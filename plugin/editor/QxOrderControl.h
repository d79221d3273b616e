#pragma once
// QxOrderControl: the invisible strip over the effect names of the main view. It turns presses
// and drags into pick (value 0), move (1) and drop (2) reports for its listener, opens the
// attached menu on a right click for the lane shown in the clicked row, and tracks the row under
// the pointer. GUI thread only.
#include "QxControl.h"

#include <cstdint>

class T2GuiHelper;

class QxOrderControl : public QxControl {
public:
    QxOrderControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                   int numRows, T2GuiHelper* guiHelper);

    // Row mode: the row under y (0..numRows - 1). Insertion mode: the gap under y (0..numRows),
    // over a range widened by half a row at both ends.
    int y2Row(long y, bool rowMode) const;

    void draw(VSTGUI::CDrawContext*) override { setDirty(false); }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    T2GuiHelper* guiHelper;
    QxControl* menu = nullptr;
    int32_t numRows;
    int32_t pickedRow = 0;
    int32_t targetRow = 0;
    bool dragging = false;
    // The hover row lives with the owning view (-1 none); it points here until the owner points it
    // at its own field. hoverView is redrawn when the hover leaves (the control itself when null).
    int32_t ownHoverRow = -1;
    int32_t* hoverRow = &ownHoverRow;
    VSTGUI::CView* hoverView = nullptr;

private:
    void hover(const VSTGUI::CPoint& where);
    void report(float value);
};
