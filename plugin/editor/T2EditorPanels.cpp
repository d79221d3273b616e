// The editor's panels and pages, built into an opening window, and their part of the GUI tick.
#include "QxFrame.h"
#include "T2AboutView.h"
#include "T2BrowserView.h"
#include "T2EditorGui.h"
#include "T2GenericFXView.h"
#include "T2Head.h"
#include "T2Main.h"
#include "T2MenuLook.h"
#include "T2ModulationSequencer.h"
#include "T2ModulationView.h"
#include "T2OptionMenuSpecial.h"
#include "T2PanelSupport.h"
#include "T2SettingsView.h"
#include "T2ZoneView.h"

namespace {

// The panels' menus take the editor's look through their support hook.
void panelMenuLook(QxOptionMenu* menu, QxFrame* frame, bool mouseOverColors, bool withoutSelected) {
    prepareOutlookMenu(menu, T2EditorGui::of(frame), mouseOverColors, withoutSelected);
}

// The header opens the browser on the current preset's folder, rescanned and scrolled to it.
void prepareBrowser(QxControl* page) {
    if (auto* browser = dynamic_cast<T2BrowserView*>(page)) browser->doLayout();
}

void prepareSettings(QxControl* page) {
    if (auto* settings = dynamic_cast<T2SettingsView*>(page)) settings->doLayout();
}

// A zone moved, resized or was replaced: the modulation panel and its steps show the new place.
void modulationChanged(T2GuiHelper* gui) {
    if (!gui) return;
    if (gui->modulationView) gui->modulationView->setDirty(true);
    if (gui->modulationSequencer) gui->modulationSequencer->setDirtyTotal();
}

} // namespace

void T2EditorGui::buildStandardPanels(T2EditorGui& e) {
    t2panel::s_menuLook = panelMenuLook;
    T2Head::s_prepareBrowser = prepareBrowser;
    T2Head::s_prepareSettings = prepareSettings;
    T2ZoneView::s_modulationChanged = modulationChanged;
    QxFrame* f = e.qxFrame;
    T2GuiHelper* gui = &e.guiHelper;

    auto* browser = new T2BrowserView(VSTGUI::CRect(464, 190, 1584, 990), &e, 1015, f, e.client);
    browser->setVisible(false);
    browser->setBackground(e.getBmp(1005));
    browser->styleFlags = kQxStyleBitmap;
    e.browserView = browser;
    auto* settings = new T2SettingsView(VSTGUI::CRect(464, 320, 1584, 960), &e, 1014, f, e.client);
    settings->setVisible(false);
    e.settingsView = settings;
    auto* about = new T2AboutView(VSTGUI::CRect(464, 320, 1584, 1120), &e, 1012, f, gui);
    about->nineSlice = e.backgroundLight;
    about->setVisible(false);
    e.aboutView = about;
    auto* special = new T2OptionMenuSpecial(VSTGUI::CRect(0, 0, 464, 900), &e, 1016, gui);
    special->styleFlags = kQxStyleNineSlice;
    special->nineSlice = e.backgroundLight;
    special->setVisible(false);
    e.specialMenu = special;
    // The pages live outside the frame until a view shows them; the window keeps a reference
    // until it closes, whether or not the frame holds them then.
    for (QxControl* page : {e.browserView, e.settingsView, e.specialMenu}) page->remember();

    auto* head = new T2Head(VSTGUI::CRect(0, 0, 2048, 95), &e, 1001, gui);
    auto* mainView = new T2Main(VSTGUI::CRect(0, 95, 2048, 980), &e, 1003, gui);
    auto* modulation = new T2ModulationView(VSTGUI::CRect(0, 992, 2048, 1180), &e, 1004, gui);
    auto* fx = new T2GenericFXView(VSTGUI::CRect(0, 1180, 2048, 1440), &e, 1005, gui);
    modulation->setModeMenu(special);
    for (QxViewContainer* panel :
         {static_cast<QxViewContainer*>(head), static_cast<QxViewContainer*>(mainView),
          static_cast<QxViewContainer*>(modulation), static_cast<QxViewContainer*>(fx)}) {
        f->addView(panel);
        panel->optimiseSize();
    }
    mainView->setupLines();
    // the about box repaints the header's stripe when it closes, after a colour change
    about->colorStripe = head->colorStripe;
    e.head = head;
    e.mainView = mainView;
    e.colorsChangedHook = retintPanels;
}

void T2EditorGui::retintPanels(T2EditorGui& e) {
    if (auto* mainView = dynamic_cast<T2Main*>(e.mainView)) mainView->tint();
    if (T2ModulationSequencer* sequencer = e.guiHelper.modulationSequencer) {
        sequencer->tint();
        sequencer->fullRedraw = true;
        sequencer->columnCondition.forceUpdate();
        sequencer->wideCondition.forceUpdate();
    }
    if (T2GenericFXView* fx = e.guiHelper.genericFXView) fx->setFX(fx->effect, e.guiHelper.selectedZone);
}
