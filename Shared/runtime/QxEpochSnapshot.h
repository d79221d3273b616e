#pragma once
// A value that readers on any thread see whole, without a lock or a wait, while writers replace
// it: the value sits behind an atomic pointer, and a replaced value is freed once no read section
// can still hold it (QxEpochGuard).
#include "QxEpochGuard.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

template <class T> class QxEpochSnapshot {
public:
    // A read section: the value it saw stays valid until it ends. Short-lived, one thread.
    class Reader {
    public:
        explicit Reader(const QxEpochSnapshot& owner) : section(owner.guard), value(owner.current.load()) {}
        // Null before the first value was published, or after null was.
        const T* get() const { return value; }
        const T& operator*() const { return *value; }
        const T* operator->() const { return value; }

    private:
        QxEpochGuard::ReadSection section; // first: counted in before the value is read
        const T* value;
    };

    QxEpochSnapshot() = default;
    ~QxEpochSnapshot() { delete current.load(); }
    QxEpochSnapshot(const QxEpochSnapshot&) = delete;
    QxEpochSnapshot& operator=(const QxEpochSnapshot&) = delete;

    // Writers; the owner lets one in at a time. The value readers get now.
    const T* latest() const { return current.load(); }
    // Puts next (null allowed) in place and frees the value it replaces, with any kept before,
    // once no reader can hold them: it waits for the readers that began before it. For owners
    // that must know no reader is left when it returns (the replaced value points at objects the
    // caller frees next). A writer inside a read section of its own keeps them for a later
    // publish instead of waiting for itself.
    // Both epoch slots are drained: a replace before may have moved the epoch on while sections
    // of the epoch before it still held what it retired.
    void publish(std::unique_ptr<T> next) {
        retireCurrent(std::move(next));
        if (retired.empty() || !guard.waitForReaders() || !guard.waitForReaders()) return;
        live.fetch_sub(retired.size());
        retired.clear();
    }
    // Puts next in place without waiting for any reader: the replaced value is freed now when no
    // reader can hold it, or else by a later replace or the destructor. A writer that holds a read
    // section, or waits on something a reader holds, cannot wait for itself here.
    void replace(std::unique_ptr<T> next) {
        retireCurrent(std::move(next));
        collect();
    }
    // Frees the replaced values no reader can hold any more; never waits.
    void collect() {
        while (!retired.empty() && !QxEpochGuard::unreachable(retired.back().epoch, guard.currentEpoch()) &&
               guard.tryAdvance()) {
        }
        const uint64_t now = guard.currentEpoch();
        live.fetch_sub(std::erase_if(
            retired, [now](const Retired& r) { return QxEpochGuard::unreachable(r.epoch, now); }));
    }
    // Values not yet freed: the current one and those kept for readers.
    size_t liveCount() const { return live.load(); }
    // Sections on this guard keep every value they see valid.
    const QxEpochGuard& readGuard() const { return guard; }

private:
    QxEpochGuard guard;
    std::atomic<T*> current{nullptr};
    struct Retired {
        uint64_t epoch = 0; // the epoch when it went out of reach
        std::unique_ptr<T> value;
    };

    void retireCurrent(std::unique_ptr<T> next) {
        retired.reserve(retired.size() + 1); // nothing changes when this throws
        if (next) live.fetch_add(1);
        std::unique_ptr<T> old(current.exchange(next.release()));
        if (old) retired.push_back(Retired{guard.currentEpoch(), std::move(old)});
    }

    std::vector<Retired> retired; // writers only
    std::atomic<size_t> live{0};
};
