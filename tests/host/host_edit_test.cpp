// tessaly2-host edit under a virtual X server: the real program's window driven with XTest as a
// person drives it (zones made, dragged, undone, deleted; Control+S; closing through the window
// manager), its pixels against the headless screenshot, and the window of the host library with
// the real bundle: parameter edits from the window reach the host balanced, and open/close cycles
// leave nothing behind.
#include "HostDesktop.h"
#include "QxHost.h"
#include "QxHostEditWindow.h"
#include "QxHostStateFile.h"
#include "QxHostThreadCheck.h"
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

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The start and end steps of the used zones of a lane in pattern 0 of a saved state.
std::vector<std::pair<int, int>> zonesOf(const std::string& stateFile, int lane) {
    const auto client = hostStateOf(stateFile);
    if (!client) return {{-1, -1}};
    std::vector<std::pair<int, int>> zones;
    for (int slot = 0; slot < kT2DefaultZoneSlot; ++slot) {
        const T2ZoneData& z = client->engine.patterns[0][lane].zones[slot];
        if (z.isUsed()) zones.emplace_back(int(z.start), int(z.end));
    }
    return zones;
}

using Zones = std::vector<std::pair<int, int>>;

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

// A state that cannot be written (its folder turned into a file while the window is open: not
// even root writes there) keeps the window open on the first close, says so in its title, and a
// second close quits without saving; only Control+C ended such a window before.
TEST(HostEditProgram, AStateThatCannotBeWrittenKeepsTheWindowOpenUntilASecondClose) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    std::filesystem::create_directory(dir / "plain");
    const std::string state = dir / "plain/mine.qxt2";
    const std::string errors = dir / "stderr.txt";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    Program program({"edit", state}, errors);
    Window top = 0, view = 0;
    ASSERT_TRUE(waitFor([&] {
        return program.poll() || desktop.find("Tessaly2 \u2014 mine.qxt2", top, view);
    })) << readFile(errors);
    std::filesystem::remove(dir / "plain");
    std::ofstream(dir / "plain").put('x');
    ASSERT_TRUE(waitFor([&] { return desktop.pixel(view, 20, int(rowY(0) * 0.25)) != 0; }));
    desktop.click(view, stepX(6), rowY(1));
    // the click gives the editor the keyboard (a window closed before may have left it nowhere)
    ASSERT_TRUE(waitFor([&] { return desktop.focus() == view; }));
    desktop.controlKey(XK_s);
    ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 1; })) << readFile(errors);
    desktop.closeThroughWindowManager(top);
    ASSERT_TRUE(waitFor([&] { return countOf(readFile(errors), "not saved") == 2; })) << readFile(errors);
    EXPECT_EQ(countOf(readFile(errors), "close the window again to quit without saving"), 1)
        << readFile(errors);
    settle();
    EXPECT_FALSE(program.poll()) << "the window closed without its state";
    ASSERT_TRUE(desktop.find("Tessaly2 \u2014 mine.qxt2 \u2014 not saved: close again to quit without saving",
                             top, view));
    desktop.closeThroughWindowManager(top);
    ASSERT_TRUE(waitFor([&] { return program.poll(); }, 60)) << readFile(errors);
    EXPECT_EQ(program.exitCode(), 0) << readFile(errors);
    EXPECT_EQ(countOf(readFile(errors), "not saved"), 2) << readFile(errors);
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
        Program program({"edit", state}, errors, true, "/dev/null", {}, kLimit);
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

