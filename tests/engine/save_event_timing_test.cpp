// A save held the audio thread's events back: while a state reader was counted, controllers, notes
// and host changes stayed queued or pending, played blocks late all at once, and beyond the
// queue's room were dropped. Here events at known samples play on an audio thread while another
// thread saves the state (getChunk), or holds a reader through many blocks; every event must act
// on its own sample, none may be dropped, and every save must parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "T2StateBody.h"

namespace {

constexpr int kZoneLane = 7;
constexpr int kZonesPerLane = 10;
const T2RemoteConnection kLearned{-1, kZoneLane, -1, 3, -1};

// Records, for every event the object plays, the sample it played on (the host's song position,
// one chain from sample 0, counts the frames) and whether what it moves moved there.
class TimedClient : public QxUniClient {
public:
    TimedClient() : QxUniClient(RecordingHost::callback(), 0, false) { played.reserve(1 << 18); }

    struct Played {
        int32_t type, d1, d2;
        int64_t sample;
        bool acted;
    };

    void processEvent(QxEvent* e) override {
        QxUniClient::processEvent(e);
        const float v = float(e->data2) * 0.007874016f;
        bool acted = true;
        if (e->type == kQxEventNoteOn)
            acted = engine.playingPattern() == e->data1 % kT2NumPatterns;
        else if (e->type == kQxEventController && e->data1 == 20)
            acted = zone->params[valueLane].value == v;
        else if (e->type == kQxEventController && e->data1 == 21)
            acted = engine.swing.load() == v;
        else if (e->type == kQxEventController && e->data1 == 22)
            acted = zone->params[learnedLane].value == v;
        const bool onChain = sysInfo.songPosAnchor == 0.0;
        played.push_back({e->type, e->data1, e->data2, onChain ? sysInfo.songPosFrames : -1, acted});
    }

