/*
 * Builds the two looper sync lists once, in a function-local static that a namespace-scope object
 * creates at load time. It also turns a 0..1 value into a row's length in samples or into the
 * row's name. Rows hold lengths in beats (sync values times four), so a length times
 * samplesPerBeatD gives samples.
 */
#include "T2LooperSync.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QxSyncList* buildPlainList() {
    auto* list = new QxSyncList(9);
    t2SetStraightSyncRows(*list, 0);
    // the 1/256 row is twice the 1/128 sync value (not four times its half)
    list->setEntry(8, QxSyncValues[QxSync1_128] * 2.0, "1/256");
    return list;
}

QxSyncList* buildAllList() {
    auto* list = new QxSyncList(18);
    uint32_t row = 0;
    // Each note step fills three rows, dotted, straight and triplet, so six steps fill all 18
    // rows.
    for (int j = 0; j < 6; ++j) {
        for (int type : {QxSync1_2P + j, QxSync1_2 + j, QxSync1_2T + j})
            list->setEntry(row++, QxSyncValues[type] * 4.0, QxSyncStrings[type]);
    }
    return list;
}

struct LooperLists {
    std::unique_ptr<QxSyncList> plain{buildPlainList()};
    std::unique_ptr<QxSyncList> all{buildAllList()};
};

const LooperLists& looperLists() {
    static const LooperLists lists;
    return lists;
}

// Builds the lists at load time, before any instance exists.
struct QxStaticInitializerT2LOOPERSYNC {
    QxStaticInitializerT2LOOPERSYNC() { looperLists(); }
};
const QxStaticInitializerT2LOOPERSYNC doInitT2LOOPERSYNC;

} // namespace

void t2SetStraightSyncRows(QxSyncList& list, uint32_t first) {
    for (int row = 0; row < 8; ++row) {
        const auto type = static_cast<QxSyncTypes>(QxSync1_1 + row);
        list.setEntry(first + static_cast<uint32_t>(row), QxSyncValues[type] * 4.0, QxSyncStrings[type]);
    }
}

const QxSyncList& t2LooperSyncPlain() {
    return *looperLists().plain;
}

const QxSyncList& t2LooperSyncAll() {
    return *looperLists().all;
}

const QxSyncList* t2LooperSyncListForMode(unsigned int mode) {
    if (mode == 0) return &t2LooperSyncPlain();
    if (mode == 1) return &t2LooperSyncAll();
    return nullptr;
}

double t2LooperSyncedSamples(const QxSyncList& list, float v, const QxSystemInfo& info) {
    const uint32_t row = list.getIndex(v);
    const double length = list.getLength(row) * info.samplesPerBeatD;
    // Rows 0 and 1 are kept however short. Below 128 samples the walk goes towards row 1 and keeps
    // the first truncated length above 127, or row 1's length if none is. Example: row 6 at 45
    // samples, with rows 5 and 4 at 90 and 180, gives 180.
    if (length >= 128.0 || row < 2) return length;
    double tried = length;
    for (uint32_t r = row - 1; r >= 1; --r) {
        tried = std::trunc(list.getLength(r) * info.samplesPerBeatD);
        if (tried > 127.0) break;
    }
    return tried;
}

void t2LooperSyncText(unsigned int mode, float v, char* text, size_t textSize) {
    if (const QxSyncList* list = t2LooperSyncListForMode(mode))
        std::snprintf(text, textSize, "%s", list->getName(list->getIndex(v)));
    else
        std::snprintf(text, textSize, ".");
}
