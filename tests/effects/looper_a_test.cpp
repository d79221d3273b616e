#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "T2Declick.h"
#include "T2LooperX.h"

namespace {

struct LooperRig : effect_test::SlotRig<T2LooperX> {
    explicit LooperRig(float rate = 44100.0f, double bpm = 120.0) : SlotRig(0, rate, bpm) {}

    // A zone start after a gap: gate off (hard start), gate on, prepare with the zone's length.
    void startZone(double runTime, bool afterGap = true) {
        if (afterGap) fx->setGate(0);
        fx->setGate(1);
        fx->prepareWithTotalRunTime(runTime, false);
        clockCounter = 32;
    }
};

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.9f, 0.9f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

constexpr double kBeat = 22050.0; // 120 BPM at 44.1 kHz

} // namespace

// "Size" 0.5 in "Sync Plain" is the 1/16 row: base length one beat, segments a quarter of it.
// The first segment plays the input live; each later one replays the recording from its start
// (forward) or from its end (backward), sample for sample where the fades have opened.
TEST(LooperA, SegmentsReplayTheRecordingSampleExact) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setAttribute(1, 1); // "Reverse": forward, backward, forward, backward
    fx.setParameter(0, 0.5f);
    rig.startZone(4 * kBeat);
    const std::vector<float> in = noise(5 * 5513 + 100, 1);
    std::vector<float> l = in, r = in;
    rig.run(l, r);

    // first segment: L0 + 1.1 = 5513.6 samples, so the second starts at sample 5513
    const size_t s1 = 5513, length = 5513; // later ones: 0.25 x 22050 + 0.5
    const size_t starts[] = {s1, s1 + length, s1 + 2 * length, s1 + 3 * length};
    for (size_t j = 40; j < 5470; ++j) ASSERT_EQ(l[j], in[j]) << "live " << j;
    for (int seg = 0; seg < 4; ++seg) {
        const size_t s = starts[seg];
        EXPECT_EQ(l[s], 0.0f) << "segment " << seg << " opens from silence";
        const bool backwards = seg % 2 == 0; // pattern steps 1 and 3
        for (size_t j = 40; j < 5470; ++j) {
            const float expected = backwards ? in[5512 - j] : in[j];
            ASSERT_EQ(l[s + j], expected) << "segment " << seg << " sample " << j;
            ASSERT_EQ(r[s + j], expected);
        }
    }
}

// A backward step longer than what has been recorded starts at the write head and plays back
// from there, never beyond it.
TEST(LooperA, ReverseStepNeverReadsPastTheRecordingPosition) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setAttribute(1, 1);
    fx.setParameter(0, 0.5f);
    fx.setParameter(1, 1.0f); // target 4.25 times the base
    rig.startZone(6000.0);    // so the second segment is far longer than the recording
    const std::vector<float> in = noise(12000, 2);
    std::vector<float> l = in, r = in;
    rig.run(l, r);
    const size_t s1 = 5513;
    ASSERT_GT(fx.segmentLength, 2.0 * s1);
    for (size_t m = 40; m < 5400; ++m) ASSERT_EQ(l[s1 + 1 + m], in[s1 + 1 - m]) << m;
}

TEST(LooperA, SizeRampsFromBaseToTargetOverTheZone) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setParameter(0, 0.5f);
    fx.setParameter(1, 1.0f);
    rig.startZone(100000.0);
    std::vector<float> l(5514, 0.1f), r = l;
    rig.run(l, r); // the second segment starts at the last sample, 5514 samples in
    const double base = kBeat;
    const double ramped = static_cast<float>(5514.0 / 100000.0) * (4.25 * base - base) + base;
    const double swing = 0.0;
    EXPECT_NEAR(fx.segmentLength, 0.25 * ramped + 0.5 + swing, 1e-3);
    EXPECT_EQ(fx.patternStep, 1u);
}

