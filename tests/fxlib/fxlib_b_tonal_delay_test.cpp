// Tonal delay: construction (idle until a level or dry/wet moves), the note law and its texts, the
// echoes of one period with feedback and the output clip, the high-pass, width, the glide that
// steers the distance to a new note, and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxTonalDelay.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

float softClip(float x) {
    const float v = std::clamp(x, -2.0f, 2.0f);
    return v * (1.0f - 0.25f * std::fabs(v));
}

// The "Delay" value of a MIDI note.
float noteValue(int note) {
    return static_cast<float>(note) / 126.0f;
}

struct TonalDelay : ::testing::Test {
    FxHost host;
    QxTonalDelay fx{12, host.info};

    // Wet only (input level 0), the ramps settled, no glide, the note's period.
    void settle(int note, float feedbackValue, float widthValue = 0.0f) {
        fx.setAttribute(-1, 0);
        fx.setParameter(0, noteValue(note));
        fx.setParameter(1, feedbackValue);
        fx.setParameter(2, widthValue);
        fx.setParameter(3, 0.0f);
        fx.setParameter(4, 0.0f);
        fx.setdrywet(1.0f);
        fx.wetLevel = 1.0f;
        fx.level = 0.0f;
        fx.prepare();
    }
};

} // namespace

TEST_F(TonalDelay, ConstructionIsIdle) {
    EXPECT_STREQ(fx.name, "Delay");
    fxlib_test::expectParameters(fx, {"Delay", "Feedback", "Width", "Cutoff", "Level"},
                                 {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(fx.glide, 1);
    EXPECT_EQ(fx.feedback, 0.5f);
    EXPECT_EQ(fx.levelTarget, 1.0f);
    EXPECT_FLOAT_EQ(fx.wetGain, 0.70710677f);
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(host.memory.getNumEntries(), 8u); // two buffers, three states of each filter
    EXPECT_TRUE(host.bpm.isInside(&fx));
    const std::vector<float> in = fxlib_test::noise(300, 1);
    std::vector<float> l = in, r = in;
    fx.blockprocess(l.data(), r.data(), 300);
    EXPECT_EQ(l, in); // idle: untouched, not even clipped
    EXPECT_EQ(fx.getNumSteps(0, 0), 127.0f);
    EXPECT_EQ(fx.getNumSteps(1, 0), 0.0f);
}

TEST_F(TonalDelay, NoteLawAndTexts) {
    struct Case {
        float value;
        int note;
        const char* text;
    };
    const Case cases[] = {{0.0f, 0, "C-2"}, {1.0f, 126, "F#8"}, {0.5f, 63, "D#3"}, {noteValue(69), 69, "A3"}};
    for (const Case& c : cases) {
        EXPECT_EQ(QxTonalDelay::noteOf(c.value), c.note) << c.value;
        EXPECT_EQ(textOf(fx, 0, c.value), c.text) << c.value;
    }
    fx.setAttribute(-1, 0);
    fx.setParameter(0, 0.0f); // the longest delay
    EXPECT_EQ(fx.targetDelay, static_cast<int>(44100.0f / host.info.noteFrequencies[36][0]));
    EXPECT_EQ(fx.targetDelay, 5393);
    fx.setParameter(0, 1.0f); // the shortest
    EXPECT_EQ(fx.targetDelay, 3);
    fx.setParameter(0, noteValue(69)); // 440 Hz
    EXPECT_EQ(fx.targetDelay, 100);
    EXPECT_EQ(textOf(fx, 1, 0.25f), "25.00 %");
    EXPECT_EQ(textOf(fx, 4, 0.25f), "<none>"); // "Level" has no text
    // "Cutoff" is v^4, values above 1 are ignored
    fx.setParameter(3, 0.5f);
    EXPECT_DOUBLE_EQ(fx.highPassLeft.freq, 0.0625);
    fx.setParameter(3, 1.5f);
    EXPECT_DOUBLE_EQ(fx.highPassRight.freq, 0.0625);
}

// Without a high-pass (coefficient 0 passes its input) the echoes of an impulse arrive every period
// with the feedback gain, each output through the soft clip.
TEST_F(TonalDelay, EchoesEveryPeriodThroughTheClip) {
    settle(69, 0.5f);
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    l[0] = 1.0f;
    fx.blockprocess(l.data(), r.data(), 400);
    const float fb = 0.5f * 0.97f;
    EXPECT_FLOAT_EQ(l[100], softClip(1.0f));
    EXPECT_FLOAT_EQ(l[200], softClip(fb));
    EXPECT_FLOAT_EQ(l[300], softClip(fb * fb));
    EXPECT_EQ(l[0], 0.0f); // level 0: no input in the output
    EXPECT_EQ(l[150], 0.0f);
    EXPECT_EQ(r[100], 0.0f);
    // "Width" 1 swaps the channels
    settle(69, 0.0f, 1.0f);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    l[0] = 0.5f;
    fx.blockprocess(l.data(), r.data(), 400);
    EXPECT_FLOAT_EQ(r[100], softClip(0.5f));
    EXPECT_EQ(l[100], 0.0f);
    // a full-scale sum above 2 comes out at 1
    EXPECT_EQ(softClip(3.0f), 1.0f);
}

TEST_F(TonalDelay, HighPassRemovesTheSteadyPart) {
    settle(69, 0.0f);
    fx.setParameter(3, 0.6f);
    std::vector<float> l(20000, 0.5f), r = l;
    fx.blockprocess(l.data(), r.data(), 20000);
    EXPECT_NEAR(l.back(), 0.0f, 1e-4f);
    EXPECT_GT(std::fabs(l[101]), 0.1f);
}

// With the glide flag a new note bends the read speed; clock() steers the distance to the new
// period from interval to interval.
TEST_F(TonalDelay, GlideSteersTheDistance) {
    settle(69, 0.3f);
    fx.setAttribute(-1, 1);
    fx.setParameter(0, noteValue(57)); // 220 Hz: 200 samples
    ASSERT_EQ(fx.targetDelay, 200);
    EXPECT_FLOAT_EQ(fx.speed, (100.0f + 200.0f) / 400.0f);
    FxDriver driver(fx, Path::full);
    std::vector<float> l = fxlib_test::noise(40000, 2), r = l;
    driver.run(l, r);
    const float distance = static_cast<float>(fx.writeIndex) - fx.readPosition;
    const float wrapped = distance < 0.0f ? distance + 21576.0f : distance;
    EXPECT_NEAR(wrapped, 200.0f, 2.0f);
    // a distance far below the target squares the speed for a faster approach
    fx.setAttribute(-1, 0);
    fx.setParameter(0, noteValue(69));
    fx.targetDelay = 1000;
    fx.clock();
    EXPECT_FLOAT_EQ(fx.speed, (300.0f / 1200.0f) * (300.0f / 1200.0f));
}

TEST_F(TonalDelay, PrepareAndReset) {
    settle(69, 0.5f);
    EXPECT_EQ(fx.writeIndex, 100);
    EXPECT_EQ(fx.readPosition, 0.0f);
    fx.bufferLeft[7] = 1.0f;
    fx.highPassLeft.band = 1.0;
    fx.reset();
    EXPECT_EQ(fx.bufferLeft[7], 0.0f);
    EXPECT_EQ(fx.targetDelay, 0);
    EXPECT_EQ(fx.feedback, 0.5f);
    EXPECT_EQ(fx.highPassLeft.band, 0.0);
    EXPECT_EQ(fx.highPassLeft.freq, 0.0);
    EXPECT_EQ(fx.level, 1.0f);
    EXPECT_EQ(fx.values[1], 0.5f); // parameters are not applied again
}
