#pragma once
// Helpers of the display and line view suites: bitmaps of solid frames stacked top to bottom, and
// the frame's pixels after a full redraw.
#include "GuiControlsTestSupport.h"
#include "QxBitmap.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace displaytest {

using BitmapPtr = std::unique_ptr<QxBitmap, void (*)(QxBitmap*)>;

// One opaque frame per colour, each w x frameHeight, stacked from the top.
inline BitmapPtr strip(long w, long frameHeight, std::initializer_list<VSTGUI::CColor> colours) {
    const long h = frameHeight * static_cast<long>(colours.size());
    auto* off = new VSTGUI::COffscreenContext(nullptr, w, h);
    auto* px = static_cast<unsigned char*>(off->getPixelMemory());
    long frame = 0;
    for (const VSTGUI::CColor& c : colours) {
        for (long y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
            for (long x = 0; x < w; ++x) {
                unsigned char* p = px + (y * w + x) * 4; // alpha first
                p[0] = 255, p[1] = c.red, p[2] = c.green, p[3] = c.blue;
            }
        ++frame;
    }
    auto* bitmap = new QxBitmap();
    bitmap->setOffscreen(off);
    return {bitmap, [](QxBitmap* b) { b->forget(); }};
}

// Redraws the whole frame now.
inline void redraw(QxFrame& frame) {
    frame.invalid();
    frame.idle();
}

} // namespace displaytest
