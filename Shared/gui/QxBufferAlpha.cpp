/*
 * Draws a graph curve in software into an offscreen bitmap's pixel memory, four bytes per pixel
 * with alpha in the fourth byte and rows width pixels apart. A float array gives one row position
 * per column. rasterise and the older single variant sum anti-aliased coverage per column in three
 * rotating uint16 columns of height + 3 entries. Each finished column is then written or
 * composited in the graph colour, with its coverage as alpha. Fills afterwards colour the rows
 * below the curve or toward the middle, and premultiply each pixel once; stamp and line helpers
 * composite masks over what is already there. setDimension must run before the coverage-based
 * paths, which return early while the coverage columns are empty.
 */
#include "QxBufferAlpha.h"
#include "QxRasterMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using qxraster::truncInt;
using VSTGUI::CColor;
using VSTGUI::CPoint;

namespace {

// Fraction left after truncInt, used for sub-row and sub-column offsets.
float fracOf(float v) {
    return v - truncInt(v);
}

// Rows far outside the buffer draw nothing; pulling them in bounds the work of a wild value.
float boundRow(float row, int height) {
    // NaN fails row == row and becomes row 0. Other values are clamped, e.g. to -108..208 for
    // height 100.
    if (!(row == row)) return 0;
    return std::clamp(row, -static_cast<float>(height) - 8.0f, 2.0f * height + 8.0f);
}

// Band thickness beyond this many rows is not a line any more.
constexpr float kMaxLineWidth = 64.0f;

unsigned char premultiplied(unsigned char value, unsigned alpha) {
    // Scales a channel by alpha / 256: 200 at alpha 128 gives 100, and 255 at alpha 255 gives 254.
    return static_cast<unsigned char>((value * alpha) >> 8);
}

} // namespace

QxBufferAlpha::QxBufferAlpha(int w, int h, CFrame* frame) {
    // Negative sizes become 0. The bitmap must exist before initUseBmpData reads its pixel memory,
    // and width must be set before createInternBuffer sizes values from it.
    w = std::max(w, 0);
    h = std::max(h, 0);
    bitmap = new QxBitmap();
    bitmap->setOffscreen(new VSTGUI::COffscreenContext(frame, w, h, VSTGUI::kBlackCColor, true));
    initUseBmpData();
    width = w;
    createInternBuffer();
    setGraphColor(VSTGUI::kBrightBlue);
    setDimension(w, h);
}

QxBufferAlpha::~QxBufferAlpha() {
    QxDeAlocAligned(values);
    deAllocHeightBuffers();
    // forget drops this object's reference; QxBitmap's destructor deletes the offscreen when the
    // bitmap itself goes.
    if (bitmap) bitmap->forget();
}

void QxBufferAlpha::setDimension(int w, int h) {
    // Width is stored without resizing values or the pixel memory: createInternBuffer resizes
    // values, and pixel() still checks each index against the memory size.
    width = std::max(w, 0);
    h = std::max(h, 0);
    // With the same height and buffers already in place nothing is reallocated; the first call
    // always allocates, because the coverage columns start empty.
    if (h == height && !coverage[0].empty()) return;
    height = h;
    deAllocHeightBuffers();
    // The three extra rows give the band room past the last row; add and set in rasterise accept
    // rows up to height + 2.
    for (auto& column : coverage) column.assign(static_cast<size_t>(height) + 3, 0);
    rowAccumulator = QxAlocAlignedFloat(static_cast<size_t>(height) + 3);
    // A failed allocation leaves rowAccumulator null, which compositeColumn checks before use.
    if (rowAccumulator) std::fill(rowAccumulator, rowAccumulator + height + 3, 0.0f);
}

void QxBufferAlpha::createInternBuffer() {
    QxDeAlocAligned(values);
    // Four spare entries past width. rasterise and the single variant read values[x + 1] for the
    // last column, and createTestBuffer fills that entry.
    const size_t n = static_cast<size_t>(std::max(width, 0)) + 4;
    values = QxAlocAlignedFloat(n);
    if (values) std::fill(values, values + n, 0.0f);
}

void QxBufferAlpha::deAllocHeightBuffers() {
    for (auto& column : coverage) column = std::vector<uint16_t>();
    QxDeAlocAligned(rowAccumulator);
    rowAccumulator = nullptr;
}

void QxBufferAlpha::initUseBmpData() {
    VSTGUI::COffscreenContext* offscreen = bitmap ? bitmap->getOffscreen() : nullptr;
    // Without an offscreen or its memory, pixels is null and both memory sizes are 0, so pixel()
    // returns null everywhere.
    pixels = offscreen ? static_cast<unsigned char*>(offscreen->getPixelMemory()) : nullptr;
    memoryWidth = pixels ? offscreen->getWidth() : 0;
    memoryHeight = pixels ? offscreen->getHeight() : 0;
}

void QxBufferAlpha::setGraphColor(CColor c) {
    // Alpha is dropped: writeColumn and the glow helpers put coverage into the alpha byte, and
    // composite takes its alpha separately.
    graphColor = CColor{c.red, c.green, c.blue, 0};
}

void QxBufferAlpha::setFillColor(CColor c, unsigned char alpha) {
    fillColor = CColor{c.red, c.green, c.blue, alpha};
}

void QxBufferAlpha::setFillColorRight(CColor c, unsigned char alpha) {
    fillColorRight = CColor{c.red, c.green, c.blue, alpha};
}

