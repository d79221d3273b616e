#pragma once
// Helpers of the sampler view suites: colour comparison of drawn pixels and a listener that keeps
// every reported value.
#include "CColor.h"
#include "CControl.h"

#include <vector>

namespace samplertest {

// Red, green and blue equal (alpha aside).
inline bool sameRgb(const VSTGUI::CColor& a, const VSTGUI::CColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

struct ValueRecorder : VSTGUI::CControlListener {
    void valueChanged(VSTGUI::CControl* c) override { values.push_back(c->getValue()); }
    std::vector<float> values;
};

} // namespace samplertest
