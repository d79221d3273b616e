/*
 * Turns an external float array into row positions for the view's alpha buffer and shows the
 * rendered image. update does work only when the view was resized, a gain or bipolar source
 * changed, or the condition answers true; it then refills the values, lets the buffer rasterise,
 * and marks itself dirty unless noSelfInvalidation is set. draw and drawRect copy the offscreen
 * only after a first render. setViewSize rebuilds the bitmap, pixel memory and values, and leaves
 * the new render to the next tick.
 */
#include "QxBufferAlphaView.h"

#include "QxFrame.h"

#include <algorithm>

using namespace VSTGUI;

namespace {

// NaN fails v == v and becomes 0; every other value is clamped into 0..1.
float unit(float v) {
    return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

} // namespace

QxBufferAlphaView::QxBufferAlphaView(CRect size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame),
      buffer(new QxBufferAlpha(static_cast<int>(size.width()), static_cast<int>(size.height()), frame)) {
    setMouseEnabled(false);
}

QxBufferAlphaView::~QxBufferAlphaView() {
    if (ownsCondition) delete condition;
    delete buffer;
}

void QxBufferAlphaView::setExternBuffer(float* values, unsigned length) {
    externValues = values;
    externLength = length;
}

void QxBufferAlphaView::setCondition(QxCondition* newCondition, bool owns) {
    if (ownsCondition && condition != newCondition) delete condition;
    condition = newCondition;
    ownsCondition = owns;
}

void QxBufferAlphaView::update(CDrawContext*) {
    if (!isVisible()) return;
    bool changed = resized;
    if (gainSource && *gainSource != gain) {
        gain = *gainSource;
        changed = true;
    }
    if (bipolarSource && *bipolarSource != bipolar) {
        bipolar = *bipolarSource;
        changed = true;
        // The fill style follows bipolar only while some fill is on, so style 0 stays off.
        if (buffer->getFillStyle() != 0) buffer->setFillStyle(bipolar > 0 ? 2 : 1);
    }
    // the condition is asked every tick: it may keep state of its own
    const bool asked = condition && condition->isTrue();
    if (!asked && !changed) return;
    resized = false;
    transferExternToInternBuffer();
    buffer->transferBufferToImage();
    rendered = true;
    if (!noSelfInvalidation) setDirty(true);
}

void QxBufferAlphaView::transferExternToInternBuffer() {
    float* v = buffer->getValues();
    if (!externValues || !v || externLength == 0) return;
    const int w = std::min(static_cast<int>(size.width()), buffer->getWidth());
    const float h = static_cast<float>(size.height());
    if (w <= 0) return;
    const float* e = externValues;
    if (static_cast<unsigned>(w) != externLength) {
        // With 51 values over a width of 100 the step is 0.5, so column 3 has p 1.5 and blends
        // values 1 and 2 half each.
        const float step = static_cast<float>(externLength - 1) / w;
        float p = 0;
        for (int i = 0; i < w; ++i, p += step) {
            const unsigned at = std::min(static_cast<unsigned>(p), externLength - 1);
            const unsigned after = std::min(at + 1, externLength - 1);
            v[i] = unit(((e[after] - e[at]) * (p - at) + e[at]) * gain);
        }
        // Resampled values span h - 1 rows, while the same-length path below uses h - 2.
        for (int i = 0; i < w; ++i) v[i] *= h - 1;
    } else {
        float scale = gain, offset = 0;
        // Bipolar 1 centres 0 on the middle row: with h 100 and gain 1, scale is 0.51 and offset
        // 0.5, so -1 clamps to 0, 0 gives 0.5 and 1 clamps to 1.
        if (bipolar == 1.0f) {
            scale = gain - 0.5f + 1.0f / h;
            offset = scale < 0 ? 0.5f - 2.0f / h : 0.5f;
        }
        for (int i = 0; i < w; ++i) v[i] = unit(e[i] * scale + offset) * (h - 2);
    }
    // The values array holds width + 4 entries, and entry w repeats the last column so the curve
    // ends level.
    v[w] = v[w - 1];
}

void QxBufferAlphaView::copyImage(CDrawContext* context, const CRect& dest, const CPoint& source) {
    COffscreenContext* image = buffer->getBitmap()->getOffscreen();
    if (!context || !image) return;
    image->copyFrom(context, dest, source, false, static_cast<int>(size.top + size.bottom));
}

void QxBufferAlphaView::draw(CDrawContext* context) {
    if (isVisible() && rendered) copyImage(context, size, CPoint(0, 0));
}

void QxBufferAlphaView::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (isVisible() && rendered) {
        CRect clipped(updateRect);
        clipped.bound(size);
        if (!clipped.isEmpty())
            copyImage(context, clipped, CPoint(clipped.left - size.left, clipped.top - size.top));
    }
    // Cleared even when nothing was copied.
    setDirty(false);
}

void QxBufferAlphaView::setViewSize(CRect& r, bool invalid) {
    if (r.width() != size.width() || r.height() != size.height()) {
        const long w = std::max<long>(r.width(), 0), h = std::max<long>(r.height(), 0);
        QxBitmap* bitmap = buffer->getBitmap();
        // The offscreen is replaced only when its size differs. initUseBmpData must run next, so
        // the pixel memory points at the current offscreen before the dimension and values change.
        if (bitmap->getWidth() != w || bitmap->getHeight() != h)
            bitmap->setOffscreen(new COffscreenContext(frame, w, h, kBlackCColor, true));
        buffer->initUseBmpData();
        buffer->setDimension(static_cast<int>(w), static_cast<int>(h));
        buffer->createInternBuffer();
        // the old image no longer fits: the next tick renders again
        resized = true;
    }
    QxControl::setViewSize(r, invalid);
}
