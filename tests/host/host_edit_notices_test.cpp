// tessaly2-host edit under a virtual X server: what the window tells. A notice is drawn above the
// browser and the settings panel and only the click meant for it closes it; its text stays inside
// the box and is laid out at once, however long its names; no key or wheel reaches what lies
// under it; a save that fails changes nothing (no folder made or remembered, no name taken); and a
// preset the browser or the effect's Load Preset menu cannot load is told with the loader's reason.
#include "EditDialogsFixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <utility>

// fontconfig keeps its caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr double kSettingsX = 2008, kSettingsY = 48, kSettingsCloseX = 1542, kSettingsCloseY = 358;
constexpr double kPresetRowHeight = 56;

class EditNotices : public EditDialogs {
protected:
    std::string errorText() const { return readFile(errors); }
    size_t count(const std::string& text) const {
        const std::string all = errorText();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // With QX_TEST_SHOTS set, the window as a PNG in that folder (to look at, or compare builds).
    void shot(const std::string& name) {
        const char* folder = std::getenv("QX_TEST_SHOTS");
        if (!folder || !*folder) return;
        if (cairo_surface_t* image = desktop.grab(view)) {
            cairo_surface_write_to_png(image, (std::string(folder) + "/" + name + ".png").c_str());
            cairo_surface_destroy(image);
        }
    }
    // the box's place once it stays the same (a panel just opened may still be drawing)
    std::vector<uint32_t> settledBox() {
        return settledRead([&] { return noticeBox(); });
    }
    // waits until stderr holds the text once more than `before` times and the window shows a box,
    // its text drawn whole (a loaded machine may show the box before its text)
    bool told(const std::string& text, size_t before = 0) {
        if (!waitFor([&] { return count(text) > before; }) || !waitFor([&] { return noticeShown(); }))
            return false;
        settledBox();
        return true;
    }
    // the CPU time the program has taken, in seconds
    double cpuSeconds() const {
        std::istringstream stat(readFile("/proc/" + std::to_string(program->id()) + "/stat"));
        std::string field;
        // the name in parentheses may hold spaces: the fields are counted after it
        std::getline(stat, field, ')');
        double ticks = 0;
        for (int i = 3; i <= 15 && stat >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    // the box's inside, clear of its rounded corners (which show what lies under them)
    std::vector<uint32_t> noticeInside() {
        return desktop.pixels(view, kNoticeX + 24, kNoticeY + 24, kNoticeW - 48, kNoticeH - 48);
    }
    // the header's save answered with `file`, told with `reason`
    bool saveFails(const std::string& file, const std::string& reason) {
        const size_t asked = dialogs().size(), before = count(reason);
        desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
        if (!waitFor([&] { return dialogs().size() == asked + 1; })) return false;
        answer(file);
        return told(reason, before);
    }
};

} // namespace

// A notice that came while the browser was open was drawn under it, and the click that closed the
// browser closed the notice unseen; presets of 0 and 15 bytes were refused without a word.
TEST_F(EditNotices, PresetsTheBrowserCannotLoadAreToldAboveItAndOnlyTheNoticeCloses) {
    const std::string bank = content + "Presets/Broken/";
    fs::create_directories(bank);
    std::ofstream(bank + "A Empty.qxt2").flush();
    std::ofstream(bank + "B Short.qxt2") << std::string(15, 'x');
    {
        std::ofstream random(bank + "C Random.qxt2", std::ios::binary);
        std::mt19937 bytes(7);
        for (int i = 0; i < 4000; ++i) random.put(char(bytes()));
    }
    ASSERT_TRUE(open()) << errorText();
    std::string name;
    {
        desktop.clickSettled(view, 1450, 20); // the keys go to the editor once it was clicked
        auto client = saved();
        ASSERT_TRUE(client) << errorText();
        name = client->currentPresetName;
    }
    desktop.clickSettled(view, kBrowserX, kBrowserY);
    desktop.clickSettled(view, kFolderRowX, kFolderRowY);
    // the browser as it shows where the box goes (no rows of its lists there)
    const std::vector<uint32_t> under = settledBox();
    ASSERT_FALSE(noticeShown());

    const struct {
        int row;
        std::string reason;
        double closeX, closeY; // a press that closes the notice: the browser's close button, the box
    } cases[] = {
        {0, "\"A Empty\" cannot be loaded: too short: 0 bytes", kBrowserCloseX, kBrowserCloseY},
        {1, "\"B Short\" cannot be loaded: too short: 15 bytes", kNoticeX + 600, kNoticeY + 100},
        // the chunk reader's own words for a file of another format
        {2, "This is no valid Tessaly2 format!", 1900, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        desktop.clickSettled(view, kPresetRowX, kPresetRowY + c.row * kPresetRowHeight);
        ASSERT_TRUE(told(c.reason)) << errorText();
        shot("browser-" + std::to_string(c.row));
        EXPECT_NE(noticeBox(), under) << "the notice is drawn under the browser";
        desktop.clickSettled(view, c.closeX, c.closeY);
        EXPECT_TRUE(waitFor([&] { return noticeBox() == under; })) << "the press closed more than the notice";
    }
    desktop.clickSettled(view, kBrowserCloseX, kBrowserCloseY);
    EXPECT_TRUE(waitFor([&] { return noticeBox() != under; })) << "the browser stayed open";
    auto client = saved();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->currentPresetName, name) << "a refused preset was taken";
}

// An effect preset of no bytes chosen from the Load Preset menu was refused without a word.
TEST_F(EditNotices, AnEffectPresetTheMenuCannotLoadIsTold) {
    const std::string folder = content + "Effect Presets/Looper A/";
    fs::create_directories(folder);
    std::ofstream(folder + "Empty.qxts").flush();
    ASSERT_TRUE(open()) << errorText();
    desktop.clickSettled(view, kLoadPresetX, kLoadPresetY);
    desktop.clickSettled(view, kFirstPresetRowX, kFirstPresetRowY);
    ASSERT_TRUE(told("The effect preset \"Empty\" cannot be loaded: too short: 0 bytes")) << errorText();
    shot("effect-menu");
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    EXPECT_TRUE(waitFor([&] { return !noticeShown(); }));
}

// A save that failed while the settings panel was open was told under the panel; a failed save
// remembered its folder (the next press made it, outside the preset folders) and renamed the
// preset; and a long path's reason was cut off while its characters ran past the box.
TEST_F(EditNotices, AFailedSaveIsToldWholeAboveThePanelAndChangesNothing) {
    ASSERT_TRUE(open()) << errorText();
    std::string name;
    {
        desktop.clickSettled(view, 1450, 20); // the keys go to the editor once it was clicked
        auto client = saved();
        ASSERT_TRUE(client) << errorText();
        name = client->currentPresetName;
    }
    const std::string userFolder = content + "Presets/User/";
    const std::string ae = "\u00c4";
    std::string longFolder;
    for (int i = 0; i < 40; ++i) longFolder += ae;
    // the save's words, the path once, and the writer's reason after it
    const auto failed = [](const std::string& file, const std::string& why) {
        return "saving preset to '" + file + ".qxt2' failed: " + why;
    };
    const std::string spaced = dir / "nowhere/Live Set 2024", deep = dir / ("Presets/" + longFolder);
    const struct {
        std::string answer, made, reason;
        bool withSettings;
    } failures[] = {
        {spaced + "/Ambient Pad", dir / "nowhere",
         failed(spaced + "/Ambient Pad", "its folder '" + spaced + "' does not exist"), true},
        {deep + "/Pad " + longFolder, dir / "Presets",
         failed(deep + "/Pad " + longFolder, "its folder '" + deep + "' does not exist"), false},
        {dir / "not a folder/Mine", dir / "not a folder/",
         failed(dir / "not a folder/Mine", "'" + dir / "not a folder" + "' is no folder"), false},
    };
    std::ofstream(dir / "not a folder") << "x";
    size_t asked = 0;
    for (const auto& f : failures) {
        SCOPED_TRACE(f.answer);
        desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
        ASSERT_TRUE(waitFor([&] { return dialogs().size() == asked + 1; })) << errorText();
        // every dialog starts in the user's folder: no failed save is remembered
        EXPECT_EQ(dialogs()[asked][4], "--filename=" + userFolder + "new file");
        ++asked;
        std::vector<uint32_t> under = noticeBox();
        if (f.withSettings) {
            desktop.clickSettled(view, kSettingsX, kSettingsY);
            under = settledBox();
        }
        const size_t before = count(f.reason);
        answer(f.answer);
        ASSERT_TRUE(told(f.reason, before)) << errorText();
        shot("save-failed-" + std::to_string(asked));
        EXPECT_NE(noticeBox(), under);
        // the text stays inside the box: its margins and the band under four lines are the fill
        EXPECT_EQ(unlikeBoxFill(8, 12, 36, kNoticeH - 12), 0u);
        EXPECT_EQ(unlikeBoxFill(kNoticeW - 36, 12, kNoticeW - 8, kNoticeH - 12), 0u);
        EXPECT_EQ(unlikeBoxFill(40, kNoticeH - 30, kNoticeW - 40, kNoticeH - 12), 0u);
        if (f.withSettings) {
            // the panel's close button closes the notice only; the next press closes the panel
            desktop.clickSettled(view, kSettingsCloseX, kSettingsCloseY);
            EXPECT_TRUE(waitFor([&] { return noticeBox() == under; }))
                << "the press closed more than the notice";
            shot("save-failed-closed");
            desktop.clickSettled(view, kSettingsCloseX, kSettingsCloseY);
        } else {
            desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
        }
        EXPECT_TRUE(waitFor([&] { return !noticeShown(); }));
        EXPECT_FALSE(fs::exists(f.made)) << "a failed save made a folder";
    }
    // the effect panel's save tells the writer's reason too
    desktop.clickSettled(view, kPanelSaveX, kPanelSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == asked + 1; })) << errorText();
    ++asked;
    answer(dir / "nowhere/Soft");
    ASSERT_TRUE(told("saving preset to '" + (dir / "nowhere/Soft.qxts") + "' failed: its folder '" +
                     (dir / "nowhere") + "' does not exist"))
        << errorText();
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    EXPECT_TRUE(waitFor([&] { return !noticeShown(); }));

