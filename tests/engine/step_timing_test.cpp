// Step timing against the song position: which step plays and at which sample each step begins,
// for tables of tempo, step rate, swing and loop range, in one long block and in odd pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"

namespace {

struct TimingCase {
    double bpm;
    int rateIndex;
    float swing;
    int32_t loopStart, loopEnd;
    double startPpq;
    int total;
};

struct StepEvent {
    int sample;
    int32_t step;
    bool operator==(const StepEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const StepEvent& e) {
    return os << "{" << e.sample << ", " << e.step << "}";
}

// Where each step begins, worked out from the song position alone: step g starts at g steps, odd
// steps swing/2 steps later; a sample belongs to a step from the first sample at or after its start.
std::vector<StepEvent> expectedSteps(const TimingCase& c, double samplesPerStep) {
    const double s = c.swing * 0.5;
    const double p0 = c.startPpq * s_t2tempis[c.rateIndex];
    const int32_t len = c.loopEnd - c.loopStart;
    auto wrap = [&](int64_t g) { return static_cast<int32_t>(g % len + c.loopStart); };
    int64_t g = static_cast<int64_t>(std::floor(p0));
    if ((g & 1) && p0 - static_cast<double>(g) < s) --g;
    std::vector<StepEvent> out{{0, wrap(g)}};
    for (++g;; ++g) {
        const double start = static_cast<double>(g) + ((g & 1) ? s : 0.0);
        const int sample = static_cast<int>(std::floor((start - p0) * samplesPerStep + 1e-6));
        if (sample >= c.total) break;
        // a one-step loop keeps playing its step: nothing starts anew
        if (wrap(g) != out.back().step) out.push_back({sample, wrap(g)});
    }
    return out;
}

struct StepTiming : EngineFixture, ::testing::WithParamInterface<TimingCase> {
    std::vector<StepEvent> events;
    MockEffect* mock = nullptr;

    void prepareCase(const TimingCase& c) {
        mock = installMock(13, 5);
        mock->gainFromParameter0 = true;
        mock->onGate = [this](unsigned gate, int at) {
            if (gate == 1) events.push_back({at, engine->currentStep});
        };
        // one single-step zone per step, each with its own level, so the output shows the timing
        for (int st = 0; st < 32; ++st) addZone(13, st, st).params[0].value = (st + 1) / 40.0f;
        engine->swing = c.swing;
        engine->loopStart[0] = c.loopStart;
        engine->loopEnd[0] = c.loopEnd;
        setTempo(c.bpm, c.rateIndex);
    }

