// The settings page on a real plug-in object: switches and choices write the plug-in's fields and
// the preferences, clearing MIDI assignments is one undo step, the automation reset spares the
// global parameters, and the zoom menu lists the factors that fit the screen.
#include "COffscreenContext.h"
#include "EditorTestSupport.h"
#include "QxLIB.h"
#include "QxOptionMenu.h"
#include "QxResizeHelper.h"
#include "SysAlerts.h"
#include "T2Button.h"
#include "T2SettingsView.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// An editor whose setScaleFactor only records the factor it is asked for; the force flag is
// ignored. The resize helper measures each factor against a 2048x1440 design size.
struct RecordingZoom : VSTGUI::QxAEffGUIEditor {
    RecordingZoom() : VSTGUI::QxAEffGUIEditor(nullptr) { resizeHelper.setOriginalWidthHeight(2048, 1440); }
    void setScaleFactor(float factor, bool force) override {
        (void)force;
        applied.push_back(factor);
    }
    std::vector<float> applied;
};

struct Settings : UndoFixture {
    RecordingZoom zoom;
    std::unique_ptr<QxFrame> frame;
    T2SettingsView* view = nullptr;
    UndoManager& undo = client->undoManager;

    void SetUp() override {
        UndoFixture::SetUp();
        // The frame is given the recording editor, so choices from the zoom menu reach the applied
        // vector.
        frame = std::make_unique<QxFrame>(VSTGUI::CRect(0, 0, 1200, 800), nullptr, &zoom);
        view = new T2SettingsView(VSTGUI::CRect(100, 50, 1100, 750), nullptr, 1014, frame.get(), client);
        frame->addView(view);
        undo.position = static_cast<uint32_t>(undo.commands.size());
    }
    void TearDown() override {
        frame.reset();
        for (auto& list : client->midiRemotes) list.clear();
        // Undoes the fields that the MIDI tests leave changed.
        client->midiPerZone = 0;
    }
    QxControl* control(long tag) { return view->getControlByTag(tag); }
    // Sets the value and then reports it to the view, as a user change would.
    void click(long tag, float value) {
        QxControl* c = control(tag);
        c->setValue(value);
        view->valueChanged(c);
    }
};

} // namespace

TEST_F(Settings, StartValuesShowAsAFreshInstallation) {
    client->ccRecallLock = 1;
    client->linkLoopbar = 1;
    client->midiPerZone = client->ignorePrgChange = client->prioritizeAutomation =
        client->mouseWheelRastered = 0;
    client->patternTrig = 1;
    client->randomRuns = 0;
    view->doLayout();
    // The tags map to fields as the other tests show: 11 is MIDI per step, 5 is the CC recall
    // lock, 9 is the loop bar link and 17 is the rastered mouse wheel.
    for (const auto& [tag, on] : std::vector<std::pair<long, bool>>{
             {11, false}, {5, true}, {15, false}, {13, false}, {9, true}, {17, false}})
        EXPECT_EQ(control(tag)->getValue(), on ? 1.0f : 0.0f) << tag;
    std::string text;
    view->patternMenu->getEntry(static_cast<int>(view->patternMenu->getValue()), text);
    // The menus show their entries by index: patternTrig 1 is "Any Octave" and randomRuns 0 is
    // "Gentle".
    EXPECT_EQ(text, "Any Octave");
    view->randomMenu->getEntry(static_cast<int>(view->randomMenu->getValue()), text);
    EXPECT_EQ(text, "Gentle");
    // the switches sit in two columns of rows 84 apart, labels beside them
    EXPECT_EQ(control(11)->getViewSize(), VSTGUI::CRect(132, 172, 180, 220));
    EXPECT_EQ(control(15)->getViewSize().top, 50 + 122 + 2 * 84);
    EXPECT_EQ(control(13)->getViewSize().left, 100 + 500 + 32);
    EXPECT_EQ(control(12)->getViewSize().left, 132 + 68);
}

TEST_F(Settings, SwitchesAndChoicesWriteThePluginAndThePreferences) {
    click(17, 1.0f);
    EXPECT_EQ(client->mouseWheelRastered, 1);
    EXPECT_EQ(getkeyvalue("MouseWheelRastered"), 1);
    click(17, 0.0f);
    EXPECT_EQ(client->mouseWheelRastered, 0);
    EXPECT_EQ(getkeyvalue("MouseWheelRastered"), 0);
    click(T2SettingsView::kTagPattern, 4);
    EXPECT_EQ(client->patternTrig, 4);
    EXPECT_EQ(getkeyvalue("PatternTrig"), 4);
    click(T2SettingsView::kTagRandom, 2);
    EXPECT_EQ(client->randomRuns, 2);
    EXPECT_EQ(getkeyvalue("Random"), 2);
    // Puts back the start values that the other tests expect.
    client->patternTrig = 1;
    client->randomRuns = 0;
}

