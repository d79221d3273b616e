#include "QxAAXInstanceTable.h"

#include <thread>

namespace {
// Read sections the calling thread is inside; a writer in one must not wait for itself.
thread_local int t_readDepth = 0;
} // namespace

QxAAXInstanceTable::Reader::Reader(const QxAAXInstanceTable& t) : table(t) {
    // Count ourselves in the epoch that is current after the count went up, so that a writer that
    // flips the epoch afterwards waits for us.
    for (;;) {
        epoch = table.epoch.load() & 1u;
        table.readers[epoch].fetch_add(1);
        if ((table.epoch.load() & 1u) == epoch) break;
        table.readers[epoch].fetch_sub(1);
    }
    snapshot = table.current.load();
    ++t_readDepth;
}

QxAAXInstanceTable::Reader::~Reader() {
    --t_readDepth;
    table.readers[epoch].fetch_sub(1);
}

QxAAXWrapperParameters* QxAAXInstanceTable::Reader::find(const AEffect* effect) const {
    if (!snapshot || !effect) return nullptr;
    for (size_t i = 0; i < snapshot->identlist2.size(); ++i)
        if (snapshot->identlist2[i] == effect) return snapshot->classlist2[i];
    return nullptr;
}

QxAAXInstanceTable::~QxAAXInstanceTable() {
    delete current.load();
    for (Snapshot* s : retired) delete s;
}

QxAAXInstanceTable& QxAAXInstanceTable::shared() {
    static QxAAXInstanceTable table;
    return table;
}

void QxAAXInstanceTable::add(QxAAXWrapperParameters* parameters, AEffect* effect) {
    std::lock_guard<std::mutex> lock(writerMutex);
    auto* next = new Snapshot;
    if (const Snapshot* old = current.load()) *next = *old;
    next->classlist2.push_back(parameters);
    next->identlist2.push_back(effect);
    next->instancecounter2 = int32_t(next->classlist2.size());
    publish(next);
}

bool QxAAXInstanceTable::remove(const QxAAXWrapperParameters* parameters) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const Snapshot* old = current.load();
    if (!old) return false;
    size_t at = 0;
    while (at < old->classlist2.size() && old->classlist2[at] != parameters) ++at;
    if (at == old->classlist2.size()) return false;
    Snapshot* next = nullptr;
    if (old->classlist2.size() > 1) { // the last one out leaves no table at all
        next = new Snapshot(*old);
        next->classlist2.erase(next->classlist2.begin() + std::ptrdiff_t(at));
        next->identlist2.erase(next->identlist2.begin() + std::ptrdiff_t(at));
        next->instancecounter2 = int32_t(next->classlist2.size());
    }
    publish(next);
    return true;
}

void QxAAXInstanceTable::publish(Snapshot* next) {
    Snapshot* old = current.exchange(next);
    if (!old) return;
    if (t_readDepth > 0) {
        retired.push_back(old);
        return;
    }
    const uint32_t oldEpoch = epoch.fetch_add(1) & 1u;
    while (readers[oldEpoch].load() != 0) std::this_thread::yield();
    delete old;
}
