/*
 * Reads stored plug-in data (full state chunks, controller maps and single-effect presets) into
 * staging records, returning a result or false instead of applying anything. t2ParseState checks
 * the header and inflates a compressed chunk. It then reads the body head, refusing old versions
 * and other products, and passes the engine section to t2ParseEngineSection. After that come the
 * editor selection, mix settings and name, and from body version 19 the settings block and
 * controller map. Reads past the end give zeros and set an overrun flag, so the flag is checked
 * after groups of reads rather than after every word. The byte forms wrap raw bytes in a QxChunk
 * and read its header first.
 */
#include "T2StateBody.h"

#include <cmath>

#include "QxChunk.h"

namespace {

// Maps of this version or later are left to the caller as newer.
constexpr int32_t kNewerMidiMapVersion = 102;
constexpr int32_t kVersionWithSettings = 19;
constexpr int32_t kVersionWithColours = 20;
constexpr int32_t kVersionWithSkippedBlock = 21;
constexpr int32_t kSkippedBlockWords = 115;
constexpr int32_t kVersionWithAutomation = 22;

// Version 21 and below have no automation values. 22 has 103, 23 has 117, and 24 or later has 119,
// which fills automationValues.
int32_t automationCountFor(int32_t version) {
    if (version < kVersionWithAutomation) return 0;
    if (version == kVersionWithAutomation) return 103;
    if (version == kVersionWithAutomation + 1) return 117;
    return 119;
}

bool readSettings(QxChunk& chunk, int32_t version, T2StateSettings& s) {
    // When the flag is 0 no settings fields follow, but the version-21 block below is still
    // skipped.
    s.present = chunk.getInt() != 0;
    if (s.present) {
        s.curProgram = chunk.getInt();
        s.reservedSetting = chunk.getInt();
        s.linkLoopbar = chunk.getInt();
        s.midiPerZone = chunk.getInt();
        s.ccRecallLock = chunk.getInt();
        s.patternTrig = chunk.getInt();
        s.randomRuns = chunk.getInt();
        s.hasPrioritizeAutomation = version >= kVersionWithAutomation;
        if (s.hasPrioritizeAutomation) s.prioritizeAutomation = chunk.getInt();
        s.linkMode = chunk.getFloat();
        if (!std::isfinite(s.linkMode)) return false;
        // Any program number and run count are taken as written: the object itself can hold
        // such values, program lookups are bounded, and the randomiser stops once a range is full.
        s.hasColours = version >= kVersionWithColours;
        if (s.hasColours)
            for (int32_t& c : s.colours) c = chunk.getInt();
        s.automationCount = automationCountFor(version);
        for (int32_t i = 0; i < s.automationCount; ++i) {
            s.automationValues[i] = chunk.getFloat();
            if (!std::isfinite(s.automationValues[i])) return false;
        }
    }
    // Only body version 21 carries these words, and they are read and dropped.
    if (version == kVersionWithSkippedBlock)
        for (int i = 0; i < kSkippedBlockWords; ++i) chunk.getInt();
    return !chunk.hasOverrun();
}

} // namespace

bool t2ParseMidiMap(QxChunk& chunk, T2MidiMap& map, bool* newer) {
    // newer is reset before any read, so every return but the newer one leaves it false.
    if (newer) *newer = false;
    const int32_t version = chunk.getInt();
    if (chunk.hasOverrun()) return false;
    if (version >= kNewerMidiMapVersion) {
        if (newer) *newer = true;
        return false;
    }
    // The lists are cleared only after the version check, so a newer map leaves the caller's map
    // unchanged.
    for (auto& list : map.lists) list.clear();
    map.movingNothing = 0;
    // This word is read and not used.
    chunk.getInt();
    for (;;) {
        // Each record is a controller number and then pattern, lane, zoneId, parameter and kind. A
        // controller number of -2 ends the list, and an overrun before that mark fails the whole
        // map.
        const int32_t c = chunk.getInt();
        if (chunk.hasOverrun()) return false; // no end mark
        if (c == kT2MidiMapEnd) return true;
        T2RemoteConnection r;
        r.pattern = chunk.getInt();
        r.lane = chunk.getInt();
        r.zoneId = chunk.getInt();
        r.parameter = chunk.getInt();
        r.kind = chunk.getInt();
        if (chunk.hasOverrun() || c < 0 || c >= kT2NumMidiControllers) return false;
        // an assignment that moves nothing is kept as stored, and never applied
        const T2AssignmentTarget target = t2AssignmentTargetOf(r);
        // One unreadable record refuses the whole map. A readable record that moves nothing is
        // counted and stored.
        if (!target.readable) return false;
        if (target.moves == T2AssignmentMoves::nothing) ++map.movingNothing;
        map.lists[c].push_back(r);
    }
}

