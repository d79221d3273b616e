/*
 * Implements the family's shared helpers: buffers and embedded arrays registered with the memory
 * manager so audio resets clear them, parameter naming and defaults, and tempo-client
 * registration. It also turns 0..1 values into sync rows, periods, divisions, note frequencies and
 * bounded value texts. Row lookups round v × (rows - 1) with qxFxTrunc, so NaN or huge values give
 * defined integers before clamping.
 */
#include "QxFxFamily.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QxAligned.h"
#include "QxNoteNames.h"

bool QxFxBuffer::alloc(QxMemoryManager* newManager, size_t n) {
    // Releasing first frees any old block, so a failed allocation leaves the buffer empty rather
    // than stale.
    release();
    if (n == 0) return false;
    float* fresh = QxAlocAlignedQxFloat(n);
    if (fresh == nullptr) return false;
    std::memset(fresh, 0, n * sizeof(float));
    block = fresh;
    count = n;
    manager = newManager;
    // Registration comes after zeroing and only on success, so the manager lists only complete
    // blocks.
    if (manager) manager->addResetMemory(block, n * sizeof(float));
    return true;
}

void QxFxBuffer::release() {
    if (block == nullptr) return;
    // Deregistering before freeing keeps the manager from clearing memory already returned.
    if (manager) manager->removeResetMemory(block);
    QxDeAlocAligned(block);
    block = nullptr;
    count = 0;
    manager = nullptr;
}

void QxFxBuffer::clear() {
    if (block) std::memset(block, 0, count * sizeof(float));
}

void QxFxBuffer::clear(size_t n) {
    if (block) std::memset(block, 0, std::min(n, count) * sizeof(float));
}

QxFxResetRegions::~QxFxResetRegions() {
    if (regionManager == nullptr) return;
    for (int i = 0; i < numRegions; ++i) regionManager->removeResetMemory(pointers[i]);
}

bool QxFxResetRegions::add(QxMemoryManager* manager, void* pointer, size_t bytes) {
    // Nothing to register is not a failure: true is returned and nothing is recorded.
    if (manager == nullptr || pointer == nullptr) return true;
    // One manager per effect: the records must be removed from the list they went into.
    if (numRegions == kMaxRegions || (regionManager != nullptr && regionManager != manager)) return false;
    regionManager = manager;
    manager->addResetMemory(pointer, bytes);
    pointers[numRegions++] = pointer;
    return true;
}

void qxFxNameParameters(QxEffect& fx, std::initializer_list<const char*> names) {
    unsigned index = 0;
    for (const char* name : names) fx.setParameterName(index++, name);
}

void qxFxSetDefaults(QxEffect& fx, std::initializer_list<float> initial) {
    unsigned index = 0;
    for (float value : initial) {
        // Values beyond the parameter count are ignored, and each default is stored before
        // setParameter applies it.
        if (index >= static_cast<unsigned>(fx.numParameters)) break;
        fx.defaults[index] = value;
        fx.setParameter(index++, value);
    }
}

void qxFxRegisterTempoClient(QxEffect& fx) {
    if (fx.sysinfo.bpmChangeManager) fx.sysinfo.bpmChangeManager->addClient(&fx);
}

void qxFxUnregisterTempoClient(QxEffect& fx) {
    if (fx.sysinfo.bpmChangeManager) fx.sysinfo.bpmChangeManager->removeClient(&fx);
}

const QxSyncList* qxFxSyncList(const QxEffect& fx) {
    return fx.syncLists ? fx.syncLists->getList(fx.syncMode) : nullptr;
}

uint32_t qxFxSyncIndex(const QxSyncList& list, float v) {
    return list.getIndex(v);
}

uint32_t qxFxSyncIndexReversed(const QxSyncList& list, float v) {
    return list.getIndex(1.0f - v);
}

int64_t qxFxSyncSamples(const QxSystemInfo& info, const QxSyncList& list, uint32_t index) {
    if (list.count == 0) return 0;
    const double samples = info.samplesPerBeatD * list.getLength(index);
    // The negated test also returns 0 for NaN.
    if (!(samples > 0.0)) return 0;
    // 9e18 lies just under INT64_MAX, so larger products saturate. For example, 24000 samples per
    // beat × 0.5 beat gives 12000.
    return samples < 9.0e18 ? static_cast<int64_t>(samples) : INT64_MAX;
}

