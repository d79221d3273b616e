// tessaly2-host edit under a virtual X server, driven with XTest: the file dialogs of the window
// answered by a stand-in zenity on PATH (its arguments, the files written, a second click while
// one is open, the window drawing on meanwhile, an effect preset loaded back from the preset
// menu), and a pattern copied and pasted with the pattern keys' menu, then undone.
#include "HostTestSupport.h"
#include "QxDynamicWriteChunk.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"
#include "platform/XvfbTestServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Lets the program take the input just sent (its loop turns every 15 ms).
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program with the test's environment and some variables of its own.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
            const std::string& errorFile) {
        std::vector<std::string> all = {QX_HOST_PROGRAM, "--bundle", QX_TEST_BUNDLE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& v : variables)
                replaced = replaced || v.compare(0, name.size() + 1, name + "=") == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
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
    ~Desktop() {
        if (x) XCloseDisplay(x);
    }
    bool ok() {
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
    double scale(Window view) {
        XWindowAttributes a{};
        XGetWindowAttributes(x, view, &a);
        return a.width / 2048.0;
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
        settle();
        button(b, true);
        button(b, false);
        settle();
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
    void controlKey(KeySym sym) {
        const auto key = [this](KeySym k, bool down) {
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, k), down, 0);
            XSync(x, False);
        };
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

VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// A plug-in object of the test's own holding a saved state, or null.
std::unique_ptr<QxUniClient> stateOf(const std::string& stateFile) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!QxHostStateFile::readBytes(stateFile, bytes, error)) return nullptr;
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    if (client->dispatcher(effSetChunk, 0, VstInt32(bytes.size()), bytes.data(), 0) == 0) return nullptr;
    return client;
}

// One pattern as words: its lanes (zones, default zones included), loop range and step rate.
std::vector<uint32_t> patternWords(const T2Engine& engine, int p) {
    QxDynamicWriteChunk chunk;
    for (const auto& lane : engine.patterns[p]) lane.write(chunk);
    std::vector<uint32_t> words(chunk.data(), chunk.data() + chunk.wordCount());
    words.push_back(uint32_t(engine.loopStart[p]));
    words.push_back(uint32_t(engine.loopEnd[p]));
    words.push_back(uint32_t(engine.stepRate[p] * 1000));
    return words;
}

// Base coordinates of the editor.
constexpr double kZoneX = 307 + 52 * 4 + 25, kZoneY = 190 + 28; // step 4 of Looper A's lane
constexpr double kKnobX = 558, kKnobY = 1320;                   // the panel's first knob
constexpr double kHeaderSaveX = 708, kHeaderSaveY = 48;
constexpr double kPanelSaveX = 374, kPanelSaveY = 1320;
constexpr double kLoadPresetX = 138, kLoadPresetY = 1320;
constexpr double kFirstPresetRowX = 468, kFirstPresetRowY = 1364;
constexpr double kUndoX = 1682, kUndoY = 48;

class EditDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        QX_REQUIRE_XVFB();
        ASSERT_TRUE(desktop.ok());
        fs::create_directories(dir.path / "bin");
        // records its arguments, one per line, and keeps its dialog open until the test lets it go;
        // then answers the path in the answer file, or cancels (status 1) when there is none
        const std::string stub = dir / "bin/zenity";
        std::ofstream(stub)
            << "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZENITY_DIR/zenity.log\"; done\n"
               "printf -- '--end--\\n' >> \"$ZENITY_DIR/zenity.log\"\n"
               "echo $$ > \"$ZENITY_DIR/pid\"\n"
               "while [ ! -e \"$ZENITY_DIR/release\" ]; do sleep 0.02; done\n"
               "rm -f \"$ZENITY_DIR/release\"\n"
               "if [ -s \"$ZENITY_DIR/answer\" ]; then head -n 1 \"$ZENITY_DIR/answer\"; exit 0; fi\n"
               "exit 1\n";
        chmod(stub.c_str(), 0755);
        documents = dir / "home/Documents";
        content = documents + "/Quorvix/Tessaly2/";
        const char* path = std::getenv("PATH");
        variables = {"PATH=" + (dir / "bin") + ":" + (path ? path : "/usr/bin:/bin"),
                     "HOME=" + (dir / "home"),
                     "XDG_DOCUMENTS_DIR=" + documents,
                     "QX_PREFS_DIR=" + (dir / "prefs"),
                     "XDG_CONFIG_HOME=" + (dir / "config"),
                     "XDG_CURRENT_DESKTOP=GNOME",
                     "ZENITY_DIR=" + dir.path.string()};
        errors = dir / "stderr.txt";
        state = dir / "mine.qxt2";
    }

    bool open() {
        program = std::make_unique<Program>(std::vector<std::string>{"edit", state}, variables, errors);
        if (!program->started()) return false;
        if (!waitFor([&] { return program->poll() || desktop.find("Tessaly2 \u2014 mine.qxt2", top, view); }))
            return false;
        if (program->poll()) return false;
        // drawn: the lane heads are not black
        return waitFor([&] {
            const auto p = desktop.pixels(view, 20, kZoneY, 1, 1);
            return !p.empty() && p[0] != 0;
        });
    }
    // the dialogs the stand-in was asked for, each as its argument vector
    std::vector<std::vector<std::string>> dialogs() const {
        std::vector<std::vector<std::string>> out(1);
        std::istringstream lines(readFile(dir / "zenity.log"));
        for (std::string line; std::getline(lines, line);) {
            if (line == "--end--")
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
    // lets the open dialog answer a path, or cancel for an empty one
    void answer(const std::string& path) {
        std::ofstream(dir / "answer") << path << (path.empty() ? "" : "\n");
        std::ofstream(dir / "release") << "";
        ASSERT_TRUE(waitFor([&] { return !fs::exists(dir / "release"); }));
        settle();
    }
    // Control+S, then the saved state
    std::unique_ptr<QxUniClient> saved() {
        std::error_code ec;
        fs::remove(state, ec);
        desktop.controlKey(XK_s);
        if (!waitFor([&] { return fs::exists(state) && fs::file_size(state) > 0; })) return nullptr;
        settle();
        return stateOf(state);
    }
    float firstKnobValue() {
        auto client = saved();
        if (!client) return -1;
        for (const T2ZoneData& z : client->engine.patterns[0][0].zones)
            if (z.isUsed() && z.start == 4) return z.params[0].value;
        return -2;
    }

    HostTempDir dir;
    Desktop desktop;
    std::vector<std::string> variables;
    std::string documents, content, errors, state;
    std::unique_ptr<Program> program;
    Window top = 0, view = 0;
};

} // namespace

