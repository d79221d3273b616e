/*
 * Implements the about view with its built-in colour editor. The constructor builds 14 stripes, a
 * grid of palette swatches, the scheme menu with its stepping buttons and highlight, the logo, the
 * credits and three link buttons; doLayout then switches between credits mode (colourMode 0) and
 * colour mode (1). Stripes follow the engine's effect order through orderAt and take their colours
 * from the GUI helper; in credits mode their height shows how much of the playing pattern each
 * lane's zones cover. valueChanged routes every click: a stripe selects it and toggles the mode, a
 * swatch recolours the selected lane, the scheme controls apply a preset row, and each colour
 * change is written to the registry.
 */
#include "T2AboutView.h"

#include <cstdio>

#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxImage.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxOptionMenu.h"
#include "QxRegistry.h"
#include "T2Button.h"
#include "T2Colors.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2PanelSupport.h"

using VSTGUI::CBitmap;
using VSTGUI::CControl;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using KColor = VSTGUI::CColor;
using KRect = VSTGUI::CRect;

// One row per scheme, one palette index per lane; the row at kT2CustomScheme is rewritten at run
// time by valueChanged.
int32_t s_TessalyScheme[kT2NumSchemes][14] = {
    {32, 35, 3, 4, 6, 7, 8, 15, 17, 18, 24, 25, 26, 27},
    {38, 39, 41, 42, 9, 10, 11, 13, 16, 22, 28, 30, 33, 0},
    {18, 22, 23, 29, 34, 33, 4, 2, 5, 40, 7, 42, 8, 11},
    {8, 15, 17, 18, 24, 25, 28, 37, 38, 39, 40, 5, 6, 7},
    {32, 35, 3, 4, 6, 7, 8, 15, 17, 18, 24, 25, 26, 27},
};
// Same order as the rows; the names are also the menu's entries, so the menu's value is the row
// index.
const char* const s_T2SchemeName[kT2NumSchemes] = {"Tessaly 2", "Tessaly 1", "Zoo", "Earth", "Custom"};

