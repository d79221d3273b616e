// The two envelope shape displays: the column values of the shape, when they are recomputed and
// what reaches the screen.
#include "GuiControlsTestSupport.h"
#include "QxEnvelopeDisplays.h"

#include <gtest/gtest.h>

#include <vector>

using VSTGUI::CRect;

TEST(EnvelopeShape, PhasesTakeTheirFifthsOfTheWidth) {
    const float values[5] = {0.25f, 0.25f, 0.25f, 0.5f, 0.25f};
    std::vector<float> buf(101, -1.f);
    qxenvelope::fillShape(buf.data(), 100, values, false);
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(buf[k], 0.2f * k) << k;
    for (int k = 5; k < 10; ++k) EXPECT_FLOAT_EQ(buf[k], 1.f) << k;
    for (int k = 10; k < 15; ++k) EXPECT_NEAR(buf[k], 1.f - 0.1f * (k - 10), 1e-5f) << k;
    for (int k = 15; k < 95; ++k) EXPECT_FLOAT_EQ(buf[k], 0.5f) << k;
    for (int k = 95; k < 100; ++k) EXPECT_NEAR(buf[k], 0.5f - 0.1f * (k - 95), 1e-5f) << k;
    EXPECT_EQ(buf[100], -1.f); // nothing beyond the width
}

TEST(EnvelopeShape, ZeroAttackAndOverlongTimes) {
    const float noAttack[5] = {0.f, 0.25f, 0.25f, 0.5f, 0.25f};
    std::vector<float> buf(101, -1.f);
    qxenvelope::fillShape(buf.data(), 100, noAttack, false);
    EXPECT_FLOAT_EQ(buf[0], 1.f);
    EXPECT_FLOAT_EQ(buf[4], 1.f);
    EXPECT_FLOAT_EQ(buf[5], 1.f); // decay starts
    qxenvelope::fillShape(buf.data(), 100, noAttack, true);
    EXPECT_FLOAT_EQ(buf[0], 0.f); // one attack column
    EXPECT_FLOAT_EQ(buf[1], 1.f);

    // 6 fifths in all: no sustain plateau, the release starts where the decay stops.
    const float overlong[5] = {2.f, 1.f, 1.f, 0.5f, 2.f};
    std::fill(buf.begin(), buf.end(), -1.f);
    qxenvelope::fillShape(buf.data(), 100, overlong, false);
    EXPECT_FLOAT_EQ(buf[79], 0.5f + 0.5f / 20.f); // last decay column
    EXPECT_FLOAT_EQ(buf[80], 0.5f);               // the release's first column
    EXPECT_LT(buf[99], 0.5f);
    EXPECT_EQ(buf[100], -1.f);
}

TEST(EnvelopeViews, RecomputeOnlyOnChangeAndDraw) {
    auto frame = guitest::makeFrame(120, 40);
    float values[5] = {0.25f, 0.25f, 0.25f, 0.5f, 0.25f};
    auto* ahdsr = new QxAHDSRView(CRect(0, 0, 100, 20), nullptr, 0, frame.get());
    auto* env = new QxEnvelopeView(CRect(0, 20, 100, 40), nullptr, 0, frame.get());
    for (int i = 0; i < 5; ++i) ahdsr->params[i] = env->params[i] = &values[i];
    const VSTGUI::CColor back{0, 0, 90, 255}, fill{200, 0, 0, 255}, line{0, 200, 0, 255};
    ahdsr->renderer.setColors(line, back, fill);
    env->setColors(back, fill, line);
    frame->addView(ahdsr);
    frame->addView(env);
    for (int i = 0; i < 3; ++i) frame->idle();

    EXPECT_FLOAT_EQ(ahdsr->renderer.getBuffer()[50], 0.5f);
    EXPECT_FLOAT_EQ(env->renderer.getBuffer()[99], 0.f);
    // The plateau at half height: filled below, background above, in both views.
    EXPECT_EQ(frame->getPixel(50, 17), fill);
    EXPECT_EQ(frame->getPixel(50, 3), back);
    EXPECT_EQ(frame->getPixel(50, 37), fill);
    EXPECT_EQ(frame->getPixel(50, 23), back);

    ahdsr->setDirty(false);
    env->setDirty(false);
    ahdsr->update(nullptr);
    env->update(nullptr);
    EXPECT_FALSE(ahdsr->isDirty() || env->isDirty());
    values[3] = 0.9f;
    ahdsr->update(nullptr);
    env->update(nullptr);
    EXPECT_TRUE(ahdsr->isDirty() && env->isDirty());
    EXPECT_FLOAT_EQ(ahdsr->renderer.getBuffer()[50], 0.9f);
    EXPECT_FLOAT_EQ(env->renderer.getBuffer()[50], 0.9f);
}

TEST(EnvelopeViews, ClicksNeedTheAttackPointer) {
    QxAHDSRView view(CRect(0, 0, 100, 20), nullptr, 0, nullptr);
    VSTGUI::CPoint edge(100, 20);
    EXPECT_EQ(view.onMouseDown(edge, 2, 0), VSTGUI::kMouseEventNotHandled);
    float a = 0.f;
    view.params[0] = &a;
    EXPECT_EQ(view.onMouseDown(edge, 2, 0), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view.lastClick, edge);
    // Unset pointers keep the view from reading them.
    view.update(nullptr);
}
