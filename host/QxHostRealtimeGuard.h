#pragma once
// Catches what must never happen inside a process call: allocation, locks, sleeps and waits, file
// calls and thread creation. While a thread has its real-time flag set, every such call it makes
// is counted and its kind recorded. Allocations are seen through the sanitizer's allocator hooks
// in sanitized builds and through malloc interposition otherwise; the other calls through
// interposition of their C entry points (not under ThreadSanitizer, which owns them).
//
// Link the target qx::host_rtguard into the executable that uses it: its symbols replace libc's
// for the whole process, the loaded bundle included.
#include <cstdint>
#include <string>
#include <vector>

enum class QxRealtimeViolation : int32_t { allocation = 0, deallocation, lock, wait, file, thread, count };

class QxHostRealtimeGuard {
public:
    // Which kinds this build can see.
    static bool catchesAllocations();
    static bool catchesSystemCalls();

    // The calling thread enters or leaves real time. Nested scopes are counted.
    static void enter();
    static void leave();
    static bool isRealtime();

    // Violations counted since the last take (any thread).
    static int64_t count(QxRealtimeViolation kind);
    static int64_t total();
    // main thread: "allocation: malloc" and the like, oldest first (at most 32), and clears all.
    static std::vector<std::string> take();

    class Scope {
    public:
        Scope() { enter(); }
        ~Scope() { leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
