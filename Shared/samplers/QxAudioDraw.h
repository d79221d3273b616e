#pragma once
// QxAudioDraw: renders a waveform, an optional highlighted range and overlay pictures into an
// offscreen that a view later copies to the screen. Embedded in the slice sampler's views; GUI
// thread only.
#include "vstgui.h"

#include <cstdint>

class QxAudioDraw {
public:
    QxAudioDraw(VSTGUI::CColor background, VSTGUI::CColor selection, VSTGUI::CColor line)
        : backgroundColour(background), selectionColour(selection), lineColour(line) {}
    ~QxAudioDraw() { destroy(); }
    QxAudioDraw(const QxAudioDraw&) = delete;
    QxAudioDraw& operator=(const QxAudioDraw&) = delete;

    // Renders n samples of data (may be null) at rect's size. selStart/selEnd are the highlighted
    // columns, -1 for none; both overlays may be null.
    void preDraw(const VSTGUI::CRect& rect, const float* data, uint64_t n, VSTGUI::CFrame* frame,
                 VSTGUI::CBitmap* rangeOverlay, int32_t selStart, int32_t selEnd,
                 VSTGUI::CBitmap* areaOverlay);
    void destroy();

    VSTGUI::COffscreenContext* offscreen = nullptr;
    VSTGUI::CColor backgroundColour;
    VSTGUI::CColor selectionColour;
    VSTGUI::CColor lineColour;
};
