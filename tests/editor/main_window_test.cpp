// The header bar and the main view in the editor's own window: built with the window's panels,
// placed, wired to each other, driven through the frame and closed again.
#include "EditorTestSupport.h"
#include "QxUniClient.h"
#include "T2Button.h"
#include "T2EditorGui.h"
#include "T2Engine.h"
#include "T2Head.h"
#include "T2Main.h"
#include "T2ZoneView.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        T2EditorGui::install();
        T2EditorGui::s_buildPanels = t2AddMainViews;
        home = new PluginTestHome;
        host = new RecordingHost;
    }
    static void TearDownTestSuite() {
        T2EditorGui::s_buildPanels = nullptr;
        delete host;
        delete home;
    }
    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
};

} // namespace

TEST_F(MainWindowTest, TheWindowCarriesHeaderAndMainViewAndTheyMeetTheEngine) {
    auto client = makePlugin();
    QxUniClientEditor* editor = client->getClientEditor();
    auto* gui = dynamic_cast<T2EditorGui*>(editor->getWindow());
    ASSERT_NE(gui, nullptr);
    for (int round = 0; round < 2; ++round) { // a second opening builds everything anew
        ASSERT_TRUE(editor->open(nullptr));
        auto* head = dynamic_cast<T2Head*>(gui->head);
        auto* main = dynamic_cast<T2Main*>(gui->mainView);
        ASSERT_NE(head, nullptr);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->getViewSize(), VSTGUI::CRect(0, 95, 2048, 980));
        EXPECT_EQ(main->colorStripe, head->colorStripe);
        EXPECT_EQ(editor->guiHelper.mainView, main);
        EXPECT_EQ(main->zoneView(0)->getViewSize().top, 95 + 95);

        // a press on lane 2's power switch through the frame switches the effect off
        const VSTGUI::CRect power = main->powerSwitch(2)->getViewSize();
        VSTGUI::CPoint p(power.left + 3, power.top + 3);
        QxFrame* frame = gui->getQxFrame();
        frame->idle(); // the switches take the engine's values at the tick
        frame->onMouseDown(p, VSTGUI::kLButton, 0);
        frame->onMouseUp(p, 0, 0);
        EXPECT_EQ(client->engine.fxEnable[2].load(), round == 0 ? 0.0f : 1.0f);
        frame->idle();
        editor->close();
        EXPECT_EQ(editor->guiHelper.mainView, nullptr);
        EXPECT_EQ(editor->guiHelper.headView, nullptr);
    }
}
