/*
 * Builds the left part of the modulation panel and hosts the step sequencer: a parameter label, a
 * mode button that opens the mode menu, three setting knobs with value displays, and a link
 * button. setupModSettings reads the selected or default zone's data for the selected parameter
 * and binds each knob straight to one float field of it. The field is chosen per mode by the
 * kColumns table and settingField. controlBeginEdit adds an undo command before a knob edit, and
 * valueChanged then writes the new value into the shown zone (and into linked zones when linking
 * is on) and into the engine's envelope follower. Information events about selection, zones and
 * parameters re-run the label and the knob setup, and a MIDI-learn menu shared by the knobs builds
 * its connection record from the GUI state.
 */
#include "T2ModulationView.h"

#include <algorithm>
#include <cstring>

#include "QxDisplay.h"
#include "QxEffect.h"
#include "QxFrame.h"
#include "QxOptionMenu.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2Knob.h"
#include "T2ModulationHelpers.h"
#include "T2ModulationSequencer.h"
#include "T2OptionMenuSpecial.h"
#include "T2PanelSupport.h"
#include "T2PatternCommands.h"
#include "T2SkinNames.h"
#include "T2ValueDisplay.h"

namespace {
// One knob column: kind 0 means no knob in that column, kinds 1 to 11 select a field in
// settingField, and title is the display's label (null when empty); the table below has one row
// per mode 0 to 10, and mode 0 shows no knobs.
struct Column {
    int kind;
    const char* title;
};
// Setting kind and title of the three knob columns of each mode.
const Column kColumns[11][3] = {
    {{0, nullptr}, {0, nullptr}, {0, nullptr}},  {{10, "Target"}, {11, "Slope"}, {5, "Tempo"}},
    {{4, "Smooth"}, {0, nullptr}, {0, nullptr}}, {{4, "Attack"}, {6, "Decay"}, {0, nullptr}},
    {{1, "Attack"}, {2, "Release"}, {3, "Amt"}}, {{7, "From"}, {8, "Attack"}, {9, "Release"}},
    {{7, "Amt"}, {8, "Offset"}, {9, "Speed"}},   {{7, "Amt"}, {8, "Offset"}, {9, "Speed"}},
    {{7, "Amt"}, {8, "Offset"}, {9, "Speed"}},   {{7, "Amt"}, {8, "Offset"}, {9, "Speed"}},
    {{7, "Amt"}, {8, "Smooth"}, {9, "Speed"}},
};

// Sets the command class's static hook so it can call setupModSettings on a view; every
// constructed view installs the same lambda again.
void installSetupHook() {
    QxCommandSubParameterZone::s_setupModSettings = [](T2ModulationView* view) { view->setupModSettings(); };
}

// The MIDI-learn target of the knob that opened the menu.
T2RemoteConnection learnRecord(const T2GuiHelper* gui, QxOptionMenu* menu, bool defaultZoneId) {
    // pattern is -1 (any pattern) unless the plugin has midiPerZone set and an engine exists;
    // zoneId falls back to the default zone only when defaultZoneId is set, else -1.
    T2RemoteConnection r;
    const QxUniClient* plugin = gui->plugin;
    r.pattern = plugin && plugin->midiPerZone != 0 && gui->engine ? gui->engine->currentPattern.load() : -1;
    r.lane = gui->currentLane;
    const T2ZoneData* z = gui->selectedZone;
    if (!z && defaultZoneId) z = gui->getDefaultZone();
    r.zoneId = z ? static_cast<int32_t>(z->id) : -1;
    // The parameter is stored one-based and the lane is clamped only for the lookup, while r.lane
    // keeps the raw current lane; kind is the menu's additional ID minus one, so ID 0 gives -1.
    r.parameter = gui->selectedParam[std::clamp(gui->currentLane, 0, kT2NumLanes - 1)] + 1;
    r.kind = static_cast<int32_t>(menu->getAdditionalID()) - 1;
    return r;
}
} // namespace

