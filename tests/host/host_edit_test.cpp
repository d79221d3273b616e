// tessaly2-host edit under a virtual X server: the real program's window driven with XTest as a
// person drives it (zones made, dragged, undone, deleted; Control+S; closing through the window
// manager), its pixels against the headless screenshot, and the window of the host library with
// the real bundle: parameter edits from the window reach the host balanced, and open/close cycles
// leave nothing behind.
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostEditWindow.h"
#include "QxHostStateFile.h"
#include "QxHostValidator.h"
#include "QxUniClient.h"
#include "platform/XvfbTestServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

// Waiting for another process or the server: polls until the condition holds, false after `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Lets another process take the input just sent (its loop turns every 15 ms).
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The program, started with its stderr in a file; with a file-size limit, a write past it fails.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& errorFile, bool withDisplay = true,
            const std::string& outputFile = "/dev/null", rlim_t fileSizeLimit = 0) {
        std::vector<std::string> all = {QX_HOST_PROGRAM, "--bundle", QX_TEST_BUNDLE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (withDisplay || std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid = hostStartProgram(all, outputFile, errorFile, fileSizeLimit, envp.data());
    }
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
    // true once it has ended; its exit code then
    bool poll() {
        if (exited) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        exited = true;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int exitCode() const { return code; }

private:
    pid_t pid = -1;
    bool exited = false;
    int code = -1;
};

// The start and end steps of the used zones of a lane in pattern 0 of a saved state, read by a
// plug-in object of the test's own.
VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}
std::vector<std::pair<int, int>> zonesOf(const std::string& stateFile, int lane) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!QxHostStateFile::readBytes(stateFile, bytes, error)) return {{-1, -1}};
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    if (client->dispatcher(effSetChunk, 0, VstInt32(bytes.size()), bytes.data(), 0) == 0) return {{-1, -1}};
    std::vector<std::pair<int, int>> zones;
    for (int slot = 0; slot < kT2DefaultZoneSlot; ++slot) {
        const T2ZoneData& z = client->engine.patterns[0][lane].zones[slot];
        if (z.isUsed()) zones.emplace_back(int(z.start), int(z.end));
    }
    return zones;
}

using Zones = std::vector<std::pair<int, int>>;

// The test's own connection: finds the program's window, sends input through XTest, reads pixels.
class Desktop {
public:
    ~Desktop() {
        if (x) XCloseDisplay(x);
    }
    // Connects on the first call (once the test's X server runs).
    bool ok() {
        // The program's windows may change or go between a look and the next request.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!x) x = XOpenDisplay(nullptr);
        return x != nullptr;
    }

    std::string title(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return text;
    }
    // the mapped top-level window of that title, and its one child
    bool find(const std::string& name, Window& top, Window& view) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        top = view = 0;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count; ++i)
            if (title(children[i]) == name) top = children[i];
        if (children) XFree(children);
        if (!top) return false;
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, top, &a) || a.map_state != IsViewable) return false;
        Window* inner = nullptr;
        if (!XQueryTree(x, top, &root, &parent, &inner, &count)) return false;
        if (count == 1) view = inner[0];
        if (inner) XFree(inner);
        return view != 0;
    }
    void size(Window w, int& width, int& height) {
        XWindowAttributes a{};
        XGetWindowAttributes(x, w, &a);
        width = a.width;
        height = a.height;
    }
    // the window's pixels as a cairo image (RGB24)
    cairo_surface_t* grab(Window w) {
        int width = 0, height = 0;
        size(w, width, height);
        XImage* image = XGetImage(x, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                reinterpret_cast<uint32_t*>(data + py * stride)[px] =
                    uint32_t(XGetPixel(image, px, py)) & 0xffffff;
        cairo_surface_mark_dirty(s);
        XDestroyImage(image);
        return s;
    }
    uint32_t pixel(Window w, int px, int py) {
        XImage* image = XGetImage(x, w, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
        return p;
    }
    // Input at a point of the editor's base coordinates (2048 x 1440), scaled to the window.
    void place(Window view, double baseX, double baseY) {
        int width = 0, height = 0;
        size(view, width, height);
        const double scale = width / 2048.0;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(x, view, DefaultRootWindow(x), int(std::lround(baseX * scale)),
                              int(std::lround(baseY * scale)), &rootX, &rootY, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), rootX, rootY, 0);
        XSync(x, False);
    }
    void button(unsigned b, bool down) {
        XTestFakeButtonEvent(x, b, down, 0);
        XSync(x, False);
    }
    void click(Window view, double baseX, double baseY, unsigned b = 1) {
        place(view, baseX, baseY);
        button(b, true);
        button(b, false);
    }
    void drag(Window view, double fromX, double fromY, double toX, double toY) {
        place(view, fromX, fromY);
        button(1, true);
        settle();
        place(view, (fromX + toX) / 2, (fromY + toY) / 2);
        settle();
        place(view, toX, toY);
        settle();
        button(1, false);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, 0);
        XSync(x, False);
    }
    void controlKey(KeySym sym) {
        key(XK_Control_L, true);
        key(sym, true);
        key(sym, false);
        key(XK_Control_L, false);
    }
    void closeThroughWindowManager(Window top) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = top;
        e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, top, False, NoEventMask, &e);
        XSync(x, False);
    }
    Display* x = nullptr;
};

