/*
 * Implements a container that keeps an ordered list of child controls, each with an offset from
 * the container's top-left corner and a flag telling whether the container deletes it. Adding,
 * moving and resizing keep each stored offset and the child's frame-coordinate rectangle in step
 * through placeChild. Drawing goes in list order, so later children paint on top, while mouse,
 * wheel and drag look-ups walk the list backwards to reach the topmost child first. Presses are
 * remembered per pointer index in mouseDownControls so that moves and releases reach the same
 * child, and removing a child clears every such reference.
 */
#include "QxViewContainer.h"

#include "QxFrame.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;
using qxgui::insideInclusive;

QxViewContainer::QxViewContainer(const CRect& size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr) {
    kind = kQxControlViewContainer;
}

// removeAll deletes owned children before the offscreen context is freed.
QxViewContainer::~QxViewContainer() {
    removeAll();
    delete offscreen;
    offscreen = nullptr;
}

QxViewContainer::Child* QxViewContainer::find(QxControl* control) {
    for (Child& c : children)
        if (c.control == control) return &c;
    return nullptr;
}

// Offsets are relative, so a container corner at (100,50) and an offset of (10,-5) put the child
// at (110,45).
void QxViewContainer::placeChild(const Child& child) {
    child.control->moveTo(size.left + static_cast<long>(child.x), size.top + static_cast<long>(child.y));
}

void QxViewContainer::addControl(QxControl* control, int x, int y) {
    // Null, self and already-listed controls are ignored, so a control appears in the list at most
    // once.
    if (!control || control == this || find(control)) return;
    // A control has one owner: leaving the previous one keeps it from being deleted twice.
    if (control->owner) control->owner->removeControl(control);
    // Entries added here are always marked owned, so removeAll deletes them, while removeControl
    // only detaches.
    Child entry{control, x, y, true};
    // The value -10000 keeps the child where it is: the offset is stored as (0,0) and the child is
    // not moved, so it jumps to the corner at the next placeChild, for example when the container
    // moves.
    if (x == -10000) entry.x = entry.y = 0;
    children.push_back(entry);
    control->owner = this;
    if (x != -10000) placeChild(entry);
    control->attached(this);
    control->setDirty(true);
}

void QxViewContainer::addControlCenterX(QxControl* control, int y) {
    if (!control) return;
    // The child is centred on half widths: a 200-wide container and a 50-wide child give x = 75.
    addControl(control, static_cast<int>(size.width() / 2 - control->getViewSize().width() / 2), y);
}

void QxViewContainer::removeControl(QxControl* control) {
    auto it = std::find_if(children.begin(), children.end(),
                           [control](const Child& c) { return c.control == control; });
    if (it == children.end()) return;
    children.erase(it);
    // Press, hover and drag references are cleared so that no later event reaches a child that has
    // left.
    for (auto*& c : mouseDownControls)
        if (c == control) c = nullptr;
    if (hoverControl == control) hoverControl = nullptr;
    if (dragTarget == control) dragTarget = nullptr;
    // The owner is reset only if it still points here, and removed() is called only if this
    // container is the kit parent view.
    if (control->owner == this) control->owner = nullptr;
    if (control->getParentView() == this) control->removed(this);
}

void QxViewContainer::removeAll() {
    // The list is swapped out first, so anything run while children are deleted sees an empty
    // container and find() fails.
    std::vector<Child> old;
    old.swap(children);
    mouseDownControls[0] = mouseDownControls[1] = nullptr;
    hoverControl = dragTarget = nullptr;
    for (const Child& c : old) {
        c.control->owner = nullptr;
        if (c.owned)
            delete c.control;
        else if (c.control->getParentView() == this)
            c.control->removed(this);
    }
}

void QxViewContainer::readjustControl(QxControl* control, int x, int y) {
    if (Child* c = find(control)) {
        c->x = x;
        c->y = y;
        placeChild(*c);
    }
}

void QxViewContainer::readjustAllControls(int dx, int dy) {
    for (Child& c : children) {
        c.x += dx;
        c.y += dy;
        placeChild(c);
    }
}

