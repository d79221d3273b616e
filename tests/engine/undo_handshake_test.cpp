// Whole-pattern, whole-lane and effect-order restores, selection restores and step-rate changes
// replace what the audio thread reads every step; they hold the audio side off through the plug-in
// object's edit handshake. Under ThreadSanitizer a restore that overlapped a block would be
// reported as a race.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxUniClientEditor.h"
#include "RunningAudio.h"
#include "T2PatternCommands.h"
#include "T2ValueCommands.h"

namespace {

// One more block on the calling thread, from the start of a step, once the audio thread has ended.
void renderOneBlock(QxUniClient& client) {
    std::vector<float> l(128, 0.25f), r(128, -0.25f);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    client.engine.lastStep = -1;
    client.processReplacing(in, out, 128);
}

// A used zone over steps start..end of lane f in pattern p.
T2ZoneData& addZone(T2Engine& engine, int p, int f, uint64_t start, uint64_t end) {
    T2ZoneContainer& k = engine.patterns[p][f];
    T2ZoneData& z = k.zones[k.getUnusedZoneIdx()];
    z.start = start;
    z.end = end;
    z.id = ++k.nextId;
    z.params[kT2DryWetLane].value = 1.0f;
    return z;
}

// A plug-in object on a playing host, with its editor's selection and an undo stack.
class UndoHandshake : public ::testing::Test {
protected:
    PluginTestHome home;
    RecordingHost host;
    std::unique_ptr<QxUniClient> client = [this] {
        host.setTransport(true, 0.0);
        return makePlugin();
    }();
    T2Engine& engine = client->engine;
    T2GuiHelper* gui = &client->getClientEditor()->guiHelper;
    UndoManager stack;
};

} // namespace

TEST_F(UndoHandshake, RestoresNeverOverlapABlock) {

    for (int f = 0; f < kT2NumLanes; ++f) addZone(engine, 0, f, f % 4, f % 4 + 2);

    // the edits themselves are made under the handshake here, so only the restores are under test
    stack.addCommand(new QxCommandT2PatternContent(&engine, 0, gui, true));
    {
        QxUniClient::EditGuard guard(*client);
        for (auto& k : engine.patterns[0]) k.zones[0].end = 7;
    }
    stack.addCommand(new QxCommandZoneContainerBackup(&engine.patterns[0][3], gui));
    {
        QxUniClient::EditGuard guard(*client);
        engine.patterns[0][3].zones[0].id = 0;
    }
    stack.addCommand(new QxCommandFXOrder(&engine));
    {
        int32_t reversed[kT2NumLanes];
        for (int i = 0; i < kT2NumLanes; ++i) reversed[i] = kT2NumLanes - 1 - i;
        QxUniClient::EditGuard guard(*client);
        engine.setFxOrder(reversed);
    }

    RunningAudio audio(*client, host, 128);
    for (int round = 0; round < 20; ++round) {
        while (stack.undo(client.get())) {
        }
        while (stack.redo(client.get())) {
        }
    }
    audio.stop();

    EXPECT_EQ(engine.fxOrder[0], kT2NumLanes - 1);
    EXPECT_EQ(engine.patterns[0][3].getNumZones(), 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_GT(audio.count(), 3);
}

// Undo and redo end by restoring the selection they recorded, which may switch the playing
// pattern: the step rate, and with it the samples per step, change with the pattern, and the
// random lanes read the selected lane and parameter while they play.
TEST_F(UndoHandshake, SelectionRestoresSwitchPatternsBetweenBlocks) {

    constexpr int kRate[2] = {4, 3};
    T2ZoneData* first[2][2] = {};
    for (int p : {0, 1}) {
        engine.stepRate[p] = static_cast<float>(kRate[p]);
        for (int i = 0; i < 2; ++i)
            for (uint64_t step = 0; step < 8; ++step) {
                T2ZoneData& z = addZone(engine, p, 2 + 3 * i, step, step);
                for (auto& lane : z.params) lane.mode = kT2ModRandom;
                if (step == 0) first[p][i] = &z;
            }
    }
    ASSERT_TRUE(gui->setSelection({0, 2, first[0][0], 1}));
    stack.addCommand(new QxCommandT2PatternContent(&engine, 0, gui, true));
    ASSERT_TRUE(gui->setSelection({1, 5, first[1][1], 3}));
    stack.addCommand(new QxCommandT2PatternContent(&engine, 1, gui, true));
    // copies the zones with the played mark the random lanes set meanwhile
    stack.addCommand(new QxCommandZoneContainerBackup(&engine.patterns[1][5], gui));

    RunningAudio audio(*client, host, 128);
    for (int round = 0; round < 60; ++round) {
        while (stack.undo(client.get())) {
        }
        // as the value commands and the parameter panel select a parameter
        t2undo::selectParameter(gui, round % kT2NumParamLanes);
        while (stack.redo(client.get())) {
        }
    }
    audio.stop();

    EXPECT_EQ(engine.playingPattern(), 1);
    EXPECT_EQ(gui->currentLane, 5);
    EXPECT_EQ(gui->selectedParam[5], 3);
    EXPECT_EQ(client->sysInfo.stepLength, s_t2tempis[kRate[1]]);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep, client->sysInfo.samplesPerBeatD / s_t2tempis[kRate[1]]);
    renderOneBlock(*client);
    EXPECT_EQ(engine.stepSamples, client->sysInfo.samplesPerStepInt);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_GT(audio.count(), 3);
}

// A step-rate edit, its undo and its redo re-time the step clock of the playing pattern.
TEST_F(UndoHandshake, StepRateEditsAndTheirUndoApplyBetweenBlocks) {
    for (int f = 0; f < kT2NumLanes; ++f) addZone(engine, 0, f, f % 4, f % 4 + 1);

    RunningAudio audio(*client, host, 128);
    int last = 0;
    for (int round = 0; round < 200; ++round) {
        last = 1 + round % (kT2NumStepRates - 1);
        // the edit as the main view makes it
        stack.addCommand(new QxCommandTempoChange(gui));
        {
            QxUniClient::EditGuard guard(*client);
            engine.setStepRate(0, last);
        }
        ASSERT_TRUE(stack.undo(client.get()));
        ASSERT_TRUE(stack.redo(client.get()));
    }
    audio.stop();

    EXPECT_EQ(engine.stepRate[0], static_cast<float>(last));
    EXPECT_EQ(client->sysInfo.stepLength, s_t2tempis[last]);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep, client->sysInfo.samplesPerBeatD / s_t2tempis[last]);
    renderOneBlock(*client);
    EXPECT_EQ(engine.stepSamples, client->sysInfo.samplesPerStepInt);
    EXPECT_EQ(client->editRequest.load(), 0);
}
