// The effect parameter panel on a real plug-in object: the layout per effect, knob, wheel,
// attribute, MIDI-learn, init and preset edits with their undo steps and host automation, the
// snap points of "Looper B" and the link key.
#include "CNewFileSelector.h"
#include "COffscreenContext.h"
#include "EditorTestSupport.h"
#include "QxDisplay.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"
#include "T2GenericFXView.h"
#include "T2Knob.h"
#include "T2ModulationView.h"
#include "T2ValueDisplay.h"
#include "engine/UndoFixture.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace editortest;
using VSTGUI::kLButton;

namespace {

// Uses a full 2048x1440 frame with the panel as a strip along the bottom, from y 1180 to 1440.
struct Panel : UndoFixture {
    std::unique_ptr<QxFrame> frame;
    T2GenericFXView* panel = nullptr;
    UndoManager& undo = client->undoManager;

    void SetUp() override {
        UndoFixture::SetUp();
        frame = guitest::makeFrame(2048, 1440);
        // The gui needs the frame while the test runs; TearDown clears this pointer after the
        // frame is destroyed.
        gui->frame = frame.get();
        panel = new T2GenericFXView(VSTGUI::CRect(0, 1180, 2048, 1440), nullptr, 1005, gui);
        frame->addView(panel);
        // With link mode 0, an edit reaches only the selected zone unless a test turns linking on.
        client->linkMode = 0.0f;
        // Moving the undo position to the end and clearing the host calls gives each test a fresh
        // baseline for counting undo steps and automation calls.
        undo.position = static_cast<uint32_t>(undo.commands.size());
        host->clearCalls();
    }
    void TearDown() override {
        frame.reset();
        gui->frame = nullptr;
        client->linkMode = 1.0f;
        // Empties the MIDI assignments that the learn tests add.
        for (auto& list : client->midiRemotes) list.clear();
    }
    // selects lane f with zone z (null: none)
    void show(int f, T2ZoneData* z = nullptr) {
        T2SelectDefinition s;
        s.lane = f;
        s.zone = z;
        // Sets the gui selection first and then gives the panel the lane's effect and the zone, so
        // both agree on what is being edited.
        gui->setSelection(s);
        panel->setFX(engine.effects[f], z);
    }
    long x(QxControl* c) const { return c->getViewSize().left; }
    // Returns the first lane whose effect has n parameters, or -1 if there is none.
    int laneWith(int n) const {
        for (int f = 0; f < kT2NumLanes; ++f)
            if (engine.effects[f]->numParameters == n) return f;
        return -1;
    }
    std::vector<int> hostCalls(int index) {
        std::vector<int> out;
        // The result is grouped by kind (all begin-edit calls, then all automate calls, then all
        // end-edit calls), not in the order the calls were made.
        for (int op : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
            for (auto& c : host->callsWith(op))
                if (c.index == index) out.push_back(op);
        return out;
    }
};

} // namespace

TEST_F(Panel, FiveParameterEffectShowsGroupsAndTheDryWetKnobAtTheRight) {
    ASSERT_EQ(engine.effects[13]->numParameters, 5);
    show(13);
    EXPECT_EQ(panel->zone, &lane(13).zones[kT2DefaultZoneSlot]);
    // gaps after parameters 1 and 3
    const long expected[] = {514, 646, 820, 952, 1126};
    for (int p = 0; p < 5; ++p) {
        EXPECT_TRUE(panel->knobs[p]->isVisible());
        EXPECT_EQ(x(panel->knobs[p]), expected[p]) << p;
        // Each value display sits 26 to the left of its knob.
        EXPECT_EQ(x(panel->valueDisplays[p]), expected[p] - 26) << p;
    }
    for (int p : {5, 6}) {
        EXPECT_FALSE(panel->knobs[p]->isVisible());
        EXPECT_FALSE(panel->valueDisplays[p]->isVisible());
    }
    // Slot 7 always holds the Dry/Wet, at x 1900 and 71 below the panel top, whatever the number
    // of parameters.
    EXPECT_EQ(panel->knobs[7]->getViewSize().left, 1900);
    EXPECT_EQ(panel->knobs[7]->getViewSize().top, 1180 + 71);
    EXPECT_EQ(panel->valueDisplays[7]->label, "Dry/Wet");
    EXPECT_TRUE(panel->groupSpacers[0]->isVisible() && panel->groupSpacers[1]->isVisible());
    EXPECT_FALSE(panel->groupSpacers[2]->isVisible() || panel->groupSpacers[3]->isVisible());
    EXPECT_EQ(x(panel->groupSpacers[0]), 646 + 130);
    EXPECT_TRUE(panel->attributeMenus[7]->isVisible());
    for (int p = 0; p < 5; ++p) {
        std::vector<std::string> options;
        engine.effects[13]->getAttributeOptions(p, options);
        // A parameter's attribute menu is shown only when its effect has attribute options for it.
        EXPECT_EQ(panel->attributeMenus[p]->isVisible(), !options.empty()) << p;
    }
    EXPECT_EQ(panel->titleLabel->text, engine.effects[13]->name);
    // the knob's mouse area reaches over its value display and ends above its bottom
    const VSTGUI::CRect k = panel->knobs[0]->getViewSize();
    // The area is 12 wider on each side, starts 44 above the knob and stops 16 short of its
    // bottom.
    EXPECT_EQ(panel->knobs[0]->getMouseableArea(),
              VSTGUI::CRect(k.left - 12, k.top - 44, k.right + 12, k.bottom - 16));
}

TEST_F(Panel, EightParameterEffectsPutTheirLastParameterAtTheRightWithoutMixMenu) {
    for (int f : {11, 12}) {
        ASSERT_EQ(engine.effects[f]->numParameters, 8) << f;
        show(f);
        EXPECT_EQ(x(panel->knobs[7]), 1900) << f;
        // Here slot 7 is the effect's eighth parameter, not a Dry/Wet, so there is no mix menu;
        // the knob's overlay follows the effect's own value 7.
        EXPECT_FALSE(panel->attributeMenus[7]->isVisible()) << f;
        EXPECT_EQ(panel->knobs[7]->overlayValue, &engine.effects[f]->values[7]) << f;
    }
    // "Filter": the menus of parameters 0 and 3 sit 66 further right
    show(8);
    // Other menus sit 14 left of their knob, as parameter 1 shows; for "Filter", parameter 0's
    // menu is moved 66 further right.
    EXPECT_EQ(x(panel->attributeMenus[0]) - x(panel->knobs[0]), 66 - 14);
    EXPECT_EQ(x(panel->attributeMenus[1]) - x(panel->knobs[1]), -14);
}

TEST_F(Panel, KnobDragEditsTheZoneRecordsOneUndoStepAndAutomatesTheHost) {
    T2ZoneData& z = addZone(13, 0, 3, 0.25f);
    show(13, &z);
    T2Knob* knob = panel->knobs[2];
    const int index = gui->getAutomationID(13, 2);
    const float before = z.params[2].value;
    VSTGUI::CPoint p = knob->getViewSize().getTopLeft();
    // This offset lands inside the knob's mouse area, and the drag then moves 20 pixels up, which
    // raises the value.
    p.offset(44, 53);
    knob->onMouseDown(p, kLButton, 0);
    VSTGUI::CPoint moved(p.x, p.y - 20);
    knob->onMouseMoved(moved, kLButton, 0);
    knob->onMouseUp(moved, 0, 0);
    EXPECT_GT(z.params[2].value, before);
    EXPECT_FLOAT_EQ(engine.effects[13]->values[2], z.params[2].value); // no zone plays: the effect follows
    EXPECT_EQ(gui->selectedParam[13], 2);
    // A position equal to the command count means the new step is the top one and no step is
    // waiting to be redone.
    ASSERT_EQ(undo.position, undo.commands.size());
    ASSERT_NE(undo.top(), nullptr);
    // The step's name says the edit was not linked, as SetUp set link mode to 0.
    EXPECT_STREQ(undo.top()->getName(), "paramNoLink");
    const std::vector<int> calls = hostCalls(index);
    ASSERT_GE(calls.size(), 3u);
    // Because hostCalls groups by kind, these two checks show that at least one begin-edit and one
    // end-edit were sent for this parameter, not their timing.
    EXPECT_EQ(calls.front(), audioMasterBeginEdit);
    EXPECT_EQ(calls.back(), audioMasterEndEdit);
    undo.undo(client);
    EXPECT_FLOAT_EQ(z.params[2].value, before);
}

TEST_F(Panel, AClickWithoutMovementLeavesNoUndoStep) {
    T2ZoneData& z = addZone(13, 0, 3, 0.25f);
    show(13, &z);
    const size_t position = undo.position;
    VSTGUI::CPoint p = panel->knobs[1]->getViewSize().getTopLeft();
    p.offset(44, 53);
    panel->knobs[1]->onMouseDown(p, kLButton, 0);
    panel->knobs[1]->onMouseUp(p, 0, 0);
    EXPECT_EQ(undo.position, position);
}

TEST_F(Panel, WheelStepsOnOneKnobMergeIntoOneUndoStep) {
    T2ZoneData& z = addZone(13, 0, 3, 0.25f);
    show(13, &z);
    const float before = z.params[0].value;
    const size_t position = undo.position;
    VSTGUI::CPoint p = panel->knobs[0]->getViewSize().getTopLeft();
    p.offset(44, 53);
    panel->knobs[0]->onWheel(p, 1.0f, 0);
    panel->knobs[0]->onWheel(p, 1.0f, 0);
    // The two wheel steps on the same knob merge into one undo step.
    EXPECT_EQ(undo.position, position + 1);
    EXPECT_NE(z.params[0].value, before);
    // another knob starts a new step
    panel->knobs[1]->onWheel(p, 1.0f, 0);
    // A wheel step on another knob ends the merge and pushes a new undo step.
    EXPECT_EQ(undo.position, position + 2);
    undo.undo(client);
    undo.undo(client);
    EXPECT_FLOAT_EQ(z.params[0].value, before);
}

TEST_F(Panel, LinkedEditsReachZonesOfTheSameModeInsideTheLoop) {
    T2ZoneData& a = addZone(13, 0, 1, 0.25f);
    T2ZoneData& b = addZone(13, 2, 3, 0.25f);
    // Zones a and b lie inside the loop, and outside lies beyond it; other lies inside the loop
    // but has a different mode on parameter 0.
    T2ZoneData& outside = addZone(13, 10, 11, 0.25f); // loop is 0..8
    T2ZoneData& other = addZone(13, 4, 5, 0.25f);
    other.params[0].mode = 6;
    client->linkMode = 1.0f;
    show(13, &a);
    // The panel reads the link mode in update, so linked() only reflects the new mode after this
    // call.
    panel->update(nullptr);
    ASSERT_TRUE(panel->linked());
    panel->knobs[0]->setValue(0.75f);
    // The edit is driven through the panel's begin, change and end calls, so the whole linked
    // change becomes one undo step.
    panel->controlBeginEdit(panel->knobs[0]);
    panel->valueChanged(panel->knobs[0]);
    panel->controlEndEdit(panel->knobs[0]);
    EXPECT_FLOAT_EQ(a.params[0].value, 0.75f);
    EXPECT_FLOAT_EQ(b.params[0].value, 0.75f);
    EXPECT_FLOAT_EQ(outside.params[0].value, 0.25f);
    EXPECT_FLOAT_EQ(other.params[0].value, 0.25f);
    EXPECT_STREQ(undo.top()->getName(), "paramLink");
    undo.undo(client);
    // A single undo also restores b, which shows the linked change was recorded as one step.
    EXPECT_FLOAT_EQ(b.params[0].value, 0.25f);
}

TEST_F(Panel, CommandKeyInvertsTheLinkModeWhileHeld) {
    auto* modulation = new T2ModulationView(VSTGUI::CRect(0, 992, 2048, 1180), nullptr, 1004, gui);
    frame->addView(modulation);
    client->linkMode = 1.0f;
    // The held modifier reaches the panel and the modulation view through the frame's mouse-move
    // handling.
    frame->platformOnMouseMoved(VSTGUI::CPoint(10, 10), VSTGUI::kControl);
    panel->update(nullptr);
    // With link mode 1 and the key held, the panel is not linked; once the key is released it is
    // linked again, and with link mode 0 it is not.
    EXPECT_FALSE(panel->linked());
    // the modulation panel follows the same key
    EXPECT_TRUE(modulation->linkKey);
    EXPECT_EQ(modulation->linkState, 0.0f);
    frame->platformOnMouseMoved(VSTGUI::CPoint(10, 10), 0);
    panel->update(nullptr);
    EXPECT_TRUE(panel->linked());
    client->linkMode = 0.0f;
    panel->update(nullptr);
    EXPECT_FALSE(panel->linked());
}

TEST_F(Panel, LooperBSnapsUpwardMovesOfItsStartAndEndKnobs) {
    show(1);
    ASSERT_NE(panel->knobs[1]->valueFilter, nullptr);
    ASSERT_NE(panel->knobs[2]->valueFilter, nullptr);
    EXPECT_EQ(panel->knobs[0]->valueFilter, nullptr);
    // Knobs 1 and 2 of lane 1 get a snap filter that process(from, to) applies to each move.
    QxValueFilter* f = panel->knobs[1]->valueFilter;
    const struct {
        float from, to, result;
    } cases[] = {{0.2f, 0.3f, 0.25f},
                 {0.25f, 0.35f, 0.35f},
                 {0.8f, 0.7f, 0.7f},
                 {0.1f, 0.9f, 0.25f},
                 {0.5f, 0.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(f->process(c.from, c.to), c.result) << c.from << " " << c.to;
    show(2);
    // The filter belongs to lane 1's layout alone, so another lane's knob has none.
    EXPECT_EQ(panel->knobs[1]->valueFilter, nullptr);
}

TEST_F(Panel, AttributeMenuRecordsItsUndoStepAndChangesTheZone) {
    int f = -1, a = -1;
    for (int l = 0; l < kT2NumLanes && f < 0; ++l)
        for (int p = 0; p < engine.effects[l]->numParameters && p < 7; ++p) {
            std::vector<std::string> options;
            engine.effects[l]->getAttributeOptions(p, options);
            if (options.size() >= 2) {
                f = l;
                a = p;
                break;
            }
        }
    ASSERT_GE(f, 0);
    T2ZoneData& z = addZone(f, 0, 3);
    z.attributes[a] = 0;
    show(f, &z);
    EXPECT_TRUE(panel->attributeMenus[a]->isVisible());
    panel->attributeMenus[a]->setValue(1);
    panel->valueChanged(panel->attributeMenus[a]);
    EXPECT_EQ(z.attributes[a], 1);
    EXPECT_STREQ(undo.top()->getName(), "Parameter Attribute");
    undo.undo(client);
    EXPECT_EQ(z.attributes[a], 0);
}

TEST_F(Panel, MidiLearnOfTheDryWetKnobNamesTheParameterAfterTheEffects) {
    const int f = laneWith(6);
    if (f < 0) GTEST_SKIP() << "no six-parameter effect";
    show(f);
    QxOptionMenu* menu = panel->learnMenus[7];
    menu->setValue(0);
    panel->valueChanged(menu);
    // Choosing entry 0 arms learning and records which lane and slot the next controller should be
    // tied to.
    EXPECT_EQ(client->learnConnection, (T2RemoteConnection{-1, f, 0, 7, -1}));
    EXPECT_EQ(client->learnArmed.load(), 0);
    // Disarms learning so no controller event later on gets learned by accident.
    client->learnArmed.store(-1);

    midiLearnPrepare(menu, panel);
    std::string text;
    menu->getEntry(1, text);
    EXPECT_EQ(text, "Clear Midi");
    client->midiRemotes[21].push_back(client->learnConnection);
    midiLearnPrepare(menu, panel);
    menu->getEntry(1, text);
    // Once CC 21 is tied to this knob, the clear entry names that controller.
    EXPECT_EQ(text, "Clear Midi (CC:21)");
    menu->setValue(1);
    panel->valueChanged(menu);
    EXPECT_TRUE(client->midiRemotes[21].empty());
}

// The panel learns the Dry/Wet of an effect with fewer than seven parameters as number n + 1;
// the assignment rule took n + 1 for the Dry/Wet only for every pattern, so a Dry/Wet learned
// per step moved nothing. Every knob the panel learns, on every lane, per step in every pattern
// and for every pattern, moves its own parameter lane, and the rule names that lane.
TEST_F(Panel, EveryLearnedKnobMovesItsOwnParameterInEveryScope) {
    constexpr int cc = 20;
    for (int f = 0; f < kT2NumLanes; ++f) {
        const int n = engine.effects[f]->numParameters;
        std::vector<int> slots;
        for (int p = 0; p < n && p < 7; ++p) slots.push_back(p);
        // The inner loop covers at most the first seven parameters, so slot 7 is always added
        // once.
        slots.push_back(7); // the Dry/Wet, or the eighth parameter of Delay and Reverb
        for (int perStep : {0, 1}) {
            client->midiPerZone = perStep;
            // A per-step assignment is tried in every pattern, while an assignment for every
            // pattern is tried only once.
            for (int pattern = 0; pattern < (perStep ? kT2NumPatterns : 1); ++pattern) {
                engine.setPattern(pattern);
                T2ZoneData& z = addZone(f, 0, 7, 0.25f, pattern);
                T2SelectDefinition s;
                s.pattern = pattern;
                s.lane = f;
                s.zone = &z;
                gui->setSelection(s);
                panel->setFX(engine.effects[f], &z);
                for (int slot : slots) {
                    SCOPED_TRACE(
                        "lane " + std::to_string(f) + ", knob " + std::to_string(slot) +
                        (perStep ? ", per step in pattern " + std::to_string(pattern) : ", every pattern"));
                    QxOptionMenu* menu = panel->learnMenus[slot];
                    menu->setValue(0);
                    panel->valueChanged(menu);
                    ASSERT_EQ(client->learnArmed.load(), 0);
                    // The first event after arming does the learning, and both values must then
                    // move the parameter. 0.007874016 is 1/127, so CC value 100 gives about 0.787.
                    for (int value : {100, 13}) {
                        QxUserEvent e;
                        e.type = kQxEventController;
                        e.data1 = cc;
                        e.data2 = value;
                        client->processEvent(&e);
                        EXPECT_FLOAT_EQ(z.params[slot].value, float(value) * 0.007874016f);
                    }
                    // Two events still leave only one assignment, so an armed learn does not add a
                    // second one.
                    ASSERT_EQ(client->midiRemotes[cc].size(), 1u);
                    const T2AssignmentTarget said = t2AssignmentTargetOf(client->midiRemotes[cc][0]);
                    EXPECT_EQ(said.moves, T2AssignmentMoves::parameterLane);
                    EXPECT_EQ(said.parameterLane, slot);
                    // Clearing the assignment lets the next slot learn CC 20 from scratch.
                    client->midiRemotes[cc].clear();
                }
                z.id = 0;
            }
        }
    }
    // Restores the MIDI scope and the pattern that the loops changed.
    client->midiPerZone = 0;
    engine.setPattern(0);
}

TEST_F(Panel, InitResetsTheZoneAndOneUndoBringsItBack) {
    T2ZoneData& z = addZone(13, 0, 3, 0.9f);
    z.params[1].mode = 6;
    show(13, &z);
    const std::vector<uint32_t> before = state();
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagInit));
    for (int p = 0; p < 5; ++p) {
        // Init puts every parameter back to the effect's default, with mode 0 and attribute 0, and
        // puts the Dry/Wet in slot 7 at 1.
        EXPECT_FLOAT_EQ(z.params[p].value, engine.effects[13]->getDefaultValue(p)) << p;
        EXPECT_EQ(z.params[p].mode, 0) << p;
        EXPECT_EQ(z.attributes[p], 0) << p;
    }
    EXPECT_FLOAT_EQ(z.params[7].value, 1.0f);
    undo.undo(client);
    // Comparing whole state() snapshots shows that a single undo brings back values, modes and
    // attributes alike.
    EXPECT_EQ(state(), before);
}

TEST_F(Panel, RandomChangesTheZoneInOneUndoStep) {
    T2ZoneData& z = addZone(13, 0, 3, 0.5f);
    show(13, &z);
    const std::vector<uint32_t> before = state();
    const size_t position = undo.position;
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagRandom));
    EXPECT_EQ(undo.position, position + 1);
    EXPECT_NE(state(), before);
    undo.undo(client);
    EXPECT_EQ(state(), before);
}

