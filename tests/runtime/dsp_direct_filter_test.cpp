/*
 * Exercises QxDirectFilter's modes 0 to 4 (high-pass, band-pass, low-pass, comb and ladder, as the
 * tests below use them) through its block entry points. The tests cover cutoff mapping, the
 * interpolated coefficient tables, per-block coefficient ramps, each mode's frequency response,
 * and state handling across resets, sample-rate changes and late binding. Every filter is built
 * from one fixture that passes its own memory manager and tempo-change manager into a
 * QxSystemInfo, so the record counts a test reads belong to that test alone. Helpers make sines,
 * measure steady-state peaks and feed signals through blockprocessWet in pieces of 32. Results are
 * compared with values worked out independently in double precision.
 */
#include "QxDirectFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each test gets fresh managers, so memory.getNumEntries() counts only the arrays registered by
// filters that test creates.
class DirectFilterTest : public ::testing::Test {
protected:
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    QxSystemInfo info{1, &memory, &bpm, nullptr};
};

// Sample i is amp·sin(2π·hz·i/rate), computed in double and rounded to float; at 1000 Hz and 44100
// Hz one period spans 44.1 samples.
std::vector<float> sine(size_t n, double hz, double rate, double amp = 0.5) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * kPi * hz * i / rate));
    return v;
}

// Largest absolute value from index from onward, so a test can skip the start-up transient (for
// example from 4096 of 8192) and measure only the steady state.
double peak(const std::vector<float>& v, size_t from) {
    double m = 0;
    for (size_t i = from; i < v.size(); ++i) m = std::max(m, std::fabs(static_cast<double>(v[i])));
    return m;
}

// Runs a block through mode m at fixed settings in pieces of 32, as the effect slots do.
std::vector<float> run(QxDirectFilter& f, int m, float cutoff, float res, std::vector<float> l,
                       std::vector<float>* rightOut = nullptr) {
    // The right channel starts as a copy of the left, so with shared coefficients both outputs
    // should match; l is taken by value and the caller's vector is left untouched.
    std::vector<float> r = l;
    for (size_t i = 0; i < l.size(); i += 32) {
        // The last piece is shorter when the length is not a multiple of 32: 44100 samples give
        // 1378 full pieces and a final piece of 4.
        const int n = static_cast<int>(std::min<size_t>(32, l.size() - i));
        // Cutoff and resonance are the same on every call, so only the first piece sees a change
        // from the constructor's settings; later pieces run with zero coefficient steps.
        f.blockprocessWet(l.data() + i, r.data() + i, n, m, cutoff, res);
    }
    // A test that compares the two channels asks for the processed right channel here.
    if (rightOut) *rightOut = r;
    return l;
}

} // namespace

// The expected values fit 20000·(0.1 + 0.9v)³ for v up to 1, so 0.5 gives 0.55³·20000 ≈ 3327.5 Hz,
// while 440 is taken as hertz; the floor comes out as 20.000002 rather than exactly 20 through
// float rounding.
TEST_F(DirectFilterTest, CutoffMapping) {
    EXPECT_FLOAT_EQ(QxDirectFilter::mapCutoff(0.0f), 20.000002f);
    EXPECT_EQ(QxDirectFilter::mapCutoff(1.0f), 20000.0f);
    EXPECT_EQ(QxDirectFilter::mapCutoff(440.0f), 440.0f);
    EXPECT_FLOAT_EQ(QxDirectFilter::mapCutoff(0.5f), 0.55f * 0.55f * 0.55f * 20000.0f);
    // Below the range there is no lower frequency to take: 20 Hz.
    EXPECT_FLOAT_EQ(QxDirectFilter::mapCutoff(-3.0f), 20.000002f);
    // NaN gives the same floor as negative input rather than propagating into the coefficients.
    EXPECT_FLOAT_EQ(QxDirectFilter::mapCutoff(std::numeric_limits<float>::quiet_NaN()), 20.000002f);
}

