/*
 * Undo and redo commands for pattern and zone edits. Whole patterns and lanes are saved as
 * serialized lane records in chunks, while single zones, per-parameter settings and values are
 * saved as in-memory copies keyed by zone id or start step. A command records its "before" state
 * when constructed. Each undo first captures the current state as "after" and then restores
 * "before", so a redo reapplies what undo found. Structural replacements run inside an edit guard
 * that holds the audio thread off, and every undo or redo puts back the recorded selection.
 */
#include "T2PatternCommands.h"

#include <algorithm>

#include "QxLIB.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2Engine.h"
#include "T2EngineRecords.h"

// An optional hook for rebuilding the modulation view; while it is null, refreshModulationView
// does nothing.
void (*QxCommandSubParameterZone::s_setupModSettings)(T2ModulationView* view) = nullptr;

namespace {

constexpr float kSnapshotTempoWithDefaults = 120.0f;

// Versions from kT2SlopeFieldsVersion up are written as they are, and lower ones as 24. The
// records are therefore always read back in the layout that includes the slope fields.
uint32_t snapshotPresetVersion() {
    const int v = QxLIB::getPresetVersion();
    // the lane reader takes records older than the slope fields in another layout
    return static_cast<uint32_t>(v >= static_cast<int>(kT2SlopeFieldsVersion) ? v : 24);
}

// Holds the audio thread off while a whole lane or pattern is replaced.
class EditScope : public QxUniClient::EditGuard {
public:
    // The given client is preferred, then the editor's plug-in.
    EditScope(QxUniClient* client, const T2GuiHelper* gui)
        : EditGuard(client ? client : (gui ? gui->plugin : nullptr)) {}
};

float sampleRateOf(const T2GuiHelper* gui) {
    return t2SampleRateOf(gui);
}

// Header of a snapshot: tempo > 0 tells the lane records to carry the default zone of empty lanes.
void writeSnapshotHeader(QxDynamicWriteChunk& chunk, bool withDefaultZones, float sampleRate) {
    // Each header field is set on the chunk and also written as a word, so readHeader later finds
    // them in the buffer. Word 0 is a placeholder that finishSnapshot fills with the total word
    // count.
    chunk.setCounting(false);
    chunk.setCursor(0);
    chunk.setPresetVersion(snapshotPresetVersion());
    chunk.setTempo(withDefaultZones ? kSnapshotTempoWithDefaults : 0.0f);
    chunk.setSampleRate(sampleRate);
    chunk.setMagic(kQxMagicPlain);
    chunk.addInt(0);
    chunk.addInt(static_cast<int>(chunk.getPresetVersion()));
    chunk.addFloat(chunk.getTempo());
    chunk.addFloat(sampleRate);
    chunk.addInt(static_cast<int>(kQxMagicPlain));
}

void finishSnapshot(QxDynamicWriteChunk& chunk) {
    // Patches the leading word with the final length, once the chunk has a buffer.
    if (uint32_t* words = chunk.getBuffer()) words[0] = chunk.wordCount();
    chunk.setSize(chunk.wordCount());
}

// Reads the header back; the cursor is then at the first record.
bool readSnapshotHeader(QxDynamicWriteChunk& chunk) {
    if (chunk.getBuffer() == nullptr) return false;
    // The same chunk is read again on every undo or redo, so an earlier overrun is cleared and the
    // cursor goes back to 0 before the header is read.
    chunk.clearOverrun();
    chunk.setCursor(0);
    return chunk.readHeader(false);
}

void fullCopy(T2ZoneData& to, const T2ZoneData& from) {
    // Copies range and id as well; the random hit is carried over separately.
    t2AssignZone(to, from, true, true);
    to.storeRandomHit(from.loadRandomHit());
}

bool isDefaultZone(T2ZoneContainer* lane, const T2ZoneData* zone) {
    // The default zone counts as such only while it is not a used zone.
    return lane && zone == lane->getDefaultZone() && !zone->isUsed();
}

bool linkedToLoop(const T2ZoneContainer* lane) {
    // True only when the lane is linked and that link's loop-bar flag is set.
    return lane->link && lane->link->linkLoopbar && *lane->link->linkLoopbar != 0;
}

} // namespace

// ---- shared steps ----