namespace {

constexpr const char* kCredits = "Tessaly 2 by Quorvix\n"
                                 "Sequenced multi-effect\n"
                                 "\n"
                                 "Idea, sound and code: the Quorvix team\n"
                                 "Thanks to everyone who tested it";

// A fresh checker per call, so no connection state survives between checks.
QxUpdateCheck::Result runCheck(const char* name, const char* version) {
    QxUpdateCheck check;
    return check.checkForUpdate(name, version);
}

// Both the right and the bottom edge count as inside.
bool insideInclusive(const KRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

// Replaceable; when null, runUpdateCheck does nothing.
QxUpdateCheck::Result (*T2AboutView::s_checkForUpdate)(const char*, const char*) = runCheck;

// ---- stripe ----

T2ColStripe::T2ColStripe(const KRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {}

void T2ColStripe::draw(CDrawContext* context) {
    // Cleared first, so even a hidden stripe or a missing context ends the dirty state.
    setDirty(false);
    if (!context || !isVisible()) return;
    context->setFillColor(colour);
    context->drawRect(size, VSTGUI::kDrawFilled);
    // The corner bitmaps cover the stripe's bottom 8 by 8 pixel corners.
    if (cornerLeft) cornerLeft->draw(context, KRect(size.left, size.bottom - 8, size.left + 8, size.bottom));
    if (cornerRight)
        cornerRight->draw(context, KRect(size.right - 8, size.bottom - 8, size.right, size.bottom));
    if (hoverOverlay) hoverOverlay->draw(context, size, CPoint(0, 142));
    if (hovered && arrowBitmap) {
        // The 24-pixel arrow is centred: a stripe at left 160 and width 80 gives x = 188, spanning
        // 188 to 212.
        const long x = size.left + size.width() / 2 - 12;
        arrowBitmap->draw(context, KRect(x, size.bottom - 32, x + 24, size.bottom - 16), CPoint(0, 16));
    }
}

void T2ColStripe::update(CDrawContext* context) {
    QxControl::update(context);
    CPoint where;
    bool now = false;
    // Hover uses half-open bounds; the stripe with lowerHoverOnly ignores its top 64 pixels.
    if (frame && isVisible() && frame->getCurrentMouseLocation(where))
        now = where.x >= size.left && where.x < size.right &&
              where.y >= size.top + (lowerHoverOnly ? 64 : 0) && where.y < size.bottom;
    // Only a change of hover state marks the stripe for redraw.
    if (now != hovered) {
        hovered = now;
        setDirty(true);
    }
}

CMouseEventResult T2ColStripe::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // The base control must take the click before the listener hears of it.
    if (QxControl::onMouseDown(where, buttons, mouseIndex) != VSTGUI::kMouseEventHandled)
        return VSTGUI::kMouseEventNotHandled;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

// ---- swatch ----

T2ColBox::T2ColBox(const KRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {}

void T2ColBox::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible() || !boxBitmap) return;
    // Selected wins over used, used over hovered: a used and hovered box draws row 0, one that is
    // none of these draws nothing.
    const long row = selected ? 2 : used ? 0 : hovered ? 1 : -1;
    if (row < 0) return;
    const long h = size.height();
    boxBitmap->draw(context, KRect(size.left, size.top, size.left + boxBitmap->getWidth(), size.bottom),
                    CPoint(0, row * h));
}

void T2ColBox::update(CDrawContext* context) {
    QxControl::update(context);
    CPoint where;
    const bool now = frame && isVisible() && frame->getCurrentMouseLocation(where) && size.pointInside(where);
    if (now != hovered) {
        hovered = now;
        setDirty(true);
    }
}

CMouseEventResult T2ColBox::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (QxControl::onMouseDown(where, buttons, mouseIndex) != VSTGUI::kMouseEventHandled)
        return VSTGUI::kMouseEventNotHandled;
    // a colour another lane wears cannot be taken
    if (used) return VSTGUI::kMouseEventHandled;
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

// ---- about box ----

T2AboutView::T2AboutView(const KRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                         T2GuiHelper* guiHelper)
    : QxViewContainer(size, listener, tag, frame), guiHelper(guiHelper) {
    styleFlags = kQxStyleNineSlice;
    const int w = static_cast<int>(size.width());

    swatchGrid =
        new QxImage(KRect(0, 0, 1028, 188), this, kTagGrid, frame, t2panel::skin(frame, "swatches_grid.png"));
    // The grid goes in before the swatches placed on it.
    addControl(swatchGrid, 46, 470);
    CBitmap* arrowDown = t2panel::skin(frame, "btn_arrow_down.png");
    CBitmap* cornerLeft = t2panel::skin(frame, "mod_step_corner_bottom_left.png");
    CBitmap* cornerRight = t2panel::skin(frame, "mod_step_corner_bottom_right.png");
    for (int i = 0; i < 14; ++i) {
        auto* s = new T2ColStripe(KRect(0, 0, 80, 300), this, kTagFirstStripe + i, frame);
        s->arrowBitmap = arrowDown;
        s->cornerLeft = cornerLeft;
        s->cornerRight = cornerRight;
        // Only the last stripe uses the lower hover zone.
        s->lowerHoverOnly = i == 13;
        stripes[i] = s;
        // Stripes sit side by side every 80 pixels: stripe 3 at x = 240.
        addControl(s, 80 * i, 0);
    }
    CBitmap* boxBitmap = t2panel::skin(frame, "btn_checkbox_color.png");
    for (int c = 0; c < kT2NumPaletteColors; ++c) {
        auto* b = new T2ColBox(KRect(0, 0, 48, 48), this, kTagFirstBox + c, frame);
        b->colour = kitColor(s_T2AllColors[c]);
        b->boxBitmap = boxBitmap;
        boxes[c] = b;
        // 15 swatches per row on a 70-pixel pitch: swatch 17 lands at x = 45 + 140 = 185, y = 470
        // + 70 = 540.
        addControl(b, 45 + 70 * (c % 15), 470 + 70 * (c / 15));
    }
    auto caps = [&](auto* c) {
        c->leftCap = t2panel::skin(frame, "text_btn_bright_left.png");
        c->middle = t2panel::skin(frame, "text_btn_bright_mid.png");
        c->rightCap = t2panel::skin(frame, "text_btn_bright_right.png");
    };
    schemeHighlight = new T2SimpleHighlight(KRect(0, 0, 328, 48), this, kTagHighlight, frame);
    caps(schemeHighlight);
    schemeHighlight->lit = false;
    schemeHighlight->trackMouse = false;
    addControl(schemeHighlight, 396, 706);

    schemeMenu = new QxOptionMenu(KRect(0, 0, 200, 32), this, kTagSchemeMenu, frame, "", 0x4040);
    t2panel::menuLook(schemeMenu, frame, true, false);
    schemeMenu->fontSize = 28;
    schemeMenu->padTop = 10;
    schemeMenu->padBottom = 10;
    schemeMenu->padLeft = 24;
    schemeMenu->padRight = 28;
    schemeMenu->scrollbarWidth = 11;
    schemeMenu->offsetX = 320;
    schemeMenu->offsetY = -214;
    for (const char* name : s_T2SchemeName) schemeMenu->addEntry(name);
    // The menu shows the text in schemeName instead of its selected entry, so setColorScheme and
    // evaluateColorScheme control what it reads.
    schemeMenu->fixedText = &schemeName;
    addControl(schemeMenu, 418, 714);
    // the stepping buttons sit on the highlight bar, so they come after it
    previousButton = new T2Button(KRect(0, 0, 16, 32), this, kTagPrevious, frame,
                                  t2panel::skin(frame, "btn_prev.png"), KRect(16, 14, 12, 14), true, nullptr);
    addControl(previousButton, 636, 715);
    nextButton = new T2Button(KRect(0, 0, 16, 32), this, kTagNext, frame,
                              t2panel::skin(frame, "btn_next.png"), KRect(16, 14, 20, 14), true, nullptr);
    addControl(nextButton, 684, 715);

    CBitmap* logo = t2panel::skin(frame, "about_logo.png");
    auto* logoImage = new QxImage(KRect(0, 0, logo ? logo->getWidth() : 0, logo ? logo->getHeight() : 0),
                                  this, kTagLogo, frame, logo);
    logoImage->setMouseEnabled(false);
    addControl(logoImage, 216, 56);
    CBitmap* close = t2panel::skin(frame, "btn_close.png");
    // The button is one quarter of the bitmap's height tall and is placed 24 pixels in from the
    // view's right edge.
    const long cw = close ? close->getWidth() : 0, ch = close ? close->getHeight() / 4 : 0;
    addControl(new T2Button(KRect(0, 0, cw, ch), this, kTagClose, frame, close, KRect(16, 14, 12, 14), true,
                            nullptr),
               static_cast<int>(w - cw - 24), 24);
    creditsLabel = new QxLabel(KRect(0, 0, 350, 200), this, kTagCredits, frame, kCredits,
                               t2panel::fontMedium(), 20, kitFontColorUnSelect(), 24, 0);
    addControl(creditsLabel, 50, 466);

    // Builds the three identical text buttons, differing only in tag, text and position.
    auto opener = [&](long openerTag, const char* text, int x, int y) {
        auto* b = new T2MenuOpener(KRect(0, 0, 286, 48), this, openerTag, frame, nullptr, KRect(0, 8, 0, 8),
                                   true, nullptr);
        b->font = t2panel::fontMedium();
        b->fontSize = 24;
        b->fontColor = kitFontColorSelect();
        caps(b);
        b->textAlign = VSTGUI::kCenterText;
        b->text = text;
        b->setValue(0);
        addControl(b, x, y);
        return b;
    };
    manualButton = opener(kTagManual, "Manual", 50, 632);
    webButton = opener(kTagWeb, "www.quorvix.com", 50, 706);
    versionButton = opener(kTagVersion, "Version: 2.0.1", 784, 706);
    // Applies the starting mode's visibility and stripe sizes.
    doLayout();
}

int T2AboutView::orderAt(int position) const {
    if (!guiHelper || !guiHelper->engine) return position;
    // fxOrder maps a display position to a lane; an entry outside 0 to 13 falls back to the
    // position itself.
    const int lane = guiHelper->engine->fxOrder[position];
    return lane >= 0 && lane < 14 ? lane : position;
}

KColor T2AboutView::laneColour(int lane) const {
    // Without a helper every lane reads as opaque black.
    return guiHelper ? kitColor(guiHelper->getEffectColor(lane)) : KColor{0, 0, 0, 255};
}

// Returns the first palette index whose colour equals the given one, or -1 when the colour is not
// in the palette.
int T2AboutView::ColToIndex(const KColor& colour) {
    for (int i = 0; i < kT2NumPaletteColors; ++i)
        if (kitColor(s_T2AllColors[i]) == colour) return i;
    return -1;
}

// Returns the display position, not the lane, of the first stripe wearing the colour, which
// doLayout compares with selectedStripe.
int T2AboutView::colorIsAlreadyUsed(const KColor& colour) const {
    for (int i = 0; i < 14; ++i)
        if (laneColour(orderAt(i)) == colour) return i;
    return -1;
}

void T2AboutView::saveColorsToRegistry() const {
    QxRegistry registry("Tessaly2");
    for (int lane = 0; lane < 14; ++lane) {
        // Keys run col0 to col13 by lane; a colour outside the palette is skipped and leaves its
        // stored value alone.
        const int index = ColToIndex(laneColour(lane));
        if (index < 0) continue;
        char key[16];
        std::snprintf(key, sizeof(key), "col%d", lane);
        registry.setkeyvalue(key, index);
    }
}

void T2AboutView::setColorScheme(int s) {
    // An index outside the scheme table is ignored entirely.
    if (s < 0 || s >= kT2NumSchemes) return;
    if (guiHelper)
        for (int lane = 0; lane < 14; ++lane)
            guiHelper->setEffectColor(lane, t2PaletteColor(s_TessalyScheme[s][lane]));
    schemeName = s_T2SchemeName[s];
}

void T2AboutView::evaluateColorScheme() {
    for (int s = 0; s < kT2NumSchemes; ++s) {
        bool all = true;
        // The first scheme whose 14 lanes all match names the current colours.
        for (int lane = 0; lane < 14 && all; ++lane)
            all = laneColour(lane) == kitColor(t2PaletteColor(s_TessalyScheme[s][lane]));
        if (all) {
            schemeName = s_T2SchemeName[s];
            return;
        }
    }
    // No full match names the colours Custom.
    schemeName = s_T2SchemeName[kT2CustomScheme];
}

void T2AboutView::evaluateZoneRelations() {
    if (!guiHelper || !guiHelper->engine) return;
    T2Engine* e = guiHelper->engine;
    for (int lane = 0; lane < 14; ++lane) {
        // Sums inclusive zone lengths of the playing pattern: zones 0 to 7 and 16 to 23 give 16,
        // so coverage is 16 / 32 = 0.5.
        uint64_t sum = 0;
        for (const T2ZoneData& z : e->patterns[e->playingPattern()][lane].zones)
            if (z.isUsed()) sum += z.end - z.start + 1;
        laneCoverage[lane] = static_cast<float>(sum) / 32.0f;
    }
}

void T2AboutView::doLayout() {
    // Colour mode shows the scheme controls and swatch grid and hides the credits and link
    // buttons; credits mode does the reverse.
    const bool colours = colourMode == 1;
    for (QxControl* c : std::initializer_list<QxControl*>{schemeMenu, previousButton, nextButton,
                                                          schemeHighlight, swatchGrid})
        c->setVisible(colours);
    for (QxControl* c :
         std::initializer_list<QxControl*>{creditsLabel, versionButton, manualButton, webButton})
        c->setVisible(!colours);
    CBitmap* down = t2panel::skin(frame, "btn_arrow_down.png");
    if (!colours) {
        evaluateZoneRelations();
        for (int i = 0; i < 14; ++i) {
            const int lane = orderAt(i);
            T2ColStripe* s = stripes[i];
            s->colour = laneColour(lane);
            // Height grows with coverage: 0.5 gives 200 + 125 = 325 pixels, with coverage taken by
            // lane and the stripe placed by position.
            setNewWidthHeight(static_cast<int>(kTagFirstStripe + i), 80,
                              200 + static_cast<int>(250.0f * laneCoverage[lane]));
            s->arrowBitmap = down;
            s->hoverOverlay = nullptr;
            s->setDirty(true);
        }
        for (T2ColBox* b : boxes) b->setVisible(false);
        // Credits mode keeps no selection, so the next stripe click enters colour mode.
        selectedStripe = -1;
    } else {
        CBitmap* up = t2panel::skin(frame, "btn_arrow_up.png");
        CBitmap* overlay = t2panel::skin(frame, "about_strip_hover.png");
        for (int i = 0; i < 14; ++i) {
            T2ColStripe* s = stripes[i];
            const bool selected = i == selectedStripe;
            s->colour = laneColour(orderAt(i));
            // The selected stripe grows to 384 pixels and shows the up arrow and hover overlay.
            setNewWidthHeight(static_cast<int>(kTagFirstStripe + i), 80, selected ? 384 : 200);
            s->arrowBitmap = selected ? up : down;
            s->hoverOverlay = selected ? overlay : nullptr;
            s->setDirty(true);
        }
        for (T2ColBox* b : boxes) {
            // A swatch worn by any stripe is locked; it is drawn as selected when that stripe is
            // the selected one.
            const int user = colorIsAlreadyUsed(b->colour);
            b->setVisible(true);
            b->used = user >= 0;
            b->selected = user >= 0 && user == selectedStripe;
            b->setDirty(true);
        }
    }
    setDirty(true);
}

void T2AboutView::showModal(QxModalMode mode, CPoint* where, long id, KRect* area, bool flag) {
    // Every opening starts in credits mode, with the scheme name worked out from the current
    // colours.
    colourMode = 0;
    doLayout();
    evaluateColorScheme();
    QxViewContainer::showModal(mode, where, id, area, flag);
}

void T2AboutView::looseFocus() {
    // Hides the dimming overlay and repaints the colour stripe, when those exist, before the base
    // gives up focus.
    if (dimOverlay) dimOverlay->setVisible(false);
    if (colorStripe) {
        colorStripe->drawBackground();
        colorStripe->setDirty(true);
    }
    QxViewContainer::looseFocus();
}

CMouseEventResult T2AboutView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Clicks inside go to the children; a click outside closes the view.
    if (insideInclusive(size, where)) return QxViewContainer::onMouseDown(where, buttons, mouseIndex);
    looseFocus();
    return VSTGUI::kMouseEventHandled;
}

void T2AboutView::update(CDrawContext* context) {
    // A hidden view skips its children's updates, hover tracking included.
    if (isVisible()) QxViewContainer::update(context);
}

void T2AboutView::stepScheme(int delta) {
    // Steps wrap around: with five schemes, value 4 plus 1 gives 0 and value 0 minus 1 gives 4.
    int s = static_cast<int>(schemeMenu->getValue()) + delta;
    if (s > kT2NumSchemes - 1) s = 0;
    if (s < 0) s = kT2NumSchemes - 1;
    schemeMenu->setValue(static_cast<float>(s));
    setColorScheme(s);
    saveColorsToRegistry();
    doLayout();
}

void T2AboutView::runUpdateCheck() {
    if (!s_checkForUpdate) return;
    const QxUpdateCheck::Result result = s_checkForUpdate("Tessaly2", kVersion);
    // Status 1 asks yes or no and opens the download link on yes; statuses 0 and 2 only show their
    // message. The check blocks this thread while it runs.
    if (result.status == 1) {
        if (QxMSGBOXYESNO("%s", result.message.c_str()) && frame) frame->openWeblink(kDownloadAddress);
    } else {
        QxMSGBOX("%s", result.message.c_str());
    }
}

void T2AboutView::valueChanged(CControl* control) {
    const long tag = control->getTag();
    if (tag >= kTagFirstStripe && tag < kTagFirstStripe + 14) {
        const int p = static_cast<int>(tag - kTagFirstStripe);
        // A different stripe enters colour mode; clicking the selected one again returns to
        // credits mode, where doLayout resets the selection.
        colourMode = p != selectedStripe ? 1 : 0;
        selectedStripe = p;
        doLayout();
        return;
    }
    if (tag >= kTagFirstBox && tag < kTagFirstBox + kT2NumPaletteColors) {
        const int c = static_cast<int>(tag - kTagFirstBox);
        if (selectedStripe >= 0 && selectedStripe < 14 && guiHelper) {
            const int lane = orderAt(selectedStripe);
            guiHelper->setEffectColor(lane, t2PaletteColor(c));
            // The custom row records palette index c for the recoloured lane.
            s_TessalyScheme[kT2CustomScheme][lane] = c;
        }
        doLayout();
        // After any swatch click the name reads Custom, even if the colours match a preset.
        schemeName = s_T2SchemeName[kT2CustomScheme];
        // Brings the custom row in line with every lane's actual colour; a colour outside the
        // palette stores -1.
        for (int lane = 0; lane < 14; ++lane) {
            const KColor wanted = laneColour(lane);
            if (!(kitColor(t2PaletteColor(s_TessalyScheme[kT2CustomScheme][lane])) == wanted))
                s_TessalyScheme[kT2CustomScheme][lane] = ColToIndex(wanted);
        }
        saveColorsToRegistry();
        setDirty(true);
        return;
    }
    switch (tag) {
    case kTagSchemeMenu:
        setColorScheme(static_cast<int>(control->getValue()));
        saveColorsToRegistry();
        doLayout();
        break;
    case kTagNext:
        stepScheme(1);
        break;
    case kTagPrevious:
        stepScheme(-1);
        break;
    case kTagManual:
        if (frame) frame->openManual(QxLIB::getApplicationName().c_str());
        break;
    case kTagWeb:
        if (frame) frame->openWeblink(kWebAddress);
        break;
    case kTagVersion:
        runUpdateCheck();
        break;
    case kTagClose:
        looseFocus();
        break;
    default:
        // Tags with no handler are reported.
        t2panel::unhandled("T2AboutView");
        break;
    }
    // Every tag that reaches the switch ends with a redraw.
    setDirty(true);
}
