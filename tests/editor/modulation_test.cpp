// The modulation panel, its step editor and mode menu on a real plug-in object: edits by mouse and
// wheel scripts recorded as undo commands, the step menu and its clipboard, the link rule, the
// knob columns per mode, MIDI-learn texts, the preview curves and a few rendered pixels.
#include "EditorTestSupport.h"
#include "QxDisplay.h"
#include "QxOptionMenu.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2Button.h"
#include "T2EditorGui.h"
#include "T2KitColors.h"
#include "T2Knob.h"
#include "T2ModulationHelpers.h"
#include "T2ModulationSequencer.h"
#include "T2ModulationView.h"
#include "T2OptionMenuSpecial.h"
#include "T2ValueCommands.h"
#include "T2ValueDisplay.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using VSTGUI::CPoint;

namespace {

// Modifier and button bits, combined with | and passed in the buttons argument of the mouse and
// wheel calls.
constexpr long kShift = 16;
constexpr long kOption = 64;
constexpr long kLeft = 2;
constexpr long kRight = 8;

// Counts the broadcasts of the shared editor state.
struct Broadcasts : QxInfoListener {
    explicit Broadcasts(QxInformManager* m) : QxInfoListener(m) {}
    // Kinds are folded into eight counters with & 7; the tests index counts by the kind itself.
    void onInformation(int kind, void*) override { ++counts[kind & 7]; }
    int counts[8] = {};
};

// Each test gets a fresh plug-in and a 1664 by 188 step editor. At 52 pixels per step that is 32
// columns, showing parameter 1 of lane 0 with link mode off.
class ModulationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new PluginTestHome;
        host = new RecordingHost;
    }
    static void TearDownTestSuite() {
        delete host;
        delete home;
    }
    void SetUp() override {
        client = makePlugin();
        gui = &client->getClientEditor()->guiHelper;
        frame = guitest::makeFrame(1664, 188);
        gui->frame = frame.get();
        gui->currentLane = 0;
        gui->selectedParam[0] = 1;
        // The container of lane 0 in the current pattern, the one the step editor shows.
        lane = &client->engine.patterns[client->engine.currentPattern.load()][0];
        seq = new T2ModulationSequencer(VSTGUI::CRect(0, 0, 1664, 188), nullptr, 15, gui);
        frame->addView(seq);
        client->linkMode = 0.0f;
    }
    // The frame goes first, then the helper's pointers to the views, and the plug-in last, since
    // the helper belongs to its editor.
    void TearDown() override {
        frame.reset();
        gui->frame = nullptr;
        gui->modulationSequencer = nullptr;
        gui->modulationView = nullptr;
        client.reset();
    }
    // Writes a zone straight into a slot with a fresh id and a mode for parameter 1, bypassing the
    // undo manager.
    T2ZoneData* zone(int slot, int start, int end, int mode = 0) {
        T2ZoneData* z = &lane->zones[slot];
        z->start = static_cast<uint64_t>(start);
        z->end = static_cast<uint64_t>(end);
        z->id = ++lane->nextId;
        z->params[1].mode = static_cast<int8_t>(mode);
        return z;
    }
    // Maps a step and a value to a point: x = 52 * step + dx, and y = round(188 * (1 - v)), so v =
    // 1 is the top row. For example, at(1, 0.75) is (62, 47).
    static CPoint at(int step, float v, int dx = 10) {
        return CPoint(52 * step + dx, std::round(188.0f * (1.0f - v)));
    }
    VSTGUI::CMouseEventResult press(CPoint p, long buttons = kLeft) {
        return seq->onMouseDown(p, buttons, 0);
    }
    void move(CPoint p, long buttons = kLeft) { seq->onMouseMoved(p, buttons, 0); }
    void release(CPoint p) { seq->onMouseUp(p, 0, 0); }
    UndoManager& undo() { return client->undoManager; }
    // Sets the menu to the entry and reports it, as a choice from the open menu would.
    void chooseStepMenu(int entry) {
        seq->stepMenu->setValue(static_cast<float>(entry));
        seq->valueChanged(seq->stepMenu);
    }

    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
    std::unique_ptr<QxUniClient> client;
    T2GuiHelper* gui = nullptr;
    std::unique_ptr<QxFrame> frame;
    T2ZoneContainer* lane = nullptr;
    T2ModulationSequencer* seq = nullptr;
};

} // namespace

// ---- small pieces ----

TEST(ModulationHelpers, FormatterColourScalerAndKnobTexts) {
    // A 300-character argument checks that the formatter returns the whole text.
    const std::string longText(300, 'x');
    EXPECT_EQ(sprintfSTD("%s!", longText.c_str()), longText + "!");
    EXPECT_EQ(sprintfSTD("CC:%d", 7), "CC:7");

    const VSTGUI::CColor c{200, 100, 50, 255};
    EXPECT_EQ(multCol(c, 0.5f), (VSTGUI::CColor{100, 50, 25, 255}));
    // Each channel is multiplied and held at 255: 200 * 2 gives 255, 100 * 2 gives 200 and 50 * 2
    // gives 100.
    EXPECT_EQ(multCol(c, 2.0f), (VSTGUI::CColor{255, 200, 100, 255}));

    struct Case {
        void (*convert)(float, char*);
        float v;
        const char* text;
    };
    // The LFO speed texts fit 1 + 63 * v: 0 gives 1, 1 gives 64, 0.5 / 63 gives 1.5 and 11 / 63
    // gives 12.
    const Case cases[] = {
        {step4Draw, 0.0f, "1"},
        {step4Draw, 1.0f / 3.0f, "2"},
        {step4Draw, 1.0f, "4"},
        {strconvertLFOSpeed, 0.0f, "1"},
        {strconvertLFOSpeed, 1.0f, "64"},
        {strconvertLFOSpeed, 0.5f / 63, "1.5"},
        {strconvertLFOSpeed, 11.0f / 63, "12"},
        {strconvertLFOSpeed, 1.25f / 63, "2.25"},
    };
    for (const Case& k : cases) {
        char out[32];
        k.convert(k.v, out);
        EXPECT_STREQ(out, k.text) << k.v;
    }

    float watched = 0.3f;
    QxFloatChangedCondition changed(&watched);
    // The condition is true once per change of the watched float, and forceUpdate makes the next
    // check true again.
    EXPECT_FALSE(changed.isTrue());
    watched = 0.4f;
    EXPECT_TRUE(changed.isTrue());
    EXPECT_FALSE(changed.isTrue()) << "the new value is taken once seen";
    changed.forceUpdate();
    EXPECT_TRUE(changed.isTrue());
}