namespace {

// Where two pictures of the editor differ (RGB beyond a rounding step), and the box around it.
struct Difference {
    long count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
uint32_t rgbAt(cairo_surface_t* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x] &
           0xffffff;
}
// Over the rows from `top` to `bottom` (all of them by default).
Difference differenceOf(cairo_surface_t* a, cairo_surface_t* b, int top = 0, int bottom = 1 << 30) {
    Difference d;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int width = std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
    const int height =
        std::min({cairo_image_surface_get_height(a), cairo_image_surface_get_height(b), bottom});
    for (int y = std::max(top, 0); y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = rgbAt(a, x, y), q = rgbAt(b, x, y);
            bool differs = false;
            for (int shift = 0; shift < 24; shift += 8)
                differs = differs || std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 2;
            if (!differs) continue;
            ++d.count;
            d.minX = std::min(d.minX, x), d.maxX = std::max(d.maxX, x);
            d.minY = std::min(d.minY, y), d.maxY = std::max(d.maxY, y);
        }
    return d;
}
// Nothing differs but the play position, which a playing window shows and a still view does not:
// one step column (52 base pixels) of the loop strip above the lanes, and one of the lane grid,
// each on its own (the strip may show the position a step ahead of the grid's cursor). The rest of
// the window (header, lane heads, modulation strip, effect panel) is the same drawing.
::testing::AssertionResult onlyThePlayCursorDiffers(cairo_surface_t* a, cairo_surface_t* b, double scale) {
    const int stripTop = int(115 * scale), gridTop = int(185 * scale), gridBottom = int(995 * scale);
    const Difference all = differenceOf(a, b);
    const Difference strip = differenceOf(a, b, 0, gridTop), grid = differenceOf(a, b, gridTop);
    auto oneColumn = [scale](const Difference& d) {
        return d.count == 0 || d.maxX - d.minX <= int(52 * scale) + 2;
    };
    if (all.count == 0 ||
        (oneColumn(strip) && oneColumn(grid) && (strip.count == 0 || strip.minY >= stripTop) &&
         (grid.count == 0 || grid.maxY <= gridBottom)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << all.count << " pixels differ within (" << all.minX << ", " << all.minY << ") to (" << all.maxX
           << ", " << all.maxY << "), not the play position";
}

// Pixels below the lane grid, where the play cursor never draws, that differ between two pictures.
long differBelowTheGrid(cairo_surface_t* a, cairo_surface_t* b, double scale) {
    return differenceOf(a, b, int(995 * scale) + 1).count;
}

// The view once it stays the same below the lane grid over a settle (a resize or a press may still
// be drawn).
cairo_surface_t* grabSettled(Desktop& desktop, Window view, double scale) {
    cairo_surface_t* last = desktop.grab(view);
    waitFor([&] {
        settle();
        cairo_surface_t* now = desktop.grab(view);
        const bool same = last && now && differBelowTheGrid(last, now, scale) == 0;
        if (last) cairo_surface_destroy(last);
        last = now;
        return same;
    });
    return last;
}

// The view once a menu opened by the press just made is drawn: below the lane grid it differs from
// `before` in more than 1000 pixels, and then stays the same.
cairo_surface_t* grabWithMenu(Desktop& desktop, Window view, cairo_surface_t* before, double scale) {
    waitFor([&] {
        cairo_surface_t* now = desktop.grab(view);
        const long count = now ? differBelowTheGrid(before, now, scale) : 0;
        if (now) cairo_surface_destroy(now);
        return count > 1000;
    });
    return grabSettled(desktop, view, scale);
}

// The program under an environment of the test's own (its preferences), its window found.
struct EditSession {
    std::unique_ptr<Program> program;
    Window top = 0, view = 0;
    std::string title;
    bool start(Desktop& desktop, const std::vector<std::string>& arguments, const std::string& errors,
               const std::string& windowTitle, const std::vector<std::string>& environment) {
        title = windowTitle;
        program = std::make_unique<Program>(arguments, errors, true, "/dev/null", environment);
        if (!program->started()) return false;
        if (!waitFor([&] { return program->poll() || desktop.find(title, top, view); }) || program->poll())
            return false;
        // drawn: the lane heads are not black
        return waitFor([&] {
            int width = 0, height = 0;
            desktop.size(view, width, height);
            return desktop.pixel(view, 20, int(rowY(0) * width / 2048.0)) != 0;
        });
    }
    bool closeAndWait(Desktop& desktop) {
        desktop.closeThroughWindowManager(top);
        return waitFor([&] { return program->poll(); }) && program->exitCode() == 0;
    }
    // the editor's view, in a window of the same size or of the size given
    bool hasSize(Desktop& desktop, int width, int height, int windowWidth = 0, int windowHeight = 0) {
        // the editor's view window is made anew when it switches between zoomed and unzoomed
        desktop.find(title, top, view);
        int w = 0, h = 0, tw = 0, th = 0;
        desktop.size(view, w, h);
        desktop.size(top, tw, th);
        return w == width && h == height && tw == (windowWidth ? windowWidth : width) &&
               th == (windowHeight ? windowHeight : height);
    }
};

std::string sizeText(Desktop& desktop, Window w) {
    int width = 0, height = 0;
    desktop.size(w, width, height);
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

TEST(HostEditProgram, TheEditorFollowsItsWindowDrawsAsTheScreenshotAndKeepsItsZoom) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    // preferences of the test's own: the zoom chosen is one of them
    const std::vector<std::string> env = {"QX_PREFS_DIR=" + dir / "prefs"};
    const std::string state = dir / "zoom.qxt2", title = "Tessaly2 \u2014 zoom.qxt2";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    EditSession session;
    // the pointer away from where the window opens, so that nothing is drawn hovered
    XTestFakeMotionEvent(desktop.x, DefaultScreen(desktop.x), 2550, 1590, 0);
    XSync(desktop.x, False);
    // --zoom 1 is the unzoomed editor
    ASSERT_TRUE(session.start(desktop, {"edit", state, "--zoom", "1"}, dir / "e1.txt", title, env))
        << readFile(dir / "e1.txt");
    EXPECT_TRUE(waitFor([&] { return session.hasSize(desktop, 2048, 1440); }))
        << sizeText(desktop, session.view);

    // The host window sized by hand: the editor takes the largest step that fits, the host window
    // follows it, and the screenshot at that zoom is the window's picture.
    struct Case {
        double zoom; // the window made that share of the base size
        int width, height;
        bool shot; // a zoom the editor has a step for: the screenshot draws at it
    };
    for (const Case& k :
         {Case{0.45, 921, 648, true}, Case{0.83, 1638, 1152, false}, Case{0.75, 1536, 1080, true},
          Case{0.3, 921, 648, false}, Case{1.0, 2048, 1440, true}}) {
        SCOPED_TRACE(k.zoom);
        const int w = int(std::lround(2048 * k.zoom)), h = int(std::lround(1440 * k.zoom));
        XResizeWindow(desktop.x, session.top, unsigned(w), unsigned(h));
        XSync(desktop.x, False);
        // a window larger than the step keeps its size (the rest is margin); a smaller one is
        // grown to the smallest step
        const bool larger = w > k.width;
        ASSERT_TRUE(waitFor([&] {
            return larger ? session.hasSize(desktop, k.width, k.height, w, h)
                          : session.hasSize(desktop, k.width, k.height);
        })) << sizeText(desktop, session.view)
            << " " << sizeText(desktop, session.top);
        if (!k.shot) continue;
        settle();
        settle();
        const std::string shot = dir / "shot.png";
        Program screenshot({"screenshot", shot, "--quiet", "--zoom", std::to_string(k.zoom)},
                           dir / "shot.txt", false, "/dev/null", env);
        ASSERT_TRUE(waitFor([&] { return screenshot.poll(); }, 60));
        ASSERT_EQ(screenshot.exitCode(), 0) << readFile(dir / "shot.txt");
        cairo_surface_t* headless = cairo_image_surface_create_from_png(shot.c_str());
        cairo_surface_t* window = desktop.grab(session.view);
        ASSERT_TRUE(window);
        EXPECT_EQ(cairo_image_surface_get_width(headless), k.width);
        EXPECT_EQ(cairo_image_surface_get_height(headless), k.height);
        EXPECT_TRUE(onlyThePlayCursorDiffers(headless, window, k.width / 2048.0));
        cairo_surface_destroy(headless);
        cairo_surface_destroy(window);
    }

    // Settings, Zoom, 150 %: the window grows, and the next start opens at that zoom again.
    desktop.click(session.view, 2008, 48);
    settle();
    desktop.click(session.view, 785, 885);
    settle();
    desktop.click(session.view, 984, 696);
    ASSERT_TRUE(waitFor([&] { return session.hasSize(desktop, 1536, 1080); }))
        << sizeText(desktop, session.view);
    ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(dir / "e1.txt");
    // a screenshot at another zoom leaves the zoom chosen as it was
    {
        Program screenshot({"screenshot", dir / "small.png", "--quiet", "--zoom", "0.45"}, dir / "shot.txt",
                           false, "/dev/null", env);
        ASSERT_TRUE(waitFor([&] { return screenshot.poll(); }, 60));
        ASSERT_EQ(screenshot.exitCode(), 0) << readFile(dir / "shot.txt");
    }
    ASSERT_TRUE(session.start(desktop, {"edit", state}, dir / "e2.txt", title, env))
        << readFile(dir / "e2.txt");
    EXPECT_TRUE(session.hasSize(desktop, 1536, 1080)) << sizeText(desktop, session.view);
    ASSERT_TRUE(session.closeAndWait(desktop));
}

namespace {

// The editor's zoom steps as window sizes (base 2048 x 1440 at half scale, steps 0.9 to 2.0).
std::vector<std::pair<int, int>> stepSizes() {
    std::vector<std::pair<int, int>> sizes;
    for (int tenth = 9; tenth <= 20; ++tenth) {
        const float scale = 0.5f * (float(tenth) / 10.0f);
        sizes.emplace_back(int(2048 * scale), int(1440 * scale));
    }
    return sizes;
}

// the background bitmap's colour, which fills a window larger than the editor
constexpr uint32_t kMarginColour = 0x141217;

} // namespace

TEST(HostEditProgram, EveryWindowSizeIsAnsweredTheSameWayFromEveryStep) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::vector<std::string> env = {"QX_PREFS_DIR=" + dir / "prefs"};
    const std::string state = dir / "sizes.qxt2", title = "Tessaly2 \u2014 sizes.qxt2";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    XTestFakeMotionEvent(desktop.x, DefaultScreen(desktop.x), 2550, 1590, 0);
    XSync(desktop.x, False);
    EditSession session;
    // --zoom below the smallest step opens at the smallest, the window made to match
    ASSERT_TRUE(session.start(desktop, {"edit", state, "--zoom", "0.3"}, dir / "e.txt", title, env))
        << readFile(dir / "e.txt");
    ASSERT_TRUE(waitFor([&] { return session.hasSize(desktop, 921, 648); }))
        << sizeText(desktop, session.top);

    // Window size asked for, the editor's answer, and the window's size after it.
    struct Case {
        int width, height;    // the window sized by hand
        int viewW, viewH;     // the step the editor takes
        int windowW, windowH; // the window then (the host asked to match when nothing fits)
    };
    const Case cases[] = {
        {700, 500, 921, 648, 921, 648},    // nothing fits: the smallest step, the window grown
        {600, 1400, 921, 648, 921, 648},   // too narrow, tall enough: the same
        {1100, 760, 1024, 720, 1100, 760}, // between steps: the step that fits, margins
        {1700, 1195, 1638, 1152, 1700, 1195},
    };
    auto resize = [&](int w, int h) {
        XResizeWindow(desktop.x, session.top, unsigned(w), unsigned(h));
        XSync(desktop.x, False);
    };
    auto shows = [&](int viewW, int viewH, int windowW, int windowH) {
        return session.hasSize(desktop, viewW, viewH, windowW, windowH);
    };
    const auto steps = stepSizes();
    // from every step, and from a window below the smallest
    for (size_t from = 0; from <= steps.size(); ++from) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "from step " << from << " to " << k.width << "x" << k.height);
            if (from < steps.size()) {
                resize(steps[from].first, steps[from].second);
                ASSERT_TRUE(waitFor([&] {
                    return shows(steps[from].first, steps[from].second, steps[from].first,
                                 steps[from].second);
                })) << sizeText(desktop, session.view)
                    << " in " << sizeText(desktop, session.top);
            } else {
                resize(500, 300);
                ASSERT_TRUE(waitFor([&] { return shows(921, 648, 921, 648); }));
            }
            resize(k.width, k.height);
            ASSERT_TRUE(waitFor([&] { return shows(k.viewW, k.viewH, k.windowW, k.windowH); }))
                << sizeText(desktop, session.view) << " in " << sizeText(desktop, session.top);
            settle();
            if (k.windowW > k.viewW) {
                // the margins are the skin's background, right and below
                EXPECT_TRUE(waitFor([&] {
                    return desktop.pixel(session.top, k.windowW - 2, k.viewH / 2) == kMarginColour &&
                           desktop.pixel(session.top, k.viewW / 2, k.windowH - 2) == kMarginColour;
                })) << "right "
                    << std::hex << desktop.pixel(session.top, k.windowW - 2, k.viewH / 2) << ", below "
                    << desktop.pixel(session.top, k.viewW / 2, k.windowH - 2);
            }
            // the modulation mode menu opens whole inside the window (at every fourth start)
            if (from % 4 != 0) continue;
            cairo_surface_t* before = grabSettled(desktop, session.view, k.viewW / 2048.0);
            desktop.clickSettled(session.view, 240, 1016);
            cairo_surface_t* open = grabWithMenu(desktop, session.view, before, k.viewW / 2048.0);
            const Difference menu = differenceOf(before, open);
            EXPECT_GT(menu.count, 1000) << "no menu opened";
            EXPECT_LT(menu.maxY, k.viewH - 2) << "the menu reaches the window's edge";
            cairo_surface_destroy(before);
            cairo_surface_destroy(open);
            desktop.key(XK_Escape, true);
            desktop.key(XK_Escape, false);
            desktop.clickSettled(session.view, 1450, 20);
        }
    }
    ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(dir / "e.txt");
}

