/*
 * Builds and runs the editor's top bar. The constructor creates each control at a fixed position,
 * binds the faders and meters straight to atomics in the plug-in and engine, and registers itself
 * and its colour stripe in the shared gui helper; the destructor clears those entries only if they
 * still point here. update polls the plug-in on each redraw to copy the preset name and bring the
 * mix-mode menu in line with the mixer mode. valueChanged dispatches by control tag to automation,
 * preset stepping, modal pages, pattern copy/paste/clear and undo/redo. controlBeginEdit and
 * controlEndEdit bracket each fader gesture for the host and the undo stack.
 */
#include "T2Head.h"

#include <atomic>

#include "QxCommandRememberChunk.h"
#include "QxFrame.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxPatternControl.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2Knob.h"
#include "T2LevelMeter.h"
#include "T2Main.h"
#include "T2MenuLook.h"
#include "T2PatternCommands.h"
#include "T2SkinNames.h"
#include "T2ValueCommands.h"
#include "T2ZoneView.h"
#include "UndoManager.h"

using namespace VSTGUI;

// Menu entries 0..3 map to modes 0, 1, 2 and 4. In the reverse table, mode 3 maps back to entry 0.
// Example: "Wet Only" is entry 3, which gives mode 4, and mode 4 maps back to entry 3.
const int T2Head::s_DWtransformLinearToMode[4] = {0, 1, 2, 4};
const int T2Head::s_DWtransformModeToLinear[5] = {0, 1, 2, 0, 3};
// These are null until the owning views install them, and valueChanged tests each one before
// calling it.
void (*T2Head::s_prepareBrowser)(QxControl*) = nullptr;
void (*T2Head::s_prepareSettings)(QxControl*) = nullptr;

namespace {

// The faders, switches and meters read atomics through plain pointers; a float is one 32-bit
// load or store either way.
template <typename T> T* plain(std::atomic<T>& a) {
    // The cast below only compiles where the atomic has the same size as T and needs no lock, so a
    // plain load or store hits the same bytes.
    static_assert(sizeof(std::atomic<T>) == sizeof(T) && std::atomic<T>::is_always_lock_free);
    return reinterpret_cast<T*>(&a);
}

// A missing skin gives 0 here instead of a null dereference, so its control gets an empty
// rectangle.
long widthOf(CBitmap* b) {
    return b ? static_cast<long>(b->getWidth()) : 0;
}
long heightOf(CBitmap* b) {
    return b ? static_cast<long>(b->getHeight()) : 0;
}

} // namespace

// Undo is enabled while the position is past the first command; redo is enabled while commands
// remain above the position. With no stack, both buttons stay disabled.
bool QxUndoCondition::isTrue() {
    if (!stack) return false;
    return undo ? stack->position != 0 : stack->position < stack->commands.size();
}

CBitmap* T2Head::skin(const char* fileName) const {
    return t2SkinByName(frame, fileName);
}

