#pragma once
// What the main view does with the reports of its children: selection, transport, step rate,
// lane power and solo, the effect order, MIDI learn of the power switches, and the zone
// operations of one lane or of all lanes with the process-wide zone clipboard. Each edit adds its
// undo command to the plug-in object's stack first. Editor thread only; the functions need a gui
// helper wired to a plug-in object and its engine and do nothing without one.
#include <cstdint>
#include <string>
#include <vector>

#include "T2ZoneData.h"

class T2GuiHelper;
class T2ZoneContainer;

namespace t2edit {

// Zone selection: `zone` of `lane` becomes the selected zone (listeners kind 0).
void selectZone(T2GuiHelper* gui, int lane, T2ZoneData* zone);
// Lane selection: the lane's lowest used zone in the current pattern, or none (listeners kind 0).
void selectLane(T2GuiHelper* gui, int lane);

// Host parameter 0 through the host's automation path; nothing while following the host.
void setTransport(T2GuiHelper* gui, float value);
void setHostSync(T2GuiHelper* gui, float value);
// Step-rate menu entry n (0..10) for the current pattern; false when it was already set or n is
// outside the table.
bool setStepRate(T2GuiHelper* gui, int n);
// A click on lane L's power switch; `secondary` for a right or control click (solo).
void powerClick(T2GuiHelper* gui, int lane, float value, bool secondary);

// The row the lane picked on row `src` lands on when dropped at insertion point `target` (0..14).
int dropRow(int src, int target);
// Moves the lane of row src to the drop row; false (no undo command) when it stays.
bool moveLane(T2GuiHelper* gui, int src, int target);
void resetOrder(T2GuiHelper* gui);

// The texts of the power switch's MIDI-learn menu for lane `lane`.
std::string learnPowerText(T2GuiHelper* gui, int lane);
std::string clearPowerText(T2GuiHelper* gui, int lane);
// The MIDI-learn menu's choice: 0 learn, 1 clear.
void learnPowerChoice(T2GuiHelper* gui, int lane, int entry);

// Zone operations of the current pattern.
enum LaneMenuEntry : int { kClear = 0, kRandom, kFill1, kFill2, kFill4, kFill8 };
// Lane menu of row `row` (the row's lane by the engine's order).
void laneMenu(T2GuiHelper* gui, int row, int entry);
void randomizeAll(T2GuiHelper* gui);
void clearAll(T2GuiHelper* gui);
// Copies every lane's zones of the current pattern with the loop of `shownPattern`.
void copyZones(T2GuiHelper* gui, int shownPattern);
// Pastes the clipboard into the current pattern at the loop of `shownPattern`; false (no undo
// command, listeners kind 3) when nothing was copied.
bool pasteZones(T2GuiHelper* gui, int shownPattern);
// The all-lanes menu's paste with its follow-up selection of the first zone.
void pasteZonesFromMenu(T2GuiHelper* gui, int shownPattern);

// The process-wide zone clipboard: per lane number the copied zones in slot order, then the
// lane's default zone (the editor's copy table); the loop they were copied from, start -1 when
// nothing has been copied.
struct ZoneClipboard {
    std::vector<T2ZoneData>* lanes;
    int32_t start = -1;
    int32_t end = -1;
};
ZoneClipboard& clipboard();

// Helpers shared with the zone view.
// The used zone with the lowest slot that covers step, or null.
T2ZoneData* zoneAt(T2ZoneContainer* lane, int step);
// True when no used zone of the lane but `zone` meets [a, b].
bool fits(const T2ZoneContainer* lane, const T2ZoneData* zone, int64_t a, int64_t b);
// A new one-step zone at step in the first free slot with data from `source`; null when full.
T2ZoneData* newZone(T2ZoneContainer* lane, int step, const T2ZoneData* source);

} // namespace t2edit
