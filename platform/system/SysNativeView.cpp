/*
 * Shows a plug-in's VSTGUI frame on cairo image surfaces that draw with no window at all, and
 * shows them through SysX11Display when the host's parent has an X11 window. SysParentView stands
 * for the host's parent window: a frame's system window pointer is recognised as one by a magic
 * first word, and it composes its children's pixels into one image. SysNativeView owns one frame's
 * pixel surface and collects dirty areas that it draws through the frame. It also turns mouse,
 * wheel, key and drag events into frame calls. SysNativeViewLayer owns the live views and text
 * overlays and queues invalidations. Its display pass pumps X11 events, runs queued invalidations,
 * draws dirty views, then frees views and overlays released earlier.
 */
#include "SysNativeView.h"

#include "AudioEffectX.h"
#include "CBitmap.h"
#include "CDragContainer.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "CTextEdit.h"
#include "KitCairo.h"
#include "SysLaunch.h"
#include "SysPaths.h"
#include "SysTextOverlay.h"
#include "SysX11Display.h"
#include "VSTGUIEditorInterface.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

using namespace VSTGUI;

namespace qxsys {

namespace {

// First word of a live parent view; a frame's system window is only taken for one when it starts
// with it.
constexpr uint32_t kParentMagic = 0x51785056u;

// Shift, Command, Option and Control as the kit's word codes them.
long keyBits(unsigned modifiers) {
    // Command sets the kit's kControl bit and Control sets kApple; for example, Shift+Control
    // gives kShift|kApple.
    long bits = 0;
    if (modifiers & kSysShift) bits |= kShift;
    if (modifiers & kSysCommand) bits |= kControl;
    if (modifiers & kSysOption) bits |= kAlt;
    if (modifiers & kSysControl) bits |= kApple;
    return bits;
}

// A frame with no editor is drawn at scale 1.
float editorScale(CFrame* frame) {
    VSTGUIEditorInterface* editor = frame->getEditor();
    return editor ? editor->getScaleFactor() : 1.0f;
}

// Maps a button number to its bit in the layer's pressedMask. Buttons 3 and 4 use 8 and 16, and
// any other number gives 0, which leaves the mask unchanged.
unsigned pressedBit(int button) {
    switch (button) {
    case 0:
        return kSysPressedLeft;
    case 1:
        return kSysPressedRight;
    case 2:
        return kSysPressedMiddle;
    case 3:
        return 8u;
    case 4:
        return 16u;
    default:
        return 0;
    }
}

} // namespace

// A number outside 0–4 (the callers pass -1 for moves and wheel events) gives the modifier bits
// alone.
long sysMouseState(int buttonNumber, unsigned modifiers) {
    long buttons = 0;
    switch (buttonNumber) {
    case 0:
        buttons = kLButton;
        break;
    case 1:
        buttons = kRButton;
        break;
    case 2:
        buttons = kMButton;
        break;
    case 3:
        buttons = kButton4;
        break;
    case 4:
        buttons = kButton5;
        break;
    default:
        break;
    }
    return buttons | keyBits(modifiers);
}

// Compares the whole mask, not single bits: exactly 1 reads as left, exactly 2 as right, and 3 or
// more as middle. Two buttons held together therefore report the middle button.
long sysPressedButtonsState(unsigned pressedMask, unsigned modifiers) {
    long buttons = 0;
    if (pressedMask == 1)
        buttons = kLButton;
    else if (pressedMask == 2)
        buttons = kRButton;
    else if (pressedMask >= 3)
        buttons = kMButton;
    buttons |= keyBits(modifiers);
    // A left button with Control held reads as right, matching mouseDown: kLButton|kApple becomes
    // kRButton.
    if ((buttons & kLButton) && (buttons & kApple)) buttons = (buttons & ~(kLButton | kApple)) | kRButton;
    return buttons;
}

// Cursor types without a case fall back to the arrow; size-all shows a crosshair.
SysCursor sysCursorFor(CCursorType type) {
    switch (type) {
    case kCursorHSize:
        return SysCursor::kResizeLeftRight;
    case kCursorVSize:
        return SysCursor::kResizeUpDown;
    case kCursorSizeAll:
        return SysCursor::kCrosshair;
    case kCursorCopy:
        return SysCursor::kDragCopy;
    case kCursorNotAllowed:
        return SysCursor::kNotAllowed;
    case kCursorHand:
        return SysCursor::kOpenHand;
    default:
        return SysCursor::kArrow;
    }
}

// ---- parent view ----

// The magic word must be the first bytes of the object.
static_assert(std::is_standard_layout_v<SysParentView>);

// Negative sizes clamp to 0. The answered size starts equal to the view size, and the magic word
// is set here, so fromSystemWindow accepts the object as soon as it is constructed.
SysParentView::SysParentView(int width, int height)
    : magic(kParentMagic), viewWidth(std::max(width, 0)), viewHeight(std::max(height, 0)),
      answeredWidth(viewWidth), answeredHeight(viewHeight) {}

SysParentView::SysParentView(unsigned long x11Window, int width, int height) : SysParentView(width, height) {
    xParent = x11Window;
}

// Clearing the word makes fromSystemWindow refuse this object from here on. Children lose their
// parent pointer, so a later detach skips the parent.
SysParentView::~SysParentView() {
    magic = 0;
    for (SysNativeView* child : children) child->parent = nullptr;
    if (composed) cairo_surface_destroy(composed);
}

// Reads the first four bytes of whatever the frame offers as its system window, so that pointer
// must reach at least four readable bytes. memcpy avoids an unaligned or type-punned read.
// Anything without the magic word gives nullptr, and createView then refuses the frame.
SysParentView* SysParentView::fromSystemWindow(void* systemWindow) {
    if (!systemWindow) return nullptr;
    uint32_t word = 0;
    std::memcpy(&word, systemWindow, sizeof(word));
    return word == kParentMagic ? static_cast<SysParentView*>(systemWindow) : nullptr;
}

// Only flags recomposition; compose replaces the image when its size no longer matches.
void SysParentView::setFrameSize(int width, int height) {
    viewWidth = std::max(width, 0);
    viewHeight = std::max(height, 0);
    composeNeeded = true;
}

void SysParentView::putInWindow(const CRect& frame) {
    inWindow = true;
    window = frame;
}

// A size change discards the old image and forces a redraw. With nothing flagged, the existing
// image is returned untouched.
void SysParentView::compose() {
    if (composed && (cairo_image_surface_get_width(composed) != viewWidth ||
                     cairo_image_surface_get_height(composed) != viewHeight)) {
        cairo_surface_destroy(composed);
        composed = nullptr;
        composeNeeded = true;
    }
    // A failed allocation leaves composed null, so surface() returns null and no drawing happens.
    if (!composed) composed = kit::newImageSurface(viewWidth, viewHeight);
    if (!composed || !composeNeeded) return;
    composeNeeded = false;
    cairo_t* cr = cairo_create(composed);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Children are painted in list order, so later children cover earlier ones.
    for (const SysNativeView* child : children) {
        if (!child->pixels) continue;
        cairo_save(cr);
        if (child->zoomed) {
            // For a zoomed child the clip is the scroll rect, and the rect offset is scaled.
            // Example: scroll (0,0,400,300), scale 2, child rect at (10,20): its pixels land at
            // (20,40) in the composed image.
            const CRect& s = child->scroll;
            cairo_rectangle(cr, double(s.left), double(s.top), double(s.width()), double(s.height()));
            cairo_clip(cr);
            cairo_translate(cr, double(s.left), double(s.top));
            cairo_scale(cr, child->scale, child->scale);
        }
        cairo_set_source_surface(cr, child->pixels, double(child->rect.left), double(child->rect.top));
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // as the X11 window shows it: the edge pixels are the view's own, not faded into nothing
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // Flushes so that pixel() and writePNG read cairo's finished drawing.
    cairo_surface_flush(composed);
}

// Composes lazily: the children are painted only when something flagged composeNeeded.
cairo_surface_t* SysParentView::surface() {
    compose();
    return composed;
}

// Coordinates are in the composed image, that is, in the parent's space after zoom.
CColor SysParentView::pixel(long x, long y) {
    return kit::surfacePixel(surface(), x, y);
}

bool SysParentView::writePNG(const std::string& path, std::string& error,
                             const std::vector<SysSafeFile::Input>& reads) {
    return VSTGUI::kit::writeSurfacePNG(surface(), path, error, reads);
}

// ---- native view ----

SysNativeView::SysNativeView(SysNativeViewLayer* owner, CFrame* frame, SysParentView* parent, const CRect& r)
    : owner(owner), frame(frame), parent(parent), rect(r) {
    // The whole surface starts dirty, so the first displayIfNeeded draws everything.
    pixels = kit::newImageSurface(rect.width(), rect.height());
    dirty.push_back(bounds());
}

SysNativeView::~SysNativeView() {
    releaseDrag();
    if (pixels) cairo_surface_destroy(pixels);
}

CRect SysNativeView::bounds() const {
    return CRect(0, 0, rect.width(), rect.height());
}

// Cuts every link in turn: the X11 window, the parent's child list (with recomposition), the text
// overlays and any focus they held, and the drag. Clearing frame makes every later draw and event
// call return early, while the object itself stays allocated.
void SysNativeView::detach() {
    if (owner->x11) owner->x11->detach(this);
    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent->composeNeeded = true;
        parent = nullptr;
    }
    for (SysTextOverlay* overlay : textOverlays) {
        overlay->view = nullptr;
        if (owner->focusOverlay == overlay) owner->focusOverlay = nullptr;
    }
    textOverlays.clear();
    releaseDrag();
    frame = nullptr;
    dirty.clear();
}

// With drag null, drag updates and drops return early.
void SysNativeView::releaseDrag() {
    if (drag) drag->forget();
    drag = nullptr;
}

// A detached or transparent frame is never opaque. Otherwise a background bitmap decides through
// getNoAlpha; without one, the background colour must have alpha 255.
bool SysNativeView::isOpaque() const {
    if (!frame || frame->getTransparency()) return false;
    if (CBitmap* background = frame->getBackground()) return background->getNoAlpha();
    return frame->getBackgroundColor().alpha == 255;
}

// The area is clipped to the view first. Empty areas, detached views and areas lying wholly inside
// one already queued are ignored.
void SysNativeView::setNeedsDisplayInRect(const CRect& area) {
    CRect r(area);
    r.bound(bounds());
    if (r.isEmpty() || !frame) return;
    for (const CRect& d : dirty)
        if (r.left >= d.left && r.top >= d.top && r.right <= d.right && r.bottom <= d.bottom) return;
    // Many small areas are drawn as one.
    if (dirty.size() >= 32) {
        // The 33rd area merges with all 32 queued ones into a single rectangle, so the list never
        // holds more than 32.
        for (const CRect& d : dirty) r.unite(d);
        dirty.clear();
    }
    dirty.push_back(r);
}

// Runs the size check, then lets the frame invalidate its dirty subviews, then draws each queued
// area. Afterwards it flags the parent for recomposition and hands the drawn areas to X11.
bool SysNativeView::displayIfNeeded() {
    if (dirty.empty() || !frame) return false;
    // Without a window the size check is given 0×0.
    const bool inWindow = parent && parent->hasWindow();
    owner->checkEditorSize(frame, inWindow ? int(parent->windowFrame().width()) : 0,
                           inWindow ? int(parent->windowFrame().height()) : 0);
    // The check may have replaced this view by a new one.
    if (!frame) return false;
    // This call can queue further areas through setNeedsDisplayInRect, which is why dirty is read
    // only afterwards.
    frame->platformInvalidDirtyViews();
    if (!frame || dirty.empty()) return false;
    // Taking the list leaves dirty empty, so areas invalidated while drawing wait for the next
    // pass instead of changing the loop.
    const std::vector<CRect> areas = std::exchange(dirty, {});
    std::vector<CRect> drawn;
    CDrawContext context(frame, pixels);
    for (const CRect& d : areas) {
        // Grows each area by 1 pixel up and left and by 2 right and down, then clips to the view:
        // (10,10,20,20) is drawn as (9,9,22,22).
        const CRect grown(d.left - 1, d.top - 1, d.left + d.width() + 2, d.top + d.height() + 2);
        CRect clip(grown);
        clip.bound(bounds());
        drawn.push_back(clip);
        context.setClipRect(clip);
        frame->drawRect(&context, grown);
        // Overlays are drawn over the frame in every area, with the clip reset before each one.
        for (const SysTextOverlay* overlay : textOverlays) {
            context.setClipRect(clip);
            overlay->draw(&context);
        }
    }
    if (parent) parent->composeNeeded = true;
    if (xwindow && owner->x11) owner->x11->present(this, drawn);
    return true;
}

CColor SysNativeView::pixel(long x, long y) const {
    return kit::surfacePixel(pixels, x, y);
}

// Copies the area into a temporary surface and paints it back shifted by offset, clipped to the
// area. The uncovered strip is then invalidated. Example: area (0,0,100,100) with offset (0,10)
// moves the content down and queues (0,0,100,10). If the copy cannot be allocated, nothing moves
// but the strips are still queued.
void SysNativeView::scrollRect(const CRect& area, const CPoint& offset) {
    CRect r(area);
    r.bound(bounds());
    if (r.isEmpty() || !pixels) return;
    if (cairo_surface_t* copy = kit::newImageSurface(r.width(), r.height())) {
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, pixels, -double(r.left), -double(r.top));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cr = cairo_create(pixels);
        cairo_rectangle(cr, double(r.left), double(r.top), double(r.width()), double(r.height()));
        cairo_clip(cr);
        cairo_set_source_surface(cr, copy, double(r.left + offset.x), double(r.top + offset.y));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(copy);
        if (parent) parent->composeNeeded = true;
        if (xwindow && owner->x11) owner->x11->present(this, {r});
    }
    if (offset.x > 0) setNeedsDisplayInRect(CRect(r.left, r.top, r.left + offset.x, r.bottom));
    if (offset.x < 0) setNeedsDisplayInRect(CRect(r.right + offset.x, r.top, r.right, r.bottom));
    if (offset.y > 0) setNeedsDisplayInRect(CRect(r.left, r.top, r.right, r.top + offset.y));
    if (offset.y < 0) setNeedsDisplayInRect(CRect(r.left, r.bottom + offset.y, r.right, r.bottom));
}

