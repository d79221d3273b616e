// Delay: lengths in samples per mode, glides, re-sampling on synced length changes, channel width
// and texts. Amp: gain law, pan gains, the gate's decisions and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxAmp.h"
#include "QxDelay.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

// ---- Delay ----

TEST(Delay, BuildsAOneBarRingAndStartsReset) {
    FxHost host; // 120 BPM: one bar is 88200 samples
    QxDelay fx(1, host.info);
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(fx.ringLength, 88200);
    EXPECT_EQ(fx.ringLeft.size(), 88200u);
    EXPECT_EQ(fx.capacity, 0);
    EXPECT_EQ(fx.delayLength, 0);
    EXPECT_EQ(fx.glide, 1);
    EXPECT_FLOAT_EQ(fx.feedback, 0.5f);
    // two rings and three states per filter
    EXPECT_EQ(host.memory.getNumEntries(), 8u);
}

TEST(Delay, LengthsPerMode) {
    FxHost host;
    QxDelay fx(1, host.info);
    const struct {
        int mode;
        float v;
        int samples;
    } cases[] = {
        {0, 0.0f, 128},            // free: never below 128
        {0, 0.5f, 44099},          // trunc(88199 x 0.5)
        {0, 1.0f, 88199},          // N - 1
        {1, 0.0f, 689},            // 1/128: trunc(22050 / 32)
        {1, 10.0f / 14.0f, 22050}, // 1/4
        {1, 9.0f / 14.0f, 16537},  // 1/4 T: 3/4 beat
        {1, 1.0f, 88199},          // 4 beats, limited to N - 1
        {2, 68.5f / 126.0f, 100},  // A4: 44100 / 440
        {2, 56.5f / 126.0f, 200},  // A3: 44100 / 220
    };
    for (const auto& c : cases) {
        fx.setAttribute(0, c.mode);
        fx.setParameter(0, c.v);
        EXPECT_EQ(fx.delayLength, c.samples) << "mode " << c.mode << " value " << c.v;
    }
    EXPECT_EQ(fx.getNumSteps(0, 0), 127.0f);
    fx.setAttribute(0, 0);
    EXPECT_EQ(fx.getNumSteps(0, 0), 0.0f);
}

