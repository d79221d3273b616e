// Loop: lengths per mode, forward and reversed playback of the recording, the seam crossfade, and
// re-allocation on tempo changes. Lo-fi: quantisation, sample and hold, texts. State-variable
// filter: responses against the analytic transfer functions. Test effect: passes blocks unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "FxlibTestSupport.h"
#include "Qx3StateFilter.h"
#include "QxBtest.h"
#include "QxLofi.h"
#include "QxLoop.h"

namespace {

using fxlib_test::FxDriver;
using fxlib_test::FxHost;
using fxlib_test::Path;
using fxlib_test::textOf;

// ---- Loop ----

// A loop whose live input is a ramp holding each sample's time, so outputs name the times they
// play.
struct LoopRig {
    // The default host runs at a tempo whose bar is 88200 samples, the value the loop's barLength
    // starts at below.
    FxHost host;
    // Built on host.info alone, this loop registers with host.bpm for tempo changes, which the
    // length test checks with isInside.
    QxLoop fx{1, host.info};
    // Time of the next fed sample; floats hold these integers exactly up to 16777216, so even the
    // 200000-sample feeds compare with EXPECT_EQ.
    long long time = 0;

    LoopRig() { fx.setdrywet(1.0f); } // wet 1, dry 0

    // Records n samples of live input, playing the loop on the same blocks when `play` is set.
    std::vector<float> feed(int n, bool play) {
        std::vector<float> out;
        float l[200], r[200];
        for (int done = 0; done < n; done += 200) {
            // Chunks of at most 200 samples: a feed of 128 is one chunk of 128, one of 50000 is
            // 250 full chunks.
            const int k = std::min(200, n - done);
            for (int i = 0; i < k; ++i) l[i] = r[i] = static_cast<float>(time++);
            // Recording comes first, so a block's own live input is already in the buffers when
            // blockprocess plays it.
            fx.blockcontinuescall(l, r, k);
            if (play) {
                // blockprocess overwrites l and r in place; with dry 0 the kept values are exactly
                // the loop's output.
                fx.blockprocess(l, r, k);
                out.insert(out.end(), l, l + k);
            }
        }
        return out;
    }
};

TEST(Loop, LengthsPerModeMoveInStepsOfAtLeast33Samples) {
    LoopRig rig;
    QxLoop& fx = rig.fx;
    // No length is chosen before the first setParameter, so loopLength is still 0.
    EXPECT_EQ(fx.barLength, 88200);
    EXPECT_EQ(fx.loopLength, 0);
    EXPECT_TRUE(rig.host.bpm.isInside(&fx));
    fx.setParameter(0, 0.0f);
    // Value 0 gives the shortest loop, 128 samples.
    EXPECT_EQ(fx.loopLength, 128);
    fx.setParameter(0, 0.5f); // trunc(88198 x 0.25) + 1
    EXPECT_EQ(fx.loopLength, 22050);
    fx.setParameter(0, 0.5001f); // 9 samples longer: kept
    EXPECT_EQ(fx.loopLength, 22050);
    fx.setParameter(0, 1.0f);
    // The top of the range reaches N - 1 = 88199, one sample short of the bar.
    EXPECT_EQ(fx.loopLength, 88199);

    fx.setAttribute(0, 1);
    fx.setParameter(0, 8.0f / 14.0f); // "1/8": 11025
    EXPECT_EQ(fx.loopLength, 11025);
    // A synced length leaves seamFade at 1.
    EXPECT_EQ(fx.seamFade, 1.0f);
    fx.setParameter(0, 1.0f); // 4 beats, limited to N - 1
    EXPECT_EQ(fx.loopLength, 88199);

    fx.setAttribute(0, 2); // the framework's note table: index 69 (v = 68.5/127) is A4, 440 Hz
    fx.setParameter(0, 68.5f / 127.0f);
    // 44100 / 440 = 100 samples.
    EXPECT_EQ(fx.loopLength, 100);
    // The text names this same value A3, an octave below the note the length comment calls A4.
    EXPECT_EQ(textOf(fx, 0, 68.5f / 127.0f), "A3");

    float table[129];
    // Every entry is 441 Hz, so any note value gives 44100 / 441 = 100 samples.
    for (int i = 0; i < 129; ++i) table[i] = 441.0f;
    FxHost host;
    // Given its own table, this loop is not registered with host.bpm.
    QxLoop owned(2, table, host.info);
    EXPECT_FALSE(host.bpm.isInside(&owned));
    owned.setAttribute(0, 2);
    owned.setParameter(0, 0.3f);
    EXPECT_EQ(owned.loopLength, 100);
}

TEST(Loop, ForwardPlaysTheCaptureAndCrossfadesIntoTheBarBefore) {
    LoopRig rig;
    QxLoop& fx = rig.fx;
    // Fills the capture with 100000 samples, more than a bar, before any playback.
    rig.feed(100000, false);
    fx.setParameter(0, 0.0f); // L = 128
    fx.setParameter(1, 1.0f); // forwards at speed 1
    // prepare starts the loop at the current time: the first 128 samples played are the live ones,
    // then they repeat, so out[130] = start + 2.
    fx.prepare();
    const float start = static_cast<float>(rig.time);
    EXPECT_EQ(fx.speed, 1.0f);
    std::vector<float> out = rig.feed(400, true);
    for (int k = 0; k < 400; ++k) ASSERT_EQ(out[k], start + static_cast<float>(k % 128)) << k;

    // With a crossfade of X samples the loop's end fades into the audio just before its start.
    fx.setParameter(2, 0.25f); // X = 127 x 0.25 = 31.75
    // A second prepare starts a new loop at start2, the sample after the 400 fed above.
    fx.prepare();
    const float start2 = static_cast<float>(rig.time);
    out = rig.feed(128, true);
    const float x = 31.75f;
    for (int i = 0; i < 128; ++i) {
        // r counts the samples left to the loop's end: 128 at i = 0, 1 at i = 127.
        const int r = 128 - i;
        float expected = start2 + static_cast<float>(i);
        // Only the last X samples fade: i from 97 (96.25 rounded up) to 127.
        if (static_cast<float>(i) >= 128.0f - x) {
            // a rises from (31.75 - 31) / 31.75 = 0.024 at i = 97 to 30.75 / 31.75 = 0.97 at i =
            // 127, blending toward the sample r before the loop's start.
            const float a = (x - static_cast<float>(r)) / x;
            expected = expected * (1.0f - a) + (start2 - static_cast<float>(r)) * a;
        }
        ASSERT_NEAR(out[i], expected, 0.05f) << i;
    }
    EXPECT_NEAR(out[127], start2 - 1.0f, 5.0f) << "the seam meets the sample before the loop's start";
}

TEST(Loop, ReversedPlaysTheLastBarsBackwards) {
    LoopRig rig;
    QxLoop& fx = rig.fx;
    rig.feed(200000, false); // more than the two bars of ring A
    fx.setParameter(0, 0.0f);
    fx.setParameter(1, 0.0f);
    // Direction 0 makes prepare choose a reversed start, shown by direction -1 with a positive
    // speed.
    fx.prepare();
    EXPECT_EQ(fx.direction, -1);
    EXPECT_EQ(fx.speed, 1.0f);
    const float newest = static_cast<float>(rig.time - 1);
    std::vector<float> out = rig.feed(128, true);
    // rig.time - 128 is the time at prepare, so out[0] is the sample 176400 earlier; from out[1]
    // on, playback walks back from the newest, so out[3] = newest - 2.
    EXPECT_EQ(out[0], static_cast<float>(rig.time - 128 - 176400)) << "the oldest sample of two bars";
    for (int k = 1; k < 128; ++k) ASSERT_EQ(out[k], newest - static_cast<float>(k - 1)) << k;

    // "Direction" 0.5 stands on one sample; after a reversed start, 1 runs backwards through it.
    fx.setParameter(1, 0.5f);
    EXPECT_EQ(fx.speed, 0.0f);
    fx.setParameter(1, 1.0f);
    EXPECT_EQ(fx.speed, -1.0f);
}

TEST(Loop, WetGainZeroLeavesTheBlockAndTexts) {
    LoopRig rig;
    rig.fx.setdrywet(0.0f);
    rig.fx.setParameter(0, 0.3f);
    rig.fx.prepare();
    std::vector<float> l = fxlib_test::noise(200, 1), r = l;
    const std::vector<float> in = l;
    // With wet gain 0 the block comes back unchanged even after prepare.
    rig.fx.blockprocess(l.data(), r.data(), 200);
    EXPECT_EQ(l, in);

    QxLoop& fx = rig.fx;
    EXPECT_EQ(textOf(fx, 0, 0.5f), "50.00");
    // Direction texts are bipolar, (2v - 1) x 100 padded: 0 reads -100, 0.75 reads 50.
    EXPECT_EQ(textOf(fx, 1, 0.0f), " -100.00");
    EXPECT_EQ(textOf(fx, 1, 0.75f), "   50.00");
    EXPECT_EQ(textOf(fx, 2, 0.1f), "10.00");
    EXPECT_EQ(textOf(fx, 3, 0.1f), "<none>");
    fx.setAttribute(0, 1);
    EXPECT_EQ(textOf(fx, 0, 0.0f), "1/128");
    EXPECT_EQ(textOf(fx, 0, 1.0f), "1/1");
    EXPECT_EQ(textOf(fx, 0, 1.2f), "<none>");
    EXPECT_TRUE(fx.getBipolarDisplay(1));
}

TEST(Loop, TempoChangesRebuildTheBuffersAndKeepPositionsInside) {
    LoopRig rig;
    QxLoop& fx = rig.fx;
    // Full length and full crossfade give the largest positions that must be re-fitted on the
    // tempo change.
    fx.setParameter(0, 1.0f);
    fx.setParameter(2, 1.0f);
    rig.feed(50000, false);
    fx.prepare();
    // Tempo changes reach the loop through informClientsBPM; 240 BPM halves the bar to 44100.
    rig.host.info.setBPM(240.0);
    rig.host.bpm.informClientsBPM();
    EXPECT_EQ(fx.errorFlag, 0);
    EXPECT_EQ(fx.barLength, 44100);
    // The stored value 1.0 is re-applied to the new bar: N - 1 = 44099.
    EXPECT_EQ(fx.loopLength, 44099);
    EXPECT_LT(fx.crossfade, 44100.0f);
    // After the rebuild ring B holds one bar and play buffer A two bars, 88200 samples.
    EXPECT_EQ(fx.ringBLeft.size(), 44100u);
    EXPECT_EQ(fx.playALeft.size(), 88200u);
    EXPECT_LT(fx.writeB, 44100);
    std::vector<float> out = rig.feed(50000, true);
    // firstBad returns -1 when every sample passes its check against the bound, here 1e9.
    EXPECT_EQ(fxlib_test::firstBad(out, 1e9f), -1);

    // A bar of no samples leaves the loop without buffers: error flag 3, blocks untouched.
    rig.host.info.setBPM(1e12);
    rig.host.bpm.informClientsBPM();
    EXPECT_EQ(fx.errorFlag, 3);
    std::vector<float> l(100, 0.25f), r = l;
    // Neither recording, prepare nor playing may touch the block while errorFlag is 3.
    fx.blockcontinuescall(l.data(), r.data(), 100);
    fx.prepare();
    fx.blockprocess(l.data(), r.data(), 100);
    EXPECT_EQ(l, std::vector<float>(100, 0.25f));
    rig.host.info.setBPM(120.0);
    rig.host.bpm.informClientsBPM();
    // Back at 120 BPM the buffers are rebuilt and the flag cleared.
    EXPECT_EQ(fx.errorFlag, 0);
}

// ---- Lo-fi ----

TEST(Lofi, AfterResetEverySignalInsideOneQuantisesToSilence) {
    FxHost host;
    QxLofi fx(1, host.info);
    // Construction leaves a quantisation step of 1.
    EXPECT_EQ(fx.step, 1.0f);
    std::vector<float> l = fxlib_test::sine(2000, 300.0, 44100.0, 0.9), r = l;
    // Samples within -1..1 truncate toward zero under step 1, so the 0.9 sine becomes all zeros.
    fx.blockprocessWet(l.data(), r.data(), 2000);
    for (float v : l) ASSERT_EQ(v, 0.0f);
}

TEST(Lofi, QuantisesAndHolds) {
    FxHost host;
    QxLofi fx(1, host.info);
    fx.setParameter(3, 0.0f); // no distortion: the quantised sample itself
    fx.setParameter(0, 0.0f); // "Bit" 0: no quantisation
    std::vector<float> l = fxlib_test::noise(500, 3), r = l;
    const std::vector<float> in = l;
    fx.blockprocessWet(l.data(), r.data(), 500);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], in[i], 1e-7f) << i;

    // The value 0.1 / 0.35 makes the step 0.1.
    fx.setParameter(0, 0.1f / 0.35f); // step 0.1
    const float samples[] = {0.37f, -0.37f, 0.05f, 0.999f};
    // Truncation is toward zero: -0.37 gives -0.3, not -0.4, and 0.999 gives 0.9.
    const float expected[] = {0.3f, -0.3f, 0.0f, 0.9f};
    for (int i = 0; i < 4; ++i) {
        float a = samples[i], b = samples[i];
        fx.blockprocessWet(&a, &b, 1);
        EXPECT_NEAR(a, expected[i], 1e-6f) << samples[i];
    }

    const struct {
        float v;
        int run;
    } holds[] = {{1.0f, 80}, {0.5f, 40}, {0.0f, 1}, {0.01f, 1}};
    for (const auto& h : holds) {
        fx.setParameter(0, 0.0f);
        fx.setParameter(1, h.v);
        // reset restarts the hold; setting the values again after it makes each case's first run
        // begin at sample 0.
        fx.reset();
        fx.setParameter(0, 0.0f);
        fx.setParameter(1, h.v);
        fx.setParameter(3, 0.0f);
        std::vector<float> x = fxlib_test::noise(400, 4), y = x;
        const std::vector<float> source = x;
        fx.blockprocessWet(x.data(), y.data(), 400);
        for (size_t i = 0; i < x.size(); ++i) {
            // Index of the sample that starts i's run: with run 40, i = 95 reads sample 80.
            const size_t held = i / static_cast<size_t>(h.run) * static_cast<size_t>(h.run);
            ASSERT_NEAR(x[i], source[held], 1e-7f) << h.v << " at " << i;
        }
    }
}

