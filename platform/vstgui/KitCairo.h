#pragma once
// Kit internals shared by the cairo-backed sources (not part of the kit's interface).
#include "CColor.h"
#include "SysSafeFile.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI::kit {

// Premultiplied native 32-bit pixel (cairo ARGB32) to a straight kit colour.
inline CColor unpremultiply(uint32_t pixel) {
    const unsigned a = pixel >> 24;
    if (a == 0) return CColor{0, 0, 0, 0};
    auto channel = [a](unsigned c) {
        return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a));
    };
    return CColor{channel((pixel >> 16) & 0xff), channel((pixel >> 8) & 0xff), channel(pixel & 0xff),
                  static_cast<unsigned char>(a)};
}

// The pixel at (x, y) of an image surface, straight alpha; transparent outside or without one.
inline CColor surfacePixel(cairo_surface_t* surface, long x, long y) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return CColor{0, 0, 0, 0};
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h) return CColor{0, 0, 0, 0};
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) pixel |= 0xff000000u;
    return unpremultiply(pixel);
}

// A new ARGB32 image surface, or null when cairo refuses the size.
inline cairo_surface_t* newImageSurface(long width, long height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// Writes an image surface as a PNG file, whole or not at all (SysSafeFile); false with a message.
inline bool writeSurfacePNG(cairo_surface_t* surface, const std::string& path, std::string& error,
                            const std::vector<qxsys::SysSafeFile::Input>& reads = {}) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = "cannot write '" + path + "': there is no picture to write";
        return false;
    }
    cairo_surface_flush(surface);
    struct Sink {
        int fd;
        std::string* why;
    };
    return qxsys::SysSafeFile::write(
        path,
        [&](int fd, std::string& why) {
            Sink sink{fd, &why};
            const cairo_status_t status = cairo_surface_write_to_png_stream(
                surface,
                [](void* closure, const unsigned char* data, unsigned int length) {
                    auto* to = static_cast<Sink*>(closure);
                    return qxsys::SysSafeFile::writeAll(to->fd, data, length, *to->why)
                               ? CAIRO_STATUS_SUCCESS
                               : CAIRO_STATUS_WRITE_ERROR;
                },
                &sink);
            if (status != CAIRO_STATUS_SUCCESS && why.empty()) why = cairo_status_to_string(status);
            return status == CAIRO_STATUS_SUCCESS;
        },
        error, reads);
}

} // namespace VSTGUI::kit