T2StateResult t2ParseState(QxChunk& chunk, const T2Engine* seed, float sampleRate, T2StateBody& body,
                           std::string* reason) {
    auto refuse = [&](T2StateResult result, const std::string& why) {
        if (reason) *reason = why;
        return result;
    };
    // A short body reads as zeros past its end, so the overrun is told apart first.
    auto malformed = [&](const std::string& record) {
        // An overrun has read zeros, which may also look out of range, so it is reported as
        // truncation first.
        return refuse(T2StateResult::malformed,
                      chunk.hasOverrun() ? "cut short inside " + record : "a record out of range: " + record);
    };
    if (!qxIsValidChunkMagic(chunk.getMagic()))
        return refuse(T2StateResult::invalidHeader, chunk.headerRefusal());
    if (qxIsCompressedChunkMagic(chunk.getMagic())) {
        if (chunk.getMode() == kQxChunkStream)
            return refuse(T2StateResult::streamCompressed,
                          "a compressed state cannot be read from a file stream");
        // The announced length is the first word after the header. It is read only for the
        // message, and only when the buffer reaches it.
        const uint32_t* words = chunk.getBuffer();
        const uint32_t announced =
            words && chunk.getCapacity() > kQxChunkHeaderWords ? words[kQxChunkHeaderWords] : 0;
        if (!chunk.decompress())
            return refuse(T2StateResult::badCompression, "the compressed body does not inflate to the " +
                                                             std::to_string(announced) +
                                                             " bytes it announces");
    }
    // The overrun flag is cleared after inflation so the body is read from a clean start at the
    // first body word.
    chunk.clearOverrun();
    chunk.setCursor(kQxChunkHeaderWords);
    chunk.getInt(); // where the body starts
    // After the start word the body head is the version, one word that is not used, and the
    // product id.
    body.version = chunk.getInt();
    chunk.getInt();
    const int32_t product = chunk.getInt();
    if (chunk.hasOverrun()) return malformed("the body's head");
    if (body.version < kT2OldestStateBodyVersion)
        return refuse(T2StateResult::oldVersion, "made by a version too old to read (body version " +
                                                     std::to_string(body.version) + ", the oldest read is " +
                                                     std::to_string(kT2OldestStateBodyVersion) + ")");
    if (product != kT2StateProductId)
        return refuse(T2StateResult::wrongProduct, "not a Tessaly2 state (product id " +
                                                       std::to_string(product) + ", where Tessaly2's is " +
                                                       std::to_string(kT2StateProductId) + ")");

    std::string why;
    if (!t2ParseEngineSection(chunk, seed, sampleRate, body.engine, &why))
        return refuse(T2StateResult::malformed, why);

    // The words are a (parameter lane, zone slot) pair per lane, with slot -1 meaning none, and
    // then the current lane. Lane 4's pair is gui[6] and gui[7].
    for (int i = 0; i < kT2GuiWords; ++i) body.gui[i] = chunk.getInt();
    for (int i = 0; i < kT2StateLanes; ++i) {
        const int32_t parameter = body.gui[2 * i];
        const int32_t slot = body.gui[2 * i + 1];
        if (parameter < 0 || parameter >= kT2NumParamLanes || slot < -1 || slot >= kT2NumZoneSlots)
            return malformed("the editor's selection on lane " + std::to_string(i + 1));
    }
    const int32_t lane = body.gui[kT2GuiWords - 1];
    if (lane < 0 || lane >= kT2StateLanes) return malformed("the editor's current lane");

    body.mixMode = chunk.getInt();
    body.dryWet = chunk.getFloat();
    body.swing = chunk.getFloat();
    body.hostSync = chunk.getFloat();
    body.reserved = chunk.getFloat();
    if (body.mixMode < 0 || body.mixMode >= kT2MixModes)
        return malformed("the mix mode (" + std::to_string(body.mixMode) + ")");
    // swing moves odd steps by up to half a step; outside 0..1 step lengths would turn negative
    if (!(body.swing >= 0.0f && body.swing <= 1.0f)) return malformed("the swing");
    if (!std::isfinite(body.hostSync) || !std::isfinite(body.reserved))
        return malformed("the host sync setting");

    // The zero-filled buffer and the bounded read keep the name inside kT2PresetNameSize.
    char name[kT2PresetNameSize] = {};
    chunk.getStringBounded(name, sizeof(name));
    body.name = name;
    if (chunk.hasOverrun()) return malformed("the program name");

    body.hasMidiMap = false;
    // The settings and controller map exist only from body version 19.
    if (body.version >= kVersionWithSettings) {
        if (!readSettings(chunk, body.version, body.settings)) return malformed("the settings");
        bool newer = false;
        body.hasMidiMap = t2ParseMidiMap(chunk, body.midiMap, &newer);
        // a newer map is left alone like the original reader does; a broken one is refused
        if (!body.hasMidiMap && !newer) return malformed("the MIDI controller assignments");
    }
    return chunk.hasOverrun() ? malformed("the state's end") : T2StateResult::ok;
}

