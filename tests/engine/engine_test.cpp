// Sequencer engine: construction, patterns, zone activation and the step clock.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "T2Level.h"

namespace {

// The gate value, the mock's sample count when the gate arrived, and the engine's step at that
// moment; the defaulted == compares all three.
struct GateEvent {
    unsigned gate;
    int sample;
    int32_t step;
    bool operator==(const GateEvent&) const = default;
};

} // namespace

TEST_F(EngineFixture, ConstructionBuildsDefaults) {
    for (int i = 0; i < 14; ++i) EXPECT_EQ(engine->fxOrder[i], i);
    EXPECT_EQ(engine->getFXName(13), "Level");
    EXPECT_EQ(engine->getFXName(11), "Delay");
    EXPECT_EQ(engine->getFXName(14), "");
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(engine->loopStart[p], 0);
        EXPECT_EQ(engine->loopEnd[p], 8);
        EXPECT_EQ(engine->stepRate[p], 1.0f);
    }
    EXPECT_EQ(info.stepLength, 1.0);
    for (int f = 0; f < 14; ++f) {
        const QxEffect& e = *engine->effects[f];
        const T2ZoneData& def = engine->patterns[5][f].zones[31];
        // Delay and Reverb carry their own wet parameter, so their lane 7 defaults to 0 and their
        // slot has noDryWetLane set; every other lane's lane 7 defaults to 1.
        const bool ownWet = f == 11 || f == 12;
        // Delay's and Reverb's last pass (index 8, beyond their parameters) lands on lane 7
        const int lanes = ownWet ? 7 : std::min(e.numParameters, 8);
        for (int k = 0; k < lanes; ++k) EXPECT_EQ(def.params[k].value, e.getDefaultValue(k)) << f << " " << k;
        EXPECT_EQ(def.params[7].value, ownWet ? 0.0f : 1.0f) << f;
        EXPECT_EQ(engine->slots[f]->noDryWetLane, ownWet ? 1 : 0);
        // Slots 1, 2, 5, 10, 11 and 12 start in state 3 and the rest in 0; a later test shows slot
        // 11 still processing with the transport stopped.
        const bool always = f == 1 || f == 2 || f == 5 || f == 10 || f == 11 || f == 12;
        EXPECT_EQ(engine->slots[f]->state, always ? 3u : 0u) << f;
        EXPECT_EQ(engine->patterns[0][f].link, &engine->loopLink);
        EXPECT_EQ(engine->patterns[0][f].zones[3].params[2].stepClock, &engine->stepIncrement);
    }
    // Level's limiter speed has options: attribute 3 starts at 0 in every zone, others unset
    EXPECT_EQ(engine->patterns[2][13].zones[7].attributes[3], 0);
    EXPECT_EQ(engine->patterns[2][13].zones[7].attributes[2], -1);
    EXPECT_EQ(engine->patterns[2][13].zones[7].attributes[7], 0); // the mix mode
    EXPECT_FALSE(engine->isActive(nullptr));
}

TEST_F(EngineFixture, StepRateIndexIsNormalisedAndLimited) {
    const std::pair<float, int> cases[] = {{0.0f, 0},   {1.0f, 1},    {5.7f, 5},  {10.0f, 10}, {11.0f, 10},
                                           {12.0f, 10}, {500.0f, 10}, {-3.0f, 0}, {NAN, 0}};
    // The stored index is truncated and clamped to 0..10, and negatives and NaN map to 0; e.g. 5.7
    // gives 5 and 500 gives 10.
    for (auto [stored, index] : cases) EXPECT_EQ(T2Engine::normaliseStepRateIndex(stored), index) << stored;
    // setPattern writes the clamped index back (11 becomes 10); index 10 means 3 steps per beat,
    // so samplesPerStep is samplesPerBeatD / 3.
    engine->stepRate[3] = 11.0f;
    EXPECT_TRUE(engine->setPattern(3));
    EXPECT_EQ(engine->stepRate[3], 10.0f);
    EXPECT_EQ(info.stepLength, 3.0);
    EXPECT_DOUBLE_EQ(info.samplesPerStep, info.samplesPerBeatD / 3.0);
    EXPECT_EQ(*engine->loopLink.loopEnd, engine->loopEnd[3]);
    // Pattern 12 lies beyond the twelve patterns, so it is refused and pattern 3 stays current.
    EXPECT_FALSE(engine->setPattern(12));
    EXPECT_EQ(engine->currentPattern.load(), 3);
}

