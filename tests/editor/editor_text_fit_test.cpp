// Every text the editor draws, measured against the box it is drawn in: the whole editor on a real
// plug-in object with the bundle's skins and fonts, page by page (main view, the fourteen effect
// panels, the mode menu, settings, about box and browser) and every option menu's list. A text
// whose ink leaves its box is cut; two texts of one view whose ink meets run into each other; a
// label or a menu entry that is drawn only in part was shortened without showing it.
#include "COffscreenContext.h"
#include "EditorWindowFixture.h"
#include "QxDisplay.h"
#include "QxListView.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"
#include "QxUniClient.h"
#include "T2AboutView.h"
#include "T2BrowserView.h"
#include "T2Button.h"
#include "T2Colors.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2GenericFXView.h"
#include "T2GuiHelper.h"
#include "T2Head.h"
#include "T2KitColors.h"
#include "T2Main.h"
#include "T2ModulationView.h"
#include "T2OptionMenuSpecial.h"
#include "T2SettingsView.h"
#include "T2ValueDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using KRect = VSTGUI::CRect;

namespace {

struct Drawn {
    std::string text;
    KRect box, visible, ink;
    const CDrawContext* context; // a view's own buffer has coordinates of its own
};

std::vector<Drawn>* s_drawn = nullptr;

// the least space between two texts side by side
constexpr int kGap = 6;

void record(const CDrawContext::DrawnText& t) {
    if (s_drawn) s_drawn->push_back({t.text, t.box, t.visible, t.ink, t.context});
}

KRect overlap(KRect a, const KRect& b) {
    a.bound(b);
    return a.isEmpty() ? KRect() : a;
}

std::string describe(const Drawn& d) {
    auto r = [](const KRect& c) {
        return std::to_string(long(c.left)) + "," + std::to_string(long(c.top)) + " - " +
               std::to_string(long(c.right)) + "," + std::to_string(long(c.bottom));
    };
    return "\"" + d.text + "\" ink " + r(d.ink) + " in " + r(d.visible);
}

// the labels and option menus inside a view, its own self included
void collect(QxControl* c, std::vector<QxLabel*>& labels, std::vector<QxOptionMenu*>& menus) {
    if (!c) return;
    if (auto* l = dynamic_cast<QxLabel*>(c)) labels.push_back(l);
    if (auto* m = dynamic_cast<QxOptionMenu*>(c)) menus.push_back(m);
    if (auto* v = dynamic_cast<QxViewContainer*>(c))
        for (const auto& child : v->getChildren()) collect(child.control, labels, menus);
}

void collectDisplays(QxControl* c, std::vector<T2ValueDisplay*>& out) {
    if (auto* d = dynamic_cast<T2ValueDisplay*>(c)) out.push_back(d);
    if (auto* v = dynamic_cast<QxViewContainer*>(c))
        for (const auto& child : v->getChildren()) collectDisplays(child.control, out);
}

void markDirty(QxControl* c) {
    if (!c) return;
    c->setDirty(true);
    if (auto* list = dynamic_cast<QxListView*>(c)) list->dirty = true;
    if (auto* v = dynamic_cast<QxViewContainer*>(c))
        for (const auto& child : v->getChildren()) markDirty(child.control);
}

class EditorTextFit : public EditorWindowFixture {
protected:
    void beforeOpening() override {
        // a browser with something to show: banks, and presets of short and long names
        const std::filesystem::path content = std::filesystem::path(home->root) / "text-fit-content";
        QxRegistry("Tessaly2").setkeyvalue("contentpath", (content.string() + "/").c_str());
        const std::filesystem::path presets = content / "Presets";
        for (const char* bank : {"Factory", "Midi Programs", "User"})
            std::filesystem::create_directories(presets / bank);
        for (const char* name : {"Init", "Slow Filter Sweep", "Stuttering Grains Over A Long Reverb Tail"})
            ASSERT_TRUE(
                client->saveGlobalPreset((presets / "Factory" / (std::string(name) + ".qxt2")).c_str()));
    }
    void TearDown() override {
        CDrawContext::textObserver = nullptr;
        EditorWindowFixture::TearDown();
    }

    // With QX_EDITOR_SHOTS naming a folder, the window as it stands goes there as a PNG, for a
    // person to look at.
    void shot(std::string name) const {
        const char* folder = std::getenv("QX_EDITOR_SHOTS");
        if (!folder) return;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        frame->render();
        frame->writePNG((std::string(folder) + "/" + name + ".png").c_str());
    }

