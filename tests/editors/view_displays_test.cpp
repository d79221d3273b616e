// Self-drawn displays: the XY trace fade, the wave form, scope and table curve displays, and the
// brush animation, drawn into a headless frame.
#include "DisplayViewsTestSupport.h"
#include "QxAIView.h"
#include "QxAlphaMaps.h"
#include "QxBufferDisplays.h"
#include "QxClock.h"
#include "QxLIB.h"
#include "QxXYDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// --- XY trace ---

// A 100 x 100 trace at (10, 10) whose buffer got its memory from a first draw.
struct XYFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(200, 150);
    // The blit matches the view's 100 x 100 rectangle. start() asserts that its pixels exist after
    // the first draw, which is when the view gives it memory.
    QxRawBlit blit{100, 100};
    // The colour and the factor reach the view only as pointers through initalize, so a test can
    // change the factor between fades and the next fade reads the new value.
    CColor colour{0, 255, 0, 255};
    float factor = 1.0f;
    QxXYDraw* view = nullptr;

    void SetUp() override {
        view = new QxXYDraw(CRect(10, 10, 110, 110), nullptr, 0, frame.get());
        frame->addView(view);
    }
    // initalize must come before the draw: the draw is what gives the blit its pixels. The octagon
    // flag chooses the masked fade tested further down.
    void start(bool octagon) {
        view->initalize(&blit, &colour, &factor, octagon);
        std::unique_ptr<VSTGUI::CDrawContext> ctx(frame->createDrawContext());
        view->draw(ctx.get());
        ASSERT_NE(blit.getPixels(), nullptr);
    }
    void fillAll(uint8_t v) {
        // Copies v into all four bytes, so colour and alpha start out equal; 200 gives 0xC8C8C8C8.
        const uint32_t word = v | v << 8 | v << 16 | uint32_t(v) << 24;
        for (uint32_t i = 0; i < blit.getPixelCount(); ++i) blit.getPixels()[i] = word;
    }
    // Returns the low byte of the pixel at row-major index y * width + x; for example, (57, 57)
    // reads pixel 5757.
    uint32_t byteAt(long x, long y) { return blit.getPixels()[y * blit.getWidth() + x] & 0xff; }
    // one fade now: the last one lies far enough back
    void fadeNow() {
        // Puts the last fade a full second in the past, well beyond the gap that FadesAtMost...
        // measures, so this single update fades at once.
        view->setLastFadeTime(static_cast<int64_t>(getCurrentMilliSecond()) - 1000);
        view->update(nullptr);
    }
};

TEST_F(XYFixture, NothingHappensBeforeTheBufferIsGiven) {
    // Before initalize, update must leave the view clean, and a draw without a buffer must go
    // through.
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    guitest::pixelAfterIdle(*frame, 50, 50); // draw without a buffer must not fail
}

TEST_F(XYFixture, FactorScalesEveryByte) {
    start(false);
    struct Case {
        float factor;
        uint32_t expected;
    };
    // Each case starts from 200. A factor of 1 gives 199 and 0.5 gives 99, one below 200 times the
    // factor. A factor of 0 gives 0. The alpha byte follows the same rule.
    for (const Case& c : {Case{1.0f, 199}, Case{0.5f, 99}, Case{0.0f, 0}}) {
        fillAll(200);
        factor = c.factor;
        fadeNow();
        for (long p : {0L, 57L, 99L}) EXPECT_EQ(byteAt(p, p), c.expected) << c.factor;
        EXPECT_EQ(blit.getPixels()[0] >> 24, c.expected) << "colour bytes fade with alpha";
    }
}

