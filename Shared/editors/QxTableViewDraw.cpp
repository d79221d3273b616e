// Painting of the table view: pixel graph, step bitmaps, or drawn bars and curve with reference
// lines, overlay, beat grid, header strip, loop bar and cursor.
#include "QxGuiPalette.h"
#include "QxSyncList.h"
#include "QxTableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Draws a single segment with the context's current frame colour and line width.
void line(CDrawContext* c, double x0, double y0, double x1, double y1) {
    c->moveTo(CPoint(x0, y0));
    c->lineTo(CPoint(x1, y1));
}
// The fraction is always in 0..1, even for negatives: -0.25 gives 0.75.
double fracOf(double v) {
    return v - std::floor(v);
}
} // namespace

unsigned QxTableView::getOptimalWidth() const {
    const long n = table ? static_cast<long>(table->getSize()) : 0;
    // An empty table or no table keeps the current width.
    if (n <= 0) return static_cast<unsigned>(size.getWidth());
    const long w = static_cast<long>(size.getWidth());
    // With width 100 and 16 steps, c = 53, 53 % 16 = 5, and the result is 3*(53+15-5)+2 = 191.
    const long c = w - 3 * n + 1;
    return static_cast<unsigned>(3 * (c + n - 1 - (c % n)) + 2);
}

void QxTableView::updateGraphBuffer() {
    if (!table) return;
    // The glide amount is recorded before the early return, so update() treats it as rendered
    // either way.
    const float g = glideAmount ? *glideAmount : 0.f;
    renderedGlide = g;
    float* cols = bufferDraw.getBuffer();
    const long W = static_cast<long>(graphRect.getWidth());
    const long n = static_cast<long>(table->getSize());
    if (!cols || W <= 0 || n <= 0) return;
    // Each step gets k = W/n columns, and the first G of them ramp from the previous step's value.
    // Before step 0 that value is 0.
    const long k = W / n;
    // With W=160 and n=16, k=10. A glide of 0.3 gives G=3, so going from 0.2 to 0.5 writes 0.2,
    // 0.3, 0.4, then 0.5 seven times.
    const long G = static_cast<long>(g * static_cast<float>(k));
    long col = 0;
    float previous = 0.f, last = 0.f;
    for (long i = 0; i < n && k > 0; ++i) {
        const float v = table->getValueRelative(static_cast<unsigned long>(i));
        if (G > 0) {
            const float inc = (v - previous) / static_cast<float>(G);
            float ramp = previous;
            for (long j = 0; j < G && col < W; ++j, ramp += inc) cols[col++] = ramp;
            for (long j = G; j < k && col < W; ++j) cols[col++] = v;
        } else {
            for (long j = 0; j < k && col < W; ++j) cols[col++] = v;
        }
        previous = last = v;
    }
    // With more steps than columns, k is 0 and the whole buffer takes the last step's value.
    // Otherwise the W % n leftover columns repeat the last value.
    if (k == 0 && n > 0) last = table->getValueRelative(static_cast<unsigned long>(n - 1));
    while (col < W) cols[col++] = last;
    // Bipolar tables fill the raw image around the middle; others fill from the bottom.
    if (table->hasFlag(QxTable::kBipolar))
        bufferDraw.bufferDrawFillBipolarRaw();
    else
        bufferDraw.bufferDrawFillRaw(0);
}

void QxTableView::drawAntiAliased(CDrawContext* context) {
    QxRawBlit* blit = bufferDraw.getRawBlit();
    if (!blit) return;
    // A blit with no pixel data yet is drawn once, then the buffer is rebuilt and drawn again.
    if (!blit->getPixels()) {
        blit->draw(context, graphRect, CPoint(0, 0));
        updateGraphBuffer();
    }
    blit->draw(context, graphRect, CPoint(0, 0));
}

void QxTableView::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!checkUpdate(updateRect) || !isVisible()) return;
    draw(context);
}