TEST(Lofi, NoiseDistortionAndTexts) {
    FxHost host;
    QxLofi fx(1, host.info);
    fx.setParameter(0, 0.0f);
    fx.setParameter(3, 1.0f);
    fx.setParameter(2, 1.0f); // noise 1: the left input is replaced by noise in -1..1
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    // Wet gain 1, so blockprocess returns the wet signal.
    fx.setdrywet(1.0f);
    fx.blockprocess(l.data(), r.data(), 4000);
    // Zero input yet non-zero output shows the noise source at work.
    EXPECT_GT(fxlib_test::rms(l), 0.001);
    EXPECT_EQ(fxlib_test::firstBad(l, 1.0f), -1) << "the distortion keeps the signal small";

    // Wet gain 0: blockprocess leaves the block.
    fx.setdrywet(0.0f);
    std::vector<float> a(100, 0.3f), b = a;
    fx.blockprocess(a.data(), b.data(), 100);
    EXPECT_EQ(a, std::vector<float>(100, 0.3f));

    // Bit texts read 32 x value, padded to width 3.
    EXPECT_EQ(textOf(fx, 0, 1.0f), " 32");
    EXPECT_EQ(textOf(fx, 0, 0.5f), " 16");
    EXPECT_EQ(textOf(fx, 1, 0.5f), "50.00");
    EXPECT_EQ(textOf(fx, 2, 0.25f), "25.00");
    EXPECT_EQ(textOf(fx, 3, 0.25f), "<none>");

    // A step far below the float resolution keeps the samples instead of overflowing.
    fx.reset();
    // 1e-40 is a denormal float, giving a step far below float resolution.
    fx.setParameter(0, 1e-40f);
    fx.setParameter(3, 0.0f);
    std::vector<float> x(10, 0.5f), y = x;
    fx.blockprocessWet(x.data(), y.data(), 10);
    EXPECT_EQ(fxlib_test::firstBad(x, 1.0f), -1);
}

