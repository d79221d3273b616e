#pragma once
// What every effect of the framework's effect library shares, so each effect file keeps only its
// own DSP:
//   - kQxAntiDenormal and qxFastSine, the family's feedback offset and LFO sine;
//   - QxFxBuffer (aligned sample buffer) and QxFxResetRegions (embedded arrays): memory that an
//     audio reset clears, registered with the memory manager after allocation and removed from its
//     list before it is freed; qxFxFitArray and qxFxClearArrays, the re-sizing and clearing of
//     the effects' arrays;
//   - qxFxRegisterTempoClient / qxFxUnregisterTempoClient: the last step of construction and the
//     first of destruction for effects that follow tempo and rate changes;
//   - qxFxNameParameters / qxFxSetDefaults: the parameter names and defaults a constructor sets;
//   - sync-list lookups (entry index from a value, its length in samples), the fixed sync rows of
//     the LFO effects and of the delay and loop, the delays' sixteen beat divisions, and
//     note-pitched values (frequency from the note table, "%s%d" note texts);
//   - qxFxTrunc, a saturating truncation for values derived from parameters;
//   - bounded value texts ("%3.2f %%", "%3.2f", "%.2f db", pan);
//   - qxFxClockGlide and QxFxGlide, the control-rate glide that reaches its target one clock
//     interval after clock().
// Effects are driven by their owner in steps of one clock interval (sysinfo.rateDivisorInt samples):
// clock() once per interval when needsClock() is true, block calls of at most one interval.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxSyncList.h"
#include "QxSystemInfo.h"

// Added to samples written into feedback paths and filter states, so decaying tails never turn
// denormal.
constexpr float kQxAntiDenormal = 1e-10f;

// Parabolic sine with one refinement stage, for a phase in [-pi, pi); error below 0.001.
inline float qxFastSine(float x) {
    const float ax = x < 0.0f ? -x : x;
    float y = 1.2732395f * x - 0.4052847f * x * ax;
    const float ay = y < 0.0f ? -y : y;
    y = 0.225f * (y * ay - y) + y;
    return y;
}

// Truncation towards zero that saturates at the int range and gives 0 for NaN: parameter values
// outside 0..1 must not turn into undefined conversions.
inline int qxFxTrunc(double x) {
    if (!(x > -2147483648.0)) return x != x ? 0 : INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(x);
}

// A 16-byte aligned float buffer that an audio reset clears. The owner serialises alloc and
// release against processing (they run on tempo or rate changes, never in a block).
class QxFxBuffer {
public:
    QxFxBuffer() = default;
    ~QxFxBuffer() { release(); }
    QxFxBuffer(const QxFxBuffer&) = delete;
    QxFxBuffer& operator=(const QxFxBuffer&) = delete;

    // main thread; may allocate. Replaces the block by n zeroed samples registered with the manager
    // (when there is one). On failure, or for n = 0, the buffer stays absent and false is returned.
    bool alloc(QxMemoryManager* manager, size_t n);
    // Removes the block from its manager's list, then frees it.
    void release();
    // audio thread; no allocation
    void clear();
    // audio thread; clears the first n samples (at most the size)
    void clear(size_t n);

    float* data() const { return block; }
    size_t size() const { return count; }
    bool empty() const { return block == nullptr; }
    float& operator[](size_t i) const { return block[i]; }

private:
    float* block = nullptr;
    size_t count = 0;
    QxMemoryManager* manager = nullptr;
};

// Arrays embedded in an effect (rings, states) that an audio reset clears: each is registered once
// with the manager and removed from its list when this object dies. Up to kMaxRegions entries.
class QxFxResetRegions {
public:
    static constexpr int kMaxRegions = 16;

    QxFxResetRegions() = default;
    ~QxFxResetRegions();
    QxFxResetRegions(const QxFxResetRegions&) = delete;
    QxFxResetRegions& operator=(const QxFxResetRegions&) = delete;

    // main thread; may allocate (in the manager). A null manager records nothing; false when full.
    bool add(QxMemoryManager* manager, void* pointer, size_t bytes);
    int size() const { return numRegions; }

private:
    QxMemoryManager* regionManager = nullptr;
    void* pointers[kMaxRegions] = {};
    int numRegions = 0;
};

// thread of a tempo or rate change; may allocate. An array whose block holds n samples keeps it and
// its contents (size n); otherwise it gets a new zeroed block of n. False, with the array as it
// was, when that allocation fails.
inline bool qxFxFitArray(QxArray<float>& a, size_t n) {
    if (a.capacity >= n) {
        a.size = n;
        return true;
    }
    return a.alloc(n);
}

// audio thread; zeroes each array's whole capacity (an array without a block is skipped)
inline void qxFxClearArrays(std::initializer_list<QxArray<float>*> arrays) {
    for (QxArray<float>* a : arrays)
        if (a->data) std::fill(a->data, a->data + a->capacity, 0.0f);
}

// main thread; the effect joins the tempo-change manager of its system information (when there is
// one): the last step of construction.
void qxFxRegisterTempoClient(QxEffect& fx);
// main thread; removes the first occurrence; an effect that never registered is simply not found.
void qxFxUnregisterTempoClient(QxEffect& fx);

