/*
 * Edits a sample keymap: an area whose x runs over keys 0..127 and whose y runs over velocity
 * 0..127, with each QxSampleZone in the zones list drawn as a rectangle. Painting goes to an
 * offscreen context the size of the frame, and only the view's rectangle is then copied out. A
 * click selects the topmost zone under the pointer, a left-drag shifts it, a double-click adds a
 * zone, and dropped files become new zones side by side. Unless compact, three scrollbars are
 * given the same zoom and position fields and report back through valueChanged.
 */
#include "QxMappingEditor.h"

#include "QxFrame.h"
#include "QxMSGBOX.h"
#include "QxRompler.h"
#include "QxScrollbar.h"
#include "QxString.h"

#include <cstdio>

using namespace VSTGUI;

// Always reports that no buttons are held.
long _getMouseButtons() {
    return 0;
}

namespace {
// The key and root column colours carry 0 in their alpha byte; drawn as given they would not show.
CColor opaque(CColor c) {
    c.alpha = 255;
    return c;
}
} // namespace

// The scrollbars receive the same zoom and position fields, and setViewSize then lays them out and
// sizes the drawing area.
QxMappingEditor::QxMappingEditor(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                                 bool compact)
    : QxControl(size, listener, tag, frame), compact(compact) {
    fontSize = 16;
    if (!compact) {
        scrollX = new QxScrollbarX(size, this, 0, frame, scrollXZoom, scrollXPos);
        scrollX->maxZoom = 0.95f;
        scrollY = new QxScrollbarY(size, this, 1, frame, scrollYZoom, scrollYPos);
        scrollXY = new QxScrollXY(size, this, 2, frame, scrollXZoom, scrollYZoom, scrollXPos, scrollYPos);
    }
    CRect r(size);
    setViewSize(r, true);
}

QxMappingEditor::~QxMappingEditor() {
    delete scrollX;
    delete scrollY;
    delete scrollXY;
}

// area is the view rectangle minus a 12 pixel strip at the bottom and a 14 pixel strip at the
// right for the scrollbars; in compact mode, or when any scrollbar is missing, area is the whole
// view and any scrollbar that exists is hidden.
void QxMappingEditor::setViewSize(CRect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    area = rect;
    if (!compact && scrollX && scrollY && scrollXY) {
        scrollX->setViewRect(CRect(rect.left, rect.bottom - 12, rect.right, rect.bottom));
        scrollY->setViewRect(CRect(rect.right - 14, rect.top, rect.right, rect.bottom));
        scrollXY->setViewRect(CRect(rect.right - 14, rect.bottom - 12, rect.right, rect.bottom));
        scrollX->setVisible(true);
        scrollY->setVisible(true);
        scrollXY->setVisible(true);
        area.right -= 14;
        area.bottom -= 12;
    } else {
        for (QxControl* c : {static_cast<QxControl*>(scrollX), static_cast<QxControl*>(scrollY),
                             static_cast<QxControl*>(scrollXY)})
            if (c) c->setVisible(false);
    }
}

// Hiding the editor also stops it taking mouse events.
void QxMappingEditor::setVisible(bool state) {
    QxControl::setVisible(state);
    setMouseEnabled(state);
}

// Key 127 maps to the right edge of area, so the column of key k runs from keytopix(k) to
// keytopix(k+1); with area.left 0 and width 254, key 10 starts at x 20.
long QxMappingEditor::keytopix(float key) const {
    return long(float(area.left) + float(area.getWidth()) * (key / 127.0f));
}
// Measured up from area.bottom, so velocity 127 lands on area.top.
long QxMappingEditor::velotopix(float velocity) const {
    return long(float(area.bottom) - float(area.getHeight()) * (velocity / 127.0f));
}
// The inverse of keytopix, truncated: with the same area, x 21 gives 10.5 and so key 10.
int32_t QxMappingEditor::pixtokey(float x) const {
    return int32_t((x - float(area.left)) * 127.0f / float(area.getWidth()));
}
int32_t QxMappingEditor::pixtoVelo(float y) const {
    return int32_t((float(area.bottom) - y) * 127.0f / float(area.getHeight()));
}

