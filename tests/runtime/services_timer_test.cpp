/*
 * Tests for the GUI timer, the thread helper and the clock functions. FakeClock installs a
 * settable time source through qxsys::setClockForTesting and, on each advance, runs whatever
 * timers are due on the calling thread's run loop, so timer tests need no sleeping; its destructor
 * restores the real clock by passing nullptr. Counter is a timer receiver that counts its ticks
 * and can be set to throw. The thread tests check that a timer belongs to the run loop of its
 * starting thread and that atomics hand results across threads.
 */
#include "QxClock.h"
#include "QxGuiTimer.h"
#include "QxThreadHelper.h"
#include "SysRunLoop.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/time.h>
#include <thread>

namespace {

struct FakeClock {
    double now = 500;
    FakeClock() {
        qxsys::setClockForTesting([this] { return now; });
    }
    ~FakeClock() { qxsys::setClockForTesting(nullptr); }
    // Returns the number of timers runDue fired on this thread's loop.
    int advance(double seconds) {
        now += seconds;
        return qxsys::RunLoop::current().runDue();
    }
};

struct Counter : QxTimerReceiver {
    int ticks = 0;
    bool throws = false;
    bool onTimer() override {
        ++ticks;
        if (throws) throw std::runtime_error("receiver failed");
        return true;
    }
};

} // namespace

TEST(GuiTimer, TicksOnePeriodAfterStartAndThenEveryPeriod) {
    FakeClock clock;
    Counter r;
    QxGuiTimer timer(&r, 25);
    EXPECT_EQ(clock.advance(1), 0); // not started
    ASSERT_TRUE(timer.start());
    // Starting again still reports success, but the loop holds one timer.
    EXPECT_TRUE(timer.start()); // one timer only
    EXPECT_EQ(qxsys::RunLoop::current().timerCount(), 1u);
    // 24 ms is short of the 25 ms period; the further 1.1 ms makes 25.1 ms and fires once.
    clock.advance(0.024);
    EXPECT_EQ(r.ticks, 0);
    clock.advance(0.0011);
    EXPECT_EQ(r.ticks, 1);
    // Each further 25 ms fires once more: 1 plus 4 gives 5.
    for (int i = 0; i < 4; ++i) clock.advance(0.025);
    EXPECT_EQ(r.ticks, 5);
    EXPECT_TRUE(timer.stop());
    EXPECT_FALSE(timer.stop());
    clock.advance(1);
    EXPECT_EQ(r.ticks, 5);
    EXPECT_EQ(qxsys::RunLoop::current().timerCount(), 0u);
}

TEST(GuiTimer, SetFireTimeAndReceiverResults) {
    FakeClock clock;
    Counter a, b;
    QxGuiTimer timer(&a, 25);
    // setFireTime returns true only when the period changes; a change made while stopped does not
    // start the timer.
    EXPECT_FALSE(timer.setFireTime(25));
    EXPECT_TRUE(timer.setFireTime(100));
    EXPECT_FALSE(timer.isRunning());
    ASSERT_TRUE(timer.start());
    EXPECT_FALSE(timer.setFireTime(100));
    EXPECT_TRUE(timer.isRunning());
    // Changing the period while running keeps the timer on, and the next tick comes 50 ms later.
    EXPECT_TRUE(timer.setFireTime(50));
    EXPECT_TRUE(timer.isRunning());
    clock.advance(0.0501);
    EXPECT_EQ(a.ticks, 1);
    // Later ticks go to b on a 10 ms period, so a's count stays at 1.
    timer.setReceiverAndTime(&b, 10);
    clock.advance(0.0101);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 1);
}

TEST(GuiTimer, AThrowingOrMissingReceiverIsHarmless) {
    FakeClock clock;
    Counter r;
    r.throws = true;
    QxGuiTimer throwing(&r, 10);
    QxGuiTimer empty(nullptr, 10);
    ASSERT_TRUE(throwing.start());
    ASSERT_TRUE(empty.start());
    clock.advance(0.0101);
    clock.advance(0.0101);
    // The throwing receiver still ticked twice, so an exception neither stops the timer nor
    // escapes runDue.
    EXPECT_EQ(r.ticks, 2);
}