void QxBufferAlpha::setFillMode(unsigned mode) {
    // The table is rebuilt only when the mode changes; colours, fillStyle or size set afterwards
    // keep the old table.
    if (mode == fillMode) return;
    fillMode = mode;
    fillGradient.clear();
    // mix(k) weights the right colour by k / 256 and the fill colour by the rest, for each channel
    // and for alpha.
    auto mix = [this](int k) {
        auto byte = [k](unsigned char right, unsigned char fill) {
            return static_cast<unsigned char>((right * k + fill * (256 - k)) >> 8);
        };
        return CColor{byte(fillColorRight.red, fillColor.red), byte(fillColorRight.green, fillColor.green),
                      byte(fillColorRight.blue, fillColor.blue), byte(fillColorRight.alpha, fillColor.alpha)};
    };
    if (mode == 1 && width > 0) {
        fillGradient.resize(width);
        // One colour per column, moving from the fill colour toward the right colour: width 100
        // gives k = 127 at column 50.
        for (int i = 0; i < width; ++i) fillGradient[i] = mix(i * 255 / width);
    } else if (mode == 2 && height > 0) {
        fillGradient.assign(height, CColor{0, 0, 0, 0});
        if (fillStyle != 2) {
            for (int i = 0; i < height; ++i) fillGradient[i] = mix(i * 255 / height);
        } else {
            // symmetric about the middle: the fill colour there, the right colour at both edges
            const int m = height / 2;
            // Rows m + i and m - i share a colour, so row m holds the pure fill colour. For height
            // 1, m is 0, the loop is skipped and row 0 gets the right colour.
            for (int i = 0; i < m; ++i) fillGradient[m + i] = fillGradient[m - i] = mix(i * 255 / m);
            fillGradient[0] = fillGradient[height - 1] = fillColorRight;
        }
    }
}

unsigned char* QxBufferAlpha::pixel(int x, int y) const {
    // The index is also checked against the pixel memory, because width can change without it.
    // Null means the pixel lies outside and nothing is drawn.
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    const long index = static_cast<long>(y) * width + x;
    if (index >= memoryWidth * memoryHeight) return nullptr;
    return pixels + index * 4;
}

CColor QxBufferAlpha::pixelAt(int x, int y) const {
    const unsigned char* p = pixel(x, y);
    // Pixels outside read as transparent black, which the fill scans treat as empty.
    return p ? CColor{p[0], p[1], p[2], p[3]} : CColor{0, 0, 0, 0};
}

CColor QxBufferAlpha::fillAtColumn(int x) const {
    // The gradient entry is used only in mode 1 and inside the table; otherwise the flat fill
    // colour.
    if (fillMode == 1 && x >= 0 && x < static_cast<int>(fillGradient.size())) return fillGradient[x];
    return fillColor;
}

CColor QxBufferAlpha::fillAtRow(int y) const {
    if (fillMode == 2 && y >= 0 && y < static_cast<int>(fillGradient.size())) return fillGradient[y];
    return fillColor;
}

// ---------------------------------------------------------------------------------------------
// Main pass

void QxBufferAlpha::transferBufferToImage() {
    if (!pixels) return;
    // Clears all pixel memory first, because writeColumn only touches rows that have coverage.
    if (width >= 1 && height >= 1) clearAlpha();
    drawBufferLineWidth2VARIANT(0, width);
    // Fills run after the whole curve is written, because they scan each column for its stroke.
    if (fillStyle == 1)
        fillUnder(0, width);
    else if (fillStyle == 2)
        fillBipolar(0, width);
}

void QxBufferAlpha::drawBufferLineWidth2VARIANT(int x0, int x1) {
    rasterise(x0, x1, values, false);
}

template <class Column, class Finish>
void QxBufferAlpha::sweepColumns(int x0, int x1, Column column, Finish finish) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    if (x0 >= x1) return;
    const int n = height + 3;
    uint16_t* prev = coverage[0].data();
    uint16_t* cur = coverage[1].data();
    uint16_t* next = coverage[2].data();
    // Columns x - 1 and x start empty, and next is cleared before each column draws, because the
    // column function adds into all three.
    std::fill(prev, prev + n, 0);
    std::fill(cur, cur + n, 0);
    for (int x = x0; x < x1; ++x) {
        std::fill(next, next + n, 0);
        column(x, prev, cur, next);
        // Column x - 1 is complete once column x has smeared into it. When x0 > 0, the column left
        // of the range is also finished, holding only the share from x0.
        if (x > 0) finish(prev, x - 1);
        // The finished buffer becomes next and is cleared on the following pass.
        uint16_t* done = prev;
        prev = cur;
        cur = next;
        next = done;
    }
    // After the loop prev holds column x1 - 1, which gets no share from x1.
    finish(prev, x1 - 1);
}