TEST_F(EngineFixture, CopyAndPasteAPatternKeepsTheTargetsLink) {
    T2ZoneData& z = addZone(4, 2, 5, 2);
    z.params[1].value = 0.3f;
    z.params[1].mode = kT2ModSine;
    z.attributes[2] = 1;
    engine->loopStart[2] = 1;
    engine->loopEnd[2] = 6;
    engine->stepRate[2] = 3.0f;
    // The paste brings zones, nextId, loop and step rate, but the pasted containers and parameters
    // point at the target engine's own loopLink and stepIncrement.
    engine->copyPattern(2, -1);
    engine->copyPattern(2, 5);
    const T2ZoneContainer& pasted = engine->patterns[5][4];
    EXPECT_EQ(pasted.getNumZones(), 1);
    EXPECT_EQ(pasted.nextId, engine->patterns[2][4].nextId);
    EXPECT_EQ(pasted.zones[0].start, 2u);
    EXPECT_EQ(pasted.zones[0].params[1].value, 0.3f);
    EXPECT_EQ(pasted.zones[0].params[1].mode, kT2ModSine);
    EXPECT_EQ(pasted.zones[0].attributes[2], 1);
    EXPECT_EQ(pasted.link, &engine->loopLink);
    EXPECT_EQ(pasted.zones[0].params[1].stepClock, &engine->stepIncrement);
    EXPECT_EQ(engine->loopStart[5], 1);
    EXPECT_EQ(engine->loopEnd[5], 6);
    EXPECT_EQ(engine->stepRate[5], 3.0f);

    // a second instance pastes the same clipboard and keeps its own link
    QxMemoryManager memory2;
    QxBPMChangeManager bpm2;
    T2SystemInfo info2{1, &memory2, &bpm2, nullptr};
    auto other = std::make_unique<T2Engine>(info2, nullptr);
    other->copyPattern(0, 0);
    EXPECT_EQ(other->patterns[0][4].link, &other->loopLink);
    EXPECT_EQ(other->patterns[0][4].zones[0].params[1].stepClock, &other->stepIncrement);
}

TEST_F(EngineFixture, CheckedSettersRefuseStoredNonsense) {
    // setLoop refuses start >= end, a negative start, an end above 32 and pattern 12; 31..32 is
    // the last one-step loop it accepts.
    EXPECT_FALSE(engine->setLoop(0, 4, 4));
    EXPECT_FALSE(engine->setLoop(0, -1, 4));
    EXPECT_FALSE(engine->setLoop(0, 0, 33));
    EXPECT_FALSE(engine->setLoop(12, 0, 4));
    EXPECT_TRUE(engine->setLoop(0, 31, 32));
    const int32_t dup[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12};
    const int32_t out[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14};
    const int32_t rev[14] = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Only a permutation of 0..13 is accepted; a duplicate or an out-of-range entry is refused and
    // leaves the old order in place.
    EXPECT_FALSE(engine->setFxOrder(dup));
    EXPECT_FALSE(engine->setFxOrder(out));
    EXPECT_EQ(engine->fxOrder[13], 13);
    EXPECT_TRUE(engine->setFxOrder(rev));
    EXPECT_EQ(engine->fxOrder[0], 13);
}

TEST_F(EngineFixture, ZoneGatesOnAtItsFirstStepAndOffAfterItsLast) {
    MockEffect* mock = installMock(13, 5);
    std::vector<GateEvent> events;
    mock->onGate = [&](unsigned gate, int at) { events.push_back({gate, at, engine->currentStep}); };
    addZone(13, 4, 7);
    setTempo(120.0, 3); // sixteenths: 5512.5 samples per step
    engine->loopEnd[0] = 16;
    // At 120 BPM and 44.1 kHz a step is 22050 / 4 = 5512.5 samples; ten steps in 4096-sample
    // blocks put zone edges inside blocks.
    run(static_cast<int>(5512.5 * 10), {4096}, 0.0);
    // the mock sees samples only while its zone plays: step 4 starts at sample 22050 of the stream
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (GateEvent{1, 0, 4}));
    EXPECT_EQ(events[1].gate, 0u);
    EXPECT_EQ(events[1].step, 8);
    EXPECT_EQ(mock->totalSamples() - events[1].sample, 0); // nothing after the gate-off but the fade
    // The gate-off at step 8 comes at stream sample 44100, which is 44100 - 22050 = 22050 in the
    // mock's own count; the bounds allow ±1 for rounding.
    EXPECT_GE(events[1].sample, static_cast<int>(5512.5 * 8) - 22050 - 1);
    EXPECT_LE(events[1].sample, static_cast<int>(5512.5 * 8) - 22050 + 1);
}

