// The whole editor window on a real plug-in object, with the hooks between its views joined: the
// panels drawn, a click on a lane selecting its zone, the header opening the settings page over the
// dimming overlay, and the views the editor hands each other.
#include "EditorWindowFixture.h"
#include "QxDisplay.h"
#include "QxImage.h"
#include "QxMenuHelper.h"
#include "QxOptionMenu.h"
#include "QxUniClient.h"
#include "QxViewContainer.h"
#include "SysAlerts.h"
#include "T2AboutView.h"
#include "T2BrowserView.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2GenericFXView.h"
#include "T2Head.h"
#include "T2Main.h"
#include "T2MainEdits.h"
#include "T2ModulationSequencer.h"
#include "T2ModulationView.h"
#include "T2OptionMenuSpecial.h"
#include "T2SettingsView.h"
#include "T2ZoneView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// Whether the view sits, at any depth, in the container.
bool inside(VSTGUI::CView* view, VSTGUI::CView* container) {
    for (VSTGUI::CView* v = view; v; v = v->getParentView())
        if (v == container) return true;
    if (auto* control = dynamic_cast<QxControl*>(view))
        for (QxViewContainer* o = control->owner; o; o = o->owner)
            if (o == container) return true;
    return false;
}

::testing::AssertionResult listInsideTheFrame(QxOptionMenu* menu, VSTGUI::CRect frameRect) {
    if (!menu->isOpen) return ::testing::AssertionFailure() << "not open";
    const VSTGUI::CRect r = menu->openRect;
    if (r.left >= frameRect.left && r.top >= frameRect.top && r.right <= frameRect.right &&
        r.bottom <= frameRect.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "list (" << r.left << ", " << r.top << ", " << r.right << ", "
                                         << r.bottom << ") leaves the frame";
}

} // namespace

TEST_F(EditorWindowIntegration, EveryMenuOfTheHeaderAndTheEffectPanelOpensInsideTheWindow) {
    const VSTGUI::CRect frameRect(0, 0, QxUniClientEditor::kWidth, QxUniClientEditor::kHeight);
    auto* main = dynamic_cast<T2Main*>(gui->mainView);
    ASSERT_NE(main, nullptr);
    // as a person opens them: the MIDI-learn menu of the first knob by a right click, and Crush's
    // Bit Depth list, both at the window's bottom edge
    CPoint knob(558, 1321);
    frame->onMouseDown(knob, VSTGUI::kRButton, 0);
    frame->onMouseUp(knob, 0, 0);
    tick();
    auto* learn = dynamic_cast<QxMenuHelper*>(frame->modalView);
    ASSERT_NE(learn, nullptr) << "the knob's MIDI-learn menu is open";
    ASSERT_NE(learn->menu, nullptr);
    EXPECT_TRUE(listInsideTheFrame(learn->menu, frameRect)) << "MIDI learn";
    learn->menu->looseFocus();
    tick();
    const int crush = 7; // Crush's lane in the default order
    const VSTGUI::CRect crushRow = main->zoneView(client->engine.fxOrder[crush])->getViewSize();
    click(CPoint(100, long(crushRow.top + crushRow.getHeight() / 2)));
    click(CPoint(1168, 1393));
    auto* open = dynamic_cast<QxMenuHelper*>(frame->modalView);
    ASSERT_NE(open, nullptr) << "the Bit Depth list is open";
    ASSERT_NE(open->menu, nullptr);
    EXPECT_TRUE(listInsideTheFrame(open->menu, frameRect)) << "Bit Depth";
    open->menu->looseFocus();
    tick();

    // every menu of the header and the effect panel (and their submenus), opened at points all
    // over the window, edges and corners included
    std::vector<QxOptionMenu*> menus;
    for (QxControl* c : frame->controls)
        if (auto* m = dynamic_cast<QxOptionMenu*>(c);
            m && m->getNbEntries() > 0 &&
            (inside(m, gui->head) || inside(m, editor->guiHelper.genericFXView) || m == gui->midiLearnMenu ||
             m == learn->menu))
            menus.push_back(m);
    ASSERT_GT(menus.size(), 5u);
    const CPoint points[] = {CPoint(0, 0),      CPoint(2047, 0),   CPoint(0, 1439),    CPoint(2047, 1439),
                             CPoint(1024, 720), CPoint(558, 1321), CPoint(1168, 1393), CPoint(2000, 1400)};
    for (QxOptionMenu* m : menus)
        for (CPoint at : points) {
            m->open(nullptr, at, nullptr, false);
            if (m->isOpen) EXPECT_TRUE(listInsideTheFrame(m, frameRect)) << at.x << ", " << at.y;
            m->looseFocus();
        }
    tick();
}

