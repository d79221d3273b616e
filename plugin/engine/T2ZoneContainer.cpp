/*
 * Holds the zones of one lane in a fixed array of slots, where a slot counts as used while its id
 * is not 0, and defines the shared pattern clipboard. Lookups scan the slots in order. The setters
 * clamp the value once and write it to the edited lane or zone. With all, they also write it to
 * every used zone that reachesAll admits, and loop linking narrows those to zones whose start lies
 * in the current loop. copyContentsFrom copies another container slot by slot, keeping each lane's
 * own clock and envelope pointers.
 */
#include "T2ZoneContainer.h"

#include <cmath>

T2ZoneContainer sCopyPattern[14];
int32_t sStartStep = 0;
int32_t sEndStep = 8;
int32_t sTempo = 1;

namespace {

int8_t toAttribute(int value) {
    // Clamps to -1..127 before narrowing, so 200 becomes 127 and -5 becomes -1; -1 is the value a
    // new zone's attributes start with.
    return static_cast<int8_t>(value < -1 ? -1 : (value > 127 ? 127 : value));
}

int8_t toMode(int value) {
    // Modes clamp to 0..127, so -3 becomes 0 and 300 becomes 127.
    return static_cast<int8_t>(value < 0 ? 0 : (value > 127 ? 127 : value));
}

} // namespace

int T2ZoneContainer::getNumZones() const {
    int n = 0;
    for (const auto& z : zones) n += z.isUsed() ? 1 : 0;
    return n;
}

T2ZoneData* T2ZoneContainer::getZoneById(uint64_t id) {
    // With duplicate ids the lowest slot wins.
    for (auto& z : zones)
        if (z.id == id) return &z;
    return nullptr;
}

int T2ZoneContainer::getUnusedZoneIdx() const {
    for (int i = 0; i < kT2NumZoneSlots; ++i)
        if (!zones[i].isUsed()) return i;
    return -1;
}

T2ZoneData* T2ZoneContainer::getAnyZone() {
    // Slot 31 is left out of the scan, so it is returned only when no lower slot is used.
    for (int i = 0; i < kT2DefaultZoneSlot; ++i)
        if (zones[i].isUsed()) return &zones[i];
    return &zones[kT2DefaultZoneSlot];
}

int T2ZoneContainer::indexOf(const T2ZoneData* zone) const {
    // Compares the pointer against the array bounds; a pointer into another container's array
    // gives -1.
    if (zone < zones || zone >= zones + kT2NumZoneSlots) return -1;
    return static_cast<int>(zone - zones);
}

bool T2ZoneContainer::isInsideLoop(const T2ZoneData& zone) const {
    // With no link, or with a missing loop pointer, every zone counts as inside.
    if (!link || !link->loopStart || !link->loopEnd) return true;
    const auto s = static_cast<int32_t>(zone.start);
    // The end is exclusive. With a loop of 4..8, a zone starting at 4 is inside and one starting
    // at 8 is outside.
    return *link->loopStart <= s && s < *link->loopEnd;
}

bool T2ZoneContainer::reachesAll(const T2ZoneData& zone) const {
    if (!zone.isUsed()) return false;
    // Linking counts only when the setting exists and is non-zero; otherwise every used zone is
    // reached.
    const bool linked = link && link->linkLoopbar && *link->linkLoopbar != 0;
    return !linked || isInsideLoop(zone);
}

void T2ZoneContainer::setMode(T2ParameterData* pd, int paramIndex, int mode, bool all) {
    if (paramIndex < 0 || paramIndex >= kT2NumParamLanes) return;
    const int8_t m = toMode(mode);
    if (all)
        for (auto& z : zones)
            if (reachesAll(z)) z.params[paramIndex].mode = m;
    // pd is written even when it belongs to no zone, and a pd inside a reached zone just gets the
    // same mode twice.
    if (pd) pd->mode = m;
}

void T2ZoneContainer::setAttribute(T2ZoneData* zone, int n, int value, bool all) {
    if (n < 0 || n >= kT2NumAttributes) return;
    const int8_t a = toAttribute(value);
    if (all)
        for (auto& z : zones)
            if (reachesAll(z)) z.attributes[n] = a;
    if (zone) zone->attributes[n] = a;
}

void T2ZoneContainer::setSubParameter(T2ParameterData* pd, int paramIndex, int sub,
                                      const T2GuiHelper* guiHelper, float value, bool all) {
    if (sub < 0 || sub >= kT2NumSubParameters) return;
    if (paramIndex < 0 || paramIndex >= kT2NumParamLanes) return;
    // The sample rate is read once and passed to every lane's setDataIndexed.
    const float rate = t2SampleRateOf(guiHelper);
    if (all)
        for (auto& z : zones)
            if (reachesAll(z)) z.params[paramIndex].setDataIndexed(sub, value, rate);
    if (pd) pd->setDataIndexed(sub, value, rate);
}

void T2ZoneContainer::copyContentsFrom(const T2ZoneContainer& other) {
    // Copying onto itself returns at once.
    if (&other == this) return;
    nextId = other.nextId;
    for (int i = 0; i < kT2NumZoneSlots; ++i) {
        T2ZoneData& dst = zones[i];
        const T2ZoneData& src = other.zones[i];
        dst.id = src.id;
        dst.start = src.start;
        dst.end = src.end;
        for (int k = 0; k < kT2NumParamLanes; ++k) {
            // the lanes keep pointing into their own engine: the source may belong to another
            // instance that closes while this one plays
            const double* keepClock = dst.params[k].stepClock;
            T2EnvelopeFollower* keepEnvelope = dst.params[k].envelope;
            dst.params[k] = src.params[k];
            dst.params[k].stepClock = keepClock;
            dst.params[k].envelope = keepEnvelope;
        }
        for (int a = 0; a < kT2NumAttributes; ++a) dst.attributes[a] = src.attributes[a];
        dst.flag = src.flag;
        // randomHit goes only through its atomic accessors, because the audio thread may set it
        // during the copy.
        dst.storeRandomHit(src.loadRandomHit());
    }
}