TEST_F(EngineFixture, LoopFourToEightAtStepTenPlaysStepSix) {
    engine->loopStart[0] = 4;
    engine->loopEnd[0] = 8;
    setTempo(120.0, 1);
    info.ppqPos = 10.25;
    std::vector<float> l(64), r(64);
    engine->PreProcessReplacing(l.data(), r.data(), 64);
    // Step 10 in a loop of length 4 starting at 4 plays 4 + (10 - 4) mod 4 = 6.
    EXPECT_EQ(engine->currentStep, 6);
}

TEST_F(EngineFixture, EmptyLoopPlaysAsOneStepInsteadOfDividingByZero) {
    engine->loopStart[0] = 5; // stored data that bypassed the setters
    engine->loopEnd[0] = 5;
    setTempo(120.0, 3);
    run(30000, {1000}, 3.3);
    // A zero-length loop is treated as one step, so playback stays on step 5.
    EXPECT_EQ(engine->currentStep, 5);
}

TEST_F(EngineFixture, ZoneIsReactivatedAtEveryLoopWrap) {
    MockEffect* mock = installMock(13, 5);
    addZone(13, 0, 7);
    setTempo(120.0, 3);
    // Three loops of 8 steps each, minus 100 samples, so the run ends just before a fourth wrap; a
    // zone covering steps 0..7 is prepared and gated on once per loop.
    run(static_cast<int>(5512.5 * 8 * 3) - 100, {512}, 0.0);
    EXPECT_EQ(mock->count("prepare"), 3);
    int gateOn = 0;
    for (const auto& c : mock->calls) gateOn += c.op == "setGate" && c.value == 1.0f ? 1 : 0;
    EXPECT_EQ(gateOn, 3);
}

TEST_F(EngineFixture, SwitchedOffLaneEndsItsZoneAtTheNextStep) {
    MockEffect* mock = installMock(13, 5);
    addZone(13, 0, 7);
    setTempo(120.0, 3);
    run(6000, {6000}, 0.0);
    EXPECT_NE(engine->currentZone[13], nullptr);
    engine->fxEnable[13] = 0.0f;
    // The second run continues from where the first ended, so only the disabled lane changes
    // between them.
    run(6000, {6000}, 6000 / info.samplesPerBeatD);
    EXPECT_EQ(engine->currentZone[13], nullptr);
    EXPECT_EQ(mock->last("setGate")->value, 0.0f);
}

TEST_F(EngineFixture, StoppedTransportEndsZonesAndKeepsAlwaysRunSlots) {
    MockEffect* level = installMock(13, 5);
    MockEffect* delay = installMock(11, 8);
    addZone(13, 0, 7);
    setTempo(120.0, 3);
    run(2000, {2000}, 0.0);
    EXPECT_NE(engine->currentZone[13], nullptr);
    info.transportValue = 0.0f;
    const int before = delay->totalSamples();
    // With the transport value at 0 the step is -1, lane 13's zone is gated off, and always-run
    // slot 11 still receives all 1000 samples.
    run(1000, {1000}, 0.0);
    EXPECT_EQ(engine->currentStep, -1);
    EXPECT_EQ(engine->currentZone[13], nullptr);
    EXPECT_EQ(level->last("setGate")->value, 0.0f);
    EXPECT_EQ(delay->totalSamples(), before + 1000);
}

TEST_F(EngineFixture, ActivationFeedsLanesAttributesAndPreparesTheSlot) {
    MockEffect* mock = installMock(13, 5);
    T2ZoneData& z = addZone(13, 2, 5);
    z.params[0].value = 0.4f;
    z.params[1].mode = kT2ModStepSeq;
    z.params[1].steps[1] = 0.9f; // step 3 is the zone's second step
    z.params[2].mode = kT2ModStepTrain;
    z.params[2].steps[1] = 2.5f; // a pulse count reaches the effect only as a normalised value
    z.params[kT2DryWetLane].value = 0.6f;
    z.attributes[3] = 2;
    z.attributes[kT2DryWetLane] = 3;
    setTempo(120.0, 1);
    // At ppq 3.5 and one step per beat the current step is 3, the second step of a zone that
    // covers steps 2..5.
    info.ppqPos = 3.5;
    std::vector<float> l(64), r(64);
    engine->PreProcessReplacing(l.data(), r.data(), 64);
    EXPECT_EQ(engine->currentZone[13], &z);
    EXPECT_EQ(mock->last("setParameter", 0)->value, 0.4f);
    EXPECT_EQ(mock->last("setParameter", 1)->value, 0.9f);
    const MockEffect::Call* train = nullptr;
    for (const auto& c : mock->calls)
        if (c.op == "setParameter" && c.index == 2 && !train) train = &c;
    ASSERT_NE(train, nullptr);
    // The first step-train value sent is 1.0, not the stored count of 2.5.
    EXPECT_EQ(train->value, 1.0f);
    EXPECT_EQ(mock->last("setAttribute", 3)->value, 2.0f);
    // Dry/wet attribute 3 is expected to put the mixer in mode 4.
    EXPECT_EQ(engine->slots[13]->mixer.mode.load(), 4);
    EXPECT_FLOAT_EQ(engine->slots[13]->dryWet, 0.6f);
    EXPECT_EQ(mock->calls.front().op, "setGate"); // the gate comes first
    EXPECT_EQ(mock->calls.front().value, 1.0f);
    const MockEffect::Call* prepare = mock->last("prepare");
    ASSERT_NE(prepare, nullptr);
    // The run time passed to prepare spans the zone's four steps (2 to 5 inclusive) times
    // samplesPerStep.
    EXPECT_FLOAT_EQ(prepare->value, static_cast<float>(4 * info.samplesPerStep));
    EXPECT_EQ(z.params[1].envelope, &engine->slots[13]->followers[1]);
    EXPECT_EQ(z.params[3].paramIndex, 3);
}

