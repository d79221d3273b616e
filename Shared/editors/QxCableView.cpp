/*
 * Draws patch cables between end points held in arrays that belong to the caller. setExternData
 * binds eight arrays (two ends, a fifth value, red, green, blue) and a style value. Whenever they
 * differ from private copies, update runs a drawing pass: it copies them into saved, stamps each
 * cable's curve as alpha dots into a layer, and optionally records in a coarse grid which cable
 * covers each cell. While one cable is dragged with the left button alone, the other cables stay
 * on layer A and the dragged one is drawn by itself on layer B. draw copies A, and B during a
 * drag, to the screen.
 */
#include "QxCableView.h"

#include "QxAlphaMaps.h"
#include "QxFrame.h"
#include "QxInterPolPointCurve.h"
#include "QxLIB.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using VSTGUI::CDrawContext;
using VSTGUI::COffscreenContext;
using VSTGUI::CPoint;
using Rect = VSTGUI::CRect;
using Colour = VSTGUI::CColor;

namespace {

constexpr long kLeftButtonAlone = 2;
// Distance along the curve between dots; style 1 uses the sparse spacing.
constexpr float kDotStep = 2.5f, kSparseDotStep = 12.0f;

// The private generator of the per-cable sag: the same sequence on every call.
void fillVariation(std::vector<float>& out) {
    int32_t state = 645637;
    for (size_t i = 0; i < out.size(); ++i) {
        // The first cable always gets the same fixed sag factor.
        if (i == 0) {
            out[i] = 0.98f;
            continue;
        }
        state = static_cast<int32_t>(static_cast<uint32_t>(state) * 16807u);
        state %= 2147483647;
        out[i] = static_cast<float>(state) * 2.3283064365386963e-10f + 0.5f;
    }
}

} // namespace

