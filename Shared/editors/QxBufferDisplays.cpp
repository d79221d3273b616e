/*
 * Implements three curve displays on the toolkit's buffer renderer. Each fills one float per pixel
 * column, lets the renderer paint its pixel buffer from those values, and copies the buffer (or
 * the requested part) to the screen. The wave form and table views are their own buffer and put a
 * fading frame over each picture, while the scope owns a separate renderer. The wave form and
 * scope also render on their first draw; the table view renders only in update.
 */
#include "QxBufferDisplays.h"

#include "QxLIB.h"
#include "QxWaveTables.h"

using namespace VSTGUI;

namespace {

// Copies the part of area inside the view from the pixel buffer; the first call only gives the
// buffer its offscreen.
void copyArea(QxRawBlit* blit, CDrawContext* context, const VSTGUI::CRect& viewSize,
              const VSTGUI::CRect& area) {
    VSTGUI::CRect part(area);
    part.bound(viewSize);
    if (part.isEmpty()) return;
    // The source offset is the part's position inside the view, since the buffer starts at the
    // view's top-left corner.
    blit->draw(context, part, CPoint(part.left - viewSize.left, part.top - viewSize.top));
}

} // namespace

// Keeps the pixel buffer the same size as the view.
void QxFramedBufferView::setViewSize(VSTGUI::CRect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    setSize(rect);
}

// --- wave form ---

QxWaveFormView::QxWaveFormView(VSTGUI::CRect size, CControlListener* listener, int tag, QxFrame* frame)
    : QxFramedBufferView(size, listener, tag, frame) {
    // The random-steps shape draws these 16 values, fixed for the life of the view.
    for (float& v : randomSteps) v = QxLIB::getRandValue1_1();
}

bool QxWaveFormView::watchedChanged() const {
    // An unbound source never counts as changed.
    return (rateSource && *rateSource != lastRate) || (shapeSource && *shapeSource != lastShape);
}

void QxWaveFormView::update(CDrawContext*) {
    if (!isVisible()) return;
    if (watchedChanged()) {
        updateGraphBuffer();
        setDirty(true);
    }
}

void QxWaveFormView::updateGraphBuffer() {
    if (!rateSource || !shapeSource) return;
    // The values are recorded before the shape check, so an out-of-range shape is not tried again
    // until a source moves.
    lastShape = *shapeSource;
    lastRate = *rateSource;
    const float shape = lastShape;
    // Shapes outside 0..5 leave the previous picture and frame in place.
    if (!(shape >= 0.0f && shape < 5.0f)) return;
    const float* table = nullptr;
    float length = 1024.0f;
    switch (static_cast<int>(shape)) {
    case 0:
        table = getSineTable();
        break;
    case 1:
        table = getPureSquare();
        break;
    case 2:
        table = getSawTable();
        break;
    case 3:
        table = getTriTable();
        break;
    default:
        table = randomSteps;
        length = 16.0f;
        break;
    }
    float* values = getBuffer();
    const long w = getRect().width();
    if (w > 0 && values) {
        // One table length spans (0.95 - 0.9 rate) of the width. Width 200 at rate 0.5 gives step
        // 1024 / 100 = 10.24 entries per column, about two cycles.
        const float step = length / ((0.95f - 0.9f * lastRate) * static_cast<float>(w));
        float pos = 0.0f;
        for (long i = 0; i < w; ++i) {
            // a rate outside 0..1 must not read outside the table
            const long at = pos >= 0.0f && pos < length ? static_cast<long>(pos) : 0;
            // Moves table values from -1..1 into 0..1 for the renderer.
            values[i] = table[at] * 0.5f + 0.5f;
            pos += step;
            if (pos >= length) pos -= length;
        }
    }
    bufferDrawFillBipolarRaw();
    getRawBlit()->drawFadingFrame(frameColor, frameDepth);
}

void QxWaveFormView::ensureMemory(CDrawContext* context) {
    // The offscreen only exists after a first draw through a context, so that draw must come
    // before the first render.
    if (getRawBlit()->getPixels()) return;
    VSTGUI::CRect dest(size);
    getRawBlit()->draw(context, dest, CPoint(0, 0));
    updateGraphBuffer();
}

void QxWaveFormView::renderIfDue(CDrawContext* context) {
    if (watchedChanged()) {
        ensureMemory(context);
        update(context);
    }
    // Also runs when nothing moved, so the very first draw still gets an offscreen and a picture.
    ensureMemory(context);
}

void QxWaveFormView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    renderIfDue(context);
    getRawBlit()->draw(context, size, CPoint(0, 0));
    setDirty(false);
}

void QxWaveFormView::drawRect(CDrawContext* context, const VSTGUI::CRect& area) {
    if (!isVisible() || !checkUpdate(area)) return;
    renderIfDue(context);
    copyArea(getRawBlit(), context, size, area);
    setDirty(false);
}

void QxWaveFormView::setViewSize(VSTGUI::CRect& rect, bool invalid) {
    QxFramedBufferView::setViewSize(rect, invalid);
    // the new picture must be rendered again
    lastRate = lastShape = -1.0f;
}

