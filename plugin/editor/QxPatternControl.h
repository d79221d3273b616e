#pragma once
// QxPatternControl: the header's pattern selector, twelve keys laid out as one piano octave. A
// key shows whether it is the current pattern, hovered and has zones; pressing or sliding over
// the keys selects patterns through the plug-in's automated pattern parameter. GUI thread only.
#include "QxControl.h"
#include "QxInformManager.h"

#include <cstdint>

class T2GuiHelper;

class QxPatternControl : public QxControl, public QxInfoListener {
public:
    static constexpr int kNumKeys = 12;

    // `unused` is kept for the header's call
    QxPatternControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                     int unused, T2GuiHelper* guiHelper);
    ~QxPatternControl() override = default;

    // Places the keys relative to the view and picks each key's image.
    void prepare();
    // The key whose hit area holds the point (black keys first), else fallback.
    int x2Pattern(const VSTGUI::CPoint& where, int fallback) const;
    // The pattern parameter's value for the key under the point (key 0 when none).
    float x2PatternNormalized(const VSTGUI::CPoint& where) const;
    // Re-reads which patterns have zones; a change redraws.
    void evaluateContent();
    void onInformation(int kind, void* data) override;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    T2GuiHelper* guiHelper;
    QxControl* menu = nullptr;
    VSTGUI::CBitmap* keyC = nullptr;
    VSTGUI::CBitmap* keyD = nullptr; // also G and A
    VSTGUI::CBitmap* keyE = nullptr;
    VSTGUI::CBitmap* keyF = nullptr;
    VSTGUI::CBitmap* keyB = nullptr;
    VSTGUI::CBitmap* keyBlack = nullptr;
    VSTGUI::CBitmap* keyBitmaps[kNumKeys] = {};
    VSTGUI::CRect drawRects[kNumKeys];
    VSTGUI::CRect hitRects[kNumKeys];
    int32_t shownPattern = -1;
    int32_t hoverKey = -1;
    int32_t shownLoadCount = -1;
    bool hasContent[kNumKeys] = {};
    bool pressed = false;

private:
    int currentPattern() const;
    void select(const VSTGUI::CPoint& where);
};