TEST(ModulationHelpers, PreviewCurves) {
    T2ParameterData d;
    d.value = 0.0f;
    d.slopeTarget = 1.0f;
    d.slopeCurve = 0.5f; // linear
    // Renders four steps at 52 samples each and counts drops of more than 0.5, which are ramp
    // restarts. Repeat 0 gives one ramp; repeat 1 gives four ramps, so three restarts.
    auto restarts = [&](float tempo) {
        d.slopeRepeat = tempo;
        std::vector<float> out(52 * 4);
        t2PreviewFromTo(d, 4, out.data());
        int n = 0;
        for (size_t i = 1; i < out.size(); ++i) n += out[i] < out[i - 1] - 0.5f;
        return n;
    };
    EXPECT_EQ(restarts(0.0f), 0) << "one ramp";
    EXPECT_EQ(restarts(1.0f), 3) << "four ramps";

    // Centred at 0.5 with full depth, every LFO mode from sine to saw stays between 0.01 and 0.99.
    d.value = 0.5f;
    d.depth = 1.0f;
    std::vector<float> lfo(52 * 8);
    for (int mode = kT2ModSine; mode <= kT2ModSaw; ++mode) {
        t2PreviewLfo(d, 8, mode, lfo.data());
        for (float v : lfo) {
            ASSERT_GE(v, 0.01f);
            ASSERT_LE(v, 0.99f);
        }
    }

    T2ParameterData s;
    s.value = 0.0f;
    s.steps[0] = 1.0f;
    float column[48];
    // One step column is 48 samples. With full smoothing, the column starts at the zone's value 0
    // and reaches 0.5 at sample 24, halfway to step 0's 1.0.
    s.stepSmooth = 0.0f;
    t2PreviewStepColumn(s, 0, column);
    EXPECT_FLOAT_EQ(column[0], 1.0f) << "flat without smoothing";
    s.stepSmooth = 1.0f;
    t2PreviewStepColumn(s, 0, column);
    EXPECT_FLOAT_EQ(column[0], 0.0f) << "glides from the zone's value";
    EXPECT_NEAR(column[24], 0.5f, 1e-6);
}