TEST_F(DirectFilterTest, ConstructionSetsRateConstantsAndModeZeroCoefficients) {
    QxDirectFilter f(info);
    EXPECT_EQ(f.mode, 0);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    // combLength scales with the rate: 1600 here at 44100, 800 at 22050 in
    // SampleRateChangeResizesAndRetunes.
    EXPECT_EQ(f.combLength, 1600u);
    EXPECT_FLOAT_EQ(f.cutoff, 20.000002f);
    EXPECT_EQ(f.resonance, 0.0f);
    // The mode 0 coefficients are loaded straight into the running pair coefA and coefB, with no
    // ramp pending.
    EXPECT_EQ(f.coefA, f.svfF);
    EXPECT_EQ(f.coefB, f.svfQ);
    EXPECT_EQ(f.coefAStep, 0.0f);
    // cutoffScale turns hertz into the table's column coordinate: 5512.5 Hz times 20/44100 gives x
    // = 2.5 in the table-mode test.
    EXPECT_FLOAT_EQ(f.cutoffScale, 20.0f / 44100.0f);
    EXPECT_FLOAT_EQ(f.bandMax, 0.47058824f * 44100.0f);
    EXPECT_FLOAT_EQ(f.samplesPerMs, 44.1f);
    // Both delay arrays are cleared by an effect reset; the destructor takes them off the list.
    EXPECT_EQ(memory.getNumEntries(), 2u);
    {
        QxDirectFilter g(info);
        EXPECT_EQ(memory.getNumEntries(), 4u);
    }
    EXPECT_EQ(memory.getNumEntries(), 2u);
}

// Each table holds 121 values interleaved with the difference to the next one, so entry 2k is a
// value and 2k + 1 its slope; the last slope, at 241, is 0 because no value follows.
TEST_F(DirectFilterTest, TablesStoreValueAndDifferencePairs) {
    const float* freq = QxDirectFilter::get121Filter1();
    const float* damp = QxDirectFilter::get121Filter2();
    EXPECT_EQ(freq[2 * 1], 0.28179f);
    EXPECT_EQ(freq[2 * 120], 1.0f);
    EXPECT_EQ(damp[0], 2.0f);
    EXPECT_EQ(damp[2 * 110], 0.0f);
    for (int k = 0; k < 120; ++k) {
        EXPECT_EQ(freq[2 * k + 1], freq[2 * k + 2] - freq[2 * k]) << k;
        EXPECT_EQ(damp[2 * k + 1], damp[2 * k + 2] - damp[2 * k]) << k;
    }
    EXPECT_EQ(freq[241], 0.0f);
    EXPECT_EQ(damp[241], 0.0f);
}

TEST_F(DirectFilterTest, TableModesBlendFourPointsFromHalfCellIndices) {
    const float* freq = QxDirectFilter::get121Filter1();
    const float* damp = QxDirectFilter::get121Filter2();
    // at reads a table as 11 rows of 11 columns: the row comes from resonance and the column from
    // frequency.
    auto at = [](const float* t, int row, int col) { return static_cast<double>(t[2 * (11 * row + col)]); };
    // Bilinear interpolation, with weight fr across the columns and g down the rows.
    auto blend = [&](const float* t, int col, double fr, int row, double g) {
        return at(t, row, col) * (1 - g) * (1 - fr) + at(t, row, col + 1) * (1 - g) * fr +
               at(t, row + 1, col) * g * (1 - fr) + at(t, row + 1, col + 1) * g * fr;
    };
    QxDirectFilter f(info);

    // Mode 2, resonance 1: 0.75^0.9 x 10 = 7.72, rows 7 and 8. Cutoff 5512.5 Hz: x = 2.5, column 2.
    f.prepare(2, 5512.5f, 1.0f);
    const double r = std::pow(0.75, 0.9) * 10.0;
    ASSERT_NEAR(r, 7.72, 0.005);
    // g is the weight on row 8, the fractional part 0.72 of r.
    const double g = r - 7;
    // Column 2 at fraction 0.5 is how the expected value places x = 2.5.
    EXPECT_NEAR(f.svf4F, blend(freq, 2, 0.5, 7, g), 2e-6);
    EXPECT_NEAR(f.svf4Q, blend(damp, 2, 0.5, 7, g), 2e-6);
    // prepare puts the new targets straight into coefA and coefB, with no ramp.
    EXPECT_EQ(f.coefA, f.svf4F);
    EXPECT_EQ(f.coefB, f.svf4Q);

    // x = 2.4 lies in the lower half: it extrapolates from column 1 (weight -0.4 on column 1).
    f.prepare(0, 2.4f * 44100.0f / 20.0f, 0.0f);
    // The two weights sum to 1, so the value lies on the line through columns 1 and 2, 0.4 of a
    // column beyond column 2.
    EXPECT_NEAR(f.svfF, -0.4 * at(freq, 0, 1) + 1.4 * at(freq, 0, 2), 2e-6);

    // Mode 0 resonance is scaled by 0.9 and limited to 0.96.
    f.prepare(0, 2.0f * 44100.0f / 20.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.resonance, 0.45f);
    const double r0 = std::pow(0.45, 0.9) * 10.0;
    // The lower row is r0 - 0.5 truncated: r0 = 0.45^0.9·10 ≈ 4.87 gives row 4, with weight 0.87
    // on row 5.
    const int j0 = static_cast<int>(r0 - 0.5);
    // x = 2.0 is expected as column 1 at fraction 1, that is exactly column 2's value.
    EXPECT_NEAR(f.svfQ, blend(damp, 1, 1.0, j0, r0 - j0), 2e-6);

    // Above 0.525 of the rate: column 10, fraction 0 (the Nyquist column).
    f.prepare(0, 0.6f * 44100.0f, 0.0f);
    EXPECT_NEAR(f.svfF, at(freq, 0, 10), 1e-7);
    EXPECT_NEAR(f.svfQ, at(damp, 0, 10), 1e-7);
    f.prepare(0, 1e30f, 1.0f); // absurd hertz: still the last column
    EXPECT_TRUE(std::isfinite(f.svfF));
}

