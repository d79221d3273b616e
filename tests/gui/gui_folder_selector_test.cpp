// Folder display and selector: shortening at folder boundaries, and the folder kept in a preference.
#include "PixelTestSupport.h"
#include "QxFolderSelector.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxPictureFont.h"

#include "CNewFileSelector.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Counts every valueChanged call, so the test can check that a cancelled dialog sends none and a
// chosen folder sends exactly one.
struct Listener : VSTGUI::CControlListener {
    int changes = 0;
    void valueChanged(VSTGUI::CControl*) override { ++changes; }
};

// Both controls in the second test use the key "gbFolder", so the folder the selector stores is
// read back through the preferences set up here; SetUp sets the application name before each test.
struct FolderFixture : ::testing::Test {
    pixeltest::PrefsRoot prefs;
    std::unique_ptr<QxFrame> frame =
        std::make_unique<QxFrame>(VSTGUI::CRect(0, 0, 300, 40), nullptr, nullptr);
    Listener listener;
    void SetUp() override { QxLIB::setApplicationName("GuiFolderTest"); }
};

} // namespace

// The picture font is 10 pixels per character, so the 31-character path is 310 wide and the tail
// "c/Samples/Kicks" is 150. At 151 that tail is strictly narrower and "../Samples/Kicks" is shown;
// at 150 it is not, so the next tail "c/Kicks" (70) gives "../Kicks". At 40 even 70 is too wide,
// so the path comes back unchanged.
TEST(CutStringReverseFolder, KeepsTheLongestTailThatFitsFromAFolderBoundary) {
    QxPictureFont font; // every character 10 pixels wide
    const char* path = "/Users/name/Music/Samples/Kicks";
    struct Case {
        long width;
        std::string shown;
    } cases[] = {
        {310, path},               // fits exactly (the picture form allows equal)
        {151, "../Samples/Kicks"}, // "c/Samples/Kicks" is 150 wide
        {150, "../Kicks"},         // not below 150: the next shorter tail
        {40, path},                // no tail fits: unchanged, clipped by drawing
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutStringReverseFolder(path, &font, VSTGUI::CRect(0, 0, c.width, 10)), c.shown) << c.width;
    // The only slash is the leading one, so there is no inner folder boundary to cut at and the
    // text is returned whole.
    EXPECT_EQ(cutStringReverseFolder("/abcdefghijklmnopqrstuvwxyz", &font, VSTGUI::CRect(0, 0, 60, 10)),
              "/abcdefghijklmnopqrstuvwxyz");

    // The same rule with a real draw context. Widths are measured by the context itself, so no
    // font metrics are written into the test: tail + 1 keeps the longer tail, exactly tail drops
    // to the shorter one, and whole + 1 keeps the full path.
    VSTGUI::COffscreenContext context(nullptr, 10, 10);
    context.setFont(VSTGUI::kNormalFont, 12);
    const long tail = context.getStringWidth("c/Samples/Kicks");
    EXPECT_EQ(cutStringReverseFolder(path, &context, VSTGUI::CRect(0, 0, tail + 1, 10)), "../Samples/Kicks");
    EXPECT_EQ(cutStringReverseFolder(path, &context, VSTGUI::CRect(0, 0, tail, 10)), "../Kicks");
    const long whole = context.getStringWidth(path);
    EXPECT_EQ(cutStringReverseFolder(path, &context, VSTGUI::CRect(0, 0, whole + 1, 10)), path);
}

TEST_F(FolderFixture, ChosenFolderIsStoredAndShownByTheNextControl) {
    auto* selector =
        new QxFolderSelector(VSTGUI::CRect(0, 0, 300, 20), &listener, 3, frame.get(), "gbFolder");
    EXPECT_STREQ(selector->path, "not set");

    // The scripted dialog cancels. The press still records one request, with the directory title
    // and style, but leaves the path alone and notifies no one.
    ScriptedFileSelector dialog;
    dialog.cancel();
    VSTGUI::CPoint inside(10, 10);
    EXPECT_EQ(selector->onMouseDown(inside, 2, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_STREQ(selector->path, "not set");
    EXPECT_EQ(listener.changes, 0) << "a cancelled dialog tells nobody";
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests()[0].title, "choose directory");
    EXPECT_EQ(dialog.requests()[0].style, CNewFileSelector::kSelectDirectory);

    // Once a folder is chosen, the next press stores it as the path and notifies the listener
    // once.
    dialog.choose("/tmp/gb/samples");
    EXPECT_EQ(selector->onMouseDown(inside, 2, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_STREQ(selector->path, "/tmp/gb/samples");
    EXPECT_EQ(listener.changes, 1);

    // (10, 30) is below the 20-pixel-high selector. The press still returns the same result, but
    // the request count stays at the two made so far.
    VSTGUI::CPoint outside(10, 30);
    EXPECT_EQ(selector->onMouseDown(outside, 2, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(dialog.requests().size(), 2u) << "a press outside opens nothing";

    // A new visualizer built on the same key picks up the stored folder as soon as it is
    // constructed.
    auto* shown = new QxRegPathVisualizer(VSTGUI::CRect(0, 20, 300, 40), nullptr, 4, frame.get(), "gbFolder");
    EXPECT_STREQ(shown->path, "/tmp/gb/samples");
}

TEST_F(FolderFixture, VisualizerDrawsTheShortenedPath) {
    // With a null key nothing is read, so the path is written straight into the buffer. The box is
    // one pixel wider than "c/Samples/Kicks", which by the first test yields "../Samples/Kicks".
    auto* shown = new QxRegPathVisualizer(VSTGUI::CRect(0, 0, 300, 20), nullptr, 4, frame.get(), nullptr);
    std::snprintf(shown->path, sizeof shown->path, "%s", "/Users/name/Music/Samples/Kicks");
    shown->font = VSTGUI::kNormalFont;
    shown->fontSize = 12;
    VSTGUI::COffscreenContext probe(nullptr, 10, 10);
    probe.setFont(VSTGUI::kNormalFont, 12);
    const long width = probe.getStringWidth("c/Samples/Kicks") + 1;
    VSTGUI::CRect box(0, 0, width, 20);
    shown->setViewSize(box);

    // The expected image draws that shortened string with the same font, colour, box and left
    // alignment on an identical white context, so any difference shows up in the pixel-by-pixel
    // comparison.
    VSTGUI::COffscreenContext drawn(nullptr, 300, 20, VSTGUI::kWhiteCColor),
        expected(nullptr, 300, 20, VSTGUI::kWhiteCColor);
    drawn.setFontColor(VSTGUI::kBlackCColor);
    expected.setFontColor(VSTGUI::kBlackCColor);
    shown->draw(&drawn);
    expected.setFont(VSTGUI::kNormalFont, 12);
    expected.drawString("../Samples/Kicks", box, false, VSTGUI::kLeftText);
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 300; ++x)
            ASSERT_EQ(drawn.getPixel(x, y), expected.getPixel(x, y)) << x << "," << y;
}