TEST(ModulationHelpers, DiscreteWheelSteps) {
    struct Case {
        float from, distance, to;
    };
    // Traced with three positions: 0 goes up to 0.5, 0.5 goes up to 2.5 / 3, and the top stays
    // where it is; 0.5 goes down to 0, and 0 stays at 0.
    const Case cases[] = {
        {0.0f, 1, 0.5f}, {0.5f, 1, 2.5f / 3}, {2.5f / 3, 1, 2.5f / 3}, {0.5f, -1, 0.0f}, {0.0f, -1, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(T2ModulationSequencer::discreteStep(c.from, 3, c.distance), c.to, 1e-6) << c.from;
}

// ---- step editor ----

TEST_F(ModulationTest, ClickSetsTheValueByModeThroughOneParameterBackup) {
    T2ZoneData* raw = zone(0, 0, 1, kT2ModRaw);
    T2ZoneData* ramp = zone(1, 4, 7, kT2ModSlope);
    Broadcasts told(gui);

    // A click on step 1 at 0.75 sets the raw value, selects the zone and sends one selection
    // broadcast. It is stored as one command.
    EXPECT_EQ(press(at(1, 0.75f)), VSTGUI::kMouseEventHandled);
    release(at(1, 0.75f));
    EXPECT_NEAR(raw->params[1].value, 0.75f, 0.01f);
    EXPECT_EQ(gui->selectedZone, raw);
    EXPECT_EQ(told.counts[kQxInformZoneSelected], 1);
    ASSERT_EQ(undo().size(), 1u);
    EXPECT_STREQ(undo().top()->getName(), "ZoneContainerParam");

    // right half of a from-to zone: its target; left half: its start value; the drag keeps to it
    press(at(7, 0.25f));
    move(at(6, 0.4f));
    release(at(6, 0.4f));
    EXPECT_NEAR(ramp->params[1].slopeTarget, 0.4f, 0.01f);
    EXPECT_FLOAT_EQ(ramp->params[1].value, 0.0f);
    press(at(4, 0.6f));
    release(at(4, 0.6f));
    EXPECT_NEAR(ramp->params[1].value, 0.6f, 0.01f);

    // Three undos for three gestures. The target returns to 0.5, the value it had before.
    ASSERT_TRUE(undo().undo(client.get()));
    ASSERT_TRUE(undo().undo(client.get()));
    ASSERT_TRUE(undo().undo(client.get()));
    EXPECT_FLOAT_EQ(raw->params[1].value, 0.0f);
    EXPECT_FLOAT_EQ(ramp->params[1].slopeTarget, 0.5f);
}

TEST_F(ModulationTest, StepSequenceDragsFillStepsAndShiftDrawsALine) {
    T2ZoneData* z = zone(0, 0, 7, kT2ModStepSeq);
    // a quick drag fills the skipped steps
    press(at(1, 0.3f));
    move(at(4, 0.3f));
    release(at(4, 0.3f));
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(z->params[1].steps[s], 0.3f, 0.01f) << s;

    press(at(2, 0.2f));
    // Shift draws a straight line from 0.2 at step 2 to 0.6 at step 6, rising 0.1 per step.
    move(at(6, 0.6f), kLeft | kShift);
    release(at(6, 0.6f));
    const float line[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int s = 2; s <= 6; ++s) EXPECT_NEAR(z->params[1].steps[s], line[s - 2], 0.01f) << s;

    press(at(2, 0.2f));
    // With option added as well, every step in the span takes the end value of 0.6.
    move(at(6, 0.6f), kLeft | kShift | kOption);
    release(at(6, 0.6f));
    for (int s = 2; s <= 6; ++s) EXPECT_NEAR(z->params[1].steps[s], 0.6f, 0.01f) << s;
}

TEST_F(ModulationTest, StepTrainShiftClickCountsPulsesAndKeepsTheLevel) {
    T2ZoneData* z = zone(0, 0, 3, kT2ModStepTrain);
    // The whole part counts extra pulses and the fraction is the level. Each shift-click adds a
    // pulse after the third: 3.4 wraps to 0.4, then 0.4 goes to 1.4.
    z->params[1].steps[1] = 3.4f;
    press(at(1, 0.4f), kLeft | kShift);
    EXPECT_NEAR(z->params[1].steps[1], 0.4f, 0.01f) << "4 pulses wrap to 1";
    press(at(1, 0.4f), kLeft | kShift);
    EXPECT_NEAR(z->params[1].steps[1], 1.4f, 0.01f);
}

TEST_F(ModulationTest, ClickOnAnEmptyStepCreatesAZoneThatTheDragWidensToItsNeighbours) {
    T2ZoneData* left = zone(0, 0, 1, kT2ModStepSeq);
    zone(1, 6, 7, kT2ModRaw);
    left->params[1].stepSmooth = 0.7f;
    gui->selectedZone = left;
    // Step 4 is empty, so the press creates a zone there. It copies the selected zone's mode and
    // smoothing.
    press(at(4, 0.5f));
    T2ZoneData* made = seq->mouseZone;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->start, 4u);
    EXPECT_EQ(made->params[1].mode, kT2ModStepSeq) << "the selected zone's settings";
    EXPECT_FLOAT_EQ(made->params[1].stepSmooth, 0.7f);
    EXPECT_EQ(gui->selectedZone, made);
    EXPECT_STREQ(undo().top()->getName(), "Zone Create");
    move(at(5, 0.5f));
    // Widening stops at step 5, because the zone on 6-7 lies between it and step 8.
    move(at(8, 0.5f));
    EXPECT_EQ(made->end, 5u) << "a zone lies between: the end stays";
    move(at(0, 0.5f));
    EXPECT_EQ(made->start, 4u) << "over a zone: nothing";
    // Moving left over the free steps widens the start to 2. One undo still removes the whole
    // created zone.
    move(at(2, 0.5f));
    release(at(2, 0.5f));
    EXPECT_EQ(made->start, 2u);
    EXPECT_EQ(lane->getNumZones(), 3);
    ASSERT_TRUE(undo().undo(client.get()));
    EXPECT_EQ(lane->getNumZones(), 2);
}

TEST_F(ModulationTest, LinkedEditsReachZonesOfTheSameModeInsideTheLoop) {
    const int pat = client->engine.currentPattern.load();
    client->engine.loopStart[pat] = 0;
    client->engine.loopEnd[pat] = 8;
    client->linkLoopbar = 1;
    client->linkMode = 1.0f;
    T2ZoneData* a = zone(0, 0, 1, kT2ModRaw);
    T2ZoneData* b = zone(1, 3, 4, kT2ModRaw);
    T2ZoneData* other = zone(2, 5, 6, kT2ModStepSeq);
    T2ZoneData* atEnd = zone(3, 8, 9, kT2ModRaw);
    // Link mode with the loop link on: the edit reaches every zone of the same mode that starts
    // inside loop 0 to 8.
    press(at(0, 0.8f));
    release(at(0, 0.8f));
    EXPECT_NEAR(a->params[1].value, 0.8f, 0.01f);
    EXPECT_NEAR(b->params[1].value, 0.8f, 0.01f);
    EXPECT_FLOAT_EQ(other->params[1].value, 0.0f) << "another mode";
    EXPECT_FLOAT_EQ(atEnd->params[1].value, 0.0f) << "starts at the loop end";
    client->linkLoopbar = 0;
    // With the loop link off, the link covers the whole lane, so the zone at 8 now follows.
    press(at(0, 0.4f));
    EXPECT_NEAR(atEnd->params[1].value, 0.4f, 0.01f);
}

TEST_F(ModulationTest, WheelNudgesTheValueByNotchesFinerWithShift) {
    T2ZoneData* z = zone(0, 0, 1, kT2ModRaw);
    z->params[1].value = 0.5f;
    const CPoint p = at(0, 0.5f);
    // One notch adds 0.05, and with shift 0.005. Neither notch records an undo step.
    seq->onWheel(p, 1.0f, 0);
    EXPECT_NEAR(z->params[1].value, 0.55f, 1e-5);
    seq->onWheel(p, 1.0f, kShift);
    EXPECT_NEAR(z->params[1].value, 0.555f, 1e-5);
    EXPECT_EQ(undo().size(), 0u) << "wheel steps record nothing";
    seq->onWheel(at(5, 0.5f), 1.0f, 0);
    EXPECT_NEAR(z->params[1].value, 0.555f, 1e-5) << "no zone under the wheel";
}

// ---- step menu ----

TEST_F(ModulationTest, StepMenuEntriesFollowTheMode) {
    struct Case {
        int mode;
        int entries;
    };
    for (Case c :
         {Case{kT2ModRaw, 3}, Case{kT2ModStepSeq, 5}, Case{kT2ModStepTrain, 9}, Case{kT2ModSine, 3}}) {
        // Raw has 3 entries, step sequence 5, step train 9 and sine 3.
        seq->fillStepMenu(c.mode);
        EXPECT_EQ(seq->stepMenu->getNbEntries(), c.entries) << c.mode;
        if (c.mode != kT2ModStepTrain) continue;
        std::string text;
        seq->stepMenu->getEntry(7, text);
        EXPECT_EQ(text, "Tripple Step");
    }
}

TEST_F(ModulationTest, CopyAndPasteCarryTheWholeSetupWithOneBackup) {
    T2ZoneData* raw = zone(0, 0, 1, kT2ModRaw);
    T2ZoneData* steps = zone(1, 2, 5, kT2ModStepSeq);
    raw->params[1].value = 0.25f;
    raw->params[1].steps[3] = 0.9f;
    Broadcasts told(gui);

    // paste before any copy does nothing
    EXPECT_EQ(press(at(2, 0.5f), kRight), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    seq->stepMenu->looseFocus();
    chooseStepMenu(T2ModulationSequencer::kMenuPaste);
    EXPECT_EQ(undo().size(), 0u);

    press(at(0, 0.5f), kRight);
    seq->stepMenu->looseFocus();
    chooseStepMenu(T2ModulationSequencer::kMenuCopy);
    EXPECT_EQ(undo().size(), 0u);
    // Copy changes nothing, so it records no step and sends no broadcast.
    EXPECT_EQ(told.counts[kQxInformZoneContents], 0);
    press(at(3, 0.5f), kRight);
    seq->stepMenu->looseFocus();
    // The right press was on step 3, inside the 2-5 zone, so that zone takes the raw zone's mode,
    // value and steps.
    chooseStepMenu(T2ModulationSequencer::kMenuPaste);
    EXPECT_EQ(steps->params[1].mode, kT2ModRaw);
    EXPECT_FLOAT_EQ(steps->params[1].value, 0.25f);
    EXPECT_FLOAT_EQ(steps->params[1].steps[3], 0.9f);
    EXPECT_EQ(told.counts[kQxInformZoneContents], 1);
    ASSERT_EQ(undo().size(), 1u);
    EXPECT_STREQ(undo().top()->getName(), "Zone Backup");
    ASSERT_TRUE(undo().undo(client.get()));
    EXPECT_EQ(lane->zones[1].params[1].mode, kT2ModStepSeq);
}

TEST_F(ModulationTest, RandomizeAndPulseEntries) {
    T2ZoneData* z = zone(0, 0, 3, kT2ModStepTrain);
    // Forty randomizations keep the mode between 0 and 10.
    for (int i = 0; i < 40; ++i) {
        press(at(0, 0.5f), kRight);
        seq->stepMenu->looseFocus();
        chooseStepMenu(T2ModulationSequencer::kMenuRandomize);
        ASSERT_GE(z->params[1].mode, 0);
        ASSERT_LE(z->params[1].mode, 10);
    }
    z->params[1].mode = kT2ModStepTrain;
    z->params[1].steps[2] = 3.4f;
    const size_t before = undo().size();
    press(at(2, 0.5f), kRight);
    seq->stepMenu->looseFocus();
    // Double Step sets the whole part to 1 and keeps the level: 3.4 becomes 1.4. Choosing it again
    // changes nothing and adds no step.
    chooseStepMenu(T2ModulationSequencer::kMenuDoubleStep);
    EXPECT_NEAR(z->params[1].steps[2], 1.4f, 1e-5);
    EXPECT_EQ(undo().size(), before + 1);
    chooseStepMenu(T2ModulationSequencer::kMenuDoubleStep);
    EXPECT_EQ(undo().size(), before + 1) << "no change, no step";

    z->params[1].value = 0.3f;
    z->params[1].steps[4] = 0.0f;
    // Only the four steps of the 0-3 zone take the knob value; step 4 keeps its 0.
    chooseStepMenu(T2ModulationSequencer::kMenuInitToKnob);
    for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(z->params[1].steps[s], 0.3f);
    EXPECT_FLOAT_EQ(z->params[1].steps[4], 0.0f) << "only the zone's own steps";
}

// ---- mode menu ----

TEST_F(ModulationTest, ModeMenuChoiceAndWheelEachRecordOneUndoStep) {
    T2ZoneData* z = zone(0, 0, 3, kT2ModRaw);
    gui->selectedZone = z;
    T2OptionMenuSpecial menu(VSTGUI::CRect(0, 0, 464, 900), nullptr, 1016, gui);
    menu.currentMode = 0;
    // Choosing the current mode with the link off records nothing.
    menu.choose(0);
    EXPECT_EQ(undo().size(), 0u) << "the current mode without link";

    z->params[1].efAttack = 0.5f;
    menu.choose(kT2ModEnvFollow);
    EXPECT_EQ(z->params[1].mode, kT2ModEnvFollow);
    // an attack of 0.5 falls to 1 % in 250 ms
    const double samples = 0.25 * t2SampleRateOf(gui);
    EXPECT_NEAR(std::pow(z->params[1].efAttackCoef, samples), 0.01, 1e-3);
    ASSERT_EQ(undo().size(), 1u);

    // another edit on top: the wheel run starts its own step
    float other = 0.0f;
    // A foreign command on top keeps the wheel run from joining the menu choice's step.
    undo().addCommand(new QxCommandRemoteFloat(&other));
    z->params[1].mode = 10;
    // Mode 10 plus one wraps to 0. Minus one twice runs 0, 10, 9. The three steps on the stack are
    // the choice, the foreign command and the wheel run.
    menu.stepMode(1.0f);
    EXPECT_EQ(z->params[1].mode, 0);
    menu.stepMode(-1.0f);
    menu.stepMode(-1.0f);
    EXPECT_EQ(z->params[1].mode, 9);
    EXPECT_EQ(undo().size(), 3u) << "a series of wheel steps is one undo step";
    ASSERT_TRUE(undo().undo(client.get()));
    EXPECT_EQ(z->params[1].mode, 10);

    menu.hoveredRow = 3;
    menu.currentMode = 3;
    menu.doLayout();
    // Row 3 is both the hovered and the current row, so its title takes the selected colour and
    // row 4 the unselected one.
    EXPECT_FLOAT_EQ(menu.rowOffsets[3], 144.0f);
    EXPECT_EQ(menu.titles[3]->fontColor, kitFontColorSelect());
    EXPECT_EQ(menu.titles[4]->fontColor, kitFontColorUnSelect());
}

// ---- panel ----

TEST_F(ModulationTest, PanelKnobsFollowTheModeAndAWheelRunIsOneUndoStep) {
    T2ZoneData* z = zone(0, 0, 3, kT2ModRaw);
    gui->selectedZone = z;
    T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    auto shown = [&] {
        int n = 0;
        for (T2Knob* k : view.settingKnobs) n += k->isVisible();
        return n;
    };
    EXPECT_TRUE(view.modeButton->getMouseEnabled());
    // Visible setting knobs per mode index 0 to 10; raw shows none.
    const int expected[] = {0, 3, 1, 2, 3, 3, 3, 3, 3, 3, 3};
    for (int m = 0; m <= 10; ++m) {
        z->params[1].mode = static_cast<int8_t>(m);
        view.setupModSettings();
        EXPECT_EQ(shown(), expected[m]) << m;
    }
    // the third column's texts: ramps of a from-to zone, cycles per step of an LFO
    z->params[1].mode = kT2ModSlope;
    // A repeat of 1 / 3 reads "2" ramps. A sine rate of 1 reads "64", as in the speed texts above.
    z->params[1].slopeRepeat = 1.0f / 3.0f;
    view.setupModSettings();
    EXPECT_EQ(view.valueDisplays[2]->label, "Tempo");
    EXPECT_EQ(view.valueDisplays[2]->valueText(), "2");
    z->params[1].mode = kT2ModSine;
    z->params[1].rate = 1.0f;
    view.setupModSettings();
    EXPECT_EQ(view.valueDisplays[2]->label, "Speed");
    EXPECT_EQ(view.valueDisplays[2]->valueText(), "64");
    // Passing through the from-to mode first gives column 2 a converter, which the step-sequence
    // layout must drop.
    z->params[1].mode = kT2ModSlope;
    view.setupModSettings();
    z->params[1].mode = kT2ModStepSeq;
    view.setupModSettings();
    EXPECT_EQ(view.valueDisplays[0]->label, "Smooth");
    EXPECT_EQ(view.valueDisplays[2]->strConvert, nullptr) << "column 2 loses the converter it had";
    z->params[1].mode = kT2ModSine;
    view.setupModSettings();
    T2Knob* amount = view.settingKnobs[0];
    EXPECT_EQ(amount->getTag(), 7);
    // The bipolar amount maps the knob as 2 * k - 1: 0.5 gives 0, and 0 gives -1.
    amount->setValue(0.5f);
    view.valueChanged(amount);
    EXPECT_FLOAT_EQ(z->params[1].depth, 0.0f) << "a bipolar knob at its centre";
    amount->setValue(0.0f);
    view.valueChanged(amount);
    EXPECT_FLOAT_EQ(z->params[1].depth, -1.0f);

    // parameter 0 of lane 4 keeps its mode: the button takes no mouse and shows its first row
    gui->currentLane = 4;
    gui->selectedParam[4] = 0;
    view.setupModSettings();
    EXPECT_FALSE(view.modeButton->getMouseEnabled());
    EXPECT_TRUE(view.modeButton->arrowFixed);
    gui->currentLane = 0;
    view.setupModSettings();
    EXPECT_TRUE(view.modeButton->getMouseEnabled());

    const size_t before = undo().size();
    // While wheeling, repeated begin-edit calls fold into one step. The next non-wheel begin-edit
    // opens a second step.
    amount->wheeling = true;
    for (int i = 0; i < 3; ++i) view.controlBeginEdit(amount);
    amount->wheeling = false;
    EXPECT_EQ(undo().size(), before + 1);
    view.controlBeginEdit(amount);
    EXPECT_EQ(undo().size(), before + 2) << "a drag after the wheel is a second step";
}

TEST_F(ModulationTest, MidiLearnMenuNamesTheAssignedController) {
    T2ZoneData* z = zone(0, 0, 3, kT2ModSine);
    gui->selectedZone = z;
    T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    QxOptionMenu* menu = view.midiLearnMenu;
    // The prepare callback rebuilds the entries for the knob with additional ID 8.
    menu->setAdditionalID(8); // the "Offset" knob
    menu->prepareCallback(menu, menu->prepareUserData);
    std::string text;
    menu->getEntry(1, text);
    EXPECT_EQ(text, "Clear Midi");
    T2RemoteConnection c;
    c.lane = 0;
    c.parameter = 2;
    c.kind = 7;
    // A connection to parameter 2 of lane 0 under controller 7 makes the clear entry read "CC:7".
    // Choosing it removes the connection.
    client->midiRemotes[7].push_back(c);
    menu->prepareCallback(menu, menu->prepareUserData);
    menu->getEntry(1, text);
    EXPECT_EQ(text, "Clear Midi (CC:7)");
    menu->setValue(1);
    view.valueChanged(menu);
    EXPECT_TRUE(client->midiRemotes[7].empty());
}

// ---- pixels ----

TEST_F(ModulationTest, RawValueBarsByPixels) {
    const VSTGUI::CColor green{0, 200, 0, 255};
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    // x 26 is the middle of step 0's column. y 2 is near the top and y 180 near the bottom.
    auto lit = [&](long y) { return editortest::near(guitest::pixelAfterIdle(*frame, 26, y), green); };
    EXPECT_TRUE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 5), VSTGUI::kBlackCColor))
        << "no zones: background only";
    T2ZoneData* z = zone(0, 0, 0, kT2ModRaw);
    struct Case {
        int param;
        float value;
        bool top, bottom;
    };
    // parameter 1 of the first effect is shown from the centre, parameter 0 from the bottom
    ASSERT_TRUE(client->engine.effects[0]->getBipolarDisplay(1));
    ASSERT_FALSE(client->engine.effects[0]->getBipolarDisplay(0));
    // The unipolar parameter 0 fills up from the bottom: 1 lights both samples, 0.5 only the
    // bottom one. The bipolar parameter 1 fills from the centre: 1 lights the top, 0.5 is an empty
    // bar, and 0 lights the bottom.
    const Case cases[] = {{0, 1.0f, true, true},
                          {0, 0.5f, false, true},
                          {1, 1.0f, true, false},
                          {1, 0.5f, false, false},
                          {1, 0.0f, false, true}};
    for (const Case& c : cases) {
        gui->selectedParam[0] = c.param;
        z->params[c.param].value = c.value;
        // A total redraw makes each case's value show in the next tick.
        seq->setDirtyTotal();
        EXPECT_EQ(lit(2), c.top) << c.param << " " << c.value;
        EXPECT_EQ(lit(180), c.bottom) << c.param << " " << c.value;
    }
    EXPECT_TRUE(editortest::near(guitest::pixelAfterIdle(*frame, 52 + 26, 180), VSTGUI::kBlackCColor))
        << "outside the zone";
}

