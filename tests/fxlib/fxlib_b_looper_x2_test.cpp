// Looper X2: construction (running from the start), parameter laws and texts, the shape and length
// of each repeat, period and speed changes from repeat to repeat, the retrigger that continues
// with the new recording, the gate, the silent state and tempo changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxLooperX2.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;

struct LooperX2 : ::testing::Test {
    FxHost host; // 120 BPM: bar 88200, "1/8" 11025
    QxLooperX2 fx{9, host.info};
    FxDriver driver{fx, Path::full};

    std::vector<float> feed(const std::vector<float>& in) { return driver.runBoth(in); }
    // Full wet (dry 0) from the first sample on.
    void fullWet() {
        fx.setdrywet(1.0f);
        fx.wetLevel = 1.0f;
        fx.wetStep = 0.0f;
    }
};

// Starts of repeats: samples that follow a silent one with the second fade-in step.
std::vector<size_t> repeatStarts(const std::vector<float>& out) {
    std::vector<size_t> starts;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        if (out[i] == 0.0f && std::fabs(out[i + 1] - 0.025f) < 1e-6f && out[i - 1] == 0.0f)
            starts.push_back(i);
    return starts;
}

} // namespace

TEST_F(LooperX2, ConstructionStartsTheLoop) {
    EXPECT_STREQ(fx.name, "Looper");
    fxlib_test::expectParameters(fx, {"Size", "Env", "S.Chng", "P.Chng", "Gate"},
                                 {0.6f, 1.0f, 0.5f, 0.5f, 0.5f}, {0.6f, 1.0f, 0.5f, 0.5f, 0.0f});
    EXPECT_EQ(fx.bar, 88200);
    EXPECT_EQ(fx.bufferLeft.capacity, 176400u);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_TRUE(fx.running);
    EXPECT_TRUE(fx.hold);
    EXPECT_EQ(fx.recording, 1);
    EXPECT_EQ(fx.syncLength, 11025u);
    EXPECT_EQ(fx.period, 11025u);
    EXPECT_EQ(fx.segmentLength, 11024);
    EXPECT_FLOAT_EQ(fx.wetGain, 0.70710677f); // heard until the owner sets a dry/wet value
    EXPECT_TRUE(host.bpm.isInside(&fx));
    EXPECT_TRUE(fx.getBipolarDisplay(2));
    EXPECT_TRUE(fx.getBipolarDisplay(3));
    EXPECT_FALSE(fx.getBipolarDisplay(1));
}

TEST_F(LooperX2, FactorLawsAndTexts) {
    struct Case {
        unsigned index;
        float value;
        float factor;
    };
    const Case cases[] = {{2, 0.495f, 1.0f}, {2, 0.505f, 1.0f},   {2, 0.0f, 0.5f},  {2, 1.0f, 1.5f},
                          {2, 0.52f, 1.02f}, {3, 0.5f, 1.0f},     {3, 0.0f, 0.85f}, {3, 1.0f, 1.15f},
                          {1, 0.0f, 0.1f},   {1, 1.0f, 0.999999f}};
    for (const Case& c : cases) {
        fx.setParameter(c.index, c.value);
        const float got = c.index == 2 ? fx.sizeFactor : c.index == 3 ? fx.speedFactor : fx.envelopeFactor;
        EXPECT_FLOAT_EQ(got, c.factor) << c.index << " " << c.value;
    }
    fx.setParameter(3, 0.5f);
    EXPECT_EQ(fx.speedFactor, 1.0f); // exactly: no drift of the speed

    fxlib_test::expectTexts(fx, {{0, 0.0f, "1/128T"},
                                 {0, 1.0f, "bar"},
                                 {1, 0.05f, "5.00 %"},
                                 {1, 1.0f, "100 %"},
                                 {2, 0.0f, "-100 %"},
                                 {3, 0.75f, "50.0 %"},
                                 {4, 1.0f, "<none>"}});
    std::vector<std::string> menu;
    fx.fillParamMenu(0, menu);
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(menu.back(), "bar");
    EXPECT_EQ(fx.getNumSteps(0, 0), 16.0f);
}

// Each full repeat lasts period - 1 samples: 40 of fade-in, segment length - 80 of hold, 40 of
// fade-out, and silence for the rest.
TEST_F(LooperX2, RepeatsHaveTheirShapeAndLength) {
    fx.setParameter(1, 0.5f); // the sounding share
    fullWet();
    const std::vector<float> out = feed(std::vector<float>(5 * 11025, 1.0f));
    const std::vector<size_t> starts = repeatStarts(out);
    ASSERT_GE(starts.size(), 3u);
    for (size_t k = 1; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 11024u);
    const size_t s = starts[1];
    const int seg = fx.segmentLength;
    EXPECT_EQ(seg, static_cast<int>(10984 * (0.5f * 0.899999f + 0.1f)) + 80);
    for (int j = 0; j < 40; ++j) EXPECT_NEAR(out[s + j], 0.025f * j, 1e-5f) << j;
    for (int j = 40; j < seg - 40; j += 50) EXPECT_EQ(out[s + j], 1.0f) << j;
    for (int j = 0; j < 40; ++j) EXPECT_NEAR(out[s + seg - 40 + j], 0.999f - 0.025f * j, 1e-5f) << j;
    for (int j = seg; j < 11024; j += 50) EXPECT_EQ(out[s + j], 0.0f) << j;
}

