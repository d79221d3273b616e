#pragma once
// T2GenericFXView: the bottom panel of the editor. It shows the effect of the selected lane with a
// knob, a name and value display and an attribute menu per parameter of the edited zone (the
// selected zone, else the lane's default zone), the dry/wet knob with its mix-mode menu, the
// effect's name, a single-effect preset menu with previous, next and save, and init and random
// buttons for the zone. Every edit goes onto the undo stack, into the zone data, to the effect
// when it sounds and to the host as an automated parameter. GUI thread only.
#include "QxInformManager.h"
#include "QxKnob.h"
#include "QxViewContainer.h"

#include <cstdint>
#include <string>

class QxEffect;
class QxImage;
class QxLabel;
class QxOptionMenu;
class QxOptionMenuEntryInfo;
class QxCommandBase;
class T2Button;
class T2GuiHelper;
class T2Knob;
class T2ValueDisplay;
class T2ZoneContainer;
class T2ZoneData;

// Catches an upward move at the first of its snap points that it crosses.
class QxValueMagnet : public QxValueFilter {
public:
    QxValueMagnet(float a, float b, float c) : points{a, b, c} {}
    float process(float oldValue, float proposed) override;

    float points[3];
};

class T2GenericFXView : public QxViewContainer, public VSTGUI::CControlListener, public QxInfoListener {
public:
    enum Tags : long {
        kTagTitle = 2000,
        kTagSpacer = 2001,
        kTagKnob = 2006,
        kTagLearnMenu = 2015,
        kTagAttributeMenu = 2033,
        kTagDisplay = 2042,
        kTagPresetMenu = 2051,
        kTagNext = 2054,
        kTagPrevious = 2055,
        kTagSave = 2056,
        kTagInit = 2057,
        kTagRandom = 2058,
        kTagLeftTab = 2059,
        kTagRightTab = 2060,
    };
    static constexpr int kSlots = 8;
    static constexpr int kFirstX = 514;
    static constexpr int kPitch = 132;
    static constexpr int kLastX = 1900;

    T2GenericFXView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag,
                    T2GuiHelper* guiHelper);
    ~T2GenericFXView() override;

    // main thread; shows the effect with the zone (null: the lane's default zone)
    void setFX(QxEffect* effect, T2ZoneData* zone);
    void updateParamSelection();
    void loadPresetFromMenu(int index);
    // The effective link mode: the plug-in's link setting, inverted while Command is held.
    bool linked() const;

    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;
    void onInformation(int kind, void* data) override;
    void update(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

    QxLabel* titleLabel = nullptr;
    T2GuiHelper* guiHelper;
    QxEffect* effect = nullptr;
    T2ZoneData* zone = nullptr;
    QxOptionMenu* presetMenu = nullptr;
    QxImage* leftTab = nullptr;
    QxImage* rightTab = nullptr;
    QxImage* groupSpacers[4] = {};
    T2ValueDisplay* valueDisplays[kSlots] = {};
    T2Knob* knobs[kSlots] = {};
    QxOptionMenu* learnMenus[kSlots] = {};
    QxOptionMenu* attributeMenus[kSlots] = {};
    VSTGUI::CBitmap* ringUni = nullptr;
    VSTGUI::CBitmap* ringBipolar = nullptr;
    VSTGUI::CBitmap* activeUnderlay = nullptr;
    VSTGUI::CBitmap* tabLeftBitmap = nullptr;
    VSTGUI::CBitmap* tabRightBitmap = nullptr;
    VSTGUI::CColor tintColour{0, 0, 0, 0};
    std::string presetName = "Load Preset";
    // the row last tried from the menu or the arrows when it was refused (empty: none)
    std::string refusedPreset;
    int32_t menuLane = -1;
    int32_t lane = 0;
    int32_t hoveredMenu = -1;
    // the preset menu's one row while the effect has no presets
    static constexpr const char* kNoPresetsText = "No presets saved yet";

    // link key (Command held) and the link state derived from it
    bool linkKey = false;
    float linkState = 0;

private:
    // the parameter count of the shown effect
    int numParams() const;
    int hostIndex(int p) const;
    T2ZoneContainer* laneContainer() const;
    // the zone init and random work on
    T2ZoneData* editZone() const;
    void selectParam(int p);
    void knobChanged(int p, float value);
    void attributeChanged(int a, int value);
    void learnChoice(int m, int value);
    void stepPreset(bool forward);
    void rescanPresets();
    void initZone();
    void randomZone();
    // whether the lane's edits reach a used zone z for parameter lane p of the edited zone
    bool reaches(const T2ZoneData& z, int p, int mode) const;
    bool loopLimited() const;
    void refreshLink();

    // the last value command this panel pushed, for merging wheel steps
    QxCommandBase* lastValueCommand = nullptr;
    T2ZoneContainer* lastValueLane = nullptr;
};

// Option-menu callbacks of the panel.
bool scanFolderForPreset(QxOptionMenu* menu, void* panel);
bool midiLearnPrepare(QxOptionMenu* menu, void* panel);
void drawMenuMidiLearnMenu(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                           QxOptionMenuEntryInfo* entry, bool hovered, int index);
