#pragma once
// The engine's section of a state chunk, parsed aside before anything is applied: a refused
// section leaves the engine exactly as it was, and an accepted one is committed in one go under
// the edit handshake.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "T2Engine.h"

class QxChunk;

// Engine section version written by this system; below 12 the Modulation lane's attributes 1 and
// 2 were stored the other way round.
constexpr int32_t kT2EngineSectionVersion = 12;
// Preset versions below this store parameter lanes without slope target and curve.
constexpr uint32_t kT2SlopeFieldsVersion = 18;
constexpr int kT2ParameterRecordWords = 45;
constexpr int kT2ParameterRecordWordsOld = 43;
// Stored step-rate values run 0..11 (larger ones are limited by the engine); more is corrupt.
constexpr int32_t kT2MaxStoredStepRate = 127;

// One lane record as read: the used zones in slot order with their ids, and the default zone.
struct T2LaneRecord {
    int32_t count = -1;
    std::vector<T2ZoneData> zones;
    bool hasDefaultZone = false;
    T2ZoneData defaultZone;
};

struct T2EngineState {
    int32_t version = kT2EngineSectionVersion;
    T2LaneRecord lanes[kT2NumPatterns][kT2NumLanes];
    int32_t fxOrder[kT2NumLanes] = {};
    float fxEnable[kT2NumLanes] = {};
    int32_t currentPattern = 0;
    int32_t loopStart[kT2NumPatterns] = {};
    int32_t loopEnd[kT2NumPatterns] = {};
    float stepRate[kT2NumPatterns] = {};
};

// Parses the engine section at the chunk's cursor. Lanes of a zone start from the values the
// slot they land in holds in `seed` (the running engine; null: a new lane's values), so that
// fields an older record lacks keep their values. Follower coefficients are computed at
// sampleRate. False for a short, truncated or malformed section; state is then unspecified and
// `reason`, when given, names the record in words.
bool t2ParseEngineSection(QxChunk& chunk, const T2Engine* seed, float sampleRate, T2EngineState& state,
                          std::string* reason = nullptr);

// main thread, under the edit handshake; replaces patterns, order, switches, loops and step
// rates and selects the stored pattern. Zone contents beyond the stored ones stay (ids 0).
void t2CommitEngineState(T2Engine& engine, const T2EngineState& state);

// Stored fields of one zone (place, id, flag, lane settings, attributes) from `from`; lanes keep
// their own clock and follower pointers.
void t2AssignZone(T2ZoneData& to, const T2ZoneData& from, bool withRange, bool withId);
