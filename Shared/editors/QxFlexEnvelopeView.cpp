/*
 * Draws a QxFlexEnvelope and edits it with the mouse. The view owns five children, three number
 * displays and two menus, reached by index through child(). layout() places them and the graph,
 * strip, zoom bar and side-panel buttons from the envelope's flags, so it runs again whenever the
 * size or the envelope changes. Envelope positions map to pixels through a visible span of (1 −
 * zoom) × displayLength(), shifted by scroll. A mouse-down chooses a point, slope or zoom drag,
 * onMouseMoved applies whichever flag is set, and onMouseUp clears all three and notifies the
 * listener; edits made in the children arrive through valueChanged.
 */
#include "QxFlexEnvelopeView.h"

#include "QxEnvelopeFile.h"

#include "QxFileChooser.h"
#include "QxFrame.h"
#include "QxMSGBOX.h"
#include "QxSyncList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Bits tested in the buttons mask of the mouse events.
constexpr long kButtonLeft = 2, kButtonRight = 8, kDouble = 1024;

// Inclusive on all four edges, so a click on the right or bottom border counts.
bool inside(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void line(CDrawContext* c, double x0, double y0, double x1, double y1) {
    c->moveTo(CPoint(x0, y0));
    c->lineTo(CPoint(x1, y1));
}
} // namespace

// --- the view ---

QxFlexEnvelopeView::QxFlexEnvelopeView(const CRect& r, VSTGUI::CControlListener* listener, long tag,
                                       QxFrame* frame, bool)
    : QxControl(r, listener, tag, frame) {
    // The displays start with an empty rect; layout gives them their place once an envelope is
    // set.
    positionDisplay = new QxDisplay(CRect(), this, kTagPosition, frame);
    slopeDisplay = new QxDisplay(CRect(), this, kTagSlope, frame);
    valueDisplay = new QxDisplay(CRect(), this, kTagValue, frame);
    for (QxDisplay* d : {positionDisplay, slopeDisplay, valueDisplay}) d->font = VSTGUI::kNormalFont;
    positionDisplay->setMax(1.0e9f);
    syncMenu = new QxOptionMenu(CRect(), this, kTagSyncMenu, frame, nullptr, 2);
    syncMenu->fontSize = 14;
    // Entry index is the sync type minus one; valueChanged adds the one back.
    for (int type = QxSync1_1; type <= QxSync1_128P; ++type)
        syncMenu->addEntry(getSyncName(static_cast<QxSyncTypes>(type)), type - 1, false, nullptr, false);
    syncMenu->setValue(2.f);
    editMenu = new QxOptionMenu(CRect(), this, kTagEditMenu, frame, "edit", 0);
    editMenu->fontSize = 14;
    // The entry index becomes the menu value that valueChanged compares with kLoad … kRandomSlope,
    // so this order and those constants must agree.
    const char* entries[] = {"Load", "Save", "Sync to Speed", "mirror", "reverse", "random", "rnd slope"};
    for (int i = 0; i < 7; ++i) editMenu->addEntry(entries[i], i, false, nullptr, false);
    setDirty(true);
    CRect own(size);
    // setViewSize takes a non-const rect, hence the copy; layout waits for an envelope.
    setViewSize(own, true);
}

QxFlexEnvelopeView::~QxFlexEnvelopeView() {
    // Deletes the five children the constructor created.
    for (int i = 0; i < 5; ++i) delete child(i);
}

QxControl* QxFlexEnvelopeView::child(int i) const {
    // This order fixes the child indices 0..4 used by every loop over children.
    QxControl* all[5] = {positionDisplay, slopeDisplay, valueDisplay, syncMenu, editMenu};
    return all[i];
}

void QxFlexEnvelopeView::setEnvelope(QxFlexEnvelope* e) {
    envelope = e;
    CRect r(size);
    // Reruns layout, which depends on the new envelope's flags.
    setViewSize(r, true);
}

void QxFlexEnvelopeView::setViewSize(CRect& rect, bool invalid) {
    CView::setViewSize(rect, invalid);
    // The mouse area extends past the view by the four margins.
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
    if (envelope) layout();
}