TEST_F(ModulationTest, PanelShowsTheStepEditorsContent) {
    auto wide = guitest::makeFrame(2048, 188);
    gui->frame = wide.get();
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    gui->selectedParam[0] = 0;
    T2ZoneData* z = zone(0, 0, 0, kT2ModRaw);
    z->params[0].value = 1.0f;
    auto* view = new T2ModulationView(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    wide->addView(view);
    // The step editor sits 307 pixels into the panel, so its step 0 centre is at x 333.
    EXPECT_TRUE(
        editortest::near(guitest::pixelAfterIdle(*wide, 307 + 26, 2), (VSTGUI::CColor{0, 200, 0, 255})));
    wide.reset();
    gui->frame = frame.get();
}

TEST_F(ModulationTest, FrameRoutedDragAndWatchedValuesRedraw) {
    const VSTGUI::CColor green{0, 200, 0, 255};
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    gui->selectedParam[0] = 0;
    T2ZoneData* z = zone(0, 0, 1, kT2ModRaw);
    z->params[0].value = 0.0f;
    // The contents broadcast makes the editor take up the zone before the first pixel check.
    seq->onInformation(kQxInformZoneContents, nullptr);
    EXPECT_FALSE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 100), green));

    CPoint down = at(0, 0.2f);
    frame->onMouseDown(down, kLeft, 0);
    CPoint drag = at(1, 0.9f);
    frame->onMouseMoved(drag, kLeft, 0);
    // The drag crosses into step 1, still inside the 0-1 zone, so the value follows to 0.9 and y
    // 100 lights.
    frame->onMouseUp(drag, 0, 0);
    EXPECT_NEAR(z->params[0].value, 0.9f, 0.01f);
    EXPECT_TRUE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 100), green));

    // a value changed elsewhere (an undo, the host) is seen by the watchers at the next tick
    ASSERT_TRUE(undo().undo(client.get()));
    EXPECT_FLOAT_EQ(z->params[0].value, 0.0f);
    EXPECT_FALSE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 100), green));
}

