// The edit handshake: an editing thread that holds the request never overlaps a block. The editor
// side rewrites the effect order (a plain array the audio thread reads every block) and reads the
// song position (which every processed block moves); under ThreadSanitizer any overlap is reported
// as a race, and a block that completed during an edit shows as a moved position. Sample-rate
// changes and single-effect presets take the same handshake.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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
// reversed. The editors make a set number of edits and the saver saves until they are done, so the
// test ends however loaded the machine.
TEST(PluginHandshake, ConcurrentEditorsAndSavesKeepBlocksOut) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    constexpr int kEditsEach = 200, kSavesAtLeast = 40;
    RunningAudio audio(*client, host, 128);
    std::atomic<int> overlaps{0}, edits{0}, saves{0}, torn{0};
    auto editor = [&] {
        for (int edit = 0; edit < kEditsEach; ++edit) {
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
        while (edits.load() < 2 * kEditsEach || saves.load() < kSavesAtLeast) {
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
    first.join();
    second.join();
    saver.join();
    audio.stop();

    EXPECT_EQ(edits.load(), 2 * kEditsEach);
    EXPECT_EQ(overlaps.load(), 0) << "in " << edits.load() << " edits";
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_EQ(client->editDepth, 0);
}

// A host saving without pause held the editors' lock through each save's compression and took it
// again at once, so an editor could wait through save after save. The lock covers the copy alone:
// an editor that comes upon a save gets in while that save compresses, before the next copy. The
// saves finished while an editor waits are counted (a structural bound, not a speed); the longest
// wait is told.
TEST(PluginHandshake, EditorsGetInBetweenTheSavesOfAHostSavingWithoutPause) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    constexpr int kEditsEach = 100;
    // The save under way when an editor comes finishes before the editor's turn only when the
    // editor was not scheduled in time; more than a few would be the lock held over the saves.
    constexpr int kSavesPassingAnEditor = 4;
    RunningAudio audio(*client, host, 128);
    std::atomic<int> saves{0}, editorsDone{0};
    std::thread saver([&] {
        while (editorsDone.load() < 2) {
            void* data = nullptr;
            client->getChunk(&data, false);
            saves.fetch_add(1);
        }
    });
    struct Waits {
        int mostSaves = 0;
        double longestMs = 0.0;
    };
    Waits waits[2];
    auto editor = [&](Waits& w) {
        // the saver is under way before the first wait is measured
        while (saves.load() < 2) std::this_thread::yield();
        for (int edit = 0; edit < kEditsEach; ++edit) {
            const int savesBefore = saves.load();
            const auto asked = std::chrono::steady_clock::now();
            {
                QxUniClient::EditGuard guard(*client);
                w.mostSaves = std::max(w.mostSaves, saves.load() - savesBefore);
                w.longestMs = std::max(w.longestMs, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - asked)
                                                        .count());
                for (int i = 0; i < kT2NumLanes / 2; ++i)
                    std::swap(client->engine.fxOrder[i], client->engine.fxOrder[kT2NumLanes - 1 - i]);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        editorsDone.fetch_add(1);
    };
    std::thread first(editor, std::ref(waits[0])), second(editor, std::ref(waits[1]));
    first.join();
    second.join();
    saver.join();
    audio.stop();

    for (const Waits& w : waits) {
        std::printf("editor: longest wait %.2f ms, at most %d saves finished meanwhile (%d saves in all)\n",
                    w.longestMs, w.mostSaves, saves.load());
        EXPECT_LE(w.mostSaves, kSavesPassingAnEditor) << "longest wait " << w.longestMs << " ms";
    }
}

// The audio thread takes a host's tempo change while a save on another thread writes the tempo
// into the chunk's header: the tempo is stored and read whole (ThreadSanitizer tells a plain
// one), and every save holds one of the tempos the host gave.
TEST(PluginHandshake, HostTempoChangesOnTheAudioThreadBesideSaves) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    constexpr int kBlocks = 400;
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(64, 0.25f), r(64, -0.25f);
        float* io[2] = {l.data(), r.data()};
        for (int b = 0; b < kBlocks; ++b) {
            host.time.tempo = b % 2 == 0 ? 121.0 : 120.0;
            client->processReplacing(io, io, 64);
            host.time.ppqPos += 64.0 / RunningAudio::kSamplesPerBeat;
            blocks.fetch_add(1);
        }
    });
    int saves = 0, otherTempos = 0;
    while (blocks.load() < kBlocks || saves == 0) {
        void* data = nullptr;
        if (client->getChunk(&data, false) <= 0) continue;
        float tempo = 0.0f;
        std::memcpy(&tempo, static_cast<const uint32_t*>(data) + 2, sizeof tempo);
        otherTempos += tempo != 120.0f && tempo != 121.0f;
        ++saves;
    }
    audio.join();
    EXPECT_GT(saves, 0);
    EXPECT_EQ(otherTempos, 0);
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
