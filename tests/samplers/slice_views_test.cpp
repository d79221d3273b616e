// The slice sampler's views: the waveform renderer's densities, sampling step and range fill; the
// zoom strip's range drags and wheel; the marker view's auditions, marker moves, drag acceptance,
// region drops, sprite cells and restored-path text; and the editor block keeping both in step.
// Gestures go through a headless frame; files are written by libsndfile.
#include "CNewFileSelector.h"
#include "QxAudioDraw.h"
#include "QxSliceSampler.h"
#include "QxSliceSamplerView.h"
#include "SamplersTestSupport.h"
#include "gui/GuiControlsTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace samplertest;

namespace {

// The runtime has colour and rectangle types of its own; these tests mean the kit's.
using VSTGUI::CBitmap;
using VSTGUI::CColor;
using VSTGUI::CControl;
using VSTGUI::CControlListener;
using VSTGUI::CDragContainer;
using VSTGUI::CFrame;
using VSTGUI::CMouseEventResult;
using VSTGUI::COffscreenContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::kDrawFilled;
using VSTGUI::kLButton;
using VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
using VSTGUI::kMouseEventHandled;

constexpr CColor kBack{32, 53, 64, 255};
constexpr CColor kSel{0, 0, 0, 255};
constexpr CColor kLine{135, 147, 153, 255};

// Exact match on all four channels, alpha included, so a pixel blended to any degree counts as a
// different colour.
bool same(const CColor& a, const CColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Logs the tag of each control that reports a change, in call order, so a test can check both
// which control fired and how often; the fixture hands one to the view as its owner.
struct Recorder : CControlListener {
    void valueChanged(CControl* c) override { tags.push_back(c->getTag()); }
    std::vector<long> tags;
};

// An offscreen-backed bitmap, each w x h cell of a grid filled with its own colour.
struct GridBitmap {
    // The offscreen is cols*w wide and rows*h tall; cell (c, r) is filled with colourOf(c, r), and
    // only then is the bitmap pointed at the member offscreen.
    GridBitmap(CFrame* frame, long w, long h, int cols, int rows) : off(frame, w * cols, h * rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                off.setFillColor(colourOf(c, r));
                off.drawRect(CRect(c * w, r * h, (c + 1) * w, (r + 1) * h), kDrawFilled);
            }
        bitmap.setPlatformBitmap(&off);
    }
    // Red steps by 10 per column from 5 and green by 60 per row from 20, so cells differ for up to
    // 26 columns and 4 rows and a pixel read back names its cell; for example, (16, 0) gives red
    // 165 and green 20.
    static CColor colourOf(int c, int r) {
        return CColor{uint8_t(10 * c + 5), uint8_t(60 * r + 20), 222, 255};
    }
    COffscreenContext off;
    CBitmap bitmap;
};

// Column 5 is probed at one row the wave should reach and one it should not, so each pair tells
// the three drawing modes apart by how far the line extends from the middle row.
TEST(AudioDraw, DensityDecidesBarsStrokesOrPolyline) {
    auto frame = guitest::makeFrame();
    // Constant 0.5 everywhere: y = 30 of 40, so H - y = 10.
    struct Case {
        // n is the frame count, y the probed row, and line whether that pixel must be exactly the
        // line colour.
        uint64_t n;
        long y;
        bool line;
    } cases[] = {
        {10000, 25, true}, {10000, 12, true}, // 1000 per column: mirrored bar 10..30
        {1000, 25, false}, {1000, 15, true},  // 100 per column: stroke 10..20
        {200, 15, false},  {200, 10, true},   // 20 per column: polyline at 10
    };
    // A new drawer per case, so no picture of an earlier density carries over.
    for (const Case& c : cases) {
        std::vector<float> data(c.n, 0.5f);
        QxAudioDraw d(kBack, kSel, kLine);
        d.preDraw(CRect(0, 0, 10, 40), data.data(), c.n, frame.get(), nullptr, -1, -1, nullptr);
        EXPECT_EQ(same(d.offscreen->getPixel(5, c.y), kLine), c.line) << c.n << " frames, row " << c.y;
    }
}

// With ten columns over 10000 frames, each column covers 1000 frames, and the range 2..6 is passed
// instead of -1, -1.
TEST(AudioDraw, SamplesEveryStepthFrameAndFillsTheRange) {
    auto frame = guitest::makeFrame();
    // 1000 frames per column sample every 26th: column 3 misses frame 3013, column 5 sees 5026.
    std::vector<float> data(10000, 0.0f);
    // The only non-zero frames: 5026 is 5000 + 26, a sampled frame of column 5, while 3013 falls
    // between column 3's samples 3000 and 3026.
    data[3013] = 0.9f;
    data[5026] = 0.9f;
    QxAudioDraw d(kBack, kSel, kLine);
    d.preDraw(CRect(0, 0, 10, 40), data.data(), data.size(), frame.get(), nullptr, 2, 6, nullptr);
    // At the 10 rows per 0.5 of the first test, 0.9 reaches about 18 rows from the middle row 20,
    // so row 3 is line-coloured only if the spike was sampled.
    EXPECT_TRUE(same(d.offscreen->getPixel(5, 3), kLine));
    EXPECT_FALSE(same(d.offscreen->getPixel(3, 3), kLine));
    // The flat zero trace never reaches row 0, so that row shows only background or range fill:
    // column 3 lies inside 2..6, and columns 1 and 7 lie outside.
    EXPECT_TRUE(same(d.offscreen->getPixel(1, 0), kBack));
    EXPECT_TRUE(same(d.offscreen->getPixel(3, 0), kSel));
    EXPECT_TRUE(same(d.offscreen->getPixel(7, 0), kBack));
    // A resize makes a new picture of the new size.
    d.preDraw(CRect(0, 0, 20, 30), nullptr, 0, frame.get(), nullptr, -1, -1, nullptr);
    EXPECT_EQ(d.offscreen->getWidth(), 20);
    EXPECT_EQ(d.offscreen->getHeight(), 30);
}

// 37600 frames: in the zoom strip (wave area 12..388) and in the marker view over the whole file
// a pixel is 100 frames, frame = (x - 12) * 100.
class SliceViews : public ::testing::Test {
protected:
    static constexpr uint64_t kFrames = 37600;
    PrefsScope prefs;
    AudioTempDir dir;
    SysInfo sys;
    QxSliceSampler sampler{sys.info, 0, false};
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(400, 160);
    Recorder owner;
    QxSliceSamplerView* view = nullptr;
    std::string file;