    // a press cancelled makes nothing either
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == asked + 1; })) << errorText();
    EXPECT_EQ(dialogs()[asked++][4], "--filename=" + userFolder + "new file");
    answer("");
    for (const auto& f : failures) EXPECT_FALSE(fs::exists(f.made)) << f.made;
    {
        auto client = saved();
        ASSERT_TRUE(client) << errorText();
        EXPECT_EQ(client->currentPresetName, name) << "a failed save renamed the preset";
    }

    // a save that succeeds takes its name and its folder
    const std::string mine = content + "Presets/Mine/";
    fs::create_directories(mine);
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == asked + 1; })) << errorText();
    ++asked;
    answer(mine + "Good");
    ASSERT_TRUE(waitFor([&] { return fs::exists(mine + "Good.qxt2"); })) << errorText();
    {
        auto client = saved();
        ASSERT_TRUE(client) << errorText();
        EXPECT_EQ(client->currentPresetName, "Good");
    }
    desktop.clickSettled(view, kHeaderSaveX, kHeaderSaveY);
    ASSERT_TRUE(waitFor([&] { return dialogs().size() == asked + 1; })) << errorText();
    EXPECT_EQ(dialogs()[asked][4], "--filename=" + mine + "new file");
    answer("");
}

// A name of thousands of characters held the window for seconds of CPU before the box showed (the
// layout measured every shorter beginning of the name for every line), and a long name with no
// spaces filled the box, so the reason after it was lost. The box shows at once; names lose their
// middle as paths do, apostrophes in them or not (the words shown are in the notice text's unit
// table and the editor window's failed-save case).
TEST_F(EditNotices, ALongNameIsToldAtOnceWithItsReasonWhole) {
    const std::string bank = content + "Presets/Broken/", longPreset(245, 'P');
    fs::create_directories(bank);
    std::ofstream(bank + longPreset + ".qxt2") << std::string(15, 'x');
    ASSERT_TRUE(open()) << errorText();
    const std::string missing = dir / "nowhere", longName(4000, 'n'), typed(600, 't');
    // each closing quote was taken for the opening of a new name, and the reason was lost
    std::string apostrophes = missing;
    for (int i = 0; i < 14; ++i) apostrophes += "/it's_a_long_folder_name";
    const struct {
        std::string shot, reason;
        std::function<bool(const std::string&)> tell;
    } cases[] = {
        {"long-missing",
         "saving preset to '" + missing + "/" + longName + ".qxt2' failed: its folder '" + missing +
             "' does not exist",
         [&](const std::string& reason) { return saveFails(missing + "/" + longName, reason); }},
        {"long-typed", "saving preset to '" + (dir / typed) + ".qxt2' failed: File name too long",
         [&](const std::string& reason) { return saveFails(dir / typed, reason); }},
        {"apostrophes",
         "saving preset to '" + apostrophes + "/Mine.qxt2' failed: its folder '" + apostrophes +
             "' does not exist",
         [&](const std::string& reason) { return saveFails(apostrophes + "/Mine", reason); }},
        {"long-preset", "The preset \"" + longPreset + "\" cannot be loaded: too short: 15 bytes",
         [&](const std::string& reason) {
             desktop.clickSettled(view, kBrowserX, kBrowserY);
             desktop.clickSettled(view, kFolderRowX, kFolderRowY);
             desktop.clickSettled(view, kPresetRowX, kPresetRowY);
             return told(reason);
         }},
    };
    const auto secondsSince = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // the CPU seconds the program spends a second while idle, drawing the play cursor
    const auto idleRate = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double before = cpuSeconds();
        settle();
        return (cpuSeconds() - before) / secondsSince(start);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const double idle = idleRate();
        const auto start = std::chrono::steady_clock::now();
        const double before = cpuSeconds();
        ASSERT_TRUE(c.tell(c.reason)) << errorText();
        // the build before took 10 s for the 4,000 characters; the rest is the clicks' own work,
        // beyond the idle drawing (which a loaded machine's longer settling prolongs), about 0.2 s
        // on a quiet machine and up to 2.2 s on one with twice as many busy threads as cores
        EXPECT_LT(cpuSeconds() - before - idle * secondsSince(start), 4.0) << "idle " << idle << " s/s";
        shot(c.shot);
        EXPECT_EQ(unlikeBoxFill(8, 12, 36, kNoticeH - 12), 0u);
        EXPECT_EQ(unlikeBoxFill(kNoticeW - 36, 12, kNoticeW - 8, kNoticeH - 12), 0u);
        EXPECT_EQ(unlikeBoxFill(40, kNoticeH - 30, kNoticeW - 40, kNoticeH - 12), 0u);
        desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
        EXPECT_TRUE(waitFor([&] { return !noticeShown(); }));
    }
}

