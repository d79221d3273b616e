/*
 * Implements the behaviour every control shares. Construction registers the control in its frame's
 * control list and takes the frame's default font; destruction undoes that registration, hands the
 * modal role back and leaves the owning container. Geometry calls keep the view rectangle and the
 * mouseable area in step, moving an image's own rectangle along and deferring to an own container
 * when the parent is one. The frame's clock drives the info views: entering and leaving set show
 * and hide deadlines, and update() calls updateInfo(), which compares them with the clock.
 * showModal and looseFocus pass the modal role one step back and forth through previousModal.
 */
#include "QxControl.h"

#include "QxFrame.h"
#include "QxSystemInfo.h"
#include "QxUndoManager.h"
#include "QxViewContainer.h"

#include <algorithm>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// Every rectangle of the library is in frame coordinates, so invalidation goes straight to the
// frame (also for views that are not attached at the moment).
void invalidOnFrame(QxFrame* frame, const CRect& r) {
    // With no frame nothing is invalidated.
    if (frame) frame->invalidRect(r);
}

} // namespace

QxControl::QxControl(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                     CBitmap* background)
    : CControl(size, listener, tag, background), frame(frame) {
    setParentFrame(frame);
    // Without a frame the control keeps the header's defaults (white font colour, no font) and is
    // not registered anywhere; with one it is pushed onto frame->controls, which the destructor
    // searches again.
    if (frame) {
        frame->controls.push_back(this);
        font = frame->defaultFont;
        fontSize = frame->defaultFontSize;
        fontColor = kBlackCColor;
        fontSpace = 0;
    }
}

// Only the first matching entry is erased; the constructor pushes each control once.
QxControl::~QxControl() {
    if (frame) {
        auto& list = frame->controls;
        if (auto it = std::find(list.begin(), list.end(), this); it != list.end()) list.erase(it);
        // A deleted modal view must not stay the frame's modal view.
        if (frame->modalView == this) frame->modalView = previousModal != this ? previousModal : nullptr;
    }
    // Leave the own container that still lists this control, so it never deletes it a second time.
    if (owner) owner->removeControl(this);
}

void QxControl::draw(CDrawContext* context) {
    (void)context;
}

// A null mask means no layering, so every layer counts as shown. The bit is layer mod 32 and the
// word is layer / 32 capped at word 3, with negative layers read from word 0: layer 37 reads bit 5
// of word 1, layer 200 reads bit 8 of word 3.
bool QxControl::layerBit(const uint32_t* mask, int layer) {
    if (!mask) return true;
    const unsigned bit = static_cast<unsigned>(layer) & 31u;
    const int word = layer < 0 ? 0 : std::min(layer / 32, 3);
    return (mask[word] >> bit) & 1u;
}

void QxControl::setLayerBit(uint32_t* mask, int layer, bool on) {
    // Unlike layerBit, layers outside 0..127 are ignored rather than folded, so a write stays
    // inside the four words.
    if (!mask || layer < 0 || layer > 127) return;
    const uint32_t bit = 1u << (layer & 31);
    if (on)
        mask[layer / 32] |= bit;
    else
        mask[layer / 32] &= ~bit;
}

bool QxControl::isVisible() const {
    if (!visible) return false;
    if (!layerMask) return true;
    return layerBit(layerMask, layer);
}

void QxControl::setVisible(bool state) {
    // The old visibility is read before the flag changes so the shown-to-hidden case below can be
    // recognised.
    const bool shown = isVisible();
    visible = state;
    setDirty(true);
    // A hidden view is never dirty, so what it covered is asked for here.
    if (shown && !isVisible()) invalid();
}

// A hidden control reports clean whatever CControl holds, so the frame skips it.
bool QxControl::isDirty() const {
    if (!isVisible()) return false;
    return CControl::isDirty();
}

bool QxControl::hitTest(const CPoint& where, const long buttons) {
    (void)buttons;
    // Uses the mouseable area, grown by the margins, with right and bottom edges included: for an
    // area 0..10, x = 10 still hits.
    return insideInclusive(mouseableArea, where) && isVisible() && getMouseEnabled();
}

CMouseEventResult QxControl::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)buttons, (void)mouseIndex;
    // Tests the view rectangle, not the mouseable area; NotImplemented lets the press go on to
    // other views.
    if (isVisible() && getMouseEnabled() && insideInclusive(size, where)) return kMouseEventHandled;
    return kMouseEventNotImplemented;
}

