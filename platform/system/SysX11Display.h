#pragma once
// The X11 form of the native views: a connection to the X server of its own (as a plug-in keeps
// beside its host's), on which each native view whose parent view lends an X11 window becomes a
// child window of it. The views keep drawing into their own surfaces, which are the windows' back
// buffers: a window is sent the areas drawn (magnified for a zoomed view) and what an expose asks
// for, so nothing is drawn twice or flickers. X events become the native views' events, and keys go to the
// editor or to the focused text overlay. Main thread only.
#include "SysNativeView.h"

#include <memory>
#include <string>
#include <vector>

struct VstKeyCode;
struct _XDisplay;
union _XEvent;

namespace qxsys {

// The kit's key code of an X key: the keysym of the key as pressed (with Shift) and of its first
// level, and the X modifier state. Letters are given in lower case.
VstKeyCode sysKeyCodeForKeysym(unsigned long keysym, unsigned long plainKeysym, unsigned state);
// The window system's modifier bits (SysModifier) of an X modifier state: Shift, Control, Alt
// (Option) and Super (Command).
unsigned sysModifiersForX11State(unsigned state);
// The Unicode character of a keysym; 0 for a keysym that is no character.
unsigned long sysKeysymToUnicode(unsigned long keysym);

class SysX11Display {
public:
    // The display of that name (empty: $DISPLAY); null when it cannot be opened.
    static std::unique_ptr<SysX11Display> open(const std::string& name, SysNativeViewLayer* layer);
    ~SysX11Display();
    SysX11Display(const SysX11Display&) = delete;
    SysX11Display& operator=(const SysX11Display&) = delete;

    // Makes the view's window inside the parent window; false when the server refuses it.
    bool attach(SysNativeView* view, unsigned long parentWindow);
    void detach(SysNativeView* view);
    bool empty() const { return windows.empty(); }
    // Moves and sizes the view's window to where the view shows in its parent.
    void place(SysNativeView* view);
    // Shows the areas of the view's surface (view coordinates) in its window.
    void present(SysNativeView* view, const std::vector<VSTGUI::CRect>& areas);
    // Takes the X events that arrived and hands them to the views.
    void pump();
    void setCursor(SysCursor cursor);
    void flush();
    void screenSize(int& width, int& height) const;
    // a window's current size; false when the server does not know it
    bool windowSize(unsigned long window, int& width, int& height) const;

private:
    struct ViewWindow;
    explicit SysX11Display(_XDisplay* display, SysNativeViewLayer* layer);
    ViewWindow* windowOf(unsigned long id);
    ViewWindow* windowOf(const SysNativeView* view);
    void presentWindowArea(ViewWindow& w, long x, long y, long width, long height);
    void paintMargins(ViewWindow& w);
    void handle(::_XEvent& event);
    void handleKey(ViewWindow& w, ::_XEvent& event, bool down);
    unsigned long cursorFor(SysCursor cursor);

    _XDisplay* display;
    SysNativeViewLayer* layer;
    void* inputMethod = nullptr; // XIM
    int depth = 0;
    std::vector<std::unique_ptr<ViewWindow>> windows;
    std::vector<std::pair<SysCursor, unsigned long>> cursors;
    SysCursor currentCursor = SysCursor::kArrow;
    // the last press, for double clicks
    unsigned long lastPressTime = 0;
    unsigned lastPressButton = 0;
    int lastPressX = 0, lastPressY = 0;
    int clickCount = 0;
};

} // namespace qxsys
