/*
 * Runs the effect panel for the current lane: eight slots, each with a knob, value display,
 * MIDI-learn menu and attribute menu, plus a title, a preset menu, preset arrows, save, init and
 * random buttons. The constructor builds every control once, unbound; setFX then binds the slots
 * to the lane's effect and the edited zone's params and attributes, lays them out, and shows or
 * hides them, and information from the GUI helper calls it again. A knob edit runs
 * controlBeginEdit (undo command, host beginEdit), then valueChanged into knobChanged (host
 * automation, zone value, linked zones, live effect), then controlEndEdit. update polls the
 * Control key each tick for the link state it shares with the modulation panel, and tracks the
 * hovered attribute menu that drawRect highlights.
 */
#include "T2GenericFXView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2Engine.h"
#include "T2Groups.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2Knob.h"
#include "T2ModulationView.h"
#include "T2PanelSupport.h"
#include "T2PatternCommands.h"
#include "T2ValueDisplay.h"

using VSTGUI::CBitmap;
using VSTGUI::CControl;
using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using VSTGUI::kLButton;
using KRect = VSTGUI::CRect;

namespace {

constexpr long kSlots = T2GenericFXView::kSlots;

// Types 11 and 12 have eight parameters of their own and no separate dry/wet.
bool ownWet(int type) {
    // The type is the lane index (setFX passes lane), so lanes 11 and 12 lay out knob 7 among the
    // effect's own knobs and hide the dry/wet column.
    return type == 11 || type == 12;
}

// Applies the panels' shared menu look, then this panel's font, padding and popup offset, and
// returns the same menu so the constructor can store it in one step; the dry/wet menu's 126 offset
// is replaced afterwards.
QxOptionMenu* attributeLook(QxOptionMenu* m, QxFrame* frame) {
    t2panel::menuLook(m, frame, false, false);
    m->fontSize = 24;
    m->padTop = 10;
    m->padBottom = 2;
    m->padLeft = 24;
    m->padRight = 28;
    m->rowExtra = 4;
    m->scrollbarWidth = 11;
    m->offsetX = 126;
    return m;
}

} // namespace

float QxValueMagnet::process(float oldValue, float proposed) {
    for (float p : points)
        if (oldValue < p && p < proposed) return p;
    return proposed;
}

