/*
 * Connects kit native views to an X server. Each attached view gets a child window inside its
 * host's window, and that window's exposure, pointer, wheel, focus and key events become calls on
 * the view. Its pixels are copied from the view's cairo surface with XPutImage. pump drains the
 * connection, collapses runs of motion or configure events and hands each event to handle. Keys go
 * first to a text overlay that is the layer's first responder in that view, then to the view, and
 * keys the view leaves alone are resent to the host's window. Cursors are made once per shape and
 * kept until the connection closes.
 */
#include "SysX11Display.h"

#include "AudioEffectX.h"
#include "CFrame.h"
#include "SysTextOverlay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace qxsys {

namespace {

// The usual double-click time and distance of X desktops.
constexpr unsigned long kDoubleClickMs = 400;
// handle compares each press with the last one of the same button: within 400 ms and at most 4
// root pixels apart on each axis, it is another click.
constexpr int kDoubleClickDistance = 4;

// X errors of this connection (a window that its host destroyed first) are not the process's end;
// those of other connections go to the handler that was there before.
std::vector<Display*> ownDisplays;
// Set when the first connection opens and put back when the last one closes, so the handler is
// installed only once however many connections exist.
XErrorHandler previousHandler = nullptr;

// Returning 0 means the error is handled. With no earlier handler, errors of other connections are
// dropped as well.
int onXError(Display* display, XErrorEvent* error) {
    if (std::find(ownDisplays.begin(), ownDisplays.end(), display) != ownDisplays.end()) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

struct KeysymKey {
    KeySym keysym;
    unsigned char virt;
};

// sysKeyCodeForKeysym searches this in order and takes the first entry that matches either the
// event's keysym or the key's plain keysym. So keypad and main-block variants, and Tab with or
// without Shift, give the same virtual key.
const KeysymKey kVirtualKeys[] = {
    {XK_BackSpace, VKEY_BACK},
    {XK_Tab, VKEY_TAB},
    {XK_ISO_Left_Tab, VKEY_TAB},
    {XK_Clear, VKEY_CLEAR},
    {XK_Return, VKEY_RETURN},
    {XK_Pause, VKEY_PAUSE},
    {XK_Escape, VKEY_ESCAPE},
    {XK_space, VKEY_SPACE},
    {XK_End, VKEY_END},
    {XK_KP_End, VKEY_END},
    {XK_Home, VKEY_HOME},
    {XK_KP_Home, VKEY_HOME},
    {XK_Left, VKEY_LEFT},
    {XK_KP_Left, VKEY_LEFT},
    {XK_Up, VKEY_UP},
    {XK_KP_Up, VKEY_UP},
    {XK_Right, VKEY_RIGHT},
    {XK_KP_Right, VKEY_RIGHT},
    {XK_Down, VKEY_DOWN},
    {XK_KP_Down, VKEY_DOWN},
    {XK_Page_Up, VKEY_PAGEUP},
    {XK_KP_Page_Up, VKEY_PAGEUP},
    {XK_Page_Down, VKEY_PAGEDOWN},
    {XK_KP_Page_Down, VKEY_PAGEDOWN},
    {XK_Select, VKEY_SELECT},
    {XK_Print, VKEY_PRINT},
    {XK_KP_Enter, VKEY_ENTER},
    {XK_Insert, VKEY_INSERT},
    {XK_KP_Insert, VKEY_INSERT},
    {XK_Delete, VKEY_DELETE},
    {XK_KP_Delete, VKEY_DELETE},
    {XK_Help, VKEY_HELP},
    {XK_F1, VKEY_F1},
    {XK_F2, VKEY_F2},
    {XK_F3, VKEY_F3},
    {XK_F4, VKEY_F4},
    {XK_F5, VKEY_F5},
    {XK_F6, VKEY_F6},
    {XK_F7, VKEY_F7},
    {XK_F8, VKEY_F8},
    {XK_F9, VKEY_F9},
    {XK_F10, VKEY_F10},
    {XK_F11, VKEY_F11},
    {XK_F12, VKEY_F12},
};

// Picks the byte order XPutImage is told for the surface's native-endian 32-bit pixels. On a
// little-endian machine the lowest byte of the integer 1 is stored first.
bool littleEndian() {
    const uint32_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// Where the view shows in its parent: the zoom scroll view, or its own rectangle.
CRect shownRect(const SysNativeView* view) {
    return view->isInZoomScrollView() ? view->scrollFrame() : view->frameRect();
}

// UTF-8 of one Unicode character.
std::string utf8Of(unsigned long c) {
    // Standard UTF-8 lengths by code point range. For example, 0xE9 is below 0x800 and gives the
    // two bytes 0xC3 0xA9. Code points at or above 0x110000 give an empty string.
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

// Mod1 counts as Option and Mod4 as Command. Other state bits, such as Lock or the pointer
// buttons, are dropped.
unsigned sysModifiersForX11State(unsigned state) {
    unsigned modifiers = 0;
    if (state & ShiftMask) modifiers |= kSysShift;
    if (state & ControlMask) modifiers |= kSysControl;
    if (state & Mod1Mask) modifiers |= kSysOption;
    if (state & Mod4Mask) modifiers |= kSysCommand;
    return modifiers;
}

unsigned long sysKeysymToUnicode(unsigned long keysym) {
    // Latin-1 keysyms are their characters; keysyms of the Unicode range carry theirs.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return keysym;
    // A Unicode keysym is 0x01000000 plus the code point, so 0x010020AC gives 0x20AC. Function,
    // keypad and other keysyms give 0.
    if ((keysym & 0xff000000ul) == 0x01000000ul) return keysym & 0x00ffffffu;
    return 0;
}

// The virtual-key table wins over characters, so Return gives VKEY_RETURN and no character. A
// capital letter is lowered, so shifted and plain letters give the same character while Shift
// stays in the modifiers. When the keysym gives no character, the plain keysym is tried.
VstKeyCode sysKeyCodeForKeysym(unsigned long keysym, unsigned long plainKeysym, unsigned state) {
    VstKeyCode key;
    if (state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
    if (state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
    if (state & Mod4Mask) key.modifier |= MODIFIER_COMMAND;
    if (state & ControlMask) key.modifier |= MODIFIER_CONTROL;
    for (const KeysymKey& k : kVirtualKeys)
        if (k.keysym == keysym || k.keysym == plainKeysym) {
            key.virt = k.virt;
            return key;
        }
    unsigned long c = sysKeysymToUnicode(keysym);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == 0) c = sysKeysymToUnicode(plainKeysym);
    key.character = VstInt32(c);
    return key;
}

// ---- windows ----

struct SysX11Display::ViewWindow {
    // One record per attached view: its X window, the host window it sits in, and its GC and input
    // context, which detach frees. width and height are the size last given to the window and
    // bound what presentWindowArea copies.
    SysNativeView* view = nullptr;
    ::Window id = 0;
    ::Window parent = 0;
    GC gc = nullptr;
    XIC inputContext = nullptr;
    int width = 0;
    int height = 0;
    long margin = -1; // the parent's background pixel set last; -1 none
};

// An empty name passes null, which Xlib takes to mean the display named by the DISPLAY environment
// variable. The result is null when no connection can be made.
std::unique_ptr<SysX11Display> SysX11Display::open(const std::string& name, SysNativeViewLayer* layer) {
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    return std::unique_ptr<SysX11Display>(new SysX11Display(display, layer));
}

// Pixels are only copied for the default screen's depth. The input method may be null; windows
// then get no input context and keys are looked up with XLookupString alone.
SysX11Display::SysX11Display(Display* d, SysNativeViewLayer* l) : display(d), layer(l) {
    if (ownDisplays.empty()) previousHandler = XSetErrorHandler(onXError);
    ownDisplays.push_back(display);
    depth = DefaultDepth(display, DefaultScreen(display));
    inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
}

// detach erases the record it is given, so taking the last one each time empties the list.
// Windows, GCs and input contexts are freed before the input method and the connection they belong
// to.
SysX11Display::~SysX11Display() {
    while (!windows.empty()) detach(windows.back()->view);
    for (const auto& c : cursors) XFreeCursor(display, c.second);
    if (inputMethod) XCloseIM(static_cast<XIM>(inputMethod));
    XCloseDisplay(display);
    ownDisplays.erase(std::remove(ownDisplays.begin(), ownDisplays.end(), display), ownDisplays.end());
    if (ownDisplays.empty()) XSetErrorHandler(previousHandler);
}

SysX11Display::ViewWindow* SysX11Display::windowOf(unsigned long id) {
    for (auto& w : windows)
        if (w->id == id) return w.get();
    return nullptr;
}

SysX11Display::ViewWindow* SysX11Display::windowOf(const SysNativeView* view) {
    for (auto& w : windows)
        if (w->view == view) return w.get();
    return nullptr;
}

// Makes the view's window as a child of the host's window at the view's shown rectangle, at least
// 1 by 1 pixel, and stores its id in the view. Returns false, storing nothing, when no window id
// comes back.
bool SysX11Display::attach(SysNativeView* view, unsigned long parentWindow) {
    const CRect shown = shownRect(view);
    auto w = std::make_unique<ViewWindow>();
    w->view = view;
    w->parent = parentWindow;
    w->width = std::max(1, int(shown.width()));
    w->height = std::max(1, int(shown.height()));
    XSetWindowAttributes attributes{};
    // No background: the server leaves exposed areas alone until the surface is copied there.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask;
    // The host's window: its size changes are followed (the host keeps its own mask on it).
    XSelectInput(display, parentWindow, StructureNotifyMask);
    const int screen = DefaultScreen(display);
    w->id = XCreateWindow(display, parentWindow, int(shown.left), int(shown.top), unsigned(w->width),
                          unsigned(w->height), 0, DefaultDepth(display, screen), InputOutput,
                          DefaultVisual(display, screen), CWBackPixmap | CWEventMask, &attributes);
    if (!w->id) return false;
    w->gc = XCreateGC(display, w->id, 0, nullptr);
    // Without an input context, handleKey falls back to XLookupString and gets no composed text.
    if (inputMethod)
        w->inputContext =
            XCreateIC(static_cast<XIM>(inputMethod), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                      XNClientWindow, w->id, XNFocusWindow, w->id, nullptr);
    // The new window takes the cursor already shown on the other windows of this connection.
    XDefineCursor(display, w->id, cursorFor(currentCursor));
    XMapWindow(display, w->id);
    view->xwindow = w->id;
    windows.push_back(std::move(w));
    return true;
}

// A view with no window here is ignored, so a second detach of the same view does nothing.
void SysX11Display::detach(SysNativeView* view) {
    auto it = std::find_if(windows.begin(), windows.end(), [view](const auto& w) { return w->view == view; });
    if (it == windows.end()) return;
    ViewWindow& w = **it;
    if (w.inputContext) XDestroyIC(w.inputContext);
    if (w.gc) XFreeGC(display, w.gc);
    XDestroyWindow(display, w.id);
    view->xwindow = 0;
    windows.erase(it);
    // The parent's size changes stay selected (until the connection closes): a view made anew in
    // its place must not miss one in between.
    XFlush(display);
}

// Follows a change of the view's frame or zoom. Moves and sizes the window, then copies the whole
// surface, since the window has no background to fill newly shown pixels.
void SysX11Display::place(SysNativeView* view) {
    ViewWindow* w = windowOf(view);
    if (!w) return;
    const CRect shown = shownRect(view);
    const int width = std::max(1, int(shown.width())), height = std::max(1, int(shown.height()));
    XMoveResizeWindow(display, w->id, int(shown.left), int(shown.top), unsigned(width), unsigned(height));
    w->width = width;
    w->height = height;
    presentWindowArea(*w, 0, 0, width, height);
}

// Copies a rectangle in window pixels from the view's surface, clipped to the window. For a zoomed
// view, a temporary surface of just that area is painted scaled and copied from its origin;
// otherwise the view's surface is copied at the same coordinates. Nothing is drawn without a
// surface, a GC or a 24- or 32-bit depth.
void SysX11Display::presentWindowArea(ViewWindow& w, long x, long y, long width, long height) {
    SysNativeView* view = w.view;
    cairo_surface_t* pixels = view ? view->surface() : nullptr;
    // The view's pixels are 32-bit words of red, green and blue, as a 24- or 32-bit visual has them.
    if (!pixels || !w.gc || (depth != 24 && depth != 32)) return;
    // Clipping example for a window 200 wide: x = -1 with width 10 gives x1 = 9, x = 0 and 9
    // pixels. x = 195 with width 10 gives x1 = 200 and 5 pixels.
    const long x1 = std::min<long>(x + width, w.width), y1 = std::min<long>(y + height, w.height);
    x = std::max<long>(x, 0);
    y = std::max<long>(y, 0);
    if (x1 <= x || y1 <= y) return;
    cairo_surface_t* source = pixels;
    long sourceX = x, sourceY = y;
    if (view->isInZoomScrollView()) {
        // Magnified as the parent view composes it (the window is the zoom scroll view).
        source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(x1 - x), int(y1 - y));
        cairo_t* cr = cairo_create(source);
        // Translating first and then scaling puts surface pixel s at window pixel (s + frame left)
        // × magnification, the same mapping present uses. For example, magnification 2, left 10
        // and surface pixel 5 land at window pixel 30, which is temporary pixel 30 - x.
        cairo_translate(cr, -double(x), -double(y));
        cairo_scale(cr, view->magnification(), view->magnification());
        cairo_set_source_surface(cr, pixels, double(view->frameRect().left), double(view->frameRect().top));
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // PAD repeats edge pixels, so the filter blends nothing from outside the surface. SOURCE
        // writes the result instead of blending it onto the new surface.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        sourceX = sourceY = 0;
    }
    // Pending cairo drawing must be in memory before the data is handed to XPutImage.
    cairo_surface_flush(source);
    const long sourceWidth = cairo_image_surface_get_width(source);
    const long sourceHeight = cairo_image_surface_get_height(source);
    // The copy is also bounded by the source's own size, which need not match the window's.
    const long copyWidth = std::min(x1 - x, sourceWidth - sourceX);
    const long copyHeight = std::min(y1 - y, sourceHeight - sourceY);
    if (copyWidth > 0 && copyHeight > 0) {
        // The XImage describes the whole source in place; XPutImage takes the sub-rectangle
        // starting at (sourceX, sourceY). bytes_per_line is cairo's stride, because rows may be
        // padded. The masks match cairo's ARGB32, with red in bits 16 to 23.
        XImage image{};
        image.width = int(sourceWidth);
        image.height = int(sourceHeight);
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(source));
        image.byte_order = littleEndian() ? LSBFirst : MSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = depth;
        image.bytes_per_line = cairo_image_surface_get_stride(source);
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0x00ff00;
        image.blue_mask = 0x0000ff;
        // XInitImage fills in the image's access functions from the fields above and fails for a
        // layout it cannot handle; nothing is drawn then.
        if (XInitImage(&image))
            XPutImage(display, w.id, w.gc, &image, int(sourceX), int(sourceY), int(x), int(y),
                      unsigned(copyWidth), unsigned(copyHeight));
    }
    if (source != pixels) cairo_surface_destroy(source);
}

// The colour's 8-bit components are packed as 0xRRGGBB, matching the pixel masks; red 32, green
// 64, blue 128 give 0x204080. The host window is cleared only when this pixel differs from the one
// set last.
void SysX11Display::paintMargins(ViewWindow& w) {
    // A host window larger than the editor shows the editor's background around it, not black.
    const CFrame* frame = w.view ? w.view->getVstFrame() : nullptr;
    if (!frame || (depth != 24 && depth != 32)) return;
    const CColor c = frame->getBackgroundColor();
    const long pixel = (long(c.red) << 16) | (long(c.green) << 8) | long(c.blue);
    if (pixel == w.margin) return;
    w.margin = pixel;
    XSetWindowBackground(display, w.parent, static_cast<unsigned long>(pixel));
    XClearWindow(display, w.parent);
}

// Turns frame-coordinate dirty rectangles into window pixels. The frame's offset is added only in
// a zoom scroll view, and each rectangle is widened by one pixel on every side to cover rounding.
// For example, magnification 1.5 and left 10.2 give floor(15.3) - 1 = 14.
void SysX11Display::present(SysNativeView* view, const std::vector<CRect>& areas) {
    ViewWindow* w = windowOf(view);
    if (!w) return;
    paintMargins(*w);
    const double scale = view->magnification();
    const double left = view->isInZoomScrollView() ? double(view->frameRect().left) : 0;
    const double top = view->isInZoomScrollView() ? double(view->frameRect().top) : 0;
    for (const CRect& a : areas) {
        // whole window pixels around the scaled area
        const long x0 = long(std::floor((double(a.left) + left) * scale)) - 1;
        const long y0 = long(std::floor((double(a.top) + top) * scale)) - 1;
        const long x1 = long(std::ceil((double(a.right) + left) * scale)) + 1;
        const long y1 = long(std::ceil((double(a.bottom) + top) * scale)) + 1;
        presentWindowArea(*w, x0, y0, x1 - x0, y1 - y0);
    }
}

void SysX11Display::flush() {
    XFlush(display);
}

// Returns false, leaving width and height untouched, when the server gives no attributes for the
// window.
bool SysX11Display::windowSize(unsigned long window, int& width, int& height) const {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

void SysX11Display::screenSize(int& width, int& height) const {
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
}

// Searches the cache first, so each cursor is made once per connection; the destructor frees them.
// kArrow and any value without a case keep the left pointer.
unsigned long SysX11Display::cursorFor(SysCursor cursor) {
    for (const auto& c : cursors)
        if (c.first == cursor) return c.second;
    unsigned shape = XC_left_ptr;
    switch (cursor) {
    case SysCursor::kResizeLeftRight:
        shape = XC_sb_h_double_arrow;
        break;
    case SysCursor::kResizeUpDown:
        shape = XC_sb_v_double_arrow;
        break;
    case SysCursor::kCrosshair:
        shape = XC_crosshair;
        break;
    case SysCursor::kDragCopy:
        shape = XC_plus;
        break;
    case SysCursor::kNotAllowed:
        shape = XC_X_cursor;
        break;
    case SysCursor::kOpenHand:
        shape = XC_hand2;
        break;
    case SysCursor::kArrow:
        break;
    }
    const Cursor made = XCreateFontCursor(display, shape);
    cursors.emplace_back(cursor, made);
    return made;
}

// The cursor is one per connection, so it is set on every attached window at once. Nothing is sent
// when it has not changed.
void SysX11Display::setCursor(SysCursor cursor) {
    if (cursor == currentCursor) return;
    currentCursor = cursor;
    const Cursor shown = cursorFor(cursor);
    for (const auto& w : windows) XDefineCursor(display, w->id, shown);
}

// ---- events ----

void SysX11Display::pump() {
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // XFilterEvent lets the input method take events it needs for composing before any view
        // sees them.
        if (XFilterEvent(&event, None)) continue;
        // Only the last of a run of moves or of a window's sizes matters; a move after a press or
        // release is another.
        while ((event.type == MotionNotify || event.type == ConfigureNotify) && XPending(display)) {
            XEvent next;
            XPeekEvent(display, &next);
            // Collapsing stops at the first event of another type or window, so a press between
            // two moves keeps both. For configure events, the configured window is compared too,
            // since it can differ from the event window.
            if (next.type != event.type || next.xany.window != event.xany.window ||
                (next.type == ConfigureNotify && next.xconfigure.window != event.xconfigure.window))
                break;
            XNextEvent(display, &event);
        }
        handle(event);
    }
    // Sends the requests made while handling (copies, cursors, focus) now rather than at the next
    // blocking call.
    XFlush(display);
}

void SysX11Display::handle(XEvent& event) {
    // Configure events come from host windows selected in attach, so views are matched by parent.
    // They are gathered before any call so that calls attaching or detaching windows cannot
    // disturb the loop. Each one is checked with the layer again before it is told.
    if (event.type == ConfigureNotify) {
        // The host sized its window: each view in it may follow.
        const XConfigureEvent& c = event.xconfigure;
        std::vector<SysNativeView*> inside;
        for (const auto& v : windows)
            if (v->parent == c.window && v->view) inside.push_back(v->view);
        for (SysNativeView* view : inside)
            if (layer->viewOf(view)) layer->parentWindowResized(view, c.width, c.height);
        return;
    }
    ViewWindow* w = windowOf(event.xany.window);
    if (!w || !w->view) return;
    SysNativeView* view = w->view;
    // Pointer positions are offset by the window's place in its parent, with no scaling.
    const CRect shown = shownRect(view);
    switch (event.type) {
    case Expose:
        presentWindowArea(*w, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        const unsigned modifiers = sysModifiersForX11State(b.state);
        if (b.button >= 4 && b.button <= 7) {
            // Wheel clicks: 4 and 5 up and down, 6 and 7 left and right.
            SysWheelEvent wheel;
            wheel.x = b.x + double(shown.left);
            wheel.y = b.y + double(shown.top);
            wheel.modifiers = modifiers;
            if (b.button == 4) wheel.deltaY = 1;
            if (b.button == 5) wheel.deltaY = -1;
            if (b.button == 6) wheel.deltaX = 1;
            if (b.button == 7) wheel.deltaX = -1;
            view->scrollWheel(wheel);
            break;
        }
        // The editor takes the keyboard with the click, as a plug-in window does inside its host.
        XSetInputFocus(display, w->id, RevertToParent, b.time);
        // Counts runs of presses. The same button within 400 ms and 4 root pixels of the last
        // press adds one (1, 2, 3…); anything else restarts at 1. Root coordinates are compared.
        const bool again = b.button == lastPressButton && b.time - lastPressTime <= kDoubleClickMs &&
                           std::abs(b.x_root - lastPressX) <= kDoubleClickDistance &&
                           std::abs(b.y_root - lastPressY) <= kDoubleClickDistance;
        clickCount = again ? clickCount + 1 : 1;
        lastPressTime = b.time;
        lastPressButton = b.button;
        lastPressX = b.x_root;
        lastPressY = b.y_root;
        SysMouseEvent mouse;
        mouse.x = b.x + double(shown.left);
        mouse.y = b.y + double(shown.top);
        mouse.modifiers = modifiers;
        mouse.clickCount = clickCount;
        // X buttons 1, 2, 3 are left, middle, right; 8 and 9 the extra buttons.
        mouse.button = b.button == 1 ? 0 : b.button == 2 ? 2 : b.button == 3 ? 1 : b.button == 8 ? 3 : 4;
        if (b.button > 9) break;
        view->mouseDown(mouse);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        // Wheel buttons and buttons above 9 send no release to the view, matching the presses.
        if ((b.button >= 4 && b.button <= 7) || b.button > 9) break;
        SysMouseEvent mouse;
        mouse.x = b.x + double(shown.left);
        mouse.y = b.y + double(shown.top);
        mouse.modifiers = sysModifiersForX11State(b.state);
        mouse.button = b.button == 1 ? 0 : b.button == 2 ? 2 : b.button == 3 ? 1 : b.button == 8 ? 3 : 4;
        view->mouseUp(mouse);
        break;
    }
    case MotionNotify: {
        const XMotionEvent& m = event.xmotion;
        SysMouseEvent mouse;
        mouse.x = m.x + double(shown.left);
        mouse.y = m.y + double(shown.top);
        mouse.modifiers = sysModifiersForX11State(m.state);
        // With any of buttons 1 to 3 held, motion is a drag reported for one button: left before
        // right before middle.
        if (m.state & (Button1Mask | Button2Mask | Button3Mask)) {
            mouse.button = (m.state & Button1Mask) ? 0 : (m.state & Button3Mask) ? 1 : 2;
            view->mouseDragged(mouse);
        } else {
            view->mouseMoved(mouse);
        }
        break;
    }
    case EnterNotify: {
        SysMouseEvent mouse;
        mouse.x = event.xcrossing.x + double(shown.left);
        mouse.y = event.xcrossing.y + double(shown.top);
        mouse.modifiers = sysModifiersForX11State(event.xcrossing.state);
        view->mouseMoved(mouse);
        break;
    }
    case LeaveNotify:
        // A grab's own crossing (the press that starts a drag) is no leaving.
        if (event.xcrossing.mode == NotifyNormal) view->mouseExited();
        break;
    // The input method follows keyboard focus, so composition goes to the focused view.
    case FocusIn:
        if (w->inputContext) XSetICFocus(w->inputContext);
        break;
    case FocusOut:
        if (w->inputContext) XUnsetICFocus(w->inputContext);
        break;
    case KeyPress:
        handleKey(*w, event, true);
        break;
    case KeyRelease:
        handleKey(*w, event, false);
        break;
    default:
        break;
    }
}

// On a press, the input context supplies composed UTF-8 text. When it reports characters only, it
// gives no keysym, so XLookupString fills one in. Failing composed text, a character comes from
// the keysym. plain is the key's first-level keysym, used for shortcuts whatever Shift does.
void SysX11Display::handleKey(ViewWindow& w, XEvent& event, bool down) {
    XKeyEvent& k = event.xkey;
    char buffer[64] = {};
    KeySym keysym = NoSymbol;
    std::string text;
    if (down && w.inputContext) {
        Status status = 0;
        // One byte of the buffer is kept back. A result too long for the buffer is reported with
        // another status and gives no text.
        const int n = Xutf8LookupString(w.inputContext, &k, buffer, sizeof buffer - 1, &keysym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && n > 0) text.assign(buffer, size_t(n));
        if (status == XLookupChars) keysym = NoSymbol;
    }
    if (keysym == NoSymbol) XLookupString(&k, buffer, sizeof buffer - 1, &keysym, nullptr);
    if (text.empty() && down)
        if (const unsigned long c = sysKeysymToUnicode(keysym)) text = utf8Of(c);
    const KeySym plain = XLookupKeysym(&k, 0);
    const unsigned modifiers = sysModifiersForX11State(k.state);

    // A field being edited in this view takes the keys.
    SysTextOverlay* field = layer->firstResponder();
    // Releases are dropped. Control or Super with A, X, C or V becomes the Command equivalent 0,
    // 7, 8 or 9, and any other key with them is swallowed. Up and Down jump to the start and the
    // end.
    if (field && field->hostView() == w.view) {
        if (!down) return;
        const bool shift = k.state & ShiftMask;
        if (modifiers & (kSysControl | kSysCommand)) {
            // Control or Super with A, X, C, V: select all, cut, copy, paste.
            const int virt = plain == XK_a   ? 0
                             : plain == XK_x ? 7
                             : plain == XK_c ? 8
                             : plain == XK_v ? 9
                                             : -1;
            if (virt >= 0) field->performKeyEquivalent(virt, kSysCommand);
            return;
        }
        switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
            field->returnPressed();
            return;
        case XK_Escape:
            field->cancelEditing();
            return;
        case XK_BackSpace:
            field->deleteBackward();
            return;
        case XK_Delete:
        case XK_KP_Delete:
            field->deleteForward();
            return;
        case XK_Left:
        case XK_KP_Left:
            field->moveCaret(-1, shift);
            return;
        case XK_Right:
        case XK_KP_Right:
            field->moveCaret(1, shift);
            return;
        case XK_Home:
        case XK_KP_Home:
        case XK_Up:
            field->moveCaretToEdge(false, shift);
            return;
        case XK_End:
        case XK_KP_End:
        case XK_Down:
            field->moveCaretToEdge(true, shift);
            return;
        default:
            break;
        }
        // Control characters are no text.
        if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
            field->insertText(text);
        return;
    }

    VstKeyCode key = sysKeyCodeForKeysym(keysym, plain, k.state);
    // Modifier keys alone map to neither a virtual key nor a character, and are dropped here.
    if (key.virt == 0 && key.character == 0) return;
    const SysKeyRoute route = down ? w.view->keyDown(key) : w.view->keyUp(key);
    // Only a window with a host parent forwards; every route but kEditor goes there.
    if (route == SysKeyRoute::kEditor || !w.parent) return;
    // Not the editor's: the next responder is the host's window around it (its shortcuts).
    XEvent forwarded = event;
    forwarded.xkey.window = w.parent;
    forwarded.xkey.subwindow = w.id;
    XSendEvent(display, w.parent, False, down ? KeyPressMask : KeyReleaseMask, &forwarded);
}

} // namespace qxsys
