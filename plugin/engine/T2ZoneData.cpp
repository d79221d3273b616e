/*
 * Builds zones with every attribute at -1, and copies the stored lane settings and attributes of
 * one zone into another.
 */
#include "T2ZoneData.h"

T2ZoneData::T2ZoneData(uint64_t s, uint64_t e, uint64_t zoneId) : start(s), end(e), id(zoneId) {
    for (auto& a : attributes) a = -1;
}

void T2ZoneData::copyFrom(const T2ZoneData* other) {
    if (!other || other == this) return;
    for (int k = 0; k < kT2NumParamLanes; ++k) params[k].copySettingsFrom(other->params[k]);
    for (int a = 0; a < kT2NumAttributes; ++a) attributes[a] = other->attributes[a];
}