TEST(Delay, AJumpDelaysAnImpulseByTheLengthAndFeedsItBack) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setAttribute(-1, 0); // jumps instead of glides
    fx.setParameter(1, 0.5f);
    fx.setParameter(2, 0.0f);
    fx.setParameter(0, 0.0f); // 128 samples
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    l[0] = 1.0f;
    FxDriver(fx, Path::wet).run(l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        const float expected = i == 128 ? 1.0f : i == 256 ? 0.49f : i == 384 ? 0.49f * 0.49f : 0.0f;
        ASSERT_NEAR(l[i], expected, 1e-6f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

TEST(Delay, WidthCrossesTheChannels) {
    FxHost host;
    for (const float width : {0.0f, 0.5f, 1.0f}) {
        QxDelay fx(1, host.info);
        fx.setAttribute(-1, 0);
        fx.setParameter(1, 0.0f);
        fx.setParameter(2, width);
        fx.setParameter(0, 0.0f);
        std::vector<float> l(200, 0.0f), r(200, 0.0f);
        l[0] = 1.0f;
        r[0] = 0.5f;
        FxDriver(fx, Path::wet).run(l, r);
        EXPECT_FLOAT_EQ(l[128], (1.0f - width) * 1.0f + width * 0.5f) << width;
        EXPECT_FLOAT_EQ(r[128], (1.0f - width) * 0.5f + width * 1.0f) << width;
    }
}

TEST(Delay, TheFullPathFiltersTheTapAndAddsTheDrySignal) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setAttribute(-1, 0);
    fx.setParameter(1, 0.0f);
    fx.setParameter(2, 0.0f);
    fx.setParameter(3, 0.0f); // coefficient 0: the high-pass passes everything
    fx.setParameter(0, 0.0f);
    fx.setdrywet(0.5f);
    std::vector<float> l(200, 0.0f), r(200, 0.0f);
    l[0] = 1.0f;
    FxDriver(fx, Path::full).run(l, r);
    EXPECT_NEAR(l[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(l[128], std::sqrt(0.5f), 1e-5f);

    // A cutoff well above the sine removes most of a 100 Hz tap.
    QxDelay hp(2, host.info);
    hp.setAttribute(-1, 0);
    hp.setParameter(1, 0.0f);
    hp.setParameter(2, 0.0f);
    hp.setParameter(3, 0.6f); // coefficient 0.1296, about 1.8 kHz
    hp.setParameter(0, 0.0f);
    hp.setdrywet(1.0f);
    std::vector<float> sl = fxlib_test::sine(20000, 100.0), sr = sl;
    FxDriver(hp, Path::full).run(sl, sr);
    EXPECT_LT(fxlib_test::rms(sl, 10000), 0.1 * 0.5 / std::sqrt(2.0));
}

TEST(Delay, GlideSettlesOnTheNewLength) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setParameter(1, 0.0f);
    fx.setParameter(0, 0.1f);
    fx.prepare();
    const int target = fx.delayLength;
    EXPECT_EQ(target, 8819);
    fx.setParameter(0, 0.05f);
    const int shorter = fx.delayLength;
    EXPECT_GT(fx.speed, 1.0f);
    std::vector<float> l(88200, 0.0f), r(88200, 0.0f);
    FxDriver(fx, Path::wet).run(l, r);
    int distance = static_cast<int>(static_cast<float>(fx.writePos) - fx.readPos);
    if (distance < 0) distance += fx.ringLength;
    // The float read position drops speed differences below its resolution (about 0.004 at
    // 50000), so the glide may rest up to 0.004 x (D + 200) samples short of the target.
    EXPECT_NEAR(distance, shorter, 20);
    EXPECT_NEAR(fx.speed, 1.0f, 0.01f);

    // Without clock calls the speed stays what setsize made it.
    const float speed = fx.speed;
    fx.blockprocessWet(l.data(), r.data(), 1000);
    EXPECT_EQ(fx.speed, speed);
}

// A synced length change with glide re-samples the buffered audio: halving the length plays the
// waiting audio at twice the speed, doubling it at half the speed, each continuing where the old
// output was.
TEST(Delay, SyncedLengthChangesResampleTheBufferedAudio) {
    FxHost host;
    const struct {
        float from, to;
        float slope;
    } cases[] = {{10.0f / 14.0f, 8.0f / 14.0f, 2.0f}, {8.0f / 14.0f, 10.0f / 14.0f, 0.5f}};
    for (const auto& c : cases) {
        QxDelay fx(1, host.info);
        fx.setAttribute(0, 1);
        fx.setParameter(1, 0.0f);
        fx.setParameter(2, 0.0f);
        fx.setParameter(0, c.from);
        fx.prepare();
        const int oldLength = fx.delayLength;
        std::vector<float> l(40000), r(40000);
        for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(i);
        FxDriver driver(fx, Path::wet);
        driver.run(l, r);
        const float last = l.back();
        fx.setParameter(0, c.to);
        const int newLength = fx.delayLength;
        std::vector<float> l2(newLength), r2(newLength);
        for (size_t i = 0; i < l2.size(); ++i) l2[i] = r2[i] = 40000.0f + static_cast<float>(i);
        driver.run(l2, r2);
        EXPECT_NEAR(l2[0], last + 1.0f, 2.0f) << c.slope;
        for (size_t i = 2; i + 2 < l2.size(); ++i)
            ASSERT_NEAR(l2[i] - l2[i - 2], 2.0f * c.slope, 1.01f) << c.slope << " at " << i;
        EXPECT_NEAR(l2.back() - l2.front(), c.slope * static_cast<float>(newLength), 3.0f);
        (void)oldLength;
    }
}

TEST(Delay, TempoChangesResizeTheRing) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setParameter(0, 0.5f);
    host.info.setBPM(60.0);
    host.bpm.informClientsBPM();
    EXPECT_EQ(fx.ringLength, 176400);
    EXPECT_EQ(fx.ringLeft.size(), 176400u);
    EXPECT_EQ(fx.capacity, 176400);
    EXPECT_EQ(fx.delayLength, 88199);
    host.info.setBPM(240.0);
    host.bpm.informClientsBPM();
    EXPECT_EQ(fx.ringLength, 44100);
    EXPECT_EQ(fx.ringLeft.size(), 176400u) << "a shorter bar keeps the larger ring";
    EXPECT_LT(fx.writePos, 44100);
    EXPECT_LT(fx.readPos, 44100.0f);
    EXPECT_EQ(fx.errorFlag, 0);
}

// A bar of no samples (a tempo far beyond the accepted range) cannot be run: blocks pass unchanged,
// and a sane tempo brings the ring back.
TEST(Delay, NoRingLeavesBlocksUnchangedAndANormalTempoRestoresIt) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setParameter(0, 0.5f);
    host.info.setBPM(1e12);
    host.bpm.informClientsBPM();
    EXPECT_EQ(fx.ringLength, 0);
    std::vector<float> l = fxlib_test::noise(400, 1), r = l;
    const std::vector<float> in = l;
    FxDriver(fx, Path::full).run(l, r);
    fx.prepare();
    fx.reset();
    EXPECT_EQ(l, in);
    host.info.setBPM(120.0);
    host.bpm.informClientsBPM();
    EXPECT_EQ(fx.ringLength, 88200);
    EXPECT_EQ(fx.ringLeft.size(), 88200u);
    EXPECT_EQ(fx.errorFlag, 0);
}