// Base coordinates of the editor: step s of the lane row j (the zone views start at x 307, steps
// are 52 wide; rows start at y 190 and are 56 high), and the header's undo button.
double stepX(int s, double within = 0.5) {
    return 307 + 52 * s + 1 + 48 * within;
}
double rowY(int j) {
    return 190 + 56 * j + 28;
}
constexpr double kUndoX = 1682, kUndoY = 48;

} // namespace

TEST(HostEditProgram, ZonesEditedWithTheMouseAreSavedWithControlSAndOnClose) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::string state = dir / "mine.qxt2";
    const std::string errors = dir / "stderr.txt";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Program program({"edit", state}, errors);
    ASSERT_TRUE(program.started());
    Window top = 0, view = 0;
    ASSERT_TRUE(waitFor([&] {
        return program.poll() || desktop.find("Tessaly2 \u2014 mine.qxt2", top, view);
    })) << readFile(errors);
    ASSERT_FALSE(program.poll()) << readFile(errors);
    // drawn: the lane heads are not black
    ASSERT_TRUE(waitFor([&] { return desktop.pixel(view, 20, int(rowY(0) * 0.25)) != 0; }));

    // The window shows what the headless screenshot of a new instance shows.
    {
        settle();
        const std::string shot = dir / "headless.png";
        Program screenshot({"screenshot", shot, "--quiet"}, dir / "shot.txt", false);
        ASSERT_TRUE(waitFor([&] { return screenshot.poll(); }, 60));
        ASSERT_EQ(screenshot.exitCode(), 0) << readFile(dir / "shot.txt");
        cairo_surface_t* headless = cairo_image_surface_create_from_png(shot.c_str());
        cairo_surface_t* window = desktop.grab(view);
        ASSERT_TRUE(window);
        ASSERT_EQ(cairo_image_surface_get_width(headless), cairo_image_surface_get_width(window));
        ASSERT_EQ(cairo_image_surface_get_height(headless), cairo_image_surface_get_height(window));
        const int width = cairo_image_surface_get_width(window),
                  height = cairo_image_surface_get_height(window);
        long differ = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const uint32_t a =
                    reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(headless) +
                                                      py * cairo_image_surface_get_stride(headless))[px];
                const uint32_t b = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(window) + py * cairo_image_surface_get_stride(window))[px];
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 2) {
                        ++differ;
                        break;
                    }
            }
        cairo_surface_destroy(headless);
        cairo_surface_destroy(window);
        // the program's transport plays, so its play cursor stands out; all else is the same drawing
        EXPECT_LT(differ, long(width) * height * 3 / 100)
            << differ << " of " << width * height << " pixels differ";
    }

    int saves = 0;
    auto save = [&] {
        desktop.controlKey(XK_s);
        ++saves;
        return waitFor([&] { return countOf(readFile(errors), "saved the state") == size_t(saves); });
    };
    // a click on an empty step makes a zone of that step
    desktop.click(view, stepX(4), rowY(0));
    settle();
    ASSERT_TRUE(save()) << readFile(errors);
    EXPECT_EQ(zonesOf(state, 0), (Zones{{4, 4}}));
    // its right end dragged to step 8
    desktop.drag(view, stepX(4, 0.9), rowY(0), stepX(8), rowY(0));
    settle();
    ASSERT_TRUE(save());
    EXPECT_EQ(zonesOf(state, 0), (Zones{{4, 8}}));
    // the header's undo takes the drag back
    desktop.click(view, kUndoX, kUndoY);
    settle();
    ASSERT_TRUE(save());
    EXPECT_EQ(zonesOf(state, 0), (Zones{{4, 4}}));
    // a right click deletes it
    desktop.click(view, stepX(4), rowY(0), 3);
    settle();
    ASSERT_TRUE(save());
    EXPECT_EQ(zonesOf(state, 0), Zones{});
    // made again by a press and a drag, on another lane
    desktop.drag(view, stepX(10), rowY(2), stepX(13), rowY(2));
    settle();
    ASSERT_TRUE(save());
    EXPECT_EQ(zonesOf(state, 2), (Zones{{10, 13}}));

    // closing through the window manager saves and ends the program
    std::remove(state.c_str());
    desktop.closeThroughWindowManager(top);
    ASSERT_TRUE(waitFor([&] { return program.poll(); })) << readFile(errors);
    EXPECT_EQ(program.exitCode(), 0) << readFile(errors);
    EXPECT_EQ(zonesOf(state, 2), (Zones{{10, 13}}));
    EXPECT_EQ(countOf(readFile(errors), "thread check"), 0u) << readFile(errors);

    // and the program's own view of the file lists it, steps counted from 1
    Program show({"state", "show", state}, dir / "show-errors.txt", false, dir / "show.txt");
    ASSERT_TRUE(waitFor([&] { return show.poll(); }, 60));
    ASSERT_EQ(show.exitCode(), 0) << readFile(dir / "show-errors.txt");
    const std::string shown = readFile(dir / "show.txt");
    EXPECT_TRUE(std::regex_search(shown, std::regex("\n +Grain +On +steps 11-14\n"))) << shown;
}

