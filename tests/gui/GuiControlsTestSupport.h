#pragma once
// Helpers of the control suites: a headless frame with a clock the test sets, a probe control that
// records its events and paints a colour, and pixel printing.
#include "QxFrame.h"
#include "QxViewContainer.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// fontconfig keeps process-wide caches that LeakSanitizer reports once any text is drawn.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace VSTGUI {
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace VSTGUI

namespace guitest {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// The frame clock of every test frame reads this.
inline int64_t& fakeClock() {
    static int64_t ms = 1000;
    return ms;
}

inline std::unique_ptr<QxFrame> makeFrame(long w = 200, long h = 150) {
    auto frame = std::make_unique<QxFrame>(CRect(0, 0, w, h), nullptr, nullptr);
    frame->clockSource = [] { return fakeClock(); };
    frame->clock = fakeClock();
    return frame;
}

// Records presses, moves, releases and cancels; answers presses with `downResult` when the point
// is inside; fills its rectangle with `colour`.
class Probe : public QxControl {
public:
    Probe(const CRect& r, QxFrame* frame, long tag = 0, CColor colour = VSTGUI::kRedCColor)
        : QxControl(r, nullptr, tag, frame), colour(colour) {}

    VSTGUI::CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned index) override {
        log.push_back("down " + std::to_string(index) + " " + std::to_string(buttons));
        if (QxControl::onMouseDown(where, buttons, index) != VSTGUI::kMouseEventHandled)
            return VSTGUI::kMouseEventNotHandled;
        return downResult;
    }
    VSTGUI::CMouseEventResult onMouseUp(CPoint&, const long&, unsigned index) override {
        log.push_back("up " + std::to_string(index));
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(CPoint&, const long&, unsigned index) override {
        log.push_back("move " + std::to_string(index));
        return VSTGUI::kMouseEventHandled;
    }
    void onMouseCancelled(unsigned index) override { log.push_back("cancel " + std::to_string(index)); }
    VSTGUI::CMouseEventResult onMouseEntered(CPoint& where, const long& buttons) override {
        log.push_back("enter");
        return QxControl::onMouseEntered(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseExited(CPoint& where, const long& buttons) override {
        log.push_back("exit");
        return QxControl::onMouseExited(where, buttons);
    }
    bool supportsMultiTouchMousing() const override { return secondMouse; }
    void draw(VSTGUI::CDrawContext* context) override {
        if (!isVisible()) return;
        context->setFillColor(colour);
        context->drawRect(size, VSTGUI::kDrawFilled);
        ++draws;
    }
    std::string last() const { return log.empty() ? "" : log.back(); }

    CColor colour;
    VSTGUI::CMouseEventResult downResult = VSTGUI::kMouseEventHandled;
    bool secondMouse = false;
    int draws = 0;
    std::vector<std::string> log;
};

// A press, move or release at (x, y) routed through the frame, as the host sends it.
inline VSTGUI::CMouseEventResult pressAt(QxFrame& frame, double x, double y, long buttons) {
    CPoint p(x, y);
    return frame.onMouseDown(p, buttons, 0);
}
inline void moveAt(QxFrame& frame, double x, double y, long buttons) {
    CPoint p(x, y);
    frame.onMouseMoved(p, buttons, 0);
}
inline void releaseAt(QxFrame& frame, double x, double y) {
    CPoint p(x, y);
    frame.onMouseUp(p, 0, 0);
}

// Renders the frame as the next idle would and reads one pixel.
inline CColor pixelAfterIdle(QxFrame& frame, long x, long y) {
    frame.idle();
    return frame.getPixel(x, y);
}

} // namespace guitest
