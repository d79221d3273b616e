// The main view on a real plug-in object in a headless frame: rows in the engine's order, tinted
// lane images, hover, the per-tick mirror of the engine, and the edits its children report.
#include "EditorTestSupport.h"
#include "MainViewTestSupport.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxOrderControl.h"
#include "T2Button.h"
#include "T2Main.h"
#include "T2MainEdits.h"
#include "T2ZoneView.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

using namespace VSTGUI;

namespace {

// Three distinct colours, so a pixel check can tell which of the lane head images was drawn.
const VSTGUI::CColor kHeadActive{10, 200, 10, 255};
const VSTGUI::CColor kHeadHover{10, 10, 200, 255};
const VSTGUI::CColor kHeadActiveHover{200, 200, 200, 255};

// The zone view's skins plus the main view's images, each a file of the given size in one solid
// colour.
std::vector<SkinFile> mainSkins() {
    std::vector<SkinFile> files = zoneSkins();
    files.push_back({"grid_row_colorchange.png", 1664, 52, kWhite});
    files.push_back({"fx_lane_head_default.png", 270, 52, kWhite});
    files.push_back({"fx_lane_head_active.png", 10, 10, kHeadActive});
    files.push_back({"fx_lane_head_hover.png", 10, 10, kHeadHover});
    files.push_back({"fx_lane_head_active_hover.png", 10, 10, kHeadActiveHover});
    files.push_back({"btn_fx_lane_head_led.png", 20, 80, kWhite});
    files.push_back({"btn_more.png", 24, 96, kWhite});
    return files;
}

// Fixture for T2Main. The skin folder is built once per suite, after the base suite setup, and
// deleted before the base teardown.
struct MainViewTest : UndoFixture {
    static inline SkinFolder* skins = nullptr;
    static void SetUpTestSuite() {
        UndoFixture::SetUpTestSuite();
        skins = new SkinFolder(mainSkins());
    }
    static void TearDownTestSuite() {
        delete skins;
        UndoFixture::TearDownTestSuite();
    }

    std::unique_ptr<QxFrame> frame = guitest::makeFrame(2048, 980);
    T2Main* view = nullptr;
    UndoManager& undo = client->undoManager;
    size_t before = 0;

    void SetUp() override {
        UndoFixture::SetUp();
        // The frame is given the skin bitmaps before any view is built, so the views find their
        // images.
        frame->bitmaps = skins->bitmaps;
        gui->frame = frame.get();
        client->hostSync = 0.0f;
        for (int i = 0; i < kT2NumLanes; ++i) {
            engine.fxOrder[i] = i;
            engine.fxEnable[i] = 1.0f;
        }
        undo.position = static_cast<uint32_t>(undo.commands.size());
        before = undo.commands.size();
    }
    // Building is kept apart from SetUp so that a test can set engine state, such as a reversed
    // order, before construction.
    void build() {
        view = new T2Main(VSTGUI::CRect(0, 0, 2048, 980), nullptr, 1003, gui);
        frame->addView(view);
        frame->idle();
    }
    void TearDown() override {
        frame.reset();
        gui->frame = nullptr;
        gui->mainView = nullptr;
        gui->zoneView = nullptr;
        client->hostSync = 1.0f;
        // The order is set back to plain, since a test may have left it reversed or swapped.
        for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = i;
    }
    // Runs an idle tick before sampling, so the views redraw from the current engine state first.
    VSTGUI::CColor pixel(long x, long y) { return guitest::pixelAfterIdle(*frame, x, y); }
    size_t steps() const { return undo.position - before; }
    // Clicks on the main view itself, which routes the click to whatever child lies under the
    // point.
    void click(CPoint p, long buttons = kLButton) {
        view->onMouseDown(p, buttons, 0);
        view->onMouseUp(p, 0, 0);
    }
};

} // namespace

TEST_F(MainViewTest, RowsFollowTheEngineOrderAndMoveWithIt) {
    // The order is reversed, so row r shows lane 13 - r.
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = 13 - i;
    build();
    EXPECT_EQ(view->zoneView(13)->getViewSize().top, 95);
    EXPECT_EQ(view->zoneView(13)->getViewSize().left, 307);
    // Rows start at 95 and are 56 apart, so lane 0 on row 13 starts at 95 + 13 * 56 = 823.
    EXPECT_EQ(view->zoneView(0)->getViewSize().top, 95 + 13 * 56);
    EXPECT_EQ(view->powerSwitch(13)->getViewSize().getTopLeft(), CPoint(248, 113));
    gui->setEffectColor(13, ::CColor{200, 0, 0, 255});
    gui->setEffectColor(0, ::CColor{0, 0, 200, 255});
    view->tint();
    EXPECT_TRUE(editortest::near(pixel(200, 100), VSTGUI::CColor(200, 0, 0, 255)))
        << "lane 13's head on row 0";
    // The head shows lane 13's red in full, while the row area at x 1000 shows it at half, 100.
    EXPECT_TRUE(editortest::near(pixel(1000, 100), VSTGUI::CColor(100, 0, 0, 255)))
        << "its row at half brightness";

    // the engine's order changes elsewhere (an undo, a preset): the next tick lays the rows out
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = i;
    // No explicit idle is needed: pixel() runs the tick that lays the rows out again.
    EXPECT_TRUE(editortest::near(pixel(200, 100), VSTGUI::CColor(0, 0, 200, 255)));
    EXPECT_EQ(view->zoneView(0)->getViewSize().top, 95);
}