// The band of each column: the coverage from the column's row toward the next column's row plus
// the line width, with a share smeared into the neighbouring columns for steep segments (only
// from a line width of about 1 on). Three coverage columns rotate: x - 1 is finished and written
// while x + 1 is started.
void QxBufferAlpha::rasterise(int x0, int x1, const float* rows, bool composited) {
    if (!pixels || !rows || x0 >= x1 || height < 1 || coverage[0].empty()) return;
    // an external array starts at the first requested column and ends at the last
    const int base = composited ? x0 : 0, lastIndex = x1 - 1 - base;
    const int n = height + 3;
    auto add = [n](uint16_t* column, int row, int v) {
        // Rows outside 0..height + 2 are dropped; sums wrap past 65535 as uint16 arithmetic does.
        if (row >= 0 && row < n) column[row] = static_cast<uint16_t>(column[row] + v);
    };
    auto set = [n](uint16_t* column, int row, int v) {
        // set overwrites; it is used only on next, which no earlier column has written this pass.
        if (row >= 0 && row < n) column[row] = static_cast<uint16_t>(v);
    };
    auto finish = [&](uint16_t* column, int x) {
        if (composited)
            compositeColumn(column, x);
        else
            writeColumn(column, x);
    };
    // Line width limited to ±64 rows.
    const float lw = std::clamp(lineWidth, -kMaxLineWidth, kMaxLineWidth);
    auto column = [&](int x, uint16_t* prev, uint16_t* cur, uint16_t* next) {
        const float y0 = boundRow(rows[x - base], height);
        // an external array has no successor for its last column: it continues level
        const int nextIndex = composited ? std::min(x + 1 - base, lastIndex) : x + 1;
        const float y1 = boundRow(rows[nextIndex], height);
        const float d = y1 - y0, ad = std::fabs(d);
        float start, base, amplitude, k;
        // When the row rises (d > 0) the band starts at this column's row. When it falls, the band
        // starts at the next column's row, so it still runs up in row index. A flat step gets no
        // smear (amplitude 0).
        if (d > 0) {
            start = y0, base = y0, amplitude = 255, k = lw;
        } else if (d < 0) {
            start = y1, base = y0 + 1, amplitude = 255, k = -lw;
        } else {
            start = y1, base = y0 + 1, amplitude = 0, k = 10;
        }
        // Below a line width of 0.98 the neighbours take their shares in the same row. Otherwise
        // the shares are offset one row, in opposite directions for the two neighbours.
        const int dir = lw < 0.98f ? 0 : (d < 0 ? 1 : -1);
        const int startRow = truncInt(start);
        // Coverage of the partial first row: start 10.25 gives trunc(191.25) = 191 in row 10.
        const int c0 = truncInt((startRow - start) * 255 + 255);
        add(cur, startRow, c0);
        // Units still to place, so that the column totals 255 × (|d| + lw + 1). Example: start
        // 10.25, d = 3, lw = 1 gives 765 - 191 + 510 = 1084.
        int total = truncInt(ad * 255) - c0 + truncInt(lw * 255 + 255);
        int row = startRow + 1;
        // Tracing the example: rows 11 to 14 get 255 each while the budget falls 1084, 829, 574,
        // 319 to 64, and row 15 takes the last 64. 191 + 1020 + 64 = 1275.
        if (total > 255) {
            // Smear strength: none below one row of step, rising to full at two rows.
            const float s = ad < 1 ? 0.0f : (ad < 2 ? amplitude * (ad - 1) : amplitude);
            // t runs from 0 at base toward 1 across the band, so the share in next grows along the
            // band and the share in prev shrinks. With d = 3 and lw = 1, inc = 1/4.
            const float inc = 1.0f / (k + y1 - base);
            float t = (row - base) * inc;
            int before;
            do {
                set(next, row + dir, truncInt(t * s));
                add(prev, row - dir, truncInt((1 - t) * s));
                add(cur, row, 255);
                t += inc;
                ++row;
                before = total;
                total -= 255;
            } while (before > 510);
        }
        // Remainder of at most 255. When the budget was 255 or less from the start, it lands in
        // the row after the first.
        add(cur, row, total);
    };
    sweepColumns(x0, x1, column, finish);
}

void QxBufferAlpha::writeColumn(const uint16_t* column, int x) {
    // Rows with zero coverage are left as they are, so the pixels must be cleared beforehand, as
    // transferBufferToImage does.
    if (x < 0 || x >= width) return;
    int first = -1, last = -1;
    for (int r = 0; r < height; ++r) {
        const uint16_t c = column[r];
        if (!c) continue;
        unsigned char* p = pixel(x, r);
        if (!p) continue;
        p[0] = graphColor.red, p[1] = graphColor.green, p[2] = graphColor.blue;
        // Coverage above 255 from overlapping shares is capped at opaque.
        p[3] = static_cast<unsigned char>(std::min<int>(c, 255));
        if (first < 0) first = r;
        last = r;
    }
    // Premultiplied here only when there is no fill. The fills premultiply these stroke pixels
    // themselves, and doing both would darken them twice.
    if (fillStyle == 0 && first >= 0) premult(x, first, last + 1);
}

void QxBufferAlpha::compositeColumn(const uint16_t* column, int x) {
    if (x < 0 || x >= width) return;
    for (int r = 0; r < height; ++r) {
        // The raw fraction can exceed 1 where shares overlap; the composite below is capped at
        // 255.
        const float fraction = column[r] / 255.0f;
        if (rowAccumulator) rowAccumulator[r] = fraction;
        if (column[r]) composite(x, r, graphColor, std::min<int>(column[r], 255));
    }
}

void QxBufferAlpha::fillBipolar(int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int x = x0; x < x1; ++x) {
        int r = 0;
        while (r < height && pixelAt(x, r).alpha == 0) ++r;
        if (r >= height) continue;
        int lower = 0, upper = 0;
        for (; r < height; ++r) {
            const int a = pixelAt(x, r).alpha;
            if (a == 0) break;
            (r < height / 2 ? lower : upper) += a;
        }
        if (lower < upper)
            fillMiddleUp(x);
        else
            fillMiddleDown(x);
    }
}