    std::vector<Played> played;
    T2ZoneData* zone = nullptr;
    int valueLane = 0;
    int learnedLane = 0;
};

VstMidiEvent midi(int status, int d1, int d2, int offset) {
    VstMidiEvent e;
    e.deltaFrames = offset;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

struct Sent {
    int32_t type, d1, d2;
    int64_t sample;
};

struct Case {
    const char* name;
    int frames;      // block size
    int controllers; // per block, spread over it
    int blocks;      // at least; saving rows run on until enough saves were made
    int heldBlocks;  // > 0: a reader is held through this many blocks from the first
    bool learn;      // learn armed before the first block, taken by controller 22
};

// Every pattern's lanes hold zones, so that a save takes long enough to span many blocks.
void fillZones(TimedClient& c) {
    for (auto& pattern : c.engine.patterns)
        for (T2ZoneContainer& k : pattern)
            for (int j = 0; j < kZonesPerLane; ++j) {
                T2ZoneData& z = k.zones[size_t(k.getUnusedZoneIdx())];
                z.start = j;
                z.end = j;
                z.id = ++k.nextId;
            }
}

TEST(SaveEventTiming, EveryEventActsOnItsSampleWhileTheStateIsSaved) {
    const Case cases[] = {
        {"reader held through 40 blocks of 512, 256 controllers each", 512, 256, 48, 40, false},
        {"reader held through 20 blocks of 64, a learn taken meanwhile", 64, 8, 24, 20, true},
        {"host saves, blocks of 256", 256, 32, 200, 0, false},
        {"host saves, blocks of 64", 64, 4, 400, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PluginTestHome home;
        RecordingHost host;
        host.setTransport(true, 0.0);
        auto client = std::make_unique<TimedClient>();
        TimedClient& c = *client;
        fillZones(c);
        T2ZoneContainer& lane = c.engine.patterns[0][kZoneLane];
        c.zone = &lane.zones[0];
        const T2RemoteConnection value{0, kZoneLane, int32_t(c.zone->id), 2, -1};
        c.valueLane = t2AssignmentTargetOf(value).parameterLane;
        c.learnedLane = t2AssignmentTargetOf(kLearned).parameterLane;
        c.midiRemotes[20].assign(1, value);
        c.midiRemotes[21].assign(1, {-1, -1, -1, kT2Swing, -1});
        if (k.learn) c.armMidiLearn(kLearned);

        std::atomic<int> blocks{0};
        std::atomic<bool> started{false}, stop{false}, released{false};
        std::atomic<int> saves{0}, badSaves{0};
        std::thread saver([&] {
            if (k.heldBlocks > 0) {
                {
                    const QxUniClient::StateReader reader(c);
                    started.store(true);
                    while (blocks.load() < k.heldBlocks) std::this_thread::yield();
                }
                released.store(true);
                return;
            }
            while (!stop.load()) {
                void* data = nullptr;
                const VstInt32 size = c.getChunk(&data);
                auto body = std::make_unique<T2StateBody>();
                if (size <= 0 || t2ParseStateBytes(static_cast<const uint8_t*>(data), size_t(size), *body) !=
                                     T2StateResult::ok)
                    badSaves.fetch_add(1);
                saves.fetch_add(1);
                started.store(true);
            }
        });

        std::vector<Sent> sent;
        std::vector<int> hostChangesMissed;
        std::thread audio([&] {
            while (!started.load()) std::this_thread::yield();
            std::vector<float> l(size_t(k.frames), 0.25f), r(size_t(k.frames), -0.25f);
            float* io[2] = {l.data(), r.data()};
            // On a loaded machine the reader may outlast the blocks planned: the blocks go on until
            // one has started after it let go, where a learn it kept out goes in.
            bool playedAfterRelease = false;
            for (int b = 0; b < k.blocks || (k.heldBlocks == 0 && saves.load() < 8) ||
                            (k.heldBlocks > 0 && !playedAfterRelease);
                 ++b) {
                playedAfterRelease = released.load();
                const int64_t start = int64_t(b) * k.frames;
                std::vector<VstMidiEvent> events;
                for (int i = 0; i < k.controllers; ++i) {
                    // the learn goes to the first controller that comes
                    const int number = k.learn && i == 0 ? 22 : 20 + i % 2;
                    events.push_back(midi(0xB0, number, (b * 7 + i) % 128, i * k.frames / k.controllers));
                }
                // a host change of the pattern acts at the block's start; other blocks select one by note
                const int hostPattern = (b / 8) % kT2NumPatterns;
                const bool hostChange = b % 8 == 3;
                if (hostChange)
                    c.setParameter(kT2Pattern, float(hostPattern) / float(kT2NumPatterns - 1));
                else
                    events.push_back(midi(0x90, 60 + b % 12, 100, k.frames / 2 + 1));
                std::vector<VstEvent*> pointers;
                for (auto& e : events) pointers.push_back(reinterpret_cast<VstEvent*>(&e));
                std::vector<char> list(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
                auto* vst = reinterpret_cast<VstEvents*>(list.data());
                vst->numEvents = VstInt32(pointers.size());
                for (size_t i = 0; i < pointers.size(); ++i) vst->events[i] = pointers[i];
                c.processEvents(vst);
                for (const auto& e : events)
                    sent.push_back({e.midiData[0] == char(0x90) ? kQxEventNoteOn : kQxEventController,
                                    e.midiData[1], e.midiData[2], start + e.deltaFrames});
                host.time.ppqPos = double(start) / 22050.0;
                c.processReplacing(io, io, k.frames);
                if (hostChange && c.engine.playingPattern() != hostPattern) hostChangesMissed.push_back(b);
                blocks.fetch_add(1);
            }
            stop.store(true);
        });
        audio.join();
        saver.join();

        // equal samples keep their order of arrival (controllers before the note)
        std::stable_sort(sent.begin(), sent.end(),
                         [](const Sent& a, const Sent& b) { return a.sample < b.sample; });
        EXPECT_EQ(c.takeDroppedEvents(), 0u);
        EXPECT_EQ(c.played.size(), sent.size());
        int off = 0, missed = 0;
        std::string first;
        for (size_t i = 0; i < std::min(sent.size(), c.played.size()); ++i) {
            const Sent& s = sent[i];
            const TimedClient::Played& p = c.played[i];
            const bool same = p.type == s.type && p.d1 == s.d1 && p.d2 == s.d2 && p.sample == s.sample;
            off += !same;
            missed += !p.acted;
            if ((!same || !p.acted) && first.empty())
                first = "event " + std::to_string(i) + " sent for sample " + std::to_string(s.sample) +
                        " played on " + std::to_string(p.sample) + (p.acted ? "" : ", without acting");
        }
        EXPECT_EQ(off, 0) << "of " << sent.size() << " events; first: " << first;
        EXPECT_EQ(missed, 0) << first;
        EXPECT_TRUE(hostChangesMissed.empty())
            << hostChangesMissed.size() << " host pattern changes late, first in block "
            << hostChangesMissed[0];
        EXPECT_EQ(badSaves.load(), 0);
        if (k.learn) {
            EXPECT_EQ(c.searchForMidiAssignment(kLearned), 22);
            EXPECT_EQ(c.learnArmed.load(), -1);
        }
        if (k.heldBlocks == 0) {
            EXPECT_GE(saves.load(), 8);
        }
    }
}

// A host save put the host's changes waiting for the next block in force under the edit
// handshake, so a block that came meanwhile passed through unprocessed. A pattern change that
// waits is saved as in force and left to the block.
TEST(SaveEventTiming, AHostPatternChangeWaitingForItsBlockIsSavedAndLeftToTheBlock) {
    PluginTestHome home;
    RecordingHost host;
    auto client = makePlugin();
    client->setParameter(kT2Pattern, 5.0f / 11.0f);
    void* data = nullptr;
    const VstInt32 size = client->getChunk(&data);
    auto body = std::make_unique<T2StateBody>();
    ASSERT_EQ(t2ParseStateBytes(static_cast<const uint8_t*>(data), size_t(size), *body), T2StateResult::ok);
    EXPECT_EQ(body->engine.currentPattern, 5);
    EXPECT_EQ(client->engine.playingPattern(), 0);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    float* io[2] = {l.data(), r.data()};
    client->processReplacing(io, io, 64);
    EXPECT_EQ(client->engine.playingPattern(), 5);
}

// A randomise run a save held back took the pattern playing when it ran, not the one that played at
// its trigger: a note or a host change between the two moved the run onto another pattern. Here a
// controller on the randomise trigger comes at sample 5 of the first block while pattern 0 plays,
// then pattern 3 is selected; with a reader held through the first two blocks the run waits for the
// third. Whether held or not, pattern 0 alone is randomised.
TEST(SaveEventTiming, ARandomiseRunTakesThePatternThatPlayedAtItsTrigger) {
    enum class Switch { noteInTheSameBlock, noteInTheNextBlock, hostChangeBetween };
    struct Row {
        const char* name;
        Switch by;
        bool held;
    };
    const Row rows[] = {
        {"note in the same block", Switch::noteInTheSameBlock, false},
        {"note in the same block, reader held", Switch::noteInTheSameBlock, true},
        {"note in the next block", Switch::noteInTheNextBlock, false},
        {"note in the next block, reader held", Switch::noteInTheNextBlock, true},
        {"host change between", Switch::hostChangeBetween, false},
        {"host change between, reader held", Switch::hostChangeBetween, true},
    };
    constexpr int kFrames = 64, kTrigger = 23, kTarget = 3, kBlocks = 3, kHeldBlocks = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PluginTestHome home;
        RecordingHost host;
        auto client = makePlugin();
        QxUniClient& c = *client;
        c.midiRemotes[kTrigger].assign(1, {-1, -1, -1, kT2RandomTriggerIndex, -1});
        // a run adds zones to each lane it fills: the ids a pattern's lanes have given out tell it
        auto idsGiven = [&c] {
            std::array<int64_t, kT2NumPatterns> given{};
            for (int p = 0; p < kT2NumPatterns; ++p)
                for (const T2ZoneContainer& k : c.engine.patterns[p]) given[size_t(p)] += k.nextId;
            return given;
        };
        const auto before = idsGiven();
        std::optional<QxUniClient::StateReader> reader;
        if (row.held) reader.emplace(c);
        std::vector<float> l(kFrames, 0.0f), r(kFrames, 0.0f);
        float* io[2] = {l.data(), r.data()};
        for (int b = 0; b < kBlocks; ++b) {
            std::vector<VstMidiEvent> events;
            if (b == 0) events.push_back(midi(0xB0, kTrigger, 127, 5));
            if ((b == 0 && row.by == Switch::noteInTheSameBlock) ||
                (b == 1 && row.by == Switch::noteInTheNextBlock))
                events.push_back(midi(0x90, 60 + kTarget, 100, 30));
            if (b == 1 && row.by == Switch::hostChangeBetween)
                c.setParameter(kT2Pattern, float(kTarget) / float(kT2NumPatterns - 1));
            std::vector<char> list(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
            auto* vst = reinterpret_cast<VstEvents*>(list.data());
            vst->numEvents = VstInt32(events.size());
            for (size_t i = 0; i < events.size(); ++i)
                vst->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
            c.processEvents(vst);
            c.processReplacing(io, io, kFrames);
            if (b == 0) EXPECT_EQ(c.randomCount, row.held ? 0 : 1) << "a reader holds the run back";
            if (b + 1 == kHeldBlocks) reader.reset();
        }
        EXPECT_EQ(c.engine.playingPattern(), kTarget);
        EXPECT_EQ(c.randomCount, 1);
        const auto after = idsGiven();
        for (int p = 0; p < kT2NumPatterns; ++p)
            EXPECT_EQ(after[size_t(p)] != before[size_t(p)], p == 0) << "pattern " << p;
    }
}

// A pattern change waiting for its block was saved as in force with its pattern's step rate as
// stored, where the switch stores it normalised (a stored 127 plays and is saved as 10 after the
// switch): a save taken before the block and one taken after it must be the same bytes.
TEST(SaveEventTiming, AWaitingPatternChangeIsSavedAsTheSwitchLeavesThePattern) {
    const float rates[] = {127.0f, 12.0f, 5.0f, 0.0f};
    for (const float rate : rates) {
        SCOPED_TRACE(rate);
        PluginTestHome home;
        RecordingHost host;
        auto client = makePlugin();
        client->engine.stepRate[5] = rate;
        client->setParameter(kT2Pattern, 5.0f / 11.0f);
        auto saved = [&client] {
            void* data = nullptr;
            const VstInt32 size = client->getChunk(&data);
            const auto* bytes = static_cast<const uint8_t*>(data);
            return size > 0 ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
        };
        const std::vector<uint8_t> waiting = saved();
        auto body = std::make_unique<T2StateBody>();
        ASSERT_EQ(t2ParseStateBytes(waiting.data(), waiting.size(), *body), T2StateResult::ok);
        EXPECT_EQ(body->engine.currentPattern, 5);
        EXPECT_EQ(body->engine.stepRate[5], float(T2Engine::normaliseStepRateIndex(rate)));
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        float* io[2] = {l.data(), r.data()};
        client->processReplacing(io, io, 64);
        ASSERT_EQ(client->engine.playingPattern(), 5);
        const std::vector<uint8_t> switched = saved();
        EXPECT_TRUE(switched == waiting) << "saved while waiting: " << waiting.size()
                                         << " bytes; after the switch: " << switched.size() << " bytes";
    }
}

} // namespace
