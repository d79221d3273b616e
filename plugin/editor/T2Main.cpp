/*
 * Builds and drives the main lane editor view. The constructor lays out transport, host-sync,
 * step-rate, step-count and global-action controls, then for each lane a zone view, an action
 * menu, a more button, a power switch and tinted row and head bitmaps. Lanes appear in the
 * engine's effect order, mirrored in shownOrder, and setupLines moves each lane's zone view and
 * power switch to its row. drawRect repaints an offscreen background only when backgroundDirty and
 * then overlays hover and drag highlights and the children. update polls engine and client state
 * each tick, valueChanged routes control tags to t2edit actions, and orderReport turns reorder
 * reports into selection, drag feedback or a lane move.
 */
#include "T2Main.h"

#include <algorithm>
#include <cstring>

#include "QxFrame.h"
#include "QxImage.h"
#include "QxOptionMenu.h"
#include "QxOrderControl.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2Head.h"
#include "T2KitColors.h"
#include "T2MainEdits.h"
#include "T2MenuLook.h"
#include "T2NumSteps.h"
#include "T2SkinNames.h"
#include "T2ZoneView.h"

using namespace VSTGUI;

namespace {

// Labels indexed by step-rate index; the step-rate menu gets its entries in this order, so its
// value is an index here.
const char* const kStepRates[] = {"1/2",  "1/4",  "1/8",  "1/16",  "1/32", "1/4P",
                                  "1/2T", "1/8P", "1/4T", "1/16P", "1/8T"};

// The engine's enable values are atomics; the switches read them through plain float pointers.
float* enableAddress(T2Engine* e, int lane) {
    // The size check backs the cast below: a switch writing through the float pointer covers
    // exactly the bytes of fxEnable[lane].
    static_assert(sizeof(std::atomic<float>) == sizeof(float));
    return reinterpret_cast<float*>(&e->fxEnable[lane]);
}

// A null frame gives a null editor, and every caller tests the result before use.
T2EditorGui* editorOf(const QxFrame* frame) {
    return frame ? T2EditorGui::of(frame) : nullptr;
}

// A missing bitmap measures 0 instead of being dereferenced, so layout with an absent skin image
// gets an empty rect.
long widthOf(CBitmap* b) {
    return b ? static_cast<long>(b->getWidth()) : 0;
}
long heightOf(CBitmap* b) {
    return b ? static_cast<long>(b->getHeight()) : 0;
}

// Shared row painter for the option menus; the font is set only when an editor is found, and the
// colour follows the highlight.
void drawRowText(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row, const char* text,
                 bool highlighted) {
    if (T2EditorGui* editor = editorOf(menu->frame)) context->setFont(&editor->fontMedium, 24, -1);
    context->setFontColor(highlighted ? kitFontColorSelect() : kitFontColorUnSelect());
    VSTGUI::CRect r(row);
    // Moving both top and bottom shifts the text 6 pixels down and keeps the row's height.
    r.top += 6;
    r.bottom += 6;
    context->drawString(text, r, false, kLeftText);
}

} // namespace