T2StateResult t2ParseStateBytes(const void* data, size_t size, T2StateBody& body, std::string* reason) {
    QxChunk chunk(const_cast<void*>(data), size);
    if (!chunk.readHeader(true)) {
        if (reason) *reason = chunk.headerRefusal();
        return T2StateResult::invalidHeader;
    }
    // Without an engine to seed from, the engine section is read with no seed at 44100.
    return t2ParseState(chunk, nullptr, 44100.0f, body, reason);
}

bool t2ParseMidiMapBytes(const void* data, size_t size, T2MidiMap& map) {
    QxChunk chunk(const_cast<void*>(data), size);
    if (!chunk.readHeader(true)) return false;
    // Maps saved with a preset version above the one written here are refused.
    if (chunk.getPresetVersion() > static_cast<uint32_t>(kT2StatePresetVersion)) return false;
    if (qxIsCompressedChunkMagic(chunk.getMagic()) && !chunk.decompress()) return false;
    chunk.setCursor(kQxChunkHeaderWords);
    return t2ParseMidiMap(chunk, map);
}

bool t2ParseSingleEffectPreset(QxChunk& chunk, T2ZoneData& zone, bool& hasZone) {
    hasZone = false;
    const int32_t version = chunk.getInt();
    // Single-effect preset versions must be above 1000.
    if (chunk.hasOverrun() || version <= 1000) return false;
    // a preset saved without a selected zone ends after its version word
    if (chunk.getCursor() >= chunk.getSize() || chunk.getCursor() >= chunk.getCapacity()) return true;
    if (!zone.read(chunk, true)) return false;
    hasZone = true;
    return true;
}

bool t2ParseSingleEffectPresetBytes(const void* data, size_t size, T2ZoneData& zone, bool& hasZone) {
    hasZone = false;
    QxChunk chunk(const_cast<void*>(data), size);
    // Only uncompressed chunks are read here.
    if (!chunk.readHeader(true) || chunk.getMagic() != kQxMagicPlain) return false;
    return t2ParseSingleEffectPreset(chunk, zone, hasZone);
}
