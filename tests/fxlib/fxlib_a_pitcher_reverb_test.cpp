// Pitcher: pitch laws, the tap delay and the shifted frequency. Reverbs: the wet signal against a
// plain reference of the Freeverb structure, the fully-dry clearing walk, the glides of the second
// reverb, texts and the notice for unknown parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxPitcher.h"
#include "QxReverb.h"
#include "QxReverb2.h"
#include "SysAlerts.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

// Power of x at one frequency (Goertzel), from sample `from` on.
double powerAt(const std::vector<float>& x, double hz, size_t from) {
    // Goertzel recurrence at a 44100 Hz sample rate: w is the target frequency in radians per
    // sample and c is 2·cos(w), so 441 Hz gives w = 2π·0.01.
    const double w = 2.0 * M_PI * hz / 44100.0, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude of the bin from the last two states; phase is dropped, which is enough
    // because callers only compare powers of the same signal.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// ---- Pitcher ----

TEST(Pitcher, PitchLawsAndTexts) {
    FxHost host;
    QxPitcher fx(1, host.info);
    EXPECT_STREQ(fx.name, "QxEffect unspecified");
    const struct {
        float v, speed;
        const char* text;
    } cases[] = {{0.5f, 0.0f, "0.00"}, {1.0f, 1.0f, "12.00"}, {0.0f, -0.5f, "-12.00"}, {0.75f, 0.5f, "6.00"}};
    for (const auto& c : cases) {
        fx.setParameter(0, c.v);
        EXPECT_FLOAT_EQ(fx.speed, c.speed) << c.v;
        EXPECT_EQ(textOf(fx, 0, c.v), c.text) << c.v;
    }
    EXPECT_EQ(textOf(fx, 1, 0.5f), "<none>");
    EXPECT_TRUE(fx.getBipolarDisplay(0));
    fx.setAttribute(3, 7);
    // Attribute 3 set to 7 is expected to leave the flag at 1, not at 7.
    EXPECT_EQ(fx.flag, 1);
}

// The write position stands still for one sample where the ring wraps (position 1024 is also
// position 0), so the standing tap repeats that one sample: the impulse written at the start comes
// out after 511 samples and once more just after.
TEST(Pitcher, StandingTapsDelayBy511SamplesAndTheWetPathPasses) {
    FxHost host;
    auto fx = std::make_unique<QxPitcher>(1, host.info);
    // The object from make_unique must sit on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fx.get()) % 32, 0u);
    // Centre pitch gives speed 0, so the taps stand still, and drywet 1 makes the output fully
    // wet.
    fx->setParameter(0, 0.5f);
    fx->setdrywet(1.0f);
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    l[0] = 1.0f;
    fx->blockprocess(l.data(), r.data(), 1000);
    // Only samples 511 and 512 carry the impulse; every other sample must stay zero.
    for (size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], i == 511 || i == 512 ? 1.0f : 0.0f, 1e-6f) << i;

    std::vector<float> a = fxlib_test::noise(300, 1), b = a;
    const std::vector<float> in = a;
    fx->blockprocessWet(a.data(), b.data(), 300);
    // The wet-only path must hand the block back unchanged, sample for sample.
    EXPECT_EQ(a, in);
}

TEST(Pitcher, ShiftsAnOctaveUpAndDown) {
    FxHost host;
    const struct {
        float v;
        double shifted;
    } cases[] = {{1.0f, 882.0}, {0.0f, 220.5}};
    for (const auto& c : cases) {
        auto fx = std::make_unique<QxPitcher>(1, host.info);
        fx->setParameter(0, c.v);
        fx->setdrywet(1.0f);
        std::vector<float> l = fxlib_test::sine(44100, 441.0), r = l;
        FxDriver(*fx, Path::full).run(l, r);
        // Measuring starts at sample 4410, a tenth of a second in, past the start-up of the delay;
        // the shifted tone must carry over 20 times the power left at the input frequency.
        const double atShift = powerAt(l, c.shifted, 4410), atInput = powerAt(l, 441.0, 4410);
        EXPECT_GT(atShift, 20.0 * atInput) << c.v;
    }
}

// ---- Reverbs ----

// The Freeverb structure written out plainly: combs and all-passes on vectors, indices by modulo.
struct ReferenceFreeverb {
    // Each of the two channels has eight combs and four all-passes.
    std::vector<float> comb[2][8], allPass[2][4];
    int combIndex[2][8] = {}, allPassIndex[2][4] = {};
    float store[2][8] = {};