T2Main::T2Main(const VSTGUI::CRect& size, CControlListener* listener, int tag, T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, gui ? gui->frame : nullptr), guiHelper(gui) {
    // Identity order until setupLines reads the engine's order at the end of the constructor.
    for (int i = 0; i < kRows; ++i) shownOrder[i] = i;
    // The helper keeps a back pointer to this view; the destructor clears it.
    if (guiHelper) guiHelper->mainView = this;
    T2EditorGui* editor = editorOf(frame);
    // Editor, engine and client may each be null; bindings that need them are then skipped.
    QxOptionMenu* learnMenu = editor ? editor->midiLearnMenu : nullptr;
    T2Engine* engine = guiHelper ? guiHelper->engine : nullptr;
    QxUniClient* client = guiHelper ? guiHelper->plugin : nullptr;

    CBitmap* play = skin("btn_play.png");
    playButton = new T2Button(VSTGUI::CRect(0, 0, 74, 48), this, kTagPlay, frame, play,
                              VSTGUI::CRect(16, 16, 16, 16), false, learnMenu);
    // The button shows running, which update refreshes from the client's start/stop flag each
    // tick.
    playButton->boundValue = &running;
    addControl(playButton, 24, 25);

    playImage =
        new QxImage(VSTGUI::CRect(0, 0, 74, 48), this, kTagPlayImage, frame, skin("btn_play_inactive.png"));
    playImage->sourceX = QxImage::getZeroFloat();
    // sourceY follows playImageOffset, which update sets to 0 or 48 by the running state, picking
    // the slice of the inactive image to show.
    playImage->sourceY = &playImageOffset;
    playImage->styleFlags = kQxStyleNone;
    // The image sits exactly over the play button; update shows exactly one of the two, depending
    // on host sync.
    addControl(playImage, 24, 25);

    auto* hostSwitch = new T2Button(VSTGUI::CRect(0, 0, 74, 48), this, kTagHostSync, frame,
                                    skin("btn_host.png"), VSTGUI::CRect(0, 16, 16, 16), false, nullptr);
    if (client) hostSwitch->boundValue = &client->hostSync;
    addControl(hostSwitch, 98, 25);

    stepRateMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 0, 1), this, kTagStepRateMenu, frame, nullptr,
                                    kQxMenuNoDecoration | kQxMenuCurrentValueColour);
    if (editor) prepareOutlookMenu(stepRateMenu, editor, true, false);
    // The options are assigned again after prepareOutlookMenu runs, so these flags are the ones
    // left in effect.
    stepRateMenu->options = kQxMenuNoDecoration | kQxMenuCurrentValueColour;
    for (const char* rate : kStepRates) stepRateMenu->addEntry(rate);
    stepRateMenu->offsetX = 0;
    stepRateMenu->offsetY = 58;
    // The menu and its opener share position 196,25; the menu opens from there with a 58-pixel
    // vertical offset.
    addControl(stepRateMenu, 196, 25);

    stepRateOpener = new T2MenuOpener(VSTGUI::CRect(0, 0, 88, 48), this, kTagStepRateOpener, frame, nullptr,
                                      VSTGUI::CRect(8, 16, 8, 16), true, nullptr);
    stepRateOpener->leftCap = skin("text_btn_bright_left.png");
    stepRateOpener->middle = skin("text_btn_bright_mid.png");
    stepRateOpener->rightCap = skin("text_btn_bright_right.png");
    // Wheel turns on the opener are sent to the menu.
    stepRateOpener->wheelTarget = stepRateMenu;
    stepRateOpener->textAlign = kCenterText;
    // The label starts at the first rate until update or a menu choice sets the real one.
    stepRateOpener->text = kStepRates[0];
    if (editor) stepRateOpener->font = &editor->fontMedium;
    stepRateOpener->fontSize = 24;
    stepRateOpener->fontColor = kitFontColorSelect();
    addControl(stepRateOpener, 196, 25);

    numSteps = new T2NumSteps(VSTGUI::CRect(0, 0, 1664, 48), this, kTagNumSteps, frame, engine);
    numSteps->guiHelper = guiHelper;
    numSteps->lanesView = this;
    addControl(numSteps, 308, 25);

    CBitmap* more = skin("btn_more.png");
    globalActionsButton =
        new T2Button(VSTGUI::CRect(0, 0, widthOf(more), heightOf(more) / 4), this, kTagGlobalActions, frame,
                     skin("btn_global_actions.png"), VSTGUI::CRect(16, 16, 16, 16), false, learnMenu);
    addControl(globalActionsButton, 1991, 33);

    allLanesMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 1, 1), this, kTagAllLanesMenu, frame, nullptr, 0);
    if (editor) prepareOutlookMenu(allLanesMenu, editor, true, true);
    allLanesMenu->entryDrawCallback = drawAllZoneMenu;
    allLanesMenu->offsetX = -75;
    allLanesMenu->offsetY = 40;
    // The order of these entries gives the indices 0 to 4 that valueChanged handles for
    // kTagAllLanesMenu.
    for (const char* e : {"Randomize", "Clear", "Copy", "Paste", "Reset Effect Order"})
        allLanesMenu->addEntry(e);
    // The first entry is kept open on choice and gets the special row drawing in drawAllZoneMenu.
    allLanesMenu->getEntry(0)->keepOpen = true;
    allLanesMenu->padTop += 16;
    addControl(allLanesMenu, 1971, 0);

    midiLearnOnOffMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 1, 1), this, kTagLearnMenu, frame, nullptr, 1);
    if (editor) prepareOutlookMenu(midiLearnOnOffMenu, editor, true, true);
    midiLearnOnOffMenu->entryDrawCallback = drawMenuMidiLearnOnOffMenu;
    // Before use, midiLearnOnOffPrepare, given this view as data, rewrites both entries' texts for
    // the lane held in the menu's additional ID.
    midiLearnOnOffMenu->prepareCallback = midiLearnOnOffPrepare;
    midiLearnOnOffMenu->prepareUserData = this;
    midiLearnOnOffMenu->addEntry("learn");
    midiLearnOnOffMenu->addEntry("clear");
    addControl(midiLearnOnOffMenu, 1971, 0);

    orderControl =
        new QxOrderControl(VSTGUI::CRect(0, 0, 294, 784), this, kTagOrder, frame, kRows, guiHelper);
    orderControl->menu = midiLearnOnOffMenu;
    // The order control writes hover into this view's hoverRow and marks this view, so both share
    // one hover row.
    orderControl->hoverRow = &hoverRow;
    orderControl->hoverView = this;
    addControl(orderControl, 0, 95);

    CBitmap* led = skin("btn_fx_lane_head_led.png");
    for (int i = 0; i < kRows; ++i) {
        // Each per-lane control's tag is a base plus the lane, so valueChanged recovers the lane
        // by subtraction.
        auto* zones = new T2ZoneView(VSTGUI::CRect(0, 0, 1664, 56), this, kTagZoneView + i, guiHelper);
        zones->lane = i;
        // Zone views first point at pattern 0; update rebinds them when the playing pattern
        // changes.
        if (engine) zones->container = &engine->patterns[0][i];
        zoneViews[i] = zones;
        addControl(zones, kZoneX, kFirstRowY + kRowPitch * i);

        auto* menu = new QxOptionMenu(VSTGUI::CRect(0, 0, 1, 1), this, kTagLaneMenu + i, frame, nullptr, 0);
        if (editor) prepareOutlookMenu(menu, editor, true, true);
        menu->offsetX = -4;
        menu->offsetY = 58;
        for (const char* e :
             {"Clear", "Random", "Fill Steps (1)", "Fill Steps (2)", "Fill Steps (4)", "Fill Steps (8)"})
            menu->addEntry(e);
        laneMenus[i] = menu;
        addControl(menu, 1971, 99 + kRowPitch * i);

        addControl(new T2Button(VSTGUI::CRect(0, 0, widthOf(more), heightOf(more) / 4), this, kTagMore + i,
                                frame, more, VSTGUI::CRect(16, 16, 16, 16), true, nullptr),
                   1991, 105 + kRowPitch * i);

        // The switch is square, with both sides taken from the LED bitmap's width.
        auto* power = new T2Button(VSTGUI::CRect(0, 0, widthOf(led), widthOf(led)), this, kTagPower + i,
                                   frame, led, VSTGUI::CRect(16, 20, 28, 20), false, nullptr);
        // Clicks write straight into the engine's enable atomic for this lane.
        if (engine) power->boundValue = enableAddress(engine, i);
        powerSwitches[i] = power;
        addControl(power, 267, 57 + kRowPitch * i);

        // Each lane gets its own bitmap objects so tint can colour them separately; the destructor
        // releases them with forget.
        rowBitmaps[i] = new CBitmap(CResourceDescription("grid_row_colorchange.png"));
        headBitmaps[i] = new CBitmap(CResourceDescription("fx_lane_head_default.png"));
    }

    dragLine = new QxImage(VSTGUI::CRect(0, 0, 1944, 4), this, kTagDragLine, frame, skin("fx_lane_drag.png"));
    dragLine->offsetX = QxImage::getZeroFloat();
    // The line's vertical offset follows dragLineY, which orderReport sets while a row is dragged.
    dragLine->offsetY = &dragLineY;
    dragLine->styleFlags = kQxStyleNone;
    addControl(dragLine, 19, 95);

    // the header, when it stands already, lends its order stripe
    if (guiHelper && guiHelper->headView) colorStripe = guiHelper->headView->colorStripe;
    // colorStripe is assigned above first because setupLines redraws it; tint then colours the
    // fresh row and head bitmaps.
    setupLines();
    dragLine->setVisible(false);
    tint();
}