// Only a size change replaces the pixels and redraws everything, dropping the old dirty list. A
// pure move keeps the pixels and only recomposes and repositions.
void SysNativeView::resize(const CRect& newFrame) {
    const bool sized = newFrame.width() != rect.width() || newFrame.height() != rect.height();
    rect = newFrame;
    if (sized) {
        if (pixels) cairo_surface_destroy(pixels);
        pixels = kit::newImageSurface(rect.width(), rect.height());
        dirty.clear();
        setNeedsDisplayInRect(bounds());
    }
    if (parent) parent->composeNeeded = true;
    if (xwindow && owner->x11) owner->x11->place(this);
}

// Turns parent coordinates into frame coordinates by undoing the zoom, then subtracting the view
// origin. Example: scroll left 0, scale 2, rect left 10: x=50 gives 50/2-10 = 15.
CPoint SysNativeView::toViewPoint(double x, double y) const {
    if (zoomed && scale > 0) {
        x = (x - double(scroll.left)) / scale;
        y = (y - double(scroll.top)) / scale;
    }
    return CPoint(static_cast<CCoord>(x - double(rect.left)), static_cast<CCoord>(y - double(rect.top)));
}

// Without the button, -1 gives the modifier bits alone.
long SysNativeView::translate(const SysMouseEvent& event, bool withButton) const {
    return sysMouseState(withButton ? event.button : -1, event.modifiers);
}

