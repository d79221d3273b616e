// Program changes load the mapped preset on a worker thread while the audio thread runs; the
// latest change wins, and the object waits for a running load before it goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxChunkBankManager.h"
#include "QxRegistry.h"
#include "SysAlerts.h"
#include "T2StateBody.h"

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
        // five presets told apart by their swing
        auto writer = makePlugin();
        for (int i = 0; i < 5; ++i) {
            writer->setParameter(kT2Swing, swings[i]);
            const std::string path = (bank / ("0" + std::to_string(i) + " Program.qxt2")).string();
            ASSERT_TRUE(writer->saveGlobalPreset(path.c_str()));
        }
        client = makePlugin();
        ASSERT_NE(client->bankManager->getMidiPrg(2), nullptr);
    }

    static constexpr float swings[5] = {0.1f, 0.4f, 0.7f, 0.2f, 0.55f};

    static VstMidiEvent controller(int number, int value, int offset) {
        VstMidiEvent e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(0xB0);
        e.midiData[1] = static_cast<char>(number);
        e.midiData[2] = static_cast<char>(value);
        return e;
    }

    static VstMidiEvent programChange(int program, int offset) {
        VstMidiEvent e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(0xC0);
        e.midiData[1] = static_cast<char>(program);
        return e;
    }

    // One block on the calling thread with the given events.
    void block(std::vector<VstMidiEvent> changes, int frames = 256) {
        std::vector<char> storage(sizeof(VstEvents) + changes.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = static_cast<VstInt32>(changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&changes[i]);
        client->processEvents(events);
        std::vector<float> l(size_t(frames), 0.1f), r(size_t(frames), 0.1f);
        float* io[2] = {l.data(), r.data()};
        client->processReplacing(io, io, frames);
    }

    // Controller 7 moves the swing host parameter; a program's preset brings a swing of its own.
    void assignSwingToController7() {
        client->midiRemotes[7].assign(1, T2RemoteConnection{-1, -1, -1, kT2Swing, -1});
    }

    // Events at absolute sample times played on an audio thread of their own in blocks of
    // `frames`, then blocks without events until every load is done and the queue is empty.
    void playOnAudioThread(std::vector<std::pair<int64_t, VstMidiEvent>> timed, int frames) {
        std::thread audio([&] {
            size_t next = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int64_t start = 0; std::chrono::steady_clock::now() < until; start += frames) {
                std::vector<VstMidiEvent> events;
                for (; next < timed.size() && timed[next].first < start + frames; ++next) {
                    VstMidiEvent e = timed[next].second;
                    e.deltaFrames = static_cast<VstInt32>(timed[next].first - start);
                    events.push_back(e);
                }
                block(events, frames);
                if (next == timed.size() && client->programChangePending.load() == 0 &&
                    client->midiQueue.pendingCount() == 0)
                    break;
                std::this_thread::yield();
            }
        });
        audio.join();
        waitIdle();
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

    // a program without a preset starts no load: the block only notes it, to be told once later
    block({programChange(90, 0)});
    EXPECT_EQ(client->programChangePending.load(), 0);
    EXPECT_EQ(client->newestProgramPastEnd.load(), 90);
    const std::string news = client->takeProgramPastEndNews(false);
    EXPECT_EQ(news.find("Program change 90: the \"MIDI PROGRAMS\" folder holds 5 programs, numbered 0 to 4"),
              0u)
        << news;
    EXPECT_EQ(client->takeProgramPastEndNews(false), "");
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

// A controller that follows a program change, in the same block or later, is applied after the
// preset is in place, however long the load takes: the swing ends at the controller's value.
TEST_F(ProgramChange, ControllersAfterAProgramChangeWaitForItsLoad) {
    assignSwingToController7();
    for (int64_t gap : {0, 1, 37, 245, 246, 700, 3000}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        client->setParameter(kT2Swing, 0.9f);
        playOnAudioThread({{10, programChange(1, 0)}, {10 + gap, controller(7, 127, 0)}}, 256);
        EXPECT_EQ(client->currentPresetName, "01 Program");
        EXPECT_NEAR(client->engine.swing.load(), 1.0f, 1e-5f);
    }
}

// Blocks that pass through while a load holds the handshake let their time pass for the queued
// events: an event of an earlier block never plays after one of a later block.
TEST_F(ProgramChange, BlocksPassedThroughKeepTheEventsInOrder) {
    struct Step {
        bool passed; // the block is passed through (a load holds the handshake)
        std::vector<std::pair<int, int>> controllers; // (offset, value of controller 7)
    };
    const std::vector<std::vector<Step>> cases = {
        {{true, {{500, 127}}}, {true, {{100, 0}}}, {false, {}}},
        {{true, {{500, 127}}}, {false, {{100, 0}}}},
        {{false, {{500, 127}}}, {true, {{100, 0}}}, {true, {{10, 64}}}, {false, {{300, 0}}}},
        {{true, {{200, 1}, {500, 2}}}, {true, {{0, 3}}}, {true, {{100, 4}, {511, 5}}}, {false, {{0, 6}}}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        client->midiQueue.reset();
        client->sysInfo.controllerValues[7] = -1.0f;
        int last = -1;
        for (const Step& step : cases[c]) {
            std::vector<VstMidiEvent> events;
            for (auto [offset, value] : step.controllers) {
                events.push_back(controller(7, value, offset));
                last = value;
            }
            client->editRequest.store(step.passed ? 1 : 0);
            block(events, 512);
            client->editRequest.store(0);
        }
        block({}, 512); // anything still due
        EXPECT_EQ(client->midiQueue.pendingCount(), 0);
        EXPECT_FLOAT_EQ(client->sysInfo.controllerValues[7], float(last) * 0.007874016f);
    }
}

// The case as a user meets it: controller 7 at 127 late in a block and at 0 early in the next,
// over and over, while program changes load; many runs, and the last value always stays.
TEST_F(ProgramChange, ControllersAcrossLoadsEndOnTheLastValueSent) {
    assignSwingToController7();
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::pair<int64_t, VstMidiEvent>> timed;
        for (int b = 0; b < 24; ++b) {
            if (b % 6 == 0) timed.push_back({int64_t(b) * 512 + 50, programChange((b / 6) % 3, 0)});
            timed.push_back({int64_t(b) * 512 + 500, controller(7, 127, 0)});
            timed.push_back({int64_t(b + 1) * 512 + 100, controller(7, 0, 0)});
        }
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        playOnAudioThread(timed, 512);
        EXPECT_NEAR(client->engine.swing.load(), 0.0f, 1e-6f);
    }
}

// 200 program changes spread over blocks at offsets of their own, then program 4: whatever the
// loads and the blocks passed through meanwhile, the last program is the one that stays.
TEST_F(ProgramChange, AStormOfProgramChangesEndsOnTheLastOne) {
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::pair<int64_t, VstMidiEvent>> timed;
        int64_t at = 0;
        for (int i = 0; i < 200; ++i) {
            at += (i * 37 + run * 11) % 300;
            timed.push_back({at, programChange(i % 4, 0)});
        }
        timed.push_back({at + 1, programChange(4, 0)});
        playOnAudioThread(timed, 128 << (run % 3));
        EXPECT_EQ(client->currentPresetName, "04 Program");
        EXPECT_FLOAT_EQ(client->engine.swing.load(), swings[4]);
    }
}