TEST_F(MainViewTest, HoverHighlightsTheHeadUnderThePointerAndLeavingClearsIt) {
    build();
    gui->currentLane = 0;
    // y = 95 + 2 * 56 + 20 = 227 falls in row 2.
    CPoint overRow2(100, 95 + 2 * 56 + 20);
    view->onMouseMoved(overRow2, 0, 0);
    EXPECT_EQ(view->hoverRow, 2);
    EXPECT_TRUE(editortest::near(pixel(27, 97 + 2 * 56 + 2), kHeadHover));
    // Row 0 is active because currentLane is 0 and the order is plain.
    EXPECT_TRUE(editortest::near(pixel(27, 97 + 2), kHeadActive)) << "the selected lane's head";
    CPoint overRow0(100, 100);
    view->onMouseMoved(overRow0, 0, 0);
    // The pointer over the active row shows the combined active-and-hover image.
    EXPECT_TRUE(editortest::near(pixel(27, 99), kHeadActiveHover));
    view->onMouseExited(overRow0, 0);
    EXPECT_EQ(view->hoverRow, -1);
    EXPECT_TRUE(editortest::near(pixel(27, 99), kHeadActive));
}

TEST_F(MainViewTest, TicksMirrorPatternStepRateHostSyncAndRandomizeCount) {
    // A zone on steps 3 to 4 of lane 5 in pattern 2.
    addZone(5, 3, 4, 0.25f, 2);
    build();
    gui->currentLane = 5;
    engine.setPattern(2);
    engine.stepRate[2] = 3.0f;
    client->hostSync = 1.0f;
    frame->idle();
    // After the tick, the zone view shows pattern 2's container and the zone at step 3 is
    // selected.
    EXPECT_EQ(view->zoneView(5)->container, &lane(5, 2));
    EXPECT_EQ(gui->selectedZone, t2edit::zoneAt(&lane(5, 2), 3));
    EXPECT_EQ(view->stepRateOpener->text, "1/16");
    // With host sync on, the play button hides and the play image shows instead.
    EXPECT_FALSE(view->playButton->isVisible());
    EXPECT_TRUE(view->playImage->isVisible());
    EXPECT_EQ(view->playImageOffset, 0.0f);
    client->startStop = true;
    frame->idle();
    EXPECT_EQ(view->playImageOffset, 48.0f) << "the running sub-image";
    client->startStop = false;

    engine.setPattern(3); // no zones: the default zone
    frame->idle();
    // Pattern 3 has no zones, so the lane's default zone becomes the selection.
    EXPECT_EQ(gui->selectedZone, lane(5, 3).getDefaultZone());
    engine.setPattern(0);
}