// Stores the modifiers on the layer, where the drag callbacks pick them up, and remembers the
// point for mouseLocation.
CPoint SysNativeView::track(const SysMouseEvent& event) {
    owner->currentKeys = event.modifiers;
    pointer = toViewPoint(event.x, event.y);
    pointerKnown = true;
    return pointer;
}

// Stays false after mouseExited until the next tracked event.
bool SysNativeView::mouseLocation(CPoint& where) const {
    if (!pointerKnown) return false;
    where = pointer;
    return true;
}

// The button is recorded in the layer's mask before any check, so getMouseButtons stays right even
// for a detached view.
CMouseEventResult SysNativeView::mouseDown(const SysMouseEvent& event) {
    owner->trackButton(event.button, true);
    CPoint where = track(event);
    if (!frame) return kMouseEventNotHandled;
    // A press on a text overlay belongs to the overlay: it takes the keyboard with the caret at the end.
    for (SysTextOverlay* overlay : textOverlays)
        if (overlay->containerFrame().pointInside(where)) {
            // The selection is put at the end of the text, which gives a caret after the last
            // character.
            owner->setFocusOverlay(overlay);
            firstResponder = false;
            overlay->setSelection(overlay->text().size(), 0);
            return kMouseEventHandled;
        }
    // The view takes the keyboard; a one-line field that had it ends its editing.
    for (SysNativeView* other : owner->liveViews) other->firstResponder = false;
    firstResponder = true;
    if (SysTextOverlay* focused = std::exchange(owner->focusOverlay, nullptr)) focused->textDidEndEditing();
    // Checked again because ending the field's editing runs the field's own code.
    if (!frame) return kMouseEventNotHandled;

    long buttons = translate(event, true);
    // A second or later click adds the double-click flag.
    if (event.clickCount >= 2) buttons |= kDoubleClick;
    // A Control-click is a right click.
    if ((buttons & kLButton) && (buttons & kApple))
        buttons = (buttons & ~(kLButton | kApple | kRButton)) | kRButton;
    const CMouseEventResult result = frame->platformOnMouseDown(where, buttons);
    // The press may have detached the frame. A file the frame queued for dragging out is kept with
    // the press point in dragOuts.
    if (frame) {
        std::string path = frame->takeDragOutFile();
        if (!path.empty()) dragOuts.push_back({std::move(path), where});
    }
    return result;
}

