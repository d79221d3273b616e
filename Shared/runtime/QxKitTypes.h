#pragma once
// Plain colour and rectangle records of the GUI kit. The runtime needs them for its palette and
// helpers but must build without any GUI library, so they live here as plain data; the kit
// stand-in uses these same definitions.
#include <cstdint>

#ifndef QX_KIT_TYPES_DEFINED
#define QX_KIT_TYPES_DEFINED

using CCoord = double;

struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    bool operator==(const CColor&) const = default;
};

struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    bool operator==(const CRect&) const = default;
};

#endif