TEST_F(ModulationTest, ModeMenuOpenedInTheFrameChoosesOnReleaseAndClosesOnAnOutsideClick) {
    auto big = guitest::makeFrame(600, 1000);
    gui->frame = big.get();
    T2ZoneData* z = zone(0, 0, 3, kT2ModRaw);
    gui->selectedZone = z;
    auto* menu = new T2OptionMenuSpecial(VSTGUI::CRect(0, 0, 464, 900), nullptr, 1016, gui);
    big->addView(menu);
    CPoint origin(0, 0);
    menu->showModal(kQxModalCloseAfterUp, &origin);
    ASSERT_TRUE(menu->isVisible());
    // Rows are 80 pixels tall, so y = 80 * 6 + 40 lies in row 6, which gives the sine mode.
    CPoint row6(200, 80 * 6 + 40);
    big->onMouseDown(row6, kLeft, 0);
    big->onMouseUp(row6, 0, 0);
    EXPECT_EQ(z->params[1].mode, kT2ModSine);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(undo().size(), 1u);

    menu->currentMode = kT2ModSine;
    menu->showModal(kQxModalCloseAfterUp, &origin);
    CPoint outside(550, 950);
    // A click outside the menu closes it with no choice and no step.
    big->onMouseDown(outside, kLeft, 0);
    big->onMouseUp(outside, 0, 0);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(z->params[1].mode, kT2ModSine);
    EXPECT_EQ(undo().size(), 1u);
    big.reset();
    gui->frame = frame.get();
}

