// The header bar on a real plug-in object: fader gestures as one undo step each with the host
// told, undo and redo buttons that follow the stack, mix mode, preset stepping and the pattern
// menu.
#include "EditorTestSupport.h"
#include "MainViewTestSupport.h"
#include "QxOptionMenu.h"
#include "QxPatternControl.h"
#include "T2Button.h"
#include "T2Head.h"
#include "T2Knob.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

using namespace VSTGUI;

namespace {

// Fixture that puts a T2Head 2048 wide and 95 high into a headless frame on the UndoFixture's
// plug-in, and counts undo steps from a baseline that SetUp takes after construction.
struct HeadTest : UndoFixture {
    // The frame is made with the fixture object, before SetUp runs, and is 200 high so the
    // 95-pixel head fits inside it.
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(2048, 200);
    T2Head* head = nullptr;
    UndoManager& undo = client->undoManager;
    size_t before = 0;

    void SetUp() override {
        UndoFixture::SetUp();
        gui->frame = frame.get();
        // Moving the position to the end of the command list and storing that size in before makes
        // steps() start at zero, whatever the fixture's own setup left on the stack.
        undo.position = static_cast<uint32_t>(undo.commands.size());
        before = undo.commands.size();
        // After the head is added, an idle tick lets its controls take the engine's values.
        // clearCalls then drops the host calls made while building, so hostCalls sees only the
        // test's own calls.
        head = new T2Head(VSTGUI::CRect(0, 0, 2048, 95), nullptr, 1001, gui);
        frame->addView(head);
        frame->idle();
        host->clearCalls();
    }
    void TearDown() override {
        // The frame goes first. The helper's frame and headView pointers are then nulled so the
        // shared gui object keeps nothing that points into the released views.
        frame.reset();
        gui->frame = nullptr;
        gui->headView = nullptr;
    }
    // Counts the steps pushed and not undone since the baseline; an undo lowers the position, so
    // the count falls again.
    size_t steps() const { return undo.position - before; }
    // Presses and releases 4 pixels inside the control's top-left corner with no move in between,
    // so a drag-sensitive control sees a plain press.
    void click(QxControl* c, long buttons = kLButton) {
        const VSTGUI::CRect r = c->getViewSize();
        CPoint p(r.left + 4, r.top + 4);
        c->onMouseDown(p, buttons, 0);
        c->onMouseUp(p, 0, 0);
    }
    // Collects the begin, automate and end calls for one parameter index, grouped by kind in that
    // order rather than in call order. So front() is a begin and back() is an end whenever at
    // least one of each was made.
    std::vector<int> hostCalls(int index) {
        std::vector<int> out;
        for (int op : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
            for (auto& c : host->callsWith(op))
                if (c.index == index) out.push_back(op);
        return out;
    }
};

} // namespace

TEST_F(HeadTest, AFaderDragIsOneParameterStepAndAPressWithoutMovementNone) {
    // The drag starts from 0.2. Four moves of up to 80 pixels leave the fader at 0.6, so in this
    // fader 80 pixels are worth 0.4.
    client->setParameter(1, 0.2f);
    T2Fader* fader = head->dryWetFader;
    const VSTGUI::CRect r = fader->getViewSize();
    CPoint p(r.left + 10, r.top + 10);
    fader->onMouseDown(p, kLButton, 0);
    for (int dx : {20, 40, 60, 80}) {
        CPoint q(p.x + dx, p.y);
        fader->onMouseMoved(q, kLButton, 0);
    }
    // The release is back at the press point, yet the value stays at 0.6: only the moves set it.
    fader->onMouseUp(p, 0, 0);
    // One gesture drives both the plug-in parameter and the engine's global mixer.
    EXPECT_NEAR(client->getParameter(1), 0.6f, 1e-5);
    EXPECT_NEAR(client->globalMixer.value.load(), 0.6f, 1e-5);
    ASSERT_EQ(steps(), 1u);
    EXPECT_STREQ(undo.top()->getName(), "Parameter Change");
    // The grouping in hostCalls makes these two checks mean that the host saw a begin and an end
    // for parameter 1.
    EXPECT_EQ(hostCalls(1).front(), audioMasterBeginEdit);
    EXPECT_EQ(hostCalls(1).back(), audioMasterEndEdit);
    head->undoButton->onMouseEntered(p, 0);
    click(head->undoButton);
    EXPECT_NEAR(client->getParameter(1), 0.2f, 1e-5);

    // The baseline is taken again after the undo, so the press without movement is measured from
    // zero.
    undo.position = static_cast<uint32_t>(undo.commands.size());
    before = undo.commands.size();
    fader->onMouseDown(p, kLButton, 0);
    fader->onMouseUp(p, 0, 0);
    EXPECT_EQ(steps(), 0u) << "a press without movement leaves no step";
}

TEST_F(HeadTest, UndoAndRedoButtonsFollowTheStack) {
    // Empties the stack. The commands are deleted before the vector is cleared because the vector
    // holds raw pointers to them.
    undo.position = 0; // nothing to undo
    for (auto* c : undo.commands) delete c;
    undo.commands.clear();
    before = 0;
    // On an empty stack, both buttons leave the position at 0.
    click(head->redoButton);
    click(head->undoButton);
    EXPECT_EQ(undo.position, 0u);
    // The menu is set to index 1 and then reported through valueChanged, as a menu choice would
    // be, which sets mixer mode 1.
    head->mixModeMenu->setValue(1.0f); // "Mix Equal"
    head->valueChanged(head->mixModeMenu);
    EXPECT_EQ(client->globalMixer.mode.load(), 1);
    EXPECT_EQ(steps(), 1u);
    click(head->undoButton);
    EXPECT_EQ(client->globalMixer.mode.load(), 0);
    EXPECT_EQ(undo.position, 0u);
    click(head->undoButton); // disabled again: ignored
    click(head->redoButton);
    EXPECT_EQ(client->globalMixer.mode.load(), 1);
}

TEST_F(HeadTest, MixModeMenuShowsTheMixerAndTheSameModeAddsNoStep) {
    client->globalMixer.setMode(3);
    frame->idle();
    // The menu takes the mixer's mode at the idle tick. Mode 3 maps to index 0, and mode 4 to
    // index 3.
    EXPECT_EQ(head->mixModeMenu->getValue(), 0.0f) << "mode 3 shows as \"Mix Linear\"";
    client->globalMixer.setMode(4);
    frame->idle();
    EXPECT_EQ(head->mixModeMenu->getValue(), 3.0f);
    // Reporting the index the menu already shows gives the same mode, so no step is added.
    head->valueChanged(head->mixModeMenu);
    EXPECT_EQ(steps(), 0u);
    // The mixer is put back to mode 0, the mode the undo test above expects to start from.
    client->globalMixer.setMode(0);
}

TEST_F(HeadTest, PresetStepsAndPatternMenuRecordTheirSnapshots) {
    const VstInt32 program = client->getProgram();
    // The preset stepper is looked up by its tag and clicked like any other control.
    auto* next = static_cast<QxControl*>(head->getControlByTag(T2Head::kTagNext));
    click(next);
    EXPECT_EQ(steps(), 1u);
    EXPECT_STREQ(undo.top()->getName(), "Full Chunk");
    undo.undo(client);
    EXPECT_EQ(client->getProgram(), program);

    // The arguments are lane, start, end, value and pattern: a zone on steps 1 to 3 of lane 2 in
    // pattern 4, as lane(2, 4) reads it back.
    addZone(2, 1, 3, 0.3f, 4);
    // The additional ID picks the pattern the menu acts on.
    head->patternMenu->setAdditionalID(4);
    head->patternMenu->setValue(2.0f); // "Clear"
    head->valueChanged(head->patternMenu);
    EXPECT_EQ(lane(2, 4).getNumZones(), 0);
    undo.undo(client);
    EXPECT_EQ(lane(2, 4).getNumZones(), 1);
    head->patternMenu->setValue(0.0f); // "Copy": no step
    head->valueChanged(head->patternMenu);
    // The copy above added nothing; n keeps the count so that the paste can be measured against
    // it.
    const size_t n = steps();
    head->patternMenu->setValue(1.0f); // "Paste" into the same pattern changes nothing: no step
    head->valueChanged(head->patternMenu);
    EXPECT_EQ(steps(), n);
    // Menu value 1 is still "Paste"; only the target pattern changes to 7.
    head->patternMenu->setAdditionalID(7); // into another, one step that undo takes back
    head->valueChanged(head->patternMenu);
    EXPECT_EQ(steps(), n + 1);
    EXPECT_STREQ(undo.top()->getName(), "Pattern Paste");
    EXPECT_EQ(lane(2, 7).getNumZones(), 1);
    undo.undo(client);
    EXPECT_EQ(lane(2, 7).getNumZones(), 0);
}
