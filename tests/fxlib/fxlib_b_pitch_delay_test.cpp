// Pitch delay: construction and the ring of an eighth of a beat, the pitch and window laws, the
// feedback band's coefficients, the still heads as two windowed delays, the shift of a sine by an
// octave up and down, the mix glide, and tempo changes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxPitchDelay.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::magnitude;
using fxlib_test::Path;
using fxlib_test::textOf;

struct PitchDelay : ::testing::Test {
    FxHost host;
    QxPitchDelay fx{17, host.info};
    FxDriver driver{fx, Path::full};

    // Full wet, no feedback, the mix settled.
    void settle(float pitch, float windowValue) {
        fx.setParameter(0, pitch);
        fx.setParameter(1, windowValue);
        fx.setParameter(2, 0.0f);
        fx.setdrywet(1.0f);
        fx.clock();
        std::vector<float> l(400, 0.0f), r = l;
        driver.run(l, r);
        fx.reset();
    }
};

} // namespace

TEST_F(PitchDelay, ConstructionAndLaws) {
    EXPECT_STREQ(fx.name, "Delay16");
    fxlib_test::expectParameters(fx, {"Delay_Left", "Delay_Right", "Feedback"}, {0.5f, 0.5f, 0.78f});
    EXPECT_EQ(fx.ringLength, 2756u); // an eighth of 22050
    EXPECT_EQ(fx.leftRing.capacity, 5513u);
    EXPECT_EQ(fx.headA, 2755.0f);
    EXPECT_EQ(fx.headB, 1378.0f);
    EXPECT_EQ(fx.window.end, 2756);
    EXPECT_NEAR(fx.headRate, -0.05, 1e-7); // the heads read at 1.05
    EXPECT_EQ(fx.window.table, QxDSPWindow::hannwindow);
    EXPECT_FLOAT_EQ(fx.feedback, 0.78f * 0.97f);
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    EXPECT_EQ(textOf(fx, 1, 0.2f), "todo");

    struct Window {
        float value;
        const float* table;
    };
    const Window windows[] = {{0.0f, QxDSPWindow::tukeywindow}, {0.25f, QxDSPWindow::sinewindow},
                              {0.74f, QxDSPWindow::hannwindow}, {0.75f, QxDSPWindow::triwindow},
                              {1.0f, QxDSPWindow::triwindow},   {0.3f, QxDSPWindow::sinewindow},
                              {-1.0f, QxDSPWindow::sinewindow}};
    for (const Window& c : windows) {
        fx.setParameter(1, c.value);
        EXPECT_EQ(fx.window.table, c.table) << c.value;
    }
    // the feedback band: one-poles at 70 Hz and 5 kHz, 1 - z with y = 2 - cos(w)
    for (auto [filter, hz] : {std::pair{&fx.left70, 70.0}, {&fx.right5k, 5000.0}}) {
        const double y = 2.0 - std::cos(2 * M_PI * hz / 44100.0);
        EXPECT_NEAR(filter->coefficient, 1.0 - (y - std::sqrt(y * y - 1.0)), 2e-4) << hz;
    }
}

// At a head rate of about 0 the heads stand at L - 1 and L / 2: two delays of L - 2 and L / 2 - 1
// samples (a whole position reads the following entry), each weighted by its window gain x 0.77.
TEST_F(PitchDelay, StillHeadsAreTwoWindowedDelays) {
    settle(9.0f / 19.0f, 0.5f);
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    l[0] = 1.0f;
    driver.run(l, r);
    auto gain = [](float h) {
        const float t = h / 2756.0f * 255.0f;
        const auto k = static_cast<int>(t);
        return QxDSPWindow::hannwindow[k] +
               (QxDSPWindow::hannwindow[k + 1] - QxDSPWindow::hannwindow[k]) * (t - k);
    };
    const float written = 0.75f; // the impulse through the saturator
    EXPECT_NEAR(l[1377], written * 0.77f * gain(1378.0f), 1e-4f);
    EXPECT_NEAR(l[2754], written * 0.77f * gain(2755.0f), 1e-4f);
    EXPECT_NEAR(l[1000] + l[2000] + l[3000], 0.0f, 1e-6f);
}

TEST_F(PitchDelay, ShiftsBetweenATenthAndTwiceThePitch) {
    struct Case {
        float pitch;
        double factor;
    };
    for (const Case& c : {Case{1.0f, 2.0}, Case{0.4f / 1.9f, 0.5}, Case{0.0f, 0.1}}) {
        settle(c.pitch, 0.5f);
        std::vector<float> l = fxlib_test::sine(44100, 441.0), r = l;
        driver.run(l, r);
        const double shifted = magnitude(l, 441.0 * c.factor, 4000);
        const double original = magnitude(l, 441.0, 4000);
        EXPECT_GT(shifted, 4.0 * original) << c.pitch;
        EXPECT_GT(shifted, 0.05) << c.pitch;
    }
}

TEST_F(PitchDelay, MixGlidesInDouble) {
    fx.setdrywet(1.0f);
    fx.clock();
    EXPECT_DOUBLE_EQ(fx.mixStep, 0.005);
    std::vector<float> l(200, 0.0f), r = l;
    fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_NEAR(fx.currentMix, 1.0, 1e-12);
    fx.clock();
    EXPECT_EQ(fx.currentMix, 1.0);
    EXPECT_EQ(fx.mixStep, 0.0);
}

TEST_F(PitchDelay, TempoChangeResetsTheHeads) {
    fx.headA = 10.0f;
    host.info.setBPM(60.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.ringLength, 5512u);
    EXPECT_EQ(fx.headA, 5511.0f);
    EXPECT_EQ(fx.headB, 2756.0f);
    EXPECT_EQ(fx.leftRing.capacity, 5513u);
    host.info.setBPM(30.0);
    fx.onBPMChange();
    EXPECT_EQ(fx.ringLength, 11025u);
    EXPECT_EQ(fx.rightRing.size, 11025u);
    fx.setdrywet(1.0f);
    std::vector<float> l = fxlib_test::noise(20000, 3), r = l;
    driver.run(l, r);
    EXPECT_EQ(fxlib_test::firstBad(l, 8.0f), -1);
}
