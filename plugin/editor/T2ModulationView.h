#pragma once
// T2ModulationView: the modulation panel between the lanes and the parameter panel. It shows the
// selected parameter's name, its modulation mode in the selected zone (a button that opens the
// mode menu), up to three setting knobs whose meaning follows the mode, the link switch and the
// step editor. Knob edits write the zone's modulation data (and, linked, the lane's zones with
// the same mode) and record one undo step per gesture; a right click on a knob offers MIDI learn
// of that setting. GUI thread only.
#include "QxInformManager.h"
#include "QxViewContainer.h"

class QxCommandBase;
class QxLabel;
class QxOptionMenu;
class T2Button;
class T2GuiHelper;
class T2Knob;
class T2MenuOpener;
class T2ModulationSequencer;
class T2OptionMenuSpecial;
class T2ParameterData;
class T2ValueDisplay;
class T2ZoneContainer;
class T2ZoneData;

class T2ModulationView : public QxViewContainer, public VSTGUI::CControlListener, public QxInfoListener {
public:
    enum Tags {
        kTagModeButton = 13,
        kTagParamLabel = 14,
        kTagSequencer = 15,
        kTagLink = 16,
        kTagMidiLearnMenu = 18,
    };

    T2ModulationView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, T2GuiHelper* guiState);
    ~T2ModulationView() override;

    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl*) override {}
    void onInformation(int kind, void* data) override;

    void setupModSettings();
    void setEffectID(int lane);
    void setParam(int p);
    void evaluateLinkMode();
    // The editor's mode menu: the mode button opens it and hands it the wheel.
    void setModeMenu(T2OptionMenuSpecial* menu);
    // Without one set, the first mode menu of the frame.
    void findModeMenu();

    // Setting kind of each knob column per mode (0: none) and the column titles.
    static int columnKind(int mode, int column);
    static const char* columnTitle(int mode, int column);
    static bool isBipolarKind(int kind) { return kind == 3 || kind == 7; }
    // The field of a setting kind 1..11 (null otherwise).
    static float* settingField(T2ParameterData& d, int kind);

    T2GuiHelper* guiState;
    T2ModulationSequencer* sequencer = nullptr;
    T2ValueDisplay* valueDisplays[3] = {};
    T2Knob* settingKnobs[3] = {};
    QxLabel* paramLabel = nullptr;
    T2MenuOpener* modeButton = nullptr;
    T2Button* linkButton = nullptr;
    QxOptionMenu* midiLearnMenu = nullptr;
    // the editor's mode menu (set by the editor once both exist)
    T2OptionMenuSpecial* modeMenu = nullptr;
    float shownMode = -1.0f;
    float linkState = 0.0f;
    bool linkKey = false;

private:
    int param() const;
    int laneIndex() const;
    void showLabel(int lane, int p, bool outOfBoundaryText);

    // the zone whose data the knobs edit, taken by the last setupModSettings
    T2ZoneData* shownZone = nullptr;
    // the last setting command pushed and its lane: wheel steps merge only into it
    QxCommandBase* lastCommand = nullptr;
    T2ZoneContainer* lastCommandLane = nullptr;
};