TEST_F(XYFixture, FadesAtMostEvery251MillisecondsButRedrawsOnEveryTick) {
    start(false);
    fillAll(200);
    fadeNow();
    EXPECT_EQ(byteAt(5, 5), 199u);
    // An update straight after a fade does not fade again but still marks the view dirty. Putting
    // the last fade 200 ms back is still too soon. At 260 ms back the update fades, 199 becomes
    // 198, and the last fade time moves to within 100 ms of now.
    view->setDirty(false);
    view->update(nullptr); // just after a fade
    EXPECT_EQ(byteAt(5, 5), 199u);
    EXPECT_TRUE(view->isDirty());
    view->setLastFadeTime(static_cast<int64_t>(getCurrentMilliSecond()) - 200);
    view->update(nullptr);
    EXPECT_EQ(byteAt(5, 5), 199u);
    view->setLastFadeTime(static_cast<int64_t>(getCurrentMilliSecond()) - 260);
    view->update(nullptr);
    EXPECT_EQ(byteAt(5, 5), 198u);
    EXPECT_GE(view->getLastFadeTime(), static_cast<int64_t>(getCurrentMilliSecond()) - 100);
}

TEST_F(XYFixture, OctagonFadesOnlyInsideTheOctagon) {
    start(true);
    fillAll(200);
    // Clearing pixel 0 leaves the corner outside the octagon unpainted, so only the octagon's own
    // fade is seen. The next test fills that corner instead.
    blit.getPixels()[0] = 0; // no paint in the corner
    fadeNow();
    struct Row {
        long y, first, last; // faded columns, both included
    };
    // Columns faded per row, both ends included: row 0 covers 25..74, row 10 covers 15..84, rows
    // 25 to 75 cover the full width, row 76 covers 1..98 and row 99 covers 24..75. The
    // neighbouring columns keep 200.
    for (const Row& r : {Row{0, 25, 74}, Row{10, 15, 84}, Row{25, 0, 99}, Row{50, 0, 99}, Row{75, 0, 99},
                         Row{76, 1, 98}, Row{99, 24, 75}}) {
        if (r.first > 0) EXPECT_EQ(byteAt(r.first - 1, r.y), 200u) << "row " << r.y;
        EXPECT_EQ(byteAt(r.first, r.y), 199u) << "row " << r.y;
        EXPECT_EQ(byteAt(r.last, r.y), 199u) << "row " << r.y;
        if (r.last < 99) EXPECT_EQ(byteAt(r.last + 1, r.y), 200u) << "row " << r.y;
    }
}

TEST_F(XYFixture, PaintInTheCornerDimsTheWholePictureOnce) {
    start(true);
    fillAll(200);
    fadeNow();
    // With paint left in the corner, the whole picture is also scaled by 25/256. The unfaded
    // corner gives 200 * 25 >> 8 = 19. The faded middle gives 199 * 25 >> 8 = 19.
    EXPECT_EQ(byteAt(0, 0), 200u * 25 >> 8);
    EXPECT_EQ(byteAt(50, 50), 199u * 25 >> 8);
}

TEST_F(XYFixture, FirstDrawOnlyPreparesLaterDrawsShowTheBuffer) {
    view->initalize(&blit, &colour, &factor, false);
    // The first draw only prepares the buffer, so frame pixel (50, 50) is not yet green.
    displaytest::redraw(*frame);
    EXPECT_NE(frame->getPixel(50, 50), (CColor{0, 255, 0, 255}));
    ASSERT_NE(blit.getPixels(), nullptr);
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 100; ++x) blit.drawPixel(x, y, CColor{0, 255, 0, 255});
    // Setting the last fade time to now keeps the idle from fading the green. Frame pixel (50, 50)
    // then shows buffer pixel (40, 40).
    view->setLastFadeTime(static_cast<int64_t>(getCurrentMilliSecond()));
    frame->idle();
    EXPECT_EQ(frame->getPixel(50, 50), (CColor{0, 255, 0, 255}));
}

// --- wave form ---