// The second identical call sees no change in cutoff or resonance, so both steps are zero and
// coefA already sits on its target.
TEST_F(DirectFilterTest, UnchangedSettingsGiveZeroSteps) {
    QxDirectFilter f(info);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    f.blockprocessWet(l.data(), r.data(), 64, 0, 0.3f, 0.2f);
    f.blockprocessWet(l.data(), r.data(), 64, 0, 0.3f, 0.2f);
    EXPECT_EQ(f.coefAStep, 0.0f);
    EXPECT_EQ(f.coefBStep, 0.0f);
    EXPECT_EQ(f.coefA, f.svfF);
    // The raw input is stored, not the mapped hertz, and the next block checks its settings
    // against it.
    EXPECT_EQ(f.lastCutoffInput, 0.3f);
}

// A changed setting ramps from the old coefficients to the new ones in n equal steps of (new -
// old)/n, reaching the target on the last of the 37 samples.
TEST_F(DirectFilterTest, CutoffChangeRampsToTheNewTargetsAtTheLastSample) {
    QxDirectFilter f(info);
    std::vector<float> l(37, 0.0f), r(37, 0.0f);
    f.blockprocessWet(l.data(), r.data(), 37, 2, 0.2f, 0.3f);
    const float oldA = f.svf4F, oldB = f.svf4Q;
    f.blockprocessWet(l.data(), r.data(), 37, 2, 0.7f, 0.3f);
    // The step uses a float reciprocal of n, so the test multiplies in the same order to match
    // exactly; 1/37 is not exact in binary.
    const float stepScale = static_cast<float>(1.0 / 37);
    EXPECT_EQ(f.coefAStep, (f.svf4F - oldA) * stepScale);
    EXPECT_EQ(f.coefBStep, (f.svf4Q - oldB) * stepScale);
    EXPECT_NE(f.svf4F, oldA);
    // Float accumulation over 37 steps: within a few ulps per step.
    EXPECT_NEAR(f.coefA, f.svf4F, 5e-6);
    EXPECT_NEAR(f.coefB, f.svf4Q, 5e-6);
}

TEST_F(DirectFilterTest, LowPassPassesDcAndHighPassBlocksIt) {
    QxDirectFilter f(info);
    const std::vector<float> dc(8192, 0.5f);
    std::vector<float> right;
    const std::vector<float> low = run(f, 2, 0.4f, 0.0f, dc, &right);
    // After 8192 samples of constant 0.5, the low-pass (mode 2) settles on the input and the
    // high-pass (mode 0) on zero.
    EXPECT_NEAR(low.back(), 0.5f, 1e-4f);
    EXPECT_EQ(low, right); // both channels share the coefficients

    QxDirectFilter h(info);
    const std::vector<float> high = run(h, 0, 0.4f, 0.0f, dc);
    EXPECT_NEAR(high.back(), 0.0f, 1e-4f);

    // Far above the cutoff the low-pass stops, the high-pass passes.
    const std::vector<float> tone = sine(8192, 15000.0, 44100.0);
    QxDirectFilter f2(info), h2(info);
    // A 0.1 cutoff maps to about 20000·0.19³ ≈ 137 Hz, so the 15 kHz tone sits far above it; peaks
    // are taken from sample 4096.
    EXPECT_LT(peak(run(f2, 2, 0.1f, 0.0f, tone), 4096), 0.001);
    EXPECT_NEAR(peak(run(h2, 0, 0.1f, 0.0f, tone), 4096), 0.5, 0.02);
}

