#pragma once
// Editor of a flex envelope: the curve over a tempo grid with its points, slope handles, sustain
// points and play line; points are inserted, removed and dragged and segments bent with the
// mouse; a bar below the graph zooms and scrolls; three displays show and edit the selected
// point; a side panel holds the grid division menu, the edit menu (envelope files, snap, mirror,
// reverse, random values and slopes) and the "Sync", "sldfix" and end-mode buttons.
#include "QxControl.h"
#include "QxDisplay.h"
#include "QxFlexEnvelope.h"
#include "QxOptionMenu.h"

#include <cstdint>

class QxFlexEnvelopeView : public QxControl, public VSTGUI::CControlListener {
public:
    enum ChildTag { kTagPosition = 0, kTagSlope = 1, kTagValue = 2, kTagSyncMenu = 3, kTagEditMenu = 4 };
    enum EditEntry { kLoad = 0, kSave, kSyncToSpeed, kMirror, kReverse, kRandom, kRandomSlope };

    QxFlexEnvelopeView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                       QxFrame* frame, bool unused = false);
    ~QxFlexEnvelopeView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void valueChanged(VSTGUI::CControl* control) override;

    void setEnvelope(QxFlexEnvelope* envelope);
    long pos2pix(long position) const;
    long pix2pos(long x) const;
    float pix2val(long y) const;
    // The displayed length in position units.
    double displayLength() const;
    // The label of the end-mode button.
    const char* modeText() const;

    const VSTGUI::CRect& getGraphRect() const { return graphRect; }
    const VSTGUI::CRect& getZoomBarRect() const { return zoomBarRect; }
    const VSTGUI::CRect& getModeButtonRect() const { return modeRect; }
    const VSTGUI::CRect& getSyncButtonRect() const { return syncRect; }
    const VSTGUI::CRect& getSlideFixButtonRect() const { return slideFixRect; }

    VSTGUI::CBitmap* backgroundBitmap = nullptr;
    VSTGUI::CPoint lastPoint{0, 0};
    QxDisplay* positionDisplay;
    QxDisplay* slopeDisplay;
    QxDisplay* valueDisplay;
    QxOptionMenu* syncMenu;
    QxOptionMenu* editMenu;
    VSTGUI::CColor backgroundColor{140, 140, 140, 140};
    VSTGUI::CColor curveColor{40, 40, 40, 40};
    VSTGUI::CColor lineColor{40, 40, 40, 40};
    VSTGUI::CColor sustainColor{40, 140, 140, 40};
    VSTGUI::CPoint dragAnchor{0, 0};
    QxFlexEnvelope* envelope = nullptr;
    float zoom = 0.5f;
    float scroll = 0.f;
    int64_t selectedPoint = 1;
    int32_t lineWidth = 1;
    bool slopeDrag = false, pointDrag = false, zoomDrag = false;

private:
    void layout();
    QxControl* child(int i) const;
    // The value a point may take: the last one is pinned.
    float pinned(long index, float value) const;
    void setPointValue(long index, float value);
    VSTGUI::CMouseEventResult pointAction(int index, const VSTGUI::CPoint& where, const long& buttons);
    void startSlopeDrag(int index);
    void showPoint(long index);
    void loadFile();
    void saveFile();

    VSTGUI::CRect graphRect, zoomBarRect, stripRect, syncRect, slideFixRect, modeRect;
};
