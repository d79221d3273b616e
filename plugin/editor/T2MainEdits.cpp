/*
 * Carries out the main view's edits on the engine and plug-in object that the gui helper reaches.
 * Each public function first checks that the helper is wired, then adds an undo command to the
 * plug-in object's undo manager, and only then changes engine or plug-in state. Where the audio
 * thread reads the same data, the change is made inside the plug-in's edit guard. Zone edits
 * always act on the playing pattern, while copy and paste take their loop bounds from the shown
 * pattern. The shared helpers zoneAt, fits and newZone hold the placing rule: new zones start only
 * at uncovered steps and grow only as far as fits allows.
 */
#include "T2MainEdits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QxLIB.h"
#include "QxUniClient.h"
#include "T2CopyContainer.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2PatternCommands.h"
#include "T2ValueCommands.h"

namespace t2edit {

namespace {

// The enable values are atomics read by the audio thread; the undo commands keep plain float
// addresses, and a float store is one 32-bit store either way.
static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free);
float* enableAddress(T2Engine* e, int lane) {
    return reinterpret_cast<float*>(&e->fxEnable[lane]);
}

// Every public edit starts with this check, so an unwired helper turns each function into a no-op
// or a false return.
bool wired(const T2GuiHelper* gui) {
    return gui && gui->plugin && gui->engine;
}

void push(T2GuiHelper* gui, QxCommandBase* command) {
    gui->plugin->undoManager.addCommand(command);
}

// Always the playing pattern's container for the lane, whatever pattern the view shows; the caller
// must range-check lane first.
T2ZoneContainer* currentLaneContainer(T2GuiHelper* gui, int lane) {
    return &gui->engine->patterns[gui->engine->playingPattern()][lane];
}

bool validLane(int lane) {
    return lane >= 0 && lane < kT2NumLanes;
}

// The first used zone of a lane covering step; the clipboard's entries are searched the same way.
const T2ZoneData* coveringEntry(const std::vector<T2ZoneData>& zones, int64_t step) {
    for (const auto& z : zones)
        if (z.isUsed() && static_cast<int64_t>(z.start) <= step && step <= static_cast<int64_t>(z.end))
            return &z;
    return nullptr;
}

// Removes the zones of a lane that start inside [start, end).
void clearRange(T2ZoneContainer& lane, int32_t start, int32_t end) {
    // Only the id is zeroed; start and end stay in the slot. Example: for the range [8, 16), a
    // zone 6..10 survives because it starts before 8, while a zone 15..20 is removed even though
    // it reaches past 16.
    for (auto& z : lane.zones)
        if (z.isUsed() && static_cast<int64_t>(z.start) >= start && static_cast<int64_t>(z.start) < end)
            z.id = 0;
}

// Acts on the current lane, not on a lane argument. It records the zone as that lane's last zone,
// which the lane menu reuses as its data source, and points selectedParamData at the parameter
// selected for the lane. A null zone clears both pointers and also stores null as the last zone.
void selectInLane(T2GuiHelper* gui, T2ZoneData* zone) {
    const int lane = gui->currentLane;
    gui->selectedZone = zone;
    gui->lastZone[lane] = zone;
    gui->selectedParamData = zone ? &zone->params[gui->selectedParam[lane]] : nullptr;
}

} // namespace

// Built on the first call around s_CopyContiner; lanes is indexed by lane number, and start stays
// -1 until copyZones runs.
ZoneClipboard& clipboard() {
    static ZoneClipboard board{s_CopyContiner};
    return board;
}

// Scans in slot order, so if zones overlap the lowest slot wins. End is inclusive, so a one-step
// zone 5..5 covers step 5. A null lane gives null.
T2ZoneData* zoneAt(T2ZoneContainer* lane, int step) {
    if (!lane) return nullptr;
    for (auto& z : lane->zones)
        if (z.isUsed() && static_cast<int64_t>(z.start) <= step && step <= static_cast<int64_t>(z.end))
            return &z;
    return nullptr;
}

// Inclusive overlap test: a zone s..e meets [a, b] when e >= a and s <= b. Example: against an
// existing zone 4..6, the range 6..8 fails and 7..8 fits. Passing the zone being grown as `zone`
// keeps it from blocking itself.
bool fits(const T2ZoneContainer* lane, const T2ZoneData* zone, int64_t a, int64_t b) {
    for (const auto& z : lane->zones)
        if (&z != zone && z.isUsed() && static_cast<int64_t>(z.end) >= a &&
            static_cast<int64_t>(z.start) <= b)
            return false;
    return true;
}

