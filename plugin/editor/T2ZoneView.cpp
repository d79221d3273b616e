/*
 * Draws the zones of one lane's container as three-part bitmaps and edits them with the mouse. A
 * left click on a free step creates a zone and drags its right edge, a left click on a zone moves
 * or resizes it, and a right click deletes it, with a right drag deleting further zones. X
 * positions map to steps of kStepWidth. Edits push an undo command before the change, tell the gui
 * helper's listeners with kQxInformZonesChanged and call the s_modulationChanged hook. update
 * polls the engine's lane enable to switch between the lit images and the off images.
 */
#include "T2ZoneView.h"

#include <algorithm>

#include "QxFrame.h"
#include "QxSkinDraw.h"
#include "QxUniClient.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2MainEdits.h"
#include "T2PatternCommands.h"
#include "T2SkinNames.h"

using namespace VSTGUI;

// While this is null, modulationChanged does nothing.
void (*T2ZoneView::s_modulationChanged)(T2GuiHelper*) = nullptr;

namespace {
// The caller owns the new bitmap and must forget it.
CBitmap* ownBitmap(const char* name) {
    return new CBitmap(CResourceDescription(name));
}
} // namespace

T2ZoneView::T2ZoneView(const VSTGUI::CRect& size, CControlListener* listener, long tag, T2GuiHelper* gui)
    : QxControl(size, listener, tag, gui ? gui->frame : nullptr), guiHelper(gui) {
    // The six lane images are copies owned by this view, because tint recolours them with the
    // lane's colour; the state images come from the frame's table where possible.
    laneLeft = ownBitmap("dragger_left.png");
    laneMid = ownBitmap("dragger_mid.png");
    laneRight = ownBitmap("dragger_right.png");
    offLeft = ownBitmap("dragger_left_off.png");
    offMid = ownBitmap("dragger_mid_off.png");
    offRight = ownBitmap("dragger_right_off.png");
    activeHoverLeft = shared("dragger_left_active_hover.png");
    activeHoverRight = shared("dragger_right_active_hover.png");
    activeHoverMid = shared("dragger_mid_active_hover.png");
    activeLeft = shared("dragger_left_active.png");
    activeRight = shared("dragger_right_active.png");
    activeMid = shared("dragger_mid_active.png");
    hoverLeft = shared("dragger_left_hover.png");
    hoverRight = shared("dragger_right_hover.png");
    hoverMid = shared("dragger_mid_hover.png");
    if (guiHelper) guiHelper->zoneView = this;
}

// Only the own copies are forgotten, never table bitmaps. The helper's zoneView is cleared only if
// it still points at this view.
T2ZoneView::~T2ZoneView() {
    for (CBitmap* b : {laneLeft, laneMid, laneRight, offLeft, offMid, offRight}) b->forget();
    for (CBitmap* b : ownCopies) b->forget();
    if (guiHelper && guiHelper->zoneView == this) guiHelper->zoneView = nullptr;
}

CBitmap* T2ZoneView::shared(const char* fileName) {
    // the frame's skin table; a view without one (or without the name) keeps a copy of its own
    if (CBitmap* b = t2SkinByName(frame, fileName)) return b;
    CBitmap* b = ownBitmap(fileName);
    ownCopies.push_back(b);
    return b;
}

// Does nothing without a gui helper.
void T2ZoneView::tint() {
    if (!guiHelper) return;
    const auto& c = guiHelper->getEffectColor(lane);
    const VSTGUI::CColor colour{c.red, c.green, c.blue, c.alpha};
    for (CBitmap* b : {laneLeft, laneMid, laneRight, offLeft, offMid, offRight}) b->tint(colour);
    setDirty(true);
}

// Divides by the step width and truncates toward zero. For example, 2.5 steps right of the left
// edge gives 2, half a step left of it gives 0, and further left gives negative steps.
int T2ZoneView::mouseToIndexUnClipped(VSTGUI::CCoord x) const {
    return static_cast<int>((x - size.left) / kStepWidth);
}

