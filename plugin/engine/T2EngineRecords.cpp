/*
 * Reads and writes the engine's section of a state chunk: parameter-lane, zone, lane and
 * whole-engine records. Every read parses into a staged copy (a staged object, a T2LaneRecord or a
 * T2EngineState), checks ranges, finiteness and overrun, and commits to the live object only when
 * the whole record passed, so a refused record changes nothing. The writers emit fields in exactly
 * the order the readers consume them. Records older than kT2SlopeFieldsVersion lack some fields,
 * so their zones are seeded from what the slots already hold and those fields keep their values.
 */
#include "T2EngineRecords.h"

#include <algorithm>
#include <cmath>

#include "QxChunk.h"

namespace {

// Lane whose zone attributes 1 and 2 are swapped when reading a section older than
// kT2EngineSectionVersion.
constexpr int kModulationLane = 10;

// Stored ints that land in int8_t fields are refused rather than wrapped; 200, for example, would
// otherwise become -56.
bool fitsInt8(int32_t v) {
    return v >= -128 && v <= 127;
}

// The value is stored even when it is NaN or infinite; the result only tells the caller to refuse
// it.
bool readFinite(QxChunk& chunk, float& v) {
    v = chunk.getFloat();
    return std::isfinite(v);
}

// Reads one parameter-lane record into pd (seeded by the caller); coefficients at sampleRate.
bool readParameterRecord(QxChunk& chunk, T2ParameterData& pd, float sampleRate) {
    // Only records of kT2SlopeFieldsVersion and later carry slopeTarget and slopeCurve; older ones
    // leave those two as the caller seeded them.
    const bool withSlope = chunk.getPresetVersion() >= kT2SlopeFieldsVersion;
    bool ok = readFinite(chunk, pd.value);
    const int32_t mode = chunk.getInt();
    // modes are 0..127 (the setter's range); anything else was never written by a lane
    ok = ok && mode >= 0 && mode <= 127;
    pd.mode = static_cast<int8_t>(mode);
    // The read call stands before `&& ok` so every field is still consumed after an earlier one
    // failed.
    float* const fields[] = {&pd.efAmount,   &pd.efAttack, &pd.efRelease, &pd.stepSmooth, &pd.slopeRepeat,
                             &pd.trainDecay, &pd.depth,    &pd.phase,     &pd.rate};
    for (float* f : fields) ok = readFinite(chunk, *f) && ok;
    if (withSlope) {
        ok = readFinite(chunk, pd.slopeTarget) && ok;
        ok = readFinite(chunk, pd.slopeCurve) && ok;
    }
    for (float& s : pd.steps) ok = readFinite(chunk, s) && ok;
    // A short chunk yields zeros, which pass the finite test, so the overrun has to be checked
    // separately after all reads.
    if (!ok || chunk.hasOverrun()) return false;
    // An out-of-range efAmount is clamped rather than refused, and the precalculated follower
    // values are rebuilt at the given sample rate.
    pd.efAmount = std::clamp(pd.efAmount, -1.0f, 1.0f);
    pd.updateEFPreCalc(sampleRate);
    return true;
}

// With withoutRange the record has no start/end and z keeps its own range.
bool readZoneRecord(QxChunk& chunk, T2ZoneData& z, bool withoutRange, float sampleRate) {
    if (!withoutRange) {
        const int32_t start = chunk.getInt();
        const int32_t end = chunk.getInt();
        // a zone covers steps start..end of a pattern of at most 32 steps
        if (start < 0 || end < start || end >= kT2MaxSteps) return false;
        // start and end are already known to be 0..kT2MaxSteps-1, so the widening keeps their
        // values.
        z.start = static_cast<uint64_t>(start);
        z.end = static_cast<uint64_t>(end);
    }
    const int32_t flag = chunk.getInt();
    if (!fitsInt8(flag)) return false;
    z.flag = static_cast<int8_t>(flag);
    // Each parameter lane is followed by its attribute, matching T2ZoneData::write.
    for (int k = 0; k < kT2NumParamLanes; ++k) {
        if (!readParameterRecord(chunk, z.params[k], sampleRate)) return false;
        const int32_t a = chunk.getInt();
        if (!fitsInt8(a)) return false;
        z.attributes[k] = static_cast<int8_t>(a);
    }
    return !chunk.hasOverrun();
}

// A null seed leaves z default-constructed; otherwise the settings of the lane's slot are copied
// without range or id.
void seedZone(T2ZoneData& z, const T2ZoneContainer* seed, int slot) {
    if (seed) t2AssignZone(z, seed->zones[slot], true, false);
}

// count -1 means no used zones, followed by a default-zone record only when the tempo is positive;
// 0 means nothing follows; 1..kT2NumZoneSlots means that many zone records, each followed by its
// id.
bool readLaneRecord(QxChunk& chunk, const T2ZoneContainer* seed, float sampleRate, T2LaneRecord& lane) {
    lane.zones.clear();
    lane.hasDefaultZone = false;
    lane.count = chunk.getInt();
    if (chunk.hasOverrun()) return false;
    // The count is bounded before the resize, so a corrupt value cannot size the vector.
    if (lane.count > kT2NumZoneSlots || lane.count < -1) return false;
    if (lane.count >= 1) {
        lane.zones.resize(static_cast<size_t>(lane.count));
        for (int i = 0; i < lane.count; ++i) {
            T2ZoneData& z = lane.zones[static_cast<size_t>(i)];
            seedZone(z, seed, i);
            if (!readZoneRecord(chunk, z, false, sampleRate)) return false;
            const int32_t id = chunk.getInt();
            // Id 0 is what commitLane gives unused slots and the default zone, so a stored zone
            // needs a positive id.
            if (chunk.hasOverrun() || id <= 0) return false;
            // two zones of one lane with one id could never be told apart
            for (int j = 0; j < i; ++j)
                if (lane.zones[static_cast<size_t>(j)].id == static_cast<uint64_t>(id)) return false;
            z.id = static_cast<uint64_t>(id);
        }
    } else if (lane.count == -1 && chunk.getTempo() > 0.0f) {
        seedZone(lane.defaultZone, seed, kT2DefaultZoneSlot);
        if (!readZoneRecord(chunk, lane.defaultZone, false, sampleRate)) return false;
        lane.defaultZone.id = 0;
        lane.hasDefaultZone = true;
    }
    return !chunk.hasOverrun();
}

// Clears every slot's id, packs the record's zones into slots 0..n-1 in record order and sets
// nextId one past the largest id; ids 4, 2, 7 give nextId 8. The default zone is copied without an
// id.
void commitLane(T2ZoneContainer& k, const T2LaneRecord& lane) {
    for (auto& z : k.zones) z.id = 0;
    k.nextId = 1;
    int slot = 0;
    for (const T2ZoneData& z : lane.zones) {
        t2AssignZone(k.zones[slot++], z, true, true);
        if (k.nextId <= z.id) k.nextId = z.id + 1;
    }
    if (lane.hasDefaultZone) t2AssignZone(k.zones[kT2DefaultZoneSlot], lane.defaultZone, true, false);
}

} // namespace

