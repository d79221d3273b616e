#pragma once
// Helpers of the editor's control suites: bitmaps painted in memory, a listener that records what
// controls tell it, and the toolkit suites' headless frame (which also brings the fontconfig
// leak suppression).
#include "gui/GuiControlsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace editortest {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// A bitmap of n cells of w x h side by side (or stacked), cell i filled with colours[i % size].
struct Cells {
    Cells(std::vector<CColor> colours, long w, long h, bool stacked = false)
        : pixels(nullptr, stacked ? w : w * long(colours.size()), stacked ? h * long(colours.size()) : h,
                 VSTGUI::kTransparentCColor) {
        for (size_t i = 0; i < colours.size(); ++i) {
            pixels.setFillColor(colours[i]);
            const long k = long(i);
            pixels.drawRect(stacked ? CRect(0, k * h, w, (k + 1) * h) : CRect(k * w, 0, (k + 1) * w, h),
                            VSTGUI::kDrawFilled);
        }
        bitmap.setPlatformBitmap(&pixels);
    }
    VSTGUI::COffscreenContext pixels;
    VSTGUI::CBitmap bitmap;
};

// One plain colour of w x h.
struct Solid : Cells {
    Solid(CColor colour, long w, long h) : Cells({colour}, w, h) {}
};

struct Recorder : VSTGUI::CControlListener {
    void valueChanged(VSTGUI::CControl* c) override {
        values.push_back(c->getValue());
        log.push_back("value");
    }
    void controlBeginEdit(VSTGUI::CControl*) override { log.push_back("begin"); }
    void controlEndEdit(VSTGUI::CControl*) override { log.push_back("end"); }
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& s : log) n += s == what;
        return n;
    }
    std::vector<float> values;
    std::vector<std::string> log;
};

inline bool near(const CColor& a, const CColor& b, int tolerance = 2) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.red, b.red) <= tolerance && d(a.green, b.green) <= tolerance &&
           d(a.blue, b.blue) <= tolerance && d(a.alpha, b.alpha) <= tolerance;
}

} // namespace editortest