// ---- State-variable filter ----

// The filter's transfer functions, u = 1 - z^-1, D = u^2 + q f z^-1 u + f^2 z^-1:
// high-pass u^2 / D, band-pass f u / D, low-pass f^2 / D.
double svfGainDb(double f, double q, double low, double band, double high, double hz) {
    // z^-1 on the unit circle at hz for a 44.1 kHz rate.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / 44100.0);
    const std::complex<double> u = 1.0 - z1;
    const std::complex<double> d = u * u + q * f * z1 * u + f * f * z1;
    // The three responses, mixed by the filter's weights, share the denominator D.
    const std::complex<double> h = (high * u * u + band * f * u + low * f * f) / d;
    return 20.0 * std::log10(std::abs(h));
}

TEST(SVFFilter, ResponsesMatchTheAnalyticTransferFunctions) {
    FxHost host;
    const struct {
        float cutoff, resonance, type;
        double hz;
    } cases[] = {
        {0.1f, 0.0f, 0.0f, 100.0},   {0.1f, 0.0f, 0.0f, 3000.0}, {0.1f, 0.8f, 0.0f, 1000.0},
        {0.2f, 0.5f, 0.5f, 1000.0},  {0.2f, 0.5f, 0.5f, 300.0},  {0.05f, 0.2f, 1.0f, 50.0},
        {0.05f, 0.2f, 1.0f, 5000.0}, {0.3f, 0.3f, 0.25f, 800.0}, {0.3f, 0.3f, 0.75f, 8000.0},
    };
    for (const auto& c : cases) {
        // A fresh filter per case, so no state carries between cases.
        Qx3StateFilter fx(1, host.info);
        fx.setParameter(0, c.cutoff);
        fx.setParameter(1, c.resonance);
        fx.setParameter(2, c.type);
        std::vector<float> l = fxlib_test::sine(30000, c.hz), r = l;
        fx.blockprocessWet(l.data(), r.data(), static_cast<int>(l.size()));
        // RMS from sample 15000 on skips the transient, relative to 0.5 / sqrt(2), the RMS of a
        // sine of peak 0.5.
        const double measured = 20.0 * std::log10(fxlib_test::rms(l, 15000) / (0.5 / std::sqrt(2.0)));
        const double expected =
            svfGainDb(fx.frequency, fx.damping, fx.lowWeight, fx.bandWeight, fx.highWeight, c.hz);
        EXPECT_NEAR(measured, expected, 0.1)
            << c.cutoff << " " << c.resonance << " " << c.type << " " << c.hz;
    }
}