// The frame comes from the GUI helper, so a null helper gives a view with no frame and no
// registration; all positions set here are provisional until setFX moves the controls.
T2GenericFXView::T2GenericFXView(const KRect& size, VSTGUI::CControlListener* listener, int tag,
                                 T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, gui ? gui->frame : nullptr), QxInfoListener(gui), guiHelper(gui) {
    // The five colourchange bitmaps are the ones setFX re-tints when the lane colour changes.
    ringUni = t2panel::skin(frame, "knob_big_uni127_ring_colorchange.png");
    ringBipolar = t2panel::skin(frame, "knob_big_bi127_ring_colorchange.png");
    activeUnderlay = t2panel::skin(frame, "knob_active_underlay_colorchange.png");
    tabLeftBitmap = t2panel::skin(frame, "tweak_area_tab_colorchange_l.png");
    tabRightBitmap = t2panel::skin(frame, "tweak_area_tab_colorchange_r.png");

    CBitmap* spacer = t2panel::skin(frame, "knob_spacer.png");
    // Four spacers start hidden; setFX shows one after each parameter that ends a group, up to
    // four.
    for (int k = 0; k < 4; ++k) {
        groupSpacers[k] =
            new QxImage(KRect(0, 0, 4, 64), this, static_cast<int>(kTagSpacer + k), frame, spacer);
        groupSpacers[k]->setVisible(false);
        addControl(groupSpacers[k], 0, 0);
    }
    // Registering here lets the editor's retintPanels and onInformation callers reach this view;
    // the destructor undoes it.
    if (guiHelper) guiHelper->genericFXView = this;

    QxUniClient* plugin = guiHelper ? guiHelper->plugin : nullptr;
    CBitmap* body = t2panel::skin(frame, "knob_big_uni127_body.png");
    CBitmap* hover = t2panel::skin(frame, "knob_big_hover_underlay.png");
    for (int i = 0; i < kSlots; ++i) {
        const int x = kFirstX + kPitch * i;
        T2Knob* knob = new T2Knob(KRect(0, 0, 88, 106), this, static_cast<int>(kTagKnob + i), frame, body, 88,
                                  127, 0.5f);
        knob->editFlag = false;
        knob->touchHoldMs = 500;
        knob->hoverBitmap = hover;
        // The knob keeps a pointer to the plugin's setting, so a change to it applies without
        // rebuilding the knob.
        if (plugin) knob->rasterWheel = &plugin->mouseWheelRastered;
        knobs[i] = knob;
        addControl(knob, x, 71);

        auto* display = new T2ValueDisplay(KRect(0, 0, 140, 30), this, kTagDisplay + i, frame);
        display->font = t2panel::fontMedium();
        display->fontSize = 24;
        display->textColor = kitFontColorUnSelect();
        display->knob = knob;
        display->editListener = this;
        // knobChanged reads this flag through the display to tell a plain click from a drag.
        knob->touchFlag = &display->touched;
        display->setMouseEnabled(false);
        valueDisplays[i] = display;
        addControl(display, x - 26, 27);

        // Row 0 arms MIDI learn and row 1 clears it, the two values learnChoice acts on;
        // midiLearnPrepare rewrites row 1 with the assigned CC before the menu opens.
        auto* learn = new QxOptionMenu(KRect(0, 0, 116, 32), this, kTagLearnMenu + i, frame, nullptr, 1);
        t2panel::menuLook(learn, frame, false, true);
        learn->entryDrawCallback = drawMenuMidiLearnMenu;
        learn->prepareCallback = midiLearnPrepare;
        learn->prepareUserData = this;
        learn->addEntry("Midi Learn");
        learn->addEntry("Clear Midi Learn");
        learn->setVisible(false);
        learnMenus[i] = learn;
        addControl(learn, x, 0);
        knob->addMenu(learn);

        knob->mouseMargins[0] = 12;
        knob->mouseMargins[1] = 44;
        knob->mouseMargins[2] = 12;
        knob->mouseMargins[3] = -16;
        KRect r(knob->getViewSize());
        knob->setViewSize(r);
    }
    // Slot 7 is the dry/wet column unless the lane's type has its own eighth parameter; setFX sets
    // this label again.
    valueDisplays[7]->label = "Dry/Wet";

    for (int i = 0; i < kSlots; ++i) {
        auto* m = new QxOptionMenu(KRect(0, 0, 115, 32), this, kTagAttributeMenu + i, frame, nullptr, 2);
        attributeMenus[i] = attributeLook(m, frame);
        addControl(m, kFirstX + kPitch * i, 172);
    }
    // Only the dry/wet menu gets fixed rows; setFX fills menus 0 to 6 from the effect and leaves
    // this one alone.
    for (const char* text : {"Mix Linear", "Mix Equal", "Dry + Wet", "Wet Only"})
        attributeMenus[7]->addEntry(text);
    attributeMenus[7]->offsetX = -190;

    // The title shows this placeholder until setFX writes the effect's name.
    titleLabel = new QxLabel(KRect(0, 0, 300, 50), this, kTagTitle, frame, "NO", t2panel::fontLight(), 40,
                             kitFontColorUnSelect(), 0, 0);
    addControl(titleLabel, 54, 43);

    // The menu rescans the current lane's preset folder each time it opens (scanFolderForPreset),
    // and its closed face shows presetName rather than the chosen row.
    presetMenu = new QxOptionMenu(KRect(0, 0, 164, 32), this, kTagPresetMenu, frame, "", 0x4048);
    t2panel::menuLook(presetMenu, frame, true, true);
    presetMenu->prepareCallback = scanFolderForPreset;
    presetMenu->prepareUserData = this;
    presetMenu->closedTextColor = VSTGUI::CColor{149, 141, 154, 255};
    presetMenu->offsetX = 336;
    presetMenu->fixedText = &presetName;
    addControl(presetMenu, 78, 124);

    // w and h size each button, x and y place it, and right is the third value of the rectangle
    // handed to T2Button.
    struct ButtonSpec {
        long tag;
        const char* bitmap;
        long w, h, x, y, right;
    };
    const ButtonSpec buttons[] = {
        {kTagNext, "btn_next.png", 16, 32, 316, 124, 20},
        {kTagPrevious, "btn_prev.png", 16, 32, 268, 124, 16},
        {kTagSave, "btn_save.png", 24, 24, 364, 128, 20},
        {kTagInit, "btn_init.png", 32, 32, 54, 197, 16},
        {kTagRandom, "btn_rnd.png", 32, 32, 112, 197, 20},
    };
    for (const ButtonSpec& b : buttons) {
        auto* button = new T2Button(KRect(0, 0, b.w, b.h), this, b.tag, frame, t2panel::skin(frame, b.bitmap),
                                    KRect(16, 10, b.right, 10), true, nullptr);
        if (b.tag == kTagSave) {
            button->customDraw = entryDrawSwitchAsTrigger;
            button->customDrawUser = button;
        }
        addControl(button, static_cast<int>(b.x), static_cast<int>(b.y));
    }

    leftTab = new QxImage(KRect(0, 0, 16, 188), this, kTagLeftTab, frame, tabLeftBitmap);
    addControl(leftTab, 0, 48);
    rightTab = new QxImage(KRect(0, 0, 16, 188), this, kTagRightTab, frame, tabRightBitmap);
    // The right tab is placed from the panel's own width so it sits at the right edge.
    addControl(rightTab, static_cast<int>(size.width()) - 16, 48);
    // Sets linkState from the plugin setting before the first update tick.
    refreshLink();
}

T2GenericFXView::~T2GenericFXView() {
    // Only clears the registration if it still names this view, so a newer panel registered since
    // is kept.
    if (guiHelper && guiHelper->genericFXView == this) guiHelper->genericFXView = nullptr;
}

int T2GenericFXView::numParams() const {
    // The effect's parameter count clamped to 0..kSlots; no effect gives 0.
    return effect ? std::clamp(static_cast<int>(effect->numParameters), 0, static_cast<int>(kSlots)) : 0;
}

