#pragma once
// Per-thread run loop with repeating timers, and the clock they run on. The host (or a test)
// pumps a thread's loop; a timer fires first one interval after it was added.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qxsys {

// Seconds on a monotonic clock (stand-in for the absolute time of the platform).
double absoluteTimeGetCurrent();
// Tests replace the clock; an empty function restores the real one. Any thread.
void setClockForTesting(std::function<double()> clock);

struct RunLoopTimer {
    void (*callback)(void* context) = nullptr;
    void* context = nullptr;
    double fireDate = 0;
    double interval = 0;
    bool valid = true;
    class RunLoop* owner = nullptr; // the loop it was added to
};

class RunLoop {
public:
    // The calling thread's loop.
    static RunLoop& current();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop does not own timers; remove them before they are destroyed. A timer belongs to the
    // thread that added it: remove it there. Removal from another thread is safe too (it waits
    // for a running callback), but must not come from code the callback itself waits for.
    void addTimer(RunLoopTimer* timer);
    // False when the timer is not on this loop.
    bool removeTimer(RunLoopTimer* timer);
    bool containsTimer(const RunLoopTimer* timer) const;
    size_t timerCount() const;

    // Fires every due timer once (a timer that fell behind skips the missed ticks); returns the
    // number of callbacks made. Timers may be added or removed from inside a callback.
    int runDue();
    // Runs the loop for a while on the real clock, sleeping until the next due timer.
    void runFor(double seconds);
    // Fire date of the earliest timer, or a negative value when there is none.
    double nextFireDate() const;

private:
    mutable std::recursive_mutex mutex;
    std::vector<RunLoopTimer*> timers;
};

} // namespace qxsys