struct WaveFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(240, 120);
    QxWaveFormView* view = nullptr;
    // The view reads rate and shape through the pointers given to setSources, so the tests change
    // these fields and then render again.
    float rate = 0.5f, shape = 0.0f;

    void SetUp() override {
        view = new QxWaveFormView(CRect(20, 10, 220, 110), nullptr, 0, frame.get());
        view->setColors(CColor{0, 0, 0, 255}, CColor{255, 255, 255, 255}, CColor{255, 0, 0, 255});
        view->setSources(&rate, &shape);
        frame->addView(view);
    }
    // upward crossings of the middle line in the rendered values
    int cycles() {
        const float* v = view->getBuffer();
        int n = 0;
        for (int i = 1; i < 200; ++i) n += v[i - 1] < 0.5f && v[i] >= 0.5f;
        return n + (v[0] == 0.5f);
    }
};

TEST_F(WaveFixture, RateSetsHowManyCyclesAreShown) {
    struct Case {
        float rate;
        int cycles;
    };
    // The view is 200 columns wide. Rate 0.5 shows two cycles of 100 columns: the crest falls at
    // column 25 and the trough at column 75, as checked below. Rate 1 shows 20 cycles.
    for (const Case& c : {Case{0.5f, 2}, Case{1.0f, 20}, Case{0.0f, 2} /* 1.05: a second one begins */}) {
        rate = c.rate;
        view->updateGraphBuffer();
        EXPECT_EQ(cycles(), c.cycles) << c.rate;
    }
    rate = 0.5f;
    view->updateGraphBuffer();
    EXPECT_NEAR(view->getBuffer()[25], 1.0f, 1e-3); // a quarter cycle: the crest
    EXPECT_NEAR(view->getBuffer()[75], 0.0f, 1e-3);
}

TEST_F(WaveFixture, CurveIsFilledFromTheMiddleLine) {
    // The fill runs from the middle line to the curve. In frame coordinates, the crest column 45
    // is filled above the middle at row 20, and the trough column 95 is filled below it at row
    // 100.
    frame->idle();
    guitest::pixelAfterIdle(*frame, 0, 0);
    const CColor fill{255, 255, 255, 255}, back{0, 0, 0, 255};
    // crest at column 25, trough at column 75
    EXPECT_EQ(frame->getPixel(20 + 25, 20), fill);
    EXPECT_EQ(frame->getPixel(20 + 25, 100), back);
    EXPECT_EQ(frame->getPixel(20 + 75, 20), back);
    EXPECT_EQ(frame->getPixel(20 + 75, 100), fill);
}

TEST_F(WaveFixture, RendersOnlyWhenAWatchedValueChanges) {
    // Two idles let the first render happen. After that, update redraws only when a watched value
    // differs from the last render: writing the same 0.5 again changes nothing, while 1.0 renders
    // 20 cycles.
    frame->idle();
    frame->idle();
    view->setDirty(false);
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    rate = 0.5f; // same value
    view->update(nullptr);
    EXPECT_FALSE(view->isDirty());
    rate = 1.0f;
    view->update(nullptr);
    EXPECT_TRUE(view->isDirty());
    EXPECT_EQ(cycles(), 20);
}

TEST_F(WaveFixture, UnknownShapeKeepsThePicture) {
    view->updateGraphBuffer();
    std::vector<float> before(view->getBuffer(), view->getBuffer() + 200);
    // Shapes 5, -1 and NaN each leave the 200 rendered values as they were, even though the rate
    // changes to 1.
    for (float bad : {5.0f, -1.0f, NAN}) {
        shape = bad;
        rate = 1.0f;
        view->updateGraphBuffer();
        EXPECT_EQ(std::vector<float>(view->getBuffer(), view->getBuffer() + 200), before);
    }
}

