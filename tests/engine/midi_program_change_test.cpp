// Program changes load the mapped preset on a worker thread while the audio thread runs; the
// latest change wins, and the object waits for a running load before it goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxChunkBankManager.h"
#include "QxRegistry.h"

namespace {

namespace fs = std::filesystem;

class ProgramChange : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path content = fs::path(home.root) / "content";
        const fs::path bank = content / "Presets" / "MIDI PROGRAMS";
        fs::create_directories(bank);
        QxRegistry registry("Tessaly2");
        registry.setkeyvalue("contentpath", (content.string() + "/").c_str());
        // three presets told apart by their swing
        auto writer = makePlugin();
        const float swings[] = {0.1f, 0.4f, 0.7f};
        for (int i = 0; i < 3; ++i) {
            writer->setParameter(kT2Swing, swings[i]);
            const std::string path = (bank / ("0" + std::to_string(i) + " Program.qxt2")).string();
            ASSERT_TRUE(writer->saveGlobalPreset(path.c_str()));
        }
        client = makePlugin();
        ASSERT_NE(client->bankManager->getMidiPrg(2), nullptr);
    }

    static VstMidiEvent programChange(int program, int offset) {
        VstMidiEvent e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(0xC0);
        e.midiData[1] = static_cast<char>(program);
        return e;
    }

    // One block on the calling thread with the given program changes.
    void block(std::vector<VstMidiEvent> changes) {
        std::vector<char> storage(sizeof(VstEvents) + changes.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = static_cast<VstInt32>(changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&changes[i]);
        client->processEvents(events);
        std::vector<float> l(256, 0.1f), r(256, 0.1f);
        float* io[2] = {l.data(), r.data()};
        client->processReplacing(io, io, 256);
    }

    void waitIdle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((client->programChangePending.load() != 0 || client->busyCounter.load() != 0) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(client->programChangePending.load(), 0);
    }

    PluginTestHome home;
    RecordingHost host;
    std::unique_ptr<QxUniClient> client;
};

TEST_F(ProgramChange, LoadsTheMappedPresetAndTheLastOfTwoInOneBlock) {
    block({programChange(1, 10)});
    waitIdle();
    EXPECT_FLOAT_EQ(client->engine.swing.load(), 0.4f);
    EXPECT_EQ(client->currentPresetName, "01 Program");

    block({programChange(0, 10), programChange(2, 20)});
    waitIdle();
    EXPECT_FLOAT_EQ(client->engine.swing.load(), 0.7f);

    // a program without a preset does nothing
    block({programChange(90, 0)});
    EXPECT_EQ(client->programChangePending.load(), 0);
}

TEST_F(ProgramChange, ChangesWhileAudioRunsAreNotLostAndTheObjectOutlivesTheWorker) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread audio([&] {
        for (int b = 0; !stop.load(); ++b) {
            // a burst of changes; the last one (block 29) names program 0
            if (b < 30)
                block({programChange(b % 3, 0), programChange((b + 1) % 3, 64)});
            else
                block({});
            // blocks skipped while a load holds the audio thread off keep their events queued
            if (b >= 29 && client->midiQueue.pendingCount() == 0) sent.store(1);
            std::this_thread::yield();
        }
    });
    while (sent.load() == 0) std::this_thread::yield();
    stop.store(true);
    audio.join();
    waitIdle();
    EXPECT_FLOAT_EQ(client->engine.swing.load(), 0.1f);
    client.reset(); // must wait for any worker still inside the object
}

} // namespace
