// The native views in X11 windows under a virtual X server: the view is a child window of the
// window the host lends, shows the pixels the frame drew, and turns real X input (sent through the
// XTest extension) into the kit's calls and into typing in text overlays.
#include "AEffGUIEditor.h"
#include "NativeViewTestSupport.h"
#include "SysLaunch.h"
#include "SysNativeView.h"
#include "SysTextOverlay.h"
#include "SysX11Display.h"
#include "XvfbTestServer.h"
#include "vstgui.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace qxsys;
using namespace nativeview_test;

namespace {

// The test plays the host: a top-level window of 200 x 100 at the screen's origin, lent to a frame
// with a red swatch on the left and a blue one on the right; input comes through XTest.
class X11View : public ::testing::Test {
protected:
    // XTest must be present, because every click and key in these tests is faked through it.
    void SetUp() override {
        QX_REQUIRE_XVFB();
        x = XOpenDisplay(nullptr);
        ASSERT_TRUE(x);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
        // room for a view zoomed to twice the frame
        top = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 200, 0, 0, 0);
        // KeyPress on top lets the key test collect keys the view passes on to the host window;
        // StructureNotify delivers the MapNotify waited for below.
        XSelectInput(x, top, KeyPressMask | StructureNotifyMask);
        XMapWindow(x, top);
        // Blocks until the server reports top mapped, discarding earlier events.
        for (XEvent e;;) {
            XNextEvent(x, &e);
            if (e.type == MapNotify) break;
        }
        parent = std::make_unique<SysParentView>(top, 400, 200);
        // install returns the layer that was active before; TearDown puts it back.
        previous = CNativeViewLayer::install(&layer);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of setup: the frame goes while the layer and parent
        // it was built on still exist.
        frame.reset();
        CNativeViewLayer::install(previous);
        parent.reset();
        // x is null when SetUp stopped before the connection opened.
        if (x) {
            XDestroyWindow(x, top);
            XCloseDisplay(x);
        }
    }

    // Builds the frame on the lent parent: grey background, a red swatch at x 10 to 90 and a blue
    // one at x 110 to 190, then one display pass so the window exists and has pixels.
    void open(TestEditor* e, long width = 200, long height = 100) {
        frame = std::make_unique<CFrame>(CRect(0, 0, width, height), parent.get(), e);
        frame->setBackgroundColor(kGrey);
        left = new Swatch(CRect(10, 10, 90, 90), kRed);
        right = new Swatch(CRect(110, 10, 190, 90), kBlue);
        frame->addView(left);
        frame->addView(right);
        view = layer.viewOf(frame->getPlatformView());
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->x11Window());
        layer.display();
    }

    // Turns of the display pass until the condition holds (false after a few seconds).
    bool until(const std::function<bool()>& done) {
        // 1500 turns of 2 ms each give about three seconds plus the time of the passes; XSync
        // pushes the faked input to the server, and display lets the layer take events and redraw.
        for (int i = 0; i < 1500; ++i) {
            XSync(x, False);
            layer.display();
            if (done()) return true;
            usleep(2000);
        }
        return false;
    }
    // A fixed five passes with no condition, used before reading pixels that may not have arrived
    // yet.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            XSync(x, False);
            usleep(2000);
            layer.display();
        }
    }
    void moveTo(int px, int py) {
        // Coordinates are on the screen; top sits at the screen's origin, so they are also top's
        // coordinates.
        XTestFakeMotionEvent(x, DefaultScreen(x), px, py, 0);
        XSync(x, False);
    }
    void button(unsigned b, bool down) {
        // XSync after each event keeps presses and releases at the server in the order the test
        // sent them.
        XTestFakeButtonEvent(x, b, down, 0);
        XSync(x, False);
    }
    void click(int px, int py, unsigned b = 1) {
        moveTo(px, py);
        button(b, true);
        button(b, false);
    }
    void key(KeySym sym, bool down) {
        // The key is looked up in the server's current mapping, so a keysym with no key gives
        // keycode 0.
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, 0);
        XSync(x, False);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    // The window's pixel as the X server has it.
    CColor windowPixel(Window w, int px, int py) {
        // A one-pixel image; when it can't be read the result is transparent black.
        XImage* image = XGetImage(x, w, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image) return CColor{0, 0, 0, 0};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // The pixel is read as 0xRRGGBB, for example 0xff0000 gives red 255 with green and blue 0.
        return CColor{static_cast<unsigned char>((p >> 16) & 0xff),
                      static_cast<unsigned char>((p >> 8) & 0xff), static_cast<unsigned char>(p & 0xff), 255};
    }

    Display* x = nullptr;
    Window top = 0;
    SysNativeViewLayer layer;
    CNativeViewLayer* previous = nullptr;
    std::unique_ptr<SysParentView> parent;
    // The editor open() uses when a test passes no other; TestEditor records the keys it receives.
    TestEditor editor{200, 100};
    std::unique_ptr<CFrame> frame;
    Swatch* left = nullptr;
    Swatch* right = nullptr;
    SysNativeView* view = nullptr;
};

