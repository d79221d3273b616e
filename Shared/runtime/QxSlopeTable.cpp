/*
 * Builds the standard slope table once on the heap and hands out its curve pointers.
 * Initialisation uses double-checked locking: a lock-free acquire load serves the common case, and
 * the mutex decides which thread builds. deInitSlopeTable swaps the pointer out under the same
 * mutex, and a static object calls it at program exit.
 */
#include "QxSlopeTable.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {
struct SlopeTable {
    float points[kQxNumSlopeCurves][kQxSlopeCurveStride];
    float* curves[kQxNumSlopeCurves];

    SlopeTable() {
        for (uint32_t k = 0; k < kQxNumSlopeCurves / 2; ++k) {
            const double a = 0.707 + (k + 1) * 0.011046875;
            const double e = 0.7071 * a + 0.5;
            for (uint32_t i = 0; i < kQxSlopeCurvePoints; ++i) {
                const double v = i / 128.0 - a * std::sin(0.012271847 * i / e);
                points[k][i] = static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
            }
        }
        // The upper half mirrors the lower half: curve 64 is 1 minus curve 63, and curve 127 is 1
        // minus curve 0.
        for (uint32_t k = kQxNumSlopeCurves / 2; k < kQxNumSlopeCurves; ++k)
            for (uint32_t i = 0; i < kQxSlopeCurvePoints; ++i)
                points[k][i] = 1.0f - points[kQxNumSlopeCurves - 1 - k][i];
        for (uint32_t k = 0; k < kQxNumSlopeCurves; ++k) {
            points[k][kQxSlopeCurvePoints] = 127.0f / 128.0f;
            // curves[k] points into the same object, so the pointers stay valid exactly as long as
            // the table does.
            curves[k] = points[k];
        }
    }
};

// Both constant-initialised, so usable from other translation units' static initialisers, and
// defined before the release object so they outlive it.
std::mutex s_tableMutex;
std::atomic<SlopeTable*> s_slopeTable{nullptr};

// Releases the table at program exit.
struct SlopeTableRelease {
    ~SlopeTableRelease() { deInitSlopeTable(); }
} s_slopeTableRelease;
} // namespace

void initSlopeTable() {
    if (s_slopeTable.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(s_tableMutex);
    // A relaxed load is enough here, because holding the mutex orders it after any earlier build's
    // store.
    if (s_slopeTable.load(std::memory_order_relaxed)) return;
    s_slopeTable.store(new SlopeTable(), std::memory_order_release);
}

void deInitSlopeTable() {
    std::lock_guard<std::mutex> lock(s_tableMutex);
    delete s_slopeTable.exchange(nullptr, std::memory_order_acq_rel);
}

float** getStandartSlopeTable() {
    SlopeTable* table = s_slopeTable.load(std::memory_order_acquire);
    if (!table) {
        initSlopeTable();
        table = s_slopeTable.load(std::memory_order_acquire);
    }
    return table->curves;
}
