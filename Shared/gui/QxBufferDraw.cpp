/*
 * Keeps a software pixel buffer whose memory belongs to a kit offscreen, and draws filled value
 * curves into it. QxRawBlit records a size, creates the offscreen on its first draw call and
 * afterwards copies it to the screen, so its pixel writers do nothing until one draw has happened
 * and again after a size change. QxBufferDraw owns one QxRawBlit and one float per column. Callers
 * fill that array; a render pass turns it into fill, smoothing runs and line pixels using two
 * 256-entry fade tables rebuilt by setColors, and show copies the result. QxBufferDrawAuto
 * resamples a producer's ring into the same array before each draw.
 */
#include "QxBufferDraw.h"
#include "QxRasterMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

using qxraster::truncInt;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Clamps to 0..255 before narrowing, so an overflowing channel saturates instead of wrapping; e.g.
// 300 gives 255 and -4 gives 0.
unsigned char byteOf(int v) {
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Sizes beyond what the kit can make into an image are not buffers anyone can show.
constexpr long kMaxSide = 32767;

// A colour weight in 1/255 steps, bounded so that weighted sums stay within int.
int weight(float w) {
    return std::clamp(truncInt(w * 255.0f), -65536, 65536);
}

// Negative sizes become 0 and larger ones are capped, so a row length from setSize is at most
// (32767 / 4) * 4 + 4 = 32768.
long clampSide(long v) {
    return v < 0 ? 0 : (v > kMaxSide ? kMaxSide : v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QxRawBlit

QxRawBlit::QxRawBlit(long w, long h) {
    // No offscreen or pixel memory is made here; both appear on the first draw or drawRaw.
    setSize(w, h);
}

QxRawBlit::~QxRawBlit() {
    dealloc();
}

void QxRawBlit::setSize(long w, long h) {
    w = clampSide(w);
    h = clampSide(h);
    // Example: w 10 gives 12 and w 12 gives 16, so every row has 1 to 4 padding words; only 0 by 0
    // gives an empty row, while width 0 with a non-zero height still gives rows of 4.
    const long rowLength = (w == 0 && h == 0) ? 0 : (w / 4) * 4 + 4;
    // Memory of the old size must not be written with the new one.
    if (offscreen && (rowLength != width || h != height)) dealloc();
    width = rowLength;
    height = h;
    // The largest product, 32768 * 32767, still fits in uint32_t.
    count = static_cast<uint32_t>(width * height);
}

void QxRawBlit::adopt(VSTGUI::CDrawContext* ctx, const CColor& background) {
    // The offscreen is sized by the row length rather than the requested width, so every word of
    // every row is backed; without a context it is made with no frame.
    offscreen =
        new VSTGUI::COffscreenContext(ctx ? ctx->getFrame() : nullptr, width, height, background, false);
    // pixels aliases the offscreen's memory, which the offscreen owns; dealloc deletes it and
    // clears pixels with it.
    pixels = static_cast<uint32_t*>(offscreen->getPixelMemory());
}

void QxRawBlit::draw(VSTGUI::CDrawContext* ctx, const CRect& dest, const CPoint& srcOffset) {
    if (offscreen) {
        offscreen->copyFrom(ctx, dest, srcOffset, false, -1);
        return;
    }
    // Only reached while no offscreen exists, so no earlier one is left behind; the caller must
    // draw again to see anything.
    adopt(ctx, VSTGUI::kBlackCColor);
}

void QxRawBlit::drawRaw(VSTGUI::CDrawContext* ctx, CRect& dest, const CPoint& srcOffset, int mirror) {
    if (offscreen) {
        offscreen->copyFrom(ctx, dest, srcOffset, false, mirror);
        return;
    }
    adopt(ctx, VSTGUI::kTransparentCColor);
}

// Memory is only made by the next draw, so alloc leaves the blit in the same empty state as
// dealloc.
void QxRawBlit::alloc() {
    dealloc();
}

void QxRawBlit::dealloc() {
    delete offscreen;
    offscreen = nullptr;
    pixels = nullptr;
}

void QxRawBlit::fill(CColor c) {
    if (!pixels) return;
    const uint32_t word = colorToInt(c);
    for (uint32_t i = 0; i < count; ++i) pixels[i] = word;
}

void QxRawBlit::drawPixel(long x, long y, CColor c) {
    if (!pixels || !inside(x, y)) return;
    pixels[y * width + x] = colorToInt(c);
}

void QxRawBlit::blend(long x, long y, CColor c, float w) {
    if (!pixels || !inside(x, y)) return;
    uint32_t& p = pixels[y * width + x];
    // Per channel old * (1 - w) + colour * w, truncated and clamped; e.g. old 100, colour 200, w
    // 0.25 gives 125.
    auto mix = [w](unsigned old, unsigned colour) {
        return static_cast<uint32_t>(byteOf(truncInt(old * (1.0f - w) + colour * w)));
    };
    // Byte 0 (alpha) is kept unchanged; red, green and blue sit in bytes 1, 2 and 3 as colorToInt
    // packs them.
    p = (p & 0xffu) | mix((p >> 8) & 0xff, c.red) << 8 | mix((p >> 16) & 0xff, c.green) << 16 |
        mix(p >> 24, c.blue) << 24;
}

void QxRawBlit::drawPixel(long x, long y, CColor c, float w) {
    blend(x, y, c, w);
}

void QxRawBlit::vertLine(unsigned x, unsigned y0, unsigned y1, CColor c) {
    // x is checked against the row length, so padding columns past the visible width can be
    // written; y0 at or past the end bound draws nothing.
    if (!pixels || x >= static_cast<unsigned long>(width)) return;
    const uint32_t word = colorToInt(c);
    const unsigned end = std::min<unsigned long>(y1, height);
    for (unsigned y = y0; y < end; ++y) pixels[y * width + x] = word;
}

void QxRawBlit::horizLine(unsigned y, unsigned x0, unsigned x1, CColor c) {
    if (!pixels || y >= static_cast<unsigned long>(height)) return;
    const uint32_t word = colorToInt(c);
    const unsigned end = std::min<unsigned long>(x1, width);
    uint32_t* row = pixels + y * width;
    for (unsigned x = x0; x < end; ++x) row[x] = word;
}

void QxRawBlit::line(CPoint& a, CPoint& b, CColor c, float w, bool blended) {
    if (!pixels) return;
    const long dx = std::labs(a.x - b.x), dy = std::labs(a.y - b.y);
    // Nothing sensible lies that far outside a buffer the kit can show.
    if (dx > 4 * kMaxSide || dy > 4 * kMaxSide) return;
    auto put = [&](long x, long y) {
        if (blended)
            blend(x, y, c, w);
        else
            drawPixel(x, y, c);
    };
    if (dx > dy) {
        const CPoint& s = a.x < b.x ? a : b;
        const CPoint& e = a.x < b.x ? b : a;
        // Starting half a row in makes truncation land on the nearest row: (0,0) to (4,2) has inc
        // 0.5, y 0.5, 1.0, 1.5, 2.0, giving rows 0, 1, 1, 2, and x 4 is not drawn.
        float y = s.y + 0.5f;
        const float inc = static_cast<float>(e.y - s.y) / dx;
        for (long x = s.x; x < s.x + dx; ++x, y += inc) put(x, truncInt(y));
    } else {
        // Here dy 0 means dx is 0 too, so identical endpoints draw nothing.
        if (dy == 0) return;
        const CPoint& s = a.y < b.y ? a : b;
        const CPoint& e = a.y < b.y ? b : a;
        float x = s.x + 0.5f;
        const float inc = static_cast<float>(e.x - s.x) / dy;
        for (long y = s.y; y < s.y + dy; ++y, x += inc) put(truncInt(x), y);
    }
}

void QxRawBlit::drawLine(CPoint& a, CPoint& b, CColor c) {
    line(a, b, c, 1.0f, false);
}

void QxRawBlit::drawLineBlended(CPoint& a, CPoint& b, CColor c, float w) {
    line(a, b, c, w, true);
}

namespace {

// All four bytes, alpha included, become old * (1 - w) + trunc(target * w), clamped; e.g. old 200,
// target 100, w 0.5 gives 150. w 0 keeps p and w 1 gives target.
uint32_t mixWords(uint32_t p, uint32_t target, float w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned old = (p >> shift) & 0xff;
        const int toward = truncInt(((target >> shift) & 0xff) * w);
        out |= static_cast<uint32_t>(byteOf(truncInt(old * (1.0f - w) + toward))) << shift;
    }
    return out;
}

} // namespace

void QxRawBlit::fadeWithColor(CColor c, float w) {
    if (!pixels) return;
    const uint32_t target = colorToInt(c);
    for (uint32_t i = 0; i < count; ++i) pixels[i] = mixWords(pixels[i], target, w);
}

void QxRawBlit::fadeWithRawBlit(QxRawBlit* other, float w) {
    // Buffers of different pixel counts are left alone; equal counts with different shapes still
    // mix word by word.
    if (!pixels || !other || !other->pixels || other->count != count) return;
    for (uint32_t i = 0; i < count; ++i) pixels[i] = mixWords(pixels[i], other->pixels[i], w);
}

namespace {

// All four bytes times k, >> 8, in two multiplies (no byte can spill into its neighbour).
inline uint32_t scaleBytes(uint32_t p, uint32_t k) {
    // The left half takes bytes 0 and 2, the right half bytes 1 and 3; with k at most 255 each
    // byte's product fits its own 16-bit lane and its high byte is the result. Example: byte 200
    // with k 128 gives 100.
    return (((p & 0x00ff00ffu) * k >> 8) & 0x00ff00ffu) | (((p >> 8) & 0x00ff00ffu) * k & 0xff00ff00u);
}

} // namespace

void QxRawBlit::fadeAlphaAway(float f) {
    if (!pixels) return;
    // f 1 gives k 255, so each call still loses a little (200 becomes 199); f 0 clears every byte.
    const uint32_t k = static_cast<uint32_t>(truncInt(f * 255.0f)) & 0xff;
    for (uint32_t i = 0; i < count; ++i) pixels[i] = scaleBytes(pixels[i], k);
}

void QxRawBlit::fadeAlphaAwayCircleOptimization(float f) {
    if (!pixels) return;
    // Buffers under 4 rows give q 0 and are left alone.
    const long q = height / 4;
    if (q == 0) return;
    const uint32_t k = static_cast<uint32_t>(truncInt(f * 255.0f)) & 0xff;
    // Example height 8 (q 2): row 0 covers columns 2..5, row 1 covers 1..6, rows 2 to 6 cover 0..7
    // and row 7 covers 1..6; spans widen by two per row until they reach column 0 and narrow after
    // row 3q.
    long start = q, length = 2 * q;
    for (long y = 0; y < height; ++y) {
        if (y > 3 * q) {
            ++start;
            length -= 2;
        } else if (y > 0 && start > 0) {
            --start;
            length += 2;
        }
        if (length <= 0) break;
        // Spans are measured from column 0 and capped at the row length.
        const long end = std::min(start + length, width);
        uint32_t* row = pixels + y * width;
        for (long x = start; x < end; ++x) row[x] = scaleBytes(row[x], k);
    }
}

void QxRawBlit::drawFadingFrame(CColor c, unsigned depth) {
    if (!pixels || depth == 0) return;
    // Ring i gets weight 1 - (i + 1) * step; depth 3 gives 0.75, 0.5 and 0.25 from the border
    // inward, so no ring is fully c.
    const float step = 1.0f / (static_cast<float>(depth) + 1.0f);
    float w = 1.0f;
    for (unsigned i = 0; i < depth; ++i) {
        // rings past the middle cover nothing
        if (i > width / 2 && i > height / 2) break;
        w -= step;
        const long inner = i;
        // Top and bottom skip their end columns, which the left and right loops cover, so each
        // ring pixel is blended once; the right side is counted from the row length.
        for (long x = inner + 1; x <= width - 2 - inner; ++x) {
            blend(x, inner, c, w);
            blend(x, height - 1 - inner, c, w);
        }
        for (long y = inner; y <= height - 1 - inner; ++y) {
            blend(inner, y, c, w);
            blend(width - 1 - inner, y, c, w);
        }
    }
}

uint32_t QxRawBlit::getpixelColor(unsigned x, unsigned y) const {
    if (!pixels || !inside(x, y)) return 0;
    return pixels[y * width + x];
}

// ---------------------------------------------------------------------------------------------
// QxBufferDraw

QxBufferDraw::QxBufferDraw(CRect r) {
    // transparent black until the first colour change
    std::fill(std::begin(backgroundFade), std::end(backgroundFade), CColor{0, 0, 0, 0});
    std::fill(std::begin(fillFade), std::end(fillFade), CColor{0, 0, 0, 0});
    // rect is still default here, so the setSize below allocates values for any non-zero width.
    blit = new QxRawBlit(r.width(), r.height());
    setSize(r);
}

QxBufferDraw::~QxBufferDraw() {
    // values and blit are owned here; the ring fed in by QxBufferDrawAuto is not.
    delete[] values;
    delete blit;
}

void QxBufferDraw::setColors(CColor line, CColor background, CColor fill) {
    // Unchanged colours keep the cached fades, so calling this every frame costs only the
    // comparison.
    if (line == lineColor && background == backgroundColor && fill == fillColor) return;
    lineColor = line;
    backgroundColor = background;
    fillColor = fill;
    preCacheColorFade();
}

// Entry i holds line + trunc((colour - line) * (1 - i / 256)) per byte: entry 0 is the colour
// itself, entry 255 almost the line colour.
void QxBufferDraw::preCacheColorFade() {
    auto fade = [](unsigned char line, unsigned char other, float t) {
        return static_cast<unsigned char>(line + truncInt((static_cast<int>(other) - line) * t));
    };
    for (int i = 0; i < 256; ++i) {
        const float t = i * -0.00390625f + 1.0f;
        backgroundFade[i] = CColor{
            fade(lineColor.red, backgroundColor.red, t), fade(lineColor.green, backgroundColor.green, t),
            fade(lineColor.blue, backgroundColor.blue, t), fade(lineColor.alpha, backgroundColor.alpha, t)};
        fillFade[i] =
            CColor{fade(lineColor.red, fillColor.red, t), fade(lineColor.green, fillColor.green, t),
                   fade(lineColor.blue, fillColor.blue, t), fade(lineColor.alpha, fillColor.alpha, t)};
    }
}

void QxBufferDraw::reallocValues(long w) {
    delete[] values;
    values = nullptr;
    // One zeroed float more than the width; the length is capped like the blit's sides.
    if (w > 0) values = new float[static_cast<size_t>(clampSide(w)) + 1]();
}

void QxBufferDraw::setSize(const CRect& r) {
    blit->setSize(r.width(), r.height());
    // A height change alone leaves values intact; a width change replaces them with zeros.
    if (r.width() != rect.width()) reallocValues(r.width());
    rect = r;
}

void QxBufferDraw::setWidthHeight(unsigned w, unsigned h) {
    blit->setSize(w, h);
    if (static_cast<long>(w) != rect.width()) reallocValues(w);
    // The rect keeps its top-left corner; only right and bottom move.
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void QxBufferDraw::allocDrawBuffer() {
    reallocValues(rect.width());
}

// One pass over columns start..end - 1 in the given mode. Column start + k shows the value of
// the column before it (cur), with its neighbours' rows (prev, next) deciding the smoothing runs
// that join it to them.
void QxBufferDraw::render(Mode mode, long start, long end, uint32_t lineWord) {
    uint32_t* px = blit->getPixels();
    const long stride = blit->getWidth();
    const long rows = blit->getHeight();
    // H is the rect's height while rows is the blit's; setSize and setWidthHeight keep the two
    // equal.
    const long H = rect.height();
    end = std::min(end, rect.width());
    if (start >= end) return;
    auto put = [&](long x, long y, uint32_t word) {
        if (x >= 0 && y >= 0 && x < stride && y < rows) px[y * stride + x] = word;
    };
    auto word = [&](const CColor& c) { return blit->colorToInt(c); };
    auto fadeEntry = [](float f) { return std::clamp(truncInt(f * 255.0f), 0, 255); };
    // Rows far outside the buffer draw nothing; bounding them bounds the runs.
    auto rowOf = [H](float y) {
        // Keeping rows within a few buffer heights bounds the length of every run between
        // neighbouring columns, however wild the value.
        return std::clamp(truncInt(y), -2 - static_cast<int>(H), 2 + 2 * static_cast<int>(H));
    };
    // mid is the row of value 0.5; e.g. H 100 gives 98 - 48 = 50.
    const int mid = static_cast<int>((H - 2) - (H - 4) / 2);
    const uint32_t fillWord = word(fillColor);

    int rowPrev = 0, rowCur = 0;
    float fracCur = 0;
    for (long k = 0; start + k < end; ++k) {
        const long col = start + k;
        // Value 0 maps to row H - 2 and value 1 to row 2, leaving two rows of margin; e.g. H 100
        // and 0.5 give row 50.
        const float y = static_cast<float>(H - 2) - values[col] * static_cast<float>(H - 4);
        const int rowNext = rowOf(y);
        // The fractional part of the row position feeds the sub-pixel edges below.
        const float fracNext = y - truncInt(y);
        if (k == 0) {
            // The first column has no neighbours, so it is treated as flat on both sides.
            rowPrev = rowCur = rowNext;
            fracCur = fracNext;
        }
        const int prev = rowPrev, cur = rowCur, next = rowNext;
        const float frac = fracCur;

        // fill region
        long from = 0, to = 0;
        // plain fills from cur to the bottom, invert from the top to cur, bipolar between cur and
        // mid.
        switch (mode) {
        case Mode::plain:
            from = cur, to = H;
            break;
        case Mode::invert:
            from = 0, to = cur;
            break;
        case Mode::bipolar:
            from = std::min(cur, mid), to = std::max(cur, mid);
            break;
        }
        for (long r = std::max(from, 0L); r < std::min(to, rows); ++r) px[r * stride + col] = fillWord;

        // connector run from the farther neighbour toward cur (cur excluded)
        const bool extremum = (prev > cur) != (next < cur);
        // extremum is true when next does not continue the direction from prev to cur; e.g. prev
        // 10, cur 5, next 8 is an extreme, and the run starts at prev because it is farther.
        int target = prev;
        if (extremum) target = std::abs(prev - cur) > std::abs(next - cur) ? prev : next;
        if (target != cur) {
            const int n = std::abs(target - cur);
            // Example n 3: f runs 0.25, 0.5, 0.75, giving entries 63, 127, 191, so the cell beside
            // target is nearest the fill or background colour and the cell beside cur nearest the
            // line colour.
            const float inc = 1.0f / (n + 1);
            const int dir = prev > cur ? -1 : 1;
            float f = 0;
            int r = target;
            for (int i = 1; i <= n; ++i, r += dir) {
                f += inc;
                const CColor* fade = fillFade;
                switch (mode) {
                case Mode::plain:
                    // With prev lower on screen the run lies below cur, inside the plain fill, so
                    // it fades from the fill colour; above cur it fades from the background.
                    fade = prev > cur ? fillFade : backgroundFade;
                    break;
                case Mode::invert:
                    fade = prev <= cur ? fillFade : backgroundFade;
                    break;
                case Mode::bipolar:
                    // In bipolar mode a cell's side of mid decides whether it sits in fill or
                    // background.
                    fade = (r > mid) == (prev > cur) ? backgroundFade : fillFade;
                    break;
                }
                put(col, r, word(fade[fadeEntry(f)]));
            }
        }

        // the point itself: the line colour at an extreme, else a run from cur toward next
        if (extremum) {
            // lineWord is written only here and on the bipolar mid row; every other line-like
            // pixel comes from the fade tables.
            put(col, cur, lineWord);
        } else {
            const int m = std::abs(next - cur);
            const float dec = 1.0f / (m + 1);
            const int dir = next > cur ? 1 : -1;
            // cur gets entry 255, almost the line colour, and the cell at next gets f = 1 / (m +
            // 1); a flat step (m 0) paints cur alone.
            float f = 1.0f;
            int r = cur;
            for (int i = 0; i <= m; ++i, r += dir) {
                const CColor* fade = fillFade;
                switch (mode) {
                case Mode::plain:
                    fade = next >= cur ? fillFade : backgroundFade;
                    break;
                case Mode::invert:
                    fade = next < cur ? fillFade : backgroundFade;
                    break;
                case Mode::bipolar:
                    fade = (r < mid) == (next < cur) ? backgroundFade : fillFade;
                    break;
                }
                put(col, r, word(fade[fadeEntry(f)]));
                f -= dec;
            }
        }

        // sub-pixel edges above and below a flat stretch
        if (std::abs(cur - prev) <= 1) {
            // Only when the curve moved at most one row are the cells above and below cur
            // softened; e.g. frac 0.25 gives entry 191 above and 63 below.
            const CColor* above = backgroundFade;
            const CColor* below = fillFade;
            switch (mode) {
            case Mode::plain:
                break;
            case Mode::invert:
                above = fillFade, below = backgroundFade;
                break;
            case Mode::bipolar:
                above = cur - 1 > mid ? fillFade : backgroundFade;
                below = cur + 1 < mid ? fillFade : backgroundFade;
                break;
            }
            // A side where next lies more than one row away is left to the runs.
            if (next >= cur - 1)
                put(col, cur - 1, word(above[std::clamp(truncInt(255.0f - frac * 255.0f), 0, 255)]));
            if (next <= cur + 1) put(col, cur + 1, word(below[fadeEntry(frac)]));
        }

        rowPrev = rowCur;
        rowCur = rowNext;
        fracCur = fracNext;
    }
    // Drawn after every column so the axis stays visible over fill and runs.
    if (mode == Mode::bipolar && mid >= 0 && mid < rows)
        for (long x = start; x < end; ++x) px[mid * stride + x] = lineWord;
}

void QxBufferDraw::bufferDrawFillRaw(unsigned start) {
    // There are no pixels before the first show, so the first frame renders nothing.
    if (!blit->getPixels() || !values) return;
    // The whole buffer is cleared each call, so columns before start show only the background.
    blit->fill(backgroundColor);
    render(Mode::plain, start, rect.width(), blit->colorToInt(lineColor));
}

void QxBufferDraw::bufferDrawFillInvertRaw() {
    if (!blit->getPixels() || !values) return;
    blit->fill(backgroundColor);
    render(Mode::invert, 0, rect.width(), blit->colorToInt(lineColor));
}

void QxBufferDraw::bufferDrawFillBipolarRaw() {
    if (!blit->getPixels() || !values) return;
    blit->fill(backgroundColor);
    render(Mode::bipolar, 0, rect.width(), blit->colorToInt(lineColor));
}

// Only the extreme points show c: the fades keep the line colour of setColors.
void QxBufferDraw::bufferDrawFillRawSplit(unsigned split, CColor c) {
    if (!blit->getPixels() || !values) return;
    blit->fill(backgroundColor);
    const long w = rect.width();
    const long at = std::min<long>(split, w);
    render(Mode::plain, 0, at, blit->colorToInt(lineColor));
    // The second pass restarts its neighbour tracking, so column at shows its own value and no run
    // joins it to column at - 1.
    render(Mode::plain, at, w, blit->colorToInt(c));
}

void QxBufferDraw::show(VSTGUI::CDrawContext* ctx) {
    // The first call only creates the offscreen; later calls copy the buffer from its top-left
    // into rect.
    blit->draw(ctx, rect, CPoint(0, 0));
}

void QxBufferDraw::bufferDrawFill(VSTGUI::CDrawContext* ctx) {
    bufferDrawFillRaw(0);
    show(ctx);
}

void QxBufferDraw::bufferDrawFillInvert(VSTGUI::CDrawContext* ctx) {
    bufferDrawFillInvertRaw();
    show(ctx);
}

void QxBufferDraw::bufferDrawFillBipolar(VSTGUI::CDrawContext* ctx) {
    bufferDrawFillBipolarRaw();
    show(ctx);
}

// ---------------------------------------------------------------------------------------------
// QxBufferDrawAuto

QxBufferDrawAuto::QxBufferDrawAuto(CRect r, float* ring, unsigned* writePos, unsigned length)
    : drawer(r), ring(ring), writePos(writePos), length(length) {
    // Sets colours at once so the fade tables are filled before any caller's setColors.
    drawer.setColors(CColor{169, 169, 169, 255}, CColor{118, 118, 118, 255}, CColor{109, 130, 109, 255});
}

// Reading starts one display step after the write position, on a whole multiple of the step, so
// the picture does not shimmer as the producer advances.
void QxBufferDrawAuto::prepareDraw() {
    float* values = drawer.getBuffer();
    const long w = drawer.getRect().width();
    if (w <= 0 || !values || !ring || !writePos || length == 0) return;
    const float total = static_cast<float>(length);
    // Example: length 1000 and width 100 give step 10; write position 995 gives p 1005 - 1000 = 5,
    // rounded down to 0, so the columns read samples 0, 10, ..., 990.
    const float step = total / static_cast<float>(w);
    float p = static_cast<float>(*writePos) + step;
    if (p >= total) p -= total;
    const int s = truncInt(p);
    const int whole = truncInt(step);
    // When a column spans less than one sample, whole is 0 and the start is not rounded.
    float position = static_cast<float>(whole > 0 ? s - s % whole : s);
    for (long i = 0; i < w; ++i) {
        // A negative position reads sample 0, and the modulo keeps the index inside the ring.
        const unsigned index = static_cast<unsigned>(std::max(truncInt(position), 0)) % length;
        const float v = ring[index];
        values[i] = (v >= 0.0f && v <= 1.0f) ? v : 0.0f;
        position += step;
        // Wrapping to 0 rather than to position - total keeps reads on the step grid.
        if (position >= total) position = 0;
    }
}

void QxBufferDrawAuto::drawFilled(VSTGUI::CDrawContext* ctx) {
    prepareDraw();
    drawer.bufferDrawFill(ctx);
}

void QxBufferDrawAuto::drawFilledInvert(VSTGUI::CDrawContext* ctx) {
    prepareDraw();
    drawer.bufferDrawFillInvert(ctx);
}

void QxBufferDrawAuto::drawFilledBipolar(VSTGUI::CDrawContext* ctx) {
    prepareDraw();
    drawer.bufferDrawFillBipolar(ctx);
}

// ---------------------------------------------------------------------------------------------
// Colour helpers

void calcCol(float t, CColor a, CColor b, CColor& out) {
    auto channel = [t](unsigned char from, unsigned char to) {
        // Example: a 0, b 200, t 0.25 gives 0 + trunc(200 * 0.75) = 150.
        return static_cast<unsigned char>(from + truncInt((static_cast<int>(to) - from) * (1.0f - t)));
    };
    out = CColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue),
                 channel(a.alpha, b.alpha)};
}

void calcCol(float t, const QxFloatArray3& a, const QxFloatArray3& b, CColor& out) {
    auto channel = [t](float from, float to) {
        return static_cast<unsigned char>(truncInt(from + (to - from) * (1.0f - t)));
    };
    out = CColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), 254};
}

