// The edit handshake: an editing thread that holds the request never overlaps a block. The editor
// side rewrites the effect order (a plain array the audio thread reads every block) and reads the
// song position (which every processed block moves); under ThreadSanitizer any overlap is reported
// as a race, and a block that completed during an edit shows as a moved position. Sample-rate
// changes and single-effect presets take the same handshake.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxLIB.h"
#include "QxUniClientEditor.h"
#include "RunningAudio.h"

TEST(PluginHandshake, EditsNeverOverlapABlock) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    RunningAudio audio(*client, host, 256);
    int overlaps = 0;
    for (int edit = 0; edit < 300; ++edit) {
        QxUniClient::EditGuard guard(*client);
        const double position = client->ownSongPos;
        // reverse the order: the audio thread must never see the middle of this
        for (int i = 0; i < kT2NumLanes / 2; ++i)
            std::swap(client->engine.fxOrder[i], client->engine.fxOrder[kT2NumLanes - 1 - i]);
        std::this_thread::yield();
        if (client->ownSongPos != position) ++overlaps;
    }
    audio.stop();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_EQ(client->audioBusy.load(), 0);
    EXPECT_GT(audio.count(), 0);
}

// Two threads editing at once used to let a block in: the edit handshake was one flag, and the
// first editor to release it cleared it under the second. Here the host saves the state on a
// thread of its own (which also applies pending parameters under the handshake) while two editors
// reverse the effect order: no block runs inside any edit, and the saves never read an order half
// reversed.
TEST(PluginHandshake, ConcurrentEditorsAndSavesKeepBlocksOut) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    RunningAudio audio(*client, host, 128);
    std::atomic<bool> stop{false};
    std::atomic<int> overlaps{0}, edits{0}, saves{0}, torn{0};
    auto editor = [&] {
        while (!stop.load()) {
            {
                QxUniClient::EditGuard guard(*client);
                const double position = client->ownSongPos;
                for (int i = 0; i < kT2NumLanes / 2; ++i)
                    std::swap(client->engine.fxOrder[i], client->engine.fxOrder[kT2NumLanes - 1 - i]);
                std::this_thread::yield();
                if (client->ownSongPos != position) overlaps.fetch_add(1);
                edits.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // as a person edits: apart
        }
    };
    std::thread saver([&] {
        while (!stop.load()) {
            void* data = nullptr;
            if (client->getChunk(&data, false) <= 0) torn.fetch_add(1);
            // a whole order is either as made or reversed
            const QxUniClient::EditorsLock editors(*client);
            const int32_t first = client->engine.fxOrder[0];
            if (first != 0 && first != kT2NumLanes - 1) torn.fetch_add(1);
            saves.fetch_add(1);
        }
    });
    std::thread first(editor), second(editor);
    while (edits.load() < 400 || saves.load() < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.store(true);
    first.join();
    second.join();
    saver.join();
    audio.stop();

    EXPECT_EQ(overlaps.load(), 0) << "in " << edits.load() << " edits";
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_EQ(client->editDepth, 0);
}

// Edits nest on one thread (an undo command that saves the state, a load that applies pending
// parameters): the inner release must not let the audio thread in while the outer edit goes on.
TEST(PluginHandshake, NestedEditsHoldTheRequestUntilTheOutermostEnds) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();
    RunningAudio audio(*client, host, 64);
    int overlaps = 0;
    for (int edit = 0; edit < 30; ++edit) {
        QxUniClient::EditGuard outer(*client);
        const double position = client->ownSongPos;
        {
            QxUniClient::EditGuard inner(*client);
            QxChunk chunk;
            client->save(chunk, true, false);
        }
        for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
        if (client->ownSongPos != position) ++overlaps;
        EXPECT_EQ(client->editRequest.load(), 1);
    }
    audio.stop();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(client->editRequest.load(), 0);
}

// The parameter names are process-wide: a host reading them from one instance while another
// instance is constructed used to meet a table being rebuilt (freed strings under the reader).
TEST(PluginHandshake, NamesStayReadableWhileAnotherInstanceIsBuilt) {
    PluginTestHome home;
    RecordingHost host;
    std::unique_ptr<QxUniClient> reader = makePlugin();
    char expected[kT2ParameterTextSize] = {};
    reader->getParameterName(50, expected);

    std::atomic<bool> stop{false};
    std::thread builder([&] {
        for (int i = 0; i < 3; ++i) makePlugin();
        stop.store(true);
    });
    bool same = true;
    while (!stop.load()) {
        char text[kT2ParameterTextSize] = {};
        reader->getParameterName(50, text);
        same = same && std::string(text) == expected;
    }
    builder.join();
    EXPECT_TRUE(same);
    EXPECT_STRNE(expected, "");
}

