/*
 * Draws a handler's zones over a row of visibleKeys key slots starting at firstKey, and edits them
 * with the mouse. Clicking a free slot makes a new zone (multiZone) or stretches the single zone.
 * Clicking a zone starts a drag that moves one edge or the whole zone, and a right-click or
 * double-click removes it. startDrag sets the drag state, onMouseMoved applies it to dragZone, and
 * onMouseUp or onMouseCancelled ends it. update polls the handler for deferred cleanup and
 * changes, and dropRequest previews and places zones dragged in from elsewhere.
 */
#include "QxZoneView.h"

#include "QxFrame.h"

#include <algorithm>
#include <cstdio>

using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Bits tested against the buttons argument of the mouse handlers.
constexpr long kButtonLeft = 2, kButtonRight = 8, kShift = 16, kCommand = 32, kControl = 128, kDouble = 1024;
}

QxZoneView::QxZoneView(const CRect& r, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                       QxZoneHandlerInterface* handler)
    : QxControl(r, listener, tag, frame), handler(handler) {}

float QxZoneView::keyWidth() const {
    // Zero when no keys are visible, so slotAt then finds no slot. Example: a width of 256 over
    // 128 keys gives 2.
    return visibleKeys > 0 ? static_cast<float>(size.getWidth()) / static_cast<float>(visibleKeys) : 0.f;
}

// Each slot spans its truncated left edge plus the truncated key width, ends included. A point on
// a shared edge returns the lower slot, and -1 means x lies in no slot.
int QxZoneView::slotAt(double x) const {
    const float kw = keyWidth();
    for (int j = 0; j < visibleKeys; ++j) {
        const double l = size.left + static_cast<int>(static_cast<float>(j) * kw);
        if (x >= l && x <= l + static_cast<int>(kw)) return j;
    }
    return -1;
}

void QxZoneView::setCursor(VSTGUI::CCursorType type) {
    if (frame) frame->setCursor(type);
}

void QxZoneView::redraw() {
    setDirty(true);
    invalid();
}

void QxZoneView::invalid() {
    setDirty(false);
    // The invalidated rectangle reaches one pixel above and below the control.
    if (frame) frame->invalidRect(CRect(size.left, size.top - 1, size.right, size.bottom + 1));
}

void QxZoneView::update(CDrawContext* context) {
    updateInfo();
    (void)context;
    if (!handler) return;
    // Polled each tick, so deferred removals finish once the audio side lets go.
    handler->tryCleanUp();
    const long count = handler->getChangeCount();
    // The change count is checked first; zonesChanged is only read and cleared when the count did
    // not move.
    if (count != lastChangeCount) {
        lastChangeCount = count;
        redraw();
    } else if (handler->zonesChanged) {
        handler->zonesChanged = false;
        redraw();
    }
}

void QxZoneView::valueChanged(VSTGUI::CControl* control) {
    // Only a press (value 1) acts, and unknown tags return without a redraw.
    if (!control || !handler || control->getValue() != 1.f) return;
    switch (control->getTag()) {
    case kCmdClear:
        handler->clearZones(false);
        break;
    case kCmdCustom2:
        handler->customOperation2(0, 0);
        break;
    case kCmdCustom3:
        handler->customOperation3(0, 0);
        break;
    default:
        return;
    }
    redraw();
    if (frame) frame->setDirty(true);
}

// --- drawing ---

void QxZoneView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    if (pBackground) pBackground->draw(context, size, CPoint(0, 0));
    if (handler) drawZones(context);
    setDirty(false);
}

void QxZoneView::drawPiece(CDrawContext* context, const CRect& r, long frameIndex, int alpha) {
    // zoneBitmap is a vertical strip of frames, each as tall as the control. Frame 5 at a height
    // of 20 starts at y 100. An alpha of 0 means an opaque draw.
    const CPoint offset(0, frameIndex * size.getHeight());
    if (alpha != 0)
        zoneBitmap->drawAlphaBlend(context, r, offset, static_cast<unsigned char>(alpha & 0xFF));
    else
        zoneBitmap->draw(context, r, offset);
}

