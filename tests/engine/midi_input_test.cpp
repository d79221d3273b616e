// MIDI input: queuing at sample offsets, note triggers, controllers through assignments, learn,
// pitch bend, and the controller-assignment searches.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "T2Effects.h"
#include "T2StateBody.h"

namespace {

class MidiInput : public SharedPluginFixture {
protected:
    void SetUp() override {
        client->midiQueue.reset();
        for (auto& list : client->midiRemotes) list.clear();
        client->hostSync = 1.0f;
        client->patternTrig = 1;
        client->ignorePrgChange = 0;
        client->midiPerZone = 0;
        client->triggerNote = -1;
    }

    void send(std::initializer_list<VstMidiEvent> midi) {
        std::vector<VstMidiEvent> storage(midi);
        std::vector<VstEvent*> pointers;
        for (auto& e : storage) pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        // hosts allocate the list with room for all pointers
        std::vector<char> block(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(block.data());
        events->numEvents = static_cast<VstInt32>(pointers.size());
        for (size_t i = 0; i < pointers.size(); ++i) events->events[i] = pointers[i];
        EXPECT_EQ(client->processEvents(events), 1);
    }
    static VstMidiEvent midi(int status, int d1, int d2, int offset = 0) {
        VstMidiEvent e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        return e;
    }
    void apply(int32_t type, int32_t d1, int32_t d2) {
        QxUserEvent e;
        e.type = type;
        e.data1 = d1;
        e.data2 = d2;
        client->processEvent(&e);
    }
};

TEST_F(MidiInput, EventsAreQueuedByTypeAndInTimeOrder) {
    send({midi(0x90, 60, 100, 300), midi(0x90, 61, 100, 100), midi(0x80, 61, 0, 100), midi(0xB0, 123, 0),
          midi(0xB1, 123, 0), midi(0x91, 62, 0), midi(0xA0, 1, 1), midi(0xF8, 0, 0)});
    QxMidiQueue& q = client->midiQueue;
    ASSERT_EQ(q.pendingCount(), 6);
    // equal times keep their order; offsets count from the record before
    const int32_t types[] = {kQxEventAllNotesOff, kQxEventController, kQxEventNoteOff,
                             kQxEventNoteOn,      kQxEventNoteOff,    kQxEventNoteOn};
    const int32_t offsets[] = {0, 0, 0, 100, 0, 200};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(q.records[q.read + i].type, types[i]) << i;
        EXPECT_EQ(q.records[q.read + i].offset, offsets[i]) << i;
    }
    EXPECT_EQ(q.records[q.read + 3].data1, 61);
}

// A locked map drops controller and pressure input; a program change only stores numbers, so it
// is kept (the loader may be the one holding the lock, and a dropped change is lost for good).
TEST_F(MidiInput, ProgramChangesAreDroppedWhenIgnoredAndKeptWhileTheMapIsLocked) {
    client->ignorePrgChange = 1;
    send({midi(0xC0, 3, 0)});
    EXPECT_EQ(client->midiQueue.pendingCount(), 0);
    client->ignorePrgChange = 0;
    client->midiMapLock.store(1);
    send({midi(0xB0, 7, 1), midi(0xC0, 3, 0), midi(0xD0, 5, 0), midi(0x90, 60, 1)});
    client->midiMapLock.store(0);
    ASSERT_EQ(client->midiQueue.pendingCount(), 2);
    EXPECT_EQ(client->midiQueue.records[client->midiQueue.read].type, kQxEventProgramChange);
    EXPECT_EQ(client->midiQueue.records[client->midiQueue.read + 1].type, kQxEventNoteOn);
}

TEST_F(MidiInput, NotesSelectPatternsInTheirOctave) {
    struct Case {
        int trig;
        int note;
        int pattern; // -1: ignored
    };
    const Case cases[] = {{1, 60, 0},  {1, 61, 1}, {7, 60, 0},  {7, 71, 11}, {7, 72, -1},
                          {2, 60, -1}, {2, 5, 5},  {0, 60, -1}, {1, -3, -1}};
    for (const Case& c : cases) {
        client->patternTrig = c.trig;
        client->selectPattern(9);
        apply(kQxEventNoteOn, c.note, 100);
        EXPECT_EQ(client->engine.playingPattern(), c.pattern < 0 ? 9 : c.pattern) << c.trig << " " << c.note;
    }
}

TEST_F(MidiInput, NotesRunTheManualTransport) {
    client->hostSync = 0.0f;
    client->retrigManualClock = 0;
    client->startStop.store(false);
    apply(kQxEventNoteOn, 60, 100);
    EXPECT_TRUE(client->startStop.load());
    EXPECT_EQ(client->triggerNote, 60);
    apply(kQxEventNoteOff, 61, 0); // another note: nothing
    EXPECT_TRUE(client->startStop.load());
    apply(kQxEventNoteOff, 60, 0);
    EXPECT_FALSE(client->startStop.load());
    EXPECT_EQ(client->triggerNote, -1);

    apply(kQxEventNoteOn, 62, 100);
    apply(kQxEventAllNotesOff, 123, 0);
    EXPECT_FALSE(client->startStop.load());
    EXPECT_EQ(client->triggerNote, 62);
}

TEST_F(MidiInput, PitchBendMapsTheHighByte) {
    const std::pair<int, float> cases[] = {{0, -1.0f}, {64, 0.0f}, {127, 1.0f}, {32, -0.5f}};
    for (auto [d2, expected] : cases) {
        apply(kQxEventPitchBend, 0, d2);
        EXPECT_NEAR(client->sysInfo.pitchBendValue, expected, 1e-5f) << d2;
    }
    apply(kQxEventPitchBend, 0, -5); // a data byte with its top bit set changes nothing
    EXPECT_NEAR(client->sysInfo.pitchBendValue, -0.5f, 1e-5f);
}

TEST_F(MidiInput, ControllersDriveTheirAssignments) {
    T2ZoneContainer& k = client->engine.patterns[1][8];
    T2ZoneData& z = k.zones[0];
    z = T2ZoneData(0, 3, 5);
    z.params[2].value = 0.0f;
    client->midiRemotes[20].push_back({-1, -1, -1, kT2DryWet, -1}); // host parameter
    client->midiRemotes[20].push_back({1, 8, 5, 3, -1});            // zone 5, parameter lane 2
    client->midiRemotes[20].push_back({1, 8, 5, 3, 0});             // its follower attack
    client->midiRemotes[20].push_back({1, 8, 5, 3, 2});             // its bipolar amount
    client->midiRemotes[20].push_back({1, 8, 99, 3, -1});           // a zone that is gone
    apply(kQxEventController, 20, 127);
    EXPECT_FLOAT_EQ(client->sysInfo.controllerValues[20], 1.0f);
    EXPECT_FLOAT_EQ(client->getParameter(kT2DryWet), 1.0f);
    EXPECT_FLOAT_EQ(z.params[2].value, 1.0f);
    EXPECT_FLOAT_EQ(z.params[2].efAttack, 1.0f);
    EXPECT_NEAR(z.params[2].efAttackCoef, std::exp2(-6643.8555 / (client->sysInfo.sampleRate * 500.0)), 1e-6);
    EXPECT_FLOAT_EQ(z.params[2].efAmount, 1.0f);
    apply(kQxEventController, 20, 0);
    EXPECT_FLOAT_EQ(z.params[2].efAmount, -1.0f);
    EXPECT_EQ(z.params[2].efAttackCoef, 0.0);

    // controller numbers and values outside 0..127 are no controller messages
    apply(kQxEventController, 200, 64);
    apply(kQxEventController, -1, 64);
    apply(kQxEventController, 20, -64);
    EXPECT_FLOAT_EQ(z.params[2].value, 0.0f);
    z = T2ZoneData();
}

TEST_F(MidiInput, LearnAddsTheConnectionOnceAndNeverGrowsAListOnTheAudioThread) {
    const T2RemoteConnection c{-1, 3, -1, 2, -1};
    client->armMidiLearn(c);
    const size_t room = client->midiRemotes[30].capacity();
    ASSERT_GT(room, 0u);
    apply(kQxEventController, 30, 64);
    ASSERT_EQ(client->midiRemotes[30].size(), 1u);
    EXPECT_EQ(client->midiRemotes[30][0], c);
    EXPECT_EQ(client->learnArmed.load(), -1);
    EXPECT_EQ(client->learnConnection, T2RemoteConnection{});
    EXPECT_TRUE(client->searchForMidiAssignment(c, 30));
    EXPECT_EQ(client->searchForMidiAssignment(c), 30);
    EXPECT_FALSE(client->searchForMidiAssignment(c, 128));

    client->armMidiLearn(c);
    apply(kQxEventController, 30, 64);
    EXPECT_EQ(client->midiRemotes[30].size(), 1u);
    EXPECT_EQ(client->midiRemotes[30].capacity(), room);

    // a full list drops the learn rather than allocate
    std::vector<T2RemoteConnection>& full = client->midiRemotes[31];
    full.assign(4, T2RemoteConnection{2, 1, 1, 1, 1});
    full.shrink_to_fit();
    client->learnConnection = {-1, 5, -1, 1, -1};
    client->learnArmed.store(0, std::memory_order_release);
    const size_t capacity = full.capacity();
    apply(kQxEventController, 31, 1);
    EXPECT_EQ(full.capacity(), capacity);
    EXPECT_EQ(client->learnArmed.load(), -1);

    client->clearMidiRemote(c);
    EXPECT_EQ(client->searchForMidiAssignment(c), -1);
}

} // namespace