int T2GenericFXView::hostIndex(int p) const {
    // Returns -1 without a helper; every caller then skips host automation.
    return guiHelper ? guiHelper->getAutomationID(lane, p) : -1;
}

T2ZoneContainer* T2GenericFXView::laneContainer() const {
    // The lane's zone container in the playing pattern; lane is this view's own copy, set by setFX
    // and stepPreset, and an out-of-range lane gives null.
    if (!guiHelper || !guiHelper->engine || lane < 0 || lane >= kT2NumLanes) return nullptr;
    T2Engine* e = guiHelper->engine;
    return &e->patterns[e->playingPattern()][lane];
}

T2ZoneData* T2GenericFXView::editZone() const {
    // The selected zone wins; otherwise the lane's default zone, or null without a container.
    if (guiHelper && guiHelper->selectedZone) return guiHelper->selectedZone;
    T2ZoneContainer* k = laneContainer();
    return k ? k->getDefaultZone() : nullptr;
}

bool T2GenericFXView::loopLimited() const {
    T2ZoneContainer* k = laneContainer();
    // True only when the container's link carries a loop-bar setting that is non-zero; linked
    // edits are then limited to zones inside the loop.
    return k && k->link && k->link->linkLoopbar && *k->link->linkLoopbar != 0;
}

bool T2GenericFXView::reaches(const T2ZoneData& z, int p, int mode) const {
    T2ZoneContainer* k = laneContainer();
    // Decides which other zones follow a linked edit: used zones whose parameter p has the same
    // mode and, under a loop limit, that lie inside the loop.
    return k && z.isUsed() && z.params[p].mode == mode && (!loopLimited() || k->isInsideLoop(z));
}

bool T2GenericFXView::linked() const {
    QxUniClient* plugin = guiHelper ? guiHelper->plugin : nullptr;
    const bool setting = plugin && plugin->linkMode != 0.0f;
    // The Control key inverts the plugin's link setting: setting on and key held gives false,
    // setting off and key held gives true.
    return setting != linkKey;
}

void T2GenericFXView::refreshLink() {
    // linkState is kept as 1 or 0 so update can spot a flip and repaint.
    linkState = linked() ? 1.0f : 0.0f;
}

