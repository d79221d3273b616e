/*
 * Frame that routes mouse, wheel, drop and drawing through two overlays. The first is a top view:
 * while it is a visible direct child, it takes every press and blocks the wheel and drops beneath
 * it. The second is a modal view, which may be an open menu helper, a container popup with a modal
 * mode, or any other control; it gets events before the ordinary children. The per-mouse flags
 * topPress and outsideClick cover mouse indices 0 and 1. They are set at press time, so the later
 * moves and releases follow the route that press took. The frame also keeps a clock, updates child
 * controls on idle, and deletes the controls in its own list when destroyed.
 */
#include "QxFrame.h"

#include "QxClock.h"
#include "QxControl.h"
#include "QxViewContainer.h"

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// The modal view as a container popup, or null.
QxViewContainer* asPopup(QxControl* modal) {
    // The kind and isViewContainer must both agree before the downcast.
    return modal && modal->kind == kQxControlViewContainer && modal->isViewContainer()
               ? static_cast<QxViewContainer*>(modal)
               : nullptr;
}

} // namespace

QxFrame::QxFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor, void* windowController)
    : CFrame(size, systemWindow, editor, windowController) {
    clock = now();
}

QxFrame::~QxFrame() {
    topView = nullptr;
    // At most eight rounds: looseFocus may leave a modal view set, and the loop stops anyway.
    for (int i = 0; i < 8 && modalView; ++i) modalView->looseFocus();
    modalView = nullptr;
    // Views that an own container owns leave the kit list first: their owner deletes them.
    for (long i = getNbViews() - 1; i >= 0; --i)
        if (auto* q = dynamic_cast<QxControl*>(getView(i)); q && q->owner) removeView(q, false);
    removeAll(true);
    // Each control is erased before it is deleted, so the list never holds a freed pointer while a
    // destructor runs.
    while (!controls.empty()) {
        QxControl* c = controls.front();
        controls.erase(controls.begin());
        delete c;
    }
}

int64_t QxFrame::now() const {
    // A set clockSource replaces the system millisecond clock.
    return clockSource ? clockSource() : static_cast<int64_t>(getCurrentMilliSecond());
}

QxSystemInfo* QxFrame::getSystemInfo() {
    return systemInfoHook ? systemInfoHook() : nullptr;
}

QxSystemInfo* QxFrame::getPluginSysInfo() {
    // Both the hook and a plugin are needed; otherwise the result is null.
    return pluginSysInfo && plugin ? pluginSysInfo(plugin) : nullptr;
}

bool QxFrame::topViewShown() const {
    // A top view counts only when it is attached directly to this frame and visible; one placed
    // inside a container blocks nothing.
    return topView && topView->isAttached() && topView->getParentView() == this && topView->isVisible();
}

bool QxFrame::addView(CView* view) {
    if (!CFrame::addView(view)) return false;
    // The top view is removed without being forgotten and added again, which keeps it last among
    // the children. It therefore draws over the others and is found first by getViewAt.
    if (topView && view != topView && topView->getParentView() == this && CFrame::removeView(topView, false))
        CFrame::addView(topView);
    return true;
}

bool QxFrame::modalIsDirectChild() const {
    return modalView && modalView->isAttached() && modalView->getParentView() == this;
}

void QxFrame::idle() {
    ++tickCount;
    clock = now();
    if (redrawAll) {
        invalid();
        redrawAll = false;
    }
    // In modal-only idle, only the modal view is updated. A detached modal is updated after the
    // frame's idle, and only if it is still the modal view then.
    if (modalOnlyIdle && modalView) {
        QxControl* modal = modalView;
        if (modal->getParentView()) {
            modal->update(nullptr);
            CFrame::idle();
        } else {
            CFrame::idle();
            if (modalView == modal) modal->update(nullptr);
        }
        return;
    }
    // The updates work on a snapshot because an update may add or remove views; isChild skips
    // views removed along the way.
    std::vector<CView*> views;
    for (long i = 0; i < getNbViews(); ++i) views.push_back(getView(i));
    for (CView* v : views) {
        if (!isChild(v)) continue;
        auto* q = dynamic_cast<QxControl*>(v);
        if (!q) continue;
        // Controls with the top bit of layerMask[3] set skip updates unless their layer is 100.
        if (q->layerMask && (q->layerMask[3] & 0x80000000u) && q->layer != 100) continue;
        q->update(nullptr);
    }
    CFrame::idle();
    // The child loop never reaches a detached modal, so it is updated here.
    if (modalView && !modalView->isAttached()) modalView->update(nullptr);
}

