// The alpha buffer view: when it renders, how it turns external values into rows, and how its
// image reaches the frame (mirrored, value 0 at the bottom).
#include "PixelTestSupport.h"
#include "QxBufferAlphaView.h"
#include "QxFrame.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace VSTGUI;

namespace {

// Stands in for the view's condition: every isTrue call is counted, and a yes is given only while
// answersLeft is above zero, so a test can allow an exact number of renders.
struct CountingCondition : QxCondition {
    int answersLeft = 0;
    int asked = 0;
    // Set by the test so it can find out when the view deletes the condition it was given.
    bool* deleted = nullptr;
    ~CountingCondition() override {
        if (deleted) *deleted = true;
    }
    bool isTrue() override {
        ++asked;
        // The post-decrement checks the old count. With 1 left, the first call returns true and
        // the second returns false. Later calls push the count below zero and still return false.
        return answersLeft-- > 0;
    }
};

// Each test gets a 60 x 60 frame and builds its view with make(), which also adds the view to the
// frame.
struct ViewFixture : ::testing::Test {
    std::unique_ptr<QxFrame> frame = std::make_unique<QxFrame>(CRect(0, 0, 60, 60), nullptr, nullptr);
    QxBufferAlphaView* view = nullptr; // owned by the frame once added

    QxBufferAlphaView* make(const CRect& r) {
        view = new QxBufferAlphaView(r, nullptr, 7, frame.get());
        frame->addView(view);
        return view;
    }
};

} // namespace

// The update calls below pass nullptr, so the view is driven directly without a frame draw.
TEST_F(ViewFixture, RendersOnlyWhenASourceChangesOrTheConditionSaysSo) {
    make(CRect(10, 10, 30, 40));
    EXPECT_FALSE(view->getMouseEnabled());
    std::vector<float> values(20, 0.5f);
    view->setExternBuffer(values.data(), 20);
    view->update(nullptr);
    EXPECT_FALSE(view->rendered) << "nothing changed and no condition";

    // The gain source starts at 1, which matches the gain the view already holds, so hooking it up
    // alone is not a change.
    float gain = 1.0f;
    view->gainSource = &gain;
    view->update(nullptr);
    EXPECT_FALSE(view->rendered) << "the gain equals the stored one";
    gain = 0.5f;
    view->update(nullptr);
    EXPECT_TRUE(view->rendered);
    // Rect height 30 minus 2 gives 28. Value 0.5 times gain 0.5 is 0.25, so the row is 0.25 x 28 =
    // 7.
    EXPECT_FLOAT_EQ(view->buffer->getValues()[3], 0.25f * 28) << "value x gain x (height - 2)";

    bool deleted = false;
    auto* condition = new CountingCondition;
    condition->answersLeft = 1;
    condition->deleted = &deleted;
    // The condition is handed over with true. Replacing it with nullptr in the same way later is
    // what deletes it, as the last check shows.
    view->setCondition(condition, true);
    values.assign(20, 1.0f);
    view->update(nullptr);
    // Nothing but the condition changed, and it allowed one render. New values of 1 at the stored
    // gain 0.5 give 0.5 x 28 = 14.
    EXPECT_FLOAT_EQ(view->buffer->getValues()[3], 0.5f * 28);
    values.assign(20, 0.0f);
    view->update(nullptr);
    // The second update finds the condition exhausted and the gain unchanged, so the zeros never
    // reach the buffer.
    EXPECT_FLOAT_EQ(view->buffer->getValues()[3], 0.5f * 28) << "the condition said no";
    // The condition is consulted on every update, whether or not the view renders.
    EXPECT_EQ(condition->asked, 2);
    view->setCondition(nullptr, true);
    EXPECT_TRUE(deleted);
}