// Points at or beyond either edge give the first or the last step.
int T2ZoneView::mouseToIndexClipped(VSTGUI::CCoord x) const {
    if (x <= size.left) return 0;
    if (x >= size.right) return kT2MaxSteps - 1;
    return std::clamp(mouseToIndexUnClipped(x), 0, kT2MaxSteps - 1);
}

// The rectangle runs from 1 px right of step a's left edge to step b's left edge plus kZoneWidth.
// It starts 2 px below the top and is as tall as the lane's left image.
VSTGUI::CRect T2ZoneView::zoneRect(int64_t a, int64_t b) const {
    const VSTGUI::CCoord top = size.top + 2;
    return VSTGUI::CRect(size.left + 1 + kStepWidth * a, top, size.left + 1 + kStepWidth * b + kZoneWidth,
                         top + laneLeft->getHeight());
}

void T2ZoneView::drawZone(CDrawContext* context, const T2ZoneData& z, CBitmap* l, CBitmap* m, CBitmap* r) {
    drawLeftMiddleRight(context, l, m, r,
                        zoneRect(static_cast<int64_t>(z.start), static_cast<int64_t>(z.end)));
}

void T2ZoneView::draw(CDrawContext* context) {
    if (container && guiHelper)
        for (const auto& z : container->zones) {
            if (!z.isUsed()) continue;
            const bool selected = &z == guiHelper->selectedZone;
            // The active outline alone would read as an empty frame: the selected zone keeps the
            // lane's own images under it, also while the lane is off (solo of another lane).
            if (laneEnabled > 0.0f || selected)
                drawZone(context, z, laneLeft, laneMid, laneRight);
            else
                drawZone(context, z, offLeft, offMid, offRight);
            // The selection or hover outline is drawn over the base images.
            if (selected) {
                if (&z == hoverZone)
                    drawZone(context, z, activeHoverLeft, activeHoverMid, activeHoverRight);
                else
                    drawZone(context, z, activeLeft, activeMid, activeRight);
            } else if (&z == hoverZone)
                drawZone(context, z, hoverLeft, hoverMid, hoverRight);
        }
    setDirty(false);
}

void T2ZoneView::update(CDrawContext* context) {
    // The lane is range-checked before it indexes fxEnable.
    if (guiHelper && guiHelper->engine && lane >= 0 && lane < kT2NumLanes) {
        const float enabled = guiHelper->engine->fxEnable[lane].load();
        if (enabled != laneEnabled) {
            laneEnabled = enabled;
            setDirty(true);
        }
    }
    QxControl::update(context);
}

void T2ZoneView::modulationChanged() {
    if (s_modulationChanged && guiHelper) s_modulationChanged(guiHelper);
}

