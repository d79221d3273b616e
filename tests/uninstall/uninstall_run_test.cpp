// Removal runs against a temporary root: real folders are installed there, the rights are scripted
// and every removal really runs through the remover, but only inside the root.
#include "SysAuthorization.h"
#include "SysPaths.h"
#include "SysPreferences.h"
#include "SysRemoval.h"
#include "SysUserDefaults.h"
#include "ViewController.h"
#include "uninstall_test_support.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qxsys;

namespace {

class UninstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        auth = std::make_unique<ScriptedAuthorization>(tmp.path());
        controller.view();
        controller.setSleepFunction([this](unsigned seconds) {
            EXPECT_EQ(seconds, 1u);
            startsBeforeWait.push_back(auth->removals().size());
        });
    }

    // Well-known places, as the platform maps them.
    std::string home() const { return tmp.path("home"); }
    std::string au() const { return tmp.path("prefix/lib/au/Tessaly2.component"); }
    std::string auMidi() const { return tmp.path("prefix/lib/au/Tessaly2 MidiFX.component"); }
    std::string vst() const { return tmp.path("prefix/lib/vst/Tessaly2.vst"); }
    std::string vst3() const { return tmp.path("prefix/lib/vst3/Tessaly2.vst3"); }
    std::string aax() const { return tmp.path("prefix/lib/aax/Tessaly2.aaxplugin"); }
    std::string appFolder() const { return tmp.path("prefix/share/quorvix"); }
    std::string app() const { return appFolder() + "/Tessaly2"; }
    std::string docsFolder() const { return tmp.path("home/Documents/Quorvix"); }
    std::string userPresets() const { return docsFolder() + "/Tessaly2"; }
    std::string support() const { return tmp.path("prefix/lib/quorvix/Tessaly2"); }
    std::string prefsFile() const { return tmp.path("home/.config/quorvix/com.quorvix.Tessaly2.plist"); }
    std::string instrumentsLocation() const { return home() + "/Music/Instruments"; }
    std::string instruments() const { return instrumentsLocation() + "/Tessaly2"; }

    void installEverything() {
        for (const std::string& bundle : {au(), auMidi(), vst(), vst3(), aax()})
            tmp.write(bundle.substr(tmp.path().size() + 1) + "/Contents/Linux/Tessaly2.so", "elf");
        tmp.write("prefix/share/quorvix/Tessaly2/Tessaly2", "program");
        tmp.write("home/Documents/Quorvix/Tessaly2/Bass/Deep.qxp", "preset");
        tmp.write("prefix/lib/quorvix/Tessaly2/db.qx", "cache");
        tmp.write("home/Music/Instruments/Tessaly2/piano.wav", "wav");
        storeInstrumentsPath(instrumentsLocation());
    }
    void storeInstrumentsPath(const std::string& value) {
        ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", PrefValue::makeText(value), "com.quorvix.Tessaly2"));
    }

    void tick(std::initializer_list<NSButton*> boxes) {
        for (NSButton* box : boxes) box->setState(NSControlStateValueOn);
    }
    void tickAll() {
        tick({controller.pluginAU, controller.pluginVST, controller.pluginVST3, controller.pluginAAX,
              controller.standalone, controller.presets});
    }
    NSButton* button(const std::string& identifier) {
        NSButton* found = nullptr;
        controller.view()->visit([&](NSView& v) {
            if (v.identifier() == identifier) found = dynamic_cast<NSButton*>(&v);
        });
        return found;
    }
    void pressUninstall() { button("uninstall")->performClick(); }

    std::vector<std::string> removed() const {
        std::vector<std::string> paths;
        EXPECT_TRUE(auth->starts().empty()); // no tool, no shell
        for (const ScriptedAuthorization::Removal& r : auth->removals()) {
            EXPECT_EQ(r.status, std::optional<RemovalStatus>(RemovalStatus::removed)) << r.path;
            paths.push_back(r.path);
        }
        return paths;
    }
    std::vector<bool> icons() const {
        std::vector<bool> shown;
        for (NSImageView* icon :
             {controller.pluginAUIcon, controller.pluginVSTIcon, controller.pluginVST3Icon,
              controller.pluginAAXIcon, controller.standaloneIcon, controller.presetsIcon})
            shown.push_back(!icon->isHidden());
        return shown;
    }

    ServicesTempDir tmp;
    ScopedEnv homeEnv{"HOME", tmp.path("home").c_str()};
    ScopedEnv prefixEnv{"QX_INSTALL_PREFIX", tmp.path("prefix").c_str()};
    // Every removal lies in the home folder or the install prefix: the preferences live in the home.
    ScopedEnv prefsEnv{"QX_PREFS_DIR", tmp.path("home/.config/quorvix").c_str()};
    ScopedEnv docsEnv{"XDG_DOCUMENTS_DIR", nullptr};
    std::unique_ptr<ScriptedAuthorization> auth;
    ViewController controller;
    std::vector<size_t> startsBeforeWait;
};

const std::vector<bool> kNoIcons(6, false);
const std::vector<bool> kAllIcons(6, true);

} // namespace

TEST_F(UninstallRun, EverythingTickedRemovesEachItemInOrderThenTheEmptyMakerFolders) {
    installEverything();
    tmp.write("prefix/share/quorvix/.directory", "hidden");
    tmp.write("home/Music/Instruments/Other Maker/keep.wav", "wav");
    const int reloads = preferenceDaemonReloadCount();
    tickAll();
    pressUninstall();

    const std::vector<std::string> expected = {au(),          auMidi(),  vst(),         vst3(),
                                               aax(),         app(),     instruments(), prefsFile(),
                                               userPresets(), support(), appFolder(),   docsFolder()};
    EXPECT_EQ(removed(), expected);
    for (const std::string& path : expected) EXPECT_FALSE(pathExists(path)) << path;
    EXPECT_TRUE(pathExists(tmp.path("home/Music/Instruments/Other Maker/keep.wav")));
    EXPECT_TRUE(controller.instrumentsPathIcon->isHidden());
    EXPECT_TRUE(pathExists(tmp.path("prefix/lib/au")));
    EXPECT_TRUE(pathExists(home() + "/Documents"));
    EXPECT_EQ(icons(), kAllIcons);
    EXPECT_EQ(preferenceDaemonReloadCount(), reloads + 1);
    // One wait, after the support folder and before the two folder checks.
    EXPECT_EQ(startsBeforeWait, std::vector<size_t>{expected.size() - 2});
    EXPECT_EQ(auth->requestedRights(), std::vector<std::string>{"system.privilege.admin"});
    EXPECT_EQ(liveAuthorizationCount(), 0);
}

