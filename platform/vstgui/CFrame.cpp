/*
 * Implements the top frame. It keeps a cairo image surface of its size, collects invalidated
 * rectangles into one union, and repaints that union through a fresh CDrawContext on idle or
 * render. When a CNativeViewLayer is installed, native duties such as view creation, invalidation,
 * cursor, mouse queries and zoom are passed to it. A registry of live frames lets callers test a
 * frame pointer before use. Mouse location and buttons recorded from platform events are the
 * fallback when the layer cannot report them.
 */
#include "CFrame.h"

#include "CDrawContext.h"
#include "CNativeViewLayer.h"
#include "KitCairo.h"
#include "VSTGUIEditorInterface.h"

#include <cstring>
#include <set>
#include <utility>

using namespace VSTGUI;

namespace {

// A function-local static builds the set on first use, whichever frame is constructed first.
std::set<const CFrame*>& liveFrames() {
    static std::set<const CFrame*> frames;
    return frames;
}

CNativeViewLayer* layer() {
    return CNativeViewLayer::installed();
}

bool encloses(const CRect& outer, const CRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

CFrame::CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor, void* windowController)
    : CViewContainer(size, nullptr), systemWindow(systemWindow), windowController(windowController),
      editor(editor) {
    pParentFrame = this;
    bIsAttached = true;
    liveFrames().insert(this);
    surface = kit::newImageSurface(size.width(), size.height());
    invalidArea = localBounds(); // the first idle draws everything
    if (systemWindow)
        if (CNativeViewLayer* l = layer()) platformView = l->createView(this, size);
}

CFrame::~CFrame() {
    // Children are removed first, while the frame is still live and its surface and native view
    // still exist.
    removeAll(true);
    focusView = nullptr;
    if (platformView)
        if (CNativeViewLayer* l = layer()) l->destroyView(platformView, getQxAudioUnitFlag());
    if (surface) cairo_surface_destroy(surface);
    liveFrames().erase(this);
}

bool CFrame::isLive(const CFrame* frame) {
    return frame && liveFrames().count(frame) != 0;
}

CRect CFrame::localBounds() const {
    return CRect(0, 0, size.width(), size.height());
}

void CFrame::viewDestroyed(CView* view) {
    if (focusView == view) focusView = nullptr;
}

void CFrame::idle() {
    invalidDirtyViews();
    if (!invalidArea.isEmpty()) render(invalidArea);
}

void CFrame::render() {
    render(localBounds());
}

void CFrame::render(const CRect& area) {
    CRect r(area);
    r.bound(localBounds());
    // The pending area is cleared only when this render covers all of it. For example, with
    // invalid (0,0,100,100), rendering (0,0,50,100) leaves the whole union pending, so the next
    // idle redraws it. Clearing happens even when there is no surface.
    if (encloses(r, invalidArea)) invalidArea = CRect();
    if (!surface || r.isEmpty()) return;
    CDrawContext context(this, surface);
    // The clip keeps children drawn by drawRect inside the bounded area.
    context.setClipRect(r);
    drawRect(&context, r);
}

CDrawContext* CFrame::createDrawContext() {
    return new CDrawContext(this, surface);
}

CColor CFrame::getPixel(long x, long y) const {
    return kit::surfacePixel(surface, x, y);
}

bool CFrame::writePNG(const char* path) const {
    std::string error;
    return path && kit::writeSurfacePNG(surface, path, error);
}

// A rectangle lying wholly outside the frame ends up empty after bounding and is dropped.
// Otherwise both the union and the native layer receive the bounded rectangle.
void CFrame::invalidRect(const CRect rect) {
    CRect r(rect);
    r.bound(localBounds());
    if (r.isEmpty()) return;
    invalidArea.unite(r);
    if (platformView)
        if (CNativeViewLayer* l = layer()) l->invalidRect(platformView, r);
}

void CFrame::invalid() {
    // The frame's own dirty mark is cleared because the whole frame is about to be pending anyway.
    CView::setDirty(false);
    invalidRect(localBounds());
}

void CFrame::setViewSize(CRect& rect, bool invalidate) {
    // The size is compared before CViewContainer::setViewSize updates it. Only a change in width
    // or height replaces the surface and schedules a full redraw; a move keeps the existing
    // pixels.
    const bool resized = rect.width() != size.width() || rect.height() != size.height();
    CViewContainer::setViewSize(rect, invalidate);
    if (resized) {
        if (surface) cairo_surface_destroy(surface);
        surface = kit::newImageSurface(size.width(), size.height());
        invalidArea = localBounds();
    }
}

long CFrame::onKeyDown(VstKeyCode& keyCode) {
    // The focus view sees the key first. A result of -1 means it did not handle the key, and the
    // container then gets it.
    if (focusView)
        if (const long result = focusView->onKeyDown(keyCode); result != -1) return result;
    return CViewContainer::onKeyDown(keyCode);
}

long CFrame::onKeyUp(VstKeyCode& keyCode) {
    if (focusView)
        if (const long result = focusView->onKeyUp(keyCode); result != -1) return result;
    return CViewContainer::onKeyUp(keyCode);
}

bool CFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CFrame") == 0) || CViewContainer::isTypeOf(type);
}