void T2GenericFXView::setFX(QxEffect* fx, T2ZoneData* z) {
    // Any rebinding forgets the loaded preset's name; callers that loaded one write it again after
    // this call.
    presetName = "Load Preset";
    effect = fx;
    lane = guiHelper ? guiHelper->currentLane : 0;
    // With no zone given, the lane's default zone is edited.
    if (!z) {
        T2ZoneContainer* k = laneContainer();
        z = k ? k->getDefaultZone() : nullptr;
    }
    zone = z;
    if (guiHelper) {
        const VSTGUI::CColor colour = kitColor(guiHelper->getEffectColor(lane));
        // Tinting only on a colour change keeps repeated setFX calls from re-tinting the shared
        // bitmaps.
        if (!(colour == tintColour)) {
            for (CBitmap* b : {ringUni, ringBipolar, activeUnderlay, tabLeftBitmap, tabRightBitmap})
                if (b) b->tint(colour);
            tintColour = colour;
        }
    }
    // Without an effect or a zone the controls stay as they were and only a repaint is asked for.
    if (!effect || !zone) {
        setDirty(true);
        return;
    }
    titleLabel->text = effect->name;
    titleLabel->setDirty(true);

    const int type = lane;
    const int n = numParams();
    // Index of the last slot laid out in the loop: 7 for the own-wet types, otherwise 6 and knob 7
    // is set up after it.
    const int last = ownWet(type) ? 7 : 6;
    // x is where the next shown knob goes; k counts the spacers used.
    int x = kFirstX, k = 0;
    for (int p = 0; p <= last; ++p) {
        T2Knob* knob = knobs[p];
        T2ValueDisplay* display = valueDisplays[p];
        // Slots past the effect's count are hidden; knob 7 and its display are shown again below
        // in every case.
        if (p >= n) {
            knob->setVisible(false);
            display->setVisible(false);
            continue;
        }
        knob->setDefaultValue(effect->getDefaultValue(p));
        knob->setVisible(true);
        display->setVisible(true);
        knob->setValue(zone->params[p].value);
        knob->externalValue = &zone->params[p].value;
        knob->externalMax = 1.0f;
        // The knob owns its filter, so the old one is deleted first; only lane 1's parameters 1
        // and 2 get the magnet at the quarter points.
        delete knob->valueFilter;
        knob->valueFilter =
            (type == 1 && (p == 1 || p == 2)) ? new QxValueMagnet(0.25f, 0.5f, 0.75f) : nullptr;
        // The step count depends on the zone's current attribute for that parameter, so
        // attributeChanged refreshes it.
        knob->displaySteps = static_cast<unsigned>(effect->getNumSteps(p, zone->attributes[p]));
        const bool bipolar = effect->getBipolarDisplay(p);
        knob->overlayBitmap = bipolar ? ringBipolar : ringUni;
        // The ring follows the effect's live value while the knob itself edits the zone's stored
        // value.
        knob->overlayValue = &effect->values[p];
        knob->overlayKind = 3;
        knob->bitmapDrawMode = 1;
        knob->bitmapAlpha = 255;
        knob->dotBitmap = bipolar ? t2panel::skin(frame, "knob_uni_marker.png") : nullptr;
        display->attach(&zone->params[p].value, effect, p, reinterpret_cast<char*>(&zone->attributes[p]));
        display->label = effect->getParameterName(p);

        // For own-wet types the effect's last parameter takes the dry/wet column: with n = 8, p =
        // 7 goes to kLastX.
        const int xp = (ownWet(type) && p == n - 1) ? kLastX : x;
        readjustControl(display, xp - 26, 27);
        readjustControl(knob, xp, 71);
        readjustControl(attributeMenus[p], xp + getMenuOffset(type, p) - 14, 172);
        x = xp + kPitch;
        // A group boundary adds kT2GroupGap to the next position and puts a spacer 130 to the
        // right of this knob; after four spacers no further gaps are added.
        if (getGroupOffset(type, p) != 0 && k < 4) {
            x = xp + kPitch + kT2GroupGap;
            readjustControl(groupSpacers[k], xp + 130, 80);
            groupSpacers[k]->setVisible(true);
            ++k;
        }
    }
    for (; k < 4; ++k) groupSpacers[k]->setVisible(false);

    // Knob 7 always edits params[7]; for the own-wet types its look was set in the loop, otherwise
    // it shows the slot's dry/wet level.
    T2Knob* wet = knobs[7];
    wet->setVisible(true);
    wet->setValue(zone->params[7].value);
    wet->externalValue = &zone->params[7].value;
    wet->externalMax = 1.0f;
    T2FXContainer* slot = guiHelper && guiHelper->engine ? guiHelper->engine->slots[lane] : nullptr;
    if (!ownWet(type)) {
        wet->overlayBitmap = ringUni;
        wet->overlayValue = slot ? &slot->dryWet : nullptr;
        wet->overlayKind = 3;
        wet->bitmapDrawMode = 1;
        wet->bitmapAlpha = 255;
        wet->dotBitmap = nullptr;
        delete wet->valueFilter;
        wet->valueFilter = nullptr;
    }
    valueDisplays[7]->setVisible(true);
    valueDisplays[7]->attach(&zone->params[7].value, nullptr, 7,
                             reinterpret_cast<char*>(&zone->attributes[7]));
    readjustControl(valueDisplays[7], kLastX - 26, 27);
    readjustControl(wet, kLastX, 71);
    readjustControl(attributeMenus[7], kLastX - 14, 172);

    // Menus 0 to 6 are refilled only when the effect offers options; with none the menu is hidden
    // but keeps its old rows.
    for (int p = 0; p < 7; ++p) {
        std::vector<std::string> options;
        effect->getAttributeOptions(p, options);
        if (!options.empty()) {
            attributeMenus[p]->removeAllEntry();
            attributeMenus[p]->fillByVector(options);
        }
        attributeMenus[p]->setVisible(!options.empty());
        attributeMenus[p]->setValue(zone->attributes[p]);
    }
    // The dry/wet menu hides only when a slot exists and has no dry/wet lane; with no slot it
    // stays shown.
    if (slot && !slot->hasDryWetLane()) {
        attributeMenus[7]->setVisible(false);
    } else {
        attributeMenus[7]->setVisible(true);
        attributeMenus[7]->setValue(zone->attributes[7]);
        valueDisplays[7]->label = "Dry/Wet";
    }
    updateParamSelection();
    setDirty(true);
}

void T2GenericFXView::updateParamSelection() {
    // The selection is kept per lane in the helper; the lane is clamped so a stray index still
    // reads a valid entry, and -1 without a helper highlights nothing.
    const int s =
        guiHelper ? guiHelper->selectedParam[std::clamp(guiHelper->currentLane, 0, kT2NumLanes - 1)] : -1;
    for (int p = 0; p < kSlots; ++p) {
        knobs[p]->ringBitmap = p == s ? activeUnderlay : nullptr;
        knobs[p]->setDirty(true);
        valueDisplays[p]->textColor = p == s ? kitFontColorSelect() : kitFontColorUnSelect();
        valueDisplays[p]->setDirty(true);
    }
    setDirty(true);
}

void T2GenericFXView::selectParam(int p) {
    // as the commands select it: the audio thread reads the selection
    t2undo::selectParameter(guiHelper, p);
}

// A parameter notice only moves the highlight; a lane or zone selection rebinds the whole panel to
// the current lane's effect.
void T2GenericFXView::onInformation(int kind, void*) {
    if (kind == kQxInformParameter) {
        updateParamSelection();
    } else if (kind == kQxInformSelection || kind == kQxInformZoneSelected) {
        if (!guiHelper || !guiHelper->engine) return;
        const int l = std::clamp(guiHelper->currentLane, 0, kT2NumLanes - 1);
        setFX(guiHelper->engine->effects[l], guiHelper->selectedZone);
    }
}