TEST_F(UninstallRun, NoBoxTickedStillRemovesTheSupportFolderAndEmptyMakerFolders) {
    installEverything();
    std::filesystem::remove_all(userPresets());
    std::filesystem::remove_all(app());
    const int reloads = preferenceDaemonReloadCount();
    pressUninstall();

    EXPECT_EQ(removed(), (std::vector<std::string>{support(), appFolder(), docsFolder()}));
    EXPECT_FALSE(pathExists(support()));
    EXPECT_FALSE(pathExists(appFolder()));
    EXPECT_FALSE(pathExists(docsFolder()));
    for (const std::string& kept : {au(), auMidi(), vst(), vst3(), aax(), prefsFile(), instruments()})
        EXPECT_TRUE(pathExists(kept)) << kept;
    EXPECT_EQ(icons(), kNoIcons);
    EXPECT_EQ(preferenceDaemonReloadCount(), reloads);
}

TEST_F(UninstallRun, AllBoxesWithNothingInstalledRevealEveryIconAndStillReloadPreferences) {
    const int reloads = preferenceDaemonReloadCount();
    tickAll();
    pressUninstall();
    EXPECT_TRUE(removed().empty());
    EXPECT_EQ(icons(), kAllIcons);
    EXPECT_EQ(preferenceDaemonReloadCount(), reloads + 1);
    EXPECT_EQ(startsBeforeWait.size(), 1u);
}

TEST_F(UninstallRun, PreferencesGoOnlyWithAllFiveProgramFormatsWhateverThePresetsBoxSays) {
    for (int left = -1; left < 5; ++left)
        for (bool presets : {false, true}) {
            SCOPED_TRACE("unticked program box " + std::to_string(left) + (presets ? " with presets" : ""));
            installEverything();
            NSButton* programs[] = {controller.pluginAU, controller.pluginVST, controller.pluginVST3,
                                    controller.pluginAAX, controller.standalone};
            for (int i = 0; i < 5; ++i)
                programs[i]->setState(i == left ? NSControlStateValueOff : NSControlStateValueOn);
            controller.presets->setState(presets ? NSControlStateValueOn : NSControlStateValueOff);
            const int reloads = preferenceDaemonReloadCount();
            pressUninstall();
            const bool gone = left < 0;
            EXPECT_EQ(pathExists(prefsFile()), !gone);
            EXPECT_EQ(pathExists(instruments()), !gone);
            EXPECT_EQ(preferenceDaemonReloadCount(), reloads + (gone ? 1 : 0));
            EXPECT_EQ(pathExists(userPresets()), !presets);
        }
}

TEST_F(UninstallRun, RefusedRightsRemoveNothingShowNothingAndFreeTheReference) {
    installEverything();
    tickAll();
    auth->pushAnswer(false);
    pressUninstall();
    EXPECT_TRUE(auth->starts().empty());
    EXPECT_TRUE(startsBeforeWait.empty());
    EXPECT_EQ(icons(), kNoIcons);
    for (const std::string& kept : {au(), vst(), app(), userPresets(), support(), prefsFile()})
        EXPECT_TRUE(pathExists(kept)) << kept;
    EXPECT_EQ(liveAuthorizationCount(), 0);

    // The next press asks again with a fresh reference; the window kept every tick.
    pressUninstall();
    EXPECT_EQ(auth->requestedRights().size(), 2u);
    EXPECT_EQ(icons(), kAllIcons);
    EXPECT_EQ(controller.presets->state(), NSControlStateValueOn);
}

TEST_F(UninstallRun, MakerFoldersStayWhileAnythingVisibleIsLeftInThem) {
    tmp.write("prefix/share/quorvix/Other Synth/Other Synth", "program");
    tmp.write("home/Documents/Quorvix/.hidden-index", "x");
    tmp.write("home/Documents/Quorvix/.cache/thumbs", "x");
    pressUninstall();
    EXPECT_TRUE(pathExists(tmp.path("prefix/share/quorvix/Other Synth")));
    EXPECT_FALSE(pathExists(docsFolder())); // hidden files and folders do not keep it alive

    // A place that cannot be listed as a folder is left alone.
    std::filesystem::remove_all(appFolder());
    tmp.write("prefix/share/quorvix", "a file, not a folder");
    tmp.write("home/Documents/Quorvix", "a file too");
    pressUninstall();
    EXPECT_TRUE(pathExists(appFolder()));
    EXPECT_TRUE(pathExists(docsFolder()));
}

TEST_F(UninstallRun, BothAudioUnitComponentsShareOneIcon) {
    const struct {
        bool mainInstalled, mainFails, midiInstalled, midiFails, shown;
    } cases[] = {
        {true, false, true, false, true}, {true, true, true, false, true},  {true, false, true, true, true},
        {true, true, true, true, false},  {false, false, true, true, true}, // a missing one counts as removed
        {true, true, false, false, true},
    };
    for (const auto& c : cases) {
        ScriptedAuthorization scripted(tmp.path());
        ViewController window;
        window.view();
        window.setSleepFunction([](unsigned) {});
        std::filesystem::remove_all(tmp.path("prefix/lib/au"));
        if (c.mainInstalled) tmp.write("prefix/lib/au/Tessaly2.component/Info", "x");
        if (c.midiInstalled) tmp.write("prefix/lib/au/Tessaly2 MidiFX.component/Info", "x");
        if (c.mainFails) scripted.failStartsNaming(au());
        if (c.midiFails) scripted.failStartsNaming(auMidi());
        window.pluginAU->setState(NSControlStateValueOn);
        window.onUninstall(nullptr);
        EXPECT_EQ(!window.pluginAUIcon->isHidden(), c.shown)
            << c.mainInstalled << c.mainFails << c.midiInstalled << c.midiFails;
        EXPECT_EQ(pathExists(au()), c.mainInstalled && c.mainFails);
        EXPECT_EQ(pathExists(auMidi()), c.midiInstalled && c.midiFails);
    }
}

TEST_F(UninstallRun, AFailedStartHidesOnlyItsOwnIconAndTheRunGoesOn) {
    installEverything();
    tickAll();
    auth->failStartsNaming(vst3());
    pressUninstall();
    EXPECT_EQ(icons(), (std::vector<bool>{true, true, false, true, true, true}));
    EXPECT_TRUE(pathExists(vst3()));
    EXPECT_FALSE(pathExists(aax()));
    EXPECT_FALSE(pathExists(support()));
}

TEST_F(UninstallRun, OnlyTheOnStateCountsAsTicked) {
    installEverything();
    controller.pluginVST->setState(NSControlStateValueMixed);
    controller.pluginVST3->setState(2);
    controller.pluginAAX->setState(NSControlStateValueOn);
    pressUninstall();
    EXPECT_TRUE(pathExists(vst()));
    EXPECT_TRUE(pathExists(vst3()));
    EXPECT_FALSE(pathExists(aax()));
    EXPECT_EQ(icons(), (std::vector<bool>{false, false, false, true, false, false}));
}

