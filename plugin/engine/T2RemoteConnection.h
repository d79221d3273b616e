#pragma once
#include <cstdint>

// One MIDI controller assignment. pattern -1: every pattern; lane -1: `parameter` is a host
// parameter index (124: the randomise trigger); zoneId -1: every zone; parameter 0: the lane's
// On/Off, p >= 1: parameter lane p - 1; kind -1: the lane's value, 0..10: a modulation setting.
struct T2RemoteConnection {
    int32_t pattern = -1;
    int32_t lane = -1;
    int32_t zoneId = -1;
    int32_t parameter = -1;
    int32_t kind = -1;

    bool operator==(const T2RemoteConnection&) const = default;
};