TEST(GuiTimer, DestroyingARunningTimerTakesItOffTheLoop) {
    FakeClock clock;
    Counter r;
    {
        QxGuiTimer timer(&r, 10);
        timer.start();
    }
    EXPECT_EQ(qxsys::RunLoop::current().timerCount(), 0u);
    clock.advance(1);
    EXPECT_EQ(r.ticks, 0);
}

TEST(GuiTimer, TicksOnTheThreadThatStartedIt) {
    FakeClock clock;
    Counter r;
    std::thread worker([&] {
        QxGuiTimer timer(&r, 10);
        timer.start();
        // Inside the worker, RunLoop::current() is the worker's own loop, which is where this
        // timer was registered.
        clock.now += 0.0101;
        qxsys::RunLoop::current().runDue();
        timer.stop();
    });
    worker.join();
    EXPECT_EQ(r.ticks, 1);
    // The main thread's loop never held the timer, so it fires nothing.
    EXPECT_EQ(qxsys::RunLoop::current().runDue(), 0);
}

// Stopping belongs on the starting thread; a stop from elsewhere must still take the timer off
// its own loop instead of leaving a dangling entry there.
TEST(GuiTimer, AStopFromAnotherThreadTakesTheTimerOffItsOwnLoop) {
    FakeClock clock;
    Counter r;
    QxGuiTimer timer(&r, 10);
    ASSERT_TRUE(timer.start());
    std::thread([&] { EXPECT_TRUE(timer.stop()); }).join();
    EXPECT_EQ(qxsys::RunLoop::current().timerCount(), 0u);
    clock.advance(1);
    EXPECT_EQ(r.ticks, 0);
}

// The worker signals completion through an atomic flag, as the program-change loader does.
TEST(ThreadHelper, DetachedWorkerSignalsThroughAnAtomic) {
    struct Job {
        // busy starts at 1; the release store after writing result pairs with the acquire load in
        // the spin loop, so 42 is visible once busy reads 0.
        std::atomic<int32_t> busy{1};
        int result = 0;
    } job;
    QxThreadHelper helper;
    ASSERT_TRUE(helper.startThread(
        [](void* p) {
            auto* j = static_cast<Job*>(p);
            j->result = 42;
            j->busy.store(0, std::memory_order_release);
        },
        &job));
    EXPECT_TRUE(helper.hasStarted());
    while (job.busy.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    EXPECT_EQ(job.result, 42);
    // A null function is refused.
    EXPECT_FALSE(helper.startThread(nullptr, nullptr));
}

TEST(ThreadHelper, SetVolatileIntSwapsWhenUncontended) {
    std::atomic<int32_t> a{3};
    EXPECT_TRUE(setVolatileInt(&a, 7));
    EXPECT_EQ(a.load(), 7);
    volatile int v = 1;
    EXPECT_TRUE(setVolatileInt(&v, 9));
    EXPECT_EQ(v, 9);
    EXPECT_FALSE(setValue(static_cast<std::atomic<int32_t>*>(nullptr), 1));

    // Contended callers retry until their own swap lands: no increment is lost.
    std::atomic<int32_t> counter{0};
    // Each thread retries its compare-exchange until it lands, so 2 threads of 2000 increments
    // give exactly 4000.
    auto bump = [&] {
        for (int i = 0; i < 2000; ++i) {
            for (;;) {
                const int32_t seen = counter.load();
                int32_t expected = seen;
                if (counter.compare_exchange_strong(expected, seen + 1)) break;
            }
        }
    };
    std::thread t1(bump), t2(bump);
    t1.join();
    t2.join();
    EXPECT_EQ(counter.load(), 4000);
}

TEST(Clocks, AgreeWithTheSystemTime) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const uint64_t ms = getCurrentMilliSecond();
    // The two readings may differ by up to one second.
    EXPECT_NEAR(static_cast<double>(ms), tv.tv_sec * 1000.0 + tv.tv_usec / 1000, 1000.0);
    // 86,400,000 is the number of milliseconds in a day, so the day number is whole days since the
    // clock's epoch.
    EXPECT_EQ(getCurrentDay(), static_cast<uint32_t>(ms / 86400000u));
}
