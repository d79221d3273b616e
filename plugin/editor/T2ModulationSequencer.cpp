/*
 * Edits one parameter of one lane's modulation zones in a row of step cells. A mouse down on an
 * empty step starts a new zone that drags can widen; on a zone it edits that zone's data in the
 * way its mode asks, and later moves continue the edit. The wheel nudges values, and a right click
 * opens a step menu whose choice valueChanged carries out. drawRect keeps an offscreen picture of
 * the cells and curves and repaints it only after setDirtyTotal; selection frames and the value
 * hint are drawn over the copy on every pass. update polls the observers that setupChangeObserver
 * builds from the lane's zones, so those observers must be rebuilt whenever the lane, the
 * parameter or the zones change.
 */
#include "T2ModulationSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QxBufferAlphaView.h"
#include "QxDisplay.h"
#include "QxEffect.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxOptionMenu.h"
#include "QxSkinDraw.h"
#include "QxUniClient.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2PanelSupport.h"
#include "T2PatternCommands.h"
#include "T2SkinNames.h"

namespace {
// Bit masks tested against the `buttons` argument of the mouse and wheel handlers.
constexpr long kShiftKey = 16;
constexpr long kCommandKey = 32;
constexpr long kOptionKey = 64;
constexpr long kRightButton = 8;

// Every caller passes a lower bound that is not above the upper one, as std::clamp requires.
float clampf(float v, float lo, float hi) {
    return std::clamp(v, lo, hi);
}

// Gives the base constructor a frame before `guiState` is stored; with no helper the frame is
// null.
QxFrame* frameOf(T2GuiHelper* gui) {
    return gui ? gui->frame : nullptr;
}

// True once each time the watched random seed changed.
class SeedChangedCondition : public QxCondition {
public:
    // lastValue starts at the current seed, so the first poll reports false unless the seed has
    // moved since construction.
    explicit SeedChangedCondition(const int32_t* watched) : watched(watched), lastValue(*watched) {}
    // Reading a change uses it up: the next poll is false until the seed changes again.
    bool isTrue() override {
        if (*watched == lastValue) return false;
        lastValue = *watched;
        return true;
    }

private:
    const int32_t* watched;
    int32_t lastValue;
};
// True once each time the host's automation value changed (written on other threads).
class AutomationChangedCondition : public QxCondition {
public:
    // Relaxed loads are enough here, because only the latest value is compared and no other data
    // depends on it.
    explicit AutomationChangedCondition(const std::atomic<float>* watched)
        : watched(watched), lastValue(watched->load(std::memory_order_relaxed)) {}
    bool isTrue() override {
        const float v = watched->load(std::memory_order_relaxed);
        if (v == lastValue) return false;
        lastValue = v;
        return true;
    }

private:
    const std::atomic<float>* watched;
    float lastValue;
};
} // namespace

// Hooks itself into the helper and builds the step menu, one hidden preview view per step, one
// full-width preview view and one cell bitmap per lane. Until setEffectID is called, `lane` points
// at lane 0 of the current pattern.
T2ModulationSequencer::T2ModulationSequencer(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                                             T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, frameOf(gui)), QxInfoListener(gui), guiState(gui) {
    // The destructor clears this pointer only while it still points here.
    if (guiState) guiState->modulationSequencer = this;
    // the whole step area takes the mouse, not only where a child lies
    hitTestChildren = false;
    stepMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 120, 20), this, 0, frame, "menu", 1);
    t2panel::menuLook(stepMenu, frame, true, false);
    // Menu rows are drawn by the static callback below, which dims Paste while the clipboard is
    // empty.
    stepMenu->entryDrawCallback = drawMenuCopyPasteFunction;
    addControl(stepMenu, 0, 0);
    if (guiState && guiState->engine)
        lane = &guiState->engine->patterns[guiState->engine->currentPattern.load()][0];
    setDirty(true);
    selectionLeft = t2SkinByName(frame, "mod_step_selection_left.png");
    selectionMid = t2SkinByName(frame, "mod_step_selection_mid.png");
    selectionRight = t2SkinByName(frame, "mod_step_selection_right.png");
    cornerTopLeft = t2SkinByName(frame, "mod_step_corner_top_left.png");
    cornerTopRight = t2SkinByName(frame, "mod_step_corner_top_right.png");
    cornerBottomLeft = t2SkinByName(frame, "mod_step_corner_bottom_left.png");
    cornerBottomRight = t2SkinByName(frame, "mod_step_corner_bottom_right.png");
    // A negative clipboard value marks it as empty: Paste then does nothing and is drawn unlit.
    clipboard.value = -1.0f;
    // nothing is being edited yet
    setValue(-1.0f);
    const VSTGUI::CCoord h = size.getHeight();
    for (int i = 0; i < kT2NumSteps; ++i) {
        // Each column view reads kCellWidth floats straight from its own columnValues row, and it
        // renders only while columnCondition's flag is raised by renderColumn.
        auto* view = new QxBufferAlphaView(VSTGUI::CRect(0, 0, kCellWidth, h), nullptr, i + 1, frame);
        view->setExternBuffer(columnValues[i], kCellWidth);
        view->setCondition(&columnCondition, false);
        view->buffer->setFillStyle(1);
        view->noSelfInvalidation = true;
        // These views are drawn by hand into the offscreen, so they stay hidden and do not
        // invalidate themselves.
        view->setVisible(false);
        columnViews[i] = view;
        addControl(view, 2 + kStepWidth * i, 0);
    }
    // Has at least kStepWidth * kT2NumSteps floats, so a zone's curve written from offset
    // kStepWidth * start stays inside the vector even when the view is narrower.
    wideValues.assign(
        static_cast<size_t>(std::max<VSTGUI::CCoord>(size.getWidth(), kStepWidth * kT2NumSteps)), 0.0f);
    wideView = new QxBufferAlphaView(VSTGUI::CRect(0, 0, size.getWidth(), h), nullptr, 34, frame);
    wideView->setExternBuffer(wideValues.data(), static_cast<unsigned>(size.getWidth()));
    wideView->setCondition(&wideCondition, false);
    wideView->buffer->setFillStyle(2);
    wideView->noSelfInvalidation = true;
    wideView->setVisible(false);
    addControl(wideView, 0, 0);
    // Each lane gets its own copy of the cell image, which tint() colours with that lane's colour.
    for (auto& b : laneStepBitmaps)
        b = new VSTGUI::CBitmap(VSTGUI::CResourceDescription("mod_step_bg_fill_colorchange.png"));
    // tint() ends in setDirtyTotal, so the first drawRect renders everything.
    tint();
}

// The bitmaps are released with forget() rather than deleted.
T2ModulationSequencer::~T2ModulationSequencer() {
    if (guiState && guiState->modulationSequencer == this) guiState->modulationSequencer = nullptr;
    delete offscreen;
    for (auto* b : laneStepBitmaps)
        if (b) b->forget();
}

