// The tempo field and the web and manual links: typed tempos, idle redraws, clicks through the
// frame and their pictures.
#include "DisplayViewsTestSupport.h"
#include "EditorsTestUtil.h"
#include "QxBPMControl.h"
#include "QxLIB.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// Left button bit as the frame passes it.
constexpr long kLeft = 2;

struct TempoFixture : ::testing::Test {
    qxtest::SysInfoFixture sys;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 60);
    QxBPMControl* control = nullptr;

    // The tempo is set before the control is built, so the control starts out showing 100.
    void SetUp() override {
        sys.info.setSampleRate(44100.0f);
        sys.info.setBPM(100.0);
        control = new QxBPMControl(sys.info, CRect(10, 10, 90, 30), 4, frame.get(), nullptr);
        frame->addView(control);
    }
    // Text is taken only when focus is lost, so each typed tempo goes through the control's commit
    // path.
    void type(const char* text) {
        control->takeFocus();
        control->getTextEdit().setEditText(text);
        control->looseFocus();
    }
};

TEST_F(TempoFixture, TypedTempoIsKeptWithinItsRange) {
    EXPECT_EQ(control->kind, kQxControlTextEdit);
    CPoint p(20, 20);
    // The control is a text field, and a plain click on it is not taken as a mouse gesture.
    EXPECT_EQ(control->onMouseDown(p, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    struct Case {
        const char* text;
        double tempo; // expected afterwards; the previous one stands for "unchanged"
    };
    // Every input that is not accepted sets 45, whether too low, 500 or above, non-numeric or
    // "nan". "99.5 bpm" reads its leading number, and 499.999 is stored at float precision.
    for (const Case& c :
         {Case{"120", 120.0}, Case{"30", 45.0}, Case{"99.5 bpm", 99.5}, Case{"fast", 45.0}, Case{"500", 45.0},
          Case{"650", 45.0}, Case{"499.999", double(499.999f)}, Case{"nan", 45.0}}) {
        type(c.text);
        EXPECT_EQ(sys.info.bpm, c.tempo) << c.text;
    }
    type("120");
    // At 44100 Hz and 120 BPM a beat lasts 44100 × 60 / 120 = 22050 samples, in both the float and
    // double fields.
    EXPECT_FLOAT_EQ(sys.info.samplesPerBeat, 22050.0f);
    EXPECT_DOUBLE_EQ(sys.info.samplesPerBeatD, 22050.0);
}

// Idle redraws only when the shown tempo differs from the current one. A change made elsewhere
// plus update() marks the control dirty, and the next idle shows it rounded to two decimals,
// 87.126 as "87.13".
TEST_F(TempoFixture, ATempoChangeElsewhereRedrawsAtTheNextIdle) {
    frame->idle();
    EXPECT_EQ(control->getShownTempo(), 100.0);
    EXPECT_STREQ(control->getTextEdit().getText(), "100.00");
    EXPECT_FALSE(control->isDirty());
    frame->idle();
    EXPECT_FALSE(control->isDirty());
    sys.info.setBPM(87.126);
    control->update(nullptr);
    EXPECT_TRUE(control->isDirty());
    frame->idle();
    EXPECT_STREQ(control->getTextEdit().getText(), "87.13");
    EXPECT_FALSE(control->getTextEdit().isDirty());
}

TEST_F(TempoFixture, EditingTheRectangleMovesOrResizesAndTheFieldFollows) {
    VSTGUI::CPoint delta(5, 3);
    long mode = 2;
    // With the delta (5, 3), mode 2 shifts the whole rectangle and mode 8 grows its right and
    // bottom edges. Mode 1 leaves it unchanged, and the inner field and the clickable area follow
    // the result.
    EXPECT_TRUE(control->editControlRect(nullptr, delta, mode));
    EXPECT_EQ(control->getViewSize(), CRect(15, 13, 95, 33));
    mode = 8;
    control->editControlRect(nullptr, delta, mode);
    EXPECT_EQ(control->getViewSize(), CRect(15, 13, 100, 36));
    mode = 1;
    control->editControlRect(nullptr, delta, mode);
    EXPECT_EQ(control->getViewSize(), CRect(15, 13, 100, 36));
    EXPECT_EQ(control->getTextEdit().getViewSize(), CRect(15, 13, 100, 36));
    EXPECT_EQ(control->getMouseableArea(), CRect(15, 13, 100, 36));
}

// --- links ---

TEST(WebLinkTest, AddressAndClicks) {
    auto frame = guitest::makeFrame(100, 60);
    auto* link = new QxWebLink(CRect(10, 10, 50, 30), nullptr, 0, frame.get(), "");
    frame->addView(link);
    // An empty address falls back to the home page constant, and setType switches between the
    // given address and the home page.
    EXPECT_EQ(link->getUrl(), QxWebLink::kHomePage);
    QxWebLink given(CRect(0, 0, 5, 5), nullptr, 0, frame.get(), "https://example.org/x");
    given.setType(kWeblinkGiven);
    EXPECT_EQ(given.getUrl(), "https://example.org/x");
    given.setType(kWeblinkHomePage);
    EXPECT_EQ(given.getUrl(), QxWebLink::kHomePage);

    CPoint corner(50, 30), outside(51, 20);
    // The right and bottom edges still count as inside, and x 51 is outside. Only this first click
    // records an open request, with the "url:" prefix.
    EXPECT_EQ(link->onMouseDown(corner, kLeft, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(link->onMouseDown(outside, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    link->setVisible(false);
    EXPECT_EQ(link->onMouseDown(corner, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    ASSERT_EQ(frame->getOpenRequests().size(), 1u);
    EXPECT_EQ(frame->getOpenRequests()[0], std::string("url:") + QxWebLink::kHomePage);
}

TEST(WebLinkTest, PointerOverShowsTheSecondPicture) {
    auto frame = guitest::makeFrame(100, 60);
    auto normal = displaytest::strip(40, 20, {CColor{0, 0, 255, 255}});
    auto over = displaytest::strip(40, 20, {CColor{255, 255, 0, 255}});
    auto* link = new QxWebLink(CRect(10, 10, 50, 30), nullptr, 0, frame.get(), "https://example.org");
    link->setBackground(normal.get());
    frame->addView(link);
    displaytest::redraw(*frame);
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{0, 0, 255, 255}));
    CPoint p(30, 20);
    link->setDirty(false);
    // Entering always sets the over flag, but the view is marked for redraw only when there is a
    // second picture to show.
    link->onMouseEntered(p, 0);
    EXPECT_EQ(link->getMouseOver(), 1);
    EXPECT_FALSE(link->isDirty()) << "no second picture: nothing to redraw";
    link->setOverBitmap(over.get());
    link->onMouseEntered(p, 0);
    EXPECT_TRUE(link->isDirty());
    frame->idle();
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{255, 255, 0, 255}));
    link->onMouseExited(p, 0);
    frame->idle();
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{0, 0, 255, 255}));
    // Detaches the picture, since the local strips are destroyed before the frame that still holds
    // the link.
    link->setBackground(nullptr);
}

TEST(LocalLinkTest, DefaultAddressPointsAtTheInstalledManual) {
    auto frame = guitest::makeFrame(100, 60);
    const std::string app = QxLIB::getApplicationName();
    QxLocalLink page(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), nullptr, false);
    // The default address is the manual page under the application's folder. The folder flag drops
    // the page name, and a given path is returned unchanged.
    EXPECT_EQ(page.getPath(), "file:///Applications/Quorvix/" + app + "/Manual/Manual.htm");
    QxLocalLink folder(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), "", true);
    EXPECT_EQ(folder.getPath(), "file:///Applications/Quorvix/" + app + "/Manual/");
    QxLocalLink given(CRect(0, 0, 10, 10), nullptr, 0, frame.get(), "/tmp/x.htm", true);
    EXPECT_EQ(given.getPath(), "/tmp/x.htm");
}