void QxViewContainer::getRelativeCtrlPos(QxControl* control, int& x, int& y) {
    if (Child* c = find(control)) {
        x = static_cast<int>(c->x);
        y = static_cast<int>(c->y);
    }
}

// Moves the child with this tag to offset (x,y); a negative width or height keeps that dimension.
// The mouseable area is shifted by the same delta and grown by the size change, keeping its
// margins. For example, view (0,0,40,20) with mouse (-2,-2,42,22) and width 60 gives view right 60
// and mouse right 62.
void QxViewContainer::setPos(int tag, long x, long y, int width, int height) {
    Child* c = getControlPosByTag(tag);
    if (!c) return;
    c->x = x;
    c->y = y;
    QxControl* ctl = c->control;
    CRect r(ctl->getViewSize());
    CRect mouse(ctl->getMouseableArea());
    const long dx = size.left + x - r.left, dy = size.top + y - r.top;
    r.offset(dx, dy);
    mouse.offset(dx, dy);
    if (width >= 0) {
        // The mouseable area must be adjusted before r.right changes, because it uses the old
        // width.
        mouse.right += width - r.width();
        r.right = r.left + width;
    }
    if (height >= 0) {
        mouse.bottom += height - r.height();
        r.bottom = r.top + height;
    }
    if (ctl->kind == kQxControlImage) ctl->setImageRect(r);
    ctl->setViewSize(r, true);
    ctl->setMouseableArea(mouse);
}

// p is in frame coordinates, and the stored offset is derived from it by subtracting the
// container's corner.
void QxViewContainer::setControlPositionAbsolut(CPoint& p, int tag) {
    Child* c = getControlPosByTag(tag);
    if (!c) return;
    CRect r(c->control->getViewSize());
    r.moveTo(p);
    c->control->setViewSize(r, true);
    c->x = p.x - size.left;
    c->y = p.y - size.top;
}

// As in setControlPositionAbsolut, p is in frame coordinates; here the child is moved through
// setViewAndMouseSize instead of setViewSize.
void QxViewContainer::setNewRelativePosition(CPoint p, int tag) {
    Child* c = getControlPosByTag(tag);
    if (!c) return;
    CRect r(c->control->getViewSize());
    r.moveTo(p);
    c->control->setViewAndMouseSize(r);
    c->x = p.x - size.left;
    c->y = p.y - size.top;
}

// Width is always applied and height only when it is non-negative. The top-left corner stays put,
// so the stored offset is unchanged.
void QxViewContainer::setNewWidthHeight(int tag, int width, int height) {
    QxControl* ctl = getControlByTag(tag);
    if (!ctl) return;
    CRect r(ctl->getViewSize());
    r.right = r.left + width;
    if (height >= 0) r.bottom = r.top + height;
    ctl->setViewAndMouseSize(r);
}

// Fits the container to the union of the visible children's mouseable areas while the children
// keep their frame positions. With the container at left 0 and box.left 10, readjustAllControls
// first shifts every offset by -10 (offset 10 becomes 0, position 0). setViewSize then moves the
// container to 10 and re-places the child at 10.
void QxViewContainer::optimiseSize() {
    CRect box;
    bool any = false;
    for (const Child& c : children) {
        if (!c.control->isVisible()) continue;
        const CRect& m = c.control->getMouseableArea();
        if (!any) {
            box = m;
            any = true;
        } else {
            box.left = std::min(box.left, m.left);
            box.top = std::min(box.top, m.top);
            box.right = std::max(box.right, m.right);
            box.bottom = std::max(box.bottom, m.bottom);
        }
    }
    readjustAllControls(static_cast<int>(size.left - box.left), static_cast<int>(size.top - box.top));
    setViewSize(box, true);
}

QxControl* QxViewContainer::getControlByTag(long tag) {
    Child* c = getControlPosByTag(tag);
    return c ? c->control : nullptr;
}

// The first child in list order with a matching tag wins.
QxViewContainer::Child* QxViewContainer::getControlPosByTag(long tag) {
    for (Child& c : children)
        if (c.control->getTag() == tag) return &c;
    return nullptr;
}