// In note mode the length is not limited to the bar; at a tempo whose bar is shorter than a low
// note's period, reads and writes still stay inside the ring.
TEST(Delay, NoteLengthsLongerThanTheBarStayInsideTheRing) {
    FxHost host;
    QxDelay fx(1, host.info);
    host.info.setBPM(5000.0); // bar of 2116 samples
    host.bpm.informClientsBPM();
    fx.setAttribute(0, 2);
    fx.setParameter(1, 0.9f);
    fx.setParameter(0, 0.0f);
    EXPECT_GT(fx.delayLength, fx.ringLength);
    fx.prepare();
    std::vector<float> l = fxlib_test::noise(20000, 2), r = l;
    FxDriver(fx, Path::full).run(l, r, {37, 200});
    EXPECT_EQ(fxlib_test::firstBad(l, 100.0f), -1);
}

TEST(Delay, ResetAndPrepare) {
    FxHost host;
    QxDelay fx(1, host.info);
    fx.setParameter(0, 0.2f);
    fx.setParameter(2, 0.8f);
    std::vector<float> l = fxlib_test::noise(2000, 1), r = l;
    FxDriver(fx, Path::wet).run(l, r);
    fx.reset();
    EXPECT_EQ(fx.delayLength, 0);
    EXPECT_EQ(fx.width, 0.0f);
    EXPECT_EQ(fx.readPos, static_cast<float>(fx.writePos));

    fx.setParameter(0, 0.0f);
    fx.prepare();
    EXPECT_EQ(fx.writePos, 128);
    EXPECT_EQ(fx.readPos, 0.0f);
    EXPECT_EQ(fx.speed, 1.0f);
}

TEST(Delay, ValueTexts) {
    FxHost host;
    QxDelay fx(1, host.info);
    EXPECT_EQ(textOf(fx, 0, 0.5f), "50.00 %");
    EXPECT_EQ(textOf(fx, 3, 0.25f), "25.00 %");
    EXPECT_EQ(textOf(fx, 4, 0.25f), "<none>");
    fx.setAttribute(0, 1);
    EXPECT_EQ(textOf(fx, 0, 0.0f), "1/128");
    EXPECT_EQ(textOf(fx, 0, 1.0f / 14.0f), "1/64 T");
    EXPECT_EQ(textOf(fx, 0, 10.0f / 14.0f), "1/4");
    EXPECT_EQ(textOf(fx, 0, 13.0f / 14.0f), "1/1");
    EXPECT_EQ(textOf(fx, 0, 1.0f), "1/1");
    EXPECT_EQ(textOf(fx, 0, 1.1f), "<none>");
    EXPECT_EQ(textOf(fx, 1, 0.5f), "50.00 %");
    fx.setAttribute(0, 2);
    EXPECT_EQ(textOf(fx, 0, 0.0f), "C-2");
    EXPECT_EQ(textOf(fx, 0, 1.0f), "F#8");
    EXPECT_EQ(textOf(fx, 0, 60.0f / 126.0f), "C3");
}

// ---- Amp ----

TEST(Amp, CentreGainsAndTheVolumeRamp) {
    FxHost host;
    QxAmp fx(1, host.info);
    EXPECT_FALSE(host.bpm.isInside(&fx));
    fx.clock();
    EXPECT_NEAR(fx.gainLeft, 2.0f * 0.70710677f, 1e-5f);
    EXPECT_NEAR(fx.gainRight, 2.0f * 0.70710677f, 1e-5f);

    fx.setParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(fx.volumeStep, 1.0f / 200.0f);
    std::vector<float> l(200, 1.0f), r(200, 1.0f);
    fx.blockprocess(l.data(), r.data(), 200);
    for (int i = 0; i < 200; ++i) {
        const float volume = static_cast<float>(i) / 200.0f;
        ASSERT_NEAR(l[i], volume * 2.0f * 0.70710677f + 0.70710677f, 1e-4f) << i;
    }
    EXPECT_NEAR(fx.volume, 1.0f, 1e-5f);

    // A near-silent volume jumps to 0 at once when set to 0.
    fx.volume = 5e-5f;
    fx.setParameter(0, 0.0f);
    EXPECT_EQ(fx.volume, 0.0f);
    EXPECT_EQ(fx.volumeStep, 0.0f);
}