CMouseEventResult QxControl::onMouseEntered(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    if (frame) {
        // A show deadline of -1 means never; e.g. clock 100 and delay 30 shows the info at the
        // first update with clock above 130. A pending hide is cancelled.
        showInfoTime = frame->infosOff ? -1 : frame->clock + frame->infoShowDelay;
        hideInfoTime = -1;
    }
    return kMouseEventHandled;
}

CMouseEventResult QxControl::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    if (frame) {
        // Clears a pending show too, so a quick pass over the control never shows its info.
        hideInfoTime = frame->clock + frame->infoHideDelay;
        showInfoTime = -1;
    }
    return kMouseEventHandled;
}

void QxControl::looseFocus() {
    // Only the current modal view can give the role up; the whole frame is marked dirty so the
    // area under it is redrawn.
    if (!frame || frame->modalView != this) return;
    frame->modalView = previousModal;
    previousModal = nullptr;
    frame->setDirty(true);
}

void QxControl::setViewSize(CRect& rect, bool invalid) {
    (void)invalid;
    // The invalid argument is ignored; the view is always invalidated. E.g. rect (10,10,50,30)
    // with margins {2,0,2,0} gives the mouseable area (8,10,52,30).
    CControl::setViewSize(rect, true);
    setDirty(true);
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
}

void QxControl::setViewAndMouseSize(CRect r) {
    // setViewSize runs last and recomputes the mouseable area from r and the margins.
    setMouseableArea(r);
    setViewSize(r, true);
}

void QxControl::setViewAndMouseSizeVCAware(CRect r) {
    // Inside an own container, readjustControl does the whole move and nothing below runs.
    if (CView* parent = getParentView(); parent && parent->isTypeOf("QxVC")) {
        static_cast<QxViewContainer*>(parent)->readjustControl(this, static_cast<int>(r.left),
                                                               static_cast<int>(r.top));
        return;
    }
    const CRect oldSize = size;
    const CRect oldMouse = mouseableArea;
    const long dx = r.left - oldSize.left, dy = r.top - oldSize.top;
    // an image places itself from its own rectangle, so that moves first
    if (kind == kQxControlImage) offsetImageRect(dx, dy);
    setViewSize(r, true);
    // A mouse area that differed from the view rectangle moves by the same offset and keeps its
    // shape: old size (0,0,20,20), area (-2,0,22,20), r at (100,50) gives (98,50,122,70).
    // Otherwise the area becomes r itself.
    if (!(oldMouse == oldSize)) {
        CRect moved(oldMouse);
        setMouseableArea(moved.offset(dx, dy));
    } else {
        setMouseableArea(r);
    }
}

void QxControl::moveTo(long x, long y) {
    const long dx = x - size.left, dy = y - size.top;
    CRect r(size);
    r.offset(dx, dy);
    CRect mouse(mouseableArea);
    mouse.offset(dx, dy);
    // An image gets the new rectangle set directly here, where setViewAndMouseSizeVCAware offsets
    // it.
    if (kind == kQxControlImage) setImageRect(r);
    setViewSize(r, true);
    // Set after setViewSize, so the shifted area (custom shape or margins) replaces the recomputed
    // one.
    setMouseableArea(mouse);
}

bool QxControl::getVCRelatedPosition(int& x, int& y) {
    CView* parent = getParentView();
    // On false x and y are left untouched.
    if (!parent || !parent->isTypeOf("QxVC")) return false;
    static_cast<QxViewContainer*>(parent)->getRelativeCtrlPos(this, x, y);
    return true;
}

void QxControl::setRectDirty(CRect r, bool) {
    // The second argument is ignored.
    invalidRect(r);
}

void QxControl::autoPlacement(const CRect& owner) {
    if (!autoPlace) return;
    const long w = size.width(), h = size.height();
    long left;
    // Only when there is no room left of the owner is the view put 10 pixels right of it (or at 0
    // if the owner lies far off to the left). E.g. w 100, h 40, owner (50,200,80,220): 50 <= 110
    // gives left 90, and top 200 + 10 - 20 = 190.
    if (owner.left <= w + 10)
        left = owner.right < -10 ? 0 : owner.right + 10;
    else
        left = std::max(0L, owner.left - (w + 10));
    const long top = std::max(0L, owner.top + (owner.bottom - owner.top) / 2 - h / 2);
    setViewRect(CRect(left, top, left + w, top + h));
}