TEST(HostEditProgram, AStateThatCannotBeWrittenKeepsTheWindowOpen) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    // a folder that is a file: not even root writes there
    std::ofstream(dir / "plain").put('x');
    const std::string state = dir / "plain/mine.qxt2";
    const std::string errors = dir / "stderr.txt";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Program program({"edit", state}, errors);
    Window top = 0, view = 0;
    ASSERT_TRUE(waitFor([&] {
        return program.poll() || desktop.find("Tessaly2 \u2014 mine.qxt2", top, view);
    })) << readFile(errors);
    ASSERT_TRUE(waitFor([&] { return desktop.pixel(view, 20, int(rowY(0) * 0.25)) != 0; }));
    desktop.click(view, stepX(6), rowY(1));
    settle();
    desktop.controlKey(XK_s);
    ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 1; })) << readFile(errors);
    desktop.closeThroughWindowManager(top);
    ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 2; })) << readFile(errors);
    settle();
    EXPECT_FALSE(program.poll()) << "the window closed without its state";
    EXPECT_TRUE(desktop.find("Tessaly2 \u2014 mine.qxt2", top, view));
}

// Control+S and the close that fail part way (the file-size limit stands for a full disk) keep
// the state file byte for byte and leave no temporary file; the window stays open.
TEST(HostEditProgram, ASaveThatFailsPartWayKeepsTheOldStateFile) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::string state = dir / "mine.qxt2";
    {
        Program save({"state", "save", state, "--quiet"}, dir / "save.txt", false);
        ASSERT_TRUE(waitFor([&] { return save.poll(); }, 60));
        ASSERT_EQ(save.exitCode(), 0) << readFile(dir / "save.txt");
        std::remove((dir / "save.txt").c_str());
    }
    const std::string before = readFile(state);
    constexpr rlim_t kLimit = 1024; // the program's lines on stderr fit; a state does not
    ASSERT_GT(before.size(), kLimit);
    // stderr outside the folder, so that the folder holds the state file alone
    const std::string errors = dir.path.string() + "-stderr.txt";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    {
        Program program({"edit", state}, errors, true, "/dev/null", kLimit);
        Window top = 0, view = 0;
        ASSERT_TRUE(waitFor([&] {
            return program.poll() || desktop.find("Tessaly2 \u2014 mine.qxt2", top, view);
        })) << readFile(errors);
        ASSERT_TRUE(waitFor([&] { return desktop.pixel(view, 20, int(rowY(0) * 0.25)) != 0; }));
        desktop.click(view, stepX(6), rowY(1));
        settle();
        desktop.controlKey(XK_s);
        ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 1; })) << readFile(errors);
        EXPECT_NE(readFile(errors).find("cannot write '" + state + "': File too large"), std::string::npos)
            << readFile(errors);
        EXPECT_EQ(readFile(state), before);
        desktop.closeThroughWindowManager(top);
        ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 2; })) << readFile(errors);
        settle();
        EXPECT_FALSE(program.poll()) << "the window closed without its state";
        EXPECT_EQ(readFile(state), before);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"mine.qxt2"});
    }
    std::remove(errors.c_str());
}