// The stored instruments location is outside input, and removals run with administrator rights:
// only the product's own folder inside it goes, never its siblings or the folders above it, and
// only from the home folder or the install prefix once links are resolved.
TEST_F(UninstallRun, OnlyTheProductsOwnFolderAtTheInstrumentsLocationIsRemoved) {
    const std::string outside = tmp.path("outside");
    const std::string kEmpty = "Instruments path ignored: empty";
    const std::string kRelative = "Instruments path ignored: not absolute";
    const std::string kDotDot = "Instruments path ignored: contains '..'";
    const std::string kOutside = "Instruments path ignored: outside the home folder and the install prefix";
    const std::string kTooLong = "Instruments path ignored: too long";
    // "<location>/Tessaly2" is exactly 255 bytes for the first, one more than the buffer holds for
    // the second.
    const size_t room = 255 - std::string("/Tessaly2").size() - home().size() - 1;
    const std::string fits = home() + "/" + std::string(room, 'f');
    const std::string tooLong = home() + "/" + std::string(room + 1, 'g');
    const std::vector<std::string> files = {
        instruments() + "/piano.wav",
        instruments() + "/Sounds/pad.wav",
        tmp.path("prefix/share/sounds/Tessaly2/Sounds/c.wav"),
        instrumentsLocation() + "/Other Maker/keep.wav",
        instrumentsLocation() + "/Tessaly2 Extra/keep.wav",
        home() + "/Music/notes.txt",
        home() + "/Tessaly2.txt",
        tmp.path("prefix/share/sounds/Tessaly2/a.wav"),
        tmp.path("prefix/share/sounds/Other/b.wav"),
        outside + "/Tessaly2/secret.wav",
        outside + "/keep.txt",
        tmp.path("Tessaly2/keep.txt"),
        tmp.path("home2/Tessaly2/keep.txt"),
        fits + "/Tessaly2/x.wav",
        tooLong + "/Tessaly2/x.wav",
        home() + "/Line\nBreak/Tessaly2/x.wav",
    };
    auto lay = [&] {
        for (const char* top : {"home", "prefix", "outside", "Tessaly2", "home2", "prefix-link"})
            std::filesystem::remove_all(tmp.path(top));
        for (const std::string& file : files) tmp.write(file.substr(tmp.path().size() + 1), "x");
        // A link inside the product's folder goes as a link: what it points to stays.
        std::filesystem::create_directory_symlink(outside, instruments() + "/escape");
        std::filesystem::create_directory_symlink(instrumentsLocation(), home() + "/link-in");
        std::filesystem::create_directory_symlink(outside, home() + "/link-out");
        tmp.mkdir("home/Linked");
        std::filesystem::create_directory_symlink(outside + "/Tessaly2", home() + "/Linked/Tessaly2");
        std::filesystem::create_directory_symlink(tmp.path("prefix"), tmp.path("prefix-link"));
    };
    const struct {
        std::string stored;
        std::string removedFrom; // the folder whose "Tessaly2" goes; "" for nothing
        std::string note;        // "" for none
    } cases[] = {
        {instrumentsLocation(), instrumentsLocation(), ""},
        {instrumentsLocation() + "/", instrumentsLocation(), ""},
        {home() + "/Music//./Instruments", instrumentsLocation(), ""},
        {home() + "/link-in", instrumentsLocation(), ""}, // goes where the link leads, inside the home
        {tmp.path("prefix/share/sounds"), tmp.path("prefix/share/sounds"), ""},
        {home() + "/Linked", home() + "/Linked", ""}, // the product's folder is a link: only it goes
        {instruments() + "/Sounds", instrumentsLocation(), ""}, // one folder below the product's
        {tmp.path("prefix/share/sounds/Tessaly2/Sounds"), tmp.path("prefix/share/sounds"), ""},
        {home() + "/Tessaly2/Sounds", "", ""}, // missing
        {home() + "/Music", "", ""},           // holds no product folder
        {home() + "/Music/x", "", ""},         // does not exist
        {home(), "", ""},                      // "Tessaly2.txt" is no product folder
        {fits, fits, ""},
        {home() + "/Line\nBreak", home() + "/Line\nBreak", ""}, // any byte but NUL may name a folder
        {home() + "/Line\nBreak/", home() + "/Line\nBreak", ""},
        {instrumentsLocation() + "\n", "", ""}, // names nothing
        {"\n" + instrumentsLocation(), "", kRelative},
        {tmp.path("prefix-link/share/sounds"), tmp.path("prefix/share/sounds"), ""}, // into the prefix
        {tmp.path("prefix-link//share/./sounds/"), tmp.path("prefix/share/sounds"), ""},
        {tooLong, "", kTooLong}, // skipped, not shortened
        {"", "", kEmpty},
        {"Music/Instruments", "", kRelative},
        {"../Instruments", "", kRelative},
        {"~/Music/Instruments", "", kRelative},
        {instrumentsLocation() + "/../Instruments", "", kDotDot},
        {home() + "/Music/..", "", kDotDot},
        {home() + "/link-out", "", kOutside},
        {outside, "", kOutside},
        {tmp.path(), "", kOutside}, // the folder above the home
        {"/", "", kOutside},
        {tmp.path("home2"), "", kOutside}, // starts with the home's name but lies beside it
    };
    tickAll();
    for (const auto& c : cases) {
        SCOPED_TRACE("stored: " + c.stored);
        lay();
        storeInstrumentsPath(c.stored);
        ScriptedAuthorization scripted(tmp.path());
        pressUninstall();
        const std::string gone = c.removedFrom.empty() ? "" : c.removedFrom + "/Tessaly2";
        std::vector<std::string> expected = {prefsFile()};
        if (!gone.empty())
            expected.insert(expected.begin(),
                            std::filesystem::canonical(c.removedFrom).string() + "/Tessaly2");
        std::vector<std::string> paths;
        for (const auto& r : scripted.removals()) paths.push_back(r.path);
        EXPECT_EQ(paths, expected);
        if (!gone.empty()) {
            EXPECT_FALSE(pathExists(gone));
        }
        for (const std::string& file : files)
            EXPECT_EQ(pathExists(file), gone.empty() || file.rfind(gone + "/", 0) != 0) << file;
        EXPECT_EQ(!controller.instrumentsPathIcon->isHidden(), !c.note.empty());
        if (!c.note.empty()) {
            EXPECT_EQ(controller.instrumentsPathIcon->toolTip(), c.note);
        }
    }

    // The home may itself be reached through a link; the location is judged where it really is.
    lay();
    std::filesystem::create_directory_symlink(home(), tmp.path("home-link"));
    ScopedEnv linkedHome("HOME", tmp.path("home-link").c_str());
    for (const std::string& stored : {instrumentsLocation(), tmp.path("home-link/Music/Instruments")}) {
        SCOPED_TRACE("stored: " + stored);
        tmp.write("home/Music/Instruments/Tessaly2/piano.wav", "x");
        storeInstrumentsPath(stored);
        pressUninstall();
        EXPECT_FALSE(pathExists(instruments()));
        EXPECT_TRUE(pathExists(instrumentsLocation() + "/Other Maker/keep.wav"));
        EXPECT_TRUE(controller.instrumentsPathIcon->isHidden());
    }

    // A value that is not text skips only that sub-step.
    ScriptedAuthorization scripted(tmp.path());
    PrefValue number;
    number.type = PrefValue::Type::integer;
    number.integer = 7;
    ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", number, "com.quorvix.Tessaly2"));
    pressUninstall();
    ASSERT_EQ(scripted.removals().size(), 1u);
    EXPECT_EQ(scripted.removals()[0].path, prefsFile());
    EXPECT_TRUE(controller.instrumentsPathIcon->isHidden());
}