// Host automation is sent before the zone is touched, so the host sees even a click that leaves
// the zone alone.
void T2GenericFXView::knobChanged(int p, float value) {
    selectParam(p);
    QxUniClient* plugin = guiHelper ? guiHelper->plugin : nullptr;
    const int index = hostIndex(p);
    if (plugin && index >= 0) plugin->setParameterAutomated(index, value);
    T2Knob* knob = knobs[p];
    // a click without movement leaves the zone alone
    if (knob->pressing && valueDisplays[p]->touched == 1.0f) return;
    if (!zone || !guiHelper || !guiHelper->engine) return;
    T2Engine* e = guiHelper->engine;
    zone->params[p].value = value;
    // Linked edits copy the value into every other zone that reaches this parameter with the same
    // mode.
    const bool link = linked();
    if (link)
        if (T2ZoneContainer* k = laneContainer())
            for (T2ZoneData& z : k->zones)
                if (&z != zone && reaches(z, p, zone->params[p].mode)) z.params[p].value = value;

    const T2ZoneData* playing = e->currentZone[lane];
    // The effect is held back only when the parameter has a host index with a negative automation
    // value, the edited zone is not active and another zone plays, so editing a silent zone leaves
    // the sound alone.
    bool send = !(plugin && index >= 0 && plugin->automationValues[index].load() < 0 && !e->isActive(zone) &&
                  playing);
    // A linked edit also reaches the playing zone unless a loop limit excludes it, so it is sent
    // to the effect.
    if (link && playing) {
        T2ZoneContainer* k = laneContainer();
        if (!loopLimited() || (k && k->isInsideLoop(*playing))) send = true;
    }
    if (!send || !effect) return;
    T2FXContainer* slot = e->slots[lane];
    // With a dry/wet lane, slot 7 sets the slot's mix level instead of an effect parameter.
    if (p == 7 && slot && slot->hasDryWetLane())
        slot->dryWet = value;
    else
        effect->setParameter(static_cast<unsigned>(p), value);
}

void T2GenericFXView::learnChoice(int m, int value) {
    QxUniClient* plugin = guiHelper ? guiHelper->plugin : nullptr;
    if (!plugin || !guiHelper->engine) return;
    T2ZoneData* z = editZone();
    // The pattern is -1 unless MIDI is kept per zone, the same rule midiLearnPrepare uses to find
    // the assignment; a missing zone gives id 0.
    const T2RemoteConnection target{plugin->midiPerZone ? guiHelper->engine->playingPattern() : -1, lane,
                                    z ? static_cast<int32_t>(z->id) : 0, m, -1};
    // Only rows 0 (arm) and 1 (clear) act; any other value does nothing.
    if (value == 0)
        plugin->armMidiLearn(target);
    else if (value == 1)
        plugin->clearMidiRemote(target);
}

void T2GenericFXView::attributeChanged(int a, int value) {
    if (!guiHelper || !guiHelper->plugin) return;
    T2ZoneContainer* k = laneContainer();
    const bool link = linked();
    // The undo command is added before the attribute changes, and only when the lane has a
    // container.
    if (k)
        guiHelper->plugin->undoManager.addCommand(
            new QxCommandParameterAttribute(a, zone ? zone->id : 0, k, guiHelper, link));
    if (!zone || !k) return;
    k->setAttribute(zone, a, value, link);
    // Attribute 7 is the mix mode, so it never goes to the effect; others go only while the zone
    // is the active one.
    if (effect && guiHelper->engine->isActive(zone) && a != 7) effect->setAttribute(a, value);
    if (effect) knobs[a]->displaySteps = static_cast<unsigned>(effect->getNumSteps(a, value));
}

namespace {

// The effect's presets as menu rows; with none, one row that says so (it cannot be chosen), so
// that the menu opens as a menu and not as an empty strip.
void listEffectPresets(QxOptionMenu* menu, const std::string& dir) {
    // Lists the folder's qxts files as rows.
    menu->ScanFolder(dir.c_str(), "qxts", -1, true);
    if (menu->getNbEntries() > 0) return;
    menu->addEntry(T2GenericFXView::kNoPresetsText);
    menu->enableEntry(0, false);
}

// the presets the menu lists (none when it holds only the row that says there are none)
int presetCount(QxOptionMenu* menu) {
    // A single disabled row is the none-found placeholder, so it counts as zero presets.
    const int n = menu->getNbEntries();
    const QxOptionMenuEntryInfo* first = n == 1 ? menu->getEntry(0) : nullptr;
    return first && !first->enabled ? 0 : n;
}

} // namespace

void T2GenericFXView::rescanPresets() {
    if (!guiHelper || !guiHelper->plugin) return;
    listEffectPresets(presetMenu, guiHelper->plugin->getPresetDir(lane));
    // menuLane records which lane's folder the menu now lists.
    menuLane = lane;
}

void T2GenericFXView::stepPreset(bool forward) {
    // When the lane changed since the last scan, the list and the refused row belong to another
    // lane and are replaced.
    if (guiHelper && menuLane != guiHelper->currentLane) {
        lane = guiHelper->currentLane;
        rescanPresets();
        refusedPreset.clear();
    }
    const int count = presetCount(presetMenu);
    if (count <= 0) return;
    // presetName "Load Preset" means nothing is loaded; then the refused row, if any, is the place
    // to step from, and -2 marks neither.
    const int at = presetName != "Load Preset" ? presetMenu->getIndex(presetName.c_str())
                   : refusedPreset.empty()     ? -2
                                               : presetMenu->getIndex(refusedPreset.c_str());
    int next;
    // Forward from -2, from an unknown name (-1) or from the last row goes to 0. Backward from 0
    // or below wraps to the last row: with 5 presets, back from 0 loads 4.
    if (forward)
        next = at == -2 ? 0 : (at + 1 >= count || at < 0 ? 0 : at + 1);
    else
        next = at <= 0 ? count - 1 : at - 1;
    loadPresetFromMenu(next);
}