// Rendering offline, the block waits at the change's sample for the load: when the block
// returns the preset is in place, later events of the block acted on it, and changes on one
// sample load once, the last of them.
TEST_F(ProgramChange, OfflineTheBlockWaitsForTheLoadAtTheChangesSample) {
    host.processLevel = kVstProcessLevelOffline;
    assignSwingToController7();

    block({programChange(1, 100), controller(7, 127, 100)}, 512);
    EXPECT_EQ(client->programChangePending.load(), 0);
    EXPECT_EQ(client->currentPresetName, "01 Program");
    EXPECT_NEAR(client->engine.swing.load(), 1.0f, 1e-5f);

    const int32_t loads = client->loadCounter;
    std::vector<VstMidiEvent> storm;
    for (int i = 0; i < 200; ++i) storm.push_back(programChange(i % 4, 300));
    storm.push_back(programChange(4, 300));
    block(storm, 512);
    EXPECT_EQ(client->loadCounter, loads + 1);
    EXPECT_EQ(client->currentPresetName, "04 Program");
    EXPECT_FLOAT_EQ(client->engine.swing.load(), swings[4]);

    // changes on samples of their own each load, in order, once the fade before the earlier load
    // is over; one that comes during that fade names the program it loads
    block({programChange(2, 0), programChange(3, 40), controller(7, 0, 41)}, 128);
    EXPECT_EQ(client->loadCounter, loads + 3);
    EXPECT_EQ(client->currentPresetName, "03 Program");
    EXPECT_NEAR(client->engine.swing.load(), 0.0f, 1e-6f);
    block({programChange(1, 0), programChange(2, 1)}, 64);
    EXPECT_EQ(client->loadCounter, loads + 4);
    EXPECT_EQ(client->currentPresetName, "02 Program");
    host.processLevel = kVstProcessLevelUnknown;
}

