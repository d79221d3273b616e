/*
 * Tests the breakpoint envelope: its default four points, the exponential curve between
 * neighbouring points, relative slope and value edits, moving, inserting and removing points under
 * the sustain rules, grid snapping against a beat length, rescaling, value transforms, hit tests,
 * and the chunk record with its refusals. The points() helper replaces the whole point list and
 * calls calcinc, so the curve coefficients match the points before any value is read. save() runs
 * savetochunk twice: first on a counting chunk to learn the word count, then into a buffer of
 * exactly that many words.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxChunkRead.h"
#include "QxFlexEnvelope.h"

using qxtest::fw;
using qxtest::WordChunk;

namespace {

class FlexEnvelopeTest : public ::testing::Test, protected qxtest::SysInfoFixture {
protected:
    std::vector<int64_t> positions() const {
        std::vector<int64_t> p;
        for (int i = 0; i < env.pointCount; ++i) p.push_back(env.points[i].position);
        return p;
    }
    std::vector<float> values() const {
        std::vector<float> v;
        for (int i = 0; i < env.pointCount; ++i) v.push_back(env.points[i].value);
        return v;
    }
    // Sets the points (position, value, slope) with both sustain indices off.
    void points(std::vector<std::tuple<int, float, float>> list) {
        env.sustainStart = env.sustainEnd = -1;
        env.pointCount = static_cast<int32_t>(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            env.points[i].position = std::get<0>(list[i]);
            env.points[i].value = std::get<1>(list[i]);
            env.points[i].slope = std::get<2>(list[i]);
        }
        // Called after every direct edit of the points, so the derived curve coefficients follow
        // them.
        env.calcinc();
    }
    std::vector<uint32_t> save() {
        QxChunk counter;
        env.savetochunk(counter);
        // A counting chunk only advances its cursor, so after this first pass the cursor holds the
        // record length in words.
        const uint32_t n = counter.getCursor();
        QxChunk chunk;
        chunk.adoptBuffer(QxChunk::allocateWords(n), n);
        chunk.setCounting(false);
        env.savetochunk(chunk);
        return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
    }

    QxFlexEnvelope env{info};
    // Reached only through env.beatLength; while that pointer is null the grid operations do
    // nothing.
    float beat = 100.0f;
};

TEST_F(FlexEnvelopeTest, NewEnvelope) {
    EXPECT_EQ(env.flags, 0x1C4u);
    EXPECT_EQ(env.beatLength, nullptr);
    EXPECT_EQ(env.syncFactor, 1.0f);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 800, 1600, 3000}));
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 1.0f, 0.8f, 0.0f}));
    EXPECT_EQ(env.points[1].slope, 1000.0f);
    EXPECT_EQ(env.sustainStart, 1);
    EXPECT_EQ(env.sustainEnd, 2);
    EXPECT_EQ(env.getSize(), 3000);
    EXPECT_NEAR(env.getValueByPosition(0), 0.0f, 1e-6f);
    EXPECT_NEAR(env.getValueByPosition(800), 1.0f, 1e-6f);
    // At the last point and beyond, the value is the last point's 0.
    EXPECT_EQ(env.getValueByPosition(3000), 0.0f);
    EXPECT_EQ(env.getValueByPosition(5000), 0.0f);
    EXPECT_EQ(env.stable.load(), 1);
}

// The closed form, the stored coefficients stepped one position unit at a time, and an analytic
// double-precision reference all describe the same curve.
TEST_F(FlexEnvelopeTest, CurveMatchesItsCoefficientsAndTheAnalyticForm) {
    for (int i = 1; i < env.pointCount; ++i) {
        const auto& q = env.points[i - 1];
        const auto& p = env.points[i];
        // In stepped form, value = curveOffset + curveScale × stepFactor^(pos - q.position), so
        // each 7-position step multiplies the term by stepFactor^7.
        double term = p.curveScale;
        for (int64_t pos = q.position; pos < p.position; pos += 7) {
            const double t = double(pos - q.position) / double(p.position - q.position);
            const double b = p.slope;
            // At t = 0 the fraction is 1 and the value is q's; at t = 1 it is 0 and the value is
            // p's. On the default segment 0..800 with slope 1000, position 400 gives 1 - (1000 -
            // 31.62) / 999 ≈ 0.031.
            const double expected = p.value + (q.value - p.value) * (b - std::pow(b, t)) / (b - 1.0);
            EXPECT_NEAR(env.getValueByPosition(static_cast<long>(pos)), expected, 2e-4) << i << " " << pos;
            const double stepped = p.curveOffset + term;
            // The bound is looser here because the float stepFactor is multiplied in repeatedly
            // along the segment.
            EXPECT_NEAR(stepped, expected, 2e-3) << i << " " << pos;
            term *= std::pow(static_cast<double>(p.stepFactor), 7.0);
        }
    }
}

TEST_F(FlexEnvelopeTest, RelativeSlopeScale) {
    // Relative 0.5 is the straight line. The curve divides by slope - 1, so a slope of exactly 1
    // is avoided.
    env.setSlopeRelativ(1, 0.5f);
    EXPECT_EQ(env.points[1].slope, 1.00001f) << "a straight slope is nudged off 1";
    EXPECT_NEAR(env.getSlopeRelativ(1), 0.5f, 1e-5f);
    env.setSlopeRelativ(1, 0.75f);
    EXPECT_FLOAT_EQ(env.points[1].slope, 4.0f);
    EXPECT_NEAR(env.getSlopeRelativ(1), 0.75f, 1e-6f);
    // Both ends are held finite: 0 maps to 0.00001 and 1 to about 2.25e30.
    env.setSlopeRelativ(1, 0.0f);
    EXPECT_EQ(env.points[1].slope, 0.00001f);
    env.setSlopeRelativ(1, 1.0f);
    EXPECT_TRUE(std::isfinite(env.points[1].slope));
    EXPECT_NEAR(env.points[1].slope / 2.25e30f, 1.0f, 0.01f);
    env.setSlopeRelativ(2, 0.25f);
    EXPECT_NEAR(env.getSlopeRelativ(2), 0.25f, 1e-5f);
}

TEST_F(FlexEnvelopeTest, EqualNeighboursAreKeptApart) {
    env.setValueRelativ(2, 1.0f); // point 1 already holds 1.0
    EXPECT_EQ(env.points[2].value, std::bit_cast<float>(0x3F7FFFEFu));
    env.setValueRelativ(2, 0.3f);
    env.setValueRelativ(1, 0.3f); // the later point of the pair moves
    EXPECT_EQ(env.points[1].value, 0.3f);
    EXPECT_EQ(env.points[2].value, 0.3f + 0.000001f);
    env.setValueRelativ(3, 0.7f);
    EXPECT_EQ(env.points[3].value, 0.0f) << "the last point stays pinned";
    env.flags |= QxFlexEnvelope::kHalfEnd;
    // With kHalfEnd the last point takes 0.5 rather than the 0.7 asked for.
    env.setValueRelativ(3, 0.7f);
    EXPECT_EQ(env.points[3].value, 0.5f);
}

TEST_F(FlexEnvelopeTest, MovingPoints) {
    env.setPosition(2, 801);
    EXPECT_EQ(env.points[2].position, 1600) << "too close to the previous point";
    env.setPosition(2, 2999);
    EXPECT_EQ(env.points[2].position, 1600) << "too close to the next point";
    env.setPosition(2, 2000);
    EXPECT_EQ(env.points[2].position, 2000);
    env.setPosition(0, 50);
    EXPECT_EQ(env.points[0].position, 0);
    env.flags |= QxFlexEnvelope::kSlideFix;
    // With kSlideFix, moving point 1 by +100 shifts every later point by 100 as well: 2000 to 2100
    // and 3000 to 3100.
    env.setPosition(1, 900);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 900, 2100, 3100}));
    env.setPosition(3, 4000); // the last point moves freely with slide-fix
    EXPECT_EQ(env.getSize(), 4000);
}

TEST_F(FlexEnvelopeTest, InsertAndRemove) {
    // 800 is already a point and 3500 lies past the last one, so neither insert adds a point.
    env.insertpoint(800, 0.5f);
    env.insertpoint(3500, 0.5f);
    EXPECT_EQ(env.pointCount, 4);
    env.insertpoint(1200, 0.4f);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 800, 1200, 1600, 3000}));
    EXPECT_EQ(env.points[2].slope, 1000.0f) << "the new point copies its left neighbour's slope";
    EXPECT_EQ(env.sustainStart, 1);
    EXPECT_EQ(env.sustainEnd, 3) << "a sustain index moves with its point";
    while (env.pointCount < 63) env.insertpoint(env.points[env.pointCount - 2].position + 1, 0.5f);
    // The loop above packed each new point one position after the second-to-last point, just past
    // 1600, until there were 63 points.
    env.insertpoint(2999, 0.5f);
    EXPECT_EQ(env.pointCount, 63);

    env.reset();
    for (long i : {1, 2, 3}) env.removepoint(i);
    EXPECT_EQ(env.pointCount, 4) << "sustain points and the point after the sustain end stay";
    env.insertpoint(2000, 0.5f); // 5 points: sustain 1 and 2
    env.removepoint(2);
    EXPECT_EQ(env.pointCount, 5);
    EXPECT_EQ(env.sustainEnd, 3);

    env.reset();
    env.sustainStart = env.sustainEnd = -1;
    env.flags |= QxFlexEnvelope::kHalfEnd;
    env.removepoint(3);
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 1.0f, 0.0f})) << "the new last point gets 0";
    // With three points left, neither point 1 nor point 0 is removed.
    env.removepoint(1);
    EXPECT_EQ(env.pointCount, 3);
    env.removepoint(0);
    EXPECT_EQ(env.pointCount, 3);
}

TEST_F(FlexEnvelopeTest, GridOperations) {
    env.beatLength = &beat; // grid 400
    points({{0, 0.0f, 2.0f}, {250, 0.5f, 2.0f}, {399, 0.7f, 2.0f}, {400, 0.0f, 2.0f}});
    // Quantizing floors each position to the 400 grid, so 250 and 399 both go to 0.
    env.quantize();
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 0, 0, 400}));

    points({{0, 0.0f, 2.0f}, {500, 0.5f, 2.0f}, {1300, 0.0f, 2.0f}});
    // Point 1 is at 500: targets 201 away give a full ±400 grid step, and a target 150 away gives
    // none.
    EXPECT_EQ(env.checkposition(1, 701.0f), 400.0f);
    EXPECT_EQ(env.checkposition(1, 299.0f), -400.0f);
    EXPECT_EQ(env.checkposition(1, 650.0f), 0.0f);
    env.quantizeposition(1, 900);
    EXPECT_EQ(env.points[1].position, 800) << "the upper line lies at or before the reference";
    env.quantizeposition(1, 100);
    EXPECT_EQ(env.points[1].position, 800);

    env.flags |= QxFlexEnvelope::kSyncGrid;
    env.insertpoint(1000, 0.2f);
    EXPECT_EQ(env.pointCount, 3) << "snapped down onto a point: inserted only strictly between";
    // 1250 snaps to 1200, strictly between 800 and 1300, so this insert adds a point.
    env.insertpoint(1250, 0.2f);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 800, 1200, 1200}));

    env.beatLength = nullptr; // no beat length: the grid operations do nothing
    env.quantize();
    env.insertpoint(900, 0.1f);
    // With no grid the point stays at 900, between 800 and 1200.
    EXPECT_EQ(env.points[2].position, 900);
}

TEST_F(FlexEnvelopeTest, Rescaling) {
    // Starting from syncFactor 1, resyncTo(0.5) halves every position (3000 becomes 1500) and
    // records 0.5. scaleposition(2) then doubles the positions back without changing syncFactor.
    env.resyncTo(0.5f);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 400, 800, 1500}));
    EXPECT_EQ(env.syncFactor, 0.5f);
    env.scaleposition(2.0f);
    EXPECT_EQ(positions(), (std::vector<int64_t>{0, 800, 1600, 3000}));
    env.resyncTo(0.0f); // refused
    EXPECT_EQ(env.syncFactor, 0.5f);
    EXPECT_EQ(env.stable.load(), 1);
}

TEST_F(FlexEnvelopeTest, ValueEdits) {
    env.points[1].value = 1.4f;
    env.scalevalue(1.5f);
    EXPECT_EQ(env.points[1].value, 1.0f);
    EXPECT_EQ(env.points[2].value, 0.8f);
    env.scalevalue(0.5f);
    EXPECT_NEAR(env.points[2].value, 0.79f, 1e-6f);
    env.scalevalue(2.0f);
    EXPECT_NEAR(env.points[2].value, 0.8f, 1e-6f);

    // A fixed seed for the C library generator keeps the run repeatable.
    std::srand(7);
    const float last = env.points[3].value;
    env.randomize();
    EXPECT_EQ(env.points[3].value, last);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(env.points[i].value >= 0.0f && env.points[i].value < 1.0f);
    env.randomizeSlope();
    EXPECT_EQ(env.points[3].slope, 10.2f) << "the last point keeps its slope";

    env.reset();
    // mirror turns each value v into 1 - v except the last, which stays 0: 0 becomes 1, 1 becomes
    // 0 and 0.8 becomes 0.2.
    env.mirror();
    EXPECT_EQ(env.points[0].value, 1.0f);
    EXPECT_EQ(env.points[1].value, 0.0f);
    EXPECT_NEAR(env.points[2].value, 0.2f, 1e-6f);
    EXPECT_EQ(env.points[3].value, 0.0f);
    env.reset();
    // backward reverses the values; with 0 at both ends, only the inner 1 and 0.8 visibly swap.
    env.backward();
    EXPECT_EQ(values(), (std::vector<float>{0.0f, 0.8f, 1.0f, 0.0f}));
}

TEST_F(FlexEnvelopeTest, HitTests) {
    // Points 1 (800, 1.0) and 2 (1600, 0.8) both lie in 700..1700, so the value decides, and 0.9
    // is 0.1 from each.
    EXPECT_EQ(env.hitBP(700, 1700, 0.9f), 2) << "equal distance: the later point";
    EXPECT_EQ(env.hitBP(700, 1700, 1.0f), 1);
    EXPECT_EQ(env.hitBP(800, 1600, 1.0f), -1) << "ends excluded";
    // Each hit range that answers holds a segment's midpoint (400 of 0..800, 2300 of 1600..3000)
    // and gives that segment's end point; 0..100 holds none.
    EXPECT_EQ(env.hitSlope(400, 400), 1);
    EXPECT_EQ(env.hitSlope(2300, 2400), 3);
    EXPECT_EQ(env.hitSlope(0, 100), -1);
}

TEST_F(FlexEnvelopeTest, ChunkRecordRoundTrip) {
    env.beatLength = &beat;
    env.insertpoint(2000, 0.25f);
    env.setSlopeRelativ(3, 0.3f);
    const std::vector<uint32_t> words = save();
    // There are six header words (flags, beat length, sync factor, both sustain indices and the
    // point count), then three words per point.
    ASSERT_EQ(words.size(), 6u + 3 * 5);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 9),
              (std::vector<uint32_t>{0x1C4u, fw(100.0f), fw(1.0f), 1, 2, 5, fw(0.0f), fw(0.0f), 0}));
    QxFlexEnvelope back(info);
    WordChunk in(words);
    EXPECT_EQ(back.loadfromchunk(in.chunk), kQxReadOk);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.points[i].position, env.points[i].position);
        EXPECT_EQ(back.points[i].value, env.points[i].value);
        EXPECT_EQ(back.points[i].slope, env.points[i].slope);
        EXPECT_EQ(back.points[i].stepFactor, env.points[i].stepFactor) << "coefficients recomputed";
    }
}

TEST_F(FlexEnvelopeTest, RefusedRecordsChangeNothing) {
    const std::vector<uint32_t> good = save();
    std::vector<std::pair<std::vector<uint32_t>, int>> cases;
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({std::vector<uint32_t>(good.begin(), good.begin() + cut), kQxReadMissing});
    auto forged = good;
    // Point counts of 64 and 2 are both refused as foreign.
    forged[5] = 64;
    cases.push_back({forged, kQxReadForeign});
    forged[5] = 2;
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[4] = 9; // sustain end beyond the points
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[2] = fw(NAN);
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    // Each point takes three words with the position third, so index 6 + 3 + 2 is point 1's
    // position.
    forged[6 + 3 + 2] = 5000; // point 1 after point 2
    cases.push_back({forged, kQxReadForeign});
    forged = good;
    forged[6] = fw(INFINITY);
    cases.push_back({forged, kQxReadForeign});
    // Each refused record must leave the five-point envelope with its inserted point still at
    // 1000.
    for (auto& [words, answer] : cases) {
        QxFlexEnvelope e(info);
        e.insertpoint(1000, 0.5f);
        WordChunk in(words);
        EXPECT_EQ(e.loadfromchunk(in.chunk), answer) << words.size();
        EXPECT_EQ(e.pointCount, 5);
        EXPECT_EQ(e.points[2].position, 1000);
    }
}

} // namespace
