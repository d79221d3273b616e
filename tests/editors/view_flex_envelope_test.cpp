// The flex envelope view: layout and mapping, the side panel, point and slope gestures, the zoom
// bar, the child controls, and envelope files.
#include "EditorsTestUtil.h"
#include "GuiControlsTestSupport.h"
#include "QxEnvelopeFile.h"
#include "QxFlexEnvelopeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// Button bits passed to the mouse calls; kDouble is combined with kLeft to make a double click.
constexpr long kLeft = 2, kRight = 8, kDouble = 1024;

// A private folder for one test, removed afterwards.
struct TempFolder {
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-env-XXXXXX").string();
        // mkdtemp fills in the X's and creates the folder. If it fails, root stays empty and the
        // destructor removes nothing.
        if (char* made = mkdtemp(pattern.data())) root = made;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

// The default envelope (points at 0, 800, 1600, 3000; no beat length: 20000 units shown at zoom
// 0.5) in a 460 × 200 view: side panel, graph 60..456 × 4..196.
struct FlexViewFixture : ::testing::Test {
    // sys must stay declared before env, because members are built in declaration order and env
    // takes sys.info.
    qxtest::SysInfoFixture sys;
    QxFlexEnvelope env{sys.info};
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(500, 220);
    QxFlexEnvelopeView* view = nullptr;

    void SetUp() override {
        view = new QxFlexEnvelopeView(CRect(0, 0, 460, 200), nullptr, 9, frame.get());
        view->setEnvelope(&env);
        frame->addView(view);
    }
    long down(double x, double y, long buttons = kLeft) { return guitest::pressAt(*frame, x, y, buttons); }
    void move(double x, double y, long buttons = kLeft) { guitest::moveAt(*frame, x, y, buttons); }
    void up(double x, double y) { guitest::releaseAt(*frame, x, y); }
    double xOf(long position) { return view->pos2pix(position); }
    // Turns a value into a pixel row of the 4..196 graph: 1 gives row 4, 0.5 gives row 100 and 0
    // gives row 196.
    double yOf(float value) { return std::trunc(196 - value * 192); }
    void setFlags(uint32_t bits) {
        env.flags |= bits;
        // Setting the envelope again makes the view re-read the flags, which changes the layout.
        view->setEnvelope(&env);
    }
};

} // namespace

TEST(FlexViewEmpty, WithoutEnvelopeNothingIsHandled) {
    auto frame = guitest::makeFrame(300, 120);
    auto* view = new QxFlexEnvelopeView(CRect(0, 0, 300, 120), nullptr, 0, frame.get());
    frame->addView(view);
    frame->idle();
    CPoint p(150, 60);
    // Without an envelope, both buttons go unhandled and the view paints no difference between its
    // middle and its corner.
    EXPECT_EQ(view->onMouseDown(p, kLeft, 0), VSTGUI::kMouseEventNotHandled);
    EXPECT_EQ(view->onMouseDown(p, kRight, 0), VSTGUI::kMouseEventNotHandled);
    EXPECT_EQ(frame->getPixel(150, 60), frame->getPixel(299, 119));
}