// Clamps the helper's lane into 0..kT2NumLanes-1 so that every per-lane array index stays in
// range; 0 when there is no helper.
int T2ModulationSequencer::laneIndex() const {
    return guiState ? std::clamp(guiState->currentLane, 0, kT2NumLanes - 1) : 0;
}

// The parameter chosen for the current lane, clamped into 0..kT2NumParamLanes-1.
int T2ModulationSequencer::param() const {
    const int p = guiState ? guiState->selectedParam[laneIndex()] : 0;
    return std::clamp(p, 0, kT2NumParamLanes - 1);
}

float T2ModulationSequencer::sampleRate() const {
    return t2SampleRateOf(guiState);
}

// Clock for the hint's hide deadline; 0 when there is no frame.
int64_t T2ModulationSequencer::now() const {
    return frame ? frame->clock : 0;
}

// The undo manager takes the command; without a plug-in object it is deleted here, so it never
// leaks. Backup commands are always pushed before the data they cover is changed.
void T2ModulationSequencer::pushCommand(QxCommandBase* command) {
    if (guiState && guiState->plugin)
        guiState->plugin->undoManager.addCommand(command);
    else
        delete command;
}

// fullRedraw makes the next drawRect repaint the offscreen; a plain setDirty only copies it again
// and redraws the overlays.
void T2ModulationSequencer::setDirtyTotal() {
    fullRedraw = true;
    setDirty(true);
}

// Sets the plug-in object's atomic request flag; used after a zone's size changes.
void T2ModulationSequencer::requestFullRedraw() {
    if (guiState && guiState->plugin) guiState->plugin->fullRedrawRequest.store(1);
}

// Points `lane` at container laneNumber of the current pattern; a lane number out of range keeps
// the old container but still marks the view dirty.
void T2ModulationSequencer::setEffectID(int laneNumber) {
    if (guiState && guiState->engine && laneNumber >= 0 && laneNumber < kT2NumLanes)
        lane = &guiState->engine->patterns[guiState->engine->currentPattern.load()][laneNumber];
    setDirty(true);
}

// Recolours every lane's cell bitmap and then forces a full repaint.
void T2ModulationSequencer::tint() {
    if (guiState)
        for (int i = 0; i < kT2NumLanes; ++i)
            if (laneStepBitmaps[i]) laneStepBitmaps[i]->tint(kitColor(guiState->getEffectColor(i)));
    setDirtyTotal();
}

// A selection change can switch lanes, so the container is picked again before the observers are
// rebuilt. Zone events rebuild only the observers, because those hold pointers into the zones'
// data. The zone check relies on the inform kinds from kQxInformZoneSelected to
// kQxInformZoneContents being consecutive.
void T2ModulationSequencer::onInformation(int kind, void*) {
    if (kind == kQxInformSelection) {
        setEffectID(laneIndex());
        setupChangeObserver();
    } else if (kind >= kQxInformZoneSelected && kind <= kQxInformZoneContents) {
        setupChangeObserver();
    }
    setDirtyTotal();
}

// Returns the first used zone in slot order whose start..end covers `step`, and sets offset to the
// distance from its start. Example: a zone over steps 3..6 and step 5 give offset 2. With no match
// it returns null and leaves offset alone.
T2ZoneData* T2ModulationSequencer::stepToData(int step, int& offset) {
    if (!lane) return nullptr;
    for (auto& z : lane->zones)
        if (z.isUsed() && static_cast<int64_t>(z.start) <= step && step <= static_cast<int64_t>(z.end)) {
            offset = step - static_cast<int>(z.start);
            return &z;
        }
    return nullptr;
}

// Rebuilds the list of conditions that update polls. Each used zone's value is watched, plus the
// fields its mode draws with. The observers hold raw pointers into the lane, so this has to run
// again after the lane or its zones change.
void T2ModulationSequencer::setupChangeObserver() {
    observers.clear();
    if (!lane) return;
    const int p = param();
    bool rawExists = false;
    bool followerWatched = false;
    // Each observer starts at the field's current value, so only later changes trigger a redraw.
    auto watch = [this](const float* f) {
        observers.push_back(std::make_unique<QxFloatChangedCondition>(f));
    };
    for (auto& z : lane->zones) {
        if (!z.isUsed()) continue;
        T2ParameterData& d = z.params[p];
        watch(&d.value);
        switch (d.mode) {
        case kT2ModRaw:
            rawExists = true;
            break;
        case kT2ModSlope:
            watch(&d.slopeTarget);
            watch(&d.slopeCurve);
            watch(&d.slopeRepeat);
            break;
        case kT2ModStepSeq:
            watch(&d.stepSmooth);
            break;
        case kT2ModStepTrain:
            watch(&d.stepSmooth);
            watch(&d.trainDecay);
            break;
        case kT2ModEnvFollow:
            watch(&d.efAmount);
            watch(&d.efAttack);
            watch(&d.efRelease);
            // All zones read the lane slot's one follower for p, so its level is watched once, for
            // the first envelope-follow zone only.
            if (!followerWatched && guiState && guiState->engine && guiState->engine->slots[laneIndex()]) {
                followerWatched = true;
                observers.push_back(std::make_unique<QxDoubleChangedCondition>(
                    &guiState->engine->slots[laneIndex()]->followers[p].level));
            }
            break;
        default:
            watch(&d.depth);
            watch(&d.phase);
            watch(&d.rate);
            if (d.mode == kT2ModRandom)
                observers.push_back(std::make_unique<SeedChangedCondition>(&d.rndSeed));
            break;
        }
    }
    // Raw zones can be moved by host automation, so that parameter's automation value is watched
    // too when its id is in range.
    if (rawExists && guiState && guiState->plugin) {
        const int id = guiState->getAutomationID(laneIndex(), p);
        if (id >= 0 && id < kT2NumHostParameters)
            observers.push_back(
                std::make_unique<AutomationChangedCondition>(&guiState->plugin->automationValues[id]));
    }
}

// Stores the zone as the selection and as the lane's last zone, points the selected parameter data
// at its data for the current parameter, and tells the listeners.
void T2ModulationSequencer::selectZone(T2ZoneData* z) {
    if (!guiState || !z) return;
    guiState->selectedZone = z;
    guiState->lastZone[laneIndex()] = z;
    guiState->selectedParamData = &z->params[param()];
    guiState->informListener(kQxInformZoneSelected, nullptr);
}

// Only the step index is checked, and against kT2NumSteps rather than the zone's length. Every
// linked zone gets the value at the same offset.
void T2ModulationSequencer::writeStep(T2ParameterData* d, int offset, float value) {
    if (offset < 0 || offset >= kT2NumSteps) return;
    t2ForLinked(lane, d, param(), t2LinkOn(guiState), [&](T2ParameterData& x) { x.steps[offset] = value; });
}