// Runs before the MIDI-learn menu opens and relabels entry 1 with the first controller that holds
// a matching connection; it returns true on every path, including null input.
bool midiLearnPrepareModView(QxOptionMenu* menu, void* data) {
    auto* view = static_cast<T2ModulationView*>(data);
    if (!menu || !view || !view->guiState) return true;
    const T2GuiHelper* gui = view->guiState;
    const T2RemoteConnection r = learnRecord(gui, menu, true);
    int found = -1;
    // A match is either a pattern-independent entry (pattern -1) with the same lane, parameter and
    // kind, whatever its zone, or a record equal to r; the found < 0 test stops the outer loop,
    // since break leaves only the inner one.
    if (gui->plugin)
        for (int c = 0; c < kT2NumControllers && found < 0; ++c)
            for (const T2RemoteConnection& a : gui->plugin->midiRemotes[c])
                if ((a.pattern == -1 && a.lane == r.lane && a.parameter == r.parameter && a.kind == r.kind) ||
                    a == r) {
                    found = c;
                    break;
                }
    // Entry 1 is reset to a plain enabled item on every opening, e.g. "Clear Midi (CC:7)" when
    // controller 7 matched.
    if (QxOptionMenuEntryInfo* entry = menu->getEntry(1)) {
        entry->text = found >= 0 ? sprintfSTD("Clear Midi (CC:%d)", found) : std::string("Clear Midi");
        entry->checked = false;
        entry->enabled = true;
        entry->separator = false;
        entry->subMenu = nullptr;
    }
    return true;
}

void drawMenuMidiLearnMenuModView(QxOptionMenu* /*menu*/, VSTGUI::CDrawContext* context,
                                  const VSTGUI::CRect& row, QxOptionMenuEntryInfo* entry, bool hovered,
                                  int index) {
    if (!context || !entry) return;
    // The bare "Clear Midi" entry does not light when hovered, since there is nothing to clear;
    // every other hovered entry uses the selected colour.
    const bool lit = hovered && !(index == 1 && entry->text == "Clear Midi");
    context->setFontColor(lit ? kitFontColorSelect() : kitFontColorUnSelect());
    context->setFont(t2panel::fontMedium(), 24);
    VSTGUI::CRect r = row;
    // Text is drawn 6 pixels below the row's top at font size 24.
    r.offset(0, 6);
    context->drawString(entry->text.c_str(), r, false, VSTGUI::kLeftText);
}

int T2ModulationView::columnKind(int mode, int column) {
    // Out-of-range modes or columns act as an empty column (kind 0), so callers need no range
    // check.
    if (mode < 0 || mode > 10 || column < 0 || column > 2) return 0;
    return kColumns[mode][column].kind;
}

const char* T2ModulationView::columnTitle(int mode, int column) {
    if (mode < 0 || mode > 10 || column < 0 || column > 2) return nullptr;
    return kColumns[mode][column].title;
}

// Returns a pointer into d, so a knob bound to it reads and writes the zone data directly; null
// for kind 0 or any unknown kind.
float* T2ModulationView::settingField(T2ParameterData& d, int kind) {
    switch (kind) {
    case 1:
        return &d.efAttack;
    case 2:
        return &d.efRelease;
    case 3:
        return &d.efAmount;
    case 4:
        return &d.stepSmooth;
    case 5:
        return &d.slopeRepeat;
    case 6:
        return &d.trainDecay;
    case 7:
        return &d.depth;
    case 8:
        return &d.phase;
    case 9:
        return &d.rate;
    case 10:
        return &d.slopeTarget;
    case 11:
        return &d.slopeCurve;
    default:
        return nullptr;
    }
}

