#pragma once
// QxMinMaxControl: a horizontal range slider. Two handles pick a minimum (the kit value) and a
// maximum, the range between can be dragged as a whole, values may be quantised to steps, and a
// progress value can be shown inside the range. The control's tag switches to the dragged
// handle's tag at each press. GUI thread only.
#include "QxControl.h"

class QxMinMaxControl : public QxControl {
public:
    QxMinMaxControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int minTag, int maxTag,
                    QxFrame* frame);

    void addMenu(QxControl* newMenu) override { menu = newMenu; }
    float quantise(float v) const;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;

    QxControl* menu = nullptr;
    VSTGUI::CBitmap* minHandleBitmap = nullptr;
    VSTGUI::CBitmap* maxHandleBitmap = nullptr;
    VSTGUI::CBitmap* rangeBitmap = nullptr;
    VSTGUI::CBitmap* crossedBitmap = nullptr;
    VSTGUI::CBitmap* progressBitmap = nullptr;
    VSTGUI::CColor rangeColor = VSTGUI::kRedCColor;
    VSTGUI::CColor crossedColor = VSTGUI::kGreenCColor;
    VSTGUI::CColor progressColor = VSTGUI::kWhiteCColor;
    VSTGUI::CPoint lastPoint;
    float* minRef = nullptr;
    float* maxRef = nullptr;
    float* progressRef = nullptr;
    float maxValue = 1.0f;
    float progressValue = -1.0f;
    float grabValue = 0;
    int32_t rangeSteps = 0;
    float grabPosition = 0;
    int32_t minTag;
    int32_t maxTag;
    int32_t rangeInset = 2;
    int32_t progressInset = 3;
    int32_t rangeAlpha = 128;
    uint32_t steps = 0;
    bool allowCross = false;
    bool pushOther = false;
    bool dragMin = false;
    bool dragRange = false;
    bool dragging = false;

private:
    long handleWidth(VSTGUI::CBitmap* b, long missing) const { return b ? b->getWidth() : missing; }
    long minHandleX(long m, long M) const;
    long maxHandleX(long m, long M) const;
    float relativeX(long x) const;
    int stepIndex(float v) const;
};
