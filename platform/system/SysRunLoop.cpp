/*
 * Implements per-thread run loops that hold raw timer pointers in a vector under a recursive
 * mutex, plus a monotonic clock that tests can replace. addTimer and removeTimer keep each timer's
 * owner field in step with its membership. runDue snapshots the due timers under the lock,
 * reschedules repeating ones or invalidates one-shots, then calls back. runFor alternates runDue
 * with short sleeps toward the next fire date, reading time only through absoluteTimeGetCurrent.
 */
#include "SysRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace qxsys {

namespace {

std::mutex clockMutex;
// Held by shared_ptr so that absoluteTimeGetCurrent can copy it under the lock and call it
// outside, while a concurrent reset cannot destroy it mid-call.
std::shared_ptr<std::function<double()>> testClock;

} // namespace

double absoluteTimeGetCurrent() {
    std::shared_ptr<std::function<double()>> clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        clock = testClock;
    }
    if (clock) return (*clock)();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setClockForTesting(std::function<double()> clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    testClock = clock ? std::make_shared<std::function<double()>>(std::move(clock)) : nullptr;
}

RunLoop& RunLoop::current() {
    // Each thread gets its own loop, built on its first call.
    thread_local RunLoop loop;
    return loop;
}

void RunLoop::addTimer(RunLoopTimer* timer) {
    // Recursive, because callbacks run under runDue's lock and may call addTimer or removeTimer on
    // the same thread.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A null timer or one already on the loop is ignored.
    if (!timer || containsTimer(timer)) return;
    timer->owner = this;
    timers.push_back(timer);
}

bool RunLoop::removeTimer(RunLoopTimer* timer) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = std::find(timers.begin(), timers.end(), timer);
    if (it == timers.end()) return false;
    timers.erase(it);
    timer->owner = nullptr;
    return true;
}

size_t RunLoop::timerCount() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return timers.size();
}

bool RunLoop::containsTimer(const RunLoopTimer* timer) const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return std::find(timers.begin(), timers.end(), timer) != timers.end();
}

int RunLoop::runDue() {
    // Callbacks run under the loop's lock, so a timer removed from another thread is never
    // called after its removal returns.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const double now = absoluteTimeGetCurrent();
    // A snapshot, because callbacks may add or remove timers (their own included).
    std::vector<RunLoopTimer*> due;
    for (RunLoopTimer* t : timers)
        if (t->valid && t->fireDate <= now) due.push_back(t);
    int fired = 0;
    for (RunLoopTimer* t : due) {
        // Checked again because an earlier callback may have removed, invalidated or rescheduled
        // this timer.
        if (!containsTimer(t) || !t->valid || t->fireDate > now) continue;
        if (t->interval > 0) {
            // Skip missed ticks: the next fire lies strictly after now, on the original grid.
            double steps = std::floor((now - t->fireDate) / t->interval) + 1;
            t->fireDate += steps * t->interval;
        } else {
            // A one-shot is marked invalid before its callback but stays on the loop until
            // removed.
            t->valid = false;
        }
        if (t->callback) t->callback(t->context);
        ++fired;
    }
    return fired;
}

double RunLoop::nextFireDate() const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    double next = -1;
    for (const RunLoopTimer* t : timers)
        if (t->valid && (next < 0 || t->fireDate < next)) next = t->fireDate;
    return next;
}

void RunLoop::runFor(double seconds) {
    const double end = absoluteTimeGetCurrent() + seconds;
    for (;;) {
        runDue();
        double now = absoluteTimeGetCurrent();
        if (now >= end) break;
        double next = nextFireDate();
        double wake = (next < 0 || next > end) ? end : next;
        // At most 50 ms, so timers added meanwhile are noticed soon; the sleep itself is always on
        // the real clock.
        double wait = std::clamp(wake - now, 0.0, 0.05);
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

} // namespace qxsys
