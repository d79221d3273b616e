#pragma once
// Level meters over a float the audio side writes: QxLevelMeter draws a gradient bar of the level's
// fourth root; QxLevelMeterPic picks a frame of a strip and lets the shown level fall slowly after
// a peak (it reads and clears the owner's running maximum). GUI thread only; the float is read
// without a lock, a lost update only changes one displayed frame.
#include "QxControl.h"

class QxLevelMeter : public QxControl {
public:
    QxLevelMeter(VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                 float* level, bool horizontal);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;

    VSTGUI::CColor meterBackColor = VSTGUI::kBlackCColor;
    float* levelRef;
    float shownLevel = -1.0f;
    bool horizontal;

    static float fourthRoot(float level);
};

class QxLevelMeterPic : public QxControl {
public:
    QxLevelMeterPic(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                    VSTGUI::CBitmap* strip, unsigned frames, float* level);

    virtual float getMaxValue() { return levelRef ? *levelRef : 0.0f; }
    virtual void resetMaxValue() {
        if (levelRef) *levelRef = 0;
    }
    // The strip frame for a shown level (1.0 is the unity frame; above it the frames run faster).
    int frameFor(float v) const;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;

    uint32_t frameCount;
    uint32_t unityFrame;
    int32_t currentFrame = 0;
    float peak = 0;
    float current = 0;
    float* levelRef;
    bool horizontalStrip = false;
    VSTGUI::CPoint stripOffset;
};