float QxTableView::heightOf(float r) const {
    const float h = static_cast<float>(graphRect.getHeight());
    // Gives the pixel height above the graph bottom for a relative value, clamped to the graph.
    // With h=100, zoomY=0.2 and scrollY=0, 0.625 maps to 0.625*200 - 100 = 25, the inverse of
    // recttotabley.
    const float v = r * (1.f + 5.f * zoomY) * h - 5.f * zoomY * h * (1.f - scrollY);
    return std::clamp(v, 0.f, h);
}

void QxTableView::draw(CDrawContext* context) {
    if (!isVisible() || !table) return;
    // A busy table leaves the view dirty, so the next idle pass tries again.
    if (!aquirelock()) {
        setDirty(true); // drawn once the table is free
        return;
    }
    // An empty table draws nothing and is marked clean, which also keeps the divisions by n below
    // away from zero.
    if (table->getSize() == 0) {
        releaselock();
        setDirty(false);
        return;
    }
    if (firstDraw) {
        firstDraw = false;
        // Runs the idle poll once with no context, so layout and watch state match the table
        // before the first paint.
        update(nullptr);
    }
    // A graph buffer takes precedence, then step bitmaps when a frame bitmap is set, then the
    // drawn bars or curve.
    if (table->hasFlag(QxTable::kGraphBuffer))
        drawAntiAliased(context);
    else if (frameBitmap)
        drawStepBitmaps(context);
    else
        drawGraph(context);
    releaselock();
    setDirty(false);
}

void QxTableView::drawStepBitmaps(CDrawContext* context) {
    const long n = static_cast<long>(table->getSize());
    // Columns divide the whole view width, not the graph rect, into n equal parts of s pixels.
    const long s = static_cast<long>(size.getWidth()) / n;
    const double frameSize = horizontalFrames ? s : size.getHeight();
    // Integer tables with a range wider than 1 pick the frame by value minus minValue. Others
    // scale the relative value to frameCount-1 frames: 0.5 with 16 frames gives frame 7.
    const bool byValue =
        table->hasFlag(QxTable::kIntegerMode) && std::fabs(table->maxValue - table->minValue) > 1.f;
    const long readStep = static_cast<long>(table->readPos);
    const double h = graphRect.getHeight();
    double previousLevel = 0.0;
    for (long i = 0; i < n; ++i) {
        const float value = table->getValue(static_cast<unsigned long>(i));
        const float rel = table->getValueRelative(static_cast<unsigned long>(i));
        const long index = byValue ? static_cast<long>(value - table->minValue)
                                   : static_cast<long>(static_cast<float>(frameCount - 1) * rel);
        // The step at the read position uses currentFrameBitmap when one is set.
        VSTGUI::CBitmap* bmp = (currentFrameBitmap && i == readStep) ? currentFrameBitmap : frameBitmap;
        const CRect r(size.left + i * s, size.top, size.left + (i + 1) * s, size.bottom);
        const CPoint offset = horizontalFrames ? CPoint(index * frameSize, 0) : CPoint(0, index * frameSize);
        if (getTransparency())
            bmp->drawTransparent(context, r, offset);
        else
            bmp->draw(context, r, offset);
        // Trace lines join consecutive levels with a vertical line at each column's left edge.
        if (table->hasFlag(QxTable::kTraceLines)) {
            double level = -1.0;
            // In value mode a level needs levelTable; without it the level stays -1 and no trace
            // is drawn.
            if (!byValue)
                level = graphRect.bottom - rel * h;
            else if (levelTable)
                level = graphRect.bottom - levelTable[std::max<long>(static_cast<long>(value), 0)];
            if (level >= 0.0) {
                if (i > 0) {
                    context->setFrameColor(traceColor);
                    line(context, r.left - 1, previousLevel, r.left - 1, level);
                }
                previousLevel = level;
            }
        }
    }
}