T2ModulationView::T2ModulationView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                                   T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, gui ? gui->frame : nullptr), QxInfoListener(gui), guiState(gui) {
    installSetupHook();
    // Registers the view with the GUI helper; the destructor clears this only while it still
    // points here.
    if (guiState) guiState->modulationView = this;

    // The MIDI-learn menu is a hidden 0x1 control; the knobs open it through addMenu, and its
    // prepare and draw callbacks get this view as user data.
    midiLearnMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 0, 1), this, kTagMidiLearnMenu, frame, nullptr, 1);
    t2panel::menuLook(midiLearnMenu, frame, true, false);
    midiLearnMenu->addEntry("Midi Learn");
    midiLearnMenu->addEntry("Clear");
    midiLearnMenu->entryDrawCallback = drawMenuMidiLearnMenuModView;
    midiLearnMenu->prepareCallback = midiLearnPrepareModView;
    midiLearnMenu->prepareUserData = this;
    addControl(midiLearnMenu, 0, 0);
    midiLearnMenu->setVisible(false);

    // The sequencer is 1664 pixels wide at x 307 and takes the view's full height.
    sequencer =
        new T2ModulationSequencer(VSTGUI::CRect(0, 0, 1664, size.getHeight()), this, kTagSequencer, guiState);
    addControl(sequencer, 307, 0);

    VSTGUI::CFontRef font = t2panel::fontMedium();
    paramLabel = new QxLabel(VSTGUI::CRect(0, 0, 140, 50), nullptr, kTagParamLabel, frame, "", font, 24,
                             kitFontColorSelect(), 0, 0);
    addControl(paramLabel, 24, 8);

    modeButton = new T2MenuOpener(VSTGUI::CRect(0, 0, 88, 48), this, kTagModeButton, frame, nullptr,
                                  VSTGUI::CRect(), true, nullptr);
    modeButton->font = font;
    modeButton->fontSize = 24;
    modeButton->fontColor = kitFontColorSelect();
    modeButton->leftCap = t2SkinByName(frame, "text_btn_bright_left.png");
    modeButton->middle = t2SkinByName(frame, "text_btn_bright_mid.png");
    modeButton->rightCap = t2SkinByName(frame, "text_btn_bright_right.png");
    addControl(modeButton, 196, 0);

    // Displays sit at x 20 + 94i, y 80, and each knob at x 30 + 94i, y 116, so a knob is 10 pixels
    // right of and below its display.
    for (int i = 0; i < 3; ++i) {
        auto* display = new T2ValueDisplay(VSTGUI::CRect(0, 0, 84, 30), nullptr, 19 + i, frame);
        display->font = font;
        display->fontSize = 24;
        // the label while idle, the value in the selected colour while touched
        display->fontColor = VSTGUI::CColor{96, 90, 100, 255};
        display->textColor = kitFontColorSelect();
        valueDisplays[i] = display;
        addControl(display, 20 + 94 * i, 80);
    }

    // A pointer to the plugin's wheel setting, so the knobs read its current value rather than a
    // copy; without a plugin the knobs keep their own raster.
    const int32_t* wheelRaster =
        guiState && guiState->plugin ? &guiState->plugin->mouseWheelRastered : nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* knob = new T2Knob(VSTGUI::CRect(0, 0, 64, 88), this, i + 1, frame,
                                t2SkinByName(frame, "knob_small_uni127.png"), 64, 127, 0.3f);
        knob->editFlag = false;
        knob->addMenu(midiLearnMenu);
        knob->mouseMargins[0] = 12;
        knob->mouseMargins[1] = 44;
        knob->mouseMargins[2] = 12;
        knob->mouseMargins[3] = 0;
        // The knob drives its display's touched flag, which switches the display from label to
        // value.
        knob->touchFlag = &valueDisplays[i]->touched;
        knob->touchHoldMs = 500;
        valueDisplays[i]->knob = knob;
        knob->hoverBitmap = t2SkinByName(frame, "knob_small_hover_underlay.png");
        if (wheelRaster) knob->rasterWheel = wheelRaster;
        settingKnobs[i] = knob;
        addControl(knob, 30 + 94 * i, 116);
        VSTGUI::CRect r = knob->getViewSize(r);
        knob->setViewSize(r);
    }

    linkButton =
        new T2Button(VSTGUI::CRect(0, 0, 32, 32), this, kTagLink, frame, t2SkinByName(frame, "btn_link.png"),
                     VSTGUI::CRect(20, 36, 8, 36), false, nullptr);
    // The button shows and sets linkState directly, which evaluateLinkMode keeps in sync with the
    // plugin.
    linkButton->boundValue = &linkState;
    addControl(linkButton, 1993, 78);

    // Link state comes first, then label and knobs for lane 0.
    evaluateLinkMode();
    setEffectID(0);
}