TEST(Amp, PanMovesHalfwayAndFavoursTheSideItNames) {
    FxHost host;
    QxAmp fx(1, host.info);
    fx.setParameter(1, 0.0f);
    EXPECT_NEAR(fx.pan, 0.25f, 1e-6f);
    fx.setParameter(1, 0.0f);
    EXPECT_NEAR(fx.pan, 0.125f, 1e-6f);
    fx.clock();
    EXPECT_GT(fx.gainLeft, fx.gainRight);
    const float k = 0.70710677f * 2.828426f;
    EXPECT_NEAR(fx.gainLeft * fx.gainLeft + fx.gainRight * fx.gainRight, k * k, 1e-4f);
}

TEST(Amp, WetPathAndTexts) {
    FxHost host;
    QxAmp fx(1, host.info);
    fx.setParameter(0, 1.0f);
    fx.clock();
    std::vector<float> l(100, 0.5f), r = l;
    fx.blockprocessWet(l.data(), r.data(), 100);
    EXPECT_EQ(l, std::vector<float>(100, 0.5f));

    const struct {
        unsigned index;
        float v;
        const char* text;
    } cases[] = {{0, 0.0f, "-96.00 db"}, {0, 0.5f, "0.00 db"}, {0, 1.0f, "6.00 db"}, {0, 0.75f, "3.00 db"},
                 {1, 0.5f, "Center"},    {1, 0.49f, "Center"}, {1, 0.48f, "L4"},     {1, 1.0f, "R100"},
                 {2, 0.25f, "25.00"},    {3, 0.5f, "<none>"}};
    for (const auto& c : cases) EXPECT_EQ(textOf(fx, c.index, c.v), c.text) << c.index << " " << c.v;
    EXPECT_TRUE(fx.getBipolarDisplay(1));
    EXPECT_FALSE(fx.getBipolarDisplay(0));
}

struct GateRig {
    FxHost host;
    float level = 0.0f;
    QxAmp fx{1, level, host.info};

    GateRig() {
        fx.setParameter(0, 1.0f);
        fx.clock();
    }
    // One decision with threshold 0.8 ("Gate" 1), then one clock interval of audio.
    void decide(bool above) {
        fx.envelope = above ? 10.0f : 0.0f;
        level = above ? 1000.0f : 0.0f;
        fx.setParameter(2, 1.0f);
        std::vector<float> l(200, 0.0f), r(200, 0.0f);
        fx.blockprocess(l.data(), r.data(), 200);
    }
    void close() {
        decide(false); // release starts
        decide(false); // shut
        ASSERT_LT(fx.gateGain, 1e-9f) << "squared to silence within one interval";
        for (int i = 0; i < 6; ++i) decide(false);
        ASSERT_EQ(fx.gateOpen, 0);
    }
};

TEST(Amp, GateOpensAtOnceAndHoldsForFourDecisions) {
    GateRig rig;
    rig.close();
    rig.fx.envelope = 10.0f;
    rig.level = 1000.0f;
    rig.fx.setParameter(2, 1.0f);
    EXPECT_EQ(rig.fx.gateOpen, 1);
    EXPECT_EQ(rig.fx.gateGain, 0.005f);
    EXPECT_EQ(rig.fx.holdCounter, 4);
    std::vector<float> l(200, 0.0f), r(200, 0.0f);
    rig.fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_EQ(rig.fx.gateGain, 1.0f);
    // The level falls away at once: four decisions keep the gate open, the fifth starts the release.
    for (int i = 0; i < 4; ++i) {
        rig.decide(false);
        EXPECT_EQ(rig.fx.gateOpen, 1) << i;
    }
    rig.decide(false);
    EXPECT_EQ(rig.fx.gateOpen, 0);
}

TEST(Amp, GateReleasesAtTheNextDecisionOnceTheHoldIsOver) {
    GateRig rig;
    rig.close();
    rig.decide(true);
    rig.decide(true); // still above: no hold left
    EXPECT_EQ(rig.fx.holdCounter, -1);
    rig.fx.envelope = 0.0f;
    rig.level = 0.0f;
    rig.fx.setParameter(2, 1.0f);
    EXPECT_EQ(rig.fx.gateOpen, 0);
    EXPECT_FLOAT_EQ(rig.fx.gateGain, 0.99999899f);

    // A level that stays above keeps the gate open.
    GateRig open;
    for (int i = 0; i < 10; ++i) {
        open.decide(true);
        EXPECT_EQ(open.fx.gateOpen, 1);
        EXPECT_EQ(open.fx.gateGain, 1.0f);
    }
}

} // namespace
