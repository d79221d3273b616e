// Effect slots: 32-sample pieces with clock ticks, the dry/wet mix, always-run slots, the
// effects with their own wet lane, and the crossfades at zone starts and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MockEffect.h"
#include "T2FXContainer.h"
#include "T2SystemInfo.h"

namespace {

struct SlotFixture : ::testing::Test {
    QxMemoryManager memory;
    QxBPMChangeManager bpm;
    T2SystemInfo info{1, &memory, &bpm, nullptr};
    double increment = 0.1;
    T2ZoneData zone{0, 3, 1};

    void SetUp() override {
        for (auto& pd : zone.params) pd.stepClock = &increment;
    }

    std::unique_ptr<T2FXContainer> makeSlot(MockEffect& effect) {
        auto slot = std::make_unique<T2FXContainer>();
        slot->effect = &effect;
        return slot;
    }

    static void process(T2FXContainer& slot, std::vector<float>& l, std::vector<float>& r, T2ZoneData* z,
                        const std::vector<int>& sizes) {
        int at = 0;
        for (int n : sizes) {
            slot.process(l.data() + at, r.data() + at, n, z);
            at += n;
        }
    }
};

} // namespace

TEST_F(SlotFixture, PieceOfHundredRunsAsFourPiecesWithThreeTicks) {
    MockEffect fx(info, 5);
    auto slot = makeSlot(fx);
    zone.params[0].mode = kT2ModSine;
    slot->prepare(1000.0, &zone);
    std::vector<float> l(100, 0.1f), r(100, 0.1f);
    slot->process(l.data(), r.data(), 100, &zone);
    EXPECT_EQ(fx.pieces, (std::vector<int>{32, 32, 32, 4}));
    EXPECT_EQ(fx.clocks, 3);
    EXPECT_EQ(fx.count("setParameter"), 3); // only the modulated lane ticks
    EXPECT_EQ(slot->state, kT2SlotRunning);
    EXPECT_EQ(fx.calls.front().op, "prepare");
    EXPECT_FLOAT_EQ(fx.calls.front().value, 1000.0f);
}

TEST_F(SlotFixture, OddPiecesNeverExceed32AndTickEvery32Samples) {
    MockEffect fx(info, 3);
    auto slot = makeSlot(fx);
    slot->prepare(1000.0, &zone);
    const std::vector<int> sizes{7, 25, 40, 1, 99, 13, 64, 3};
    int total = 0;
    for (int s : sizes) total += s;
    std::vector<float> l(total, 0.0f), r(total, 0.0f);
    process(*slot, l, r, &zone, sizes);
    EXPECT_LE(*std::max_element(fx.pieces.begin(), fx.pieces.end()), 32);
    EXPECT_EQ(fx.clocks, total / 32);
    for (size_t i = 0; i < fx.clockAt.size(); ++i) EXPECT_EQ(fx.clockAt[i], 32 * static_cast<int>(i + 1));
}

TEST_F(SlotFixture, MixesWetAndDryByTheDryWetLane) {
    MockEffect fx(info, 5);
    fx.wetGain = 2.0f;
    auto slot = makeSlot(fx);
    slot->prepare(1000.0, &zone);
    slot->dryWet = 0.25f; // mode 0: dry x 0.75 + wet x 0.25 once the 32-sample ramp is over
    std::vector<float> l(128), r(128);
    for (int i = 0; i < 128; ++i) l[i] = r[i] = 0.01f * (i % 17) - 0.05f;
    const std::vector<float> in = l;
    process(*slot, l, r, &zone, {50, 78});
    for (int i = 64; i < 128; ++i) {
        EXPECT_NEAR(l[i], in[i] * (0.75f + 0.25f * 2.0f), 1e-6) << i;
        EXPECT_NEAR(r[i], in[i] * 1.25f, 1e-6) << i;
    }
    slot->setDWMode(3);
    EXPECT_EQ(slot->mixer.mode.load(), 4);
    slot->setDWMode(1);
    EXPECT_EQ(slot->mixer.mode.load(), 1);
}

TEST_F(SlotFixture, DryWetLaneTicksIntoTheMix) {
    MockEffect fx(info, 5);
    auto slot = makeSlot(fx);
    zone.params[kT2DryWetLane].mode = kT2ModSaw;
    zone.params[kT2DryWetLane].depth = 1.0f;
    slot->prepare(1000.0, &zone);
    std::vector<float> l(32, 0.0f), r(32, 0.0f);
    slot->process(l.data(), r.data(), 32, &zone);
    EXPECT_NEAR(slot->dryWet, 1.0 - 0.1 * (0.3 * 3.9375 + 0.0625), 1e-6); // saw after 0.1 step
    EXPECT_EQ(fx.count("setParameter"), 0); // lane 7 is the slot's, not the effect's
}

