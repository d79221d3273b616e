/*
 * Starts detached threads that run a plain function with one argument. It also provides one-shot
 * compare-and-swap setters for atomic and volatile ints.
 */
#include "QxThreadHelper.h"

#include <pthread.h>

namespace {

struct ThreadStart {
    void (*function)(void*);
    void* argument;
};

void* threadMain(void* p) {
    // The start block is copied and freed before the call, so it is released even if the function
    // never returns.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.function(start.argument);
    return nullptr;
}

} // namespace

bool QxThreadHelper::startThread(void (*function)(void*), void* argument) {
    if (!function) return false;
    auto* start = new ThreadStart{function, argument};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadMain, start) != 0) {
        // The thread never got the block, so it is freed here.
        delete start;
        return false;
    }
    // Nobody joins it; detaching lets the system reclaim it when it ends.
    pthread_detach(thread);
    started = true;
    return true;
}

bool setValue(std::atomic<int32_t>* target, int32_t value) {
    if (!target) return false;
    int32_t seen = target->load();
    // Returns false and writes nothing if another thread changed the value between the load and
    // the exchange.
    return target->compare_exchange_strong(seen, value);
}

bool setVolatileInt(std::atomic<int32_t>* target, int32_t value) {
    return setValue(target, value);
}

bool setValue(volatile int* target, int32_t value) {
    if (!target) return false;
    int seen = __atomic_load_n(target, __ATOMIC_SEQ_CST);
    // Does the same load-then-exchange with GCC atomic builtins on a plain volatile int.
    return __atomic_compare_exchange_n(target, &seen, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool setVolatileInt(volatile int* target, int32_t value) {
    return setValue(target, value);
}
