// The whole editor window on a real plug-in object, with the hooks between its views joined: the
// panels drawn, a click on a lane selecting its zone, the header opening the settings page over the
// dimming overlay, and the views the editor hands each other.
#include "EditorWindowFixture.h"
#include "QxImage.h"
#include "QxUniClient.h"
#include "T2AboutView.h"
#include "T2BrowserView.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2Head.h"
#include "T2Main.h"
#include "T2MainEdits.h"
#include "T2ModulationSequencer.h"
#include "T2ModulationView.h"
#include "T2OptionMenuSpecial.h"
#include "T2SettingsView.h"
#include "T2ZoneView.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using VSTGUI::CPoint;

namespace {

class EditorWindowIntegration : public EditorWindowFixture {
protected:
    // the distinct colours along a row of the window between two x positions
    size_t coloursAlong(long y, long from, long to) const {
        std::set<std::tuple<int, int, int>> seen;
        for (long x = from; x < to; x += 3) {
            const VSTGUI::CColor c = frame->getPixel(x, y);
            seen.insert({c.red, c.green, c.blue});
        }
        return seen.size();
    }
};

} // namespace

TEST_F(EditorWindowIntegration, PanelsAreDrawnAndAClickOnALaneSelectsItsZone) {
    auto* head = dynamic_cast<T2Head*>(gui->head);
    auto* main = dynamic_cast<T2Main*>(gui->mainView);
    T2ModulationView* modulation = editor->guiHelper.modulationView;
    ASSERT_NE(head, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(modulation, nullptr);

    // header, the lanes and the modulation panel each show more than a background
    EXPECT_GT(coloursAlong(47, 0, 2048), 4u) << "header";
    // each lane's row is drawn in its own colour: rows of two lanes differ in the zone area
    const int laneA = client->engine.fxOrder[0], laneB = client->engine.fxOrder[7];
    const VSTGUI::CRect zonesA = main->zoneView(laneA)->getViewSize();
    const VSTGUI::CRect zonesB = main->zoneView(laneB)->getViewSize();
    ASSERT_GT(zonesA.getWidth(), 0);
    const long midA = long(zonesA.top + zonesA.getHeight() / 2),
               midB = long(zonesB.top + zonesB.getHeight() / 2);
    EXPECT_GT(coloursAlong(midA, long(zonesA.left), long(zonesA.right)), 1u);
    EXPECT_NE(frame->getPixel(long(zonesA.left) + 30, midA), frame->getPixel(long(zonesB.left) + 30, midB));

    const long stepX = long(zonesB.left + zonesB.getWidth() / 32 * 5 + zonesB.getWidth() / 64);
    const VSTGUI::CColor stepBarBefore = frame->getPixel(stepX, 1120);

    // a click on step 5 of lane B's zone area makes a zone there and selects it with its lane
    const long stepWidth = long(zonesB.getWidth() / 32);
    click(CPoint(zonesB.left + stepWidth * 5 + stepWidth / 2, midB));
    T2ZoneData* zone = t2edit::zoneAt(main->zoneView(laneB)->container, 5);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(editor->guiHelper.selectedZone, zone);
    EXPECT_EQ(editor->guiHelper.currentLane, laneB);
    // the zone is drawn: the step's pixels changed from the empty row's
    EXPECT_NE(frame->getPixel(long(zonesB.left) + stepWidth * 5 + stepWidth / 2, midB),
              frame->getPixel(long(zonesB.left) + stepWidth * 20 + stepWidth / 2, midB));

    // the modulation panel shows the selected zone's step in the lane's colour
    EXPECT_NE(frame->getPixel(stepX, 1120), stepBarBefore);
    EXPECT_GT(coloursAlong(1120, 0, 2048), 2u) << "modulation panel";

    // a moved zone tells the modulation panel, whose steps redraw in full at the next tick
    T2ModulationSequencer* steps = editor->guiHelper.modulationSequencer;
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(T2ZoneView::s_modulationChanged, nullptr);
    steps->fullRedraw = false;
    T2ZoneView::s_modulationChanged(&editor->guiHelper);
    EXPECT_TRUE(steps->fullRedraw);
}

TEST_F(EditorWindowIntegration, TheViewsAreHandedWhatTheyShare) {
    auto* head = dynamic_cast<T2Head*>(gui->head);
    auto* about = dynamic_cast<T2AboutView*>(gui->aboutView);
    auto* settings = dynamic_cast<T2SettingsView*>(gui->settingsView);
    auto* browser = dynamic_cast<T2BrowserView*>(gui->browserView);
    ASSERT_TRUE(head && about && settings && browser);
    EXPECT_EQ(about->dimOverlay, static_cast<QxControl*>(gui->dimOverlay));
    EXPECT_EQ(settings->dimOverlay, static_cast<QxControl*>(gui->dimOverlay));
    EXPECT_EQ(browser->dimOverlay, static_cast<QxControl*>(gui->dimOverlay));
    EXPECT_EQ(about->colorStripe, head->colorStripe);
    EXPECT_TRUE(about->nineSlice.isUsable());
    EXPECT_EQ(about->nineSlice.fillColor, gui->backgroundLight.fillColor);
    auto* special = dynamic_cast<T2OptionMenuSpecial*>(gui->specialMenu);
    T2ModulationView* modulation = editor->guiHelper.modulationView;
    EXPECT_EQ(modulation->modeMenu, special);
    EXPECT_EQ(special->modulationView, modulation);
    EXPECT_NE(T2Head::s_prepareBrowser, nullptr);
    EXPECT_NE(T2Head::s_prepareSettings, nullptr);

    // the header's settings button opens the page over the overlay; closing it hides the overlay
    ASSERT_FALSE(gui->dimOverlay->isVisible());
    click(CPoint(2006, 46));
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(gui->dimOverlay->isVisible());
    // the page lies above the overlay, which darkens what is outside it
    EXPECT_NE(frame->getPixel(20, 1300), gui->backgroundLight.fillColor);
    settings->looseFocus();
    tick();
    EXPECT_FALSE(gui->dimOverlay->isVisible());

    // the host's "about" entry shows the about view of the open window
    ASSERT_FALSE(about->isVisible());
    client->openAbout();
    EXPECT_TRUE(about->isVisible());
}
