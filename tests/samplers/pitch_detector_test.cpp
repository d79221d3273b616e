// The two pitch detectors on analytic signals: sines and sawtooths of known periods for the
// crossing-based period detector, sines at band frequencies for the filter bank, and the filter
// bank's coefficient lookup against the rows and columns of its tables.
#include "QxPitchDetector.h"
#include "QxYinPitchDetector.h"
#include "SamplersTestSupport.h"

#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// A new detector per call means no state carries over. It shares the info record, into which
// process writes pitchResults.
float periodOf(const std::vector<float>& x, QxSystemInfo& info) {
    QxYinPitchDetector d;
    d.init(&info);
    return d.process(x.data(), unsigned(x.size()));
}

} // namespace

TEST(YinPitchDetector, ReportsPeriodsOfAtLeast201Samples) {
    SysInfo sys;
    struct Case {
        double period;
        float expected;
        float tolerance;
    };
    // Periods under 201 samples come back as the smallest multiple of at least 201. So 150 gives
    // 300, 100 gives 300 and 67 gives 201. pitchResults[0] repeats the period and pitchResults[1]
    // stays under 0.05.
    const Case cases[] = {
        {300.0, 300.0f, 0.01f}, {441.3, 441.3f, 0.05f}, {250.0, 250.0f, 0.01f}, {1000.0, 1000.0f, 0.05f},
        {150.0, 300.0f, 0.01f}, {100.0, 300.0f, 0.01f}, {67.0, 201.0f, 0.01f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(periodOf(sine(44100, c.period, 0.5f), sys.info), c.expected, c.tolerance) << c.period;
        EXPECT_NEAR(sys.info.pitchResults[0], c.expected, c.tolerance);
        EXPECT_LT(sys.info.pitchResults[1], 0.05f);
    }
    EXPECT_NEAR(periodOf(sawtooth(44100, 333.0, 0.6f), sys.info), 333.0f, 0.05f);
}

TEST(YinPitchDetector, QuietSignalsAndSilence) {
    SysInfo sys;
    // At amplitude 0.02 the sine is too quiet to report; doubling the amplitude is enough.
    EXPECT_EQ(periodOf(sine(44100, 300, 0.02f), sys.info), 0.0f) << "stretches with a mean |x| of 0.013";
    EXPECT_NEAR(periodOf(sine(44100, 300, 0.04f), sys.info), 300.0f, 0.01f);

    QxYinPitchDetector d;
    d.init(&sys.info);
    // The ring holds a tenth of a second: 4410 samples at 44100. It becomes 2205 at 22050.
    EXPECT_EQ(d.ringLength, 4410u);
    const std::vector<float> x = sine(20000, 300, 0.5f);
    ASSERT_NEAR(d.process(x.data(), unsigned(x.size())), 300.0f, 0.01f);
    const std::vector<float> silence(5000, 0.0f);
    EXPECT_NEAR(d.process(silence.data(), 5000), 300.0f, 0.01f) << "no crossings: the period stays";
    for (int32_t p : d.crossingPosition) EXPECT_EQ(p, -1) << "after N samples every slot has come round";
    d.reset();
    // After reset, an empty buffer gives 0. So does a buffer whose first sample is 0.3 and whose
    // other 99 are zero.
    EXPECT_EQ(d.process(silence.data(), 0), 0.0f);
    const float constant[100] = {0.3f};
    EXPECT_EQ(d.process(constant, 100), 0.0f);
}

TEST(YinPitchDetector, PieceSizesDoNotMatter) {
    SysInfo sys;
    const std::vector<float> x = sine(30000, 441.3, 0.5f);
    QxYinPitchDetector whole, pieces;
    whole.init(&sys.info);
    pieces.init(&sys.info);
    whole.process(x.data(), unsigned(x.size()));
    // Feeding 37-sample pieces must give bit-equal results to one call. This shows the running
    // sums and ring carry over exactly between calls.
    for (size_t at = 0; at < x.size(); at += 37)
        pieces.process(x.data() + at, unsigned(std::min<size_t>(37, x.size() - at)));
    EXPECT_EQ(whole.period, pieces.period);
    EXPECT_EQ(std::vector<float>(whole.differenceSum, whole.differenceSum + 16),
              std::vector<float>(pieces.differenceSum, pieces.differenceSum + 16));
}

TEST(YinPitchDetector, RingFollowsTheRate) {
    SysInfo sys;
    QxYinPitchDetector d;
    d.init(&sys.info);
    const std::vector<float> x = sine(12000, 300, 0.5f);
    d.process(x.data(), unsigned(x.size()));
    sys.info.setSampleRate(22050.0f);
    // alloc resizes the ring for the new rate and brings every stored crossing and the write
    // position inside it.
    d.alloc();
    EXPECT_EQ(d.ringLength, 2205u);
    for (int32_t p : d.crossingPosition) EXPECT_LT(p, 2205);
    EXPECT_LT(d.writePosition, 2205u);
    d.process(x.data(),
              unsigned(x.size())); // crossings from the longer ring must not be read past the new one
    QxYinPitchDetector none;
    // Without an info record, process gives 0.
    none.init(nullptr);
    EXPECT_EQ(none.process(x.data(), 100), 0.0f);
}

namespace {

// Frequency in Hz of the detector's band i (base note + i).
float bandHz(const QxSystemInfo& info, int note) {
    return info.noteFrequencies[note + 36][0];
}

// analyse takes a non-const pointer, hence the cast; the test data is only read.
void feed(QxPitchDetector& d, const std::vector<float>& x) {
    d.analyse(const_cast<float*>(x.data()), int(x.size()));
}

} // namespace

TEST(PitchDetector, FindsTheBandOfASteadySine) {
    SysInfo sys;
    for (int band : {10, 33, 50}) {
        QxPitchDetector d(sys.info, 12);
        const std::vector<float> x = sine(30000, 44100.0 / bandHz(sys.info, 12 + band), 0.5f);
        // An evaluation runs every 32 samples, so 61 * 32 samples leave the note at the base. The
        // rest of the sine moves it to the band's note.
        d.analyse(const_cast<float*>(x.data()), 61 * 32);
        EXPECT_EQ(d.detectedNote, 12) << "nothing changes before the 62nd evaluation";
        d.analyse(const_cast<float*>(x.data()) + 61 * 32, int(x.size()) - 61 * 32);
        EXPECT_EQ(d.detectedNote, 12 + band);
    }
}

TEST(PitchDetector, SilenceKeepsTheBaseNote) {
    SysInfo sys;
    QxPitchDetector d(sys.info, 24);
    // With silence the note stays at the base and the held level at 0.
    feed(d, std::vector<float>(10000, 0.0f));
    EXPECT_EQ(d.detectedNote, 24);
    EXPECT_EQ(d.heldLevel, 0.0f);
    const int counter = d.sampleCounter;
    // A null pointer, a zero count and a negative count all leave the sample counter as it was.
    d.analyse(nullptr, 10);
    std::vector<float> one(1, 0.5f);
    d.analyse(one.data(), 0);
    d.analyse(one.data(), -3);
    EXPECT_EQ(d.sampleCounter, counter);
    EXPECT_EQ(d.bandPass[3], 0.0f);
}

TEST(PitchDetector, PieceSizesGiveTheSameEvaluations) {
    SysInfo sys;
    // The 12789 samples are not a multiple of 32, so the part-filled evaluation window must carry
    // across single-sample calls for the levels to match.
    const std::vector<float> x = sine(12789 * 2, 44100.0 / bandHz(sys.info, 40), 0.5f);
    QxPitchDetector a(sys.info, 12), b(sys.info, 12);
    a.analyse(const_cast<float*>(x.data()), 12789);
    for (int i = 0; i < 12789; ++i) b.analyse(const_cast<float*>(x.data()) + i, 1);
    EXPECT_EQ(std::vector<float>(a.bandLevel, a.bandLevel + 64),
              std::vector<float>(b.bandLevel, b.bandLevel + 64));
    EXPECT_EQ(a.detectedNote, b.detectedNote);
    EXPECT_EQ(a.sampleCounter, b.sampleCounter);
    EXPECT_EQ(a.detectedNote, 40);
}

TEST(PitchDetector, LouderNoteTakesOverAfterTheHold) {
    SysInfo sys;
    QxPitchDetector d(sys.info, 12);
    feed(d, sine(20000, 44100.0 / bandHz(sys.info, 30), 0.3f));
    ASSERT_EQ(d.detectedNote, 30);
    const uint32_t since = d.evaluationsSinceChange;
    // The new note appears at least 61 evaluations after the last change.
    const std::vector<float> second = sine(40000, 44100.0 / bandHz(sys.info, 45), 0.8f);
    // The new note is searched sample by sample. Evaluations counted before the switch plus those
    // during the second sine must reach 61.
    int changedAt = -1;
    for (int i = 0; i < int(second.size()); ++i) {
        d.analyse(const_cast<float*>(second.data()) + i, 1);
        if (d.detectedNote != 30) {
            changedAt = i;
            break;
        }
    }
    ASSERT_GE(changedAt, 0);
    EXPECT_EQ(d.detectedNote, 45);
    EXPECT_GE(uint32_t(changedAt / 32) + since, 61u);
}

TEST(PitchDetector, SelectionModesOnlyChangeTheTestedBand) {
    SysInfo sys;
    // Bands 20 and 50 above note 12; the upper one is the stronger.
    std::vector<float> chord = sine(40000, 44100.0 / bandHz(sys.info, 32), 0.25f);
    // The two sines sum to a chord of bands 20 and 50 above note 12, with the upper one louder.
    const std::vector<float> upper = sine(40000, 44100.0 / bandHz(sys.info, 62), 0.5f);
    for (size_t i = 0; i < chord.size(); ++i) chord[i] += upper[i];
    for (int mode : {0, 1, 2}) {
        QxPitchDetector d(sys.info, 12);
        d.selectionMode = mode;
        feed(d, chord);
        EXPECT_EQ(d.detectedNote, 62) << "the strongest band in mode " << mode;
    }
    // Any other mode tests band 0, which stays silent here: the note never moves.
    QxPitchDetector other(sys.info, 12);
    // Mode 7 falls to band 0, which is silent here, so the note stays at 12.
    other.selectionMode = 7;
    feed(other, chord);
    EXPECT_EQ(other.detectedNote, 12);
}

TEST(PitchDetector, CoefficientsComeFromTheTableRowsAndColumns) {
    SysInfo sys;
    QxPitchDetector d(sys.info, 12);
    // The tables have 11 columns per row, read at index row * 11 + column. column and upperWeight
    // blend two columns of the band, and rowWeight blends two rows. For value 0.75 the cases give
    // rows 7 and 8 half and half.
    auto expected = [&](const QxPitchDetector& det, int band, int row, float rowWeight, bool damping) {
        const int c = int(det.column[band]);
        const float u = det.upperWeight[band];
        auto t = [&](int r, int col) {
            const int k = r * 11 + col;
            return damping ? QxPitchDetector::dampingTable(k) : QxPitchDetector::frequencyTable(k);
        };
        const float lower = (1.0f - u) * t(row, c) + u * t(row, c + 1);
        const float upperRow = (1.0f - u) * t(row + 1, c) + u * t(row + 1, c + 1);
        return (1.0f - rowWeight) * lower + rowWeight * upperRow;
    };
    struct Case {
        float value;
        int row;
        float weight;
    };
    for (const Case& c :
         {Case{1.0f, 9, 1.0f}, Case{0.0f, 0, 0.0f}, Case{0.52f, 4, 1.2f}, Case{0.75f, 7, 0.5f}}) {
        d.setParameter(0, c.value);
        for (int band : {0, 20, 40, 63}) {
            EXPECT_NEAR(d.coefficientG[band], expected(d, band, c.row, c.weight, false), 2e-5f) << c.value;
            EXPECT_NEAR(d.dampingK[band], expected(d, band, c.row, c.weight, true), 2e-5f) << c.value;
        }
    }
    // Resonance 1.0 gives the classic state-variable coefficient, 2 sin(pi f / fs), at whole columns.
    d.setParameter(0, 1.0f);
    // At whole columns the frequency is column / 20 of the rate. For example, column 5 gives 2
    // sin(pi / 4), about 1.414.
    for (int band = 0; band < 64; ++band) {
        if (d.upperWeight[band] != 0.0f) continue;
        EXPECT_NEAR(d.coefficientG[band], 2.0f * std::sin(float(std::numbers::pi) * d.column[band] / 20.0f),
                    1e-4f);
    }
    // Values far outside 0..1 read the tables' zero padding, not memory past them.
    for (float v : {-3.0f, 7.5f, 1e9f}) {
        // Every coefficient must stay finite for any of these values.
        d.setParameter(0, v);
        for (float g : d.coefficientG) EXPECT_TRUE(std::isfinite(g));
    }
}

TEST(PitchDetector, ColumnsFollowTheBandFrequency) {
    SysInfo sys;
    struct Case {
        float twentieths;
        float column;
        float upper;
    };
    for (const Case& c : {Case{3.0f, 2.0f, 1.0f}, Case{3.2f, 2.0f, 1.2f}, Case{0.3f, 0.0f, 0.3f},
                          Case{10.5f, 10.0f, 0.0f}, Case{12.0f, 10.0f, 0.0f}}) {
        QxPitchDetector d(sys.info, 12);
        // A rate at which band 30 lies at the wanted share of the rate.
        d.sampleRate = bandHz(sys.info, 42) * 20.0f / c.twentieths;
        // Placing band 30 (note 42) at a chosen number of twentieths of the rate sets its column
        // and weights. 3.2 gives column 2 with upper weight 1.2. A whole 3.0 stays on column 2
        // with weight 1. Anything above 10 clamps to column 10 with weight 0.
        d.calcinit(sys.info);
        EXPECT_EQ(d.column[30], c.column) << c.twentieths;
        EXPECT_NEAR(d.upperWeight[30], c.upper, 1e-4f) << c.twentieths;
        EXPECT_NEAR(d.lowerWeight[30], 1.0f - c.upper, 1e-4f);
    }
}

TEST(PitchDetector, InitSilencesTheBank) {
    SysInfo sys;
    QxPitchDetector d(sys.info, 12);
    d.setParameter(2, 0.5f);
    d.setParameter(3, 1.0f);
    d.setParameter(1, 1.0f);
    // A release time of 2000 ms gives a per-sample rate of 1 / (2000 * 44.1), since there are 44.1
    // samples per millisecond.
    EXPECT_FLOAT_EQ(d.releaseTime, 2000.0f);
    EXPECT_FLOAT_EQ(d.releaseRate[5], 1.0f / (2000.0f * 44.1f + 1e-9f));
    d.setParameter(9, 5.0f);
    // init discards the parameters set before it: threshold 1, release 109.5 and every coefficient
    // 0. With G at 0 the bank stays silent.
    d.init();
    EXPECT_EQ(d.threshold, 1.0f);
    EXPECT_EQ(d.coefficientG[10], 0.0f);
    EXPECT_EQ(d.releaseTime, 109.5f);
    feed(d, sine(5000, 100, 0.5f));
    EXPECT_EQ(d.bandPass[10], 0.0f) << "G = 0: the bank stays silent";
}

TEST(PitchDetector, PitchedCaptureCutsPeriodsOfTheDetectedNote) {
    SysInfo sys;
    const float hz = bandHz(sys.info, 12 + 33);
    const std::vector<float> x = sine(60000, 44100.0 / hz, 0.5f);
    QxWaveCycleList cycles;
    // The cut cycles last the detected note's whole period in samples, here int(44100 / hz).
    EXPECT_TRUE(doWaveTableCatchPitched(x.data(), x.size(), sys.info, cycles));
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(cycles.back()->length, int32_t(44100.0f / hz));
    for (QxWaveCycle* c : cycles) delete c;
    cycles.clear();
    // With 12000 samples the capture still succeeds but cuts no cycles.
    EXPECT_TRUE(doWaveTableCatchPitched(x.data(), 12000, sys.info, cycles));
    EXPECT_TRUE(cycles.empty());
}