// A zone covers key columns keyLow..keyHigh and velocity rows velocityLow..velocityHigh inclusive,
// which is why the high edges take +1.
CRect QxMappingEditor::zoneRect(const QxSampleZone& z) const {
    return CRect(keytopix(float(z.keyLow)), velotopix(float(z.velocityHigh + 1)),
                 keytopix(float(z.keyHigh + 1)), velotopix(float(z.velocityLow)));
}

// Rejects only zones lying wholly outside 0..127 on either axis; such zones are neither drawn nor
// hit-tested.
bool QxMappingEditor::zoneValid(const QxSampleZone& z) {
    return z.keyLow < 128 && z.keyHigh >= 0 && z.velocityLow < 128 && z.velocityHigh >= 0;
}

// Value 0 tells the listener that the selection changed or zones were dropped; value 1 tells it
// that the selected zone moved.
void QxMappingEditor::tell(float value) {
    setValue(value);
    if (listener) listener->valueChanged(this);
}

// While a full redraw is pending, nothing is done here, because draw repaints the scrollbars as
// well; otherwise only the scrollbars refresh.
void QxMappingEditor::update(CDrawContext* context) {
    if (!isVisible() || !zones || isDirty()) return;
    for (QxControl* c : {static_cast<QxControl*>(scrollX), static_cast<QxControl*>(scrollY),
                         static_cast<QxControl*>(scrollXY)})
        if (c) c->update(context);
}

// Tags 0, 1 and 2 are the X, Y and XY scrollbars created in the constructor, and their changes
// only schedule a redraw.
void QxMappingEditor::valueChanged(CControl* control) {
    const long t = control ? control->getTag() : -1;
    if (t < 0 || t > 2)
        QxMSGBOX("unknown value in patternvaluechanged : val:");
    else
        setDirty(true);
}

// Writes the name vertically, one character per row, with rows 14 pixels apart; a row that would
// pass r.bottom ends the loop, so a long name is cut off at the zone's bottom edge.
void QxMappingEditor::drawName(CDrawContext* c, const CRect& r, const std::string& name) {
    c->setFont(font ? font : (frame && frame->defaultFont ? frame->defaultFont : kNormalFont), fontSize);
    c->setFontColor(kBlackCColor);
    const long rowHeight = frame ? frame->defaultFontSize : 10;
    long y = long(r.top);
    for (char ch : name) {
        if (y + rowHeight > r.bottom) break;
        const char text[2] = {ch, 0};
        c->drawString(text, CRect(r.left, y, r.right, y + rowHeight), false, kCenterText);
        y += 14;
    }
}