// Every pointer taken from gui may be null when gui is null, so each later use below is guarded.
T2Head::T2Head(const VSTGUI::CRect& size, CControlListener* listener, int tag, T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, gui ? gui->frame : nullptr), guiHelper(gui) {
    if (guiHelper) guiHelper->headView = this;
    T2EditorGui* editor = frame ? T2EditorGui::of(frame) : nullptr;
    QxUniClient* client = guiHelper ? guiHelper->plugin : nullptr;
    T2Engine* engine = guiHelper ? guiHelper->engine : nullptr;
    QxOptionMenu* learnMenu = editor ? editor->midiLearnMenu : nullptr;
    // A null bitmap name gives a button with no bitmap; the preset name button relies on this and
    // draws only text.
    auto button = [&](long t, VSTGUI::CRect r, const char* bitmap, VSTGUI::CRect margins) {
        return new T2Button(r, this, t, frame, bitmap ? skin(bitmap) : nullptr, margins, true, nullptr);
    };

    // The logo button's rectangle is the hover bitmap's size, so a missing file gives a 0×0
    // button.
    CBitmap* logo = skin("btn_tessaly2_logo_hover.png");
    T2Button* logoButton = button(kTagLogo, VSTGUI::CRect(0, 0, widthOf(logo), heightOf(logo)),
                                  "btn_tessaly2_logo_hover.png", VSTGUI::CRect(8, 8, 26, 8));
    logoButton->overlayOnly = true;
    addControl(logoButton, 22, 18);

    colorStripe = new T2ColorStripe(VSTGUI::CRect(0, 0, 210, 4), this, kTagStripe, frame, guiHelper);
    colorStripe->setMouseEnabled(false);
    // The stripe sits 4 px below the bottom of the logo.
    addControl(colorStripe, 74, static_cast<int>(heightOf(logo)) + 4);

    patternControl =
        new QxPatternControl(VSTGUI::CRect(0, 0, 332, 48), this, kTagPatterns, frame, 0, guiHelper);
    patternControl->keyC = skin("pattern_key_c.png");
    patternControl->keyD = skin("pattern_key_d.png");
    patternControl->keyE = skin("pattern_key_e.png");
    patternControl->keyF = skin("pattern_key_f.png");
    patternControl->keyB = skin("pattern_key_h.png");
    patternControl->keyBlack = skin("pattern_key_black.png");
    addControl(patternControl, 800, 24);
    patternControl->prepare();

    // This menu has no size of its own; the pattern control opens it through its menu pointer
    // below. Entries 0, 1 and 2 (Copy, Paste, Clear) are the values that patternMenuChoice
    // handles.
    patternMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 0, 0), this, kTagPatternMenu, frame, "menu", 1);
    if (editor) prepareOutlookMenu(patternMenu, editor, true, false);
    for (const char* e : {"Copy", "Paste", "Clear"}) patternMenu->addEntry(e);
    patternMenu->entryDrawCallback = drawMenuMidiLearnPattern;
    addControl(patternMenu, 150, 3);
    patternControl->menu = patternMenu;

    addControl(
        button(kTagPrevious, VSTGUI::CRect(0, 0, 16, 32), "btn_prev.png", VSTGUI::CRect(16, 10, 16, 10)), 600,
        32);
    addControl(button(kTagNext, VSTGUI::CRect(0, 0, 16, 32), "btn_next.png", VSTGUI::CRect(12, 10, 18, 10)),
               648, 32);
    T2Button* save =
        button(kTagSave, VSTGUI::CRect(0, 0, 24, 24), "btn_save.png", VSTGUI::CRect(12, 16, 16, 16));
    save->customDraw = entryDrawSwitchAsTrigger;
    save->customDrawUser = save;
    addControl(save, 696, 36);

    presetNameButton =
        button(kTagPresetName, VSTGUI::CRect(0, 0, 210, 30), nullptr, VSTGUI::CRect(16, 10, 16, 10));
    if (client) {
        // The button draws from a pointer to this member, so each new name that update writes
        // shows up without touching the button.
        presetNameShown = client->presetNameNow();
        presetNameButton->boundText = &presetNameShown;
    }
    presetNameButton->hoverTextColor = presetNameButton->pressedTextColor = kitFontColorSelect();
    if (editor) presetNameButton->font = &editor->fontMedium;
    presetNameButton->fontSize = 24;
    presetNameButton->fontColor = kitFontColorUnSelect();
    addControl(presetNameButton, 362, 32);

    auto fader = [&](long t, const char* label, float* bound) {
        auto* f = new T2Fader(VSTGUI::CRect(0, 0, 120, 32), this, t, frame);
        f->leftCap = skin("fader_micro_left_default.png");
        f->middle = skin("fader_micro_mid_default.png");
        f->rightCap = skin("fader_micro_right_default.png");
        f->leftCapHi = skin("fader_micro_left_hover.png");
        f->middleHi = skin("fader_micro_mid_hover.png");
        f->rightCapHi = skin("fader_micro_right_hover.png");
        f->label = label;
        f->boundValue = bound;
        if (editor) f->font = &editor->fontMedium;
        f->fontSize = 20;
        f->fontColor = kitFontColorSelect();
        f->menu = learnMenu;
        return f;
    };
    // Without a client the bound pointer is null, and the fader then draws and drags its own
    // value.
    dryWetFader = fader(kTagDryWet, "Dry/Wet", client ? plain(client->globalMixer.value) : nullptr);
    addControl(dryWetFader, 1348, 32);

    mixModeMenu =
        new QxOptionMenu(VSTGUI::CRect(0, 0, 112, 32), this, kTagMixMode, frame, nullptr, 0x4004002);
    // The order of these entries must match s_DWtransformLinearToMode, because the menu value is
    // used as the index into it.
    for (const char* e : {"Mix Linear", "Mix Equal", "Dry + Wet", "Wet Only"}) mixModeMenu->addEntry(e);
    mixModeMenu->mouseMargins[0] = 8;
    mixModeMenu->mouseMargins[1] = 16;
    mixModeMenu->mouseMargins[2] = 8;
    mixModeMenu->mouseMargins[3] = 16;
    if (editor) prepareOutlookMenu(mixModeMenu, editor, true, false);
    mixModeMenu->offsetX = -24;
    mixModeMenu->offsetY = 56;
    addControl(mixModeMenu, 1208, 32);
    mixModeMenu->setViewRect(mixModeMenu->getViewSize()); // the margins reach the mouse area

    for (int side = 0; side < 2; ++side) {
        auto* meter =
            new T2LevelMeter(VSTGUI::CRect(0, 0, 64, 4), this, side ? kTagMeterRight : kTagMeterLeft, frame);
        meter->leftCap = skin("meter_left.png");
        meter->middle = skin("meter_mid.png");
        meter->rightCap = skin("meter_right.png");
        // Side 0 is the left meter at y 38; side 1 is the right meter at y 54. Each reads its peak
        // atomic directly.
        if (client) meter->level = plain(side ? client->peakR : client->peakL);
        meter->clipHoldMs = 500;
        meter->setMouseEnabled(false);
        addControl(meter, 1500, side ? 54 : 38);
        meter->setOverBmp(skin("meter_clip.png"));
    }

    // Both conditions share this stack. With no client it is null, and both buttons stay disabled.
    UndoManager* stack = client ? &client->undoManager : nullptr;
    undoButton = button(kTagUndo, VSTGUI::CRect(0, 0, 32, 32), "btn_undo.png", VSTGUI::CRect(16, 10, 16, 10));
    undoButton->enableCondition = new QxUndoCondition(stack, true);
    addControl(undoButton, 1666, 32);
    redoButton = button(kTagRedo, VSTGUI::CRect(0, 0, 32, 32), "btn_redo.png", VSTGUI::CRect(12, 16, 16, 16));
    redoButton->enableCondition = new QxUndoCondition(stack, false);
    addControl(redoButton, 1730, 32);

    swingFader = fader(kTagSwing, "Swing", engine ? plain(engine->swing) : nullptr);
    addControl(swingFader, 1794, 32);

    addControl(
        button(kTagSettings, VSTGUI::CRect(0, 0, 32, 32), "btn_settings.png", VSTGUI::CRect(16, 12, 12, 8)),
        1992, 32);

    // the main view repaints this stripe with every row layout
    if (guiHelper && guiHelper->mainView) {
        guiHelper->mainView->colorStripe = colorStripe;
        colorStripe->drawBackground();
    }
}

