/*
 * Makes a cairo image filled with the background colour and hands it to CDrawContext. Once
 * getPixelMemory() has been called, a byte copy becomes the master: beginPaint and imageSurface
 * copy memory into the surface, and endPaint copies the surface back. Rows are repacked between
 * cairo's 32-bit words and the chosen byte order.
 */
#include "COffscreenContext.h"

#include "KitCairo.h"

namespace VSTGUI {

namespace {

// Returns null when no surface can be made; the context then holds nothing.
cairo_surface_t* makeImage(long width, long height, const CColor& background) {
    cairo_surface_t* s = kit::newImageSurface(width, height);
    if (!s) return nullptr;
    cairo_t* c = cairo_create(s);
    // SOURCE replaces the pixels instead of blending onto them, so a transparent background stays
    // transparent.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(c, background.red / 255.0, background.green / 255.0, background.blue / 255.0,
                          background.alpha / 255.0);
    cairo_paint(c);
    cairo_destroy(c);
    return s;
}

} // namespace

COffscreenContext::COffscreenContext(CFrame* frame, long width, long height, const CColor backgroundColor,
                                     bool alphaLast)
    : CDrawContext(frame, makeImage(width, height, backgroundColor)), width(0), height(0),
      backgroundColor(backgroundColor), alphaLast(alphaLast) {
    if (cairo_surface_t* s = getSurface()) {
        cairo_surface_destroy(s); // the base holds its own reference
        this->width = width;
        this->height = height;
    }
}

COffscreenContext::~COffscreenContext() = default;

void* COffscreenContext::getPixelMemory() {
    if (!isValid()) return nullptr;
    if (!memoryOut) {
        // Four bytes per pixel: for example, 10 by 5 pixels gives 200 bytes.
        memory.assign(static_cast<size_t>(width) * height * 4, 0);
        surfaceToMemory();
        // From here on, the memory stays authoritative for the lifetime of the context.
        memoryOut = true;
    }
    return memory.data();
}

CColor COffscreenContext::getPixel(long x, long y) {
    return kit::surfacePixel(imageSurface(), x, y);
}

cairo_surface_t* COffscreenContext::imageSurface() {
    if (memoryOut) memoryToSurface();
    return getSurface();
}

void COffscreenContext::beginPaint() {
    if (memoryOut) memoryToSurface();
}

void COffscreenContext::endPaint() {
    if (memoryOut) surfaceToMemory();
}

// Native cairo pixels are 32-bit words 0xAARRGGBB, premultiplied like the memory.
void COffscreenContext::surfaceToMemory() {
    cairo_surface_t* s = getSurface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* out = memory.data();
    // Rows are addressed by cairo's stride, which may be larger than width times 4.
    for (long y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (long x = 0; x < width; ++x, out += 4) {
            const uint32_t p = row[x];
            // For example, half-alpha red 0x80800000 becomes bytes 80 00 00 80 with alphaLast, and
            // 80 80 00 00 without it.
            const unsigned char a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (alphaLast) {
                out[0] = r, out[1] = g, out[2] = b, out[3] = a;
            } else {
                out[0] = a, out[1] = r, out[2] = g, out[3] = b;
            }
        }
    }
}

void COffscreenContext::memoryToSurface() {
    cairo_surface_t* s = getSurface();
    // Flushed so that cairo finishes pending drawing before its pixels are overwritten.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* in = memory.data();
    for (long y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (long x = 0; x < width; ++x, in += 4) {
            const uint32_t a = alphaLast ? in[3] : in[0];
            const uint32_t r = alphaLast ? in[0] : in[1];
            const uint32_t g = alphaLast ? in[1] : in[2];
            const uint32_t b = alphaLast ? in[2] : in[3];
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Tells cairo the pixels were changed outside it, so later drawing sees them.
    cairo_surface_mark_dirty(s);
}

void COffscreenContext::copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset, bool unused,
                                 int mirrorHeight) {
    (void)unused;
    if (!dest || !isValid()) return;
    // imageSurface() first copies in any edits made through the pixel memory.
    dest->paintSurface(imageSurface(), destRect, srcOffset, 1.0, mirrorHeight);
}

} // namespace VSTGUI
