/*
 * Keeps the process's list of plug-in instances as pairs of a parameters object and its effect
 * record, held in parallel vectors at the same index. Writers serialise on writerMutex, copy the
 * latest snapshot, change the copy and publish it whole. Readers only scan whichever snapshot they
 * were handed. Removing the last pair publishes no snapshot at all, so readers then see an empty
 * table.
 */
#include "QxAAXInstanceTable.h"

#include <memory>

QxAAXWrapperParameters* QxAAXInstanceTable::Reader::find(const AEffect* effect) const {
    const Snapshot* s = get();
    if (!s || !effect) return nullptr;
    // A linear scan, matching by record address only; with the same record listed twice, the first
    // pair wins.
    for (size_t i = 0; i < s->identlist2.size(); ++i)
        if (s->identlist2[i] == effect) return s->classlist2[i];
    return nullptr;
}

QxAAXInstanceTable& QxAAXInstanceTable::shared() {
    static QxAAXInstanceTable table;
    return table;
}

void QxAAXInstanceTable::add(QxAAXWrapperParameters* parameters, AEffect* effect) {
    std::lock_guard<std::mutex> lock(writerMutex);
    auto next = std::make_unique<Snapshot>();
    // The new snapshot starts as a copy of the latest, so a reader still holding the old one never
    // sees a half-changed table.
    if (const Snapshot* old = snapshots.latest()) *next = *old;
    next->classlist2.push_back(parameters);
    next->identlist2.push_back(effect);
    // The counter always equals the number of pairs, so count() needs no scan.
    next->instancecounter2 = int32_t(next->classlist2.size());
    snapshots.publish(std::move(next));
}

bool QxAAXInstanceTable::remove(const QxAAXWrapperParameters* parameters) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const Snapshot* old = snapshots.latest();
    if (!old) return false;
    size_t at = 0;
    while (at < old->classlist2.size() && old->classlist2[at] != parameters) ++at;
    if (at == old->classlist2.size()) return false;
    std::unique_ptr<Snapshot> next;
    if (old->classlist2.size() > 1) { // the last one out leaves no table at all
        next = std::make_unique<Snapshot>(*old);
        next->classlist2.erase(next->classlist2.begin() + std::ptrdiff_t(at));
        next->identlist2.erase(next->identlist2.begin() + std::ptrdiff_t(at));
        next->instancecounter2 = int32_t(next->classlist2.size());
    }
    // With one pair left, next stays null; publishing it makes get() null, so find answers null
    // and count 0.
    snapshots.publish(std::move(next));
    return true;
}