// Copying a zone onto itself returns at once; flag, parameter settings and attributes are always
// copied, range and id only on request.
void t2AssignZone(T2ZoneData& to, const T2ZoneData& from, bool withRange, bool withId) {
    if (&to == &from) return;
    if (withRange) {
        to.start = from.start;
        to.end = from.end;
    }
    if (withId) to.id = from.id;
    to.flag = from.flag;
    for (int k = 0; k < kT2NumParamLanes; ++k) to.params[k].copySettingsFrom(from.params[k]);
    for (int a = 0; a < kT2NumAttributes; ++a) to.attributes[a] = from.attributes[a];
}

// ---- parameter lane ----

void T2ParameterData::write(QxChunk& chunk) const {
    // the settings a controller moves on the audio thread while a save reads them
    chunk.addFloat(t2LoadShared(value));
    // The layout must match readParameterRecord: value, mode, nine floats, the slope pair, then
    // the steps. The slope pair is always written, and readParameterRecord expects it only from
    // kT2SlopeFieldsVersion on.
    chunk.addInt(mode);
    chunk.addFloat(t2LoadShared(efAmount));
    chunk.addFloat(t2LoadShared(efAttack));
    chunk.addFloat(t2LoadShared(efRelease));
    chunk.addFloat(t2LoadShared(stepSmooth));
    chunk.addFloat(t2LoadShared(slopeRepeat));
    chunk.addFloat(t2LoadShared(trainDecay));
    chunk.addFloat(t2LoadShared(depth));
    chunk.addFloat(t2LoadShared(phase));
    chunk.addFloat(t2LoadShared(rate));
    chunk.addFloat(t2LoadShared(slopeTarget));
    chunk.addFloat(t2LoadShared(slopeCurve));
    for (float s : steps) chunk.addFloat(s);
}