void QxFlexEnvelopeView::layout() {
    const uint32_t f = envelope->flags;
    const bool side = (f & QxFlexEnvelope::kSidePanel) != 0;
    // The side panel takes 60 pixels on the left. min and max keep the rect upright when the view
    // is smaller than its margins.
    const double l = side ? size.left + 60 : size.left + 4, r = size.right - 4;
    const double t = size.top + 4, b = size.bottom - 4;
    graphRect = CRect(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
    if (f & QxFlexEnvelope::kValueDisplays) {
        stripRect = CRect(graphRect.left, graphRect.top, graphRect.right, graphRect.top + 15);
        graphRect.top += 20;
        // Three equal widths rounded down, for position, value and slope: a 301-pixel strip gives
        // 100 each, with one pixel unused.
        const double w = std::floor(stripRect.getWidth() / 3);
        positionDisplay->setViewRect(
            CRect(stripRect.left, stripRect.top, stripRect.left + w, stripRect.bottom));
        valueDisplay->setViewRect(
            CRect(stripRect.left + w, stripRect.top, stripRect.left + 2 * w, stripRect.bottom));
        slopeDisplay->setViewRect(
            CRect(stripRect.left + 2 * w, stripRect.top, stripRect.left + 3 * w, stripRect.bottom));
        for (QxDisplay* d : {positionDisplay, slopeDisplay, valueDisplay}) d->setVisible(true);
    } else {
        for (QxDisplay* d : {positionDisplay, slopeDisplay, valueDisplay}) {
            d->setVisible(false);
            // Hidden displays get an empty rect, so the width > 0 tests in draw and onMouseDown
            // skip them.
            d->setViewRect(CRect());
        }
    }
    if (f & QxFlexEnvelope::kZoomBar) {
        // A 15-pixel bar at the foot of the graph; the graph loses 20 pixels, leaving a 5-pixel
        // gap.
        zoomBarRect = CRect(graphRect.left, graphRect.bottom - 15, graphRect.right, graphRect.bottom);
        graphRect.bottom -= 20;
    }
    if (side) {
        // Five rows of equal height: a view 108 pixels tall gives rows of 20 pixels.
        const long h = static_cast<long>(size.getHeight() - 8) / 5;
        const double T = size.top + 4, l = size.left + 4, r = graphRect.left - 5;
        syncMenu->setViewRect(CRect(l, T, r, T + h));
        editMenu->setViewRect(CRect(l, T + h, r, T + 2 * h));
        syncRect = CRect(l, T + 2 * h, r, T + 3 * h);
        slideFixRect = CRect(l, T + 3 * h, r, T + 4 * h);
        modeRect = CRect(l, T + 4 * h, r, T + 5 * h);
    } else {
        // Empty rects keep the menus out of hit tests and drawing.
        syncMenu->setViewRect(CRect());
        editMenu->setViewRect(CRect());
    }
}

double QxFlexEnvelopeView::displayLength() const {
    if (envelope && envelope->beatLength) {
        // Beat length × 128 × syncFactor, which is 32 grid steps. Without a beat length, or below
        // 1 unit, the axis is 20000 long.
        const double L =
            std::trunc(static_cast<double>(*envelope->beatLength) * 128.0 * envelope->syncFactor);
        if (L >= 1.0 && std::isfinite(L)) return L;
    }
    return 20000.0;
}

long QxFlexEnvelopeView::pos2pix(long pos) const {
    // Example: L = 20000, zoom 0.5, scroll 0.5 give V = 10000. Position 15000 maps to W × (15000 −
    // 5000) / 10000, the right edge. pix2pos inverts this.
    const double L = displayLength(), V = (1.0 - zoom) * L, W = graphRect.getWidth();
    return static_cast<long>(graphRect.left) +
           static_cast<long>(std::trunc(W * (pos + (V - L) * scroll) / V));
}

long QxFlexEnvelopeView::pix2pos(long x) const {
    // Answers −1 left of the graph, which hitBP reads as a lower bound that still includes point
    // 0.
    if (!envelope || x < graphRect.left) return -1;
    const double L = displayLength(), V = std::trunc((1.0 - zoom) * L), W = graphRect.getWidth();
    if (W <= 0) return -1;
    return static_cast<long>(std::trunc((x - graphRect.left) * V / W + (L - V) * scroll));
}

float QxFlexEnvelopeView::pix2val(long y) const {
    if (y < graphRect.top) return 1.f;
    if (y > graphRect.bottom) return 0.f;
    const double h = graphRect.getHeight();
    // Linear in height: in a 100-pixel graph, 25 pixels above the bottom gives 0.25.
    return h > 0 ? static_cast<float>((graphRect.bottom - y) / h) : 0.f;
}

const char* QxFlexEnvelopeView::modeText() const {
    if (!envelope) return "stop";
    if (envelope->flags & QxFlexEnvelope::kSustainMode) return "sustain";
    return (envelope->flags & QxFlexEnvelope::kReleaseMode) ? "release" : "stop";
}

float QxFlexEnvelopeView::pinned(long index, float value) const {
    // Applies the same pin as the envelope so the view never sends another value for the last
    // point.
    if (index == envelope->pointCount - 1) return (envelope->flags & QxFlexEnvelope::kHalfEnd) ? 0.5f : 0.f;
    return value;
}

void QxFlexEnvelopeView::setPointValue(long index, float value) {
    envelope->setValueRelativ(index, pinned(index, value));
}

void QxFlexEnvelopeView::showPoint(long index) {
    positionDisplay->setValue(static_cast<float>(envelope->points[index].position));
    slopeDisplay->setValue(envelope->getSlopeRelativ(index));
    valueDisplay->setValue(envelope->getValueRelativ(static_cast<int>(index)));
}

// --- drawing ---

void QxFlexEnvelopeView::update(CDrawContext* context) {
    if (!isVisible()) return;
    // A dirty view redraws completely, children included; otherwise only the children update.
    if (isDirty()) {
        // Without a context the frame's next paint draws the view.
        if (context) {
            setDirty(false);
            draw(context);
        }
        return;
    }
    for (int i = 0; i < 5; ++i) child(i)->update(context);
}

void QxFlexEnvelopeView::draw(CDrawContext* context) {
    if (!isVisible() || !envelope || !context) return;
    // Nothing is drawn while one of the children is the frame's modal view.
    if (frame)
        for (int i = 0; i < 5; ++i)
            if (frame->modalView == child(i)) return;
    const QxFlexEnvelope& e = *envelope;
    const uint32_t f = e.flags;
    context->setFillColor(backgroundColor);
    context->drawRect(size, VSTGUI::kDrawFilled);
    for (int i = 0; i < 5; ++i)
        if (child(i)->isVisible() && child(i)->getViewSize().getWidth() > 0) child(i)->draw(context);
    if (backgroundBitmap) backgroundBitmap->draw(context, size);

    context->setFillColor(curveColor);
    context->setFrameColor(lineColor);
    context->drawRect(graphRect, VSTGUI::kDrawStroked);
    // Two rectangles one pixel apart give the graph a double border.
    context->drawRect(CRect(graphRect.left - 1, graphRect.top - 1, graphRect.right + 1, graphRect.bottom + 1),
                      VSTGUI::kDrawStroked);
    context->setLineWidth(lineWidth);

    if (f & QxFlexEnvelope::kSidePanel) {
        context->setFont(font ? font : VSTGUI::kNormalFont, fontSize);
        struct Button {
            const CRect* rect;
            bool on;
            const char* text;
        };
        // A button is filled when its option is on; the mode button counts as on in sustain or
        // release mode.
        const Button buttons[3] = {{&syncRect, (f & QxFlexEnvelope::kSyncGrid) != 0, "Sync"},
                                   {&slideFixRect, (f & QxFlexEnvelope::kSlideFix) != 0, "sldfix"},
                                   {&modeRect,
                                    (f & (QxFlexEnvelope::kSustainMode | QxFlexEnvelope::kReleaseMode)) != 0,
                                    modeText()}};
        for (const Button& b : buttons) {
            context->drawRect(*b.rect, b.on ? VSTGUI::kDrawFilledAndStroked : VSTGUI::kDrawStroked);
            context->setFontColor(b.on ? backgroundColor : curveColor);
            context->drawString(b.text, *b.rect, false, VSTGUI::kCenterText);
        }
    }
    const double bottom = graphRect.bottom, height = graphRect.getHeight();
    auto yOf = [&](float v) { return std::trunc(bottom - v * height); };
    if ((f & QxFlexEnvelope::kGridLines) && e.beatLength) {
        // Grid lines fall every truncated grid step from position 0 until they pass the right
        // edge; a line on the left edge is skipped.
        const long s = static_cast<long>(std::trunc(*e.beatLength * 4.f * e.syncFactor));
        if (s >= 1)
            for (long k = 0;; ++k) {
                const long x = pos2pix(k * s);
                if (x >= graphRect.right) break;
                if (x > graphRect.left) line(context, x, graphRect.top, x, graphRect.bottom);
            }
    }
    context->setFrameColor(curveColor);
    double px = 0, py = 0;
    // One curve sample per pixel column, joined to the previous one. The filled style adds a
    // vertical line down to the bottom in each column.
    for (long x = static_cast<long>(graphRect.left); x < graphRect.right; ++x) {
        const double y = yOf(e.getValueByPosition(pix2pos(x)));
        if (x > graphRect.left) {
            line(context, px, py, x, y);
            if (f & QxFlexEnvelope::kFilledCurve) line(context, x, y, x, bottom);
        }
        px = x;
        py = y;
    }
    const long play = pos2pix(e.playPosition);
    // The play position is a vertical line from the bottom up to the curve.
    line(context, play, bottom, play, yOf(e.getValueByPosition(e.playPosition)));
    for (int j = 0; j < e.pointCount; ++j) {
        // Points are 8-pixel squares, marked in the sustain colour at the sustain indices and
        // filled when selected. The small circles at segment midpoints are the handles hitSlope
        // finds.
        context->setFrameColor(j == e.sustainStart || j == e.sustainEnd ? sustainColor : curveColor);
        const long x = pos2pix(static_cast<long>(e.points[j].position));
        if (x >= graphRect.left && x <= graphRect.right) {
            const double y = yOf(e.points[j].value);
            context->drawRect(CRect(x - 4, y - 4, x + 4, y + 4),
                              j == selectedPoint ? VSTGUI::kDrawFilledAndStroked : VSTGUI::kDrawStroked);
        }
        if (j >= 1) {
            const int64_t m =
                e.points[j - 1].position + (e.points[j].position - e.points[j - 1].position) / 2;
            const long mx = pos2pix(static_cast<long>(m));
            if (mx >= graphRect.left && mx <= graphRect.right) {
                const double my = yOf(e.getValueByPosition(static_cast<long>(m)));
                context->drawEllipse(CRect(mx - 2, my - 2, mx + 2, my + 2), VSTGUI::kDrawStroked);
            }
        }
    }
    context->setFrameColor(lineColor);
    if (f & QxFlexEnvelope::kValueDisplays) context->drawRect(stripRect, VSTGUI::kDrawStroked);
    if (f & QxFlexEnvelope::kZoomBar) context->drawRect(zoomBarRect, VSTGUI::kDrawStroked);
    context->setLineWidth(1);
    setDirty(false);
}

// --- mouse ---

void QxFlexEnvelopeView::startSlopeDrag(int index) {
    selectedPoint = index;
    slopeDrag = true;
    setDirty(true);
}

CMouseEventResult QxFlexEnvelopeView::pointAction(int i, const CPoint& where, const long& buttons) {
    // A right click, or a double click unless that is disabled, removes the point instead of
    // selecting it.
    const bool editClick = (buttons & kButtonRight) ||
                           ((buttons & kDouble) && !(envelope->flags & QxFlexEnvelope::kNoDoubleClickEdit));
    if (editClick) {
        envelope->removepoint(i);
        selectedPoint = 0;
        pointDrag = false;
        setDirty(true);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    showPoint(i);
    if (!(buttons & kButtonLeft)) return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    selectedPoint = i;
    pointDrag = true;
    // The value jumps to the mouse height at once. The anchor starts at the point's pixel and
    // moves with the mouse, so later moves keep the click offset.
    setPointValue(i, pix2val(static_cast<long>(where.y)));
    dragAnchor = CPoint(pos2pix(static_cast<long>(envelope->points[i].position)), where.y);
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxFlexEnvelopeView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (!inside(size, where) || !isVisible() || !envelope) return VSTGUI::kMouseEventNotHandled;
    lastPoint = where;
    // Children get the click first, then the zoom bar, then the side buttons. A side-button click
    // still falls through to the graph tests below.
    for (int i = 0; i < 5; ++i) {
        QxControl* c = child(i);
        if (c->isVisible() && c->getViewSize().getWidth() > 0 && c->hitTest(where, buttons))
            return c->onMouseDown(where, buttons, mouseIndex);
    }
    QxFlexEnvelope& e = *envelope;
    if ((e.flags & QxFlexEnvelope::kZoomBar) && inside(zoomBarRect, where)) {
        if (buttons & kDouble) {
            // Example: an envelope 3000 long on a 20000 axis gives zoom 0.15, a visible span of
            // 17000, with scroll reset to the start.
            zoom = std::clamp(static_cast<float>(static_cast<double>(e.getSize()) / displayLength()), 0.f,
                              0.98f);
            scroll = 0.f;
            setDirty(true);
            return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        zoomDrag = true;
        return VSTGUI::kMouseEventHandled;
    }
    if (e.flags & QxFlexEnvelope::kSidePanel) {
        if (inside(syncRect, where)) {
            e.flags ^= QxFlexEnvelope::kSyncGrid;
            setDirty(true);
        } else if (inside(slideFixRect, where)) {
            e.flags ^= QxFlexEnvelope::kSlideFix;
            setDirty(true);
        } else if (inside(modeRect, where)) {
            // Cycles none → sustain and release (sustain over points 1..2) → release only (sustain
            // indices −1) → none, matching the texts stop, sustain, release.
            if (e.flags & QxFlexEnvelope::kSustainMode) {
                e.flags &= ~QxFlexEnvelope::kSustainMode;
                e.sustainStart = e.sustainEnd = -1;
            } else if (e.flags & QxFlexEnvelope::kReleaseMode) {
                e.flags &= ~QxFlexEnvelope::kReleaseMode;
            } else {
                e.flags |= QxFlexEnvelope::kSustainMode | QxFlexEnvelope::kReleaseMode;
                e.sustainStart = 1;
                e.sustainEnd = 2;
            }
            setDirty(true);
        }
    }
    const long x = static_cast<long>(where.x);
    const float v = pix2val(static_cast<long>(where.y));
    const bool editClick =
        (buttons & kButtonRight) || ((buttons & kDouble) && !(e.flags & QxFlexEnvelope::kNoDoubleClickEdit));
    // Points are searched within 10 pixels first, then within 40. An edit click that misses every
    // point within 10 pixels inserts one there, and slope handles are tried in each pass.
    for (const long reach : {10L, 40L}) {
        const long from = x - reach < graphRect.left ? -1 : pix2pos(x - reach);
        // Near the right edge the window stops at the click instead of reaching past the graph.
        const long to = x >= graphRect.right - reach ? pix2pos(x) : pix2pos(x + reach);
        const int hit = e.hitBP(from, to, v);
        if (hit >= 0) return pointAction(hit, where, buttons);
        if (reach == 10 && editClick) {
            e.insertpoint(pix2pos(x), v);
            // Selects the point nearest v in the same window, or −1 when nothing could be inserted
            // there.
            selectedPoint = e.hitBP(from, to, v);
            setDirty(true);
            return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        const int slope = e.hitSlope(from, to);
        if (slope >= 1) {
            startSlopeDrag(slope);
            return VSTGUI::kMouseEventHandled;
        }
    }
    return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult QxFlexEnvelopeView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!envelope) return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const double dx = where.x - lastPoint.x, dy = where.y - lastPoint.y;
    lastPoint = where;
    // Mouse moves are applied as deltas to the anchor, keeping the offset between the click and
    // the dragged point.
    dragAnchor.x += dx;
    dragAnchor.y += dy;
    QxFlexEnvelope& e = *envelope;
    const bool displays = (e.flags & QxFlexEnvelope::kValueDisplays) != 0;
    if (pointDrag && selectedPoint >= 0 && selectedPoint < e.pointCount) {
        // The value is set before the position, both from the anchor.
        setPointValue(static_cast<long>(selectedPoint), pix2val(static_cast<long>(dragAnchor.y)));
        e.setPosition(static_cast<long>(selectedPoint), pix2pos(static_cast<long>(dragAnchor.x)));
        if (displays) {
            valueDisplay->setValue(e.points[selectedPoint].value);
            positionDisplay->setValue(static_cast<float>(e.points[selectedPoint].position));
        }
    } else if (slopeDrag && selectedPoint >= 1 && selectedPoint < e.pointCount) {
        float r = e.getSlopeRelativ(static_cast<long>(selectedPoint));
        // 0.005 of relative slope per pixel, a quarter of that with the left button: 10 pixels
        // give 0.05 or 0.0125. The sign flips on falling segments.
        float step = static_cast<float>(dy) * 0.005f;
        if (buttons & kButtonLeft) step *= 0.25f;
        r += e.points[selectedPoint].value >= e.points[selectedPoint - 1].value ? step : -step;
        r = std::clamp(r, 0.f, 1.f);
        e.setSlopeRelativ(static_cast<long>(selectedPoint), r);
        if (displays) slopeDisplay->setValue(r);
    } else if (zoomDrag) {
        // Vertical motion zooms and horizontal motion scrolls, both at 0.002 per pixel.
        zoom = std::clamp(zoom + static_cast<float>(dy) * 0.002f, 0.f, 0.98f);
        scroll = std::clamp(scroll + static_cast<float>(dx) * 0.002f, 0.f, 1.f);
    }
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

CMouseEventResult QxFlexEnvelopeView::onMouseUp(CPoint&, const long&, unsigned) {
    slopeDrag = pointDrag = zoomDrag = false;
    // The listener hears of the edit once, when the drag ends.
    if (listener) listener->valueChanged(this);
    return VSTGUI::kMouseEventHandled;
}

void QxFlexEnvelopeView::onMouseCancelled(unsigned) {
    slopeDrag = pointDrag = zoomDrag = false;
}

// --- children ---

void QxFlexEnvelopeView::valueChanged(VSTGUI::CControl* control) {
    if (!envelope || !control) return;
    QxFlexEnvelope& e = *envelope;
    const bool selected = selectedPoint >= 0 && selectedPoint < e.pointCount;
    switch (control->getTag()) {
    // Edits typed into the position display are ignored.
    case kTagPosition:
        break;
    case kTagSlope:
        if (selected)
            e.setSlopeRelativ(static_cast<long>(selectedPoint), std::clamp(control->getValue(), 0.f, 1.f));
        break;
    case kTagValue:
        if (selected)
            setPointValue(static_cast<long>(selectedPoint), std::clamp(control->getValue(), 0.f, 1.f));
        break;
    case kTagSyncMenu: {
        const int entry = static_cast<int>(control->getValue());
        // Menu value plus one is the sync type; values outside the list are ignored.
        if (entry >= 0 && entry + 1 < QxSyncNumTypes)
            e.resyncTo(static_cast<float>(getSyncValue(static_cast<QxSyncTypes>(entry + 1))));
        break;
    }
    case kTagEditMenu:
        switch (static_cast<int>(control->getValue())) {
        case kLoad:
            loadFile();
            break;
        case kSave:
            saveFile();
            break;
        case kSyncToSpeed:
            e.quantize();
            break;
        case kMirror:
            e.mirror();
            break;
        case kReverse:
            e.backward();
            break;
        case kRandom:
            e.randomize();
            break;
        case kRandomSlope:
            e.randomizeSlope();
            break;
        default:
            break;
        }
        break;
    default:
        // Any other tag only shows a message.
        QxMSGBOX("unknown value in QxFlexEnvelopeView : val:");
        break;
    }
    setDirty(true);
    if (listener) listener->valueChanged(this);
}

void QxFlexEnvelopeView::loadFile() {
    QxFileChooser chooser(frame ? frame->plugin : nullptr);
    char path[kQxDialogPathSize] = {0};
    // A cancelled dialog, a path shorter than two characters or the text EMPTY loads nothing.
    if (!chooser.load(path, "qxe") || std::strlen(path) < 2 || std::strcmp(path, "EMPTY") == 0) return;
    qxLoadEnvelopeFile(*envelope, path, false);
}

void QxFlexEnvelopeView::saveFile() {
    QxFileChooser chooser(frame ? frame->plugin : nullptr);
    char path[kQxDialogPathSize] = {0};
    if (!chooser.save(path, "qxe", nullptr, nullptr) || std::strlen(path) < 2 ||
        std::strcmp(path, "EMPTY") == 0)
        return;
    // The envelope is saved to the chosen path; a failed write shows a message.
    if (!qxSaveEnvelopeFile(*envelope, path)) MBREAKT("saving failed");
}
