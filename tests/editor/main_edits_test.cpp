// The main view's edits on a real plug-in object: transport, step rate, power and solo, the
// effect order, MIDI learn of the power switches, and the lane and all-lanes zone operations with
// the zone clipboard. Each edit's undo command is checked by undoing it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "T2MainEdits.h"
#include "engine/UndoFixture.h"

namespace {

// Records each broadcast kind in arrival order. It registers with the manager on construction, so
// a test builds it just before the edit it wants to observe.
struct Kinds : QxInfoListener {
    explicit Kinds(QxInformManager* m) : QxInfoListener(m) {}
    void onInformation(int kind, void*) override { seen.push_back(kind); }
    std::vector<int> seen;
};

// Fixture for the t2edit functions: loop link and host sync off, the plain lane order, every lane
// on, and a baseline for added().
struct MainEdits : UndoFixture {
    UndoManager& undo = client->undoManager;
    size_t before = 0;
    void SetUp() override {
        UndoFixture::SetUp();
        client->linkLoopbar = 0;
        client->hostSync = 0.0f;
        for (int i = 0; i < kT2NumLanes; ++i) {
            engine.fxOrder[i] = i;
            engine.fxEnable[i] = 1.0f;
        }
        undo.position = static_cast<uint32_t>(undo.commands.size());
        before = undo.commands.size();
        host->clearCalls();
    }
    // Host sync is put back to 1 for the next test.
    void TearDown() override { client->hostSync = 1.0f; }
    size_t added() const { return undo.position - before; }
    // Returns the used zones of one lane in one pattern as (start, end) pairs, sorted by start, so
    // a result can be compared with a literal list.
    std::vector<std::pair<uint64_t, uint64_t>> zones(int f, int pattern = 0) {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (auto& z : lane(f, pattern).zones)
            if (z.isUsed()) out.emplace_back(z.start, z.end);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Groups begin, automate and end calls for one parameter index by kind. Equality with {begin,
    // automate, end} therefore means exactly one call of each kind.
    std::vector<int> hostCalls(int index) {
        std::vector<int> out;
        for (auto& c : host->callsWith(audioMasterBeginEdit))
            if (c.index == index) out.push_back(audioMasterBeginEdit);
        for (auto& c : host->callsWith(audioMasterAutomate))
            if (c.index == index) out.push_back(audioMasterAutomate);
        for (auto& c : host->callsWith(audioMasterEndEdit))
            if (c.index == index) out.push_back(audioMasterEndEdit);
        return out;
    }
    // Copies the engine's order array, so it can be compared before and after an edit.
    std::vector<int> order() const { return {engine.fxOrder, engine.fxOrder + kT2NumLanes}; }
};

using Zones = std::vector<std::pair<uint64_t, uint64_t>>;

} // namespace

TEST_F(MainEdits, StepRateIsOneUndoStepAndTheSameRateAddsNone) {
    engine.stepRate[0] = 1.0f;
    // The current rate (1) and 11 both return false and record nothing.
    EXPECT_FALSE(t2edit::setStepRate(gui, 1));
    EXPECT_FALSE(t2edit::setStepRate(gui, 11));
    EXPECT_EQ(added(), 0u);
    EXPECT_TRUE(t2edit::setStepRate(gui, 3)); // "1/16"
    EXPECT_EQ(engine.stepRate[0], 3.0f);
    // The step length follows the rate: rate 3 gives 4.0, and after the undo rate 1 gives 1.0.
    EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength, 4.0);
    ASSERT_EQ(added(), 1u);
    EXPECT_STREQ(undo.top()->getName(), "Tempo Change");
    undo.undo(client);
    EXPECT_EQ(engine.stepRate[0], 1.0f);
    EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength, 1.0);
}