// A bipolar value of 0 gives fill style 1, and nonzero values such as 0.5 and 1 give style 2. Each
// step changes the bipolar value, so each update renders.
TEST_F(ViewFixture, BipolarSourceChoosesTheFillStyle) {
    make(CRect(0, 0, 10, 20));
    std::vector<float> values(10, -1.0f);
    view->setExternBuffer(values.data(), 10);
    float bipolar = 0;
    view->bipolarSource = &bipolar;
    struct Step {
        float value;
        unsigned style;
    } steps[] = {{0.5f, 2}, {0.0f, 1}, {1.0f, 2}};
    for (const Step& s : steps) {
        bipolar = s.value;
        view->update(nullptr);
        EXPECT_EQ(view->buffer->getFillStyle(), s.style) << s.value;
    }
    // bipolar 1 with gain 1: -1 at the bottom, 1 at the top, 0 in the middle
    EXPECT_FLOAT_EQ(view->buffer->getValues()[0], 0.0f);
    // Bipolar is already 1. Stepping it to 0.999 and back to 1 makes two changes, so the new zeros
    // are rendered under bipolar 1.
    values.assign(10, 0.0f);
    bipolar = 0.999f;
    view->update(nullptr);
    bipolar = 1.0f;
    view->update(nullptr);
    // In bipolar mode 0 sits mid-range: height 20 minus 2 is 18, and half of that is 9.
    EXPECT_FLOAT_EQ(view->buffer->getValues()[0], 0.5f * 18);

    // Style 0 is set on the buffer directly. The bipolar update then leaves it at 0 instead of
    // choosing 1.
    view->buffer->setFillStyle(0);
    bipolar = 0.0f;
    view->update(nullptr);
    EXPECT_EQ(view->buffer->getFillStyle(), 0u) << "no fill stays no fill";
}

// The view is 4 columns wide and the step is (length - 1) / 4. Nine samples give step 2, so
// indices 0, 2, 4 and 6 are read. Seven samples give step 1.5, so indices 0, 1.5, 3 and 4.5 are
// read, mixing neighbours.
TEST_F(ViewFixture, LongerArraysAreResampledWithInterpolation) {
    make(CRect(0, 0, 4, 11));
    const float nine[9] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const float seven[7] = {0, 0.2f, 0.4f, 2.0f, 0.2f, 0.6f, -1.0f};
    float gain = 1;
    view->gainSource = &gain;
    struct Case {
        const float* values;
        unsigned length;
        float expected[4];
    } cases[] = {
        {nine, 9, {0, 0.2f, 0.4f, 0.6f}},  // step 2
        {seven, 7, {0, 0.3f, 1.0f, 0.4f}}, // step 1.5: halfway between neighbours; 2 clamps to 1
    };
    for (const Case& c : cases) {
        view->setExternBuffer(const_cast<float*>(c.values), c.length);
        // The gain alternates between 1 and a float just below 1. Every case is then a change, and
        // the difference stays far inside the 1e-4 tolerance.
        gain = gain == 1 ? 1.0f - 1e-7f : 1.0f; // a change, so the view renders
        view->update(nullptr);
        const float* v = view->buffer->getValues();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i] * 10, 1e-4f) << c.length << " " << i;
        // The buffer holds one more entry than the view's width, and that last entry copies the
        // final column.
        EXPECT_FLOAT_EQ(v[4], v[3]) << "the last column repeats";
    }
}

// Samples the frame's pixels to check that row 0 of the buffer lands on the view's bottom edge,
// and that a resize rebuilds and re-renders the image.
TEST_F(ViewFixture, ImageIsMirroredAndResizesFollow) {
    frame->setBackgroundColor(kWhiteCColor);
    make(CRect(10, 10, 30, 40));
    view->buffer->setFillStyle(0);
    view->buffer->setGraphColor(CColor{255, 0, 0, 255});
    std::vector<float> values(20, 0.0f);
    view->setExternBuffer(values.data(), 20);
    frame->idle();
    // At this idle no source has changed yet, so the view has not rendered and the white
    // background still shows.
    EXPECT_EQ(frame->getPixel(15, 39), kWhiteCColor) << "not rendered yet: nothing drawn";

    float gain = 0.9f;
    view->gainSource = &gain;
    // Setting a gain source that differs from the stored gain makes this idle render.
    frame->idle();
    // value 0 is row 0: a band of rows 0 and 1 at the view's bottom
    // premultiplied red: 255 x 255 >> 8
    EXPECT_EQ(frame->getPixel(15, 39), (CColor{254, 0, 0, 255}));
    EXPECT_EQ(frame->getPixel(15, 38).red, 254);
    EXPECT_LT(frame->getPixel(15, 38).green, 200) << "half covered over white";
    // Row 20 is high in the view and above the band. Row 40 is just below the view's rect, which
    // ends at 40.
    EXPECT_EQ(frame->getPixel(15, 20), kWhiteCColor);
    EXPECT_EQ(frame->getPixel(15, 40), kWhiteCColor);

    CRect taller(10, 10, 30, 50);
    view->setViewSize(taller);
    // Growing the view to height 40 resizes the buffer and its bitmap together.
    EXPECT_EQ(view->buffer->getHeight(), 40);
    EXPECT_EQ(view->buffer->getBitmap()->getHeight(), 40);
    frame->idle();
    // The band follows the new bottom edge, at row 49.
    EXPECT_EQ(frame->getPixel(15, 49), (CColor{254, 0, 0, 255})) << "a resize renders again";
}