CMouseEventResult SysNativeView::mouseUp(const SysMouseEvent& event) {
    owner->trackButton(event.button, false);
    const CPoint where = track(event);
    if (!frame) return kMouseEventNotHandled;
    return frame->platformOnMouseUp(where, translate(event, true));
}

CMouseEventResult SysNativeView::mouseMoved(const SysMouseEvent& event) {
    const CPoint where = track(event);
    if (!frame) return kMouseEventNotHandled;
    // A move passes no button flag; mouseDragged below passes the event's button.
    return frame->platformOnMouseMoved(where, translate(event, false));
}

CMouseEventResult SysNativeView::mouseDragged(const SysMouseEvent& event) {
    const CPoint where = track(event);
    if (!frame) return kMouseEventNotHandled;
    return frame->platformOnMouseMoved(where, translate(event, true));
}

void SysNativeView::mouseExited() {
    pointerKnown = false;
    if (frame) frame->platformOnMouseExited();
}

// Builds a mouse event from the position and modifiers only, to track the pointer. The frame is
// checked before each axis because the first wheel call may detach it.
void SysNativeView::scrollWheel(const SysWheelEvent& event) {
    SysMouseEvent at;
    at.x = event.x;
    at.y = event.y;
    at.modifiers = event.modifiers;
    const CPoint where = track(at);
    const long buttons = sysMouseState(-1, event.modifiers);
    // A trackpad gesture may carry both axes: horizontal first.
    if (frame && event.deltaX != 0) frame->platformOnWheel(where, kMouseWheelAxisX, event.deltaX, buttons);
    if (frame && event.deltaY != 0) frame->platformOnWheel(where, kMouseWheelAxisY, event.deltaY, buttons);
}