void QxMappingEditor::draw(CDrawContext* context) {
    // The dirty flag is cleared first so that update resumes after this paint.
    setDirty(false);
    if (!isVisible() || !zones) return;
    CRect frameSize(0, 0, 1, 1);
    if (frame) frame->getViewSize(frameSize);
    COffscreenContext off(frame, long(frameSize.getWidth()), long(frameSize.getHeight()), backgroundColour);
    COffscreenContext* c = &off;
    c->setFillColor(backgroundColour);
    c->drawRect(frameSize, kDrawFilled);
    for (QxControl* s : {static_cast<QxControl*>(scrollX), static_cast<QxControl*>(scrollY),
                         static_cast<QxControl*>(scrollXY)})
        if (s && s->isVisible()) s->draw(c);

    const long T = long(area.top), B = long(area.bottom);
    c->setLineWidth(1);
    // Background columns are shaded dark grey for black keys, light grey for each C and mid grey
    // for the other white keys, with a line at each key's left edge.
    for (int n = 0; n < 128; ++n) {
        const int pc = n % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        c->setFillColor(opaque(black     ? CColor{100, 100, 100, 0}
                               : pc == 0 ? CColor{220, 220, 220, 0}
                                         : CColor{150, 150, 150, 0}));
        const long x0 = keytopix(float(n));
        c->drawRect(CRect(x0, T, keytopix(float(n + 1)), B), kDrawFilled);
        c->setFrameColor(kBlackCColor);
        c->moveTo(CPoint(x0, T));
        c->lineTo(CPoint(x0, B));
    }
    c->setFrameColor(kBlackCColor);
    c->moveTo(CPoint(area.left, B));
    c->lineTo(CPoint(area.right, B));
    // Velocity guide lines are drawn at 12, 24 and so on up to 120.
    for (int k = 1; k <= 10; ++k) {
        const long y = velotopix(float(12 * k));
        c->moveTo(CPoint(area.left, y));
        c->lineTo(CPoint(area.right, y));
    }
    c->setFrameColor(gridColour);
    c->drawRect(area, kDrawStroked);

    // When there are more zones than kFillLimit, unselected zones get only an outline.
    const bool fill = zones->size() <= kFillLimit;
    // Marks the root key's column inside a zone's rectangle, using a different tint when the
    // zone's selected flag is set.
    auto rootColumn = [&](const QxSampleZone& z, const CRect& r, CColor unmarked) {
        c->setFillColor(opaque(z.selected ? CColor{205, 200, 150, 0} : unmarked));
        c->drawRect(CRect(keytopix(float(z.rootKey)), r.top, keytopix(float(z.rootKey + 1)), r.bottom - 1),
                    kDrawFilled);
    };
    // List order is paint order, so later zones cover earlier ones; this matches onMouseDown,
    // which keeps the last zone hit.
    for (QxSampleZone* z : *zones) {
        if (!z || !zoneValid(*z)) continue;
        const CRect r = zoneRect(*z);
        c->setFrameColor(gridColour);
        c->drawRect(r, kDrawStroked);
        if (z == selectedZone || !fill) continue;
        // A zone with sample data is filled with zonePicture at alpha 136 (or plain green) and
        // shows its root column; a zone without it is filled red.
        if (z->sample.left) {
            if (zonePicture)
                zonePicture->drawAlphaBlend(c, r, CPoint(0, 0), 136);
            else {
                c->setFillColor(kGreenCColor);
                c->drawRect(r, kDrawFilled);
            }
            c->setFrameColor(gridColour);
            c->drawRect(r, kDrawStroked);
            rootColumn(*z, r, CColor{255, 200, 50, 255});
        } else {
            c->setFillColor(kRedCColor);
            c->drawRect(r, kDrawFilled);
        }
    }
    // The selected zone is painted last so that it sits above all the others, together with its
    // sample name.
    if (selectedZone && zoneValid(*selectedZone)) {
        const CRect r = zoneRect(*selectedZone);
        if (selectedPicture)
            selectedPicture->drawAlphaBlend(c, r, CPoint(0, 0), 136);
        else {
            c->setFillColor(kWhiteCColor);
            c->drawRect(r, kDrawFilled);
        }
        c->setFrameColor(gridColour);
        c->drawRect(r, kDrawStroked);
        rootColumn(*selectedZone, r, kYellowCColor);
        drawName(c, r, selectedZone->sample.name);
    }
    // In the drop preview, file i gets a full-height block starting at dropKey + i*(dropSpan+1)
    // and dropSpan+1 keys wide; dropKey 36 with span 11 and three files gives 36-47, 48-59 and
    // 60-71. The first block shows the velocity range that the drop will use.
    if (hovering) {
        for (size_t i = 0; i < hoverNames.size(); ++i) {
            const int32_t k = dropKey + int32_t(i) * (dropSpan + 1);
            const CRect r(keytopix(float(k)), velotopix(127), keytopix(float(k + dropSpan + 1)),
                          velotopix(0));
            c->setFillColor(CColor{150, 150, 250, 254});
            c->drawRect(r, kDrawFilled);
            c->setFrameColor(gridColour);
            c->drawRect(r, kDrawStroked);
            drawName(c, r, hoverNames[i]);
            if (i == 0) {
                char text[16];
                c->setFontColor(kBlackCColor);
                snprintf(text, sizeof text, "%d", dropHighVelocity);
                c->drawString(text, CRect(r.left, r.top, r.right, r.top + 14), false, kLeftText);
                snprintf(text, sizeof text, "%d", dropLowVelocity);
                c->drawString(text, CRect(r.left, r.bottom - 14, r.right, r.bottom), false, kLeftText);
            }
        }
    }
    off.copyFrom(context, size, CPoint(size.left, size.top));
}