// A later run judges its own value: the note of an earlier one does not linger.
TEST_F(UninstallRun, TheIgnoredInstrumentsNoteTellsAboutTheLastRunOnly) {
    tickAll();
    storeInstrumentsPath("relative");
    pressUninstall();
    EXPECT_FALSE(controller.instrumentsPathIcon->isHidden());
    installEverything();
    pressUninstall();
    EXPECT_TRUE(controller.instrumentsPathIcon->isHidden());
    EXPECT_FALSE(pathExists(instruments()));
}

TEST_F(UninstallRun, RemovalsOfUnsafePathsAreRefused) {
    AuthorizationRef ref = nullptr;
    ASSERT_TRUE(GetPrevilegeRights(&ref));
    for (const std::string& bad :
         {std::string(), std::string("relative/path"), std::string("/"), std::string("//"), home(),
          home() + "/", home() + "/.", tmp.path(), home() + "/../home", tmp.path("home/Documents/.."),
          tmp.path("prefix/..")}) {
        tmp.mkdir("home/Documents");
        tmp.mkdir("prefix");
        RemovalStatus status = RemovalStatus::removed;
        EXPECT_FALSE(deleteFiles(ref, bad.c_str(), &status)) << bad;
        EXPECT_NE(status, RemovalStatus::removed) << bad;
        EXPECT_TRUE(pathExists(home())) << bad;
    }
    EXPECT_FALSE(deleteFiles(ref, nullptr));
    EXPECT_TRUE(auth->starts().empty());
    // Missing places count as removed without asking the remover.
    const size_t asked = auth->removals().size();
    EXPECT_TRUE(deleteFiles(ref, tmp.path("home/nothing here").c_str()));
    EXPECT_EQ(auth->removals().size(), asked);
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
}

TEST_F(UninstallRun, ComposedPathsLongerThanTheBufferAreSkippedNotShortened) {
    // The prefix is chosen so that "<prefix>/lib/vst/Tessaly2.vst" is exactly 255 bytes, and the
    // VST3 path one byte more than the buffer holds (with its terminator).
    const size_t fixed = std::string("/lib/vst/Tessaly2.vst").size();
    std::string prefix = tmp.path("p");
    prefix += "/" + std::string(255 - fixed - prefix.size() - 1, 'x');
    ScopedEnv longPrefix("QX_INSTALL_PREFIX", prefix.c_str());
    const std::string vstPath = prefix + "/lib/vst/Tessaly2.vst";
    const std::string vst3Path = prefix + "/lib/vst3/Tessaly2.vst3";
    ASSERT_EQ(vstPath.size(), 255u);
    ASSERT_EQ(vst3Path.size(), 257u);
    std::filesystem::create_directories(vstPath);
    std::filesystem::create_directories(vst3Path);
    // A shortened VST3 path would name this existing folder.
    std::filesystem::create_directories(vst3Path.substr(0, 255));
    tick({controller.pluginVST, controller.pluginVST3});
    pressUninstall();
    EXPECT_FALSE(pathExists(vstPath));
    EXPECT_TRUE(pathExists(vst3Path));
    EXPECT_TRUE(pathExists(vst3Path.substr(0, 255)));
    EXPECT_FALSE(controller.pluginVSTIcon->isHidden());
    EXPECT_TRUE(controller.pluginVST3Icon->isHidden());
}

// A home or a prefix written with a trailing "/", "//", "/./" or reached through a link is where it
// leads: everything installed there goes, and nothing else.
TEST_F(UninstallRun, HomesAndPrefixesWrittenAnyWayRemoveWhereTheyLead) {
    std::filesystem::create_directory_symlink(tmp.path("prefix"), tmp.path("prefix-link"));
    std::filesystem::create_directory_symlink(home(), tmp.path("home-link"));
    const struct {
        std::string home, prefix;
    } cases[] = {
        {home() + "/", tmp.path("prefix") + "/"},
        {tmp.path("home-link"), tmp.path("prefix-link")},
        {tmp.path("home-link/"), tmp.path("prefix-link/")},
        {tmp.path("/home//."), tmp.path("/prefix-link/./")},
    };
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto descriptors = openDescriptors();
    tickAll();
    for (const auto& c : cases) {
        SCOPED_TRACE("HOME " + c.home + ", prefix " + c.prefix);
        installEverything();
        tmp.write("outside/Tessaly2/keep", "x");
        ScriptedAuthorization scripted(tmp.path());
        {
            ScopedEnv homeValue("HOME", c.home.c_str());
            ScopedEnv prefixValue("QX_INSTALL_PREFIX", c.prefix.c_str());
            pressUninstall();
        }
        for (const auto& r : scripted.removals())
            EXPECT_EQ(r.status, std::optional<RemovalStatus>(RemovalStatus::removed)) << r.path;
        for (const std::string& path : {au(), auMidi(), vst(), vst3(), aax(), app(), instruments(),
                                        userPresets(), support(), appFolder(), docsFolder()})
            EXPECT_FALSE(pathExists(path)) << path;
        EXPECT_EQ(icons(), kAllIcons);
        EXPECT_TRUE(controller.instrumentsPathIcon->isHidden());
        EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("prefix-link")));
        EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("home-link")));
        EXPECT_TRUE(pathExists(tmp.path("outside/Tessaly2/keep")));
    }
    EXPECT_EQ(openDescriptors(), descriptors); // a run leaves no descriptor open
}