TEST_F(Panel, NextAndPreviousPresetsStartAtTheEndsAndSaveNamesTheFile) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(home->root) / "content";
    // The content path points inside the test's home folder, so the effect's preset folder is
    // created and later removed there.
    QxRegistry("Tessaly2").setkeyvalue("contentpath", (content.string() + "/").c_str());
    const int f = 13;
    T2ZoneData& z = addZone(f, 0, 3, 0.5f);
    show(f, &z);
    const fs::path dir = client->getPresetDir(f);
    fs::create_directories(dir);
    {
        ScriptedFileSelector selector;
        for (const char* name : {"A", "B", "C"}) {
            selector.choose((dir / name).string());
            panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagSave));
        }
    }
    // After the saves, the panel shows the last name saved, and the menu lists all three presets.
    EXPECT_EQ(panel->presetName, "C");
    EXPECT_EQ(panel->presetMenu->getNbEntries(), 3);
    show(f, &z); // a new selection shows "Load Preset" again
    EXPECT_EQ(panel->presetName, "Load Preset");
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagNext));
    // With no preset loaded yet, Next starts at the first preset and Previous at the last. From
    // "A", Previous goes round to "C", and from "C", Next goes round to "A".
    EXPECT_EQ(panel->presetName, "A");
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagPrevious));
    EXPECT_EQ(panel->presetName, "C");
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagNext));
    EXPECT_EQ(panel->presetName, "A");
    show(f, &z);
    panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagPrevious));
    EXPECT_EQ(panel->presetName, "C");
    // Loading a preset records its change as a "Zone Backup" undo step.
    EXPECT_STREQ(undo.top()->getName(), "Zone Backup");
    fs::remove_all(content);
}

