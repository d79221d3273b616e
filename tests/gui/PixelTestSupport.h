#pragma once
// Helpers of the pixel-buffer, skin and menu suites of the GUI toolkit.
#include "vstgui.h"

#include <cstdint>
#include <ostream>

namespace VSTGUI {
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace VSTGUI

// fontconfig keeps process-wide caches that LeakSanitizer reports once any text is drawn.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace pixeltest {

// An alpha-first pixel word (bytes alpha, red, green, blue in memory).
inline uint32_t argbWord(const VSTGUI::CColor& c) {
    return c.alpha | uint32_t(c.red) << 8 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 24;
}

} // namespace pixeltest