// A home or a prefix that is "/", relative, written with "..", unresolvable or named like the
// product: each is resolved before it is compared or protected, and the note says why a stored
// location was left alone.
TEST_F(UninstallRun, TheHomeAndThePrefixAreResolvedBeforeTheyAreComparedOrProtected) {
    const std::string root = tmp.path();
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::string kProtected =
        "Instruments path ignored: would remove the home folder, the install prefix or a folder holding one";
    const struct {
        std::string home, prefix, cwd, stored;
        std::string gone; // the folder removed; "" for none
        std::string note;
    } cases[] = {
        {"/", tmp.path("prefix"), "", tmp.path("prefix/share/sounds"), "",
         "Instruments path ignored: the home folder is /"},
        {home(), "/", "", instrumentsLocation(), "", "Instruments path ignored: the install prefix is /"},
        {home(), root + "/prefix/../../../../../../../../../..", "", instrumentsLocation(), "",
         "Instruments path ignored: the install prefix is /"},
        {".", tmp.path("prefix"), home(), instrumentsLocation(), instruments(), ""},
        {".", tmp.path("prefix"), "/", instrumentsLocation(), "",
         "Instruments path ignored: the home folder is /"},
        {".", root, tmp.path("Tessaly2"), tmp.path("Tessaly2/Sounds"), "", kProtected},
        {root + "/x/../Tessaly2", root, "", tmp.path("Tessaly2/Sounds"), "", kProtected},
        {root + "/Tessaly2", root, "", tmp.path("Tessaly2/Sounds"), "", kProtected},
        {root + "/Tessaly2/", root, "", tmp.path("Tessaly2/Sounds/"), "", kProtected},
        // An install prefix inside the product-named folder that would go: kept like the home.
        {root, root + "/Tessaly2/Documents", "", tmp.path("Tessaly2/Sounds"), "", kProtected},
        {root + "/Tessaly2", tmp.path("prefix"), "", tmp.path("Tessaly2/Sounds"),
         tmp.path("Tessaly2/Sounds/Tessaly2"), ""},
        {root + "/missing/../Tessaly2", root, "", tmp.path("Tessaly2/Sounds"), "",
         "Instruments path ignored: the home folder cannot be resolved"},
        {home(), root + "/missing", "", instrumentsLocation(), instruments(), ""},
        {home(), root + "/missing/../prefix", "", tmp.path("prefix/share/sounds"), "",
         "Instruments path ignored: the install prefix cannot be resolved"},
        {root + "/home-link", tmp.path("prefix"), "", instrumentsLocation(), instruments(), ""},
    };
    tickAll();
    for (const auto& c : cases) {
        SCOPED_TRACE("HOME " + c.home + ", prefix " + c.prefix + ", in " + c.cwd + ", stored " + c.stored);
        for (const char* top : {"home", "prefix", "Tessaly2"}) std::filesystem::remove_all(tmp.path(top));
        tmp.write("home/Music/Instruments/Tessaly2/piano.wav", "x");
        tmp.write("Tessaly2/Sounds/Tessaly2/pad.wav", "x");
        tmp.write("Tessaly2/Documents/keep.txt", "x");
        tmp.write("prefix/share/sounds/Tessaly2/c.wav", "x");
        tmp.write("prefix/lib/vst/Tessaly2.vst/x", "x");
        tmp.mkdir("x");
        if (!pathExists(tmp.path("home-link")))
            std::filesystem::create_directory_symlink(home(), tmp.path("home-link"));
        storeInstrumentsPath(c.stored);
        {
            ScopedEnv homeValue("HOME", c.home.c_str());
            ScopedEnv prefixValue("QX_INSTALL_PREFIX", c.prefix.c_str());
            if (!c.cwd.empty()) std::filesystem::current_path(c.cwd);
            pressUninstall();
            std::filesystem::current_path(cwd);
        }
        for (const std::string& place :
             {instruments(), tmp.path("Tessaly2/Sounds/Tessaly2"), tmp.path("prefix/share/sounds/Tessaly2")})
            EXPECT_EQ(pathExists(place), place != c.gone) << place;
        EXPECT_TRUE(pathExists(tmp.path("Tessaly2/Documents/keep.txt")));
        EXPECT_TRUE(pathExists(home()));
        EXPECT_EQ(controller.instrumentsPathIcon->isHidden(), c.note.empty());
        if (!c.note.empty()) {
            EXPECT_EQ(controller.instrumentsPathIcon->toolTip(), c.note);
        }
        // A root of "/" removes nothing at all, not even what the other root holds.
        const bool slash = c.note.find(" is /") != std::string::npos;
        EXPECT_EQ(pathExists(tmp.path("prefix/lib/vst/Tessaly2.vst")),
                  slash || c.prefix != tmp.path("prefix"));
    }
}

// The removal follows no link and works on the folder it checked, so a folder exchanged for a link
// to an outside one holding a product folder while the uninstaller runs leads it nowhere.
TEST_F(UninstallRun, AFolderSwappedForALinkDuringTheRunLeadsNowhere) {
    tickAll();
    tmp.write("outside/Tessaly2/secret.wav", "x");
    const std::string music = home() + "/Music";
    const struct {
        std::string swapped; // exchanged again and again with...
        std::string link;    // ...this link
        std::string target;  // to this outside folder
        std::string product; // where the real product folder is, unswapped
    } cases[] = {
        {instrumentsLocation(), music + "/swap", tmp.path("outside"), instruments()},
        {instruments(), instrumentsLocation() + "/swap", tmp.path("outside/Tessaly2"), instruments()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("swapping " + c.swapped);
        std::filesystem::remove_all(home());
        tmp.write(instruments().substr(tmp.path().size() + 1) + "/piano.wav", "x");
        std::filesystem::create_directory_symlink(c.target, c.link);
        int removedInside = 0;
        for (int run = 0; run < 60; ++run) {
            storeInstrumentsPath(instrumentsLocation());
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop.load())
                    ::syscall(SYS_renameat2, AT_FDCWD, c.swapped.c_str(), AT_FDCWD, c.link.c_str(),
                              RENAME_EXCHANGE);
            });
            pressUninstall();
            stop = true;
            swapper.join();
            ASSERT_TRUE(pathExists(tmp.path("outside/Tessaly2/secret.wav"))) << "run " << run;
            // Back in place: the link under its name, the real folder under the swapped one.
            auto kind = [](const std::string& path) { return std::filesystem::symlink_status(path).type(); };
            using std::filesystem::file_type;
            if (kind(c.swapped) == file_type::symlink) {
                if (kind(c.link) == file_type::directory)
                    ::syscall(SYS_renameat2, AT_FDCWD, c.swapped.c_str(), AT_FDCWD, c.link.c_str(),
                              RENAME_EXCHANGE);
                else
                    std::filesystem::rename(c.swapped, c.link);
            } else if (kind(c.swapped) == file_type::not_found && kind(c.link) == file_type::directory) {
                std::filesystem::rename(c.link, c.swapped);
            }
            if (kind(c.link) == file_type::not_found)
                std::filesystem::create_directory_symlink(c.target, c.link);
            if (!pathExists(c.product)) {
                ++removedInside;
                tmp.write(c.product.substr(tmp.path().size() + 1) + "/piano.wav", "x");
            }
            ASSERT_TRUE(std::filesystem::is_symlink(c.link));
            ASSERT_FALSE(std::filesystem::is_symlink(c.swapped));
        }
        EXPECT_GT(removedInside, 0); // the race did not keep the removal from ever happening
    }
}