TEST_F(Panel, HoveringAVisibleAttributeMenuDrawsTheSettingImageBehindIt) {
    // a skin table holding the one image, found by its file name
    VSTGUI::COffscreenContext pixels(nullptr, 116, 32, VSTGUI::kMagentaCColor);
    VSTGUI::CBitmap setting(VSTGUI::CResourceDescription("btn_knob_setting.png"), 1);
    setting.setPlatformBitmap(&pixels);
    // Only the first slot is filled; the panel finds the image by its resource name, not by its
    // slot.
    VSTGUI::CBitmap* table[135] = {&setting};
    frame->bitmaps = table;
    show(13);
    int shown = -1;
    for (int i = 0; i < 8 && shown < 0; ++i)
        if (panel->attributeMenus[i]->isVisible()) shown = i;
    ASSERT_GE(shown, 0);
    const VSTGUI::CRect m = panel->attributeMenus[shown]->getViewSize();
    frame->platformOnMouseMoved(VSTGUI::CPoint(m.left + 20, m.top + 10), 0);
    // The image is drawn behind the menu and reaches past it: it covers the pixel 1 above the menu
    // and 115 to the right of its left edge.
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, m.left + 115, m.top - 1), VSTGUI::kMagentaCColor));
    EXPECT_EQ(panel->hoveredMenu, shown);
    frame->platformOnMouseMoved(VSTGUI::CPoint(5, 5), 0);
    frame->idle();
    EXPECT_EQ(panel->hoveredMenu, -1);
    EXPECT_FALSE(near(guitest::pixelAfterIdle(*frame, m.left + 115, m.top - 1), VSTGUI::kMagentaCColor));
    // The frame holds pointers to the local table and bitmap, so it is destroyed here, before they
    // go out of scope.
    frame.reset();
}