QxControl* QxViewContainer::getControlByType(int wanted) {
    for (Child& c : children)
        if (c.control->kind == wanted) return c.control;
    return nullptr;
}

QxControl* QxViewContainer::getFirstControl() {
    return children.empty() ? nullptr : children.front().control;
}

// Walks from the last child, the one drawn on top, and returns the first visible child that
// reports a hit.
QxControl* QxViewContainer::topmostHit(const CPoint& where, long buttons) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (it->control->isVisible() && it->control->hitTest(where, buttons)) return it->control;
    return nullptr;
}

QxControl* QxViewContainer::getViewAt(CPoint where) {
    return topmostHit(where, -1);
}

QxControl* QxViewContainer::getCurrentView() {
    CPoint p;
    if (!frame || !frame->getCurrentMouseLocation(p)) return nullptr;
    return getViewAt(p);
}

void QxViewContainer::setAllVisible(bool state) {
    for (Child& c : children) c.control->setVisible(state);
}

void QxViewContainer::setAllDirty(bool state) {
    for (Child& c : children) c.control->setDirty(state);
}

// Nested containers hide their children's infos before their own info is hidden.
void QxViewContainer::hideInfos() {
    for (Child& c : children) {
        if (c.control->isViewContainer()) static_cast<QxViewContainer*>(c.control)->hideInfos();
        c.control->hideInfo();
    }
}

// The old area is invalidated before the resize so that the region it leaves is redrawn. Children
// are re-placed only when the corner moves, so a pure resize leaves them in place.
void QxViewContainer::setViewSize(CRect& rect, bool invalid) {
    (void)invalid;
    if (frame) frame->invalidRect(size);
    const CPoint oldCorner = size.getTopLeft();
    CControl::setViewSize(rect, true);
    setMouseableArea(rect);
    if (!(size.getTopLeft() == oldCorner))
        for (const Child& c : children) placeChild(c);
}

// Only the flag is set, with no base call. On hide, the frame area is invalidated because the
// container stops drawing itself.
void QxViewContainer::setVisible(bool state) {
    visible = state;
    setDirty(true);
    if (!state && frame) frame->invalidRect(size);
}

// The offscreen spans the whole frame, because drawing uses frame coordinates. Without a frame no
// offscreen is created.
void QxViewContainer::enableOffscreen() {
    delete offscreen;
    offscreen = nullptr;
    if (!frame) return;
    offscreen =
        new COffscreenContext(frame, frame->getViewSize().width(), frame->getViewSize().height(), backColor);
}

// secondValue is set before the listener is called, so the listener can read both values.
void QxViewContainer::setValueAndSend(float v, float second) {
    setValue(v);
    secondValue = second;
    if (listener) listener->valueChanged(this);
}

// The first matching style draws, tried in the order bitmap, fill, nine-slice. Bitmap style with
// no bitmap falls through to fill. With an update rect the bitmap is drawn only over its overlap
// with the container, read at the same offset: update left/top (30,40) on a container at (10,10)
// reads the bitmap from (20,30).
void QxViewContainer::drawBackground(CDrawContext* target, const CRect* update) {
    if ((styleFlags & kQxStyleBitmap) && pBackground) {
        if (update) {
            CRect r(*update);
            r.bound(size);
            if (!r.isEmpty()) pBackground->draw(target, r, CPoint(r.left - size.left, r.top - size.top));
        } else {
            pBackground->draw(target, size, CPoint(0, 0));
        }
    } else if (styleFlags & kQxStyleFill) {
        CRect r(size);
        if (update) {
            r = *update;
            // Fill covers the update rect widened by one pixel on every side and clipped to the
            // container.
            r.inset(-1, -1);
            r.bound(size);
        }
        const CColor old = target->getFillColor();
        target->setFillColor(backColor);
        target->drawRect(r, kDrawFilled);
        target->setFillColor(old);
    } else if (styleFlags & kQxStyleNineSlice) {
        nineSlice.draw(size, target);
    }
}

