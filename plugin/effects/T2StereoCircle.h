#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

// Where a stretch written into a circle left the write position.
struct T2CircleWrite {
    uint32_t next; // the slot the following sample goes to
    bool wrapped;  // the stretch reached the circle's end at least once
};

// Writes n samples of each channel into two circles of `length` slots from slot `at` (below
// `length`) on, as sample-by-sample writes would leave them, a block copy either side of each wrap.
inline T2CircleWrite writeIntoCircle(float* circleLeft, float* circleRight, uint32_t length, uint32_t at,
                                     const float* left, const float* right, int n) {
    bool wrapped = false;
    while (n > 0) {
        const auto part = static_cast<int>(std::min(static_cast<uint32_t>(n), length - at));
        std::memcpy(circleLeft + at, left, sizeof(float) * static_cast<size_t>(part));
        std::memcpy(circleRight + at, right, sizeof(float) * static_cast<size_t>(part));
        left += part;
        right += part;
        n -= part;
        at += static_cast<uint32_t>(part);
        if (at >= length) {
            at = 0;
            wrapped = true;
        }
    }
    return {at, wrapped};
}