// The record is read into a copy of this lane's settings, so a refused record leaves the lane
// untouched.
bool T2ParameterData::read(QxChunk& chunk, bool) {
    T2ParameterData staged;
    staged.copySettingsFrom(*this);
    if (!readParameterRecord(chunk, staged, chunk.getSampleRate())) return false;
    copySettingsFrom(staged);
    return true;
}

// ---- zone ----

void T2ZoneData::write(QxChunk& chunk, bool withoutRange) const {
    if (!withoutRange) {
        // start and end are written as int32, the width readZoneRecord reads and range-checks.
        chunk.addInt(static_cast<int32_t>(start));
        chunk.addInt(static_cast<int32_t>(end));
    }
    chunk.addInt(flag);
    for (int k = 0; k < kT2NumParamLanes; ++k) {
        params[k].write(chunk);
        chunk.addInt(attributes[k]);
    }
}

// The staged copy starts from this zone's range, and the range is copied back only when the record
// carried one.
bool T2ZoneData::read(QxChunk& chunk, bool withoutRange) {
    T2ZoneData staged;
    t2AssignZone(staged, *this, true, false);
    if (!readZoneRecord(chunk, staged, withoutRange, chunk.getSampleRate())) return false;
    t2AssignZone(*this, staged, !withoutRange, false);
    return true;
}

// ---- lane ----

void T2ZoneContainer::write(QxChunk& chunk) const {
    const int used = getNumZones();
    // An empty lane writes -1, then its default zone when the tempo is positive. Otherwise it
    // writes the used count and each used zone in slot order with its id.
    if (used == 0) {
        chunk.addInt(-1);
        if (chunk.getTempo() > 0.0f) zones[kT2DefaultZoneSlot].write(chunk, false);
        return;
    }
    chunk.addInt(used);
    for (const auto& z : zones) {
        if (!z.isUsed()) continue;
        z.write(chunk, false);
        chunk.addInt(static_cast<int32_t>(z.id));
    }
}

bool T2ZoneContainer::read(QxChunk& chunk, bool) {
    auto lane = std::make_unique<T2LaneRecord>();
    // Only older presets seed from this lane, so the fields they lack keep this lane's values.
    const T2ZoneContainer* seed = chunk.getPresetVersion() < kT2SlopeFieldsVersion ? this : nullptr;
    if (!readLaneRecord(chunk, seed, chunk.getSampleRate(), *lane)) return false;
    // Commits only after the whole lane record parsed.
    commitLane(*this, *lane);
    return true;
}

// ---- engine ----

void T2Engine::write(QxChunk& chunk, int32_t current) const {
    chunk.addInt(kT2EngineSectionVersion);
    for (const auto& pattern : patterns)
        for (const auto& lane : pattern) lane.write(chunk);
    for (int i = 0; i < kT2NumLanes; ++i) {
        chunk.addInt(fxOrder[i]);
        chunk.addFloat(fxEnable[i].load());
    }
    // A current of 0..11 is written in place of the atomic currentPattern.
    const bool switching = current >= 0 && current < kT2NumPatterns;
    chunk.addInt(switching ? current : currentPattern.load());
    for (int p = 0; p < kT2NumPatterns; ++p) {
        chunk.addInt(loopStart[p]);
        chunk.addInt(loopEnd[p]);
        float r = t2LoadShared(stepRate[p]); // a pattern switch may store it normalised
        // saved as the switch about to happen will leave it
        if (switching && p == current) r = static_cast<float>(normaliseStepRateIndex(r));
        // The rate is stored as an int. A non-finite rate writes 0, and the clamp keeps the cast
        // within int32 (3.7 becomes 3).
        chunk.addInt(std::isfinite(r) ? static_cast<int32_t>(std::clamp(r, -1e9f, 1e9f)) : 0);
    }
}