TEST_F(WaveFixture, RandomStepsAreDrawnOncePerView) {
    // Each view draws its own 16 random steps, so two views differ.
    QxWaveFormView other(CRect(0, 0, 160, 20), nullptr, 0, frame.get());
    EXPECT_NE(std::vector<float>(view->getRandomSteps(), view->getRandomSteps() + 16),
              std::vector<float>(other.getRandomSteps(), other.getRandomSteps() + 16));
    shape = 4.0f;
    rate = 0.5f; // two cycles of 16 steps over 200 columns: 0.16 steps a column
    view->updateGraphBuffer();
    const float* steps = view->getRandomSteps();
    for (int column : {0, 7, 53, 99, 103, 110, 199})
        EXPECT_FLOAT_EQ(view->getBuffer()[column], steps[int(column * 0.16) % 16] * 0.5f + 0.5f) << column;
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(steps[i], -1.0f);
        EXPECT_LE(steps[i], 1.0f);
    }
}

// --- scope ---

struct ScopeFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(240, 80);
    QxScopeView* view = nullptr;
    // The view reads the ring and writeIndex through the pointers given to bindRing, so a test can
    // move the writer between renders.
    std::vector<float> ring;
    unsigned writeIndex = 0;

    void SetUp() override {
        view = new QxScopeView(CRect(20, 10, 220, 70), nullptr, 0, frame.get());
        view->setColors(CColor{0, 0, 0, 255}, CColor{255, 255, 255, 255}, CColor{255, 0, 0, 255});
        frame->addView(view);
    }
    void bind(unsigned n) {
        ring.resize(n);
        // Storing index / 1000 lets a rendered value name its source index; 0.012 came from index
        // 12.
        for (unsigned i = 0; i < n; ++i) ring[i] = float(i) / 1000.0f;
        view->bindRing(ring.data(), &writeIndex, n);
    }
    float value(int column) { return view->getDrawer().getBuffer()[column]; }
    void render() {
        // The first idle gives the drawer memory and renders. The second idle shows a render for
        // the current writeIndex.
        guitest::pixelAfterIdle(*frame, 0, 0); // first draw: memory and a rendering
        frame->idle();
    }
};

TEST_F(ScopeFixture, LongRingIsReadEverySecondValueFromJustAfterTheWriter) {
    bind(400);
    for (unsigned j : {10u, 11u}) {
        writeIndex = j;
        render();
        // start j + 2, aligned down to an even position
        EXPECT_FLOAT_EQ(value(0), 12 / 1000.0f) << j;
        EXPECT_FLOAT_EQ(value(1), 14 / 1000.0f) << j;
        EXPECT_FLOAT_EQ(value(193), 398 / 1000.0f) << j;
        EXPECT_FLOAT_EQ(value(194), 0.0f) << "the read starts again at the ring's beginning";
        EXPECT_FLOAT_EQ(value(199), 10 / 1000.0f) << j;
    }
}

TEST_F(ScopeFixture, ShortRingIsSampledWithoutAlignment) {
    bind(100);
    writeIndex = 10;
    render();
    // step 0.5 from the whole part of 10.5
    EXPECT_FLOAT_EQ(value(0), 10 / 1000.0f);
    EXPECT_FLOAT_EQ(value(1), 10 / 1000.0f);
    EXPECT_FLOAT_EQ(value(2), 11 / 1000.0f);
    EXPECT_FLOAT_EQ(value(179), 99 / 1000.0f);
    EXPECT_FLOAT_EQ(value(180), 0.0f);
}

TEST_F(ScopeFixture, SamplesOutsideTheUnitRangeShowAsZero) {
    bind(400);
    ring[12] = 1.5f;
    ring[14] = -0.2f;
    ring[16] = 1.0f;
    writeIndex = 10;
    render();
    // Columns 0, 1 and 2 read indices 12, 14 and 16. The values 1.5 and -0.2 show as 0, while
    // exactly 1.0 is kept.
    EXPECT_EQ(value(0), 0.0f);
    EXPECT_EQ(value(1), 0.0f);
    EXPECT_EQ(value(2), 1.0f);
}