// main thread; names parameters 0, 1, ... in this order.
void qxFxNameParameters(QxEffect& fx, std::initializer_list<const char*> names);
// main thread; parameters 0, 1, ... take these values as their defaults, and setParameter applies
// them in this order.
void qxFxSetDefaults(QxEffect& fx, std::initializer_list<float> initial);

// The list of the effect's sync mode; null without a sync list set.
const QxSyncList* qxFxSyncList(const QxEffect& fx);
// truncate((count - 1) v + 0.5), kept inside the list (0 for an empty list, NaN counts as 0).
uint32_t qxFxSyncIndex(const QxSyncList& list, float v);
// The same of 1 - v, for the effects whose lists run from long to short.
uint32_t qxFxSyncIndexReversed(const QxSyncList& list, float v);
// samples per beat (double) x the entry's length in beats, truncated; 0 for an empty list.
int64_t qxFxSyncSamples(const QxSystemInfo& info, const QxSyncList& list, uint32_t index);

// The synced rates of the flanger's and the chorus's LFO: row trunc(15 v + 0.5) of sixteen, "OFF"
// (the LFO stands) and "4/1" (16 beats) down to "1/32" (1/8 beat).
constexpr int kQxFxNumLfoSyncRows = 16;
// Samples of one LFO period, truncated; rows outside the table are held at its ends; 0 for "OFF".
int qxFxLfoSyncPeriod(const QxSystemInfo& info, float v);
// The row's name; nothing for a row outside the table.
void qxFxLfoSyncText(float v, char* text);

// The synced lengths of the delay and the loop: row trunc(14 v + 0.5) of fifteen, "1/128" to
// "1/1", straight and triplet alternating (the last two rows are both "1/1": 3 and 4 beats).
constexpr int kQxFxNumNoteSyncRows = 15;
// The row of a value, held inside the table.
int qxFxNoteSyncRow(float v);
// The row's name; nothing for a row outside the table.
void qxFxNoteSyncText(float v, char* text);

// The delays' sixteen beat divisions, from 42.666668 (3/128 beat) to 0.25 (four beats), dotted and
// straight alternating: a value v picks entry trunc(15 (1 - v) + 0.5), held inside the table, and
// the delay is samples per beat / the entry.
constexpr int kQxFxNumDivisions = 16;
float qxFxDivision(float v);

// Frequency in Hz at a fractional position of the note table (position 36 is MIDI note 0),
// interpolated between neighbours; positions outside the table are held at its ends.
float qxFxNoteFrequency(const QxSystemInfo& info, float position);

// Value texts, bounded to kQxValueTextSize bytes; a null text is ignored.
// "%s%d": note name and octave n / 12 - 2 of note n, held inside 0..126.
void qxFxNoteText(int note, char* text);
// "%3.2f %%" of v x 100.
void qxFxPercentText(float v, char* text);
// "%3.2f" of v x 100.
void qxFxPlainPercentText(float v, char* text);
// "%.2f db" of a level in dB.
void qxFxDbText(float db, char* text);
// "L%d" below 0.49, "Center" up to 0.51, "R%d" above (200v - 100 from the centre).
void qxFxPanText(float v, char* text);
// printf into a value text.
void qxFxText(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One control-rate glide step, the family's convention: the per-sample step that brings the value
// to the target one clock interval later; a step strictly between the bounds (-snap and snap in the
// short form) is dropped and the value set to the target at once.
template <typename T>
inline void qxFxClockGlide(T& value, T& step, std::type_identity_t<T> target,
                           std::type_identity_t<T> reciprocal, std::type_identity_t<T> lower,
                           std::type_identity_t<T> upper) {
    step = (target - value) * reciprocal;
    if (step > lower && step < upper) {
        step = T(0);
        value = target;
    }
}
template <typename T>
inline void qxFxClockGlide(T& value, T& step, std::type_identity_t<T> target,
                           std::type_identity_t<T> reciprocal, std::type_identity_t<T> snap) {
    qxFxClockGlide(value, step, target, reciprocal, -snap, snap);
}

// A value that the owner sets and clock() approaches: per-sample step = (target - current) x the
// reciprocal of the clock interval, so it arrives after one interval; a step smaller in magnitude
// than 1e-7 (float) or 1e-8 (double) is dropped and the value set to the target.
template <typename T> struct QxFxGlide {
    static_assert(std::is_floating_point_v<T>);
    static constexpr T kSnap = std::is_same_v<T, float> ? T(1e-7) : T(1e-8);

    // control rate; reciprocal = 1 / clock interval
    void clock(T reciprocal) { qxFxClockGlide(current, step, target, reciprocal, kSnap); }
    void jump() {
        current = target;
        step = T(0);
    }
    void jumpTo(T value) {
        target = value;
        jump();
    }
    // audio thread; one sample
    T next() {
        current += step;
        return current;
    }

    T current = T(0);
    T target = T(0);
    T step = T(0);
};
