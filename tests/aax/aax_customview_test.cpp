// The custom view: the plug-in's editor opened on the container the host lends, drawn into the
// native view there, idled from the host's timer, sized, closed, and forgotten when it goes.
#include "AAXFakes.h"
#include "AEffGUIEditor.h"
#include "QxAAXNativeView.h"
#include "QxResizeHelper.h"
#include "QxUniClient.h"
#include "SysNativeView.h"
#include "vstgui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

constexpr CColor kEditorColour{30, 160, 90, 255};

// A view that records the presses that reach it.
class PressRecorder : public CView {
public:
    explicit PressRecorder(const CRect& r) : CView(r) {}
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned) override {
        presses.push_back({where, buttons});
        return kMouseEventHandled;
    }
    std::vector<std::pair<CPoint, long>> presses;
};

// A plug-in editor of 200 x 100 whose frame is one colour with a press recorder in it.
class TestEditor : public AEffGUIEditor {
public:
    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect) {
        rect.right = 200;
        rect.bottom = 100;
    }
    ~TestEditor() override { close(); }
    bool open(void* parent, void* controller) override {
        AEffGUIEditor::open(parent, controller);
        opens.push_back({parent, controller});
        frame = new CFrame(CRect(0, 0, 200, 100), parent, this, controller);
        frame->setBackgroundColor(kEditorColour);
        recorder = new PressRecorder(CRect(0, 0, 200, 100));
        frame->addView(recorder);
        return true;
    }
    void close() override {
        if (frame) ++closes;
        delete frame;
        frame = nullptr;
        recorder = nullptr;
        AEffGUIEditor::close();
    }
    bool isOpen() const override { return frame != nullptr; }
    void idle() override {
        ++idles;
        AEffGUIEditor::idle();
    }
    void setRect(VstInt16 top, VstInt16 left, VstInt16 bottom, VstInt16 right) {
        rect.top = top, rect.left = left, rect.bottom = bottom, rect.right = right;
    }

    std::vector<std::pair<void*, void*>> opens;
    int closes = 0;
    int idles = 0;
    PressRecorder* recorder = nullptr;
};

// The host's container: a parent view in a window.
struct ParentContainer : AAX_IViewContainer {
    qxsys::SysParentView parent{200, 100};
    std::vector<AAX_Point> sizes;
    AAX_EViewContainer_Type GetType() override { return AAX_eViewContainer_Type_NSView; }
    void* GetPtr() override { return &parent; }
    AAX_Result SetViewSize(AAX_Point& size) override {
        sizes.push_back(size);
        return AAX_SUCCESS;
    }
};

class AAXCustomView : public ::testing::Test {
protected:
    void SetUp() override {
        params.reset(static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
        ASSERT_TRUE(params && params->getPlugin());
        plugin = fakeOf(*params);
        editor = new TestEditor(plugin);
        plugin->setEditor(editor); // the plug-in object owns it
        ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS);
        view.reset(QxAAXWrapperParameters::QxAAXWrapperCustomView::Create());
        ASSERT_EQ(view->Initialize(params.get(), &controller), AAX_SUCCESS);
    }
    void TearDown() override {
        if (view) view->Uninitialize();
        view.reset();
        if (params) params->Uninitialize();
    }
    qxsys::SysNativeViewLayer* layer() const {
        return dynamic_cast<qxsys::SysNativeViewLayer*>(CNativeViewLayer::installed());
    }

    FakePluginScope fakes;
    FakeController controller;
    std::unique_ptr<QxAAXWrapperParameters> params;
    FakePlugin* plugin = nullptr;
    TestEditor* editor = nullptr;
    std::unique_ptr<AAX_IEffectGUI> view;
    ParentContainer container;
};

} // namespace

