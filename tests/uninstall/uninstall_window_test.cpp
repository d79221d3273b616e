// The window as the layout makes it, its two buttons, and the terminal front-end over it.
#include "AppDelegate.h"
#include "SysAuthorization.h"
#include "SysPreferences.h"
#include "ViewController.h"
#include "uninstall_test_support.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace qxsys;

namespace {

// Counts launch and terminate callbacks; one instance is reused across the terminal test's scopes,
// so its terminating count adds up there (2 after the second session).
class RecordingDelegate : public AppDelegate {
public:
    void applicationDidFinishLaunching() override { ++launched; }
    void applicationWillTerminate() override { ++terminating; }
    int launched = 0;
    int terminating = 0;
};

// Installs the delegate and finishes launching on construction; on destruction, terminates and
// then clears the delegate so the shared application never keeps a pointer to a delegate that has
// left scope.
struct ScopedApplication {
    explicit ScopedApplication(NSApplicationDelegate& delegate) {
        NSApplication::sharedApplication().setDelegate(&delegate);
        NSApplication::sharedApplication().finishLaunching();
    }
    ~ScopedApplication() {
        NSApplication::sharedApplication().terminate(nullptr);
        NSApplication::sharedApplication().setDelegate(nullptr);
    }
};

// A window over a fresh controller whose run does not wait its second.
NSWindow uninstallWindow() {
    auto controller = std::make_unique<ViewController>();
    controller->setSleepFunction([](unsigned) {});
    return NSWindow("Uninstall", std::move(controller));
}

} // namespace

// Runs twice over the same resource root: first with no image file, so the image must stay null,
// then with the file written, so the image must load from that path.
TEST(UninstallWindow, LoadingFillsTheTitleBandAndStartsWithHiddenIcons) {
    ServicesTempDir tmp;
    setApplicationResourceRoot(tmp.path());
    for (bool withImage : {false, true}) {
        if (withImage) tmp.write("Tessaly2.png", "\x89PNG\r\n\x1a\n");
        ViewController controller;
        ASSERT_NE(controller.view(), nullptr);
        EXPECT_TRUE(controller.uninstallTitleBG->wantsLayer());
        EXPECT_EQ(controller.uninstallTitleBG->layerBackgroundColor(), NSColor::whiteColor());
        EXPECT_EQ(controller.uninstallTitle->stringValue(), "Uninstall Tessaly2");
        ASSERT_EQ(controller.uninstallImage->image() != nullptr, withImage);
        if (withImage) {
            EXPECT_EQ(controller.uninstallImage->image()->path(), tmp.path("Tessaly2.png"));
        }
        for (NSButton* box : {controller.pluginAU, controller.pluginVST, controller.pluginVST3,
                              controller.pluginAAX, controller.standalone, controller.presets}) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->buttonType(), NSButton::Type::switchCheckBox);
            EXPECT_EQ(box->state(), NSControlStateValueOff);
        }
        for (NSImageView* icon :
             {controller.pluginAUIcon, controller.pluginVSTIcon, controller.pluginVST3Icon,
              controller.pluginAAXIcon, controller.standaloneIcon, controller.presetsIcon}) {
            ASSERT_NE(icon, nullptr);
            EXPECT_TRUE(icon->isHidden());
        }
    }
    // The resource root is process-wide, so it is cleared to keep later tests from looking inside
    // a deleted temporary folder.
    setApplicationResourceRoot("");
}

TEST(UninstallWindow, QuitTerminatesTheApplicationThroughItsDelegate) {
    RecordingDelegate delegate;
    ScopedApplication app(delegate);
    EXPECT_EQ(delegate.launched, 1);
    // Checked on a fresh AppDelegate, not on the recording one.
    EXPECT_TRUE(AppDelegate().applicationSupportsSecureRestorableState());
    ViewController controller;
    // Loads the layout first, as a window does before any button can be pressed.
    controller.view();
    controller.onQuit(nullptr);
    EXPECT_FALSE(NSApplication::sharedApplication().isRunning());
    EXPECT_EQ(delegate.terminating, 1);
}