// The entries are cleared only if they still point to this bar, so a head created later keeps its
// own registration.
T2Head::~T2Head() {
    if (guiHelper && guiHelper->mainView && guiHelper->mainView->colorStripe == colorStripe)
        guiHelper->mainView->colorStripe = nullptr;
    if (guiHelper && guiHelper->headView == this) guiHelper->headView = nullptr;
}

// The name is recopied on every update because another thread may change the preset.
void T2Head::update(CDrawContext* context) {
    if (guiHelper && guiHelper->plugin) {
        presetNameShown = guiHelper->plugin->presetNameNow();
        const int mode = guiHelper->plugin->globalMixer.mode.load();
        const int entry = static_cast<int>(mixModeMenu->getValue());
        // Example: mode 3 with entry 0. The table gives 0, which is not 3, so shown becomes 0;
        // that equals entry, and the menu is left untouched.
        if (entry < 0 || entry > 3 || s_DWtransformLinearToMode[entry] != mode) {
            // the menu has no entry for modes 5 and 6: it shows them as "Mix Linear"
            const int shown = mode >= 0 && mode < 5 ? s_DWtransformModeToLinear[mode] : 0;
            // The menu is only written and marked dirty on a real change, not on every update.
            if (shown != entry) {
                mixModeMenu->setValue(static_cast<float>(shown));
                mixModeMenu->setDirty(true);
            }
        }
    }
    QxViewContainer::update(context);
}

