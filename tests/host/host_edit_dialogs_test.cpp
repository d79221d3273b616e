// tessaly2-host edit under a virtual X server, driven with XTest: the file dialogs of the window
// answered by a stand-in zenity on PATH (its arguments, the files written, a second click while
// one is open, the window drawing on meanwhile, an effect preset loaded back from the preset
// menu), and a pattern copied and pasted with the pattern keys' menu, then undone.
#include "HostDesktop.h"
#include "QxDynamicWriteChunk.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"
#include "platform/XvfbTestServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <signal.h>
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

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;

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
constexpr double kBrowserX = 467, kBrowserY = 47, kBrowserCloseX = 1542, kBrowserCloseY = 228;
// the browser's first folder row and first preset row
constexpr double kFolderRowX = 697, kFolderRowY = 328, kPresetRowX = 1260, kPresetRowY = 328;
// the window's message box, in the middle of the editor
constexpr double kNoticeX = 424, kNoticeY = 604, kNoticeW = 1200, kNoticeH = 232;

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
        program = std::make_unique<Program>(std::vector<std::string>{"edit", state}, errors, true,
                                            "/dev/null", variables);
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
        return hostStateOf(state);
    }
    float firstKnobValue() {
        auto client = saved();
        if (!client) return -1;
        for (const T2ZoneData& z : client->engine.patterns[0][0].zones)
            if (z.isUsed() && z.start == 4) return z.params[0].value;
        return -2;
    }

    // The window opened, a zone made on Looper A's lane and selected, its first knob turned: the
    // knob's value as saved (below 0 when something failed).
    float openWithATurnedKnob() {
        if (!open()) return -3;
        desktop.clickSettled(view, kZoneX, kZoneY);
        desktop.wheelUp(view, kKnobX, kKnobY, 4);
        return firstKnobValue();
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
    // a zone on Looper A's lane, selected, its first knob turned
    const float turned = openWithATurnedKnob();
    ASSERT_GE(turned, 0.0f) << readFile(errors);

    // the header's save button: the whole state as a preset in the user's folder
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 1; })) << readFile(errors);
    const std::string userFolder = content + "Presets/User/";
    EXPECT_EQ(dialogs()[0],
              (std::vector<std::string>{"--file-selection", "--title=Save File", "--save",
                                        "--confirm-overwrite", "--filename=" + userFolder + "new file",
                                        "--file-filter=Tessaly2 Preset | *.qxt2"}));
    answer(userFolder + "Mine"); // the extension is the program's to add
    ASSERT_TRUE(waitFor([&] { return fs::exists(userFolder + "Mine.qxt2"); })) << readFile(errors);
    {
        auto client = std::make_unique<QxUniClient>(hostSilentCallback, 0, false);
        ASSERT_TRUE(client->load((userFolder + "Mine.qxt2").c_str(), true));
        const T2ZoneContainer& lane = client->engine.patterns[0][0];
        ASSERT_EQ(lane.getNumZones(), 1);
        EXPECT_FLOAT_EQ(lane.zones[0].params[0].value, turned);
    }

    // the panel's save button: the selected zone as a preset of the effect, in the effect's folder
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 2; })) << readFile(errors);
    const std::string effectFolder = content + "Effect Presets/Looper A/";
    EXPECT_EQ(dialogs()[1],
              (std::vector<std::string>{"--file-selection", "--title=Save File", "--save",
                                        "--confirm-overwrite", "--filename=" + effectFolder + "new file",
                                        "--file-filter=Tessaly2 FX Preset | *.qxts"}));
    // while it is open a second click opens no second dialog, and the window goes on drawing
    const auto ruler = [&] { return desktop.pixels(view, 300, 130, 400, 30); };
    const auto before = ruler();
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    EXPECT_TRUE(waitFor([&] { return ruler() != before; })) << "the play cursor stood still";
    settle();
    EXPECT_EQ(dialogs().size(), 2u);
    answer(effectFolder + "Soft.qxts");
    ASSERT_TRUE(waitFor([&] { return fs::exists(effectFolder + "Soft.qxts"); })) << readFile(errors);

    // a cancelled dialog writes nothing
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 3; })) << readFile(errors);
    answer("");
    EXPECT_EQ(std::distance(fs::directory_iterator(effectFolder), fs::directory_iterator()), 1);

    // turned further, then the preset chosen from the preset menu turns it back
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    const float further = firstKnobValue();
    ASSERT_NE(further, turned);
    desktop.clickSettled(view, kLoadPresetX, kLoadPresetY);
    desktop.clickSettled(view, kFirstPresetRowX, kFirstPresetRowY);
    EXPECT_FLOAT_EQ(firstKnobValue(), turned) << readFile(errors);
    EXPECT_EQ(dialogs().size(), 3u);
    EXPECT_EQ(readFile(errors).find("failed"), std::string::npos) << readFile(errors);

    // a dialog still open when the window closes goes with it
    fs::remove(dir / "pid");
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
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
    desktop.clickSettled(view, kZoneX, kZoneY);
    desktop.wheelUp(view, kKnobX, kKnobY, 3);
    desktop.clickSettled(view, kZoneX + 52 * 6, kZoneY + 56 * 3);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        ASSERT_EQ(client->engine.patterns[0][0].getNumZones(), 1);
        ASSERT_EQ(client->engine.patterns[5][0].getNumZones(), 0);
    }
    // right-click pattern key 1, Copy; right-click pattern key 6, Paste
    desktop.clickSettled(view, 818, 62, 3);
    desktop.clickSettled(view, 870, 124);
    desktop.clickSettled(view, 966, 62, 3);
    desktop.clickSettled(view, 1006, 174);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        EXPECT_EQ(patternWords(client->engine, 5), patternWords(client->engine, 0));
        EXPECT_EQ(client->engine.patterns[5][3].getNumZones(), 1);
    }
    // a second paste changes nothing and leaves no step: one undo empties pattern 6 again
    desktop.clickSettled(view, 966, 62, 3);
    desktop.clickSettled(view, 1006, 174);
    desktop.clickSettled(view, kUndoX, kUndoY);
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        for (const auto& lane : client->engine.patterns[5]) EXPECT_EQ(lane.getNumZones(), 0);
        EXPECT_EQ(client->engine.patterns[0][0].getNumZones(), 1);
        EXPECT_EQ(client->engine.patterns[0][3].getNumZones(), 1);
    }
}