namespace {

// The plug-in's own editor, which a host offers keys to: the frame's editor interface may be a
// window object of that editor, which knows only the frame's keys.
AEffEditor* keyEditorOf(CFrame* frame) {
    // The cast gives null when the editor is not an AEffEditor. The effect's own editor is
    // preferred when it has one.
    auto* editor = frame ? dynamic_cast<AEffEditor*>(frame->getEditor()) : nullptr;
    AudioEffect* effect = editor ? editor->getEffect() : nullptr;
    if (effect && effect->getEditor()) return effect->getEditor();
    return editor;
}

} // namespace

// The editor gets the key first. An unhandled Tab moves focus, backwards with Shift, and any other
// key goes to the next responder.
SysKeyRoute SysNativeView::keyDown(VstKeyCode key) {
    AEffEditor* editor = keyEditorOf(frame);
    if (editor && editor->onKeyDown(key)) return SysKeyRoute::kEditor;
    if (key.virt == VKEY_TAB)
        return (key.modifier & MODIFIER_SHIFT) ? SysKeyRoute::kPreviousKeyView : SysKeyRoute::kNextKeyView;
    return SysKeyRoute::kNextResponder;
}

SysKeyRoute SysNativeView::keyUp(VstKeyCode key) {
    AEffEditor* editor = keyEditorOf(frame);
    if (editor && editor->onKeyUp(key)) return SysKeyRoute::kEditor;
    return SysKeyRoute::kNextResponder;
}

// Any earlier drag is released first. A string drag keeps only its first item (empty when there is
// none), a file drag keeps every item, and other kinds make an unknown, empty container. The
// answer is always the generic operation.
int SysNativeView::draggingEntered(const SysDragInfo& info, double x, double y) {
    releaseDrag();
    std::vector<std::string> items;
    CDragContainer::CDragType type = CDragContainer::kUnknown;
    if (info.kind == SysDragInfo::kString) {
        type = CDragContainer::kText;
        items.push_back(info.items.empty() ? std::string() : info.items.front());
    } else if (info.kind == SysDragInfo::kFiles) {
        type = CDragContainer::kFile;
        items = info.items;
    }
    drag = new CDragContainer(type, std::move(items));
    SysMouseEvent at;
    at.x = x;
    at.y = y;
    at.modifiers = owner->currentKeys;
    const CPoint where = track(at);
    if (frame) frame->onDragEnter(drag, where);
    return kSysDragOperationGeneric;
}

int SysNativeView::draggingUpdated(double x, double y) {
    if (!drag || !frame) return kSysDragOperationGeneric;
    SysMouseEvent at;
    at.x = x;
    at.y = y;
    at.modifiers = owner->currentKeys;
    const CPoint where = track(at);
    frame->onDragMove(drag, where);
    // drag is tested again because onDragMove may have ended it. The cursor shows copy only while
    // the frame allows a drop.
    owner->currentCursor = drag && drag->isDropAllowed() ? SysCursor::kDragCopy : SysCursor::kArrow;
    return kSysDragOperationGeneric;
}

void SysNativeView::draggingExited() {
    releaseDrag();
}