// Returns null without touching the lane when no slot is free. The id is a pre-increment of
// nextId, so after laneMenu resets nextId to 1 the first new zone gets id 2.
T2ZoneData* newZone(T2ZoneContainer* lane, int step, const T2ZoneData* source) {
    const int slot = lane->getUnusedZoneIdx();
    if (slot < 0) return nullptr;
    T2ZoneData& z = lane->zones[slot];
    z.start = z.end = static_cast<uint64_t>(step);
    z.id = ++lane->nextId;
    z.copyFrom(source);
    return &z;
}

// Lane and selection are stored under the edit guard; listeners are informed only after the
// guard's scope has ended.
void selectZone(T2GuiHelper* gui, int lane, T2ZoneData* zone) {
    if (!gui || !validLane(lane)) return;
    {
        // the random lanes read the selected lane on the audio thread
        QxUniClient::EditGuard guard(gui->plugin);
        gui->currentLane = lane;
        selectInLane(gui, zone);
    }
    gui->informListener(kQxInformSelection, nullptr);
}

// Picks the first used zone in slot order, which need not be the earliest by step; an empty lane
// selects null.
void selectLane(T2GuiHelper* gui, int lane) {
    if (!wired(gui) || !validLane(lane)) return;
    T2ZoneContainer* k = currentLaneContainer(gui, lane);
    T2ZoneData* first = nullptr;
    for (auto& z : k->zones)
        if (z.isUsed()) {
            first = &z;
            break;
        }
    selectZone(gui, lane, first);
}

// Does nothing while hostSync is nonzero. The begin/end pair frames the change of host parameter 0
// as one automation gesture.
void setTransport(T2GuiHelper* gui, float value) {
    if (!wired(gui) || gui->plugin->hostSync != 0.0f) return;
    gui->plugin->beginEdit(0);
    gui->plugin->setParameterAutomated(0, value);
    gui->plugin->endEdit(0);
}

void setHostSync(T2GuiHelper* gui, float value) {
    if (!wired(gui)) return;
    push(gui, new QxCommandRemoteFloat(&gui->plugin->hostSync));
    gui->plugin->hostSync = value;
}

// Returns false before pushing anything when n is outside the table or equals the pattern's stored
// rate, so choosing the same entry again adds no undo step.
bool setStepRate(T2GuiHelper* gui, int n) {
    if (!wired(gui) || n < 0 || n >= kT2NumStepRates) return false;
    T2Engine* e = gui->engine;
    const int p = e->playingPattern();
    if (static_cast<float>(n) == e->stepRate[p]) return false;
    push(gui, new QxCommandTempoChange(gui));
    // Traced for each n in 1..10, the expression returns n again: n = 5 gives trunc(4.545 + 0.955
    // = 5.50) = 5, and n = 10 gives trunc(10.05) = 10.
    const float index = n == 0 ? 0.0f : std::trunc(static_cast<float>(n) * 0.90909094f + 0.9545455f);
    QxUniClient::EditGuard guard(*gui->plugin);
    e->setStepRate(p, static_cast<int>(index));
    return true;
}

void powerClick(T2GuiHelper* gui, int lane, float value, bool secondary) {
    if (!wired(gui) || !validLane(lane)) return;
    QxUniClient* c = gui->plugin;
    T2Engine* e = gui->engine;
    // A plain click, or a secondary click on a lane that is off, only sets this lane's enable to
    // value. The value is stored in the engine and also sent through the automation path of the
    // host parameter that firstParameterIndex gives for the lane.
    if (!secondary || e->fxEnable[lane].load() == 0.0f) {
        push(gui, new QxCommandRemoteFloat(enableAddress(e, lane)));
        const int p = c->firstParameterIndex[lane];
        c->beginEdit(p);
        e->fxEnable[lane] = value;
        c->setParameterAutomated(p, value);
        c->endEdit(p);
        return;
    }
    // Solo: one command snapshots the enables of all lanes, so the whole solo undoes in one step.
    auto* command = new QxCommandRemoteFloatCollection;
    for (int i = 0; i < kT2NumLanes; ++i) command->addValue(enableAddress(e, i));
    command->finishAddValue();
    push(gui, command);
    // If every other lane is already off, the click turns all lanes on; otherwise only this lane
    // stays on. Example: with lanes 2 and 5 on, a secondary click on lane 2 turns lane 5 off, and
    // a second one turns all lanes on. This branch makes no host automation calls.
    bool othersOff = true;
    for (int i = 0; i < kT2NumLanes; ++i)
        if (i != lane && e->fxEnable[i].load() != 0.0f) othersOff = false;
    for (int i = 0; i < kT2NumLanes; ++i) e->fxEnable[i] = othersOff || i == lane ? 1.0f : 0.0f;
}

