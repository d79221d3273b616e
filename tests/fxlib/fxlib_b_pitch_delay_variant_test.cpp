// Pitch delay variant: construction in aligned memory, attributes and their options, the delay and
// pitch texts, the pitch law, echoes at the delay with the grain window's gain, the fade-out, jump
// and fade-in of a delay change, the octave up, the input filter, and blocks in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxPitchDelayWhirlon.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::magnitude;
using fxlib_test::Path;
using fxlib_test::textOf;

struct Whirlon : ::testing::Test {
    FxHost host;
    std::unique_ptr<QxPitchDelayWhirlon> fx = std::make_unique<QxPitchDelayWhirlon>(19L, host.info);
    FxDriver driver{*fx, Path::full};

    // "1/16" on both sides in both mappings, no feedback, the given pitch value and mode, prepared
    // and settled on silence.
    void settle(float pitch, int mode) {
        fx->setParameter(0, 0.5f);
        fx->setParameter(1, 0.5f);
        fx->setParameter(2, 0.0f);
        fx->setParameter(3, pitch);
        fx->setAttribute(3, mode);
        fx->prepare();
        std::vector<float> l(400, 0.0f), r = l;
        driver.run(l, r);
    }
};

} // namespace

TEST_F(Whirlon, ConstructionAndAttributes) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fx.get()) % 32, 0u);
    EXPECT_STREQ(fx->name, "PitchDelay");
    fxlib_test::expectParameters(*fx, {"Delay Left", "Delay Right", "Feedback", "Pitch"},
                                 {0.5f, 0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.5f, 0.75f});
    EXPECT_EQ(fx->window.table, QxDSPWindow::triwindow);
    EXPECT_NEAR(fx->leftAttack, 0.97933, 1e-5);
    EXPECT_EQ(fx->ringLength, 88200u);
    EXPECT_EQ(fx->leftRing.size, 88201u);
    EXPECT_EQ(fx->scratchLength, 200);
    EXPECT_FALSE(fx->needsClock());
    EXPECT_TRUE(host.bpm.isInside(fx.get()));
    // not prepared: blocks pass untouched
    const std::vector<float> in = fxlib_test::noise(300, 1);
    std::vector<float> l = in, r = in;
    fx->blockprocess(l.data(), r.data(), 300);
    EXPECT_EQ(l, in);

    struct Attr {
        int index, value, stored, filterType;
    };
    const Attr attrs[] = {{3, 25, 0, 2},  {3, -2, -2, 2}, {3, 5, 5, 0},
                          {3, 16, 16, 3}, {0, 2, 2, 3},   {2, 4, 0, 3}};
    for (const Attr& a : attrs) {
        fx->setAttribute(a.index, a.value);
        EXPECT_EQ(fx->getAttribute(a.index), a.stored) << a.index << " " << a.value;
        EXPECT_EQ(fx->filterType, a.filterType) << a.index << " " << a.value;
    }
    EXPECT_EQ(fx->getAttribute(7), 0);
    std::vector<std::string> options;
    fx->getAttributeOptions(1, options);
    EXPECT_EQ(options, (std::vector<std::string>{"Sync", "SyncTP", "Free"}));
    options.clear();
    fx->getAttributeOptions(3, options);
    ASSERT_EQ(options.size(), 19u);
    EXPECT_EQ(options[1], "+LP ");
    EXPECT_EQ(options[10], "-Comb Q");
    EXPECT_EQ(options[15], "Comb ");
    EXPECT_EQ(options[18], "HP Q");
    options.clear();
    fx->getAttributeOptions(2, options);
    EXPECT_TRUE(options.empty());
}

