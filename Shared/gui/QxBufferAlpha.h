#pragma once
// Software rasteriser for smooth curve displays. It keeps one row position per pixel column,
// draws the polyline through them as an anti-aliased band of coverage into RGBA pixels, and fills
// under the curve or toward the middle row in a colour or a gradient. The pixels are the memory of
// a kit offscreen held by a bitmap, so a view shows them in one copy.
//
// Pixel format: bytes red, green, blue, alpha (premultiplied when finished), rows of width x 4
// bytes; row 0 is the first row of memory. The view shows the image mirrored, so row 0 is at the
// bottom and "up" means increasing rows. Coverage counts in 1/255 (255 = covered).
//
// The owner keeps coordinates inside the buffer; writes that would fall outside the pixel memory
// are skipped all the same, so a stray value never reaches beyond it. GUI thread only.
#include "QxBitmap.h"
#include "vstgui.h"

#include <cstdint>
#include <vector>

class QxBufferAlpha {
public:
    using CColor = VSTGUI::CColor;
    using CPoint = VSTGUI::CPoint;

    QxBufferAlpha(int width, int height, CFrame* frame);
    virtual ~QxBufferAlpha();
    QxBufferAlpha(const QxBufferAlpha&) = delete;
    QxBufferAlpha& operator=(const QxBufferAlpha&) = delete;

    // Stores the size; a new height reallocates the coverage columns. Values, bitmap and pixel
    // memory stay (the owner rebuilds those).
    void setDimension(int width, int height);
    // width + 4 zeroed values
    void createInternBuffer();
    void deAllocHeightBuffers();
    // Takes the pixel memory again from the bitmap's offscreen.
    void initUseBmpData();

    void prepareColor(CColor& c) { c.alpha = 0; }
    void setGraphColor(CColor c);
    // Neither rebuilds the gradient: setFillMode must follow.
    void setFillColor(CColor c, unsigned char alpha);
    void setFillColorRight(CColor c, unsigned char alpha);
    // 0 plain fill colour, 1 gradient across the columns, 2 across the rows; nothing when unchanged.
    void setFillMode(unsigned mode);
    // 0 none, 1 under the curve, 2 toward the middle row
    void setFillStyle(unsigned style) { fillStyle = style; }
    unsigned getFillStyle() const { return fillStyle; }
    unsigned getFillMode() const { return fillMode; }
    void setLineWidth(float w) { lineWidth = w; }
    float getLineWidth() const { return lineWidth; }
    void setTestOffset(float offset) { testOffset = offset; }

    // The whole image from the values (row positions): clear, rasterise, fill.
    void transferBufferToImage();
    void drawBufferLineWidth2VARIANT(int x0, int x1);
    void fillUnder(int x0, int x1);
    void fillBipolar(int x0, int x1);
    void fillMiddleUp(int x);
    void fillMiddleDown(int x);

    void clearAlpha();
    void clearAlpha(int x0, int x1);
    void clearAlpha(int x0, int x1, int y0, int y1);
    // red, green, blue become (value * alpha) >> 8
    void premult(int x, int y0, int y1);
    void premult(int x0, int x1, int y0, int y1);
    // columns x0..x1 - 1 of every row, skipping pixels whose alpha is 0
    void premult(int x0, int x1);
    // The colour at full alpha (each channel ((c * 255) & ~255) / 255).
    void drawPix(int x, int y, CColor c);
    void fillRect(CPoint a, CPoint b, CColor c);
    // The graph colour over column x between y0 and y1, both included.
    void drawVertLine(int x, int y0, int y1, int alpha);
    // A test curve (needs a width of at least 200 for its fixed features).
    void createTestBuffer();

    // Curve variants: a glow along steep segments (values 0..1), overlaid curves, older bands.
    void updateImage(int x0, int x1);
    void updateImageMulti(int x0, int x1, float* values);
    int energyGradient(float slope, float y, int x, int width, int height, float lineWidth, int edge);
    int energyGradientMulti(float slope, float y, int x, int width, int height, float lineWidth, int edge);
    void fillUnderMulti(int x);
    void drawBufferLineWidth2Single(int x0, int x1);
    void drawBufferLineWidth2Multi(int x0, int x1, float* values);
    void lineTo(CPoint a, CPoint b);
    void plotLineWidth(int, float, int, float, float) {}

    // Stamps: small alpha masks composited in a colour.
    void drawAlphaMap(CColor colour, int x, int y, const unsigned char* mask, unsigned size);
    void drawAlphaMap2(CColor colour, float x, float y, const unsigned char* masks, unsigned size,
                       unsigned char shift);
    void drawAlphaMap7x7(CColor colour, float x, float y, const unsigned char* masks, bool shift);
    void drawAlphaLine(CColor colour, float x, float y, const unsigned char* mask, unsigned size);
    void drawGradient(CColor colour, float x, float y, const unsigned char* mask, unsigned length);

    // Source over destination: alpha ((255 - sa) * da >> 8) + sa, each colour byte
    // ((s * sa) & ~255) / na + (((d * da) >> 8) * (255 - sa) >> 8).
    void composite(int x, int y, CColor s, int sa);

    QxBitmap* getBitmap() const { return bitmap; }
    unsigned char* getPixelMemory() const { return pixels; }
    float* getValues() const { return values; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    CColor getGraphColor() const { return graphColor; }
    const std::vector<CColor>& getFillGradient() const { return fillGradient; }
    // the coverage column that the multi-curve operations accumulate into
    const std::vector<uint16_t>& getCoverage() const { return coverage[0]; }
    // the pixel at (x, y) as bytes red, green, blue, alpha; all 0 outside
    CColor pixelAt(int x, int y) const;

private:
    unsigned char* pixel(int x, int y) const;
    CColor fillAtColumn(int x) const;
    CColor fillAtRow(int y) const;
    void writeColumn(const uint16_t* column, int x);
    void compositeColumn(const uint16_t* column, int x);
    void fillMiddle(int x, bool up);
    void rasterise(int x0, int x1, const float* rows, bool composited);
    // Walks the columns of [x0, x1) inside the image with the three rotating coverage columns:
    // column(x, prev, cur, next) adds column x's band (next is cleared for it), and finish(column,
    // x) takes each column once nothing more is added to it.
    template <class Column, class Finish> void sweepColumns(int x0, int x1, Column column, Finish finish);
    void glowPoint(int x, float y, uint16_t* into);
    int gradient(float slope, float y, int x, int height, float lineWidth, int edge, uint16_t* into);

    QxBitmap* bitmap = nullptr;
    unsigned char* pixels = nullptr;
    unsigned fillStyle = 2;
    CColor graphColor;
    CColor fillColor{0, 0, 0, 0};
    CColor fillColorRight{0, 0, 0, 0};
    int width = 0;
    int height = 0;
    float* values = nullptr;
    float* rowAccumulator = nullptr;
    std::vector<uint16_t> coverage[3];
    std::vector<CColor> fillGradient;
    unsigned fillMode = 0;
    float testOffset = 0;
    float lineWidth = 0.5f;
    // what the pixel memory really holds (it keeps its size when the dimension changes)
    long memoryWidth = 0;
    long memoryHeight = 0;
};
