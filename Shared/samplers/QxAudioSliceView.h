#pragma once
// QxAudioSliceView: the slice sampler's main view. It shows the current layer's play range
// enlarged with its markers as numbered handles and the sounding voices' positions, auditions a
// slice on a click, moves markers in the handle strip at the bottom, and takes dropped audio files
// and dragged sample regions. GUI thread only.
#include "QxAudioDraw.h"
#include "QxControl.h"

#include <atomic>

class QxSliceSampler;

class QxAudioSliceView : public QxControl {
public:
    static constexpr long kHandleStrip = 20;
    static constexpr long kSpriteCell = 21;
    static constexpr long kSpriteRow = 93;

    QxAudioSliceView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                     QxSliceSampler& sampler);
    ~QxAudioSliceView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void update(VSTGUI::CDrawContext* context) override;

    void preDraw();
    void preDrawDo();
    // The layer frame under a pointer column, and the pixel column of a layer frame.
    int64_t frameAt(long x) const;
    long pixelOf(int64_t frame) const;

    int32_t lastChange;
    int32_t lastPlay;
    uint64_t& changeSource;
    std::atomic<uint64_t>& playSource;
    uint64_t* startRef;
    uint64_t* endRef;
    QxAudioDraw drawer;
    QxSliceSampler& sampler;
    int32_t draggedMarker = -1;
    VSTGUI::CBitmap* markerSprites = nullptr;
    VSTGUI::CBitmap* areaOverlay = nullptr;
    uint8_t needsRender = 1;

private:
    bool layerReady() const;
    void tellListener();
};