TEST_F(DirectFilterTest, BandPassFollowsItsDifferenceEquation) {
    // y = b0 x + b2 x[-1] + a1 y[-1] + a2 y[-2]: one sample of input history.
    QxDirectFilter f(info);
    f.prepare(1, 1000.0f, 0.5f);
    // Magnitude of the transfer function at z⁻¹ = e^(-jω), with ω = 2π·hz/44100, built from the
    // filter's own coefficients.
    auto expected = [&](double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / 44100.0);
        const double b0 = f.bandB0, b2 = f.bandB2, a1 = f.bandA1, a2 = f.bandA2;
        return std::abs((b0 + b2 * z1) / (1.0 - a1 * z1 - a2 * z1 * z1));
    };
    for (double hz : {100.0, 500.0, 1000.0, 2000.0, 8000.0}) {
        QxDirectFilter g(info);
        const std::vector<float> out = run(g, 1, 1000.0f, 0.5f, sine(44100, hz, 44100.0));
        // The tolerance is 0.002 absolute plus 1 % of the expected gain, since peak() only sees
        // discrete samples of the sine and can fall just short of its true amplitude.
        EXPECT_NEAR(peak(out, 22050), 0.5 * expected(hz), 0.002 + 0.01 * expected(hz)) << hz;
    }
    // The band-pass coefficients themselves, independently in double precision.
    const double w = 1000.0 * 6.28319 / 44100.0, sn = std::sin(w), cs = std::cos(w);
    // q = (1 - 0.97·res^0.9)·sin w, and a normalises by 1 + q; res 0.5 gives 0.97·0.536 ≈ 0.52, so
    // q ≈ 0.48·sin w.
    const double q = (1.0 - 0.97 * std::pow(0.5, 0.9)) * sn, a = 1.0 / (1.0 + q);
    EXPECT_NEAR(f.bandB0, 0.5 * sn * a, 1e-6);
    EXPECT_NEAR(f.bandB2, -0.5 * sn * a, 1e-6);
    EXPECT_NEAR(f.bandA1, 2 * a * cs, 1e-6);
    EXPECT_NEAR(f.bandA2, (q - 1) * a, 1e-6);
}

TEST_F(DirectFilterTest, CombEchoesHalfAPeriodLaterWithInvertedFeedback) {
    QxDirectFilter f(info);
    f.prepare(3, 1000.0f, 0.8f);
    // The delay is half a period: 44100 / 1000 / 2 = 22.05 samples.
    EXPECT_NEAR(f.combDelay, 22.05f, 1e-3f);
    // The feedback is the negated res^0.9, so 0.8 gives about -0.818.
    EXPECT_FLOAT_EQ(f.combFeedback, -std::pow(0.8f, 0.9f));

    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    l[0] = r[0] = 3.0f; // limited to 1 on the way in
    f.blockprocessWet(l.data(), r.data(), 128, 3, 1000.0f, 0.8f);
    // Nothing can reach the output before 22.05 samples have passed.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(l[i], 0.0f) << i;
    // Read positions 22 - 22.05 and 23 - 22.05 both truncate to the impulse's slot.
    const float first = f.dampG * (0.75f * f.dampInv);
    EXPECT_NEAR(l[22], first, 1e-6f);
    EXPECT_GT(l[23], 0.0f);
    // Both channels got the same impulse, so they must match sample for sample.
    EXPECT_EQ(l, r);
    // The echo of the echo comes back with the feedback's negative sign.
    double second = 0;
    // Samples 40 to 59 span the second echo, about 44.1 samples after the impulse.
    for (int i = 40; i < 60; ++i) second += l[i];
    EXPECT_LT(second, 0.0);
}

