/*
 * Tests the value commands: host parameter, remote float, int and float collection, step rate,
 * loop, effect order, controller assignments and the whole-state chunk. Each command records its
 * value when built and is pushed before the change. Undo must give back the recorded value and
 * redo the changed one. Most commands start out ignorable and stop being so once the value
 * changes. Several tests also check that the edit handshake counter, and the controller map lock,
 * are back at 0 afterwards.
 */
#include <gtest/gtest.h>

#include "QxCommandRememberChunk.h"
#include "T2ValueCommands.h"
#include "UndoFixture.h"

namespace {

using UndoValue = UndoFixture;

} // namespace

TEST_F(UndoValue, ParameterChangeUndoRedoAndUntouchedKnob) {
    client->setParameter(kT2DryWet, 0.8f);
    auto* command = new QxCommandParameter(&engine, kT2DryWet);
    EXPECT_STREQ(command->getName(), "Parameter Change");
    stack.addCommand(command);
    EXPECT_TRUE(stack.undoIfIgnorable(client)); // grabbed and released without a change
    EXPECT_FLOAT_EQ(client->getParameter(kT2DryWet), 0.8f);

    stack.addCommand(new QxCommandParameter(&engine, kT2DryWet));
    EXPECT_EQ(stack.size(), 1u); // the ignored one went with the redo tail
    client->setParameter(kT2DryWet, 0.3f);
    EXPECT_FALSE(stack.undoIfIgnorable(client));
    stack.undo(client);
    EXPECT_FLOAT_EQ(client->getParameter(kT2DryWet), 0.8f);
    stack.redo(client);
    EXPECT_FLOAT_EQ(client->getParameter(kT2DryWet), 0.3f);
    // Redo reaches the mixer's atomic value as well as the value getParameter reports.
    EXPECT_FLOAT_EQ(client->globalMixer.value.load(), 0.3f);
}

TEST_F(UndoValue, RemoteValuesAndCollections) {
    float f = 0.5f;
    int32_t i = 3;
    float many[3] = {0.1f, 0.2f, 0.3f};

    auto* rf = new QxCommandRemoteFloat(&f);
    auto* ri = new QxCommandRemoteInt(&i);
    auto* rc = new QxCommandRemoteFloatCollection;
    for (float& v : many) rc->addValue(&v);
    // Called after the last addValue and before the command is pushed.
    rc->finishAddValue();
    EXPECT_TRUE(rf->canBeIgnored());
    EXPECT_TRUE(ri->canBeIgnored());
    EXPECT_TRUE(rc->canBeIgnored());
    stack.addCommand(rf);
    stack.addCommand(ri);
    stack.addCommand(rc);
    f = 0.9f;
    i = 7;
    many[1] = 0.8f;
    EXPECT_FALSE(rf->canBeIgnored());
    EXPECT_FALSE(ri->canBeIgnored());
    EXPECT_FALSE(rc->canBeIgnored());

    for (int pass = 0; pass < 2; ++pass) {
        // Undoes all three, newest first. The second pass checks that an undo after a redo gives
        // the same values.
        while (stack.undo(client)) {
        }
        EXPECT_FLOAT_EQ(f, 0.5f);
        EXPECT_EQ(i, 3);
        EXPECT_FLOAT_EQ(many[1], 0.2f);
        while (stack.redo(client)) {
        }
        EXPECT_FLOAT_EQ(f, 0.9f);
        EXPECT_EQ(i, 7);
        EXPECT_FLOAT_EQ(many[0], 0.1f);
        EXPECT_FLOAT_EQ(many[1], 0.8f);
    }
    QxCommandRemoteFloatCollection empty;
    // A collection with no values has nothing that could change.
    EXPECT_TRUE(empty.canBeIgnored());
}

TEST_F(UndoValue, StepRateFollowsUndoAndRedoWhenThePatternIsCurrent) {
    engine.stepRate[0] = 3.0f;
    engine.applyStepRate(0);
    auto* command = new QxCommandTempoChange(gui);
    stack.addCommand(command);
    engine.stepRate[0] = 7.0f;
    engine.applyStepRate(0);
    // Undo puts rate 3 back and re-times the clock: stepLength becomes s_t2tempis[3], and
    // samplesPerStep is samplesPerBeatD divided by it.
    stack.undo(client);
    EXPECT_EQ(engine.stepRate[0], 3.0f);
    EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength, s_t2tempis[3]);
    EXPECT_DOUBLE_EQ(engine.sysInfo->samplesPerStep, engine.sysInfo->samplesPerBeatD / s_t2tempis[3]);
    stack.redo(client);
    EXPECT_EQ(engine.stepRate[0], 7.0f);
    EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength, s_t2tempis[7]);

    // normalise and denormalise undo each other for every rate index, and index 0 maps to 0.
    for (int k = 0; k < kT2NumStepRates; ++k)
        EXPECT_EQ(QxCommandTempoChange::denormalise(QxCommandTempoChange::normalise(static_cast<float>(k))),
                  k);
    EXPECT_EQ(QxCommandTempoChange::normalise(0.0f), 0.0f);
}