TEST(HostEditProgram, ArrowKeysStepThePresetsOnceTheEditorWasClicked) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    // three presets in a content folder named by preferences of the test's own
    const std::string content = dir / "content";
    std::filesystem::create_directories(content + "/Presets/Bank");
    std::filesystem::create_directories(dir / "prefs");
    std::ofstream(dir / "prefs/com.quorvix.Tessaly2.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>contentpath</key>\n\t<string>"
        << content << "/</string>\n</dict>\n</plist>\n";
    const std::vector<std::string> env = {"QX_PREFS_DIR=" + dir / "prefs"};
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        Program save({"state", "save", content + "/Presets/Bank/" + name + ".qxt2", "--quiet"},
                     dir / "save.txt", false, "/dev/null", env);
        ASSERT_TRUE(waitFor([&] { return save.poll(); }, 60));
        ASSERT_EQ(save.exitCode(), 0) << readFile(dir / "save.txt");
    }
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    EditSession session;
    const std::string errors = dir / "errors.txt";
    ASSERT_TRUE(session.start(desktop, {"edit", dir / "keys.qxt2"}, errors, "Tessaly2 \u2014 keys.qxt2", env))
        << readFile(errors);
    // the preset's name in the header (base 350..600 x 30..66, the window at zoom 0.5)
    auto name = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 15; y < 33; ++y)
            for (int x = 175; x < 300; ++x) pixels.push_back(desktop.pixel(session.view, x, y));
        return pixels;
    };
    auto press = [&](KeySym key) {
        desktop.key(key, true);
        desktop.key(key, false);
    };
    const auto first = name();
    // a click on the header's empty background gives the editor the keyboard
    desktop.click(session.view, 1450, 20);
    ASSERT_TRUE(waitFor([&] { return desktop.focus() == session.view; }))
        << "the click gives the editor the keyboard";
    press(XK_Right);
    ASSERT_TRUE(waitFor([&] { return name() != first; })) << "Right stepped to the next preset";
    const auto second = name();
    press(XK_Right);
    ASSERT_TRUE(waitFor([&] { return name() != second && name() != first; }));
    press(XK_Left);
    ASSERT_TRUE(waitFor([&] { return name() == second; })) << "Left stepped back";
    // a key the editor does not use still reaches the host: Control+S saves
    desktop.controlKey(XK_s);
    EXPECT_TRUE(waitFor([&] { return countOf(readFile(errors), "saved the state") == 1; }))
        << readFile(errors);
    ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(errors);
}