bool SysNativeView::performDragOperation(double x, double y) {
    // The cursor returns to the arrow before anything else, even when no drag is held.
    owner->currentCursor = SysCursor::kArrow;
    if (!drag || !frame) {
        releaseDrag();
        return false;
    }
    SysMouseEvent at;
    at.x = x;
    at.y = y;
    at.modifiers = owner->currentKeys;
    const CPoint where = track(at);
    // The frame may start another drag from inside the drop; this one is held until it returns.
    CDragContainer* dropped = std::exchange(drag, nullptr);
    const bool result = frame->onDrop(dropped, where);
    // The container is let go only after onDrop returns, and the frame's answer is passed on.
    dropped->forget();
    return result;
}

// ---- layer ----

SysNativeViewLayer::SysNativeViewLayer() = default;

// Every live view is detached and deleted, and every overlay is removed. The final drain frees
// views and overlays released earlier.
SysNativeViewLayer::~SysNativeViewLayer() {
    if (installed() == this) install(nullptr);
    for (SysNativeView* view : liveViews) {
        view->detach();
        delete view;
    }
    liveViews.clear();
    for (auto& overlay : liveOverlays) overlay->removeFromSuperview();
    liveOverlays.clear();
    drainAutoreleasePool();
}

// A handle counts only when it equals a live view, compared under the lock; destroyed or foreign
// handles give nullptr.
SysNativeView* SysNativeViewLayer::viewOf(void* handle) const {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lock(viewsMutex);
    for (SysNativeView* view : liveViews)
        if (view == handle) return view;
    return nullptr;
}

SysTextOverlay* SysNativeViewLayer::overlayOf(void* handle) const {
    if (!handle) return nullptr;
    for (const auto& overlay : liveOverlays)
        if (overlay.get() == handle) return overlay.get();
    return nullptr;
}

// Refuses a frame whose system window is not a SysParentView.
void* SysNativeViewLayer::createView(CFrame* frame, const CRect& size) {
    if (!frame) return nullptr;
    SysParentView* parent = SysParentView::fromSystemWindow(frame->getSystemWindow());
    if (!parent) return nullptr;
    auto* view = new SysNativeView(this, frame, parent, size);
    long width = 0, height = 0, originalWidth = 0;
    // The view counts as zoomed when the editor's rect width differs from the frame's own width.
    // Example: a 400-wide frame with an 800-wide editor rect is zoomed.
    editorSize(frame, width, height, originalWidth);
    // A zoomed editor's view is magnified by a scroll view of the editor's current size.
    if (width != originalWidth) {
        view->zoomed = true;
        view->scroll = CRect(0, 0, width, height);
        view->scale = editorScale(frame);
    }
    parent->children.push_back(view);
    parent->composeNeeded = true;
    if (parent->x11Window()) {
        // Without a server the view stays headless: it still draws and takes events from calls.
        if (!x11) x11 = SysX11Display::open(std::string(), this);
        if (x11 && x11->attach(view, parent->x11Window())) {
            // The screen size is recorded only when attaching succeeded.
            int width = 0, height = 0;
            x11->screenSize(width, height);
            setScreenSize(width, height);
        }
    }
    std::lock_guard<std::mutex> lock(viewsMutex);
    // The view joins the live list last, so viewOf finds it only once it is fully set up.
    liveViews.push_back(view);
    return view;
}

// Taking the view off the live list makes viewOf refuse its handle at once. Queued invalidations
// for it are dropped, and isAudioUnit plays no part.
void SysNativeViewLayer::destroyView(void* handle, bool isAudioUnit) {
    (void)isAudioUnit;
    SysNativeView* view = viewOf(handle);
    if (!view) return;
    {
        std::lock_guard<std::mutex> lock(viewsMutex);
        liveViews.erase(std::remove(liveViews.begin(), liveViews.end(), view), liveViews.end());
    }
    {
        std::lock_guard<std::mutex> lock(postMutex);
        posted.erase(
            std::remove_if(posted.begin(), posted.end(), [view](const Posted& p) { return p.view == view; }),
            posted.end());
    }
    view->detach();
    // Freed after the current event: the view may be inside one of its own handlers.
    releasedViews.push_back(view);
    // The connection closes once no view is attached to it.
    closeIdleX11();
}

void SysNativeViewLayer::closeIdleX11() {
    // Not from inside the event pump: the connection is still being read there.
    if (x11 && x11->empty() && !pumping) x11.reset();
}