T2Main::~T2Main() {
    for (int i = 0; i < kRows; ++i) {
        // Only the bitmaps and buffer made here are released in this destructor.
        if (rowBitmaps[i]) rowBitmaps[i]->forget();
        if (headBitmaps[i]) headBitmaps[i]->forget();
    }
    delete backgroundBuffer;
    // The back pointer is cleared only if it still names this view, so another view's registration
    // stays.
    if (guiHelper && guiHelper->mainView == this) guiHelper->mainView = nullptr;
}

CBitmap* T2Main::skin(const char* fileName) const {
    return t2SkinByName(frame, fileName);
}

// Inverse of shownOrder, from lane to row. With shownOrder starting 2,0,1, rowOf(0) is 1; a lane
// not found gives row 0.
int T2Main::rowOf(int lane) const {
    for (int r = 0; r < kRows; ++r)
        if (shownOrder[r] == lane) return r;
    return 0;
}

void T2Main::setupLines() {
    const int32_t* order = guiHelper && guiHelper->engine ? guiHelper->engine->fxOrder : nullptr;
    for (int j = 0; j < kRows; ++j) {
        // Engine entries are clamped into 0..kRows-1 before use as indices; a duplicate entry
        // moves one lane twice and leaves another where it was.
        const int lane = order ? std::clamp(order[j], 0, kRows - 1) : j;
        shownOrder[j] = lane;
        setNewRelativePosition(CPoint(size.left + kZoneX, size.top + kFirstRowY + kRowPitch * j),
                               kTagZoneView + lane);
        setNewRelativePosition(CPoint(size.left + 248, size.top + 113 + kRowPitch * j), kTagPower + lane);
    }
    // Lane names and row stripes in the cached background follow shownOrder, so it must be
    // redrawn.
    backgroundDirty = true;
    if (colorStripe) colorStripe->drawBackground();
    setDirty(true);
}