// One window of the host library on a playing transport for the whole suite, beside a headless
// view of a second, still instance of the same state: the panels opened in both must look alike,
// dimming and all, whatever the play cursor redrew meanwhile.
class HostEditPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!XvfbTestServer::installed() || XvfbTestServer::display().empty()) return;
        s = new Shared;
        if (!s->desktop.ok() || !s->host.load(QX_TEST_BUNDLE, s->error)) return;
        s->host.transport().setSampleRate(44100);
        s->host.transport().setTempo(240);
        s->playing = s->host.createInstance(2, s->error);
        s->still = s->host.createInstance(2, s->error);
        if (!s->playing || !s->still) return;
        s->window = std::make_unique<QxHostEditWindow>(*s->playing);
        if (!s->window->open(std::string(), "Tessaly2 \u2014 panels", 0, s->error)) return;
        s->headless = std::make_unique<qxsys::SysParentView>(s->window->width(), s->window->height());
        s->still->viewContainer().setParentView(s->headless.get());
        if (!s->still->openView(s->error)) return;
        s->playing->prepare(512);
        s->host.transport().setPlaying(true);
        s->audio = std::thread([] {
            QxHostThreadCheck::markAudioThread();
            QxHostInstance* self = s->playing.get();
            while (s->run.load()) {
                self->setBlock(512);
                s->host.processBlock(&self, 1, 512);
                std::this_thread::sleep_for(std::chrono::milliseconds(11));
            }
        });
        s->ready = true;
    }
    static void TearDownTestSuite() {
        if (!s) return;
        s->run.store(false);
        if (s->audio.joinable()) s->audio.join();
        s->host.transport().setPlaying(false);
        if (s->window) s->window->close();
        if (s->still) {
            if (s->still->hasView()) s->still->closeView();
            s->still->viewContainer().setParentView(nullptr);
            s->still->remove();
        }
        if (s->playing) s->playing->remove();
        s->window.reset();
        s->playing.reset();
        s->still.reset();
        s->host.unload();
        delete s;
        s = nullptr;
    }
    void SetUp() override {
        QX_REQUIRE_XVFB();
        ASSERT_TRUE(s && s->ready) << (s ? s->error : std::string());
    }

    void turns(int n) {
        for (int i = 0; i < n; ++i) {
            XSync(s->desktop.x, False);
            s->window->turn(5);
        }
    }
    // the same press and release in the window (through the X server) and on the still view
    void clickBoth(double baseX, double baseY) {
        s->desktop.click(s->window->viewWindow(), baseX, baseY);
        // away from the editor, so that nothing in the window is drawn hovered
        XTestFakeMotionEvent(s->desktop.x, DefaultScreen(s->desktop.x), 2500, 1590, 0);
        XSync(s->desktop.x, False);
        turns(10);
        qxsys::SysNativeView* view = s->headless->subviews().at(0);
        qxsys::SysMouseEvent e;
        const double scale = s->window->width() / 2048.0;
        e.x = baseX * scale;
        e.y = baseY * scale;
        view->mouseDown(e);
        view->mouseUp(e);
        view->mouseExited();
        for (int tick = 0; tick < 2; ++tick) s->still->runViewTimer(s->error);
    }
    ::testing::AssertionResult windowLikeStill() {
        for (int tick = 0; tick < 2; ++tick) s->still->runViewTimer(s->error);
        turns(3);
        cairo_surface_t* shown = s->desktop.grab(s->window->viewWindow());
        if (!shown) return ::testing::AssertionFailure() << "no window to grab";
        const auto result =
            onlyThePlayCursorDiffers(shown, s->headless->surface(), s->window->width() / 2048.0);
        cairo_surface_destroy(shown);
        return result;
    }

    struct Shared {
        Desktop desktop;
        QxHost host;
        std::string error;
        std::unique_ptr<QxHostInstance> playing, still;
        std::unique_ptr<QxHostEditWindow> window;
        std::unique_ptr<qxsys::SysParentView> headless;
        std::thread audio;
        std::atomic<bool> run{true};
        bool ready = false;
    };
    static inline Shared* s = nullptr;
};