namespace t2undo {

T2ZoneData* zoneById(T2ZoneContainer* lane, uint64_t id) {
    if (!lane) return nullptr;
    // Id 0 always names the default zone. Other ids match only used zones, so an id whose zone has
    // gone yields null.
    if (id == 0) return lane->getDefaultZone();
    for (auto& z : lane->zones)
        if (z.isUsed() && z.id == id) return &z;
    return nullptr;
}

T2ZoneData* usedZoneAtStep(T2ZoneContainer* lane, int32_t step) {
    if (!lane || step < 0) return nullptr;
    const auto s = static_cast<uint64_t>(step);
    // Ranges are inclusive on both ends; the first used zone in slot order that covers the step
    // wins.
    for (auto& z : lane->zones)
        if (z.isUsed() && z.start <= s && s <= z.end) return &z;
    return nullptr;
}

T2ZoneData* zoneAtStep(T2ZoneContainer* lane, int32_t step) {
    if (!lane) return nullptr;
    T2ZoneData* z = usedZoneAtStep(lane, step);
    // Falls back to the default zone, so a step of -1 always reaches it.
    return z ? z : lane->getDefaultZone();
}

void selectParameter(T2GuiHelper* gui, int32_t param) {
    if (!gui || param < 0 || param >= kT2NumParamLanes) return;
    const int lane =
        gui->currentLane >= 0 && gui->currentLane < T2GuiHelper::kNumLanes ? gui->currentLane : 0;
    // An unchanged selection takes no guard and sends no notice.
    if (gui->selectedParam[lane] == param) return;
    {
        // the random lanes read the selected parameter on the audio thread
        const QxUniClient::EditGuard guard(gui->plugin);
        gui->selectedParam[lane] = param;
        if (gui->selectedZone) gui->selectedParamData = &gui->selectedZone->params[param];
    }
    // Listeners are told only after the guard is released.
    gui->informListener(kQxInformParameter, nullptr);
}

T2SelectDefinition currentSelection(const T2GuiHelper* gui) {
    T2SelectDefinition s;
    if (gui) gui->getSelection(s);
    return s;
}

void restoreSelection(T2GuiHelper* gui, const T2SelectDefinition& s) {
    if (gui) gui->setSelection(s);
}

// The kinds match setDataIndexed's indices. The mode comes back as a float, so writing it back
// through setDataIndexed restores the same mode.
float getSetting(const T2ParameterData& pd, int32_t kind) {
    switch (kind) {
    case 0:
        return static_cast<float>(pd.mode);
    case 1:
        return pd.efAttack;
    case 2:
        return pd.efRelease;
    case 3:
        return pd.efAmount;
    case 4:
        return pd.stepSmooth;
    case 5:
        return pd.slopeRepeat;
    case 6:
        return pd.trainDecay;
    case 7:
        return pd.depth;
    case 8:
        return pd.phase;
    case 9:
        return pd.rate;
    case 10:
        return pd.slopeTarget;
    case 11:
        return pd.slopeCurve;
    default:
        return 0.0f;
    }
}

void setSetting(T2ParameterData& pd, int32_t kind, float value, float sampleRate) {
    // Goes through setDataIndexed, so values are limited and follower coefficients recomputed at
    // the given sample rate.
    pd.setDataIndexed(kind, value, sampleRate);
}

} // namespace t2undo

using namespace t2undo;

// ---- storages ----

void T2ZoneContainerStorage::createByZoneContainer(const T2ZoneContainer* lane) {
    // Stores the used zones in slot order, followed by a copy of the default zone with id 0 as the
    // last entry.
    zones.clear();
    if (!lane) return;
    zones.reserve(kT2NumZoneSlots + 1);
    for (const auto& z : lane->zones)
        if (z.isUsed()) fullCopy(zones.emplace_back(), z);
    T2ZoneData& d = zones.emplace_back();
    fullCopy(d, lane->zones[kT2DefaultZoneSlot]);
    d.id = 0;
}

