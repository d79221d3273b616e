#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "PluginFixture.h"

namespace {

// One object for the suite (building one takes a while under the sanitizers); each test uses its
// own parameters and puts back the shared settings it changes.
class PluginParameters : public SharedPluginFixture {
protected:
    void SetUp() override { host->clearCalls(); }
    std::string display(int index) {
        char text[kT2ParameterTextSize] = {};
        client->getParameterDisplay(index, text);
        return text;
    }
};

} // namespace

TEST_F(PluginParameters, GlobalParametersReachMixerSwingAndPattern) {
    client->setParameter(kT2DryWet, 0.25f);
    EXPECT_FLOAT_EQ(client->globalMixer.value.load(), 0.25f);
    client->setParameter(kT2Swing, 0.6f);
    EXPECT_FLOAT_EQ(client->engine.swing.load(), 0.6f);
    EXPECT_FLOAT_EQ(client->getParameter(kT2Swing), 0.6f);

    const std::pair<float, int> patterns[] = {{0.0f, 0}, {0.04f, 0}, {0.05f, 1},
                                              {0.5f, 6}, {1.0f, 11}, {0.0f, 0}};
    for (const auto& [value, pattern] : patterns) {
        client->setParameter(kT2Pattern, value);
        client->applyPendingParameters();
        EXPECT_EQ(client->engine.playingPattern(), pattern) << value;
        EXPECT_EQ(display(kT2Pattern), std::to_string(pattern + 1));
        EXPECT_EQ(client->sysInfo.samplesPerStep,
                  client->sysInfo.samplesPerBeatD / client->sysInfo.stepLength);
    }
}

TEST_F(PluginParameters, EffectEntriesReachEnableSlotOrEffect) {
    // On/Off: any value above 0 switches on; the display shows the engine's state
    client->setParameter(4, 0.0f);
    EXPECT_EQ(client->engine.fxEnable[0].load(), 0.0f);
    EXPECT_EQ(display(4), "Off");
    client->setParameter(4, 0.01f);
    EXPECT_EQ(client->engine.fxEnable[0].load(), 1.0f);
    EXPECT_EQ(display(4), "On");

    // Dry/Wet entry of an effect with fewer than eight parameters: the slot's mix
    client->setParameter(12, 0.3f);
    client->applyPendingParameters();
    EXPECT_FLOAT_EQ(client->engine.slots[0]->dryWet, 0.3f);

    // An effect parameter, and the Delay's own Wet, which is a parameter of the effect
    client->setParameter(5, 0.42f);
    client->applyPendingParameters();
    EXPECT_FLOAT_EQ(client->engine.effects[0]->values[0], 0.42f);
    const float slotMix = client->engine.slots[11]->dryWet;
    client->setParameter(106, 0.77f); // Delay - Wet
    client->applyPendingParameters();
    EXPECT_FLOAT_EQ(client->engine.effects[11]->values[7], 0.77f);
    EXPECT_EQ(client->engine.slots[11]->dryWet, slotMix);

    // a new instance shows the value the effect plays with (Spectrum - Frequency)
    char inForce[kT2ParameterTextSize];
    std::snprintf(inForce, sizeof inForce, "%3.2f ", client->engine.effects[5]->values[3] * 100.0f);
    EXPECT_EQ(display(50), std::string(inForce));
    client->setParameter(50, 0.25f);
    EXPECT_EQ(display(50), "25.00 ");
    EXPECT_EQ(display(123), "unused");

    char text[kT2ParameterTextSize];
    client->getParameterDisplayByValue(2, 0.5f, text);
    EXPECT_STREQ(text, "50.00 ");
    client->getParameterDisplayByValue(13, 1.0f, text); // an On/Off entry
    EXPECT_STREQ(text, "100.00 ");
    client->getParameterDisplayByValue(5, 0.5f, text); // the effect's own text
    char own[kQxValueTextSize] = {};
    client->engine.effects[0]->getParameterValueStringWithMode(0, 0, 0.5f, own);
    EXPECT_STREQ(text, own);
}

