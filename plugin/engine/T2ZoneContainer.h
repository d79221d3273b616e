#pragma once
#include <cstdint>

#include "T2ZoneData.h"

class QxChunk;
class T2GuiHelper;

constexpr int kT2NumZoneSlots = 32;
constexpr int kT2DefaultZoneSlot = 31;
constexpr int kT2MaxSteps = 32;

// One per engine: the loop-link setting of the plug-in and the current pattern's loop range.
// When the setting is not 0, edits meant for all zones reach only the zones inside the loop.
struct T2LoopLink {
    const int32_t* linkLoopbar = nullptr;
    const int32_t* loopStart = nullptr;
    const int32_t* loopEnd = nullptr;
};

// The zones of one effect lane of one pattern. Slot 31 is the lane's default zone.
class T2ZoneContainer {
public:
    uint64_t nextId = 1;
    T2ZoneData zones[kT2NumZoneSlots];
    const T2LoopLink* link = nullptr;

    T2ZoneContainer() = default;

    int getNumZones() const;
    // id 0 yields the first free slot
    T2ZoneData* getZoneById(uint64_t id);
    int getUnusedZoneIdx() const;
    // first used slot among 0..30, else slot 31 (used or not)
    T2ZoneData* getAnyZone();
    T2ZoneData* getDefaultZone() { return &zones[kT2DefaultZoneSlot]; }
    // slot index of a zone of this container, -1 for any other pointer
    int indexOf(const T2ZoneData* zone) const;

    // True when loop start <= the zone's start < loop end.
    bool isInsideLoop(const T2ZoneData& zone) const;

    // main thread. With `all`, the change reaches every used zone (only those inside the loop
    // while linked); the edited lane or zone always gets it. Lane and attribute indices outside
    // 0..7 change nothing.
    void setMode(T2ParameterData* pd, int paramIndex, int mode, bool all);
    void setAttribute(T2ZoneData* zone, int n, int value, bool all);
    void setSubParameter(T2ParameterData* pd, int paramIndex, int sub, const T2GuiHelper* guiHelper,
                         float value, bool all);

    // Stored and run-time contents of another container; `link` and the lanes' step clocks stay.
    void copyContentsFrom(const T2ZoneContainer& other);

    // The lane record of a state chunk (T2EngineRecords.cpp); read leaves the lane as it was and
    // returns false for a malformed record.
    void write(QxChunk& chunk) const;
    bool read(QxChunk& chunk, bool);

private:
    bool reachesAll(const T2ZoneData& zone) const;
};

// The process-wide pattern clipboard (main thread only).
extern T2ZoneContainer sCopyPattern[14];
extern int32_t sStartStep;
extern int32_t sEndStep;
extern int32_t sTempo;
