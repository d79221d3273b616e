#pragma once
#include <cstddef>
#include <cstdint>

#include "QxSyncList.h"
#include "QxSystemInfo.h"

// Tempo-sync rows and look-ups that Looper A and Looper B share: their lists hold the same rows.

// Parameter values come from zones, presets and controllers; NaN or values outside 0..1 must not
// reach the tables.
inline float t2UnitValue(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Writes the eight straight rows 1/1 .. 1/128 (lengths in beats) from row `first` on.
void t2SetStraightSyncRows(QxSyncList& list, uint32_t first);

// "Sync Plain" 1/1 .. 1/256, and "Sync All" dotted, straight and triplet from the half note to the
// 1/64 note. Built at load time.
const QxSyncList& t2LooperSyncPlain();
const QxSyncList& t2LooperSyncAll();

// The list of sync mode 0 ("Sync Plain") or 1 ("Sync All"); nullptr for the other modes.
const QxSyncList* t2LooperSyncListForMode(unsigned int mode);

// Samples of the row `v` picks in `list`. Segments this short cannot carry their fades: a row
// shorter than 128 samples falls back towards row 1 to the first row longer than 127 samples.
double t2LooperSyncedSamples(const QxSyncList& list, float v, const QxSystemInfo& info);

// The name of the row `v` picks in the list of `mode`, or "." for a mode without a list.
void t2LooperSyncText(unsigned int mode, float v, char* text, size_t textSize);