// A worker still loading a change made in real time when an offline change comes: the block
// waits for its own program, not for the worker to go idle for a moment.
TEST_F(ProgramChange, OfflineTheBlockWaitsForItsOwnProgramWhileAWorkerRuns) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        host.processLevel = kVstProcessLevelUnknown;
        block({programChange(round % 2, 0)}, 64);
        host.processLevel = kVstProcessLevelOffline;
        const int program = 2 + round % 3;
        block({programChange(program, 3)}, 64);
        EXPECT_EQ(client->currentPresetName, "0" + std::to_string(program) + " Program");
        EXPECT_FLOAT_EQ(client->engine.swing.load(), swings[program]);
        waitIdle();
    }
    host.processLevel = kVstProcessLevelUnknown;
}

// While a block waits for its load, no other edit gets in: an editor and a host loading a state
// try all the time, and none of them is ever inside while the block waits.
TEST_F(ProgramChange, WhileABlockWaitsOnlyItsLoadEnters) {
    std::vector<uint8_t> state;
    {
        void* data = nullptr;
        const VstInt32 size = client->getChunk(&data);
        ASSERT_GT(size, 0);
        state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> intruders{0};
    std::atomic<int> edits{0};
    std::thread editor([&] {
        while (!stop.load()) {
            QxUniClient::EditGuard guard(*client);
            if (client->loadAwaited.load() != 0) intruders.fetch_add(1);
            client->engine.swing = 0.3f;
            edits.fetch_add(1);
        }
    });
    std::thread loader([&] {
        while (!stop.load()) {
            std::vector<uint8_t> copy = state;
            client->setChunk(copy.data(), static_cast<VstInt32>(copy.size()));
        }
    });
    host.processLevel = kVstProcessLevelOffline;
    for (int i = 0; i < 60; ++i) block({programChange(i % 5, 7 + i)}, 128);
    host.processLevel = kVstProcessLevelUnknown;
    stop.store(true);
    editor.join();
    loader.join();
    EXPECT_EQ(intruders.load(), 0);
    EXPECT_GT(edits.load(), 0);
}

// Program changes in real time while one thread saves the state and another loads one: the
// bookkeeping of a load goes in with its state, so every save names the program it holds, and
// the name the editor shows is read whole.
TEST_F(ProgramChange, SavesAndLoadsBesideProgramChangesStayWhole) {
    std::vector<uint8_t> state;
    const std::string second =
        (fs::path(home.root) / "content" / "Presets" / "MIDI PROGRAMS" / "02 Program.qxt2").string();
    ASSERT_TRUE(client->load(second.c_str(), true));
    {
        void* data = nullptr;
        const VstInt32 size = client->getChunk(&data);
        ASSERT_GT(size, 0);
        state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        while (!stop.load()) {
            void* data = nullptr;
            const VstInt32 size = client->getChunk(&data);
            auto body = std::make_unique<T2StateBody>();
            if (size <= 0 || t2ParseStateBytes(static_cast<const uint8_t*>(data), size_t(size), *body) !=
                                 T2StateResult::ok) {
                mismatches.fetch_add(1);
                continue;
            }
            // "0k Program" holds swings[k]
            const std::string& name = body->name;
            if (name.size() != 10 || name.substr(2) != " Program" || name[1] < '0' || name[1] > '4' ||
                body->swing != swings[name[1] - '0'])
                mismatches.fetch_add(1);
            saves.fetch_add(1);
            // what the editor's head shows, read beside the loads
            const std::string shown = client->presetNameNow();
            if (shown.size() != 10 || shown.substr(2) != " Program") mismatches.fetch_add(1);
        }
    });
    const fs::path bank = fs::path(home.root) / "content" / "Presets" / "MIDI PROGRAMS";
    std::thread loader([&] {
        for (int i = 0; !stop.load(); ++i) {
            std::vector<uint8_t> copy = state;
            client->setChunk(copy.data(), static_cast<VstInt32>(copy.size()));
            const std::string path = (bank / ("0" + std::to_string(i % 5) + " Program.qxt2")).string();
            client->load(path.c_str(), true);
            client->getProgram();
        }
    });
    std::vector<std::pair<int64_t, VstMidiEvent>> timed;
    for (int i = 0; i < 120; ++i) timed.push_back({int64_t(i) * 300, programChange(i % 5, 0)});
    playOnAudioThread(timed, 256);
    stop.store(true);
    saver.join();
    loader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(saves.load(), 0);
}

} // namespace