void T2ZoneContainerStorage::copyToZoneContainer(T2ZoneContainer* lane) const {
    if (!lane) return;
    // All ids are cleared and nextId reset before restoring, so the restored zones get fresh ids
    // counting up from 2.
    lane->nextId = 1;
    for (auto& z : lane->zones) z.id = 0;
    for (const T2ZoneData& stored : zones) {
        T2ZoneData* slot = nullptr;
        // Each stored zone goes to the default zone (id 0), to the used zone covering its start,
        // or to a free slot placed at its start. When the lane is full, the zone is skipped.
        if (stored.id == 0) {
            slot = lane->getDefaultZone();
        } else {
            slot = usedZoneAtStep(lane, static_cast<int32_t>(stored.start));
            if (!slot) {
                const int free = lane->getUnusedZoneIdx();
                if (free < 0) continue;
                slot = &lane->zones[free];
                slot->start = slot->end = stored.start;
                slot->id = ++lane->nextId;
            }
        }
        slot->copyFrom(&stored);
        // The flag is taken from the stored zone as well.
        slot->flag = stored.flag;
        if (stored.id == 0) continue;
        bool overlaps = false;
        for (const auto& other : lane->zones)
            if (&other != slot && other.isUsed() && other.end >= slot->start && other.start <= stored.end)
                overlaps = true;
        // The range is widened to the stored end only when no other used zone overlaps it. Stored
        // 4..9 in a new slot, next to a used zone 8..12, stays at 4..4.
        if (!overlaps && stored.end >= slot->start) slot->end = stored.end;
    }
}

void T2ZoneContainerStorageParam::createByZoneContainer(const T2ZoneContainer* lane, int32_t p) {
    // param is kept even when out of range, so the undo's after-copy uses the same lane parameter.
    param = p;
    entries.clear();
    if (!lane || p < 0 || p >= kT2NumParamLanes) return;
    entries.reserve(kT2NumZoneSlots);
    for (const auto& z : lane->zones)
        if (z.isUsed()) {
            auto& e = entries.emplace_back();
            // Entries are keyed by the zone's start step, not by slot or id.
            e.first = static_cast<int32_t>(z.start);
            e.second.copySettingsFrom(z.params[p]);
        }
}

void T2ZoneContainerStorageParam::copyToZoneContainer(T2ZoneContainer* lane) const {
    if (!lane || param < 0 || param >= kT2NumParamLanes) return;
    for (const auto& e : entries)
        if (T2ZoneData* z = usedZoneAtStep(lane, e.first)) z->params[param].copySettingsFrom(e.second);
}

// ---- pattern content ----

QxCommandT2PatternContent::QxCommandT2PatternContent(T2Engine* e, int32_t p, T2GuiHelper* g,
                                                     bool withDefaults)
    : engine(e), pattern(p), gui(g), withDefaultZones(withDefaults), selection(currentSelection(g)) {
    // Taken here, so the command must be built before the edit it undoes.
    writeSnapshot(before);
}

void QxCommandT2PatternContent::writeSnapshot(QxDynamicWriteChunk& chunk) const {
    // Without a system info the snapshot records 44100.
    const float rate = engine && engine->sysInfo ? engine->sysInfo->sampleRate : 44100.0f;
    writeSnapshotHeader(chunk, withDefaultZones, rate);
    if (engine && pattern >= 0 && pattern < kT2NumPatterns)
        for (const auto& lane : engine->patterns[pattern]) lane.write(chunk);
    finishSnapshot(chunk);
}

void QxCommandT2PatternContent::readSnapshot(QxDynamicWriteChunk& chunk, QxUniClient* client) {
    if (!engine || pattern < 0 || pattern >= kT2NumPatterns || !readSnapshotHeader(chunk)) return;
    EditScope scope(client, gui);
    // each lane's reader leaves the lane as it was when its record is refused
    for (auto& lane : engine->patterns[pattern])
        if (!lane.read(chunk, false)) break;
}

void QxCommandT2PatternContent::undo(QxUniClient* client) {
    // The current state is saved first, so redo restores what this undo replaced.
    writeSnapshot(after);
    readSnapshot(before, client);
    restoreSelection(gui, selection);
}

void QxCommandT2PatternContent::redo(QxUniClient* client) {
    readSnapshot(after, client);
    restoreSelection(gui, selection);
}

int QxCommandT2PatternContent::getByteSize() {
    // Both snapshot buffers plus a fixed allowance for the command itself.
    return static_cast<int>(before.getCapacity() + after.getCapacity()) + 456;
}

bool QxCommandT2PatternContent::canBeIgnored() {
    QxDynamicWriteChunk now;
    writeSnapshot(now);
    // The edit changed nothing when a fresh snapshot matches "before" word for word.
    return now.wordCount() == before.wordCount() && now.data() && before.data() &&
           std::equal(now.data(), now.data() + now.wordCount(), before.data());
}