TEST_F(MainEdits, TransportGoesThroughTheHostOnlyWithoutHostSync) {
    // With host sync on, a transport change reaches the host through no parameter-0 calls.
    client->hostSync = 1.0f;
    t2edit::setTransport(gui, 1.0f);
    EXPECT_TRUE(hostCalls(0).empty());
    t2edit::setHostSync(gui, 0.0f);
    EXPECT_EQ(client->hostSync, 0.0f);
    t2edit::setTransport(gui, 1.0f);
    EXPECT_EQ(hostCalls(0),
              (std::vector<int>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
    t2edit::setTransport(gui, 0.0f);
    undo.undo(client); // the host-sync switch; the transport is no undo step
    EXPECT_EQ(client->hostSync, 1.0f);
}

TEST_F(MainEdits, PowerTogglesWithTheHostAndSoloSwitchesTheOthersWithoutIt) {
    // The host parameter index of lane 5's power switch, which the host calls are filtered by.
    const int p5 = client->firstParameterIndex[5];
    // The arguments are lane, the switch's new value and whether the click was secondary. A plain
    // click sets lane 5 off and tells the host.
    t2edit::powerClick(gui, 5, 0.0f, false);
    EXPECT_EQ(engine.fxEnable[5].load(), 0.0f);
    EXPECT_EQ(hostCalls(p5),
              (std::vector<int>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
    // a secondary click on a lane that is off is a plain toggle
    host->clearCalls();
    t2edit::powerClick(gui, 5, 1.0f, true);
    EXPECT_EQ(engine.fxEnable[5].load(), 1.0f);
    EXPECT_EQ(hostCalls(p5).size(), 3u);
    // The two toggles are two undo steps.
    EXPECT_EQ(added(), 2u);

    // Lanes 2, 5 and 9 are on. A secondary click on lane 5, which is on, solos it.
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxEnable[i] = (i == 2 || i == 5 || i == 9) ? 1.0f : 0.0f;
    host->clearCalls();
    t2edit::powerClick(gui, 5, 0.0f, true);
    for (int i = 0; i < kT2NumLanes; ++i) EXPECT_EQ(engine.fxEnable[i].load(), i == 5 ? 1.0f : 0.0f) << i;
    // A second solo click on the soloed lane turns every lane on, not just the earlier 2, 5 and 9.
    t2edit::powerClick(gui, 5, 0.0f, true);
    for (int i = 0; i < kT2NumLanes; ++i) EXPECT_EQ(engine.fxEnable[i].load(), 1.0f) << i;
    // Neither solo click tells the host about lane 5.
    EXPECT_TRUE(hostCalls(p5).empty());
    // The first undo returns to the solo state, and the second undo returns to lanes 2, 5 and 9.
    undo.undo(client);
    for (int i = 0; i < kT2NumLanes; ++i) EXPECT_EQ(engine.fxEnable[i].load(), i == 5 ? 1.0f : 0.0f) << i;
    undo.undo(client);
    EXPECT_EQ(engine.fxEnable[2].load(), 1.0f);
    EXPECT_EQ(engine.fxEnable[9].load(), 1.0f);
    EXPECT_EQ(engine.fxEnable[3].load(), 0.0f);
}

// The target is the row the lane is inserted before. Take 2 to 6: lane 2 is removed, and the lanes
// after it shift up, so it lands at index 5 ahead of 6. Target 14 means after the last row.
// Targets 3 and 4 for lane 3 leave the order as it was, and such a move returns false.
TEST_F(MainEdits, LaneDropsMoveOneLaneAndUndoInOneStep) {
    struct Case {
        int src, target;
        std::vector<int> expect; // empty: nothing changes
    } cases[] = {
        {2, 6, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11, 12, 13}},
        {5, 2, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}},
        {4, 14, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4}},
        {3, 3, {}},
        {3, 4, {}},
    };
    const std::vector<int> identity = order();
    for (const auto& c : cases) {
        const size_t n = added();
        EXPECT_EQ(t2edit::moveLane(gui, c.src, c.target), !c.expect.empty());
        if (c.expect.empty()) {
            EXPECT_EQ(added(), n);
            EXPECT_EQ(order(), identity);
            continue;
        }
        EXPECT_EQ(order(), c.expect) << c.src << " to " << c.target;
        // The edit-request flag must be back at 0 after the move.
        EXPECT_EQ(client->editRequest.load(), 0) << "the handshake is released";
        undo.undo(client);
        EXPECT_EQ(order(), identity);
    }
    t2edit::resetOrder(gui);
    // Even when the order is already plain, a reset is recorded as a step.
    EXPECT_STREQ(undo.top()->getName(), "FX Order") << "a reset of the plain order is still a step";
}

TEST_F(MainEdits, PowerSwitchLearnMenuNamesTheAssignedController) {
    // With no controller assigned, the clear entry has no CC suffix.
    EXPECT_EQ(t2edit::clearPowerText(gui, 3), "Clear Midi");
    EXPECT_EQ(t2edit::learnPowerText(gui, 3), "Midi Learn " + engine.getFXName(3) + " On/Off");
    // The outer index of midiRemotes is the controller number, which the clear text shows as
    // "CC:20".
    client->midiRemotes[20].push_back(T2RemoteConnection{-1, 3, 7, 0, -1});
    client->midiRemotes[9].push_back(T2RemoteConnection{-1, 3, -1, 1, -1}); // a parameter lane
    EXPECT_EQ(t2edit::clearPowerText(gui, 3), "Clear Midi (CC:20)");
    // Choice 1 clears the connection on controller 20. The connection on controller 9, marked as a
    // parameter lane, survives.
    t2edit::learnPowerChoice(gui, 3, 1);
    EXPECT_TRUE(client->midiRemotes[20].empty());
    EXPECT_EQ(client->midiRemotes[9].size(), 1u);
    client->midiRemotes[9].clear();
    // Choice 0 arms learning for lane 4's switch. learnArmed is set back to -1 so that no learn
    // stays armed.
    t2edit::learnPowerChoice(gui, 4, 0);
    EXPECT_GE(client->learnArmed.load(), 0);
    EXPECT_EQ(client->learnConnection, (T2RemoteConnection{-1, 4, -1, 0, -1}));
    client->learnArmed = -1;
}

TEST_F(MainEdits, LaneClearEmptiesTheLaneOrOnlyTheLoop) {
    // Zones on single steps 0, 8, 15 and 16 of lane 6. The swap below puts lane 6 on row 0, and
    // laneMenu takes a row, not a lane.
    for (int s : {0, 8, 15, 16}) addZone(6, s, s);
    engine.fxOrder[0] = 6; // row 0 shows lane 6
    engine.fxOrder[6] = 0;
    t2edit::laneMenu(gui, 0, t2edit::kClear);
    EXPECT_TRUE(zones(6).empty());
    // A full clear also resets the lane's id counter to 1.
    EXPECT_EQ(lane(6).nextId, 1u);
    undo.undo(client);
    EXPECT_EQ(zones(6).size(), 4u);

    // With the link on and a loop of 8 to 16, the zones starting at 8 and 15 go, while 0 and 16
    // stay; the loop end is exclusive.
    client->linkLoopbar = 1;
    engine.loopStart[0] = 8;
    engine.loopEnd[0] = 16;
    t2edit::laneMenu(gui, 0, t2edit::kClear);
    EXPECT_EQ(zones(6), (Zones{{0, 0}, {16, 16}}));
    EXPECT_EQ(gui->currentLane, 6) << "the lane is selected";
    EXPECT_EQ(gui->selectedZone, t2edit::zoneAt(&lane(6), 0));
}

TEST_F(MainEdits, FillStepsMakesZonesOfTheStrideWhereTheyFit) {
    // Fill with stride 4 on an empty lane gives eight zones, 0-3 through 28-31, across the 32
    // steps.
    t2edit::laneMenu(gui, 1, t2edit::kFill4);
    Zones expect;
    for (uint64_t s = 0; s < 32; s += 4) expect.emplace_back(s, s + 3);
    EXPECT_EQ(zones(1), expect);
    t2edit::laneMenu(gui, 1, t2edit::kFill1);
    EXPECT_EQ(zones(1).size(), 32u) << "all 32 slots, the default zone's included";

    // with the link on only zones starting inside the loop go; the fills go around the others
    client->linkLoopbar = 1;
    struct Case {
        int32_t loopStart, loopEnd;
        Zones kept, expect;
    } cases[] = {
        {0, 6, {{6, 9}}, {{0, 3}, {4, 4}, {6, 9}}}, // 4-7 would meet 6-9: one step long
        {3, 32, {{2, 5}}, {{2, 5}, {7, 10}, {11, 14}, {15, 18}, {19, 22}, {23, 26}, {27, 30}, {31, 31}}},
    };
    for (const auto& c : cases) {
        // Setting every id to 0 empties the lane before each case's kept zones are added.
        for (auto& z : lane(1).zones) z.id = 0;
        for (const auto& [a, b] : c.kept) addZone(1, a, b);
        engine.loopStart[0] = c.loopStart;
        engine.loopEnd[0] = c.loopEnd;
        t2edit::laneMenu(gui, 1, t2edit::kFill4);
        EXPECT_EQ(zones(1), c.expect) << c.loopStart << ".." << c.loopEnd;
    }
}

TEST_F(MainEdits, RandomNeverOverlapsAndStaysInTheRange) {
    // Loop 4 to 20, with zones 0-3 and 20-31 outside it. At least one random zone must appear
    // beside them, hence the size of 3 or more.
    client->linkLoopbar = 1;
    engine.loopStart[0] = 4;
    engine.loopEnd[0] = 20;
    addZone(3, 0, 3);
    addZone(3, 20, 31);
    for (int run = 0; run < 20; ++run) {
        t2edit::laneMenu(gui, 3, t2edit::kRandom);
        const Zones z = zones(3);
        ASSERT_GE(z.size(), 3u);
        // The list is sorted, so each start above the previous end means no two zones overlap.
        for (size_t i = 1; i < z.size(); ++i) EXPECT_GT(z[i].first, z[i - 1].second) << "run " << run;
        for (const auto& [a, b] : z) {
            // A zone that starts inside the loop must end by step 19, the last step before the
            // exclusive loop end.
            if (a >= 4 && a < 20) {
                EXPECT_LE(b, 19u) << "run " << run;
            }
        }
    }
}

TEST_F(MainEdits, AllLanesClearAndRandomizeAreOnePatternStep) {
    addZone(0, 1, 2);
    // Lane 9's zone survives clearAll even with the link off from SetUp, while lane 0's zone
    // inside the loop goes.
    addZone(9, 10, 12); // outside the loop 0..8
    const auto state0 = state();
    t2edit::clearAll(gui);
    EXPECT_TRUE(zones(0).empty());
    EXPECT_EQ(zones(9).size(), 1u);
    undo.undo(client);
    // One undo brings back the full state, so the clear was a single step.
    EXPECT_EQ(state(), state0);
    Kinds kinds(gui);
    const int count = client->randomCount;
    t2edit::randomizeAll(gui);
    EXPECT_EQ(client->randomCount, count + 1);
    // Randomizing every lane raises the count by one and sends exactly one zones-changed
    // broadcast.
    EXPECT_EQ(kinds.seen, (std::vector<int>{kQxInformZonesChanged}));
    EXPECT_STREQ(undo.top()->getName(), "Pattern Backup");
}

TEST_F(MainEdits, PasteBeforeAnyCopyChangesNothing) {
    // Start and end of -1 mark the clipboard as empty.
    t2edit::clipboard().start = t2edit::clipboard().end = -1;
    Kinds kinds(gui);
    EXPECT_FALSE(t2edit::pasteZones(gui, 0));
    EXPECT_EQ(added(), 0u);
    // Nothing is pasted, yet the zone-contents broadcast is still sent.
    EXPECT_EQ(kinds.seen, (std::vector<int>{kQxInformZoneContents}));
}

TEST_F(MainEdits, PasteIntoAShorterLoopCutsZonesAndAvoidsTheOnesThere) {
    engine.loopStart[0] = 0;
    engine.loopEnd[0] = 16;
    addZone(4, 0, 2, 0.6f);
    addZone(4, 5, 9, 0.7f);
    addZone(4, 12, 14);
    t2edit::copyZones(gui, 0);
    // The copy covers loop 0 to 16 of pattern 0 and holds lane 4's three zones plus its default
    // zone.
    EXPECT_EQ(t2edit::clipboard().lanes[4].size(), 4u) << "three zones and the default zone";

    engine.setPattern(1);
    engine.loopStart[1] = 16;
    engine.loopEnd[1] = 24;
    addZone(4, 18, 18, 0.1f, 1);
    // Zones are placed by their offset into the copied loop. 12-14 would land on 28-30, past the
    // target loop end of 24, so it is not pasted.
    t2edit::pasteZones(gui, 1);
    // the first 8 steps: 0-2 at 16-17 (18 is taken), 5-9 at 21-23 (cut at the loop end)
    EXPECT_EQ(zones(4, 1), (Zones{{16, 17}, {18, 18}, {21, 23}}));
    EXPECT_FLOAT_EQ(t2edit::zoneAt(&lane(4, 1), 21)->params[0].value, 0.7f) << "data comes along";
    undo.undo(client);
    EXPECT_EQ(zones(4, 1), (Zones{{18, 18}}));
    engine.setPattern(0);
}

TEST_F(MainEdits, AZoneEndingPastTheCopiedLoopKeepsItsLength) {
    engine.loopStart[0] = 0;
    engine.loopEnd[0] = 4;
    addZone(7, 2, 9);
    t2edit::copyZones(gui, 0);
    engine.loopStart[0] = 20;
    engine.loopEnd[0] = 32;
    // The lane is emptied, and the selection is dropped, since it could point into a slot that no
    // longer holds a zone.
    for (auto& z : lane(7).zones) z.id = 0;
    gui->selectedZone = nullptr;
    t2edit::pasteZones(gui, 0);
    // 2-9 starts inside the copied loop 0 to 4, at offset 2. It lands at 22 and keeps its 8 steps,
    // ending at 29.
    EXPECT_EQ(zones(7), (Zones{{22, 29}}));
}
