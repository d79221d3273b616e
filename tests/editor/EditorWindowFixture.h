#pragma once
// The whole editor window on a real plug-in object, drawn with the skins and the font mapping the
// build puts into the bundle's resources (QX_SKIN_DIR): for suites that look at the window as a
// person would.
#include "EditorTestSupport.h"
#include "QxFrame.h"
#include "QxUniClient.h"
#include "T2EditorGui.h"
#include "engine/PluginFixture.h"

#include <gtest/gtest.h>

#include <memory>

class EditorWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VSTGUI::setResourceRoot(QX_SKIN_DIR);
        T2EditorGui::install();
        T2EditorGui::s_buildPanels = T2EditorGui::buildStandardPanels;
        home = new PluginTestHome;
        host = new RecordingHost;
    }
    static void TearDownTestSuite() {
        delete host;
        delete home;
        VSTGUI::setResourceRoot("");
    }
    void SetUp() override {
        client = makePlugin();
        beforeOpening();
        editor = client->getClientEditor();
        gui = dynamic_cast<T2EditorGui*>(editor->getWindow());
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(editor->open(nullptr));
        frame = gui->getQxFrame();
        ASSERT_NE(frame, nullptr);
        tick();
    }
    void TearDown() override {
        if (editor) editor->close();
    }
    // what a suite prepares on the plug-in object before the window opens
    virtual void beforeOpening() {}

    void tick() {
        editor->idle();
        frame->render();
    }
    void click(VSTGUI::CPoint p) {
        frame->onMouseDown(p, VSTGUI::kLButton, 0);
        frame->onMouseUp(p, 0, 0);
        tick();
    }

    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
    std::unique_ptr<QxUniClient> client;
    QxUniClientEditor* editor = nullptr;
    T2EditorGui* gui = nullptr;
    QxFrame* frame = nullptr;
};
