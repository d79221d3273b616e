#pragma once
// Helpers of the kit suites: colour printing, pixel scans and the fixture folder.
#include "vstgui.h"

#include <functional>
#include <ostream>
#include <string>

namespace VSTGUI {
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace VSTGUI

namespace kittest {

using namespace VSTGUI;

inline std::string fixtures() {
    return std::string(QX_TEST_DATA_DIR) + "/vstgui";
}

// Points the resource root at a folder for one test.
struct ResourceRoot {
    explicit ResourceRoot(const std::string& path) { setResourceRoot(path); }
    ~ResourceRoot() { setResourceRoot(std::string()); }
};

// The first pixel of a w x h image for which expected(x, y) disagrees with actual(x, y), as text;
// empty when all agree.
inline std::string firstMismatch(long w, long h, const std::function<CColor(long, long)>& actual,
                                 const std::function<CColor(long, long)>& expected) {
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const CColor a = actual(x, y), e = expected(x, y);
            if (!(a == e)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is (" +
                       std::to_string(a.red) + ", " + std::to_string(a.green) + ", " +
                       std::to_string(a.blue) + ", " + std::to_string(a.alpha) + "), expected (" +
                       std::to_string(e.red) + ", " + std::to_string(e.green) + ", " +
                       std::to_string(e.blue) + ", " + std::to_string(e.alpha) + ")";
            }
        }
    return std::string();
}

inline bool near(const CColor& a, const CColor& b, int tolerance) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.red, b.red) <= tolerance && d(a.green, b.green) <= tolerance &&
           d(a.blue, b.blue) <= tolerance && d(a.alpha, b.alpha) <= tolerance;
}

} // namespace kittest
