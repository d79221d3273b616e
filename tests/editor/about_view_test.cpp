// The about box: stripe heights by zone coverage in the effect order, the colour face, swatches
// that are free, used or selected, colour schemes with previous and next, the preferences the
// colours are kept in, and what the manual, web and version buttons open.
#include "EditorTestSupport.h"
#include "QxDisplay.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"
#include "SysAlerts.h"
#include "T2AboutView.h"
#include "T2Button.h"
#include "T2KitColors.h"
#include "engine/UndoFixture.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Canned answer for the update check. The buttons test sets it before each press of the version
// button.
QxUpdateCheck::Result s_answer;
// Ignores both arguments and returns whatever s_answer currently holds; SetUp installs it as the
// view's update check.
QxUpdateCheck::Result answer(const char*, const char*) {
    return s_answer;
}

// Builds an about view in its own 1400 x 900 frame over the undo fixture's gui. Lanes start in
// scheme 0's colours with the identity effect order. TearDown restores colours, order and the
// custom scheme so tests do not leak into each other.
struct About : UndoFixture {
    std::unique_ptr<QxFrame> frame;
    T2AboutView* view = nullptr;
    ::CColor saved[kT2NumLanes];

    void SetUp() override {
        UndoFixture::SetUp();
        for (int i = 0; i < kT2NumLanes; ++i) {
            saved[i] = gui->effectColor[i];
            gui->setEffectColor(i, t2PaletteColor(s_TessalyScheme[0][i]));
            // With the identity order, stripe i shows lane i unless a test reorders the lanes.
            engine.fxOrder[i] = i;
        }
        frame = guitest::makeFrame(1400, 900);
        // The view stays hidden until showModal or setVisible is called.
        view = new T2AboutView(VSTGUI::CRect(0, 0, 1160, 800), nullptr, 1012, frame.get(), gui);
        view->setVisible(false);
        frame->addView(view);
        T2AboutView::s_checkForUpdate = answer;
    }
    void TearDown() override {
        frame.reset();
        for (int i = 0; i < kT2NumLanes; ++i) {
            gui->effectColor[i] = saved[i];
            engine.fxOrder[i] = i;
        }
        // Tests that pick swatches or switch schemes write into the custom scheme, so it is reset
        // to scheme 0's indices.
        for (int i = 0; i < kT2NumLanes; ++i) s_TessalyScheme[kT2CustomScheme][i] = s_TessalyScheme[0][i];
    }
    // Calls valueChanged directly with the control found by tag, skipping mouse handling.
    void press(long tag) { view->valueChanged(view->getControlByTag(tag)); }
    long height(int stripe) const { return view->stripes[stripe]->getViewSize().height(); }
    // v starts at -1, so the result is -1 unless getkeyvalue writes a value for "col<lane>".
    int storedIndex(int lane) {
        int v = -1;
        char key[16];
        std::snprintf(key, sizeof(key), "col%d", lane);
        QxRegistry("Tessaly2").getkeyvalue(key, &v);
        return v;
    }
};

} // namespace