TEST_F(AAXCustomView, TheEditorOpensOnTheHostsViewAndIsDrawnFromTheTimer) {
    // Before any container the timer has no parameters object: nothing runs, not even a pending
    // rebuild.
    plugin->callHostForTest(audioMasterUpdateDisplay);
    ASSERT_TRUE(params->isRebuildRequested());
    EXPECT_EQ(view->TimerWakeup(), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(params->isRebuildRequested());
    EXPECT_EQ(editor->idles, 0);

    view->SetViewContainer(&container);
    ASSERT_EQ(editor->opens.size(), 1u);
    EXPECT_EQ(editor->opens[0].first, &container.parent);
    EXPECT_EQ(editor->opens[0].second, nullptr);
    EXPECT_EQ(params->getCustomView(), view.get());
    ASSERT_NE(layer(), nullptr);
    ASSERT_EQ(container.parent.subviews().size(), 1u);
    EXPECT_EQ(container.parent.pixel(100, 50).alpha, 0); // not drawn yet

    // The first timer call after it idles the editor, draws, and runs the rebuild.
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    EXPECT_EQ(editor->idles, 1);
    EXPECT_FALSE(params->isRebuildRequested());
    EXPECT_EQ(container.parent.pixel(100, 50), kEditorColour);
    EXPECT_EQ(container.parent.pixel(199, 99), kEditorColour);

    // A press in the host's view reaches the editor's frame as the kit's word.
    qxsys::SysMouseEvent press;
    press.x = 12.5, press.y = 7, press.button = 0, press.modifiers = qxsys::kSysControl;
    container.parent.subviews()[0]->mouseDown(press);
    ASSERT_EQ(editor->recorder->presses.size(), 1u);
    EXPECT_EQ(editor->recorder->presses[0].first, CPoint(12, 7));
    EXPECT_EQ(editor->recorder->presses[0].second, 8); // a Control-click is a right click

    // Closing takes the editor's frame off the host's view; the parameters object keeps the view.
    view->SetViewContainer(nullptr);
    EXPECT_EQ(editor->closes, 1);
    EXPECT_TRUE(container.parent.subviews().empty());
    EXPECT_EQ(params->getCustomView(), view.get());

    // Opened again, it is the same editor object.
    view->SetViewContainer(&container);
    EXPECT_EQ(plugin->getEditor(), editor);
    EXPECT_EQ(editor->opens.size(), 2u);
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    EXPECT_EQ(container.parent.pixel(100, 50), kEditorColour);
}

TEST_F(AAXCustomView, TheSizeIsTheEditorsRectangle) {
    AAX_Point size;
    EXPECT_EQ(view->GetViewSize(&size), AAX_ERROR_NULL_OBJECT); // no parameters object yet
    view->SetViewContainer(&container);
    editor->setRect(0, 0, 1440, 2048);
    ASSERT_EQ(view->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 2048.0f);
    EXPECT_EQ(size.vert, 1440.0f);
    editor->setRect(10, 20, 110, 220);
    ASSERT_EQ(view->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 200.0f);
    EXPECT_EQ(size.vert, 100.0f);
    EXPECT_EQ(view->GetViewSize(nullptr), AAX_ERROR_NULL_ARGUMENT);

    // The plug-in's window-size request reaches the host's container with that size.
    EXPECT_EQ(plugin->callHostForTest(audioMasterSizeWindow, 200, 100), 1);
    ASSERT_EQ(container.sizes.size(), 1u);
    EXPECT_EQ(container.sizes[0].horz, 200.0f);
    EXPECT_EQ(container.sizes[0].vert, 100.0f);
}

TEST_F(AAXCustomView, ADestroyedViewIsForgottenByTheParametersObject) {
    view->SetViewContainer(&container);
    ASSERT_EQ(params->getCustomView(), view.get());
    view->Uninitialize();
    EXPECT_EQ(editor->closes, 1);
    view.reset();
    EXPECT_EQ(params->getCustomView(), nullptr);
    // A later window-size request finds no view to reach.
    EXPECT_EQ(plugin->callHostForTest(audioMasterSizeWindow, 200, 100), 0);
    EXPECT_TRUE(container.sizes.empty());
}

TEST_F(AAXCustomView, APluginWithoutEditorOpensNothingButStillRebuilds) {
    plugin->setEditor(nullptr);
    view->SetViewContainer(&container);
    EXPECT_TRUE(container.parent.subviews().empty());
    AAX_Point size;
    EXPECT_EQ(view->GetViewSize(&size), AAX_ERROR_NULL_OBJECT);
    plugin->callHostForTest(audioMasterUpdateDisplay);
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    EXPECT_FALSE(params->isRebuildRequested());
    view->SetViewContainer(nullptr);
    EXPECT_EQ(editor->opens.size(), 0u);
    plugin->setEditor(editor); // back to the plug-in object, which deletes it
}

namespace {

// The framework's editor base at the product's size: 2048 x 1440 shown at a zoom, with the
// one-shot size check pending.
class ZoomEditor : public QxAEffGUIEditor {
public:
    explicit ZoomEditor(AudioEffect* effect) : QxAEffGUIEditor(effect) {
        resizeHelper.zoomSupported = true;
        resizeHelper.setOriginalWidthHeight(2048, 1440);
        rect.right = VstInt16(resizeHelper.width);
        rect.bottom = VstInt16(resizeHelper.height);
        resizeHelper.sizeCheckPending = true;
    }
    ~ZoomEditor() override { close(); }
    bool open(void* parent, void* controller) override {
        AEffGUIEditor::open(parent, controller);
        frame = new CFrame(CRect(0, 0, 2048, 1440), parent, this, controller);
        frame->setBackgroundColor(kEditorColour);
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
    bool isOpen() const override { return frame != nullptr; }
};

// Preferences in a folder of their own for one test.
class PrefsFolder {
public:
    PrefsFolder() {
        char name[] = "/tmp/qx-customview-XXXXXX";
        if (mkdtemp(name)) path = name;
        if (const char* old = std::getenv("QX_PREFS_DIR")) previous = old;
        setenv("QX_PREFS_DIR", path.c_str(), 1);
    }
    ~PrefsFolder() {
        if (previous.empty())
            unsetenv("QX_PREFS_DIR");
        else
            setenv("QX_PREFS_DIR", previous.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    std::string previous;
};

} // namespace

TEST_F(AAXCustomView, AWindowTheHostSizedPicksTheLargestZoomStepThatFitsIt) {
    PrefsFolder prefs;
    auto* zoom = new ZoomEditor(plugin);
    plugin->setEditor(zoom);
    delete editor;
    editor = nullptr;
    ASSERT_EQ(zoom->resizeHelper.width, 1024); // base 0.5 at step 1.0

    // Each window is lent in turn, the editor coming from the step the case before chose: the
    // answer is the same whatever the step before. The host is asked for a size only when no
    // step fits; a larger window keeps its size and the rest is margin.
    struct Case {
        int windowW, windowH;
        float magnification; // the step times the base 0.5
        int width, height;   // the editor at that step
        bool asksHost;       // the host asked to size its window to the editor
    };
    const Case cases[] = {
        {1228, 864, 0.6f, 1228, 864, false}, // the step 1.2 exactly, from 1.0
        {700, 500, 0.45f, 921, 648, true},   // nothing fits: the smallest step, from 1.2
        {1300, 900, 0.6f, 1228, 864, false}, // between 1.2 and 1.3: margins, from 0.9
        {600, 1400, 0.45f, 921, 648, true},  // too narrow, tall enough: from 1.2
        {640, 480, 0.45f, 921, 648, true},   // nothing fits while already at the smallest step
        {1100, 760, 0.5f, 1024, 720, false}, // between 1.0 and 1.1, from 0.9
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.windowW << " x " << k.windowH);
        ParentContainer lent;
        lent.parent.setFrameSize(zoom->resizeHelper.width, zoom->resizeHelper.height);
        lent.parent.putInWindow(CRect(0, 0, k.windowW, k.windowH)); // the host sized the window

        view->SetViewContainer(&lent);
        qxsys::SysNativeView* native = lent.parent.subviews().at(0);
        ASSERT_TRUE(native->isInZoomScrollView());

        // The first drawing answers the window.
        EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
        EXPECT_FALSE(zoom->resizeHelper.sizeCheckPending);
        EXPECT_EQ(zoom->resizeHelper.width, k.width);
        EXPECT_EQ(zoom->resizeHelper.height, k.height);
        AAX_Point size;
        ASSERT_EQ(view->GetViewSize(&size), AAX_SUCCESS);
        EXPECT_EQ(size.horz, float(k.width));
        EXPECT_EQ(size.vert, float(k.height));
        if (k.asksHost) {
            ASSERT_EQ(lent.sizes.size(), 1u);
            EXPECT_EQ(lent.sizes.back().horz, float(k.width));
            EXPECT_EQ(lent.sizes.back().vert, float(k.height));
        } else {
            EXPECT_TRUE(lent.sizes.empty());
        }
        native = lent.parent.subviews().at(0);
        ASSERT_TRUE(native->isInZoomScrollView());
        EXPECT_FLOAT_EQ(native->magnification(), k.magnification);
        EXPECT_EQ(native->scrollFrame(), CRect(0, 0, k.width, k.height)); // at the window's top left

        // The check runs once.
        const size_t requests = lent.sizes.size();
        native->setNeedsDisplayInRect(CRect(0, 0, 10, 10));
        EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
        EXPECT_EQ(lent.sizes.size(), requests);
        EXPECT_EQ(zoom->resizeHelper.width, k.width);

        view->SetViewContainer(nullptr);
    }
}

TEST(AAXNativeViewLayer, MarkingsWaitWhileThePluginObjectIsBusy) {
    // The product's plug-in object, whose busy counter the layer reads.
    std::unique_ptr<QxAAXWrapperParameters> params(
        static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
    auto* client = dynamic_cast<QxUniClient*>(params->getPlugin());
    ASSERT_NE(client, nullptr);
    QxAAXNativeViewLayer layer;
    CNativeViewLayer* previous = CNativeViewLayer::install(&layer);
    {
        ParentContainer container;
        TestEditor standalone(client);
        standalone.open(&container.parent, nullptr);
        void* handle = standalone.getFrame()->getPlatformView();
        ASSERT_NE(layer.viewOf(handle), nullptr);
        layer.display();

        client->busyCounter.store(1);
        standalone.getFrame()->invalid();
        EXPECT_EQ(layer.postedCount(), 1u);
        EXPECT_TRUE(layer.viewOf(handle)->dirtyRects().empty());
        client->busyCounter.store(0);
        layer.runPosted();
        EXPECT_EQ(layer.postedCount(), 0u);
        EXPECT_EQ(layer.viewOf(handle)->dirtyRects().size(), 1u);
        standalone.getFrame()->invalid();
        EXPECT_EQ(layer.postedCount(), 0u);
    }
    CNativeViewLayer::install(previous);
    params->Uninitialize();
}

TEST_F(AAXCustomView, AWindowAtTheUnzoomedSizeGetsAPlainViewDrawnInTheSamePass) {
    PrefsFolder prefs;
    auto* zoom = new ZoomEditor(plugin);
    plugin->setEditor(zoom);
    delete editor;
    editor = nullptr;
    container.parent.setFrameSize(1024, 720);
    container.parent.putInWindow(CRect(0, 0, 2048, 1440));
    view->SetViewContainer(&container);
    qxsys::SysNativeView* zoomed = container.parent.subviews().at(0);
    ASSERT_TRUE(zoomed->isInZoomScrollView());
    layer()->setScreenSize(2560, 1600); // room for the unzoomed editor

    // Step 2.0 is the unzoomed size: the zoom scroll view goes and the new view is drawn at once.
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    layer()->removeScreen();
    EXPECT_EQ(zoom->resizeHelper.width, 2048);
    ASSERT_EQ(container.parent.subviews().size(), 1u);
    qxsys::SysNativeView* plain = container.parent.subviews()[0];
    EXPECT_FALSE(plain->isInZoomScrollView());
    EXPECT_EQ(layer()->viewOf(zoomed), nullptr);
    EXPECT_TRUE(plain->dirtyRects().empty());
    EXPECT_EQ(container.parent.pixel(10, 10), kEditorColour);
}

TEST(AAXProductEditor, TheProductsPluginObjectHandsItsEditorToTheView) {
    // The product's plug-in object without a GUI library: the editor object exists and answers
    // with the base size, but has no window to build.
    std::unique_ptr<QxAAXWrapperParameters> params(
        static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
    auto* client = dynamic_cast<QxUniClient*>(params->getPlugin());
    ASSERT_NE(client, nullptr);
    AEffEditor* editor = client->getEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(client->getAeffect()->flags & effFlagsHasEditor);

    FakeController controller;
    ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS);
    std::unique_ptr<AAX_IEffectGUI> view(QxAAXWrapperParameters::QxAAXWrapperCustomView::Create());
    ASSERT_EQ(view->Initialize(params.get(), &controller), AAX_SUCCESS);
    ParentContainer container;
    view->SetViewContainer(&container);
    AAX_Point size;
    ASSERT_EQ(view->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 2048.0f);
    EXPECT_EQ(size.vert, 1440.0f);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    view->SetViewContainer(nullptr);
    EXPECT_FALSE(editor->isOpen());
    view->Uninitialize();
    view.reset();
    // the plug-in object deletes its editor once: a second delete from the base would be caught
    // by the address sanitiser
    params->Uninitialize();
}