CMouseEventResult QxFrame::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (mouseDownHook) mouseDownHook(where, buttons, mouseIndex);
    const bool onTop = topViewShown();
    // Presses are tracked only for mouse indices 0 and 1.
    if (mouseIndex < 2) topPress[mouseIndex] = onTop;
    if (onTop) {
        topView->onMouseDown(where, buttons, mouseIndex);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (mouseIndex < 2) outsideClick[mouseIndex] = 0;
    if (!modalView) return CFrame::onMouseDown(where, buttons, mouseIndex);
    QxControl* modal = modalView;
    // A press on an open menu helper is delivered as onMouseUp. If the answer is "handled but no
    // moves or up", the menu closes and the frame's children get the press.
    if (modal->kind == kQxControlMenuHelper && modal->getOpenFlag()) {
        if (modal->onMouseUp(where, buttons, mouseIndex) ==
            kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
            modal->looseFocus();
            return CFrame::onMouseDown(where, buttons, mouseIndex);
        }
        return kMouseEventHandled;
    }
    if (QxViewContainer* popup = asPopup(modal)) {
        switch (popup->modalMode) {
        // An outside press closes the popup and then passes through.
        case kQxModalCloseAndPass:
            if (!insideInclusive(popup->getSizeDirect(), where)) {
                popup->looseFocus();
                return CFrame::onMouseDown(where, buttons, mouseIndex);
            }
            return popup->onMouseDown(where, buttons, mouseIndex);
        // An outside press passes through and the popup stays. outsideClick sends the release to
        // the frame and keeps the moves from the modal.
        case kQxModalKeepOutside:
        case kQxModalKeepOutside2:
            if (!insideInclusive(popup->getSizeDirect(), where)) {
                if (mouseIndex < 2) outsideClick[mouseIndex] = 1;
                return CFrame::onMouseDown(where, buttons, mouseIndex);
            }
            return popup->onMouseDown(where, buttons, mouseIndex);
        case kQxModalPassOutside:
        // These modes test getSizeForClose rather than getSizeDirect.
        case kQxModalDefault:
            if (insideInclusive(popup->getSizeForClose(), where))
                return popup->onMouseDown(where, buttons, mouseIndex);
            return CFrame::onMouseDown(where, buttons, mouseIndex);
        default:
            return popup->onMouseDown(where, buttons, mouseIndex);
        }
    }
    return modal->onMouseDown(where, buttons, mouseIndex);
}

CMouseEventResult QxFrame::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // The release of a press that began on the top view is swallowed.
    if (mouseIndex < 2 && topPress[mouseIndex]) {
        topPress[mouseIndex] = false;
        return kMouseEventHandled;
    }
    if (topViewShown()) return endPressUnderTop(mouseIndex);
    if (!modalView) return CFrame::onMouseUp(where, buttons, mouseIndex);
    QxControl* modal = modalView;
    if (modal->kind == kQxControlMenuHelper && modal->getOpenFlag()) {
        // A menu helper that does not handle the release closes, and the frame handles the
        // release. A handled release is consumed while a modal remains, else the frame gets it.
        if (modal->onMouseUp(where, buttons, mouseIndex) == kMouseEventNotHandled) {
            modal->looseFocus();
            return CFrame::onMouseUp(where, buttons, mouseIndex);
        }
        if (modalView) return kMouseEventHandled;
        return CFrame::onMouseUp(where, buttons, mouseIndex);
    }
    if (QxViewContainer* popup = asPopup(modal)) {
        const int mode = popup->modalMode;
        if ((mode == kQxModalKeepOutside || mode == kQxModalKeepOutside2) && mouseIndex < 2 &&
            outsideClick[mouseIndex])
            return CFrame::onMouseUp(where, buttons, mouseIndex);
        // For an outside release, the popup's looseFocusWanted decides whether the release is
        // consumed or passed to the frame.
        if (mode == kQxModalPassOutside && !insideInclusive(popup->getSizeForClose(), where))
            return popup->looseFocusWanted(where) ? kMouseEventHandled
                                                  : CFrame::onMouseUp(where, buttons, mouseIndex);
        return popup->onMouseUp(where, buttons, mouseIndex);
    }
    return modal->onMouseUp(where, buttons, mouseIndex);
}

