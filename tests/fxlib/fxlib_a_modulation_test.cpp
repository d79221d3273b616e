// Flanger, chorus and phaser: delays in samples, LFO rates, value texts and the phaser's all-pass
// response against its analytic form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "FxlibTestSupport.h"
#include "QxChorus.h"
#include "QxFlanger.h"
#include "QxPhaser.h"

namespace {

using fxlib_test::FxHost;
using fxlib_test::textOf;

// Float pi for the phase and increment checks.
constexpr float kPi = std::numbers::pi_v<float>;

// A unit impulse at index 0, so each output index reads off a delay in samples.
std::vector<float> impulse(size_t n) {
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// ---- Flanger ----

TEST(Flanger, StartsWithItsInitialValuesAndDefaults) {
    FxHost host;
    QxFlanger fx(1, host.info);
    // Construction values differ from the 0.5 that getDefaultValue reports for every index.
    const float initial[5] = {0.2f, 0.7f, 0.7f, 0.7f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(fx.values[i], initial[i]) << i;
        EXPECT_FLOAT_EQ(fx.getDefaultValue(i), 0.5f) << i;
    }
    // Parameter 3 at 0.7 sets the offset trunc(0.7 x 247 + 8) = trunc(180.9) = 180.
    EXPECT_EQ(fx.offset, 180);
    // Parameter 1 at 0.7 scaled by 0.99 gives feedback 0.693.
    EXPECT_FLOAT_EQ(fx.feedback, 0.693f);
    EXPECT_EQ(fx.incrementLeft, 0.0f) << "the rate stays 0 until it is set";
    // "Width" is applied before the reset of construction, which rewinds both phases.
    EXPECT_FLOAT_EQ(fx.values[4], 0.5f);
    EXPECT_EQ(fx.phaseRight, 0.0f);
    // Two memory entries, one per ring.
    EXPECT_EQ(host.memory.getNumEntries(), 2u);
}

TEST(Flanger, RatesFreeAndSynced) {
    FxHost host; // 120 BPM, 44.1 kHz: 22050 samples per beat
    QxFlanger fx(1, host.info);
    fx.setParameter(0, 0.5f); // 8 Hz
    // Free rate: value x 16 x 100.53097 / 44100 per sample.
    EXPECT_FLOAT_EQ(fx.incrementLeft, 0.5f * 16.0f * 100.53097f / 44100.0f);
    const float hz = fx.incrementLeft / (2.0f * kPi) * 44100.0f / 16.0f;
    // Converted back to Hz with the same factors, value 0.5 is 8 Hz.
    EXPECT_NEAR(hz, 8.0f, 1e-3f);

    fx.setAttribute(0, 1);
    fx.setParameter(0, 1.0f); // "1/32": trunc(22050 x 0.125) = 2756 samples
    // Synced: the same constant divided by the note's length in samples.
    EXPECT_FLOAT_EQ(fx.incrementLeft, 100.53097f / 2756.0f);
    // Both channels share the synced increment.
    EXPECT_EQ(fx.incrementRight, fx.incrementLeft);
    fx.setParameter(0, 0.0f); // "OFF"
    EXPECT_EQ(fx.incrementLeft, 0.0f);
    fx.setParameter(0, 9.0f / 15.0f); // "1/4"
    // One beat is 22050 samples.
    EXPECT_FLOAT_EQ(fx.incrementLeft, 100.53097f / 22050.0f);
    fx.setParameter(0, 5.0f); // beyond the table: held at its end
    EXPECT_TRUE(std::isfinite(fx.incrementLeft));

    // A stopped LFO leaves the taps where the last update put them.
    fx.prepare();
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    // Rate 0 stops both phases; the tap left by the first block must survive the second.
    fx.setParameter(0, 0.0f);
    fx.blockprocessWet(l.data(), r.data(), 400);
    const int tap = fx.tapLeft;
    fx.blockprocessWet(l.data(), r.data(), 400);
    EXPECT_EQ(fx.tapLeft, tap);
}

TEST(Flanger, WithoutFeedbackTheWetSignalIsTheInputAveragedOver255And256Samples) {
    FxHost host;
    QxFlanger fx(1, host.info);
    // Feedback 0, so only the direct tap shows.
    fx.setParameter(1, 0.0f);
    fx.setdrywet(1.0f);
    fx.prepare();
    std::vector<float> l = impulse(600), r = impulse(600);
    fx.blockprocessWet(l.data(), r.data(), 600);
    for (size_t i = 0; i < l.size(); ++i) {
        // The impulse splits evenly over 255 and 256 samples of delay: the tap reads halfway
        // between them.
        const float expected = (i == 255 || i == 256) ? 0.5f : 0.0f;
        ASSERT_NEAR(l[i], expected, 1e-6f) << i;
        ASSERT_NEAR(r[i], expected, 1e-6f) << i;
    }

    // The full path adds the dry signal.
    fx.setdrywet(0.5f);
    fx.reset();
    std::vector<float> fl = impulse(300), fr = impulse(300);
    fx.blockprocess(fl.data(), fr.data(), 300);
    // Mix 0.5 gives dry and wet both the gain sqrt(0.5): fl[0] is the dry impulse, fl[255] the wet
    // half-impulse times sqrt(0.5).
    EXPECT_NEAR(fl[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(fl[255], 0.5f * std::sqrt(0.5f), 1e-6f);
}

TEST(Flanger, TapsSweepFromTheOffsetAndWidthSetsThePhaseGap) {
    FxHost host;
    QxFlanger fx(1, host.info);
    fx.setParameter(0, 0.5f);
    // Depth 1 for the widest sweep.
    fx.setParameter(2, 1.0f);
    fx.setParameter(3, 0.3f); // offset trunc(0.3 x 247 + 8) = 82
    EXPECT_EQ(fx.offset, 82);
    fx.setParameter(4, 0.0f);
    fx.prepare();
    // prepare puts the tap at the offset.
    EXPECT_EQ(fx.tapLeft, 82);
    int lo = 1000, hi = -1;
    float l[16] = {}, r[16] = {};
    // 400 blocks of 16 samples, 6400 in all, sampling the tap after each.
    for (int k = 0; k < 400; ++k) {
        fx.blockprocessWet(l, r, 16);
        EXPECT_EQ(fx.tapLeft, fx.tapRight) << "width 0: both channels in phase";
        lo = std::min(lo, fx.tapLeft);
        hi = std::max(hi, fx.tapLeft);
    }
    EXPECT_LE(hi, 256);
    EXPECT_GE(lo, 82);
    // The sweep covers over 160 of the 174 samples between offset 82 and 256.
    EXPECT_GT(hi - lo, 160) << "the tap sweeps the room between offset and ring end";

    fx.setParameter(4, 1.0f);
    // Width 1 sets the right phase pi ahead of the left.
    EXPECT_NEAR(fx.phaseRight - fx.phaseLeft, kPi, 1e-5f);

    fx.setParameter(3, 1.0f); // offset 255: no sweep room
    EXPECT_EQ(fx.offset, 255);
    for (int k = 0; k < 100; ++k) {
        fx.blockprocessWet(l, r, 16);
        // With offset 255 the tap only moves between 255 and 256.
        EXPECT_GE(fx.tapLeft, 255);
        EXPECT_LE(fx.tapLeft, 256);
    }
}

TEST(Flanger, ValueTexts) {
    FxHost host;
    QxFlanger fx(1, host.info);
    EXPECT_EQ(textOf(fx, 0, 0.5f), "50.00");
    EXPECT_EQ(textOf(fx, 4, 0.25f), "25.00");
    EXPECT_EQ(textOf(fx, 5, 0.25f), "<none>");
    fx.setAttribute(0, 1);
    EXPECT_EQ(textOf(fx, 0, 0.0f), "OFF");
    // Synced values pick entry v x 15 of the list: 0 "OFF", 1/15 "4/1", 6/15 "1/1 T", 1 "1/32".
    EXPECT_EQ(textOf(fx, 0, 1.0f / 15.0f), "4/1");
    EXPECT_EQ(textOf(fx, 0, 6.0f / 15.0f), "1/1 T");
    EXPECT_EQ(textOf(fx, 0, 1.0f), "1/32");
    EXPECT_EQ(textOf(fx, 0, 1.2f), "<none>");
    EXPECT_EQ(textOf(fx, 1, 1.0f), "100.00");
}

TEST(Flanger, ResetEmptiesTheRingsAndTaps) {
    FxHost host;
    QxFlanger fx(1, host.info);
    fx.prepare();
    std::vector<float> l = fxlib_test::noise(500, 1), r = fxlib_test::noise(500, 2);
    fx.blockprocessWet(l.data(), r.data(), 500);
    fx.reset();
    // reset zeroes taps and phases as well as both rings.
    EXPECT_EQ(fx.tapLeft, 0);
    EXPECT_EQ(fx.phaseLeft, 0.0f);
    for (float v : fx.ringLeft) ASSERT_EQ(v, 0.0f);
    for (float v : fx.ringRight) ASSERT_EQ(v, 0.0f);
}

// ---- Chorus ----

TEST(Chorus, StartsStillAndRatesFollowTheirLaws) {
    FxHost host;
    QxChorus fx(1, host.info);
    // Rate, depth and all parameter values start at 0.
    EXPECT_EQ(fx.increment, 0.0f);
    EXPECT_EQ(fx.depth, 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fx.values[i], 0.0f);
    // rateFactor is 2 pi / (200 x 44100).
    EXPECT_FLOAT_EQ(fx.rateFactor, 2.0f * kPi / (200.0f * 44100.0f));

    fx.setParameter(0, 1.0f); // 40 Hz
    EXPECT_NEAR(fx.increment, 2.0f * kPi * 40.0f / 44100.0f, 1e-7f);
    // Not linear: halving the value cuts the rate from 40 Hz to 5 Hz, an eighth.
    fx.setParameter(0, 0.5f); // 5 Hz
    EXPECT_NEAR(fx.increment, 2.0f * kPi * 5.0f / 44100.0f, 1e-7f);

    fx.setAttribute(0, 1);
    fx.setParameter(0, 9.0f / 15.0f); // "1/4": one cycle per beat
    // "1/4" gives one cycle per 22050-sample beat.
    EXPECT_NEAR(fx.increment, 2.0f * kPi / 22050.0f, 1e-9f);
    fx.setParameter(0, 0.0f);
    EXPECT_EQ(fx.increment, 0.0f);
}

TEST(Chorus, DepthZeroIsAFixedDelayOf511Samples) {
    FxHost host;
    QxChorus fx(1, host.info);
    fx.setParameter(0, 0.7f);
    // Depth 0 freezes the read point whatever the rate.
    fx.setParameter(1, 0.0f);
    fx.prepare();
    std::vector<float> l = impulse(1200), r = impulse(1200);
    fx.blockprocessWet(l.data(), r.data(), 1200);
    for (size_t i = 0; i < l.size(); ++i) {
        // An exact 511-sample delay, the same on both channels.
        ASSERT_EQ(l[i], i == 511 ? 1.0f : 0.0f) << i;
        ASSERT_EQ(r[i], l[i]) << i;
    }

    // After reset the rate, depth and width are gone: again the fixed delay, whatever was set.
    fx.setParameter(1, 0.8f);
    fx.setParameter(3, 0.5f);
    // reset drops depth 0.8 and width 0.5 along with the rate.
    fx.reset();
    std::vector<float> l2 = impulse(600), r2 = impulse(600);
    fx.blockprocessWet(l2.data(), r2.data(), 600);
    EXPECT_EQ(l2[511], 1.0f);
}

TEST(Chorus, TheSweptDelayStaysInsideItsRange) {
    FxHost host;
    QxChorus fx(1, host.info);
    fx.setParameter(0, 0.6f);
    fx.setParameter(1, 1.0f);
    fx.setParameter(3, 1.0f);
    fx.prepare();
    // Delay of the read sample: 511 - d with d = (shape x 0.9 + 1) x 256, i.e. 24.6 .. 511 samples.
    const std::vector<float> ramp = [] {
        std::vector<float> x(44100);
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
        return x;
    }();
    std::vector<float> l = ramp, r = ramp;
    fx.blockprocessWet(l.data(), r.data(), static_cast<int>(l.size()));
    float lo = 1e9f, hi = -1e9f;
    // The first 1024 samples are skipped while the ring fills.
    for (size_t i = 1024; i < l.size(); ++i) {
        const float delay = static_cast<float>(i) - l[i];
        lo = std::min(lo, delay);
        hi = std::max(hi, delay);
    }
    // From the formula above, the shortest delay is 511 - 1.9 x 256 = 24.6.
    EXPECT_GT(lo, 24.5f);
    EXPECT_LT(lo, 30.0f);
    EXPECT_GT(hi, 480.0f);
    EXPECT_LE(hi, 511.0f);
}

TEST(Chorus, LfoTypeSwitchesShapeAndCarriesThePhase) {
    FxHost host;
    QxChorus fx(1, host.info);
    // Phase set by hand to show that switching shapes keeps it.
    fx.phase = 0.4f;
    // 0.25 still selects the sine; that boundary is inclusive.
    fx.setParameter(2, 0.25f);
    EXPECT_EQ(fx.shape, &QxChorus::qxbsine);
    EXPECT_EQ(fx.phase, 0.4f);
    // Just above 0.25 the triangle takes over.
    fx.setParameter(2, 0.2501f);
    EXPECT_EQ(fx.shape, &QxChorus::qxbtri);
    // Quadrant 0: the triangle continues the sine's value sin(0.4).
    EXPECT_NEAR(QxChorus::qxbtri(fx.phase), std::sin(0.4f), 1e-5f);
    fx.setParameter(2, 0.6f);
    EXPECT_EQ(fx.shape, &QxChorus::qxbcubic);
    fx.setParameter(2, 0.9f);
    EXPECT_EQ(fx.shape, &QxChorus::qxbcubic2);
    // After the switches the phase stays within 0..2 pi.
    EXPECT_GE(fx.phase, 0.0f);
    EXPECT_LT(fx.phase, 2.0f * kPi);

    // The shapes themselves: a triangle through 0, 1, 0, -1; the cubics are its powers.
    EXPECT_NEAR(QxChorus::qxbtri(kPi / 2 - 1e-4f), 1.0f, 1e-3f);
    EXPECT_NEAR(QxChorus::qxbtri(kPi), 0.0f, 1e-5f);
    EXPECT_NEAR(QxChorus::qxbtri(1.5f * kPi), -1.0f, 1e-5f);
    EXPECT_NEAR(QxChorus::qxbcubic(0.25f * kPi), 0.125f, 1e-5f);
    EXPECT_NEAR(QxChorus::qxbcubic2(0.5f * kPi), 1.0f, 1e-5f);
    EXPECT_NEAR(QxChorus::qxbcubic2(1.5f * kPi), -1.0f, 1e-5f);
    // At phase 0 cubic2 gives -0.75, not 0.
    EXPECT_NEAR(QxChorus::qxbcubic2(0.0f), -0.75f, 1e-5f);
}

TEST(Chorus, ValueTexts) {
    FxHost host;
    QxChorus fx(1, host.info);
    const struct {
        unsigned index;
        float v;
        const char* text;
    } cases[] = {
        {0, 0.5f, "50.00"},     {1, 0.25f, "25.00"}, {2, 0.25f, "SINE"},   {2, 0.2501f, "TRI"},
        {2, 0.5f, "TRI"},       {2, 0.51f, "CUBIC"}, {2, 0.76f, "CUBIC1"}, {3, 1.0f, "180.000000"},
        {3, 0.5f, "90.000000"}, {4, 0.5f, "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(fx, c.index, c.v), c.text) << c.index << " " << c.v;
    fx.setAttribute(0, 1);
    EXPECT_EQ(textOf(fx, 0, 0.0f), "OFF");
    EXPECT_EQ(textOf(fx, 0, 14.0f / 15.0f), "1/16 T");
    EXPECT_EQ(textOf(fx, 0, 1.1f), "<none>");
}

TEST(Chorus, BlockprocessRampsTheMixAndPassesSilentBlocks) {
    FxHost host;
    QxChorus fx(1, host.info);
    // Wet gain 0: blockprocess returns both blocks and leaves the ring empty.
    fx.setdrywet(0.0f);
    std::vector<float> l = fxlib_test::noise(200, 3), r = fxlib_test::noise(200, 4);
    const std::vector<float> inL = l, inR = r;
    fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    for (float v : fx.ringLeft) ASSERT_EQ(v, 0.0f);

    // Fading in: the first block ramps the mix from 0 to the wet gain over the clock interval.
    fx.setParameter(1, 0.0f); // fixed 511-sample delay: the wet part of the first block is silence
    fx.setdrywet(1.0f);
    std::vector<float> ones(200, 1.0f), onesR(200, 1.0f);
    fx.blockprocess(ones.data(), onesR.data(), 200);
    // Only the dry part shows, since the wet tap is still silent: the mix steps 0.005 (1/200) per
    // sample from the first, so ones[0] = 0.995 and ones[199] = 0.
    for (int i = 0; i < 200; ++i) ASSERT_NEAR(ones[i], 1.0f - 0.005f * static_cast<float>(i + 1), 1e-5f) << i;
    EXPECT_EQ(fx.mixAmount, 1.0f);
}

// ---- Phaser ----

TEST(Phaser, ConstructionLeavesItSilentWithItsValues) {
    FxHost host;
    QxPhaser fx(1, host.info);
    // Construction leaves wet gain 0, five stages and width 0.
    EXPECT_EQ(fx.wetGain, 0.0f);
    EXPECT_EQ(fx.stages, 5);
    EXPECT_EQ(fx.width, 0.0f);
    EXPECT_FLOAT_EQ(fx.values[4], 0.5f);
    // syncLists is the default power sync list.
    EXPECT_EQ(fx.syncLists, getDefaultPowerSyncList());
    // The sweep limits are 880 Hz and 3200 Hz as fractions of 44100.
    EXPECT_FLOAT_EQ(fx.minFrequency, 880.0f / 44100.0f);
    EXPECT_FLOAT_EQ(fx.maxFrequency, 3200.0f / 44100.0f);
    // rate 0.2 applied through the sample-rate set-up
    EXPECT_FLOAT_EQ(fx.increment, 200.0f * 2.0f * kPi / ((1.0001f - 0.2f) * 44100.0f));
    // The phaser adds six memory entries.
    EXPECT_EQ(host.memory.getNumEntries(), 6u);

    // With wet gain 0 the block passes untouched and the LFO does not move.
    std::vector<float> l = fxlib_test::noise(200, 1), r = l;
    const std::vector<float> in = l;
    const float phase = fx.phase;
    fx.blockprocess(l.data(), r.data(), 200);
    // A clock with wet gain 0 leaves the phase as well.
    fx.clock();
    EXPECT_EQ(l, in);
    EXPECT_EQ(fx.phase, phase);
}

TEST(Phaser, Rates) {
    FxHost host;
    QxPhaser fx(1, host.info);
    fx.setParameter(0, 1.0f); // 200 x 2 pi / (0.0001 x 44100) capped at pi
    // 200 x 2 pi / 4.41 is far above pi, so the cap applies.
    EXPECT_FLOAT_EQ(fx.increment, kPi);
    fx.setParameter(0, 0.5f);
    EXPECT_FLOAT_EQ(fx.increment, 200.0f * 2.0f * kPi / ((1.0001f - 0.5f) * 44100.0f));

    fx.setAttribute(0, 1);
    const QxSyncList* list = getDefaultPowerSyncList()->getList(0);
    // List 0 has 16 entries.
    ASSERT_EQ(list->count, 16u);
    fx.setParameter(0, 9.0f / 15.0f); // "1/4": P = 22050
    EXPECT_STREQ(list->getName(9), "1/4");
    EXPECT_FLOAT_EQ(fx.increment, 200.0f * 2.0f * kPi / 22050.0f);
    fx.setParameter(0, 1.0f); // 1/32: trunc(22050 x 0.125) = 2756
    EXPECT_FLOAT_EQ(fx.increment, 200.0f * 2.0f * kPi / 2756.0f);
    fx.setParameter(0, 0.0f); // "Off", a length of 0 beats
    EXPECT_EQ(fx.increment, 0.0f);
    // Synced steps equal the list's countF.
    EXPECT_FLOAT_EQ(fx.getNumSteps(0, 0), list->countF);

    // A period that truncates to 0 samples stops the LFO.
    host.info.setBPM(1e9);
    fx.setParameter(0, 1.0f);
    EXPECT_EQ(fx.increment, 0.0f);
    // Tempo changes re-apply the synced rate.
    host.info.setBPM(120.0);
    host.bpm.informClientsBPM();
    EXPECT_GT(fx.increment, 0.0f);

    // A new sync mode re-applies the stored value: the same value picks from the new list at once.
    fx.setParameter(0, 1.0f);
    fx.setSyncMode(1);
    const QxSyncList* straight = getDefaultPowerSyncList()->getList(1);
    // The straight list's last entry, truncated to whole samples at 22050 per beat.
    const double samples = std::trunc(22050.0 * straight->getLength(straight->count - 1));
    EXPECT_FLOAT_EQ(fx.increment, static_cast<float>(200.0f * 2.0f * kPi / static_cast<float>(samples)));
}

TEST(Phaser, StagesTextsMenuAndReset) {
    FxHost host;
    QxPhaser fx(1, host.info);
    // Stage texts: value 0 reads "1 Stages", value 1 "7 Stages".
    EXPECT_EQ(textOf(fx, 3, 0.0f), "1 Stages");
    EXPECT_EQ(textOf(fx, 3, 1.0f), "7 Stages");
    EXPECT_EQ(textOf(fx, 1, 0.5f), "50.00 %");
    EXPECT_EQ(textOf(fx, 2, 0.25f), "25.00 %");
    EXPECT_EQ(textOf(fx, 4, 1.0f), "100.00 %");
    EXPECT_EQ(textOf(fx, 0, 0.5f), "50.00");
    std::vector<std::string> menu;
    fx.fillParamMenu(3, menu);
    // The menu offers eight entries, "1 Stage" to "8 Stage".
    ASSERT_EQ(menu.size(), 8u);
    EXPECT_EQ(menu.front(), "1 Stage");
    EXPECT_EQ(menu.back(), "8 Stage");
    EXPECT_EQ(fx.getNumSteps(3, 0), 8.0f);
    // Parameter 0 offers a menu, parameter 1 does not.
    EXPECT_TRUE(fx.paramCanHaveMenu(0));
    EXPECT_FALSE(fx.paramCanHaveMenu(1));

    fx.setAttribute(0, 1);
    const QxSyncList* list = getDefaultPowerSyncList()->getList(0);
    // The synced text at value 1 is the last name of the current list, and follows setSyncMode.
    EXPECT_EQ(textOf(fx, 0, 1.0f), list->getName(list->count - 1));
    fx.setSyncMode(1);
    const QxSyncList* straight = getDefaultPowerSyncList()->getList(1);
    EXPECT_EQ(textOf(fx, 0, 1.0f), straight->getName(straight->count - 1));

    // A new stage count clears the stages; values beyond the range stay inside the arrays.
    fx.stateLeft[2] = 0.5f;
    fx.feedbackLeft = 0.3f;
    // Value 1 gives 7 stages and clears the stage and feedback states.
    fx.setParameter(3, 1.0f);
    EXPECT_EQ(fx.stages, 7);
    EXPECT_EQ(fx.stateLeft[2], 0.0f);
    EXPECT_EQ(fx.feedbackLeft, 0.0f);
    // Value 10 clamps the count to kMaxStages.
    fx.setParameter(3, 10.0f);
    EXPECT_EQ(fx.stages, QxPhaser::kMaxStages);
}

// The wet signal is depth x H^N(x) + 0.75 x, H the first-order all-pass (z^-1 - a) / (1 - a z^-1):
// checked in dB against the analytic response after the transient.
TEST(Phaser, WetSignalMatchesTheAllPassResponse) {
    FxHost host;
    QxPhaser fx(1, host.info);
    fx.setParameter(1, 0.0f); // no feedback
    fx.setParameter(2, 1.0f); // depth 1
    fx.setdrywet(1.0f);
    const struct {
        float stagesValue;
        int stages;
    } settings[] = {{0.0f, 1}, {0.5f, 4}, {1.0f, 7}};
    for (const auto& s : settings) {
        fx.setParameter(3, s.stagesValue);
        ASSERT_EQ(fx.stages, s.stages);
        // prepare clears the state before each stage count is measured.
        fx.prepare();
        // The expected response uses this single coefficient for every stage and the whole run.
        const float a = fx.coefLeft[0];
        for (double hz : {200.0, 1500.0, 6000.0}) {
            std::vector<float> l = fxlib_test::sine(20000, hz), r = l;
            fx.blockprocessWet(l.data(), r.data(), static_cast<int>(l.size()));
            const double w = 2.0 * M_PI * hz / 44100.0;
            const std::complex<double> z1 = std::polar(1.0, -w);
            const std::complex<double> h =
                (z1 - static_cast<double>(a)) / (1.0 - static_cast<double>(a) * z1);
            // N stages in series raise H to the N-th power; 0.75 x input is added to the wet path.
            const double expected = std::abs(std::pow(h, s.stages) + 0.75);
            // RMS after sample 10000, against the input's 0.5 / sqrt(2).
            const double measured = fxlib_test::rms(l, 10000) / (0.5 / std::sqrt(2.0));
            EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.1)
                << s.stages << " stages at " << hz << " Hz";
        }
    }
}

TEST(Phaser, CoefficientsFollowTheLfoBetweenTheFrequencyLimits) {
    FxHost host;
    QxPhaser fx(1, host.info);
    fx.setdrywet(1.0f);
    // Rate 0.9, fast enough that 2000 clock calls cross both limits.
    fx.setParameter(0, 0.9f);
    fx.prepare();
    float lo = 1.0f, hi = -1.0f;
    for (int k = 0; k < 2000; ++k) {
        fx.clock();
        lo = std::min(lo, fx.coefLeft[0]);
        hi = std::max(hi, fx.coefLeft[0]);
        // Stage 0 and stage 4 share one coefficient.
        ASSERT_EQ(fx.coefLeft[0], fx.coefLeft[4]);
    }
    const float fMin = 880.0f / 44100.0f, fMax = 3200.0f / 44100.0f;
    // The largest coefficient, (1 - f) / (1 + f), belongs to fMin; the smallest to fMax.
    EXPECT_NEAR(hi, (1.0f - fMin) / (1.0f + fMin), 1e-3f);
    EXPECT_NEAR(lo, (1.0f - fMax) / (1.0f + fMax), 1e-3f);
}

TEST(Phaser, WetRampReachesTheGainInOneInterval) {
    FxHost host;
    QxPhaser fx(1, host.info);
    fx.setdrywet(1.0f);
    fx.clock();
    // The first clock after setdrywet(1) sets a step of 1/200 per sample.
    EXPECT_FLOAT_EQ(fx.wetStep, 0.005f);
    std::vector<float> l(200, 0.0f), r(200, 0.0f);
    fx.blockprocess(l.data(), r.data(), 200);
    // 200 samples of 0.005 reach wet 1.
    EXPECT_NEAR(fx.currentWet, 1.0f, 1e-4f);
    fx.clock();
    // Once the gain is reached, the next clock stops the ramp.
    EXPECT_EQ(fx.wetStep, 0.0f);
    EXPECT_EQ(fx.currentWet, 1.0f);
}

} // namespace
