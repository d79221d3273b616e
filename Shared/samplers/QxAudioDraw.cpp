/*
 * Renders a waveform into an offscreen context that is kept until the view's size changes and then
 * rebuilt. preDraw paints the background and selection first, then one polyline of per-column
 * peaks, then the two overlays, so each layer covers the ones before it. destroy frees the
 * offscreen.
 */
#include "QxAudioDraw.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

void QxAudioDraw::destroy() {
    delete offscreen;
    offscreen = nullptr;
}

void QxAudioDraw::preDraw(const CRect& rect, const float* data, uint64_t n, CFrame* frame,
                          CBitmap* rangeOverlay, int32_t selStart, int32_t selEnd, CBitmap* areaOverlay) {
    const long W = long(rect.getWidth());
    const long H = long(rect.getHeight());
    // A size change throws the old offscreen away, so the next line builds one at the new size.
    if (offscreen && (offscreen->getWidth() != W || offscreen->getHeight() != H)) destroy();
    if (!offscreen) offscreen = new COffscreenContext(frame, W, H, backgroundColour);
    COffscreenContext* c = offscreen;

    if (selStart < 0) {
        c->setFillColor(backgroundColour);
        c->drawRect(CRect(0, 0, W, H), kDrawFilled);
    } else {
        c->setFillColor(backgroundColour);
        if (selStart > 0) c->drawRect(CRect(0, 0, selStart, H), kDrawFilled);
        if (W > selEnd) c->drawRect(CRect(selEnd, 0, W, H), kDrawFilled);
        c->setFillColor(selectionColour);
        c->drawRect(CRect(selStart, 0, selEnd, H), kDrawFilled);
    }

    if (data && W > 0) {
        c->setFrameColor(lineColour);
        // s is samples per column. Example: 44100 samples over 441 columns give s = 100 and step =
        // 2 + 6 = 8, so each column checks about 13 samples.
        const float s = float(n) / float(W);
        // Sparse sampling keeps long files cheap; six frames apart at least.
        const uint64_t step = uint64_t(0.02f * s) + 6;
        c->moveTo(CPoint(0, H / 2));
        float lower = 0.0f;
        for (long x = 0; x < W; ++x) {
            const float upper = lower + s;
            const uint64_t from = uint64_t(lower);
            const uint64_t to = uint64_t(upper);
            lower = upper;
            // Columns whose end reaches n are skipped, so data is never read at index n or beyond.
            if (to >= n) continue;
            float mx = 0.0f, mn = 0.0f;
            for (uint64_t i = from; i < to; i += step) {
                mx = std::max(mx, data[i]);
                mn = std::min(mn, data[i]);
            }
            const float v = std::fabs(mn) < std::fabs(mx) ? mx : mn;
            // Maps -1..1 to 0..H. Example: H = 100 and v = 0.5 give y = 75, drawn at H - y = 25,
            // so positive peaks point upward.
            const long y = std::clamp(long(float(H) * (v * 0.5f + 0.5f)), 0L, H);
            // Dense views draw a bar mirrored about the middle, medium ones a spike back to the
            // centre, and sparse ones a plain connected line.
            if (s > 128.0f) {
                c->lineTo(CPoint(x, H - y));
                c->lineTo(CPoint(x, y));
            } else if (s > 32.0f) {
                c->lineTo(CPoint(x, H - y));
                c->lineTo(CPoint(x, H / 2));
            } else {
                c->lineTo(CPoint(x, H - y));
            }
        }
    }
    if (rangeOverlay && selEnd >= 0) rangeOverlay->draw(c, CRect(selStart + 4, 0, selEnd - 4, H));
    if (areaOverlay) areaOverlay->draw(c, CRect(0, 0, W, H));
}