// target is an insertion point before row target, and the source row leaves its place, so drops
// below it shift up by one. Example: src 2 with target 5 gives 4; targets 2 and 3 both give 2,
// which moveLane treats as no move.
int dropRow(int src, int target) {
    const int dest = target > src ? target - 1 : target;
    return std::clamp(dest, 0, kT2NumLanes - 1);
}

bool moveLane(T2GuiHelper* gui, int src, int target) {
    if (!wired(gui) || src < 0 || src >= kT2NumLanes) return false;
    const int dest = dropRow(src, target);
    if (dest == src) return false;
    T2Engine* e = gui->engine;
    push(gui, new QxCommandFXOrder(e));
    QxUniClient::EditGuard guard(*gui->plugin);
    // The rows between source and destination shift one place toward the source before the moved
    // lane is written, so the other lanes keep their relative order. Example: order A B C D with
    // src 0 and dest 2 gives B C A D.
    const int32_t moved = e->fxOrder[src];
    if (src < dest)
        for (int k = src; k < dest; ++k) e->fxOrder[k] = e->fxOrder[k + 1];
    else
        for (int k = src; k > dest; --k) e->fxOrder[k] = e->fxOrder[k - 1];
    e->fxOrder[dest] = moved;
    return true;
}

// Pushes an undo command even when the order is already the identity.
void resetOrder(T2GuiHelper* gui) {
    if (!wired(gui)) return;
    push(gui, new QxCommandFXOrder(gui->engine));
    QxUniClient::EditGuard guard(*gui->plugin);
    for (int i = 0; i < kT2NumLanes; ++i) gui->engine->fxOrder[i] = i;
}

namespace {
T2RemoteConnection powerTarget(int lane) {
    return T2RemoteConnection{-1, lane, -1, 0, -1};
}
} // namespace

std::string learnPowerText(T2GuiHelper* gui, int lane) {
    if (!wired(gui) || !validLane(lane)) return "Midi Learn  On/Off";
    return "Midi Learn " + gui->engine->getFXName(lane) + " On/Off";
}

std::string clearPowerText(T2GuiHelper* gui, int lane) {
    if (!wired(gui)) return "Clear Midi";
    // Searches every controller's remotes for a connection with pattern -1, this lane, parameter 0
    // and kind -1. The first controller number found goes into the text.
    for (int c = 0; c < kT2NumControllers; ++c)
        for (const auto& r : gui->plugin->midiRemotes[c])
            if (r.pattern == -1 && r.lane == lane && r.parameter == 0 && r.kind == -1) {
                char text[32];
                std::snprintf(text, sizeof text, "Clear Midi (CC:%d)", c);
                return text;
            }
    return "Clear Midi";
}

void learnPowerChoice(T2GuiHelper* gui, int lane, int entry) {
    if (!wired(gui) || !validLane(lane)) return;
    // Entry 0 arms learning for the power switch. Entry 1 first sets learnConnection to the same
    // target under the guard, then clears that remote. Any other entry does nothing.
    if (entry == 0)
        gui->plugin->armMidiLearn(powerTarget(lane));
    else if (entry == 1) {
        {
            QxUniClient::EditGuard guard(*gui->plugin);
            gui->plugin->learnConnection = powerTarget(lane);
        }
        gui->plugin->clearMidiRemote(powerTarget(lane));
    }
}

// ---- zone operations ----