namespace {

// Lane f of pattern 0 gets a used zone over steps start..end with an envelope follower on every
// parameter lane.
T2ZoneData& addZone(QxUniClient& client, int f, uint64_t start, uint64_t end) {
    T2ZoneContainer& k = client.engine.patterns[0][f];
    T2ZoneData& z = k.zones[k.getUnusedZoneIdx()];
    z.start = start;
    z.end = end;
    z.id = ++k.nextId;
    for (auto& lane : z.params) {
        lane.efAttack = 0.25f;
        lane.efRelease = 0.75f;
    }
    z.params[kT2DryWetLane].value = 1.0f;
    return z;
}

} // namespace

// A new sample rate rewrites the effects' rate values, every zone's follower coefficients, the
// samples per step and the bypass fade, and ends the playing zones: all between two blocks.
TEST(PluginHandshake, SampleRateChangesLandBetweenBlocks) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();
    for (int f = 0; f < kT2NumLanes; ++f) addZone(*client, f, f % 4, f % 4 + 1);
    T2ZoneData& probe = client->engine.patterns[0][3].zones[0];

    RunningAudio audio(*client, host, 128);
    constexpr float kRates[] = {48000.0f, 96000.0f, 22050.0f, 44100.0f};
    for (int round = 0; round < 40; ++round) client->setSampleRate(kRates[round % 4]);
    client->setSampleRate(32000.0f);
    audio.stop();

    EXPECT_EQ(client->sysInfo.sampleRate, 32000.0f);
    EXPECT_EQ(client->bypassFadeStep, 1.0f / 320.0f);
    EXPECT_DOUBLE_EQ(client->sysInfo.samplesPerStep,
                     client->sysInfo.samplesPerBeatD / client->sysInfo.stepLength);
    EXPECT_EQ(probe.params[0].efAttackCoef, t2FollowerCoef(0.25f, 32000.0f));
    EXPECT_EQ(probe.params[0].efReleaseCoef, t2FollowerCoef(0.75f, 32000.0f));
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_GT(audio.count(), 3);
}

// A single-effect preset rewrites the selected zone, in link mode the other zones of its lane too,
// and the effect's values when the zone sounds: one change for the audio thread.
TEST(PluginHandshake, SingleEffectPresetsLoadBetweenBlocks) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    // the files carry the adapter's preset version, as the plug-in writes them in a host
    QxLIB::setPresetVersion(24);
    std::unique_ptr<QxUniClient> client = makePlugin();
    const int lane = 8;
    // the first zone covers the whole loop, so it sounds whenever the transport runs
    T2ZoneData& sounding = addZone(*client, lane, 0, 7);
    T2ZoneData& linked = addZone(*client, lane, 8, 9);
    T2GuiHelper& gui = client->getClientEditor()->guiHelper;
    ASSERT_TRUE(gui.setSelection({0, lane, &sounding, 0}));
    ASSERT_NE(client->linkMode, 0.0f);

    auto writePreset = [&](const std::string& name, float value) {
        sounding.params[0].value = value;
        const std::string path = home.root + "/" + name + ".qxts";
        QxStreamChunk chunk;
        EXPECT_TRUE(chunk.WriteToFile(path.c_str(), false));
        client->save(lane, chunk);
        chunk.close();
        return path;
    };
    const std::string low = writePreset("low", 0.125f);
    const std::string high = writePreset("high", 0.875f);
    RunningAudio audio(*client, host, 128);
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(client->load(lane, low.c_str()), "low");
        ASSERT_EQ(client->load(lane, high.c_str()), "high");
    }
    audio.stop();

    EXPECT_EQ(sounding.params[0].value, 0.875f);
    EXPECT_EQ(linked.params[0].value, 0.875f);
    EXPECT_EQ(client->engine.currentZone[lane], &sounding);
    EXPECT_EQ(client->engine.effects[lane]->values[0], 0.875f);
    EXPECT_EQ(client->editRequest.load(), 0);
}
