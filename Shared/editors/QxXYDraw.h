#pragma once
// QxXYDraw: shows a raw pixel buffer that its owner draws into (the trace of a vector scope) and
// lets what was drawn fade into a trail: at most once every 251 ms every pixel, or only those of
// the centred octagon that a round trace covers, is scaled towards zero by an external factor. It
// takes no input. GUI thread only; the buffer, colour and factor stay the owner's.
#include "QxBufferDraw.h"
#include "QxControl.h"

#include <cstdint>

class QxXYDraw : public QxControl {
public:
    QxXYDraw(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~QxXYDraw() override = default;

    void initalize(QxRawBlit* buffer, VSTGUI::CColor* colour, float* fadeFactor, bool octagon);
    void update(VSTGUI::CDrawContext* context) override;
    // The first draw only gives the buffer its offscreen (and so its pixel memory).
    void draw(VSTGUI::CDrawContext* context) override;

    int64_t getLastFadeTime() const { return lastFadeTime; }
    void setLastFadeTime(int64_t ms) { lastFadeTime = ms; }
    QxRawBlit* getBuffer() const { return buffer; }
    VSTGUI::CColor* getColour() const { return colour; }

private:
    int64_t lastFadeTime;
    QxRawBlit* buffer = nullptr;
    VSTGUI::CColor* colour = nullptr;
    float* fadeFactor = nullptr;
    bool octagon = false;
};