void laneMenu(T2GuiHelper* gui, int row, int entry) {
    // row is a screen row, and fxOrder maps it to the lane shown there. Entries outside
    // kClear..kFill8 return before any undo command is pushed.
    if (!wired(gui) || row < 0 || row >= kT2NumLanes || entry < kClear || entry > kFill8) return;
    T2Engine* e = gui->engine;
    const int lane = e->fxOrder[row];
    if (!validLane(lane)) return;
    T2ZoneContainer* x = currentLaneContainer(gui, lane);
    push(gui, new QxCommandZoneContainerBackup(x, gui));

    // With the loop link on, only zones starting inside the clamped loop [loopStart, loopEnd) are
    // removed, and new zones go there. Without it the whole lane is wiped, nextId restarts and the
    // range is [0, kT2MaxSteps). kClear ends after this clearing step.
    const bool linked = e->loopLink.linkLoopbar && *e->loopLink.linkLoopbar != 0;
    int32_t from = 0;
    int32_t to = kT2MaxSteps;
    if (linked) {
        from = std::clamp(*e->loopLink.loopStart, 0, kT2MaxSteps);
        to = std::clamp(*e->loopLink.loopEnd, 0, kT2MaxSteps);
    }
    if (!linked) {
        x->nextId = 1;
        for (auto& z : x->zones) z.id = 0;
    } else
        clearRange(*x, from, to);

    // a copy, as the default zone's slot may be taken by a new zone before the last one is made
    T2ZoneData source;
    T2ZoneData* last = gui->lastZone[lane];
    // New zones take their data from the lane's last selected zone if it is still used, else from
    // the default zone.
    source.copyFrom(last && last->isUsed() ? last : x->getDefaultZone());

    if (entry == kRandom) {
        int64_t s = from;
        // Each pass puts a zone at the next free step s, stretches it by trunc(7*r) steps if it
        // fits, then skips trunc(5*r2) steps. Example: s 0, r 0.5 and r2 0.4 give a zone 0..3, and
        // the next try is at 3 + 2 + 1 = 6. If the stretch does not fit, the zone stays one step
        // long but s still advances past end.
        while (s < to) {
            if (zoneAt(x, static_cast<int>(s))) {
                ++s;
                continue;
            }
            T2ZoneData* z = newZone(x, static_cast<int>(s), &source);
            if (!z) break;
            const float r = QxLIB::getRandValue(0);
            int64_t end = s + static_cast<int64_t>(7.0f * r);
            if (end >= to) end = to - 1;
            if (fits(x, z, s, end)) z->end = static_cast<uint64_t>(end);
            const float r2 = QxLIB::getRandValue(0);
            s = end + static_cast<int64_t>(5.0f * r2) + 1;
        }
    } else if (entry >= kFill1) {
        static const int kStride[] = {1, 2, 4, 8};
        const int k = kStride[entry - kFill1];
        // Places one zone every k steps, each k steps long where it fits. Example: kFill4 over
        // 0..16 makes 0..3, 4..7, 8..11 and 12..15. Covered steps are skipped.
        for (int s = from; s < to; s += k) {
            if (zoneAt(x, s)) continue;
            T2ZoneData* z = newZone(x, s, &source);
            if (!z) break;
            // a fill near the end of a loop that ends at step 32 would reach past the last step
            const int end = std::min(s + k - 1, kT2MaxSteps - 1);
            if (k > 1 && fits(x, z, s, end)) z->end = static_cast<uint64_t>(end);
        }
    }
    // Moves the selection onto the lane's first remaining zone, so it leaves zones that were
    // cleared above.
    selectLane(gui, lane);
}

void randomizeAll(T2GuiHelper* gui) {
    if (!wired(gui)) return;
    T2Engine* e = gui->engine;
    push(gui, new QxCommandT2PatternContent(e, e->playingPattern(), gui, false));
    // deletes the loop's zones, runs the extra passes and counts the run in the plug-in object
    e->randomize();
    gui->informListener(kQxInformZonesChanged, nullptr);
}

void clearAll(T2GuiHelper* gui) {
    if (!wired(gui)) return;
    T2Engine* e = gui->engine;
    const int p = e->playingPattern();
    push(gui, new QxCommandT2PatternContent(e, p, gui, false));
    // Only zones starting inside the loop [loopStart, loopEnd) are removed; a zone that starts
    // before loopStart stays even if it reaches into the loop.
    for (auto& lane : e->patterns[p]) clearRange(lane, e->loopStart[p], e->loopEnd[p]);
    gui->informListener(kQxInformZonesChanged, nullptr);
}

// Zones come from the playing pattern, but the loop bounds come from shownPattern.
void copyZones(T2GuiHelper* gui, int shownPattern) {
    if (!wired(gui) || shownPattern < 0 || shownPattern >= kT2NumPatterns) return;
    T2Engine* e = gui->engine;
    ZoneClipboard& board = clipboard();
    for (int l = 0; l < kT2NumLanes; ++l) {
        T2ZoneContainer& lane = e->patterns[e->playingPattern()][l];
        board.lanes[l].clear();
        for (const auto& z : lane.zones)
            if (z.isUsed()) board.lanes[l].push_back(z);
        board.lanes[l].push_back(*lane.getDefaultZone());
    }
    board.start = e->loopStart[shownPattern];
    board.end = e->loopEnd[shownPattern];
}