// Only when both size changes are nonzero and the parent has a window is the parent resized to the
// editor size and its window grown. Example: window (0,0,500,400) with changes +100,+80 becomes
// (0,0,600,480).
void SysNativeViewLayer::zoomView(void* handle, float factor, int widthChange, int heightChange) {
    SysNativeView* view = viewOf(handle);
    if (!view || !view->frame || !view->parent) return;
    SysParentView* parent = view->parent;
    long width = 0, height = 0, originalWidth = 0;
    editorSize(view->frame, width, height, originalWidth);
    if (widthChange != 0 && heightChange != 0 && parent->hasWindow()) {
        parent->setFrameSize(int(width), int(height));
        CRect window = parent->windowFrame();
        window.right += widthChange;
        window.bottom += heightChange;
        parent->putInWindow(window);
    }
    // A zoomed view's scroll rect follows the new editor size, and its scale becomes factor.
    if (view->zoomed) {
        view->scroll = CRect(0, 0, width, height);
        view->scale = factor;
    }
    parent->composeNeeded = true;
    if (x11) x11->place(view);
}

void SysNativeViewLayer::invalidRect(void* handle, const CRect& rect) {
    SysNativeView* view = nullptr;
    CFrame* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(viewsMutex);
        for (SysNativeView* v : liveViews)
            if (v == handle) view = v, frame = v->frame;
    }
    if (!view) return;
    // A busy plug-in's areas wait in posted for the next display pass. isPluginBusy as defined
    // here always answers false, so areas are marked at once.
    if (frame && isPluginBusy(frame)) {
        std::lock_guard<std::mutex> lock(postMutex);
        posted.push_back({view, rect});
        return;
    }
    view->setNeedsDisplayInRect(rect);
}

void SysNativeViewLayer::runPosted() {
    std::vector<Posted> due;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        // Swapping under the lock lets invalidations posted meanwhile go to the next pass. Each
        // view is looked up again before use.
        due.swap(posted);
    }
    for (const Posted& p : due)
        if (SysNativeView* view = viewOf(p.view)) view->setNeedsDisplayInRect(p.rect);
}

size_t SysNativeViewLayer::postedCount() const {
    std::lock_guard<std::mutex> lock(postMutex);
    return posted.size();
}

// Pumps X11 events with pumping set, so closeIdleX11 cannot drop the connection mid-read. It then
// runs queued invalidations and draws, and frees deferred objects only after all handlers have
// returned.
void SysNativeViewLayer::display() {
    if (x11) {
        pumping = true;
        x11->pump();
        pumping = false;
    }
    runPosted();
    // Drawing a view can create or destroy views, so the loop walks a copy and checks each view is
    // still live.
    std::vector<SysNativeView*> snapshot = liveViews;
    for (SysNativeView* view : snapshot)
        if (viewOf(view)) view->displayIfNeeded();
    // A size check that switched the zoom replaced its view: the new one is drawn in this pass too.
    if (liveViews != snapshot) {
        snapshot = liveViews;
        for (SysNativeView* view : snapshot)
            if (viewOf(view)) view->displayIfNeeded();
    }
    drainAutoreleasePool();
    closeIdleX11();
    if (x11) x11->flush();
}

// Deferred views are deleted here. Released overlays are freed when their unique_ptrs are cleared.
void SysNativeViewLayer::drainAutoreleasePool() {
    for (SysNativeView* view : releasedViews) delete view;
    releasedViews.clear();
    releasedOverlays.clear();
}

// Converts the X11 window size into frame units by undoing the scroll origin and scale, then
// subtracting the view origin. Example: an 800-wide window with scroll left 0, scale 2 and rect
// left 0 gives 400. Without an X11 window or connection, or when the query fails, it answers
// false.
bool SysNativeViewLayer::getShownSize(void* handle, CCoord& width, CCoord& height) {
    SysNativeView* view = viewOf(handle);
    if (!view || !view->parent || !view->parent->x11Window() || !x11) return false;
    int w = 0, h = 0;
    if (!x11->windowSize(view->parent->x11Window(), w, h)) return false;
    const CRect shown = view->zoomed ? view->scroll : view->rect;
    const double scale = view->zoomed && view->scale > 0 ? view->scale : 1.0;
    width = CCoord((w - double(shown.left)) / scale) - view->rect.left;
    height = CCoord((h - double(shown.top)) / scale) - view->rect.top;
    return true;
}

bool SysNativeViewLayer::getScreenSize(int& width, int& height) {
    // False until a successful attach has recorded a screen size, and again after removeScreen.
    if (!screenKnown) return false;
    width = screenWidth;
    height = screenHeight;
    return true;
}

void SysNativeViewLayer::parentWindowResized(SysNativeView* view, int width, int height) {
    // Detached views and non-positive sizes are ignored. The answered size is stored before
    // followParentSize, which does nothing here.
    if (!view || !view->frame || width <= 0 || height <= 0) return;
    if (view->parent) {
        view->parent->answeredWidth = width;
        view->parent->answeredHeight = height;
    }
    followParentSize(view->frame, width, height);
}