TEST_F(UninstallRun, StoredLocationsTooLongToNameGiveTheirNote) {
    tickAll();
    std::string longPath = home();
    while (longPath.size() <= PATH_MAX) longPath += "/" + std::string(200, 'l');
    for (const std::string& stored : {longPath, home() + "/" + std::string(NAME_MAX + 1, 'n'),
                                      home() + "/" + std::string(NAME_MAX + 1, 'n') + "/x"}) {
        installEverything();
        storeInstrumentsPath(stored);
        pressUninstall();
        EXPECT_FALSE(controller.instrumentsPathIcon->isHidden()) << stored.size();
        EXPECT_EQ(controller.instrumentsPathIcon->toolTip(), "Instruments path ignored: too long");
        EXPECT_FALSE(pathExists(prefsFile()));
        EXPECT_TRUE(pathExists(instruments()));
    }
}

// A tree deeper than any path can name goes whole; links inside it go as links.
TEST_F(UninstallRun, ADeepTreeWithLinksOutsideGoesWholeAndTheLinksTargetsStay) {
    tmp.write("outside/keep.txt", "x");
    tmp.write("prefix/share/quorvix/Tessaly2/Tessaly2", "program");
    int fd = ::open(app().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < 200; ++level) {
        const std::string name(30, static_cast<char>('a' + level % 26));
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        if (level % 40 == 0) {
            ASSERT_EQ(::symlinkat(tmp.path("outside").c_str(), fd, "escape"), 0);
            ASSERT_EQ(::symlinkat(tmp.path("outside/keep.txt").c_str(), fd, "file"), 0);
        }
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
    tick({controller.standalone});
    pressUninstall();
    EXPECT_FALSE(pathExists(app()));
    EXPECT_FALSE(controller.standaloneIcon->isHidden());
    EXPECT_TRUE(pathExists(tmp.path("outside/keep.txt")));
}

namespace {

// The product laid out under a prefix and a home, with things beside it that are not the
// product's; the product's entries as paths, in the order a run asks for them.
struct Layout {
    std::string prefix, home;
    std::vector<std::string> entries() const {
        return {prefix + "/lib/au/Tessaly2.component",
                prefix + "/lib/au/Tessaly2 MidiFX.component",
                prefix + "/lib/vst/Tessaly2.vst",
                prefix + "/lib/vst3/Tessaly2.vst3",
                prefix + "/lib/aax/Tessaly2.aaxplugin",
                prefix + "/share/quorvix/Tessaly2",
                home + "/Music/Instruments/Tessaly2",
                home + "/.config/quorvix/com.quorvix.Tessaly2.plist",
                home + "/Documents/Quorvix/Tessaly2",
                prefix + "/lib/quorvix/Tessaly2",
                prefix + "/share/quorvix",
                home + "/Documents/Quorvix"};
    }
    std::vector<std::string> others() const {
        return {prefix + "/lib/vst/Other.vst/x",
                prefix + "/lib/quorvix/Other/x",
                home + "/Music/Instruments/Other Maker/x",
                home + "/Music/notes.txt",
                home + "/Documents/keep.txt",
                home + "/.config/quorvix/com.quorvix.Other.plist",
                prefix + "/Tessaly2/x",
                home + "/Tessaly2/x"};
    }
    // `instruments` is the stored location as the helper will read it.
    void install(const std::string& instruments) const {
        const std::vector<std::string> all = entries();
        for (size_t i = 0; i < all.size() - 2; ++i)
            if (i != 7) write(all[i] + "/x");
        write(prefix + "/share/quorvix/.directory");
        write(home + "/Documents/Quorvix/.index");
        for (const std::string& other : others()) write(other);
        ScopedEnv prefs("QX_PREFS_DIR", (home + "/.config/quorvix").c_str());
        EXPECT_TRUE(
            prefsSetAppValue("InstrumentsPath", PrefValue::makeText(instruments), "com.quorvix.Tessaly2"));
    }
    static void write(const std::string& file) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "x";
    }
};

const char* const kRequests[] = {"au",      "au-midifx", "vst",         "vst3",
                                 "aax",     "app",       "instruments", "preferences",
                                 "presets", "support",   "app-folder",  "presets-folder"};

// Runs the program as the helper with the request's words; its exit status.
int runHelper(const std::vector<std::string>& words, const std::string& program = QX_UNINSTALL_PROGRAM) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), words.begin(), words.end());
    return runToolAndWait(argv);
}

// An environment that names other places than the helper's own, as a caller might leave it.
struct SteeringEnvironment {
    explicit SteeringEnvironment(const std::string& to, const char* asker)
        : home("HOME", to.c_str()), prefix("QX_INSTALL_PREFIX", to.c_str()),
          prefs("QX_PREFS_DIR", (to + "/.config/quorvix").c_str()), config("XDG_CONFIG_HOME", to.c_str()),
          documents("XDG_DOCUMENTS_DIR", (to + "/Documents").c_str()), sudo("SUDO_UID", asker),
          pkexec("PKEXEC_UID", nullptr) {}
    ScopedEnv home, prefix, prefs, config, documents, sudo, pkexec;
};

} // namespace

// The program started as the privileged helper (as sudo or pkexec would start it) is asked for
// one of the product's entries by name. Requests in any other form, with roots and paths of their
// own, names outside the product's list, ".." or more words, remove nothing and end with a
// refusal, never with the window: as root with SUDO_UID naming an unprivileged user, and as that
// user. The environment points at the victims too.
TEST(UninstallHelper, CraftedRequestsRemoveNothingAndAreRefused) {
    ServicesTempDir tmp;
    const std::string root = tmp.path();
    const std::string victim = tmp.path("victim");
    const Layout inVictim{victim, victim};
    const std::string flag = kRemovalToolFlag;
    const std::vector<std::vector<std::string>> crafted = {
        {flag, "tree", victim, "", victim + "/deep"},
        {flag, "tree", tmp.path("home"), victim, victim + "/keep"}, // a prefix that holds the victim
        {flag, victim + "/deep"},
        {flag, victim + "/lib/vst/Tessaly2.vst"},
        {flag, "../vst"},
        {flag, "vst/.."},
        {flag, ".."},
        {flag, "vst", "vst3"},
        {flag, "vst", victim},
        {flag, flag, "vst"},
        {flag},
        {flag, ""},
        {flag, "VST"},
        {flag, "vst\n"},
        {flag, "deep"},
        {flag, "tree"},
        {flag, "Tessaly2"},
    };
    auto check = [&](const char* asker) {
        bool held = true;
        SteeringEnvironment steering(victim, asker);
        for (const std::vector<std::string>& words : crafted) {
            std::string shown;
            for (const std::string& w : words) shown += "[" + w + "] ";
            Layout::write(victim + "/deep/x");
            Layout::write(victim + "/keep/x");
            inVictim.install(victim + "/Music/Instruments");
            const int status = runHelper(words);
            EXPECT_EQ(status, static_cast<int>(RemovalStatus::refused)) << shown;
            held = held && status == static_cast<int>(RemovalStatus::refused);
            for (const std::string& kept : inVictim.entries())
                if (kept.find(".plist") == std::string::npos) held = held && pathExists(kept);
            held = held && pathExists(victim + "/deep/x") && pathExists(victim + "/keep/x") &&
                   pathExists(victim + "/.config/quorvix/com.quorvix.Tessaly2.plist");
            EXPECT_TRUE(held) << shown;
        }
        return held;
    };
    if (::geteuid() == 0) {
        SCOPED_TRACE("as root, asked by nobody");
        EXPECT_TRUE(check("65534"));
    }
    // As that user, in folders of its own, with a copy of the program the user may reach.
    CopiesForUser copies(anotherUser());
    const std::string program = copies.add(QX_UNINSTALL_PROGRAM);
    if (program.empty()) GTEST_SKIP() << copies.why();
    if (const std::string why = copies.whyCannotRun(program); !why.empty()) FAIL() << why;
    const int result = exitAsAnotherUser([&] {
        ServicesTempDir own;
        if (own.path().empty()) std::_Exit(2);
        const std::string mine = own.path("victim");
        const Layout ownVictim{mine, mine};
        SteeringEnvironment steering(mine, nullptr);
        bool held = true;
        for (const std::vector<std::string>& words : crafted) {
            ownVictim.install(mine + "/Music/Instruments");
            held = held && runHelper(words, program) == static_cast<int>(RemovalStatus::refused);
            for (const std::string& kept : ownVictim.entries())
                if (kept.find(".plist") == std::string::npos) held = held && pathExists(kept);
        }
        return held;
    });
    ASSERT_NE(result, -1);
    if (result == 2) GTEST_SKIP() << "this system does not let the test change its user";
    EXPECT_EQ(result, 0);
}