TEST_F(FlexViewFixture, LayoutAndMapping) {
    EXPECT_EQ(view->getGraphRect(), CRect(60, 4, 456, 196));
    // 10000 units over 396 pixels: position 800 maps to 800 * 396 / 10000 = 31.68, so pixel 91.
    // Pixel 60 + 99 maps back to 2500. A pixel left of the graph gives -1. pix2val runs from 1 at
    // the top to 0, with y 100 at 0.5 and y 300 held at 0.
    EXPECT_EQ(view->pos2pix(800), 60 + 31);
    EXPECT_EQ(view->pix2pos(59), -1);
    EXPECT_EQ(view->pix2pos(60 + 99), 2500);
    EXPECT_FLOAT_EQ(view->pix2val(0), 1.f);
    EXPECT_FLOAT_EQ(view->pix2val(100), 0.5f);
    EXPECT_FLOAT_EQ(view->pix2val(300), 0.f);
    // A beat length gives 32 bars of the grid.
    float beat = 100.f;
    env.beatLength = &beat;
    EXPECT_EQ(view->displayLength(), 12800.0);

    setFlags(QxFlexEnvelope::kZoomBar | QxFlexEnvelope::kValueDisplays);
    // The zoom bar and value displays shrink the graph to rows 24..176. The three displays share
    // the top strip in 132-pixel thirds.
    EXPECT_EQ(view->getGraphRect(), CRect(60, 24, 456, 176));
    EXPECT_EQ(view->getZoomBarRect(), CRect(60, 181, 456, 196));
    EXPECT_EQ(view->positionDisplay->getViewSize(), CRect(60, 4, 192, 19));
    EXPECT_EQ(view->valueDisplay->getViewSize(), CRect(192, 4, 324, 19));
    EXPECT_EQ(view->slopeDisplay->getViewSize(), CRect(324, 4, 456, 19));
    EXPECT_EQ(view->getModeButtonRect(), CRect(4, 156, 55, 194));
}

TEST_F(FlexViewFixture, ModeButtonCyclesSustainReleaseStop) {
    EXPECT_STREQ(view->modeText(), "sustain");
    const char* expected[3] = {"release", "stop", "sustain"};
    for (const char* text : expected) {
        // Each click on the mode button moves sustain to release to stop and back to sustain. In
        // sustain the loop runs from point 1 to point 2. The next click, to release, sets both
        // ends to -1.
        down(30, 170);
        up(30, 170);
        EXPECT_STREQ(view->modeText(), text);
    }
    EXPECT_EQ(env.sustainStart, 1);
    EXPECT_EQ(env.sustainEnd, 2);
    down(30, 170);
    up(30, 170);
    EXPECT_EQ(env.sustainStart, -1);
    EXPECT_EQ(env.sustainEnd, -1);

    down(30, 100); // "Sync"
    up(30, 100);
    EXPECT_TRUE(env.flags & QxFlexEnvelope::kSyncGrid);
    down(30, 140); // "sldfix"
    up(30, 140);
    EXPECT_TRUE(env.flags & QxFlexEnvelope::kSlideFix);
}

