#pragma once
#include "QxSystemInfo.h"

// N small state-variable filters side by side, the lane-wise form of QxBsmallfilter. Each lane
// outputs the state word its selector points to (band by default: a band-pass).
// Audio thread for process(); no allocation.
template <int N> class QxSmallFilterSSE {
public:
    static_assert(N % 4 == 0, "lanes are processed four at a time");
    enum Output { kLow, kHigh, kBand };

    // main thread; with a manager the three state arrays are cleared by a memory reset
    explicit QxSmallFilterSSE(QxMemoryManager* manager = nullptr) : memoryManager(manager) {
        for (int k = 0; k < N; ++k) {
            f[k] = 0.5f;
            selector[k] = &band[k];
        }
        if (memoryManager) {
            memoryManager->addResetMemory(low, sizeof low);
            memoryManager->addResetMemory(high, sizeof high);
            memoryManager->addResetMemory(band, sizeof band);
        }
    }
    ~QxSmallFilterSSE() {
        if (memoryManager) {
            memoryManager->removeResetMemory(low);
            memoryManager->removeResetMemory(high);
            memoryManager->removeResetMemory(band);
        }
    }
    QxSmallFilterSSE(const QxSmallFilterSSE&) = delete;
    QxSmallFilterSSE& operator=(const QxSmallFilterSSE&) = delete;

    void setOutput(int lane, Output which) {
        if (lane < 0 || lane >= N) return;
        selector[lane] = which == kLow ? &low[lane] : which == kHigh ? &high[lane] : &band[lane];
    }

    void clearState() {
        for (int k = 0; k < N; ++k) low[k] = high[k] = band[k] = 0.0f;
    }

    // One sample per lane.
    void process(const float* in, float* out) {
        for (int k = 0; k < N; ++k) {
            high[k] = in[k] - (q[k] * band[k] + low[k]);
            band[k] = high[k] * f[k] + band[k];
            low[k] = band[k] * f[k] + low[k];
        }
        for (int k = 0; k < N; ++k) out[k] = *selector[k];
    }

    alignas(16) float low[N] = {};
    alignas(16) float high[N] = {};
    alignas(16) float band[N] = {};
    alignas(16) float f[N] = {};
    alignas(16) float q[N] = {};
    const float* selector[N];
    QxMemoryManager* memoryManager;
};