TEST_F(HostEditPanels, EachModalPanelDimsTheWholeWindowAndClosingRestoresIt) {
    turns(20);
    ASSERT_TRUE(windowLikeStill()) << "before any panel";
    // the panel's opener, and a press that closes it again (its close button, or outside it)
    struct Panel {
        const char* name;
        double openX, openY, closeX, closeY;
    };
    for (const Panel& p : {Panel{"settings", 2008, 48, 1542, 358}, Panel{"browser", 467, 47, 1542, 228},
                           Panel{"about", 120, 40, 1900, 1300}}) {
        SCOPED_TRACE(p.name);
        clickBoth(p.openX, p.openY);
        EXPECT_TRUE(windowLikeStill()) << "just opened";
        // the cursor runs on under the dimming for a few steps (a step is 62 ms at 240 BPM)
        turns(40);
        EXPECT_TRUE(windowLikeStill()) << "after the cursor moved";
        clickBoth(p.closeX, p.closeY);
        EXPECT_TRUE(windowLikeStill()) << "closed";
        turns(40);
        EXPECT_TRUE(windowLikeStill()) << "closed, after the cursor moved";
    }
}

// Two resizes a few milliseconds apart ended at the editor's step, not at the size last asked: the
// editor's request to grow a window too small for it was carried out after it had already answered
// the newer size, so an old answer overrode the user's last resize.
TEST(HostEditProgram, TheLastSizeAskedWinsWhateverTheTiming) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::vector<std::string> env = {"QX_PREFS_DIR=" + dir / "prefs"};
    const std::string state = dir / "last.qxt2", title = "Tessaly2 \u2014 last.qxt2";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    XTestFakeMotionEvent(desktop.x, DefaultScreen(desktop.x), 2550, 1590, 0);
    XSync(desktop.x, False);
    EditSession session;
    ASSERT_TRUE(session.start(desktop, {"edit", state, "--zoom", "0.5"}, dir / "e.txt", title, env))
        << readFile(dir / "e.txt");
    const auto steps = stepSizes();
    // the window a size asked ends at (the smallest step when nothing fits) and the step it shows
    auto answer = [&](int w, int h, int& viewW, int& viewH, int& windowW, int& windowH) {
        viewW = steps[0].first, viewH = steps[0].second;
        for (const auto& [sw, sh] : steps)
            if (sw <= w && sh <= h) viewW = sw, viewH = sh;
        const bool fits = steps[0].first <= w && steps[0].second <= h;
        windowW = fits ? w : viewW;
        windowH = fits ? h : viewH;
    };
    auto run = [&](const std::vector<std::pair<int, int>>& sizes, const std::vector<int>& pausesUs) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            XResizeWindow(desktop.x, session.top, unsigned(sizes[i].first), unsigned(sizes[i].second));
            XFlush(desktop.x);
            if (pausesUs[i % pausesUs.size()] > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(pausesUs[i % pausesUs.size()]));
        }
        XSync(desktop.x, False);
        int viewW = 0, viewH = 0, windowW = 0, windowH = 0;
        answer(sizes.back().first, sizes.back().second, viewW, viewH, windowW, windowH);
        const bool reached =
            waitFor([&] { return session.hasSize(desktop, viewW, viewH, windowW, windowH); });
        // and it stays: no old answer arrives late
        settle();
        settle();
        return ::testing::AssertionResult(reached && session.hasSize(desktop, viewW, viewH, windowW, windowH))
               << "asked " << sizes.back().first << "x" << sizes.back().second << ": the editor shows "
               << sizeText(desktop, session.view) << " in " << sizeText(desktop, session.top);
    };
    // bursts: a size nothing fits and a size with margins, both ways round, at once and a few
    // milliseconds apart
    const std::vector<std::vector<std::pair<int, int>>> bursts = {
        {{500, 400}, {1458, 1178}}, {{1458, 1178}, {500, 400}}, {{2100, 1500}, {600, 450}, {1300, 900}}};
    for (int pauseUs : {0, 3000})
        for (const auto& burst : bursts) EXPECT_TRUE(run(burst, {pauseUs})) << "pause " << pauseUs << " us";
    // storms of 100 sizes over the whole range, small and large, with pauses of 0 to 3 ms
    std::mt19937 random(46);
    for (int storm = 0; storm < 2; ++storm) {
        std::vector<std::pair<int, int>> sizes;
        std::vector<int> pauses;
        for (int i = 0; i < 100; ++i) {
            sizes.emplace_back(std::uniform_int_distribution<int>(300, 2200)(random),
                               std::uniform_int_distribution<int>(200, 1550)(random));
            pauses.push_back(std::uniform_int_distribution<int>(0, 3000)(random));
        }
        EXPECT_TRUE(run(sizes, pauses)) << "storm " << storm;
    }
    ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(dir / "e.txt");
}