void QxZoneView::drawZones(CDrawContext* context) {
    context->setFrameColor(VSTGUI::kBlackCColor);
    if (!zoneBitmap) {
        context->setFont(font ? font : VSTGUI::kNormalFont, fontSize, -1);
        context->setFontColor(VSTGUI::kBlackCColor);
    }
    const unsigned long n = handler->getNumZones();
    std::vector<QxZone*>& list = handler->getZones();
    // A list shorter than the count is the shadow list handed out during a change; the control
    // stays dirty and draws again later.
    if (list.size() < n) {
        setDirty(true);
        return;
    }
    const float kw = keyWidth();
    const int first = firstKey();
    for (size_t i = 0; i < list.size(); ++i) {
        // Stops mid-draw as soon as the audio side takes its lock.
        if (handler->isAudioLocked()) return;
        QxZone* zone = list[i];
        if (zone->removed.load()) continue;
        if (customDraw) {
            customDraw(context, zone);
            continue;
        }
        // Positions are relative to the first visible key. Example: with first key 36, 24 keys and
        // zone 30..40, loRel is -6 and hiRel is 4, so x1 is the left edge and x2 is left plus 5
        // key widths.
        const int loRel = zone->lo - first, hiRel = zone->hi - first;
        if (hiRel < 0 || loRel >= visibleKeys) continue;
        const double x1 =
            loRel < 0 ? size.left : size.left + static_cast<int>(static_cast<float>(loRel) * kw);
        const double x2 = hiRel <= visibleKeys
                              ? size.left + static_cast<int>(static_cast<float>(hiRel + 1) * kw)
                              : size.right;
        const CRect r(x1, size.top, x2, size.bottom);
        if (!zoneBitmap) {
            // The fill colour blends from the low to the high colour by the zone's middle key over
            // visibleKeys. Zone 0..3 with 24 keys gives mid 2 and t about 0.083. The label is the
            // list index.
            const int mid = zone->lo + (zone->hi - zone->lo + 1) / 2;
            const float t = static_cast<float>(mid) / static_cast<float>(visibleKeys);
            auto mix = [t](uint8_t lo, uint8_t hi) {
                return static_cast<uint8_t>(lo + static_cast<int>(static_cast<float>(hi - lo) * t));
            };
            context->setFillColor(CColor{mix(zoneColorLow.red, zoneColorHigh.red),
                                         mix(zoneColorLow.green, zoneColorHigh.green),
                                         mix(zoneColorLow.blue, zoneColorHigh.blue), zoneColorLow.alpha});
            context->drawRect(r, VSTGUI::kDrawFilled);
            char text[24];
            std::snprintf(text, sizeof text, "%zu", i);
            context->drawString(text, r, false, VSTGUI::kCenterText);
        } else {
            // Each state k owns four frames: 4k for a single slot, then left end, middle and right
            // end. A zone cut off at the left starts with a middle frame.
            const long k = handler->getViewOffset(static_cast<int>(i)) + handler->getStateOffset();
            // The number of visible slots minus one. For the zone 30..40 above, 10 - 6 + 0 gives
            // 4, so slots 36..40 are drawn.
            const int pieces = (zone->hi - zone->lo) + std::min(loRel, 0) + std::min(visibleKeys - hiRel, 0);
            if (pieces == 0) {
                drawPiece(context, r, 4 * k, zoneAlpha);
                if (labelDraw) labelDraw(context, zone, r, zone->lo, 1);
            } else {
                auto piece = [&](int j) {
                    const double x = x1 + static_cast<int>(static_cast<float>(j) * kw);
                    return CRect(x, size.top, x + static_cast<int>(kw), size.bottom);
                };
                drawPiece(context, piece(0), 4 * k + (loRel < 0 ? 2 : 1), zoneAlpha);
                for (int j = 1; j < pieces; ++j) drawPiece(context, piece(j), 4 * k + 2, zoneAlpha);
                drawPiece(context, piece(pieces), 4 * k + 3, zoneAlpha);
                if (labelDraw) labelDraw(context, zone, r, loRel < 0 ? first : zone->lo, pieces + 1);
            }
        }
        if (drawFrames) {
            context->setFrameColor(frameColor);
            context->drawRect(r, VSTGUI::kDrawStroked);
        }
    }
    // The wanted lo differs from the real one when the last move was refused. Half-transparent
    // pieces then show where the drag wants the zone, skipping slots outside the view.
    if (moveMode && dragZone && zoneBitmap && dragKey - grabOffset != dragZone->lo) {
        const long k = handler->getViewOffset(static_cast<int>(handler->zoneToIndex(dragZone))) +
                       handler->getStateOffset();
        const int wantedRel = dragKey - grabOffset - first;
        for (int j = 0; j <= dragZone->hi - dragZone->lo; ++j) {
            const int slot = wantedRel + j;
            if (slot >= visibleKeys) break;
            if (slot < 0) continue;
            const double x = size.left + static_cast<int>(static_cast<float>(slot) * kw);
            drawPiece(context, CRect(x, size.top, x + static_cast<int>(kw), size.bottom), 4 * k + 2, 128);
        }
    }
    // Drop preview: a red span labelled with the type string.
    if (previewLo >= 0 && previewHi >= 0) {
        const double x1 = size.left + static_cast<int>(static_cast<float>(previewLo - first) * kw);
        const double x2 = size.left + static_cast<int>(static_cast<float>(previewHi - first + 1) * kw);
        const CRect r(x1, size.top, x2, size.bottom);
        context->setFillColor(VSTGUI::kRedCColor);
        context->drawRect(r, VSTGUI::kDrawFilled);
        context->setFont(font ? font : VSTGUI::kNormalFont, fontSize, -1);
        context->setFontColor(VSTGUI::kBlackCColor);
        context->drawString(handler->getTypeString(previewType), r, false, VSTGUI::kLeftText);
    }
}