TEST_F(EditDialogs, WhatIsSavedIsFoundAgainWhateverTheCaseOfItsExtension) {
    const float turned = openWithATurnedKnob();
    ASSERT_GE(turned, 0.0f) << readFile(errors);
    // the browser before any preset folder: its lists say there is none yet
    const auto lists = [&] { return desktop.pixels(view, 497, 300, 1087, 200); };
    desktop.clickSettled(view, kBrowserX, kBrowserY);
    const auto none = lists();
    desktop.clickSettled(view, kBrowserCloseX, kBrowserCloseY);

    // saved with capitals in their extensions: the names stand as typed
    const std::string userFolder = content + "Presets/User/",
                      effectFolder = content + "Effect Presets/Looper A/";
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 1; })) << readFile(errors);
    answer(userFolder + "Caps.QXT2");
    ASSERT_TRUE(waitFor([&] { return fs::exists(userFolder + "Caps.QXT2"); })) << readFile(errors);
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 2; })) << readFile(errors);
    answer(effectFolder + "Loud.QXTS");
    ASSERT_TRUE(waitFor([&] { return fs::exists(effectFolder + "Loud.QXTS"); })) << readFile(errors);
    EXPECT_EQ(std::distance(fs::directory_iterator(userFolder), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(effectFolder), fs::directory_iterator()), 1);

    // the preset menu lists the effect preset: its first row turns the knob back
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    ASSERT_NE(firstKnobValue(), turned);
    desktop.clickSettled(view, kLoadPresetX, kLoadPresetY);
    desktop.clickSettled(view, kFirstPresetRowX, kFirstPresetRowY);
    EXPECT_FLOAT_EQ(firstKnobValue(), turned) << readFile(errors);

    // the browser, opened again, lists the folder made meanwhile and the preset in it
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    ASSERT_NE(firstKnobValue(), turned);
    desktop.clickSettled(view, kBrowserX, kBrowserY);
    EXPECT_NE(lists(), none) << "the browser still shows no preset folder";
    desktop.clickSettled(view, kFolderRowX, kFolderRowY);
    desktop.clickSettled(view, kPresetRowX, kPresetRowY);
    desktop.clickSettled(view, kBrowserCloseX, kBrowserCloseY);
    EXPECT_FLOAT_EQ(firstKnobValue(), turned) << readFile(errors);
    EXPECT_EQ(readFile(errors).find("failed"), std::string::npos) << readFile(errors);
}

TEST_F(EditDialogs, FailuresAreShownInTheWindow) {
    // no dialog program on PATH at first (the stand-in put aside)
    if (const char* path = std::getenv("PATH")) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');)
            for (const char* name : {"zenity", "kdialog"})
                if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
                    GTEST_SKIP() << name << " is installed in " << folder;
    }
    fs::rename(dir / "bin/zenity", dir / "zenity.off");
    ASSERT_TRUE(open()) << readFile(errors);
    const auto box = [&] { return desktop.pixels(view, kNoticeX, kNoticeY, kNoticeW, kNoticeH); };
    // The box is drawn: a strip along its top, inside its rounded corners, is all the box's fill
    // (under it the lanes' cells, whatever the play cursor does there, are not).
    const auto shown = [&] {
        const auto strip = desktop.pixels(view, kNoticeX + 40, kNoticeY + 12, kNoticeW - 80, 1);
        size_t fill = 0;
        for (const uint32_t p : strip)
            fill += std::abs(int(p >> 16) - 22) <= 3 && std::abs(int((p >> 8) & 0xff) - 19) <= 3 &&
                    std::abs(int(p & 0xff) - 24) <= 3;
        return !strip.empty() && fill == strip.size();
    };
    ASSERT_FALSE(shown());

    // save: the window says which package to install, until a click closes it
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor(shown)) << "no message in the window";
    EXPECT_NE(readFile(errors).find("install the package \"zenity\""), std::string::npos) << readFile(errors);
    settle();
    const auto install = box();
    desktop.clickSettled(view, 1450, 20);
    EXPECT_TRUE(waitFor([&] { return !shown(); })) << "the click left the message";

    // a second press tells again
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    EXPECT_TRUE(waitFor([&] { return box() == install; }));
    // a click on the message closes it too, and reaches nothing under it (no zone is made)
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    EXPECT_TRUE(waitFor([&] { return !shown(); }));
    {
        auto client = saved();
        ASSERT_TRUE(client) << readFile(errors);
        for (const auto& lane : client->engine.patterns[0]) EXPECT_EQ(lane.getNumZones(), 0);
    }

    // a preset that cannot be written: the failure shows in the window
    fs::rename(dir / "zenity.off", dir / "bin/zenity");
    std::ofstream(dir / "not a folder") << "x";
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 1; })) << readFile(errors);
    answer(dir / "not a folder/Mine");
    ASSERT_TRUE(waitFor([&] { return readFile(errors).find("saving preset to") != std::string::npos; }))
        << readFile(errors);
    EXPECT_TRUE(waitFor([&] { return shown() && box() != install; })) << "no message in the window";
    EXPECT_FALSE(program->poll()) << readFile(errors);
}
