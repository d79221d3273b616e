#pragma once
// Display-only shapes of an attack-hold-decay-sustain-release envelope, drawn from five floats
// the owner keeps (times in fifths of the width, sustain a level 0..1) as a filled curve.
#include "QxBufferDraw.h"
#include "QxControl.h"

#include <memory>

namespace qxenvelope {
// Fills width columns of buffer with the shape; minimumAttack gives the attack at least one column.
void fillShape(float* buffer, long width, const float values[5], bool minimumAttack);
} // namespace qxenvelope

// Recomputes its column values when a watched value changes and renders them when drawn.
class QxAHDSRView : public QxControl {
public:
    QxAHDSRView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                bool unused = false);
    ~QxAHDSRView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void update(VSTGUI::CDrawContext* context) override;
    void updateBuffer();
    void createOffScreen();

    std::unique_ptr<VSTGUI::CBitmap> offscreenBitmap;
    QxBufferDraw renderer;
    VSTGUI::CPoint lastClick{0, 0};
    // attack, hold, decay, sustain, release
    float* params[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    float cached[5] = {0, 0, 0, 0, 0};
};

// Renders its shape as soon as a watched value changes; drawing only copies the pixels.
class QxEnvelopeView : public QxControl {
public:
    QxEnvelopeView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void setColors(VSTGUI::CColor background, VSTGUI::CColor fill, VSTGUI::CColor line);
    void updateGraphBuffer();

    QxBufferDraw renderer;
    float cached[5] = {0, 0, 0, 0, 0};
    // attack, hold, decay, sustain, release
    float* params[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};