    std::vector<float> runCase(const TimingCase& c, const std::vector<int>& sizes) {
        SetUp();
        events.clear();
        prepareCase(c);
        auto out = run(c.total, sizes, c.startPpq);
        std::erase_if(events, [&](const StepEvent& e) { return e.sample >= c.total; });
        return out;
    }
};

} // namespace

TEST_P(StepTiming, StepsStartWhereTheSongPositionSaysInAnyBlockSplit) {
    const TimingCase& c = GetParam();
    const auto whole = runCase(c, {4096});
    const auto wholeEvents = events;
    EXPECT_EQ(wholeEvents, expectedSteps(c, info.samplesPerStep));

    const auto pieces = runCase(c, {1, 17, 333, 64, 1000, 7, 4096, 2, 129});
    EXPECT_EQ(events, wholeEvents);
    ASSERT_EQ(pieces.size(), whole.size());
    int firstDiff = -1;
    for (size_t i = 0; i < whole.size() && firstDiff < 0; ++i)
        if (whole[i] != pieces[i]) firstDiff = static_cast<int>(i);
    EXPECT_EQ(firstDiff, -1) << "outputs differ from sample " << firstDiff;
}

INSTANTIATE_TEST_SUITE_P(Table, StepTiming,
                         ::testing::Values(TimingCase{120.0, 1, 0.0f, 0, 8, 0.0, 120000},
                                           TimingCase{120.0, 3, 0.0f, 0, 8, 0.0, 100000},
                                           TimingCase{133.0, 3, 0.5f, 0, 16, 1.3, 120000},
                                           TimingCase{97.3, 5, 1.0f, 2, 7, 0.77, 150000},
                                           TimingCase{480.0, 4, 0.3f, 0, 32, 10.1, 60000},
                                           TimingCase{499.0, 4, 1.0f, 3, 5, 0.0, 40000},
                                           TimingCase{120.0, 0, 0.2f, 4, 8, 3.9, 150000},
                                           TimingCase{140.0, 9, 0.7f, 5, 6, 2.0, 50000}));

TEST_F(EngineFixture, FullSwingMakesEvenStepsOneAndAHalfAndOddStepsHalf) {
    MockEffect* mock = installMock(13, 5);
    std::vector<std::pair<int, int32_t>> starts;
    mock->onGate = [&](unsigned gate, int at) {
        if (gate == 1) starts.emplace_back(at, engine->currentStep);
    };
    for (int st = 0; st < 8; ++st) addZone(13, st, st);
    engine->swing = 1.0f;
    setTempo(120.0, 1); // 22050 samples per step
    run(22050 * 6 + 10, {4096}, 0.0);
    ASSERT_GE(starts.size(), 6u);
    for (size_t i = 1; i < 6; ++i) {
        const int length = starts[i].first - starts[i - 1].first;
        EXPECT_EQ(length, (starts[i - 1].second & 1) ? 11025 : 33075) << i;
    }
    EXPECT_EQ(engine->stepSamples, 33075); // step 6 is even
}

TEST_F(EngineFixture, PieceEndingOnABoundaryActivatesTheNextStepAtItsEnd) {
    MockEffect* mock = installMock(13, 5);
    addZone(13, 1, 1);
    setTempo(120.0, 1);
    std::vector<float> l(22050), r(22050);
    info.ppqPos = 0.0;
    engine->PreProcessReplacing(l.data(), r.data(), 22050);
    EXPECT_EQ(engine->currentStep, 1);
    EXPECT_EQ(mock->totalSamples(), 0); // the zone started with no samples of this piece
    EXPECT_EQ(engine->currentZone[13], &engine->patterns[0][13].zones[0]);
}

TEST_F(EngineFixture, BoundariesOnWholeSamplesHoldWhenPieceStartsComeRoundedEitherWay) {
    // The song position reaches the engine rounded. A boundary on a whole sample began one sample
    // early when a piece's start came out a hair late, and a piece that ended on a boundary, with
    // the next one's start a hair early, entered the old step once more before the new one.
    const int total = 22050 * 4 + 500;
    auto render = [&](const std::vector<int>& sizes, double noiseSamples,
                      std::vector<MockEffect::Call>& calls) {
        SetUp();
        MockEffect* mock = installMock(13, 5);
        mock->gainFromParameter0 = true;
        for (int st = 0; st < 8; ++st) addZone(13, st, st).params[0].value = (st + 1) / 10.0f;
        setTempo(120.0, 1); // 22050 samples a step
        std::vector<float> l(total, 0.5f), r(total, 0.5f);
        int done = 0;
        for (size_t k = 0; done < total; ++k) {
            const int n = std::min(sizes[k % sizes.size()], total - done);
            // starts alternately late and early, by less than the engine's margin
            const double noise = (k & 1 ? -noiseSamples : noiseSamples) / info.samplesPerBeatD;
            info.ppqPos = std::max(0.0, done / info.samplesPerBeatD + (done ? noise : 0.0));
            engine->PreProcessReplacing(l.data() + done, r.data() + done, n);
            done += n;
        }
        calls = mock->calls;
        return l;
    };
    std::vector<MockEffect::Call> wholeCalls, pieceCalls;
    const auto whole = render({total}, 0.0, wholeCalls);
    // pieces that end exactly on boundaries, and pieces with boundaries one sample in
    for (double noise : {4e-4, 2e-5}) {
        const auto pieces = render({22050, 11025, 11024, 2, 22049, 7, 4096}, noise, pieceCalls);
        ASSERT_EQ(pieceCalls.size(), wholeCalls.size()) << noise;
        for (size_t i = 0; i < wholeCalls.size(); ++i) {
            EXPECT_EQ(pieceCalls[i].op, wholeCalls[i].op) << i;
            EXPECT_EQ(pieceCalls[i].index, wholeCalls[i].index) << i;
            EXPECT_EQ(pieceCalls[i].value, wholeCalls[i].value) << i;
        }
        EXPECT_EQ(pieces, whole) << noise;
    }
}