TEST_F(EditorWindowIntegration, TheSelectedZoneOfALaneSwitchedOffBySoloLooksAsWhenItsLaneIsOn) {
    auto* main = dynamic_cast<T2Main*>(gui->mainView);
    ASSERT_NE(main, nullptr);
    const int laneA = client->engine.fxOrder[2], laneB = client->engine.fxOrder[5];
    const VSTGUI::CRect rowB = main->zoneView(laneB)->getViewSize();
    const long stepWidth = long(rowB.getWidth() / 32), midB = long(rowB.top + rowB.getHeight() / 2);
    // a zone on lane B made and selected by a click, then a second one beside it
    click(CPoint(rowB.left + stepWidth * 6 + stepWidth / 2, midB));
    T2ZoneData* selected = editor->guiHelper.selectedZone;
    ASSERT_NE(selected, nullptr);
    click(CPoint(rowB.left + stepWidth * 12 + stepWidth / 2, midB));
    t2edit::selectZone(&editor->guiHelper, laneB, selected);
    tick();
    auto zonePixels = [&](int step) {
        std::vector<uint32_t> pixels;
        for (long y = long(rowB.top) + 2; y < long(rowB.bottom) - 2; y += 2)
            for (long x = long(rowB.left) + stepWidth * step + 2;
                 x < long(rowB.left) + stepWidth * (step + 1) - 2; x += 2) {
                const VSTGUI::CColor c = frame->getPixel(x, y);
                pixels.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
            }
        return pixels;
    };
    const auto selectedOn = zonePixels(6), otherOn = zonePixels(12);

    // lane A soloed: lane B is off; its other zone takes the off images, the selected one stays
    t2edit::powerClick(&editor->guiHelper, laneA, 1.0f, true);
    ASSERT_EQ(client->engine.fxEnable[laneB].load(), 0.0f);
    ASSERT_NE(client->engine.fxEnable[laneA].load(), 0.0f);
    tick();
    tick();
    EXPECT_EQ(zonePixels(6), selectedOn) << "the selected zone is drawn with the active images";
    EXPECT_NE(zonePixels(12), otherOn) << "the other zone is drawn off";
}

// The effect panel's Dry/Wet menu and a Load Preset menu of four or more rows reached the window's
// last row, cutting their bottom padding and corners: a list was moved up only as far as the
// frame's edge, not inside the inner edges as on the right.
TEST_F(EditorWindowIntegration, TheEffectPanelsListsOpenWholeInsideTheInnerEdges) {
    T2GenericFXView* panel = editor->guiHelper.genericFXView;
    ASSERT_NE(panel, nullptr);
    const VSTGUI::CRect inner(2, 2, QxUniClientEditor::kWidth - 2, QxUniClientEditor::kHeight - 2);
    QxOptionMenu* dryWet = panel->attributeMenus[7];
    QxOptionMenu* presets = panel->presetMenu;
    ASSERT_NE(dryWet, nullptr);
    ASSERT_NE(presets, nullptr);
    presets->prepareCallback = nullptr; // the rows of the case, not the presets folder's
    struct Case {
        QxOptionMenu* menu;
        int rows; // 0: the menu's own; 40 scroll
    };
    for (const Case& k :
         {Case{dryWet, 0}, Case{presets, 4}, Case{presets, 5}, Case{presets, 9}, Case{presets, 40}}) {
        if (k.rows) {
            k.menu->removeAllEntry();
            for (int i = 0; i < k.rows; ++i) k.menu->addEntry(("Preset " + std::to_string(i)).c_str());
        }
        ASSERT_GT(k.menu->getNbEntries(), 0);
        for (CPoint at : {CPoint(1990, 1439), CPoint(1990, 1393), CPoint(0, 1439), CPoint(1200, 1300),
                          CPoint(2047, 1438)}) {
            k.menu->open(nullptr, at, nullptr, false);
            ASSERT_TRUE(k.menu->isOpen);
            const VSTGUI::CRect r = k.menu->openRect;
            EXPECT_TRUE(r.left >= inner.left && r.top >= inner.top && r.right <= inner.right &&
                        r.bottom <= inner.bottom)
                << k.rows << " rows at " << at.x << ", " << at.y << ": (" << r.left << ", " << r.top << ", "
                << r.right << ", " << r.bottom << ")";
            k.menu->looseFocus();
        }
    }
    tick();
}

