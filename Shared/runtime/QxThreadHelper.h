#pragma once
// Worker threads and compare-and-swap setters for ints shared between threads.
#include <atomic>
#include <cstdint>

class QxThreadHelper {
public:
    QxThreadHelper() = default;
    ~QxThreadHelper() = default;

    // Starts a detached thread running function(argument); it must signal its own completion
    // and must not outlive the data it uses.
    bool startThread(void (*function)(void*), void* argument);
    bool hasStarted() const { return started; }

private:
    bool started = false;
};

// Compare-and-swap from the value just read: false when another thread changed the target in
// between. Callers that must succeed retry, or use std::atomic<int32_t>::store.
bool setValue(std::atomic<int32_t>* target, int32_t value);
bool setVolatileInt(std::atomic<int32_t>* target, int32_t value);
// The same on a plain int shared by address; every other writer must use atomic operations too.
bool setValue(volatile int* target, int32_t value);
bool setVolatileInt(volatile int* target, int32_t value);
