/*
 * Checks the per-thread run loop and the alert functions through their test hooks. FakeClock
 * replaces the loop's time source, so timers fire when a number is advanced rather than after
 * waiting. Each timer test registers a RunLoopTimer (callback, context pointer, first fire date,
 * interval) and calls runDue, which returns how many timers fired. The alert tests use
 * ScriptedAlerts or the default responder in place of real dialogs, and check what each request
 * records, that invalid UTF-8 never reaches a responder, and what the default responder prints.
 */
#include "SysAlerts.h"
#include "SysRunLoop.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace qxsys;

namespace {

// Installs a clock that reads now while the object lives and removes it in the destructor, so it
// must outlive every loop call in the test; the lambda captures this, so the object must stay
// where it was built.
struct FakeClock {
    // Tests count time from 1000, so the grid checks below subtract 1000.
    double now = 1000;
    FakeClock() {
        setClockForTesting([this] { return now; });
    }
    ~FakeClock() { setClockForTesting(nullptr); }
};

// Timer callback; the context must point to an int, which it counts up.
void count(void* p) {
    ++*static_cast<int*>(p);
}

} // namespace

TEST(SystemRunLoop, TimersFireOnTheirGridAndSkipMissedTicks) {
    FakeClock clock;
    RunLoop loop;
    int ticks = 0;
    // First fire at 1000.025, then every 0.025.
    RunLoopTimer t{count, &ticks, clock.now + 0.025, 0.025};
    loop.addTimer(&t);
    EXPECT_EQ(loop.runDue(), 0);
    clock.now += 0.0249;
    // 1000.0249 is still short of the fire date.
    EXPECT_EQ(loop.runDue(), 0);
    clock.now += 0.0002;
    // 1000.0251 passes 1000.025: one fire, and the next date moves one interval to 1000.05.
    EXPECT_EQ(loop.runDue(), 1);
    EXPECT_NEAR(t.fireDate, 1000.05, 1e-9);
    clock.now += 1.0; // a stall: one tick, then back on the grid after now
    // At 1001.0251 about forty ticks were missed, yet only one fire is counted; the date jumps to
    // the next grid point after now instead of firing for each missed tick.
    EXPECT_EQ(loop.runDue(), 1);
    EXPECT_GT(t.fireDate, clock.now);
    // The date must stay at 1000 + k * 0.025; the 1e-9 nudge keeps fmod from returning almost
    // 0.025 when rounding leaves the value just under a multiple.
    EXPECT_NEAR(std::fmod(t.fireDate - 1000.0 + 1e-9, 0.025), 0.0, 1e-6);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(loop.removeTimer(&t));
    EXPECT_FALSE(loop.removeTimer(&t));
}

TEST(SystemRunLoop, EachThreadHasItsOwnLoop) {
    RunLoop* mine = &RunLoop::current();
    RunLoop* other = nullptr;
    // The thread is joined before the comparison, so other is set by then.
    std::thread([&] { other = &RunLoop::current(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &RunLoop::current());
}

TEST(SystemRunLoop, ACallbackMayRemoveAnotherTimer) {
    FakeClock clock;
    RunLoop loop;
    struct Ctx {
        RunLoop* loop;
        RunLoopTimer* victim;
        int calls = 0;
    } ctx{&loop, nullptr};
    RunLoopTimer victim{[](void* p) { ++static_cast<Ctx*>(p)->calls; }, &ctx, clock.now + 1, 1};
    RunLoopTimer killer{[](void* p) {
                            auto* c = static_cast<Ctx*>(p);
                            c->loop->removeTimer(c->victim);
                        },
                        &ctx, clock.now + 1, 1};
    ctx.victim = &victim;
    // Both are due at the same time; the test relies on killer running first, so victim is removed
    // inside the same pass and never fires.
    loop.addTimer(&killer);
    loop.addTimer(&victim);
    clock.now += 1;
    EXPECT_EQ(loop.runDue(), 1);
    EXPECT_EQ(ctx.calls, 0);
}

TEST(SystemAlerts, ScriptedAnswersRecordHeaderTextAndButtons) {
    ScriptedAlerts script;
    // One scripted answer is queued; the alert takes it and the notice then gets defaultButton.
    script.push(AlertResponse::alternateButton);
    EXPECT_EQ(displayAlert("App", "Sure?", "Yes", "No"), AlertResponse::alternateButton);
    EXPECT_EQ(displayNotice("App", "Done"), AlertResponse::defaultButton);
    auto r = script.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].header, "App");
    EXPECT_EQ(r[0].message, "Sure?");
    EXPECT_EQ(r[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(r[1].buttons, (std::vector<std::string>{"OK"}));
}

TEST(SystemAlerts, InvalidUtf8IsNeverShown) {
    ScriptedAlerts script;
    // Each of these byte strings is malformed UTF-8.
    for (const char* bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"})
        EXPECT_EQ(displayAlert("App", bad, "OK", "Cancel"), AlertResponse::notShown);
    EXPECT_EQ(displayNotice("\xfe", "fine"), AlertResponse::notShown);
    // A count of zero shows the text is rejected before any responder sees it.
    EXPECT_EQ(script.count(), 0u);
    EXPECT_TRUE(isValidUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xb5"));
}

TEST(SystemAlerts, TheDefaultResponderGivesTheSafeAnswer) {
    // A null responder selects the default one; the previous responder is restored at the end so
    // later tests still get scripted answers.
    AlertResponder previous = setAlertResponder(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(displayAlert("App", "Delete everything?", "Yes", "No"), AlertResponse::alternateButton);
    EXPECT_EQ(displayNotice("App", "note"), AlertResponse::defaultButton);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Delete everything?"), std::string::npos);
    setAlertResponder(previous);
}

// A window alert's layout (the plug-in indents with a tab, breaks lines) once reached the
// terminal as control characters; printed, an alert is one clean line.
TEST(SystemAlerts, TheDefaultResponderPrintsOneLineWithoutControlCharacters) {
    AlertResponder previous = setAlertResponder(nullptr);
    testing::internal::CaptureStderr();
    // Traced: the leading tab and space vanish, the newline, escape byte and trailing carriage
    // return each become spacing, runs of spaces shrink to one and the end is trimmed; header and
    // ": " come first and the button list last.
    displayNotice("App", "\t This is no valid App format!\nTry\x1b[2J again\r");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "App: This is no valid App format! Try [2J again [OK]\n");
    setAlertResponder(previous);
}
