#pragma once
// Readers of the plug-in's stored data, each parsing into a staging record that is applied only
// when the whole input was accepted. The byte forms are the entry points for fuzzing: they take
// any bytes and never read outside them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "T2EngineRecords.h"
#include "T2RemoteConnection.h"

class QxChunk;

constexpr int32_t kT2StateBodyVersion = 24;
constexpr int32_t kT2OldestStateBodyVersion = 17;
constexpr int32_t kT2StatePresetVersion = 24;
constexpr int32_t kT2StateProductId = 554534;
constexpr int32_t kT2MidiMapVersion = 101;
constexpr int32_t kT2MidiMapEnd = -2;
constexpr int32_t kT2SingleEffectPresetVersion = 1001;
constexpr int kT2NumMidiControllers = 128;
constexpr int kT2MixModes = 7;
constexpr int kT2StateLanes = 14;
constexpr int kT2GuiWords = 2 * kT2StateLanes + 1;
constexpr int kT2FirstAutomationValue = 4;
constexpr size_t kT2PresetNameSize = 128;
// Free entries every controller list keeps for MIDI learn on the audio thread.
constexpr size_t kT2LearnReserve = 16;

// The controller map record as read: one list per controller number.
struct T2MidiMap {
    std::vector<T2RemoteConnection> lists[kT2NumMidiControllers];
    // assignments read that move nothing (t2AssignmentTargetOf): kept, shown so, never applied
    size_t movingNothing = 0;
};

// The optional settings block of a state body.
struct T2StateSettings {
    bool present = false;
    int32_t curProgram = 0;
    int32_t reservedSetting = 0;
    int32_t linkLoopbar = 0;
    int32_t midiPerZone = 0;
    int32_t ccRecallLock = 0;
    int32_t patternTrig = 0;
    int32_t randomRuns = 0;
    bool hasPrioritizeAutomation = false;
    int32_t prioritizeAutomation = 0;
    float linkMode = 0.0f;
    bool hasColours = false;
    int32_t colours[kT2StateLanes] = {};
    int32_t automationCount = 0; // values from host parameter 4 on
    float automationValues[119] = {};
};

// A whole state body (words 5.. of a plain state chunk) as read.
struct T2StateBody {
    int32_t version = 0;
    T2EngineState engine;
    int32_t gui[kT2GuiWords] = {};
    int32_t mixMode = 0;
    float dryWet = 1.0f;
    float swing = 0.0f;
    float hostSync = 1.0f;
    float reserved = 2.0f;
    std::string name;
    T2StateSettings settings;
    bool hasMidiMap = false; // read for body version 19 on
    T2MidiMap midiMap;
};

enum class T2StateResult {
    ok,
    invalidHeader,    // no chunk header, unknown magic or a size word that does not fit
    streamCompressed, // a compressed chunk read from a file stream cannot be inflated
    badCompression,   // the stream does not inflate to exactly its stored length
    oldVersion,       // body version below 17
    wrongProduct,     // another product's state
    malformed,        // short, truncated or out of range
};

// Reads a controller map record at the chunk's cursor. False for a record of version 102 or
// more (which the caller leaves alone: `newer` is set) and for a malformed one.
bool t2ParseMidiMap(QxChunk& chunk, T2MidiMap& map, bool* newer = nullptr);

// Reads a state chunk whose header has been read (readHeader) into body; a compressed chunk is
// inflated in place first. seed and sampleRate as in t2ParseEngineSection. For a refusal,
// `reason`, when given, says why in words for the user.
T2StateResult t2ParseState(QxChunk& chunk, const T2Engine* seed, float sampleRate, T2StateBody& body,
                           std::string* reason = nullptr);

// The byte forms.
T2StateResult t2ParseStateBytes(const void* data, size_t size, T2StateBody& body,
                                std::string* reason = nullptr);
bool t2ParseMidiMapBytes(const void* data, size_t size, T2MidiMap& map);
// A single-effect preset file: header, version word and, when present, the zone record.
bool t2ParseSingleEffectPresetBytes(const void* data, size_t size, T2ZoneData& zone, bool& hasZone);
// A single-effect preset body at the chunk's cursor (version word and optional zone record).
// False when the version is not above 1000 or the zone record is malformed.
bool t2ParseSingleEffectPreset(QxChunk& chunk, T2ZoneData& zone, bool& hasZone);