    // What one view draws, alone, onto a clear surface of the window's size.
    std::vector<Drawn> textsOf(QxControl* view) {
        std::vector<Drawn> drawn;
        VSTGUI::COffscreenContext surface(frame, 2048, 1440, VSTGUI::kTransparentCColor);
        s_drawn = &drawn;
        CDrawContext::textObserver = record;
        // views that keep their pictures in buffers draw them anew only when told to
        markDirty(view);
        if (auto* lanes = dynamic_cast<T2Main*>(view)) lanes->backgroundDirty = true;
        view->update(&surface);
        view->draw(&surface);
        CDrawContext::textObserver = nullptr;
        s_drawn = nullptr;
        onSurface = &surface;
        return drawn;
    }

    // Nothing cut, nothing outside the view that draws it, nothing running into a neighbour.
    void expectFitting(const std::vector<Drawn>& drawn, const KRect& bounds) {
        // one pixel for the rounding of the ink's edges outwards
        auto inside = [](const KRect& ink, const KRect& r) {
            return ink.left >= r.left - 1 && ink.right <= r.right + 1 && ink.top >= r.top - 1 &&
                   ink.bottom <= r.bottom + 1;
        };
        std::vector<const Drawn*> shown;
        for (const Drawn& d : drawn) {
            if (d.ink.isEmpty() || overlap(d.ink, d.visible).isEmpty()) continue; // nothing of it shows
            EXPECT_TRUE(inside(d.ink, d.visible)) << "cut: " << describe(d);
            if (d.context == onSurface)
                EXPECT_TRUE(inside(d.ink, bounds)) << "outside its view: " << describe(d);
            shown.push_back(&d);
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const Drawn &a = *shown[i], &b = *shown[j];
                if (a.context != b.context) continue;
                if (a.text == b.text && a.ink == b.ink) continue; // the same text drawn again
                // texts closer than a few pixels read as one
                KRect near = overlap(a.ink, a.visible), other = overlap(b.ink, b.visible);
                near.inset(-kGap / 2, 0);
                other.inset(-kGap / 2, 0);
                const KRect both = overlap(near, other);
                EXPECT_TRUE(both.width() < 1 || both.height() < 1)
                    << "running into each other: " << describe(a) << " and " << describe(b);
            }
    }

    static bool drawnWhole(const std::vector<Drawn>& drawn, const std::string& text) {
        for (const Drawn& d : drawn)
            if (d.text.find(text) != std::string::npos) return true;
        return false;
    }

    // A view's texts, its labels drawn whole, and the list of every option menu in it.
    void checkView(QxControl* view, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_NE(view, nullptr);
        const std::vector<Drawn> drawn = textsOf(view);
        expectFitting(drawn, view->getViewSize());
        std::vector<QxLabel*> labels;
        std::vector<QxOptionMenu*> menus;
        collect(view, labels, menus);
        for (QxLabel* l : labels) {
            if (!l->isVisible() || l->text.empty()) continue;
            for (const std::string& line : lines(l->text))
                if (!line.empty()) EXPECT_TRUE(drawnWhole(drawn, line)) << "label line \"" << line << "\"";
        }
        for (QxOptionMenu* m : menus) {
            // a closed menu shows its current entry whole, or shortened with ".."
            std::string current;
            if (m->isVisible() && m->getEntry(int(m->getValue()), current) && !current.empty())
                for (const Drawn& d : drawn)
                    if (m->getViewSize().rectOverlap(d.box) && d.text != current &&
                        current.rfind(d.text, 0) == 0)
                        ADD_FAILURE() << "menu " << m->getTag() << " shows \"" << d.text << "\" of \""
                                      << current << "\"";
            checkMenuList(m, name);
        }
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out(1);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')) {
                if (text[i] == '\\') ++i;
                out.emplace_back();
            } else {
                out.back() += text[i];
            }
        }
        return out;
    }

    // Opens the menu's list where a click on the menu would, and checks the rows.
    void checkMenuList(QxOptionMenu* menu, const std::string& owner) {
        const KRect at = menu->getViewSize();
        CPoint where(at.left, at.top);
        const bool wasVisible = menu->isVisible();
        menu->showModal(kQxModalCloseAfterUp, &where);
        auto* list = frame->modalView;
        if (!menu->isOpen || !list) {
            menu->setVisible(wasVisible);
            return; // its preparation refused to open (nothing to show here)
        }
        SCOPED_TRACE(owner + ", menu tag " + std::to_string(menu->getTag()));
        shot(owner + " menu " + std::to_string(menu->getTag()));
        const std::vector<Drawn> drawn = textsOf(list);
        expectFitting(drawn, frame->getViewSize());
        for (int i = 0; i < menu->getNbEntries(); ++i) {
            std::string text;
            if (!menu->getEntry(i, text) || text.empty() || text == "-") continue;
            QxOptionMenuEntryInfo* entry = menu->getEntry(i);
            if (entry && entry->separator) continue;
            EXPECT_TRUE(drawnWhole(drawn, text)) << "entry \"" << text << "\"";
        }
        menu->close();
        menu->setVisible(wasVisible);
        tick();
    }

    const CDrawContext* onSurface = nullptr; // the surface of the last textsOf
};

} // namespace