    ReferenceFreeverb() {
        const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int allPasses[4] = {556, 441, 341, 225};
        for (int ch = 0; ch < 2; ++ch) {
            // The right channel's lines are 23 samples longer, so the first comb is 1116 samples
            // on the left and 1139 on the right.
            for (int c = 0; c < 8; ++c) comb[ch][c].assign(static_cast<size_t>(combs[c] + 23 * ch), 0.0f);
            for (int a = 0; a < 4; ++a)
                allPass[ch][a].assign(static_cast<size_t>(allPasses[a] + 23 * ch), 0.0f);
        }
    }

    float channel(int ch, float x, float feedback, float damp1, float damp2) {
        float sum = 0.0f;
        for (int c = 0; c < 8; ++c) {
            std::vector<float>& buffer = comb[ch][c];
            int& i = combIndex[ch][c];
            // The index moves before the read, so the slot read holds the value written one full
            // buffer length earlier.
            i = (i + 1) % static_cast<int>(buffer.size());
            const float y = buffer[static_cast<size_t>(i)];
            // One-pole low-pass in the comb's feedback: damp1 keeps the old state and damp2 takes
            // the new sample.
            store[ch][c] = y * damp2 + store[ch][c] * damp1;
            buffer[static_cast<size_t>(i)] = store[ch][c] * feedback + x;
            sum += y;
        }
        for (int a = 0; a < 4; ++a) {
            std::vector<float>& buffer = allPass[ch][a];
            int& i = allPassIndex[ch][a];
            i = (i + 1) % static_cast<int>(buffer.size());
            const float b = buffer[static_cast<size_t>(i)];
            buffer[static_cast<size_t>(i)] = b * 0.5f + sum;
            // All-pass with a fixed 0.5 feedback: the output is the stored value minus the input
            // sum.
            sum = b - sum;
        }
        return sum;
    }
};

TEST(Reverb, WetSignalMatchesThePlainFreeverb) {
    FxHost host;
    const struct {
        float size, strength, damp, width;
    } settings[] = {{0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}, {0.2f, 0.7f, 1.0f, 0.3f}};
    for (const auto& s : settings) {
        auto fx = std::make_unique<QxReverb>(1, host.info);
        fx->setParameter(0, s.size);
        fx->setParameter(1, s.strength);
        fx->setParameter(2, s.damp);
        fx->setParameter(3, s.width);
        fx->setParameter(4, 0.0f); // no filter
        // Size 0.5 gives feedback 0.84; damp 0.5 gives damp1 0.2 and damp2 0.8.
        const float feedback = 0.28f * s.size + 0.7f, damp1 = 0.4f * s.damp, damp2 = 1.0f - damp1;
        const float strength = 3.0f * s.strength;
        // Width 1 puts all of 3·strength in wet1 and nothing in wet2; width 0 splits it evenly, so
        // strength 0.5 gives 0.75 each.
        const float wet1 = (s.width * 0.5f + 0.5f) * strength, wet2 = (0.5f - s.width * 0.5f) * strength;
        ReferenceFreeverb ref;
        std::vector<float> l = fxlib_test::noise(8000, 1), r = fxlib_test::noise(8000, 2);
        std::vector<float> inL = l, inR = r;
        // Pieces of 200 and 77 samples put block boundaries at odd places, which must not change
        // the wet signal.
        FxDriver(*fx, Path::wet).run(l, r, {200, 77});
        for (size_t i = 0; i < l.size(); ++i) {
            // Both inputs are mixed to one mono feed at gain 0.015 plus the same 1e-10 offset, so
            // each reference channel gets the same input.
            const float x = (inL[i] + inR[i]) * 0.015f + 1e-10f;
            const float a = ref.channel(0, x, feedback, damp1, damp2),
                        b = ref.channel(1, x, feedback, damp1, damp2);
            // Left takes wet1 of its own channel and wet2 of the other; the right output mirrors
            // this.
            ASSERT_NEAR(l[i], wet1 * a + wet2 * b, 1e-5f) << i;
            ASSERT_NEAR(r[i], wet2 * a + wet1 * b, 1e-5f) << i;
        }
    }
}