TEST_F(ScopeFixture, RendersOncePerScreenUpdate) {
    bind(400);
    render();
    writeIndex = 100;
    // The first update renders and leaves a draw pending. A second update before that draw keeps
    // the old values. After the draw, the next tick reads from writer 200, which starts at 202.
    view->update(nullptr);
    EXPECT_TRUE(view->isDrawPending());
    const float first = value(0);
    writeIndex = 200;
    view->update(nullptr); // waits for the draw
    EXPECT_EQ(value(0), first);
    frame->idle(); // draws, then the next tick renders again
    frame->idle();
    EXPECT_FLOAT_EQ(value(0), 202 / 1000.0f);
}

TEST_F(ScopeFixture, FillModesPaintFromBottomTopOrMiddle) {
    bind(400);
    std::fill(ring.begin(), ring.end(), 0.25f);
    const CColor fill{255, 255, 255, 255}, back{0, 0, 0, 255};
    // the curve lies at row 44 of 60: rows 5, 40 and 55 tell the three fills apart
    struct Case {
        int mode;
        CColor row5, row40, row55;
    };
    for (const Case& c : {Case{0, back, back, fill}, Case{1, fill, fill, back}, Case{2, back, fill, back}}) {
        view->setFillMode(c.mode);
        render();
        frame->idle();
        EXPECT_EQ(frame->getPixel(120, 15), c.row5) << c.mode;
        EXPECT_EQ(frame->getPixel(120, 50), c.row40) << c.mode;
        EXPECT_EQ(frame->getPixel(120, 65), c.row55) << c.mode;
    }
}

// --- table curve ---

struct LinearSource : QxCurveSource {
    // Records every position the view asks for, so the test can count and check the samples. Each
    // value is position / (n - 1), which rises from 0 to 1 across the table.
    unsigned n;
    explicit LinearSource(unsigned n) : n(n) {}
    unsigned getNumPoints() const override { return n; }
    float getValueAt(float position) const override {
        asked.push_back(position);
        return position / float(n - 1);
    }
    mutable std::vector<float> asked;
};

TEST(TableFlexViewTest, SamplesTheSourceAcrossTheWidth) {
    auto frame = guitest::makeFrame(100, 60);
    auto* view = new QxTableFlexView(CRect(10, 10, 74, 50), nullptr, 0, frame.get());
    frame->addView(view);
    LinearSource source(17);
    view->setSource(&source);
    view->updateGraphBuffer();
    // Seventeen points across 64 columns is a step of 16 / 64 = 0.25 points a column, giving
    // positions 0, 0.25, ... up to 15.75.
    ASSERT_EQ(source.asked.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(source.asked[i], i * 0.25f) << i;
    // rendered at every idle, filled from the bottom
    source.asked.clear();
    guitest::pixelAfterIdle(*frame, 0, 0);
    frame->idle();
    // Two renders at 64 samples each make 128. The bottom-right pixel lies under the high end of
    // the rising curve and the top-left pixel above its low end, so the two differ.
    EXPECT_EQ(source.asked.size(), 128u);
    view->setFrame(CColor{0, 0, 0, 255}, 0);
    EXPECT_NE(frame->getPixel(72, 45), frame->getPixel(12, 15));
    QxTableFlexView empty(CRect(0, 0, 20, 20), nullptr, 0, frame.get());
    // A view without a source must render an empty curve without failing.
    empty.updateGraphBuffer(); // no source: an empty curve
}

// --- brush animation ---

struct BrushFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(220, 120);
    QxAIView* view = nullptr;

    void SetUp() override {
        // stepCount and nextTrigger are class-wide, so each test resets them. The fixed random
        // seed makes the colours and speeds repeatable.
        QxAIView::stepCount = 0;
        QxAIView::nextTrigger = 50;
        QxLIB::setRandState(12345);
        view = new QxAIView(CRect(10, 10, 210, 110), nullptr, 0, frame.get());
        frame->addView(view);
    }
    // Puts every brush on one point with one colour and zeroes all of its modulators, so later
    // ticks stamp in place.
    void stillAt(float x, float y, CColor c) {
        for (int i = 0; i < QxAIView::kNumBrushes; ++i) {
            QxBrush& b = view->getBrush(i);
            b.x = x, b.y = y, b.colour = c;
            for (auto* m : b.xModulators) m->value = 0;
            for (auto* m : b.yModulators) m->value = 0;
        }
    }
};