TEST_F(SlotFixture, AlwaysRunSlotKeepsItsEffectGoingWithoutZoneOrClock) {
    MockEffect fx(info, 5);
    fx.wetGain = 0.5f;
    auto slot = makeSlot(fx);
    slot->state = kT2SlotAlwaysRun;
    std::vector<float> l(100, 1.0f), r(100, 1.0f);
    slot->process(l.data(), r.data(), 100, nullptr);
    EXPECT_EQ(fx.totalSamples(), 100);
    EXPECT_LE(*std::max_element(fx.pieces.begin(), fx.pieces.end()), 32);
    EXPECT_EQ(fx.clocks, 0);
    EXPECT_FLOAT_EQ(l[99], 0.5f); // in place, no mixing
    EXPECT_EQ(slot->state, kT2SlotAlwaysRun);

    MockEffect idleFx(info, 5);
    auto idle = makeSlot(idleFx);
    idle->process(l.data(), r.data(), 100, nullptr);
    EXPECT_EQ(idleFx.totalSamples(), 0);
}

TEST_F(SlotFixture, OwnWetLaneFeedsParameterSevenAndNeverFades) {
    MockEffect fx(info, 8);
    fx.wetGain = 0.5f;
    auto slot = makeSlot(fx);
    slot->noDryWetLane = 1;
    slot->state = kT2SlotAlwaysRun;
    zone.params[7].mode = kT2ModSquare;
    zone.params[7].depth = 0.5f;
    zone.params[7].value = 0.25f;
    slot->prepare(1000.0, &zone);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    slot->process(l.data(), r.data(), 64, &zone);
    EXPECT_FLOAT_EQ(l[0], 0.5f); // processed in place, not mixed
    ASSERT_NE(fx.last("setParameter", 7), nullptr);
    EXPECT_FLOAT_EQ(fx.last("setParameter", 7)->value, 0.75f);
    EXPECT_FLOAT_EQ(slot->dryWet, 0.75f);

    // the zone ends: no fade, the effect keeps running in place
    std::vector<float> l2(64, 1.0f), r2(64, 1.0f);
    slot->process(l2.data(), r2.data(), 64, nullptr);
    for (float v : l2) EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(slot->state, kT2SlotAlwaysRun);
}

TEST_F(SlotFixture, ZoneStartOnIdleSlotFadesInOverTheJump) {
    MockEffect fx(info, 5);
    fx.wetGain = 0.0f; // the processed output is silence; the dry input holds 0.5
    auto slot = makeSlot(fx);
    slot->startFade = 1;
    slot->prepare(1000.0, &zone);
    std::vector<float> l(1000, 0.5f), r(1000, 0.5f);
    process(*slot, l, r, &zone, {300, 300, 400});
    // a jump of 0.5 fades over 882 samples: out = 0.5 x fade, fade = 1 - (i + 1) / 882
    const float step = 1.0f / (0.5f * 1764.0001f);
    for (int i : {0, 100, 440, 800, 880}) EXPECT_NEAR(l[i], 0.5f * (1.0f - (i + 1) * step), 2e-4) << i;
    EXPECT_NEAR(l[881], 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(l[950], 0.0f);
    EXPECT_EQ(slot->startFade, 0);
    EXPECT_EQ(slot->prevZone, &zone);
    EXPECT_EQ(slot->fade, 1.0f);
}

TEST_F(SlotFixture, FadeOutContinuesAcrossPiecesUntilIdle) {
    MockEffect fx(info, 5);
    fx.wetGain = 0.0f;
    auto slot = makeSlot(fx);
    slot->prepare(1000.0, &zone);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    slot->process(l.data(), r.data(), 64, &zone);
    EXPECT_EQ(slot->state, kT2SlotRunning);
    EXPECT_FLOAT_EQ(slot->lastL, 0.0f);

    // dry 1.0 after a silent zone: a jump of 1.0 fades over 1764 samples
    std::vector<float> out(2000, 1.0f), outR(2000, 1.0f);
    slot->process(out.data(), outR.data(), 1000, nullptr);
    EXPECT_EQ(slot->state, kT2SlotFadingOut);
    EXPECT_NEAR(out[0], 1.0f / 1764.0f, 1e-4);
    slot->process(out.data() + 1000, outR.data() + 1000, 1000, nullptr);
    EXPECT_EQ(slot->state, kT2SlotIdle);
    EXPECT_EQ(slot->prevZone, nullptr);
    EXPECT_NEAR(out[1000], 1001.0f / 1764.0f, 1e-3);
    EXPECT_FLOAT_EQ(out[1999], 1.0f);
}

TEST_F(SlotFixture, EnvelopeFollowerWatchesEverySecondLeftSample) {
    MockEffect fx(info, 5);
    auto slot = makeSlot(fx);
    zone.params[2].mode = kT2ModEnvFollow;
    slot->followers[2].attackCoef = 0.5;
    slot->followers[2].releaseCoef = 0.5;
    slot->prepare(1000.0, &zone);
    ASSERT_EQ(slot->followerCount, 1u);
    // odd samples are loud, even ones silent: the follower sees silence only, in any split
    std::vector<float> l(96), r(96, 0.0f);
    for (int i = 0; i < 96; ++i) l[i] = (i % 2) ? 1.0f : 0.0f;
    process(*slot, l, r, &zone, {7, 25, 33, 31});
    EXPECT_EQ(slot->followers[2].level, 0.0);
}

namespace {

// A lane's life as the engine drives a slot: from `at` on (a sample of the stream) the zone plays
// or not; `start` marks a zone start (prepare, and a fade-in when the lane had no zone).
struct SlotEvent {
    int at;
    bool playing;
    bool start;
};

struct LaneRun {
    std::vector<float> out;
    std::vector<int> ticks; // samples the effect had processed at each clock tick
    int largestPiece = 0;
};

// Runs the events over `input` with calls cut into `split` samples (and at each event), as the
// engine cuts at step boundaries and the host at its blocks, through a new effect whose wet signal
// is the input times `wetGain` (times its parameter 0 when `gainFromParameter0`).
LaneRun runLane(SlotFixture& f, const std::vector<float>& input, const std::vector<SlotEvent>& events,
                int split, float wetGain, bool gainFromParameter0 = false) {
    MockEffect fx(f.info, 5);
    fx.wetGain = wetGain;
    fx.gainFromParameter0 = gainFromParameter0;
    fx.values[0] = 0.8f;
    auto slot = f.makeSlot(fx);
    std::vector<float> l = input, r = input;
    bool playing = false;
    size_t next = 0;
    for (int at = 0; at < static_cast<int>(input.size());) {
        while (next < events.size() && events[next].at == at) {
            const SlotEvent& e = events[next++];
            if (e.start) {
                // the engine starts the lanes' modulation from the zone start
                for (auto& pd : f.zone.params) pd.position = 0.0;
                slot->startFade = playing ? slot->startFade : 1;
                slot->prepare(1000.0, &f.zone);
            }
            playing = e.playing;
        }
        int end = std::min<int>(at + split, static_cast<int>(input.size()));
        if (next < events.size()) end = std::min(end, events[next].at);
        if (playing || slot->state != kT2SlotIdle)
            slot->process(l.data() + at, r.data() + at, end - at, playing ? &f.zone : nullptr);
        at = end;
    }
    return {l, fx.clockAt, fx.pieces.empty() ? 0 : *std::max_element(fx.pieces.begin(), fx.pieces.end())};
}

// -1 when the two are the same to the bit
int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return -1;
}

float largestStep(const std::vector<float>& x) {
    float most = 0.0f;
    for (size_t i = 1; i < x.size(); ++i) most = std::max(most, std::fabs(x[i] - x[i - 1]));
    return most;
}

std::vector<float> slowSine(int n) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    return x;
}

} // namespace

