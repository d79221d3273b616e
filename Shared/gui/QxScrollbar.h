#pragma once
// Scrollbars and scroll helpers. QxScrollbarY: in list mode bound to a scrolled control (its
// virtual height against its view height gives the visible part); in zoom mode (no scrolled
// control) it edits the owner's zoom and position floats. QxScrollbarX: the same with a horizontal
// zoom mode. QxScrollXY: drags two pairs of floats. QxOffScreenContainer: a few controls kept
// pre-rendered in an offscreen. GUI thread only.
#include "QxControl.h"

#include <vector>

class QxScrollbarY : public QxControl {
public:
    QxScrollbarY(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                 float& zoom, float& position);

    // Thumb length in list mode: the track scaled by the visible part, at least the caps (or 15).
    long getScrollBarHeight();
    // Thumb top in list mode for the current position.
    long thumbTopFor(long length) const;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    VSTGUI::CColor thumbColor = VSTGUI::kWhiteCColor;
    VSTGUI::CBitmap* capTopBitmap = nullptr;
    VSTGUI::CBitmap* middleBitmap = nullptr;
    VSTGUI::CBitmap* capBottomBitmap = nullptr;
    QxControl* scrolledView = nullptr;
    VSTGUI::CPoint lastPoint;
    int64_t thumbTop = 0;
    int64_t thumbBottom = 0;
    float& zoomRef;
    float& positionRef;
    bool zoomDrag = true;
    bool pressed = false;
    bool twoFrameMiddle = false;

protected:
    bool contentLarger() const;
    // Draws the skinned thumb over [top, bottom) from x = left (caps and tiles at width w).
    void drawSkinnedThumb(VSTGUI::CDrawContext* context, long left, long right, long top, long bottom,
                          bool ownWidths);
    // A page step towards the press; true when the position changed.
    void pageTowards(long y, long length);
    // Runs after a press paged; true keeps the press tracking.
    virtual bool afterPressPaged() { return false; }
};

class QxScrollbarX : public QxScrollbarY {
public:
    QxScrollbarX(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                 float& zoom, float& position);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;

    float maxZoom = 1.0f; // owners set it before a zoom drag
    bool keepTrackingAfterPage = false;

protected:
    bool afterPressPaged() override;
};

class QxScrollXY : public QxControl {
public:
    QxScrollXY(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
               float& x1, float& y1, float& x2, float& y2);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned) override {}

    VSTGUI::CPoint lastPoint;
    float& x1;
    float& y1;
    float& x2;
    float& y2;
    float maxX2 = 1.0f;
    float maxY2 = 1.0f;
    VSTGUI::CColor thumbColor = VSTGUI::kWhiteCColor;
};

class QxOffScreenContainer : public QxControl {
public:
    QxOffScreenContainer(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag,
                         QxFrame* frame);
    ~QxOffScreenContainer() override;

    // Takes ownership and draws the child at once; children use offscreen coordinates.
    void addControls(QxControl* control);

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;

    std::vector<QxControl*> children;
    VSTGUI::COffscreenContext* offscreen = nullptr;
    bool drawn = false;
};
