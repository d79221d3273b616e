#pragma once
// QxMappingEditor: the key and velocity map of a list of sample zones, 128 keys across and 128
// velocities up. A click selects a zone and a drag moves it, a double-click makes an empty zone,
// dropped audio files make one zone each, and a file drag over the grid previews where the zones
// would go. The zone list belongs to the owner; the editor only adds zones and moves the selected
// one. GUI thread only.
#include "QxControl.h"

#include <string>
#include <vector>

class QxSampleZone;
class QxScrollbarX;
class QxScrollbarY;
class QxScrollXY;

// The mouse buttons as the editor's unit sees them outside an event: none.
long _getMouseButtons();

class QxMappingEditor : public QxControl, public VSTGUI::CControlListener {
public:
    // With more zones than this only outlines are drawn.
    static constexpr size_t kFillLimit = 300;

    QxMappingEditor(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                    bool compact);
    ~QxMappingEditor() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setVisible(bool state) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // One zone per path from the key under point, a key apart, each appended to createdZones too
    // when given. The selection stays.
    bool onDrop(const char* const* paths, long count, long unused, const VSTGUI::CPoint& point,
                std::vector<QxSampleZone*>* createdZones = nullptr);
    void valueChanged(VSTGUI::CControl* control) override;

    long keytopix(float key) const;
    long velotopix(float velocity) const;
    int32_t pixtokey(float x) const;
    int32_t pixtoVelo(float y) const;
    // The rectangle a zone covers, and whether it takes part in drawing and hit tests.
    VSTGUI::CRect zoneRect(const QxSampleZone& zone) const;
    static bool zoneValid(const QxSampleZone& zone);

    std::vector<QxSampleZone*>* zones = nullptr;
    QxSampleZone* selectedZone = nullptr;
    std::vector<std::string> hoverNames;
    int32_t dropKey = 0;
    int32_t dropSpan = 0;
    int32_t dropLowVelocity = 0;
    int32_t dropHighVelocity = 127;
    VSTGUI::CBitmap* zonePicture = nullptr;
    VSTGUI::CBitmap* selectedPicture = nullptr;
    VSTGUI::CPoint lastPoint;
    QxScrollbarX* scrollX = nullptr;
    QxScrollbarY* scrollY = nullptr;
    QxScrollXY* scrollXY = nullptr;
    VSTGUI::CColor backgroundColour{140, 140, 140, 140};
    VSTGUI::CColor gridColour{40, 40, 40, 40};
    VSTGUI::CRect area;
    VSTGUI::CPoint dragPoint;
    int64_t grabX = 0;
    int64_t grabY = 0;
    float scrollYZoom = 0.0f;
    float scrollXZoom = 0.0f;
    float scrollYPos = 0.5f;
    float scrollXPos = 0.0f;
    int64_t dragCount = 0;
    bool compact;
    uint8_t hovering = 0;

private:
    // A new zone over keys low..high with its sample loaded from path (when given).
    QxSampleZone* makeZone(int32_t low, int32_t high, int32_t velocityLow, int32_t velocityHigh,
                           const char* path);
    int32_t spanAt(float y) const;
    void drawName(VSTGUI::CDrawContext* context, const VSTGUI::CRect& r, const std::string& name);
    void tell(float value);

    QxControl* activeScroll = nullptr;
};