CMouseEventResult QxFrame::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (mouseMovedHook) mouseMovedHook(where, buttons, mouseIndex);
    if (mouseIndex < 2 && topPress[mouseIndex]) return kMouseEventHandled;
    if (topViewShown()) return endPressUnderTop(mouseIndex);
    // Moves go to the modal view unless the press began outside a keep-outside popup.
    if (modalView && !(mouseIndex < 2 && outsideClick[mouseIndex]))
        return modalView->onMouseMoved(where, buttons, mouseIndex);
    return CFrame::onMouseMoved(where, buttons, mouseIndex);
}

// A press made before the top view showed ends there, its drag or release doing nothing more.
CMouseEventResult QxFrame::endPressUnderTop(unsigned mouseIndex) {
    CFrame::onMouseCancelled(mouseIndex);
    return kMouseEventHandled;
}

// While the top view shows, the wheel and drops change nothing under it either.
bool QxFrame::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Returns false without passing the wheel on.
    if (topViewShown()) return false;
    if (modalView) return modalView->onWheel(where, distance, buttons);
    return CFrame::onWheel(where, distance, buttons);
}

bool QxFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                      const long& buttons) {
    if (topViewShown()) return false;
    if (modalView) return modalView->onWheel(where, axis, distance, buttons);
    return CFrame::onWheel(where, axis, distance, buttons);
}

void QxFrame::onDragEnter(CDragContainer* drag, const CPoint& where) {
    if (!topViewShown()) CFrame::onDragEnter(drag, where);
}

void QxFrame::onDragMove(CDragContainer* drag, const CPoint& where) {
    if (!topViewShown()) CFrame::onDragMove(drag, where);
}

bool QxFrame::onDrop(CDragContainer* drag, const CPoint& where) {
    if (!topViewShown()) return CFrame::onDrop(drag, where);
    // The frame gets a drag-leave so its drag state ends, and the drop is refused.
    CFrame::onDragLeave(drag, where);
    return false;
}

void QxFrame::looseFocus() {
    if (modalView)
        modalView->looseFocus();
    else
        CFrame::looseFocus();
}

void QxFrame::draw(CDrawContext* context) {
    ++drawCount;
    // A modal view that is not a direct child is drawn in two steps: the frame first draws with
    // the modal hidden, then the modal is drawn over the result. The modal's visible flag is
    // restored before that second step.
    if (modalView && !modalIsDirectChild()) {
        QxControl* modal = modalView;
        const bool shown = modal->visible;
        modal->visible = false;
        CFrame::drawRect(context, CRect(0, 0, size.width(), size.height()));
        modal->visible = shown;
        modal->draw(context);
        // the modal view is drawn last; the top view goes over it again
        if (topViewShown()) topView->draw(context);
        return;
    }
    CFrame::draw(context);
}

void QxFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    ++drawCount;
    if (updateRect.isEmpty()) return;
    // The two-step drawing is used only when the modal overlaps the updated area.
    if (modalView && !modalIsDirectChild() && modalView->getSizeDirect().rectOverlap(updateRect)) {
        QxControl* modal = modalView;
        const bool shown = modal->visible;
        modal->visible = false;
        CFrame::drawRect(context, updateRect);
        modal->visible = shown;
        modal->drawRect(context, updateRect);
        if (topViewShown() && topView->getSizeDirect().rectOverlap(updateRect))
            topView->drawRect(context, updateRect);
        return;
    }
    CFrame::drawRect(context, updateRect);
}

CView* QxFrame::getViewAt(const CPoint& where, bool deep) const {
    (void)deep;
    if (!getFrame()) return nullptr;
    CPoint p(where);
    p.offset(-size.left, -size.top);
    for (long i = getNbViews() - 1; i >= 0; --i) {
        CView* v = getView(i);
        if (!v->isVisible() || !v->getMouseEnabled() || !insideInclusive(v->getMouseableArea(), p)) continue;
        auto* q = dynamic_cast<QxControl*>(v);
        if (!q || q->kind != kQxControlViewContainer || !q->isViewContainer()) return v;
        if (QxControl* hit = static_cast<QxViewContainer*>(q)->getViewAt(p)) return hit;
    }
    return nullptr;
}

void QxFrame::hideInfos() {
    for (long i = 0; i < getNbViews(); ++i) {
        auto* q = dynamic_cast<QxControl*>(getView(i));
        if (!q) continue;
        // A container hides its children's infos before its own.
        if (q->isViewContainer()) static_cast<QxViewContainer*>(q)->hideInfos();
        q->hideInfo();
    }
}
