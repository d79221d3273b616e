#pragma once
// QxAudioView: shows the waveform of a 16-bit sample, a sampler-plus sample or a raw float array
// as a min/max overview, one column per pixel, with zoom and scroll bars, a playhead and (for a
// 16-bit sample in zero-crossing mode) its loop region. A click opens a file dialog, a dropped file
// is loaded, and modifier clicks move the loop points to the next rising zero crossing. Each newly
// loaded sample is reported with its length as the control value. GUI thread only.
#include "QxControl.h"

#include <cstdint>
#include <string>
#include <vector>

class QxOptionMenu;
class QxSampleData;
class QxSamplerPlusData;
class QxScrollbarX;
class QxScrollbarY;
class QxScrollXY;

class QxAudioView : public QxControl, public VSTGUI::CControlListener {
public:
    enum Tags { kTagScrollX = 0, kTagScrollY = 1, kTagScrollXY = 2, kTagFileMenu = 3 };

    QxAudioView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                bool plain);
    ~QxAudioView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void setVisible(bool state) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void setMouseOverControl(QxControl* info) override { infoControl = info; }
    void valueChanged(VSTGUI::CControl* control) override;

    void setData(QxSamplerPlusData* data);
    void setData(QxSampleData* data);
    void setData(float* raw, int frames, float* position, int* offset);
    void setNullData();
    void turnOffYScrollbar();
    void drawEmpty(VSTGUI::CDrawContext* context);

    // The visible part of a source of n frames: its first frame and frames per column.
    void visibleRange(uint64_t n, float& first, float& perColumn, float& visible, uint64_t& hidden) const;
    // The pixel height above the bottom of waveRect for a value.
    long heightOf(float value) const;

    QxControl* activeChild = nullptr;
    QxScrollbarX* scrollbarX = nullptr;
    QxScrollbarY* scrollbarY = nullptr;
    QxScrollXY* scrollXY = nullptr;
    QxControl* extraChild = nullptr;
    QxSampleData* sampleData = nullptr;
    QxSamplerPlusData* samplerPlusData = nullptr;
    uint64_t shownRegionStart = 0;
    uint64_t shownRegionLength = 0;
    std::string shownName;
    VSTGUI::CControlListener* zeroListener = nullptr;
    QxOptionMenu* fileMenu = nullptr;
    QxControl* infoControl = nullptr;
    VSTGUI::CRect waveRect;
    VSTGUI::CColor colorPlayhead = VSTGUI::kGreenCColor;
    VSTGUI::CColor colorWave = VSTGUI::kYellowCColor;
    VSTGUI::CColor colorLoop{255, 255, 100, 0};
    float* positionPtr;
    float* rawData = nullptr;
    int32_t* offsetPtr;
    std::vector<float> columnPeaks;
    float shownPosition = 0.0f;
    float zoomY = 0.0f;
    float zoomX = 0.0f;
    float scrollY = 0.5f;
    float scrollX = 0.0f;
    uint64_t numFrames = 0;
    uint64_t hideInfoCountdown = UINT64_MAX;
    uint64_t showInfoCountdown = UINT64_MAX;
    bool plain;
    bool noInfo = false;
    bool zeroCrossingMode = false;
    bool peaksDirty = true;

private:
    void placeWaveRect(const VSTGUI::CRect& r);
    float valueAt(uint64_t k, uint64_t n) const;
    float peakOf(float first, float perColumn, uint64_t n) const;
    void drawWave(VSTGUI::CDrawContext* context, bool plus);
    void drawChildren(VSTGUI::CDrawContext* context);
    void fillBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& r);
    void loaded(float value);
    QxControl* childAt(const VSTGUI::CPoint& where);
    int rawFrames = 0;
};