void QxBufferAlpha::fillUnder(int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int x = x0; x < x1; ++x) {
        auto colourAt = [&](int r) { return fillMode == 2 ? fillAtRow(r) : fillAtColumn(x); };
        int r = 0;
        // Empty rows before the stroke, counted from row 0, get the fill colour premultiplied by
        // its alpha.
        for (; r < height; ++r) {
            unsigned char* p = pixel(x, r);
            if (!p || p[3] != 0) break;
            const CColor f = colourAt(r);
            p[0] = premultiplied(f.red, f.alpha), p[1] = premultiplied(f.green, f.alpha);
            p[2] = premultiplied(f.blue, f.alpha), p[3] = f.alpha;
        }
        // A column with no stroke is filled throughout and skips the edge steps.
        if (r >= height || !pixel(x, r)) continue;
        // the rising edge of the stroke gets the fill beneath it (the stroke row's colour)
        const CColor f = colourAt(r);
        int previous = -1;
        while (r < height) {
            unsigned char* p = pixel(x, r);
            // The edge pass runs while alpha strictly rises. Each row mixes the stroke colour with
            // the fill by the stroke alpha and takes the larger alpha. Example: stroke 200 at
            // alpha 128 over fill 100 at alpha 64 gives (200·128 + 100·128) >> 8 = 150, then
            // 150·128 >> 8 = 75, with alpha 128.
            if (!p || p[3] <= previous) break;
            const int a = p[3];
            const int na = std::max<int>(f.alpha, a);
            const unsigned char fc[3] = {f.red, f.green, f.blue};
            for (int c = 0; c < 3; ++c) {
                const int blended = (p[c] * a + fc[c] * (256 - a)) >> 8;
                p[c] = static_cast<unsigned char>(((blended & 0xff) * na) >> 8);
            }
            p[3] = static_cast<unsigned char>(na);
            previous = a;
            ++r;
        }
        // The rest of the stroke, up to the first empty pixel, is only premultiplied; rows after
        // that stay untouched.
        for (; r < height; ++r) {
            unsigned char* p = pixel(x, r);
            if (!p || p[3] == 0) break;
            for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], p[3]);
        }
    }
}

void QxBufferAlpha::fillMiddleUp(int x) {
    fillMiddle(x, true);
}

void QxBufferAlpha::fillMiddleDown(int x) {
    fillMiddle(x, false);
}

// From the bottom edge (up) or the top edge (down) toward the curve, filling only the side of the
// middle row: the middle row h/2 - 1 belongs to the upward fill.
void QxBufferAlpha::fillMiddle(int x, bool up) {
    if (x < 0 || x >= width || height < 1) return;
    // Height 10 gives limit 4: the upward fill covers rows 4 and above, the downward fill rows 0
    // to 3.
    const int limit = height / 2 - 1;
    const int step = up ? 1 : -1;
    auto filled = [&](int r) { return up ? r >= limit : r < limit; };
    auto colourAt = [&](int r) { return fillMode == 2 ? fillAtRow(r) : fillAtColumn(x); };
    auto insideRows = [&](int r) { return r >= 0 && r < height; };
    int r = up ? 0 : height - 1;
    for (; insideRows(r); r += step) {
        unsigned char* p = pixel(x, r);
        if (!p || p[3] != 0) break;
        // Empty rows on the other side of the middle are passed over unfilled, and the scan goes
        // on through them.
        if (!filled(r)) continue;
        const CColor f = colourAt(r);
        p[0] = premultiplied(f.red, f.alpha), p[1] = premultiplied(f.green, f.alpha);
        p[2] = premultiplied(f.blue, f.alpha), p[3] = f.alpha;
    }
    if (!insideRows(r) || !pixel(x, r)) return;
    int previous = -1;
    while (insideRows(r)) {
        unsigned char* p = pixel(x, r);
        if (!p || p[3] <= previous) break;
        const int a = p[3];
        if (filled(r)) {
            const CColor f = colourAt(r);
            const int na = std::max<int>(f.alpha, a);
            const unsigned char fc[3] = {f.red, f.green, f.blue};
            for (int c = 0; c < 3; ++c) {
                const int blended = (p[c] * a + fc[c] * (256 - a)) >> 8;
                p[c] = static_cast<unsigned char>(((blended & 0xff) * na) >> 8);
            }
            p[3] = static_cast<unsigned char>(na);
        } else {
            // Edge rows on the unfilled side are only premultiplied.
            for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], p[3]);
        }
        previous = a;
        r += step;
    }
    for (; insideRows(r); r += step) {
        unsigned char* p = pixel(x, r);
        if (!p || p[3] == 0) break;
        for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], p[3]);
    }
}

// ---------------------------------------------------------------------------------------------
// Small pixel operations

void QxBufferAlpha::clearAlpha() {
    // Clears the whole pixel memory, including any part beyond width × height.
    if (pixels) std::memset(pixels, 0, static_cast<size_t>(memoryWidth * memoryHeight) * 4);
}

void QxBufferAlpha::clearAlpha(int x0, int x1) {
    clearAlpha(x0, x1, 0, height);
}