void QxControl::adjustAlignment(int mode, int dy, int dx, float factor) {
    CRect r(size);
    // Modes 1 and 2 shift down by dy or dy/2, 3 grows the bottom, 4 and 6 shift right by dx, 5 by
    // dx/2, and 7 shifts by dy*factor truncated and pushed back below the top edge (dy 30, factor
    // 0.5 gives 15); any other mode changes nothing.
    switch (mode) {
    case 1:
        r.offset(0, dy);
        break;
    case 2:
        r.offset(0, dy / 2);
        break;
    case 3:
        r.bottom += dy;
        break;
    case 4:
    case 6:
        r.offset(dx, 0);
        break;
    case 5:
        r.offset(dx / 2, 0);
        break;
    case 7:
        r.offset(0, static_cast<long>(static_cast<int>(static_cast<float>(dy) * factor)));
        if (r.top < 0) r.offset(0, -r.top);
        break;
    default:
        return;
    }
    setViewAndMouseSize(r);
}

// Shifts, never resizes. Left and top are corrected before right and bottom, so a view wider than
// the frame ends flush right: fw 100 and left -10, right 120 becomes 0..130, then -30..100.
void QxControl::fixPosition() {
    CFrame* f = frame ? frame : getFrame();
    if (!f) return;
    const long fw = f->getViewSize().width(), fh = f->getViewSize().height();
    CRect r(size);
    if (r.left < 0) r.offset(-r.left, 0);
    if (r.top < 0) r.offset(0, -r.top);
    if (r.right > fw) r.offset(fw - r.right, 0);
    if (r.bottom > fh) r.offset(0, fh - r.bottom);
    if (!(r == size)) setViewSize(r, true);
}

bool QxControl::checkForOverlapAndFail(const CRect& r) const {
    const CFrame* f = frame ? frame : getFrame();
    const long fw = f ? f->getViewSize().width() : 0;
    // Compares the left, top and right edges; without a frame the width is 0, so any r with right
    // above 0 fails.
    return r.left < 0 || r.top < 0 || r.right > fw;
}

CRect calcPosition(int side, const CRect& anchor, const CRect& box, int gap) {
    // E.g. anchor (100,100,140,120), box 20x10, gap 5, side 1: left 145, top 100 + 10 - 5 = 105.
    // Clamping moves the rectangle, keeping its size.
    const long w = box.width(), h = box.height();
    long left = 0, top = 0;
    switch (side) {
    case 0:
        left = anchor.left - gap - w;
        top = anchor.top + anchor.height() / 2 - h / 2;
        break;
    case 1:
        left = anchor.right + gap;
        top = anchor.top + anchor.height() / 2 - h / 2;
        break;
    case 2:
        left = anchor.left + anchor.width() / 2 - w / 2;
        top = anchor.top - gap - h;
        break;
    case 3:
        left = anchor.left + anchor.width() / 2 - w / 2;
        top = anchor.bottom + gap;
        break;
    default:
        return CRect(0, 0, w, h);
    }
    return CRect(std::max(0L, left), std::max(0L, top), std::max(0L, left) + w, std::max(0L, top) + h);
}

void QxControl::setMouseOverControl(QxControl* info) {
    if (!info) return;
    mouseOverControls.push_back(info);
    // Registering hides the info view at once; showInfo brings it back.
    info->setVisible(false);
}

void QxControl::setMouseControl(QxControl* info) {
    if (!info) return;
    mouseControls.push_back(info);
    info->setVisible(false);
}

void QxControl::showInfo() {
    for (QxControl* v : mouseOverControls) {
        // Over-views on a hidden layer stay hidden.
        if (v->layerMask && !layerBit(v->layerMask, v->layer)) continue;
        v->setVisible(true);
        v->setDirty(true);
        invalidOnFrame(frame, v->getSizeDirect());
    }
    for (QxControl* v : mouseControls) {
        // Views already visible are neither moved nor redrawn; the others are placed beside this
        // control first.
        if (v->isVisible()) continue;
        v->autoPlacement(size);
        v->setVisible(true);
        v->setDirty(true);
        invalidOnFrame(frame, v->getSizeDirect());
    }
    // Both deadlines are cleared so updateInfo does nothing more until the next enter or exit.
    showInfoTime = hideInfoTime = -1;
    infoShown = true;
}

void QxControl::hideInfo() {
    for (auto* list : {&mouseControls, &mouseOverControls})
        for (QxControl* v : *list) {
            if (!v->isVisible()) continue;
            // Invalidated before hiding, because a hidden view never reports dirty and its area
            // would stay drawn.
            invalidOnFrame(frame, v->getSizeDirect());
            v->setVisible(false);
        }
    infoShown = false;
}

