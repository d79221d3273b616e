/*
 * Shared fixtures for the native view tests, plus printers that let gtest show colours, rectangles
 * and points in failure messages. TestEditor reports a fixed size and scale, logs every key
 * pressed, and claims only Return. Swatch paints itself in one colour and appends every mouse,
 * wheel and drag callback to its events list, which count and last then query by label. Listener
 * keeps the text of each change it is told about.
 */
#pragma once
// What the native view suites share: an editor that records its keys, a swatch view that records
// the mouse, wheel and drags reaching it, and a listener of text edits.
#include "AEffGUIEditor.h"
#include "vstgui.h"

#include <ostream>
#include <string>
#include <vector>

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    // The leak sanitizer reads this string at startup, one suppression rule per line.
    return "leak:libfontconfig.so\n";
}

namespace VSTGUI {
// These overloads sit in VSTGUI so gtest finds them by argument-dependent lookup; the int casts
// print channels as numbers rather than characters.
inline void PrintTo(const CColor& c, std::ostream* os) {
    *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace VSTGUI

namespace nativeview_test {

using namespace VSTGUI;

constexpr CColor kRed{200, 20, 20, 255};
constexpr CColor kBlue{20, 20, 200, 255};
constexpr CColor kGrey{90, 90, 90, 255};

// An editor of a given VST2 rectangle and zoom that takes the Return key.
class TestEditor : public AEffGUIEditor {
public:
    TestEditor(long width, long height, float scale = 1.0f) : AEffGUIEditor(nullptr), scale(scale) {
        setSize(width, height);
    }
    float getScaleFactor() const override { return scale; }
    // Every key is logged before the check, but only Return is reported as handled, so any other
    // key counts as unhandled.
    bool onKeyDown(VstKeyCode& key) override {
        keys.push_back(key);
        return key.virt == VKEY_RETURN;
    }
    bool onKeyUp(VstKeyCode& key) override { return key.virt == VKEY_RETURN; }
    void setSize(long width, long height) {
        // Only right and bottom are set; widths or heights above 32767 do not fit VstInt16.
        rect.right = VstInt16(width);
        rect.bottom = VstInt16(height);
    }
    float scale;
    std::vector<VstKeyCode> keys;
};

// A filled rectangle that records the mouse, wheel and drags that reach it.
class Swatch : public CView {
public:
    Swatch(const CRect& r, CColor c) : CView(r), colour(c) {}
    void draw(CDrawContext* context) override {
        context->setFillColor(colour);
        context->drawRect(size, kDrawFilled);
        // Clearing the dirty flag after painting keeps the view from being redrawn until something
        // invalidates it again.
        setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned index) override {
        return note("down", where, buttons, index);
    }
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons, unsigned index) override {
        return note("up", where, buttons, index);
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons, unsigned index) override {
        return note("moved", where, buttons, index);
    }
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override {
        // Wheel events record index 0; the distance goes into wheel, so the nth wheel entry
        // belongs to the nth wheel event.
        events.push_back({axis == kMouseWheelAxisX ? "wheel x" : "wheel y", where, buttons, 0});
        wheel.push_back(distance);
        return true;
    }
    void onDragEnter(CDragContainer* drag, const CPoint& where) override {
        // The label carries the item count, e.g. "drag enter 2" for a two-item drag.
        events.push_back({"drag enter " + std::to_string(drag->getCount()), where, 0, 0});
        drag->setDropAllowed(acceptDrops);
    }
    void onDragMove(CDragContainer* drag, const CPoint& where) override {
        events.push_back({"drag move", where, 0, 0});
        drag->setDropAllowed(acceptDrops);
    }
    bool onDrop(CDragContainer* drag, const CPoint& where) override {
        long size = 0, type = 0;
        // Only the first item is read; a null item yields the label "drop ".
        const char* first = static_cast<const char*>(drag->first(size, type));
        events.push_back({std::string("drop ") + (first ? first : ""), where, 0, 0});
        return acceptDrops;
    }

    struct Event {
        std::string what;
        CPoint where;
        long buttons;
        unsigned index;
    };
    CMouseEventResult note(const char* what, const CPoint& where, long buttons, unsigned index) {
        events.push_back({what, where, buttons, index});
        // A down press with dragOut set asks the frame to drag that file out of the view.
        if (std::string(what) == "down" && !dragOut.empty()) getFrame()->setDragOutFile(dragOut.c_str());
        return kMouseEventHandled;
    }
    size_t count(const std::string& what) const {
        size_t n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const Event& e : events) n += e.what == what;
        return n;
    }
    const Event* last(const std::string& what) const {
        // Searching backwards returns the newest match; the pointer goes stale once events grows.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->what == what) return &*it;
        return nullptr;
    }
    CColor colour;
    bool acceptDrops = true;
    std::string dragOut;
    std::vector<Event> events;
    std::vector<float> wheel;
};

// Records the text of every change an edited control reports.
class Listener : public CControlListener {
public:
    void valueChanged(CControl* control) override {
        changes.push_back(static_cast<CTextEdit*>(control)->getText());
    }
    std::vector<std::string> changes;
};

} // namespace nativeview_test
