// The value display with an effect: value texts in the effect's display mode and the list of the
// parameter's values that a left click opens.
#include "EditorTestSupport.h"
#include "QxEffect.h"
#include "QxOptionMenu.h"
#include "QxUniClient.h"
#include "T2ValueDisplay.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Parameter 1 has a list of three values; texts carry the display mode.
class ListEffect : public QxEffect {
public:
    explicit ListEffect(QxSystemInfo& info) : QxEffect(99, 2, info) {}
    void fillParamMenu(unsigned int index, std::vector<std::string>& entries) const override {
        if (index == 1) entries = {"Low", "Mid", "High"};
    }
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override {
        std::snprintf(text, 64, "p%u m%d %.2f", index, int(mode), double(value));
    }
};

struct ValueMenuTest : SharedPluginFixture {
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(300, 200);
    editortest::Recorder listener;
    float value = 0.25f;
    char mode = 3;
};

} // namespace

TEST_F(ValueMenuTest, EffectTextsUseTheModeAndALeftClickOpensTheValueList) {
    ListEffect effect(client->sysInfo);
    auto* display = new T2ValueDisplay(VSTGUI::CRect(10, 10, 94, 40), &listener, 19, frame.get());
    auto* menu = new QxOptionMenu(VSTGUI::CRect(10, 50, 94, 80), nullptr, 30, frame.get());
    menu->setVisible(false);
    frame->addView(display);
    frame->addView(menu);
    display->valueMenu = menu;
    display->attach(&value, &effect, 1, &mode);
    EXPECT_EQ(display->valueText(), "p1 m3 0.25");
    VSTGUI::CPoint p(50, 20);
    EXPECT_EQ(display->onMouseDown(p, VSTGUI::kLButton, 0), VSTGUI::kMouseEventNotHandled);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getEntry(2)->text, "High");
    EXPECT_FALSE(display->dragging);
    // a parameter without a list is dragged instead
    display->attach(&value, &effect, 0, &mode);
    EXPECT_EQ(display->onMouseDown(p, VSTGUI::kLButton, 0), VSTGUI::kMouseEventHandled);
    EXPECT_TRUE(display->dragging);
    display->onMouseUp(p, 0, 0);
    frame.reset();
}