TEST(HostEditProgram, WithoutADisplayItSaysSoAndFails) {
    HostTempDir dir;
    for (const bool unreachable : {false, true}) {
        const std::string errors = dir / "stderr.txt";
        if (unreachable) setenv("DISPLAY", ":9999", 1);
        Program program({"edit", dir / "mine.qxt2"}, errors, unreachable);
        ASSERT_TRUE(waitFor([&] { return program.poll(); }, 60));
        EXPECT_EQ(program.exitCode(), 1) << readFile(errors);
        EXPECT_NE(readFile(errors).find("DISPLAY"), std::string::npos) << readFile(errors);
        EXPECT_FALSE(std::ifstream(dir / "mine.qxt2").good());
    }
    if (!XvfbTestServer::display().empty()) setenv("DISPLAY", XvfbTestServer::display().c_str(), 1);
}

// The window of the host library with the real bundle, in this process.
class HostEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QX_REQUIRE_XVFB();
        ASSERT_TRUE(desktop.ok());
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
        host.transport().setSampleRate(44100);
        instance = host.createInstance(2, error);
        ASSERT_TRUE(instance) << error;
    }
    void TearDown() override {
        if (instance) instance->remove();
        instance.reset();
        host.unload();
    }
    // Turns of the window's loop until the condition holds.
    bool turnUntil(QxHostEditWindow& window, const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            XSync(desktop.x, False);
            window.turn(5);
            if (done()) return true;
        }
        return false;
    }
    void turns(QxHostEditWindow& window, int n = 10) {
        turnUntil(window, [&n] { return --n <= 0; });
    }
    std::map<std::string, double> values() const {
        std::map<std::string, double> out;
        for (const auto& p : instance->listParameters()) out[p.id] = p.value;
        return out;
    }

    Desktop desktop;
    QxHost host;
    std::unique_ptr<QxHostInstance> instance;
};

