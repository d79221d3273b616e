#pragma once
#include <cstdint>

#include "T2Engine.h"

// Host parameters 0..122; number 124 is the randomise trigger, which only an assignment reaches.
constexpr int32_t kT2NumHostParameters = 123;
constexpr int32_t kT2RandomTriggerIndex = 124;

// One MIDI controller assignment. pattern -1: every pattern; lane -1: `parameter` is a host
// parameter index (or the randomise trigger); zoneId -1: every zone; parameter 0: the lane's
// On/Off, p >= 1: parameter lane p - 1; kind -1: the lane's value, 0..10: a modulation setting.
struct T2RemoteConnection {
    int32_t pattern = -1;
    int32_t lane = -1;
    int32_t zoneId = -1;
    int32_t parameter = -1;
    int32_t kind = -1;

    bool operator==(const T2RemoteConnection&) const = default;
};

// What an assignment moves: one rule for applying assignments, reading them and showing them.
enum class T2AssignmentMoves { nothing, hostParameter, laneSwitch, parameterLane };
struct T2AssignmentTarget {
    // The fields lie in the ranges a stored controller map may hold: a reader takes the record
    // (it may still move nothing, and is then kept as it is and never applied).
    bool readable = false;
    T2AssignmentMoves moves = T2AssignmentMoves::nothing;
    int32_t parameterLane = -1; // parameterLane: the zones' parameter lane 0..7 it writes
    // a value: the lane's host entry (first + offset) that shows the parameter lane written, set
    // with it for every pattern, or while the one zone it writes plays
    int32_t hostOffset = -1;
};

// effectParameters: the parameter count of the lane's effect (0..8). An effect with fewer than
// eight parameters has the slot's Dry/Wet as parameter lane 7 and as the host entry after its
// own; with eight (Delay, Reverb) it has neither, so number 9 moves nothing there.
inline T2AssignmentTarget t2AssignmentTarget(const T2RemoteConnection& c, int32_t effectParameters) {
    constexpr int32_t kPatterns = kT2NumPatterns, kLanes = kT2NumLanes, kParamLanes = kT2NumParamLanes,
                      kDryWet = kT2DryWetLane;
    T2AssignmentTarget t;
    const bool hostParameter =
        (c.parameter >= 0 && c.parameter < kT2NumHostParameters) || c.parameter == kT2RandomTriggerIndex;
    t.readable = c.pattern >= -1 && c.pattern < kPatterns && c.lane >= -1 && c.lane < kLanes &&
                 c.zoneId >= -1 && c.kind >= -1 && c.kind <= 10 &&
                 (c.lane == -1 ? hostParameter : c.parameter >= 0 && c.parameter <= kParamLanes + 1);
    if (!t.readable) return t;
    if (c.lane == -1) {
        // a host parameter has no pattern to belong to
        if (c.pattern == -1) t.moves = T2AssignmentMoves::hostParameter;
        return t;
    }
    const int32_t n = effectParameters < 0             ? 0
                      : effectParameters > kParamLanes ? kParamLanes
                                                       : effectParameters;
    const bool ownDryWet = n < kParamLanes;
    const int32_t p = c.parameter;
    if (p == 0) {
        if (c.pattern == -1) t.moves = T2AssignmentMoves::laneSwitch;
        return t;
    }
    int32_t i = p - 1;
    // in every scope, as the effect panel learns it
    if (ownDryWet && i == n) i = kDryWet;
    if (!((i >= 0 && i < n) || (ownDryWet && i == kDryWet))) return t;
    // id 0 marks free slots; no assignment names one
    if (c.pattern >= 0 && c.zoneId == 0) return t;
    t.moves = T2AssignmentMoves::parameterLane;
    t.parameterLane = i;
    // the host entries of a lane: its switch, its n parameters, then its Dry/Wet
    if (c.kind == -1) t.hostOffset = i == kDryWet && ownDryWet ? n + 1 : i + 1;
    return t;
}

// The number an assignment to parameter lane `parameterLane` carries, the inverse of the rule
// above: the Dry/Wet (lane 7) of an effect with fewer than eight parameters is number n + 1.
inline int32_t t2AssignmentNumber(int32_t parameterLane, int32_t effectParameters) {
    constexpr int32_t kParamLanes = 8, kDryWet = 7;
    if (parameterLane == kDryWet && effectParameters >= 0 && effectParameters < kParamLanes)
        return effectParameters + 1;
    return parameterLane + 1;
}

// any thread; the parameter count of the effect lane `lane` holds (every lane holds an effect
// type of its own), 0 for any other lane
int32_t t2LaneParameterCount(int32_t lane);

// What an assignment moves in this plug-in: the rule above with the lane's own effect. Reading a
// state or a controller map, applying a controller and showing a state all ask this.
inline T2AssignmentTarget t2AssignmentTargetOf(const T2RemoteConnection& c) {
    return t2AssignmentTarget(c, t2LaneParameterCount(c.lane));
}
