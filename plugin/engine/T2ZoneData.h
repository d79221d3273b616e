#pragma once
#include <atomic>
#include <cstdint>

#include "T2ParameterData.h"

class QxChunk;

constexpr int kT2NumParamLanes = 8;
constexpr int kT2NumAttributes = 8;
// Parameter lane 7 feeds the slot's dry/wet mix when the effect has fewer than eight parameters;
// attribute 7 selects the slot's mix mode.
constexpr int kT2DryWetLane = 7;

// A run of steps of one lane during which its effect plays, with the values of its parameters.
class T2ZoneData {
public:
    uint64_t start = 0;
    uint64_t end = 0; // inclusive
    uint64_t id = 0;  // 0: free slot
    T2ParameterData params[kT2NumParamLanes];
    int8_t attributes[kT2NumAttributes];
    int8_t flag = 0;
    // The played mark of a random lane: set by the audio thread, cleared and copied by the editor
    // while it plays, so it is only touched through the two accessors below.
    uint8_t randomHit = 0;

    T2ZoneData(uint64_t start = 0, uint64_t end = 0, uint64_t id = 0);

    uint8_t loadRandomHit() const {
        return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(randomHit)).load(std::memory_order_relaxed);
    }
    void storeRandomHit(uint8_t v) {
        std::atomic_ref<uint8_t>(randomHit).store(v, std::memory_order_relaxed);
    }

    bool isUsed() const { return id != 0; }
    uint64_t numSteps() const { return end - start + 1; }

    // main thread; stored lane settings and attributes only: place, id, flags and the lanes'
    // run-time fields stay
    void copyFrom(const T2ZoneData* other);

    // The zone's record in a state chunk (T2EngineRecords.cpp): range unless withoutRange, flag,
    // lanes and attributes. read leaves the zone as it was and returns false for a short or
    // malformed record.
    void write(QxChunk& chunk, bool withoutRange) const;
    bool read(QxChunk& chunk, bool withoutRange);
};
