#pragma once
// Pieces the self-mixing loopers, reversers and delays of the effect library share: the block's
// equal-power dry/wet ramp, their value texts, the sync menu listed from long to short, the gate
// parameter's edges and the recording of the input into recordings and rings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QxFxFamily.h"
#include "QxSyncList.h"

// The smoothed mix x after a block of n samples: x + n x step, held inside 0..1.
inline float qxFxMixAfter(float x, float step, int n) {
    const float x1 = x + static_cast<float>(n) * step;
    return x1 < 0.0f ? 0.0f : (x1 > 1.0f ? 1.0f : x1);
}

// Equal-power gains of a block: from sqrt(1 - x0) and sqrt(x0) towards sqrt(1 - x1) and sqrt(x1) in
// n + 1 equal steps, one step added before each sample (the last sample stays one step short).
// Values outside 0..1 are held at its ends so the roots stay real.
struct QxFxMixRamp {
    float dry = 1.0f, wet = 0.0f;
    float dryStep = 0.0f, wetStep = 0.0f;

    static float root(float v) { return v > 0.0f ? std::sqrt(v < 1.0f ? v : 1.0f) : 0.0f; }

    void begin(float x0, float x1, int n) {
        dry = root(1.0f - x0);
        wet = root(x0);
        if (x1 == x0) {
            dryStep = wetStep = 0.0f;
            return;
        }
        const float inv = 1.0f / static_cast<float>(n + 1);
        dryStep = (root(1.0f - x1) - dry) * inv;
        wetStep = (root(x1) - wet) * inv;
    }
    // The ramp of a block of n samples from the smoothed mix x, which moves on to where the block
    // ends (qxFxMixAfter).
    void startBlock(float& x, float step, int n) {
        const float x0 = x;
        x = qxFxMixAfter(x0, step, n);
        begin(x0, x, n);
    }
    // The same, except that a step too small to change x over the block leaves x as it is.
    void startBlockUnlessStill(float& x, float step, int n) {
        if (x + static_cast<float>(n) * step == x)
            begin(x, x, n);
        else
            startBlock(x, step, n);
    }
    float nextDry() { return dry += dryStep; }
    float nextWet() { return wet += wetStep; }
};

// "%1.2f %%", "%2.1f %%" or "%3.0f %%" of v x 100, by its magnitude: below 10, below 100, above.
inline void qxFxMagnitudePercentText(float v, char* text) {
    const float p = v * 100.0f;
    const float m = std::fabs(p);
    qxFxText(text, m < 10.0f ? "%1.2f %%" : (m < 100.0f ? "%2.1f %%" : "%3.0f %%"), static_cast<double>(p));
}

// "-100 %" below 0.0001, "100 %" above 0.99999, else "%2.1f %%" of 200 v - 100.
inline void qxFxBipolarPercentText(float v, char* text) {
    const auto d = static_cast<double>(v);
    if (d < 0.0001)
        qxFxText(text, "-100 %%");
    else if (d > 0.99999)
        qxFxText(text, "100 %%");
    else
        qxFxText(text, "%2.1f %%", static_cast<double>(v * 200.0f - 100.0f));
}

// The list's names from its last entry to its first (menu item m is entry count - 1 - m).
inline void qxFxReversedSyncMenu(const QxSyncList* list, std::vector<std::string>& entries) {
    if (list == nullptr) return;
    entries.reserve(entries.size() + list->count);
    for (uint32_t m = list->count; m-- > 0;) entries.emplace_back(list->getName(m));
}

// The name of the entry a value selects on a list that runs from long (v = 1) to short.
inline void qxFxReversedSyncText(const QxSyncList* list, float v, char* text) {
    if (list != nullptr) qxFxText(text, "%s", list->getName(qxFxSyncIndexReversed(*list, v)));
}

// Samples of the entry a value selects on such a list; 0 without a list.
inline int64_t qxFxReversedSyncSamples(const QxSystemInfo& info, const QxSyncList* list, float v) {
    return list != nullptr ? qxFxSyncSamples(info, *list, qxFxSyncIndexReversed(*list, v)) : 0;
}

// The sync menu's step count for the size parameter: the entries of the effect's list, 0 without
// one.
inline float qxFxSyncSteps(const QxEffect& fx) {
    const QxSyncList* list = qxFxSyncList(fx);
    return list ? list->countF : 0.0f;
}

// A start/stop parameter: +1 when it turns to a value other than 0, -1 when it turns to 0, 0 when
// it repeats its last value. The value is remembered.
inline int qxFxGateEdge(float value, float& last) {
    if (value == last) return 0;
    last = value;
    return value != 0.0f ? 1 : -1;
}

// Writes the block into a ring of `length` samples from `position` on, wrapping; the position
// ends on the next sample to write.
inline void qxFxRingWrite(const float* left, const float* right, int count, float* ringLeft, float* ringRight,
                          int32_t& position, int32_t length) {
    if (length < 1) return;
    if (position < 0 || position >= length) position = 0;
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, length - position);
        std::copy(left + done, left + done + n, ringLeft + position);
        std::copy(right + done, right + done + n, ringRight + position);
        done += n;
        position += n;
        if (position >= length) position = 0;
    }
}

// Copies a ring of `length` samples whose oldest sample is at `position` into dest, oldest first.
inline void qxFxUnrollRing(const float* ring, int32_t length, int32_t position, float* dest) {
    if (length < 1) return;
    const int32_t p = std::clamp(position, 0, length);
    std::copy(ring + p, ring + length, dest);
    std::copy(ring, ring + p, dest + (length - p));
}

// Writes the block sample by sample into a recording from `position` on. Once the sample at
// last - 1 (or beyond) is written the recording is over: false, with the position left on it.
inline bool qxFxRecordUntilLast(const float* left, const float* right, int count, float* recordLeft,
                                float* recordRight, int32_t& position, int32_t last) {
    for (int i = 0; i < count; ++i) {
        recordLeft[position] = left[i];
        recordRight[position] = right[i];
        if (position + 1 >= last) return false;
        ++position;
    }
    return true;
}

// Copies the block into a recording from `position` on, up to `end` at most. Once the end is
// reached the recording is over: false, with the position on the end (or where it was, when
// already past it).
inline bool qxFxRecordUpTo(const float* left, const float* right, uint32_t count, float* recordLeft,
                           float* recordRight, uint32_t& position, uint32_t end) {
    if (position < end) {
        const uint32_t n = std::min(count, end - position);
        std::copy(left, left + n, recordLeft + position);
        std::copy(right, right + n, recordRight + position);
        position += n;
    }
    return position < end;
}