void T2GenericFXView::loadPresetFromMenu(int index) {
    if (!guiHelper || !guiHelper->plugin || !guiHelper->engine) return;
    QxUniClient* plugin = guiHelper->plugin;
    // The container is backed up for undo before the preset overwrites it.
    if (T2ZoneContainer* k = laneContainer())
        plugin->undoManager.addCommand(new QxCommandZoneContainerBackup(k, guiHelper));
    // Selecting the row first lets getFilePath return its path; with no path the plugin is asked
    // to load an empty one.
    presetMenu->setValue(static_cast<float>(index));
    char path[1024] = {};
    const bool found = presetMenu->getFilePath(path, "qxts");
    const std::string name = plugin->load(lane, found ? path : "");
    plugin->updateDisplay();
    // setFX resets presetName, so the returned name is written after it.
    setFX(guiHelper->engine->effects[lane], guiHelper->selectedZone);
    presetName = name;
    // a row that would not load is still the one tried, as a refused program is: the arrows go on
    // from it
    refusedPreset.clear();
    if (name == "Load Preset") presetMenu->getEntry(index, refusedPreset);
    // Other panels redraw the zone's new contents.
    guiHelper->informListener(kQxInformZoneContents, nullptr);
}

void T2GenericFXView::initZone() {
    T2ZoneContainer* k = laneContainer();
    T2ZoneData* z = editZone();
    if (!k || !z || !guiHelper->plugin) return;
    T2Engine* e = guiHelper->engine;
    guiHelper->plugin->undoManager.addCommand(new QxCommandZoneContainerBackup(k, guiHelper));
    QxEffect* fx = e->effects[lane];
    // Defaults reach the effect when the zone is active or nothing plays on the lane.
    const bool now = e->isActive(z) || !e->currentZone[lane];
    const bool link = linked();
    const int n = fx ? std::min(static_cast<int>(fx->numParameters), 8) : 0;
    for (int p = 0; p < n; ++p) {
        const float d = fx->getDefaultValue(p);
        if (link) {
            // The mode is reset before the linked copy, so other zones are matched against the new
            // mode 0.
            k->setMode(&z->params[p], p, 0, true);
            for (T2ZoneData& other : k->zones)
                if (&other != z && reaches(other, p, z->params[p].mode)) other.params[p].value = d;
        } else {
            k->setMode(&z->params[p], p, 0, false);
        }
        z->params[p].value = d;
        z->attributes[p] = 0;
        if (now) {
            fx->setParameter(static_cast<unsigned>(p), d);
            fx->setAttribute(p, 0);
        }
    }
    // Slot 7 returns to full wet with mode 0 and attribute 0; a dry/wet lane gets 1.0 as well.
    k->setMode(&z->params[7], 7, 0, link);
    if (link)
        for (T2ZoneData& other : k->zones)
            if (&other != z && reaches(other, 7, z->params[7].mode)) other.params[7].value = 1.0f;
    z->params[7].value = 1.0f;
    z->attributes[7] = 0;
    if (T2FXContainer* slot = e->slots[lane]; slot && slot->hasDryWetLane()) slot->dryWet = 1.0f;
    guiHelper->informListener(kQxInformZoneContents, nullptr);
    setFX(fx, z);
}

void T2GenericFXView::randomZone() {
    T2ZoneContainer* k = laneContainer();
    T2ZoneData* z = editZone();
    if (!k || !z || !guiHelper->plugin) return;
    T2Engine* e = guiHelper->engine;
    guiHelper->plugin->undoManager.addCommand(new QxCommandZoneContainerBackup(k, guiHelper));
    // Linked: every used zone that is the edited one or passes the loop limit gets new values, and
    // the edited zone is randomised even when unused.
    if (linked() && k->getNumZones() > 0) {
        for (T2ZoneData& other : k->zones)
            if (other.isUsed() && (&other == z || !loopLimited() || k->isInsideLoop(other)))
                e->randomizeZone(&other, lane);
        if (!z->isUsed()) e->randomizeZone(z, lane);
    } else {
        e->randomizeZone(z, lane);
    }
    QxEffect* fx = e->effects[lane];
    // As in initZone, the effect takes the new values only if the zone is active or nothing plays,
    // and the lane is flagged for retrigger.
    if (fx && (e->isActive(z) || !e->currentZone[lane])) {
        const int n = std::min(static_cast<int>(fx->numParameters), 8);
        for (int p = 0; p < n; ++p) {
            fx->setParameter(static_cast<unsigned>(p), z->params[p].value);
            fx->setAttribute(p, z->attributes[p]);
        }
        if (T2FXContainer* slot = e->slots[lane]; slot && slot->hasDryWetLane())
            slot->dryWet = z->params[7].value;
        e->retrigger[lane].store(1);
    }
    setFX(fx, z);
    guiHelper->informListener(kQxInformZoneContents, nullptr);
    setDirty(true);
}