// A failed save's notice as the window draws it in its own font. A path with apostrophes had each
// closing quote taken for the opening of a new name, and the reason after it was lost; a name of
// 20,000 characters lost its end, and the reason with it, in the message box's buffer. A folder
// whose name ends a word with an apostrophe ("Artists' Presets") closed the quoted path there, and
// the rest of it, never shortened, pushed out the reason. The names give way; the words between
// them and the reason are shown whole.
TEST_F(EditorWindowIntegration, AFailedSavesNoticeShowsItsReasonWholeWhateverItsPath) {
    const std::string nowhere = "/tmp/qx-nowhere-" + std::to_string(::getpid());
    std::string apostrophes = nowhere;
    for (int i = 0; i < 14; ++i) apostrophes += "/it's_a_long_folder_name";
    // twelve folders, the first of them named `folder`
    const auto sessions = [&nowhere](const std::string& folder) {
        std::string path = nowhere + "/" + folder;
        for (int i = 0; i < 11; ++i) path += "/Session Folder Number " + std::to_string(100 + i).substr(1);
        return path + "/Take.qxt2";
    };
    const struct {
        std::string path, words, reason;
    } cases[] = {
        {apostrophes + "/Mine.qxt2", "failed: its folder", "does not exist"},
        {sessions("Artists' Presets"), "failed: its folder", "does not exist"},
        {sessions("Rock 'n' Roll"), "failed: its folder", "does not exist"},
        {sessions("Guns N' Roses"), "failed: its folder", "does not exist"},
        {"/tmp/" + std::string(20000, 'n') + ".qxt2", "failed:", "File name too long"},
    };
    // the text without its spaces and line breaks (lines break at spaces or inside a word)
    const auto squeezed = [](std::string s) {
        std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // the default responder, which hands the notice to the open window
        const qxsys::AlertResponder previous = qxsys::setAlertResponder({});
        EXPECT_FALSE(client->saveGlobalPreset(c.path.c_str()));
        qxsys::setAlertResponder(previous);
        tick();
        ASSERT_TRUE(gui->noticeView->isVisible());
        const std::string& message = gui->noticeView->message;
        EXPECT_EQ(message.rfind("saving preset to '", 0), 0u) << message.substr(0, 200);
        EXPECT_LT(message.size(), 8192u);
        const std::string shown = squeezed(gui->noticeView->label->text), words = squeezed(c.words),
                          reason = squeezed(c.reason);
        EXPECT_LE(std::count(gui->noticeView->label->text.begin(), gui->noticeView->label->text.end(), '\n'),
                  T2NoticeView::kLines - 1)
            << gui->noticeView->label->text;
        EXPECT_NE(shown.find(words), std::string::npos) << gui->noticeView->label->text;
        EXPECT_TRUE(shown.size() > reason.size() && shown.ends_with(reason)) << gui->noticeView->label->text;
        click(CPoint(1024, 720));
        EXPECT_FALSE(gui->noticeView->isVisible());
    }
}