void QxViewContainer::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    // With an offscreen everything is drawn into it and then copied over the container's rect at
    // the end.
    CDrawContext* target = offscreen ? offscreen : context;
    if (!(styleFlags & kQxStyleNone)) {
        drawBackground(target, nullptr);
        if (styleFlags & kQxStyleShadow) drawShadow(target, nullptr);
    }
    // A copy is iterated because a child's draw may change the list; find() skips children taken
    // out meanwhile.
    const std::vector<Child> list(children);
    for (const Child& c : list) {
        if (!find(c.control) || !c.control->isVisible()) continue;
        // A negative x offset moves the clip's left edge further left by that amount, and the
        // changed clip stays in effect for the children drawn after it.
        if (c.x < 0) {
            CRect clip;
            target->getClipRect(clip);
            clip.left += static_cast<long>(c.x);
            target->setClipRect(clip);
        }
        c.control->draw(target);
    }
    if (offscreen) offscreen->copyFrom(context, size, size.getTopLeft(), false, -1);
}

void QxViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!context || !checkUpdate(updateRect) || !isVisible()) return;
    CDrawContext* target = offscreen ? offscreen : context;
    drawBackground(target, &updateRect);
    const std::vector<Child> list(children);
    for (const Child& c : list) {
        if (!find(c.control) || !c.control->isVisible()) continue;
        // Only children that meet the update rect or are dirty are redrawn, and only the
        // container's own flag is cleared here.
        if (c.control->checkUpdate(updateRect) || c.control->isDirty())
            c.control->drawRect(target, updateRect);
    }
    if (offscreen) offscreen->copyFrom(context, size, size.getTopLeft(), false, -1);
    CControl::setDirty(false);
}

// Checks itself and its direct children; nested containers answer through their own isDirty.
bool QxViewContainer::isDirty() const {
    if (CControl::isDirty()) return true;
    for (const Child& c : children)
        if (c.control->isDirty()) return true;
    return false;
}

void QxViewContainer::invalid() {
    if (!isVisible()) return;
    // When the container itself is dirty, its whole rect is invalidated at once and its direct
    // children's flags are cleared without collecting their areas.
    if (CControl::isDirty()) {
        if (frame)
            frame->invalidRect(size);
        else
            invalidRect(size);
        for (Child& c : children) c.control->setDirty(false);
        CControl::setDirty(false);
        return;
    }
    CRect area;
    const std::vector<Child> list(children);
    for (const Child& c : list) {
        QxControl* ctl = c.control;
        if (!find(ctl) || !ctl->isVisible() || !ctl->isDirty()) continue;
        // Dirty nested containers invalidate themselves; other dirty children are merged into one
        // area and cleared.
        if (ctl->isViewContainer()) {
            ctl->invalid();
        } else {
            area.unite(ctl->getViewSize());
            ctl->setDirty(false);
        }
    }
    if (area.isEmpty()) return;
    if (frame)
        frame->invalidRect(area);
    else
        invalidRect(area);
}

CMouseEventResult QxViewContainer::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Only pointer indexes 0 and 1 are tracked.
    if (mouseIndex > 1 || !isVisible()) return kMouseEventNotHandled;
    const std::vector<Child> list(children);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        QxControl* c = it->control;
        if (!find(c)) continue;
        const bool tracked = c == mouseDownControls[0] || c == mouseDownControls[1];
        // A child already holding a pointer is skipped unless the press is the right button or the
        // child accepts a second pointer.
        if (buttons != kRButton && tracked && !c->acceptsSecondMouse()) continue;
        const CMouseEventResult result = c->onMouseDown(where, buttons, mouseIndex);
        // A child that handles the press but wants no further events ends the search without being
        // tracked.
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) return result;
        if (result == kMouseEventHandled) {
            // the child may have taken itself out while it handled the press
            if (find(c)) mouseDownControls[mouseIndex] = c;
            break;
        }
    }
    // If no child took the press, the modal rule decides. kQxModalCloseOutside closes on a press
    // outside size, and kQxModalCloseAfterUp closes here as well as on release.
    if (mouseDownControls[mouseIndex]) return kMouseEventHandled;
    const bool inside = insideInclusive(size, where);
    const bool close = modalMode == kQxModalCloseAfterUp || modalMode == kQxModalCloseAnyClick ||
                       (modalMode == kQxModalCloseInside && inside) ||
                       (modalMode == kQxModalCloseOutside && !inside);
    if (close) {
        looseFocus();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult QxViewContainer::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // This one-shot flag swallows the next release before anything else, even the index check.
    if (ignoreNextMouseUp) {
        ignoreNextMouseUp = false;
        return kMouseEventHandled;
    }
    if (mouseIndex > 1) return kMouseEventNotHandled;
    CMouseEventResult result = kMouseEventHandled;
    if (QxControl* c = mouseDownControls[mouseIndex]) {
        mouseDownControls[mouseIndex] = nullptr;
        result = c->onMouseUp(where, buttons, mouseIndex);
    }
    // After-up popups close on every release of pointer 0 or 1, whether or not a child was
    // tracking it.
    if (modalMode == kQxModalCloseAfterUp) looseFocus();
    return result;
}

