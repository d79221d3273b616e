/*
 * Base behaviour for every view: background drawing, dirty and invalidation state, geometry, and
 * default handlers that return not-implemented (mouse), false (wheel, drop) or -1 (keys) so
 * containers can tell an event went unhandled. attached sets the parent links and removed clears
 * them. Invalidation and coordinate conversion climb the parent views, each container applying its
 * own offset. The destructor detaches the view from its kit container and from the frame.
 */
#include "CView.h"

#include "CBitmap.h"
#include "CFrame.h"

#include <cstring>

namespace VSTGUI {

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView() {
    if (pBackground) pBackground->forget();
    // Lets the holding container drop the view from its child list and its pointer and drag slots.
    if (kitContainer) kitContainer->forgetChild(this);
    // The frame is told only while it is live and when it is not this view itself.
    if (pParentFrame && pParentFrame != this && CFrame::isLive(pParentFrame))
        pParentFrame->viewDestroyed(this);
}

void CView::draw(CDrawContext* context) {
    if (!pBackground) return;
    if (bTransparencyEnabled)
        pBackground->drawTransparent(context, size);
    else
        pBackground->draw(context, size);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
    (void)updateRect;
    draw(context);
    setDirty(false);
}

bool CView::checkUpdate(const CRect& updateRect) const {
    return updateRect.rectOverlap(size);
}

void CView::invalidRect(const CRect rect) {
    if (!bIsAttached) return;
    // A view with a parent view asks it, and a container shifts the rectangle into its own
    // parent's coordinates. Only a view without a parent view goes to the frame directly.
    if (pParentView)
        pParentView->invalidRect(rect);
    else if (pParentFrame && pParentFrame != this)
        pParentFrame->invalidRect(rect);
}

void CView::invalid() {
    // The dirty flag is cleared because the invalidation request now covers the redraw.
    setDirty(false);
    invalidRect(size);
}

void CView::setVisible(bool state) {
    if (bVisible == state) return;
    bVisible = state;
    // Becoming visible marks the view for the next redraw pass. Hiding invalidates its area so
    // whatever lies under it is repainted.
    if (state)
        setDirty(true);
    else
        invalidRect(size);
}

CMouseEventResult CView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    return kMouseEventNotImplemented;
}

void CView::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
}

CMouseEventResult CView::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    return kMouseEventNotImplemented;
}

bool CView::hitTest(const CPoint& where, const long buttons) {
    (void)buttons;
    return mouseableArea.pointInside(where);
}

bool CView::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where, (void)distance, (void)buttons;
    return false;
}

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const long& buttons) {
    // X-axis distances are negated: an X distance of 2.0 reaches the one-axis form as -2.0.
    return onWheel(where, axis == kMouseWheelAxisX ? -distance : distance, buttons);
}

bool CView::onDrop(CDragContainer* drag, const CPoint& where) {
    (void)drag, (void)where;
    return false;
}

void CView::onDragEnter(CDragContainer* drag, const CPoint& where) {
    (void)drag, (void)where;
}

void CView::onDragLeave(CDragContainer* drag, const CPoint& where) {
    (void)drag, (void)where;
}

void CView::onDragMove(CDragContainer* drag, const CPoint& where) {
    (void)drag, (void)where;
}

long CView::onKeyDown(VstKeyCode& keyCode) {
    (void)keyCode;
    return -1;
}

long CView::onKeyUp(VstKeyCode& keyCode) {
    (void)keyCode;
    return -1;
}

void CView::setViewSize(CRect& rect, bool invalid) {
    // The mouseable area follows only while it still equals the old rectangle, so a custom area
    // set by setMouseableArea is kept.
    if (mouseableArea == size) mouseableArea = rect;
    size = rect;
    if (invalid) setDirty(true);
}

CRect CView::getVisibleSize() const {
    CRect visible(size);
    if (!pParentView) return visible;
    CRect parent = pParentView->getVisibleSize();
    if (kitContainer) {
        // the parent's visible part, in the coordinates of its subviews
        const CRect& placed = kitContainer->containerRect();
        // The parent's visible rectangle is in the grandparent's coordinates, and subtracting the
        // container's corner moves it into this view's coordinates. For a parent at (100,50) with
        // visible (100,50,300,250), this gives (0,0,200,200), and a child at (150,0,250,100) is
        // bounded to (150,0,200,100).
        parent.offset(-placed.left, -placed.top);
    }
    return visible.bound(parent);
}

CPoint& CView::frameToLocal(CPoint& point) const {
    return pParentView ? pParentView->frameToLocal(point) : point;
}

CPoint& CView::localToFrame(CPoint& point) const {
    return pParentView ? pParentView->localToFrame(point) : point;
}

void CView::setBackground(CBitmap* background) {
    // The new bitmap is remembered before the old one is forgotten, so setting the same bitmap
    // again keeps it alive.
    if (background) background->remember();
    if (pBackground) pBackground->forget();
    pBackground = background;
    setDirty(true);
}

bool CView::removed(CView* parent) {
    (void)parent;
    pParentView = nullptr;
    bIsAttached = false;
    return true;
}

bool CView::attached(CView* parent) {
    pParentView = parent;
    // The frame is taken from the parent only when the parent has one; otherwise a frame set
    // earlier stays.
    if (parent && parent->getFrame()) pParentFrame = parent->getFrame();
    bIsAttached = true;
    return true;
}

VSTGUIEditorInterface* CView::getEditor() const {
    return pParentFrame ? pParentFrame->getEditor() : nullptr;
}

bool CView::isTypeOf(const char* type) const {
    return type && std::strcmp(type, "CView") == 0;
}

void CView::setLayerSize(bool restore) {
    // Calls pair up as false then true; each restore puts back the rectangle saved last.
    if (restore) {
        size = layerSavedSize;
    } else {
        layerSavedSize = size;
        size.moveTo(0, 0);
    }
}

} // namespace VSTGUI