// --- mouse ---

CMouseEventResult QxZoneView::startDrag(QxZone* z, int key, const long& buttons) {
    dragZone = z;
    dragStartKey = dragKey = key;
    // Grabbing the lower half picks the low edge. For zone 10..13 the half is 2, so key 11 (below
    // 12) grabs low.
    grabLow = key < z->lo + (z->hi - z->lo + 1) / 2;
    // Moves the whole zone when it spans at least two keys and is grabbed off its edges, or when
    // Command is held. In zone 10..13, key 11 moves and key 10 resizes.
    moveMode = (z->hi - z->lo >= 1 && key != z->lo && key != z->hi) || (buttons & kCommand);
    grabOffset = key - z->lo;
    pushNeighbours = alwaysPush || (buttons & kShift);
    handler->keySelected(key);
    setCursor(moveMode ? VSTGUI::kCursorHand : VSTGUI::kCursorHSize);
    // Value 1 plus the listener call signal the start of an edit; onMouseUp and onMouseCancelled
    // send 0.
    setValue(1.f);
    if (listener) listener->valueChanged(this);
    redraw();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxZoneView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!getMouseableArea().pointInside(where) || !isVisible() || !handler)
        return VSTGUI::kMouseEventNotHandled;
    const int slot =
        (visibleKeys >= 1 && where.y >= size.top && where.y <= size.bottom) ? slotAt(where.x) : -1;
    if (slot >= 0) {
        showInfo();
        const int key = slot + firstKey();
        QxZone* zone = handler->keyToZone(key);
        // Right-click or Control opens the key menu and asks for no further mouse events.
        if (keyMenu && (buttons & (kButtonRight | kControl))) {
            handler->keySelected(key);
            const CRect& m = keyMenu->getViewSize();
            keyMenu->setViewRect(CRect(where.x, where.y, where.x + m.getWidth(), where.y + m.getHeight()));
            CPoint at(where);
            keyMenu->showModal(kQxModalCloseOutside, &at, getTag());
            keyMenu->setAdditionalID(key);
            keyMenu->setAdditionalIDOffset(0);
            return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        QxBeginEditChunkClass(handler->getChunkInterface());
        // Removal wins over dragging when allowed.
        if (allowRemove && zone &&
            ((buttons & kButtonRight) || (removeOnDoubleClick && (buttons & kDouble)))) {
            handler->remZone(zone);
            setValue(1.f);
            if (listener) listener->valueChanged(this);
            redraw();
            return VSTGUI::kMouseEventHandled;
        }
        if (zone) return startDrag(zone, key, buttons);
        if (buttons & kButtonLeft) {
            if (multiZone) {
                QxZone* made = handler->createZone(newZoneType);
                if (made) {
                    made->setHiLoKey(key, key);
                    const bool added = handler->addZone(made);
                    // A zone that addZone refuses stays the caller's, so it is deleted here.
                    if (!added) delete made;
                    redraw();
                    if (added) return startDrag(made, key, buttons);
                }
            } else {
                QxZone* only = handler->IndexToZone(0);
                if (!only) return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
                // Stretches the single zone so it covers the clicked key, then drags from there.
                if (only->lo > key) only->setHiLoKey(key, only->hi);
                if (only->hi < key) only->setHiLoKey(only->lo, key);
                return startDrag(only, key, buttons);
            }
        }
    }
    // Clicks outside the slots are ignored in multi-zone mode. In single-zone mode, a click left
    // of the view pulls lo to the first visible key, and a click right of it pulls hi to the last.
    if (multiZone) return VSTGUI::kMouseEventHandled;
    QxZone* only = handler->IndexToZone(0);
    if (only && where.x < size.left) {
        only->setLo(firstKey());
        return startDrag(only, firstKey(), buttons);
    }
    if (only && where.x > size.right) {
        const int last = firstKey() + visibleKeys - 1;
        only->setHi(last);
        return startDrag(only, last, buttons);
    }
    return VSTGUI::kMouseEventHandled;
}

// Keys held by the zone itself or by the allowed neighbour count as free. Removed zones also count
// as free, because keyToZone skips them.
bool QxZoneView::keysFree(int lo, int hi, QxZone* zone, QxZone* allowed) {
    for (int k = lo; k <= hi; ++k) {
        QxZone* z = handler->keyToZone(k);
        if (z && z != zone && z != allowed) return false;
    }
    return true;
}

