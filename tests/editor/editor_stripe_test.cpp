// The colour stripe against a plug-in object's engine and shared editor state.
#include "EditorTestSupport.h"
#include "QxUniClientEditor.h"
#include "T2Button.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2KitColors.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using editortest::near;

namespace {
// Adds no members; the plug-in object comes from the shared fixture.
struct StripeTest : SharedPluginFixture {};
} // namespace

TEST_F(StripeTest, ShowsTheEffectOrderInLaneColoursAfterItsOwnerRepaints) {
    auto frame = guitest::makeFrame(300, 40);
    T2GuiHelper& gui = client->getClientEditor()->guiHelper;
    T2Engine& engine = client->engine;
    // fxOrder and the lane colours are saved and restored at the end, since both live on objects
    // that outlive this test.
    int32_t saved[14];
    std::copy(engine.fxOrder, engine.fxOrder + 14, saved);
    ::CColor savedColours[14];
    std::copy(gui.effectColor, gui.effectColor + 14, savedColours);
    // Gives each lane a distinct colour, e.g. lane 3 is (30, 200, 225).
    for (int i = 0; i < 14; ++i)
        gui.effectColor[i] = ::CColor{uint8_t(10 * i), 200, uint8_t(255 - 10 * i), 255};
    gui.frame = frame.get();
    auto* stripe = new T2ColorStripe(VSTGUI::CRect(10, 10, 220, 14), nullptr, 0, frame.get(), &gui);
    frame->addView(stripe);
    // The stripe is 210 pixels wide, 15 per lane; box(i) samples 7 pixels into lane i's box on row
    // 12.
    const auto box = [&](int i) { return guitest::pixelAfterIdle(*frame, 10 + 15 * i + 7, 12); };
    for (int i = 0; i < 14; ++i) EXPECT_EQ(box(i), kitColor(gui.effectColor[engine.fxOrder[i]])) << i;
    int32_t order[14];
    for (int i = 0; i < 14; ++i) order[i] = 13 - i;
    ASSERT_TRUE(engine.setFxOrder(order));
    stripe->setDirty(true);
    // Marking the stripe dirty alone redraws what it already holds; drawBackground picks up the
    // new order.
    EXPECT_EQ(box(0), kitColor(gui.effectColor[saved[0]])) << "old colours until the owner repaints";
    stripe->drawBackground();
    EXPECT_EQ(box(0), kitColor(gui.effectColor[13]));
    EXPECT_EQ(box(13), kitColor(gui.effectColor[0]));
    engine.setFxOrder(saved);
    std::copy(savedColours, savedColours + 14, gui.effectColor);
    // Clears the helper's frame pointer before the local frame is destroyed.
    gui.frame = nullptr;
}