CColor charToCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return CColor{r, g, b, a};
}

CColor intToCol(int r, int g, int b, int a) {
    return CColor{static_cast<unsigned char>(r & 0xff), static_cast<unsigned char>(g & 0xff),
                  static_cast<unsigned char>(b & 0xff), static_cast<unsigned char>(a & 0xff)};
}

CColor multCol(CColor& c, float f) {
    return CColor{byteOf(truncInt(c.red * f)), byteOf(truncInt(c.green * f)), byteOf(truncInt(c.blue * f)),
                  c.alpha};
}

CColor mixColors(CColor& a, float wa, CColor& b, float wb) {
    const int ka = weight(wa), kb = weight(wb);
    auto channel = [ka, kb](unsigned char x, unsigned char y) {
        // Example: x 200, y 100, wa and wb 0.5 give weights 127 and 127, (25400 + 12700) >> 8 =
        // 148.
        return static_cast<unsigned char>(((x * ka + y * kb) >> 8) & 0xff);
    };
    return CColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), a.alpha};
}

CColor mixColors(const CColor& a, const CColor& b, float t) {
    const int k = weight(t);
    auto channel = [k](unsigned char x, unsigned char y) {
        // Example: x 0, y 255, t 0.5 gives k 127 and 32385 >> 8 = 126; t 1 gives 254 for the same
        // pair.
        return static_cast<unsigned char>(((y * k + x * (256 - k)) >> 8) & 0xff);
    };
    return CColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue),
                  channel(a.alpha, b.alpha)};
}