TEST_F(BrushFixture, StartsInTheCornerBlackAndSlow) {
    EXPECT_FALSE(view->getMouseEnabled());
    for (int i = 0; i < QxAIView::kNumBrushes; ++i) {
        QxBrush& b = view->getBrush(i);
        EXPECT_EQ(b.x, 0.0f);
        EXPECT_EQ(b.y, 0.0f);
        EXPECT_EQ(b.colour, (CColor{0, 0, 0, 0}));
        ASSERT_EQ(b.xModulators.size(), 1u);
        ASSERT_EQ(b.yModulators.size(), 1u);
        for (auto* m : {b.xModulators[0], b.yModulators[0]}) {
            EXPECT_GE(m->value, 0.002f);
            EXPECT_LE(m->value, 0.003f);
        }
    }
}

TEST_F(BrushFixture, FirstColoursComeAtStepFifty) {
    // Forty-nine ticks leave every brush black. The fiftieth tick colours more than 12 brushes,
    // leaves blue at 0 and draws the next trigger from 40..69.
    for (int i = 0; i < 49; ++i) view->tick();
    for (int i = 0; i < QxAIView::kNumBrushes; ++i) EXPECT_EQ(view->getBrush(i).colour.red, 0);
    view->tick();
    int coloured = 0;
    for (int i = 0; i < QxAIView::kNumBrushes; ++i) {
        const QxBrush& b = view->getBrush(i);
        coloured += b.colour.red != 0 || b.colour.green != 0;
        EXPECT_EQ(b.colour.blue, 0) << "blue waits for step 213";
    }
    EXPECT_GT(coloured, 12);
    EXPECT_GE(QxAIView::nextTrigger, 40);
    EXPECT_LE(QxAIView::nextTrigger, 69);
}

TEST_F(BrushFixture, BrushesStopAtTheEdges) {
    QxBrush b;
    b.xModulators.push_back(new QxRunModulator);
    b.xModulators[0]->value = 0.003f;
    b.yModulators.push_back(new QxRunModulator);
    b.yModulators[0]->value = NAN;
    // Brush positions stay inside 0..1: 0.999 + 0.003 stops at 1.0, a NaN speed puts y at 0, and a
    // speed of -2 stops x at 0.
    b.x = 0.999f;
    b.y = 0.5f;
    b.tick();
    EXPECT_EQ(b.x, 1.0f);
    EXPECT_EQ(b.y, 0.0f);
    b.xModulators[0]->value = -2.0f;
    b.tick();
    EXPECT_EQ(b.x, 0.0f);
}

TEST(BrushModulatorTest, TriggerSpeedsUpWithinLimitsAndMayTurnRound) {
    QxLIB::setRandState(777);
    int negative = 0;
    // QxRunModulator2 trigger keeps the speed's size within 0.001..0.005 and turns it round in
    // about half of 400 tries. The plain QxRunModulator keeps its speed through trigger.
    for (int i = 0; i < 400; ++i) {
        QxRunModulator2 m;
        m.value = -0.005f;
        m.trigger();
        EXPECT_GE(std::fabs(m.value), 0.001f);
        EXPECT_LE(std::fabs(m.value), 0.005f);
        negative += m.value < 0;
    }
    EXPECT_GT(negative, 100);
    EXPECT_LT(negative, 220);
    QxRunModulator plain;
    plain.value = 0.002f;
    plain.trigger();
    EXPECT_EQ(plain.tick(), 0.002f);
}

