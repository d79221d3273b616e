#pragma once
// T2ValueDisplay: a parameter's name, or its value while its knob is touched; drag, wheel, value list.
#include "QxControl.h"

#include <string>

class QxEffect;
class QxOptionMenu;
class T2Knob;

class T2ValueDisplay : public QxControl {
public:
    // flag: kept for the owner
    T2ValueDisplay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                   bool flag = false);
    ~T2ValueDisplay() override = default;

    // The next idle redraws whatever the attached value is.
    void attach(float* value, QxEffect* effect, unsigned paramIndex, char* modePtr);
    void detach();

    void draw(VSTGUI::CDrawContext* context) override;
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
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    // The text shown for the current value (the label aside).
    std::string valueText() const;

    void (*strConvert)(float value, char* out) = nullptr;
    void (*strConvertCtx)(float value, char* out, void* context) = nullptr;
    T2Knob* knob = nullptr;
    VSTGUI::CColor textColor = VSTGUI::kQxInvalidColor;
    void* convertContext = nullptr;
    std::string label;
    int textAlign = VSTGUI::kCenterText;
    VSTGUI::CControlListener* editListener = nullptr;
    float shownValue = -1;
    float* value = nullptr;
    QxEffect* effect = nullptr;
    unsigned paramIndex = 0;
    char* modePtr = nullptr;
    QxOptionMenu* valueMenu = nullptr;
    QxControl* menu = nullptr;
    VSTGUI::CPoint lastPoint;
    float touched = 0; // the knob's touchFlag points here
    char shownMode = 0;
    bool dragging = false;
    bool shownTouched = false;
    bool flag;
};