TEST_F(DirectFilterTest, CombDelayStaysInsideItsLine) {
    QxDirectFilter f(info);
    f.prepare(3, 5.0f, 0.5f); // 5 Hz given in hertz would ask for 100 ms
    // The delay is capped at combLength - 1 = 1599 samples, about 36 ms at 44100 Hz, so the read
    // position stays inside the 1600-slot line.
    EXPECT_LE(f.combDelay, static_cast<float>(f.combLength - 1));
    f.cutoff = 0.5f; // below 1 Hz (only reachable directly): 11.111111 ms
    // calcFinalCoeff(3) recomputes the comb values straight from the field, without the mapping;
    // 11.111111 ms times 44.1 samples per ms is 490 samples.
    f.calcFinalCoeff(3);
    EXPECT_NEAR(f.combDelay, 11.111111f * 44.1f, 1e-3f);

    std::vector<float> l = sine(4096, 220.0, 44100.0), r = l;
    // 3.0 is above 1, so it is read as 3 Hz, which the delay cap has to hold while processing
    // runs.
    for (size_t i = 0; i < l.size(); i += 64)
        f.blockprocessWet(l.data() + i, r.data() + i, 64, 3, 3.0f, 0.9f);
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(DirectFilterTest, LadderDcGainBeforeItsCubic) {
    for (float res : {0.0f, 0.3f, 0.6f}) { // 1 self-oscillates
        QxDirectFilter f(info);
        // A DC level of 1e-3 keeps the cubic term negligible, so the linear gain alone is
        // measured.
        const std::vector<float> out = run(f, 4, 0.5f, res, std::vector<float>(8192, 1e-3f));
        // Each stage has DC gain 2p / (1 + k) = 1; the feedback divides by 1 + r.
        EXPECT_NEAR(out.back(), 1e-3 / (1.0 + f.ladderRes), 1e-8) << res;
    }
    QxDirectFilter f(info);
    f.prepare(4, 2000.0f, 0.7f);
    // u is twice the cutoff over the rate (0.0907 at 2000 Hz) and p = (1.8 - 0.8u)·u ≈ 0.157; the
    // resonance is scaled by (t² + 12 + 6t)/(t² + 12 - 6t).
    const double u = 2.0 * 2000.0 / 44100.0, p = (1.8 - 0.8 * u) * u, t = (1 - p) * 1.386249, t2 = t * t + 12;
    EXPECT_NEAR(f.ladderP, p, 1e-6);
    EXPECT_NEAR(f.ladderK, 2 * p - 1, 1e-6);
    EXPECT_NEAR(f.ladderRes, 0.7 * (t2 + 6 * t) / (t2 - 6 * t), 1e-5);
}

TEST_F(DirectFilterTest, LadderStaysBoundedOnLoudInput) {
    // A +12 dB square at a high cutoff used to drive the cubic into a runaway toward infinity.
    for (float cut : {0.6f, 1.0f}) {
        for (float res : {0.0f, 1.0f}) {
            QxDirectFilter f(info);
            std::vector<float> in(8192);
            // A square wave of ±4 that flips every 50 samples, giving a period of 100.
            for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 50) % 2 ? 4.0f : -4.0f;
            const std::vector<float> out = run(f, 4, cut, res, in);
            // The bound of 8 is twice the input level, and ASSERT stops at the first sample past
            // it.
            for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 8.0f) << cut << " " << res;
        }
    }
}

TEST_F(DirectFilterTest, LadderCutoffAboveNyquistHoldsAtNyquist) {
    // At 11050 Hz a normalised cutoff of 0.9 (15 kHz) used to give p < 0 and a diverging ladder.
    ASSERT_TRUE(info.setSampleRate(11050.0f));
    // 0.65, 0.9 and 1.0 map to about 6.4, 15.1 and 20 kHz, all above the 5525 Hz Nyquist at this
    // rate; 30000 is given directly in hertz.
    for (float cut : {0.65f, 0.9f, 1.0f, 30000.0f}) {
        QxDirectFilter f(info);
        const std::vector<float> out = run(f, 4, cut, 0.0f, std::vector<float>(4096, 0.1f));
        EXPECT_GT(f.ladderP, 0.0f) << cut;
        EXPECT_LE(f.ladderP, 1.0f) << cut;
        EXPECT_NEAR(out.back(), 0.1f, 1e-3f) << cut; // still a unity-gain low-pass at DC
    }
}