CMouseEventResult T2ZoneView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    // Clicks are ignored while the frame shows a modal view.
    if (!mouseableArea.pointInside(where) || !isVisible() || (frame && frame->modalView))
        return kMouseEventNotHandled;
    if (!container || !guiHelper || !guiHelper->plugin || !guiHelper->engine) return kMouseEventNotHandled;
    UndoManager& undo = guiHelper->plugin->undoManager;
    const int step = mouseToIndexUnClipped(where.x);
    T2ZoneData* z = t2edit::zoneAt(container, step);

    if (z && (buttons & kRButton)) {
        activeZone = nullptr;
        if (z == guiHelper->selectedZone) {
            T2ZoneData* next = nullptr;
            // A new selection is looked for step by step to the left of the deleted zone first,
            // then to the right.
            for (int s = static_cast<int>(z->start) - 1; s >= 0 && !next; --s)
                next = t2edit::zoneAt(container, s);
            for (int s = static_cast<int>(z->end) + 1; s < kT2MaxSteps && !next; ++s)
                next = t2edit::zoneAt(container, s);
            if (next) {
                activeZone = next;
                t2edit::selectZone(guiHelper, lane, next);
            } else {
                // When no other zone remains, the deleted zone's settings are kept in the default
                // zone and the selection is cleared.
                container->getDefaultZone()->copyFrom(z);
                t2edit::selectZone(guiHelper, lane, nullptr);
            }
        }
        // The delete command is pushed before the id is zeroed, and kDelete lets a right drag go
        // on deleting through deleteAt.
        undo.addCommand(new QxCommandParameterZoneDelete(z, lane, container, guiHelper));
        z->id = 0;
        guiHelper->informListener(kQxInformZonesChanged, nullptr);
        modulationChanged();
        dragMode = kDelete;
        setDirty(true);
        return kMouseEventHandled;
    }

    if (z) {
        activeZone = z;
        // Moving keeps the grab point under the mouse; for example, a zone starting at step 4 and
        // grabbed at step 6 gives -2.
        grabOffset = static_cast<int>(z->start) - step;
        // Zones shorter than 3 steps are split into thirds of their width: below 0.33 resizes the
        // left edge, from 0.66 on resizes the right edge, and between them moves the zone. In
        // longer zones, the first step resizes left, the last resizes right and the rest moves.
        if (z->numSteps() < 3) {
            const VSTGUI::CCoord x0 = size.left + kStepWidth * static_cast<VSTGUI::CCoord>(z->start);
            const VSTGUI::CCoord x1 =
                size.left + kStepWidth * static_cast<VSTGUI::CCoord>(z->end) + kStepWidth;
            const double f = static_cast<double>(where.x - x0) / static_cast<double>(x1 - x0);
            dragMode = f < 0.33 ? kResizeLeft : (f >= 0.66 ? kResizeRight : kMove);
        } else if (step == static_cast<int>(z->start))
            dragMode = kResizeLeft;
        else if (step == static_cast<int>(z->end))
            dragMode = kResizeRight;
        else
            dragMode = kMove;
        undo.addCommand(new QxCommandParameterZonePosition(z, lane, container, guiHelper));
        if (frame) frame->setCursor(dragMode == kMove ? kCursorHand : kCursorHSize);
    } else if (buttons & kRButton) {
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    } else {
        // a free slot always exists: no zone covers this step, so at most 31 steps are covered
        const int slot = container->getUnusedZoneIdx();
        // The slot and the step are still checked, since a click outside the 0 to kT2MaxSteps - 1
        // range maps to no step.
        if (slot < 0 || step < 0 || step >= kT2MaxSteps) return kMouseEventNotHandled;
        T2ZoneData* made = &container->zones[slot];
        made->start = made->end = static_cast<uint64_t>(step);
        made->id = ++container->nextId;
        activeZone = made;
        undo.addCommand(new QxCommandParameterZoneCreate(made, lane, container, guiHelper));
        T2ZoneData* last = guiHelper->lastZone[lane];
        // The new zone takes the settings of the lane's last zone while that is still in use, and
        // the default zone's otherwise.
        made->copyFrom(last && last->isUsed() ? last : container->getDefaultZone());
        grabOffset = 0;
        dragMode = kResizeRight;
        if (frame) frame->setCursor(kCursorHSize);
    }
    if (listener) listener->valueChanged(this);
    guiHelper->informListener(kQxInformZonesChanged, nullptr);
    setDirty(true);
    return kMouseEventHandled;
}

// Used by the right drag and pushes no undo command; removing the last zone keeps its settings in
// the default zone.
void T2ZoneView::deleteAt(int step) {
    T2ZoneData* z = t2edit::zoneAt(container, step);
    if (!z) return;
    if (container->getNumZones() == 1) container->getDefaultZone()->copyFrom(z);
    z->id = 0;
    guiHelper->informListener(kQxInformZonesChanged, nullptr);
    setDirty(true);
}