// A zone made, a failed save told, Right pressed: the next preset loaded under the notice and the
// zone was lost. While a notice shows no key changes anything; the host's Control+S still saves.
TEST_F(EditNotices, KeysUnderANoticeChangeNothing) {
    fs::create_directories(content + "Presets/Bank");
    for (const char* name : {"Alpha", "Beta"}) {
        Program save({"state", "save", content + "Presets/Bank/" + name + ".qxt2", "--quiet"},
                     dir / "save.txt", false, "/dev/null", variables);
        ASSERT_TRUE(waitFor([&] { return save.poll(); }, 60));
        ASSERT_EQ(save.exitCode(), 0) << readFile(dir / "save.txt");
    }
    ASSERT_TRUE(open()) << errorText();
    desktop.clickSettled(view, 1450, 20); // the keys go to the editor once it was clicked
    desktop.clickSettled(view, kZoneX, kZoneY);
    // what the state holds: the preset's name and every pattern
    const auto held = [](const QxUniClient& client) {
        std::vector<uint32_t> words(client.currentPresetName.begin(), client.currentPresetName.end());
        for (int p = 0; p < kT2NumPatterns; ++p)
            for (const uint32_t w : patternWords(client.engine, p)) words.push_back(w);
        return words;
    };
    std::vector<uint32_t> made;
    {
        auto client = saved();
        ASSERT_TRUE(client) << errorText();
        made = held(*client);
        const auto& zones = client->engine.patterns[0][0].zones;
        ASSERT_TRUE(std::any_of(std::begin(zones), std::end(zones), [](const T2ZoneData& z) {
            return z.isUsed() && z.start == 4;
        })) << "no zone was made";
    }
    const std::string reason = "its folder '" + (dir / "nowhere") + "' does not exist";
    ASSERT_TRUE(saveFails(dir / "nowhere/Mine", reason)) << errorText();
    const std::vector<uint32_t> box = noticeInside();
    shot("keys-under-notice");
    for (const KeySym key :
         {XK_Right, XK_Left, XK_Up, XK_Down, XK_Delete, XK_BackSpace, XK_a, XK_Return, XK_Escape, XK_space}) {
        desktop.key(key, true);
        desktop.key(key, false);
    }
    settle();
    EXPECT_TRUE(noticeShown()) << "a key closed the notice";
    EXPECT_EQ(noticeInside(), box);
    {
        auto client = saved();
        ASSERT_TRUE(client) << "Control+S did not save under the notice: " << errorText();
        EXPECT_EQ(held(*client), made) << "a key changed the state under the notice";
    }
    shot("keys-under-notice-after");
    // with the notice closed, the same key steps to the next preset
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    ASSERT_TRUE(waitFor([&] { return !noticeShown(); }));
    desktop.key(XK_Right, true);
    desktop.key(XK_Right, false);
    settle();
    auto client = saved();
    ASSERT_TRUE(client) << errorText();
    EXPECT_NE(held(*client), made) << "Right did nothing without a notice either";
}