namespace {

// Events held during a long load beyond the queue's room are dropped, and told once to whoever
// reports drops (the host adapter).
TEST_F(ProgramChange, EventsHeldBeyondTheQueueDuringALoadAreToldAsDrops) {
    client->programChangePending.store(1); // a load that takes long
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 2000; ++i) events.push_back(controller(7, i % 128, i % 256));
    const int blocks = QxMidiQueue::kCapacity / 2000 + 2;
    for (int b = 0; b < blocks; ++b) block(events, 256);
    client->programChangePending.store(0);
    const uint32_t dropped = client->takeDroppedEvents();
    EXPECT_EQ(dropped, uint32_t(blocks * 2000 - client->midiQueue.pendingCount()));
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(client->takeDroppedEvents(), 0u);
}

} // namespace

namespace {

// A refused program is told once, when the change is over: the load itself says nothing, and an
// alert that waits for the user holds neither the waiting block nor the events after the change.
TEST_F(ProgramChange, ARefusedProgramIsToldOnceAndItsAlertHoldsNoBlock) {
    const fs::path bank = fs::path(home.root) / "content" / "Presets" / "MIDI PROGRAMS";
    // program 5: the header is fine, the body cut short
    {
        auto writer = makePlugin();
        const fs::path preset = bank / "05 Program.qxt2";
        ASSERT_TRUE(writer->saveGlobalPreset(preset.string().c_str()));
        std::vector<char> bytes(fs::file_size(preset));
        std::ifstream(preset, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        reinterpret_cast<uint32_t*>(bytes.data())[0] = 12;
        bytes.resize(48);
        std::ofstream(preset, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    client = makePlugin();
    ASSERT_NE(client->bankManager->getMidiPrg(5), nullptr);
    assignSwingToController7();

    qxsys::ScriptedAlerts alerts;
    std::atomic<bool> answer{false};
    alerts.setOnShow([&](const qxsys::AlertRequest&) {
        while (!answer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    host.processLevel = kVstProcessLevelOffline;
    std::atomic<bool> rendered{false};
    std::thread audio([&] {
        block({programChange(5, 10), controller(7, 127, 20)}, 256);
        block({controller(7, 0, 5)}, 256);
        rendered.store(true);
    });
    // the blocks end while the alert waits (bounded, so that a fault fails instead of hanging)
    for (int i = 0; i < 20000 && !rendered.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(rendered.load());
    answer.store(true);
    audio.join();
    host.processLevel = kVstProcessLevelUnknown;
    waitIdle();
    EXPECT_NEAR(client->engine.swing.load(), 0.0f, 1e-6f);
    const auto shown = alerts.requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].message.find("Program change 5: the preset \"05 Program\" was refused"),
              std::string::npos)
        << shown[0].message;
}

} // namespace

namespace {

// Delay and Reverb have eight parameters and no Dry/Wet after them: number 9 on every pattern
// moves nothing, and never the next lane's On/Off.
TEST_F(ProgramChange, NumberNineOfDelayOrReverbMovesNothing) {
    for (int lane : {11, 12}) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const int32_t next = client->firstParameterIndex[lane + 1];
        client->setParameter(next, 1.0f);
        client->midiRemotes[20].assign(1, T2RemoteConnection{-1, lane, -1, 9, -1});
        block({controller(20, 0, 0)}, 64);
        EXPECT_EQ(client->getParameter(next), 1.0f);
        EXPECT_EQ(t2AssignmentTarget(T2RemoteConnection{-1, lane, -1, 9, -1}, 8).moves,
                  T2AssignmentMoves::nothing);
    }
    // Level (5 parameters): number 6 is its Dry/Wet, lane 7 and the host entry after its own
    const T2AssignmentTarget level = t2AssignmentTarget(T2RemoteConnection{-1, 13, -1, 6, -1}, 5);
    EXPECT_EQ(level.parameterLane, kT2DryWetLane);
    EXPECT_EQ(level.hostOffset, 6);
}

} // namespace

namespace {

VstMidiEvent note(int number, int velocity, int offset) {
    VstMidiEvent e;
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(velocity > 0 ? 0x90 : 0x80);
    e.midiData[1] = static_cast<char>(number);
    e.midiData[2] = static_cast<char>(velocity);
    return e;
}

// Controllers wrote zone values and learn grew an assignment list on the audio thread while a save
// read them under the editors' lock alone, so a save could record half-written values or read an
// entry being built. Now the values are atomics, and learn and randomise runs change what a save
// counts only inside a window saves and editor readers exclude. A stress for ThreadSanitizer:
// controllers, learn, randomise runs, notes and program changes on the audio thread against saves,
// state loads, editor edits and loads by path. Seconds from
// QX_MIDI_STRESS_SECONDS (default 2).
TEST_F(ProgramChange, ControllersLearnAndNotesNeverRaceWithSavesOrEdits) {
    double seconds = 2.0;
    if (const char* s = std::getenv("QX_MIDI_STRESS_SECONDS")) seconds = std::max(0.1, std::atof(s));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // controller 20 on the every-pattern Crush Drive, 21 on a zone of pattern 0
    T2ZoneContainer& crush = client->engine.patterns[0][7];
    T2ZoneData& zone = crush.zones[size_t(crush.getUnusedZoneIdx())];
    zone.start = 0;
    zone.end = 15;
    zone.id = ++crush.nextId;
    client->midiRemotes[20].push_back({-1, 7, -1, 1, -1});
    client->midiRemotes[21].push_back({0, 7, int32_t(zone.id), 2, -1});
    // 22 randomises the playing pattern on its rising edges, rewriting zones a save counts
    client->midiRemotes[22].push_back({-1, -1, -1, kT2RandomTriggerIndex, -1});
    client->hostSync = 0.0f;

    std::atomic<bool> stop{false};
    std::atomic<int> badStates{0};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        while (!stop.load()) {
            void* data = nullptr;
            const VstInt32 size = client->getChunk(&data);
            auto body = std::make_unique<T2StateBody>();
            if (size <= 0 || t2ParseStateBytes(static_cast<const uint8_t*>(data), size_t(size), *body) !=
                                 T2StateResult::ok) {
                badStates.fetch_add(1);
                continue;
            }
            std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            if (saves.fetch_add(1) % 4 == 0) client->setChunk(copy.data(), VstInt32(copy.size()));
        }
    });
    std::thread editor([&] {
        for (int i = 0; !stop.load(); ++i) {
            const T2RemoteConnection learned{-1, 3, -1, 1 + i % 4, -1};
            client->armMidiLearn(learned);
            client->searchForMidiAssignment(learned);
            if (i % 3 == 0) client->clearMidiRemote(learned);
            {
                const QxUniClient::EditGuard edit(*client);
                for (T2ZoneData& z : client->engine.patterns[0][7].zones)
                    if (z.isUsed()) z.params[3].value = float(i % 10) * 0.1f;
            }
            std::this_thread::yield();
        }
    });
    const fs::path bank = fs::path(home.root) / "content" / "Presets" / "MIDI PROGRAMS";
    std::thread loader([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string path = (bank / ("0" + std::to_string(i % 5) + " Program.qxt2")).string();
            client->load(path.c_str(), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread audio([&] {
        for (int b = 0; std::chrono::steady_clock::now() < until; ++b) {
            std::vector<VstMidiEvent> events = {controller(20, b % 128, 3), controller(21, (b * 7) % 128, 9),
                                                controller(30 + b % 8, b % 128, 17),
                                                note(60 + b % 12, b % 2 ? 100 : 0, 20),
                                                controller(22, b % 2 ? 127 : 0, 25)};
            if (b % 40 == 0) events.push_back(programChange(b / 40 % 5, 30));
            block(events, 64);
        }
    });
    audio.join();
    stop.store(true);
    saver.join();
    editor.join();
    loader.join();
    waitIdle();
    EXPECT_EQ(badStates.load(), 0);
    EXPECT_GT(saves.load(), 0);
}

} // namespace