CMouseEventResult CFrame::platformOnMouseDown(CPoint where, long buttons) {
    mouseLocation = where;
    mouseLocationKnown = true;
    mouseButtons = buttons;
    return onMouseDown(where, buttons, 0);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint where, long buttons) {
    mouseLocation = where;
    mouseLocationKnown = true;
    // Buttons are recorded as 0 after a release, but the handler still receives the buttons that
    // were passed in.
    mouseButtons = 0;
    return onMouseUp(where, buttons, 0);
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint where, long buttons) {
    mouseLocation = where;
    mouseLocationKnown = true;
    mouseButtons = buttons;
    return onMouseMoved(where, buttons, 0);
}

bool CFrame::platformOnWheel(CPoint where, CMouseWheelAxis axis, float distance, long buttons) {
    mouseLocation = where;
    mouseLocationKnown = true;
    // The wheel updates only the location; the recorded buttons stay as they were.
    return onWheel(where, axis, distance, buttons);
}

void CFrame::platformOnMouseExited() {
    mouseLocationKnown = false;
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    // The layer's live answer takes priority. The last recorded location is the fallback, and the
    // call returns false once the mouse has exited.
    if (platformView)
        if (CNativeViewLayer* l = layer(); l && l->getMouseLocation(platformView, where)) return true;
    if (!mouseLocationKnown) return false;
    where = mouseLocation;
    return true;
}

long CFrame::getCurrentMouseButtons() const {
    long buttons = 0;
    if (platformView)
        if (CNativeViewLayer* l = layer(); l && l->getMouseButtons(buttons)) return buttons;
    return mouseButtons;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    focusView = view;
    if (old) old->looseFocus();
    // The old view's looseFocus may itself change the focus, so the new view takes focus only if
    // it is still the focus view. A view that does not want focus stays the focus view without
    // taking focus.
    if (view && focusView == view && view->wantsFocus()) view->takeFocus();
}

void CFrame::beginEdit(long index) {
    if (editor) editor->beginEdit(index);
}

void CFrame::endEdit(long index) {
    if (editor) editor->endEdit(index);
}

void CFrame::doIdleStuff() {
    if (editor) editor->doIdleStuff();
}

void CFrame::setCursor(CCursorType type) {
    cursor = type;
    if (CNativeViewLayer* l = layer()) l->setCursor(type);
}

void CFrame::openManual(const char* name) {
    // The request is recorded even without a layer, and a null name becomes empty.
    openRequests.push_back(std::string("manual:") + (name ? name : ""));
    if (CNativeViewLayer* l = layer()) l->openManual(name ? name : "");
}

void CFrame::openWeblink(const char* url) {
    openRequests.push_back(std::string("url:") + (url ? url : ""));
    if (CNativeViewLayer* l = layer()) l->openURL(url ? url : "");
}

std::string CFrame::takeDragOutFile() {
    // The file is returned and emptied in one step, so each file is handed out once.
    return std::exchange(dragOutFile, std::string());
}

void CFrame::recreateNSView() {
    CNativeViewLayer* l = layer();
    if (!platformView || !l) return;
    // The new view is created only with a system window; without one the frame is left headless.
    // The rectangle's size is unchanged, so setViewSize keeps the surface.
    l->destroyView(platformView, getQxAudioUnitFlag());
    platformView = nullptr;
    if (systemWindow) {
        platformView = l->createView(this, size);
        CRect moved(size);
        moved.moveTo(0, 0);
        setViewSize(moved, false);
        setMouseableArea(moved);
    }
}

void CFrame::reinit(int w, int h) {
    if (platformView)
        if (CNativeViewLayer* l = layer())
            l->zoomView(platformView, editor ? editor->getScaleFactor() : 1.0f, w, h);
}

CRect CFrame::getShownRect() const {
    CRect r = localBounds();
    CCoord width = 0, height = 0;
    if (CNativeViewLayer* l = layer(); l && platformView && l->getShownSize(platformView, width, height)) {
        // Only a positive size smaller than the frame trims it. A frame of 800x600 in a window
        // reported as 700x0 gives (0,0,700,600).
        if (width > 0 && width < r.right) r.right = width;
        if (height > 0 && height < r.bottom) r.bottom = height;
    }
    return r;
}

void CFrame::getScreenSize(int* width, int* height) {
    int w = 0, h = 0;
    CNativeViewLayer* l = layer();
    if (!l || !l->getScreenSize(w, h)) return;
    // Null pointers are skipped, so a caller can ask for one dimension only.
    if (width) *width = w;
    if (height) *height = h;
}