TEST_F(Whirlon, TextsAndPitchLaw) {
    struct Case {
        int mode;
        double bpm;
        float value;
        const char* text;
    };
    const Case cases[] = {{2, 120.0, 0.0f, "1.00 ms"}, {2, 120.0, 1.0f, "501 ms"}, {2, 60.0, 1.0f, "1.00 s"},
                          {0, 120.0, 1.0f, "1/2"},     {0, 120.0, 0.0f, "1/128"},  {1, 120.0, 1.0f, "1/2P"},
                          {7, 120.0, 0.5f, "."}};
    for (const Case& c : cases) {
        host.info.setBPM(c.bpm);
        fx->setAttribute(0, c.mode);
        EXPECT_EQ(textOf(*fx, 0, c.value), c.text) << c.mode << " " << c.value;
    }
    EXPECT_EQ(textOf(*fx, 2, 0.5f), "50.00");
    EXPECT_EQ(textOf(*fx, 3, 0.25f), "-50.00");

    struct Pitch {
        int mode;
        float value;
        double p;
    };
    for (const Pitch& c :
         {Pitch{0, 0.5f, 0.0}, Pitch{0, 1.0f, 1.0}, Pitch{0, 0.0f, -0.5}, Pitch{12, 0.75f, 0.125},
          Pitch{13, 1.0f, 0.0}, Pitch{18, 0.0f, 0.0}, Pitch{-2, 1.0f, 1.0}})
        EXPECT_DOUBLE_EQ(QxPitchDelayWhirlon::pitchOf(c.mode, c.value), c.p) << c.mode << " " << c.value;
}

// With no transposition the heads stand at 1024 and 0: the first reads the delay's samples back
// (the + 1024 of the delay is its centre) at the middle of the triangle, the second sits at its
// silent edge. The mixer starts fully wet.
TEST_F(Whirlon, EchoArrivesAfterTheDelay) {
    settle(0.5f, 0);
    ASSERT_EQ(fx->leftDelay, 5512.0f + 1024.0f);
    std::vector<float> l(6000, 0.0f), r(6000, 0.0f);
    l[0] = 0.5f;
    driver.run(l, r);
    const float gain = 0.5f * (QxDSPWindow::triwindow[127] + QxDSPWindow::triwindow[128]);
    EXPECT_NEAR(l[5512], 0.5f * gain, 1e-5f);
    EXPECT_NEAR(l[5511] + l[5513] + l[0] + r[5512], 0.0f, 1e-6f);
}

TEST_F(Whirlon, DelayChangeFadesOutJumpsAndFadesIn) {
    settle(0.5f, 0);
    fx->setParameter(0, 1.0f); // the clock's mapping: 1 - v = 0 selects "1/2"
    fx->clock();
    EXPECT_EQ(fx->leftFade.target, 0.0);
    EXPECT_DOUBLE_EQ(fx->leftFade.step, -0.005);
    std::vector<float> l(200, 0.0f), r = l;
    fx->blockprocess(l.data(), r.data(), 200);
    EXPECT_NEAR(fx->leftFade.current, 0.0, 1e-9);
    EXPECT_EQ(fx->leftDelay, 5512.0f + 1024.0f);
    fx->clock();
    EXPECT_EQ(fx->leftDelay, 44100.0f + 1024.0f);
    EXPECT_EQ(fx->leftFade.target, 1.0);
    EXPECT_EQ(fx->rightFade.current, 1.0); // the other side stays
}

TEST_F(Whirlon, OctaveUpAndTheFilteredInput) {
    settle(1.0f, 0);
    std::vector<float> l = fxlib_test::sine(30000, 441.0, 44100.0, 0.3), r = l;
    driver.run(l, r);
    EXPECT_GT(magnitude(l, 882.0, 8000), 4.0 * magnitude(l, 441.0, 8000));

    // "LP" (13) filters the input without transposing; a low cutoff takes out a high tone
    double level[2];
    for (int k = 0; k < 2; ++k) {
        settle(0.1f, k == 0 ? 0 : 13);
        fx->setParameter(3, k == 0 ? 0.5f : 0.1f);
        l = fxlib_test::sine(20000, 6000.0, 44100.0, 0.3);
        r = l;
        driver.run(l, r);
        level[k] = fxlib_test::rms(l, 8000);
    }
    EXPECT_GT(level[0], 0.05);
    EXPECT_LT(level[1], 0.1 * level[0]);
}

TEST_F(Whirlon, LongBlocksAreTakenInPieces) {
    settle(0.7f, 1);
    auto other = std::make_unique<QxPitchDelayWhirlon>(19L, host.info);
    for (QxPitchDelayWhirlon* f : {fx.get(), other.get()}) {
        f->setParameter(0, 0.5f);
        f->setParameter(1, 0.5f);
        f->setParameter(3, 0.7f);
        f->setAttribute(3, 1);
        f->prepare();
    }
    std::vector<float> a = fxlib_test::noise(1000, 4), ar = a, b = a, br = a;
    fx->blockprocess(a.data(), ar.data(), 1000);
    for (int k = 0; k < 5; ++k) other->blockprocess(b.data() + 200 * k, br.data() + 200 * k, 200);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ar, br);
}