TEST_F(About, StripeHeightsFollowTheCoverageOfTheLaneInTheirPosition) {
    addZone(5, 0, 31); // all 32 steps
    addZone(2, 0, 7);  // a quarter
    // Reverses the order: position i holds lane 13 - i, so lane 5 lands in stripe 8 and lane 13 in
    // stripe 0.
    for (int i = 0; i < kT2NumLanes; ++i) engine.fxOrder[i] = kT2NumLanes - 1 - i;
    view->showModal(kQxModalNone);
    // Expected heights are 200 plus 250 times coverage: full coverage gives 450, a quarter gives
    // 200 + 62 = 262, none gives 200.
    EXPECT_EQ(height(13 - 5), 450);
    EXPECT_EQ(height(13 - 2), 262);
    EXPECT_EQ(height(0), 200);
    EXPECT_EQ(view->stripes[0]->colour, kitColor(t2PaletteColor(s_TessalyScheme[0][13])));
    // drawn: stripe 8 (lane 5) reaches 440 in its lane's colour, its neighbour ends at 200
    const VSTGUI::CColor lane5 = kitColor(t2PaletteColor(s_TessalyScheme[0][5]));
    // Stripes are 80 wide, so x = 8 * 80 + 40 is the centre of stripe 8, and y 440 lies within its
    // 450 height.
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 8 * 80 + 40, 440), lane5));
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, 8 * 80 + 40, 100), lane5));
    EXPECT_FALSE(near(guitest::pixelAfterIdle(*frame, 9 * 80 + 40, 300),
                      kitColor(t2PaletteColor(s_TessalyScheme[0][4]))));
    EXPECT_EQ(view->schemeName, "Tessaly 2");
    EXPECT_FALSE(view->swatchGrid->isVisible());
    EXPECT_TRUE(view->creditsLabel->isVisible());
    for (T2ColBox* b : view->boxes) EXPECT_FALSE(b->isVisible());
}

TEST_F(About, ClickingAStripeOpensTheColourFaceAndAgainReturns) {
    addZone(3, 0, 15);
    view->showModal(kQxModalNone);
    press(T2AboutView::kTagFirstStripe + 3);
    EXPECT_EQ(view->colourMode, 1);
    // In the colour face, the chosen half-covered stripe is expected at 384 while the others stay
    // at 200.
    EXPECT_EQ(height(3), 384);
    EXPECT_EQ(height(4), 200);
    EXPECT_TRUE(view->swatchGrid->isVisible());
    EXPECT_FALSE(view->versionButton->isVisible());
    // lane 3 wears palette colour 4: its swatch is the selected one, lane 0's (32) only used
    EXPECT_TRUE(view->boxes[4]->selected);
    EXPECT_TRUE(view->boxes[32]->used && !view->boxes[32]->selected);
    EXPECT_FALSE(view->boxes[1]->used);
    press(T2AboutView::kTagFirstStripe + 3);
    EXPECT_EQ(view->colourMode, 0);
    // Back on the normal face, half coverage gives 200 + 250 / 2.
    EXPECT_EQ(height(3), 200 + 125);
}

TEST_F(About, SwatchesShowTheirStateAndOnlyFreeOnesCanBePicked) {
    // Three stacked 48 x 48 rows: red, green and blue. The expectations read red for a used swatch
    // and blue for the selected one.
    Cells rows({VSTGUI::kRedCColor, VSTGUI::kGreenCColor, VSTGUI::kBlueCColor}, 48, 48, true);
    for (T2ColBox* b : view->boxes) b->boxBitmap = &rows.bitmap;
    view->setVisible(true);
    // Opens the colour face for stripe 0, that is lane 0, which wears palette colour 32.
    press(T2AboutView::kTagFirstStripe + 0);
    const VSTGUI::CRect used = view->boxes[35]->getViewSize(), mine = view->boxes[32]->getViewSize();
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, used.left + 5, used.top + 5), VSTGUI::kRedCColor));
    EXPECT_TRUE(near(guitest::pixelAfterIdle(*frame, mine.left + 5, mine.top + 5), VSTGUI::kBlueCColor));
    // a used swatch ignores the click
    VSTGUI::CPoint p(used.left + 5, used.top + 5);
    view->boxes[35]->onMouseDown(p, VSTGUI::kLButton, 0);
    EXPECT_EQ(gui->effectColor[0], t2PaletteColor(32));
    // a free one colours the selected stripe's lane, makes the scheme custom and is saved
    gui->colorsChanged = false;
    VSTGUI::CPoint q(view->boxes[1]->getViewSize().left + 5, view->boxes[1]->getViewSize().top + 5);
    view->boxes[1]->onMouseDown(q, VSTGUI::kLButton, 0);
    EXPECT_EQ(gui->effectColor[0], t2PaletteColor(1));
    // colorsChanged was cleared just above, so this shows the pick itself set it.
    EXPECT_TRUE(gui->colorsChanged);
    EXPECT_EQ(view->schemeName, "Custom");
    EXPECT_EQ(s_TessalyScheme[kT2CustomScheme][0], 1);
    EXPECT_EQ(storedIndex(0), 1);
}