void T2Main::tint() {
    // Both tint and the rest of the colouring need the helper's effect colours.
    if (!guiHelper) return;
    for (int i = 0; i < kRows; ++i) {
        const auto& c = guiHelper->getEffectColor(i);
        auto half = [](uint8_t v) { return static_cast<uint8_t>(v / 2); };
        // The row stripe gets the lane colour at half brightness with alpha kept: (200,100,50,255)
        // becomes (100,50,25,255).
        rowBitmaps[i]->tint(VSTGUI::CColor{half(c.red), half(c.green), half(c.blue), c.alpha});
        headBitmaps[i]->tint(kitColor(c));
        zoneViews[i]->tint();
    }
    backgroundDirty = true;
    setDirty(true);
}

CBaseObject::CMessageResult T2Main::notify(CBaseObject* sender, const char* message) {
    T2EditorGui* editor = editorOf(frame);
    // A message from the dim overlay makes whichever of the browser and about views is visible
    // lose focus, and is consumed here; other messages go to the container.
    if (editor && sender == editor->dimOverlay) {
        for (QxControl* c : {editor->browserView, editor->aboutView})
            if (c && c->isVisible()) c->looseFocus();
        return kMessageNotified;
    }
    return QxViewContainer::notify(sender, message);
}

void T2Main::draw(CDrawContext* context) {
    drawRect(context, size);
}

// Draws into the offscreen background in buffer coordinates, one lane head and name per row in
// shown order.
void T2Main::drawFXNames(CDrawContext* context) {
    T2EditorGui* editor = editorOf(frame);
    if (editor) context->setFont(&editor->fontMedium, 28, -1);
    context->setFontColor(kWhiteCColor);
    // Without a helper, current is -1, so during a drag every head gets the blended pass.
    const int current = guiHelper ? guiHelper->currentLane : -1;
    for (int j = 0; j < kRows; ++j) {
        const int lane = shownOrder[j];
        const long y = kRowPitch * j;
        CBitmap* head = headBitmaps[lane];
        const VSTGUI::CRect headRect(25, 97 + y, 25 + widthOf(head), 97 + y + heightOf(head));
        head->draw(context, headRect);
        if (guiHelper && guiHelper->engine)
            context->drawString(guiHelper->engine->getFXName(lane).c_str(),
                                VSTGUI::CRect(46, 103 + y, 220, 139 + y), false, kLeftText);
        // While a drag is active, each head other than the current lane's is drawn again,
        // alpha-blended at 150.
        if (dragActive && lane != current) head->drawAlphaBlend(context, headRect, CPoint(0, 0), 150);
    }
}

