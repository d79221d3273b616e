/*
 * Tests the pattern and zone undo commands on the fixture's engine, editor helper and undo stack.
 * Most commands are built and pushed before the edit they guard, since they record the lane or
 * pattern as it stands then, and the edit is then made straight on the model. Most tests hand this
 * to roundTrip, which compares whole-state snapshots over two undo and redo passes. The rest check
 * single outcomes: a refused redo, ignorable commands at the end of a gesture, ids renumbered on
 * write-back, linked edits, and the names the views compare.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "T2PatternCommands.h"
#include "UndoFixture.h"

namespace {

// Adds roundTrip to the fixture, which supplies state(), lane(), addZone() and the stack.
class UndoPattern : public UndoFixture {
protected:
    // Pushes the command, lets edit change the model, then checks that undo gives back the state
    // before and redo the edited one, twice over (an undo after a redo captures anew).
    template <typename Edit> void roundTrip(QxCommandBase* command, Edit edit) {
        const auto before = state();
        stack.addCommand(command);
        edit();
        const auto edited = state();
        // An edit that changed nothing would let every later comparison pass without proving
        // anything, so the test stops here.
        ASSERT_NE(before, edited);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(stack.undo(client));
            EXPECT_EQ(state(), before) << "undo, pass " << pass;
            ASSERT_TRUE(stack.redo(client));
            EXPECT_EQ(state(), edited) << "redo, pass " << pass;
        }
    }
};

} // namespace

TEST_F(UndoPattern, PatternContentRestoresAllLanesOfThePattern) {
    addZone(0, 0, 1);
    addZone(3, 2, 5, 0.5f);
    addZone(3, 6, 7, 0.7f);
    addZone(3, 6, 7, 0.9f, 1); // another pattern stays out of it
    // The last argument is true, so the default-zone edit on lane 7 is part of what undo must put
    // back. The edit deletes a zone, changes a value, adds a zone and touches a default zone.
    roundTrip(new QxCommandT2PatternContent(&engine, 0, gui, true), [&] {
        // An id of 0 marks the slot unused, which is how a zone is deleted in these tests.
        lane(3).zones[0].id = 0;
        lane(0).zones[0].params[2].value = 0.125f;
        addZone(5, 4, 4, 0.3f);
        lane(7).getDefaultZone()->params[1].value = 0.875f;
    });
    // This command is built only to read its name and needReInit. It is never pushed.
    QxCommandT2PatternContent probe(&engine, 0, gui, true);
    EXPECT_STREQ(probe.getName(), "Pattern Backup");
    EXPECT_TRUE(probe.needReInit());
}

TEST_F(UndoPattern, PatternContentWithoutDefaultZonesLeavesThemAsTheyAreNow) {
    // With false the command leaves default zones out. Undo removes the zone added on lane 4, but
    // the default zone keeps 0.625, the value set after the push.
    auto* command = new QxCommandT2PatternContent(&engine, 0, gui, false);
    stack.addCommand(command);
    lane(4).getDefaultZone()->params[0].value = 0.625f;
    addZone(4, 1, 2);
    stack.undo(client);
    EXPECT_EQ(lane(4).getNumZones(), 0);
    EXPECT_FLOAT_EQ(lane(4).getDefaultZone()->params[0].value, 0.625f);
}

TEST_F(UndoPattern, ZoneCreateUndoEmptiesTheSlotAndRedoPutsItBack) {
    addZone(2, 0, 1);
    const auto before = state();
    T2ZoneData& created = addZone(2, 4, 6, 0.4f);
    const uint64_t id = created.id;
    const auto edited = state();
    // Pushed after the zone exists, so the command records the created zone. Undo frees its slot
    // (id 0); redo gives the same slot its old id back and selects it and lane 2.
    stack.addCommand(new QxCommandParameterZoneCreate(&created, 2, &lane(2), gui));
    stack.undo(client);
    EXPECT_EQ(created.id, 0u);
    EXPECT_EQ(state(), before);
    stack.redo(client);
    EXPECT_EQ(created.id, id);
    EXPECT_EQ(state(), edited);
    EXPECT_EQ(gui->selectedZone, &created);
    EXPECT_EQ(gui->currentLane, 2);
}

TEST_F(UndoPattern, ZoneCreateRedoIntoAFullLaneIsRefused) {
    T2ZoneData& created = addZone(2, 4, 4, 0.4f);
    stack.addCommand(new QxCommandParameterZoneCreate(&created, 2, &lane(2), gui));
    // The undo leaves the created zone's slot free, so the loop below fills that slot too.
    stack.undo(client);
    // fill every slot with zones that do not cover step 4
    for (int i = 0; i < kT2NumZoneSlots; ++i) addZone(2, i < 4 ? i : 5, i < 4 ? i : 5);
    const auto full = state();
    // With no free slot the redo is refused and the lane stays as it was. For example, slot 2
    // holds a zone over 2..2 and slot 6 one over 5..5, and none covers step 4.
    stack.redo(client);
    EXPECT_EQ(state(), full);
    for (const auto& z : lane(2).zones) EXPECT_NE(z.start, 4u);
}

TEST_F(UndoPattern, ZoneDeleteRestoresTheLane) {
    addZone(6, 0, 1);
    T2ZoneData& doomed = addZone(6, 3, 4, 0.6f);
    addZone(6, 6, 7, 0.8f);
    // Pushed with the zone still in place. Setting its id to 0 is the deletion, and undo must
    // bring it back beside the zones at 0..1 and 6..7.
    roundTrip(new QxCommandParameterZoneDelete(&doomed, 6, &lane(6), gui), [&] { doomed.id = 0; });
}

TEST_F(UndoPattern, ZonePositionRestoresPlaceAndIsIgnoredWhenReleasedInPlace) {
    T2ZoneData& z = addZone(1, 2, 3);
    auto* move = new QxCommandParameterZonePosition(&z, 1, &lane(1), gui);
    roundTrip(move, [&] {
        z.start = 5;
        z.end = 7;
        EXPECT_FALSE(move->canBeIgnored());
    });

    // released where it was: ignorable, and the undo leaves the selection alone
    auto* still = new QxCommandParameterZonePosition(&z, 1, &lane(1), gui);
    stack.addCommand(still);
    T2SelectDefinition elsewhere;
    elsewhere.lane = 9;
    // Selecting lane 9 after the push shows that undoing an ignorable move does not put back the
    // selection recorded at construction.
    gui->setSelection(elsewhere);
    EXPECT_TRUE(stack.undoIfIgnorable(client));
    EXPECT_EQ(gui->currentLane, 9);
}

TEST_F(UndoPattern, ZoneBackupWritesZonesBackWithNewIds) {
    T2ZoneContainer& k = lane(10);
    // Slots 0..7 are cleared so that only slots 3 and 7 are used, with ids 9 and 12.
    for (int i = 0; i < 8; ++i) k.zones[i].id = 0;
    k.zones[3].start = 1;
    k.zones[3].end = 2;
    k.zones[3].id = 9;
    k.zones[3].params[4].value = 0.3f;
    k.zones[7].start = 5;
    k.zones[7].end = 6;
    k.zones[7].id = 12;
    k.zones[7].params[4].value = 0.7f;
    k.getDefaultZone()->params[4].value = 0.9f;
    k.nextId = 12;
    stack.addCommand(new QxCommandZoneContainerBackup(&k, gui));
    k.zones[3].params[4].value = 0.0f;
    k.zones[7].id = 0;
    k.getDefaultZone()->params[4].value = 0.1f;
    // Undo writes the zones back packed from slot 0 and renumbered: ids 2 and 3 and nextId 3, not
    // the stored 9, 12 and 12. Start, end, values and the default zone come back as stored.
    stack.undo(client);

    EXPECT_EQ(k.zones[0].id, 2u);
    EXPECT_EQ(k.zones[1].id, 3u);
    EXPECT_EQ(k.getNumZones(), 2);
    EXPECT_EQ(k.nextId, 3u);
    EXPECT_EQ(k.zones[0].start, 1u);
    EXPECT_EQ(k.zones[0].end, 2u);
    EXPECT_FLOAT_EQ(k.zones[0].params[4].value, 0.3f);
    EXPECT_EQ(k.zones[1].start, 5u);
    EXPECT_EQ(k.zones[1].end, 6u);
    EXPECT_FLOAT_EQ(k.zones[1].params[4].value, 0.7f);
    EXPECT_FLOAT_EQ(k.getDefaultZone()->params[4].value, 0.9f);

    // Redo writes back the edited lane: zone 7 is gone, so one zone remains, and slot 3's changed
    // value now sits in slot 0.
    stack.redo(client);
    EXPECT_EQ(k.getNumZones(), 1);
    EXPECT_FLOAT_EQ(k.zones[0].params[4].value, 0.0f);
    EXPECT_FLOAT_EQ(k.getDefaultZone()->params[4].value, 0.1f);
}

TEST_F(UndoPattern, ZoneBackupRoundTripWhenIdsAreAlreadyInOrder) {
    // ids as a write-back gives them: the stored state comes back word for word
    T2ZoneContainer& k = lane(11);
    addZone(11, 0, 2);
    addZone(11, 4, 5);
    // The edit changes a modulation mode, a zone end and a default-zone attribute, so all three
    // kinds of data must survive the write-back.
    roundTrip(new QxCommandZoneContainerBackup(&k, gui), [&] {
        k.zones[0].params[3].mode = kT2ModSine;
        k.zones[1].end = 7;
        k.getDefaultZone()->attributes[2] = 5;
    });
}

TEST_F(UndoPattern, ParameterBackupRestoresOneParameterLaneAcrossZones) {
    T2ZoneData& a = addZone(4, 0, 1);
    T2ZoneData& b = addZone(4, 3, 5);
    // The command stores parameter 2 of every zone on lane 4, so the edit touches only that index.
    // roundTrip's whole-state check would fail on any other change.
    roundTrip(new QxCommandZoneContainerParameterBackup(&lane(4), gui, 2), [&] {
        for (float& s : a.params[2].steps) s = 0.75f;
        b.params[2].mode = kT2ModStepSeq;
        b.params[2].stepSmooth = 0.5f;
    });
}

TEST_F(UndoPattern, ModulationSettingRestoresAndRecomputesTheFollowerCoefficient) {
    T2ZoneData& z = addZone(3, 0, 3);
    z.params[1].efAttack = 0.5f;
    // Gives the follower its coefficient for efAttack 0.5 at the engine's sample rate before the
    // command records the zone.
    z.params[1].updateEFPreCalc(engine.sysInfo->sampleRate);
    roundTrip(new QxCommandSubParameterZone(1, z.id, &lane(3), gui, false, 1),
              [&] { lane(3).setSubParameter(&z.params[1], 1, 1, gui, 0.25f, false); });
    // roundTrip ended on a redo, with efAttack at 0.25. One more undo brings it back to 0.5, and
    // the coefficient must follow.
    stack.undo(client);
    const double rate = engine.sysInfo->sampleRate;
    // At 48000 Hz, for example, the exponent is -6643.8555 / (48000 * 500 * 0.5), about -0.000554,
    // giving a coefficient of about 0.999616.
    const double expected = std::exp2(-6643.8555 / (rate * 500.0 * 0.5));
    EXPECT_NEAR(z.params[1].efAttackCoef, expected, 1e-6);
}

// With link on and no zone selected, the edit lands on the default zone as well as the used ones;
// undo used to restore only the used zones and left the default zone changed.
TEST_F(UndoPattern, LinkedSettingEditedOnTheDefaultZoneUndoesItToo) {
    T2ZoneData& used = addZone(2, 0, 1);
    T2ZoneData* fallback = lane(2).getDefaultZone();
    const float before = fallback->params[1].efAttack; // kind 1
    // Zone id 0 with link on, as when no zone is selected.
    stack.addCommand(new QxCommandSubParameterZone(1, 0, &lane(2), gui, true, 1));
    // The edit goes through the default zone with link on; the asserts below show it reached the
    // used zone as well.
    lane(2).setSubParameter(&fallback->params[1], 1, 1, gui, 0.25f, true);
    ASSERT_EQ(fallback->params[1].efAttack, 0.25f);
    ASSERT_EQ(used.params[1].efAttack, 0.25f);
    ASSERT_TRUE(stack.undo(client));
    EXPECT_EQ(fallback->params[1].efAttack, before);
    EXPECT_EQ(used.params[1].efAttack, before);
    ASSERT_TRUE(stack.redo(client));
    EXPECT_EQ(fallback->params[1].efAttack, 0.25f);
    EXPECT_EQ(used.params[1].efAttack, 0.25f);
}

TEST_F(UndoPattern, ModulationModeForAllZonesRedoReachesOnlyWhatTheEditReached) {
    // Loop 0..4 of pattern 0 holds in1 and in2; out, at 6..7, lies outside it.
    engine.loopStart[0] = 0;
    engine.loopEnd[0] = 4;
    T2ZoneData& in1 = addZone(5, 0, 1);
    T2ZoneData& in2 = addZone(5, 2, 3);
    T2ZoneData& out = addZone(5, 6, 7);
    // Static, so the capture-less lambda below can reach it.
    static int refreshes = 0;
    QxCommandSubParameterZone::s_setupModSettings = [](T2ModulationView*) { ++refreshes; };
    // A non-null view, so a refresh count of 0 cannot come from a missing view.
    gui->modulationView = reinterpret_cast<T2ModulationView*>(&refreshes); // never dereferenced
    roundTrip(new QxCommandSubParameterZone(0, in1.id, &lane(5), gui, true, 0),
              [&] { lane(5).setMode(&in1.params[0], 0, kT2ModSaw, true); });
    EXPECT_EQ(in2.params[0].mode, kT2ModSaw);
    EXPECT_EQ(out.params[0].mode, kT2ModRaw);
    // no window is open: the modulation panel is not asked to refresh
    EXPECT_EQ(refreshes, 0);
    // Both are reset by hand: the hook is static and would otherwise stay set for later tests.
    gui->modulationView = nullptr;
    QxCommandSubParameterZone::s_setupModSettings = nullptr;
}

TEST_F(UndoPattern, LinkedValueRedoSkipsZonesOfAnotherMode) {
    T2ZoneData& target = addZone(9, 0, 1);
    T2ZoneData& same = addZone(9, 2, 3);
    T2ZoneData& other = addZone(9, 4, 5);
    other.params[0].mode = kT2ModSine;
    // other is set to sine first, so the linked edit reaches same but not other.
    auto* link = new QxCommandParameterZoneLink(0, &target, &lane(9), gui);
    roundTrip(link, [&] {
        target.params[0].value = 0.9f;
        same.params[0].value = 0.9f;
    });
    // After roundTrip's last redo, other still has the value it had before the edit.
    EXPECT_FLOAT_EQ(other.params[0].value, 0.25f);
}

TEST_F(UndoPattern, LinkedValueOfTheDefaultZoneUndoesEveryZoneItReached) {
    // an edit of the default zone in linked mode reaches the used zones too; all of them come back
    T2ZoneData& a = addZone(9, 0, 1, 0.2f);
    T2ZoneData& b = addZone(9, 2, 3, 0.4f);
    T2ZoneData* d = lane(9).getDefaultZone();
    d->params[0].value = 0.6f;
    // Built on the default zone, so the command must record the used zones a and b as well.
    roundTrip(new QxCommandParameterZoneLink(0, d, &lane(9), gui), [&] {
        d->params[0].value = 0.95f;
        a.params[0].value = 0.95f;
        b.params[0].value = 0.95f;
    });
}

TEST_F(UndoPattern, UnlinkedValueIsIgnoredWhenUnchanged) {
    T2ZoneData& z = addZone(12, 1, 2);
    auto* command = new QxCommandParameterZoneNoLink(3, &z, &lane(12), gui);
    roundTrip(command, [&] { z.params[3].value = 0.5f; });
    // A fresh command over the value roundTrip left at 0.5, released with nothing changed, is
    // ignorable and is undone at once.
    stack.addCommand(new QxCommandParameterZoneNoLink(3, &z, &lane(12), gui));
    EXPECT_TRUE(stack.undoIfIgnorable(client));
}

TEST_F(UndoPattern, AttributeOfAllZonesRestoresEachZone) {
    T2ZoneData& a = addZone(0, 0, 1);
    T2ZoneData& b = addZone(0, 2, 3);
    b.attributes[2] = 4;
    // Built for all zones, so undo has to restore b's attribute 4 as well as a's.
    roundTrip(new QxCommandParameterAttribute(2, a.id, &lane(0), gui, true),
              [&] { lane(0).setAttribute(&a, 2, 1, true); });
    // the default zone is stored with an empty lane only
    roundTrip(new QxCommandParameterAttribute(2, 0, &lane(1), gui, false), [&] {
        // Adding 1 to the current value makes sure the edit changes the state, which roundTrip
        // asserts.
        lane(1).setAttribute(lane(1).getDefaultZone(), 2, lane(1).getDefaultZone()->attributes[2] + 1, false);
    });
}

TEST_F(UndoPattern, NamesTheViewsCompare) {
    T2ZoneData& z = addZone(0, 0, 1);
    EXPECT_STREQ(QxCommandSubParameterZone(0, z.id, &lane(0), gui, false, 0).getName(),
                 "QxCommandSubParameterZone");
    EXPECT_STREQ(QxCommandParameterZoneLink(0, &z, &lane(0), gui).getName(), "paramLink");
    EXPECT_STREQ(QxCommandParameterZoneNoLink(0, &z, &lane(0), gui).getName(), "paramNoLink");
    // The position command's name must match none of the names the views compare. The other three
    // are checked against their exact text.
    const char* position = QxCommandParameterZonePosition(&z, 0, &lane(0), gui).getName();
    for (const char* compared : {"QxCommandSubParameterZone", "Parameter Change", "paramNoLink", "paramLink"})
        EXPECT_STRNE(position, compared);
}