TEST_F(EditorTextFit, EveryTextFitsItsBox) {
    T2GuiHelper& helper = editor->guiHelper;
    T2Engine& engine = client->engine;
    auto selectLane = [&](int lane) {
        T2SelectDefinition s;
        s.pattern = engine.playingPattern();
        s.lane = lane;
        s.zone = engine.patterns[s.pattern][lane].getDefaultZone();
        ASSERT_TRUE(helper.setSelection(s));
        tick();
    };

    struct Page {
        const char* name;
        std::function<void()> open;
        std::function<std::vector<QxControl*>()> views;
    };
    const std::vector<Page> pages = {
        {"main window", [] {},
         [&] {
             return std::vector<QxControl*>{gui->head, gui->mainView, helper.modulationView,
                                            helper.genericFXView, gui->midiLearnMenu};
         }},
        {"mode menu",
         [&] {
             CPoint origin(0, 0);
             gui->specialMenu->showModal(kQxModalCloseAfterUp, &origin);
             tick();
         },
         [&] { return std::vector<QxControl*>{gui->specialMenu}; }},
        {"settings", [&] { click(CPoint(2006, 46)); },
         [&] { return std::vector<QxControl*>{gui->settingsView}; }},
        {"about box", [&] { client->openAbout(); }, [&] { return std::vector<QxControl*>{gui->aboutView}; }},
        {"about box, colours",
         [&] {
             client->openAbout();
             auto* about = dynamic_cast<T2AboutView*>(gui->aboutView);
             about->valueChanged(about->stripes[3]);
             tick();
         },
         [&] { return std::vector<QxControl*>{gui->aboutView}; }},
        {"browser",
         [&] {
             auto* head = dynamic_cast<T2Head*>(gui->head);
             const KRect r = head->presetNameButton->getViewSize();
             click(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
         },
         [&] { return std::vector<QxControl*>{gui->browserView}; }},
    };
    for (const Page& page : pages) {
        page.open();
        shot(page.name);
        for (QxControl* view : page.views()) checkView(view, page.name);
        if (frame->modalView) frame->modalView->looseFocus();
        tick();
    }

    // names longer than their boxes: the header's preset name and an effect preset's name end in
    // ".." inside their boxes
    const std::string longName = "Stuttering Grains Over A Long Reverb Tail With Feedback";
    client->currentPresetName = longName;
    helper.genericFXView->presetName = longName;
    tick();
    shot("long names");
    for (QxControl* view : {gui->head, static_cast<QxControl*>(helper.genericFXView)}) {
        const std::vector<Drawn> drawn = textsOf(view);
        expectFitting(drawn, view->getViewSize());
        bool shortened = false;
        for (const Drawn& d : drawn)
            shortened |= d.text.size() > 4 && d.text.substr(d.text.size() - 2) == ".." &&
                         longName.rfind(d.text.substr(0, d.text.size() - 2), 0) == 0;
        EXPECT_TRUE(shortened) << "view " << view->getTag();
    }
    client->currentPresetName = "Default";
    helper.genericFXView->presetName = "Load Preset";

    // the fourteen effect panels
    for (int lane = 0; lane < kT2NumLanes; ++lane) {
        selectLane(lane);
        ASSERT_EQ(helper.genericFXView->effect, engine.effects[lane]);
        shot("effect panel of " + engine.getFXName(lane));
        checkView(helper.genericFXView, "effect panel of " + engine.getFXName(lane));
        // each value as its knob shows it while touched, at both ends and in the middle, beside
        // the names of the others
        std::vector<T2ValueDisplay*> displays;
        collectDisplays(helper.genericFXView, displays);
        for (T2ValueDisplay* d : displays) {
            if (!d->isVisible() || !d->value) continue;
            const float kept = *d->value;
            d->touched = 1;
            for (float v : {0.0f, 0.5f, 1.0f}) {
                *d->value = v;
                SCOPED_TRACE(engine.getFXName(lane) + " value " + d->valueText());
                expectFitting(textsOf(helper.genericFXView), helper.genericFXView->getViewSize());
            }
            *d->value = kept;
            d->touched = 0;
        }
    }
}

namespace {

int lightness(const VSTGUI::CColor& c) {
    return (c.red * 3 + c.green * 6 + c.blue) / 10;
}

// The rows between top and bottom (exclusive) in which some pixel of the columns left..right stands
// out from the row's own colour at column quiet.
std::pair<long, long> inkRows(const QxFrame* frame, long left, long right, long top, long bottom,
                              long quiet) {
    long first = -1, last = -1;
    for (long y = top; y < bottom; ++y) {
        const int ground = lightness(frame->getPixel(quiet, y));
        for (long x = left; x < right; ++x)
            if (std::abs(lightness(frame->getPixel(x, y)) - ground) > 40) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    }
    return {first, last};
}

} // namespace

TEST_F(EditorTextFit, SettingsLabelsCentreOnTheirControls) {
    click(CPoint(2006, 46));
    auto* settings = dynamic_cast<T2SettingsView*>(gui->settingsView);
    ASSERT_TRUE(settings && settings->isVisible());
    frame->render();
    // label tag, tag of the control beside it
    const std::pair<long, long> rows[] = {{12, 11}, {6, 5},   {16, 15}, {14, 13}, {10, 9},
                                          {18, 17}, {29, 25}, {34, 30}, {36, 35}};
    for (const auto& [labelTag, controlTag] : rows) {
        const KRect label = settings->getControlByTag(labelTag)->getViewSize();
        const KRect control = settings->getControlByTag(controlTag)->getViewSize();
        // search well above and below the box, from its left edge over the text's first letters
        const auto [first, last] =
            inkRows(frame, long(label.left), long(label.left) + 60, long(control.top) - 40,
                    long(control.bottom) + 40, long(label.right) - 2);
        ASSERT_GE(first, 0) << "label " << labelTag << " shows no text";
        const double textCentre = (first + last + 1) / 2.0,
                     controlCentre = (control.top + control.bottom) / 2.0;
        EXPECT_NEAR(textCentre, controlCentre, 4.0) << "label " << labelTag;
    }
}

TEST_F(EditorTextFit, SchemeButtonsShowAboveTheirBar) {
    client->openAbout();
    auto* about = dynamic_cast<T2AboutView*>(gui->aboutView);
    ASSERT_TRUE(about && about->isVisible());
    about->valueChanged(about->stripes[0]);
    tick();
    frame->render();
    ASSERT_TRUE(about->schemeHighlight->isVisible());
    const KRect bar = about->schemeHighlight->getViewSize();
    for (T2Button* button : {about->previousButton, about->nextButton}) {
        ASSERT_TRUE(button->isVisible());
        const KRect r = button->getViewSize();
        ASSERT_TRUE(bar.rectOverlap(r));
        // the chevron's pixels stand out from the bar it lies on
        const int ground = lightness(frame->getPixel(long(r.left) - 4, long(r.top) + 16));
        int brightest = 0;
        for (long y = long(r.top); y < long(r.bottom); ++y)
            for (long x = long(r.left); x < long(r.right); ++x)
                brightest = std::max(brightest, lightness(frame->getPixel(x, y)));
        EXPECT_GT(brightest - ground, 60) << "button " << button->getTag();
    }
}

TEST_F(EditorTextFit, AboutCloseCrossStandsOutOnEveryStripeColour) {
    client->openAbout();
    auto* about = dynamic_cast<T2AboutView*>(gui->aboutView);
    ASSERT_TRUE(about && about->isVisible());
    QxControl* close = about->getControlByTag(71);
    ASSERT_NE(close, nullptr);
    const KRect r = close->getViewSize();
    // the stripe under the button
    T2ColStripe* under = nullptr;
    for (T2ColStripe* s : about->stripes)
        if (s->getViewSize().rectOverlap(r)) under = s;
    ASSERT_NE(under, nullptr);
    const long cx = long(r.left + r.right) / 2, cy = long(r.top + r.bottom) / 2;
    for (int c = 0; c < kT2NumPaletteColors; ++c) {
        under->colour = kitColor(s_T2AllColors[c]);
        under->setDirty(true);
        frame->render();
        // the cross's centre against the ground right around it, above the cross's arms
        const int cross = lightness(frame->getPixel(cx, cy));
        const int ground = lightness(frame->getPixel(cx, long(r.top) + 4));
        EXPECT_GT(std::abs(cross - ground), 120) << "palette colour " << c;
    }
}