CMouseEventResult QxViewContainer::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (mouseIndex > 1) return kMouseEventNotHandled;
    QxControl* c = mouseDownControls[mouseIndex];
    // While visible, moves go only to the pointer's tracked child; with none, the caller is told
    // that no more events are needed. Once hidden, the tracked child gets a cancel instead and its
    // slot is cleared.
    if (isVisible())
        return c ? c->onMouseMoved(where, buttons, mouseIndex)
                 : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (c) {
        mouseDownControls[mouseIndex] = nullptr;
        c->onMouseCancelled(mouseIndex);
    }
    return kMouseEventNotHandled;
}

void QxViewContainer::onMouseCancelled(unsigned mouseIndex) {
    if (mouseIndex > 1) return;
    if (QxControl* c = mouseDownControls[mouseIndex]) {
        mouseDownControls[mouseIndex] = nullptr;
        c->onMouseCancelled(mouseIndex);
    }
}

bool QxViewContainer::hasActiveMousing() {
    return mouseDownControls[0] || mouseDownControls[1];
}

// Only forgets the tracked children; no child receives onMouseUp.
void QxViewContainer::sendMouseUpToActiveMousingControls() {
    mouseDownControls[0] = mouseDownControls[1] = nullptr;
}

bool QxViewContainer::hitTest(const CPoint& where, const long buttons) {
    if (!insideInclusive(mouseableArea, where) || !isVisible() || !getMouseEnabled()) return false;
    // With hitTestChildren off, any point inside the container counts. Otherwise only points over
    // a child count, so empty parts of the container let presses through.
    if (!hitTestChildren) return true;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (it->control->hitTest(where, buttons)) return true;
    return false;
}

CMouseEventResult QxViewContainer::onMouseEntered(CPoint& where, const long& buttons) {
    (void)buttons;
    return isVisible() && insideInclusive(size, where) ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult QxViewContainer::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    return isVisible() ? kMouseEventHandled : kMouseEventNotHandled;
}

// Offered topmost first to children whose view rect contains the point; the first to return true
// stops the search.
bool QxViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!isVisible()) return false;
    const std::vector<Child> list(children);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!find(it->control) || !insideInclusive(it->control->getViewSize(), where)) continue;
        if (it->control->onWheel(where, distance, buttons)) return true;
    }
    return false;
}

// Keys go in list order, bottom child first, unlike the mouse. -1 means not handled, and the first
// other result is returned.
long QxViewContainer::onKeyDown(VstKeyCode& keyCode) {
    const std::vector<Child> list(children);
    for (const Child& c : list)
        if (const long r = c.control->onKeyDown(keyCode); r != -1) return r;
    return -1;
}

long QxViewContainer::onKeyUp(VstKeyCode& keyCode) {
    const std::vector<Child> list(children);
    for (const Child& c : list)
        if (const long r = c.control->onKeyUp(keyCode); r != -1) return r;
    return -1;
}

void QxViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
    QxControl* found = topmostHit(where, -1);
    if (dragTarget && dragTarget != found) dragTarget->onDragLeave(drag, where);
    dragTarget = found;
    if (found) found->onDragEnter(drag, where);
}