void QxBufferAlpha::clearAlpha(int x0, int x1, int y0, int y1) {
    // Half-open ranges, clipped to the image.
    if (height < 1 || x0 >= x1) return;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            if (unsigned char* p = pixel(x, y)) std::memset(p, 0, 4);
}

void QxBufferAlpha::premult(int x, int y0, int y1) {
    premult(x, x + 1, y0, y1);
}

void QxBufferAlpha::premult(int x0, int x1, int y0, int y1) {
    // Premultiplies every pixel in the box, turning transparent pixels black. Each pixel must be
    // premultiplied only once, because a second pass darkens it again.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            if (unsigned char* p = pixel(x, y))
                for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], p[3]);
}

void QxBufferAlpha::premult(int x0, int x1) {
    for (int y = 0; y < height; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            if (unsigned char* p = pixel(x, y); p && p[3] != 0)
                for (int c = 0; c < 3; ++c) p[c] = premultiplied(p[c], p[3]);
}

void QxBufferAlpha::drawPix(int x, int y, CColor c) {
    unsigned char* p = pixel(x, y);
    if (!p) return;
    // Drops the channel's low bits before dividing: 200 gives 51000 & ~0xff = 50944, and / 255
    // gives 199.
    auto channel = [](unsigned char v) { return static_cast<unsigned char>(((v * 255) & ~0xff) / 255); };
    p[0] = channel(c.red), p[1] = channel(c.green), p[2] = channel(c.blue), p[3] = 255;
}

void QxBufferAlpha::composite(int x, int y, CColor s, int sa) {
    if (sa <= 0) return;
    sa = std::min(sa, 255);
    unsigned char* p = pixel(x, y);
    if (!p) return;
    const int da = p[3];
    // Result alpha is the source alpha plus what it leaves of the destination: sa 128 over da 255
    // gives (127·255 >> 8) + 128 = 254.
    const int na = (((255 - sa) * da) >> 8) + sa;
    const unsigned char sc[3] = {s.red, s.green, s.blue};
    for (int c = 0; c < 3; ++c) {
        // An opaque source gives its channel rounded as in drawPix (200 → 199), and the
        // destination term is 0. Source alpha 128 over an empty pixel keeps the channel close to
        // its value: 201 → 25600 / 128 = 200, with alpha 128.
        const int v = ((sc[c] * sa) & ~0xff) / na + ((((p[c] * da) >> 8) * (255 - sa)) >> 8);
        p[c] = static_cast<unsigned char>(std::min(v, 255));
    }
    p[3] = static_cast<unsigned char>(na);
}

void QxBufferAlpha::fillRect(CPoint a, CPoint b, CColor c) {
    // Half-open rectangle from a to b; a zero-alpha colour or an empty box draws nothing.
    if (a.x >= b.x || a.y >= b.y || c.alpha == 0) return;
    const long x0 = std::max<long>(a.x, 0), x1 = std::min<long>(b.x, width);
    const long y0 = std::max<long>(a.y, 0), y1 = std::min<long>(b.y, height);
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) composite(static_cast<int>(x), static_cast<int>(y), c, c.alpha);
}

void QxBufferAlpha::drawVertLine(int x, int y0, int y1, int alpha) {
    const int sa = alpha & 0xff;
    if (sa == 0) return;
    // Both ends inclusive and in either order, clipped to the rows; only the low byte of alpha
    // counts.
    for (int y = std::max(std::min(y0, y1), 0); y <= std::min(std::max(y0, y1), height - 1); ++y)
        composite(x, y, graphColor, sa);
}

void QxBufferAlpha::createTestBuffer() {
    if (!values || width <= 0) return;
    const float h = static_cast<float>(height - 1);
    for (int i = 0; i < width; ++i)
        values[i] = 0.47f * std::sin(i * (testOffset * 113.04f + 6.28f) / width) + 0.48f;
    if (width >= 200) {
        // plateaus, a staircase and a ramp whose slope grows with the offset
        std::fill(values + 120, values + 140, 0.8f);
        std::fill(values + 160, values + 170, 0.2f);
        // Staircase of 0.1, 0.15, 0.2, 0.25, one step every ten columns.
        for (int i = 0; i < 40; ++i) values[i] = 0.1f + 0.05f * (i / 10);
        for (int i = 40; i < 80; ++i)
            values[i] = std::min(0.3f + (i - 40) * (0.005f + testOffset * 0.01f), 1.0f);
    }
    // values hold row positions here, which is how rasterise reads them.
    for (int i = 0; i < width; ++i) values[i] *= h;
    // The extra entry repeats the last row, so the last column's successor is level.
    values[width] = values[width - 1];
    transferBufferToImage();
}

// ---------------------------------------------------------------------------------------------
// Curve variants