void QxTableView::drawBars(CDrawContext* context) {
    const long n = static_cast<long>(table->getSize());
    const long W = static_cast<long>(graphRect.getWidth());
    const bool grid = table->hasFlag(QxTable::kBeatGrid);
    // Grid mode uses 2 px gaps, otherwise 1 px. With W=160 and n=16, bars are 8 px (grid) or 9 px
    // wide, and the pitch is 10 px either way. Zoom and scroll are not applied to bars.
    const long b = grid ? (W - 2 * n + 2) / n : W / n - 1;
    const long gap = grid ? 2 : 1;
    const double gh = graphRect.getHeight();
    const long readStep = static_cast<long>(table->readPos);
    context->setLineWidth(1);
    context->setLineStyle(table->hasFlag(QxTable::kDashed) ? VSTGUI::kLineOnOffDash : VSTGUI::kLineSolid);
    double previousTop = 0.0;
    for (long i = 0; i < n; ++i) {
        const float rel = table->getValueRelative(static_cast<unsigned long>(i));
        // Heights use one pixel less than the graph height.
        const long height = static_cast<long>(rel * static_cast<float>(gh - 1.0));
        const double left = graphRect.left + 1 + i * (b + gap);
        double top = graphRect.bottom - height;
        double bottom = graphRect.bottom;
        // Bipolar bars start at the middle line. The min and max below keep the rect ordered when
        // a bar points downward.
        if (table->hasFlag(QxTable::kBipolar)) {
            bottom = graphRect.bottom - static_cast<long>(gh) / 2;
        }
        // Zero-height bars are skipped, but their tops still feed the trace line.
        if (height != 0) {
            const CRect bar =
                CRect(std::min(left, left), std::min(top, bottom), left + b + 1, std::max(top, bottom));
            if (barBitmap) {
                if (table->hasFlag(QxTable::kTransparentBars))
                    barBitmap->drawTransparent(context, bar);
                else
                    barBitmap->draw(context, bar);
            } else {
                // In follow-read mode only the step at the read position gets barColor and the
                // rest get highlightColor; otherwise every bar gets barColor.
                const bool current = !table->hasFlag(QxTable::kFollowRead) || i == readStep;
                context->setFillColor(current ? barColor : highlightColor);
                context->drawRect(bar, VSTGUI::kDrawFilled);
            }
        }
        if (table->hasFlag(QxTable::kTraceLines) && i > 0) {
            context->setFrameColor(traceColor);
            line(context, left, previousTop, left, top);
        }
        previousTop = top;
    }
    context->setLineStyle(VSTGUI::kLineSolid);
    if (table->hasFlag(QxTable::kBarSeparators)) {
        context->setFrameColor(lineColor);
        for (long i = 0; i < n; ++i) {
            // Each separator lies on the right edge of its bar.
            const double x = graphRect.left + b + 1 + i * (b + gap);
            line(context, x, graphRect.top + 1, x, graphRect.bottom);
        }
    }
}

void QxTableView::drawCurve(CDrawContext* context, int& cursorColumn) {
    const long W = static_cast<long>(graphRect.getWidth());
    const float n = static_cast<float>(table->getSize());
    // Uses the same visible window as recttotablex, sampled once per pixel column. 16 steps over
    // 160 px unzoomed advance 0.1 step per column.
    const float v = std::trunc((1.f - zoomX) * n);
    const float step = W > 0 ? v / static_cast<float>(W) : 0.f;
    float pos = (n - v) * scrollX;
    const bool fill = table->hasFlag(QxTable::kCurveFill);
    const bool follow = table->hasFlag(QxTable::kFollowRead);
    context->setFrameColor(barColor);
    double px = 0, py = 0;
    for (long c = 0; c < W; ++c, pos += step) {
        const double x = graphRect.left + c;
        const double y = graphRect.bottom - heightOf(table->getValueRelative(pos));
        if (c > 0) line(context, px, py, x, y);
        if (fill) line(context, x, y, x, graphRect.bottom);
        // The cursor goes in the first column within one sample step of readPos. With step 0.1 and
        // readPos 5.05, column 49 (4.9) misses and column 50 (5.0) matches.
        if (follow && cursorColumn < 0 && std::fabs(pos - table->readPos) <= step)
            cursorColumn = static_cast<int>(x);
        px = x;
        py = y;
    }
}