TEST_F(EditDialogs, PresetsAreSavedThroughTheDesktopsDialogAndAnEffectPresetLoadsBack) {
    ASSERT_TRUE(open()) << readFile(errors);
    // a zone on Looper A's lane, selected, its first knob turned
    desktop.click(view, kZoneX, kZoneY);
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    const float turned = firstKnobValue();
    ASSERT_GE(turned, 0.0f) << readFile(errors);

    // the header's save button: the whole state as a preset in the user's folder
    desktop.click(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 1; })) << readFile(errors);
    const std::string userFolder = content + "Presets/User/";
    EXPECT_EQ(dialogs()[0],
              (std::vector<std::string>{"--file-selection", "--title=Save File", "--save",
                                        "--confirm-overwrite", "--filename=" + userFolder + "new file",
                                        "--file-filter=Tessaly2 Preset | *.qxt2"}));
    answer(userFolder + "Mine"); // the extension is the program's to add
    ASSERT_TRUE(waitFor([&] { return fs::exists(userFolder + "Mine.qxt2"); })) << readFile(errors);
    {
        auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
        ASSERT_TRUE(client->load((userFolder + "Mine.qxt2").c_str(), true));
        const T2ZoneContainer& lane = client->engine.patterns[0][0];
        ASSERT_EQ(lane.getNumZones(), 1);
        EXPECT_FLOAT_EQ(lane.zones[0].params[0].value, turned);
    }

    // the panel's save button: the selected zone as a preset of the effect, in the effect's folder
    desktop.click(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 2; })) << readFile(errors);
    const std::string effectFolder = content + "Effect Presets/Looper A/";
    EXPECT_EQ(dialogs()[1],
              (std::vector<std::string>{"--file-selection", "--title=Save File", "--save",
                                        "--confirm-overwrite", "--filename=" + effectFolder + "new file",
                                        "--file-filter=Tessaly2 FX Preset | *.qxts"}));
    // while it is open a second click opens no second dialog, and the window goes on drawing
    const auto ruler = [&] { return desktop.pixels(view, 300, 130, 400, 30); };
    const auto before = ruler();
    desktop.click(view, kPanelSaveX, kPanelSaveY);
    desktop.click(view, kHeaderSaveX, kHeaderSaveY);
    EXPECT_TRUE(waitFor([&] { return ruler() != before; })) << "the play cursor stood still";
    settle();
    EXPECT_EQ(dialogs().size(), 2u);
    answer(effectFolder + "Soft.qxts");
    ASSERT_TRUE(waitFor([&] { return fs::exists(effectFolder + "Soft.qxts"); })) << readFile(errors);

    // a cancelled dialog writes nothing
    desktop.click(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 3; })) << readFile(errors);
    answer("");
    EXPECT_EQ(std::distance(fs::directory_iterator(effectFolder), fs::directory_iterator()), 1);

    // turned further, then the preset chosen from the preset menu turns it back
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    const float further = firstKnobValue();
    ASSERT_NE(further, turned);
    desktop.click(view, kLoadPresetX, kLoadPresetY);
    desktop.click(view, kFirstPresetRowX, kFirstPresetRowY);
    EXPECT_FLOAT_EQ(firstKnobValue(), turned) << readFile(errors);
    EXPECT_EQ(dialogs().size(), 3u);
    EXPECT_EQ(readFile(errors).find("failed"), std::string::npos) << readFile(errors);

    // a dialog still open when the window closes goes with it
    fs::remove(dir / "pid");
    desktop.click(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 4; })) << readFile(errors);
    std::string pid;
    ASSERT_TRUE(waitFor([&] {
        std::ifstream(dir / "pid") >> pid;
        return !pid.empty();
    }));
    desktop.closeThroughWindowManager(top);
    ASSERT_TRUE(waitFor([&] { return program->poll(); })) << readFile(errors);
    EXPECT_EQ(program->exitCode(), 0) << readFile(errors);
    EXPECT_TRUE(waitFor([&] { return kill(std::stoi(pid), 0) != 0; })) << "the dialog outlived the window";
}

TEST_F(EditDialogs, APatternCopiedWithThePatternMenuIsPastedAndUndone) {
    ASSERT_TRUE(open()) << readFile(errors);
    desktop.click(view, kZoneX, kZoneY);
    desktop.wheelUp(view, kKnobX, kKnobY, 3);
    desktop.click(view, kZoneX + 52 * 6, kZoneY + 56 * 3);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        ASSERT_EQ(client->engine.patterns[0][0].getNumZones(), 1);
        ASSERT_EQ(client->engine.patterns[5][0].getNumZones(), 0);
    }
    // right-click pattern key 1, Copy; right-click pattern key 6, Paste
    desktop.click(view, 818, 62, 3);
    desktop.click(view, 870, 124);
    desktop.click(view, 966, 62, 3);
    desktop.click(view, 1006, 174);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        EXPECT_EQ(patternWords(client->engine, 5), patternWords(client->engine, 0));
        EXPECT_EQ(client->engine.patterns[5][3].getNumZones(), 1);
    }
    // a second paste changes nothing and leaves no step: one undo empties pattern 6 again
    desktop.click(view, 966, 62, 3);
    desktop.click(view, 1006, 174);
    desktop.click(view, kUndoX, kUndoY);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        for (const auto& lane : client->engine.patterns[5]) EXPECT_EQ(lane.getNumZones(), 0);
        EXPECT_EQ(client->engine.patterns[0][0].getNumZones(), 1);
        EXPECT_EQ(client->engine.patterns[0][3].getNumZones(), 1);
    }
}
