// Zoom steps, the stored zoom and its screen checks, and the editor base applying a zoom through the
// host window or the native view.
#include "GuiControlsTestSupport.h"
#include "QxLIB.h"
#include "QxResizeHelper.h"
#include "runtime/services_temp_dir.h"

#include <gtest/gtest.h>

using VSTGUI::CNativeViewLayer;
using VSTGUI::QxAEffGUIEditor;
using VSTGUI::QxResizeHelper;

namespace {

// Installs itself as the native view layer when built and puts back the layer that `install`
// returned when destroyed, so each test gets a screen it can set and the earlier layer comes back
// afterwards.
class ScreenLayer : public CNativeViewLayer {
public:
    ScreenLayer() { previous = install(this); }
    ~ScreenLayer() override { install(previous); }
    // Returning false while `known` is cleared makes the helper act as if no screen is known yet;
    // the validity test expects it then to judge against 1920 x 1024.
    bool getScreenSize(int& w, int& h) override {
        if (!known) return false;
        w = width, h = height;
        return true;
    }
    // Hands out the handles 1, 2, 3 and so on, so each view gets a distinct non-null value without
    // real windows.
    void* createView(CFrame*, const VSTGUI::CRect&) override {
        log.push_back("create");
        return reinterpret_cast<void*>(++views);
    }
    void destroyView(void*, bool) override { log.push_back("destroy"); }
    void zoomView(void*, float factor, int w, int h) override {
        // The factor is logged as a rounded whole percent, so 0.75 is logged as "zoom 75",
        // followed by the width and height passed in.
        log.push_back("zoom " + std::to_string(static_cast<int>(factor * 100 + 0.5f)) + " " +
                      std::to_string(w) + " " + std::to_string(h));
    }
    // The default 2560 x 1440 screen holds even the largest step, 2048 x 1440.
    int width = 2560, height = 1440;
    bool known = true;
    long views = 0;
    std::vector<std::string> log;
    CNativeViewLayer* previous = nullptr;
};

struct ResizeFixture : ::testing::Test {
    ServicesPrefsRoot prefs;
    ScreenLayer screen;
    void SetUp() override { QxLIB::setApplicationName("GuiResizeTest"); }
    // Every test's product is 2048 x 1440 with zoom on; the tests expect a base factor of 0.5, so
    // 100 % shows 1024 x 720.
    QxResizeHelper product() {
        QxResizeHelper h;
        h.zoomSupported = true;
        h.setOriginalWidthHeight(2048, 1440);
        return h;
    }
};

} // namespace

// The steps run from 90 % to 200 % in tens, so index 10 is 190 %; index 12 is past the end and
// yields "0%" and a factor of 0. The stored key holds the absolute scale in percent: 0.5 is stored
// as 50.
TEST_F(ResizeFixture, StepsOfTheProductSize) {
    QxResizeHelper h = product();
    EXPECT_EQ(h.baseFactor, 0.5f);
    EXPECT_EQ(h.width, 1024);
    EXPECT_EQ(h.height, 720);
    EXPECT_EQ(getkeyvalue("resizefactor0"), 50);
    EXPECT_EQ(h.currentString, "100 %");
    EXPECT_EQ(h.getStringVec().front(), "90 %");
    EXPECT_EQ(h.getStringVec().back(), "200 %");
    EXPECT_EQ(h.getStringForIndex(10), "190 %");
    EXPECT_EQ(h.getStringForIndex(12), "0%");
    EXPECT_EQ(h.getFactorScaleforIndex(12), 0.0f);

    // A relative 2.0 is an absolute 1.0: 2048 x 1440 and stored 100.
    h.setScaleFactor(2.0f);
    EXPECT_EQ(h.width, 2048);
    EXPECT_EQ(h.height, 1440);
    EXPECT_EQ(getkeyvalue("resizefactor0"), 100);
    EXPECT_EQ(h.currentString, "200 %");
    // At either end of the steps `scaleUpDown` returns 0 rather than a factor.
    EXPECT_EQ(h.scaleUpDown(true), 0.0f);
    EXPECT_EQ(h.scaleUpDown(false), 1.9f);
    h.setScaleFactor(0.9f);
    EXPECT_EQ(h.scaleUpDown(false), 0.0f);

    // A width matches a step when it lies within the tolerance of that step's width: 1043 is 19
    // above 1024, so it gives 1.0, while 1000 is 24 from 1024 and 79 from 921, so it gives 0.
    EXPECT_EQ(h.getFactorForWidth(1536, 20), 1.5f);
    EXPECT_EQ(h.getFactorForWidth(1000, 20), 0.0f);
    EXPECT_EQ(h.getFactorForWidth(1024 + 19, 20), 1.0f);
}