TEST(SVFFilter, ParameterLawsTextsAndReset) {
    FxHost host;
    Qx3StateFilter fx(1, host.info);
    // Constructing this filter adds nine memory entries.
    EXPECT_EQ(host.memory.getNumEntries(), 9u);
    const struct {
        float v;
        double low, band, high;
        const char* text;
    } types[] = {{0.0f, 1.0, 0.0, 0.0, "LOW"},
                 {0.25f, 0.5, 0.0, 0.0, "BAND"},
                 {0.5f, 0.0, 1.0, 0.0, "BAND"},
                 {0.75f, 0.0, 0.0, 0.5, "HIGH"},
                 {1.0f, 0.0, 0.0, 1.0, "HIGH"}};
    for (const auto& t : types) {
        fx.setParameter(2, t.v);
        EXPECT_DOUBLE_EQ(fx.lowWeight, t.low) << t.v;
        EXPECT_DOUBLE_EQ(fx.bandWeight, t.band) << t.v;
        EXPECT_DOUBLE_EQ(fx.highWeight, t.high) << t.v;
        EXPECT_EQ(textOf(fx, 2, t.v), t.text) << t.v;
    }
    // 0.2 still reads LOW, while 0.25 already reads BAND.
    EXPECT_EQ(textOf(fx, 2, 0.2f), "LOW");
    fx.setParameter(1, 1.0f);
    EXPECT_NEAR(fx.damping, 0.01, 1e-9) << "resonance 1 keeps some damping";
    fx.setParameter(1, 0.0f);
    // Resonance maps damping from 0.99 at 0 down to 0.01 at 1.
    EXPECT_NEAR(fx.damping, 0.99, 1e-7);
    fx.setParameter(0, 1.0f);
    // Cutoff 1 gives frequency 0.988 squared.
    EXPECT_NEAR(fx.frequency, 0.988 * 0.988, 1e-6);
    fx.setAttribute(0, 2);
    fx.setParameter(0, (69.0f / 127.0f - 0.008f) / 0.98f); // p = 105: A4
    EXPECT_NEAR(fx.frequency * 44100.0, 440.0, 0.5);
    EXPECT_EQ(textOf(fx, 0, 0.5f), "50.00");
    EXPECT_EQ(textOf(fx, 1, 0.5f), "50.00");

    // reset returns the cutoff mode to 0 and silences the filter until parameters are set again.
    fx.reset();
    EXPECT_EQ(fx.mode, 0);
    std::vector<float> l = fxlib_test::noise(300, 2), r = l;
    fx.blockprocessWet(l.data(), r.data(), 300);
    for (float v : l) ASSERT_EQ(v, 0.0f) << "silent until the parameters are set again";
}

// ---- Test effect ----

TEST(Btest, PassesBlocksAndKeepsTheBaseTexts) {
    FxHost host;
    float unused[2] = {};
    // The float array passed at construction is not otherwise used here.
    QxBtest fx(3, unused, host.info);
    fx.setParameter(1, 0.25f);
    // setParameter stores the value in values.
    EXPECT_EQ(fx.values[1], 0.25f);
    fx.setAttribute(0, 1);
    fx.reset();
    std::vector<float> l = fxlib_test::noise(100, 1), r = l;
    const std::vector<float> in = l;
    fx.blockprocess(l.data(), r.data(), 100);
    fx.blockprocessWet(l.data(), r.data(), 100);
    // Both paths return the block unchanged.
    EXPECT_EQ(l, in);
    // The base text prints the raw value with six decimals.
    EXPECT_EQ(textOf(fx, 0, 0.5f), "0.500000");
    EXPECT_STREQ(fx.getParameterName(2u), "no name set");
    EXPECT_EQ(fx.getDefaultValue(2), 0.5f);
}

} // namespace