// ---- pattern paste ----

QxCommandT2PatternPaste::QxCommandT2PatternPaste(T2Engine* e, int32_t p, T2GuiHelper* g)
    : QxCommandT2PatternContent(e, p, g, true), timingBefore(read()) {}

QxCommandT2PatternPaste::Timing QxCommandT2PatternPaste::read() const {
    // An invalid pattern yields a default Timing.
    if (!engine || pattern < 0 || pattern >= kT2NumPatterns) return {};
    return {engine->loopStart[pattern], engine->loopEnd[pattern], engine->stepRate[pattern]};
}

void QxCommandT2PatternPaste::write(const Timing& timing, QxUniClient* client) {
    if (!engine || pattern < 0 || pattern >= kT2NumPatterns) return;
    EditScope scope(client, gui);
    engine->setLoop(pattern, timing.loopStart, timing.loopEnd);
    engine->stepRate[pattern] = timing.stepRate;
    // The step rate is pushed to the engine only for the pattern that is playing.
    if (pattern == engine->playingPattern()) engine->applyStepRate(pattern);
}

void QxCommandT2PatternPaste::undo(QxUniClient* client) {
    // Timing is read before the content is restored, mirroring the content command's order.
    timingAfter = read();
    write(timingBefore, client);
    QxCommandT2PatternContent::undo(client);
}

void QxCommandT2PatternPaste::redo(QxUniClient* client) {
    write(timingAfter, client);
    QxCommandT2PatternContent::redo(client);
}

bool QxCommandT2PatternPaste::canBeIgnored() {
    // Ignorable only when neither the timing nor the content changed.
    return read() == timingBefore && QxCommandT2PatternContent::canBeIgnored();
}

// ---- zone create ----

QxCommandParameterZoneCreate::QxCommandParameterZoneCreate(T2ZoneData* z, int32_t laneIndex,
                                                           T2ZoneContainer* k, T2GuiHelper* g)
    : zone(z), lane(k), gui(g), slot(k ? k->indexOf(z) : -1), selectionBefore(currentSelection(g)) {
    selectionAfter.pattern = selectionBefore.pattern;
    selectionAfter.lane = laneIndex;
    selectionAfter.zone = z;
    // The parameter selected in the target lane, or 0 when there is no editor or the lane index is
    // out of range.
    selectionAfter.parameter =
        g && laneIndex >= 0 && laneIndex < T2GuiHelper::kNumLanes ? g->selectedParam[laneIndex] : 0;
}

void QxCommandParameterZoneCreate::undo(QxUniClient* client) {
    if (zone) {
        EditScope scope(client, gui);
        // The zone is copied once, on the first undo; later redos rebuild from that copy.
        if (!hasCopy) {
            fullCopy(copy, *zone);
            hasCopy = true;
        }
        // Setting the id to 0 takes the zone out; a lookup by its old id no longer finds it.
        zone->id = 0;
    }
    restoreSelection(gui, selectionBefore);
}

void QxCommandParameterZoneCreate::redo(QxUniClient* client) {
    if (!hasCopy || !lane) return;
    T2ZoneData* target = usedZoneAtStep(lane, static_cast<int32_t>(copy.start));
    {
        EditScope scope(client, gui);
        if (!target) {
            const int free = lane->getUnusedZoneIdx();
            // a full lane has no slot to give: the redo is refused rather than written anywhere
            if (free < 0) return;
            target = &lane->zones[free];
            target->start = target->end = copy.start;
            target->id = ++lane->nextId;
        }
        // The fresh id given to a new slot is replaced here by the copy's own id and range.
        fullCopy(*target, copy);
    }
    zone = target;
    // The zone may land in another slot than before, so the pointer and slot index follow it.
    slot = lane->indexOf(target);
    selectionAfter.zone = target;
    restoreSelection(gui, selectionAfter);
}

// ---- zone delete ----

QxCommandParameterZoneDelete::QxCommandParameterZoneDelete(T2ZoneData* z, int32_t laneIndex,
                                                           T2ZoneContainer* k, T2GuiHelper* g)
    : lane(k), gui(g), selection(currentSelection(g)) {
    selection.lane = laneIndex;
    selection.zone = z;
    if (g && laneIndex >= 0 && laneIndex < T2GuiHelper::kNumLanes)
        selection.parameter = g->selectedParam[laneIndex];
    // The whole lane, default zone included, is saved before the delete.
    writeSnapshotHeader(before, true, sampleRateOf(g));
    if (lane) lane->write(before);
    finishSnapshot(before);
}