// A host change from outside the audio thread is stored at once and put into force by the next
// block, before its audio; changes that come before that block leave only the newest.
TEST_F(PluginParameters, ChangesFromOutsideTheAudioThreadActAtTheNextBlock) {
    client->setParameter(kT2Pattern, 0.0f);
    client->setParameter(5, 0.1f);
    client->applyPendingParameters();
    ASSERT_EQ(client->engine.playingPattern(), 0);

    client->setParameter(kT2Pattern, 4.0f / 11.0f);
    client->setParameter(5, 0.25f);
    client->setParameter(5, 0.75f);
    EXPECT_FLOAT_EQ(client->getParameter(5), 0.75f);
    EXPECT_EQ(client->engine.playingPattern(), 0);
    EXPECT_FLOAT_EQ(client->engine.effects[0]->values[0], 0.1f);

    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    float* io[2] = {l.data(), r.data()};
    client->processReplacing(io, io, 64);
    EXPECT_EQ(client->engine.playingPattern(), 4);
    EXPECT_EQ(client->sysInfo.samplesPerStep, client->sysInfo.samplesPerBeatD / client->sysInfo.stepLength);
    EXPECT_FLOAT_EQ(client->engine.effects[0]->values[0], 0.75f);

    client->setParameter(kT2Pattern, 0.0f);
    client->applyPendingParameters();
}

TEST_F(PluginParameters, TheValueTableHoldsWhatIsInForceFromConstructionAndAfterAState) {
    // A new object reported every value as 0, so hosts showed every lane's switch "Off" while
    // all of them played; a state with a lane off left that lane's value as it was.
    auto saved = makePlugin();
    for (int t = 0; t < kT2NumLanes; ++t)
        EXPECT_EQ(saved->getParameter(saved->firstParameterIndex[t]), 1.0f) << t;
    EXPECT_EQ(saved->getParameter(kT2DryWet), saved->globalMixer.value.load());
    EXPECT_EQ(saved->getParameter(5), saved->engine.effects[0]->values[0]);    // Looper A - Size
    EXPECT_EQ(saved->getParameter(12), saved->engine.slots[0]->dryWet);        // Looper A - Dry/Wet
    EXPECT_EQ(saved->getParameter(106), saved->engine.effects[11]->values[7]); // Delay - Wet

    saved->setParameter(30, 0.0f); // Ring off
    void* data = nullptr;
    const VstInt32 size = saved->getChunk(&data);
    ASSERT_GT(size, 0);
    const std::vector<char> state(static_cast<char*>(data), static_cast<char*>(data) + size);
    auto loaded = makePlugin();
    ASSERT_EQ(loaded->getParameter(30), 1.0f);
    ASSERT_NE(loaded->setChunk(const_cast<char*>(state.data()), size), 0);
    for (int t = 0; t < kT2NumLanes; ++t)
        EXPECT_EQ(loaded->getParameter(loaded->firstParameterIndex[t]), t == 3 ? 0.0f : 1.0f) << t;
}

TEST_F(PluginParameters, AutomationValuesFollowTheEditorStates) {
    client->setParameter(60, 0.2f);
    EXPECT_FLOAT_EQ(client->automationValues[60], 0.2f);
    client->automationStates[60] = 1; // held by the editor
    client->setParameter(60, 0.4f);
    EXPECT_FLOAT_EQ(client->automationValues[60], 0.2f);
    client->automationStates[60] = 2; // released: the next value only returns the state
    client->setParameter(60, 0.5f);
    EXPECT_FLOAT_EQ(client->automationValues[60], 0.2f);
    EXPECT_EQ(client->automationStates[60], 0);
    client->setParameter(60, 0.6f);
    EXPECT_FLOAT_EQ(client->automationValues[60], 0.6f);
    EXPECT_FLOAT_EQ(client->getAutomationValue(60), 0.6f);
    EXPECT_EQ(client->getAutomationValue(-3), -1.0f);
    EXPECT_EQ(client->getAutomationValue(500), -1.0f);
    // global parameters are not recorded
    client->setParameter(kT2Swing, 0.9f);
    EXPECT_EQ(client->automationValues[kT2Swing], -1.0f);
}