void T2Main::drawRect(CDrawContext* context, const VSTGUI::CRect& updateRect) {
    if (!context || !isVisible()) return;
    const long w = static_cast<long>(size.getWidth());
    const long h = static_cast<long>(size.getHeight());
    // The buffer is made on first draw at the view's size.
    if (!backgroundBuffer) backgroundBuffer = new COffscreenContext(frame, w, h, kTransparentCColor);
    if (backgroundDirty) {
        backgroundBuffer->setFillColor(kTransparentCColor);
        if (CBitmap* bg = frame ? frame->getBackground() : nullptr)
            bg->draw(backgroundBuffer, VSTGUI::CRect(0, 0, w, h), size.getTopLeft());
        drawFXNames(backgroundBuffer);
        for (int j = 0; j < kRows; ++j) {
            CBitmap* row = rowBitmaps[shownOrder[j]];
            row->draw(backgroundBuffer, VSTGUI::CRect(308, 97 + kRowPitch * j, 308 + widthOf(row),
                                                      97 + kRowPitch * j + heightOf(row)));
        }
        backgroundDirty = false;
    }
    // The overlays after this copy change with hover and drag, so they are painted each time
    // instead of cached.
    backgroundBuffer->copyFrom(context, size, CPoint(0, 0));

    // the overlays are drawn in the view's own coordinates
    auto place = [&](CBitmap* b, long x, long y) {
        if (b)
            b->draw(context, VSTGUI::CRect(size.left + x, size.top + y, size.left + x + widthOf(b),
                                           size.top + y + heightOf(b)));
    };
    // Falls back to lane 0 without a helper for the active-head marker.
    const int current = guiHelper ? guiHelper->currentLane : 0;
    place(skin("fx_lane_head_active.png"), 25, 97 + kRowPitch * rowOf(current));
    if (hoverRow >= 0 && hoverRow < kRows) {
        // The hover image depends on whether the hovered row holds the current lane.
        place(skin(shownOrder[hoverRow] == current ? "fx_lane_head_active_hover.png"
                                                   : "fx_lane_head_hover.png"),
              25, 97 + kRowPitch * hoverRow);
        // During a drag the marker is drawn at the target row, 6 pixels above the row's head line.
        if (dragActive) place(skin("fx_lane_drag_colorchange.png"), 25, 91 + kRowPitch * dragTargetRow);
    }
    // Iterating a copy keeps the loop valid if a child changes the children list while drawing.
    const std::vector<Child> list(children);
    for (const Child& c : list)
        if (c.control->isVisible()) c.control->drawRect(context, updateRect);
    CControl::setDirty(false);
}

void T2Main::trackHover(const CPoint& where) {
    const VSTGUI::CRect r = orderControl->getViewSize();
    // Hover freezes while the order control drags a row, and a point outside it clears hover.
    if (!orderControl->dragging && where.x >= r.left && where.x <= r.right && where.y >= r.top &&
        where.y <= r.bottom) {
        const long rowHeight = static_cast<long>(r.getHeight());
        const int row =
            std::clamp(static_cast<int>((where.y - r.top) * kRows / std::max(1L, rowHeight)), 0, kRows - 1);
        if (row != hoverRow) {
            hoverRow = row;
            orderControl->setDirty(true);
            setDirty(true);
        }
    } else if (hoverRow != -1) {
        hoverRow = -1;
        setDirty(true);
    }
}

CMouseEventResult T2Main::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!size.pointInside(where)) return kMouseEventNotHandled;
    const CMouseEventResult result = QxViewContainer::onMouseDown(where, buttons, mouseIndex);
    // Children get the click first; only an unhandled click re-enables the order control and asks
    // the editor to update, and it is still reported as unhandled.
    if (result != kMouseEventNotHandled) return result;
    orderControl->setMouseEnabled(true);
    if (guiHelper && guiHelper->editor) guiHelper->editor->update();
    return kMouseEventNotHandled;
}