void QxTableView::drawBeatGrid(CDrawContext* context) {
    const double W = graphRect.getWidth();
    const double L = table->lengthBeats;
    const double V = (1.0 - zoomX) * L;
    if (L <= 0.0 || V <= 0.0) return;
    const double O = (L - V) * scrollX;
    const double* sync = getSyncValues();
    double d = sync[0];
    // Checks sync entries 7 down to 1 and takes the first whose spacing is at least 16 px, falling
    // back to entry 0.
    for (int i = 7; i >= 1; --i)
        if (W * sync[i] / V >= 16.0) {
            d = sync[i];
            break;
        }
    if (d <= 0.0) return;
    // The spacing then doubles until lines are at least 8 px apart.
    double spacing = W * d / V;
    while (spacing < 8.0) spacing *= 2.0;
    context->setFrameColor(lineColor);
    // The first line is offset by the unseen fraction of a division, so lines stay on beat
    // positions while scrolling. With O=0, the first line is one spacing right of the left edge.
    for (double x = graphRect.left + (1.0 - fracOf(O / d)) * spacing; x < graphRect.right; x += spacing)
        line(context, std::floor(x), graphRect.top, std::floor(x), graphRect.bottom);
}

std::vector<QxTableView::HeaderLabel> QxTableView::headerLabels() const {
    std::vector<HeaderLabel> labels;
    const double W = graphRect.getWidth();
    const double L = table ? table->lengthBeats : 0.0;
    const double V = (1.0 - zoomX) * L;
    if (L <= 0.0 || V <= 0.0) return labels;
    const double O = (L - V) * scrollX;
    const double p = W / V;
    long beat = static_cast<long>(O);
    // p is pixels per beat. Labels start at the beat at the scroll offset, pulled left by its
    // fractional part.
    for (double x = graphRect.left - fracOf(O) * p; x < headerRect.right; x += p, ++beat) {
        // Each label spans 3 px left to 16 px right of its beat line.
        double l = x - 3, r = x + 16;
        // Labels mostly off the left edge are dropped. Labels partly off either edge are slid
        // inward and keep their 19 px width.
        if (l <= headerRect.left - 15) continue;
        if (l < headerRect.left) {
            r += headerRect.left - l;
            l = headerRect.left;
        }
        if (r > headerRect.right) {
            l -= r - headerRect.right;
            r = headerRect.right;
        }
        // Four beats make a bar, and bars are numbered from 1.
        const long bar = beat / 4 + 1;
        char text[32] = {0};
        const bool barStart = beat % 4 == 0;
        // Bar starts always show the bar number. Other beats are hidden at 20 px per beat or less,
        // show only the beat number up to 30 px, and show bar.beat beyond that: at 40 px, beat 5
        // reads 2.2.
        if (barStart)
            std::snprintf(text, sizeof text, "%ld", bar);
        else if (p <= 20.0)
            continue;
        else if (p <= 30.0)
            std::snprintf(text, sizeof text, "%ld", beat % 4 + 1);
        else
            std::snprintf(text, sizeof text, "%ld.%ld", bar, beat % 4 + 1);
        labels.push_back({CRect(l, headerRect.top, r, headerRect.bottom), text, !barStart});
    }
    return labels;
}

void QxTableView::drawHeader(CDrawContext* context) {
    context->setFillColor(qxPaletteColour(10));
    context->drawRect(headerRect, VSTGUI::kDrawFilled);
    // Falls back to the normal font at size 7.
    context->setFont(font ? font : VSTGUI::kNormalFont, fontSize > 0 ? fontSize : 7);
    for (const HeaderLabel& label : headerLabels()) {
        context->setFontColor(label.dark ? CColor(25, 25, 25, 0) : VSTGUI::kBlackCColor);
        context->drawString(label.text.c_str(), label.rect, false, VSTGUI::kLeftText);
    }
    context->setFrameColor(VSTGUI::kBlackCColor);
    context->drawRect(headerRect, VSTGUI::kDrawStroked);
}

