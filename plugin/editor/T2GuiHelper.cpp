/*
 * Keeps the editor's shared selection and lane colours, and finds zones in the engine's playing
 * pattern. Lane colours come from palette indices read from the registry when the helper is built.
 * setSelection and read change the selection fields, then tell listeners with kQxInformSelection.
 * write and read share one chunk layout: per lane the parameter lane and the last zone's slot,
 * then the current lane, so their order must stay in step. Zones are stored as slot indices, so
 * pointers are rebuilt from the current containers on read.
 */
#include "T2GuiHelper.h"

#include <cstdio>

#include "QxChunk.h"
#include "QxRegistry.h"
#include "QxUniClient.h"
#include "T2Colors.h"
#include "T2Engine.h"

T2GuiHelper::T2GuiHelper() {
    loadLaneColours();
}

void T2GuiHelper::loadLaneColours() {
    QxRegistry registry("Tessaly2");
    for (int i = 0; i < kNumLanes; ++i) {
        // The index starts at the lane's default palette entry and is handed to the registry,
        // which may overwrite it with the stored "colN" value.
        int index = s_T2DefaultLaneColors[i];
        char key[16];
        std::snprintf(key, sizeof(key), "col%d", i);
        registry.getkeyvalue(key, &index);
        effectColor[i] = t2PaletteColor(index);
    }
    // Loading is not a change: from here on only setEffectColor with a different colour sets the
    // flag.
    colorsChanged = false;
}

void T2GuiHelper::setEffectColor(int lane, const CColor& colour) {
    if (lane < 0 || lane >= kNumLanes) return;
    if (!(effectColor[lane] == colour)) colorsChanged = true;
    effectColor[lane] = colour;
}

const CColor& T2GuiHelper::getEffectColor(int lane) const {
    // A lane out of range reads lane 0's colour rather than indexing past the array.
    return effectColor[lane >= 0 && lane < kNumLanes ? lane : 0];
}

const CColor& T2GuiHelper::getEffectColorAll(int index) {
    return t2PaletteColor(index);
}
const CColor& T2GuiHelper::getFontColorSelect() {
    return s_FontColorSelect;
}
const CColor& T2GuiHelper::getFontColorUnSelect() {
    return s_FontColorUnSelect;
}
const CColor& T2GuiHelper::getFontColorClosed() {
    return s_FontColorUnSelect;
}
const CColor& T2GuiHelper::getFontColorMouseOver() {
    return s_FontColorMouseOver;
}

T2ZoneContainer* T2GuiHelper::laneContainer(int lane) const {
    if (!engine || lane < 0 || lane >= kNumLanes) return nullptr;
    // The container of whichever pattern plays now, so the same lane yields a different container
    // after a pattern switch.
    return &engine->patterns[engine->playingPattern()][lane];
}

T2ZoneContainer* T2GuiHelper::getZoneContainer() const {
    return laneContainer(currentLane);
}

T2ZoneData* T2GuiHelper::getDefaultZone() const {
    T2ZoneContainer* k = getZoneContainer();
    return k ? k->getDefaultZone() : nullptr;
}

T2ZoneData* T2GuiHelper::getAnyZone() const {
    T2ZoneContainer* k = getZoneContainer();
    return k ? k->getAnyZone() : nullptr;
}

T2ZoneData* T2GuiHelper::getFirstZone() const {
    T2ZoneContainer* k = getZoneContainer();
    if (!k) return nullptr;
    // Slots are scanned in order and the lowest used one wins; no used slot gives null.
    for (auto& z : k->zones)
        if (z.isUsed()) return &z;
    return nullptr;
}

T2ZoneData* T2GuiHelper::getSelectedZoneOrDefault() const {
    return selectedZone ? selectedZone : getDefaultZone();
}

T2ZoneData* T2GuiHelper::getLastSelectedZone(int lane) const {
    if (lane < 0 || lane >= kNumLanes) return nullptr;
    // A remembered zone that is no longer used falls back to the lane's default zone.
    if (lastZone[lane] && lastZone[lane]->isUsed()) return lastZone[lane];
    T2ZoneContainer* k = laneContainer(lane);
    return k ? k->getDefaultZone() : nullptr;
}

