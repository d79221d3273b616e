#pragma once
// QxMouseArea: an invisible control that reports the mouse over its rectangle to its listener as
// numbers (relative position, buttons, modifiers, wheel), while pressed and, when asked, while
// hovering. QxDialog: a bare control that draws and routes to a fixed set of controls, as a base
// for dialogs. GUI thread only.
#include "QxControl.h"

#include <vector>

class QxMouseArea : public QxControl {
public:
    QxMouseArea(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override { (void)context, (void)isVisible(); }
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    float leftDown = 0;
    float rightDown = 0;
    float posX = 0;
    float posY = 0;
    float shiftDown = 0;
    float commandDown = 0;
    float wheel = 0;
    bool clampPosition = true;
    bool pressed = false;
    bool inside = false;
    bool hoverReport = false;
    bool undoLeftOnly = false;
    bool wheelEnabled = true;

private:
    void readButtons(long buttons);
    void readPosition(const VSTGUI::CPoint& where, bool clamp);
    void report();
};

class QxDialog : public QxControl, public VSTGUI::CControlListener {
public:
    QxDialog(VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    void valueChanged(VSTGUI::CControl*) override {}
    long controlModifierClicked(VSTGUI::CControl*, long) override { return 0; }
    void controlBeginEdit(VSTGUI::CControl*) override {}
    void controlEndEdit(VSTGUI::CControl*) override {}

    // Filled by subclasses; null entries are skipped.
    std::vector<QxControl*> dialogControls;
    int32_t dialogControlCount = 0;

private:
    size_t count() const;
};