// One line per event, "what x,y buttons", used only in failure messages.
std::string dump(const std::vector<Swatch::Event>& events) {
    std::string out;
    for (const auto& e : events)
        out += e.what + " " + std::to_string(int(e.where.x)) + "," + std::to_string(int(e.where.y)) + " " +
               std::to_string(e.buttons) + "\n";
    return out;
}

// Alpha is ignored; a tolerance of 0 demands the same channels exactly.
bool sameColour(const CColor& a, const CColor& b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

} // namespace

TEST(X11Keys, KeysymsBecomeTheKitsKeys) {
    struct Case {
        KeySym keysym;
        unsigned state;
        int virt;
        long character;
        int modifier;
    };
    const Case cases[] = {
        {XK_Return, 0, VKEY_RETURN, 0, 0},
        {XK_KP_Enter, 0, VKEY_ENTER, 0, 0},
        {XK_Escape, 0, VKEY_ESCAPE, 0, 0},
        {XK_Tab, 0, VKEY_TAB, 0, 0},
        {XK_ISO_Left_Tab, ShiftMask, VKEY_TAB, 0, MODIFIER_SHIFT},
        {XK_BackSpace, 0, VKEY_BACK, 0, 0},
        {XK_Delete, 0, VKEY_DELETE, 0, 0},
        {XK_Home, 0, VKEY_HOME, 0, 0},
        {XK_End, 0, VKEY_END, 0, 0},
        {XK_Page_Up, 0, VKEY_PAGEUP, 0, 0},
        {XK_Page_Down, 0, VKEY_PAGEDOWN, 0, 0},
        {XK_Left, 0, VKEY_LEFT, 0, 0},
        {XK_Down, ControlMask, VKEY_DOWN, 0, MODIFIER_CONTROL},
        {XK_F1, 0, VKEY_F1, 0, 0},
        {XK_F12, Mod1Mask, VKEY_F12, 0, MODIFIER_ALTERNATE},
        {XK_space, 0, VKEY_SPACE, 0, 0},
        // letters in lower case, with the keys held
        {XK_A, ShiftMask, 0, 'a', MODIFIER_SHIFT},
        {XK_z, Mod4Mask, 0, 'z', MODIFIER_COMMAND},
        {XK_7, 0, 0, '7', 0},
        // non-ASCII characters as their code points
        {XK_eacute, 0, 0, 0xe9, 0},
        {0x01000416 /* U+0416 */, 0, 0, 0x416, 0},
    };
    // A virt of 0 marks a character key, whose result is in character instead.
    for (const Case& c : cases) {
        const VstKeyCode key = sysKeyCodeForKeysym(c.keysym, c.keysym, c.state);
        EXPECT_EQ(key.virt, c.virt) << std::hex << c.keysym;
        EXPECT_EQ(key.character, c.character) << std::hex << c.keysym;
        EXPECT_EQ(key.modifier, c.modifier) << std::hex << c.keysym;
    }
    // Each of the four X masks maps to exactly one kit flag.
    EXPECT_EQ(sysModifiersForX11State(ShiftMask | ControlMask | Mod1Mask | Mod4Mask),
              unsigned(kSysShift | kSysControl | kSysOption | kSysCommand));
}