TEST_F(Settings, MidiPerStepClearsTheAssignmentsAndOneUndoBringsThemBack) {
    client->midiRemotes[7].push_back({-1, 3, -1, 2, -1});
    client->midiRemotes[64].push_back({-1, -1, -1, 124, -1});
    // Turning MIDI per step on clears every assignment in one undo step and leaves the map lock
    // released.
    click(11, 1.0f);
    EXPECT_EQ(client->midiPerZone, 1);
    for (auto& list : client->midiRemotes) EXPECT_TRUE(list.empty());
    EXPECT_EQ(client->midiMapLock.load(), 0);
    undo.undo(client);
    ASSERT_EQ(client->midiRemotes[7].size(), 1u);
    EXPECT_EQ(client->midiRemotes[64].size(), 1u);
    // the context menu of "Midi CC Recall Lock" does the same
    click(T2SettingsView::kTagClearMidi, 0);
    EXPECT_TRUE(client->midiRemotes[7].empty());
    // The clear entry is the context menu that button 5 opens.
    EXPECT_EQ(static_cast<T2Button*>(control(5))->menu, control(T2SettingsView::kTagClearMidi));
}

TEST_F(Settings, AutomationResetSparesTheGlobalParameters) {
    for (int i = 0; i < kT2NumHostParameters; ++i) client->automationValues[i].store(0.5f);
    click(T2SettingsView::kTagResetAutomation, 0);
    // The first four host parameters keep their value; all others are reset to -1.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(client->automationValues[i].load(), 0.5f) << i;
    for (int i = 4; i < kT2NumHostParameters; ++i)
        EXPECT_FLOAT_EQ(client->automationValues[i].load(), -1.0f) << i;
}

TEST_F(Settings, ZoomMenuListsTheFactorsThatFitAndAppliesTheChosenOne) {
    VSTGUI::QxResizeHelper& h = zoom.resizeHelper;
    size_t fitting = 0;
    for (float f : h.factors) fitting += h.isValidFactor(f);
    // Fails unless at least one factor is too large for the screen, so the filtering is really
    // tested.
    ASSERT_LT(fitting, h.factors.size()); // the default screen is too small for the largest
    view->doLayout();
    EXPECT_EQ(static_cast<size_t>(view->zoomMenu->getNbEntries()), fitting);
    // The offset is -44 for each listed entry.
    EXPECT_EQ(view->zoomMenu->offsetY, -44 * static_cast<int>(fitting));
    click(T2SettingsView::kTagZoom, 2);
    // Choosing entry 2 applies exactly one factor, factors[2].
    EXPECT_EQ(zoom.applied, (std::vector<float>{h.factors[2]}));
}

TEST_F(Settings, CloseHidesTheDimmingOverlayAndOtherTagsAreReported) {
    guitest::Probe overlay(VSTGUI::CRect(0, 0, 10, 10), frame.get());
    view->dimOverlay = &overlay;
    click(T2SettingsView::kTagClose, 1);
    EXPECT_FALSE(overlay.isVisible());
    qxsys::ScriptedAlerts alerts;
    guitest::Probe stranger(VSTGUI::CRect(0, 0, 1, 1), frame.get(), 99);
    view->valueChanged(&stranger);
    // A tag the view does not handle raises exactly one alert, and it names the view.
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_NE(alerts.requests()[0].message.find("unhandled valueChanged in SettingsView"), std::string::npos);
}

TEST_F(Settings, SwitchesDrawTheirOnAndOffRows) {
    // btn_checkbox.png: off, off hovered, on, on hovered
    VSTGUI::COffscreenContext pixels(nullptr, 48, 4 * 48, VSTGUI::kTransparentCColor);
    const VSTGUI::CColor rows[] = {VSTGUI::kRedCColor, VSTGUI::kGreenCColor, VSTGUI::kBlueCColor,
                                   VSTGUI::kYellowCColor};
    for (int i = 0; i < 4; ++i) {
        pixels.setFillColor(rows[i]);
        pixels.drawRect(VSTGUI::CRect(0, 48 * i, 48, 48 * (i + 1)), VSTGUI::kDrawFilled);
    }
    VSTGUI::CBitmap checkbox(VSTGUI::CResourceDescription("btn_checkbox.png"), 1);
    checkbox.setPlatformBitmap(&pixels);
    VSTGUI::CBitmap* table[135] = {&checkbox};
    frame->bitmaps = table;
    // The view is built again after the table is in place, so its switches are created with the
    // checkbox image.
    frame->removeView(view, true);
    view = new T2SettingsView(VSTGUI::CRect(100, 50, 1100, 750), nullptr, 1014, frame.get(), client);
    frame->addView(view);
    client->linkLoopbar = 1;
    client->midiPerZone = 0;
    view->doLayout();
    const VSTGUI::CRect on = control(9)->getViewSize(), off = control(11)->getViewSize();
    // Switch 9 is on, so it draws row 2; switch 11 is off, so it draws row 0. Both are sampled at
    // the centre of the switch.
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, on.left + 24, on.top + 24), rows[2]));
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, off.left + 24, off.top + 24), rows[0]));
    // The frame points at the local bitmap and table, so it is destroyed before they are.
    frame.reset();
}
