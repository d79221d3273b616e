#pragma once
// T2LevelMeter: the output meter, a bar with peak hold and decay and a clip image. GUI thread only.
#include "QxControl.h"

#include <cstdint>

class T2LevelMeter : public QxControl {
public:
    T2LevelMeter(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~T2LevelMeter() override = default;

    // The clip image takes the view's right end; the bar keeps the rest.
    void setOverBmp(VSTGUI::CBitmap* bitmap);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;

    VSTGUI::CBitmap* leftCap = nullptr;
    VSTGUI::CBitmap* middle = nullptr;
    VSTGUI::CBitmap* rightCap = nullptr;
    VSTGUI::CBitmap* overBitmap = nullptr;
    VSTGUI::CRect barRect;
    VSTGUI::CRect overRect;
    const float* level = nullptr;
    int64_t shownLength = 0;
    int64_t clipHoldMs = 500;
    int64_t clipTime = 0;
    float shownLevel = -1;
    bool clipped = false;
};