// Preset names in Japanese were drawn as empty boxes in the browser: the skin's font lacks the
// characters and the kit drew its missing-glyph box instead of a desktop font that has them.
TEST(HostEditProgram, TheBrowserDrawsNamesInScriptsTheSkinsFontLacks) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::string documents = dir / "home/Documents";
    const std::string user = documents + "/Quorvix/Tessaly2/Presets/User/";
    std::filesystem::create_directories(user);
    // listed in this order: a Latin name, the Japanese one, and one of a character no font has,
    // which draws the missing-glyph boxes (only listed: their bytes are never read)
    for (const char* name : {"Aaa", "\u96E8\u306E\u65E5", "\U0010FFFD\U0010FFFD\U0010FFFD"})
        std::ofstream(user + name + ".qxt2") << "x";
    const std::vector<std::string> env = {"HOME=" + (dir / "home"), "XDG_DOCUMENTS_DIR=" + documents,
                                          "QX_PREFS_DIR=" + (dir / "prefs"),
                                          "XDG_CONFIG_HOME=" + (dir / "config")};
    const std::string state = dir / "names.qxt2", title = "Tessaly2 \u2014 names.qxt2";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    XTestFakeMotionEvent(desktop.x, DefaultScreen(desktop.x), 2550, 1590, 0);
    XSync(desktop.x, False);
    EditSession session;
    ASSERT_TRUE(session.start(desktop, {"edit", state, "--zoom", "1"}, dir / "e.txt", title, env))
        << readFile(dir / "e.txt");
    desktop.clickSettled(session.view, 467, 47); // the browser
    settle();
    desktop.clickSettled(session.view, 697, 328); // its User folder
    settle();
    // the second and third preset rows (56 base units apart, from 332), their text part
    auto row = [&](int i) { return desktop.pixels(session.view, 1064, 332 + 56 * i - 20, 420, 40); };
    auto ink = [](const std::vector<uint32_t>& p) {
        return std::count_if(p.begin(), p.end(), [&](uint32_t c) { return c != p.back(); });
    };
    EXPECT_TRUE(waitFor([&] { return ink(row(2)) > 50; })) << "the third row is listed";
    const std::vector<uint32_t> japanese = settledRead([&] { return row(1); }), boxes = row(2);
    EXPECT_GT(ink(japanese), 50);
    EXPECT_NE(japanese, boxes) << "the Japanese name is drawn as missing-glyph boxes";
    ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(dir / "e.txt");
}

