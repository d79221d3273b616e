#pragma once
// QxMenuHelper: the overlay that carries an open option menu's list into the frame. The menu adds
// it to the frame as the frame's modal view while the list is open; it draws the list and passes
// every mouse, wheel and focus event to the menu. GUI thread only.
#include "QxControl.h"

class QxOptionMenu;

class QxMenuHelper : public QxControl {
public:
    QxMenuHelper(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                 QxOptionMenu* menu);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void looseFocus() override;
    bool getOpenFlag() const override { return openFlag; }

    QxOptionMenu* menu;
    // the frame's alternative routing (a press delivered as a release); nothing sets it
    bool openFlag = false;
};
