#pragma once
// Pieces the self-mixing loopers, reversers and delays of the effect library share: the block's
// equal-power dry/wet ramp, their value texts and the sync menu listed from long to short.
#include <cmath>
#include <string>
#include <vector>

#include "QxFxFamily.h"
#include "QxSyncList.h"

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
    float nextDry() { return dry += dryStep; }
    float nextWet() { return wet += wetStep; }
};

// The smoothed mix x after a block of n samples: x + n x step, held inside 0..1.
inline float qxFxMixAfter(float x, float step, int n) {
    const float x1 = x + static_cast<float>(n) * step;
    return x1 < 0.0f ? 0.0f : (x1 > 1.0f ? 1.0f : x1);
}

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