// Three wheel clicks on the panel's knob while a failed save's notice showed changed the state
// saved afterwards: the frame passed the wheel on under the box. No wheel, up, down or sideways,
// changes anything while a notice shows; closed, the same wheel turns the knob.
TEST_F(EditNotices, TheWheelUnderANoticeChangesNothing) {
    const float turned = openWithATurnedKnob();
    ASSERT_GE(turned, 0.0f) << errorText();
    // what the state holds: every pattern, the knob's zone included
    const auto held = [&]() -> std::vector<uint32_t> {
        auto client = saved();
        if (!client) return {};
        std::vector<uint32_t> words;
        for (int p = 0; p < kT2NumPatterns; ++p)
            for (const uint32_t w : patternWords(client->engine, p)) words.push_back(w);
        return words;
    };
    const std::vector<uint32_t> before = held();
    ASSERT_FALSE(before.empty()) << errorText();
    ASSERT_TRUE(saveFails(dir / "nowhere/Mine", "its folder '" + (dir / "nowhere") + "' does not exist"))
        << errorText();
    const std::vector<uint32_t> box = noticeInside();
    // X buttons 4 and 5 turn the wheel up and down, 6 and 7 sideways: each on its own, so that
    // no turn undoes another
    for (const unsigned b : {4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(b);
        for (const auto& [x, y] : {std::pair{kKnobX, kKnobY}, std::pair{kZoneX, kZoneY}}) {
            desktop.place(view, x, y);
            settle();
            for (int i = 0; i < 3; ++i) {
                desktop.button(b, true);
                desktop.button(b, false);
            }
            settle();
        }
        EXPECT_TRUE(noticeShown()) << "the wheel closed the notice";
        EXPECT_EQ(noticeInside(), box);
        EXPECT_EQ(held(), before) << "the wheel changed the state under the notice";
    }
    shot("wheel-under-notice");
    desktop.clickSettled(view, kNoticeX + 600, kNoticeY + 100);
    ASSERT_TRUE(waitFor([&] { return !noticeShown(); }));
    desktop.wheelUp(view, kKnobX, kKnobY, 3);
    EXPECT_NE(firstKnobValue(), turned) << "the wheel did nothing without a notice either";
}