void T2GenericFXView::valueChanged(CControl* control) {
    const long tag = control->getTag();
    const float value = control->getValue();
    // Each group of slot controls uses a run of kSlots tags from its base tag, so the slot is the
    // tag minus that base.
    if (tag >= kTagKnob && tag < kTagKnob + kSlots) {
        knobChanged(static_cast<int>(tag - kTagKnob), value);
    } else if (tag >= kTagLearnMenu && tag < kTagLearnMenu + kSlots) {
        // The slot index is turned into an assignment number for the effect's parameter count
        // before learning.
        learnChoice(t2AssignmentNumber(static_cast<int32_t>(tag - kTagLearnMenu), numParams()),
                    static_cast<int>(value));
    } else if (tag >= kTagAttributeMenu && tag < kTagAttributeMenu + kSlots) {
        attributeChanged(static_cast<int>(tag - kTagAttributeMenu), static_cast<int>(value));
    } else if (tag == kTagPresetMenu) {
        loadPresetFromMenu(static_cast<int>(value));
        // The list now matches the current lane, so the arrows need not rescan it.
        if (guiHelper) menuLane = guiHelper->currentLane;
    } else if (tag == kTagNext || tag == kTagPrevious) {
        stepPreset(tag == kTagNext);
    } else if (tag == kTagSave) {
        if (guiHelper && guiHelper->plugin) {
            // the name arrives when the dialog closes; the editor cancels it before this view goes
            const int savedLane = lane;
            guiHelper->plugin->startEffectPresetSave(savedLane, [this, savedLane](const std::string& name) {
                // An empty name means the save was dropped; a lane change means the name belongs
                // to another folder, so it is ignored.
                if (name.empty() || savedLane != lane) return;
                presetName = name;
                rescanPresets();
                setDirty(true);
            });
        }
    } else if (tag == kTagInit) {
        initZone();
    } else if (tag == kTagRandom) {
        randomZone();
    }
}

void T2GenericFXView::controlBeginEdit(CControl* control) {
    const long tag = control->getTag();
    // Touching a value display only selects its parameter; no undo step or host edit starts.
    if (tag >= kTagDisplay && tag < kTagDisplay + kSlots) {
        selectParam(static_cast<int>(tag - kTagDisplay));
        return;
    }
    if (tag < kTagKnob || tag >= kTagKnob + kSlots || !guiHelper || !guiHelper->plugin) return;
    const int p = static_cast<int>(tag - kTagKnob);
    selectParam(p);
    QxUniClient* plugin = guiHelper->plugin;
    UndoManager& undo = plugin->undoManager;
    T2ZoneContainer* k = laneContainer();
    if (zone && k) {
        // An unused zone has step -1; topStep starts at -2 so a missing parameter command never
        // matches it.
        const int32_t step = zone->isUsed() ? static_cast<int32_t>(zone->start) : -1;
        int32_t topParam = -1, topStep = -2;
        if (auto* c = dynamic_cast<QxCommandParameterZoneNoLink*>(undo.top())) {
            topParam = c->param;
            topStep = c->step;
        } else if (auto* l = dynamic_cast<QxCommandParameterZoneLink*>(undo.top())) {
            topParam = l->param;
            topStep = l->step;
        }
        // a run of wheel steps on one knob of one zone is one undo step
        const bool merge = knobs[p]->wheeling && undo.top() == lastValueCommand && lastValueLane == k &&
                           topParam == p && topStep == step;
        // Otherwise a new command records the zone before the drag, linked or not as the link
        // state is now, and becomes the one later wheel steps merge into.
        if (!merge) {
            QxCommandBase* c =
                linked() ? static_cast<QxCommandBase*>(new QxCommandParameterZoneLink(p, zone, k, guiHelper))
                         : new QxCommandParameterZoneNoLink(p, zone, k, guiHelper);
            undo.addCommand(c);
            lastValueCommand = c;
            lastValueLane = k;
        }
    }
    const int index = hostIndex(p);
    if (index < 0) return;
    // A negative automation value marks the parameter's state as 1 for the drag; controlEndEdit
    // sets 2.
    if (plugin->automationValues[index].load() < 0) plugin->automationStates[index].store(1);
    plugin->beginEdit(index);
}

void T2GenericFXView::controlEndEdit(CControl* control) {
    const long tag = control->getTag();
    if (tag < kTagKnob || tag >= kTagKnob + kSlots || !guiHelper || !guiHelper->plugin) return;
    QxUniClient* plugin = guiHelper->plugin;
    // Lets the undo manager drop its top command when it counts as ignorable.
    plugin->undoManager.undoIfIgnorable(plugin);
    const int index = hostIndex(static_cast<int>(tag - kTagKnob));
    if (index < 0) return;
    plugin->endEdit(index);
    if (plugin->automationValues[index].load() < 0) plugin->automationStates[index].store(2);
}