CMouseEventResult QxZoneView::onMouseMoved(CPoint& where, const long&, unsigned) {
    if (!dragZone || !handler) return VSTGUI::kMouseEventHandled;
    const int slot = slotAt(where.x);
    if (slot < 0) return VSTGUI::kMouseEventHandled;
    const int key = slot + firstKey();
    QxZone* z = dragZone;
    if (!moveMode) {
        const int lo = z->lo, hi = z->hi;
        // The grabbed edge swaps when the cursor passes the other edge.
        if (grabLow && key > hi)
            grabLow = false;
        else if (!grabLow && key < lo)
            grabLow = true;
        if (grabLow) {
            QxZone* neighbour = pushNeighbours ? handler->keyToZone(lo - 1) : nullptr;
            // A neighbour starting at or above the target key is not pushed, since it would be
            // left with no keys.
            if (neighbour == z || (neighbour && neighbour->lo >= key)) neighbour = nullptr;
            // Refused when a third zone holds any key between the target and the current edge.
            if (key < lo && !keysFree(key, lo - 1, z, neighbour)) return VSTGUI::kMouseEventHandled;
            if (key != lo && key < hi) {
                // The pushed neighbour follows only an edge that really moves.
                if (neighbour) neighbour->setHi(key - 1);
                z->setLo(key);
            }
        } else {
            QxZone* neighbour = pushNeighbours ? handler->keyToZone(hi + 1) : nullptr;
            if (neighbour == z || (neighbour && neighbour->hi <= key)) neighbour = nullptr;
            if (key >= hi && !keysFree(hi, key, z, neighbour)) return VSTGUI::kMouseEventHandled;
            if (key != hi) {
                if (neighbour) neighbour->setLo(key + 1);
                z->setHi(key);
            }
        }
    } else if (key != dragKey) {
        dragKey = key;
        const int newLo = key - grabOffset;
        const int length = z->hi - z->lo + 1;
        // Accepted only when the whole shifted range fits lowestKey..keyLimit-1 and is free. Zone
        // 10..13 with grabOffset 1 and key 20 becomes 19..22.
        if (newLo >= lowestKey && newLo + length <= keyLimit && keysFree(newLo, newLo + length - 1, z))
            z->setHiLoKey(newLo, newLo + length - 1);
    }
    redraw();
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxZoneView::onMouseUp(CPoint&, const long&, unsigned) {
    dragZone = nullptr;
    // The info display is due to hide infoShowDelay after the frame's current clock.
    if (frame) hideInfoTime = frame->clock + frame->infoShowDelay;
    setCursor(VSTGUI::kCursorDefault);
    setValue(0.f);
    if (listener) listener->valueChanged(this);
    hideInfo();
    redraw();
    return VSTGUI::kMouseEventHandled;
}

void QxZoneView::onMouseCancelled(unsigned) {
    dragZone = nullptr;
    setValue(0.f);
    if (listener) listener->valueChanged(this);
    hideInfo();
    setCursor(VSTGUI::kCursorDefault);
}

void QxZoneView::clearPreview() {
    // Redraws only when a preview was showing.
    const bool shown = previewLo >= 0 || previewHi >= 0;
    previewLo = previewHi = -1;
    if (shown) redraw();
}

bool QxZoneView::dropRequest(void**, int type, int sourceKind, CPoint& where, bool drop) {
    if (sourceKind != kDropSourceZones || !handler) return false;
    if (!size.pointInside(where)) {
        clearPreview();
        return false;
    }
    // The key is proportional to x, without the truncated slot edges that slotAt uses.
    const int key =
        static_cast<int>(static_cast<double>(visibleKeys) * (where.x - size.left) / size.getWidth()) +
        firstKey();
    int hi = 0;
    if (handler->getPossibleRange(key, hi)) {
        // Depth runs from 13 at the top to 0 at the bottom. At half height (130 pixels tall, y 65
        // below the top), depth 6 gives end min(key+6, hi). Near the top (depth 12 or more), the
        // preview takes the whole free range.
        const int depth = static_cast<int>(13.0 - 13.0 * (where.y - size.top) / size.getHeight());
        const int end = depth < 12 ? std::min(key + depth, hi) : hi;
        if (key != previewLo || end != previewHi || type != previewType) {
            previewLo = key;
            previewHi = end;
            previewType = type;
            redraw();
        }
    } else {
        clearPreview();
    }
    if (!drop) return true;
    if (previewLo >= 0 && previewHi >= 0) {
        QxZone* made = handler->createZone(previewType);
        if (made) {
            made->setHiLoKey(previewLo, previewHi);
            // A zone that addZone refuses is deleted; the preview is cleared either way.
            if (!handler->addZone(made)) delete made;
        }
        previewLo = previewHi = -1;
        redraw();
    }
    return true;
}
