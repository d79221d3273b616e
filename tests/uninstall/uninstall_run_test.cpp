// Removal runs against a temporary root: real folders are installed there, the rights are scripted
// and every "/bin/rm -rf" really runs, but only inside the root.
#include "SysAuthorization.h"
#include "SysPreferences.h"
#include "SysUserDefaults.h"
#include "ViewController.h"
#include "uninstall_test_support.h"

#include <gtest/gtest.h>
#include <memory>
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
            startsBeforeWait.push_back(auth->starts().size());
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
    std::string prefsFile() const { return tmp.path("prefs/com.quorvix.Tessaly2.plist"); }
    std::string instruments() const { return tmp.path("content/Tessaly2 Library/Instruments"); }

    void installEverything() {
        for (const std::string& bundle : {au(), auMidi(), vst(), vst3(), aax()})
            tmp.write(bundle.substr(tmp.path().size() + 1) + "/Contents/Linux/Tessaly2.so", "elf");
        tmp.write("prefix/share/quorvix/Tessaly2/Tessaly2", "program");
        tmp.write("home/Documents/Quorvix/Tessaly2/Bass/Deep.qxp", "preset");
        tmp.write("prefix/lib/quorvix/Tessaly2/db.qx", "cache");
        tmp.write("content/Tessaly2 Library/Instruments/piano.wav", "wav");
        ASSERT_TRUE(
            prefsSetAppValue("InstrumentsPath", PrefValue::makeText(instruments()), "com.quorvix.Tessaly2"));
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
        for (const ScriptedAuthorization::Start& s : auth->starts()) {
            EXPECT_EQ(s.argv.size(), 3u);
            EXPECT_EQ(s.argv[0], "/bin/rm");
            EXPECT_EQ(s.argv[1], "-rf");
            EXPECT_TRUE(s.started);
            paths.push_back(s.argv.back());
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
    ScopedEnv prefsEnv{"QX_PREFS_DIR", tmp.path("prefs").c_str()};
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
    tmp.write("content/Other Library/keep.wav", "wav");
    const int reloads = preferenceDaemonReloadCount();
    tickAll();
    pressUninstall();

    const std::vector<std::string> expected = {au(),
                                               auMidi(),
                                               vst(),
                                               vst3(),
                                               aax(),
                                               app(),
                                               tmp.path("content/Tessaly2 Library"),
                                               prefsFile(),
                                               userPresets(),
                                               support(),
                                               appFolder(),
                                               docsFolder()};
    EXPECT_EQ(removed(), expected);
    for (const std::string& path : expected) EXPECT_FALSE(pathExists(path)) << path;
    EXPECT_TRUE(pathExists(tmp.path("content/Other Library/keep.wav")));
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

// A stored instruments path is outside input: the folder above it is removed with administrator
// rights, so odd values must never reach the home folder, "/" or anything above the home.
TEST_F(UninstallRun, OddInstrumentsPathsNeverReachTheHomeOrAnythingAboveIt) {
    tmp.mkdir("home/Music");
    std::filesystem::create_directory_symlink(tmp.path(), tmp.path("loop"));
    const std::string fits = tmp.path(std::string(254 - tmp.path().size(), 'f'));
    const std::string tooLong = tmp.path(std::string(255 - tmp.path().size(), 'g'));
    ASSERT_EQ(fits.size(), 255u);
    tmp.mkdir(fits.substr(tmp.path().size() + 1));
    tmp.mkdir(tooLong.substr(tmp.path().size() + 1));
    const struct {
        std::string stored;
        std::string removed; // "" for nothing
    } cases[] = {
        {home() + "/Instruments", ""},
        {home() + "/Music/", ""},
        {home(), ""},
        {"/Instruments", ""},
        {"/", ""},
        {"Instruments/Library", ""},
        {"", ""},
        {home() + "/Music/../../home/x", ""},
        {tmp.path("loop/home/Instruments"), ""},     // a link back to the root leads to the home
        {tmp.path("loop") + "/x", tmp.path("loop")}, // the link goes, never the root behind it
        {tooLong + "/Instruments", ""},              // too long for the path buffer: skipped, not cut
        {fits + "/Instruments", fits},
        {home() + "/Music//./Instruments", home() + "/Music"},
    };
    tickAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ScriptedAuthorization scripted(tmp.path());
        ASSERT_TRUE(
            prefsSetAppValue("InstrumentsPath", PrefValue::makeText(c.stored), "com.quorvix.Tessaly2"));
        pressUninstall();
        std::vector<std::string> paths;
        for (const auto& s : scripted.starts()) paths.push_back(s.argv.back());
        const std::vector<std::string> expected = c.removed.empty()
                                                      ? std::vector<std::string>{prefsFile()}
                                                      : std::vector<std::string>{c.removed, prefsFile()};
        EXPECT_EQ(paths, expected);
        EXPECT_TRUE(pathExists(home()));
        EXPECT_TRUE(pathExists(tmp.path("home/Music")) || c.removed == home() + "/Music");
    }
    EXPECT_TRUE(pathExists(tooLong));
    EXPECT_FALSE(pathExists(fits));

    // A value that is not text skips only that sub-step.
    ScriptedAuthorization scripted(tmp.path());
    PrefValue number;
    number.type = PrefValue::Type::integer;
    number.integer = 7;
    ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", number, "com.quorvix.Tessaly2"));
    pressUninstall();
    ASSERT_EQ(scripted.starts().size(), 1u);
    EXPECT_EQ(scripted.starts()[0].argv.back(), prefsFile());
}

TEST_F(UninstallRun, RemovalsOfUnsafePathsAreRefused) {
    AuthorizationRef ref = nullptr;
    ASSERT_TRUE(GetPrevilegeRights(&ref));
    for (const std::string& bad :
         {std::string(), std::string("relative/path"), std::string("/"), std::string("//"), home(),
          home() + "/", home() + "/.", tmp.path(), home() + "/../home", tmp.path("home/Documents/../x")}) {
        tmp.mkdir("home/Documents");
        EXPECT_FALSE(deleteFiles(ref, bad.c_str())) << bad;
    }
    EXPECT_FALSE(deleteFiles(ref, nullptr));
    EXPECT_TRUE(auth->starts().empty());
    // Missing places count as removed without starting anything.
    EXPECT_TRUE(deleteFiles(ref, tmp.path("home/nothing here").c_str()));
    EXPECT_TRUE(auth->starts().empty());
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