QxCableView::QxCableView(const Rect& r, VSTGUI::CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(r, listener, tag, frame),
      layerA(new QxBufferAlpha(static_cast<int>(r.width()), static_cast<int>(r.height()), frame)),
      layerB(new QxBufferAlpha(static_cast<int>(r.width()), static_cast<int>(r.height()), frame)) {
    // Both layers start fully transparent.
    layerA->clearAlpha();
    layerB->clearAlpha();
    // A cable spans dx + 1 columns, hence one height more than the width.
    columns.assign(static_cast<size_t>(std::max<long>(r.width(), 0)) + 1, 0.0f);
    setMouseEnabled(false);
}

QxCableView::~QxCableView() {
    delete layerA;
    delete layerB;
}

void QxCableView::setExternData(float* end1x, float* end1y, float* end2x, float* end2y, float* fifth,
                                unsigned n, float* red, float* green, float* blue, float* styleValue) {
    float* arrays[kNumArrays] = {end1x, end1y, end2x, end2y, fifth, red, green, blue};
    for (bool ok : {end1x, end1y, end2x, end2y, fifth, red, green, blue})
        if (!ok) n = 0; // a missing array binds nothing
    std::copy(std::begin(arrays), std::end(arrays), extern_);
    style = styleValue;
    count = n;
    // Old copies are released first, so every saved array and the sag table end up zero-filled at
    // the new count.
    clearInternBuffer();
    for (auto& copy : saved) copy.assign(count, 0.0f);
    variation.assign(count, 0.0f);
    fillVariation(variation);
    // Forces the next update to redraw even when the bound arrays equal the zeroed copies.
    dataFlagged = true;
}

void QxCableView::clearInternBuffer() {
    for (auto& copy : saved) std::vector<float>().swap(copy);
    std::vector<float>().swap(variation);
}

void QxCableView::setIndexResolution(unsigned res) {
    clearIndexMap();
    indexResolution = res;
    if (res == 0) return;
    // Cells are res pixels square, plus one cell per axis for the right and top edges; width 300
    // at res 10 gives 31 columns.
    mapColumns = static_cast<uint32_t>(size.width() / res + 1);
    mapRows = static_cast<uint32_t>(size.height() / res + 1);
    // -1 marks a cell no cable covers; cells are stored column by column.
    indexMap.assign(static_cast<size_t>(mapColumns) * mapRows, -1.0f);
}

void QxCableView::clearIndexMap() {
    std::vector<float>().swap(indexMap);
    mapColumns = mapRows = 0;
}

void QxCableView::setIndexPtr(float* x, float* y, float* result) {
    queryX = x;
    queryY = y;
    queryResult = result;
}

float QxCableView::evaluateIndex(unsigned x, unsigned yFromTop) const {
    if (indexMap.empty() || indexResolution == 0) return -1.0f;
    const long w = static_cast<long>(size.width()), h = static_cast<long>(size.height());
    // The row is (h - yFromTop) / res, with 0 taken as h - 1; with h 200 and res 10, both 0 and 5
    // give row 19.
    if (static_cast<long>(x) > w || static_cast<long>(yFromTop) > h) return -1.0f;
    const unsigned column = x / indexResolution;
    const unsigned row = static_cast<unsigned>((yFromTop == 0 ? h - 1 : h - yFromTop) / indexResolution);
    if (column >= mapColumns || row >= mapRows) return -1.0f;
    return indexMap[static_cast<size_t>(column) * mapRows + row];
}

bool QxCableView::positionsDiffer(unsigned k) const {
    for (int a : {kX1, kY1, kX2, kY2})
        if (std::memcmp(&extern_[a][k], &saved[a][k], sizeof(float)) != 0) return true;
    return false;
}

int QxCableView::getDirtyIndex(int from) const {
    if (!hasData() || from < 0 || static_cast<uint32_t>(from) >= count) return -1;
    for (unsigned k = static_cast<unsigned>(from); k < count; ++k)
        if (positionsDiffer(k)) return static_cast<int>(k);
    return -1;
}

bool QxCableView::isObjDirty() const {
    if (!hasData()) return false;
    if (dataFlagged) return true;
    // Any difference in any array or in the style value triggers a redraw.
    for (int a = 0; a < kNumArrays; ++a)
        if (std::memcmp(extern_[a], saved[a].data(), count * sizeof(float)) != 0) return true;
    return style && *style != savedStyle;
}

void QxCableView::saveLocal() {
    if (!hasData()) return;
    // drawCable reads only these copies, never the caller's arrays.
    for (int a = 0; a < kNumArrays; ++a) std::memcpy(saved[a].data(), extern_[a], count * sizeof(float));
    if (style) savedStyle = *style;
    dataFlagged = false;
}

void QxCableView::update(CDrawContext*) {
    if (!isVisible()) return;
    // The query is answered even without cable data; negative positions or those above the view
    // give -1.
    if (!indexMap.empty() && queryX && queryY && queryResult) {
        const long x = static_cast<long>(*queryX), y = static_cast<long>(*queryY);
        const long h = static_cast<long>(size.height());
        *queryResult = x < 0 || y < 0 || y > h
                           ? -1.0f
                           : evaluateIndex(static_cast<unsigned>(x), static_cast<unsigned>(h - y));
    }
    if (!hasData()) return;
    // The loop repeats only after entering kDragStart. That pass draws the other cables on layer
    // A, and the next turn draws the dragged cable on layer B.
    for (;;) {
        const long buttons = frame ? frame->getCurrentMouseButtons() : 0;
        bool redraw = false;
        // Any button state other than the left button alone, or a press locked to full redraws,
        // draws every cable on layer A. Releasing the buttons lifts the lock.
        if (buttons != kLeftButtonAlone || fullRedrawLock) {
            if (buttons != kLeftButtonAlone) fullRedrawLock = false;
            redraw = isObjDirty();
            if (state != kAllOnA) {
                state = kAllOnA;
                redraw = true;
            }
        } else if (state == kAllOnA) {
            int moved = 0, first = -1;
            for (unsigned k = 0; k < count; ++k)
                if (positionsDiffer(k)) {
                    if (first < 0) first = static_cast<int>(k);
                    ++moved;
                }
            // Exactly one moved cable starts a drag.
            if (moved == 1) {
                state = kDragStart;
                draggedCable = first;
                redraw = true;
            } else {
                // several cables move, or none: this press stays on the full path
                fullRedrawLock = true;
                redraw = moved > 1;
            }
        } else if (state == kDragStart) {
            const int k = getDirtyIndex(0);
            if (k >= 0) draggedCable = k;
            state = kDragging;
            // Layer B may still hold an earlier drag.
            layerB->clearAlpha();
            redraw = true;
        } else {
            const int k = getDirtyIndex(0);
            // A different cable moving ends the drag, and the lock keeps the rest of the press on
            // full redraws.
            if (k == draggedCable) {
                redraw = true;
            } else if (k >= 0) {
                draggedCable = k;
                fullRedrawLock = true;
                state = kAllOnA;
                redraw = true;
            }
        }
        if (!redraw) return;
        drawingPass();
        if (state != kDragStart) break;
    }
    setDirty(true);
}

void QxCableView::markIndex(unsigned k, int cx, int cy) {
    if (cx < 0 || cy < 0 || static_cast<uint32_t>(cx) >= mapColumns || static_cast<uint32_t>(cy) >= mapRows)
        return;
    // A later cable overwrites an earlier one, so each cell holds the last cable drawn into it.
    indexMap[static_cast<size_t>(cx) * mapRows + static_cast<size_t>(cy)] = static_cast<float>(k);
}

void QxCableView::drawingPass() {
    ++passes;
    saveLocal();
    if (!indexMap.empty()) std::fill(indexMap.begin(), indexMap.end(), -1.0f);
    QxBufferAlpha* target = state == kDragging ? layerB : layerA;
    // Only kDragStart passes shift 1 to the dot stamps.
    const unsigned char shift = state == kDragStart ? 1 : 0;
    const int h = static_cast<int>(size.height()), width = static_cast<int>(size.width());
    // Only the box of the previous pass is cleared; redrawRect holds left, top, right and bottom.
    target->clearAlpha(redrawRect[0], redrawRect[2], redrawRect[1],
                       std::min(redrawRect[3], target->getHeight()));

    int minRow = h, maxRow = 0, minLeft = width, maxRight = 0;
    std::vector<SpreadKey> keys;
    for (unsigned k = 0; k < count; ++k) {
        // During a drag only the dragged cable is drawn, and the start pass draws every other one.
        if (state == kDragging && static_cast<int32_t>(k) != draggedCable) continue;
        if (state == kDragStart && static_cast<int32_t>(k) == draggedCable) continue;
        drawCable(k, target, shift, keys, minRow, maxRow, minLeft, maxRight);
    }
    const int left = std::max(minLeft, 0);
    // A box reaching the last column is widened to the full width.
    const int right = maxRight + 1 >= width ? width : maxRight;
    int top = minRow, bottom = maxRow + 2, lastRow = maxRow;
    // With plugs the box grows 8 rows each way within the view: rows 40..90 become 32..98, with
    // bottom 100.
    if (plugs) {
        top = std::max(minRow - 8, 0);
        lastRow = std::min(maxRow + 8, h);
        bottom = lastRow + 2;
    }
    redrawRect[0] = left;
    redrawRect[1] = top;
    redrawRect[2] = right;
    redrawRect[3] = bottom;
    target->premult(left, right, top, lastRow + 1);
    if (target == layerA) setLayerOffscreen(layerA->getBitmap()->getOffscreen());
}

void QxCableView::drawCable(unsigned k, QxBufferAlpha* layer, unsigned char shift,
                            std::vector<SpreadKey>& keys, int& minRow, int& maxRow, int& minLeft,
                            int& maxRight) {
    const int h = static_cast<int>(size.height()), width = static_cast<int>(size.width());
    const float e1x = saved[kX1][k], e2x = saved[kX2][k];
    const int x1 = static_cast<int>(e1x);
    const int x2 = std::max(static_cast<int>(e2x), 20);
    int xl, xr;
    float yl, yr;
    // The curve always runs left to right, so ends are swapped when end 1 lies right of end 2.
    if (e1x > e2x) {
        xl = x2, yl = saved[kY2][k], xr = x1, yr = saved[kY1][k];
    } else {
        if (x1 < 0) return;
        xl = x1, yl = saved[kY1][k], xr = x2, yr = saved[kY2][k];
    }
    // A non-finite height skips the cable.
    if (!std::isfinite(yl) || !std::isfinite(yr)) return;
    // heights far outside the view draw as clamped rows; keep the arithmetic in range
    yl = std::clamp(yl, -1.0e6f, 1.0e6f);
    yr = std::clamp(yr, -1.0e6f, 1.0e6f);
    bool movedRight = false;
    // A vertical cable gets one column of width; movedRight puts its right plug back.
    if (xl == xr) {
        ++xr;
        movedRight = true;
    }
    // Keeps the right end two columns inside the view and the left end at least one column left of
    // it.
    if (xr >= width - 1) {
        xr = width - 2;
        xl = std::min(xl, width - 3);
    }
    const int dx = xr - xl;
    const float dy = yr - yl;

    // cables with the same ends fan out
    float spread = 0.0f;
    // Cables with the same whole-pixel ends fan out: each repeat of a seen key blends its curve
    // further towards a straight line.
    const int yli = static_cast<int>(yl), yri = static_cast<int>(yr);
    auto seen = std::find_if(keys.begin(), keys.end(), [&](const SpreadKey& key) {
        return key.xl == xl && key.xr == xr && key.yl == yli && key.yr == yri;
    });
    if (seen == keys.end()) {
        keys.push_back({xl, xr, yli, yri, 1});
    } else {
        // a grows with width up to 0.5 and b with height up to 1. Below p 0.5 each earlier copy
        // adds 0.2, otherwise 0.2 - 0.2 p; dx 700 and dy 700 give p 0.5, so the third such cable
        // gets spread 0.2.
        const float a = dx > 699 ? 0.5f : dx / 1400.0f;
        const int d = static_cast<int>(std::fabs(dy));
        const float b = d > 699 ? 1.0f : d / 700.0f;
        const float p = a * b;
        spread = (p < 0.5f ? 0.2f : 0.2f - 0.2f * p) * static_cast<float>(seen->uses);
        ++seen->uses;
        if (spread > 1.0f) spread = QxLIB::getRandValue(0);
    }

    // Only the low byte of each whole colour value is used; 300 becomes 44.
    const Colour core{static_cast<unsigned char>(static_cast<int>(saved[kRed][k]) & 0xff),
                      static_cast<unsigned char>(static_cast<int>(saved[kGreen][k]) & 0xff),
                      static_cast<unsigned char>(static_cast<int>(saved[kBlue][k]) & 0xff), 255};
    const Colour outline{12, 12, 11, 255};

    // Drawn only when the columns buffer holds dx + 1 heights.
    if (dx >= 0 && dx + 1 <= static_cast<int>(columns.size())) {
        const QxInterPolPointCurve* shape = QxLIB::getSineCurve();
        const float s = std::max(0.2f + 0.3f * variation[k], 0.2f);
        // Used only for level ends, where dy is 0 and the sag is s squared times the height. With
        // s 0.5 and height 100 the sag is 25, so the midpoint dips 6.25, since t(1 - t) peaks at
        // 0.25.
        const float sag = (std::fabs(dy) + s * std::min(yl, yr)) * s;
        const int res = static_cast<int>(indexResolution);
        int previousRow = res > 0 ? static_cast<int>(yl / res) : 0;
        for (int i = 0; i <= dx; ++i) {
            const float t = dx > 0 ? static_cast<float>(i) / dx : 0.0f;
            // Uneven ends follow the shared sine curve blended with a straight line by spread;
            // level ends hang as a parabola.
            const float y = yl != yr ? yl + dy * ((1.0f - spread) * shape->getValue(t) + spread * t)
                                     : yl - sag * t * (1.0f - t);
            // Heights become rows counted from the bottom, clamped to 0..h.
            const float v = std::clamp(static_cast<float>(h) + 1.0f - y, 0.0f, static_cast<float>(h));
            columns[static_cast<size_t>(i)] = v;
            minRow = std::min(minRow, static_cast<int>(v));
            maxRow = std::max(maxRow, static_cast<int>(v));
            if (!indexMap.empty() && res > 0) {
                // Each column marks a 2 x 2 block of cells so that a query near a thin cable still
                // finds it.
                const int cx = static_cast<int>(static_cast<float>(xl + i) / res - 0.5f);
                const int cy = static_cast<int>((static_cast<float>(h) - v) / res - 0.5f);
                const bool inside = cx >= 0 && cy >= 0 && static_cast<uint32_t>(cx) < mapColumns &&
                                    static_cast<uint32_t>(cy) < mapRows;
                if (!inside || indexMap[static_cast<size_t>(cx) * mapRows + cy] != static_cast<float>(k)) {
                    markIndex(k, cx, cy);
                    markIndex(k, cx + 1, cy);
                    markIndex(k, cx, cy + 1);
                    markIndex(k, cx + 1, cy + 1);
                    // A jump of 3 or more rows since the last marked cell fills the rows between,
                    // so steep stretches leave no gaps in the grid.
                    if (std::abs(previousRow - cy) >= 3)
                        for (int r = previousRow; r != cy; r += previousRow < cy ? 1 : -1) {
                            markIndex(k, cx, r);
                            markIndex(k, cx + 1, r);
                        }
                    previousRow = cy;
                }
            }
        }

        // dots along the curve: outline first, the core two dots behind
        const float step = static_cast<int>(savedStyle) == 1 ? kSparseDotStep : kDotStep;
        // Starting at -3 puts the first dot step + 3 along the curve, which is 5.5 for the dense
        // spacing.
        float accumulated = -3.0f;
        float ring[3][2];
        int ringSize = 0;
        for (int j = 1; j <= dx; ++j) {
            const float v0 = columns[static_cast<size_t>(j - 1)], v1 = columns[static_cast<size_t>(j)];
            // Arc length of one column, whose horizontal run is 1.
            const float length = std::sqrt((v1 - v0) * (v1 - v0) + 1.0f);
            float along = 0.0f;
            // Places each dot whose distance from the previous one reaches step inside this
            // segment; the remainder carries into the next column.
            while (accumulated + (length - along) >= step) {
                along += step - accumulated;
                accumulated = 0.0f;
                const float f = along / length;
                const float px = static_cast<float>(xl + j - 1) + f, py = v0 + f * (v1 - v0);
                layer->drawAlphaMap2(outline, px, py, s_AlphaMap3, 7, shift);
                ring[ringSize][0] = px;
                ring[ringSize][1] = py;
                // Core dots are stamped two outline dots behind, over outlines already drawn.
                if (++ringSize == 3) {
                    layer->drawAlphaMap2(core, ring[0][0], ring[0][1], s_AlphaMap2, 7, shift);
                    ring[0][0] = ring[1][0], ring[0][1] = ring[1][1];
                    ring[1][0] = ring[2][0], ring[1][1] = ring[2][1];
                    ringSize = 2;
                }
            }
            accumulated += length - along;
        }
    }

    minLeft = std::min(minLeft, xl);
    maxRight = std::max(maxRight, xr);
    if (plugs) {
        const int plugRight = movedRight ? xr - 1 : xr;
        layer->drawAlphaMap(core, xl, h + 2 - yli, s_AlphaMap, 14);
        layer->drawAlphaMap(core, plugRight, h + 2 - yri, s_AlphaMap, 14);
        // Widens the box by 7 columns each way for the 14-pixel plugs.
        minLeft = std::min(minLeft, xl - 7);
        maxRight = std::max(maxRight, plugRight + 7);
    }
}

void QxCableView::copyLayers(CDrawContext* context, const Rect& part) {
    const CPoint offset(part.left - size.left, part.top - size.top);
    if (COffscreenContext* a = layerA->getBitmap()->getOffscreen())
        a->copyFrom(context, part, offset, false, -1);
    // Layer B holds the dragged cable and is copied over A only while dragging.
    if (state == kDragging)
        if (COffscreenContext* b = layerB->getBitmap()->getOffscreen())
            b->copyFrom(context, part, offset, false, -1);
}

void QxCableView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    copyLayers(context, size);
    // The grid overlay appears only on a full draw, not on partial redraws.
    drawDebug(context);
    setDirty(false);
}