TEST_F(ModulationTest, ValueHintFollowsTheGestureAndHidesHalfASecondAfter) {
    // A popup container with tag 1017 and a label, added to the frame, for the step editor to show
    // as its value hint.
    auto* popup = new QxViewContainer(VSTGUI::CRect(0, 0, 120, 48), nullptr, 1017, frame.get());
    auto* label = new QxLabel(VSTGUI::CRect(0, 0, 120, 48), nullptr, 0, frame.get(), "", nullptr, 12,
                              VSTGUI::kWhiteCColor, 0, 0);
    popup->addControl(label, 0, 0);
    frame->addView(popup);
    popup->setVisible(false);
    gui->selectedParam[0] = kT2DryWetLane;
    T2ZoneData* z = zone(0, 2, 3, kT2ModRaw);
    z->params[kT2DryWetLane].mode = kT2ModRaw;

    press(at(3, 0.5f));
    EXPECT_TRUE(popup->isVisible());
    move(at(3, 0.75f));
    guitest::pixelAfterIdle(*frame, 0, 0);
    EXPECT_EQ(label->text, "75.00%");
    // The hint sits over the clicked column: 52 * 3 - 32 = 124.
    EXPECT_EQ(popup->getViewSize().left, 52 * 3 - 32) << "over the clicked column";
    release(at(3, 0.5f));
    // 400 ms after the release the hint still shows. At 600 ms, past half a second, it is hidden.
    guitest::fakeClock() += 400;
    guitest::pixelAfterIdle(*frame, 0, 0);
    EXPECT_TRUE(popup->isVisible());
    guitest::fakeClock() += 200;
    guitest::pixelAfterIdle(*frame, 0, 0);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(ModulationTest, StepAndCurvePreviewsByPixels) {
    const VSTGUI::CColor green{0, 200, 0, 255};
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    gui->selectedParam[0] = 0; // shown from the bottom
    auto lit = [&](long x, long y) {
        return editortest::near(guitest::pixelAfterIdle(*frame, x, y), green, 8);
    };
    T2ZoneData* steps = zone(0, 0, 1, kT2ModRaw);
    steps->params[0].mode = kT2ModStepSeq;
    steps->params[0].steps[0] = 0.9f;
    steps->params[0].steps[1] = 0.1f;
    T2ZoneData* lfo = zone(1, 4, 5, kT2ModRaw);
    lfo->params[0].mode = kT2ModSquare;
    lfo->params[0].value = 0.0f;
    lfo->params[0].depth = 0.5f;
    lfo->params[0].rate = 0.0f; // 1/16 cycle per step: the first half of the square is high
    seq->setDirtyTotal();
    // y 40 is about 0.79 up, under step 0's 0.9 bar and above step 1's 0.1 bar.
    EXPECT_TRUE(lit(26, 40)) << "step 0 at 0.9";
    EXPECT_FALSE(lit(52 + 26, 40)) << "step 1 at 0.1";
    EXPECT_TRUE(lit(52 + 26, 180));
    EXPECT_FALSE(lit(52 * 2 + 26, 180)) << "no zone on step 2";
    // The square at value 0 with depth 0.5 is high at 0.5. y 120 (about 0.36) is lit, and y 60
    // (about 0.68) is not.
    EXPECT_TRUE(lit(52 * 4 + 26, 120)) << "square at 0.5";
    EXPECT_FALSE(lit(52 * 4 + 26, 60));
}

TEST_F(ModulationTest, RandomizeKeepsTheFirstParameterOfLaneFourRaw) {
    gui->currentLane = 4;
    gui->selectedParam[4] = 0;
    lane = &client->engine.patterns[client->engine.currentPattern.load()][4];
    // The editor is switched to lane 4, whose parameter 0 keeps its mode.
    seq->setEffectID(4);
    T2ZoneData* z = zone(0, 0, 3);
    for (int i = 0; i < 20; ++i) {
        press(at(1, 0.5f), kRight);
        seq->stepMenu->looseFocus();
        chooseStepMenu(T2ModulationSequencer::kMenuRandomize);
        ASSERT_EQ(z->params[0].mode, kT2ModRaw);
    }
}

TEST_F(ModulationTest, PanelLabelNamesTheSelectedParameter) {
    T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    T2Engine& engine = client->engine;
    for (int lane = 0; lane < kT2NumLanes; ++lane) {
        QxEffect* effect = engine.effects[lane];
        ASSERT_NE(effect, nullptr);
        gui->currentLane = lane;
        for (int p = 0; p < kT2NumParamLanes; ++p) {
            gui->selectedParam[lane] = p;
            view.setEffectID(lane);
            std::string expected;
            // The dry/wet lane is labelled by the slot. Indices at or past the effect's parameter
            // count get an empty label, and setParam shows "out of boundary" for them.
            if (p == kT2DryWetLane) {
                expected = engine.slots[lane]->hasDryWetLane() ? "Dry/Wet" : "Wet";
            } else if (p < effect->numParameters) {
                char name[128] = {};
                effect->getParameterName(static_cast<unsigned>(p), name);
                expected = name;
            }
            EXPECT_EQ(view.paramLabel->text, expected) << lane << " " << p;
            view.setParam(p);
            if (p != kT2DryWetLane && p >= effect->numParameters)
                EXPECT_EQ(view.paramLabel->text, "out of boundary") << lane << " " << p;
        }
    }
    gui->currentLane = 0;
}

TEST_F(ModulationTest, LinkSwitchFlipsThePluginSettingAndTheKeyInvertsIt) {
    T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    EXPECT_EQ(view.linkState, 0.0f);
    // The button flips the plug-in's link setting. A held link key inverts the effective state
    // without touching that setting.
    view.valueChanged(view.linkButton);
    EXPECT_EQ(client->linkMode, 1.0f);
    EXPECT_EQ(view.linkState, 1.0f);
    EXPECT_TRUE(t2LinkOn(gui));
    view.linkKey = true;
    view.evaluateLinkMode();
    EXPECT_EQ(view.linkState, 0.0f) << "the held key inverts the link";
    EXPECT_FALSE(t2LinkOn(gui));
    EXPECT_EQ(undo().size(), 0u) << "the link switch records no undo step";
}

TEST_F(ModulationTest, MenuRowsAreDimmedWhenThereIsNothingToPasteOrClear) {
    VSTGUI::COffscreenContext context(nullptr, 200, 40);
    QxOptionMenuEntryInfo entry;
    const VSTGUI::CRect row(0, 0, 200, 30);
    entry.text = "Paste";
    // Traced: with the clipboard as the fixture left it and a last argument of 1, the row is
    // dimmed; with 0, it is not. Once a clipboard value is set, the row shows plain, but a false
    // fifth argument dims it again.
    T2ModulationSequencer::drawMenuCopyPasteFunction(seq->stepMenu, &context, row, &entry, true, 1);
    EXPECT_EQ(context.getFontColor(), kitFontColorUnSelect()) << "empty clipboard";
    T2ModulationSequencer::drawMenuCopyPasteFunction(seq->stepMenu, &context, row, &entry, true, 0);
    EXPECT_EQ(context.getFontColor(), kitFontColorSelect());
    seq->clipboard.value = 0.5f;
    T2ModulationSequencer::drawMenuCopyPasteFunction(seq->stepMenu, &context, row, &entry, true, 1);
    EXPECT_EQ(context.getFontColor(), kitFontColorSelect());
    T2ModulationSequencer::drawMenuCopyPasteFunction(seq->stepMenu, &context, row, &entry, false, 1);
    EXPECT_EQ(context.getFontColor(), kitFontColorUnSelect());

    T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
    entry.text = "Clear Midi";
    // A "Clear Midi" entry with no CC suffix has nothing to clear and is dimmed.
    view.midiLearnMenu->entryDrawCallback(view.midiLearnMenu, &context, row, &entry, true, 1);
    EXPECT_EQ(context.getFontColor(), kitFontColorUnSelect()) << "nothing to clear";
    entry.text = "Clear Midi (CC:7)";
    view.midiLearnMenu->entryDrawCallback(view.midiLearnMenu, &context, row, &entry, true, 1);
    EXPECT_EQ(context.getFontColor(), kitFontColorSelect());
}

TEST_F(ModulationTest, ModeButtonFindsTheModeMenuOpensItAndHandsItTheWheel) {
    auto big = guitest::makeFrame(2048, 1440);
    gui->frame = big.get();
    T2ZoneData* z = zone(0, 0, 3, kT2ModSaw);
    gui->selectedZone = z;
    auto* menu = new T2OptionMenuSpecial(VSTGUI::CRect(0, 0, 464, 900), nullptr, 1016, gui);
    big->addView(menu);
    auto* view = new T2ModulationView(VSTGUI::CRect(0, 992, 2048, 1180), nullptr, 1004, gui);
    big->addView(view);
    // The view and the menu find each other among the frame's views.
    EXPECT_EQ(view->modeMenu, menu);
    EXPECT_EQ(menu->modulationView, view);

    // Each wheel notch on the mode button steps the mode: saw goes to random, then random wraps to
    // raw.
    view->modeButton->onWheel(CPoint(240, 1010), 1.0f, 0);
    EXPECT_EQ(z->params[1].mode, kT2ModRandom);
    view->modeButton->onWheel(CPoint(240, 1010), 1.0f, 0);
    EXPECT_EQ(z->params[1].mode, kT2ModRaw) << "wraps after the last mode";

    view->valueChanged(view->modeButton);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->currentMode, kT2ModRaw);
    big.reset();
    gui->frame = frame.get();
}

