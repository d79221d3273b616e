#pragma once
// QxResizableBackground: a panel background of any size from a fill colour and skin bitmaps, either
// four corners with the colour between them or a nine-slice frame of corners and tiled edges.
// QxLayerChangeControl: switches visibility layers of a shared mask when the mouse enters or
// leaves it. GUI thread only.
#include "QxControl.h"

class QxResizableBackground {
public:
    // Borrows the bitmaps; usable once the bitmaps the mode needs are all given.
    void init(VSTGUI::CColor fill, VSTGUI::CBitmap* topLeft, VSTGUI::CBitmap* topRight,
              VSTGUI::CBitmap* topEdge, VSTGUI::CBitmap* bottomLeft, VSTGUI::CBitmap* bottomRight,
              VSTGUI::CBitmap* bottomEdge, VSTGUI::CBitmap* leftEdge, VSTGUI::CBitmap* rightEdge,
              VSTGUI::CBitmap* extra, bool cornersOnly);
    void draw(VSTGUI::CRect r, VSTGUI::CDrawContext* context);
    bool isUsable() const { return usable; }

    VSTGUI::CBitmap* topLeft = nullptr;
    VSTGUI::CBitmap* topRight = nullptr;
    VSTGUI::CBitmap* topEdge = nullptr;
    VSTGUI::CBitmap* bottomLeft = nullptr;
    VSTGUI::CBitmap* bottomRight = nullptr;
    VSTGUI::CBitmap* bottomEdge = nullptr;
    VSTGUI::CBitmap* leftEdge = nullptr;
    VSTGUI::CBitmap* rightEdge = nullptr;
    VSTGUI::CBitmap* extraBitmap = nullptr;
    VSTGUI::CColor fillColor{0, 0, 0, 0};
    bool usable = false;
    bool cornersOnly = false;
};

class QxLayerChangeControl : public QxControl {
public:
    using QxControl::QxControl;

    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;

    const uint32_t* layerPatterns = nullptr; // two masks of four words: enter, then leave
    int32_t firstLayer = 0;
    int32_t lastLayer = -1;
    bool layerChangeEnabled = false;

private:
    void applyPattern(const uint32_t* pattern);
};
