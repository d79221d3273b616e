#pragma once
// QxAudioZoomView: the slice sampler's overview strip. It shows the current layer's whole file
// with its markers and play range, lets the user drag the range's start, end or the whole range,
// scrolls the range with the wheel and takes a dropped file. GUI thread only; it follows the
// sampler through its change counter.
#include "QxAudioDraw.h"
#include "QxControl.h"

class QxSliceSampler;

class QxAudioZoomView : public QxControl {
public:
    // The range keeps this many frames while an edge is dragged or scrolled.
    static constexpr int64_t kMinRange = 2000;

    QxAudioZoomView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                    QxSliceSampler& sampler);
    ~QxAudioZoomView() override;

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
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void update(VSTGUI::CDrawContext* context) override;

    // Renders the current layer into the drawer.
    void preDraw();
    VSTGUI::CRect waveArea() const;

    int32_t lastChange;
    uint64_t& changeSource;
    QxAudioDraw drawer;
    QxSliceSampler& sampler;
    int32_t dragMode = 0; // 0 none, 1 start, 2 end, 3 whole range
    int32_t grabOffset = 0;
    int32_t grabLength = 0;
    VSTGUI::CBitmap* rangeOverlay = nullptr;
    VSTGUI::CBitmap* startHandle = nullptr;
    VSTGUI::CBitmap* endHandle = nullptr;
    VSTGUI::CBitmap* areaOverlay = nullptr;
    VSTGUI::CBitmap* markerPicture = nullptr;

private:
    bool hasFile() const;
    int64_t frameAt(long x) const;
    void applyMove(int64_t f);
    void tellListener();
};