void SysNativeViewLayer::followParentSize(CFrame* frame, int width, int height) {
    (void)frame, (void)width, (void)height;
}

void SysNativeViewLayer::setScreenSize(int width, int height) {
    screenKnown = true;
    screenWidth = width;
    screenHeight = height;
}

void SysNativeViewLayer::removeScreen() {
    screenKnown = false;
}

bool SysNativeViewLayer::getMouseLocation(void* handle, CPoint& where) {
    SysNativeView* view = viewOf(handle);
    return view && view->mouseLocation(where);
}

bool SysNativeViewLayer::getMouseButtons(long& buttons) {
    // Always answers true, built from the tracked mask and the last modifiers seen.
    buttons = sysPressedButtonsState(pressedMask, currentKeys);
    return true;
}

void SysNativeViewLayer::trackButton(int button, bool down) {
    const unsigned bit = pressedBit(button);
    // A button with no bit (0) leaves the mask as it is.
    pressedMask = down ? (pressedMask | bit) : (pressedMask & ~bit);
}

void SysNativeViewLayer::setCursor(CCursorType type) {
    currentCursor = sysCursorFor(type);
    if (x11) x11->setCursor(currentCursor);
}

void SysNativeViewLayer::openManual(const char* name) {
    // A null name, or one that isSafeComponent refuses, opens nothing.
    if (!name || !isSafeComponent(name)) return;
    opened.push_back(mapLocation("/Applications/Quorvix/" + std::string(name) + "/Manual"));
    // The location is recorded either way but launched only with an X11 connection. A location
    // starting with '-' gets no arguments, so the launch fails.
    if (x11) sysLaunchDetached(sysOpenArguments(opened.back()));
}

void SysNativeViewLayer::openURL(const char* url) {
    if (!url || !*url) return;
    // As with the manual, the URL is recorded always and launched only with an X11 connection.
    opened.push_back(url);
    if (x11) sysLaunchDetached(sysOpenArguments(opened.back()));
}

void* SysNativeViewLayer::addTextField(CFrame* frame, CTextEdit* edit) {
    // The frame's platform view must be a live view of this layer. The layer keeps ownership, and
    // the raw pointer serves as the handle.
    SysNativeView* view = frame ? viewOf(frame->getPlatformView()) : nullptr;
    if (!view || !edit) return nullptr;
    auto overlay = std::make_unique<SysTextOverlay>(this, view, edit);
    SysTextOverlay* made = overlay.get();
    liveOverlays.push_back(std::move(overlay));
    return made;
}

void SysNativeViewLayer::moveTextField(void* field, CTextEdit* edit) {
    (void)edit;
    if (SysTextOverlay* overlay = overlayOf(field)) overlay->syncSize();
}

// Ownership moves to releasedOverlays, which keeps the object alive until the end of the display
// pass. find_if is sure to match, because overlayOf just found it in liveOverlays.
void SysNativeViewLayer::removeTextField(void* field) {
    SysTextOverlay* overlay = overlayOf(field);
    if (!overlay) return;
    overlay->removeFromSuperview();
    auto it = std::find_if(liveOverlays.begin(), liveOverlays.end(),
                           [overlay](const auto& o) { return o.get() == overlay; });
    // Freed at the end of the display pass, so that a call still inside the overlay finishes.
    releasedOverlays.push_back(std::move(*it));
    liveOverlays.erase(it);
}

std::string SysNativeViewLayer::getTextFieldText(void* field) {
    if (SysTextOverlay* overlay = overlayOf(field)) return overlay->text();
    // Text stays readable from an overlay removed earlier in the same pass.
    for (const auto& overlay : releasedOverlays)
        if (overlay.get() == field) return overlay->text();
    return std::string();
}

void SysNativeViewLayer::overlayGone(SysTextOverlay* overlay) {
    if (focusOverlay == overlay) focusOverlay = nullptr;
}

bool SysNativeViewLayer::isPluginBusy(CFrame* frame) {
    (void)frame;
    return false;
}

void SysNativeViewLayer::checkEditorSize(CFrame* frame, int windowWidth, int windowHeight) {
    (void)frame, (void)windowWidth, (void)windowHeight;
}

void SysNativeViewLayer::editorSize(CFrame* frame, long& width, long& height, long& originalWidth) {
    // Width and height start from the frame's view size, and originalWidth keeps the frame's
    // width. An AEffEditor with a rect overrides width and height, which createView then compares
    // against originalWidth.
    width = originalWidth = frame->getViewSize().width();
    height = frame->getViewSize().height();
    auto* editor = dynamic_cast<AEffEditor*>(frame->getEditor());
    ERect* rect = nullptr;
    if (editor && editor->getRect(&rect) && rect) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
}

} // namespace qxsys
