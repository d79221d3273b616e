/*
 * Holds subviews in a vector whose order is drawing order (first at the bottom) and reverse
 * hit-test order. Drawing, invalidation and input are routed from parent coordinates into child
 * coordinates by subtracting containerRect's top-left corner. Each child records its container in
 * kitContainer, which addView checks to refuse a second parent and which CView's destructor uses
 * to call forgetChild. A press records the hit child per pointer index, so moves, releases and
 * cancels reach it without a new hit test. Drags keep their current target in dragView.
 */
#include "CViewContainer.h"

#include "CBitmap.h"
#include "CControl.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "COffscreenContext.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
    pParentFrame = frame;
    if (background) setBackground(background);
}

CViewContainer::~CViewContainer() {
    CViewContainer::removeAll(true);
}

bool CViewContainer::addView(CView* view) {
    // Null, self and a view already held by a container are refused. No reference is added: the
    // caller's reference becomes the container's.
    if (!view || view == this || view->kitContainer) return false;
    children.push_back(view);
    view->kitContainer = this;
    view->attached(this);
    view->setDirty(true);
    return true;
}

bool CViewContainer::addView(CView* view, CRect& mouseableArea, bool mouseEnabled) {
    if (!addView(view)) return false;
    view->setMouseableArea(mouseableArea);
    view->setMouseEnabled(mouseEnabled);
    return true;
}