TEST_F(FlexViewFixture, EditClicksInsertAndRemovePoints) {
    // A right click on empty graph inserts a point near 2000 at value 0.5 and selects it. A right
    // click on that point removes it and selects point 0. A double left click inserts too, unless
    // kNoDoubleClickEdit is set.
    EXPECT_EQ(down(xOf(2000), yOf(0.5f), kRight), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(env.pointCount, 5);
    EXPECT_NEAR(env.points[3].position, 2000, 10);
    EXPECT_FLOAT_EQ(env.points[3].value, 0.5f);
    EXPECT_EQ(view->selectedPoint, 3);
    down(xOf(env.points[3].position), yOf(0.5f), kRight);
    EXPECT_EQ(env.pointCount, 4);
    EXPECT_EQ(view->selectedPoint, 0);

    down(xOf(2000), yOf(0.5f), kLeft | kDouble);
    EXPECT_EQ(env.pointCount, 5);
    env.flags |= QxFlexEnvelope::kNoDoubleClickEdit;
    down(xOf(2500), yOf(0.2f), kLeft | kDouble);
    up(xOf(2500), yOf(0.2f));
    EXPECT_EQ(env.pointCount, 5);
}

TEST_F(FlexViewFixture, PointDragsStayInsideTheirNeighbours) {
    const double x = xOf(1600);
    EXPECT_EQ(down(x, yOf(0.8f)), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->selectedPoint, 2);
    // Dragging above the graph holds the value at 1. Twenty pixels move the point about 20 * 10000
    // / 396 = 505 units. A move past point 3 is refused, so the point stays between 1600 and 2999.
    move(x, -20); // above the graph
    EXPECT_NEAR(env.points[2].value, 1.f, 1e-5f);
    move(x + 20, -20);
    EXPECT_NEAR(env.points[2].position, 1600 + 20 * 10000 / 396, 30);
    move(x + 300, -20); // past the last point: refused
    up(x + 300, -20);
    EXPECT_LT(env.points[2].position, 2999);
    EXPECT_GT(env.points[2].position, 1600);

    // The last point keeps its value.
    down(xOf(3000), yOf(0.f));
    // Dragging the last point does not change its value.
    move(xOf(3000), 50);
    up(xOf(3000), 50);
    EXPECT_EQ(env.points[3].value, 0.f);
}

TEST_F(FlexViewFixture, SlopeDragFollowsTheSegmentDirection) {
    setFlags(QxFlexEnvelope::kValueDisplays);
    // Segment 2 falls from 1.0 to 0.8: moving down lowers its relative slope.
    const float before = env.getSlopeRelativ(2);
    const double x = xOf(1200);
    // A press inside a segment, away from its points, selects the segment's end point and drags
    // its slope. On this falling segment, 100 pixels down lowers the relative slope by 0.125, and
    // the slope display follows.
    EXPECT_EQ(down(x, 100), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->selectedPoint, 2);
    move(x, 150);
    move(x, 200);
    up(x, 200);
    EXPECT_NEAR(env.getSlopeRelativ(2), before - 0.125f, 2e-3f);
    EXPECT_NEAR(view->slopeDisplay->getValue(), env.getSlopeRelativ(2), 1e-6f);

    // A click on a point shows its relative slope.
    CPoint p(xOf(800), 30);
    // Even without a button bit, a click on a point is handled and shows that point's slope and
    // value.
    EXPECT_EQ(view->onMouseDown(p, 0, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_NEAR(view->slopeDisplay->getValue(), env.getSlopeRelativ(1), 1e-6f);
    EXPECT_FLOAT_EQ(view->valueDisplay->getValue(), 1.f);
}

TEST_F(FlexViewFixture, ZoomBarDragsAndResets) {
    setFlags(QxFlexEnvelope::kZoomBar);
    // Dragging the zoom bar 50 pixels right, and far below it, gives zoom 0.98 and scroll 0.1. A
    // double click resets them to 0.15 and 0.
    EXPECT_EQ(down(200, 190), VSTGUI::kMouseEventHandled);
    move(250, 1190);
    up(250, 1190);
    EXPECT_FLOAT_EQ(view->zoom, 0.98f);
    EXPECT_FLOAT_EQ(view->scroll, 0.1f);
    EXPECT_EQ(down(200, 190, kLeft | kDouble), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(view->zoom, 0.15f);
    EXPECT_EQ(view->scroll, 0.f);
}

TEST_F(FlexViewFixture, ChildCommands) {
    // Each child control acts through valueChanged. The sync choice moves points 1 and 3 onto the
    // grid at 200 and 750. Reverse swaps the values of points 1 and 2. The value and slope
    // displays write to the selected point, where a relative slope of 0.5 gives slope 1.
    view->syncMenu->setValue(2.f); // "1/4"
    view->valueChanged(view->syncMenu);
    EXPECT_EQ(env.points[1].position, 200);
    EXPECT_EQ(env.points[3].position, 750);

    view->editMenu->setValue(QxFlexEnvelopeView::kReverse);
    view->valueChanged(view->editMenu);
    EXPECT_FLOAT_EQ(env.points[1].value, 0.8f);
    EXPECT_FLOAT_EQ(env.points[2].value, 1.f);

    view->selectedPoint = 1;
    view->valueDisplay->setValue(0.25f);
    view->valueChanged(view->valueDisplay);
    EXPECT_FLOAT_EQ(env.points[1].value, 0.25f);
    view->slopeDisplay->setValue(0.5f);
    view->valueChanged(view->slopeDisplay);
    EXPECT_NEAR(env.points[1].slope, 1.f, 1e-3f);
}

TEST_F(FlexViewFixture, SidePanelShowsTheModeButtonFilled) {
    view->curveColor = VSTGUI::CColor{200, 0, 0, 255};
    view->lineColor = VSTGUI::CColor{0, 0, 200, 255};
    view->backgroundColor = VSTGUI::CColor{0, 100, 0, 255};
    view->setDirty(true);
    frame->idle();
    // After a redraw, the mode button is painted in the curve colour, the unset "Sync" box in the
    // background colour, and the graph's left edge in the line colour.
    EXPECT_EQ(frame->getPixel(6, 160), view->curveColor);     // mode button: filled
    EXPECT_EQ(frame->getPixel(6, 84), view->backgroundColor); // "Sync": off
    EXPECT_EQ(frame->getPixel(60, 100), view->lineColor);     // graph frame
}

// --- envelope files ---

TEST(EnvelopeFile, SavesAndLoadsTheRecord) {
    TempFolder dir;
    qxtest::SysInfoFixture sys;
    QxFlexEnvelope saved(sys.info), loaded(sys.info);
    saved.points[1].value = 0.3f;
    saved.calcinc();
    const std::string path = dir.path("shape.qxe");
    ASSERT_TRUE(qxSaveEnvelopeFile(saved, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record is 23 words. Word 0 holds that count, word 4 the plain magic and word 10 the
    // point count. Saving to the path "x" fails.
    ASSERT_EQ(bytes.size(), 23u * 4);
    uint32_t words[23];
    std::memcpy(words, bytes.data(), sizeof words);
    EXPECT_EQ(words[0], 23u);
    EXPECT_EQ(words[4], kQxMagicPlain);
    EXPECT_EQ(words[10], 4u); // point count

    ASSERT_TRUE(qxLoadEnvelopeFile(loaded, path.c_str(), true));
    EXPECT_FLOAT_EQ(loaded.points[1].value, 0.3f);
    EXPECT_EQ(loaded.pointCount, 4);
    EXPECT_FALSE(qxSaveEnvelopeFile(saved, "x"));
}

TEST(EnvelopeFile, DamagedFilesChangeNothing) {
    TempFolder dir;
    qxtest::SysInfoFixture sys;
    QxFlexEnvelope good(sys.info), target(sys.info);
    const std::string path = dir.path("good.qxe");
    ASSERT_TRUE(qxSaveEnvelopeFile(good, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.points[1].value = 0.6f;

    auto write = [&](const std::vector<char>& data) {
        std::ofstream(dir.path("bad.qxe"), std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return dir.path("bad.qxe");
    };
    auto patched = [&](size_t word, uint32_t value) {
        std::vector<char> copy = bytes;
        std::memcpy(copy.data() + word * 4, &value, 4);
        return copy;
    };
    struct Case {
        const char* what;
        std::vector<char> data;
    };
    // Every damaged case must fail to load and leave the target's point 1 value and its count of 4
    // as they were. A missing file fails the same way.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", std::vector<char>(bytes.begin(), bytes.begin() + 20)},
        {"cut in the points", std::vector<char>(bytes.begin(), bytes.end() - 8)},
        {"wrong magic", patched(4, 12345)},
        {"size beyond the data", patched(0, 500)},
        {"count too large", patched(10, 60)},
        {"count too small", patched(10, 2)},
        {"negative count", patched(10, 0xFFFFFFFFu)},
        {"not a number", patched(11, 0x7FC00000u)},
        {"compressed magic with plain data", patched(4, kQxMagicCompressed)},
    };
    for (const Case& c : cases) {
        // Cut files keep a consistent size word so that only the record is short.
        std::vector<char> data = c.data;
        // Only the cut case has its size word rewritten to match its shorter length, so the check
        // that fails is the short point record and not the size word.
        if (data.size() >= 4 && std::string(c.what) == "cut in the points") {
            const uint32_t words = uint32_t(data.size() / 4);
            std::memcpy(data.data(), &words, 4);
        }
        EXPECT_FALSE(qxLoadEnvelopeFile(target, write(data).c_str(), true)) << c.what;
        EXPECT_FLOAT_EQ(target.points[1].value, 0.6f) << c.what;
        EXPECT_EQ(target.pointCount, 4) << c.what;
    }
    EXPECT_FALSE(qxLoadEnvelopeFile(target, dir.path("missing.qxe").c_str(), true));
}