void QxCommandParameterZoneDelete::undo(QxUniClient* client) {
    // The lane as it stands after the delete is saved on every undo, for the next redo.
    writeSnapshotHeader(after, true, sampleRateOf(gui));
    if (lane) lane->write(after);
    finishSnapshot(after);
    if (lane && readSnapshotHeader(before)) {
        EditScope scope(client, gui);
        lane->read(before, false);
    }
    restoreSelection(gui, selection);
}

void QxCommandParameterZoneDelete::redo(QxUniClient* client) {
    if (lane && readSnapshotHeader(after)) {
        EditScope scope(client, gui);
        lane->read(after, false);
    }
    restoreSelection(gui, selection);
}

int QxCommandParameterZoneDelete::getByteSize() {
    return static_cast<int>(before.getCapacity() + after.getCapacity()) + 440;
}

// ---- zone position ----

QxCommandParameterZonePosition::QxCommandParameterZonePosition(T2ZoneData* z, int32_t, T2ZoneContainer*,
                                                               T2GuiHelper* g)
    : zone(z), gui(g), selectionBefore(currentSelection(g)) {
    if (zone) fullCopy(copyBefore, *zone);
    selectionAfter = selectionBefore;
}

bool QxCommandParameterZonePosition::canBeIgnored() {
    if (!zone) return true;
    // Only start and end are compared. When they match, the lane is set to -1 so the undo leaves
    // the selection alone.
    if (zone->start == copyBefore.start && zone->end == copyBefore.end) {
        selectionBefore.lane = -1; // nothing moved: leave the selection alone on the undo
        return true;
    }
    // The selection after the move is taken when the command is checked.
    selectionAfter = currentSelection(gui);
    return false;
}

void QxCommandParameterZonePosition::undo(QxUniClient* client) {
    if (zone) {
        EditScope scope(client, gui);
        // The moved state is saved before the old one is put back, so redo can restore it.
        fullCopy(copyAfter, *zone);
        fullCopy(*zone, copyBefore);
    }
    if (selectionBefore.lane >= 0) restoreSelection(gui, selectionBefore);
}

void QxCommandParameterZonePosition::redo(QxUniClient* client) {
    if (zone) {
        EditScope scope(client, gui);
        fullCopy(*zone, copyAfter);
    }
    restoreSelection(gui, selectionAfter);
}

// ---- zone backup ----

QxCommandZoneContainerBackup::QxCommandZoneContainerBackup(T2ZoneContainer* k, T2GuiHelper* g)
    : lane(k), gui(g), selection(currentSelection(g)) {
    before.createByZoneContainer(lane);
}

void QxCommandZoneContainerBackup::undo(QxUniClient* client) {
    // The lane's current zones are saved on every undo, for the next redo.
    after.createByZoneContainer(lane);
    {
        EditScope scope(client, gui);
        before.copyToZoneContainer(lane);
    }
    restoreSelection(gui, selection);
}

void QxCommandZoneContainerBackup::redo(QxUniClient* client) {
    {
        EditScope scope(client, gui);
        after.copyToZoneContainer(lane);
    }
    restoreSelection(gui, selection);
}

// ---- zone parameter backup ----

QxCommandZoneContainerParameterBackup::QxCommandZoneContainerParameterBackup(T2ZoneContainer* k,
                                                                             T2GuiHelper* g, int32_t param)
    : lane(k), gui(g), selection(currentSelection(g)) {
    before.createByZoneContainer(lane, param);
}

void QxCommandZoneContainerParameterBackup::undo(QxUniClient* client) {
    // Uses the parameter recorded at construction, so both copies cover the same parameter.
    after.createByZoneContainer(lane, before.param);
    {
        EditScope scope(client, gui);
        before.copyToZoneContainer(lane);
    }
    restoreSelection(gui, selection);
}

void QxCommandZoneContainerParameterBackup::redo(QxUniClient* client) {
    {
        EditScope scope(client, gui);
        after.copyToZoneContainer(lane);
    }
    restoreSelection(gui, selection);
}

// ---- modulation setting ----