TEST_F(X11View, TheViewIsAChildWindowOfTheLentWindowShowingTheFramesPixels) {
    open(&editor);
    Window root = 0, parentWindow = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(x, top, &root, &parentWindow, &children, &count));
    // The view's window must be top's only child.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(children[0], view->x11Window());
    XFree(children);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, view->x11Window(), &a));
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 100);
    EXPECT_EQ(a.map_state, IsViewable);
    settle();
    // the window shows what the frame drew, pixel for pixel
    for (int py = 0; py < 100; py += 7)
        for (int px = 0; px < 200; px += 9)
            ASSERT_TRUE(sameColour(windowPixel(view->x11Window(), px, py), view->pixel(px, py), 0))
                << px << "," << py;
    EXPECT_TRUE(sameColour(windowPixel(view->x11Window(), 50, 50), kRed, 0));

    // a redrawn area reaches the window after the next display pass, the rest stays
    left->colour = kBlue;
    // invalid() only marks the swatch; the new colour reaches the window in a later display pass,
    // which until() drives.
    left->invalid();
    ASSERT_TRUE(until([&] { return sameColour(windowPixel(view->x11Window(), 50, 50), kBlue, 0); }));
    // (5, 5) lies outside the left swatch, which starts at (10, 10).
    EXPECT_TRUE(sameColour(windowPixel(view->x11Window(), 5, 5), kGrey, 0));
}

TEST_F(X11View, AZoomedViewsWindowHasTheEditorsSizeAndMagnifiedPixels) {
    // the frame is 200 x 100, the editor shows it at twice the size
    TestEditor zoomed(400, 200, 2.0f);
    open(&zoomed);
    ASSERT_TRUE(view->isInZoomScrollView());
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, view->x11Window(), &a));
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(a.height, 200);
    settle();
    // Window point (100, 100) is frame point (50, 50) in the red swatch; (300, 100) is (150, 50)
    // in the blue one.
    EXPECT_TRUE(sameColour(windowPixel(view->x11Window(), 100, 100), kRed, 0));
    EXPECT_TRUE(sameColour(windowPixel(view->x11Window(), 300, 100), kBlue, 0));
    // the same pixels as the headless parent view composes
    // (inside the edges, which the headless composition blends with the transparent outside)
    for (int py = 3; py < 197; py += 13)
        for (int px = 3; px < 397; px += 17)
            ASSERT_TRUE(sameColour(windowPixel(view->x11Window(), px, py), parent->pixel(px, py), 2))
                << px << "," << py << " " << ::testing::PrintToString(windowPixel(view->x11Window(), px, py))
                << " " << ::testing::PrintToString(parent->pixel(px, py));
    // a click lands in frame coordinates
    click(300, 100);
    ASSERT_TRUE(until([&] { return right->count("up") == 1; }));
    // The window click at (300, 100) halves to frame point (150, 50).
    EXPECT_EQ(right->last("down")->where, CPoint(150, 50));
}

TEST_F(X11View, ButtonsAndModifiersBecomeTheKitsWord) {
    open(&editor);
    struct Case {
        // The X button number, the modifier keys held through the click, and the word the swatch
        // must record for the press.
        unsigned button;
        std::vector<KeySym> held;
        long word;
    };
    const Case cases[] = {
        {1, {}, kLButton},
        {3, {}, kRButton},
        {2, {}, kMButton},
        {1, {XK_Shift_L}, kLButton | kShift},
        {1, {XK_Alt_L}, kLButton | kAlt},
        {1, {XK_Super_L}, kLButton | kControl},
        // Control with the left button is a right click
        {1, {XK_Control_L}, kRButton},
        {3, {XK_Control_L}, kRButton | kApple},
        {1, {XK_Control_L, XK_Shift_L}, kRButton | kShift},
    };
    int n = 0;
    for (const Case& c : cases) {
        // far apart in time is not needed: each press is at another place, so no double click
        const int px = 12 + 7 * n++;
        for (KeySym k : c.held) key(k, true);
        click(px, 50, c.button);
        for (KeySym k : c.held) key(k, false);
        // n was already counted up, so it equals the number of cases clicked so far.
        ASSERT_TRUE(until([&] { return left->count("up") == size_t(n); })) << c.button;
        EXPECT_EQ(left->last("down")->buttons, c.word) << "button " << c.button << " with " << c.held.size();
        EXPECT_EQ(left->last("down")->where, CPoint(px, 50));
    }
}