T2ModulationView::~T2ModulationView() {
    if (guiState && guiState->modulationView == this) guiState->modulationView = nullptr;
}

int T2ModulationView::laneIndex() const {
    return guiState ? std::clamp(guiState->currentLane, 0, kT2NumLanes - 1) : 0;
}

int T2ModulationView::param() const {
    return guiState ? std::clamp(guiState->selectedParam[laneIndex()], 0, kT2NumParamLanes - 1) : 0;
}

// The dry/wet lane reads "Wet" when the slot has no dry/wet lane, else "Dry/Wet". Any other
// parameter takes the effect's name, and one past numParameters reads "out of boundary" only when
// asked; without an engine or effect the label is empty.
void T2ModulationView::showLabel(int lane, int p, bool outOfBoundaryText) {
    std::string text;
    T2Engine* engine = guiState ? guiState->engine : nullptr;
    if (engine && lane >= 0 && lane < kT2NumLanes && engine->effects[lane]) {
        QxEffect* effect = engine->effects[lane];
        if (p == kT2DryWetLane) {
            T2FXContainer* slot = engine->slots[lane];
            text = slot && !slot->hasDryWetLane() ? "Wet" : "Dry/Wet";
        } else if (p >= 0 && p < effect->numParameters) {
            char name[128] = {};
            effect->getParameterName(static_cast<unsigned>(p), name);
            text = name;
        } else if (outOfBoundaryText) {
            text = "out of boundary";
        }
    }
    paramLabel->text = text;
    paramLabel->setDirty(true);
}

void T2ModulationView::setEffectID(int lane) {
    showLabel(lane, param(), false);
    setupModSettings();
}

void T2ModulationView::setParam(int p) {
    showLabel(laneIndex(), p, true);
    setupModSettings();
}

// linkState is the plugin's link mode flipped by linkKey: link mode on and linkKey true gives 0.
// Nothing is redrawn unless the state changes.
void T2ModulationView::evaluateLinkMode() {
    const bool on = guiState && guiState->plugin && guiState->plugin->linkMode != 0.0f;
    const float next = on != linkKey ? 1.0f : 0.0f;
    if (next != linkState) {
        linkState = next;
        setDirty(true);
        if (sequencer) sequencer->setDirtyTotal();
    }
}

// Wheel turns on the mode button go to the menu, and the menu gets a back-pointer to this view.
void T2ModulationView::setModeMenu(T2OptionMenuSpecial* menu) {
    modeMenu = menu;
    modeButton->wheelTarget = menu;
    if (menu) menu->modulationView = this;
}

void T2ModulationView::onInformation(int kind, void*) {
    switch (kind) {
    case kQxInformSelection:
        setEffectID(laneIndex());
        break;
    case kQxInformZoneSelected:
    case kQxInformZoneContents:
        setupModSettings();
        break;
    case kQxInformParameter:
        setParam(param());
        break;
    default:
        break;
    }
}

// Looks the menu up lazily as the first T2OptionMenuSpecial among the frame's controls; once one
// is set, the search is skipped.
void T2ModulationView::findModeMenu() {
    if (modeMenu || !frame) return;
    for (QxControl* c : frame->controls)
        if (auto* menu = dynamic_cast<T2OptionMenuSpecial*>(c)) {
            setModeMenu(menu);
            return;
        }
}