// The fading glow that continues a column's curve point toward its neighbour's row: about |slope|
// rows long, starting between the line width and 1 and fading linearly. The row nearer to the
// point adds what the step before wrote there (the point's own edge coverage in the first step).
int QxBufferAlpha::gradient(float slope, float y, int x, int h, float lw, int edge, uint16_t* into) {
    const int dir = slope > 0 ? 1 : -1;
    float m = std::fabs(slope);
    if (m == 0) m = 0.0001f;
    lw = std::clamp(lw, -kMaxLineWidth, kMaxLineWidth);
    float e = lw;
    // Starting strength: lw for slopes under 1, rising linearly from lw at slope 1 to 1 at slope
    // 3, then 1.
    if (m >= 1) e = m >= 3 ? 1.0f : (1 - lw) * (0.5f * m - 0.5f) + lw;
    y = boundRow(y, h);
    const int ty = truncInt(y);
    int r = ty + dir;
    // With no room for the first step or no strength left, only the span edge is returned and
    // nothing is drawn.
    if (r >= h - 1 || r < -1 || !(e > 0)) return dir < 0 ? std::max(r, 0) : ty + 2;
    const float frac = y - ty;
    const float fu = frac * 255, fl = 255 - fu;
    auto write = [&](int row, int value) {
        if (row < 0) return;
        if (into) {
            if (row < static_cast<int>(coverage[0].size())) into[row] = static_cast<uint16_t>(value);
        } else if (unsigned char* p = pixel(x, row)) {
            p[0] = graphColor.red, p[1] = graphColor.green, p[2] = graphColor.blue;
            p[3] = static_cast<unsigned char>(value);
        }
    };
    int carry = edge;
    int last = r;
    for (;;) {
        // Equals e(1 - e)·lw + e: e = 1 gives 1, and e = 0.5 with lw 1 gives 0.75.
        const float p = (1 - ((1 - e) * (1 - e) + e)) * lw + e;
        int upper = truncInt(p * fu), lower = truncInt(p * fl);
        // Consecutive steps share a row: the row written as upper in the step before is lower now
        // (or the reverse for negative slopes). carry adds that earlier value back, because write
        // overwrites.
        if (dir > 0)
            lower += carry;
        else
            upper += carry;
        upper = std::clamp(upper, 0, 255);
        lower = std::clamp(lower, 0, 255);
        write(r + 1, upper);
        write(r, lower);
        // Example: slope 2, lw 1, y 10.5, edge 127. Step one writes 127 into row 12 and 254 into
        // row 11; e drops to 0.5 and p to 0.75, so row 13 gets 95 and row 12 gets 95 + 127 = 222.
        // e then reaches 0, and 13 is returned.
        carry = dir > 0 ? upper : lower;
        last = r;
        e -= 1 / m;
        r += dir;
        if (!(e > 0 && r >= -1 && r < h - 1)) break;
    }
    // Returns the farthest row touched: the lower row, clamped at 0, for negative slopes, and the
    // upper row for positive ones; updateImage uses these as its premultiply span.
    return dir < 0 ? std::max(last, 0) : last + 1;
}

int QxBufferAlpha::energyGradient(float slope, float y, int x, int, int h, float lw, int edge) {
    // The fourth argument is ignored; h is capped at the image height and the glow goes straight
    // into pixels.
    return gradient(slope, y, x, std::min(h, height), lw, edge, nullptr);
}

int QxBufferAlpha::energyGradientMulti(float slope, float y, int x, int, int h, float lw, int edge) {
    // Writes into the first coverage column instead, and returns 0 before setDimension has run.
    if (coverage[0].empty()) return 0;
    return gradient(slope, y, x, std::min(h, height), lw, edge, coverage[0].data());
}

// The anti-aliased point of a column: two rows shared by the fraction, each only raised.
void QxBufferAlpha::glowPoint(int x, float y, uint16_t* into) {
    const int ty = truncInt(y);
    const float frac = y - ty;
    auto raise = [&](int row, int a) {
        if (row < 0 || row >= height) return;
        if (into) {
            // Example: y 10.25 gives row 11 at least 63 and row 10 at least 191.
            into[row] = static_cast<uint16_t>(std::max<int>(into[row], a));
        } else if (unsigned char* p = pixel(x, row); p && p[3] < a) {
            p[0] = graphColor.red, p[1] = graphColor.green, p[2] = graphColor.blue;
            p[3] = static_cast<unsigned char>(a);
        }
    };
    raise(ty + 1, truncInt(frac * 255));
    raise(ty, truncInt(255 - frac * 255));
}

void QxBufferAlpha::updateImage(int x0, int x1) {
    if (!pixels || !values || height < 1) return;
    // values are 0..1 here and are scaled to rows, unlike the transferBufferToImage path, which
    // reads them as rows.
    const float scale = static_cast<float>(height - 1);
    auto rowOf = [&](int i) { return boundRow(values[i] * scale, height); };
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
        const float y = rowOf(x);
        // At either end the missing neighbour counts as level.
        const float previous = x > 0 ? rowOf(x - 1) : y;
        const float next = x < width - 1 ? rowOf(x + 1) : y;
        const float frac = fracOf(y);
        glowPoint(x, y, nullptr);
        const float up = std::max(previous - y, next - y), down = std::min(previous - y, next - y);
        // The edge coverage passed in matches what glowPoint put into the shared row, so the first
        // step's sum includes it.
        const int top =
            gradient(up > 0 ? up : 0.001f, y, x, height, lineWidth, truncInt(frac * 255), nullptr);
        const int bottom =
            gradient(down < 0 ? down : -0.001f, y, x, height, lineWidth, truncInt(255 - frac * 255), nullptr);
        // Only the rows the glow spans are premultiplied, once, after every write to this column.
        if (fillStyle == 0) premult(x, bottom, top + 1);
    }
}

