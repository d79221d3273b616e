/*
 * Shows the modal popup of eleven modulation modes and applies the chosen mode to the selected
 * parameter of the selected zone. The parameter index comes from the GUI helper's selection for
 * the current lane. Each change pushes a QxCommandSubParameterZone before applyMode writes through
 * the lane. Hovering and the current mode shift each row's icon frame and colour its title, and
 * doLayout recomputes these whenever the hovered row changes. stepMode changes the mode by wheel
 * while the popup is closed, merging consecutive steps into the command this menu pushed last.
 */
#include "T2OptionMenuSpecial.h"

#include <algorithm>
#include <cstring>

#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxUniClient.h"
#include "T2EditorGui.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "T2ModulationHelpers.h"
#include "T2ModulationView.h"
#include "T2PanelSupport.h"
#include "T2PatternCommands.h"
#include "T2SkinNames.h"

T2OptionMenuSpecial::T2OptionMenuSpecial(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                                         T2GuiHelper* gui)
    : QxViewContainer(size, listener, tag, gui ? gui->frame : nullptr), guiState(gui) {
    // the rows are chosen by position: the whole popup takes the mouse
    hitTestChildren = false;
    // The highlight frame is 16 pixels narrower than the popup and one row tall.
    rowFrame = new QxViewContainer(VSTGUI::CRect(0, 0, size.getWidth() - 16, kRowHeight), this, 0, frame);
    // the current row's frame: the editor's mid panel background
    if (T2EditorGui* editor = T2EditorGui::of(frame)) {
        rowFrame->styleFlags = kQxStyleNineSlice;
        rowFrame->nineSlice = editor->backgroundMid;
    }
    addControl(rowFrame, 4, 4);
    VSTGUI::CFontRef font = t2panel::fontMedium();
    for (int i = 0; i < kRows; ++i) {
        // tall enough for the descenders of the 24-pixel face, centred where a 24-pixel box was
        titles[i] = new QxLabel(VSTGUI::CRect(0, 0, 400, 32), nullptr, 13 + i, frame, t2ModeTitle(i), font,
                                24, kitFontColorUnSelect(), 0, 0);
        addControl(titles[i], 80, 16 + kRowHeight * i);
        auto* description = new QxLabel(VSTGUI::CRect(0, 0, 400, 24), nullptr, 25 + i, frame,
                                        t2ModeDescription(i), font, 20, kitFontColorUnSelect(), 0, 0);
        addControl(description, 80, 48 + kRowHeight * i);
    }
    setVisible(false);
}

bool T2OptionMenuSpecial::linked() const {
    // Follows the modulation view's link switch when it is connected, and otherwise asks t2LinkOn.
    return modulationView ? modulationView->linkState != 0.0f : t2LinkOn(guiState);
}

int T2OptionMenuSpecial::rowAt(VSTGUI::CCoord y) const {
    // Height is floored at 1 to avoid dividing by zero. Example: height 880 and y 170 below the
    // top give 170 * 11 / 880 = 2.1, so row 2.
    const VSTGUI::CCoord h = std::max<VSTGUI::CCoord>(size.getHeight(), 1);
    return std::clamp(static_cast<int>((y - size.top) * kRows / h), 0, kRows - 1);
}

void T2OptionMenuSpecial::doLayout() {
    std::fill(std::begin(rowOffsets), std::end(rowOffsets), 0.0f);
    // Icons are 48 pixels tall, so the offset selects a frame stacked in the icon bitmap: 0 plain,
    // 48 hovered, 96 current, 144 both.
    if (currentMode >= 0 && currentMode < kRows) rowOffsets[currentMode] += 96;
    if (hoveredRow >= 0 && hoveredRow < kRows) rowOffsets[hoveredRow] += 48;
    for (int i = 0; i < kRows; ++i) {
        const bool lit = i == currentMode || i == hoveredRow;
        titles[i]->fontColor = lit ? kitFontColorSelect() : kitFontColorUnSelect();
        titles[i]->setDirty(true);
    }
    setNewRelativePosition(
        VSTGUI::CPoint(size.left + 8, size.top + kRowHeight * std::clamp(currentMode, 0, kRows - 1) + 9), 0);
    setDirty(true);
}

void T2OptionMenuSpecial::showModal(QxModalMode mode, VSTGUI::CPoint* where, long id, VSTGUI::CRect* area,
                                    bool flag) {
    // Clears any hover left from the last opening before the layout is computed.
    hoveredRow = -1;
    doLayout();
    QxViewContainer::showModal(mode, where, id, area, flag);
}

void T2OptionMenuSpecial::update(VSTGUI::CDrawContext* context) {
    if (isVisible()) {
        int hovered = -1;
        VSTGUI::CPoint m;
        // Hover is polled from the frame's mouse location each update, because child hit-testing
        // is off.
        if (frame && frame->getCurrentMouseLocation(m) && size.pointInside(m)) hovered = rowAt(m.y);
        if (hovered != hoveredRow) {
            hoveredRow = hovered;
            doLayout();
        }
    }
    QxViewContainer::update(context);
}

void T2OptionMenuSpecial::drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) {
    if (!isVisible()) return;
    QxViewContainer::drawRect(context, updateRect);
    for (int i = 0; i < kRows; ++i) {
        const char* name = t2ModeMenuIcon(i);
        VSTGUI::CBitmap* icon = name ? t2SkinByName(frame, name) : nullptr;
        if (!icon) continue;
        const VSTGUI::CRect r(size.left + 16, size.top + 24 + kRowHeight * i, size.left + 64,
                              size.top + 72 + kRowHeight * i);
        icon->draw(context, r, VSTGUI::CPoint(0, rowOffsets[i]));
    }
}