namespace {

std::vector<uint8_t> stateOf(QxUniClient& c) {
    void* data = nullptr;
    const VstInt32 size = c.getChunk(&data);
    if (size <= 0 || !data) return {};
    return {static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size};
}

} // namespace

// One rule says what an assignment moves, and the reader, the controller and the stored state
// agree with it: on every lane the switch, a first parameter, number n + 1 (the Dry/Wet of an
// effect with n < 8 parameters, nothing on Delay and Reverb), number 9 (nothing anywhere: no effect
// has eight parameters and a Dry/Wet), On/Off with a pattern and
// parameter lane 8 with a pattern; a host parameter with and without a pattern. What moves nothing
// is read and kept as stored, and a controller sent to it changes nothing in the state.
TEST_F(MidiInput, OneRuleSaysWhatEachAssignmentMovesWhenReadAppliedAndStored) {
    auto fresh = makePlugin();
    QxUniClient& c = *fresh;
    enum class Moves { nothing, host, laneSwitch, lane };
    struct Case {
        T2RemoteConnection connection;
        Moves moves;
        int32_t parameterLane; // Moves::lane
        std::string name;
        int32_t hostEntry = -1; // Moves::lane: the lane's host entry first + this shows the value
    };
    std::vector<Case> cases = {
        {{-1, -1, -1, kT2Swing, -1}, Moves::host, -1, "swing"},
        {{0, -1, -1, kT2Swing, -1}, Moves::nothing, -1, "swing with a pattern"},
    };
    for (int lane = 0; lane < kT2NumLanes; ++lane) {
        const int n = c.engine.effects[lane]->numParameters;
        ASSERT_EQ(t2LaneParameterCount(lane), n) << "lane " << lane;
        ASSERT_EQ(t2EffectParameterCount(lane), n) << "lane " << lane;
        const std::string at = "lane " + std::to_string(lane) + " ";
        cases.push_back({{-1, lane, -1, 0, -1}, Moves::laneSwitch, -1, at + "On/Off"});
        cases.push_back({{0, lane, -1, 0, -1}, Moves::nothing, -1, at + "On/Off with a pattern"});
        cases.push_back({{-1, lane, -1, 1, -1}, Moves::lane, 0, at + "number 1", 1});
        // number n + 1 is the Dry/Wet after the effect's own parameters; Delay and Reverb have none
        cases.push_back({{-1, lane, -1, n + 1, -1},
                         n < 8 ? Moves::lane : Moves::nothing,
                         kT2DryWetLane,
                         at + "number n + 1",
                         n + 1});
        // with eight parameters there is no Dry/Wet, with fewer its number is at most 8
        cases.push_back({{-1, lane, -1, 9, -1}, Moves::nothing, -1, at + "number 9"});
        cases.push_back({{0, lane, -1, 8, -1}, Moves::lane, kT2DryWetLane, at + "lane 8, pattern 1"});
        // a zone over every step of pattern 1, so that every assignment has something to move
        T2ZoneContainer& k = c.engine.patterns[0][lane];
        T2ZoneData& z = k.zones[size_t(k.getUnusedZoneIdx())];
        z.start = 0;
        z.end = 15;
        z.id = ++k.nextId;
        // that playing zone alone: its value shows on the host entry of the lane it writes, the
        // seventh parameter's as the seventh parameter, lane 8 as the Dry/Wet (or Delay's and
        // Reverb's eighth parameter)
        const int32_t id = int32_t(z.id);
        // number 7 is the seventh parameter, or the Dry/Wet of an effect with six
        cases.push_back({{0, lane, id, 7, -1},
                         n >= 6 ? Moves::lane : Moves::nothing,
                         n == 6 ? kT2DryWetLane : 6,
                         at + "parameter lane 7 of a zone",
                         7});
        // the Dry/Wet as the effect panel learns it per step: number n + 1 in every scope
        cases.push_back({{0, lane, id, n + 1, -1},
                         n < 8 ? Moves::lane : Moves::nothing,
                         kT2DryWetLane,
                         at + "number n + 1 of a zone",
                         n + 1});
        cases.push_back(
            {{0, lane, id, 8, -1}, Moves::lane, kT2DryWetLane, at + "lane 8 of a zone", n < 8 ? n + 1 : 8});
    }
    // one block with the transport running: every lane's zone plays
    c.hostSync = 0.0f;
    c.manualStartStop(true);
    {
        std::vector<float> l(64, 0.1f), r(64, 0.1f);
        float* io[2] = {l.data(), r.data()};
        c.processReplacing(io, io, 64);
    }
    for (int lane = 0; lane < kT2NumLanes; ++lane)
        ASSERT_NE(c.engine.currentZone[lane], nullptr) << "lane " << lane;
    // the state keeps every assignment, and the reader says which move nothing
    size_t nothing = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        c.midiRemotes[i].assign(1, cases[i].connection);
        nothing += cases[i].moves == Moves::nothing;
    }
    ASSERT_LE(cases.size(), size_t(kT2NumControllers));
    const std::vector<uint8_t> stored = stateOf(c);
    auto body = std::make_unique<T2StateBody>();
    ASSERT_EQ(t2ParseStateBytes(stored.data(), stored.size(), *body), T2StateResult::ok);
    ASSERT_TRUE(body->hasMidiMap);
    EXPECT_EQ(body->midiMap.movingNothing, nothing);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(body->midiMap.lists[i], std::vector<T2RemoteConnection>{cases[i].connection})
            << cases[i].name;
    auto reader = makePlugin();
    ASSERT_TRUE(reader->setChunk(const_cast<uint8_t*>(stored.data()), VstInt32(stored.size())));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reader->midiRemotes[i], std::vector<T2RemoteConnection>{cases[i].connection})
            << cases[i].name;

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const T2RemoteConnection& r = k.connection;
        const T2AssignmentTarget target = t2AssignmentTargetOf(r);
        EXPECT_TRUE(target.readable);
        const Moves said = target.moves == T2AssignmentMoves::nothing         ? Moves::nothing
                           : target.moves == T2AssignmentMoves::hostParameter ? Moves::host
                           : target.moves == T2AssignmentMoves::laneSwitch    ? Moves::laneSwitch
                                                                              : Moves::lane;
        EXPECT_EQ(said, k.moves);
        if (k.moves == Moves::lane) {
            EXPECT_EQ(target.parameterLane, k.parameterLane);
        }
        const int32_t first = r.lane >= 0 ? c.firstParameterIndex[r.lane] : 0;
        const int32_t entries =
            r.lane >= 0 ? t2LaneParameterCount(r.lane) + (t2LaneParameterCount(r.lane) < 8) : 0;
        for (int value : {0, 127, 37}) {
            const std::vector<uint8_t> before = stateOf(c);
            std::vector<float> shown;
            for (int32_t e = 0; e <= entries; ++e) shown.push_back(c.getParameter(first + e));
            QxUserEvent e;
            e.type = kQxEventController;
            e.data1 = int32_t(i);
            e.data2 = value;
            c.processEvent(&e);
            const float v = float(value) * 0.007874016f;
            switch (k.moves) {
            case Moves::nothing:
                EXPECT_EQ(stateOf(c), before) << "sent " << value;
                break;
            case Moves::host:
                EXPECT_FLOAT_EQ(c.getParameter(r.parameter), v);
                break;
            case Moves::laneSwitch:
                EXPECT_FLOAT_EQ(c.getParameter(c.firstParameterIndex[r.lane]), v);
                break;
            case Moves::lane:
                for (const T2ZoneData& z : c.engine.patterns[0][r.lane].zones) {
                    if (z.isUsed()) {
                        EXPECT_FLOAT_EQ(z.params[k.parameterLane].value, v);
                    }
                }
                // the one host entry that shows it, and no other of the lane
                for (int32_t e = 0; e <= entries; ++e)
                    EXPECT_FLOAT_EQ(c.getParameter(first + e), e == k.hostEntry ? v : shown[size_t(e)])
                        << "host entry " << e << ", sent " << value;
                break;
            }
        }
    }
}