// The root key starts at the low key; without a path, nothing is loaded into the zone's sample.
QxSampleZone* QxMappingEditor::makeZone(int32_t low, int32_t high, int32_t velocityLow, int32_t velocityHigh,
                                        const char* path) {
    auto* z = new QxSampleZone();
    z->keyLow = low;
    z->keyHigh = high;
    z->rootKey = low;
    z->velocityLow = velocityLow;
    z->velocityHigh = velocityHigh;
    z->selected = 0;
    if (path) z->sample.load(path, nullptr, nullptr);
    return z;
}

// The press must fall inside the view. A double-click anywhere, even over a zone, adds a one-key,
// full-velocity zone at the pointer's key and asks for no further events.
CMouseEventResult QxMappingEditor::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!size.pointInside(where) || !isVisible() || !zones) return kMouseEventNotHandled;
    activeScroll = nullptr;
    if (buttons & kDoubleClick) {
        const int32_t k = pixtokey(float(where.x));
        if (QxSampleZone* z = makeZone(k, k, 0, 127, nullptr)) zones->push_back(z);
        if (frame) frame->setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    QxSampleZone* hit = nullptr;
    CRect hitRect;
    for (QxSampleZone* z : *zones) {
        if (!z || !zoneValid(*z)) continue;
        const CRect r = zoneRect(*z);
        if (qxgui::insideInclusive(r, where)) {
            hit = z;
            hitRect = r;
        }
    }
    // grabX and grabY keep the pointer's offset from the zone's top-left corner for onMouseMoved;
    // a click on empty space clears the selection.
    if (hit) {
        selectedZone = hit;
        grabX = int64_t(where.x - hitRect.left);
        grabY = int64_t(where.y - hitRect.top);
        tell(0.0f);
    } else if (selectedZone) {
        selectedZone = nullptr;
        tell(0.0f);
    }
    setDirty(true);
    // The selection is updated before the scrollbars are checked, so a press on a scrollbar strip
    // still deselects; a scrollbar that is hit receives later move and up events through
    // activeScroll.
    for (QxControl* s : {static_cast<QxControl*>(scrollX), static_cast<QxControl*>(scrollY),
                         static_cast<QxControl*>(scrollXY)})
        if (s && s->isVisible() && s->getViewSize().pointInside(where)) {
            activeScroll = s;
            return s->onMouseDown(where, buttons, mouseIndex);
        }
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult QxMappingEditor::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (activeScroll) return activeScroll->onMouseMoved(where, buttons, mouseIndex);
    lastPoint = where;
    if (selectedZone && (buttons & kLButton)) {
        QxSampleZone& z = *selectedZone;
        // The new key and velocity for the zone's top-left corner are read at the pointer minus
        // the grab offset. The same delta is added to both ends and to the root, so width, height
        // and root offset stay fixed. The result is not limited to 0..127, and a zone moved wholly
        // outside fails zoneValid.
        const int32_t low =
            int32_t((float(where.x) - float(area.left + grabX)) * 127.0f / float(area.getWidth()));
        const int32_t high =
            int32_t((float(grabY) - float(where.y) + float(area.bottom)) * 127.0f / float(area.getHeight()));
        const int32_t dk = low - z.keyLow, dv = high - z.velocityHigh;
        z.keyLow += dk;
        z.keyHigh += dk;
        z.rootKey += dk;
        z.velocityHigh += dv;
        z.velocityLow += dv;
        tell(1.0f);
    }
    setDirty(true);
    return kMouseEventHandled;
}

// Only ends a scrollbar gesture, since zone moves are applied directly in onMouseMoved.
CMouseEventResult QxMappingEditor::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (QxControl* s = activeScroll) {
        activeScroll = nullptr;
        return s->onMouseUp(where, buttons, mouseIndex);
    }
    return kMouseEventHandled;
}