TEST_F(BrushFixture, StampsDiscsThatTheFrameShows) {
    // A brush at (0.5, 0.5) in the 200 x 100 buffer sits at (100, 50). The disc reaches neither 8
    // pixels left nor 8 pixels right, and the frame shows it moved by the view's (10, 10) offset.
    // Column 160 of the frame stays black.
    stillAt(0.5f, 0.5f, CColor{200, 40, 0, 0});
    view->tick();
    // the disc's middle lies half a pixel right of and one and a half above the brush point
    const CColor middle = view->getBuffer()->pixelAt(100, 48);
    EXPECT_GT(middle.red, 190);
    EXPECT_EQ(middle.alpha, 255);
    EXPECT_EQ(view->getBuffer()->pixelAt(100 - 8, 48).alpha, 0);
    EXPECT_EQ(view->getBuffer()->pixelAt(100 + 8, 48).alpha, 0);
    frame->idle(); // five more steps at the same place
    guitest::pixelAfterIdle(*frame, 0, 0);
    const CColor shown = frame->getPixel(10 + 100, 10 + 48);
    EXPECT_GT(shown.red, 190);
    EXPECT_LT(shown.green, 60);
    EXPECT_EQ(frame->getPixel(10 + 150, 10 + 48), (CColor{0, 0, 0, 255}));
}

TEST_F(BrushFixture, OlderPaintDarkensBetweenTheOutermostBrushes) {
    stillAt(0.1f, 0.5f, CColor{0, 0, 200, 0});
    // With x at 0.1 and 0.9 over 200 columns, the outermost brushes sit at columns 20 and 180.
    view->getBrush(15).x = 0.9f; // columns 20 and 180
    view->tick();
    // a painted pixel between them, and one beyond
    for (int x : {100, 190}) {
        view->getBuffer()->drawPix(x, 20, CColor{200, 200, 200, 255});
        EXPECT_EQ(view->getBuffer()->pixelAt(x, 20).red, 199);
    }
    view->tick();
    // The next tick scales paint between those columns by 255/256, so 199 becomes 198. Column 190
    // lies outside and keeps 199.
    EXPECT_EQ(view->getBuffer()->pixelAt(100, 20).red, 199 * 255 >> 8);
    EXPECT_EQ(view->getBuffer()->pixelAt(190, 20).red, 199);
}

TEST_F(BrushFixture, BufferFollowsANewSizeButTheViewKeepsItsRectangle) {
    CRect bigger(10, 10, 310, 60);
    // setViewSize resizes the buffer to 300 x 50 but leaves the view's rectangle unchanged. The
    // 300 ticks then run the brushes over the new buffer size.
    view->setViewSize(bigger);
    EXPECT_EQ(view->getBuffer()->getWidth(), 300);
    EXPECT_EQ(view->getBuffer()->getHeight(), 50);
    EXPECT_EQ(view->getViewSize(), CRect(10, 10, 210, 110));
    for (int i = 0; i < 300; ++i) view->tick();
}

TEST(AlphaMapTest, PlugMaskIsASymmetricDisc) {
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 14; ++c) {
            // The 14 x 14 mask must match itself mirrored left to right, top to bottom and across
            // the diagonal. The three spot values pin the table's contents.
            EXPECT_EQ(s_AlphaMap[r * 14 + c], s_AlphaMap[r * 14 + 13 - c]);
            EXPECT_EQ(s_AlphaMap[r * 14 + c], s_AlphaMap[(13 - r) * 14 + c]);
            EXPECT_EQ(s_AlphaMap[r * 14 + c], s_AlphaMap[c * 14 + r]);
        }
    EXPECT_EQ(s_AlphaMap[1 * 14 + 3], 29);
    EXPECT_EQ(s_AlphaMap[6 * 14 + 1], 234);
    EXPECT_EQ(s_AlphaMap[0], 0);
}

} // namespace