TEST_F(SlotFixture, OutputAndTicksFollowTheStreamHoweverTheCallsAreCut) {
    // The mixer restarted its ramp on every piece, so a dry/wet below 1 sounded different in
    // different splits; ticks are counted on the stream from the zone start, not per call.
    zone.params[kT2DryWetLane].value = 0.6f;
    zone.params[kT2DryWetLane].mode = kT2ModSine;
    zone.params[kT2DryWetLane].depth = 0.3f;
    zone.params[0].mode = kT2ModTriangle;
    zone.params[0].depth = 0.5f;
    const std::vector<SlotEvent> events = {{100, true, true},   {1500, false, false}, {1700, true, true},
                                           {2301, true, true},  {2900, false, false}, {6100, true, true},
                                           {6150, false, false}};
    const std::vector<float> input = slowSine(8000);
    const LaneRun reference = runLane(*this, input, events, 32, 0.3f, true);
    ASSERT_GT(reference.ticks.size(), 50u);
    for (int split : {1, 7, 31, 33, 100, 511, 4096}) {
        const LaneRun run = runLane(*this, input, events, split, 0.3f, true);
        EXPECT_EQ(firstDifference(run.out, reference.out), -1) << "calls of " << split;
        EXPECT_EQ(run.ticks, reference.ticks) << "calls of " << split;
        EXPECT_LE(run.largestPiece, 32);
    }
}

TEST_F(SlotFixture, ZoneStartsAndEndsNeverJumpWhateverCutsTheirFades) {
    // A zone that ended before its fade-in completed left the slot idle and the output jumped back
    // to the dry signal; a zone that restarted during a fade-out faded in from the dry signal,
    // not from what was heard.
    const std::vector<float> input = slowSine(9000);
    const float inputStep = largestStep(input);
    struct Case {
        const char* name;
        std::vector<SlotEvent> events;
    };
    const Case cases[] = {
        {"ends during its fade-in", {{100, true, true}, {400, false, false}}},
        {"restarts during its fade-out", {{100, true, true}, {2000, false, false}, {2300, true, true}}},
        {"restarts twice in short loops",
         {{100, true, true},
          {2000, false, false},
          {2200, true, true},
          {2400, false, false},
          {2600, true, true},
          {2610, false, false}}},
        {"restarts during its fade-in", {{100, true, true}, {300, true, true}, {500, true, true}}},
    };
    for (const Case& c : cases) {
        // a silenced signal: every zone edge is a full jump without its fade
        const std::vector<float> out = runLane(*this, input, c.events, 64, 0.0f).out;
        EXPECT_LT(largestStep(out), 4.0f * inputStep) << c.name;
        if (!c.events.back().playing) EXPECT_EQ(out.back(), input.back()) << c.name << ": dry after the fade";
    }
}