// When a page is shown, the dim overlay is turned on after it.
void T2Head::showModalPage(QxControl* page, QxModalMode mode) {
    T2EditorGui* editor = frame ? T2EditorGui::of(frame) : nullptr;
    if (!page) return;
    page->showModal(mode);
    if (editor && editor->dimOverlay) editor->dimOverlay->setVisible(true);
}

// guiHelper->plugin is not tested here; valueChanged returns early when it is null.
void T2Head::mixMode(int entry) {
    QxUniClient* client = guiHelper->plugin;
    if (entry < 0 || entry > 3) return;
    const int mode = s_DWtransformLinearToMode[entry];
    // Choosing the mode already in use records no undo step.
    if (mode == client->globalMixer.mode.load()) return;
    // The command is created before setMode, while the mixer still holds the old mode.
    client->undoManager.addCommand(new QxCommandRemoteInt(plain(client->globalMixer.mode)));
    client->globalMixer.setMode(mode);
}

// p is the pattern the menu was opened for, read from the menu's additional ID. In copyPattern, -1
// stands for the copy side: (p, -1) copies out and (-1, p) pastes in.
void T2Head::patternMenuChoice(int entry) {
    QxUniClient* client = guiHelper->plugin;
    T2Engine* engine = guiHelper->engine;
    const int p = static_cast<int>(patternMenu->getAdditionalID());
    if (entry == 0) {
        engine->copyPattern(p, -1);
        return;
    }
    if (p < 0 || p >= kT2NumPatterns) return;
    if (entry == 1) {
        // The command is built before the paste, while pattern p still holds its old contents.
        auto* command = new QxCommandT2PatternPaste(engine, p, guiHelper);
        bool pasted;
        {
            // the audio thread reads the pattern's lanes and loop every block
            const QxUniClient::EditGuard guard(client);
            pasted = engine->copyPattern(-1, p);
        }
        // nothing copied yet, or the pattern already holds the copy: no step to undo
        if (!pasted || command->canBeIgnored()) {
            delete command;
            return;
        }
        client->undoManager.addCommand(command);
        patternControl->evaluateContent();
        if (T2ZoneView::s_modulationChanged) T2ZoneView::s_modulationChanged(guiHelper);
        const int lane = guiHelper->currentLane;
        // After a paste, the selection moves to a zone in the playing pattern's current lane, and
        // listeners are told about the new selection.
        T2ZoneData* zone = engine->patterns[engine->playingPattern()][lane].getAnyZone();
        guiHelper->selectedZone = zone;
        guiHelper->lastZone[lane] = zone;
        guiHelper->selectedParamData = &zone->params[guiHelper->selectedParam[lane]];
        guiHelper->informListener(kQxInformZoneSelected, nullptr);
    } else if (entry == 2) {
        // The undo command is added first. Clearing then zeroes every zone id in p and restarts
        // each lane's id counter at 1, leaving the zone arrays in place.
        client->undoManager.addCommand(new QxCommandT2PatternContent(engine, p, guiHelper, true));
        for (auto& lane : engine->patterns[p]) {
            lane.nextId = 1;
            for (auto& z : lane.zones) z.id = 0;
        }
        guiHelper->informListener(kQxInformZoneContents, nullptr);
        patternControl->evaluateContent();
    }
}

// After either step, the pattern keys are re-evaluated, the whole frame is repainted, and
// listeners are told the selection may have changed.
void T2Head::undoRedo(bool undo) {
    QxUniClient* client = guiHelper->plugin;
    if (undo)
        client->undoManager.undo(client);
    else
        client->undoManager.redo(client);
    patternControl->evaluateContent();
    if (frame) frame->invalid();
    if (T2ZoneView::s_modulationChanged) T2ZoneView::s_modulationChanged(guiHelper);
    guiHelper->informListener(kQxInformSelection, nullptr);
}