TEST(LooperA, SyncLengthsAndTexts) {
    struct Case {
        unsigned mode;
        float value, rate;
        double bpm, samples;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.0f, 44100.0f, 120.0, 4 * kBeat, "1/1"},
        {0, 0.5f, 44100.0f, 120.0, 0.25 * kBeat, "1/16"},
        {0, 1.0f, 44100.0f, 120.0, 0.015625 * kBeat, "1/256"},
        {1, 0.0f, 44100.0f, 120.0, 3 * kBeat, "1/2P"},
        {1, 1.0f, 44100.0f, 120.0, 4 * 0.01041666 * kBeat, "1/64T"},
        // 1/256 under 128 samples: the rows above are tried until one exceeds 127
        {0, 1.0f, 44100.0f, 500.0, 165.0, "1/256"},
        {0, 1.0f, 11050.0f, 500.0, 165.0, "1/256"},
        {2, 0.0f, 44100.0f, 120.0, 4410.0, "200 ms"},
        {2, 1.0f, 44100.0f, 120.0, 88.2, "2.00 ms"},
        {7, 0.5f, 44100.0f, 120.0, 0.0, "."},
    };
    for (const Case& c : cases) {
        QxMemoryManager memory;
        QxBPMChangeManager bpm;
        QxSystemInfo info(1, &memory, &bpm, nullptr);
        info.setSampleRate(c.rate);
        info.setBPM(c.bpm);
        EXPECT_NEAR(getSamplesForSyncModeLooper(c.mode, info, c.value), c.samples, 0.01)
            << c.mode << " " << c.value;
        char text[kQxValueTextSize];
        EXPECT_STREQ(getTextForSyncMode(c.mode, c.value, info, text, sizeof text), c.text);
    }
    EXPECT_EQ(t2LooperASyncList64().count, 9u);
    EXPECT_EQ(t2LooperASyncListTP64().count, 18u);
    EXPECT_STREQ(t2LooperASyncListTP64().getName(8), "1/8T");
}