CMouseEventResult T2Main::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Hover is tracked only with no button held, so a drag does not move it.
    if (buttons == 0) trackHover(where);
    return QxViewContainer::onMouseMoved(where, buttons, mouseIndex);
}

void T2Main::onMouseCancelled(unsigned mouseIndex) {
    // A cancelled gesture drops the drag display and re-places rows from the engine's order,
    // discarding any unfinished move.
    dragLine->setVisible(false);
    dragActive = false;
    backgroundDirty = true;
    setupLines();
    setDirty(true);
    QxViewContainer::onMouseCancelled(mouseIndex);
}

CMouseEventResult T2Main::onMouseEntered(CPoint& where, const long& buttons) {
    trackHover(where);
    setDirty(true);
    QxViewContainer::onMouseEntered(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult T2Main::onMouseExited(CPoint& where, const long& buttons) {
    hoverRow = -1;
    setDirty(true);
    QxViewContainer::onMouseExited(where, buttons);
    return kMouseEventHandled;
}

void T2Main::update(CDrawContext* context) {
    T2Engine* engine = guiHelper ? guiHelper->engine : nullptr;
    QxUniClient* client = guiHelper ? guiHelper->plugin : nullptr;
    if (engine && client) {
        // A changed random count is announced to listeners as a zones change.
        if (client->randomCount != lastRandomCount) {
            lastRandomCount = client->randomCount;
            guiHelper->informListener(kQxInformZonesChanged, nullptr);
            setDirty(true);
        }
        const int pattern = engine->playingPattern();
        if (pattern != shownPattern) {
            shownPattern = pattern;
            // A new playing pattern rebinds every lane's zone view and selects a zone of the
            // current lane in it.
            for (int i = 0; i < kRows; ++i) zoneViews[i]->container = &engine->patterns[pattern][i];
            const int lane = std::clamp(guiHelper->currentLane, 0, kRows - 1);
            T2ZoneData* zone = engine->patterns[pattern][lane].getAnyZone();
            guiHelper->selectedZone = zone;
            guiHelper->lastZone[lane] = zone;
            // The zone from getAnyZone is dereferenced directly, and the lane's selectedParam
            // indexes its params.
            guiHelper->selectedParamData = &zone->params[guiHelper->selectedParam[lane]];
            guiHelper->informListener(kQxInformSelection, nullptr);
            setDirty(true);
        }
        // The normalised index keeps the menu value and opener text in step with the engine's rate
        // for the shown pattern.
        const int rate = T2Engine::normaliseStepRateIndex(engine->stepRate[pattern]);
        if (static_cast<int>(stepRateMenu->getValue()) != rate) {
            stepRateMenu->setValue(static_cast<float>(rate));
            stepRateOpener->text = kStepRates[rate];
            stepRateOpener->setDirty(true);
        }
        if (client->hostSync != lastHostSync) {
            lastHostSync = client->hostSync;
            // Host sync at exactly 1.0 swaps the clickable play button for the image.
            playButton->setVisible(lastHostSync != 1.0f);
            playImage->setVisible(lastHostSync == 1.0f);
            setDirty(true);
        }
        running = client->startStop.load() ? 1.0f : 0.0f;
        // 48 pixels per state selects the running or stopped slice of the play image.
        const float offset = running * 48.0f;
        if (offset != playImageOffset) {
            playImageOffset = offset;
            playImage->setDirty(true);
        }
        const float open = allLanesMenu->isOpen ? 1.0f : 0.0f;
        // The global-actions button mirrors whether its menu is open.
        if (globalActionsButton->getValue() != open) {
            globalActionsButton->setValue(open);
            globalActionsButton->setDirty(true);
        }
        // Any difference from the engine's order re-places the rows.
        if (!std::equal(shownOrder, shownOrder + kRows, engine->fxOrder)) setupLines();
    }
    QxViewContainer::update(context);
}

void T2Main::orderReport(float value) {
    // Value 0 is a click: the lane shown at the picked row is selected.
    if (value == 0.0f) {
        const int row = std::clamp(orderControl->pickedRow, 0, kRows - 1);
        t2edit::selectLane(guiHelper, shownOrder[row]);
        return;
    }
    if (value == 1.0f) {
        // The first drag report tints the marker with the current lane's colour and redraws the
        // background so other heads are blended.
        if (!dragActive) {
            dragActive = true;
            if (CBitmap* b = skin("fx_lane_drag_colorchange.png"))
                b->tint(kitColor(guiHelper->getEffectColor(guiHelper->currentLane)));
            backgroundDirty = true;
            setDirty(true);
        }
        const int t = orderControl->targetRow;
        // Moving down puts the line below the target row, moving up above it: from row 1 to row 3
        // it lands at 3*kRowPitch+52.
        dragLineY = static_cast<float>(orderControl->pickedRow < t ? kRowPitch * t + 52 : kRowPitch * t - 4);
        if (t != dragTargetRow) {
            dragTargetRow = t;
            setDirty(true);
        }
        return;
    }
    // Any other value ends the drag; rows are re-placed only when moveLane reports a move.
    dragActive = false;
    backgroundDirty = true;
    dragLine->setVisible(false);
    if (t2edit::moveLane(guiHelper, orderControl->pickedRow, orderControl->targetRow)) setupLines();
    setDirty(true);
}

void T2Main::valueChanged(CControl* control) {
    if (!control || !guiHelper) return;
    const long tag = control->getTag();
    const float value = control->getValue();
    setDirty(true);
    // Lane-ranged tags are tested first, each giving the lane as tag minus its base.
    if (tag >= kTagZoneView && tag < kTagZoneView + kRows) {
        t2edit::selectZone(guiHelper, static_cast<int>(tag - kTagZoneView),
                           static_cast<T2ZoneView*>(control)->activeZone);
        return;
    }
    if (tag >= kTagLaneMenu && tag < kTagLaneMenu + kRows) {
        t2edit::laneMenu(guiHelper, static_cast<int>(tag - kTagLaneMenu), static_cast<int>(value));
        return;
    }
    if (tag >= kTagPower && tag < kTagPower + kRows) {
        t2edit::powerClick(guiHelper, static_cast<int>(tag - kTagPower), value,
                           static_cast<T2Button*>(control)->rightClick);
        return;
    }
    if (tag >= kTagMore && tag < kTagMore + kRows) {
        QxOptionMenu* menu = laneMenus[tag - kTagMore];
        CPoint at = menu->getViewSize().getTopLeft();
        menu->open(nullptr, at, nullptr, false);
        return;
    }
    switch (tag) {
    case kTagPlay:
        t2edit::setTransport(guiHelper, value);
        break;
    case kTagGlobalActions: {
        CPoint at = allLanesMenu->getViewSize().getTopLeft();
        allLanesMenu->open(nullptr, at, nullptr, false);
        break;
    }
    case kTagNumSteps:
        // The step-count control reports 0 for copy and anything else for paste, both on the shown
        // pattern.
        if (value == 0.0f)
            t2edit::copyZones(guiHelper, shownPattern);
        else
            t2edit::pasteZones(guiHelper, shownPattern);
        break;
    case kTagHostSync:
        t2edit::setHostSync(guiHelper, value);
        break;
    case kTagStepRateMenu: {
        t2edit::setStepRate(guiHelper, static_cast<int>(value));
        // The opener text is taken from the menu's value, clamped to the rate table.
        const int shown = std::clamp(static_cast<int>(stepRateMenu->getValue()), 0, kT2NumStepRates - 1);
        stepRateOpener->text = kStepRates[shown];
        stepRateOpener->setDirty(true);
        break;
    }
    case kTagStepRateOpener: {
        CPoint at = stepRateMenu->getViewSize().getTopLeft();
        stepRateMenu->open(nullptr, at, nullptr, false);
        break;
    }
    case kTagAllLanesMenu:
        switch (static_cast<int>(value)) {
        case 0:
            t2edit::randomizeAll(guiHelper);
            break;
        case 1:
            t2edit::clearAll(guiHelper);
            break;
        case 2:
            t2edit::copyZones(guiHelper, shownPattern);
            break;
        case 3:
            t2edit::pasteZonesFromMenu(guiHelper, shownPattern);
            break;
        case 4:
            t2edit::resetOrder(guiHelper);
            // Reset re-places the rows at once instead of waiting for update to see the new order.
            setupLines();
            break;
        default:
            break;
        }
        break;
    case kTagOrder:
        orderReport(value);
        break;
    case kTagLearnMenu:
        // The lane comes from the learn menu's additional ID, the same one its prepare callback
        // reads.
        t2edit::learnPowerChoice(guiHelper, static_cast<int>(midiLearnOnOffMenu->getAdditionalID()),
                                 static_cast<int>(value));
        break;
    default:
        break;
    }
}

void t2AddMainViews(T2EditorGui& editor) {
    // Without a frame no views are added and the editor's head and mainView stay as they were.
    QxFrame* frame = editor.getQxFrame();
    if (!frame) return;
    auto* head = new T2Head(VSTGUI::CRect(0, 0, 2048, 95), &editor, T2Head::kTagMain, &editor.guiHelper);
    frame->addView(head);
    // The main view spans y 95 to 980, directly under the head's 0 to 95 band.
    auto* main = new T2Main(VSTGUI::CRect(0, 95, 2048, 980), &editor, 1003, &editor.guiHelper);
    frame->addView(main);
    editor.head = head;
    editor.mainView = main;
}

// ---- menus ----

void drawAllZoneMenu(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
                     QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    if (!menu || !context || !entry) return;
    // Rows other than the first are plain text rows.
    if (index != 0) {
        drawRowText(menu, context, row, entry->text.c_str(), hovered);
        return;
    }
    if (T2EditorGui* editor = editorOf(menu->frame)) context->setFont(&editor->fontMedium, 24, -1);
    context->setFontColor(hovered ? kitFontColorSelect() : kitFontColorUnSelect());
    // The dice image's source moves 32 pixels down when hovered, picking its second slice.
    if (CBitmap* rnd = t2SkinByName(menu->frame, "btn_rnd.png"))
        rnd->draw(context, VSTGUI::CRect(row.left, row.top - 10, row.left + widthOf(rnd), row.top + 22),
                  CPoint(0, hovered ? 32 : 0));
    context->drawString(entry->text.c_str(),
                        VSTGUI::CRect(row.left + 48, row.top - 8, row.right, row.bottom - 8), false,
                        kLeftText);
    context->setFillColor(VSTGUI::CColor{75, 69, 79, 255});
    // A 4-pixel filled divider under the first row, widened by the menu's padding to span the full
    // menu width.
    context->drawRect(
        VSTGUI::CRect(row.left - menu->padLeft, row.bottom - 12, row.right + menu->padRight, row.bottom - 8),
        kDrawFilled);
}

void drawMenuMidiLearnOnOffMenu(QxOptionMenu* menu, CDrawContext* context, const VSTGUI::CRect& row,
                                QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    if (!menu || !context || !entry) return;
    // nothing to clear: the entry never lights up
    const bool lit = hovered && !(index == 1 && entry->text == "Clear Midi");
    // Rows light only on hover, with the exception noted above.
    drawRowText(menu, context, row, entry->text.c_str(), lit);
}

bool midiLearnOnOffPrepare(QxOptionMenu* menu, void* data) {
    auto* view = static_cast<T2Main*>(data);
    if (!menu || !view) return false;
    // The lane comes from the menu's additional ID, which the learn action in valueChanged also
    // reads.
    const int lane = static_cast<int>(menu->getAdditionalID());
    if (QxOptionMenuEntryInfo* e = menu->getEntry(1)) e->text = t2edit::clearPowerText(view->guiHelper, lane);
    if (QxOptionMenuEntryInfo* e = menu->getEntry(0)) e->text = t2edit::learnPowerText(view->guiHelper, lane);
    // Both entries are reset to plain, enabled, unchecked items without submenus each time.
    for (int i = 0; i < 2; ++i)
        if (QxOptionMenuEntryInfo* e = menu->getEntry(i)) {
            e->subMenu = nullptr;
            e->userEntry = nullptr;
            e->checked = false;
            e->enabled = true;
        }
    // Returns false only when the menu or view is null.
    return true;
}
