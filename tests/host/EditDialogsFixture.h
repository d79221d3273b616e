#pragma once
// tessaly2-host edit under the test's own X server with a stand-in zenity on PATH that records its
// arguments and answers what the test lets it: the fixture of the suites that drive the window's
// file dialogs, with the editor's places in base coordinates.
#include "HostDesktop.h"
#include "QxDynamicWriteChunk.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"
#include "platform/XvfbTestServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// One pattern as words: its lanes (zones, default zones included), loop range and step rate.
inline std::vector<uint32_t> patternWords(const T2Engine& engine, int p) {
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

    // the window's message box as drawn
    std::vector<uint32_t> noticeBox() { return desktop.pixels(view, kNoticeX, kNoticeY, kNoticeW, kNoticeH); }
    // Pixels of the box's inner area that are not the box's fill, in rows from `top` to `bottom` and
    // columns from `left` to `right` (base coordinates inside the box).
    size_t unlikeBoxFill(double left, double top, double right, double bottom) {
        size_t unlike = 0;
        for (const uint32_t p :
             desktop.pixels(view, kNoticeX + left, kNoticeY + top, right - left, bottom - top))
            unlike += std::abs(int(p >> 16) - 22) > 3 || std::abs(int((p >> 8) & 0xff) - 19) > 3 ||
                      std::abs(int(p & 0xff) - 24) > 3;
        return unlike;
    }
    // The box is drawn: a strip along its top, inside its rounded corners, is all the box's fill
    // (under it the lanes' cells, whatever the play cursor does there, are not).
    bool noticeShown() { return unlikeBoxFill(40, 12, kNoticeW - 40, 13) == 0; }

    HostTempDir dir;
    Desktop desktop;
    std::vector<std::string> variables;
    std::string documents, content, errors, state;
    std::unique_ptr<Program> program;
    Window top = 0, view = 0;
};