TEST_F(EngineFixture, AutomationWinsOverRawLanesWhenPrioritised) {
    MockEffect* mock = installMock(13, 5);
    T2ZoneData& z = addZone(13, 0, 3);
    z.params[1].value = 0.2f;
    z.params[kT2DryWetLane].value = 0.3f;
    host.prioritize = true;
    // Automation indices are Level's first index 116 + 1 + parameter; with prioritize set, 0.8
    // replaces the lane's 0.2 and index 122 (parameter 5, just past Level's five) drives dryWet.
    host.automation[116 + 1 + 1] = 0.8f; // Level - Pan
    host.automation[116 + 1 + 5] = 0.7f; // Level - Dry/Wet
    setTempo(120.0, 1);
    run(64, {64}, 0.0);
    EXPECT_EQ(mock->last("setParameter", 1)->value, 0.8f);
    EXPECT_FLOAT_EQ(engine->slots[13]->dryWet, 0.7f);
}

TEST_F(EngineFixture, RealtimeUpdateOnIdleLaneAppliesTheDefaultZone) {
    MockEffect* mock = installMock(13, 5);
    engine->patterns[0][13].zones[31].params[2].value = 0.33f;
    engine->patterns[0][13].zones[31].params[7].value = 0.5f;
    // With no zone, the lane's default slot 31 is applied: its value, attribute -1 for an unset
    // attribute, dryWet from lane 7, and a retrigger flag of 1; lane 14 is ignored.
    engine->doRealtimeUpdate(13, nullptr);
    EXPECT_EQ(mock->last("setParameter", 2)->value, 0.33f);
    EXPECT_EQ(mock->last("setAttribute", 4)->value, -1.0f);
    EXPECT_FLOAT_EQ(engine->slots[13]->dryWet, 0.5f);
    EXPECT_EQ(engine->retrigger[13].load(), 1);
    engine->doRealtimeUpdate(14, nullptr); // no such lane: nothing
}

TEST_F(EngineFixture, ClockTicksReachEveryEffect) {
    MockEffect* mock = installMock(4, 6);
    // Clock ticks set the divisor to 32, smoothing to 1/32 and samples per divisor beat to
    // samplesPerBeatD / 32, and each effect sees one onSRATEChange.
    engine->useClockTicks();
    EXPECT_EQ(info.rateDivisor, 32.0f);
    EXPECT_EQ(info.rateDivisorInt, 32);
    EXPECT_FLOAT_EQ(info.smoothingFactor, 0.03125f);
    EXPECT_DOUBLE_EQ(info.samplesPerDivisorBeatD, info.samplesPerBeatD / 32.0);
    EXPECT_EQ(mock->rateChanges, 1);
}

TEST_F(EngineFixture, FollowerCoefficientsFollowTheSampleRate) {
    T2ZoneData& z = addZone(13, 0, 3);
    z.params[0].efAttack = 0.1f;
    info.setSampleRate(96000.0f);
    engine->onSRATEChange();
    // The coefficient is 2^(-6643.8555 / (attack × 500 × sampleRate)); for 0.1 at 96 kHz the
    // divisor is 0.1 × 500 × 96000 = 4,800,000.
    EXPECT_NEAR(z.params[0].efAttackCoef, std::pow(2.0, -6643.8555 / (0.1 * 500 * 96000)), 1e-6);
    // Lane 7 lies beyond Level's five parameters, so its coefficient keeps 0.99.
    EXPECT_EQ(z.params[7].efAttackCoef, static_cast<double>(0.99f)); // Level has five parameters
}