void QxCableView::drawRect(CDrawContext* context, const Rect& area) {
    if (!isVisible()) return;
    Rect part(area);
    part.bound(size);
    if (!part.isEmpty()) copyLayers(context, part);
    setDirty(false);
}

void QxCableView::drawDebug(CDrawContext* context) {
    // Draws each grid cell's cable number, framing in red the cells that equal the last query
    // result.
    if (indexMap.empty() || indexResolution == 0 || !context) return;
    const long res = indexResolution;
    context->setLineWidth(1);
    VSTGUI::CFontDesc font("Arial", static_cast<double>(res));
    context->setFont(&font, res);
    context->setFontColor(VSTGUI::kWhiteCColor);
    const long cols = static_cast<long>(size.width()) / res, rows = static_cast<long>(size.height()) / res;
    for (long c = 0; c < cols; ++c)
        for (long r = 0; r < rows; ++r) {
            const float value = indexMap[static_cast<size_t>(c) * mapRows + static_cast<size_t>(r)];
            if (value < 0) continue;
            const Rect square(size.left + c * res, size.top + r * res, size.left + (c + 1) * res,
                              size.top + (r + 1) * res);
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
            context->drawString(text, square, false, VSTGUI::kCenterText);
            context->setFrameColor(queryResult && *queryResult == value ? VSTGUI::kRedCColor
                                                                        : VSTGUI::kWhiteCColor);
            context->drawRect(square, VSTGUI::kDrawStroked);
        }
}

void QxCableView::resizeLayer(QxBufferAlpha* layer, long w, long h) {
    // A fresh black offscreen of the new size replaces the layer's picture, then its pixel data is
    // reattached and cleared.
    layer->getBitmap()->setOffscreen(new COffscreenContext(frame, w, h, VSTGUI::kBlackCColor, true));
    layer->initUseBmpData();
    layer->setDimension(static_cast<int>(w), static_cast<int>(h));
    layer->clearAlpha();
}

void QxCableView::setViewSize(Rect& rect, bool invalid) {
    // Layers are rebuilt only when the size changes, so moving the view keeps them.
    if (rect.width() != size.width() || rect.height() != size.height()) {
        const long w = std::max<long>(rect.width(), 0), h = std::max<long>(rect.height(), 0);
        resizeLayer(layerA, w, h);
        resizeLayer(layerB, w, h);
        columns.assign(static_cast<size_t>(w) + 1, 0.0f);
        // The previous box could lie outside the new layers, so it is reset.
        std::fill(std::begin(redrawRect), std::end(redrawRect), 0);
    }
    QxControl::setViewSize(rect, invalid);
}