TEST_F(About, SchemesStepWithWrapAndPickingTheirColoursNamesThem) {
    view->showModal(kQxModalNone);
    view->schemeMenu->setValue(4);
    // Next from index 4 wraps to 0, the first scheme.
    press(T2AboutView::kTagNext);
    EXPECT_EQ(view->schemeMenu->getValue(), 0);
    EXPECT_EQ(view->schemeName, "Tessaly 2");
    // Previous from the first scheme wraps to the last one, the custom scheme, and writes every
    // lane's index to the registry.
    press(T2AboutView::kTagPrevious);
    EXPECT_EQ(view->schemeName, "Custom");
    for (int i = 0; i < kT2NumLanes; ++i) EXPECT_EQ(storedIndex(i), s_TessalyScheme[kT2CustomScheme][i]) << i;
    // colouring every lane as "Zoo" by hand shows "Zoo" when the box opens again
    for (int lane = 0; lane < kT2NumLanes; ++lane)
        gui->setEffectColor(lane, t2PaletteColor(s_TessalyScheme[2][lane]));
    // Reopening finds the scheme whose colours match every lane, even though the lanes were
    // coloured one by one.
    view->showModal(kQxModalNone);
    EXPECT_EQ(view->schemeName, "Zoo");
}

TEST_F(About, ButtonsOpenTheManualTheWebAndTheDownloadAfterAPositiveCheck) {
    qxsys::ScriptedAlerts alerts;
    press(T2AboutView::kTagManual);
    press(T2AboutView::kTagWeb);
    s_answer = {2, "You're up-to-date!"};
    press(T2AboutView::kTagVersion);
    s_answer = {1, "A new version is available!"};
    // Only one response is queued, for the first "new version" prompt. The next prompt takes the
    // default, which is counted as yes.
    alerts.push(qxsys::AlertResponse::alternateButton); // "No"
    press(T2AboutView::kTagVersion);
    press(T2AboutView::kTagVersion); // "Yes"
    // The up-to-date answer and the declined prompt open nothing, leaving three requests.
    const std::vector<std::string> opened = frame->getOpenRequests();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].rfind("manual:", 0), 0u);
    EXPECT_EQ(opened[1], std::string("url:") + T2AboutView::kWebAddress);
    EXPECT_EQ(opened[2], std::string("url:") + T2AboutView::kDownloadAddress);
    ASSERT_EQ(alerts.count(), 3u);
    EXPECT_EQ(alerts.requests()[0].message, "You're up-to-date!");
    // A control with tag 2 that the view does not know, so valueChanged reaches its unhandled
    // branch.
    guitest::Probe stranger(VSTGUI::CRect(0, 0, 1, 1), frame.get(), 2);
    view->valueChanged(&stranger);
    EXPECT_NE(alerts.requests().back().message.find("unhandled valueChanged in T2AboutView"),
              std::string::npos);
}

TEST_F(About, ClosingHidesTheOverlayAndAClickOutsideCloses) {
    guitest::Probe overlay(VSTGUI::CRect(0, 0, 10, 10), frame.get());
    // The probe is made the dim overlay so the test can see it being hidden.
    view->dimOverlay = &overlay;
    view->showModal(kQxModalNone);
    EXPECT_EQ(frame->modalView, view);
    // This point lies outside the view's 1160 x 800 rectangle but inside the frame.
    VSTGUI::CPoint outside(1300, 850);
    view->onMouseDown(outside, VSTGUI::kLButton, 0);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_NE(frame->modalView, view);
}
