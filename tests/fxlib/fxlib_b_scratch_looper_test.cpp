// Scratch looper: construction and texts, stroke increments (and their factor at a start and at a
// take-over), the freeze of the history, the strokes themselves (backward from the newest sample at
// normal speed, forward from the oldest), the edge fade, the take-over crossfade, the gate, and
// tempo changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxScratchLooper.h"
#include "SysAlerts.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

constexpr int kHistory = 44100; // two beats at 120 BPM
constexpr int kWindow = 22050;  // "1/4"
constexpr float kQuarter = 11.0f / 15.0f;

struct Scratch : ::testing::Test {
    FxHost host;
    QxScratchLooper fx{10, host.info};
    FxDriver driver{fx, Path::full};
    std::vector<float> in;

    std::vector<float> feed(const std::vector<float>& x) { return driver.runBoth(x); }
    // A ramp through the history, a one-beat window, full wet, then the start.
    void startOnRamp() {
        fx.setParameter(0, kQuarter);
        fx.setdrywet(1.0f);
        fx.wetLevel = 1.0f;
        in.resize(50000);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.01f + static_cast<float>(i) * 1e-6f;
        feed(in);
        fx.setParameter(5, 1.0f);
    }
};

} // namespace

TEST_F(Scratch, ConstructionAndTexts) {
    EXPECT_STREQ(fx.name, "ScratchLooper");
    fxlib_test::expectParameters(fx, {"Size", "Fwd Spin", "Fwd Slope", "Bwd Spin", "Bwd Slope", "Gate"},
                                 {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f});
    EXPECT_EQ(fx.historyLength, kHistory);
    EXPECT_EQ(fx.historyLeft.capacity, 66152u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u); // the frozen loop is not cleared by a reset
    EXPECT_FALSE(fx.running);
    EXPECT_TRUE(fx.updatePending);
    EXPECT_EQ(fx.syncLength, 88200u);
    EXPECT_TRUE(host.bpm.isInside(&fx));

    fxlib_test::expectTexts(fx, {{0, 1.0f, "bar"},
                                 {0, kQuarter, "1/4"},
                                 {1, 0.0f, "-100 %"},
                                 {3, 0.75f, "50.0 %"},
                                 {2, 0.05f, "5.00 %"},
                                 {4, 1.0f, "100 %"},
                                 {5, 1.0f, "TODO"},
                                 {6, 1.0f, "<none>"}});
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_TRUE(fx.getBipolarDisplay(3));
    EXPECT_FALSE(fx.getBipolarDisplay(2));
    std::vector<std::string> menu;
    fx.fillParamMenu(0, menu);
    EXPECT_EQ(menu.size(), 16u);

    qxsys::ScriptedAlerts alerts;
    fx.setParameter(6, 1.0f);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message, "unknown parameter called in QxScratchLooper::setParameter");
}

TEST_F(Scratch, StrokeIncrements) {
    fx.setParameter(0, kQuarter);
    const float q = 1.5707964f / (kWindow / 2);
    struct Case {
        float spin, atStart, atTakeOver; // in units of q
    };
    const Case cases[] = {{0.5f, 1.0f, 1.0f},
                          {0.0f, 0.5f, 0.5f},
                          {1.0f, 4.25f, 3.5f},
                          {0.51f, 0.51f * 3.75f + 0.5f, 0.51f * 3.0f + 0.5f}};
    for (const Case& c : cases) {
        QxScratchLooper f(10, host.info);
        f.setParameter(0, kQuarter);
        f.setParameter(1, c.spin);
        f.setParameter(3, c.spin);
        f.setParameter(5, 1.0f);
        EXPECT_EQ(f.windowLength, static_cast<uint32_t>(kWindow));
        EXPECT_NEAR(f.fwdIncrement / q, c.atStart, 1e-4f) << c.spin;
        EXPECT_NEAR(f.bwdIncrement / q, c.atStart, 1e-4f) << c.spin;
        // a value changed while running is taken over at the next block with the smaller factor
        f.setParameter(1, 0.2f);
        f.setParameter(1, c.spin);
        std::vector<float> l(10, 0.0f), r = l;
        f.blockprocess(l.data(), r.data(), 10);
        EXPECT_NEAR(f.fwdIncrement / q, c.atTakeOver, 1e-4f) << c.spin;
        EXPECT_EQ(f.crossfadeCount, 1014);
    }
    // a window longer than the history plays the whole history
    fx.setParameter(0, 1.0f);
    fx.setParameter(5, 1.0f);
    EXPECT_EQ(fx.windowLength, static_cast<uint32_t>(kHistory));
}