TEST_F(ResizeFixture, StoredZoomIsAppliedWhenItFits) {
    struct Case {
        int stored;
        int screenW, screenH;
        int force;
        float factor;
        int width;
        int storedAfter;
    };
    // Stored 60 is an absolute 0.6, a relative 1.2, 1228 wide. Stored 100 needs 2048 x 1440, too
    // large for 1920 x 1080, so it drops to 1.0 and is rewritten as 50 unless `forceresize` is
    // set. Stored 0 gives the default.
    for (const Case& k :
         {Case{60, 2560, 1440, 0, 1.2f, 1228, 60}, Case{100, 1920, 1080, 0, 1.0f, 1024, 50},
          Case{100, 1920, 1080, 1, 2.0f, 2048, 100}, Case{0, 1920, 1080, 0, 1.0f, 1024, 50}}) {
        setkeyvalue("resizefactor0", k.stored);
        setkeyvalue("forceresize", k.force);
        screen.width = k.screenW, screen.height = k.screenH;
        QxResizeHelper h = product();
        EXPECT_FLOAT_EQ(h.scaleFactor / h.baseFactor, k.factor) << k.stored << " " << k.screenW;
        EXPECT_EQ(h.width, k.width);
        EXPECT_EQ(getkeyvalue("resizefactor0"), k.storedAfter);
    }
    // The last case left 50 stored, so the height is 720; storing 60 then gives 720 * 1.2 = 864.
    EXPECT_EQ(product().height, 720);
    setkeyvalue("forceresize", 0);
    setkeyvalue("resizefactor0", 60);
    QxResizeHelper h = product();
    EXPECT_EQ(h.height, 864);
}

TEST_F(ResizeFixture, AStoredZoomWaitsForTheRealScreenWhenNoneIsKnownYet) {
    // The editor is made before its view is attached: the fallback screen must not undo a zoom
    // chosen on a larger screen. Cases: the stored percentage, the screen known afterwards, and
    // whether the stored zoom is then too large for it.
    struct Case {
        int stored;
        int screenW, screenH;
        bool tooLarge;
    };
    // 75 on 1280 x 1024 needs 1536 x 1080 and is too large; 60 needs 1228 x 864 and fits. The
    // check runs once, after the screen becomes known, and clears `screenCheckPending`.
    for (const Case& k :
         {Case{75, 2400, 1800, false}, Case{100, 2560, 1600, false}, Case{75, 1280, 1024, true},
          Case{100, 1920, 1080, true}, Case{60, 1280, 1024, false}}) {
        setkeyvalue("resizefactor0", k.stored);
        screen.known = false;
        QxResizeHelper h = product();
        EXPECT_FLOAT_EQ(h.scaleFactor * 100.0f, float(k.stored)) << k.stored;
        EXPECT_EQ(getkeyvalue("resizefactor0"), k.stored) << "not rewritten to the fallback's 50";
        EXPECT_TRUE(h.screenCheckPending);
        EXPECT_FALSE(h.storedZoomTooLarge()) << "still no screen: still pending";
        EXPECT_TRUE(h.screenCheckPending);
        screen.known = true;
        screen.width = k.screenW, screen.height = k.screenH;
        EXPECT_EQ(h.storedZoomTooLarge(), k.tooLarge) << k.stored << " on " << k.screenW << "x" << k.screenH;
        EXPECT_FALSE(h.screenCheckPending);
        EXPECT_FALSE(h.storedZoomTooLarge()) << "checked once";
    }
    // a screen known from the start decides at once, as before
    setkeyvalue("resizefactor0", 75);
    // With this screen known from the start, 75 % is too wide at 1536, so the product opens at
    // 1024.
    screen.width = 1280, screen.height = 1024;
    QxResizeHelper h = product();
    EXPECT_EQ(h.width, 1024);
    EXPECT_FALSE(h.screenCheckPending);
}