void QxBufferAlpha::updateImageMulti(int x0, int x1, float* ext) {
    if (!pixels || !ext || height < 1 || coverage[0].empty() || x0 >= x1) return;
    const float scale = static_cast<float>(height - 1);
    // ext holds x1 - x0 entries as 0..1 values; entry i belongs to column x0 + i.
    const int count = x1 - x0;
    auto rowOf = [&](int i) { return boundRow(ext[i] * scale, height); };
    uint16_t* column = coverage[0].data();
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i;
        if (x < 0 || x >= width) continue;
        // The first coverage column is rebuilt for each column and then composited, so curves
        // drawn earlier stay underneath.
        std::fill(coverage[0].begin(), coverage[0].end(), 0);
        const float y = rowOf(i);
        const float previous = i > 0 ? rowOf(i - 1) : y;
        const float next = i < count - 1 ? rowOf(i + 1) : y;
        const float frac = fracOf(y);
        glowPoint(x, y, column);
        const float up = std::max(previous - y, next - y), down = std::min(previous - y, next - y);
        gradient(up > 0 ? up : 0.001f, y, x, height, lineWidth, truncInt(frac * 255), column);
        gradient(down < 0 ? down : -0.001f, y, x, height, lineWidth, truncInt(255 - frac * 255), column);
        // The last row is not composited.
        for (int r = 0; r < height - 1; ++r)
            if (column[r]) composite(x, r, graphColor, std::min<int>(column[r], 255));
        // fillUnderMulti reads the first coverage column, which still holds this column's
        // coverage.
        if (fillStyle == 1) fillUnderMulti(x);
    }
}

// The fill goes over the pixels below the curve and under the rising edge of its stroke (the part
// the stroke leaves uncovered), so curves drawn earlier stay visible through it.
void QxBufferAlpha::fillUnderMulti(int x) {
    if (x < 0 || x >= width || coverage[0].empty()) return;
    const uint16_t* column = coverage[0].data();
    auto colourAt = [&](int r) { return fillMode == 2 ? fillAtRow(r) : fillAtColumn(x); };
    int r = 0;
    for (; r < height && column[r] == 0; ++r) {
        const CColor f = colourAt(r);
        // Rows before the curve's first covered row take the fill at full fill alpha.
        composite(x, r, f, f.alpha);
    }
    int previous = -1;
    for (; r < height && column[r] > previous; ++r) {
        const CColor f = colourAt(r);
        const int c = std::min<int>(column[r], 255);
        // Under the rising edge the fill's alpha shrinks with the coverage: fill alpha 200 under
        // coverage 128 gives 200·127 / 255 = 99.
        composite(x, r, f, f.alpha * (255 - c) / 255);
        previous = column[r];
    }
}

// Older band law: a band of 511 units (|d| * 255 for steeper segments) plus a glow that grows with
// the slope, starting at the column's row and running toward the next one; the neighbouring
// columns get tails that start at the glow times the row fraction and shrink along the band.
void QxBufferAlpha::drawBufferLineWidth2Single(int x0, int x1) {
    if (!pixels || !values || height < 1 || coverage[0].empty()) return;
    const int n = height + 3;
    auto add = [n](uint16_t* column, int row, int v) {
        if (row >= 0 && row < n) column[row] = static_cast<uint16_t>(column[row] + v);
    };
    const float lw = std::clamp(lineWidth, 0.0f, kMaxLineWidth);
    auto column = [&](int x, uint16_t* prev, uint16_t* cur, uint16_t* next) {
        // Reads values as rows, together with the successor values[x + 1], so it relies on the
        // spare entry past width.
        const float y0 = boundRow(values[x], height), y1 = boundRow(values[x + 1], height);
        const float d = y1 - y0, ad = std::fabs(d);
        // Glow grows with the step up to 255 at 3.5 rows (72.857 × 3.5 = 255), times the line
        // width, which is clamped here to 0 or more.
        const float glow = (ad < 3.5f ? ad * 72.85715f : 255.0f) * lw;
        const int startRow = truncInt(y0);
        const float frac = y0 - startRow;
        const int dr = d >= 0 ? 1 : -1;
        // Example: y0 10.5, y1 12, lw 1 gives glow 109 and units trunc(620.3) = 620. Row 10 takes
        // 127, row 11 takes 255 and row 12 the remaining 238.
        int units = truncInt((ad <= 2 ? 511.0f : ad * 255.0f) + glow);
        const int first = truncInt(255 * (1 - frac));
        add(cur, startRow, first);
        units -= first;
        for (int row = startRow + dr; units > 0; row += dr, units -= 255) add(cur, row, std::min(units, 255));
        const float shrink = 255.0f / (ad + 1);
        int row = startRow;
        // Neighbour tails start at glow × fraction and shrink by 255 / (|d| + 1) per row. In the
        // example, 54 goes into row 10 of both neighbours, and the next value, 54.6 - 102, ends
        // the loop.
        for (float tail = glow * frac; tail >= 1; tail -= shrink, row += dr) {
            add(prev, row, truncInt(tail));
            add(next, row, truncInt(tail));
        }
    };
    sweepColumns(x0, x1, column, [this](const uint16_t* done, int x) { writeColumn(done, x); });
}

void QxBufferAlpha::drawBufferLineWidth2Multi(int x0, int x1, float* ext) {
    rasterise(x0, x1, ext, true);
}

