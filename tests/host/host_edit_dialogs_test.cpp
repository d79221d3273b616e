// tessaly2-host edit under a virtual X server, driven with XTest: the file dialogs of the window
// answered by a stand-in zenity on PATH (its arguments, the files written, a second click while
// one is open, the window drawing on meanwhile, an effect preset loaded back from the preset
// menu, and refused there as from the browser when a newer version wrote it, the panel's arrows
// stepping on past it), and a pattern copied and pasted with the pattern keys' menu, then undone.
#include "EditDialogsFixture.h"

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

// how many times the text stands in the file
size_t timesIn(const std::string& file, const std::string& text) {
    const std::string all = readFile(file);
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

// a preset's version word, as the version that wrote it
bool setVersion(const std::string& file, uint32_t version) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(&version), 4);
    return bool(f);
}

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
    const auto none = settledRead(lists);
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
    EXPECT_TRUE(waitFor([&] { return lists() != none; })) << "the browser still shows no preset folder";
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
    const auto box = [&] { return noticeBox(); };
    const auto shown = [&] { return noticeShown(); };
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

// An effect preset from a newer version loaded from the Load Preset menu without a word and was
// shown by name, where the same whole-state preset was refused from the browser.
TEST_F(EditDialogs, AnEffectPresetFromANewerVersionIsRefusedAsTheWholeStateIs) {
    const float turned = openWithATurnedKnob();
    ASSERT_GE(turned, 0.0f) << readFile(errors);
    const std::string effectFolder = content + "Effect Presets/Looper A/",
                      userFolder = content + "Presets/User/";
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 1; })) << readFile(errors);
    answer(effectFolder + "Soft.qxts");
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == 2; })) << readFile(errors);
    answer(userFolder + "Mine");
    ASSERT_TRUE(waitFor([&] {
        return fs::exists(effectFolder + "Soft.qxts") && fs::exists(userFolder + "Mine.qxt2");
    })) << readFile(errors);
    // the version word of both files raised
    ASSERT_TRUE(setVersion(effectFolder + "Soft.qxts", 25));
    ASSERT_TRUE(setVersion(userFolder + "Mine.qxt2", 25));

    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    const float further = firstKnobValue();
    ASSERT_NE(further, turned);
    // the panel's preset name as it shows the one just saved
    const auto name = [&] { return desktop.pixels(view, 20, 1300, 240, 40); };
    const auto named = name();
    const std::string newer = "preset was written with a newer version of Tessaly2";
    const auto toldTimes = [&] { return timesIn(errors, newer); };
    const auto told = [&](size_t times) {
        return waitFor([&] { return toldTimes() == times; }) && waitFor([&] { return noticeShown(); });
    };
    // from the effect's menu, and from the browser: the same words, nothing taken
    desktop.clickSettled(view, kLoadPresetX, kLoadPresetY);
    desktop.clickSettled(view, kFirstPresetRowX, kFirstPresetRowY);
    ASSERT_TRUE(told(1)) << readFile(errors);
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    ASSERT_TRUE(waitFor([&] { return !noticeShown(); }));
    EXPECT_TRUE(name() != named) << "the refused preset is shown by name";
    EXPECT_FLOAT_EQ(firstKnobValue(), further) << readFile(errors);
    desktop.clickSettled(view, kBrowserX, kBrowserY);
    desktop.clickSettled(view, kFolderRowX, kFolderRowY);
    desktop.clickSettled(view, kPresetRowX, kPresetRowY);
    ASSERT_TRUE(told(2)) << readFile(errors);
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    ASSERT_TRUE(waitFor([&] { return !noticeShown(); }));
    desktop.clickSettled(view, kBrowserCloseX, kBrowserCloseY);
    EXPECT_FLOAT_EQ(firstKnobValue(), further) << readFile(errors);

    // the same file at this version loads from the menu
    ASSERT_TRUE(setVersion(effectFolder + "Soft.qxts", 24));
    desktop.clickSettled(view, kLoadPresetX, kLoadPresetY);
    desktop.clickSettled(view, kFirstPresetRowX, kFirstPresetRowY);
    // a loaded machine may draw the name a moment after the click
    EXPECT_TRUE(waitFor([&] { return name() == named; }));
    EXPECT_FLOAT_EQ(firstKnobValue(), turned) << readFile(errors);
    EXPECT_EQ(toldTimes(), 2u);
}

// After an effect preset was refused the panel showed "Load Preset", which its arrows took for
// nothing loaded: ">" went A, B refused, A, B refused, for ever, and "<" from B went to the last
// row. The arrows step from the row last tried, refused or not, as the header's do.
TEST_F(EditDialogs, TheEffectPanelsArrowsStepPastARefusedPreset) {
    constexpr double kNextX = 324, kPreviousX = 276, kArrowY = 1320;
    const float a = openWithATurnedKnob();
    ASSERT_GE(a, 0.0f) << readFile(errors);
    const std::string folder = content + "Effect Presets/Looper A/";
    size_t asked = 0;
    const auto savePreset = [&](const std::string& name) {
        desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
        if (!waitFor([&] { return dialogs().size() == asked + 1; })) return false;
        ++asked;
        answer(folder + name + ".qxts");
        return waitFor([&] { return fs::exists(folder + name + ".qxts"); });
    };
    ASSERT_TRUE(savePreset("A ok")) << readFile(errors);
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    const float c = firstKnobValue();
    ASSERT_NE(c, a);
    ASSERT_TRUE(savePreset("B")) << readFile(errors);
    ASSERT_TRUE(savePreset("C ok")) << readFile(errors);
    ASSERT_TRUE(setVersion(folder + "B.qxts", 25)); // a newer version wrote B
    desktop.wheelUp(view, kKnobX, kKnobY, 4);
    ASSERT_NE(firstKnobValue(), c);
    const auto refusals = [&] {
        return timesIn(errors, "preset was written with a newer version of Tessaly2");
    };
    // from "C ok", the last row, shown as saved: each press and what it leaves
    const struct {
        double x;
        const char* row;
        float value;
        size_t refusals;
    } steps[] = {
        {kNextX, "A ok", a, 0},  {kNextX, "B", a, 1},        {kNextX, "C ok", c, 1},
        {kPreviousX, "B", c, 2}, {kPreviousX, "A ok", a, 2}, {kPreviousX, "C ok", c, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.x == kNextX ? "> to " : "< to ") + step.row);
        desktop.clickSettled(view, step.x, kArrowY);
        ASSERT_TRUE(waitFor([&] { return refusals() == step.refusals; })) << readFile(errors);
        if (std::string(step.row) == "B") {
            ASSERT_TRUE(waitFor([&] { return noticeShown(); }));
            desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
            ASSERT_TRUE(waitFor([&] { return !noticeShown(); }));
        }
        EXPECT_FLOAT_EQ(firstKnobValue(), step.value) << readFile(errors);
    }
}
