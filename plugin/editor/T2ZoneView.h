#pragma once
// T2ZoneView: one effect lane of the shown pattern as 32 steps of 52 pixels, on which the user
// creates, moves, resizes and deletes zones with the mouse. Every edit adds one undo command to
// the plug-in object's stack and reports the zone it works on to the listener (the main view),
// which selects it. GUI thread only.
#include "QxControl.h"

class T2GuiHelper;
class T2ZoneContainer;
class T2ZoneData;

class T2ZoneView : public QxControl {
public:
    static constexpr int kStepWidth = 52;
    static constexpr int kZoneWidth = 48;

    enum DragMode : int { kNone = 0, kMove = 1, kResizeLeft = 2, kResizeRight = 3, kDelete = 4 };

    T2ZoneView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, T2GuiHelper* gui);
    ~T2ZoneView() override;
    T2ZoneView(const T2ZoneView&) = delete;
    T2ZoneView& operator=(const T2ZoneView&) = delete;

    // the lane colour on the six bitmaps of this lane
    void tint();

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    virtual void valueChanged(VSTGUI::CControl* control);

    // Step under x: truncated toward zero, or clamped to 0..31.
    int mouseToIndexUnClipped(VSTGUI::CCoord x) const;
    int mouseToIndexClipped(VSTGUI::CCoord x) const;
    // The pixels a zone from a to b covers.
    VSTGUI::CRect zoneRect(int64_t a, int64_t b) const;

    // Tells the modulation editor that the selected zone's place changed (the modulation view
    // installs it); null: nobody is told.
    static void (*s_modulationChanged)(T2GuiHelper* gui);

    VSTGUI::CBitmap* laneLeft = nullptr;
    VSTGUI::CBitmap* laneMid = nullptr;
    VSTGUI::CBitmap* laneRight = nullptr;
    VSTGUI::CBitmap* offLeft = nullptr;
    VSTGUI::CBitmap* offMid = nullptr;
    VSTGUI::CBitmap* offRight = nullptr;
    VSTGUI::CBitmap* activeHoverLeft = nullptr;
    VSTGUI::CBitmap* activeHoverRight = nullptr;
    VSTGUI::CBitmap* activeHoverMid = nullptr;
    VSTGUI::CBitmap* activeLeft = nullptr;
    VSTGUI::CBitmap* activeRight = nullptr;
    VSTGUI::CBitmap* activeMid = nullptr;
    VSTGUI::CBitmap* hoverLeft = nullptr;
    VSTGUI::CBitmap* hoverRight = nullptr;
    VSTGUI::CBitmap* hoverMid = nullptr;
    T2ZoneContainer* container = nullptr;
    T2GuiHelper* guiHelper;
    int lane = 0;
    int grabOffset = 0;
    int dragMode = kNone;
    T2ZoneData* activeZone = nullptr;
    T2ZoneData* hoverZone = nullptr;
    float laneEnabled = 0.0f;
    bool mouseInside = false;

private:
    VSTGUI::CBitmap* shared(const char* fileName);
    void drawZone(VSTGUI::CDrawContext* context, const T2ZoneData& z, VSTGUI::CBitmap* l, VSTGUI::CBitmap* m,
                  VSTGUI::CBitmap* r);
    void deleteAt(int step);
    void modulationChanged();

    // shared bitmaps this view had to load itself
    std::vector<VSTGUI::CBitmap*> ownCopies;
};