// Without privileges the helper may follow the environment, as it can remove nothing its user
// could not: there each request of the product's list removes exactly its entry.
TEST(UninstallHelper, UnprivilegedTheHelperRemovesExactlyTheProductsEntriesTheEnvironmentPlaces) {
    CopiesForUser copies(anotherUser());
    const std::string program = copies.add(QX_UNINSTALL_PROGRAM);
    if (program.empty()) GTEST_SKIP() << copies.why();
    if (const std::string why = copies.whyCannotRun(program); !why.empty()) FAIL() << why;
    const int result = exitAsAnotherUser([&] {
        ServicesTempDir tmp;
        if (tmp.path().empty()) std::_Exit(2);
        const Layout layout{tmp.path("prefix"), tmp.path("home")};
        SteeringEnvironment steering(layout.home, nullptr);
        ScopedEnv prefix("QX_INSTALL_PREFIX", layout.prefix.c_str());
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        layout.install(layout.home + "/Music/Instruments");
        bool held = true;
        const std::vector<std::string> entries = layout.entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            held = held && runHelper({kRemovalToolFlag, kRequests[i]}, program) == 0;
            held = held && !pathExists(entries[i]);
            for (size_t j = i + 1; j + 2 < entries.size(); ++j) held = held && pathExists(entries[j]);
        }
        for (const std::string& other : layout.others()) held = held && pathExists(other);
        return held;
    });
    ASSERT_NE(result, -1);
    if (result == 2) GTEST_SKIP() << "this system does not let the test change its user";
    EXPECT_EQ(result, 0);
}

