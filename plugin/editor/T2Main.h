#pragma once
// T2Main: the sequencer grid below the header: fourteen lane rows in the engine's effect order
// (head with the effect name and power switch, the lane's zone view, the lane menu), the transport,
// step rate and loop-range strip above them, and the all-lanes menu. It mirrors the engine at every
// tick and turns its children's reports into edits (T2MainEdits). GUI thread only.
#include "QxViewContainer.h"

#include <cstdint>

class QxImage;
class QxOptionMenu;
class QxOrderControl;
class T2Button;
class T2ColorStripe;
class T2GuiHelper;
class T2MenuOpener;
class T2NumSteps;
class T2ZoneView;

class T2Main : public QxViewContainer, public VSTGUI::CControlListener {
public:
    static constexpr int kRows = 14;
    static constexpr int kRowPitch = 56;
    static constexpr int kFirstRowY = 95;
    static constexpr int kZoneX = 307;
    enum Tags : int {
        kTagPlay = 0,
        kTagGlobalActions = 124,
        kTagNumSteps = 1001,
        kTagHostSync = 1002,
        kTagStepRateMenu = 1003,
        kTagPlayImage = 1005,
        kTagStepRateOpener = 1006,
        kTagZoneView = 1009,
        kTagLaneMenu = 1024,
        kTagAllLanesMenu = 1039,
        kTagPower = 1041,
        kTagMore = 1056,
        kTagOrder = 1071,
        kTagDragLine = 1072,
        kTagLearnMenu = 1073,
    };

    T2Main(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, T2GuiHelper* gui);
    ~T2Main() override;
    T2Main(const T2Main&) = delete;
    T2Main& operator=(const T2Main&) = delete;

    // Lays the rows out in the engine's order and repaints the header's order stripe.
    void setupLines();
    // Tints every lane's bitmaps with the current lane colours.
    void tint();
    void drawRT(VSTGUI::CDrawContext*) {}

    CMessageResult notify(CBaseObject* sender, const char* message) override;
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    void update(VSTGUI::CDrawContext* context) override;

    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl*) override {}

    // The row that shows `lane`, or 0 when the order does not hold it.
    int rowOf(int lane) const;
    T2ZoneView* zoneView(int lane) const { return zoneViews[lane]; }
    T2Button* powerSwitch(int lane) const { return powerSwitches[lane]; }

    VSTGUI::COffscreenContext* backgroundBuffer = nullptr;
    T2GuiHelper* guiHelper;
    T2MenuOpener* stepRateOpener = nullptr;
    QxOrderControl* orderControl = nullptr;
    QxImage* dragLine = nullptr;
    T2NumSteps* numSteps = nullptr;
    QxOptionMenu* stepRateMenu = nullptr;
    T2Button* globalActionsButton = nullptr;
    QxOptionMenu* allLanesMenu = nullptr;
    QxOptionMenu* midiLearnOnOffMenu = nullptr;
    T2Button* playButton = nullptr;
    QxImage* playImage = nullptr;
    // the header's order stripe, repainted with every row layout (set by the header; may be null)
    T2ColorStripe* colorStripe = nullptr;
    float lastHostSync = -1.0f;
    bool hostSyncShown = false;
    float playImageOffset = 0.0f;
    // the sequencer's own transport as the play button shows it
    float running = 0.0f;
    int shownOrder[kRows];
    VSTGUI::CBitmap* rowBitmaps[kRows] = {};
    VSTGUI::CBitmap* headBitmaps[kRows] = {};
    float dragLineY = 0.0f;
    int lastRandomCount = -1;
    int hoverRow = -1;
    int shownPattern = 0;
    int dragTargetRow = 0;
    bool dragActive = false;
    bool backgroundDirty = true;

private:
    VSTGUI::CBitmap* skin(const char* fileName) const;
    void drawFXNames(VSTGUI::CDrawContext* context);
    void orderReport(float value);
    void trackHover(const VSTGUI::CPoint& where);

    T2ZoneView* zoneViews[kRows] = {};
    T2Button* powerSwitches[kRows] = {};
    QxOptionMenu* laneMenus[kRows] = {};
};

// Builds the header bar (0, 0, 2048, 95) and the main view (0, 95, 2048, 980) into the editor's
// open frame and records them in the editor; for the editor's panel building.
void t2AddMainViews(class T2EditorGui& editor);

// Row drawings and preparation of the main view's menus.
void drawAllZoneMenu(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                     class QxOptionMenuEntryInfo* entry, bool hovered, int index);
void drawMenuMidiLearnOnOffMenu(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                                class QxOptionMenuEntryInfo* entry, bool hovered, int index);
bool midiLearnOnOffPrepare(QxOptionMenu* menu, void* data);
