/*
 * Counts runs of marked steps for glides and estimates a loop's tempo from its sample length. The
 * window table holds the tempo ranges that calculateTempo tests.
 */
#include "QxTempoHelpers.h"

#include <cmath>

namespace {
// Index = trunc(position). With start 2.5, end 5 and steps {…,8,8,1}, indices 2 and 3 match and
// index 4 stops the loop, so the result is 2.
template <typename Match> float countGlide(float end, float start, const float* steps, Match match) {
    if (!steps || !(start >= 0.0f)) return 0.0f;
    float count = 0.0f;
    for (float position = start; position < end; position += 1.0f) {
        if (!match(steps[static_cast<uint32_t>(position)])) break;
        // Past float precision, adding 1 no longer moves the position, and without this check the
        // loop would never end.
        if (position + 1.0f == position) break; // beyond float resolution
        count += 1.0f;
    }
    return count;
}
} // namespace

float solGlide(float end, float start, const float* steps) {
    return countGlide(end, start, steps, [](float v) { return v == 8.0f; });
}

float solGlide2(float end, float start, const float* steps) {
    return countGlide(end, start, steps, [](float v) { return v == 8.0f || v == 7.0f; });
}

double calculateTempo(uint32_t length, double beatLength, uint32_t* beats) {
    struct Window {
        double low, high;
        uint32_t beats;
    };
    static constexpr Window windows[] = {{0.675, 1.325, 1}, {1.35, 2.65, 2},  {2.7, 5.3, 4},
                                         {5.4, 10.6, 8},    {10.8, 21.2, 16}, {21.6, 42.4, 32}};
    if (length == 0) return 0.0;
    const double l = length;
    for (const Window& w : windows) {
        // The windows leave gaps, e.g. between 1.325 and 1.35 beats, where the result is 0. For
        // beatLength 22050 and length 88200, the 4-beat window matches and perBeat is 22050, so
        // floor(12000.5) * 0.01 gives 120.00.
        if (l > w.low * beatLength && l < w.high * beatLength) {
            const uint32_t perBeat = length / w.beats;
            if (perBeat == 0) return 0.0; // a beat length far below one sample
            if (beats) *beats = w.beats;
            return std::floor(beatLength * 12000.0 / perBeat + 0.5) * 0.01;
        }
    }
    return 0.0;
}