void QxControl::updateInfo() {
    if (!frame) return;
    if (isVisible()) {
        // Deadlines are passed only when the clock is strictly beyond them; -1 means none. A
        // hidden control drops its info at once.
        if (infoShown && hideInfoTime != -1 && frame->clock > hideInfoTime) hideInfo();
        if (!infoShown && showInfoTime != -1 && frame->clock > showInfoTime) showInfo();
    } else if (infoShown) {
        hideInfo();
    }
}

void QxControl::update(CDrawContext* context) {
    (void)context;
    updateInfo();
}

void QxControl::showModal(QxModalMode mode, CPoint* where, long id, CRect* area, bool flag) {
    (void)where, (void)id, (void)area, (void)flag;
    if (!frame) return;
    // Modes 7 and 8 leave previousModal as it was; if this view is already modal it is not
    // remembered as its own predecessor.
    if (frame->modalView && frame->modalView != this && mode != kQxModalKeepOutside &&
        mode != kQxModalKeepOutside2)
        previousModal = frame->modalView;
    frame->modalView = this;
    for (long i = 0; i < frame->getNbViews(); ++i) {
        auto* child = dynamic_cast<QxControl*>(frame->getView(i));
        if (!child) continue;
        // Containers also hide their children's infos before their own are hidden.
        if (child->isViewContainer()) static_cast<QxViewContainer*>(child)->hideInfos();
        child->hideInfo();
    }
    // Re-added only when the removal succeeded, which puts it last among the frame's views.
    if (frame->removeView(this, false)) frame->addView(this);
    CRect r(size);
    // The invalidated area includes the shadow right of and below the view.
    if (styleFlags & kQxStyleShadow) {
        r.right += shadowWidth;
        r.bottom += shadowWidth;
    }
    frame->invalidRect(r);
    setDirty(true);
}

void QxControl::drawShadow(CDrawContext* context, CRect* r) {
    if (!context || !r || shadowWidth < 1) return;
    // Without the frame's shared bitmap, a 1x1 black offscreen bitmap is made and deleted here;
    // the shared one is remembered so the closing forget leaves its count as it was.
    CBitmap* bitmap = frame ? frame->shadowBitmap : nullptr;
    COffscreenContext* pixel = nullptr;
    if (!bitmap) {
        pixel = new COffscreenContext(frame, 1, 1, kBlackCColor);
        bitmap = new CBitmap();
        bitmap->setPlatformBitmap(pixel);
    } else {
        bitmap->remember();
    }
    unsigned alpha = static_cast<unsigned>(shadowAlpha) & 0xffu;
    // Ring k covers the column x = right + k from top + k + 1 to bottom + k and, for rects wider
    // than one pixel, the row y = bottom + k. Alpha starts at shadowAlpha and changes by the step
    // per ring modulo 256: the defaults give 128, 108, 88, 68, 48.
    for (long k = 0; k < shadowWidth; ++k) {
        const auto a = static_cast<unsigned char>(alpha);
        const long x = r->right + k;
        for (long y = r->top + k + 1; y <= r->bottom + k; ++y)
            bitmap->drawAlphaBlend(context, CRect(x, y, x + 1, y + 1), CPoint(0, 0), a);
        if (r->left < r->right - 1) {
            const long y = r->bottom + k;
            for (long px = r->left + k + 1; px <= r->right + k - 1; ++px)
                bitmap->drawAlphaBlend(context, CRect(px, y, px + 1, y + 1), CPoint(0, 0), a);
        }
        alpha = (alpha + static_cast<unsigned>(shadowAlphaStep)) & 0xffu;
    }
    bitmap->forget();
    delete pixel;
}

void QxControl::QxBeginEdit() {
    // Without a frame, system info or undo manager nothing is recorded; mode 2 records the whole
    // state, mode 1 the tag's parameter.
    if (undoMode == 0 || !frame) return;
    QxSystemInfo* info = frame->getPluginSysInfo();
    if (!info || !info->undoManager) return;
    if (undoMode == 2)
        info->undoManager->createUndo();
    else if (undoMode == 1)
        info->undoManager->createUndo(static_cast<long>(getTag()));
}

void QxControl::QxBeginEditChunkClass(QxChunkableClass* object) {
    // Any non-zero undoMode records here: the object's own undo when given, else the whole state.
    if (undoMode == 0 || !frame) return;
    QxSystemInfo* info = frame->getPluginSysInfo();
    if (!info || !info->undoManager) return;
    if (object)
        info->undoManager->createUndo(object);
    else
        info->undoManager->createUndo();
}