QxCommandSubParameterZone::QxCommandSubParameterZone(int32_t p, uint64_t id, T2ZoneContainer* k,
                                                     T2GuiHelper* g, bool allZones, int32_t settingKind)
    : param(p), zoneId(id), kind(settingKind), all(allZones), lane(k), gui(g),
      selection(currentSelection(g)) {
    if (!lane || param < 0 || param >= kT2NumParamLanes) return;
    // A single-zone edit keeps one old value. An edit of all zones keeps one per used zone, in
    // slot order; undo walks the zones in the same order.
    if (!all) {
        if (T2ZoneData* z = zoneById(lane, zoneId)) oldValues[0] = getSetting(z->params[param], kind);
        return;
    }
    int i = 0;
    for (auto& z : lane->zones)
        if (z.isUsed()) oldValues[i++] = getSetting(z.params[param], kind);
    // a linked edit made on the default zone changes it too, though it is not a used zone
    if (T2ZoneData* z = zoneById(lane, zoneId); z && !z->isUsed()) {
        targetOldValue = getSetting(z->params[param], kind);
        targetOutsideUsed = true;
    }
}

void QxCommandSubParameterZone::refreshModulationView() {
    // Only a mode change (kind 0) needs the view rebuilt.
    if (kind != 0 || !gui || !gui->modulationView || !s_setupModSettings) return;
    // the view exists only while the window is open
    if (!gui->editor || !gui->editor->hasFrame()) return;
    s_setupModSettings(gui->modulationView);
}

void QxCommandSubParameterZone::write(T2ZoneData& z, float value) {
    setSetting(z.params[param], kind, value, sampleRateOf(gui));
}

void QxCommandSubParameterZone::undo(QxUniClient*) {
    T2ZoneData* z = zoneById(lane, zoneId);
    if (z && param >= 0 && param < kT2NumParamLanes) {
        selectParameter(gui, param);
        // The value the edit left behind is taken at undo time for the redo.
        newValue = getSetting(z->params[param], kind);
        if (!all) {
            write(*z, oldValues[0]);
        } else {
            int i = 0;
            for (auto& used : lane->zones)
                if (used.isUsed()) write(used, oldValues[i++]);
            // The default zone, which the edit of all zones reached, gets its own old value back.
            if (targetOutsideUsed) write(*z, targetOldValue);
        }
        refreshModulationView();
    }
    restoreSelection(gui, selection);
}

void QxCommandSubParameterZone::redo(QxUniClient*) {
    T2ZoneData* z = zoneById(lane, zoneId);
    if (z && param >= 0 && param < kT2NumParamLanes) {
        selectParameter(gui, param);
        // An edit of all zones is replayed through the lane's own mode and setting setters rather
        // than written zone by zone.
        if (!all)
            write(*z, newValue);
        else if (kind == 0)
            lane->setMode(&z->params[param], param, static_cast<int>(newValue), true);
        else
            lane->setSubParameter(&z->params[param], param, kind, gui, newValue, true);
        refreshModulationView();
    }
    restoreSelection(gui, selection);
}

// ---- linked value ----

QxCommandParameterZoneLink::QxCommandParameterZoneLink(int32_t p, T2ZoneData* zone, T2ZoneContainer* k,
                                                       T2GuiHelper* g)
    : param(p), step(-1), lane(k), gui(g), selection(currentSelection(g)) {
    if (!lane || !zone || param < 0 || param >= kT2NumParamLanes) return;
    // An edit of the default zone is keyed by step -1, so zoneAtStep finds the default zone again.
    step = isDefaultZone(lane, zone) ? -1 : static_cast<int32_t>(zone->start);
    oldTarget = zone->params[param].value;
    // every used zone is recorded, also for an edit of the default zone: the linked edit reaches
    // them either way
    int i = 0;
    for (auto& z : lane->zones)
        if (z.isUsed()) oldValues[i++] = z.params[param].value;
}

void QxCommandParameterZoneLink::undo(QxUniClient*) {
    if (lane && param >= 0 && param < kT2NumParamLanes) {
        T2ZoneData* target = zoneAtStep(lane, step);
        selectParameter(gui, param);
        newValue = target->params[param].value;
        // The target is restored first; when it is a used zone, the loop below writes the same
        // recorded value again.
        target->params[param].value = oldTarget;
        int i = 0;
        for (auto& z : lane->zones)
            if (z.isUsed()) z.params[param].value = oldValues[i++];
    }
    restoreSelection(gui, selection);
}