// Two instances with equal settings: one gives the wet-only block, the other runs sample pairs,
// which must add drywet·wet to the kept dry input.
TEST(Reverb, SamplePairsGiveTheSameWetSignalWithTheDryKept) {
    FxHost host;
    auto pairs = std::make_unique<QxReverb>(1, host.info);
    auto blocks = std::make_unique<QxReverb>(2, host.info);
    for (QxReverb* fx : {pairs.get(), blocks.get()}) {
        for (unsigned i = 0; i < 4; ++i) fx->setParameter(i, 0.6f);
        fx->setParameter(4, 0.0f);
        fx->setdrywet(0.5f);
    }
    std::vector<float> l = fxlib_test::noise(3000, 3), r = fxlib_test::noise(3000, 4);
    std::vector<float> wl = l, wr = r;
    blocks->blockprocessWet(wl.data(), wr.data(), 3000);
    for (size_t i = 0; i < l.size(); ++i) {
        float a = l[i], b = r[i];
        pairs->process(&a, &b);
        // With drywet 0.5 each pair result is the dry sample plus half of the wet-only sample.
        ASSERT_NEAR(a, l[i] + 0.5f * wl[i], 1e-5f) << i;
        ASSERT_NEAR(b, r[i] + 0.5f * wr[i], 1e-5f) << i;
    }
}

TEST(Reverb, FullyDryBlocksPassWhileZerosWalkThroughTheLinesOnce) {
    FxHost host;
    const struct {
        int block;
        std::vector<int> counters;
    } cases[] = {{512, {1105, 593, 81, -1, -1}}, {1024, {593, -1, -1}}};
    for (const auto& c : cases) {
        auto fx = std::make_unique<QxReverb>(1, host.info);
        fx->setdrywet(0.0f);
        EXPECT_EQ(fx->dryGain, 1.0f);
        for (size_t k = 0; k < c.counters.size(); ++k) {
            std::vector<float> l = fxlib_test::noise(static_cast<size_t>(c.block), 1), r = l;
            const std::vector<float> in = l;
            const int before = fx->lines.left.combs[0].index;
            fx->blockprocess(l.data(), r.data(), c.block);
            // At drywet 0 the block must come out bit-identical while the lines are still being
            // walked.
            EXPECT_EQ(l, in);
            EXPECT_EQ(fx->flushCounter, c.counters[k]) << c.block << " block " << k;
            const bool walked = fx->lines.left.combs[0].index != before;
            // The comb index moves only in blocks that leave the counter at zero or above, so once
            // it reads −1 the lines stay put.
            EXPECT_EQ(walked, c.counters[k] != -1 || k == 0) << c.block << " block " << k;
        }
    }
}

TEST(Reverb, WidthMixValueTextsAndUnknownParameters) {
    FxHost host;
    auto fx = std::make_unique<QxReverb>(1, host.info);
    fx->setParameter(1, 0.5f);
    fx->setParameter(3, 1.0f);
    // Strength 0.5 at width 1 puts 1.5, that is 3·0.5, in wet1 and nothing in wet2.
    EXPECT_EQ(fx->wet2, 0.0f);
    EXPECT_FLOAT_EQ(fx->wet1, 1.5f);
    fx->setParameter(3, 0.0f);
    EXPECT_FLOAT_EQ(fx->wet1, fx->wet2);
    fx->setdrywet(0.5f);
    // A drywet of 0.5 is stored as 0.125, which is 0.5 cubed, while both gains stay at 0.5.
    EXPECT_FLOAT_EQ(fx->drywet, 0.125f);
    EXPECT_FLOAT_EQ(fx->wetGain, 0.5f);
    EXPECT_FLOAT_EQ(fx->dryGain, 0.5f);
    EXPECT_EQ(fx->getDefaultValue(3), 1.0f);
    EXPECT_EQ(fx->getDefaultValue(4), 0.0f);
    EXPECT_EQ(fx->getDefaultValue(0), 0.5f);
    EXPECT_EQ(textOf(*fx, 0, 0.5f), "50.00 %");
    EXPECT_EQ(textOf(*fx, 4, 1.0f), "100.00 %");
    // Parameter 5 lies past the reverb's five parameters.
    EXPECT_EQ(textOf(*fx, 5, 1.0f), "<none>");

    auto second = std::make_unique<QxReverb2>(2, host.info);
    EXPECT_EQ(second->getDefaultValue(5), 1.0f);
    // The second reverb's sixth parameter, "Dry", defaults to 1.
    EXPECT_EQ(textOf(*second, 5, 0.5f), "<none>") << "\"Dry\" has no text";
    EXPECT_EQ(textOf(*second, 2, 0.5f), "50.00 %");

    qxsys::ScriptedAlerts alerts;
    fx->setParameter(5, 0.5f);
    second->setParameter(6, 0.5f);
    second->setParameter(5, 0.5f); // "Dry": known
    // Index 5 on the first reverb and index 6 on the second raise one alert each, with the same
    // message; "Dry" raises none.
    ASSERT_EQ(alerts.count(), 2u);
    for (const qxsys::AlertRequest& request : alerts.requests())
        EXPECT_EQ(request.message, "unknown parameter called in QxBreverb");
}