    void SetUp() override {
        file = dir.path("loop.wav");
        ASSERT_TRUE(writeSignal(file, {sine(kFrames, 200.0, 0.8f), sine(kFrames, 200.0, 0.8f)}, 44100));
        // The view spans the frame's top left, so the frame coordinates given to down, move and up
        // are also view coordinates.
        view = new QxSliceSamplerView(CRect(0, 0, 400, 125), &owner, 7, frame.get(), sampler);
        frame->addView(view);
        ASSERT_TRUE(sampler.loadFile(file.c_str(), false, 0, false));
        // Six markers; the slice tests below number the stretch from marker k to marker k+1 as
        // slice k.
        setMarkers({3000, 8000, 13000, 18000, 23000, 28000});
        // Idle runs pending renders; TheTwoViewsFollowEachOther relies on it clearing needsRender
        // to 0.
        frame->idle();
    }
    // Writes layer 0's marker array and count in place with no call to the view, so a test that
    // needs the picture to follow must redraw, as the sprite test does with setDirty and idle.
    void setMarkers(std::vector<uint64_t> m) {
        std::copy(m.begin(), m.end(), sampler.markers[0]);
        sampler.markerCount[0] = m.size();
    }
    // A copy of layer 0's first markerCount entries, comparable with a vector literal.
    std::vector<uint64_t> markers() const {
        return {sampler.markers[0], sampler.markers[0] + sampler.markerCount[0]};
    }
    // Returns the press result, so tests can see whether the view asked for move and up events.
    CMouseEventResult down(long x, long y, long buttons = kLButton) {
        return guitest::pressAt(*frame, x, y, buttons);
    }
    void move(long x, long y, long buttons = kLButton) { guitest::moveAt(*frame, x, y, buttons); }
    void up(long x, long y) { guitest::releaseAt(*frame, x, y); }
};

TEST_F(SliceViews, ZoomStripDragsStartEndOrTheWholeRange) {
    struct Case {
        const char* what;
        long pressX, moveX;
        uint64_t start, end;
    } cases[] = {
        // Range 5000..35000, thirds of 10000.
        {"start follows", 92, 340, 32800, 35000},
        {"start stops 2000 before the end", 92, 342, 8000, 35000},
        {"end follows", 342, 100, 5000, 8800},
        {"end cut at the file", 342, 399, 5000, 37600},
        {"whole range keeps its start at the pointer", 212, 362, 20000, 37600},
    };
    // The range 5000..35000 spans x 62..362 of the strip, so presses at 92, 212 and 342 (frames
    // 8000, 20000 and 33000) land in its first, middle and last thirds; a move to 399 is frame
    // 38700, past the file's 37600, so the end is cut there.
    for (const Case& c : cases) {
        sampler.startFrame[0] = 5000;
        sampler.endFrame[0] = 35000;
        // Cleared each round, so the check counts only this case's change.
        view->sliceView->needsRender = 0;
        EXPECT_EQ(down(c.pressX, 20), kMouseEventHandled);
        move(c.moveX, 20);
        up(c.moveX, 20);
        EXPECT_EQ(sampler.startFrame[0], c.start) << c.what;
        EXPECT_EQ(sampler.endFrame[0], c.end) << c.what;
        EXPECT_EQ(view->sliceView->needsRender, 1) << c.what << ": the block hears of every range change";
    }
}

TEST_F(SliceViews, WheelShiftsTheRangeAndKeepsItInsideTheFile) {
    struct Case {
        uint64_t start, end;
        float distance;
        uint64_t wantStart, wantEnd;
    } cases[] = {
        {5000, 35000, 1.0f, 5400, 35400}, // 4 x 37600 / 376 frames per step
        {30000, 37000, 2.0f, 30800, 37600},
        {30000, 37000, 20.0f, 35600, 37600}, // pushed past the end: kept inside, 2000 long
    };
    // Each unit of distance is 400 frames: distance 2 moves 30000 to 30800 while the end, 37800,
    // is cut to 37600; distance 20 would start at 38000, so the range becomes the last 2000 frames
    // instead.
    for (const Case& c : cases) {
        sampler.startFrame[0] = c.start;
        sampler.endFrame[0] = c.end;
        // The point (200, 20) lies in the strip; true means the wheel was taken.
        EXPECT_TRUE(frame->onWheel(CPoint(200, 20), c.distance, 0));
        EXPECT_EQ(sampler.startFrame[0], c.wantStart);
        EXPECT_EQ(sampler.endFrame[0], c.wantEnd);
    }
    EXPECT_FALSE(view->zoomView->onWheel(CPoint(200, 60), 1.0f, 0)) << "outside the strip";
}

TEST_F(SliceViews, ClicksAuditionTheSliceUnderThePointer) {
    struct Case {
        long x;
        float slice;
    } cases[] = {{162, 2.0f}, {117, 1.0f}, {20, 6.0f}, {300, 6.0f}};
    // At frame = (x - 12) * 100, x 162 is 15000, between markers 13000 and 18000, which is slice
    // 2; 117 is 10500, slice 1; 20 gives frame 800, before the first marker, and 300 gives 28800,
    // after the last, and both yield 6.
    for (const Case& c : cases) {
        // y 60 is below the strip in the wave area, where a press auditions at once and wants no
        // further events.
        EXPECT_EQ(down(c.x, 60), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(sampler.previewRequest.load(), c.slice) << c.x;
    }
    // Auditions leave the markers untouched.
    EXPECT_EQ(markers(), (std::vector<uint64_t>{3000, 8000, 13000, 18000, 23000, 28000}));
}

TEST_F(SliceViews, HandleStripMovesTheNearerMarkerAndKeepsThemAscending) {
    // 12000 lies in slice 1 but nearer marker 2.
    EXPECT_EQ(down(132, 115), kMouseEventHandled);
    up(132, 115);
    // The moved marker becomes the view's value, its index 2.
    EXPECT_EQ(markers(), (std::vector<uint64_t>{3000, 8000, 12000, 18000, 23000, 28000}));
    EXPECT_EQ(view->sliceView->getValue(), 2.0f);

    // Marker 3 dragged past 4 and 5 to 30000.
    down(192, 115);
    // Marker 3 sits at 18000, which is x 192; x 312 is frame 30000.
    move(312, 115);
    // The dragged index follows the marker as the array is re-sorted: once past 23000 and 28000 it
    // is index 5.
    EXPECT_EQ(view->sliceView->draggedMarker, 5);
    up(312, 115);
    EXPECT_EQ(markers(), (std::vector<uint64_t>{3000, 8000, 12000, 23000, 28000, 30000}));
    // -1 after release means no drag is in progress.
    EXPECT_EQ(view->sliceView->draggedMarker, -1);
}

TEST_F(SliceViews, DragEnterAcceptsAudioFilesAndRegionTexts) {
    struct Case {
        CDragContainer::CDragType type;
        const char* item;
        bool accepted;
    } cases[] = {
        {CDragContainer::kFile, "/x/a.wav", true},      {CDragContainer::kFile, "/x/a.aiff", true},
        {CDragContainer::kFile, "/x/A.AIF", true},      {CDragContainer::kFile, "/x/b.mp3", true},
        {CDragContainer::kFile, "/x/b.flac", false},    {CDragContainer::kFile, "/x/noext", false},
        {CDragContainer::kText, "<a></vst-xml>", true}, {CDragContainer::kText, "hello.wav", false},
    };
    for (const Case& c : cases) {
        // The drop starts allowed, so a false afterwards shows that onDragEnter refused it;
        // extensions match regardless of case, and text is judged by content, not by a file name.
        CDragContainer drag(c.type, {c.item});
        drag.setDropAllowed(true);
        view->sliceView->onDragEnter(&drag, CPoint(100, 60));
        EXPECT_EQ(drag.isDropAllowed(), c.accepted) << c.item;
    }
}

TEST_F(SliceViews, RegionTextDropLoadsTheFileWithItsRange) {
    const std::string other = dir.path("other.wav");
    ASSERT_TRUE(writeSignal(other, {sine(20000, 100.0, 0.5f)}, 44100));
    const std::string text =
        "<vst-xml><filename>" + other + "</filename><start>1000</start><end>15000</end></vst-xml>";
    CDragContainer drag(CDragContainer::kText, {text});
    Recorder listener;
    // The listener is swapped in, so only this drop's reports are counted; the slice view reports
    // one change, under tag 1.
    view->sliceView->setListener(&listener);
    EXPECT_TRUE(view->sliceView->onDrop(&drag, CPoint(100, 60)));
    EXPECT_EQ(sampler.fileFrames[0], 20000u);
    EXPECT_EQ(sampler.startFrame[0], 1000u);
    EXPECT_EQ(sampler.endFrame[0], 15000u);
    EXPECT_EQ(listener.tags, (std::vector<long>{1}));

    // An empty file container is refused by both the slice view and the whole editor.
    CDragContainer none(CDragContainer::kFile, {});
    EXPECT_FALSE(view->sliceView->onDrop(&none, CPoint(100, 60)));
    EXPECT_FALSE(view->onDrop(&none, CPoint(100, 60)));
}

TEST_F(SliceViews, DialogAndZoomStripDropsLoadIntoTheCurrentLayer) {
    // A snapshot, so a cancelled dialog can be shown to change nothing.
    const uint64_t changes = sampler.changeCounter;
    {
        ScriptedFileSelector dialog;
        dialog.cancel();
        EXPECT_FALSE(view->doFileLoadDialog());
        EXPECT_EQ(sampler.changeCounter, changes) << "a cancelled dialog loads nothing";
        const std::string other = dir.path("other.wav");
        ASSERT_TRUE(writeSignal(other, {sine(9000, 100.0, 0.5f)}, 44100));
        // The chosen file lands in layer 0, the current layer, replacing loop.wav's frame count.
        dialog.choose(other);
        EXPECT_TRUE(view->doFileLoadDialog());
        EXPECT_EQ(sampler.fileFrames[0], 9000u);
    }
    // Not an audio file: the layer is left as a failed load leaves it, and the block still hears.
    const std::string text = dir.path("notes.txt");
    { std::ofstream(text) << "not audio"; }
    view->sliceView->needsRender = 0;
    CDragContainer drag(CDragContainer::kFile, {text});
    // The drop counts as handled even though the load fails.
    EXPECT_TRUE(view->zoomView->onDrop(&drag, CPoint(100, 20)));
    EXPECT_EQ(sampler.layerLoaded[0].load(), 0);
    EXPECT_EQ(view->sliceView->needsRender, 1);
}

TEST_F(SliceViews, MarkerHandlesUseTheirSpriteCells) {
    // 17 columns and 3 rows of 21 by 93 cells, each with its own colour.
    GridBitmap sprites(frame.get(), 21, 93, 17, 3);
    view->sliceView->markerSprites = &sprites.bitmap;
    setMarkers({3000, 13000, 23000});
    sampler.selectedMarker = 1.0f;
    view->setDirty(true);
    frame->idle();
    // Marker k sits at x = 12 + m * 375 / 37600; its handle's middle column shows its cell.
    auto handleColour = [&](uint64_t m) { return frame->getPixel(12 + long(m * 375 / 37600), 120); };
    // The column is the marker's index, except that the last marker takes column 16, the grid's
    // last; the selected marker uses row 2 and the others row 0.
    EXPECT_TRUE(same(handleColour(3000), GridBitmap::colourOf(0, 0)));
    EXPECT_TRUE(same(handleColour(13000), GridBitmap::colourOf(1, 2))) << "selected row";
    EXPECT_TRUE(same(handleColour(23000), GridBitmap::colourOf(16, 0))) << "the last marker's cell";
}

TEST_F(SliceViews, TheTwoViewsFollowEachOther) {
    EXPECT_EQ(sampler.presetName, "loop");
    // A single 2 by 23 cell in colourOf(0, 0) serves as the strip's marker picture.
    GridBitmap marker(frame.get(), 2, 23, 1, 1);
    view->zoomView->markerPicture = &marker.bitmap;
    view->zoomView->preDraw();
    // The zoom strip draws marker m at trunc(m * 375 / 37600) - 1 of its wave area.
    auto markedAt = [&](uint64_t m) {
        return same(view->zoomView->drawer.offscreen->getPixel(long(m * 375 / 37600), 3),
                    GridBitmap::colourOf(0, 0));
    };
    EXPECT_TRUE(markedAt(28000));
    EXPECT_FALSE(markedAt(30000));
    // x 292 is 28000, marker 5 itself, and x 312 drags it on to 30000.
    down(292, 115); // marker 5 to 28000 -> drag on to 30000
    move(312, 115);
    up(312, 115);
    EXPECT_TRUE(markedAt(30000)) << "a marker move renders the zoom strip again";

    // After idle the marker view has no render pending, so the later 1 comes from the range change
    // alone.
    frame->idle();
    EXPECT_EQ(view->sliceView->needsRender, 0);
    sampler.startFrame[0] = 5000;
    sampler.endFrame[0] = 35000;
    // x 92 is frame 8000, in the first third of 5000..35000, so the start moves.
    down(92, 20);
    up(92, 20);
    EXPECT_EQ(view->sliceView->needsRender, 1) << "a range change renders the marker view again";
}

TEST(SliceMarkerView, ShowsTheRestoredPathOfAMissingFile) {
    PrefsScope prefs;
    SysInfo sys;
    struct Case {
        const char* path;
        bool shown;
    } cases[] = {{"/samples/missing.wav", true}, {"empty", false}, {"abcd", false}};
    // A fresh sampler and frame per case, with nothing loaded and only the restored path set.
    for (const Case& c : cases) {
        QxSliceSampler sampler(sys.info, 0, false);
        auto frame = guitest::makeFrame(300, 100);
        sampler.restoredPath[0] = c.path;
        frame->addView(new QxAudioSliceView(CRect(0, 0, 300, 100), nullptr, 1, frame.get(), sampler));
        frame->idle();
        int bright = 0;
        // Counts near-white pixels, all three channels above 200, in the lowest 40 rows from x 15
        // on; only the first path draws any.
        for (long y = 60; y < 100; ++y)
            for (long x = 15; x < 300; ++x) {
                const CColor p = frame->getPixel(x, y);
                bright += p.red > 200 && p.green > 200 && p.blue > 200;
            }
        EXPECT_EQ(bright > 0, c.shown) << c.path;
    }
}

} // namespace