void QxTableView::drawGraph(CDrawContext* context) {
    const double w = graphRect.getWidth();
    // The background fill starts one pixel in on the left and top.
    if (!table->hasFlag(QxTable::kNoBackground)) {
        if (backgroundBitmap) {
            backgroundBitmap->draw(context, size);
        } else {
            context->setFillColor(backgroundColor);
            context->drawRect(CRect(size.left + 1, size.top + 1, size.right, size.bottom),
                              VSTGUI::kDrawFilled);
        }
    }
    // The header button is drawn as a box with a horizontal middle line.
    if (table->hasFlag(QxTable::kHeaderButton) && headerButton) {
        context->setFrameColor(lineColor);
        context->drawRect(headerButtonRect, VSTGUI::kDrawStroked);
        const double mid = std::floor((headerButtonRect.top + headerButtonRect.bottom) / 2);
        line(context, headerButtonRect.left + 1, mid, headerButtonRect.right - 1, mid);
    }
    context->setFrameColor(lineColor);
    const float span = std::fabs(table->maxValue - table->minValue);
    // The zero line sits at the relative position of 0: min -1 and max 1 put it at 0.5. It is
    // skipped when the range is zero.
    if (showZeroLine && span > 0.f) {
        const double y = graphRect.bottom - heightOf(clip01(-table->minValue / span));
        line(context, graphRect.left, y, graphRect.right, y);
    }
    if (showDefaultLine && span > 0.f) {
        const double y = graphRect.bottom - heightOf(clip01((table->defaultValue - table->minValue) / span));
        line(context, graphRect.left, y, graphRect.right, y);
    }
    // The overlay is sampled per column with its own size but the same zoom and scroll fractions
    // as the table.
    if (overlayTable && overlayTable->getSize() > 0 && w > 0) {
        const float on = static_cast<float>(overlayTable->getSize());
        const float v = std::trunc((1.f - zoomX) * on);
        const float o = (on - v) * scrollX;
        double px = 0, py = 0;
        for (long c = 0; c < static_cast<long>(w); ++c) {
            const double x = graphRect.left + c;
            const double y = graphRect.bottom -
                             heightOf(overlayTable->getValueRelative(o + c * v / static_cast<float>(w)));
            if (c > 0) line(context, px, py, x, y);
            px = x;
            py = y;
        }
    }
    // Bars and curve use 2 px lines; the grid and later strokes go back to width 0.
    context->setLineWidth(2);
    int cursorColumn = -1;
    if (table->hasFlag(QxTable::kInterpolate))
        drawCurve(context, cursorColumn);
    else
        drawBars(context);
    context->setLineWidth(0);
    context->setFrameColor(lineColor);
    if (table->hasFlag(QxTable::kBeatGrid)) drawBeatGrid(context);
    if (table->hasFlag(QxTable::kHeader)) drawHeader(context);
    // Loop start and end are scaled from steps to loop-bar pixels. With 160 px and 16 steps, loop
    // 4..12 fills 40..120 px from the bar's left.
    if (table->hasFlag(QxTable::kLoopBar)) {
        const double n = static_cast<double>(table->getSize());
        const double lw = loopBarRect.getWidth();
        const CRect loop(loopBarRect.left + std::trunc(table->loopStart * lw / n), loopBarRect.top,
                         loopBarRect.left + std::trunc(table->loopEnd * lw / n), loopBarRect.bottom);
        context->setFillColor(highlightColor);
        context->drawRect(loop, VSTGUI::kDrawFilled);
    }
    // Only drawCurve sets a cursor column, so bar mode draws no cursor here.
    if (cursorColumn >= 0) {
        double x = cursorColumn;
        // When readPos is exactly 0 and the cursor falls one pixel right of the left edge, it is
        // moved onto the edge.
        if (cursorColumn == graphRect.left + 1 && table->readPos == 0.f) x = graphRect.left;
        context->setFrameColor(highlightColor);
        line(context, x, graphRect.top + 1, x, graphRect.bottom - 1);
    }
}