TEST(UninstallWindow, TerminalTicksByFlagOrLineAndReportsWhatWasShown) {
    ServicesTempDir tmp;
    // Home, install prefix and preference root all point into the temporary folder, so the real
    // removals in this test touch nothing outside it.
    ScopedEnv home("HOME", tmp.path("home").c_str());
    ScopedEnv prefix("QX_INSTALL_PREFIX", tmp.path("prefix").c_str());
    ScopedEnv prefs("QX_PREFS_DIR", tmp.path("home/.config/quorvix").c_str());
    ScriptedAuthorization auth(tmp.path());
    tmp.write("prefix/lib/vst3/Tessaly2.vst3/x", "x");
    tmp.write("prefix/share/quorvix/Tessaly2/x", "x");
    RecordingDelegate delegate;
    {
        ScopedApplication app(delegate);
        NSWindow window = uninstallWindow();
        std::istringstream in;
        std::ostringstream out;
        // "vst3,app" ticks items 3 and 6 and leaves item 1 unticked; "u" presses uninstall, and
        // the report lists each removal in item order.
        EXPECT_EQ(runTerminalSession(window, {"--tick", "vst3,app", "--press", "u"}, in, out), 0);
        const std::string text = out.str();
        EXPECT_NE(text.find("3 [x] VST3 plug-in (vst3)"), std::string::npos) << text;
        EXPECT_NE(text.find("1 [ ] Audio Unit plug-in (au)"), std::string::npos) << text;
        EXPECT_NE(text.find("shown: VST3 plug-in removed\n  shown: Standalone application removed\n"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(pathExists(tmp.path("prefix/lib/vst3/Tessaly2.vst3")));
        // The whole quorvix folder must be gone, not just Tessaly2 inside it.
        EXPECT_FALSE(pathExists(tmp.path("prefix/share/quorvix")));
        EXPECT_FALSE(NSApplication::sharedApplication().isRunning());
    }
    {
        ScopedApplication app(delegate);
        tmp.write("prefix/lib/aax/Tessaly2.aaxplugin/x", "x");
        NSWindow window = uninstallWindow();
        auto* vc = static_cast<ViewController*>(window.contentViewController());
        // Trace: "4" ticks AAX, "6" ticks presets and the second "6" unticks them, "what" is
        // reported unknown, the first "u" removes AAX, the second "u" finds nothing new, "q"
        // quits, and the trailing "3" is never read.
        std::istringstream in("4 6 6\nwhat\nu\nu\nq\n3\n");
        std::ostringstream out;
        EXPECT_EQ(runTerminalSession(window, {}, in, out), 0);
        const std::string text = out.str();
        EXPECT_NE(text.find("unknown: what"), std::string::npos) << text;
        EXPECT_NE(text.find("shown: AAX plug-in removed\n"), std::string::npos) << text;
        EXPECT_NE(text.find("nothing new shown"), std::string::npos) << text; // the second press
        EXPECT_EQ(vc->presets->state(), NSControlStateValueOff);
        EXPECT_EQ(vc->pluginVST3->state(), NSControlStateValueOff); // input after quit is not read
        EXPECT_FALSE(pathExists(tmp.path("prefix/lib/aax/Tessaly2.aaxplugin")));
        // One termination per session that quit, counted across both scopes.
        EXPECT_EQ(delegate.terminating, 2);
    }
    {
        // An instruments path left alone says why, in the same report.
        ScopedApplication app(delegate);
        tmp.write("elsewhere/Tessaly2/keep.wav", "x");
        // The instruments path points at a folder outside both home and prefix, so uninstalling
        // with presets ticked must report it as ignored and leave keep.wav in place.
        ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", PrefValue::makeText(tmp.path("elsewhere")),
                                     "com.quorvix.Tessaly2"));
        NSWindow window = uninstallWindow();
        std::istringstream in;
        std::ostringstream out;
        // "all" ticks every item, presets included, which is what brings the instruments path into
        // the report.
        EXPECT_EQ(runTerminalSession(window, {"--tick", "all", "--press", "u"}, in, out), 0);
        EXPECT_NE(out.str().find("  shown: User presets removed\n"
                                 "  shown: Instruments path ignored: outside the home folder and the "
                                 "install prefix\n"),
                  std::string::npos)
            << out.str();
        EXPECT_TRUE(pathExists(tmp.path("elsewhere/Tessaly2/keep.wav")));
    }
    {
        // No application is set up here; each call gives exit code 2 for an unknown tick name, an
        // unknown button key or an unknown flag.
        NSWindow window("Uninstall", std::make_unique<ViewController>());
        std::istringstream in;
        std::ostringstream out;
        EXPECT_EQ(runTerminalSession(window, {"--tick", "midi"}, in, out), 2);
        EXPECT_EQ(runTerminalSession(window, {"--press", "x"}, in, out), 2);
        EXPECT_EQ(runTerminalSession(window, {"--bogus"}, in, out), 2);
    }
}