// 813 samples in three pieces of 271 must give bit-identical output to one block of 813 in every
// mode; both filters are prepared with the same settings used in processing, so no ramp depends on
// the piece length.
TEST_F(DirectFilterTest, SplitBlocksMatchOneBlockInEveryMode) {
    const std::vector<float> in = sine(813, 700.0, 44100.0);
    for (int m = 0; m < 5; ++m) {
        QxDirectFilter whole(info), split(info);
        whole.prepare(m, 0.45f, 0.6f);
        split.prepare(m, 0.45f, 0.6f);
        std::vector<float> wl = in, wr = in, sl = in, sr = in;
        whole.blockprocessWet(wl.data(), wr.data(), 813, m, 0.45f, 0.6f);
        for (int done = 0, p = 271; done < 813; done += p)
            split.blockprocessWet(sl.data() + done, sr.data() + done, p, m, 0.45f, 0.6f);
        EXPECT_EQ(wl, sl) << m;
        EXPECT_EQ(wr, sr) << m;
    }
}

// blockprocessRealMono on one buffer must reproduce the left output of a stereo run whose right
// input is silence, which also shows the right input does not feed the left output.
TEST_F(DirectFilterTest, MonoMatchesTheLeftChannel) {
    const std::vector<float> in = sine(256, 900.0, 44100.0, 0.4);
    for (int m = 0; m < 5; ++m) {
        QxDirectFilter stereo(info), mono(info);
        stereo.prepare(m, 0.5f, 0.5f);
        mono.prepare(m, 0.5f, 0.5f);
        std::vector<float> l = in, r(in.size(), 0.0f), b = in;
        stereo.blockprocessWet(l.data(), r.data(), 256, m, 0.5f, 0.5f);
        mono.blockprocessRealMono(b.data(), 256);
        EXPECT_EQ(l, b) << m;
    }
}

TEST_F(DirectFilterTest, SeriesMatchesTheTwoFiltersOneAfterTheOther) {
    const std::vector<float> in = sine(1500, 300.0, 44100.0, 0.7);
    // The pairs put modes in both orders and include a mode twice over.
    const int pairs[][2] = {{2, 0}, {0, 2}, {0, 0}, {2, 2}, {1, 0}, {2, 3}, {4, 2}};
    for (const auto& modes : pairs) {
        QxDirectFilter a1(info), b1(info), a2(info), b2(info);
        for (QxDirectFilter* f : {&a1, &a2}) f->prepare(modes[0], 0.3f, 0.7f);
        for (QxDirectFilter* f : {&b1, &b2}) f->prepare(modes[1], 0.6f, 0.4f);
        // The right channel starts as the reversed input, so any crossing between the channels
        // would show.
        std::vector<float> l1 = in, r1(in.rbegin(), in.rend()), l2 = l1, r2 = r1;
        float cutoff = 0.2f;
        // Piece sizes follow p = p % 37 + 5 from 1 (1, 6, 11, ..., 41, 9, ...), so the ramps run
        // over many different lengths.
        for (int done = 0, p = 1; done < 1500; done += p, p = p % 37 + 5) {
            const int n = std::min(p, 1500 - done);
            // The cutoff moves every piece, so each setupBlock starts a fresh ramp.
            cutoff += 0.013f;
            // setupBlock takes the reciprocal of the piece length as its step scale, the same 1/n
            // the ramp test computes for blockprocessWet.
            for (QxDirectFilter* f : {&a1, &a2}) f->setupBlock(modes[0], cutoff, 0.7f, 1.0f / n);
            for (QxDirectFilter* f : {&b1, &b2}) f->setupBlock(modes[1], 1.0f - cutoff, 0.4f, 1.0f / n);
            a1.processStereo(l1.data() + done, r1.data() + done, n);
            b1.processStereo(l1.data() + done, r1.data() + done, n);
            // One pass through a2 then b2 must leave the outputs, running coefficients and state
            // arrays identical to the two separate calls.
            QxDirectFilter::processStereoSeries(a2, b2, l2.data() + done, r2.data() + done, n);
        }
        EXPECT_EQ(l1, l2) << modes[0] << modes[1];
        EXPECT_EQ(r1, r2) << modes[0] << modes[1];
        EXPECT_EQ(a1.coefA, a2.coefA);
        EXPECT_EQ(b1.coefB, b2.coefB);
        EXPECT_EQ(0, std::memcmp(b1.svfRight, b2.svfRight, sizeof(b1.svfRight)));
        EXPECT_EQ(0, std::memcmp(a1.svf4Left, a2.svf4Left, sizeof(a1.svf4Left)));
    }

    // One filter twice in a row is two passes through the same state, not two filters.
    QxDirectFilter once(info), twice(info);
    once.prepare(2, 0.4f, 0.5f);
    twice.prepare(2, 0.4f, 0.5f);
    std::vector<float> l1 = in, r1 = in, l2 = in, r2 = in;
    once.processStereo(l1.data(), r1.data(), 64);
    once.processStereo(l1.data(), r1.data(), 64);
    QxDirectFilter::processStereoSeries(twice, twice, l2.data(), r2.data(), 64);
    EXPECT_EQ(l1, l2);
}