void QxMappingEditor::onMouseCancelled(unsigned mouseIndex) {
    if (QxControl* s = activeScroll) {
        activeScroll = nullptr;
        s->onMouseCancelled(mouseIndex);
    }
}

// Maps height over the view to a zone width of 0 to 24 extra keys: the top edge gives 24, the
// bottom gives 0, and points outside are clamped. With height 240, y 120 below the top gives f 12
// and span 12.
int32_t QxMappingEditor::spanAt(float y) const {
    float f;
    if (y > float(size.bottom))
        f = 24.0f;
    else if (y < float(size.top))
        f = 0.0f;
    else
        f = (y - float(size.top)) * 24.0f / float(size.getHeight());
    return int32_t(24.0f - f);
}

// Only a drag whose first item is a file shows the preview and accepts a drop, and each item's
// name without extension becomes a label. The span is read from dragPoint, the point that the last
// onDragMove stored.
void QxMappingEditor::onDragEnter(CDragContainer* drag, const CPoint& where) {
    if (!drag) return;
    dragCount = drag->getCount();
    long sizeOut = 0, type = 0;
    const char* item = static_cast<const char*>(drag->first(sizeOut, type));
    if (item && type == CDragContainer::kFile) {
        hoverNames.clear();
        for (; item; item = static_cast<const char*>(drag->next(sizeOut, type)))
            hoverNames.push_back(getFileNameWithoutExtension(item));
        hovering = 1;
        drag->setDropAllowed(true);
    }
    // Each new drag starts with the full velocity range.
    dropKey = pixtokey(float(where.x));
    dropSpan = spanAt(float(dragPoint.y));
    dropLowVelocity = 0;
    dropHighVelocity = 127;
}

// The dragPoint stored here is where onDrop takes its span from.
void QxMappingEditor::onDragMove(CDragContainer*, const CPoint& where) {
    setDirty(true);
    dropSpan = spanAt(float(where.y));
    dragPoint = where;
    dropKey = pixtokey(float(where.x));
}

void QxMappingEditor::onDragLeave(CDragContainer*, const CPoint&) {
    hovering = 0;
    setDirty(true);
}

// Places up to dragCount items, as counted on drag enter, in consecutive blocks of span+1 keys
// starting at dropKey, each with the preview's velocity range; the first zone created becomes the
// selected one.
bool QxMappingEditor::onDrop(CDragContainer* drag, const CPoint&) {
    const int32_t span = spanAt(float(dragPoint.y));
    dropSpan = span;
    int32_t k = dropKey;
    long sizeOut = 0, type = 0;
    const char* item = drag ? static_cast<const char*>(drag->first(sizeOut, type)) : nullptr;
    bool first = true;
    for (int64_t i = 0; zones && item && i < dragCount; ++i) {
        if (QxSampleZone* z = makeZone(k, k + span, dropLowVelocity, dropHighVelocity, item)) {
            zones->push_back(z);
            if (first) selectedZone = z;
            first = false;
        }
        // k advances even when no zone is made, so placement matches the preview.
        k += span + 1;
        item = static_cast<const char*>(drag->next(sizeOut, type));
    }
    tell(0.0f);
    hovering = 0;
    setDirty(true);
    return true;
}

// Each path gets a one-key, full-velocity zone on consecutive keys, starting at the key under
// point, and is also added to createdZones when one is given; the selection is left unchanged and
// the listener is not told.
bool QxMappingEditor::onDrop(const char* const* paths, long count, long, const CPoint& point,
                             std::vector<QxSampleZone*>* createdZones) {
    int32_t k = pixtokey(float(point.x));
    for (long i = 0; zones && paths && i < count; ++i, ++k) {
        QxSampleZone* z = makeZone(k, k, 0, 127, paths[i]);
        if (!z) continue;
        zones->push_back(z);
        if (createdZones) createdZones->push_back(z);
    }
    setDirty(true);
    return true;
}
