// The sample buffer tools: fades, normalising, DC removal, measures, the lag searches and the two
// wave-cycle captures (the pitched one with a scripted detector).
#include "QxSampleBufferTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Cycles {
    QxWaveCycleList list;
    ~Cycles() {
        for (QxWaveCycle* c : list) delete c;
    }
};

// A buffer repeating every `period` samples with no two periods alike inside one period.
std::vector<float> periodic(int period, int count, uint32_t seed = 5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto one = std::vector<float>(size_t(period));
    for (float& v : one) v = u(rng);
    auto out = std::vector<float>(size_t(count));
    for (int i = 0; i < count; ++i) out[size_t(i)] = one[size_t(i % period)];
    return out;
}

} // namespace

TEST(SampleBufferTools, SineFadesAreQuarterSines) {
    std::vector<float> in(4, 1.0f), out(4, 1.0f);
    sinefade(in.data(), 4, true);
    sinefade(out.data(), 4, false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(in[size_t(i)], std::sin(double(i) * std::numbers::pi / 8.0), 1e-6) << i;
        EXPECT_NEAR(out[size_t(i)], std::sin((4.0 + double(i)) * std::numbers::pi / 8.0), 1e-6) << i;
    }
    EXPECT_EQ(in[0], 0.0f);
    std::vector<float> untouched = {2.0f};
    sinefade(untouched.data(), 0, true);
    EXPECT_EQ(untouched[0], 2.0f);
}

TEST(SampleBufferTools, NormalizeRemoveDCAndMeasures) {
    std::vector<float> quiet = {1e-7f, -1e-7f};
    normalize(quiet.data(), 2, 1.0f);
    EXPECT_EQ(quiet[0], 1e-7f);
    std::vector<float> half = {0.5f, -0.25f, 0.1f};
    normalize(half.data(), 3, 1.0f);
    EXPECT_EQ(half, (std::vector<float>{1.0f, -0.5f, 0.2f}));

    std::vector<float> constant(100, 0.3f);
    removeDC(constant.data(), 100);
    for (float v : constant) EXPECT_NEAR(v, 0.0f, 1e-7f);
    std::vector<float> offset = {1.0f, 3.0f};
    removeDC(offset.data(), 2);
    EXPECT_EQ(offset, (std::vector<float>{-1.0f, 1.0f}));

    const std::vector<float> v = {0.5f, -2.0f, 1.0f, -0.25f, 0.75f, -1.5f, 0.125f};
    EXPECT_EQ(getMaxPeak(v.data(), 7), 2.0f);
    EXPECT_EQ(getMaxPeak(v.data(), 0), 0.0f);
    alignas(16) float aligned[7];
    std::copy(v.begin(), v.end(), aligned);
    EXPECT_FLOAT_EQ(getIntegralAlignedBuffer(aligned, 7), 6.125f);
    float blocks[3] = {-1, -1, -1};
    getBlockedIntegral(v.data(), 7, blocks, 3); // two whole blocks; the seventh sample is left out
    EXPECT_FLOAT_EQ(blocks[0], 3.5f);
    EXPECT_FLOAT_EQ(blocks[1], 2.5f);
    EXPECT_EQ(blocks[2], -1.0f);
    getBlockedIntegral(v.data(), 7, blocks, 0); // no block size: nothing
    EXPECT_FLOAT_EQ(blocks[0], 3.5f);
    const std::vector<float> pair = {1.0f, 2.0f, 1.5f, 1.0f};
    EXPECT_FLOAT_EQ(compareBuffer(pair.data(), 2, 0.0f), 0.75f);
}

TEST(SampleBufferTools, RepeatPositionFindsThePeriod) {
    const auto v = periodic(100, 400);
    std::vector<float> work(150, -1.0f);
    EXPECT_EQ(getRepeatposition(v.data(), work.data(), 50, 150), 100);
    EXPECT_EQ(work[100], 0.0f);
    EXPECT_EQ(work[10], 0.0f); // cleared below the lowest lag
    // Moving lag 100's first sample by more than 0.1 takes it out of the candidates.
    auto moved = v;
    moved[100] += 0.2f;
    const int32_t other = getRepeatposition(moved.data(), work.data(), 50, 150);
    EXPECT_NE(other, 100);
    EXPECT_EQ(getRepeatposition(v.data(), work.data(), 150, 150), -1);
    // No candidate at all.
    std::vector<float> ramp(300);
    for (int i = 0; i < 300; ++i) ramp[size_t(i)] = float(i);
    EXPECT_EQ(getRepeatposition(ramp.data(), work.data(), 50, 150), -1);
}

TEST(SampleBufferTools, FastRepeatPositionFindsOddLagsThroughItsFinePass) {
    // A smooth wave: the even lags beside an odd period match well enough for the coarse pass.
    for (int period : {101, 97, 120}) {
        std::vector<float> v(400);
        for (size_t i = 0; i < v.size(); ++i) {
            const float phase = 2.0f * kPi * float(i) / float(period);
            v[i] = std::sin(phase) + 0.5f * std::sin(2.0f * phase + 1.0f);
        }
        std::vector<float> work(180);
        EXPECT_EQ(getRepeatpositionFast(v.data(), work.data(), 60, 180), period) << period;
        EXPECT_NEAR(work[size_t(period)], 0.0f, 1e-3f);
    }
    std::vector<float> work(10);
    const auto v = periodic(5, 40);
    EXPECT_EQ(getRepeatpositionFast(v.data(), work.data(), 10, 10), -1);
}