TEST_F(MainViewTest, ChildrenReportEditsWithTheirUndoSteps) {
    build();
    // the power switch of lane 3, pressed where the row layout put it
    const VSTGUI::CRect p3 = view->powerSwitch(3)->getViewSize();
    const CPoint power(p3.left + 5, p3.top + 5);
    click(power);
    EXPECT_EQ(engine.fxEnable[3].load(), 0.0f);
    // A right click arrives as kRButton, the same secondary click that t2edit::powerClick handles.
    click(power, kRButton); // a right click on a lane that is off: a plain toggle
    EXPECT_EQ(engine.fxEnable[3].load(), 1.0f);
    click(power, kRButton); // now a solo
    for (int i = 0; i < kT2NumLanes; ++i) EXPECT_EQ(engine.fxEnable[i].load(), i == 3 ? 1.0f : 0.0f);
    EXPECT_EQ(steps(), 3u);

    // a click on an empty step of lane 6 makes a zone there and selects it
    const VSTGUI::CRect lane6 = view->zoneView(6)->getViewSize();
    // Steps are 52 pixels wide, so x = left + 52 * 4 + 20 lies in step 4.
    click(CPoint(lane6.left + 52 * 4 + 20, lane6.top + 20));
    EXPECT_EQ(gui->currentLane, 6);
    ASSERT_NE(gui->selectedZone, nullptr);
    EXPECT_EQ(gui->selectedZone->start, 4u);

    // step-rate menu choice and a lane drop from the order control
    view->stepRateMenu->setValue(3.0f);
    view->valueChanged(view->stepRateMenu);
    EXPECT_EQ(engine.stepRate[0], 3.0f);
    EXPECT_EQ(view->stepRateOpener->text, "1/16");
    // Value 2 reports a drop of row 2 before row 6, which puts lane 2 at index 5, as in moveLane.
    view->orderControl->pickedRow = 2;
    view->orderControl->targetRow = 6;
    view->orderControl->setValue(2.0f);
    view->valueChanged(view->orderControl);
    EXPECT_EQ(engine.fxOrder[5], 2);
    EXPECT_EQ(view->zoneView(2)->getViewSize().top, 95 + 5 * 56);
    // Six steps: three power clicks, the zone creation, the step rate and the order.
    EXPECT_EQ(steps(), 6u);
    undo.undo(client);
    EXPECT_EQ(engine.fxOrder[2], 2);
}

TEST_F(MainViewTest, WheelOverTheStepRateOpenerIsOneStepRateEditPerAcceptedStep) {
    build();
    engine.stepRate[0] = 1.0f;
    frame->idle();
    const VSTGUI::CRect o = view->stepRateOpener->getViewSize();
    const CPoint opener(o.left + 10, o.top + 10);
    // Moving the fake clock 1000 ms ahead puts the last accepted wheel event out of the way.
    guitest::fakeClock() += 1000;
    frame->idle();
    view->onWheel(opener, 1.0f, 0);
    EXPECT_EQ(engine.stepRate[0], 2.0f);
    view->onWheel(opener, 1.0f, 0); // inside 330 ms: ignored
    EXPECT_EQ(engine.stepRate[0], 2.0f);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(MainViewTest, PowerLearnMenuNamesTheLaneAndItsController) {
    build();
    QxOptionMenu* menu = view->midiLearnOnOffMenu;
    // The additional ID names lane 3. The prepare call builds the entry texts from the current
    // MIDI assignments.
    menu->setAdditionalID(3);
    client->midiRemotes[20].push_back(T2RemoteConnection{-1, 3, -1, 0, -1});
    ASSERT_TRUE(midiLearnOnOffPrepare(menu, view));
    EXPECT_EQ(menu->getEntry(0)->text, "Midi Learn " + engine.getFXName(3) + " On/Off");
    EXPECT_EQ(menu->getEntry(1)->text, "Clear Midi (CC:20)");
    menu->setValue(1.0f);
    view->valueChanged(menu);
    EXPECT_TRUE(client->midiRemotes[20].empty());
    ASSERT_TRUE(midiLearnOnOffPrepare(menu, view));
    EXPECT_EQ(menu->getEntry(1)->text, "Clear Midi");
}

TEST_F(MainViewTest, LaneDragShowsItsTargetAndACancelPutsTheRowsBack) {
    build();
    view->orderControl->pickedRow = 2;
    view->orderControl->targetRow = 6;
    // Value 1 reports a drag still in progress, which shows a target line but changes no order.
    view->orderControl->setValue(1.0f);
    view->valueChanged(view->orderControl);
    EXPECT_TRUE(view->dragActive);
    EXPECT_EQ(view->dragTargetRow, 6);
    // Dragging down puts the line below the target row: 56 * 6 + 52 = 388. Dragging up to row 1
    // puts it 4 above that row: 56 - 4 = 52.
    EXPECT_EQ(view->dragLineY, 56.0f * 6 + 52) << "below the target row when dragging down";
    view->orderControl->targetRow = 1;
    view->valueChanged(view->orderControl);
    EXPECT_EQ(view->dragLineY, 56.0f * 1 - 4);
    view->onMouseCancelled(0);
    EXPECT_FALSE(view->dragActive);
    EXPECT_EQ(steps(), 0u);

    // the lane menu of row 0 acts on the lane the row shows
    engine.fxOrder[0] = 9;
    engine.fxOrder[9] = 0;
    frame->idle();
    auto* menu = static_cast<QxOptionMenu*>(view->getControlByTag(T2Main::kTagLaneMenu));
    menu->setValue(4.0f); // "Fill Steps (4)"
    view->valueChanged(menu);
    EXPECT_EQ(lane(9).getNumZones(), 2) << "linked: the loop of steps 0..7 only";
    EXPECT_EQ(gui->currentLane, 9);
    EXPECT_EQ(steps(), 1u);
}