TEST_F(X11View, ADoubleClickIsSeenOnceAndMovesDragOrHover) {
    open(&editor);
    click(40, 40);
    // Two quick clicks at the same point: only the second press carries kDoubleClick.
    click(40, 40);
    ASSERT_TRUE(until([&] { return left->count("up") == 2; }));
    ASSERT_EQ(left->count("down"), 2u);
    std::vector<long> downs;
    for (const auto& e : left->events)
        if (e.what == "down") downs.push_back(e.buttons);
    EXPECT_EQ(downs, (std::vector<long>{kLButton, kLButton | kDoubleClick}));

    // a press, a move with the button held, a release: a drag with the left button
    moveTo(30, 30);
    button(1, true);
    moveTo(60, 70);
    button(1, false);
    ASSERT_TRUE(until([&] { return left->count("up") == 3; }));
    const Swatch::Event* drag = nullptr;
    for (const auto& e : left->events)
        if (e.what == "moved" && e.where == CPoint(60, 70)) drag = &e;
    ASSERT_TRUE(drag) << dump(left->events);
    EXPECT_EQ(drag->buttons, kLButton);
    // a move without buttons is the frame's mouse location
    moveTo(150, 50);
    CPoint where;
    // The frame must report the hover point, not only hold some location.
    ASSERT_TRUE(until([&] { return frame->getCurrentMouseLocation(where) && where == CPoint(150, 50); }));
    long buttons = -1;
    // No button is held after the drag, so the word is 0.
    EXPECT_TRUE(layer.getMouseButtons(buttons));
    EXPECT_EQ(buttons, 0);
}

TEST_F(X11View, LeftAndRightHeldTogetherReadAsTheMiddleButton) {
    open(&editor);
    moveTo(40, 40);
    button(1, true);
    button(3, true);
    // pressedMouseButtons shows both raw buttons while getMouseButtons reports them as one middle
    // button.
    ASSERT_TRUE(until([&] { return layer.pressedMouseButtons() == (kSysPressedLeft | kSysPressedRight); }));
    long buttons = 0;
    EXPECT_TRUE(layer.getMouseButtons(buttons));
    EXPECT_EQ(buttons, kMButton);
    // Released in reverse order; both must clear.
    button(3, false);
    button(1, false);
    ASSERT_TRUE(until([&] { return layer.pressedMouseButtons() == 0; }));
    EXPECT_TRUE(layer.getMouseButtons(buttons));
    EXPECT_EQ(buttons, 0);
}

TEST_F(X11View, WheelButtonsAreVerticalAndHorizontalSteps) {
    open(&editor);
    moveTo(150, 50);
    // X reports the wheel as buttons 4 (up), 5 (down), 6 (left) and 7 (right); the test expects
    // steps of 1, -1, 1, -1 on the y, y, x, x axes.
    for (unsigned b : {4u, 5u, 6u, 7u}) {
        button(b, true);
        button(b, false);
    }
    ASSERT_TRUE(until([&] { return right->wheel.size() == 4; }));
    EXPECT_EQ(right->wheel, (std::vector<float>{1, -1, 1, -1}));
    std::vector<std::string> axes;
    for (const auto& e : right->events)
        if (e.what.rfind("wheel", 0) == 0) axes.push_back(e.what);
    EXPECT_EQ(axes, (std::vector<std::string>{"wheel y", "wheel y", "wheel x", "wheel x"}));
    // Wheel buttons must never count as presses.
    EXPECT_EQ(right->count("down"), 0u);
}

