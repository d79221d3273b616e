#pragma once
// QxKnob: the framework's continuous control. Its value is shown as a sub-image of a strip, a
// moving thumb, a plain bar or a number, and changed by relative or positional dragging, the wheel
// or a reset to the default; it can mirror an external float, show a second (modulation) value,
// report touches through a float, filter proposed values and open a menu on a right click.
// GUI thread only.
#include "QxControl.h"

// Takes every value a plain drag or the wheel proposes and answers the value to use.
class QxValueFilter {
public:
    virtual ~QxValueFilter() = default;
    virtual float process(float oldValue, float proposed) = 0;
};

class QxKnob : public QxControl {
public:
    QxKnob(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
           VSTGUI::CBitmap* strip, int frameSize, int numFrames, float sensitivity);
    ~QxKnob() override;

    void addMenu(QxControl* newMenu) override { menu = newMenu; }
    void setAdditionalID(long id) override { additionalID = id; }
    void setViewAndMouseSize(VSTGUI::CRect rect) override;
    VSTGUI::CRect getSizeDirect() const override;
    void drawNativeWheel(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    // the fraction shown: the external value in its range, else the value
    float shownFraction() const;
    int frameIndex(float fraction) const;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    QxValueFilter* valueFilter = nullptr; // owned
    VSTGUI::CPoint lastPoint;
    QxControl* menu = nullptr;
    VSTGUI::CBitmap* strip;
    VSTGUI::CBitmap* backBitmap = nullptr;
    VSTGUI::CBitmap* overlayBitmap = nullptr;
    float* externalValue = nullptr;
    float* overlayValue = nullptr;
    float* touchFlag = nullptr;
    int32_t touchHoldMs = 0;
    int64_t touchReleaseTime = -1;
    int32_t frameSize;
    int32_t numFrames;
    int32_t overlayKind = 0;    // 0 none, 1 horizontal thumb, 2 vertical thumb, 3 sub-image
    int32_t bitmapDrawMode = 0; // 0 plain, 1 alpha blend, 2 transparent
    uint8_t bitmapAlpha = 0;
    float lastOverlayValue = 0;
    float externalMax = 1.0f;
    float externalMin = 0.0f;
    float sensitivity;
    int32_t dragMode = 0; // 0 relative; else the value follows the position (2: strip as a thumb)
    int64_t additionalID = -1;
    int32_t orientation = 0; // relative: 0 vertical, 1 horizontal, 2 both; position: 1 horizontal
    int32_t wheelStyle = 0;
    bool dragging = false;
    bool springBack = false;
    bool noDraw = false;
    bool binnedFrames = false;
    bool menuAtClick = true;
    bool horizontalStrip = false;
    bool relativeOnly = false;

private:
    bool positionMode() const { return dragMode != 0 && !relativeOnly; }
    float valueAt(const VSTGUI::CPoint& where) const;
    void notify();
    void endGesture();
    void paint(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area, bool byDrawMode);
    void drawBitmap(VSTGUI::CBitmap* bitmap, VSTGUI::CDrawContext* context, VSTGUI::CRect dest,
                    VSTGUI::CPoint source, const VSTGUI::CRect& area, int mode);
};
