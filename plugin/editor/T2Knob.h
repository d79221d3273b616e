/*
 * Declares two editor controls: T2Knob, a film-strip knob built on QxKnob that adds a step count,
 * ring, hover and dot bitmaps and state for drag and wheel rasters, and T2Fader, a QxControl drawn
 * from a left cap, a middle and a right cap, with a second highlighted set of three. Both send
 * draw to drawRect over their whole size and override every mouse entry point and the wheel. They
 * keep hover, press or drag flags and their bitmaps as public members with null or zero defaults,
 * set after construction.
 */
#pragma once
// T2Knob (stepped, rastered, touch-signalling product knob) and T2Fader (the header's three-piece fader).
#include "QxKnob.h"

#include <cstdint>
#include <string>

class T2Knob : public QxKnob {
public:
    T2Knob(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
           VSTGUI::CBitmap* strip, int frameSize, int numFrames, float sensitivity);
    // The defaulted destructor releases none of the bitmap pointers below; whatever supplies them
    // keeps their lifetime.
    ~T2Knob() override = default;

    // The fraction a stepped knob shows for f: the ends stay, steps between show their middle.
    static float quantise(float f, unsigned steps);

    // Containers that draw whole views call draw: it is drawRect over the view.
    void draw(VSTGUI::CDrawContext* context) override { drawRect(context, size); }
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    using QxKnob::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    // Zero is the default, so a knob counts as stepped only once a caller sets this.
    unsigned displaySteps = 0;
    // These three bitmaps are extra layers beside the strip given to the constructor; each may
    // stay null.
    VSTGUI::CBitmap* ringBitmap = nullptr;
    VSTGUI::CBitmap* hoverBitmap = nullptr;
    VSTGUI::CBitmap* dotBitmap = nullptr;
    // Zero by default; the drag raster is read by the mouse handlers, whose code is not in this
    // header.
    float dragRaster = 0;
    // the plug-in's wheel raster setting; on by default
    const int32_t* rasterWheel;
    // Interaction flags the event handlers keep, starting cleared.
    bool wheeling = false;
    bool hovered = false;
    bool pressing = false;

private:
    // Private helper that takes a bitmap, a destination rect, a source point, a clipping area and
    // a mode for one drawn layer.
    void drawPiece(VSTGUI::CBitmap* bitmap, VSTGUI::CDrawContext* context, VSTGUI::CRect dest,
                   VSTGUI::CPoint source, const VSTGUI::CRect& area, int mode);
};

class T2Fader : public QxControl {
public:
    T2Fader(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~T2Fader() override = default;

    // Like the knob, the fader redraws its full size whenever a container asks for a whole-view
    // draw.
    void draw(VSTGUI::CDrawContext* context) override { drawRect(context, size); }
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    // This only records the pointer; the defaulted destructor never deletes it.
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    // Normal and highlighted sets of the three pieces; all start null and are not released by this
    // class.
    VSTGUI::CBitmap* leftCap = nullptr;
    VSTGUI::CBitmap* middle = nullptr;
    VSTGUI::CBitmap* rightCap = nullptr;
    VSTGUI::CBitmap* leftCapHi = nullptr;
    VSTGUI::CBitmap* middleHi = nullptr;
    VSTGUI::CBitmap* rightCapHi = nullptr;
    // Last pointer position, kept between mouse events.
    VSTGUI::CPoint lastPoint;
    // Raw pointer to an outside value the fader is bound to; null until a caller binds it.
    float* boundValue = nullptr;
    std::string label;
    QxControl* menu = nullptr;
    bool dragging = false;
    bool hovered = false;
};