// The table of assignment ranges a stored map may hold: outside them a map is refused whole.
TEST(AssignmentRule, RecordsOutsideTheStoredRangesAreUnreadable) {
    const T2RemoteConnection unreadable[] = {
        {-2, 3, -1, 1, -1},    {12, 3, -1, 1, -1},    {-1, 14, -1, 1, -1}, {-1, -2, -1, 1, -1},
        {-1, 3, -2, 1, -1},    {-1, 3, -1, 1, 11},    {-1, 3, -1, 10, -1}, {-1, 3, -1, -1, -1},
        {-1, -1, -1, 123, -1}, {-1, -1, -1, 125, -1},
    };
    for (const T2RemoteConnection& r : unreadable) {
        EXPECT_FALSE(t2AssignmentTargetOf(r).readable)
            << r.pattern << " " << r.lane << " " << r.zoneId << " " << r.parameter << " " << r.kind;
        EXPECT_EQ(t2AssignmentTargetOf(r).moves, T2AssignmentMoves::nothing);
    }
    EXPECT_TRUE(t2AssignmentTargetOf({-1, -1, -1, 124, -1}).readable); // the randomise trigger
    EXPECT_TRUE(t2AssignmentTargetOf({3, 12, 0, 9, 10}).readable);     // zone id 0 moves nothing
    EXPECT_EQ(t2AssignmentTargetOf({3, 12, 0, 9, 10}).moves, T2AssignmentMoves::nothing);
}