void CViewContainer::forgetChild(CView* view) {
    // Removes the view from the list and clears any tracking slot holding it, without invalidating
    // or notifying anyone. This lets the child's destructor call it too.
    children.erase(std::remove(children.begin(), children.end(), view), children.end());
    for (auto*& v : mouseDownViews)
        if (v == view) v = nullptr;
    if (dragView == view) dragView = nullptr;
    view->kitContainer = nullptr;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    if (!isChild(view)) return false;
    // Invalidated first, while the view's rectangle still refers to this container's coordinates.
    invalidRect(view->getViewSize());
    forgetChild(view);
    if (pParentFrame && CFrame::isLive(pParentFrame)) pParentFrame->viewDestroyed(view);
    view->removed(this);
    // Released last, after the frame and the view itself have been told.
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    std::vector<CView*> old;
    // The list is swapped out first, so anything done during removal works on an empty list rather
    // than the one being iterated.
    old.swap(children);
    mouseDownViews[0] = mouseDownViews[1] = nullptr;
    dragView = nullptr;
    for (CView* view : old) {
        // Cleared before forget, so a child destroyed by the release does not call back into this
        // container.
        view->kitContainer = nullptr;
        if (pParentFrame && CFrame::isLive(pParentFrame)) pParentFrame->viewDestroyed(view);
        view->removed(this);
        if (withForget) view->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const {
    return view && std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(long index) const {
    return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

bool CViewContainer::changeViewZOrder(CView* view, long newIndex) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    children.erase(it);
    // Clamped after the erase: in a list of 4, index 10 puts the view last (3) and -1 puts it
    // first.
    newIndex = std::clamp(newIndex, 0L, getNbViews());
    children.insert(children.begin() + newIndex, view);
    invalidRect(view->getViewSize());
    return true;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CPoint local(where);
    // A container at (100,50) maps (120,60) to (20,10) in child coordinates.
    local.offset(-containerRect().left, -containerRect().top);
    // The search starts from the top of the drawing order and uses visibility and the mouseable
    // area only, not the mouse-enabled state.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible() || !view->getMouseableArea().pointInside(local)) continue;
        // With deep, a hit container's result is returned even when null, so views below it are
        // not tried.
        if (deep)
            if (auto* container = dynamic_cast<CViewContainer*>(view))
                return container->getViewAt(local, deep);
        return view;
    }
    return nullptr;
}

CView* CViewContainer::getMouseDownView(unsigned mouseIndex) const {
    return mouseIndex < 2 ? mouseDownViews[mouseIndex] : nullptr;
}

void CViewContainer::setBackgroundColor(const CColor color) {
    backgroundColor = color;
    setDirty(true);
}

void CViewContainer::useOffscreen(bool state) {
    bDrawInOffscreen = state;
    setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) {
    drawRect(context, containerRect());
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    const CRect placed = containerRect();
    CRect area(updateRect);
    area.bound(placed);
    if (!context || area.isEmpty()) return;
    CRect local(area);
    local.offset(-placed.left, -placed.top);
    if (bDrawInOffscreen) {
        // The offscreen is the container's size and takes container coordinates directly. Only the
        // local part is drawn, then copied onto area in the target context.
        COffscreenContext offscreen(getFrame(), placed.width(), placed.height(), kTransparentCColor);
        offscreen.setClipRect(local);
        drawContents(&offscreen, local);
        offscreen.copyFrom(context, area, local.getTopLeft());
    } else {
        CRect oldClip;
        context->getClipRect(oldClip);
        const CPoint oldOffset = context->getOffset();
        CRect clip(area);
        // The clip is narrowed to the updated area within the existing clip, and the offset moves
        // to the container's corner. Both are restored afterwards for the views drawn next.
        context->setClipRect(clip.bound(oldClip));
        context->setOffset(CPoint(oldOffset.x + placed.left, oldOffset.y + placed.top));
        drawContents(context, local);
        context->setOffset(oldOffset);
        context->setClipRect(oldClip);
    }
    // Only the container's own flag is cleared. Children outside the update stay dirty, and
    // isDirty keeps reporting them.
    CView::setDirty(false);
}

void CViewContainer::drawContents(CDrawContext* context, const CRect& updateRect) {
    CRect clip;
    context->getClipRect(clip);
    drawBackgroundRect(context, updateRect);
    for (size_t i = 0; i < children.size(); ++i) {
        CView* view = children[i];
        if (!view->isVisible() || !view->checkUpdate(updateRect)) continue;
        CRect viewClip(view->getViewSize());
        viewClip.bound(updateRect).bound(clip);
        if (viewClip.isEmpty()) continue;
        // Each child is clipped to its rectangle, the update area and the clip the container
        // already had.
        context->setClipRect(viewClip);
        view->drawRect(context, updateRect);
    }
    context->setClipRect(clip);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
    const CRect placed = containerRect();
    CRect r(updateRect);
    // The update is cut to the container's own extent: a 200x100 container bounds (150,80,300,200)
    // to (150,80,200,100).
    r.bound(CRect(0, 0, placed.width(), placed.height()));
    if (r.isEmpty()) return;
    if (pBackground) {
        // The bitmap is read at backgroundOffset plus the drawn corner, so the offset shifts the
        // bitmap under a fixed container.
        const CPoint source(backgroundOffset.x + r.left, backgroundOffset.y + r.top);
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, source);
        else
            pBackground->draw(context, r, source);
    } else if (!bTransparencyEnabled) {
        const CColor oldFill = context->getFillColor();
        context->setFillColor(backgroundColor);
        context->drawRect(r, kDrawFilled);
        context->setFillColor(oldFill);
    }
}

bool CViewContainer::isDirty() const {
    // A container is dirty when it or any visible child is, recursing through nested containers.
    if (CView::isDirty()) return true;
    for (CView* view : children)
        if (view->isVisible() && view->isDirty()) return true;
    return false;
}

void CViewContainer::invalid() {
    CView::setDirty(false);
    // This calls CView::invalidRect, since this class's override would shift size, already in
    // parent coordinates, by the container's corner again.
    CView::invalidRect(size);
}

void CViewContainer::invalidDirtyViews() {
    if (CView::isDirty()) {
        invalid();
        return;
    }
    // a copy: invalidating may change the list (a view closing itself)
    const std::vector<CView*> views(children);
    for (CView* view : views) {
        // isChild skips views removed by an earlier invalidation in the same pass.
        if (!isChild(view) || !view->isVisible() || !view->isDirty()) continue;
        if (auto* container = dynamic_cast<CViewContainer*>(view))
            container->invalidDirtyViews();
        else
            view->invalid();
    }
}

void CViewContainer::invalidRect(const CRect rect) {
    const CRect placed = containerRect();
    CRect r(rect);
    // A child rectangle (10,10,50,50) in a container at (100,50,200,150) becomes (110,60,150,100),
    // cut to the container.
    r.offset(placed.left, placed.top);
    r.bound(placed);
    if (r.isEmpty()) return;
    CView::invalidRect(r);
}

CView* CViewContainer::viewUnder(const CPoint& local) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getMouseEnabled() && (*it)->hitTest(local, -1)) return *it;
    return nullptr;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Only pointer indexes 0 and 1 have tracking slots.
    if (mouseIndex > 1) return kMouseEventNotHandled;
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible() || !view->getMouseEnabled() || !view->hitTest(local, buttons)) continue;
        const bool tracked = view == mouseDownViews[0] || view == mouseDownViews[1];
        // A child already tracking a pointer gets another press only if it accepts a second mouse,
        // or when buttons is exactly the right button.
        if (tracked && !view->acceptsSecondMouse() && buttons != kRButton) continue;
        // right button or a modifier: the listener may take the press first
        if (auto* control = dynamic_cast<CControl*>(view);
            control && control->getListener() && (buttons & 0xff) > 7) {
            // When the low byte of buttons is above 7, the listener is asked first. A non-zero
            // answer ends the press here and records no mouse-down view.
            if (control->getListener()->controlModifierClicked(control, buttons) != 0)
                return kMouseEventHandled;
        }
        if (view->wantsFocus() && pParentFrame && CFrame::isLive(pParentFrame))
            pParentFrame->setFocusView(view);
        // the view may remove itself while it handles the press: not touched afterwards
        const CMouseEventResult result = view->onMouseDown(local, buttons, mouseIndex);
        // Only a fully handled press is tracked, and a child that removed itself is not recorded.
        if (result == kMouseEventHandled && isChild(view)) mouseDownViews[mouseIndex] = view;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (mouseIndex > 1 || !mouseDownViews[mouseIndex]) return kMouseEventNotHandled;
    CView* view = mouseDownViews[mouseIndex];
    // The slot is cleared before the call, so it is free even if the handler re-enters the
    // container or removes the view.
    mouseDownViews[mouseIndex] = nullptr;
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    return view->onMouseUp(local, buttons, mouseIndex);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (mouseIndex > 1 || !mouseDownViews[mouseIndex]) return kMouseEventNotHandled;
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    return mouseDownViews[mouseIndex]->onMouseMoved(local, buttons, mouseIndex);
}

