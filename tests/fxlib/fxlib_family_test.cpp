// The effect family's shared pieces: fast sine, reset memory, tempo registration, parameter set-up,
// sync and note lookups, value texts, the control-rate glide, and the loopers' gate edges,
// recordings and rings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "FxlibTestSupport.h"
#include "QxFxFamily.h"
#include "QxFxLoopTools.h"

namespace {

using fxlib_test::FxHost;

TEST(FxFamily, FastSineStaysWithinAThousandthOfTheSine) {
    double worst = 0.0;
    for (int i = 0; i < 4096; ++i) {
        const float x = static_cast<float>(-M_PI + 2.0 * M_PI * i / 4096.0);
        worst = std::max(worst, std::fabs(static_cast<double>(qxFastSine(x)) - std::sin(x)));
    }
    EXPECT_LT(worst, 0.0011);
    EXPECT_FLOAT_EQ(qxFastSine(0.0f), 0.0f);
    EXPECT_NEAR(qxFastSine(static_cast<float>(M_PI / 2)), 1.0f, 1e-5f);
}

TEST(FxFamily, TruncationSaturatesAndMapsNaNToZero) {
    EXPECT_EQ(qxFxTrunc(2.9), 2);
    EXPECT_EQ(qxFxTrunc(-2.9), -2);
    EXPECT_EQ(qxFxTrunc(1e30), INT32_MAX);
    EXPECT_EQ(qxFxTrunc(-1e30), INT32_MIN);
    EXPECT_EQ(qxFxTrunc(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(FxFamily, BufferIsRegisteredWhileItLivesAndClearedByTheManager) {
    FxHost host;
    {
        QxFxBuffer buffer;
        ASSERT_TRUE(buffer.alloc(&host.memory, 100));
        ASSERT_EQ(host.memory.getNumEntries(), 1u);
        EXPECT_EQ(host.memory.entries[0].pointer, buffer.data());
        EXPECT_EQ(host.memory.entries[0].bytes, 400u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 16, 0u);
        buffer[7] = 1.0f;
        host.memory.resetAllMemory();
        EXPECT_EQ(buffer[7], 0.0f);
        // A new size replaces the record instead of adding one.
        ASSERT_TRUE(buffer.alloc(&host.memory, 50));
        EXPECT_EQ(host.memory.getNumEntries(), 1u);
        EXPECT_EQ(host.memory.entries[0].bytes, 200u);
        EXPECT_FALSE(buffer.alloc(&host.memory, 0));
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(host.memory.getNumEntries(), 0u);
        ASSERT_TRUE(buffer.alloc(&host.memory, 10));
    }
    EXPECT_EQ(host.memory.getNumEntries(), 0u);

    QxFxBuffer unmanaged;
    EXPECT_TRUE(unmanaged.alloc(nullptr, 10));
    unmanaged.clear(1000); // bounded by the size
}

// An array keeps its block and contents while the block holds the new size; beyond it the array
// gets a new zeroed block, and the arrays' clearing zeroes the whole block.
TEST(FxFamily, ArraysFitTheirBlocksAndClear) {
    QxArray<float> a(nullptr, false, true);
    ASSERT_TRUE(qxFxFitArray(a, 8));
    a[3] = 1.0f;
    ASSERT_TRUE(qxFxFitArray(a, 4));
    EXPECT_EQ(a.size, 4u);
    EXPECT_EQ(a.capacity, 8u);
    EXPECT_EQ(a[3], 1.0f);
    a[7] = 2.0f;
    qxFxClearArrays({&a});
    EXPECT_EQ(a[3], 0.0f);
    EXPECT_EQ(a[7], 0.0f);
    a[3] = 1.0f;
    ASSERT_TRUE(qxFxFitArray(a, 16));
    EXPECT_EQ(a.capacity, 16u);
    EXPECT_EQ(a[3], 0.0f);
    QxArray<float> empty;
    qxFxClearArrays({&empty}); // no block: nothing to clear
}

TEST(FxFamily, ResetRegionsLeaveTheManagerWithTheirOwner) {
    FxHost host;
    float a[4], b[8];
    {
        QxFxResetRegions regions;
        EXPECT_TRUE(regions.add(&host.memory, a, sizeof a));
        EXPECT_TRUE(regions.add(&host.memory, b, sizeof b));
        QxMemoryManager other;
        EXPECT_FALSE(regions.add(&other, b, sizeof b));
        EXPECT_EQ(host.memory.getNumEntries(), 2u);
        EXPECT_TRUE(regions.add(nullptr, a, sizeof a)); // no manager: nothing to record
        EXPECT_EQ(regions.size(), 2);
    }
    EXPECT_EQ(host.memory.getNumEntries(), 0u);
}

TEST(FxFamily, TempoRegistrationIsSkippedWithoutAManager) {
    FxHost host;
    QxEffect fx(1, 2, host.info);
    qxFxRegisterTempoClient(fx);
    EXPECT_TRUE(host.bpm.isInside(&fx));
    qxFxUnregisterTempoClient(fx);
    EXPECT_FALSE(host.bpm.isInside(&fx));
    qxFxUnregisterTempoClient(fx); // not found: nothing happens

    QxSystemInfo bare(1, nullptr, nullptr, nullptr);
    QxEffect lone(2, 2, bare);
    qxFxRegisterTempoClient(lone);
    qxFxUnregisterTempoClient(lone);
}

// Names and defaults go to indexes 0, 1, ... in order; defaults beyond the parameter count are
// dropped instead of written past the arrays.
TEST(FxFamily, NamesAndDefaultsFillTheParametersInOrder) {
    FxHost host;
    QxEffect fx(1, 2, host.info);
    qxFxNameParameters(fx, {"One", "Two"});
    qxFxSetDefaults(fx, {0.25f, 0.75f, 0.5f});
    EXPECT_STREQ(fx.getParameterName(0), "One");
    EXPECT_STREQ(fx.getParameterName(1), "Two");
    EXPECT_EQ(fx.getDefaultValue(0), 0.25f);
    EXPECT_EQ(fx.values[1], 0.75f);
    EXPECT_EQ(fx.getDefaultValue(2), 0.0f);
}

TEST(FxFamily, SyncEntriesFollowTheModeAndTheTempo) {
    FxHost host; // 120 BPM: 22050 samples per beat
    QxEffect fx(1, 1, host.info, getDefaultPowerSyncListOneBeatNoP());
    const QxSyncList* full = qxFxSyncList(fx);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->count, 16u);
    EXPECT_EQ(qxFxSyncIndex(*full, 0.0f), 0u);
    EXPECT_EQ(qxFxSyncIndex(*full, 1.0f), 15u);
    EXPECT_EQ(qxFxSyncIndexReversed(*full, 1.0f), 0u);
    EXPECT_EQ(qxFxSyncIndex(*full, 2.0f), 15u);
    EXPECT_EQ(qxFxSyncIndex(*full, std::nanf("")), 0u);
    EXPECT_STREQ(full->getName(0), "bar");
    EXPECT_EQ(qxFxSyncSamples(host.info, *full, 0), 88200);

    fx.syncMode = 1;
    EXPECT_EQ(qxFxSyncList(fx), getDefaultPowerSyncListOneBeatNoP()->getList(1));
    QxEffect plain(2, 1, host.info);
    EXPECT_EQ(qxFxSyncList(plain), nullptr);

    QxSyncList empty;
    EXPECT_EQ(qxFxSyncSamples(host.info, empty, 3), 0);
}

// The fixed sync rows: names at both ends, nothing past the table, lengths at 120 BPM, and the
// delays' divisions from four beats to 3/128 beat.
TEST(FxFamily, FixedSyncRowsAndDivisions) {
    FxHost host; // 22050 samples per beat
    const struct {
        void (*write)(float, char*);
        float v;
        const char* expected;
    } texts[] = {{qxFxLfoSyncText, 0.0f, "OFF"},     {qxFxLfoSyncText, 9.0f / 15.0f, "1/4"},
                 {qxFxLfoSyncText, 1.0f, "1/32"},    {qxFxLfoSyncText, 1.1f, "<none>"},
                 {qxFxNoteSyncText, 0.0f, "1/128"},  {qxFxNoteSyncText, 1.0f, "1/1"},
                 {qxFxNoteSyncText, -0.2f, "<none>"}};
    for (const auto& t : texts) {
        char text[kQxValueTextSize] = "<none>";
        t.write(t.v, text);
        EXPECT_STREQ(text, t.expected) << t.v;
    }
    EXPECT_EQ(qxFxLfoSyncPeriod(host.info, 0.0f), 0);
    EXPECT_EQ(qxFxLfoSyncPeriod(host.info, 9.0f / 15.0f), 22050);
    EXPECT_EQ(qxFxLfoSyncPeriod(host.info, 2.0f), 2756); // held at 1/32: 22050 / 8
    EXPECT_EQ(qxFxNoteSyncRow(-1.0f), 0);
    EXPECT_EQ(qxFxNoteSyncRow(0.5f), 7);
    EXPECT_EQ(qxFxNoteSyncRow(2.0f), 14);
    EXPECT_EQ(qxFxDivision(0.0f), 0.25f);
    EXPECT_EQ(qxFxDivision(1.0f), 42.666668f);
    EXPECT_EQ(qxFxDivision(8.0f / 15.0f), 4.0f); // a quarter beat
}

TEST(FxFamily, NoteFrequencyInterpolatesAndHoldsAtTheTableEnds) {
    FxHost host;
    EXPECT_NEAR(qxFxNoteFrequency(host.info, 36.0f + 69.0f), 440.0f, 0.05f);
    const float a = qxFxNoteFrequency(host.info, 105.0f), b = qxFxNoteFrequency(host.info, 106.0f);
    EXPECT_NEAR(qxFxNoteFrequency(host.info, 105.5f), 0.5f * (a + b), 0.01f);
    EXPECT_FLOAT_EQ(qxFxNoteFrequency(host.info, -5.0f), host.info.noteFrequencies[0][0]);
    EXPECT_FLOAT_EQ(qxFxNoteFrequency(host.info, 1e9f),
                    host.info.noteFrequencies[kQxNumNoteFrequencies - 1][0]);
    EXPECT_FLOAT_EQ(qxFxNoteFrequency(host.info, std::nanf("")), host.info.noteFrequencies[0][0]);
}

TEST(FxFamily, ValueTexts) {
    char text[kQxValueTextSize];
    struct Case {
        void (*write)(float, char*);
        float v;
        const char* expected;
    };
    const Case cases[] = {
        {qxFxPercentText, 0.5f, "50.00 %"},
        {qxFxPercentText, 0.0f, "0.00 %"},
        {qxFxPlainPercentText, 1.0f, "100.00"},
        {qxFxDbText, -96.0f, "-96.00 db"},
        {qxFxPanText, 0.5f, "Center"},
        {qxFxPanText, 0.49f, "Center"},
        {qxFxPanText, 0.48f, "L4"},
        {qxFxPanText, 1.0f, "R100"},
        {qxFxPanText, 0.0f, "L100"},
    };
    for (const Case& c : cases) {
        c.write(c.v, text);
        EXPECT_STREQ(text, c.expected) << c.v;
    }
    const struct {
        int note;
        const char* expected;
    } notes[] = {{0, "C-2"}, {126, "F#8"}, {60, "C3"}, {69, "A3"}, {-4, "C-2"}, {500, "F#8"}};
    for (const auto& n : notes) {
        qxFxNoteText(n.note, text);
        EXPECT_STREQ(text, n.expected) << n.note;
    }
    qxFxPercentText(0.5f, nullptr); // ignored
}

TEST(FxFamily, GlideArrivesAfterOneIntervalAndSnapsSmallSteps) {
    QxFxGlide<float> glide;
    glide.target = 1.0f;
    glide.clock(0.005f);
    for (int i = 0; i < 200; ++i) glide.next();
    EXPECT_NEAR(glide.current, 1.0f, 1e-4f);

    glide.target = 1.0f + 1e-5f; // step 5e-8: dropped
    glide.clock(0.005f);
    EXPECT_EQ(glide.step, 0.0f);
    EXPECT_EQ(glide.current, glide.target);

    QxFxGlide<double> fine;
    fine.target = 1e-6; // step 5e-9: below the double threshold
    fine.clock(0.005);
    EXPECT_EQ(fine.current, 1e-6);

    // one-sided bounds snap only the steps between them
    float value = 0.0f, step = 0.0f;
    qxFxClockGlide(value, step, 1e-5f, 0.005f, -1e-7f, 0.0f);
    EXPECT_EQ(step, 1e-5f * 0.005f);
    EXPECT_EQ(value, 0.0f);
    value = 1e-5f;
    qxFxClockGlide(value, step, 0.0f, 0.005f, -1e-7f, 0.0f);
    EXPECT_EQ(step, 0.0f);
    EXPECT_EQ(value, 0.0f);
}

TEST(FxFamily, GateEdgesFireOnChangesOnly) {
    float last = 0.0f;
    const struct {
        float value;
        int edge;
    } steps[] = {{0.0f, 0}, {1.0f, 1}, {1.0f, 0}, {0.5f, 1}, {0.0f, -1}, {0.0f, 0}};
    for (const auto& s : steps) EXPECT_EQ(qxFxGateEdge(s.value, last), s.edge) << s.value;
}

// A ring written past its end wraps and keeps the newest samples; unrolled from its write position
// it reads oldest first.
TEST(FxFamily, RingWritesWrapAndUnrollOldestFirst) {
    const float in[7] = {1, 2, 3, 4, 5, 6, 7};
    float l[5] = {}, r[5] = {};
    int32_t position = 3;
    qxFxRingWrite(in, in, 7, l, r, position, 5);
    EXPECT_EQ(position, 0);
    const float ring[5] = {3, 4, 5, 6, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l[i], ring[i]) << i;
    position = 2;
    qxFxRingWrite(in, in, 1, l, r, position, 5);
    float out[5] = {};
    qxFxUnrollRing(l, 5, position, out);
    const float oldestFirst[5] = {6, 7, 3, 4, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], oldestFirst[i]) << i;
    // an empty ring takes nothing; a position outside the ring starts it over
    qxFxRingWrite(in, in, 7, l, r, position, 0);
    position = 9;
    qxFxRingWrite(in, in, 1, l, r, position, 5);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(l[0], 1.0f);
}

// The two recording rules: one stops after writing the sample before `last` and stays on it, the
// other copies up to its end and stops there.
TEST(FxFamily, RecordingsStopAtTheirEnds) {
    const float in[6] = {1, 2, 3, 4, 5, 6};
    float l[8] = {}, r[8] = {};
    int32_t p = 2;
    EXPECT_TRUE(qxFxRecordUntilLast(in, in, 2, l, r, p, 6));
    EXPECT_EQ(p, 4);
    EXPECT_FALSE(qxFxRecordUntilLast(in, in, 6, l, r, p, 6));
    EXPECT_EQ(p, 5);
    EXPECT_EQ(l[5], 2.0f);
    EXPECT_EQ(l[6], 0.0f);

    float a[8] = {}, b[8] = {};
    uint32_t q = 3;
    EXPECT_TRUE(qxFxRecordUpTo(in, in, 2, a, b, q, 6));
    EXPECT_EQ(q, 5u);
    EXPECT_FALSE(qxFxRecordUpTo(in, in, 6, a, b, q, 6));
    EXPECT_EQ(q, 6u);
    EXPECT_EQ(a[5], 1.0f);
    EXPECT_EQ(a[6], 0.0f);
    q = 7; // already past the end: nothing is written
    EXPECT_FALSE(qxFxRecordUpTo(in, in, 6, a, b, q, 6));
    EXPECT_EQ(q, 7u);
    EXPECT_EQ(a[7], 0.0f);
}

} // namespace
