#pragma once
// A strip of keys showing a zone handler's zones: clicks create, remove and stretch zones, drags
// move one edge (pushing a neighbour with Shift) or the whole zone, and drops of dragged items
// create zones whose width follows the drop height.
#include "QxControl.h"
#include "QxZone.h"

#include <cstdint>
#include <functional>

class QxZoneView : public QxControl, public VSTGUI::CControlListener {
public:
    // Commands of child buttons.
    static constexpr long kCmdClear = 10064;
    static constexpr long kCmdCustom2 = 10066;
    static constexpr long kCmdCustom3 = 10067;
    // The only drag source kind a drop is taken from.
    static constexpr int kDropSourceZones = 2000;

    QxZoneView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
               QxZoneHandlerInterface* handler);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    void invalid() override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    long onKeyDown(VstKeyCode&) override { return 0; }
    long onKeyUp(VstKeyCode&) override { return 0; }
    bool dropRequest(void** data, int type, int sourceKind, VSTGUI::CPoint& where, bool drop) override;
    void valueChanged(VSTGUI::CControl* control) override;

    // The slot under x (-1 for none) and the first visible key.
    int slotAt(double x) const;
    int firstKey() const { return keyOffsetSource ? static_cast<int>(*keyOffsetSource) : 0; }

    std::function<void(VSTGUI::CDrawContext*, QxZone*)> customDraw;
    std::function<void(VSTGUI::CDrawContext*, QxZone*, const VSTGUI::CRect&, int, int)> labelDraw;
    QxZone* dragZone = nullptr;
    QxZoneHandlerInterface* handler;
    QxControl* keyMenu = nullptr;
    VSTGUI::CBitmap* zoneBitmap = nullptr;
    VSTGUI::CColor zoneColorLow = VSTGUI::kGreenCColor;
    VSTGUI::CColor zoneColorHigh = VSTGUI::kYellowCColor;
    VSTGUI::CColor frameColor = VSTGUI::kRedCColor;
    float* keyOffsetSource = nullptr;
    int32_t dragStartKey = 0, dragKey = 0, grabOffset = 0;
    int32_t previewLo = -1, previewHi = -1;
    int32_t previewType = 0;
    int32_t visibleKeys = 48;
    int32_t newZoneType = 0;
    int32_t keyLimit = 128;
    int32_t lowestKey = 0;
    int64_t lastChangeCount = 0;
    int32_t zoneAlpha = 0;
    bool allowRemove = true;
    bool multiZone = true;
    bool moveMode = false;
    bool grabLow = false;
    bool pushNeighbours = false;
    bool alwaysPush = false;
    bool drawFrames = true;
    bool removeOnDoubleClick = true;

private:
    float keyWidth() const;
    VSTGUI::CMouseEventResult startDrag(QxZone* zone, int key, const long& buttons);
    // Every key of lo..hi is free or belongs to zone (or to allowed).
    bool keysFree(int lo, int hi, QxZone* zone, QxZone* allowed = nullptr);
    void drawZones(VSTGUI::CDrawContext* context);
    void drawPiece(VSTGUI::CDrawContext* context, const VSTGUI::CRect& r, long frameIndex, int alpha);
    void clearPreview();
    void redraw();
    void setCursor(VSTGUI::CCursorType type);
};