void T2Head::valueChanged(CControl* control) {
    if (!control || !guiHelper || !guiHelper->plugin || !guiHelper->engine) return;
    QxUniClient* client = guiHelper->plugin;
    T2EditorGui* editor = frame ? T2EditorGui::of(frame) : nullptr;
    const long tag = control->getTag();
    const float value = control->getValue();
    // Buttons report 0 on release, so save, the preset name and settings act only then.
    const bool released = value == 0.0f;
    switch (tag) {
    case kTagDryWet:
    case kTagSwing:
        // The faders go through host automation and return before setDirty; their own update
        // redraws them from the bound value.
        client->setParameterAutomated(static_cast<VstInt32>(tag), value);
        return;
    case kTagMixMode:
        mixMode(static_cast<int>(value));
        break;
    case kTagSave:
        if (released) client->saveGlobalPreset(nullptr);
        break;
    case kTagPresetName:
        // Releasing the preset name toggles the browser: focus is dropped if it is open, otherwise
        // it is prepared and shown.
        if (!released || !editor || !editor->browserView) break;
        if (editor->browserView->isVisible()) {
            editor->browserView->looseFocus();
        } else {
            if (s_prepareBrowser) s_prepareBrowser(editor->browserView);
            showModalPage(editor->browserView, kQxModalCloseOutside);
        }
        break;
    case kTagNext:
    case kTagPrevious:
        // The command remembering the current chunk is added before the program changes, so undo
        // can return to the previous preset.
        client->undoManager.addCommand(new QxCommandRememberChunk(client));
        client->setProgram(client->getProgram() + (tag == kTagNext ? 1 : -1));
        break;
    case kTagLogo:
        // Unlike settings, the about page opens on any value change of the logo, not only on
        // release.
        if (editor) showModalPage(editor->aboutView, kQxModalNone);
        break;
    case kTagSettings:
        if (!released || !editor) break;
        // The settings page is shown even when no prepare hook is installed; showModalPage returns
        // if the view is null.
        if (s_prepareSettings && editor->settingsView) s_prepareSettings(editor->settingsView);
        showModalPage(editor->settingsView, kQxModalCloseOutside);
        break;
    case kTagPatternMenu:
        patternMenuChoice(static_cast<int>(value));
        break;
    case kTagUndo:
        undoRedo(true);
        break;
    case kTagRedo:
        undoRedo(false);
        break;
    default:
        // Unknown tags return without marking the bar dirty.
        return;
    }
    setDirty(true);
}

void T2Head::controlBeginEdit(CControl* control) {
    const long tag = control ? control->getTag() : -1;
    // Only the two faders are bracketed; every other tag returns here.
    if ((tag != kTagDryWet && tag != kTagSwing) || !guiHelper || !guiHelper->plugin) return;
    QxUniClient* client = guiHelper->plugin;
    // the command records the parameter's current value as the old one
    client->undoManager.addCommand(new QxCommandParameter(guiHelper->engine, static_cast<int32_t>(tag)));
    client->beginEdit(static_cast<VstInt32>(tag));
}

void T2Head::controlEndEdit(CControl* control) {
    const long tag = control ? control->getTag() : -1;
    if ((tag != kTagDryWet && tag != kTagSwing) || !guiHelper || !guiHelper->plugin) return;
    QxUniClient* client = guiHelper->plugin;
    client->endEdit(static_cast<VstInt32>(tag));
    // After the host edit ends, the stack is given the chance to undo the command pushed in
    // controlBeginEdit.
    client->undoManager.undoIfIgnorable(client);
}

// The text is drawn in the editor's medium font at size 24 when the editor is found; otherwise the
// context's current font is used. The colour follows hover.
void drawMenuMidiLearnPattern(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
                              QxOptionMenuEntryInfo* entry, bool hovered, int) {
    if (!menu || !context || !entry) return;
    if (T2EditorGui* editor = menu->frame ? T2EditorGui::of(menu->frame) : nullptr)
        context->setFont(&editor->fontMedium, 24, -1);
    context->setFontColor(hovered ? kitFontColorSelect() : kitFontColorUnSelect());
    VSTGUI::CRect r(row);
    // Both edges shift down, so the row keeps its height and the text sits 6 px lower.
    r.top += 6;
    r.bottom += 6;
    context->drawString(entry->text.c_str(), r, false, kLeftText);
}
