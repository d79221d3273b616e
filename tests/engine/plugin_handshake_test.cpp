// The edit handshake: an editing thread that holds the request never overlaps a block. The editor
// side rewrites the effect order (a plain array the audio thread reads every block) and reads the
// song position (which every processed block moves); under ThreadSanitizer any overlap is reported
// as a race, and a block that completed during an edit shows as a moved position.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"

TEST(PluginHandshake, EditsNeverOverlapABlock) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(256, 0.25f), r(256, -0.25f);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        while (!stop.load()) {
            client->processReplacing(in, out, 256);
            host.time.ppqPos += 256 / 22050.0;
            blocks.fetch_add(1);
        }
    });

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
    // let the audio side run a few blocks after the last edit
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(client->editRequest.load(), 0);
    EXPECT_EQ(client->audioBusy.load(), 0);
    EXPECT_GT(blocks.load(), 0);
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