namespace {

// Pastes and returns true, or tells the listeners kind 3 and returns false before any change.
bool pasteLanes(T2GuiHelper* gui, int shownPattern) {
    const ZoneClipboard& board = clipboard();
    if (board.start < 0) {
        gui->informListener(kQxInformZoneContents, nullptr);
        return false;
    }
    T2Engine* e = gui->engine;
    const int p = e->playingPattern();
    push(gui, new QxCommandT2PatternContent(e, p, gui, true));
    const int64_t dstStart = e->loopStart[shownPattern];
    const int64_t dstLoopEnd = e->loopEnd[shownPattern];
    // Uses as many steps as the shorter loop holds. Example: a clipboard loop 8..24 pasted into a
    // destination loop 0..8 gives n 8, so only clipboard steps 8..15 are used.
    const int64_t n = std::min<int64_t>(dstLoopEnd - dstStart, board.end - board.start);
    if (n < 1) return true;
    for (int l = 0; l < kT2NumLanes; ++l) {
        const auto& entries = board.lanes[l];
        if (entries.empty()) continue;
        T2ZoneContainer* x = &e->patterns[p][l];
        // Each clipboard zone covering step board.start + o yields at most one new zone, placed at
        // the first uncovered destination step in its span. Example: board.start 8 with a zone
        // 10..13 and dstStart 0 gives o 2 and a new zone 2..5.
        for (int64_t o = 0; o < n;) {
            const int64_t s = board.start + o;
            const T2ZoneData* z = coveringEntry(entries, s);
            if (!z) {
                ++o;
                continue;
            }
            // A zone that starts before the copied loop is cut at the loop start: with board.start
            // 8, a zone 6..10 gives zs 8 and span 2, which is three steps.
            const int64_t zs = std::max<int64_t>(static_cast<int64_t>(z->start), board.start);
            const int64_t span = static_cast<int64_t>(z->end) - zs;
            for (int64_t k = 0; k <= span; ++k) {
                const int64_t d = dstStart + o + k;
                if (d > kT2MaxSteps - 1 || o + k >= n) break;
                if (zoneAt(x, static_cast<int>(d))) continue;
                T2ZoneData* made = newZone(x, static_cast<int>(d), z);
                if (!made) break;
                // The end is capped by the zone's remaining length, the last step and the
                // destination loop's last step, then shrunk until it fits. A zone that cannot
                // reach past d stays one step long.
                int64_t end = std::min<int64_t>(span - k + d, kT2MaxSteps - 1);
                end = std::min(end, dstLoopEnd - 1);
                while (!fits(x, made, d, end) && end > d) --end;
                if (d < end && fits(x, made, d, end)) made->end = static_cast<uint64_t>(end);
                break;
            }
            // Skips the whole source zone even when the inner loop stopped early, so a blocked
            // zone is dropped rather than retried.
            o += span + 1;
        }
    }
    return true;
}

} // namespace

bool pasteZones(T2GuiHelper* gui, int shownPattern) {
    if (!wired(gui) || shownPattern < 0 || shownPattern >= kT2NumPatterns) return false;
    if (!pasteLanes(gui, shownPattern)) return false;
    const ZoneClipboard& board = clipboard();
    T2ZoneData* selected = gui->selectedZone;
    if (!selected || static_cast<int64_t>(selected->start) < board.start ||
        static_cast<int64_t>(selected->start) >= board.end) {
        gui->informListener(kQxInformZoneContents, nullptr);
        return true;
    }
    T2Engine* e = gui->engine;
    // Applies the paste's offset to the selected start. Example: a selection at 10 with
    // board.start 8 and a destination loop start of 0 gives step 2, and the zone covering step 2
    // in the current lane is selected.
    const int64_t t = static_cast<int64_t>(selected->start) - board.start + e->loopStart[shownPattern];
    if (T2ZoneData* z = zoneAt(currentLaneContainer(gui, gui->currentLane), static_cast<int>(t))) {
        selectInLane(gui, z);
        gui->informListener(kQxInformZoneSelected, nullptr);
    }
    gui->informListener(kQxInformZoneContents, nullptr);
    return true;
}

void pasteZonesFromMenu(T2GuiHelper* gui, int shownPattern) {
    if (!wired(gui)) return;
    pasteZones(gui, shownPattern);
    // Zones-changed is sent whenever the helper is wired, even after a paste that found nothing to
    // copy.
    if (gui->selectedZone == currentLaneContainer(gui, gui->currentLane)->getDefaultZone())
        if (T2ZoneData* first = gui->getFirstZone()) {
            selectInLane(gui, first);
            gui->informListener(kQxInformZoneSelected, nullptr);
        }
    gui->informListener(kQxInformZonesChanged, nullptr);
}

} // namespace t2edit