// --- scope ---

QxScopeView::QxScopeView(VSTGUI::CRect size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame), renderer(size, nullptr, nullptr, 0) {}

void QxScopeView::sampleAndRender() {
    QxBufferDraw& drawer = renderer.getDrawer();
    float* values = drawer.getBuffer();
    const long w = drawer.getRect().width();
    if (w > 0 && values) {
        // Without a bound ring, every column reads 0.
        if (ring && ringWriteIndex && ringLength > 0) {
            const float n = static_cast<float>(ringLength);
            // Starting one step past the writer's index spreads the ring over the width, oldest
            // value first. A ring of 1024 drawn at width 256 gives step 4.
            const float step = n / static_cast<float>(w);
            float start = static_cast<float>(*ringWriteIndex) + step;
            if (start >= n) start -= n;
            int32_t s = static_cast<int32_t>(start);
            const int32_t k = static_cast<int32_t>(step);
            // Snapping the start to a multiple of the whole step keeps the sampled indices fixed
            // as the writer advances; with step 4, a start of 1023 becomes 1020.
            if (k >= 1) s -= s % k;
            float pos = static_cast<float>(s);
            for (long i = 0; i < w; ++i) {
                // a write index beyond the ring must not take the read with it
                const unsigned at = pos >= 0.0f && pos < n ? static_cast<unsigned>(pos) : 0;
                const float v = ring[at];
                // Values outside 0..1 are drawn as 0.
                values[i] = v >= 0.0f && v <= 1.0f ? v : 0.0f;
                pos += step;
                if (pos >= n) pos = 0.0f;
            }
        } else {
            for (long i = 0; i < w; ++i) values[i] = 0.0f;
        }
    }
    switch (fillMode) {
    case 0:
        drawer.bufferDrawFillRaw(0);
        break;
    case 1:
        drawer.bufferDrawFillInvertRaw();
        break;
    case 2:
        drawer.bufferDrawFillBipolarRaw();
        break;
    default:
        break;
    }
}

void QxScopeView::update(CDrawContext*) {
    // While a rendered picture waits for draw, further updates do nothing, so sampling runs at
    // most once per paint.
    if (!isVisible() || pendingDraw) return;
    sampleAndRender();
    pendingDraw = true;
    setDirty(true);
}

QxRawBlit* QxScopeView::firstDrawBlit(CDrawContext* context) {
    QxRawBlit* blit = renderer.getDrawer().getRawBlit();
    if (!firstDrawDone) {
        // pendingDraw is cleared before update so that this first render is not skipped.
        if (!blit->getPixels()) blit->draw(context, size, CPoint(0, 0));
        pendingDraw = false;
        update(context);
        firstDrawDone = true;
    }
    return blit;
}

void QxScopeView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    QxRawBlit* blit = firstDrawBlit(context);
    blit->draw(context, size, CPoint(0, 0));
    pendingDraw = false;
    setDirty(false);
}

void QxScopeView::drawRect(CDrawContext* context, const VSTGUI::CRect& area) {
    if (!isVisible() || !checkUpdate(area)) return;
    QxRawBlit* blit = firstDrawBlit(context);
    copyArea(blit, context, size, area);
    pendingDraw = false;
    setDirty(false);
}

void QxScopeView::setViewSize(VSTGUI::CRect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    renderer.getDrawer().setSize(rect);
    // The resized buffer is rendered afresh on the next draw.
    firstDrawDone = false;
}

// --- table curve ---

QxTableFlexView::QxTableFlexView(VSTGUI::CRect size, CControlListener* listener, int tag, QxFrame* frame)
    : QxFramedBufferView(size, listener, tag, frame) {}

void QxTableFlexView::updateGraphBuffer() {
    float* values = getBuffer();
    const int32_t w = static_cast<int32_t>(getRect().width());
    if (w > 0 && values) {
        const unsigned n = source ? source->getNumPoints() : 0;
        // Positions run from 0 towards the last point. With 5 points and width 100 the step is
        // 0.04, so the last column reads position 3.96.
        const float step = n > 0 ? static_cast<float>(n - 1) / static_cast<float>(w) : 0.0f;
        float x = 0.0f;
        for (int32_t i = 0; i < w; ++i) {
            values[i] = n > 0 ? source->getValueAt(x) : 0.0f;
            x += step;
        }
    }
    bufferDrawFillRaw(0);
    getRawBlit()->drawFadingFrame(frameColor, frameDepth);
}

void QxTableFlexView::update(CDrawContext*) {
    if (!isVisible()) return;
    updateGraphBuffer();
    setDirty(true);
}

void QxTableFlexView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    // Only copies; the picture itself is made in update.
    getRawBlit()->draw(context, size, CPoint(0, 0));
    setDirty(false);
}

void QxTableFlexView::drawRect(CDrawContext* context, const VSTGUI::CRect& area) {
    if (!isVisible() || !checkUpdate(area)) return;
    copyArea(getRawBlit(), context, size, area);
    setDirty(false);
}