TEST_F(DirectFilterTest, UnknownModesAndEmptyBlocksLeaveBuffersAlone) {
    QxDirectFilter f(info);
    std::vector<float> l = sine(64, 1000.0, 44100.0), r = l;
    const std::vector<float> before = l;
    // Mode 5 is outside 0 to 4, and the next two calls have n of 0 and -4; none may touch the
    // buffers.
    f.blockprocessWet(l.data(), r.data(), 64, 5, 0.5f, 0.5f);
    f.blockprocessWet(l.data(), r.data(), 0, 0, 0.6f, 0.5f);
    f.blockprocessWet(l.data(), r.data(), -4, 0, 0.7f, 0.5f);
    EXPECT_EQ(l, before);
    EXPECT_EQ(r, before);
    // These calls change the cutoff with n of 0 and -4, where 1/n is unusable, yet the step must
    // stay finite.
    EXPECT_TRUE(std::isfinite(f.coefAStep));

    QxDirectFilter unbound; // no system information yet: nothing to run with
    unbound.blockprocessWet(l.data(), r.data(), 64, 3, 0.5f, 0.5f);
    EXPECT_EQ(l, before);
}

TEST_F(DirectFilterTest, NegativeResonanceKeepsTheStateFinite) {
    for (int m = 0; m < 5; ++m) {
        QxDirectFilter f(info);
        // Resonance below 0 is outside the 0 to 1 range the other tests use; every mode must still
        // give finite output.
        const std::vector<float> out = run(f, m, 0.5f, -0.5f, sine(2048, 440.0, 44100.0));
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << m;
    }
}

TEST_F(DirectFilterTest, PrepareAndResetModeClearOnlyTheirState) {
    QxDirectFilter f(info);
    // The band-pass run leaves its own history nonzero for the checks below.
    run(f, 1, 0.5f, 0.5f, sine(256, 440.0, 44100.0));
    const float bandY1 = f.bandY1Left;
    ASSERT_NE(bandY1, 0.0f);
    run(f, 0, 0.5f, 0.5f, sine(256, 440.0, 44100.0));
    f.resetMode(1); // nothing for other modes
    EXPECT_NE(f.svfLeft[0], 0.0f);
    f.resetMode(0);
    // resetMode(0) zeroes the mode 0 state of both channels.
    EXPECT_EQ(f.svfLeft[0], 0.0f);
    EXPECT_EQ(f.svfRight[1], 0.0f);
    f.prepare(2, 0.5f, 0.5f); // the band-pass keeps its history
    EXPECT_EQ(f.bandY1Left, bandY1);
    EXPECT_EQ(f.mode, 2);
}

TEST_F(DirectFilterTest, PrepareRecoversFromPoisonedState) {
    for (int m = 0; m < 5; ++m) {
        QxDirectFilter f(info);
        std::vector<float> l(64, std::numeric_limits<float>::quiet_NaN()), r = l;
        // NaN input poisons whatever state the mode uses.
        f.blockprocessWet(l.data(), r.data(), 64, m, 0.5f, 0.5f);
        // prepare for the same mode must clear that state, so 100 blocks of silence afterwards
        // stay finite.
        f.prepare(m, 0.5f, 0.5f);
        for (int block = 0; block < 100; ++block) {
            std::vector<float> sl(32, 0.0f), sr(32, 0.0f);
            f.blockprocessWet(sl.data(), sr.data(), 32, m, 0.5f, 0.5f);
            for (int i = 0; i < 32; ++i) ASSERT_TRUE(std::isfinite(sl[i]) && std::isfinite(sr[i])) << m;
        }
    }
}