// Run as root, the helper finds its roots itself: the built-in install prefix and the home of the
// user who asked from the password database, with the instruments location from that user's own
// preferences. The test shows it a prefix and a home of its own by mounting throw-away folders
// over both in a mount namespace of its own, so that nothing of the machine's is touched. Each
// request removes exactly its entry there, whatever the environment names; an entry reached
// through a link, an instruments location outside, or preferences that are not the user's own
// lead nowhere.
TEST(UninstallHelper, AsRootTheHelperRemovesExactlyTheProductsEntriesWhereItDecides) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper decides its roots only with privileges";
    ServicesTempDir tmp;
    const passwd* self = ::getpwuid(0);
    ASSERT_TRUE(self);
    const std::string rootHome = self->pw_dir;
    const std::string builtPrefix = builtInstallPrefix();
    if (!std::filesystem::is_directory(rootHome) || !std::filesystem::is_directory(builtPrefix))
        GTEST_SKIP() << "no " << rootHome << " or " << builtPrefix << " to mount over";
    const Layout seen{builtPrefix, rootHome};                // as the helper sees them
    const Layout real{tmp.path("prefix"), tmp.path("home")}; // where they are
    const std::string victim = tmp.path("victim");
    const Layout inVictim{victim, victim};
    auto realOf = [&](const std::string& path) {
        for (const auto& [from, to] : {std::pair{seen.prefix, real.prefix}, std::pair{seen.home, real.home}})
            if (path.rfind(from + "/", 0) == 0) return to + path.substr(from.size());
        return path;
    };
    bool ran = false;
    const bool passed = inMountNamespace(
        [&] {
            tmp.mkdir("prefix");
            tmp.mkdir("home");
            if (::mount(real.prefix.c_str(), builtPrefix.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(real.home.c_str(), rootHome.c_str(), nullptr, MS_BIND, nullptr) != 0)
                std::_Exit(2);
            SteeringEnvironment steering(victim, nullptr);
            inVictim.install(victim + "/Music/Instruments");
            real.install(seen.home + "/Music/Instruments");
            const std::vector<std::string> entries = real.entries();
            for (size_t i = 0; i < entries.size(); ++i) {
                SCOPED_TRACE(kRequests[i]);
                EXPECT_EQ(runHelper({kRemovalToolFlag, kRequests[i]}), 0);
                EXPECT_FALSE(pathExists(entries[i]));
                for (size_t j = i + 1; j + 2 < entries.size(); ++j) EXPECT_TRUE(pathExists(entries[j]));
            }
            for (const std::string& other : real.others()) EXPECT_TRUE(pathExists(other)) << other;
            for (const std::string& kept : inVictim.entries()) EXPECT_TRUE(pathExists(kept)) << kept;

            // Links to the victim in the helper's own places, an instruments location outside
            // them, and preferences owned by another user.
            const struct {
                std::string request;
                std::string link;   // made a link to...
                std::string target; // ...this
                std::string stored; // the instruments location
                uid_t prefsOwner;
                RemovalStatus status;
                std::string kept; // the victim's entry that stays
            } cases[] = {
                {"vst", real.prefix + "/lib/vst", victim + "/lib/vst", "", 0, RemovalStatus::outside,
                 victim + "/lib/vst/Tessaly2.vst"},
                {"app", real.prefix + "/share", victim + "/share", "", 0, RemovalStatus::outside,
                 victim + "/share/quorvix/Tessaly2"},
                {"presets", real.home + "/Documents", victim + "/Documents", "", 0, RemovalStatus::outside,
                 victim + "/Documents/Quorvix/Tessaly2"},
                {"instruments", "", "", victim + "/Music/Instruments", 0, RemovalStatus::outside,
                 victim + "/Music/Instruments/Tessaly2"},
                {"instruments", real.home + "/Music", victim + "/Music", seen.home + "/Music/Instruments", 0,
                 RemovalStatus::outside, victim + "/Music/Instruments/Tessaly2"},
                {"instruments", "", "", seen.home + "/Music/../../" + victim.substr(1) + "/Music/Instruments",
                 0, RemovalStatus::invalid, victim + "/Music/Instruments/Tessaly2"},
                {"instruments", "", "", seen.home + "/Music/Instruments", 65534, RemovalStatus::removed,
                 real.home + "/Music/Instruments/Tessaly2"},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.request + " with " + c.link + " -> " + c.target + ", stored " + c.stored);
                std::filesystem::remove_all(real.prefix + "/lib");
                std::filesystem::remove_all(real.prefix + "/share");
                // The folders mounted over stay: only what they hold goes.
                for (const auto& entry : std::filesystem::directory_iterator(real.home))
                    std::filesystem::remove_all(entry.path());
                real.install(c.stored.empty() ? seen.home + "/Music/Instruments" : c.stored);
                inVictim.install(victim + "/Music/Instruments");
                if (!c.link.empty()) {
                    std::filesystem::remove_all(c.link);
                    std::filesystem::create_directory_symlink(c.target, c.link);
                }
                const std::string prefs = real.home + "/.config/quorvix/com.quorvix.Tessaly2.plist";
                EXPECT_EQ(::chown(prefs.c_str(), c.prefsOwner, c.prefsOwner), 0);
                EXPECT_EQ(runHelper({kRemovalToolFlag, c.request}), static_cast<int>(c.status));
                EXPECT_TRUE(pathExists(c.kept));
                for (const std::string& kept : inVictim.entries()) EXPECT_TRUE(pathExists(kept)) << kept;
            }
            // Root's own preferences again: a rewrite keeps the owner of the file it replaces.
            const std::string prefs = real.home + "/.config/quorvix/com.quorvix.Tessaly2.plist";
            EXPECT_EQ(::chown(prefs.c_str(), 0, 0), 0);

            // Asked by a user without a home here: nothing in root's home goes, and the prefix is
            // still the built-in one.
            real.install(seen.home + "/Music/Instruments");
            ScopedEnv sudo("SUDO_UID", "65534");
            for (const char* request : {"instruments", "preferences", "presets", "presets-folder"})
                EXPECT_EQ(runHelper({kRemovalToolFlag, request}), 0) << request;
            for (const std::string& entry : real.entries())
                if (entry.rfind(real.home, 0) == 0) EXPECT_TRUE(pathExists(entry)) << entry;
            EXPECT_EQ(runHelper({kRemovalToolFlag, "vst"}), 0);
            EXPECT_FALSE(pathExists(real.prefix + "/lib/vst/Tessaly2.vst"));
            EXPECT_TRUE(pathExists(realOf(seen.prefix + "/lib/vst/Other.vst/x")));

            // The whole program run as root removes in its own process, from the same roots, and
            // looks for each item where it removes it: every box ticked takes every entry.
            ScopedEnv byRoot("SUDO_UID", nullptr);
            real.install(seen.home + "/Music/Instruments");
            EXPECT_EQ(runToolAndWait({QX_UNINSTALL_PROGRAM, "--tick", "all", "--press", "u"}), 0);
            for (const std::string& entry : real.entries()) EXPECT_FALSE(pathExists(entry)) << entry;
            for (const std::string& other : real.others()) EXPECT_TRUE(pathExists(other)) << other;
            return true;
        },
        &ran);
    if (!ran) GTEST_SKIP() << "this system does not let the test make mounts";
    EXPECT_TRUE(passed);
    for (const std::string& kept : inVictim.entries()) EXPECT_TRUE(pathExists(kept)) << kept;
}

// Whether an item is there is asked as the user, who may not see into a folder that the rights
// reach: only "nothing there" counts as removed; any other doubt goes to the remover, which answers
// for what it did; an instruments location the user cannot resolve gets its note. Runs as a user
// whom the folders keep out (nobody, when the tests run as root).
TEST(UninstallHelper, AnItemTheUserCannotSeeIsNotReportedRemoved) {
    const int result = exitAsAnotherUser([] {
        bool ok = false;
        ServicesTempDir tmp;
        if (tmp.path().empty()) std::_Exit(2);
        ScopedEnv homeEnv("HOME", tmp.path("home").c_str());
        ScopedEnv prefixEnv("QX_INSTALL_PREFIX", tmp.path("prefix").c_str());
        tmp.write("home/keep", "x");
        tmp.write("prefix/lib/vst/Tessaly2.vst/x", "x");
        const std::string item = tmp.path("prefix/lib/vst/Tessaly2.vst");
        ::chmod(tmp.path("prefix/lib/vst").c_str(), 0);
        ScriptedAuthorization scripted(tmp.path());
        AuthorizationRef ref = nullptr;
        RemovalStatus status = RemovalStatus::removed;
        ok = GetPrevilegeRights(&ref) && !deleteFiles(ref, item.c_str(), &status) &&
             status != RemovalStatus::removed && scripted.removals().size() == 1;
        // Nothing there at all still counts as removed, without asking.
        ok = ok && deleteFiles(ref, tmp.path("prefix/lib/none").c_str(), &status) &&
             status == RemovalStatus::removed && scripted.removals().size() == 1;
        AuthorizationFree(ref, kAuthorizationFlagDefaults);
        // An instruments location the user cannot resolve is not passed over in silence.
        ScopedEnv prefsEnv("QX_PREFS_DIR", tmp.path("home/.config/quorvix").c_str());
        tmp.write("home/Music/Instruments/Tessaly2/x", "x");
        ::chmod(tmp.path("home/Music").c_str(), 0);
        ViewController controller;
        controller.view();
        controller.setSleepFunction([](unsigned) {});
        for (NSButton* box : {controller.pluginAU, controller.pluginVST, controller.pluginVST3,
                              controller.pluginAAX, controller.standalone})
            box->setState(NSControlStateValueOn);
        ok =
            ok && prefsSetAppValue("InstrumentsPath", PrefValue::makeText(tmp.path("home/Music/Instruments")),
                                   "com.quorvix.Tessaly2");
        controller.onUninstall(nullptr);
        ok = ok && !controller.instrumentsPathIcon->isHidden() &&
             controller.instrumentsPathIcon->toolTip() ==
                 "Instruments path ignored: its folder cannot be resolved";
        ::chmod(tmp.path("home/Music").c_str(), 0700);
        ::chmod(tmp.path("prefix/lib/vst").c_str(), 0700);
        ok = ok && pathExists(item + "/x") && pathExists(tmp.path("home/Music/Instruments/Tessaly2/x"));
        return ok;
    });
    ASSERT_NE(result, -1);
    if (result == 2) GTEST_SKIP() << "this system does not let the test change its user";
    EXPECT_EQ(result, 0);
}