namespace {

// The leftmost pixel of row y where two pictures differ (-1: none).
int firstDifferenceInRow(cairo_surface_t* a, cairo_surface_t* b, int y) {
    const Difference d = differenceOf(a, b, y, y + 1);
    return d.count ? d.minX : -1;
}

} // namespace

// The effect panel's Dry/Wet menu and a Load Preset menu of five rows reached the window's last row
// at 100 % and 200 %, their bottom padding and rounded corners cut off.
TEST(HostEditProgram, TheEffectPanelsMenusAreDrawnWholeAtTheWindowsBottom) {
    QX_REQUIRE_XVFB();
    HostTempDir dir;
    const std::string documents = dir / "home/Documents";
    const std::string presets = documents + "/Quorvix/Tessaly2/Effect Presets/Looper A/";
    std::filesystem::create_directories(presets);
    for (const char* name : {"Ambient", "Bass", "Keys", "Pad", "Wide"})
        std::ofstream(presets + name + ".qxts") << "x";
    const std::vector<std::string> env = {"HOME=" + (dir / "home"), "XDG_DOCUMENTS_DIR=" + documents,
                                          "QX_PREFS_DIR=" + (dir / "prefs"),
                                          "XDG_CONFIG_HOME=" + (dir / "config")};
    const std::string state = dir / "menus.qxt2", title = "Tessaly2 \u2014 menus.qxt2";
    Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    for (double zoom : {0.5, 1.0}) {
        SCOPED_TRACE(zoom);
        XTestFakeMotionEvent(desktop.x, DefaultScreen(desktop.x), 2550, 1590, 0);
        XSync(desktop.x, False);
        EditSession session;
        ASSERT_TRUE(session.start(desktop, {"edit", state, "--zoom", std::to_string(zoom)}, dir / "e.txt",
                                  title, env))
            << readFile(dir / "e.txt");
        desktop.clickSettled(session.view, stepX(4), rowY(0)); // a zone of Looper A, selected
        settle();
        const int height = int(std::lround(1440 * zoom));
        struct Menu {
            const char* name;
            double x, y;
        };
        for (const Menu& m : {Menu{"Dry/Wet", 1940, 1409}, Menu{"Load Preset", 138, 1320}}) {
            SCOPED_TRACE(m.name);
            desktop.clickSettled(session.view, 1450, 20);
            settle();
            cairo_surface_t* before = grabSettled(desktop, session.view, zoom);
            desktop.clickSettled(session.view, m.x, m.y);
            cairo_surface_t* open = grabWithMenu(desktop, session.view, before, zoom);
            const Difference list = differenceOf(before, open);
            EXPECT_GT(list.count, 1000) << "no menu opened";
            // a margin below the list, and its bottom row narrower than the rows above it: the
            // rounded corners are there
            EXPECT_LT(list.maxY, height - 1);
            const int bottomLeft = firstDifferenceInRow(before, open, list.maxY);
            const int aboveLeft = firstDifferenceInRow(before, open, list.maxY - int(20 * zoom));
            EXPECT_GT(bottomLeft, aboveLeft) << "the bottom corners are cut";
            cairo_surface_destroy(before);
            cairo_surface_destroy(open);
            desktop.key(XK_Escape, true);
            desktop.key(XK_Escape, false);
        }
        ASSERT_TRUE(session.closeAndWait(desktop)) << readFile(dir / "e.txt");
    }
}