bool T2Engine::read(QxChunk& chunk, bool, bool) {
    auto state = std::make_unique<T2EngineState>();
    // The whole section is parsed into state before anything is committed, so a refused section
    // leaves the engine unchanged.
    if (!t2ParseEngineSection(chunk, this, sysInfo->sampleRate, *state)) return false;
    t2CommitEngineState(*this, *state);
    return true;
}

bool t2ParseEngineSection(QxChunk& chunk, const T2Engine* seed, float sampleRate, T2EngineState& state,
                          std::string* reason) {
    // A short section reads as zeros past its end, so the overrun is told apart first.
    auto refuse = [&](const std::string& record) {
        if (reason)
            *reason = chunk.hasOverrun() ? "cut short inside " + record : "a record out of range: " + record;
        return false;
    };
    // fields older records lack keep what the slots hold; newer records overwrite everything
    if (chunk.getPresetVersion() >= kT2SlopeFieldsVersion) seed = nullptr;
    state.version = chunk.getInt();
    if (chunk.hasOverrun()) return refuse("the engine records");
    for (int p = 0; p < kT2NumPatterns; ++p)
        for (int f = 0; f < kT2NumLanes; ++f) {
            T2LaneRecord& lane = state.lanes[p][f];
            if (!readLaneRecord(chunk, seed ? &seed->patterns[p][f] : nullptr, sampleRate, lane))
                return refuse("the zones of pattern " + std::to_string(p + 1) + ", lane " +
                              std::to_string(f + 1));
            if (state.version < kT2EngineSectionVersion && f == kModulationLane)
                for (auto& z : lane.zones) std::swap(z.attributes[1], z.attributes[2]);
        }
    for (int i = 0; i < kT2NumLanes; ++i) {
        state.fxOrder[i] = chunk.getInt();
        if (!readFinite(chunk, state.fxEnable[i]))
            return refuse("the switch of lane " + std::to_string(i + 1));
    }
    // The order is checked only after all fourteen entries are read, since validity depends on the
    // whole set.
    if (!T2Engine::isValidFxOrder(state.fxOrder)) return refuse("the effect order");
    state.currentPattern = chunk.getInt();
    if (state.currentPattern < 0 || state.currentPattern >= kT2NumPatterns)
        return refuse("the current pattern (" + std::to_string(state.currentPattern) + ")");
    for (int p = 0; p < kT2NumPatterns; ++p) {
        state.loopStart[p] = chunk.getInt();
        state.loopEnd[p] = chunk.getInt();
        const int32_t rate = chunk.getInt();
        const std::string pattern = "pattern " + std::to_string(p + 1);
        if (!T2Engine::isValidLoop(state.loopStart[p], state.loopEnd[p]))
            return refuse("the loop of " + pattern + " (" + std::to_string(state.loopStart[p]) + " to " +
                          std::to_string(state.loopEnd[p]) + ")");
        // Rates 0..kT2MaxStoredStepRate are kept as stored; mapping them to a table index happens
        // later through normaliseStepRateIndex.
        if (rate < 0 || rate > kT2MaxStoredStepRate)
            return refuse("the step rate of " + pattern + " (" + std::to_string(rate) + ")");
        state.stepRate[p] = static_cast<float>(rate);
    }
    // An overrun here means the trailing fields were read as zeros.
    return !chunk.hasOverrun() || refuse("the loops and step rates");
}

void t2CommitEngineState(T2Engine& engine, const T2EngineState& state) {
    for (int p = 0; p < kT2NumPatterns; ++p)
        for (int f = 0; f < kT2NumLanes; ++f) commitLane(engine.patterns[p][f], state.lanes[p][f]);
    // The order was already validated while parsing, so the setter's result is not checked.
    engine.setFxOrder(state.fxOrder);
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxEnable[i] = state.fxEnable[i];
    for (int p = 0; p < kT2NumPatterns; ++p) {
        engine.loopStart[p] = state.loopStart[p];
        engine.loopEnd[p] = state.loopEnd[p];
        engine.stepRate[p] = state.stepRate[p];
    }
    // The pattern is switched only after the loops and step rates are in place. lastStep then
    // returns to -1, its value at construction.
    engine.setPattern(state.currentPattern);
    engine.lastStep = -1;
}
