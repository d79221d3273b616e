// The sample waveform view: the visible range and column peaks, the drawing by density with zero
// line and playhead, zero-crossing loop edits by modifier clicks, loads by dialog and drop, and
// the idle step's new-file and play-position watching. A plain view of 100 x 50 pixels makes the
// waveform area the whole view.
#include "CNewFileSelector.h"
#include "QxAudioView.h"
#include "QxOptionMenu.h"
#include "QxSampleData.h"
#include "SamplerViewsTestSupport.h"
#include "SamplersTestSupport.h"
#include "SysAlerts.h"
#include "gui/GuiControlsTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

using namespace samplertest;

namespace {

using VSTGUI::CColor;
using VSTGUI::CControl;
using VSTGUI::CControlListener;
using VSTGUI::CDragContainer;
using VSTGUI::CPoint;
using VSTGUI::CRect;

class AudioView : public ::testing::Test {
protected:
    PrefsScope prefs;
    AudioTempDir dir;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(120, 60);
    ValueRecorder owner;
    QxAudioView* view = nullptr;
    std::vector<float> raw;

    void SetUp() override {
        // Tag 4, the frame and the last flag are passed as they are. The black background is the
        // colour every pixel check is compared against, so yellow or green is seen only where the
        // view drew it.
        view = new QxAudioView(CRect(0, 0, 100, 50), &owner, 4, frame.get(), true);
        view->backColor = VSTGUI::kBlackCColor;
        frame->addView(view);
    }
    // Keeps the samples in the fixture so the pointer given to setData stays valid after the call.
    // It marks the peaks and the view dirty, then idles the frame so the peaks are rebuilt and
    // drawn before the test reads them.
    void showRaw(std::vector<float> data, float* position = nullptr) {
        raw = std::move(data);
        view->setData(raw.data(), int(raw.size()), position, nullptr);
        view->peaksDirty = true;
        view->setDirty(true);
        frame->idle();
    }
};

// Each ramp value is its frame index over 1000, so a column's peak tells which frames it covered.
// With zoomX 0 all 200 frames fill the 100 columns: column 0 holds frames 0 and 1 (peak 0.001) and
// the last column holds 198 and 199. With zoomX 0.5 only 100 frames show, one a column, and
// scrollX picks the first or second half.
TEST_F(AudioView, ColumnPeaksFollowZoomAndScroll) {
    std::vector<float> ramp(200);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = float(k) / 1000.0f;
    struct Case {
        float zoomX, scrollX;
        float first, last;
    } cases[] = {
        {0.0f, 0.0f, 0.001f, 0.199f}, // two frames a column from frame 0
        {0.5f, 1.0f, 0.100f, 0.199f}, // the second half, a frame a column
        {0.5f, 0.0f, 0.000f, 0.099f},
    };
    for (const Case& c : cases) {
        view->zoomX = c.zoomX;
        view->scrollX = c.scrollX;
        showRaw(ramp);
        EXPECT_FLOAT_EQ(view->columnPeaks.front(), c.first);
        EXPECT_FLOAT_EQ(view->columnPeaks.back(), c.last);
    }
    // The larger magnitude wins; equal magnitudes give the negative value.
    std::vector<float> mixed(200);
    // In the first half -0.5 beats 0.25 by magnitude. In the second half 0.5 and -0.5 tie, so the
    // negative value must win. Column 10 covers frames 20 and 21, and column 80 covers frames 160
    // and 161.
    for (size_t k = 0; k < 100; ++k) mixed[k] = k % 2 ? -0.5f : 0.25f;
    for (size_t k = 100; k < 200; ++k) mixed[k] = k % 2 ? -0.5f : 0.5f;
    // The loop above left zoomX at 0.5, so both are reset to show all 200 frames again.
    view->zoomX = view->scrollX = 0.0f;
    showRaw(mixed);
    EXPECT_EQ(view->columnPeaks[10], -0.5f);
    EXPECT_EQ(view->columnPeaks[80], -0.5f);
}

TEST_F(AudioView, DrawsByDensityWithZeroLineAndPlayhead) {
    // 0.8 everywhere: the peak stands 45 pixels up, at row 5; the middle is row 25.
    struct Case {
        size_t frames;
        long row;
        bool wave;
    } cases[] = {
        {100, 25, true},                      // a frame a column: polyline and zero line
        {100, 15, false},  {6400, 15, true},  // 64 a column: strokes to the middle, no zero line
        {6400, 40, false}, {25600, 40, true}, // 256 a column: mirrored envelope
    };
    // Only the yellow test at column 50 is checked. One frame a column draws a flat line at row 5
    // plus the zero line at row 25, but nothing at row 15. 64 frames a column stroke from the peak
    // to the middle and cover row 15. 256 a column mirror the envelope below the middle and reach
    // row 40, while 6400 frames do not.
    for (const Case& c : cases) {
        showRaw(std::vector<float>(c.frames, 0.8f));
        EXPECT_EQ(sameRgb(frame->getPixel(50, c.row), VSTGUI::kYellowCColor), c.wave)
            << c.frames << " row " << c.row;
    }
    // The view reads the position through this pointer. Changing the variable and idling moves the
    // playhead without another setData. Position 50 is expected at x 51.
    float position = 50.0f;
    showRaw(std::vector<float>(100, 0.8f), &position);
    frame->idle(); // the position is watched once the view is clean
    EXPECT_TRUE(sameRgb(frame->getPixel(51, 15), VSTGUI::kGreenCColor))
        << "the last column within a column's frames";
    position = 70.0f;
    frame->idle();
    EXPECT_TRUE(sameRgb(frame->getPixel(71, 15), VSTGUI::kGreenCColor))
        << "the playhead follows the position";
    // The old playhead column must be repainted once the position moves.
    EXPECT_FALSE(sameRgb(frame->getPixel(51, 15), VSTGUI::kGreenCColor));
}

// 2000 frames over 100 columns give 20 frames a column, so x 13 is frame 260 and x 33 is frame
// 660. Control moves the loop start and Alt moves the loop end, each to a rising crossing. A move
// that would leave start after end is refused.
TEST_F(AudioView, ModifierClicksMoveLoopPointsToRisingZeroCrossings) {
    // A sine of 100 frames a period, half a frame late: rising crossings at every 100th frame.
    std::vector<short> s(2000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = short(10000.0 * std::sin(2.0 * std::numbers::pi * (double(i) + 0.5) / 100.0));
    QxSampleData sample;
    sample.load(s.data(), nullptr, int(s.size()), 44100.0f);
    sample.loopStart = 0;
    sample.loopEnd = 1000;
    view->setData(&sample);
    view->zeroCrossingMode = true;
    ValueRecorder zero;
    view->zeroListener = &zero;
    struct Case {
        long x, buttons;
        int start, end;
    } cases[] = {
        {13, VSTGUI::kControl, 300, 1000}, // frame 260: the start moves to 300
        {33, VSTGUI::kAlt, 300, 700},      // frame 660: the end moves to 700
        {36, VSTGUI::kControl, 300, 700},  // crossing 800 lies past the end
        {5, VSTGUI::kAlt, 300, 700},       // crossing 200 lies before the start
    };
    for (const Case& c : cases) {
        CPoint p(c.x, 20);
        EXPECT_EQ(frame->onMouseDown(p, c.buttons | VSTGUI::kLButton, 0), VSTGUI::kMouseEventHandled);
        frame->onMouseUp(p, 0, 0);
        EXPECT_EQ(sample.loopStart, c.start) << c.x;
        EXPECT_EQ(sample.loopEnd, c.end) << c.x;
    }
    // All four clicks report to zeroListener, the two refused ones included; the owner listener
    // hears none of them.
    EXPECT_EQ(zero.values.size(), 4u);
    EXPECT_TRUE(owner.values.empty());
}

// A click with no modifier opens the file dialog. The dialog script holds only inside the block,
// and a cancelled dialog leaves the mouse event unhandled.
TEST_F(AudioView, LoadsByDialogAndDrop) {
    const std::string file = dir.path("hit.wav");
    ASSERT_TRUE(writeSignal(file, {sine(3000, 50.0, 0.5f)}, 44100));
    QxSampleData sample;
    view->setData(&sample);
    {
        ScriptedFileSelector dialog;
        dialog.cancel();
        CPoint p(50, 20);
        EXPECT_EQ(frame->onMouseDown(p, VSTGUI::kLButton, 0), VSTGUI::kMouseEventNotHandled);
        EXPECT_EQ(owner.values, (std::vector<float>{0.0f})) << "a cancelled dialog still reports the length";
        dialog.choose(file);
        frame->onMouseDown(p, VSTGUI::kLButton, 0);
        EXPECT_EQ(sample.length, 3000);
        EXPECT_EQ(owner.values.back(), 3000.0f);
    }
    QxSampleData other;
    view->setData(&other);
    // A file drop loads into whichever sample the view shows now. An empty drag and a view with no
    // data both refuse the drop.
    CDragContainer drag(CDragContainer::kFile, {file});
    EXPECT_TRUE(view->onDrop(&drag, CPoint(50, 20)));
    EXPECT_EQ(other.length, 3000);
    CDragContainer empty(CDragContainer::kFile, {});
    EXPECT_FALSE(view->onDrop(&empty, CPoint(50, 20)));
    view->setNullData();
    EXPECT_FALSE(view->onDrop(&drag, CPoint(50, 20))) << "no source takes nothing";
}

// The first idle settles the initial draw. Then the new-file flag is raised with peaksDirty
// cleared, so the next idle must take the flag and reset it to 0. update copies playPosition into
// shownPosition and marks the view dirty.
TEST_F(AudioView, IdleTakesNewFilesAndPlayPositions) {
    QxSampleData sample;
    std::vector<short> s(400, 8000);
    sample.load(s.data(), nullptr, int(s.size()), 44100.0f);
    view->setData(&sample);
    frame->idle();
    sample.newFileLoaded = 1;
    view->peaksDirty = false;
    frame->idle();
    EXPECT_EQ(sample.newFileLoaded, 0);
    sample.playPosition = 200.0f;
    view->update(nullptr);
    EXPECT_EQ(view->shownPosition, 200.0f);
    EXPECT_TRUE(view->isDirty());
}

// b.wav is loaded before the menu is built. Choosing item 0 and cancelling the folder dialog must
// leave the menu on b.wav's index. Picking a.wav then loads it, and the length of 1000 proves the
// switch.
TEST_F(AudioView, FileMenuLoadsItsChoiceAndReselectsAfterACancelledFolderDialog) {
    const std::string a = dir.path("a.wav"), b = dir.path("b.wav");
    ASSERT_TRUE(writeSignal(a, {sine(1000, 50.0, 0.5f)}, 44100));
    ASSERT_TRUE(writeSignal(b, {sine(2000, 50.0, 0.5f)}, 44100));
    QxSampleData sample;
    ASSERT_TRUE(sample.load(b.c_str(), nullptr, nullptr));
    view->setData(&sample);
    QxOptionMenu menu(CRect(0, 0, 50, 10), view, QxAudioView::kTagFileMenu, frame.get(), nullptr,
                      kQxMenuFolder | kQxMenuSelectFolder);
    view->fileMenu = &menu;
    {
        ScriptedFileSelector dialog;
        dialog.cancel();
        menu.setValue(0.0f);
        view->valueChanged(&menu);
    }
    ASSERT_GE(menu.getIndex("b.wav"), 0);
    EXPECT_EQ(menu.getValue(), float(menu.getIndex("b.wav")));
    menu.setValue(float(menu.getIndex("a.wav")));
    view->valueChanged(&menu);
    EXPECT_EQ(sample.length, 1000);
}

// Tag 99 is none the view handles, so exactly one alert carrying the quoted text is expected.
TEST_F(AudioView, UnknownTagsAreReported) {
    qxsys::ScriptedAlerts alerts;
    struct Stranger : CControl {
        Stranger() : CControl(CRect(0, 0, 1, 1), nullptr, 99) {}
        void draw(VSTGUI::CDrawContext*) override {}
    } stranger;
    view->valueChanged(&stranger);
    ASSERT_EQ(alerts.count(), 1u);
    const auto r = alerts.requests()[0];
    EXPECT_NE((r.header + r.message).find("unknown value in QxAudioView valuechanged : val:"),
              std::string::npos);
}

// With the scrollbars the wave area of the 100 x 60 view at (10,10) is (13,18)-(90,58). There is
// one column peak per pixel of its width, 90 - 13 = 77. Turning off the Y scrollbar widens the
// area to the view's right edge and leaves scrollbarY null.
TEST(AudioViewGeometry, ScrollbarsAroundTheWaveArea) {
    auto frame = guitest::makeFrame(200, 100);
    QxAudioView view(CRect(10, 10, 110, 70), nullptr, 0, frame.get(), false);
    EXPECT_EQ(view.waveRect, CRect(13, 18, 90, 58));
    EXPECT_EQ(view.columnPeaks.size(), 77u);
    view.turnOffYScrollbar();
    EXPECT_EQ(view.waveRect, CRect(13, 18, 110, 58));
    EXPECT_EQ(view.scrollbarY, nullptr);
}

} // namespace