TEST_F(X11View, KeysGoToTheEditorAndWhatItLeavesToTheHostsWindow) {
    open(&editor);
    click(150, 50); // the click gives the view the keyboard
    ASSERT_TRUE(until([&] { return right->count("up") == 1; }));
    tap(XK_F5);
    tap(XK_Return);
    tap(XK_s);
    // All three keys reach the editor, including the ones it doesn't take.
    ASSERT_TRUE(until([&] { return editor.keys.size() == 3; })) << editor.keys.size();
    EXPECT_EQ(editor.keys[0].virt, VKEY_F5);
    EXPECT_EQ(editor.keys[1].virt, VKEY_RETURN);
    EXPECT_EQ(editor.keys[2].character, 's');
    // F5 and s were not the editor's: the host's window got them; Return was taken
    std::vector<KeySym> forwarded;
    // XCheckTypedWindowEvent takes only KeyPress events queued for top and never blocks; index 0
    // gives the unshifted keysym.
    XSync(x, False);
    for (XEvent e; XCheckTypedWindowEvent(x, top, KeyPress, &e);)
        forwarded.push_back(XLookupKeysym(&e.xkey, 0));
    EXPECT_EQ(forwarded, (std::vector<KeySym>{XK_F5, XK_s}));
}

TEST_F(X11View, TypingIntoATextOverlayEditsInPlace) {
    open(&editor);
    Listener listener;
    // A field at (20, 40, 120, 60) with tag 7 and text "120"; the click at (60, 50) lands inside
    // it.
    auto* edit = new CTextEdit(CRect(20, 40, 120, 60), &listener, 7, "120");
    frame->addView(edit);
    layer.display();
    click(60, 50);
    ASSERT_TRUE(until([&] { return layer.firstResponder() != nullptr; }));
    SysTextOverlay* field = layer.firstResponder();
    EXPECT_EQ(field->text(), "120");
    // the field opens with its text selected: typing replaces it
    tap(XK_1);
    tap(XK_2);
    tap(XK_9);
    tap(XK_BackSpace);
    tap(XK_8);
    ASSERT_TRUE(until([&] { return field->text() == "128"; })) << field->text();
    // Shift+Left selects the last character, typing replaces it
    key(XK_Shift_L, true);
    tap(XK_Left);
    key(XK_Shift_L, false);
    tap(XK_5);
    ASSERT_TRUE(until([&] { return field->text() == "125"; })) << field->text();
    // Edits inside the field tell the listener nothing until the edit ends.
    EXPECT_TRUE(listener.changes.empty());
    // Return commits the text once, ends the edit and clears the first responder.
    tap(XK_Return);
    ASSERT_TRUE(until([&] { return !listener.changes.empty(); }));
    EXPECT_EQ(listener.changes, std::vector<std::string>{"125"});
    EXPECT_EQ(std::string(edit->getText()), "125");
    EXPECT_EQ(layer.firstResponder(), nullptr);
    EXPECT_TRUE(editor.keys.empty()) << "typing in the field does not reach the editor";

    // Escape puts the text back and ends the edit: no change to tell
    click(60, 50);
    ASSERT_TRUE(until([&] { return layer.firstResponder() != nullptr; }));
    tap(XK_9);
    // The 9 replaces the selected "125".
    ASSERT_TRUE(until([&] { return layer.firstResponder()->text() == "9"; }));
    tap(XK_Escape);
    ASSERT_TRUE(until([&] { return layer.firstResponder() == nullptr; }));
    EXPECT_EQ(std::string(edit->getText()), "125");
    EXPECT_EQ(listener.changes.size(), 1u);

    // A letter outside ASCII arrives as UTF-8, through a key the test maps to it.
    int low = 0, high = 0;
    // The highest keycode is remapped to a single keysym, so the key needs no modifier.
    XDisplayKeycodes(x, &low, &high);
    KeySym eacute = XK_eacute;
    XChangeKeyboardMapping(x, high, 1, &eacute, 1);
    XSync(x, False);
    // The display passes let the view see the new mapping before the click and key.
    settle();
    click(60, 50);
    ASSERT_TRUE(until([&] { return layer.firstResponder() != nullptr; }));
    XTestFakeKeyEvent(x, unsigned(high), True, 0);
    XTestFakeKeyEvent(x, unsigned(high), False, 0);
    XSync(x, False);
    // The field must hold the UTF-8 bytes of the mapped keysym.
    ASSERT_TRUE(until([&] { return layer.firstResponder()->text() == "\xc3\xa9"; }))
        << layer.firstResponder()->text();
    // Keypad Enter commits like Return, giving the second change.
    tap(XK_KP_Enter);
    ASSERT_TRUE(until([&] { return listener.changes.size() == 2; }));
    EXPECT_EQ(listener.changes.back(), "\xc3\xa9");
}