int T2GuiHelper::getAutomationID(int lane, int parameterLane) const {
    if (!engine || !engine->client || lane < 0 || lane >= kNumLanes) return -1;
    int q = parameterLane;
    const QxEffect* e = engine->effects[lane];
    // When the effect's parameter count differs from kT2NumParamLanes, dry/wet takes the index
    // right after its own parameters: with 5 parameters, q is 5 and the ID is first index + 6.
    if (parameterLane == kT2DryWetLane && e && e->numParameters != kT2NumParamLanes) q = e->numParameters;
    return engine->client->getFirstParameterIndex(lane) + q + 1;
}

int T2GuiHelper::getCurrentAutomationID() const {
    if (currentLane < 0 || currentLane >= kNumLanes) return -1;
    return getAutomationID(currentLane, selectedParam[currentLane]);
}

void T2GuiHelper::getSelection(T2SelectDefinition& s) const {
    s.pattern = engine ? engine->playingPattern() : 0;
    s.lane = currentLane;
    s.zone = selectedZone;
    // The lane is clamped to 0 only for reading selectedParam; s.lane keeps the real value.
    s.parameter = selectedParam[currentLane >= 0 && currentLane < kNumLanes ? currentLane : 0];
}

bool T2GuiHelper::setSelection(const T2SelectDefinition& s) {
    if (s.lane < 0 || s.lane >= kNumLanes || s.parameter < 0 || s.parameter >= kT2NumParamLanes) return false;
    const bool patternChanged = engine && s.pattern != engine->playingPattern();
    // An unchanged selection returns true without taking the guard or telling listeners.
    if (!patternChanged && s.parameter == selectedParam[currentLane] && s.zone == selectedZone &&
        s.lane == currentLane)
        return true;
    {
        // The pattern switch re-times the step clock, and the random lanes read the selected lane
        // and parameter: the audio thread is held off while they change (the listeners are told
        // after it runs again).
        const QxUniClient::EditGuard guard(plugin);
        // A refused pattern switch returns false before any selection field is written.
        if (patternChanged && !engine->setPattern(s.pattern)) return false;
        selectedParam[s.lane] = s.parameter;
        currentLane = s.lane;
        selectedZone = s.zone;
        // Remembered per lane, so getLastSelectedZone can restore this zone when the lane is shown
        // again.
        lastZone[s.lane] = s.zone;
        selectedParamData = s.zone ? &s.zone->params[s.parameter] : nullptr;
    }
    informListener(kQxInformSelection, nullptr);
    return true;
}

bool T2GuiHelper::read(QxChunk& chunk, bool, bool) {
    int words[kGuiChunkWords];
    // Every word is read before any field changes, so a short chunk leaves the selection as it
    // was.
    for (int& w : words)
        if (!chunk.getInt(w)) return false;
    // a selection out of range falls back to the first entry instead of pointing past an array
    for (int i = 0; i < kNumLanes; ++i)
        if (words[2 * i] < 0 || words[2 * i] >= kT2NumParamLanes) words[2 * i] = 0;
    int lane = words[2 * kNumLanes];
    if (lane < 0 || lane >= kNumLanes) lane = 0;

    for (int i = 0; i < kNumLanes; ++i) {
        selectedParam[i] = words[2 * i];
        const int slot = words[2 * i + 1];
        T2ZoneContainer* k = laneContainer(i);
        // A stored slot of -1, out of range or unused gives null for that lane.
        lastZone[i] =
            (k && slot >= 0 && slot < kT2NumZoneSlots && k->zones[slot].isUsed()) ? &k->zones[slot] : nullptr;
    }
    currentLane = lane;
    selectedZone = lastZone[lane];
    // If the current lane's remembered zone is gone, any zone of the lane is selected and also
    // remembered.
    if (!selectedZone) {
        selectedZone = getAnyZone();
        lastZone[lane] = selectedZone;
    }
    selectedParamData = selectedZone ? &selectedZone->params[selectedParam[lane]] : nullptr;
    informListener(kQxInformSelection, nullptr);
    return true;
}

void T2GuiHelper::write(QxChunk& chunk) const {
    for (int i = 0; i < kNumLanes; ++i) {
        chunk.addInt(selectedParam[i]);
        T2ZoneContainer* k = laneContainer(i);
        int slot = -1;
        if (k && lastZone[i]) {
            // The slot stays -1 when the container doesn't hold the zone or that slot is unused.
            const int idx = k->indexOf(lastZone[i]);
            if (idx >= 0 && k->zones[idx].isUsed()) slot = idx;
        }
        chunk.addInt(slot);
    }
    chunk.addInt(currentLane);
}