void QxBufferAlpha::lineTo(CPoint a, CPoint b) {
    if (b.x <= a.x || height < 1) return;
    // Slope in rows per column; the start y is moved to the first column inside the image.
    const float slope = static_cast<float>(b.y - a.y) / static_cast<float>(b.x - a.x);
    const long from = std::max<long>(a.x, 0), to = std::min<long>(b.x, width);
    float y = a.y + slope * (from - a.x);
    for (long x = from; x < to; ++x, y += slope) {
        const float by = boundRow(y, height);
        const int ty = truncInt(by);
        // Two-row anti-aliased point: by 10.25 puts 63 into row 11 and 192 into row 10.
        const int c = truncInt(fracOf(by) * 255);
        const int xi = static_cast<int>(x);
        composite(xi, ty + 1, graphColor, c);
        composite(xi, ty, graphColor, 255 - c);
        // Steep segments also cover the rows toward the next column's row: with slope 3 the loop
        // covers rows 11 to 13, each pair with the same split.
        if (std::fabs(slope) > 1) {
            const int target = truncInt(boundRow(by + slope, height));
            const int step = slope > 0 ? 1 : -1;
            for (int r = ty + step; r != target; r += step) {
                composite(xi, r, graphColor, 255 - c);
                composite(xi, r + 1, graphColor, c);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stamps

void QxBufferAlpha::drawAlphaMap(CColor colour, int x, int y, const unsigned char* mask, unsigned size) {
    if (!mask || size == 0 || size > 4096) return;
    const int half = static_cast<int>(size / 2);
    // The mask is size × size bytes; its top-left corner sits half the size from the point,
    // shifted one column right and one row up.
    const int left = x - half + 1, top = y - half - 1;
    for (int r = 0; r < static_cast<int>(size); ++r)
        for (int c = 0; c < static_cast<int>(size); ++c)
            composite(left + c, top + r, colour, mask[r * size + c]);
}

namespace {

// Grid column or row of the mask drawn for a sub-pixel offset, in tenths.
int tenth(float v) {
    // Example: 12.37 gives trunc(3.699) = 3; the factor 9.999 keeps a fraction just below 1 at 9.
    return std::clamp(truncInt(fracOf(v) * 9.999f), 0, 9);
}

} // namespace

void QxBufferAlpha::drawAlphaMap2(CColor colour, float x, float y, const unsigned char* masks, unsigned size,
                                  unsigned char shift) {
    if (!masks || size == 0 || size > 4096) return;
    const int half = static_cast<int>(size / 2);
    // masks is a 10 × 10 grid of size × size masks, one for each tenth of a pixel in x and y.
    const int fx = tenth(x), fy = tenth(y);
    const int left = truncInt(x) - half + 2, top = truncInt(y) - half;
    const size_t gridRow = 10 * static_cast<size_t>(size);
    for (int r = 0; r < static_cast<int>(size); ++r)
        for (int c = 0; c < static_cast<int>(size); ++c) {
            // Grid rows are 10 × size bytes wide: size 5, fx 3, fy 2, r 1, c 4 reads (2·5 + 1)·50
            // + 3·5 + 4 = 569.
            const unsigned char v = masks[(static_cast<size_t>(fy) * size + r) * gridRow + fx * size + c];
            // shift & 31 keeps the shift within an int's width; larger shifts fade the stamp.
            composite(left + c, top + r, colour, v >> (shift & 31));
        }
}

void QxBufferAlpha::drawAlphaMap7x7(CColor colour, float x, float y, const unsigned char* masks, bool shift) {
    if (!masks) return;
    const int fx = tenth(x), fy = tenth(y);
    const int ix = truncInt(x), iy = truncInt(y);
    const int s = shift ? 1 : 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            // only the ring: no corners, no inner 3 x 3
            const bool edgeRow = r < 2 || r > 4, edgeColumn = c < 2 || c > 4;
            if (edgeRow == edgeColumn) continue;
            // Same grid layout for 7 × 7 masks, 70 bytes per grid row; the shift flag halves the
            // alpha.
            const unsigned char v = masks[(fy * 7 + r) * 70 + fx * 7 + c];
            composite(ix + c - 1, iy + r - 3, colour, v >> s);
        }
}

void QxBufferAlpha::drawAlphaLine(CColor colour, float x, float y, const unsigned char*, unsigned) {
    const int ix = truncInt(x), iy = truncInt(y);
    const float fx = fracOf(x);
    for (int i = 0; i < 8; ++i) {
        // Eight rows of rising alpha, from 20 up to 224.75, split between columns ix and ix + 1 by
        // the x fraction; the mask and size arguments are ignored.
        const float v = i * 29.25f + 20.0f;
        composite(ix, iy + i, colour, truncInt(v * (1 - fx)) & 0xff);
        composite(ix + 1, iy + i, colour, truncInt(v * fx) & 0xff);
    }
}

void QxBufferAlpha::drawGradient(CColor colour, float x, float y, const unsigned char* mask,
                                 unsigned length) {
    if (!mask || length == 0) return;
    const int ix = truncInt(x), iy = truncInt(y);
    length = std::min(length, 4096u);
    for (int i = 0; i < static_cast<int>(length); ++i) {
        // mask[i] is the alpha at distance i from the point, composited to the right, to the left
        // and downward; zero entries are skipped, and length is capped at 4096.
        const int m = mask[i];
        if (m == 0) continue;
        composite(ix + i, iy, colour, m);
        composite(ix - i, iy, colour, m);
        composite(ix, iy + i, colour, m);
        composite(ix, iy + i, colour, m);
    }
}