TEST_F(ResizeFixture, TheLargestStepThatFitsAWindow) {
    QxResizeHelper h = product();
    struct Case {
        int w, h;
        float factor;
    };
    // The result is the largest step whose width and height both fit: 1024 * 1.6 = 1638.4, so 1638
    // still fits 1.6 and 1637 falls to 1.5. For 3000 x 800 the height decides: 792 fits and 864
    // does not. When nothing fits, as with 500 x 300, the smallest step, 0.9, is returned.
    for (const Case& k :
         {Case{1700, 1200, 1.6f}, Case{1638, 1152, 1.6f}, Case{1637, 1152, 1.5f}, Case{2048, 1440, 2.0f},
          Case{3000, 800, 1.1f}, Case{1024, 720, 1.0f}, Case{500, 300, 0.9f}, Case{1228, 2000, 1.2f}})
        EXPECT_FLOAT_EQ(h.getFactorForSize(k.w, k.h), k.factor) << k.w << "x" << k.h;
}

TEST_F(ResizeFixture, NoResizeAndUnsupportedZoom) {
    // With `noresize` set the product opens at full size with both factors at 1; the tests expect
    // 0 stored in `resizefactor0` while `resizefactor1` keeps its 77.
    setkeyvalue("noresize", 1);
    setkeyvalue("resizefactor1", 77);
    QxResizeHelper h = product();
    EXPECT_EQ(h.width, 2048);
    EXPECT_EQ(h.scaleFactor, 1.0f);
    EXPECT_EQ(h.baseFactor, 1.0f);
    EXPECT_EQ(getkeyvalue("resizefactor0"), 0);
    EXPECT_EQ(getkeyvalue("resizefactor1"), 77);

    // Without `zoomSupported`, `setScaleFactor` leaves the width alone and the step list is only
    // the "Not Supported" entry.
    QxResizeHelper off;
    off.setOriginalWidthHeight(800, 600);
    off.setScaleFactor(1.5f);
    EXPECT_EQ(off.width, 800);
    EXPECT_EQ(off.getStringVec(), (std::vector<std::string>{"", "Not Supported", ""}));
}

TEST_F(ResizeFixture, ValidityUsesTheScreenOrItsFallback) {
    QxResizeHelper h = product();
    // 1.5 gives 1536 x 1080, which fits 1600 x 1200; 1.6 gives 1638, which is wider.
    screen.width = 1600, screen.height = 1200;
    EXPECT_TRUE(h.isValidFactor(1.5f));  // 1536 x 1080
    EXPECT_FALSE(h.isValidFactor(1.6f)); // 1638 wide
    screen.known = false;                // 1920 x 1024
    EXPECT_FALSE(h.isValidFactor(1.5f)); // 1080 high
    EXPECT_TRUE(h.isValidFactor(1.4f));
    EXPECT_TRUE(h.isValidFactor(1.0f));

    std::vector<float> custom{1.0f, 1.25f};
    // Custom factors replace the built-in steps in the list of strings.
    h.setCustomResize(custom);
    EXPECT_EQ(h.getStringVec(), (std::vector<std::string>{"100 %", "125 %"}));
}

