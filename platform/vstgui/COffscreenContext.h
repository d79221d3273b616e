#pragma once
// A draw context over an image of its own. Its pixels can also be reached as memory, 32 bits per
// pixel, premultiplied, rows of width x 4 bytes: alpha first (bytes A, R, G, B) or, when made
// with alphaLast, bytes R, G, B, A. Once the memory has been taken it is the image: drawing calls
// and copies read and write it.
#include "CDrawContext.h"

#include <vector>

namespace VSTGUI {

class COffscreenContext : public CDrawContext {
public:
    // A width or height below 1 gives an offscreen that holds and draws nothing.
    COffscreenContext(CFrame* frame, long width, long height, const CColor backgroundColor = kBlackCColor,
                      bool alphaLast = false);
    ~COffscreenContext() override;

    bool isValid() const { return getSurface() != nullptr; }
    long getWidth() const { return width; }
    long getHeight() const { return height; }
    CColor getBackgroundColor() const { return backgroundColor; }
    bool isAlphaLast() const { return alphaLast; }

    // Draws the whole image into dest so that the image point srcOffset lands on destRect's
    // top-left corner (dest's coordinates, its offset included), clipped to destRect and dest's
    // clip rectangle. mirrorHeight 0 or more mirrors the image vertically about that height
    // (y becomes mirrorHeight - y); -1 does not. The bool is not used.
    void copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint(0, 0), bool unused = false,
                  int mirrorHeight = -1);

    // null for an offscreen that holds nothing
    void* getPixelMemory();
    // The pixel at (x, y) with straight alpha; transparent outside the image.
    CColor getPixel(long x, long y);

protected:
    void beginPaint() override;
    void endPaint() override;

private:
    friend class CBitmap;
    // The image as a surface, brought up to date with the pixel memory.
    cairo_surface_t* imageSurface();
    void memoryToSurface();
    void surfaceToMemory();

    long width;
    long height;
    CColor backgroundColor;
    bool alphaLast;
    bool memoryOut = false;
    std::vector<unsigned char> memory;
};

} // namespace VSTGUI
