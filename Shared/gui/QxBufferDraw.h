#pragma once
// Software pixels for curve displays: a raw 32-bit buffer shown through a kit offscreen, a filled
// curve renderer with smoothed edges, a feeder from a running signal, and small colour helpers.
//
// Pixel format: one 32-bit word per pixel, bytes alpha, red, green, blue in memory (the kit's
// alpha-first offscreen memory); as a little-endian word alpha | red << 8 | green << 16 | blue << 24.
// Pixel (x, y) is word y * width + x, where width is the row length, not the visible width.
// Everything here runs on the GUI thread.
#include "vstgui.h"

#include <cstdint>

// Red, green, blue on the 0..255 scale.
struct QxFloatArray3 {
    float red = 0;
    float green = 0;
    float blue = 0;
};

class QxRawBlit {
public:
    using CColor = VSTGUI::CColor;
    using CPoint = VSTGUI::CPoint;
    using CRect = VSTGUI::CRect;

    QxRawBlit(long width, long height);
    virtual ~QxRawBlit();
    QxRawBlit(const QxRawBlit&) = delete;
    QxRawBlit& operator=(const QxRawBlit&) = delete;

    // Records the size; rows are the width rounded down to a multiple of 4, plus 4. A changed size
    // releases the pixel memory, so the next draw makes memory of the new size.
    void setSize(long width, long height);
    long getWidth() const { return width; }
    long getHeight() const { return height; }
    uint32_t getPixelCount() const { return count; }
    // null until the first draw
    uint32_t* getPixels() const { return pixels; }

    // Shows the buffer in ctx. The first call only makes the offscreen (black background) and
    // takes its memory; it shows nothing.
    void draw(VSTGUI::CDrawContext* ctx, const CRect& dest, const CPoint& srcOffset);
    // The same, mirrored about the height mirror (-1: not); a new offscreen starts transparent.
    void drawRaw(VSTGUI::CDrawContext* ctx, CRect& dest, const CPoint& srcOffset, int mirror);
    // Both drop the offscreen and the pixel memory.
    void alloc();
    void dealloc();

    // Writers do nothing without pixel memory; pixels outside the buffer are skipped.
    void fill(CColor c);
    void drawPixel(long x, long y, CColor c);
    // Red, green and blue move toward c by the weight; alpha stays.
    void drawPixel(long x, long y, CColor c, float w);
    // rows y0 up to y1 - 1, columns x0 up to x1 - 1
    void vertLine(unsigned x, unsigned y0, unsigned y1, CColor c);
    void horizLine(unsigned y, unsigned x0, unsigned x1, CColor c);
    // The endpoint with the larger major coordinate is not drawn.
    void drawLine(CPoint& a, CPoint& b, CColor c);
    void drawLineBlended(CPoint& a, CPoint& b, CColor c, float w);
    // Every byte of every pixel moves toward the colour's (or the other buffer's) by the weight.
    void fadeWithColor(CColor c, float w);
    void fadeWithRawBlit(QxRawBlit* other, float w);
    // every byte scaled by trunc(f * 255) modulo 256, then >> 8
    void fadeAlphaAway(float f);
    // the same on an octagon inscribed in a square buffer; the corners stay
    void fadeAlphaAwayCircleOptimization(float f);
    // Blends c into the outer depth rings, strongest at the border.
    void drawFadingFrame(CColor c, unsigned depth);

    uint32_t charToIntCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a) const {
        return a | static_cast<uint32_t>(r) << 8 | static_cast<uint32_t>(g) << 16 |
               static_cast<uint32_t>(b) << 24;
    }
    uint32_t colorToInt(CColor c) const { return charToIntCol(c.red, c.green, c.blue, c.alpha); }
    // 0 outside the buffer or without memory
    uint32_t getpixelColor(unsigned x, unsigned y) const;

private:
    void adopt(VSTGUI::CDrawContext* ctx, const CColor& background);
    bool inside(long x, long y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void blend(long x, long y, CColor c, float w);
    void line(CPoint& a, CPoint& b, CColor c, float w, bool blended);

    uint32_t* pixels = nullptr;
    long width = 0;
    long height = 0;
    uint32_t count = 0;
    VSTGUI::COffscreenContext* offscreen = nullptr;
};

class QxBufferDraw {
public:
    using CColor = VSTGUI::CColor;
    using CRect = VSTGUI::CRect;