// ---- mouse ----

VSTGUI::CMouseEventResult T2ModulationSequencer::onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                                             unsigned) {
    // Clicks outside the view are passed on. Inside, each press resets the drag state before
    // deciding what it edits.
    if (!size.pointInside(where)) return VSTGUI::kMouseEventNotHandled;
    setValue(-1.0f);
    mouseZone = nullptr;
    editedData = nullptr;
    creatingZone = false;
    secondaryDrag = false;
    const int x = static_cast<int>(where.x - size.left);
    // The column under the pointer; a click past the last column still counts as the last step.
    const int step = std::min(x / kStepWidth, kT2NumSteps - 1);
    int offset = 0;
    T2ZoneData* z = stepToData(step, offset);
    // A click on an empty step starts a new zone; the drag that follows widens it.
    if (!z) {
        createZone(step);
        return VSTGUI::kMouseEventHandled;
    }
    const int p = param();
    T2ParameterData& d = z->params[p];
    mouseZone = z;
    mousePoint = where;
    selectZone(z);

    // A right click opens the step menu for the clicked step and asks for no moves or mouse up;
    // the choice arrives in valueChanged.
    if (buttons & kRightButton) {
        menuTarget = &d;
        menuStep = offset;
        fillStepMenu(d.mode);
        VSTGUI::CRect area = size;
        stepMenu->showModal(static_cast<QxModalMode>(2), &where, 0, &area, true);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    const bool linked = t2LinkOn(guiState);
    // The height maps to 0..1 from bottom to top. Example: a height of 200 and a click 50 below
    // the top give 1 - 0.25 = 0.75.
    const float v =
        clampf(1.0f - static_cast<float>(where.y - size.top) / static_cast<float>(size.getHeight()), 0, 1);
    // One backup per press, pushed before anything is written, covers the whole drag.
    pushCommand(new QxCommandZoneContainerParameterBackup(lane, guiState, p));
    editedData = &d;
    setValue(d.value);
    // With shift or command held, the press does not set the value in the envelope and LFO modes,
    // leaving the drag to change depth, rate or amount.
    const bool modified = (buttons & (kShiftKey | kCommandKey)) != 0;
    switch (d.mode) {
    case kT2ModRaw:
        t2ForLinked(lane, &d, p, linked, [v](T2ParameterData& x) { x.value = v; });
        break;
    case kT2ModSlope: {
        const int n = static_cast<int>(z->numSteps());
        // A click more than 26 pixels per zone step right of the zone's first step edits the
        // target; anything else edits the start value. Example: a zone starting at step 2 with 4
        // steps splits at kStepWidth * 2 + 104.
        editingTarget = x > kStepWidth * static_cast<int>(z->start) + 26 * n;
        if (editingTarget)
            t2ForLinked(lane, &d, p, linked, [v](T2ParameterData& t) { t.slopeTarget = v; });
        else
            t2ForLinked(lane, &d, p, linked, [v](T2ParameterData& t) { t.value = v; });
        break;
    }
    // Value, step and offset are kept as the anchor for line drags and step filling in
    // onMouseMoved.
    case kT2ModStepSeq:
        writeStep(&d, offset, v);
        lastValue = v;
        lastStep = step;
        lastOffset = offset;
        setValue(v);
        break;
    // The integer part is the step multiple that the menu's Single to Quadruple entries set
    // (0..3), and the fraction is the level. Shift counts the multiple up and wraps from 3 to 0.
    // Example: 1.4 becomes 2.4, and 3.4 becomes 0.4.
    case kT2ModStepTrain: {
        float c = d.steps[offset];
        if (buttons & kShiftKey) c = c < 3.0f ? c + 1.0f : c - std::trunc(c);
        // The level stops at 0.99, so it can never carry into the integer part.
        const float level = clampf(v, 0.0f, 0.99f);
        writeStep(&d, offset, std::trunc(c) + level);
        setValue(level);
        break;
    }
    case kT2ModEnvFollow:
        // This mode writes the clicked zone only, without the link rule.
        if (!modified) d.value = v;
        break;
    default:
        if (!modified) t2ForLinked(lane, &d, p, linked, [v](T2ParameterData& t) { t.value = v; });
        break;
    }
    mousing = true;
    // The hint appears on the first press that finds it hidden.
    if (QxViewContainer* h = hint(); h && !h->isVisible()) showHint(where);
    setDirtyTotal();
    return VSTGUI::kMouseEventHandled;
}

// Creation mode is entered even when no slot is free or there is no lane, so the rest of the drag
// is swallowed without editing. A new zone covers one step, gets the next id and takes the
// settings of the selected zone, or of the lane's default zone when none is used.
void T2ModulationSequencer::createZone(int step) {
    mouseZone = nullptr;
    mousing = true;
    creatingZone = true;
    if (!lane || !guiState) return;
    const int slot = lane->getUnusedZoneIdx();
    if (slot < 0) return;
    T2ZoneData* z = &lane->zones[slot];
    z->start = z->end = static_cast<uint64_t>(step);
    z->id = ++lane->nextId;
    mouseZone = z;
    // Pushed after the zone's step and id are set and before its settings are copied in.
    pushCommand(new QxCommandParameterZoneCreate(z, laneIndex(), lane, guiState));
    T2ZoneData* source = guiState->selectedZone;
    if (!source || !source->isUsed()) source = lane->getDefaultZone();
    // Skips the copy when the source is the new zone itself.
    if (source != z) z->copyFrom(source);
    selectZone(z);
    requestFullRedraw();
}

VSTGUI::CMouseEventResult T2ModulationSequencer::onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                                              unsigned) {
    if (!mousing) return VSTGUI::kMouseEventNotHandled;
    // Drags left of the view count as the first column.
    const int x = static_cast<int>(std::max<VSTGUI::CCoord>(where.x - size.left, 0));
    const int step = std::min(x / kStepWidth, kT2NumSteps - 1);
    int offset = 0;
    T2ZoneData* z = stepToData(step, offset);
    // The lead-in is the first 13 pixels of a column that is empty or is a zone's first step.
    const bool leadIn = (!z || offset == 0) && x - kStepWidth * step < 13;

    if (creatingZone) {
        // A new zone only grows over empty steps inside the view: leftward by moving start,
        // rightward by moving end, and only when the whole new span touches no other used zone.
        // Example: zone 5..5, a drag to step 8 and another zone over 7..9 make overlaps(5, 8)
        // true, so the zone stays 5..5.
        if (!z && size.pointInside(where) && mouseZone && lane) {
            auto overlaps = [this](int a, int b) {
                for (auto& other : lane->zones)
                    if (&other != mouseZone && other.isUsed() && static_cast<int64_t>(other.start) <= b &&
                        a <= static_cast<int64_t>(other.end))
                        return true;
                return false;
            };
            const int a = static_cast<int>(mouseZone->start);
            const int b = static_cast<int>(mouseZone->end);
            if (step < a && !overlaps(step, b)) mouseZone->start = static_cast<uint64_t>(step);
            if (step > b && !overlaps(a, step)) mouseZone->end = static_cast<uint64_t>(step);
            requestFullRedraw();
            setDirtyTotal();
        }
        return VSTGUI::kMouseEventHandled;
    }
    // Moves over empty steps edit nothing.
    if (!z) return VSTGUI::kMouseEventHandled;
    // Entering another zone restarts step filling from the offset where the pointer came in, not
    // from an offset in the old zone.
    if (z != mouseZone) {
        mouseZone = z;
        lastOffset = offset;
    }
    // Relative motion since the last event, used by the fine and secondary edits. At 0.005 per
    // pixel, 100 pixels upward add 0.5.
    const float dy = static_cast<float>(where.y - mousePoint.y);
    mousePoint = where;
    float v =
        clampf(1.0f - static_cast<float>(where.y - size.top) / static_cast<float>(size.getHeight()), 0, 1);
    const int p = param();
    T2ParameterData& d = z->params[p];
    editedData = &d;
    const bool linked = t2LinkOn(guiState);
    const bool shift = buttons & kShiftKey;
    auto setValueLinked = [&](float nv) {
        t2ForLinked(lane, &d, p, linked, [nv](T2ParameterData& t) { t.value = nv; });
    };
    switch (d.mode) {
    case kT2ModAttackRelease:
        setValueLinked(v);
        break;
    case kT2ModSine:
    case kT2ModSquare:
    case kT2ModTriangle:
    case kT2ModSaw:
    case kT2ModRandom:
        // Shift changes depth within -1..1 and option changes rate; either marks a secondary drag.
        // When the key is released, the value then moves by relative motion instead of jumping to
        // the pointer.
        if (shift) {
            const float a = clampf(d.depth - 0.005f * dy, -1.0f, 1.0f);
            t2ForLinked(lane, &d, p, linked, [a](T2ParameterData& t) { t.depth = a; });
            secondaryDrag = true;
            break;
        }
        if (buttons & kOptionKey) {
            const float s = clampf(d.rate - 0.005f * dy, 0.0f, 1.0f);
            t2ForLinked(lane, &d, p, linked, [s](T2ParameterData& t) { t.rate = s; });
            secondaryDrag = true;
            break;
        }
        if (secondaryDrag) v = clampf(d.value - 0.005f * dy, 0.0f, 1.0f);
        setValueLinked(v);
        break;
    case kT2ModRaw: {
        // Shift turns the edit into a fine relative change of 0.0005 per pixel.
        if (shift) v = clampf(d.value - 0.0005f * dy, 0.0f, 1.0f);
        setValueLinked(v);
        setValue(v);
        // the playing zone sounds the new value at once when this edit reaches it
        T2Engine* engine = guiState ? guiState->engine : nullptr;
        const int f = laneIndex();
        T2ZoneData* playing = engine ? engine->currentZone[f] : nullptr;
        if (playing && lane && lane->indexOf(playing) >= 0) {
            // Linked, the edit reaches the playing zone unless the loop limit applies and the zone
            // lies outside the loop, while the edited zone is always reached. Unlinked, only the
            // edited zone is reached.
            const bool reaches = linked
                                     ? (!t2LoopLimited(lane) || lane->isInsideLoop(*playing) || playing == z)
                                     : playing == z;
            if (reaches) {
                T2FXContainer* slot = engine->slots[f];
                // The dry/wet lane goes to the slot's own dryWet when the slot has that lane;
                // every other parameter goes to the effect.
                if (p == kT2DryWetLane && slot && slot->hasDryWetLane())
                    slot->dryWet = v;
                else if (engine->effects[f])
                    engine->effects[f]->setParameter(static_cast<unsigned>(p), v);
            }
        }
        break;
    }
    case kT2ModSlope:
        // Whether the target or the start value is edited was fixed at mouse down and holds for
        // the whole drag.
        if (!editingTarget) {
            if (shift) v = clampf(d.value - 0.0005f * dy, 0.0f, 1.0f);
            setValueLinked(v);
        } else {
            if (shift) v = clampf(d.slopeTarget - 0.0005f * dy, 0.0f, 1.0f);
            t2ForLinked(lane, &d, p, linked, [v](T2ParameterData& t) { t.slopeTarget = v; });
        }
        setValue(v);
        break;
    case kT2ModStepSeq:
        // Shift draws a straight line from the anchor step to the pointer, crossing zones and
        // writing each one's own data. Example: anchor step 2 at 0.2 and pointer step 5 at 0.8
        // give span 3 and delta 0.2, so steps 2..5 get 0.2, 0.4, 0.6 and 0.8. Option makes every
        // step equal the pointer value. The anchor step is not moved here, so each move redraws
        // the line from the pressed step.
        if (shift && step != lastStep && lastStep >= 0) {
            const bool flat = buttons & kOptionKey;
            const int span = std::abs(step - lastStep);
            const float delta = flat ? 0.0f : (v - lastValue) / static_cast<float>(span);
            float level = flat ? v : lastValue;
            const int dir = step > lastStep ? 1 : -1;
            for (int s = lastStep;; s += dir) {
                int o = 0;
                if (T2ZoneData* zs = stepToData(s, o))
                    writeStep(&zs->params[p], o, clampf(level, 0.0f, 1.0f));
                level += delta;
                if (s == step) break;
            }
            lastOffset = offset;
            setValue(v);
            break;
        }
        lastValue = v;
        // In the lead-in of the step under the pointer, with stepSmooth at least 0.5, the drag
        // sets the zone's value instead of a step.
        if (offset == lastOffset && leadIn && d.stepSmooth >= 0.5f) {
            setValueLinked(v);
        } else if (offset == lastOffset) {
            writeStep(&d, offset, v);
        } else {
            // A jump across offsets fills from the last offset up to, but not including, the new
            // one. Example: from 1 to 4 it writes offsets 1, 2 and 3; offset 4 is written by the
            // next move that stays there.
            const int dir = offset > lastOffset ? 1 : -1;
            for (int o = lastOffset; o != offset; o += dir)
                if (o >= 0 && o < static_cast<int>(z->numSteps())) writeStep(&d, o, v);
        }
        lastOffset = offset;
        setValue(v);
        break;
    case kT2ModStepTrain: {
        // Keeps the multiple in the integer part; the fraction can reach 0.99999 here, but only
        // 0.99 on a press.
        const float level = std::min(v, 0.99999f);
        writeStep(&d, offset, std::trunc(d.steps[offset]) + level);
        setValue(level);
        break;
    }
    case kT2ModEnvFollow:
        // Shift changes the follower amount within -1..1, with the same secondary-drag rule as the
        // LFO modes.
        if (shift) {
            const float a = clampf(d.efAmount - 0.005f * dy, -1.0f, 1.0f);
            t2ForLinked(lane, &d, p, linked, [a](T2ParameterData& t) { t.efAmount = a; });
            secondaryDrag = true;
            break;
        }
        if (secondaryDrag) v = clampf(d.value - 0.005f * dy, 0.0f, 1.0f);
        setValueLinked(v);
        setValue(v);
        break;
    default:
        break;
    }
    setDirtyTotal();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult T2ModulationSequencer::onMouseUp(VSTGUI::CPoint&, const long&, unsigned) {
    // Once no drag is running, update hides the hint after kHintMs on the frame clock. Creation
    // mode is cleared by the next press, not here.
    hintHideTime = now() + kHintMs;
    mousing = false;
    setDirtyTotal();
    return VSTGUI::kMouseEventHandled;
}

// Snaps x to one of n levels and moves one level up for a positive distance, down otherwise,
// giving back the level's centre, or 0 at the bottom. Example: n = 4 and x = 0.5 give k = int(2.0)
// = 2; up gives 3, so 3.5 / 4 = 0.875, and down gives 1, so 1.5 / 4 = 0.375. With n = 1 the result
// is always 0.
float T2ModulationSequencer::discreteStep(float x, int n, float distance) {
    int k = static_cast<int>(x * static_cast<float>(n - 1) + 0.5f);
    k += distance > 0 ? 1 : -1;
    k = std::min(k, n - 1);
    return k <= 0 ? 0.0f : (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

bool T2ModulationSequencer::onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) {
    // The wheel event is always reported as handled, even where nothing is edited.
    if (!size.pointInside(where) || !lane) return true;
    const int step = std::min(static_cast<int>(std::max<VSTGUI::CCoord>(where.x - size.left, 0)) / kStepWidth,
                              kT2NumSteps - 1);
    int offset = 0;
    T2ZoneData* z = stepToData(step, offset);
    if (!z) return true;
    const int p = param();
    T2ParameterData& d = z->params[p];
    mouseZone = z;
    mousePoint = where;
    editedData = &d;
    // Wheel distances are truncated first, so a distance below 1 changes nothing. Each unit is
    // 0.05, or 0.005 with shift.
    const float delta = std::trunc(distance) * ((buttons & kShiftKey) ? 0.005f : 0.05f);
    setValue(clampf(d.value + delta, 0.0f, 1.0f));
    // n is the effect's number of discrete steps for this parameter in the zone's attribute mode;
    // 0 means the value is continuous.
    int n = 0;
    T2Engine* engine = guiState ? guiState->engine : nullptr;
    if (engine && engine->effects[laneIndex()])
        n = static_cast<int>(
            engine->effects[laneIndex()]->getNumSteps(static_cast<unsigned>(p), z->attributes[p]));
    const bool linked = t2LinkOn(guiState);
    switch (d.mode) {
    // Only the fraction (the level) changes; the step multiple in the integer part is kept.
    case kT2ModStepTrain: {
        const float c = d.steps[offset];
        float level = c - std::trunc(c);
        level = n > 0 ? discreteStep(level, n, distance) : clampf(level + delta, 0.0f, 0.99f);
        setValue(level);
        writeStep(&d, offset, std::trunc(c) + level);
        break;
    }
    case kT2ModStepSeq: {
        const float nv =
            n > 0 ? discreteStep(d.steps[offset], n, distance) : clampf(d.steps[offset] + delta, 0, 1);
        setValue(nv);
        writeStep(&d, offset, nv);
        break;
    }
    default: {
        // Continuous values take the clamped value just stored by setValue.
        const float nv = n > 0 ? discreteStep(d.value, n, distance) : getValue();
        t2ForLinked(lane, &d, p, linked, [nv](T2ParameterData& t) { t.value = nv; });
        setValue(nv);
        break;
    }
    }
    setDirtyTotal();
    if (QxViewContainer* h = hint(); h && !h->isVisible()) showHint(where);
    // Each wheel turn pushes the hint's hide deadline back.
    hintHideTime = now() + kHintMs;
    return true;
}

// ---- step menu ----

void T2ModulationSequencer::fillStepMenu(int mode) {
    // valueChanged goes by the chosen row's index, so the order of the entries here decides which
    // action each row runs. The step-train entries come last.
    stepMenu->removeAllEntry();
    for (const char* text : {"Copy", "Paste", "Randomize"}) stepMenu->addEntry(text);
    if (mode == kT2ModStepSeq || mode == kT2ModStepTrain)
        for (const char* text : {"Randomize Sequence", "Init to knobvalue"}) stepMenu->addEntry(text);
    if (mode == kT2ModStepTrain)
        for (const char* text : {"Single Step", "Double Step", "Tripple Step", "Quadruple Step"})
            stepMenu->addEntry(text);
}

void T2ModulationSequencer::valueChanged(VSTGUI::CControl* control) {
    // Acts only on a menu choice made after a right click on a zone; every call ends in a full
    // repaint.
    if (control == stepMenu && menuTarget && lane) {
        const int i = static_cast<int>(stepMenu->getValue());
        const bool linked = t2LinkOn(guiState);
        const int p = param();
        T2ZoneData* z = mouseZone;
        // The clicked zone's length, capped at kT2NumSteps, limits the steps that the sequence
        // actions write.
        const int n = z ? static_cast<int>(std::min<uint64_t>(z->numSteps(), kT2NumSteps)) : 1;
        T2Engine* engine = guiState ? guiState->engine : nullptr;
        auto backup = [this] { pushCommand(new QxCommandZoneContainerBackup(lane, guiState)); };
        // A zone counts as inside when its start lies in the current pattern's [loopStart,
        // loopEnd); without an engine every zone counts as inside.
        auto insideLoop = [&](const T2ZoneData& zone) {
            if (!engine) return true;
            const int pat = engine->currentPattern.load();
            const auto s = static_cast<int64_t>(zone.start);
            return engine->loopStart[pat] <= s && s < engine->loopEnd[pat];
        };
        switch (i) {
        case kMenuCopy:
            // Copies the settings only; nothing is written to any zone, so no backup is pushed.
            clipboard.copySettingsFrom(*menuTarget);
            break;
        case kMenuPaste:
            if (clipboard.value < 0.0f) break;
            backup();
            // A linked paste goes to every used zone inside the loop plus the clicked zone,
            // whatever their mode.
            if (linked) {
                for (auto& zone : lane->zones)
                    if (zone.isUsed() && (insideLoop(zone) || &zone == z))
                        zone.params[p].copySettingsFrom(clipboard);
            } else {
                menuTarget->copySettingsFrom(clipboard);
            }
            if (guiState) guiState->informListener(kQxInformZoneContents, this);
            break;
        case kMenuRandomize: {
            backup();
            auto drawMode = [this, p] {
                // A draw of 0..1 scaled by 15 and rounded gives 0..15. Every draw above 10 becomes
                // the step sequencer, so that mode comes up more often.
                int k = static_cast<int>(QxLIB::getRandValue(0) * 15.0f + 0.5f);
                // draws above the last mode go to the step sequencer, which thus comes up more often
                if (k > 10) k = kT2ModStepSeq;
                // Lane index 4 with parameter 0 always gets raw mode.
                if (laneIndex() == 4 && p == 0) k = kT2ModRaw;
                return static_cast<int8_t>(k);
            };
            // Linked, every used zone is randomized, with no loop check, and each zone draws its
            // own mode.
            if (linked) {
                for (auto& zone : lane->zones)
                    if (zone.isUsed()) {
                        zone.params[p].mode = drawMode();
                        zone.params[p].randomize(sampleRate());
                    }
            } else {
                menuTarget->mode = drawMode();
                menuTarget->randomize(sampleRate());
            }
            if (guiState) guiState->informListener(kQxInformZoneContents, this);
            break;
        }
        case kMenuRandomizeSequence:
            backup();
            // Only the clicked zone's first n steps get new random values, with no link.
            for (int k = 0; k < n; ++k) menuTarget->steps[k] = QxLIB::getRandValue(0);
            break;
        case kMenuInitToKnob: {
            const bool stepMode = menuTarget->mode == kT2ModStepSeq || menuTarget->mode == kT2ModStepTrain;
            // A backup is pushed when linked or when the mode is not raw, even where no step mode
            // then changes anything.
            if (linked || menuTarget->mode != kT2ModRaw) backup();
            // linked or not, only the clicked zone's steps follow its own value
            if (stepMode)
                for (int k = 0; k < n; ++k) menuTarget->steps[k] = menuTarget->value;
            if (guiState) guiState->informListener(kQxInformZoneContents, this);
            break;
        }
        case kMenuSingleStep:
        case kMenuDoubleStep:
        case kMenuTrippleStep:
        case kMenuQuadrupleStep: {
            if (menuStep < 0 || menuStep >= kT2NumSteps) break;
            const float c = menuTarget->steps[menuStep];
            // The integer part becomes the entry's distance from Single Step (0..3) and the level
            // is kept. Example: 2.3 with Single Step chosen gives 0.3.
            const float next = static_cast<float>(i - kMenuSingleStep) + (c - std::trunc(c));
            // An unchanged step pushes no undo entry.
            if (next != c) {
                backup();
                menuTarget->steps[menuStep] = next;
            }
            break;
        }
        default:
            break;
        }
    }
    setDirtyTotal();
}

void T2ModulationSequencer::drawMenuCopyPasteFunction(QxOptionMenu* menu, VSTGUI::CDrawContext* context,
                                                      const VSTGUI::CRect& row, QxOptionMenuEntryInfo* entry,
                                                      bool hovered, int index) {
    if (!context || !entry) return;
    // The callback is static, so it finds this view through the menu's listener; with another
    // listener the clipboard counts as full.
    auto* self = menu ? dynamic_cast<T2ModulationSequencer*>(menu->getListener()) : nullptr;
    const bool empty = self && self->clipboard.value < 0.0f;
    // Paste keeps its unlit colour under the pointer while there is nothing to paste.
    const bool lit = hovered && !(index == kMenuPaste && empty);
    context->setFontColor(lit ? kitFontColorSelect() : kitFontColorUnSelect());
    context->setFont(t2panel::fontMedium(), 24);
    VSTGUI::CRect r = row;
    r.offset(0, 6);
    context->drawString(entry->text.c_str(), r, false, VSTGUI::kLeftText);
}

// ---- drawing ----

void T2ModulationSequencer::draw(VSTGUI::CDrawContext* context) {
    context->setFrameColor(VSTGUI::kYellowCColor);
    context->drawRect(size, VSTGUI::kDrawFilled);
}

QxViewContainer* T2ModulationSequencer::hint() {
    // The first frame control with kHintTag that is a view container is cached. If none is found,
    // the search runs again on every call.
    if (!hintContainer && frame)
        for (QxControl* c : frame->controls)
            if (c && c->getTag() == kHintTag && c->isViewContainer()) {
                hintContainer = static_cast<QxViewContainer*>(c);
                break;
            }
    return hintContainer;
}

void T2ModulationSequencer::showHint(VSTGUI::CPoint where) {
    moveHint(where);
    if (hint()) hintContainer->setVisible(true);
}

void T2ModulationSequencer::moveHint(VSTGUI::CPoint where) {
    if (!hint()) return;
    // The column follows the pointer's share of the view's width, so it holds for any width; the
    // width is at least 1 to avoid dividing by zero.
    const int column =
        static_cast<int>((where.x - size.left) * kT2NumSteps / std::max<VSTGUI::CCoord>(size.getWidth(), 1));
    // The hint starts 32 pixels left of its column, but never left of the view, in a fixed band
    // from 930 to 978 and 120 wide.
    const VSTGUI::CCoord hx = size.left + std::max(kStepWidth * column - 32, 0);
    VSTGUI::CRect r(hx, 930, hx + 120, 978);
    hintContainer->setViewSize(r);
}

void T2ModulationSequencer::drawWhileMousing(VSTGUI::CDrawContext*, const VSTGUI::CRect&) {
    // Text is shown during a drag or until the hide deadline clears, and only when a value (0 or
    // more) is being edited.
    if (!(mousing || hintHideTime >= 0) || getValue() < 0.0f || !hint()) return;
    moveHint(mousePoint);
    auto* label = dynamic_cast<QxLabel*>(hintContainer->getControlByTag(0));
    if (label) {
        char text[256] = {};
        const int p = param();
        const float value = getValue();
        T2Engine* engine = guiState ? guiState->engine : nullptr;
        // The effect formats its own parameters in the selected zone's attribute mode. Dry/wet, or
        // a lane with no effect, shows a percentage: 0.456 gives "45.60%".
        if (p != kT2DryWetLane && engine && engine->effects[laneIndex()]) {
            const char mode = guiState->selectedZone ? guiState->selectedZone->attributes[p] : 0;
            engine->effects[laneIndex()]->getParameterValueStringWithMode(static_cast<unsigned>(p), mode,
                                                                          value, text);
        } else {
            std::snprintf(text, sizeof(text), "%3.2f%%", value * 100.0f);
        }
        label->text = text;
        label->setDirty(true);
    }
    hintContainer->setDirty(true);
}

// The column view's condition is true only while the flag is raised, so the update renders exactly
// this one column, which then stays visible for drawRect.
void T2ModulationSequencer::renderColumn(int step) {
    QxBufferAlphaView* view = columnViews[step];
    view->setVisible(true);
    columnCondition.flag = true;
    view->update(nullptr);
    columnCondition.flag = false;
}

// Paints every used zone's cells and then the curve its mode asks for. Step sequences render per
// column into their own views. Every other curve writes into one shared full-width buffer at its
// zone's x offset; that buffer is rendered once and copied only inside the collected zone
// rectangles.
void T2ModulationSequencer::drawIntoOffscreen(VSTGUI::CDrawContext* context) {
    if (!lane || !guiState) return;
    const int f = laneIndex();
    const int p = param();
    T2Engine* engine = guiState->engine;
    QxEffect* effect = engine ? engine->effects[f] : nullptr;
    // Bipolar parameters draw from the middle line instead of the bottom.
    const bool bipolar = effect && effect->getBipolarDisplay(static_cast<unsigned>(p));
    const VSTGUI::CColor c = kitColor(guiState->getEffectColor(f));
    const VSTGUI::CColor half = multCol(c, 0.5f);
    const int h = static_cast<int>(size.getHeight());
    const float fh = static_cast<float>(h);
    // Example: h = 201 gives a baseline of 201 - 100 = 101.
    const float y0 = bipolar ? static_cast<float>(h - h / 2) : fh;
    auto prepare = [&](QxBufferAlphaView* view) {
        view->buffer->setGraphColor(c);
        view->buffer->setFillColor(c, 255);
        view->buffer->setFillMode(0);
        view->buffer->setFillStyle(bipolar ? 2 : 1);
        view->setVisible(false);
    };
    // Every preview view starts hidden; only columns rendered this pass become visible again.
    for (QxBufferAlphaView* view : columnViews) prepare(view);
    prepare(wideView);
    // Cleared so that zones removed since the last pass leave no curve behind.
    std::fill(wideValues.begin(), wideValues.end(), 0.0f);
    std::vector<VSTGUI::CRect> wideRects;
    context->setFillColor(c);
    context->setFrameColor(c);
    VSTGUI::CBitmap* cellImage = laneStepBitmaps[f];
    const bool hasCellImage = cellImage && cellImage->getWidth() > 0;

    for (auto& z : lane->zones) {
        if (!z.isUsed()) continue;
        // First and last step are clamped into the step row, with the last never before the first.
        const int a = static_cast<int>(std::min<uint64_t>(z.start, kT2NumSteps - 1));
        const int b = static_cast<int>(std::clamp<uint64_t>(z.end, z.start, kT2NumSteps - 1));
        const int n = b - a + 1;
        const int x0 = kStepWidth * a + 1;
        const int x1 = kStepWidth * b + 49;
        T2ParameterData& d = z.params[p];
        z.storeRandomHit(0); // the played mark the engine sets
        // without the skin's cell image the cells are a dim fill of the lane's colour
        context->setFillColor(multCol(c, 0.25f));
        // Each cell covers pixels 1..49 of its column.
        for (int s = a; s <= b; ++s) {
            const VSTGUI::CRect r(kStepWidth * s + 1, 0, kStepWidth * s + 49, h);
            if (hasCellImage)
                cellImage->draw(context, r);
            else
                context->drawRect(r, VSTGUI::kDrawFilled);
        }
        context->setFillColor(c);
        float* wide = &wideValues[static_cast<size_t>(kStepWidth * a)];
        const VSTGUI::CRect zoneRect(x0, 0, x1, h);
        switch (d.mode) {
        case kT2ModRaw: {
            bool automated = false;
            // A raw value is dimmed to half colour when the plug-in object prioritizes automation
            // and that host parameter's automation value is not negative.
            if (guiState->plugin && guiState->plugin->prioritizeAutomation != 0) {
                const int id = guiState->getAutomationID(f, p);
                automated = id >= 0 && id < kT2NumHostParameters &&
                            guiState->plugin->automationValues[id].load(std::memory_order_relaxed) >= 0.0f;
            }
            context->setFillColor(automated ? half : c);
            // Example: value 0.5 and h = 200 give y = 100; unipolar fills 100..200, bipolar fills
            // between 100 and the middle line.
            const float y = fh - std::trunc(fh * d.value);
            const float top = bipolar ? std::min(y, y0) : y;
            const float bottom = bipolar ? std::max(y, y0) : fh;
            if (bottom > top) context->drawRect(VSTGUI::CRect(x0, top, x1, bottom), VSTGUI::kDrawFilled);
            context->setFillColor(c);
            break;
        }
        case kT2ModEnvFollow: {
            const float H = static_cast<float>(h - 4);
            const float v = d.value;
            // While the zone is playing, a bar runs between the base value and the live level,
            // which is value + 2 * amount * envelope clamped to 0..1; without an envelope the
            // level is the value itself.
            if (engine && engine->isActive(&z)) {
                const float e = d.envelope ? static_cast<float>(d.envelope->level) : v;
                const float l = std::clamp(2.0f * d.efAmount * e + v, 0.0f, 1.0f);
                shownEnvelope = l;
                const float ya = fh - std::trunc(fh * l);
                const float yb = fh - std::trunc(H * v);
                if (ya != yb)
                    context->drawRect(VSTGUI::CRect(x0, std::min(ya, yb), x1, std::max(ya, yb)),
                                      VSTGUI::kDrawFilled);
            }
            // Two 4-pixel markers show the base value and the value plus twice the amount; they
            // are scaled to h - 4 so that the markers stay inside at 1.
            const float yAmount = fh - std::trunc(H * std::clamp(v + 2.0f * d.efAmount, 0.0f, 1.0f));
            const float yValue = fh - std::trunc(H * v);
            context->drawRect(VSTGUI::CRect(x0, yAmount - 4, x1, yAmount), VSTGUI::kDrawFilled);
            context->drawRect(VSTGUI::CRect(x0, yValue - 4, x1, yValue), VSTGUI::kDrawFilled);
            break;
        }
        case kT2ModStepSeq:
            for (int k = 0; k < n; ++k) {
                t2PreviewStepColumn(d, k, columnValues[a + k]);
                renderColumn(a + k);
            }
            break;
        case kT2ModStepTrain:
            t2PreviewStepTrain(d, n, wide);
            wideRects.push_back(zoneRect);
            break;
        case kT2ModSlope:
            t2PreviewFromTo(d, n, wide);
            wideRects.push_back(zoneRect);
            break;
        case kT2ModAttackRelease:
            t2PreviewAttackRelease(d, n, wide);
            wideRects.push_back(zoneRect);
            break;
        case kT2ModRandom:
            t2PreviewRandom(d, n, wide);
            wideRects.push_back(zoneRect);
            break;
        case kT2ModSine:
        case kT2ModSquare:
        case kT2ModTriangle:
        case kT2ModSaw:
            t2PreviewLfo(d, n, d.mode, wide);
            wideRects.push_back(zoneRect);
            break;
        default:
            break;
        }
    }
    if (wideRects.empty()) return;
    // one rendering of the whole width, shown only inside the zones that have a curve
    wideView->setVisible(true);
    wideCondition.flag = true;
    wideView->update(nullptr);
    wideCondition.flag = false;
    // One rendering of the shared buffer, cut to each zone that asked for a curve.
    for (const VSTGUI::CRect& r : wideRects) wideView->drawRect(context, r);
    wideView->setVisible(false);
}

void T2ModulationSequencer::drawCorner(VSTGUI::CDrawContext* context) {
    // Any missing corner image disables all corners.
    if (!lane || !cornerTopLeft || !cornerTopRight || !cornerBottomLeft || !cornerBottomRight) return;
    const int h = static_cast<int>(size.getHeight());
    const int p = param();
    auto corners = [&](int left, int right) {
        cornerTopLeft->draw(context, VSTGUI::CRect(left, 0, left + 8, 8));
        cornerBottomLeft->draw(context, VSTGUI::CRect(left, h - 8, left + 8, h));
        cornerTopRight->draw(context, VSTGUI::CRect(right, 0, right + 8, 8));
        cornerBottomRight->draw(context, VSTGUI::CRect(right, h - 8, right + 8, h));
    };
    for (auto& z : lane->zones) {
        if (!z.isUsed()) continue;
        const int a = static_cast<int>(z.start);
        const int b = static_cast<int>(z.end);
        // Step sequences and one-step zones get four corners on every cell; longer zones get them
        // at their two ends. Cells span 1..49, so the 8-pixel corners sit at 1..9 and 41..49.
        if (z.params[p].mode == kT2ModStepSeq || a == b)
            for (int s = a; s <= b; ++s) corners(kStepWidth * s + 1, kStepWidth * s + 41);
        else
            corners(kStepWidth * a + 1, kStepWidth * b + 41);
    }
}

void T2ModulationSequencer::drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) {
    const long w = static_cast<long>(size.getWidth());
    const long h = static_cast<long>(size.getHeight());
    // The offscreen is made on the first draw at the view's size, and the preview views are moved
    // into its coordinates once, at the same time.
    if (!offscreen) {
        offscreen = new VSTGUI::COffscreenContext(frame, w, h, VSTGUI::kBlackCColor);
        fullRedraw = true;
        // the preview views draw into the offscreen: their rectangles are in its coordinates
        VSTGUI::CRect all(0, 0, w, h);
        wideView->setViewSize(all, false);
        for (int i = 0; i < kT2NumSteps; ++i) {
            VSTGUI::CRect r(kStepWidth * i + 1, 0, kStepWidth * i + 1 + kCellWidth, h);
            columnViews[i]->setViewSize(r, false);
        }
    }
    if (fullRedraw) {
        offscreen->setFillColor(VSTGUI::kBlackCColor);
        offscreen->drawRect(VSTGUI::CRect(0, 0, w, h), VSTGUI::kDrawFilled);
        // the window's background under the view shows between the step cells
        if (VSTGUI::CBitmap* background = frame ? frame->getBackground() : nullptr)
            background->draw(offscreen, VSTGUI::CRect(0, 0, w, h), VSTGUI::CPoint(size.left, size.top));
        drawIntoOffscreen(offscreen);
        for (QxBufferAlphaView* view : columnViews) view->drawRect(offscreen, view->getViewSize());
        drawCorner(offscreen);
        fullRedraw = false;
    }
    // Each pass copies the cached picture, then draws the selection frames and the hint over it.
    offscreen->copyFrom(context, size);
    if (lane && selectionLeft && selectionMid && selectionRight) {
        const bool linkOn = t2LinkOn(guiState);
        T2Engine* engine = guiState ? guiState->engine : nullptr;
        for (int i = 0; i < kT2NumZoneSlots; ++i) {
            T2ZoneData& z = lane->zones[i];
            if (!z.isUsed()) continue;
            bool linked = linkOn;
            // Under the loop limit, only zones starting inside the current pattern's loop are
            // marked as linked.
            if (linked && t2LoopLimited(lane) && engine) {
                const int pat = engine->currentPattern.load();
                const auto s = static_cast<int64_t>(z.start);
                linked = engine->loopStart[pat] <= s && s < engine->loopEnd[pat];
            }
            // Row offset into the selection images, 188 per row: 0 for hovered only, 188 for
            // selected or linked, 376 for both. Zones that are neither selected, linked nor
            // hovered get no frame.
            int offset = (guiState && guiState->selectedZone == &z) || linked ? 188 : -188;
            if (hoveredZone == i + 1) offset += 188;
            if (offset < 0) continue;
            const VSTGUI::CRect r(size.left + kStepWidth * static_cast<VSTGUI::CCoord>(z.start) + 1, size.top,
                                  size.left + kStepWidth * static_cast<VSTGUI::CCoord>(z.end) + 49,
                                  size.bottom);
            drawRangeWithOffset(context, r, selectionLeft, selectionRight, selectionMid, 188, offset);
        }
    }
    drawWhileMousing(context, updateRect);
    // Dirty is cleared only after the overlays are drawn.
    setDirty(false);
}

void T2ModulationSequencer::update(VSTGUI::CDrawContext* context) {
    // The first observer that reports a change forces a repaint and stops the loop. Observers
    // after it keep their change and report it on a later pass, which repaints once more.
    for (auto& o : observers)
        if (o->isTrue()) {
            setDirtyTotal();
            break;
        }
    int hovered = -1;
    VSTGUI::CPoint m;
    if (frame && lane && frame->getCurrentMouseLocation(m)) {
        // Hover is tested only while the pointer is within the view's height; the zone range runs
        // from 2 past the start column to 50 past the end column.
        if (m.y >= size.top && m.y < size.bottom)
            for (int i = 0; i < kT2NumZoneSlots; ++i) {
                const T2ZoneData& z = lane->zones[i];
                if (!z.isUsed()) continue;
                const VSTGUI::CCoord l = size.left + 2 + kStepWidth * static_cast<VSTGUI::CCoord>(z.start);
                const VSTGUI::CCoord r = size.left + 2 + kStepWidth * static_cast<VSTGUI::CCoord>(z.end) + 48;
                if (m.x >= l && m.x < r) {
                    // Slots are numbered from 1, matching the comparison in drawRect; -1 means no
                    // zone is hovered.
                    hovered = i + 1;
                    break;
                }
            }
    }
    // A change of hover only redraws the overlays; it does not rebuild the offscreen.
    if (hovered != hoveredZone) {
        hoveredZone = hovered;
        setDirty(true);
    }
    // The hint hides only after the drag has ended and the deadline has passed; -1 stops further
    // checks.
    if (hintHideTime >= 0 && !mousing && now() > hintHideTime) {
        hintHideTime = -1;
        if (hint()) hintContainer->setVisible(false);
    }
    QxViewContainer::update(context);
}
