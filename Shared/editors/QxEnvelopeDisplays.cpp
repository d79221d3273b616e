/*
 * Draws an envelope as one height per pixel column from five parameter values, into the float
 * buffer of a renderer that is then copied to the screen. takeChanges keeps a cached copy of the
 * values and reports movement, and each view reshapes its buffer only then. QxAHDSRView reshapes
 * in update and renders in draw; QxEnvelopeView reshapes and renders in update, but only once draw
 * has made the blit's pixel memory.
 */
#include "QxEnvelopeDisplays.h"

#include "QxFrame.h"

#include <algorithm>
#include <cmath>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace qxenvelope {

void fillShape(float* buf, long W, const float v[5], bool minimumAttack) {
    if (!buf || W <= 0) return;
    const float A = v[0], H = v[1], D = v[2], S = v[3], R = v[4];
    // Width is five units: W 100 gives 20 px per unit, shared by the four lengths and the flat
    // part at v[3].
    const float u = static_cast<float>(W) * 0.2f;
    auto put = [&](long col, float value) {
        if (col >= 0 && col < W) buf[col] = value;
    };
    // Rise from 0 towards 1 over v[0] units; with W 100 and v[0] 1, columns 0..19 get k/20.
    // minimumAttack turns a zero-length rise into one column at 0.
    long n = static_cast<long>(A * u);
    if (minimumAttack && n == 0) n = 1;
    for (long k = 0; k < n && k < W; ++k) put(k, static_cast<float>(k) / static_cast<float>(n));
    long c = n > 0 ? n : 0;

    const long holdEnd = n + static_cast<long>(H * u);
    for (long col = c; col < holdEnd && col < W; ++col) put(col, 1.f);
    c = std::max(c, holdEnd);

    const float d = D * u;
    const long decayEnd = holdEnd + static_cast<long>(d);
    // The fall from 1 to v[3] over d columns: v[2] 1 and v[3] 0.5 give step 0.025, so columns
    // 30..49 run from 1 down to 0.525 after a half-unit top.
    float step = d != 0.f ? (1.f - S) / d : 0.f;
    for (long col = c, j = 0; col < decayEnd && col < W; ++col, ++j)
        put(col, 1.f - static_cast<float>(j) * step);
    c = std::max(c, decayEnd);

    // The flat part gets what the four lengths leave of five units: with lengths 1, 0.5, 1 and 1
    // it covers columns 50..79. It vanishes when they sum past five.
    const long sustainEnd = std::min<long>(decayEnd + static_cast<long>(u * (5.f - (A + H + D + R))), W);
    for (; c < sustainEnd; ++c) put(c, S);

    // The final fall spreads v[3] over the columns from sustainEnd to W, ending one step above 0
    // (0.025 in the example); if earlier parts ran past sustainEnd, that step is smaller and the
    // fall ends higher.
    if (W != sustainEnd) step = S / static_cast<float>(W - sustainEnd);
    for (long col = c, j = 0; col < W; ++col, ++j) put(col, S - static_cast<float>(j) * step);
}

} // namespace qxenvelope

namespace {
// True (and the cache refreshed) when any watched value moved; false while one is unset.
bool takeChanges(float* const params[5], float cached[5]) {
    // An unset pointer leaves the cache untouched.
    for (int i = 0; i < 5; ++i)
        if (!params[i]) return false;
    bool changed = false;
    for (int i = 0; i < 5; ++i) changed = changed || *params[i] != cached[i];
    if (changed)
        for (int i = 0; i < 5; ++i) cached[i] = *params[i];
    return changed;
}
} // namespace

// --- QxAHDSRView ---

QxAHDSRView::QxAHDSRView(const CRect& r, VSTGUI::CControlListener* listener, long tag, QxFrame* frame, bool)
    : QxControl(r, listener, tag, frame), renderer(r) {}

QxAHDSRView::~QxAHDSRView() = default;

void QxAHDSRView::createOffScreen() {
    offscreenBitmap = std::make_unique<VSTGUI::CBitmap>();
}

void QxAHDSRView::updateBuffer() {
    // Width comes from the view's size, and a zero-length rise stays empty here.
    qxenvelope::fillShape(renderer.getBuffer(), static_cast<long>(size.getWidth()), cached, false);
}

void QxAHDSRView::update(CDrawContext* context) {
    if (isVisible() && takeChanges(params, cached)) {
        updateBuffer();
        setDirty(true);
    }
    QxControl::update(context);
}

void QxAHDSRView::draw(CDrawContext* context) {
    setDirty(false);
    if (!isVisible()) return;
    // Renders the buffer into pixels before each copy to the screen.
    renderer.bufferDrawFillRaw(0);
    if (QxRawBlit* blit = renderer.getRawBlit()) {
        const bool fresh = blit->getPixels() == nullptr;
        blit->draw(context, renderer.getRect(), CPoint(0, 0));
        if (fresh) {
            // The first copy only makes the pixel memory: render and show at once.
            renderer.bufferDrawFillRaw(0);
            blit->draw(context, renderer.getRect(), CPoint(0, 0));
        }
    }
}

CMouseEventResult QxAHDSRView::onMouseDown(CPoint& where, const long&, unsigned) {
    if (where.x < size.left || where.x > size.right || where.y < size.top || where.y > size.bottom ||
        !isVisible() || !params[0])
        return VSTGUI::kMouseEventNotHandled;
    // The press is stored, and no move or release events are asked for.
    lastClick = where;
    return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult QxAHDSRView::onMouseMoved(CPoint&, const long&, unsigned) {
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

// --- QxEnvelopeView ---

QxEnvelopeView::QxEnvelopeView(const CRect& r, VSTGUI::CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(r, listener, tag, frame), renderer(r) {}

void QxEnvelopeView::setViewSize(CRect& rect, bool invalid) {
    CView::setViewSize(rect, invalid);
    mouseableArea = CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                          rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]);
    // The renderer follows the view so the buffer width matches its rect.
    renderer.setSize(rect);
}

void QxEnvelopeView::setColors(VSTGUI::CColor background, VSTGUI::CColor fill, VSTGUI::CColor line) {
    // The renderer takes line, background, fill in that order.
    renderer.setColors(line, background, fill);
}

void QxEnvelopeView::updateGraphBuffer() {
    float* buf = renderer.getBuffer();
    const long W = static_cast<long>(renderer.getRect().getWidth());
    qxenvelope::fillShape(buf, W, cached, true);
    // The last column is forced to 0 so the shape ends on the baseline.
    if (buf && W > 0) buf[W - 1] = 0.f;
    renderer.bufferDrawFillRaw(0);
}

void QxEnvelopeView::update(CDrawContext* context) {
    QxRawBlit* blit = renderer.getRawBlit();
    // Skipped until draw has made the pixel memory; otherwise the change would be cached but never
    // rendered.
    if (isVisible() && blit && blit->getPixels() && takeChanges(params, cached)) {
        updateGraphBuffer();
        setDirty(true);
    }
    updateInfo();
    (void)context;
}

void QxEnvelopeView::draw(CDrawContext* context) {
    setDirty(false);
    if (!isVisible()) return;
    if (QxRawBlit* blit = renderer.getRawBlit()) {
        const bool fresh = blit->getPixels() == nullptr;
        blit->draw(context, renderer.getRect(), CPoint(0, 0));
        if (fresh) setDirty(true); // the pixel memory exists now; the next tick renders into it
    }
}