VSTGUI::CMouseEventResult T2OptionMenuSpecial::onMouseDown(VSTGUI::CPoint& where, const long&, unsigned) {
    if (!isVisible()) return VSTGUI::kMouseEventNotHandled;
    // A press inside is swallowed and the choice is made on release. A press outside closes the
    // popup.
    if (size.pointInside(where)) return VSTGUI::kMouseEventHandled;
    looseFocus();
    return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

VSTGUI::CMouseEventResult T2OptionMenuSpecial::onMouseUp(VSTGUI::CPoint& where, const long&, unsigned) {
    if (!isVisible() || !size.pointInside(where)) return VSTGUI::kMouseEventNotHandled;
    choose(rowAt(where.y));
    looseFocus();
    return VSTGUI::kMouseEventNotHandled;
}

bool T2OptionMenuSpecial::onWheel(const VSTGUI::CPoint&, const float& distance, const long&) {
    // The wheel acts only while the popup is closed, when it is scrolled over the mode button.
    if (isVisible()) return false;
    stepMode(distance);
    return true;
}

void T2OptionMenuSpecial::applyMode(int mode, bool withLink) {
    T2ZoneContainer* lane = guiState->getZoneContainer();
    T2ZoneData* z = guiState->getSelectedZoneOrDefault();
    if (!lane || !z) return;
    const int p = std::clamp(guiState->selectedParam[std::clamp(guiState->currentLane, 0, kT2NumLanes - 1)],
                             0, kT2NumParamLanes - 1);
    // An explicit selectedParamData takes priority over the zone's own parameter slot.
    T2ParameterData* data = guiState->selectedParamData ? guiState->selectedParamData : &z->params[p];
    lane->setMode(data, p, mode, withLink);
    if (mode == kT2ModEnvFollow) {
        const float rate = t2SampleRateOf(guiState);
        auto recompute = [rate](T2ParameterData& d) { d.updateEFPreCalc(rate); };
        // With link on, every used zone of the lane recomputes its envelope-follower constants.
        // When the lane is loop-limited, only zones inside the loop and the selected zone do. data
        // is recomputed separately because it need not be one of those slots.
        if (withLink) {
            for (auto& other : lane->zones)
                if (other.isUsed() && (!t2LoopLimited(lane) || lane->isInsideLoop(other) || &other == z))
                    recompute(other.params[p]);
            recompute(*data);
        } else {
            recompute(*data);
        }
    }
    guiState->informListener(kQxInformZoneContents, nullptr);
}

void T2OptionMenuSpecial::choose(int r) {
    if (!guiState) return;
    T2ZoneContainer* lane = guiState->getZoneContainer();
    T2ZoneData* z = guiState->getSelectedZoneOrDefault();
    if (!lane || !z) return;
    const int p = std::clamp(guiState->selectedParam[std::clamp(guiState->currentLane, 0, kT2NumLanes - 1)],
                             0, kT2NumParamLanes - 1);
    const bool L = linked();
    // Re-choosing the current mode does nothing unless link is on and some eligible zone has a
    // different mode. In that case the choice brings the lane into line.
    if (r == currentMode) {
        if (!L) return;
        bool differs = false;
        for (auto& other : lane->zones)
            if (other.isUsed() && (!t2LoopLimited(lane) || lane->isInsideLoop(other) || &other == z) &&
                other.params[p].mode != r)
                differs = true;
        if (!differs) return;
    }
    if (guiState->plugin) {
        auto* command = new QxCommandSubParameterZone(p, z->id, lane, guiState, L, 0);
        guiState->plugin->undoManager.addCommand(command);
        lastCommand = command;
        lastCommandLane = lane;
    }
    applyMode(r, L);
}

void T2OptionMenuSpecial::stepMode(float distance) {
    if (!guiState) return;
    T2ZoneContainer* lane = guiState->getZoneContainer();
    T2ZoneData* z = guiState->getSelectedZoneOrDefault();
    if (!lane || !z) return;
    const int p = std::clamp(guiState->selectedParam[std::clamp(guiState->currentLane, 0, kT2NumLanes - 1)],
                             0, kT2NumParamLanes - 1);
    const int m = z->params[p].mode;
    // Wraps around the eleven modes: 10 up gives 0, and 0 down gives 10. A distance of 0 counts as
    // a step down. The mode is read from the zone's slot even when selectedParamData is set.
    int next = distance > 0 ? m + 1 : m - 1;
    if (next > 10) next = 0;
    if (next < 0) next = 10;
    const bool L = linked();
    if (guiState->plugin) {
        UndoManager& undo = guiState->plugin->undoManager;
        QxCommandBase* top = undo.top();
        bool merge = false;
        // A wheel step merges only if the undo stack's top is the command this menu pushed last
        // for this lane, and that command targets the same parameter, kind 0 and the same zone.
        // Anything pushed in between starts a new undo step.
        if (top && top == lastCommand && lastCommandLane == lane &&
            std::strcmp(top->getName(), "QxCommandSubParameterZone") == 0) {
            auto* sub = static_cast<QxCommandSubParameterZone*>(top);
            merge = sub->param == p && sub->kind == 0 && sub->zoneId == z->id;
        }
        if (!merge) {
            auto* command = new QxCommandSubParameterZone(p, z->id, lane, guiState, L, 0);
            undo.addCommand(command);
            lastCommand = command;
            lastCommandLane = lane;
        }
    }
    currentMode = next;
    applyMode(next, L);
}