// dragTarget follows the topmost child under the pointer. Moving onto another child sends leave to
// the old one and enter to the new one. Moves are forwarded only while the pointer stays on the
// same child.
void QxViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
    QxControl* found = topmostHit(where, -1);
    if (!dragTarget) {
        dragTarget = found;
        if (found) found->onDragEnter(drag, where);
    } else if (found != dragTarget) {
        dragTarget->onDragLeave(drag, where);
        dragTarget = found;
        if (found) found->onDragEnter(drag, where);
    } else {
        found->onDragMove(drag, where);
    }
}

void QxViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
    if (dragTarget) dragTarget->onDragLeave(drag, where);
    dragTarget = nullptr;
}

// dragTarget is cleared before the drop is forwarded; a drop with no target returns false.
bool QxViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    QxControl* target = dragTarget;
    dragTarget = nullptr;
    return target ? target->onDrop(drag, where) : false;
}

void QxViewContainer::update(CDrawContext* context) {
    if (!isVisible()) return;
    updateInfo();
    const std::vector<Child> list(children);
    for (const Child& c : list)
        if (find(c.control)) c.control->update(context);
    // Hover tracking runs only when the frame enables it and no button is down. If the location
    // cannot be read, the hovered child gets exited and hover becomes null.
    if (frame && frame->hoverTracking && frame->getCurrentMouseButtons() == 0) {
        CPoint location;
        long noButtons = 0;
        QxControl* hit = frame->getCurrentMouseLocation(location) ? topmostHit(location, -1) : nullptr;
        if (hit != hoverControl) {
            if (hoverControl) hoverControl->onMouseExited(location, noButtons);
            hoverControl = hit;
            if (hit) hit->onMouseEntered(location, noButtons);
        }
    }
    // The callback runs after every child has been updated.
    if (updateCallback) updateCallback(this, updateCallbackData);
}

void QxViewContainer::showModal(QxModalMode mode, CPoint* where, long id, CRect* area, bool flag) {
    if (!frame) return;
    // Keeps the size and pushes the container left or up into the frame: frame width 800,
    // container 200 and x 700 give x 600. The caller's point is changed in place.
    if (where) {
        const long w = size.width(), h = size.height();
        const long fw = frame->getViewSize().width(), fh = frame->getViewSize().height();
        if (where->x + w > fw) where->x = fw - w;
        if (where->y + h > fh) where->y = fh - h;
        CRect r(where->x, where->y, where->x + w, where->y + h);
        setViewSize(r, true);
    }
    // A non-none fixedModalMode overrides the requested mode.
    modalMode = fixedModalMode != kQxModalNone ? fixedModalMode : mode;
    if (openIndicator) *openIndicator = 1.0f;
    setVisible(true);
    frame->addView(this);
    if (showCallback) {
        setAdditionalID(id);
        showCallback(this, showCallbackData);
    }
    QxControl::showModal(mode, where, id, area, flag);
}

void QxViewContainer::looseFocus() {
    // The modal view that was active before this one is restored only while this container is the
    // frame's modal view.
    if (frame && frame->modalView == this) {
        frame->modalView = previousModal;
        previousModal = nullptr;
        frame->setDirty(true);
    }
    if (openIndicator) *openIndicator = 0.0f;
    setVisible(false);
    if (frame) {
        // back under its owner, as before it was shown
        if (frame->removeView(this, false) && owner) attached(owner);
        frame->redrawAll = true;
    }
    // Pointer, hover and drag state is cleared so that a reopened popup starts without old
    // targets.
    mouseDownControls[0] = mouseDownControls[1] = nullptr;
    hoverControl = dragTarget = nullptr;
}

// Always closes and reports true, wherever the point is.
bool QxViewContainer::looseFocusWanted(CPoint& where) {
    (void)where;
    looseFocus();
    return true;
}

// Only this exact type name matches; the base class is not asked.
bool QxViewContainer::isTypeOf(const char* type) const {
    return type && std::strcmp(type, "QxVC") == 0;
}
