/*
 * Keeps the main thread's id in an atomic so that any thread can compare itself with it, and a
 * thread-local flag for audio threads. Violations go into a fixed table of 32 slots, each slot
 * claimed by one increment of a shared counter; takeViolations empties the table and reports any
 * overflow as a count.
 */
#include "QxHostThreadCheck.h"

#include <thread>

namespace {

// A default id stands for no thread, so isMainThread is false on every thread until setMainThread
// runs.
std::atomic<std::thread::id> sMainThread{};
thread_local bool tIsAudioThread = false;

// Fixed storage: recording happens on the audio thread too, so no allocation there.
constexpr int kMaxRecorded = 32;
std::atomic<const char*> sRecorded[kMaxRecorded];
std::atomic<int> sCount{0};

} // namespace

void QxHostThreadCheck::setMainThread() {
    sMainThread.store(std::this_thread::get_id());
}

void QxHostThreadCheck::markAudioThread() {
    tIsAudioThread = true;
}

bool QxHostThreadCheck::isMainThread() {
    return std::this_thread::get_id() == sMainThread.load();
}

bool QxHostThreadCheck::isAudioThread() {
    return tIsAudioThread;
}

void QxHostThreadCheck::record(const char* where) {
    // The counter keeps rising past the table, so every violation is counted even when its name is
    // dropped.
    const int slot = sCount.fetch_add(1);
    if (slot < kMaxRecorded) sRecorded[slot].store(where);
}

#ifdef NDEBUG
void QxHostThreadCheck::expectMain(const char*) {}
void QxHostThreadCheck::expectAudio(const char*) {}
void QxHostThreadCheck::expectNotAudio(const char*) {}
#else
void QxHostThreadCheck::expectMain(const char* where) {
    if (!isMainThread()) record(where);
}
void QxHostThreadCheck::expectAudio(const char* where) {
    if (!isAudioThread()) record(where);
}
void QxHostThreadCheck::expectNotAudio(const char* where) {
    if (isAudioThread()) record(where);
}
#endif

int QxHostThreadCheck::violationCount() {
    return sCount.load();
}

std::vector<std::string> QxHostThreadCheck::takeViolations() {
    std::vector<std::string> result;
    const int count = sCount.exchange(0);
    for (int i = 0; i < count && i < kMaxRecorded; ++i) {
        const char* where = sRecorded[i].exchange(nullptr);
        result.emplace_back(where ? where : "?");
    }
    // With 35 recorded, 32 names come back followed by "(3 more)".
    if (count > kMaxRecorded) result.emplace_back("(" + std::to_string(count - kMaxRecorded) + " more)");
    return result;
}