TEST_F(UndoValue, LoopUndoActsOnThePatternCurrentAtUndo) {
    auto* command = new QxCommandLoopSetting(&engine);
    stack.addCommand(command);
    EXPECT_TRUE(command->canBeIgnored());
    engine.loopStart[0] = 2;
    engine.loopEnd[0] = 6;
    EXPECT_FALSE(command->canBeIgnored());
    // The switch to pattern 1 comes after the push. Undo writes the recorded loop, 0 to 8, into
    // pattern 1 and leaves pattern 0 at 2..6.
    engine.setPattern(1);
    engine.loopStart[1] = 4;
    engine.loopEnd[1] = 5;
    stack.undo(client);
    EXPECT_EQ(engine.loopStart[1], 0);
    EXPECT_EQ(engine.loopEnd[1], 8);
    EXPECT_EQ(engine.loopStart[0], 2);
    stack.redo(client);
    EXPECT_EQ(engine.loopStart[1], 4);
    EXPECT_EQ(engine.loopEnd[1], 5);
}

TEST_F(UndoValue, EffectOrderUndoAndRedo) {
    int32_t original[kT2NumLanes];
    std::copy(std::begin(engine.fxOrder), std::end(engine.fxOrder), original);
    stack.addCommand(new QxCommandFXOrder(&engine));
    int32_t reversed[kT2NumLanes];
    for (int i = 0; i < kT2NumLanes; ++i) reversed[i] = kT2NumLanes - 1 - i;
    engine.setFxOrder(reversed);
    stack.undo(client);
    EXPECT_TRUE(std::equal(std::begin(original), std::end(original), engine.fxOrder));
    stack.redo(client);
    EXPECT_TRUE(std::equal(std::begin(reversed), std::end(reversed), engine.fxOrder));
    EXPECT_EQ(client->editRequest.load(), 0);
    // Puts the original order back directly, outside the stack.
    engine.setFxOrder(original);
}

TEST_F(UndoValue, FirstControllerAssignmentIsAChangeAndUndoRemovesIt) {
    for (auto& l : client->midiRemotes) l.clear();
    auto* command = new QxCommandMidiAssignments(gui);
    // The name is compared with its trailing space.
    EXPECT_STREQ(command->getName(), "QxCommandMidiAssignments ");
    stack.addCommand(command);
    // Ignorable while every controller list is still as recorded, which is empty.
    EXPECT_TRUE(command->canBeIgnored());
    T2RemoteConnection c;
    c.lane = 3;
    c.parameter = 2;
    client->midiRemotes[74].push_back(c);
    EXPECT_FALSE(command->canBeIgnored());
    stack.undo(client);
    for (const auto& l : client->midiRemotes) EXPECT_TRUE(l.empty());
    stack.redo(client);
    ASSERT_EQ(client->midiRemotes[74].size(), 1u);
    EXPECT_EQ(client->midiRemotes[74][0], c);
    EXPECT_EQ(client->midiMapLock.load(), 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    client->midiRemotes[74].clear();
}

TEST_F(UndoValue, WholeStateUndoRestoresStateAndProgram) {
    addZone(2, 1, 3, 0.3f);
    client->setProgramVar(4);
    const auto before = state();
    // Records the whole state and the program number, 4, at construction.
    auto* command = new QxCommandRememberChunk(client);
    ASSERT_FALSE(command->wordsBefore.empty());
    EXPECT_TRUE(command->needReInit());
    stack.addCommand(command);
    // what a program change does: another state, another number
    lane(2).zones[0].id = 0;
    addZone(7, 0, 5, 0.8f);
    client->setProgramVar(9);
    const auto after = state();

    // Undo puts back both the state and program 4; redo puts back the edited state and program 9.
    stack.undo(client);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(client->getProgram(), 4);
    stack.redo(client);
    EXPECT_EQ(state(), after);
    EXPECT_EQ(client->getProgram(), 9);
}