TEST(SampleBufferTools, SSERepeatPositionTestsOneSide) {
    const std::vector<float> v = periodic(64, 512);
    EXPECT_EQ(getRepeatPositionSSE(v.data(), 40, 200), 64u);
    EXPECT_EQ(getRepeatPositionSSE(v.data(), 200, 200), 0u);
    // A lag whose sample lies far below the first is skipped; far above it is still a candidate.
    auto below = v;
    below[64] = below[0] - 0.5f;
    EXPECT_NE(getRepeatPositionSSE(below.data(), 40, 100), 64u);
    auto above = v;
    above[64] = above[0] + 0.5f;
    EXPECT_EQ(getRepeatPositionSSE(above.data(), 40, 100), 64u);
}

TEST(SampleBufferTools, WaveTableCatchTakesStretchesBetweenSignChanges) {
    // A sine of period 40 with no exact zero: half cycles of 20 samples, alternating sign.
    std::vector<float> sine(200);
    for (int i = 0; i < 200; ++i) sine[size_t(i)] = std::sin(2.0f * kPi * (float(i) + 0.5f) / 40.0f);
    Cycles c;
    EXPECT_TRUE(doWaveTableCatch(sine.data(), 200, c.list));
    // Changes of sign at 20, 40, ..., 180: eight whole stretches between them.
    ASSERT_EQ(c.list.size(), 8u);
    for (size_t k = 0; k < c.list.size(); ++k) {
        const QxWaveCycle& cycle = *c.list[k];
        EXPECT_EQ(cycle.length, 20);
        EXPECT_EQ(cycle.sign, k % 2 == 0 ? 1.0f : -1.0f) << k; // the sign of the stretch that follows
        EXPECT_EQ(cycle.samples[0], sine[20 + 20 * k]);
        EXPECT_EQ(cycle.samples[20], cycle.samples[19]);
        float sum = 0.0f;
        for (int i = 0; i < 20; ++i) sum += std::fabs(cycle.samples[i]);
        EXPECT_FLOAT_EQ(cycle.level, sum / 20.0f);
    }

    // Stretches of 4 are skipped; a zero sample joins its neighbours into one stretch.
    const std::vector<float> v = {1, -1, -1, -1, -1, 1, 1, 1, 0, -1, -1, 1, 1, 1, 1, 1, -1};
    Cycles d;
    doWaveTableCatch(v.data(), v.size(), d.list);
    ASSERT_EQ(d.list.size(), 2u);
    EXPECT_EQ(d.list[0]->length, 6); // 1, 1, 1, 0, -1, -1
    EXPECT_EQ(d.list[0]->sign, 1.0f);
    EXPECT_EQ(d.list[1]->length, 5);
    EXPECT_EQ(d.list[1]->sign, -1.0f);
    Cycles none;
    doWaveTableCatch(v.data(), 0, none.list);
    EXPECT_TRUE(none.list.empty());
}

TEST(SampleBufferTools, CondensingShrinksLongSilentRunsToTheirLastSample) {
    std::vector<float> in;
    in.push_back(0.5f);
    for (int i = 0; i < 199; ++i) in.push_back(0.0f); // shorter than 200: copied whole
    in.push_back(0.5f);
    for (int i = 0; i < 500; ++i) in.push_back(i == 499 ? 5e-5f : 0.0f); // one sample, its last
    in.push_back(-0.5f);
    std::vector<float> out(in.size());
    const uint64_t m = qxsamplers::condenseSilence(in.data(), in.size(), out.data());
    ASSERT_EQ(m, 1u + 199u + 1u + 1u + 1u);
    EXPECT_EQ(out[200], 0.5f);
    EXPECT_EQ(out[201], 5e-5f);
    EXPECT_EQ(out[202], -0.5f);
}

namespace {

// Answers a fixed note and records what it heard.
struct ScriptedDetector {
    static inline int note = 69;
    static inline uint64_t heard = 0;
    ScriptedDetector(QxSystemInfo&, int baseNote) { detectedNote = baseNote; }
    void analyse(float*, int count) {
        heard += uint64_t(count);
        detectedNote = note;
    }
    int detectedNote = 0;
    int selectionMode = 0;
};

} // namespace

TEST(SampleBufferTools, PitchedCatchCutsPeriodsOfTheDetectedNoteSixteenTimes) {
    QxSystemInfo info(1024, nullptr, nullptr, nullptr);
    std::vector<float> v(20000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(float(i) * 0.0627f);
    Cycles c;
    ScriptedDetector::heard = 0;
    EXPECT_TRUE(qxsamplers::waveTableCatchPitched<ScriptedDetector>(v.data(), v.size(), info, c.list));
    EXPECT_EQ(ScriptedDetector::heard, 20000u); // the lead-in at once, then every sample
    // Step 20000 / 16 = 1250: captures at 0, 1250, ..., 6250 (i runs to 20000 − 12790).
    ASSERT_EQ(c.list.size(), 6u);
    const int period = int(44100.0f / info.noteFrequencies[69 + 36][0]); // A4: 100 samples
    EXPECT_EQ(period, 100);
    for (size_t k = 0; k < c.list.size(); ++k) {
        EXPECT_EQ(c.list[k]->length, period);
        EXPECT_EQ(c.list[k]->level, 1.0f);
        EXPECT_EQ(c.list[k]->samples[0], v[1250 * k]);
        EXPECT_EQ(c.list[k]->samples[period], c.list[k]->samples[period - 1]);
    }
    Cycles few;
    qxsamplers::waveTableCatchPitched<ScriptedDetector>(v.data(), 12000, info, few.list);
    EXPECT_TRUE(few.list.empty());
    // A note outside the table captures nothing.
    ScriptedDetector::note = 400;
    Cycles outside;
    qxsamplers::waveTableCatchPitched<ScriptedDetector>(v.data(), v.size(), info, outside.list);
    EXPECT_TRUE(outside.list.empty());
    ScriptedDetector::note = 69;
}