void CViewContainer::onMouseCancelled(unsigned mouseIndex) {
    if (mouseIndex > 1 || !mouseDownViews[mouseIndex]) return;
    CView* view = mouseDownViews[mouseIndex];
    mouseDownViews[mouseIndex] = nullptr;
    view->onMouseCancelled(mouseIndex);
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // The one-axis form is treated as a vertical wheel.
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const long& buttons) {
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible() || !view->getMouseEnabled() || !view->hitTest(local, buttons)) continue;
        if (view->onWheel(local, axis, distance, buttons)) return true;
        // a plain view under the mouse ends the search; a container lets the views below try
        if (!dynamic_cast<CViewContainer*>(view)) return false;
    }
    return false;
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    CView* view = viewUnder(local);
    // A drop ends the drag. The target is found again by hit test rather than taken from dragView.
    dragView = nullptr;
    return view ? view->onDrop(drag, local) : false;
}

void CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    dragView = viewUnder(local);
    if (dragView) dragView->onDragEnter(drag, local);
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    if (dragView) dragView->onDragLeave(drag, local);
    dragView = nullptr;
}

void CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
    CPoint local(where);
    local.offset(-containerRect().left, -containerRect().top);
    CView* view = viewUnder(local);
    // The same view under the point only gets a move. Otherwise the old target gets a leave and
    // the new one an enter at the same point, and empty space leaves no target.
    if (view == dragView) {
        if (view) view->onDragMove(drag, local);
        return;
    }
    if (dragView) dragView->onDragLeave(drag, local);
    dragView = view;
    if (view) view->onDragEnter(drag, local);
}

long CViewContainer::onKeyDown(VstKeyCode& keyCode) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (const long result = (*it)->onKeyDown(keyCode); result != -1) return result;
    return -1;
}

long CViewContainer::onKeyUp(VstKeyCode& keyCode) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (const long result = (*it)->onKeyUp(keyCode); result != -1) return result;
    return -1;
}

CPoint& CViewContainer::frameToLocal(CPoint& point) const {
    // The parent chain is applied first, then this container's corner: the reverse of
    // localToFrame's order.
    CView::frameToLocal(point);
    return point.offset(-containerRect().left, -containerRect().top);
}

CPoint& CViewContainer::localToFrame(CPoint& point) const {
    point.offset(containerRect().left, containerRect().top);
    return CView::localToFrame(point);
}

bool CViewContainer::removed(CView* parent) {
    // Children are told before the container drops its own links.
    for (CView* view : children) view->removed(this);
    return CView::removed(parent);
}

bool CViewContainer::attached(CView* parent) {
    // The container's links come first, so children can read the frame through getFrame when they
    // attach.
    CView::attached(parent);
    for (CView* view : children) view->attached(this);
    return true;
}

bool CViewContainer::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CViewContainer") == 0) || CView::isTypeOf(type);
}

} // namespace VSTGUI
