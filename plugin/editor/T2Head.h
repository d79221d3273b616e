#pragma once
// T2Head: the bar across the top of the editor: logo (about box), the effect-order stripe, the
// pattern keys with their copy/paste/clear menu, the preset name with previous, next and save,
// the global dry/wet fader and mix mode, the output meters, undo and redo, swing and settings.
// It groups the two faders' gestures into one undo step each. GUI thread only.
#include "QxCondition.h"
#include "QxViewContainer.h"

#include <string>

class QxOptionMenu;
class QxPatternControl;
class T2Button;
class T2ColorStripe;
class T2Fader;
class T2GuiHelper;
class UndoManager;

// Enables the undo (or redo) button while the stack has a step to take.
class QxUndoCondition : public QxCondition {
public:
    QxUndoCondition(UndoManager* stack, bool undo) : stack(stack), undo(undo) {}
    bool isTrue() override;

    UndoManager* stack;
    bool undo;
};

class T2Head : public QxViewContainer, public VSTGUI::CControlListener {
public:
    enum Tags : int {
        kTagMain = 1001, // the bar's own tag
        kTagDryWet = 1,
        kTagSwing = 2,
        kTagPatterns = 3,
        kTagMixMode = 125,
        kTagSave = 1002,
        kTagPresetName = 1003,
        kTagNext = 1005,
        kTagPrevious = 1006,
        kTagLogo = 1007,
        kTagSettings = 1008,
        kTagPatternMenu = 1010,
        kTagUndo = 1011,
        kTagRedo = 1012,
        kTagMeterLeft = 1014,
        kTagMeterRight = 1015,
        kTagStripe = 1016,
    };
    // Mix-menu entry to mixer mode, and mixer mode 0..4 back to the entry.
    static const int s_DWtransformLinearToMode[4];
    static const int s_DWtransformModeToLinear[5];

    T2Head(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, T2GuiHelper* gui);
    ~T2Head() override;
    T2Head(const T2Head&) = delete;
    T2Head& operator=(const T2Head&) = delete;

    void update(VSTGUI::CDrawContext* context) override;
    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

    // The preset browser and the settings page are opened through these when their views install
    // them (the browser finds and rescans the current preset's folder, the settings lay themselves
    // out); without them the views are only shown.
    static void (*s_prepareBrowser)(QxControl* browser);
    static void (*s_prepareSettings)(QxControl* settings);

    T2GuiHelper* guiHelper;
    T2Button* presetNameButton = nullptr;
    // the plug-in's preset name as last copied (a load on the program-change worker writes it)
    std::string presetNameShown;
    T2ColorStripe* colorStripe = nullptr;
    QxOptionMenu* mixModeMenu = nullptr;
    QxOptionMenu* patternMenu = nullptr;
    T2Fader* swingFader = nullptr;
    QxPatternControl* patternControl = nullptr;
    T2Fader* dryWetFader = nullptr;
    T2Button* undoButton = nullptr;
    T2Button* redoButton = nullptr;

private:
    VSTGUI::CBitmap* skin(const char* fileName) const;
    void mixMode(int entry);
    void patternMenuChoice(int entry);
    void undoRedo(bool undo);
    void showModalPage(QxControl* page, QxModalMode mode);
};

void drawMenuMidiLearnPattern(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                              class QxOptionMenuEntryInfo* entry, bool hovered, int index);