namespace {

const char* const kLfoSyncNames[kQxFxNumLfoSyncRows] = {"OFF",   "4/1",  "3/1",    "2/1", "3/2",   "1/1",
                                                        "1/1 T", "1/2",  "1/2 T",  "1/4", "1/4 T", "1/8",
                                                        "1/8 T", "1/16", "1/16 T", "1/32"};
const float kLfoSyncBeats[kQxFxNumLfoSyncRows] = {0.0f, 16.0f, 12.0f, 8.0f, 6.0f,   4.0f,  3.0f,    2.0f,
                                                  1.5f, 1.0f,  0.75f, 0.5f, 0.375f, 0.25f, 0.1875f, 0.125f};

const char* const kNoteSyncNames[kQxFxNumNoteSyncRows] = {"1/128",  "1/64 T", "1/64",  "1/32 T", "1/32",
                                                          "1/16 T", "1/16",   "1/8 T", "1/8",    "1/4 T",
                                                          "1/4",    "1/2 T",  "1/2",   "1/1",    "1/1"};

const float kDivisions[kQxFxNumDivisions] = {
    42.666668f, 32.0f, 21.333334f, 16.0f, 10.666667f, 8.0f, 5.333333f, 4.0f,
    2.666667f,  2.0f,  1.333333f,  1.0f,  0.666667f,  0.5f, 0.333333f, 0.25f,
};

} // namespace

int qxFxLfoSyncPeriod(const QxSystemInfo& info, float v) {
    // Example: v = 0.6 gives trunc(9.5) = row 9, one beat, which is 24000 samples at 24000 samples
    // per beat. Row 0 returns 0, which the flanger treats as a standing LFO.
    const int k = std::clamp(qxFxTrunc(v * 15.0f + 0.5f), 0, kQxFxNumLfoSyncRows - 1);
    return k == 0 ? 0 : qxFxTrunc(info.samplesPerBeat * kLfoSyncBeats[k]);
}

void qxFxLfoSyncText(float v, char* text) {
    // The row is not clamped here, so an out-of-range value leaves the text untouched.
    const int k = qxFxTrunc(v * 15.0f + 0.5f);
    if (k >= 0 && k < kQxFxNumLfoSyncRows) qxFxText(text, "%s", kLfoSyncNames[k]);
}

int qxFxNoteSyncRow(float v) {
    return std::clamp(qxFxTrunc(v * 14.0f + 0.5f), 0, kQxFxNumNoteSyncRows - 1);
}

void qxFxNoteSyncText(float v, char* text) {
    const int k = qxFxTrunc(v * 14.0f + 0.5f);
    if (k >= 0 && k < kQxFxNumNoteSyncRows) qxFxText(text, "%s", kNoteSyncNames[k]);
}

float qxFxDivision(float v) {
    // The order is reversed: v = 1 selects entry 0 and v = 0 entry 15, while v = 0.5 gives
    // trunc(8) = entry 8, 2.666667.
    return kDivisions[std::clamp(qxFxTrunc(15.0f * (1.0f - v) + 0.5f), 0, kQxFxNumDivisions - 1)];
}

float qxFxNoteFrequency(const QxSystemInfo& info, float position) {
    const float last = static_cast<float>(kQxNumNoteFrequencies - 1);
    // The negated test also sends NaN to position 0.
    if (!(position >= 0.0f)) position = 0.0f;
    if (position > last) position = last;
    const int k = static_cast<int>(position);
    // Row k holds a frequency and a slope, so position 60.25 adds a quarter of row 60's slope. At
    // the last position the fraction is 0, so no row beyond it is read.
    return info.noteFrequencies[k][0] + (position - static_cast<float>(k)) * info.noteFrequencies[k][1];
}

void qxFxText(char* text, const char* format, ...) {
    if (text == nullptr) return;
    va_list args;
    va_start(args, format);
    // vsnprintf truncates to kQxValueTextSize bytes, terminator included.
    std::vsnprintf(text, kQxValueTextSize, format, args);
    va_end(args);
}

void qxFxNoteText(int note, char* text) {
    note = std::clamp(note, 0, 126);
    // Note 60 gives name index 0 and octave 60 / 12 - 2 = 3.
    qxFxText(text, "%s%d", s_NoteNames[note % 12], note / 12 - 2);
}

void qxFxPercentText(float v, char* text) {
    qxFxText(text, "%3.2f %%", static_cast<double>(v * 100.0f));
}

void qxFxPlainPercentText(float v, char* text) {
    qxFxText(text, "%3.2f", static_cast<double>(v * 100.0f));
}

void qxFxDbText(float db, char* text) {
    qxFxText(text, "%.2f db", static_cast<double>(db));
}

void qxFxPanText(float v, char* text) {
    // The centre band includes 0.49 and 0.51. v = 0.25 gives L50 and v = 0 gives L100.
    if (v < 0.49f)
        qxFxText(text, "L%d", qxFxTrunc(100.0f - 200.0f * v));
    else if (v <= 0.51f)
        qxFxText(text, "Center");
    else
        qxFxText(text, "R%d", qxFxTrunc(200.0f * v - 100.0f));
}