// ---- in the editor's window ----

namespace {

// Fixture with the editor's real window open. The frame's clock is the fake clock, so time-based
// behaviour follows the test.
class ModulationWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        T2EditorGui::install();
        home = new PluginTestHome;
        host = new RecordingHost;
    }
    static void TearDownTestSuite() {
        delete host;
        delete home;
    }
    void SetUp() override {
        client = makePlugin();
        editor = client->getClientEditor();
        ASSERT_TRUE(editor->open(nullptr));
        gui = dynamic_cast<T2EditorGui*>(editor->getWindow());
        ASSERT_NE(gui, nullptr);
        frame = gui->getQxFrame();
        // Time-based hiding of the value hint then depends only on the test's fake clock.
        frame->clockSource = [] { return guitest::fakeClock(); };
        view = gui->guiHelper.modulationView;
        ASSERT_NE(view, nullptr);
        lane = gui->guiHelper.getZoneContainer();
    }
    void TearDown() override {
        editor->close();
        client.reset();
    }

    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
    std::unique_ptr<QxUniClient> client;
    QxUniClientEditor* editor = nullptr;
    T2EditorGui* gui = nullptr;
    QxFrame* frame = nullptr;
    T2ModulationView* view = nullptr;
    T2ZoneContainer* lane = nullptr;
};

} // namespace