TEST_F(Panel, AnEffectWithoutPresetsListsOneRowThatSaysSoAndStepsNowhere) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(home->root) / "empty-content";
    QxRegistry("Tessaly2").setkeyvalue("contentpath", (content.string() + "/").c_str());
    const int f = 13;
    show(f);
    // The list is checked twice: once with no preset folder and once with an empty one.
    for (const bool folderThere : {false, true}) {
        if (folderThere) fs::create_directories(client->getPresetDir(f));
        ASSERT_TRUE(scanFolderForPreset(panel->presetMenu, panel));
        ASSERT_EQ(panel->presetMenu->getNbEntries(), 1) << folderThere;
        const QxOptionMenuEntryInfo* row = panel->presetMenu->getEntry(0);
        EXPECT_EQ(row->text, T2GenericFXView::kNoPresetsText);
        // The single row is disabled and only says there are no presets; Next and Previous then
        // neither load anything nor add undo steps.
        EXPECT_FALSE(row->enabled);
        const size_t commands = undo.commands.size();
        for (const long tag : {T2GenericFXView::kTagNext, T2GenericFXView::kTagPrevious})
            panel->valueChanged(panel->getControlByTag(tag));
        EXPECT_EQ(panel->presetName, "Load Preset");
        EXPECT_EQ(undo.commands.size(), commands);
    }
    // a preset there: the menu lists it alone, and it can be chosen
    {
        ScriptedFileSelector selector;
        // The path is built by plain string joining, so the preset is saved inside the effect's
        // preset folder.
        selector.choose(client->getPresetDir(f) + "Only");
        panel->valueChanged(panel->getControlByTag(T2GenericFXView::kTagSave));
    }
    ASSERT_TRUE(scanFolderForPreset(panel->presetMenu, panel));
    ASSERT_EQ(panel->presetMenu->getNbEntries(), 1);
    EXPECT_EQ(panel->presetMenu->getEntry(0)->text, "Only");
    EXPECT_TRUE(panel->presetMenu->getEntry(0)->enabled);
    fs::remove_all(content);
}