TEST_F(X11View, OpenCloseCyclesLeaveNoWindowsAndCloseTheConnection) {
    // Ten cycles, each with a cursor set and a click, to show that closing leaves neither a child
    // window nor the layer's own X connection open.
    for (int cycle = 0; cycle < 10; ++cycle) {
        TestEditor e(200, 100);
        open(&e);
        frame->setCursor(kCursorHSize);
        click(50, 50);
        ASSERT_TRUE(until([&] { return left->count("up") == 1; })) << cycle;
        frame.reset();
        layer.display();
        EXPECT_FALSE(layer.hasX11Display()) << cycle;
        Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(XQueryTree(x, top, &root, &parentWindow, &children, &count));
        // With no children XQueryTree may leave the list null, so it is freed only when set.
        if (children) XFree(children);
        EXPECT_EQ(count, 0u) << cycle;
    }
}

TEST(X11ViewWithoutServer, AParentOnAnUnreachableDisplayGetsAHeadlessView) {
    const char* saved = std::getenv("DISPLAY");
    const std::string before = saved ? saved : "";
    // Nothing listens on display 9999, so opening a connection must fail.
    setenv("DISPLAY", ":9999", 1);
    {
        SysNativeViewLayer layer;
        CNativeViewLayer* previous = CNativeViewLayer::install(&layer);
        // The window id is never reached because no connection opens.
        SysParentView parent(0x1234, 200, 100);
        TestEditor editor(200, 100);
        {
            CFrame frame(CRect(0, 0, 200, 100), &parent, &editor);
            frame.setBackgroundColor(kGrey);
            SysNativeView* view = layer.viewOf(frame.getPlatformView());
            ASSERT_TRUE(view);
            // Without a connection the view has no X window but still draws headless: after a pass
            // its pixels hold the frame's grey.
            EXPECT_EQ(view->x11Window(), 0u);
            EXPECT_FALSE(layer.hasX11Display());
            layer.display();
            EXPECT_EQ(view->pixel(5, 5), kGrey);
        }
        // The inner scope ends the frame before the previous layer is put back.
        CNativeViewLayer::install(previous);
    }
    // DISPLAY is restored, or removed if it was unset before.
    if (saved)
        setenv("DISPLAY", before.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(Launch, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxlaunch-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // quotes, a space and a command substitution are only characters of the name
    const std::string name = (dir / "it's a $(file)").string();
    // The name is one argument; the file exists with that exact name only if no shell split it or
    // ran the substitution.
    ASSERT_TRUE(sysLaunchDetached({"touch", name}));
    bool made = false;
    // The launch is detached, so the file is polled for up to 500 x 10 ms, about five seconds.
    for (int i = 0; i < 500 && !made; ++i) {
        made = std::filesystem::exists(name);
        if (!made) usleep(10000);
    }
    EXPECT_TRUE(made);
    // A program that can't be started and an empty argument list both report failure.
    EXPECT_FALSE(sysLaunchDetached({"qx-no-such-program-here"}));
    EXPECT_FALSE(sysLaunchDetached({}));
    EXPECT_EQ(sysOpenArguments("/opt/q/Manual"), (std::vector<std::string>{"xdg-open", "/opt/q/Manual"}));
    // A target that reads like an option, and an empty one, yield no command at all.
    EXPECT_EQ(sysOpenArguments("--help"), std::vector<std::string>{});
    EXPECT_EQ(sysOpenArguments(""), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}
