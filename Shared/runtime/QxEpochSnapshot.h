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
    // once no reader can hold them. A writer inside a read section of its own keeps them for a
    // later publish instead of waiting for itself.
    void publish(std::unique_ptr<T> next) {
        retired.reserve(retired.size() + 1); // nothing changes when this throws
        if (next) live.fetch_add(1);
        std::unique_ptr<T> old(current.exchange(next.release()));
        if (old) retired.push_back(std::move(old));
        if (retired.empty() || !guard.waitForReaders()) return;
        live.fetch_sub(retired.size());
        retired.clear();
    }
    // Values not yet freed: the current one and those kept for readers.
    size_t liveCount() const { return live.load(); }
    // Sections on this guard keep every value they see valid.
    const QxEpochGuard& readGuard() const { return guard; }

private:
    QxEpochGuard guard;
    std::atomic<T*> current{nullptr};
    std::vector<std::unique_ptr<T>> retired; // writers only
    std::atomic<size_t> live{0};
};