CMouseEventResult T2ZoneView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!container || !guiHelper) return kMouseEventHandled;
    if (mouseInside) {
        // While a zone is held, the hover follows it.
        if (!activeZone) {
            T2ZoneData* z = t2edit::zoneAt(container, mouseToIndexUnClipped(where.x));
            if (z && z != hoverZone) {
                hoverZone = z;
                setDirty(true);
            }
        } else
            hoverZone = activeZone;
    }
    if (dragMode == kNone) return kMouseEventHandled;

    if (!(buttons & kLButton)) {
        // kApple is the Control key on this system
        if (dragMode == kDelete && (buttons & (kRButton | kApple))) deleteAt(mouseToIndexClipped(where.x));
        return kMouseEventHandled;
    }
    const int step = mouseToIndexClipped(where.x);
    T2ZoneData* z = activeZone;
    // Holding Shift freezes the zone during a drag.
    if ((buttons & kShift) || !z) {
        setDirty(true);
        return kMouseEventHandled;
    }
    const int64_t a = static_cast<int64_t>(z->start);
    const int64_t b = static_cast<int64_t>(z->end);
    if (dragMode == kResizeLeft || dragMode == kResizeRight) {
        int64_t ca = a, cb = b;
        // Crossing the opposite edge swaps which edge follows the mouse. For example, when
        // dragging the left edge of 4 to 7 to step 9, the mode becomes kResizeRight and the zone
        // becomes 4 to 9. A change is applied only when t2edit::fits accepts it.
        if (step > b) {
            dragMode = kResizeRight;
            cb = step;
        } else if (step < a) {
            dragMode = kResizeLeft;
            ca = step;
        } else if (dragMode == kResizeRight)
            cb = step;
        else
            ca = step;
        if (t2edit::fits(container, z, ca, cb)) {
            z->start = static_cast<uint64_t>(ca);
            z->end = static_cast<uint64_t>(cb);
        }
    } else if (dragMode == kMove) {
        // The target start is the mouse step plus grabOffset, clamped. If the shifted zone would
        // pass the last step or not fit, the start steps back one at a time toward the current
        // start until it fits or reaches it; for example, a zone at 2 to 4 aimed at start 10 tries
        // 9, then 8, and so on.
        int64_t s = std::clamp<int64_t>(step + grabOffset, 0, kT2MaxSteps - 1);
        while (s != a && s >= 0 && s < kT2MaxSteps) {
            const int64_t e = b + s - a;
            if (e <= kT2MaxSteps - 1 && t2edit::fits(container, z, s, e)) {
                z->start = static_cast<uint64_t>(s);
                z->end = static_cast<uint64_t>(e);
                break;
            }
            s += s < a ? 1 : -1;
        }
    }
    modulationChanged();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2ZoneView::onMouseUp(CPoint&, const long&, unsigned) {
    // Releasing ends the drag and frees the held zone.
    if (frame) frame->setCursor(kCursorDefault);
    dragMode = kNone;
    activeZone = nullptr;
    if (guiHelper && guiHelper->plugin) {
        // a click without movement leaves no undo step
        guiHelper->plugin->undoManager.undoIfIgnorable(guiHelper->plugin);
        guiHelper->informListener(kQxInformZonesChanged, nullptr);
    }
    return kMouseEventHandled;
}

void T2ZoneView::onMouseCancelled(unsigned) {
    // A cancelled drag ends without touching the undo stack.
    dragMode = kNone;
    activeZone = nullptr;
    if (frame) frame->setCursor(kCursorDefault);
    setDirty(true);
}

CMouseEventResult T2ZoneView::onMouseEntered(CPoint&, const long&) {
    mouseInside = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2ZoneView::onMouseExited(CPoint&, const long&) {
    // Leaving the view clears the hover outline.
    mouseInside = false;
    hoverZone = nullptr;
    setDirty(true);
    return kMouseEventHandled;
}

void T2ZoneView::valueChanged(CControl*) {
    setDirty(true);
}
