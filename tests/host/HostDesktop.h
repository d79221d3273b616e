#pragma once
// Shared by the suites that drive tessaly2-host's window under the test's own X server: the
// program started as a child, the test's own X connection with XTest input and pixel reads, and a
// saved state read back by a plug-in object of the test's own.
#include "HostTestSupport.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Waiting for another process or the server: polls until the condition holds, false after `seconds`.
inline bool waitFor(const std::function<bool()>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A small file of /proc as text; empty once the process or thread has gone.
inline std::string procText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

// The test's child processes (the program under test, the X server).
inline std::vector<std::string> childProcesses() {
    std::vector<std::string> children;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = procText(entry.path() / "stat");
        // the name in parentheses may hold spaces: the fields are counted after it
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state, parent;
        if (fields >> state >> parent && parent == self) children.push_back(entry.path());
    }
    return children;
}

// The main thread's state letter of a process ('S' asleep, 'R' running or ready to), 0 once gone.
inline char processState(const std::string& process) {
    const std::string stat = procText(process + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Lets another process take the input just sent (its loop turns every 15 ms): 200 ms, and then on a
// loaded machine, where the test's programs may still wait for a core, until they are all found
// asleep twice running (at most some seconds more).
inline void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> children = childProcesses();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int asleep = 0; asleep < 2 && std::chrono::steady_clock::now() < giveUp;) {
        const bool all = std::all_of(children.begin(), children.end(), [](const std::string& child) {
            const char state = processState(child);
            return state == 'S' || state == 0 || state == 'Z';
        });
        asleep = all ? asleep + 1 : 0;
        if (asleep < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What `read` gives once it stays the same over a settle (a panel just opened may still be drawing).
template <class Read> auto settledRead(Read read) {
    auto last = read();
    waitFor([&] {
        settle();
        auto now = read();
        return std::exchange(last, now) == now;
    });
    return last;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program, started with its stderr in a file; with a file-size limit, a write past it fails.
class Program {
public:
    // `environment` holds NAME=VALUE entries that replace or add to the test's own.
    Program(const std::vector<std::string>& arguments, const std::string& errorFile, bool withDisplay = true,
            const std::string& outputFile = "/dev/null", const std::vector<std::string>& environment = {},
            rlim_t fileSizeLimit = 0) {
        std::vector<std::string> all = {QX_HOST_PROGRAM, "--bundle", QX_TEST_BUNDLE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        auto replaced = [&environment](const char* entry) {
            for (const std::string& e : environment)
                if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if ((withDisplay || std::strncmp(*e, "DISPLAY=", 8) != 0) && !replaced(*e)) env.push_back(*e);
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid = hostStartProgram(all, outputFile, errorFile, fileSizeLimit, envp.data());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }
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

// The test's own connection: finds the program's window, sends input through XTest, reads pixels.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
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
    // window pixels per base unit of the editor (2048 x 1440)
    double scale(Window view) {
        int width = 0, height = 0;
        size(view, width, height);
        return width / 2048.0;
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
    // the pixels of a rectangle in base coordinates
    std::vector<uint32_t> pixels(Window view, double baseX, double baseY, double w, double h) {
        const double s = scale(view);
        XImage* image = XGetImage(x, view, int(baseX * s), int(baseY * s), unsigned(std::max(1.0, w * s)),
                                  unsigned(std::max(1.0, h * s)), AllPlanes, ZPixmap);
        std::vector<uint32_t> out;
        if (!image) return out;
        for (int py = 0; py < image->height; ++py)
            for (int px = 0; px < image->width; ++px)
                out.push_back(uint32_t(XGetPixel(image, px, py)) & 0xffffff);
        XDestroyImage(image);
        return out;
    }
    // Input at a point of the editor's base coordinates, scaled to the window.
    void place(Window view, double baseX, double baseY) {
        const double s = scale(view);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(x, view, DefaultRootWindow(x), int(std::lround(baseX * s)),
                              int(std::lround(baseY * s)), &rootX, &rootY, &child);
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
    // A click the program's loop sees as a person's: the pointer arrives first, and the program
    // has taken the click before the next input.
    void clickSettled(Window view, double baseX, double baseY, unsigned b = 1) {
        place(view, baseX, baseY);
        settle();
        button(b, true);
        button(b, false);
        settle();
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
    void wheelUp(Window view, double baseX, double baseY, int steps) {
        place(view, baseX, baseY);
        settle();
        for (int i = 0; i < steps; ++i) {
            button(4, true);
            button(4, false);
        }
        settle();
    }
    Window focus() {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(x, &f, &revert);
        return f;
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

inline VstIntPtr hostSilentCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// A plug-in object of the test's own holding a saved state, or null.
inline std::unique_ptr<QxUniClient> hostStateOf(const std::string& stateFile) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!QxHostStateFile::readBytes(stateFile, bytes, error)) return nullptr;
    auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
    if (client->dispatcher(effSetChunk, 0, VstInt32(bytes.size()), bytes.data(), 0) == 0) return nullptr;
    return client;
}
