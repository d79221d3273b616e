#pragma once
// Number helpers of the software rasterisers (buffer draw, alpha buffer).

namespace qxraster {

// Truncation toward zero that stays defined for NaN and for values beyond the int range.
inline int truncInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 1073741824.0f) return 1073741824;
    if (v <= -1073741824.0f) return -1073741824;
    return static_cast<int>(v);
}

} // namespace qxraster
