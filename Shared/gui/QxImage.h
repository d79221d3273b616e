#pragma once
// Bitmap controls: QxImage (a bitmap, or a hover bitmap, shifted, stretched, offset and faded by
// external floats, optionally tiled, optionally clickable), QxDragImage (dragged by the user,
// reporting start -1, moves 0 and end 1, and returning home on release) and QxBackgroundImage
// (its background bitmap from a fixed source offset). GUI thread only.
#include "QxControl.h"

#include <string>

class QxImage : public QxControl {
public:
    QxImage(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
            VSTGUI::CBitmap* bitmap, VSTGUI::CBitmap* hoverBitmap = nullptr);

    // The library's shared 0.0 that every external pointer starts at.
    static const float* getZeroFloat();
    // Reads the externals (unless frozen) and moves, redraws or fades the image accordingly.
    void updateExternScaleAndOffset();

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    bool hitTest(const VSTGUI::CPoint& where, const long buttons = -1) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    // The view follows baseRect plus the externals; move an image with setViewAndMouseSize.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void setViewAndMouseSize(VSTGUI::CRect rect) override;
    void setImageRect(const VSTGUI::CRect& r) override { baseRect = r; }
    void offsetImageRect(long dx, long dy) override { baseRect.offset(dx, dy); }

    VSTGUI::CBaseObject* notifyTarget = nullptr;
    VSTGUI::CBitmap* bitmap;
    VSTGUI::CBitmap* hoverBitmap;
    const float* offsetX;
    const float* offsetY;
    float shownOffset[2] = {0, 0};
    float shownAlpha = 0;
    const float* growX;
    const float* growY;
    const float* sourceX;
    const float* sourceY;
    float shownGrow[2] = {0, 0};
    int64_t sourceOffset[2] = {0, 0};
    int32_t tileWidth = 0;
    const float* alpha = nullptr;
    VSTGUI::CRect baseRect;
    bool hovered = false;
    bool clickable = false;
    bool frozen = false;

private:
    void paint(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area);
    void applyRect(const VSTGUI::CRect& r);
};

class QxDragImage : public QxControl {
public:
    QxDragImage(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                VSTGUI::CBitmap* bitmap);

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;

    VSTGUI::CPoint lastPoint;
    std::string label;
    VSTGUI::CBitmap* bitmap;
    VSTGUI::CBitmap* altBitmap = nullptr;
    float dragAlpha = 0;
    VSTGUI::CRect homeRect;
    int32_t sourceY = 0;
    uint32_t hoverAlpha = 0;
    bool hovered = false;
    bool useAltBitmap = false;
    bool dragging = false;
    bool showLabel = false;

private:
    void paint(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area);
    void report(float v);
};

class QxBackgroundImage : public QxControl {
public:
    QxBackgroundImage(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                      VSTGUI::CBitmap* bitmap);

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotImplemented;
    }

    VSTGUI::CPoint sourceOffset;
};
