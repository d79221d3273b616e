#pragma once
// QxCableView: draws curved patch cables between end points that its owner keeps in external
// arrays, dot by dot into two RGBA layers, and copies the layers to the screen. It redraws only
// when the data changed; while one cable is dragged (left button alone held, one cable moving) it
// redraws just that cable on a layer of its own over the others at half coverage. An optional map
// from pixel cells to cable numbers answers which cable lies under a point. No mouse input of its
// own. GUI thread only; the external arrays stay the owner's and must outlive their use here.
//
// Coordinates: x from the view's left edge, y upward from its bottom edge (layer row h + 1 - y).
#include "QxBufferAlpha.h"
#include "QxControl.h"

#include <cstdint>
#include <vector>

class QxCableView : public QxControl {
public:
    enum State : int32_t { kAllOnA = 0, kDragStart = 1, kDragging = 2 };

    QxCableView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~QxCableView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    // Binds the arrays (count floats each; the fifth only takes part in change detection) and the
    // optional style value; the next update draws every cable.
    void setExternData(float* end1x, float* end1y, float* end2x, float* end2y, float* fifth, unsigned count,
                       float* red, float* green, float* blue, float* style);
    void setIndexResolution(unsigned res);
    void clearIndexMap();
    void setIndexPtr(float* x, float* y, float* result);
    // The cable under a point given with y from the top edge; -1 for none.
    float evaluateIndex(unsigned x, unsigned yFromTop) const;
    int getDirtyIndex(int from) const;
    bool isObjDirty() const;
    void saveLocal();
    void clearInternBuffer();
    void drawDebug(VSTGUI::CDrawContext* context);

    bool plugs = false;

    int32_t getState() const { return state; }
    int32_t getDraggedCable() const { return draggedCable; }
    bool isFullRedrawLocked() const { return fullRedrawLock; }
    const float* getVariation() const { return variation.data(); }
    QxBufferAlpha* getLayerA() const { return layerA; }
    QxBufferAlpha* getLayerB() const { return layerB; }
    // left, top, right, bottom of the last drawing pass
    const int32_t* getRedrawRect() const { return redrawRect; }
    // the curve rows of the last cable drawn, one per column from its left end
    const std::vector<float>& getColumns() const { return columns; }
    // how many drawing passes ran (for the redraw decisions)
    unsigned getPassCount() const { return passes; }

private:
    struct SpreadKey {
        int32_t xl, xr, yl, yr;
        int uses;
    };
    enum { kX1, kY1, kX2, kY2, kFifth, kRed, kGreen, kBlue, kNumArrays };

    bool hasData() const { return extern_[kX1] != nullptr && count > 0; }
    bool positionsDiffer(unsigned k) const;
    void drawingPass();
    void drawCable(unsigned k, QxBufferAlpha* layer, unsigned char shift, std::vector<SpreadKey>& keys,
                   int& minRow, int& maxRow, int& minLeft, int& maxRight);
    void markIndex(unsigned k, int cx, int cy);
    void resizeLayer(QxBufferAlpha* layer, long w, long h);
    void copyLayers(VSTGUI::CDrawContext* context, const VSTGUI::CRect& part);

    QxBufferAlpha* layerA;
    QxBufferAlpha* layerB;
    int32_t redrawRect[4] = {0, 0, 0, 0};
    std::vector<float> indexMap; // column by column
    uint32_t mapColumns = 0;
    uint32_t mapRows = 0;
    uint32_t indexResolution = 0;
    std::vector<float> columns;
    float* queryX = nullptr;
    float* queryY = nullptr;
    float* queryResult = nullptr;
    float* extern_[kNumArrays] = {};
    float* style = nullptr;
    std::vector<float> saved[kNumArrays];
    std::vector<float> variation;
    uint32_t count = 0;
    float savedStyle = 0.0f;
    int32_t draggedCable = 0;
    int32_t state = kAllOnA;
    bool fullRedrawLock = false;
    bool dataFlagged = false;
    unsigned passes = 0;
};
