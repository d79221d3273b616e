#pragma once
// Lets readers on any thread use shared data without a lock while a writer replaces it. A reader
// counts itself into the current epoch for the length of a read section; a writer that has put new
// data in place flips the epoch and waits for the old epoch's count to drain, after which no
// reader can still hold what was replaced.
//
// Readers never wait and never allocate. A writer either waits for the sections that began before
// its flip (waitForReaders), so read sections stay short: one lookup or one copy; or it never waits
// (tryAdvance): it tags what it took out of reach with the epoch and frees it once the epoch has
// moved on twice, which happens only when no section of the older epoch is left.
#include <atomic>
#include <cstdint>

class QxEpochGuard {
public:
    // One reader's section, on the stack of the thread that reads; sections of any guards nest.
    class ReadSection {
    public:
        explicit ReadSection(const QxEpochGuard& guard);
        ~ReadSection();
        ReadSection(const ReadSection&) = delete;
        ReadSection& operator=(const ReadSection&) = delete;

    private:
        friend class QxEpochGuard;
        const QxEpochGuard& guard;
        uint32_t epoch = 0;
        const ReadSection* enclosing; // the thread's section this one is inside, of any guard
    };

    QxEpochGuard() = default;
    QxEpochGuard(const QxEpochGuard&) = delete;
    QxEpochGuard& operator=(const QxEpochGuard&) = delete;

    // Writer, after the new data is in place: returns true once every section that began before
    // the call has ended. Returns false at once when the calling thread is itself inside a section
    // of this guard, which it would wait for for ever; the caller then keeps what it replaced.
    bool waitForReaders();

    // Writer: the epoch to tag data with that it has just taken out of readers' reach.
    uint64_t currentEpoch() const { return epoch.load(); }
    // Writer: moves the epoch on when no section of the epoch before the current one is left;
    // never waits. Data tagged t can be held by no section once currentEpoch() >= t + 2.
    bool tryAdvance();
    static bool unreachable(uint64_t tag, uint64_t now) { return now >= tag + 2; }

private:
    bool insideReadSection() const;

    std::atomic<uint64_t> epoch{0};
    mutable std::atomic<int32_t> readers[2] = {0, 0};
};