    explicit QxBufferDraw(CRect r);
    virtual ~QxBufferDraw();
    QxBufferDraw(const QxBufferDraw&) = delete;
    QxBufferDraw& operator=(const QxBufferDraw&) = delete;

    // Recomputes the fades when any of the three changed.
    void setColors(CColor line, CColor background, CColor fill);
    void setSize(const CRect& r);
    void setWidthHeight(unsigned w, unsigned h);
    void allocDrawBuffer();

    // Render the value array (one value per column, 0 bottom to 1 top) into the raw blit.
    void bufferDrawFillRaw(unsigned start = 0);
    void bufferDrawFillInvertRaw();
    void bufferDrawFillBipolarRaw();
    // columns before split in the line colour, from split on with c
    void bufferDrawFillRawSplit(unsigned split, CColor c);
    // render, then show at the rect
    void bufferDrawFill(VSTGUI::CDrawContext* ctx);
    void bufferDrawFillInvert(VSTGUI::CDrawContext* ctx);
    void bufferDrawFillBipolar(VSTGUI::CDrawContext* ctx);

    // width + 1 values, null for a width of 0 or less
    float* getBuffer() const { return values; }
    QxRawBlit* getRawBlit() const { return blit; }
    const CRect& getRect() const { return rect; }
    const CColor* getBackgroundFade() const { return backgroundFade; }
    const CColor* getFillFade() const { return fillFade; }
    CColor getLineColor() const { return lineColor; }

private:
    enum class Mode { plain, invert, bipolar };
    void preCacheColorFade();
    void render(Mode mode, long start, long end, uint32_t lineWord);
    void show(VSTGUI::CDrawContext* ctx);
    void reallocValues(long w);

    CColor backgroundFade[256];
    CColor fillFade[256];
    float* values = nullptr;
    CColor lineColor{255, 128, 128, 0};
    CColor backgroundColor{0, 0, 0, 0};
    CColor fillColor{255, 255, 255, 0};
    CRect rect;
    QxRawBlit* blit = nullptr;
};

// A running signal display fed from a ring of samples that a producer writes.
class QxBufferDrawAuto {
public:
    using CRect = VSTGUI::CRect;

    // The ring, its write position and its length stay the caller's.
    QxBufferDrawAuto(CRect r, float* ring, unsigned* writePos, unsigned length);
    virtual ~QxBufferDrawAuto() = default;

    // Resamples the ring into the drawer's values, oldest first; values outside 0..1 become 0.
    void prepareDraw();
    void drawFilled(VSTGUI::CDrawContext* ctx);
    void drawFilledInvert(VSTGUI::CDrawContext* ctx);
    void drawFilledBipolar(VSTGUI::CDrawContext* ctx);
    void drawFilledRaw() { drawer.bufferDrawFillRaw(0); }
    void drawFilledInvertRaw() { drawer.bufferDrawFillInvertRaw(); }
    void drawFilledBipolarRaw() { drawer.bufferDrawFillBipolarRaw(); }

    QxBufferDraw& getDrawer() { return drawer; }

private:
    QxBufferDraw drawer;
    float* ring;
    unsigned* writePos;
    unsigned length;
};

// each channel a + trunc((b - a) * (1 - t)): t = 1 gives a, t = 0 gives b
void calcCol(float t, VSTGUI::CColor a, VSTGUI::CColor b, VSTGUI::CColor& out);
// red, green, blue trunc(a + (b - a) * (1 - t)); alpha 254
void calcCol(float t, const QxFloatArray3& a, const QxFloatArray3& b, VSTGUI::CColor& out);
VSTGUI::CColor charToCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// the low 8 bits of each
VSTGUI::CColor intToCol(int r, int g, int b, int a);
// red, green, blue times f, truncated and kept within 0..255; alpha unchanged
VSTGUI::CColor multCol(VSTGUI::CColor& c, float f);
// red, green, blue (a * trunc(wa * 255) + b * trunc(wb * 255)) >> 8; a's alpha
VSTGUI::CColor mixColors(VSTGUI::CColor& a, float wa, VSTGUI::CColor& b, float wb);
// every byte (b * k + a * (256 - k)) >> 8 with k = trunc(t * 255)
VSTGUI::CColor mixColors(const VSTGUI::CColor& a, const VSTGUI::CColor& b, float t);
