// Whole-pattern, whole-lane and effect-order restores replace what the audio thread reads every
// step; they hold the audio side off through the plug-in object's edit handshake. Under
// ThreadSanitizer a restore that overlapped a block would be reported as a race.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxUniClientEditor.h"
#include "T2PatternCommands.h"
#include "T2ValueCommands.h"

TEST(UndoHandshake, RestoresNeverOverlapABlock) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();
    T2Engine& engine = client->engine;
    T2GuiHelper* gui = &client->getClientEditor()->guiHelper;
    UndoManager stack;

    auto addZone = [&](int f, uint64_t start, uint64_t end) {
        T2ZoneContainer& k = engine.patterns[0][f];
        T2ZoneData& z = k.zones[k.getUnusedZoneIdx()];
        z.start = start;
        z.end = end;
        z.id = ++k.nextId;
        z.params[kT2DryWetLane].value = 1.0f;
    };
    for (int f = 0; f < kT2NumLanes; ++f) addZone(f, f % 4, f % 4 + 2);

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

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(128, 0.25f), r(128, -0.25f);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        while (!stop.load()) {
            client->processReplacing(in, out, 128);
            blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < 20; ++round) {
        while (stack.undo(client.get())) {
        }
        while (stack.redo(client.get())) {
        }
    }
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_EQ(engine.fxOrder[0], kT2NumLanes - 1);
    EXPECT_EQ(engine.patterns[0][3].getNumZones(), 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_GT(blocks.load(), 3);
}