TEST(Reverb, ResetLetsTheFiltersPassAndClearsTheLines) {
    FxHost host;
    auto fx = std::make_unique<QxReverb>(1, host.info);
    fx->setParameter(4, 0.7f);
    fx->setdrywet(0.5f);
    std::vector<float> l = fxlib_test::noise(2000, 1), r = l;
    FxDriver(*fx, Path::full).run(l, r);
    fx->reset();
    // After a reset the high-pass frequency reads 0 even though the cutoff was set to 0.7.
    EXPECT_EQ(fx->highPassLeft.freq, 0.0);
    for (const auto& comb : fx->lines.right.combs) {
        EXPECT_EQ(comb.index, 0);
        // Every right comb must come back to index 0 with an all-zero buffer.
        for (size_t i = 0; i < comb.buffer.size(); ++i) ASSERT_EQ(comb.buffer[i], 0.0f);
    }
}

TEST(Reverb2, GlidesWetAndDryOverOneIntervalAndClearsOnceWhenSilent) {
    FxHost host;
    auto fx = std::make_unique<QxReverb2>(1, host.info);
    EXPECT_EQ(fx->wetGain, 0.0f);
    // A fresh instance starts fully dry: the wet gain is 0 and the dry gain is 1.
    EXPECT_EQ(fx->currentDry, 1.0f);
    fx->setParameter(5, 0.0f);
    fx->setdrywet(1.0f);
    // clock() spreads the gain change over one 200-sample interval, so each sample moves by 1/200
    // = 0.005.
    fx->clock();
    EXPECT_FLOAT_EQ(fx->wetStep, 0.005f);
    EXPECT_FLOAT_EQ(fx->dryStep, -0.005f);
    std::vector<float> l = fxlib_test::noise(200, 1), r = l;
    fx->blockprocess(l.data(), r.data(), 200);
    // After exactly one interval the glide has reached its targets.
    EXPECT_NEAR(fx->currentWet, 1.0f, 1e-4f);
    EXPECT_NEAR(fx->currentDry, 0.0f, 1e-4f);
    std::vector<float> more = fxlib_test::noise(2000, 2), moreR = more;
    FxDriver(*fx, Path::full).run(more, moreR);
    // The output after the glide must carry real wet signal.
    EXPECT_GT(fxlib_test::rms(more), 0.001);

    // Silent and fully dry: the lines are cleared once and the block stays as it is.
    fx->setdrywet(0.0f);
    fx->setParameter(5, 1.0f);
    std::vector<float> tail(400, 0.0f), tailR(400, 0.0f);
    // 400 silent samples, two intervals, let the glide back to fully dry finish.
    FxDriver(*fx, Path::full).run(tail, tailR);
    fx->clock();
    EXPECT_EQ(fx->currentWet, 0.0f);
    EXPECT_EQ(fx->currentDry, 1.0f);
    std::vector<float> block = fxlib_test::noise(200, 3), blockR = block;
    const std::vector<float> in = block;
    fx->blockprocess(block.data(), blockR.data(), 200);
    EXPECT_EQ(block, in);
    // With silent input and fully dry gains the lines are cleared exactly once.
    EXPECT_EQ(fx->cleared, 1);
    for (const auto& comb : fx->lines.left.combs)
        for (size_t i = 0; i < comb.buffer.size(); ++i) ASSERT_EQ(comb.buffer[i], 0.0f);

    std::vector<float> a = fxlib_test::noise(100, 4), b = a;
    const std::vector<float> wetIn = a;
    fx->blockprocessWet(a.data(), b.data(), 100);
    // Once cleared, the wet-only path must also leave the block unchanged.
    EXPECT_EQ(a, wetIn);
}

} // namespace