TEST_F(DirectFilterTest, SampleRateChangeResizesAndRetunes) {
    QxDirectFilter f(info);
    f.prepare(3, 1000.0f, 0.5f);
    std::vector<float> l(100, 0.5f), r(100, 0.5f);
    f.blockprocessWet(l.data(), r.data(), 100, 3, 1000.0f, 0.5f);
    f.onSRATEChange(); // same rate: the delay contents stay
    EXPECT_NE(f.combLeft[50], 0.0f);

    ASSERT_TRUE(info.setSampleRate(96000.0f));
    f.onSRATEChange();
    // At 96000 Hz the length grows by the rate ratio; the array is reallocated at least that large
    // and starts cleared.
    EXPECT_EQ(f.combLength, static_cast<uint32_t>(1600.0f * info.rateRatio));
    EXPECT_GE(f.combLeft.size, f.combLength);
    EXPECT_EQ(f.combLeft[50], 0.0f);
    EXPECT_NEAR(f.combDelay, 48.0f, 1e-3f); // half a period of 1 kHz at the new rate
    EXPECT_EQ(memory.getNumEntries(), 2u);  // still one record per array

    ASSERT_TRUE(info.setSampleRate(22050.0f));
    f.onSRATEChange();
    // At 22050 Hz the line halves to 800 slots.
    EXPECT_EQ(f.combLength, 800u);
    // In mode 3 coefA carries the running comb delay, which must fit the new last index, 799.
    EXPECT_LE(f.coefA, 799.0f);
    std::vector<float> l2 = sine(2048, 300.0, 22050.0), r2 = l2;
    f.blockprocessWet(l2.data(), r2.data(), 2048, 3, 1000.0f, 0.5f);
    for (float v : l2) ASSERT_TRUE(std::isfinite(v));
}

// Without system information the filter has no rate, a cutoff of -1 and no arrays; setSysinfo
// supplies the rate, allocates both delay arrays and registers them.
TEST_F(DirectFilterTest, LateBindingAllocatesAndRegisters) {
    QxDirectFilter f;
    EXPECT_EQ(f.sampleRate, 0.0f);
    EXPECT_EQ(f.cutoff, -1.0f);
    EXPECT_EQ(f.combLeft.data, nullptr);
    f.setSysinfo(&info);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    EXPECT_EQ(f.combLeft.size, 1600u);
    EXPECT_EQ(memory.getNumEntries(), 2u);
    std::vector<float> l(64, 0.25f), r(64, 0.25f);
    f.blockprocessWet(l.data(), r.data(), 64, 2, 0.5f, 0.1f);
    EXPECT_TRUE(std::isfinite(l.back()));
}

TEST_F(DirectFilterTest, SmallFilterRegistersItsStateAndSteps) {
    {
        QxBsmallfilter low(&memory, 0.1f, 0.89f, false);
        QxBsmallfilter high(&memory, 0.1f, 0.89f, true);
        // Each small filter registers three entries, so two give 6.
        EXPECT_EQ(memory.getNumEntries(), 6u);
        EXPECT_EQ(low.freq, static_cast<double>(0.1f));
        // high = x - (q band + low); band = high f + band; low = band f + low
        const double y = low.process(1.0);
        // From zero state with input 1: high = 1, band = 0.1·1 = 0.1, low = 0.1·0.1 = 0.01.
        EXPECT_DOUBLE_EQ(low.high, 1.0);
        EXPECT_DOUBLE_EQ(low.band, static_cast<double>(0.1f));
        EXPECT_DOUBLE_EQ(y, low.band * static_cast<double>(0.1f));
        // The high-pass variant returns high, which on the first sample is the whole input.
        EXPECT_DOUBLE_EQ(high.process(1.0), 1.0);
        // resetAllMemory reaches the filters through their registrations and zeroes their state.
        memory.resetAllMemory();
        EXPECT_EQ(low.low, 0.0);
        EXPECT_EQ(low.band, 0.0);
    }
    // Leaving the scope unregisters all six entries.
    EXPECT_EQ(memory.getNumEntries(), 0u);
}