namespace {

// Scripted answers for the host callback; `calls` logs each window-size request as width x height.
struct HostAnswers {
    bool canSize = true;
    bool sizeOk = true;
    std::vector<std::string> calls;
};
// The callback receives no pointer to the test, so it reaches the answers through this global;
// while it is null every opcode returns 0.
HostAnswers* g_host = nullptr;

// Only the "sizeWindow" can-do query and the size request are answered; the width comes in `index`
// and the height in `value`.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    if (!g_host) return 0;
    if (opcode == audioMasterCanDo && ptr && std::string(static_cast<const char*>(ptr)) == "sizeWindow")
        return g_host->canSize ? 1 : 0;
    if (opcode == audioMasterSizeWindow) {
        g_host->calls.push_back("size " + std::to_string(index) + "x" + std::to_string(value));
        return g_host->sizeOk ? 1 : 0;
    }
    return 0;
}

class Plugin : public AudioEffectX {
public:
    // A plugin with one program and one parameter, whose host is the scripted callback above.
    Plugin() : AudioEffectX(hostCallback, 1, 1) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

class Editor : public QxAEffGUIEditor {
public:
    // The editor rectangle starts at the helper's 1024 x 720, while the frame is built at the full
    // 2048 x 1440, with `window` as its parent.
    explicit Editor(Plugin* p) : QxAEffGUIEditor(p) {
        resizeHelper.zoomSupported = true;
        resizeHelper.setOriginalWidthHeight(2048, 1440);
        rect.right = static_cast<VstInt16>(resizeHelper.width);
        rect.bottom = static_cast<VstInt16>(resizeHelper.height);
        frame = new QxFrame(VSTGUI::CRect(0, 0, 2048, 1440), &window, this);
    }
    ~Editor() override { delete frame; }
    int window = 0; // stands for the host's parent view
};

} // namespace

// A relative 1.5 asks the host for 1536 x 1080 and zooms the view by the absolute 0.75, with no
// growth.
TEST_F(ResizeFixture, EditorResizesTheHostWindowOrZoomsTheView) {
    HostAnswers host;
    g_host = &host;
    Plugin plugin;
    Editor editor(&plugin);
    screen.log.clear();

    editor.setScaleFactor(1.5f, false);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"size 1536x1080"}));
    EXPECT_EQ(editor.getEditorRect().right, 1536);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"zoom 75 0 0"}));

    // a host that refuses the size falls back to 1.0
    host.sizeOk = false;
    screen.log.clear();
    // When the host refuses, the editor returns to 1.0: 1024 x 720, stored 50.
    editor.setScaleFactor(1.2f, false);
    EXPECT_EQ(editor.resizeHelper.width, 1024);
    EXPECT_EQ(editor.getEditorRect().bottom, 720);
    EXPECT_EQ(getkeyvalue("resizefactor0"), 50);

    // a host that cannot size its window: the view zooms and grows by the difference
    host.canSize = false;
    screen.log.clear();
    // Here 1.1 gives 1126 x 792, so the view zooms by 0.55 and grows by 102 x 72 over 1024 x 720.
    editor.setScaleFactor(1.1f, false);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"zoom 55 102 72"}));
    EXPECT_EQ(editor.getEditorRect().right, 1126);

    // too large for the screen: nothing, unless forced
    screen.width = 1280, screen.height = 800;
    screen.log.clear();
    // 2048 x 1440 exceeds 1280 x 800, so the width stays at 1126 and nothing is zoomed; passing
    // true forces the size.
    editor.setScaleFactor(2.0f, false);
    EXPECT_EQ(editor.resizeHelper.width, 1126);
    EXPECT_TRUE(screen.log.empty());
    editor.setScaleFactor(2.0f, true);
    EXPECT_EQ(editor.resizeHelper.width, 2048);
    // Cleared so no later callback reaches this test's local answers once it ends.
    g_host = nullptr;
}