TEST(LooperA, CurvesAndValueTexts) {
    EXPECT_FLOAT_EQ(T2LooperX::sizeFactor(0.0f), 0.125f);
    EXPECT_FLOAT_EQ(T2LooperX::sizeFactor(0.5f), 1.0f);
    EXPECT_NEAR(T2LooperX::sizeFactor(0.50001f), 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(T2LooperX::sizeFactor(1.0f), 4.25f);
    EXPECT_FLOAT_EQ(T2LooperX::staticSpeed(0.0f), 0.25f);
    EXPECT_FLOAT_EQ(T2LooperX::staticSpeed(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(T2LooperX::staticSpeed(1.0f), 3.0f);

    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    char text[kQxValueTextSize];
    fx.getParameterValueStringWithMode(1, 0, 0.5f, text);
    EXPECT_STREQ(text, "    0.00");
    fx.getParameterValueStringWithMode(2, 0, 1.0f, text);
    EXPECT_STREQ(text, "  100.00");
    fx.getParameterValueStringWithMode(6, 0, 0.5f, text);
    EXPECT_STREQ(text, "50.00");
    fx.getParameterValueStringWithMode(0, 1, 0.0f, text);
    EXPECT_STREQ(text, "1/2P");
    fx.getParameterValueStringWithMode(0, 3, 0.0f, text);
    EXPECT_STREQ(text, ".");
    fx.getParameterValueStringWithMode(0, static_cast<char>(-1), 0.0f, text);
    EXPECT_STREQ(text, ".");
    EXPECT_EQ(fx.getNumSteps(0, 0), 9.0f);
    EXPECT_EQ(fx.getNumSteps(0, 1), 18.0f);
    EXPECT_EQ(fx.getNumSteps(0, 2), 0.0f);
    EXPECT_EQ(fx.getNumSteps(3, 0), 0.0f);
    EXPECT_TRUE(fx.getBipolarDisplay(2));
    EXPECT_FALSE(fx.getBipolarDisplay(3));
    std::vector<std::string> options;
    fx.getAttributeOptions(1, options);
    ASSERT_EQ(options.size(), 9u);
    EXPECT_EQ(options[3], "Tripple Reverse");
    fx.setAttribute(6, 5);
    EXPECT_EQ(fx.getAttribute(6), 1);
    EXPECT_EQ(fx.getAttribute(4), 0);
}

TEST(LooperA, StaticPitchPlaysAtMostNormalSpeedInTheFirstSegment) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setAttribute(2, 1);
    fx.setParameter(2, 1.0f);
    fx.setParameter(0, 0.5f);
    rig.startZone(4 * kBeat);
    EXPECT_EQ(fx.speed, 1.0);
    std::vector<float> l(5600, 0.2f), r = l;
    rig.run(l, r);
    EXPECT_EQ(fx.speed, 3.0);
}

TEST(LooperA, EndlessCarriesOnAcrossZonesUntilAGap) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setAttribute(6, 1);
    fx.setParameter(0, 0.5f);
    rig.startZone(kBeat);
    std::vector<float> l(3000, 0.3f), r = l;
    rig.run(l, r);
    const uint32_t written = fx.writePosition;
    const uint32_t step = fx.patternStep;

    rig.startZone(kBeat, false); // the next zone follows directly
    EXPECT_EQ(fx.writePosition, written);
    EXPECT_EQ(fx.patternStep, step);
    EXPECT_TRUE(fx.declick.isRunning());

    rig.startZone(kBeat, true); // a step without a zone in between
    EXPECT_EQ(fx.writePosition, 0u);
    EXPECT_TRUE(fx.recording);
    EXPECT_FALSE(fx.declick.isRunning());
}

// Full-scale jumps fade over about a millisecond, small ones over two samples, and a fade that
// crosses blocks keeps fading from the same start.
TEST(Declick, FadeLengthFollowsTheJump) {
    struct Case {
        float last, next;
        int samples; // samples until the block is untouched
    };
    const Case cases[] = {{1.0f, -1.0f, 88}, {0.0f, 0.5f, 22}, {0.0f, 0.03f, 1}, {0.2f, 0.2f, 1}};
    for (const Case& c : cases) {
        T2Declick d;
        d.setSampleRate(44100.0f);
        d.lastLeft = d.lastRight = c.last;
        d.start();
        std::vector<float> l(100, c.next), r = l;
        d.process(l.data(), r.data(), 7);
        d.process(l.data() + 7, r.data() + 7, 93);
        const float jump = std::fabs(c.next - c.last) * 44.1f;
        const float step = jump >= 2.0f ? 1.0f / std::min(88.2f, jump) : 0.5f;
        for (int i = 0; i < 100; ++i) {
            const float position = std::min(step * (i + 1), 1.0f);
            const float expected = position >= 1.0f ? c.next : c.last + (c.next - c.last) * position;
            ASSERT_NEAR(l[i], expected, 1e-5) << c.last << "->" << c.next << " at " << i;
        }
        EXPECT_FALSE(d.isRunning());
        EXPECT_EQ(d.lastLeft, c.next);
    }
}

// A restart that follows a zone directly fades from the last output with no step larger than the
// looper's own fade-in makes; after a gap it starts hard.
TEST(LooperA, RestartWithoutGapIsContinuousAndAHardStartIsNot) {
    struct Steps {
        float joint, inside;
    };
    auto steps = [](bool afterGap) {
        LooperRig rig;
        rig.fx->setParameter(0, 0.5f);
        rig.startZone(4 * kBeat);
        std::vector<float> l(3000, 0.8f), r = l;
        rig.run(l, r); // the middle of the first segment: output 0.8
        const float last = l.back();
        rig.startZone(4 * kBeat, afterGap);
        std::vector<float> l2(200, 0.8f), r2 = l2;
        rig.run(l2, r2);
        Steps s{std::fabs(l2[0] - last), 0.0f};
        for (size_t i = 1; i < l2.size(); ++i) s.inside = std::max(s.inside, std::fabs(l2[i] - l2[i - 1]));
        return s;
    };
    const Steps hard = steps(true), soft = steps(false);
    EXPECT_GT(hard.joint, 0.75f) << "hard start: no crossfade";
    EXPECT_LE(soft.joint, hard.inside);
    EXPECT_LE(soft.inside, hard.inside + 1e-4f);
}

TEST(LooperA, OddPiecesGiveTheSameOutput) {
    const std::vector<float> in = noise(30000, 3);
    auto render = [&](const std::vector<int>& pieces) {
        LooperRig rig;
        rig.fx->setAttribute(1, 8);
        rig.fx->setAttribute(2, 2);
        rig.fx->setParameter(0, 0.6f);
        rig.fx->setParameter(2, 0.8f);
        rig.fx->setParameter(3, 0.5f);
        rig.fx->setParameter(4, 0.6f);
        rig.fx->setParameter(5, 0.7f);
        rig.startZone(20000.0);
        std::vector<float> l = in, r = in;
        rig.run(l, r, pieces);
        return std::pair{l, r};
    };
    const auto whole = render({32});
    const auto odd = render({5, 13, 1, 31, 27, 7});
    EXPECT_EQ(whole.first, odd.first);
    EXPECT_EQ(whole.second, odd.second);
}

// Long segments (whole notes, "Get Slow", a 4.25 ramp, full swing) outrun the eight recorded
// beats, and tempo changes resize the buffers while they play: every read stays inside.
TEST(LooperA, EveryValueStaysFiniteAndInsideTheRecording) {
    const float values[] = {0.0f, 0.5f, 1.0f, -2.0f, 9.0f, std::nanf("")};
    const int attributeValues[] = {0, 1, 2, 5, 8, 9, 77, -3};
    const std::vector<float> in = noise(4096, 4);
    for (int attr : {0, 1, 2, 6}) {
        for (int a : attributeValues) {
            LooperRig rig(11050.0f, 240.0);
            T2LooperX& fx = *rig.fx;
            fx.setAttribute(attr, a);
            for (float v : values) {
                for (unsigned p = 0; p < 7; ++p) fx.setParameter(p, v);
                rig.startZone(v == 0.0f ? 0.0 : 9000.0);
                std::vector<float> l = in, r = in;
                rig.run(l, r);
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << attr << "=" << a << " v=" << v;
            }
        }
    }

    LooperRig rig(11050.0f, 240.0);
    T2LooperX& fx = *rig.fx;
    fx.setAttribute(1, 5); // "Get Slow"
    fx.setParameter(0, 0.0f);
    fx.setParameter(1, 1.0f);
    fx.setParameter(5, 1.0f);
    rig.startZone(200000.0);
    for (int round = 0; round < 12; ++round) {
        std::vector<float> l(8192, 0.5f), r = l;
        rig.run(l, r);
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
        rig.info->setBPM(round % 2 ? 240.0 : 480.0);
        rig.bpmManager.informClientsBPM();
        EXPECT_LE(fx.writePosition, fx.recordLength + 1);
    }
    EXPECT_EQ(fx.recordLength, static_cast<uint32_t>(rig.info->samplesPerBeat * 8.0f));
}

TEST(LooperA, ZeroRunTimeHoldsTheBaseLength) {
    LooperRig rig;
    T2LooperX& fx = *rig.fx;
    fx.setParameter(0, 0.5f);
    fx.setParameter(1, 1.0f);
    rig.startZone(0.0);
    std::vector<float> l(5514, 0.1f), r = l;
    rig.run(l, r);
    EXPECT_NEAR(fx.segmentLength, 0.25 * kBeat + 0.5, 1e-9);
}

TEST(LooperA, ResetClearsAPoisonedRecording) {
    LooperRig rig;
    rig.fx->setParameter(0, 0.5f);
    rig.startZone(4 * kBeat);
    std::vector<float> l(64, std::nanf("")), r = l;
    rig.run(l, r);
    rig.fx->reset();
    rig.startZone(4 * kBeat);
    std::vector<float> sl(3200, 0.0f), sr = sl;
    rig.run(sl, sr);
    for (float v : sl) ASSERT_TRUE(std::isfinite(v));
}