void T2GenericFXView::update(CDrawContext* context) {
    if (frame) {
        // Holding Control flips link mode on every tick, with no event needed.
        const bool key = (frame->getCurrentMouseButtons() & VSTGUI::kControl) != 0;
        const float before = linkState;
        linkKey = key;
        refreshLink();
        if (before != linkState) setDirty(true);
        // the modulation panel shows and uses the same link state
        if (T2ModulationView* modulation = guiHelper ? guiHelper->modulationView : nullptr) {
            modulation->linkKey = key;
            modulation->evaluateLinkMode();
        }
        CPoint where;
        int hovered = -1;
        if (frame->getCurrentMouseLocation(where)) {
            // The first menu under the mouse decides; if it is hidden the search stops with no
            // highlight.
            for (int i = 0; i < kSlots; ++i) {
                if (attributeMenus[i]->getViewSize().pointInside(where)) {
                    if (attributeMenus[i]->isVisible()) hovered = i;
                    break;
                }
            }
        }
        if (hovered != hoveredMenu) {
            hoveredMenu = hovered;
            setDirty(true);
        }
    }
    QxViewContainer::update(context);
}

void T2GenericFXView::drawRect(CDrawContext* context, const KRect& updateRect) {
    // The highlight is drawn before the children so the menu draws over it, 116 by 32 from 2 above
    // the menu's top.
    if (context && hoveredMenu >= 0 && attributeMenus[hoveredMenu]->isVisible()) {
        if (CBitmap* b = t2panel::skin(frame, "btn_knob_setting.png")) {
            const KRect& m = attributeMenus[hoveredMenu]->getViewSize();
            b->draw(context, KRect(m.left, m.top - 2, m.left + 116, m.top + 30));
        }
    }
    QxViewContainer::drawRect(context, updateRect);
}

bool scanFolderForPreset(QxOptionMenu* menu, void* data) {
    auto* panel = static_cast<T2GenericFXView*>(data);
    // Lists the current lane's presets, not the lane the view was last bound to; it returns true
    // in every case.
    if (!menu || !panel || !panel->guiHelper || !panel->guiHelper->plugin) return true;
    listEffectPresets(menu, panel->guiHelper->plugin->getPresetDir(panel->guiHelper->currentLane));
    return true;
}

bool midiLearnPrepare(QxOptionMenu* menu, void* data) {
    auto* panel = static_cast<T2GenericFXView*>(data);
    if (!menu || !panel || !panel->guiHelper || !panel->guiHelper->plugin || !panel->guiHelper->engine)
        return true;
    T2GuiHelper* gui = panel->guiHelper;
    QxUniClient* plugin = gui->plugin;
    // Without an effect eight parameters are assumed for the assignment number.
    const int n = panel->effect ? static_cast<int>(panel->effect->numParameters) : 8;
    const int m =
        t2AssignmentNumber(static_cast<int32_t>(menu->getTag() - T2GenericFXView::kTagLearnMenu), n);
    const int lane = gui->currentLane;
    const int32_t pattern = plugin->midiPerZone ? gui->engine->playingPattern() : -1;
    const T2ZoneData* z = gui->selectedZone ? gui->selectedZone : gui->getDefaultZone();
    const int32_t zoneId = z ? static_cast<int32_t>(z->id) : 0;
    int found = -1;
    // the audio thread may learn meanwhile
    const QxUniClient::StateReader reader(*plugin);
    for (int cc = 0; cc < kT2NumControllers && found < 0; ++cc) {
        for (const T2RemoteConnection& r : plugin->midiRemotes[cc]) {
            if (r.kind != -1) continue;
            // A remote with pattern -1 applies to the lane's parameter in every zone; any other
            // must also match the pattern and the zone id.
            const bool match = r.pattern == -1 ? (r.lane == lane && r.parameter == m)
                                               : (r.pattern == pattern && r.lane == lane &&
                                                  r.zoneId == zoneId && r.parameter == m);
            if (match) {
                found = cc;
                break;
            }
        }
    }
    // The first CC found is named, e.g. "Clear Midi (CC:7)"; without one the plain text tells the
    // draw callback to dim the row.
    char text[64];
    if (found >= 0)
        std::snprintf(text, sizeof(text), "Clear Midi (CC:%d)", found);
    else
        std::snprintf(text, sizeof(text), "Clear Midi");
    menu->setEntry(1, text);
    // Row 1 is reset to enabled and unchecked and its user data is freed each time.
    if (QxOptionMenuEntryInfo* e = menu->getEntry(1)) {
        e->checked = false;
        e->enabled = true;
        delete e->userEntry;
        e->userEntry = nullptr;
    }
    return true;
}

void drawMenuMidiLearnMenu(QxOptionMenu* menu, CDrawContext* context, const KRect& row,
                           QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    if (!menu || !context || !entry) return;
    KRect r(row);
    r.offset(0, 6);
    context->setFont(t2panel::fontMedium(), 24);
    // The plain "Clear Midi" text set by midiLearnPrepare marks no assignment, so that row keeps
    // the unselected colour even when hovered.
    const bool noAssignment = index == 1 && entry->text == "Clear Midi";
    context->setFontColor(hovered && !noAssignment ? kitFontColorSelect() : kitFontColorUnSelect());
    context->drawString(entry->text.c_str(), r, false, VSTGUI::kLeftText);
}