TEST_F(PluginParameters, StartStopOnlyActsWithoutHostSync) {
    client->setParameter(kT2StartStop, 1.0f);
    client->applyPendingParameters();
    EXPECT_FALSE(client->startStop.load());
    EXPECT_FLOAT_EQ(client->getParameter(kT2StartStop), 1.0f);

    client->hostSync = 0.0f;
    client->ownSongPos = 3.0;
    client->engine.lastStep = 5;
    client->setParameter(kT2StartStop, 0.8f);
    client->applyPendingParameters();
    EXPECT_TRUE(client->startStop.load());
    EXPECT_EQ(client->engine.lastStep, -1);
    EXPECT_EQ(client->ownSongPos, 0.0);
    EXPECT_EQ(client->sysInfo.transportValue, 1.0f);
    client->setParameter(kT2StartStop, 0.2f);
    client->applyPendingParameters();
    EXPECT_FALSE(client->startStop.load());
    client->hostSync = 1.0f;
}

TEST_F(PluginParameters, AutomatedChangesTellTheHost) {
    client->setParameterAutomated(kT2Swing, 0.35f);
    EXPECT_FLOAT_EQ(client->engine.swing.load(), 0.35f);
    client->setParameterAutomated(50, 0.8f);
    client->applyPendingParameters();
    const float effectValue = client->engine.effects[5]->values[3];
    EXPECT_FLOAT_EQ(client->getParameter(50), 0.8f);
    EXPECT_NE(effectValue, 0.8f); // the value reaches the effect when the host echoes it
    client->setParameterAutomated(123, 0.5f);

    const auto calls = host->callsWith(audioMasterAutomate);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].index, kT2Swing);
    EXPECT_FLOAT_EQ(calls[0].opt, 0.35f);
    EXPECT_EQ(calls[1].index, 50);
    EXPECT_FLOAT_EQ(calls[1].opt, 0.8f);

    host->clearCalls();
    EXPECT_TRUE(client->beginEdit(10000));
    EXPECT_TRUE(client->endEdit(12345));
    EXPECT_TRUE(host->callsWith(audioMasterBeginEdit).empty());
    EXPECT_FALSE(client->beginEdit(7)); // the adapter answers 0
    EXPECT_FALSE(client->endEdit(7));
    ASSERT_EQ(host->callsWith(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(host->callsWith(audioMasterBeginEdit)[0].index, 7);
    EXPECT_EQ(host->callsWith(audioMasterEndEdit)[0].index, 7);
}

TEST_F(PluginParameters, BadIndicesAndValuesChangeNothing) {
    const float swing = client->engine.swing.load();
    for (int index : {-1, -1000, 123, 125, 1 << 20}) {
        client->setParameter(index, 0.7f);
        EXPECT_EQ(client->getParameter(index), 0.0f);
    }
    client->setParameter(kT2Swing, std::nanf(""));
    client->setParameter(kT2Swing, INFINITY);
    EXPECT_EQ(client->engine.swing.load(), swing);
    // values outside 0..1 are limited; a huge pattern value still names pattern 11
    client->setParameter(kT2Pattern, 1e9f);
    client->applyPendingParameters();
    EXPECT_EQ(client->engine.playingPattern(), 11);
    client->setParameter(kT2Pattern, -4.0f);
    client->applyPendingParameters();
    EXPECT_EQ(client->engine.playingPattern(), 0);
}

TEST_F(PluginParameters, RandomTriggerFiresOnARisingEdge) {
    T2ZoneContainer& lane = client->engine.patterns[0][3];
    lane.zones[0].id = 1;
    lane.zones[0].start = 2; // inside the default loop 0..8
    lane.zones[1].id = 2;
    lane.zones[1].start = 12; // outside it

    const int32_t count = client->randomCount;
    auto trigger = [&](float value) {
        client->setParameter(kT2RandomTriggerIndex, value);
        client->applyPendingParameters();
    };
    trigger(1.0f);
    EXPECT_EQ(client->randomCount, count + 1);
    EXPECT_FALSE(lane.zones[0].isUsed());
    EXPECT_TRUE(lane.zones[1].isUsed());
    trigger(1.0f);
    EXPECT_EQ(client->randomCount, count + 1);
    trigger(0.0f);
    trigger(0.9f);
    EXPECT_EQ(client->randomCount, count + 2);
    // edges that come before a block are each run once when it starts
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f}) client->setParameter(kT2RandomTriggerIndex, v);
    EXPECT_EQ(client->randomCount, count + 2);
    client->applyPendingParameters();
    EXPECT_EQ(client->randomCount, count + 4);
    trigger(0.0f);
    lane.zones[1].id = 0;
}