void QxCommandParameterZoneLink::redo(QxUniClient*) {
    if (lane && param >= 0 && param < kT2NumParamLanes) {
        T2ZoneData* target = zoneAtStep(lane, step);
        selectParameter(gui, param);
        const int8_t mode = target->params[param].mode;
        const bool loopOnly = linkedToLoop(lane);
        for (auto& z : lane->zones) {
            // Only used zones in the target's mode take the value, and only those inside the loop
            // when the lane is linked to the loop bar; the target takes it in any case.
            if (!z.isUsed() || z.params[param].mode != mode) continue;
            if (loopOnly && !lane->isInsideLoop(z)) continue;
            z.params[param].value = newValue;
        }
        target->params[param].value = newValue;
    }
    restoreSelection(gui, selection);
}

// ---- unlinked value ----

QxCommandParameterZoneNoLink::QxCommandParameterZoneNoLink(int32_t p, T2ZoneData* zone, T2ZoneContainer* k,
                                                           T2GuiHelper* g)
    : param(p), step(-1), lane(k), gui(g), selection(currentSelection(g)) {
    if (!lane || !zone || param < 0 || param >= kT2NumParamLanes) return;
    step = isDefaultZone(lane, zone) ? -1 : static_cast<int32_t>(zone->start);
    oldValue = zone->params[param].value;
    newValue = oldValue;
}

bool QxCommandParameterZoneNoLink::canBeIgnored() {
    if (!lane || param < 0 || param >= kT2NumParamLanes) return true;
    // Takes the value after the edit; the command is ignorable when it equals the old one.
    newValue = zoneAtStep(lane, step)->params[param].value;
    return newValue == oldValue;
}

void QxCommandParameterZoneNoLink::undo(QxUniClient*) {
    if (lane && param >= 0 && param < kT2NumParamLanes) {
        T2ZoneData* z = zoneAtStep(lane, step);
        selectParameter(gui, param);
        // The current value is saved for redo before the old one is put back.
        newValue = z->params[param].value;
        z->params[param].value = oldValue;
    }
    restoreSelection(gui, selection);
}

void QxCommandParameterZoneNoLink::redo(QxUniClient*) {
    if (lane && param >= 0 && param < kT2NumParamLanes) {
        T2ZoneData* z = zoneAtStep(lane, step);
        selectParameter(gui, param);
        z->params[param].value = newValue;
    }
    restoreSelection(gui, selection);
}

// ---- attribute ----

QxCommandParameterAttribute::QxCommandParameterAttribute(int32_t a, uint64_t id, T2ZoneContainer* k,
                                                         T2GuiHelper* g, bool allZones)
    : attribute(a), zoneId(id), all(allZones), lane(k), gui(g), selection(currentSelection(g)) {
    if (!lane || attribute < 0 || attribute >= kT2NumAttributes) return;
    // An id with no zone leaves oldTarget at its initial value.
    if (T2ZoneData* z = zoneById(lane, zoneId)) oldTarget = z->attributes[attribute];
    newValue = oldTarget;
    if (!all) return;
    int i = 0;
    for (auto& z : lane->zones)
        if (z.isUsed()) oldValues[i++] = z.attributes[attribute];
}

void QxCommandParameterAttribute::undo(QxUniClient*) {
    T2ZoneData* z = zoneById(lane, zoneId);
    if (z && attribute >= 0 && attribute < kT2NumAttributes) {
        selectParameter(gui, attribute);
        newValue = z->attributes[attribute];
        // The target zone is restored first, then each used zone when the edit reached all of
        // them.
        z->attributes[attribute] = oldTarget;
        if (all) {
            int i = 0;
            for (auto& used : lane->zones)
                if (used.isUsed()) used.attributes[attribute] = oldValues[i++];
        }
    }
    restoreSelection(gui, selection);
}

void QxCommandParameterAttribute::redo(QxUniClient*) {
    T2ZoneData* z = zoneById(lane, zoneId);
    if (z && attribute >= 0 && attribute < kT2NumAttributes) {
        selectParameter(gui, attribute);
        // the container's own setter reaches the zones the edit reached (the loop rule included)
        lane->setAttribute(z, attribute, newValue, all);
    }
    restoreSelection(gui, selection);
}
