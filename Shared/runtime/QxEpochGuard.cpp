#include "QxEpochGuard.h"

#include <thread>

namespace {
// The calling thread's innermost read section; sections link to the one they are inside.
thread_local const QxEpochGuard::ReadSection* t_innermost = nullptr;
} // namespace

QxEpochGuard::ReadSection::ReadSection(const QxEpochGuard& g) : guard(g), enclosing(t_innermost) {
    // Count ourselves in the epoch that is still current after the count went up, so that a
    // writer that flips the epoch afterwards waits for us.
    for (;;) {
        epoch = static_cast<uint32_t>(guard.epoch.load() & 1u);
        guard.readers[epoch].fetch_add(1);
        if ((guard.epoch.load() & 1u) == epoch) break;
        guard.readers[epoch].fetch_sub(1);
    }
    t_innermost = this;
}

QxEpochGuard::ReadSection::~ReadSection() {
    t_innermost = enclosing;
    guard.readers[epoch].fetch_sub(1);
}

bool QxEpochGuard::insideReadSection() const {
    for (const ReadSection* s = t_innermost; s; s = s->enclosing)
        if (&s->guard == this) return true;
    return false;
}

bool QxEpochGuard::waitForReaders() {
    if (insideReadSection()) return false;
    const uint64_t old = epoch.fetch_add(1) & 1u;
    while (readers[old].load() != 0) std::this_thread::yield();
    return true;
}

bool QxEpochGuard::tryAdvance() {
    // New sections count themselves into the next epoch's slot, which is the previous epoch's:
    // it must be empty, or a section of the previous epoch would pass for one of the next.
    uint64_t now = epoch.load();
    if (readers[(now + 1) & 1u].load() != 0) return false;
    return epoch.compare_exchange_strong(now, now + 1);
}