TEST_F(LooperX2, PeriodAndSpeedChangeFromRepeatToRepeat) {
    struct Case {
        float sizeChange, pitchChange;
        uint32_t periodAfterOne;
        float speedAfterOne;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 16537, 1.0f}, // x 1.5
        {0.0f, 0.5f, 5512, 1.0f},  // x 0.5 (the period is above 1931)
        {0.5f, 1.0f, 11025, 1.15f},
        {0.5f, 0.0f, 11025, 0.85f},
    };
    for (const Case& c : cases) {
        FxHost host;
        QxLooperX2 fx(9, host.info);
        FxDriver driver(fx, Path::full);
        fx.setParameter(2, c.sizeChange);
        fx.setParameter(3, c.pitchChange);
        fx.setdrywet(1.0f);
        fx.wetLevel = 1.0f;
        std::vector<float> l(11200, 0.5f), r = l;
        driver.run(l, r);
        EXPECT_EQ(fx.period, c.periodAfterOne) << c.sizeChange << " " << c.pitchChange;
        EXPECT_FLOAT_EQ(fx.speed, c.speedAfterOne) << c.sizeChange << " " << c.pitchChange;
        // however many repeats pass, period and speed stay inside their bounds
        l.assign(400000, 0.5f);
        r = l;
        driver.run(l, r);
        EXPECT_GE(fx.period, 322u);
        EXPECT_LE(fx.period, 88200u);
        EXPECT_GE(fx.speed, 0.1f);
        EXPECT_LE(fx.speed, 4.0f);
        EXPECT_EQ(fxlib_test::firstBad(l, 2.0f), -1);
    }
    // a short period shrinks by 1 - (1 - s)^2 instead
    QxLooperX2 small(9, host.info);
    small.setParameter(2, 0.0f);
    small.period = 1000;
    small.sampleCounter = 999;
    small.hold = false;
    small.gap = true;
    small.setdrywet(1.0f);
    small.wetLevel = 1.0f;
    std::vector<float> l(10, 0.5f), r = l;
    small.blockprocess(l.data(), r.data(), 10);
    EXPECT_EQ(small.period, 750u);
}

// A new gate while a repeat sounds fades it out over 40 samples and continues seamlessly with
// what was recorded since the gate.
TEST_F(LooperX2, RetriggerContinuesWithTheNewRecording) {
    fullWet();
    std::vector<float> in(40000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.05f + static_cast<float>(i) * 1e-5f;
    feed(std::vector<float>(in.begin(), in.begin() + 2000));
    ASSERT_TRUE(fx.hold);
    fx.setParameter(4, 1.0f);
    EXPECT_TRUE(fx.retriggerPending);
    EXPECT_TRUE(fx.fadeOut);
    EXPECT_EQ(fx.recordPosition, 0u);
    const std::vector<float> out = feed(std::vector<float>(in.begin() + 2000, in.end()));
    EXPECT_FALSE(fx.retriggerPending);
    for (int j = 0; j < 40; ++j) EXPECT_NEAR(out[40 + j], 0.025f * j * in[2040 + j], 1e-6f) << j;
    for (int j = 80; j < 9000; j += 37) ASSERT_EQ(out[j], in[2000 + j]) << j;
}

TEST_F(LooperX2, GateAndSilentState) {
    fullWet();
    feed(std::vector<float>(1000, 0.2f));
    fx.setParameter(4, 1.0f);
    fx.setParameter(4, 1.0f); // the same value: nothing more
    fx.setParameter(4, 0.0f);
    EXPECT_FALSE(fx.running);
    const std::vector<float> out = feed(std::vector<float>(400, 0.3f));
    EXPECT_NE(out[399], 0.0f); // the loop keeps playing
    fx.setParameter(4, 1.0f);  // a first start again: hold from position 0, fresh recording
    EXPECT_TRUE(fx.hold);
    EXPECT_EQ(fx.readPosition, 0.0f);
    EXPECT_EQ(fx.recordPosition, 0u);
    // with the wet level and its step at 0 nothing is recorded and nothing moves
    fx.setdrywet(0.0f);
    fx.wetLevel = 0.0f;
    fx.wetStep = 0.0f;
    const std::vector<float> in = fxlib_test::noise(1000, 3);
    std::vector<float> l = in, r = in;
    fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_EQ(l, in);
    EXPECT_EQ(fx.recordPosition, 0u);
}

TEST_F(LooperX2, TempoChangeKeepsTheRecordingAndClampsThePeriod) {
    fx.bufferLeft[100] = 0.5f;
    fx.period = 40000;
    fx.readPosition = 30000.0f;
    host.info.setBPM(240.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.bar, 44100);
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(fx.period, 40000u);
    EXPECT_EQ(fx.bufferLeft.size, 44101u);
    EXPECT_EQ(fx.bufferLeft[100], 0.5f);
    host.info.setBPM(480.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.period, 22049u);
    EXPECT_EQ(fx.readPosition, 0.0f);
    EXPECT_EQ(fx.syncLength, 2756u);
    host.info.setSampleRate(48000.0f);
    fx.onSRATEChange();
    EXPECT_EQ(fx.bufferLeft[100], 0.0f);
}