TEST(LocalLinkTest, PressedLookLastsUntilTheReleaseWhichOpensTheManualOnlyInside) {
    auto frame = guitest::makeFrame(100, 60);
    // Frame 0 is the normal look and frame 1 the pressed look.
    auto look = displaytest::strip(40, 20, {CColor{0, 0, 255, 255}, CColor{255, 0, 0, 255}});
    auto* link = new QxLocalLink(CRect(10, 10, 50, 30), nullptr, 0, frame.get(), nullptr, false);
    link->setBackground(look.get());
    frame->addView(link);
    displaytest::redraw(*frame);
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{0, 0, 255, 255}));

    CPoint in(30, 20), out(80, 50);
    EXPECT_EQ(frame->onMouseDown(in, kLeft, 0), VSTGUI::kMouseEventHandled);
    EXPECT_TRUE(link->isPressedLook());
    frame->idle();
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{255, 0, 0, 255}));
    // A release outside clears the pressed look and opens nothing.
    frame->onMouseMoved(out, kLeft, 0);
    frame->onMouseUp(out, 0, 0);
    EXPECT_FALSE(link->isPressedLook());
    frame->idle();
    EXPECT_EQ(frame->getPixel(30, 20), (CColor{0, 0, 255, 255}));
    EXPECT_TRUE(frame->getOpenRequests().empty());

    frame->onMouseDown(in, kLeft, 0);
    // A cancelled gesture also clears the pressed look.
    link->onMouseCancelled(0);
    EXPECT_FALSE(link->isPressedLook());
    CPoint again(30, 20);
    EXPECT_EQ(link->onMouseDown(again, kLeft, 0), VSTGUI::kMouseEventHandled);
    // Only a release inside opens the manual, with a "manual:" request naming the application.
    EXPECT_EQ(link->onMouseUp(again, 0, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(frame->getOpenRequests().size(), 1u);
    EXPECT_EQ(frame->getOpenRequests()[0], "manual:" + QxLIB::getApplicationName());

    link->setMouseEnabled(false);
    // With the mouse disabled, presses are not taken.
    EXPECT_EQ(link->onMouseDown(again, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    link->setBackground(nullptr);
}

} // namespace
