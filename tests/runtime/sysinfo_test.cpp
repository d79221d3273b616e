/*
 * Checks QxSystemInfo, the record of tempo, sample rate and the values derived from them, plus the
 * helpers it points to. These are the tempo-change manager that forwards changes to effects, the
 * memory manager that zeroes or fills registered blocks on reset, and QxArray, a growable float
 * array that can register its block with that manager. The derived-value tests set divisor, tempo
 * and rate in that order and compare every cached value with its closed formula. The array tests
 * require a registered array to keep exactly one record, for its current block, through every
 * reallocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "QxArray.h"
#include "QxEffect.h"
#include "QxSystemInfo.h"

namespace {

// For tests that need no managers; the argument is the maximum block size.
QxSystemInfo makeInfo(int maxBlock = 64) {
    return QxSystemInfo(maxBlock, nullptr, nullptr, nullptr);
}

} // namespace

// With no setters called, the record holds 120 BPM at 44100 Hz and a rate divisor of 200. So
// samples per beat is 44100 * 60 / 120 = 22050, and per divisor beat it is 22050 / 200 = 110.25.
// blockSize stays 1024 whatever maximum block size is passed.
TEST(SystemInfo, DefaultsAfterConstruction) {
    QxMemoryManager memory;
    QxBPMChangeManager tempo;
    QxSystemInfo info(256, &memory, &tempo, nullptr);
    EXPECT_TRUE(info.isValid());
    EXPECT_DOUBLE_EQ(info.bpm, 120.0);
    EXPECT_FLOAT_EQ(info.sampleRate, 44100.0f);
    EXPECT_EQ(info.sampleRateInt, 44100);
    EXPECT_EQ(info.blockSize, 1024);
    EXPECT_FLOAT_EQ(info.maxBlockSize, 256.0f);
    EXPECT_FLOAT_EQ(info.rateDivisor, 200.0f);
    EXPECT_EQ(info.rateDivisorInt, 200);
    EXPECT_FLOAT_EQ(info.smoothingFactor, 0.005f);
    EXPECT_FLOAT_EQ(info.samplesPerBeat, 22050.0f);
    EXPECT_DOUBLE_EQ(info.samplesPerBeatD, 22050.0);
    EXPECT_FLOAT_EQ(info.samplesPerDivisorBeat, 110.25f);
    EXPECT_FLOAT_EQ(info.samplesPerMs, 44.1f);
    EXPECT_FLOAT_EQ(info.samplesPerMsPerDivisor, 0.2205f);
    EXPECT_FLOAT_EQ(info.rateRatio, 1.0f);
    // 1024 / 44100 = 0.023219954: blockPerRate uses the block size of 1024, not maxBlockSize.
    EXPECT_FLOAT_EQ(info.blockPerRate, 0.023219954f);
    EXPECT_FLOAT_EQ(info.blockPerRate2, info.blockPerRate);
    EXPECT_FLOAT_EQ(info.randomRangeMin, 0.0f);
    EXPECT_FLOAT_EQ(info.randomRangeMax, 1.0f);
    EXPECT_FLOAT_EQ(info.sliceGrid, -100.0f);
    EXPECT_EQ(info.memoryManager, &memory);
    EXPECT_EQ(info.bpmChangeManager, &tempo);
    EXPECT_EQ(info.undoManager, nullptr);
    EXPECT_EQ(info.chordAnalyse.root, 12);
    EXPECT_EQ(info.chordAnalyse.chord, 11);
    EXPECT_TRUE(info.initModules.empty());

    // The plain and scratch buffers are checked for 256 floats, the maximum block size given here.
    // Scratch buffers must also start on a 16-byte boundary.
    for (float v : info.controllerValues) EXPECT_EQ(v, 0.0f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(info.plainBuffer[i], 0.0f);
    for (float* buffer : info.scratchBuffers) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(buffer[i], 0.0f);
    }
}

// instanceCount is a global counter: each construction takes its current value as instanceNumber
// and then increments it. makeInfo returns a prvalue, so each call constructs exactly once.
TEST(SystemInfo, ConsecutiveRecordsHaveConsecutiveInstanceNumbers) {
    const uint32_t before = instanceCount;
    QxSystemInfo first = makeInfo();
    QxSystemInfo second = makeInfo();
    EXPECT_EQ(first.instanceNumber, before);
    EXPECT_EQ(second.instanceNumber, before + 1);
    EXPECT_EQ(instanceCount, before + 2);
}

// Entry i is 440 * 2^((i - 105) / 12), so entry 105 is 440 Hz and entry 36, 69 semitones lower, is
// about 8.1758 Hz. Tolerances are relative because the values span from a few Hz to tens of kHz.
TEST(SystemInfo, NoteFrequenciesFollowEqualTemperament) {
    QxSystemInfo info = makeInfo();
    for (int i = 0; i < kQxNumNoteFrequencies; ++i) {
        const double expected = 440.0 * std::pow(2.0, (i - 105) / 12.0);
        EXPECT_NEAR(info.noteFrequencies[i][0], expected, expected * 5e-5) << "entry " << i;
    }
    // The second column of each entry is the difference to the next entry's frequency.
    for (int i = 0; i + 1 < kQxNumNoteFrequencies; ++i) {
        const double step = double(info.noteFrequencies[i + 1][0]) - info.noteFrequencies[i][0];
        EXPECT_NEAR(info.noteFrequencies[i][1], step, std::abs(step) * 1e-5) << "entry " << i;
    }
    // The last entry, index 193, has no next entry, so its step is one more semitone: last *
    // (2^(1/12) - 1), with 2^(1/12) - 1 about 0.059463.
    const float last = info.noteFrequencies[193][0];
    EXPECT_NEAR(last, 70959.0f, 10.0f);
    EXPECT_FLOAT_EQ(info.noteFrequencies[193][1], last * 0.059463143f);
    EXPECT_NEAR(info.noteFrequencies[36][0], 8.1758f, 1e-4f);
    EXPECT_NEAR(info.noteFrequencies[105][0], 440.0f, 0.01f);
}

// Index j + 128 holds 2^(j/12) for j from -128 to 128, so 140 is one octave up (2.0) and 116 one
// octave down (0.5). As with note frequencies, the second column is the difference to the next
// factor and is 0 for the last.
TEST(SystemInfo, TransposeFactorsArePowersOfTheSemitone) {
    QxSystemInfo info = makeInfo();
    for (int j = -128; j <= 128; ++j)
        EXPECT_FLOAT_EQ(info.transposeFactors[j + 128][0], float(std::pow(2.0, j / 12.0))) << "j " << j;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(info.transposeFactors[i][1], info.transposeFactors[i + 1][0] - info.transposeFactors[i][0]);
    EXPECT_EQ(info.transposeFactors[256][1], 0.0f);
    EXPECT_EQ(info.transposeFactors[128][0], 1.0f);
    EXPECT_EQ(info.transposeFactors[140][0], 2.0f);
    EXPECT_EQ(info.transposeFactors[116][0], 0.5f);
}

// For each case spb = rate * 60 / bpm, and every cached value must follow from it. At 90 BPM and
// 48000 Hz, spb is 32000, samples per divisor beat with divisor 32 is 1000, and divisorPerSample
// is 32 / 48000. smoothingFactor is 1 / divisor, and invSampleRate holds 1, 2, 2π and π over the
// rate.
TEST(SystemInfo, DerivedValuesFollowTheClosedFormulas) {
    struct Case {
        double bpm;
        float rate;
        float divisor;
    };
    const Case cases[] = {{120.0, 44100.0f, 200.0f},
                          {90.0, 48000.0f, 32.0f},
                          {174.5, 96000.0f, 32.0f},
                          {45.0, 11050.0f, 200.0f},
                          {499.0, 196000.0f, 32.0f}};
    for (const Case& c : cases) {
        QxSystemInfo info = makeInfo();
        info.setRateDivisor(c.divisor);
        info.setBPM(c.bpm);
        ASSERT_TRUE(info.setSampleRate(c.rate));
        const double sr = c.rate;
        const double spb = sr * 60.0 / c.bpm;
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.rate << " Hz");
        EXPECT_EQ(info.sampleRateInt, int(c.rate));
        EXPECT_NEAR(info.samplesPerBeatD, spb, spb * 1e-12);
        EXPECT_FLOAT_EQ(info.samplesPerBeat, float(spb));
        EXPECT_NEAR(info.samplesPerDivisorBeatD, spb / c.divisor, spb * 1e-12);
        EXPECT_FLOAT_EQ(info.samplesPerDivisorBeat, float(spb / c.divisor));
        EXPECT_FLOAT_EQ(info.samplesPerMs, float(sr / 1000.0));
        EXPECT_FLOAT_EQ(info.samplesPerMsPerDivisor, float(sr / 1000.0 / c.divisor));
        EXPECT_FLOAT_EQ(info.rateRatio, float(sr / 44100.0));
        EXPECT_FLOAT_EQ(info.blockPerRate, float(1024.0 / sr));
        EXPECT_FLOAT_EQ(info.blockPerRate2, float(1024.0 / sr));
        EXPECT_FLOAT_EQ(info.divisorPerSample, float(c.divisor / sr));
        EXPECT_FLOAT_EQ(info.samplesPerRadian, float(sr / (2.0 * M_PI)));
        EXPECT_FLOAT_EQ(info.invSampleRate[0], float(1.0 / sr));
        EXPECT_FLOAT_EQ(info.invSampleRate[1], float(2.0 / sr));
        EXPECT_FLOAT_EQ(info.invSampleRate[2], float(2.0 * M_PI / sr));
        EXPECT_FLOAT_EQ(info.invSampleRate[3], float(M_PI / sr));
        EXPECT_FLOAT_EQ(info.smoothingFactor, 1.0f / c.divisor);
        EXPECT_EQ(info.rateDivisorInt, int(c.divisor));
    }
}

TEST(SystemInfo, ProductDivisorGivesTheDocumentedTempoValues) {
    QxSystemInfo info = makeInfo();
    info.setRateDivisor(32.0f);
    info.setBPM(80.0);
    // 80 BPM at 44100 Hz is 44100 * 60 / 80 = 33075 samples per beat, and 33075 / 32 = 1033.59375.
    EXPECT_FLOAT_EQ(info.samplesPerBeat, 33075.0f);
    EXPECT_FLOAT_EQ(info.samplesPerDivisorBeat, 1033.59375f);
}

TEST(SystemInfo, RatesOutsideTheRangeChangeNothing) {
    // Rates below 11050 Hz or above 196000 Hz, zero, negative, NaN and infinity are rejected.
    // setSampleRate returns false, and every derived value stays bit for bit as in a record set to
    // 48000 Hz the same way.
    for (float rate : {8000.0f, 11049.0f, 196001.0f, 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        QxSystemInfo info = makeInfo();
        info.setBPM(133.0);
        ASSERT_TRUE(info.setSampleRate(48000.0f));
        QxSystemInfo reference = makeInfo();
        reference.setBPM(133.0);
        reference.setSampleRate(48000.0f);
        EXPECT_FALSE(info.setSampleRate(rate)) << rate;
        EXPECT_EQ(info.sampleRate, 48000.0f);
        EXPECT_EQ(info.sampleRateInt, reference.sampleRateInt);
        EXPECT_EQ(info.samplesPerBeatD, reference.samplesPerBeatD);
        EXPECT_EQ(info.samplesPerBeat, reference.samplesPerBeat);
        EXPECT_EQ(info.samplesPerMs, reference.samplesPerMs);
        EXPECT_EQ(info.rateRatio, reference.rateRatio);
        EXPECT_EQ(info.blockPerRate, reference.blockPerRate);
        EXPECT_EQ(info.samplesPerRadian, reference.samplesPerRadian);
        EXPECT_EQ(0, std::memcmp(info.invSampleRate, reference.invSampleRate, sizeof(info.invSampleRate)));
    }
}

TEST(SystemInfo, AcceptsTheRangeLimits) {
    QxSystemInfo info = makeInfo();
    // Both ends of the accepted range are inclusive.
    EXPECT_TRUE(info.setSampleRate(11050.0f));
    EXPECT_EQ(info.sampleRateInt, 11050);
    EXPECT_TRUE(info.setSampleRate(196000.0f));
    EXPECT_EQ(info.sampleRateInt, 196000);
}

namespace {

struct TestInitModule : QxInitInterface {
    QxInitInterface* createClone() override { return new TestInitModule; }
};

} // namespace

// addInitModule appends without checking, so a module added twice appears twice. initLayer starts
// at 0 and setInitLayer stores the given layer.
TEST(SystemInfo, InitModulesAreAppendedWithoutDuplicateCheck) {
    QxSystemInfo info = makeInfo();
    TestInitModule module;
    EXPECT_EQ(module.initLayer, 0u);
    module.setInitLayer(7);
    EXPECT_EQ(module.initLayer, 7u);
    info.addInitModule(&module);
    info.addInitModule(&module);
    ASSERT_EQ(info.initModules.size(), 2u);
    EXPECT_EQ(info.initModules[1], &module);
}

// Tempo-change manager -----------------------------------------------------------------------

namespace {

// Counts each kind of notification separately, so the manager test can see how often each effect
// was called.
struct CountingEffect : QxEffect {
    explicit CountingEffect(QxSystemInfo& info) : QxEffect(0, 1, info, nullptr) {}
    void onBPMChange() override { ++bpmCalls; }
    void onSRATEChange() override { ++rateCalls; }
    void onBlockSizeChange() override { ++blockCalls; }
    int bpmCalls = 0, rateCalls = 0, blockCalls = 0;
};

} // namespace

// addClient does not deduplicate, so a, listed twice, gets two calls per inform while b gets one.
// removeClient drops only the first matching entry, leaving the later a in place and still
// informed. Removing an absent client changes nothing.
TEST(BPMChangeManager, TellsEveryClientOncePerEntryInOrder) {
    QxSystemInfo info = makeInfo();
    CountingEffect a(info), b(info);
    QxBPMChangeManager manager;
    manager.addClient(&a);
    manager.addClient(&b);
    manager.addClient(&a);
    EXPECT_TRUE(manager.isInside(&a));
    manager.informClientsBPM();
    manager.informClientsSRate();
    manager.informClientsBlockSize();
    EXPECT_EQ(a.bpmCalls, 2);
    EXPECT_EQ(a.rateCalls, 2);
    EXPECT_EQ(a.blockCalls, 2);
    EXPECT_EQ(b.bpmCalls, 1);

    manager.removeClient(&a);
    ASSERT_EQ(manager.clients.size(), 2u);
    EXPECT_EQ(manager.clients[0], &b); // the first occurrence went
    EXPECT_EQ(manager.clients[1], &a);
    manager.informClientsBPM();
    EXPECT_EQ(a.bpmCalls, 3);

    manager.removeClient(&a);
    manager.removeClient(&a); // absent: nothing happens
    EXPECT_FALSE(manager.isInside(&a));
    EXPECT_EQ(manager.clients.size(), 1u);
}

// Memory manager -----------------------------------------------------------------------------

TEST(MemoryManager, ResetZeroesOrFillsAndRemovesOnlyTheFirstRecord) {
    // Each record holds a pointer, a byte count and a fill value that is 0 unless changed.
    // resetAllMemory writes the fill into bytes / 4 floats, so b's 8-byte record covers only b[0]
    // and b[1]. a is recorded twice; removeResetMemory(a) removes only the first record, and a
    // null pointer matches none.
    QxMemoryManager manager;
    float a[8], b[4];
    std::fill(std::begin(a), std::end(a), 3.0f);
    std::fill(std::begin(b), std::end(b), 3.0f);
    manager.addResetMemory(a, sizeof(a));
    manager.addResetMemory(b, 2 * sizeof(float));
    manager.entries[1].fill = 0.5f;
    manager.addResetMemory(a, sizeof(a));
    manager.resetAllMemory();
    for (float v : a) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(b[0], 0.5f);
    EXPECT_EQ(b[1], 0.5f);
    EXPECT_EQ(b[2], 3.0f); // only byte count / 4 floats

    manager.removeResetMemory(a);
    ASSERT_EQ(manager.getNumEntries(), 2u);
    EXPECT_EQ(manager.entries[0].pointer, b);
    EXPECT_EQ(manager.entries[1].pointer, a);
    manager.removeResetMemory(nullptr);
    EXPECT_EQ(manager.getNumEntries(), 2u);
}

// Float array --------------------------------------------------------------------------------

namespace {

// A registered array must have exactly one record, at its current block, covering the whole
// capacity rather than the used size, with fill 0 so a reset zeroes it.
void expectSingleRecord(const QxMemoryManager& manager, const QxArray<float>& array) {
    ASSERT_EQ(manager.getNumEntries(), 1u);
    EXPECT_EQ(manager.entries[0].pointer, array.data);
    EXPECT_EQ(manager.entries[0].bytes, array.capacity * sizeof(float));
    EXPECT_EQ(manager.entries[0].fill, 0.0f);
}

} // namespace

// Shrinking lowers size but keeps capacity and block, so growing back within capacity returns the
// old values. Growing past capacity allocates exactly the requested count, copies the old values
// and zeroes the rest.
TEST(QxArrayFloat, ShrinkAndRegrowWithinCapacityKeepsValues) {
    for (bool aligned : {false, true}) {
        QxArray<float> array(nullptr, false, aligned);
        ASSERT_TRUE(array.resize(10));
        for (int i = 0; i < 10; ++i) array[i] = float(i + 1);
        float* const block = array.data;
        ASSERT_TRUE(array.resize(4));
        EXPECT_EQ(array.size, 4u);
        EXPECT_EQ(array.capacity, 10u);
        ASSERT_TRUE(array.resize(10));
        EXPECT_EQ(array.data, block);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(array[i], float(i + 1));

        ASSERT_TRUE(array.resize(16)); // grows to exactly 16, keeps the old values, zeroes the rest
        EXPECT_EQ(array.capacity, 16u);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(array[i], float(i + 1));
        for (int i = 10; i < 16; ++i) EXPECT_EQ(array[i], 0.0f);
        if (aligned) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data) % 16, 0u);
        }

        // alloc drops the contents and gives a zeroed block of exactly the requested size, here
        // smaller than the previous capacity.
        ASSERT_TRUE(array.alloc(6)); // alloc always zeroes
        EXPECT_EQ(array.capacity, 6u);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(array[i], 0.0f);
    }
}

// The constructor takes the manager, whether to register with it, and whether to align. Every
// alloc or resize that moves the block must replace the record rather than add one, and a reset
// must reach the current block.
TEST(QxArrayFloat, RegisteredArrayKeepsExactlyOneRecordForItsBlock) {
    QxMemoryManager manager;
    {
        QxArray<float> array(&manager, true, true);
        array.alloc(8);
        expectSingleRecord(manager, array);
        array.resize(4);
        expectSingleRecord(manager, array);
        array.resize(32);
        expectSingleRecord(manager, array);
        array.alloc(3);
        expectSingleRecord(manager, array);
        array[0] = 5.0f;
        manager.resetAllMemory();
        EXPECT_EQ(array[0], 0.0f);
    }
    EXPECT_EQ(manager.getNumEntries(), 0u); // the destructor unregisters

    // With registration off, the manager receives no record.
    QxArray<float> unregistered(&manager, false, false);
    unregistered.alloc(8);
    EXPECT_EQ(manager.getNumEntries(), 0u);

    // Changing the choices later drops the old block with the choices it was made with.
    QxArray<float> late;
    late.alloc(8);
    // setup with new choices frees the block made under the old ones and leaves data null until
    // the next alloc, which then registers. Setting up again without a manager removes the record.
    late.setup(&manager, true, true);
    EXPECT_EQ(late.data, nullptr);
    late.alloc(4);
    expectSingleRecord(manager, late);
    late.setup(nullptr, false, false);
    EXPECT_EQ(manager.getNumEntries(), 0u);
}

TEST(QxArrayFloat, FailedAllocationLeavesTheArrayAsItWas) {
    for (bool aligned : {false, true}) {
        QxMemoryManager manager;
        QxArray<float> array(&manager, true, aligned);
        ASSERT_TRUE(array.alloc(4));
        array[2] = 9.0f;
        // SIZE_MAX / 2 floats cannot be allocated, since the byte count alone exceeds SIZE_MAX.
        // Both calls must return false and leave size, capacity, contents and the single record as
        // they were.
        const size_t huge = std::numeric_limits<size_t>::max() / 2;
        EXPECT_FALSE(array.resize(huge));
        EXPECT_FALSE(array.alloc(huge));
        EXPECT_EQ(array.capacity, 4u);
        EXPECT_EQ(array.size, 4u);
        EXPECT_EQ(array[2], 9.0f);
        expectSingleRecord(manager, array);
    }
}