TEST_F(ModulationWindowTest, PanelEditsThroughTheWindowsFrame) {
    T2GuiHelper& state = gui->guiHelper;
    EXPECT_NE(view->sequencer->selectionLeft, nullptr) << "skin images from the frame's table";
    T2ZoneData* z = &lane->zones[0];
    z->start = 1;
    z->end = 4;
    z->id = ++lane->nextId;
    const int p = state.selectedParam[state.currentLane];
    z->params[p].mode = kT2ModStepSeq;
    state.informListener(kQxInformZoneContents, nullptr);
    editor->idle();

    // a click on step 2 of the step editor, 100 pixels down in the panel
    CPoint where(307 + 52 * 2 + 10, 992 + 94);
    frame->onMouseDown(where, kLeft, 0);
    EXPECT_TRUE(gui->popupContainer->isVisible()) << "the value hint";
    frame->onMouseUp(where, 0, 0);
    EXPECT_NEAR(z->params[p].steps[1], 0.5f, 0.01f);
    EXPECT_EQ(state.selectedZone, z);
    EXPECT_NE(view->modeButton->arrow, nullptr) << "the step sequencer's icon";
    ASSERT_STREQ(client->undoManager.top()->getName(), "ZoneContainerParam");
    editor->idle();

    // the first knob of a sine zone is its amount; a drag upwards records one setting command
    z->params[p].mode = kT2ModSine;
    z->params[p].depth = 0.0f;
    state.informListener(kQxInformZoneContents, nullptr);
    editor->idle();
    T2Knob* amount = view->settingKnobs[0];
    ASSERT_TRUE(amount->isVisible());
    // A drag 40 pixels up on the first knob raises the amount, and one undo takes it back to 0.
    CPoint knob(62, 992 + 150);
    frame->onMouseDown(knob, kLeft, 0);
    CPoint up(62, 992 + 110);
    frame->onMouseMoved(up, kLeft, 0);
    frame->onMouseUp(up, 0, 0);
    EXPECT_GT(z->params[p].depth, 0.0f);
    ASSERT_STREQ(client->undoManager.top()->getName(), "QxCommandSubParameterZone");
    ASSERT_TRUE(client->undoManager.undo(client.get()));
    EXPECT_FLOAT_EQ(z->params[p].depth, 0.0f);
    editor->idle();
}

TEST_F(ModulationTest, HostAutomationDimsARawBarAtTheNextTick) {
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    gui->selectedParam[0] = 0;
    T2ZoneData* z = zone(0, 0, 0, kT2ModRaw);
    z->params[0].mode = kT2ModRaw;
    z->params[0].value = 1.0f;
    seq->onInformation(kQxInformZoneContents, nullptr);
    EXPECT_TRUE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 100), (VSTGUI::CColor{0, 200, 0, 255})));
    const int id = gui->getAutomationID(0, 0);
    ASSERT_GE(id, 0);
    // With automation prioritised, the automated value decides, and the raw bar is drawn in half
    // the colour, 100 green.
    client->prioritizeAutomation = 1;
    client->automationValues[id] = 0.3f;
    EXPECT_TRUE(editortest::near(guitest::pixelAfterIdle(*frame, 26, 100), (VSTGUI::CColor{0, 100, 0, 255})))
        << "automation has the say: the bar in half the colour";
    client->prioritizeAutomation = 0;
}

TEST_F(ModulationTest, FollowerLevelBarOnlyWhileItsZonePlays) {
    const VSTGUI::CColor green{0, 200, 0, 255};
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    gui->selectedParam[0] = 0;
    T2ZoneData* z = zone(0, 0, 0);
    T2ParameterData& d = z->params[0];
    d.mode = kT2ModEnvFollow;
    d.value = 0.2f;
    d.efAmount = 0.5f;
    // Value 0.2 is lit at y 150. Value + 2 * amount = 1.2 reaches the top.
    d.envelope = nullptr; // the level then shows the value: 2 * 0.5 * 0.2 + 0.2 = 0.4
    auto lit = [&](long y) { return editortest::near(guitest::pixelAfterIdle(*frame, 26, y), green); };
    seq->setDirtyTotal();
    EXPECT_FALSE(lit(130)) << "not playing: no level bar";
    EXPECT_TRUE(lit(150)) << "the value's bar";
    EXPECT_TRUE(lit(2)) << "the amount's bar at value + 2 * amount";
    // Marking the zone as playing adds the level bar up to 0.4 (about y 113). y 130 is now lit,
    // while y 100 stays unlit above it.
    client->engine.currentZone[0] = z;
    seq->setDirtyTotal();
    EXPECT_TRUE(lit(130));
    EXPECT_FALSE(lit(100)) << "above the level";
    EXPECT_FLOAT_EQ(seq->shownEnvelope, 0.4f);
    client->engine.currentZone[0] = nullptr;
}

TEST_F(ModulationTest, HoverChangesOnlyTheZoneFrames) {
    zone(0, 0, 1, kT2ModSine);
    T2ZoneData* raw = zone(1, 3, 5, kT2ModRaw);
    raw->params[1].value = 1.0f;
    gui->setEffectColor(0, ::CColor{200, 0, 0, 255});
    EXPECT_TRUE(
        editortest::near(guitest::pixelAfterIdle(*frame, 52 * 4 + 26, 20), (VSTGUI::CColor{200, 0, 0, 255})));
    // a colour change nobody announces shows only when the preview is rebuilt
    gui->setEffectColor(0, ::CColor{0, 200, 0, 255});
    // The colour changed silently. The hover moves only the zone frames: 2 over the zone on steps
    // 3-5, -1 over empty step 2, and 1 over the zone on 0-1.
    frame->platformOnMouseMoved(CPoint(52 * 4 + 10, 50), 0);
    frame->idle();
    EXPECT_EQ(seq->hoveredZone, 2);
    frame->platformOnMouseMoved(CPoint(52 * 2 + 10, 50), 0);
    frame->idle();
    EXPECT_EQ(seq->hoveredZone, -1) << "no zone on step 2";
    frame->platformOnMouseMoved(CPoint(20, 50), 0);
    // The sampled pixel keeps the old red, because hovering does not rebuild the curves.
    EXPECT_TRUE(
        editortest::near(guitest::pixelAfterIdle(*frame, 52 * 4 + 26, 20), (VSTGUI::CColor{200, 0, 0, 255})))
        << "the curves were not rebuilt";
    EXPECT_EQ(seq->hoveredZone, 1);
}