// Every knob and display is hidden and reset first, then shown again only for columns whose mode
// has a kind. Only column 2 carries mode-specific settings, so only it is reset to defaults.
void T2ModulationView::setupModSettings() {
    setDirty(true);
    findModeMenu();
    if (!guiState) return;
    T2ZoneData* z = guiState->getSelectedZoneOrDefault();
    shownZone = z;
    if (!z) return;
    const int p = param();
    T2ParameterData& d = z->params[p];
    const int m = d.mode;
    shownMode = static_cast<float>(m);
    const char* icon = t2ModeIcon(m);
    modeButton->arrow = icon ? t2SkinByName(frame, icon) : nullptr;
    // Parameter 0 of lane 4 has a fixed mode: its mode button takes no mouse input and shows a
    // fixed arrow.
    const bool fixed = laneIndex() == 4 && p == 0;
    modeButton->setMouseEnabled(!fixed);
    modeButton->arrowFixed = fixed;
    modeButton->setDirty(true);
    VSTGUI::CBitmap* uni = t2SkinByName(frame, "knob_small_uni127.png");
    VSTGUI::CBitmap* bi = t2SkinByName(frame, "knob_small_bi127.png");
    for (int i = 0; i < 3; ++i) {
        T2Knob* knob = settingKnobs[i];
        T2ValueDisplay* display = valueDisplays[i];
        knob->setVisible(false);
        display->setVisible(false);
        knob->strip = uni;
        knob->externalValue = nullptr;
        if (i == 2) {
            knob->displaySteps = 0;
            knob->dragRaster = -1;
            knob->sensitivity = 0.3f;
            display->strConvert = nullptr;
            display->strConvertCtx = nullptr;
        }
        const int kind = columnKind(m, i);
        if (kind == 0) continue;
        const bool bipolar = isBipolarKind(kind);
        float* field = settingField(d, kind);
        knob->externalValue = field;
        knob->externalMin = bipolar ? -1.0f : 0.0f;
        knob->externalMax = 1.0f;
        // Bipolar fields run -1..1 while the knob runs 0..1: field -0.5 gives knob 0.25. Kind 11
        // gets the bipolar strip but keeps the 0..1 range.
        knob->setValue(bipolar ? *field * 0.5f + 0.5f : *field);
        knob->setTag(kind);
        if (bipolar || kind == 11) knob->strip = bi;
        // In slope mode the third knob snaps to 4 steps; in LFO modes (sine and above) it is the
        // speed, dragged on a raster of 63.
        if (m == kT2ModSlope && i == 2) {
            knob->displaySteps = 4;
            knob->sensitivity = 0.8f;
            display->strConvert = step4Draw;
        }
        if (m >= kT2ModSine && i == 2) {
            display->strConvert = strconvertLFOSpeed;
            knob->dragRaster = 63;
            knob->sensitivity = 0.2f;
        }
        knob->setVisible(true);
        display->attach(field, nullptr, 0, nullptr);
        display->label = columnTitle(m, i);
        display->setVisible(true);
    }
}