// Spin 0.5 and slope 0.5 move the head linearly at normal speed: the backward stroke plays the
// frozen history backwards from its newest sample, the forward stroke forwards from the window's
// oldest; the last 800 samples are faded by the freeze and the window's oldest 512 by the edge.
// The phase accumulates in float, so the head drifts by up to a few dozen samples over a stroke
// (4e-5 on this ramp).
TEST_F(Scratch, StrokesPlayTheFrozenHistory) {
    startOnRamp();
    EXPECT_FLOAT_EQ(fx.phase, 1.5707964f);
    EXPECT_EQ(fx.loopLeft[kHistory - 1], in[49999] * 0.00125f);
    EXPECT_EQ(fx.loopLeft[kHistory - 800], in[49200]);
    EXPECT_EQ(fx.loopLeft[kHistory], 0.0f);
    const std::vector<float> out = feed(std::vector<float>(2 * kWindow, 0.0f));
    EXPECT_EQ(out[0], 0.0f);
    for (int k : {100, 400, 799})
        EXPECT_NEAR(out[k], in[50000 - k] * static_cast<float>(k) * 0.00125f, 2e-5f) << k;
    for (int k = 800; k < kWindow - 512; k += 101) ASSERT_NEAR(out[k], in[50000 - k], 4e-5f) << k;
    EXPECT_NEAR(out[kWindow - 256], in[50000 - kWindow + 256] * 0.5f, 0.1f * 0.02f);
    for (int m = 600; m < kWindow - 900; m += 97)
        ASSERT_NEAR(out[kWindow + m], in[50000 - kWindow + m], 4e-5f) << m;
    // recording goes on while the frozen loop plays
    EXPECT_EQ(fx.historyLeft[(fx.historyWrite + kHistory - 1) % kHistory], 0.0f);
}

TEST_F(Scratch, TakeOverCrossfadesFromTheHeldOutput) {
    startOnRamp();
    feed(std::vector<float>(4000, 0.0f));
    const float held = fx.heldL;
    fx.setParameter(2, 0.9f); // a new slope while running
    EXPECT_TRUE(fx.updatePending);
    std::vector<float> l(200, 0.0f), r = l;
    fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_FALSE(fx.updatePending);
    EXPECT_EQ(fx.activeFwdSlope, 0.9f);
    EXPECT_EQ(fx.crossfadeCount, 824);
    EXPECT_EQ(fx.heldL, held);      // held until the crossfade ends
    EXPECT_NEAR(l[0], held, 1e-4f); // 1023/1024 of the held output
    // a further start while running freezes again and restarts the phase, with a crossfade too
    fx.crossfadeCount = 0;
    fx.setParameter(5, 0.5f);
    EXPECT_FLOAT_EQ(fx.phase, 1.5707964f);
    EXPECT_TRUE(fx.updatePending);
}

TEST_F(Scratch, GateStartsOnceAndStopsAtOnce) {
    fx.setdrywet(1.0f);
    fx.setParameter(5, 1.0f);
    EXPECT_TRUE(fx.running);
    const float phase = fx.phase;
    feed(std::vector<float>(200, 0.1f));
    fx.setParameter(5, 1.0f); // the same value: nothing
    EXPECT_NE(fx.phase, phase);
    fx.setParameter(5, 0.0f);
    EXPECT_FALSE(fx.running);
    const std::vector<float> x = fxlib_test::noise(600, 2);
    EXPECT_EQ(feed(x), x);
}

TEST_F(Scratch, TempoChangeResizesTheHistory) {
    fx.historyWrite = 40000;
    host.info.setBPM(180.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.historyLength, 29400);
    EXPECT_EQ(fx.historyWrite, 0);
    EXPECT_EQ(fx.loopLeft.size, 29402u);
    EXPECT_EQ(fx.syncLength, 58800u);
    host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.historyLength, 88200);
    EXPECT_EQ(fx.historyRight.size, 88202u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    // histories below 1024 samples are not taken
    host.info.setSampleRate(11050.0f);
    host.info.setBPM(1400.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.historyLength, 88200);
    // long blocks wrap around the history without passing its end
    host.info.setSampleRate(44100.0f);
    host.info.setBPM(120.0);
    fx.onBPMChange();
    std::vector<float> l = fxlib_test::noise(100000, 3), r = l;
    fx.blockprocess(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_LT(fx.historyWrite, fx.historyLength);
}