TEST_F(HostEditWindow, EditsFromTheWindowReachTheHostBalanced) {
    QxHostEditWindow window(*instance);
    std::string error;
    ASSERT_TRUE(window.open(std::string(), "Tessaly2 \u2014 balance", 0, error)) << error;
    const Window view = window.viewWindow();
    ASSERT_TRUE(view);
    turns(window);
    const auto before = values();

    // the wheel over the first knob of the parameter panel turns it: one parameter moves
    desktop.place(view, 558, 1320);
    for (int i = 0; i < 3; ++i) {
        desktop.button(4, true);
        desktop.button(4, false);
    }
    ASSERT_TRUE(turnUntil(window, [&] { return values() != before; })) << instance->touches().size();
    turns(window);
    std::vector<std::string> moved;
    for (const auto& [id, value] : values())
        if (std::fabs(value - before.at(id)) > 1e-6) moved.push_back(id);
    EXPECT_EQ(moved.size(), 1u);
    const double turned = values().at(moved.front());
    EXPECT_GT(turned, before.at(moved.front()));

    // a drag down on the same knob turns it back
    desktop.place(view, 558, 1320);
    desktop.button(1, true);
    turns(window, 3);
    desktop.place(view, 558, 1380);
    turns(window, 3);
    desktop.button(1, false);
    ASSERT_TRUE(turnUntil(window, [&] { return values().at(moved.front()) < turned; }));
    // a zone made with the mouse too
    desktop.click(view, stepX(3), rowY(1));
    turns(window);

    EXPECT_FALSE(instance->touches().empty());
    std::string why;
    std::string log;
    for (const auto& t : instance->touches()) log += (t.touched ? "+" : "-") + t.id + " ";
    EXPECT_TRUE(QxHostValidator::editsBalanced(*instance, why)) << why << ": " << log;
    window.close();
}

TEST_F(HostEditWindow, TheWindowShowsThePixelsOfTheHeadlessView) {
    QxHostEditWindow window(*instance);
    std::string error;
    ASSERT_TRUE(window.open(std::string(), "Tessaly2 \u2014 pixels", 0, error)) << error;
    turns(window);
    // a second instance of the same state on a headless parent view
    auto other = host.createInstance(2, error);
    ASSERT_TRUE(other) << error;
    qxsys::SysParentView headless(window.width(), window.height());
    other->viewContainer().setParentView(&headless);
    ASSERT_TRUE(other->openView(error)) << error;
    for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(other->runViewTimer(error)) << error;
    turns(window);

    cairo_surface_t* shown = desktop.grab(window.viewWindow());
    ASSERT_TRUE(shown);
    const int width = cairo_image_surface_get_width(shown), height = cairo_image_surface_get_height(shown);
    EXPECT_EQ(width, window.width());
    EXPECT_EQ(height, window.height());
    long differ = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const uint32_t a = reinterpret_cast<const uint32_t*>(
                cairo_image_surface_get_data(shown) + py * cairo_image_surface_get_stride(shown))[px];
            const VSTGUI::CColor b = headless.pixel(px, py);
            if (std::abs(int((a >> 16) & 0xff) - b.red) > 2 || std::abs(int((a >> 8) & 0xff) - b.green) > 2 ||
                std::abs(int(a & 0xff) - b.blue) > 2)
                ++differ;
        }
    cairo_surface_destroy(shown);
    EXPECT_EQ(differ, 0) << differ << " of " << width * height << " pixels differ";
    other->remove();
    window.close();
}

TEST_F(HostEditWindow, TenOpenCloseCyclesLeaveNoWindows) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned before = 0;
    ASSERT_TRUE(XQueryTree(desktop.x, DefaultRootWindow(desktop.x), &root, &parent, &children, &before));
    if (children) XFree(children);
    for (int cycle = 0; cycle < 10; ++cycle) {
        QxHostEditWindow window(*instance);
        std::string error;
        ASSERT_TRUE(window.open(std::string(), "Tessaly2 \u2014 cycle", 0, error)) << error;
        ASSERT_TRUE(window.viewWindow());
        turns(window, 3);
        window.close();
        EXPECT_FALSE(instance->hasView());
    }
    unsigned after = 0;
    XSync(desktop.x, False);
    ASSERT_TRUE(XQueryTree(desktop.x, DefaultRootWindow(desktop.x), &root, &parent, &children, &after));
    if (children) XFree(children);
    EXPECT_EQ(after, before);
}