void T2ModulationView::valueChanged(VSTGUI::CControl* control) {
    const int t = static_cast<int>(control->getTag());
    QxUniClient* plugin = guiState ? guiState->plugin : nullptr;
    T2Engine* engine = guiState ? guiState->engine : nullptr;
    const int p = param();
    T2ZoneContainer* lane = guiState ? guiState->getZoneContainer() : nullptr;
    const bool isKnob =
        std::find(std::begin(settingKnobs), std::end(settingKnobs), control) != std::end(settingKnobs);
    // Knob tags are the setting kinds set in setupModSettings, so the tag picks the field. Knob
    // 0.25 on a bipolar kind writes -0.5.
    if (isKnob && t >= 1 && t <= 11 && shownZone) {
        const float v = control->getValue();
        const float value = isBipolarKind(t) ? 2.0f * v - 1.0f : v;
        T2ParameterData& d = shownZone->params[p];
        const float rate = t2SampleRateOf(guiState);
        // Attack and release also need a follower coefficient, computed from the raw 0..1 knob
        // value and the sample rate. It is stored in every written parameter and in the engine's
        // follower for this lane and parameter, so audio uses it at once.
        const double coef = (t == 1 || t == 2) ? t2FollowerCoef(v, rate) : 0.0;
        t2ForLinked(lane, &d, p, linkState != 0.0f, [&](T2ParameterData& x) {
            *settingField(x, t) = value;
            if (t == 1) x.efAttackCoef = coef;
            if (t == 2) x.efReleaseCoef = coef;
        });
        if (engine && engine->slots[laneIndex()]) {
            T2EnvelopeFollower& f = engine->slots[laneIndex()]->followers[p];
            if (t == 1) f.attackCoef = coef;
            if (t == 2) f.releaseCoef = coef;
        }
    } else if (control == modeButton) {
        findModeMenu();
        if (modeMenu && shownZone) {
            modeMenu->currentMode = shownZone->params[p].mode;
            // The mode menu opens modally at a fixed point, with the current mode preselected.
            VSTGUI::CPoint where(300, 500);
            modeMenu->showModal(static_cast<QxModalMode>(5), &where);
        }
    } else if (control == linkButton) {
        // linkMode toggles between 0 and 1 as 1 - x.
        if (plugin) plugin->linkMode = 1.0f - plugin->linkMode;
        evaluateLinkMode();
    } else if (control == midiLearnMenu && guiState && plugin) {
        const int entry = static_cast<int>(midiLearnMenu->getValue());
        // Entry 0 arms a learn with the default zone as fallback. Entry 1 builds a record without
        // that fallback, stores it as learnConnection under the edit guard, then clears the
        // matching remote.
        if (entry == 0) {
            plugin->armMidiLearn(learnRecord(guiState, midiLearnMenu, true));
        } else if (entry == 1) {
            const T2RemoteConnection r = learnRecord(guiState, midiLearnMenu, false);
            {
                // the audio thread reads it while a learn is taken
                QxUniClient::EditGuard guard(*plugin);
                plugin->learnConnection = r;
            }
            plugin->clearMidiRemote(r);
        }
    }
    // Every path ends by redrawing both the sequencer and this view.
    if (sequencer) sequencer->setDirtyTotal();
    setDirty(true);
}

// Adds one undo command per knob edit, carrying parameter, zone id (0 without a zone), lane, link
// state and kind.
void T2ModulationView::controlBeginEdit(VSTGUI::CControl* control) {
    // only the setting knobs edit zone data
    const bool isKnob =
        std::find(std::begin(settingKnobs), std::end(settingKnobs), control) != std::end(settingKnobs);
    if (!isKnob || !guiState || !guiState->plugin) return;
    const int kind = static_cast<int>(control->getTag());
    T2ZoneContainer* lane = guiState->getZoneContainer();
    const T2ZoneData* z = guiState->getSelectedZoneOrDefault();
    const uint64_t id = z ? z->id : 0;
    const int p = param();
    UndoManager& undo = guiState->plugin->undoManager;
    auto* knob = dynamic_cast<T2Knob*>(control);
    // A wheel edit is merged only while the undo stack's top is the command this view pushed last,
    // for the same lane, and is a QxCommandSubParameterZone. Three notches on Attack make one
    // step, but a notch on Release then adds a new one.
    if (knob && knob->wheeling && undo.top() && undo.top() == lastCommand && lastCommandLane == lane &&
        std::strcmp(undo.top()->getName(), "QxCommandSubParameterZone") == 0) {
        auto* top = static_cast<QxCommandSubParameterZone*>(undo.top());
        // a run of wheel steps on one setting is one undo step
        if (top->param == p && top->zoneId == id && top->kind == kind) return;
    }
    auto* command = new QxCommandSubParameterZone(p, id, lane, guiState, linkState != 0.0f, kind);
    undo.addCommand(command);
    lastCommand = command;
    lastCommandLane = lane;
}
