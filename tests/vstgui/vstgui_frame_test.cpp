// The frame and the editor base: what they keep, what reaches the editor, the native view layer
// seam, the mouse state of platform events, text editing, drag and drop, and screenshots.
#include "KitTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kittest;

namespace {

// Records beginEdit and endEdit as "begin N" and "end N" strings in call order, so a test compares
// the whole sequence. The 1.5 scale factor reappears in the layer test's "zoom 1.5 100 50" entry.
class Editor : public VSTGUIEditorInterface {
public:
    void beginEdit(long index) override { calls.push_back("begin " + std::to_string(index)); }
    void endEdit(long index) override { calls.push_back("end " + std::to_string(index)); }
    float getScaleFactor() const override { return 1.5f; }
    std::vector<std::string> calls;
};

// Keeps changed controls by tag and edit gestures as strings, so a test can check both which
// control reported and in what order.
class Listener : public CControlListener {
public:
    void valueChanged(CControl* c) override { changes.push_back(c->getTag()); }
    void controlBeginEdit(CControl*) override { calls.push_back("listener begin"); }
    void controlEndEdit(CControl*) override { calls.push_back("listener end"); }
    std::vector<long> changes;
    std::vector<std::string> calls;
};

// Records what the frame asks of the window system; views are numbered handles.
class RecordingLayer : public CNativeViewLayer {
public:
    // Installing itself returns the layer that was there before, and the destructor puts that one
    // back. The layer therefore governs only frames made while it lives, and it must outlive them.
    RecordingLayer() { previous = install(this); }
    ~RecordingLayer() override { install(previous); }

    void* createView(CFrame*, const CRect& size) override {
        log.push_back("create " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // Handles count up from 1, so the log's "destroy 1" names the first native view and
        // "destroy 2" the one recreated after it.
        return reinterpret_cast<void*>(++views);
    }
    void destroyView(void* view, bool isAudioUnit) override {
        log.push_back("destroy " + std::to_string(reinterpret_cast<long>(view)) + (isAudioUnit ? " au" : ""));
    }
    void zoomView(void*, float factor, int w, int h) override {
        // std::to_string prints six decimals, and substr(0, 3) cuts 1.500000 down to "1.5" so the
        // log line can be compared exactly.
        log.push_back("zoom " + std::to_string(factor).substr(0, 3) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    }
    bool getScreenSize(int& w, int& h) override {
        w = 1920, h = 1080;
        return true;
    }
    void setCursor(CCursorType type) override { log.push_back("cursor " + std::to_string(type)); }
    void openURL(const char* url) override { log.push_back(std::string("url ") + url); }
    void* addTextField(CFrame*, CTextEdit* edit) override {
        log.push_back(std::string("field ") + edit->getText());
        // The field handle is the address of fieldText, and getTextFieldText returns that string
        // for any handle. An edit closed through this layer therefore reads "typed".
        return &fieldText;
    }
    void removeTextField(void*) override { log.push_back("field closed"); }
    std::string getTextFieldText(void*) override { return fieldText; }

    std::vector<std::string> log;
    std::string fieldText = "typed";
    long views = 0;
    CNativeViewLayer* previous = nullptr;
};

} // namespace

// No layer is installed here, so the frame keeps its pointers but has no platform view. It records
// the cursor and open requests itself instead of passing them on.
TEST(KitFrame, KeepsItsWindowControllerAndRunsHeadlessWithoutALayer) {
    Editor editor;
    int window = 0, controller = 0;
    CFrame frame(CRect(0, 0, 40, 30), &window, &editor, &controller);
    EXPECT_EQ(frame.getSystemWindow(), &window);
    EXPECT_EQ(frame.getSystemWindowController(), &controller);
    EXPECT_EQ(frame.getEditor(), &editor);
    EXPECT_EQ(frame.getFrame(), &frame);
    EXPECT_EQ(frame.getPlatformView(), nullptr);
    EXPECT_TRUE(CFrame::isZoomSupported());
    int w = -1, h = -1;
    frame.getScreenSize(&w, &h);
    // With no window system to ask, getScreenSize does not write its outputs, so -1 shows they
    // were never assigned.
    EXPECT_EQ(w, -1) << "unknown: left untouched";
    EXPECT_EQ(h, -1);
    frame.setCursor(kCursorHSize);
    frame.openWeblink("https://example.invalid/");
    frame.openManual("Tessaly2");
    EXPECT_EQ(frame.getCursor(), kCursorHSize);
    EXPECT_EQ(frame.getOpenRequests(),
              (std::vector<std::string>{"url:https://example.invalid/", "manual:Tessaly2"}));
    // takeDragOutFile hands the path over once and clears it: the second call returns the empty
    // string.
    frame.setDragOutFile("/tmp/x.qxt2");
    EXPECT_EQ(frame.takeDragOutFile(), "/tmp/x.qxt2");
    EXPECT_EQ(frame.takeDragOutFile(), "");
}

TEST(KitFrame, ANativeViewLayerGetsTheWindowSystemsWork) {
    RecordingLayer layer;
    Editor editor;
    int window = 0;
    // The frame is built and destroyed while this configuration is set. Both destroy entries in
    // the expected log carry the layer's " au" suffix.
    setQxConfiguration(true, false);
    {
        CFrame frame(CRect(10, 20, 50, 50), &window, &editor, nullptr);
        ASSERT_NE(frame.getPlatformView(), nullptr);
        int w = 0, h = 0;
        frame.getScreenSize(&w, &h);
        EXPECT_EQ(w, 1920);
        frame.setCursor(kCursorHand);
        frame.openWeblink("u");
        // reinit(100, 50) reaches the layer as a zoom whose factor 1.5 comes from the editor's
        // getScaleFactor.
        frame.reinit(100, 50);
        // Recreating destroys view 1 and creates view 2 at the frame's 40x30 size. Leaving the
        // scope then destroys view 2.
        frame.recreateNSView();
        // The frame was given (10, 20) to (50, 50) and now sits at the origin with the same 40x30
        // size.
        EXPECT_EQ(frame.getViewSize(), CRect(0, 0, 40, 30)) << "moved to the origin";
    }
    setQxConfiguration(false, false);
    EXPECT_EQ(layer.log, (std::vector<std::string>{"create 40x30", "cursor 9", "url u", "zoom 1.5 100 50",
                                                   "destroy 1 au", "create 40x30", "destroy 2 au"}));
    // without a system window there is no native view
    CFrame headless(CRect(0, 0, 10, 10), nullptr, nullptr);
    // A frame built without a system window gets no native view even while a layer is installed.
    EXPECT_EQ(headless.getPlatformView(), nullptr);
}

TEST(KitFrame, PlatformEventsKeepTheMouseLocationAndButtons) {
    CFrame frame(CRect(0, 0, 40, 30), nullptr, nullptr);
    CPoint where;
    // Before any platform event the location is unknown and the call answers false.
    EXPECT_FALSE(frame.getCurrentMouseLocation(where));
    frame.platformOnMouseDown(CPoint(5, 6), kLButton | kShift);
    EXPECT_TRUE(frame.getCurrentMouseLocation(where));
    EXPECT_EQ(where, CPoint(5, 6));
    EXPECT_EQ(frame.getCurrentMouseButtons(), kLButton | kShift);
    frame.platformOnMouseMoved(CPoint(7, 8), kLButton);
    frame.platformOnMouseUp(CPoint(9, 9), kLButton);
    frame.getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(9, 9));
    // After the release no buttons are held, even though the release itself reported kLButton.
    EXPECT_EQ(frame.getCurrentMouseButtons(), 0);
    // A wheel event also moves the kept location, to (3, 3).
    frame.platformOnWheel(CPoint(3, 3), kMouseWheelAxisY, 1.0f, 0);
    frame.getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(3, 3));
    frame.platformOnMouseExited();
    // Leaving the frame makes the location unknown again.
    EXPECT_FALSE(frame.getCurrentMouseLocation(where));
}

TEST(KitFrame, EditGesturesReachTheListenerTheFocusAndTheEditor) {
    Editor editor;
    Listener listener;
    CFrame frame(CRect(0, 0, 40, 30), nullptr, &editor);
    auto* control = new CControl(CRect(0, 0, 10, 10), &listener, 17);
    frame.addView(control);
    // beginEdit makes the control the focus view and reports tag 17 to both the listener and the
    // editor, as the two logs show.
    control->beginEdit();
    EXPECT_EQ(frame.getFocusView(), control);
    control->endEdit();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"listener begin", "listener end"}));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 17", "end 17"}));
    // a command-click resets to the default inside an edit
    control->setValue(0.9f);
    control->setDirty(false);
    // A plain left press does not reset. The command modifier, kControl here, does: the value goes
    // from 0.9 to 0.5 and the listener hears a single change for tag 17.
    EXPECT_FALSE(control->checkDefaultValue(kLButton));
    EXPECT_TRUE(control->checkDefaultValue(kControl | kLButton));
    EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
    EXPECT_EQ(listener.changes, (std::vector<long>{17}));
    // a destroyed focus view is forgotten
    frame.removeView(control);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST(KitEditor, OpenKeepsBothPointersAndAnswersFalse) {
    struct Plain : AEffGUIEditor {
        Plain() : AEffGUIEditor(nullptr) {}
    } editor;
    int parent = 0, controller = 0;
    // open answers false but still stores the controller. close clears it again, as the later
    // expectation shows.
    EXPECT_FALSE(editor.open(&parent, &controller));
    EXPECT_EQ(editor.getWindowController(), &controller);
    EXPECT_TRUE(editor.isOpen());
    ERect* rect = nullptr;
    EXPECT_TRUE(editor.getRect(&rect));
    // Without a frame the editor's rect is still returned, with right at 0.
    EXPECT_EQ(rect->right, 0);
    editor.close();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getWindowController(), nullptr);
    EXPECT_FALSE(editor.onWheel(1.0f));
    VstKeyCode key;
    EXPECT_FALSE(editor.onKeyDown(key));
}

TEST(KitTextEdit, ALeftPressOpensTheFieldAndLosingFocusReportsAChange) {
    Listener listener;
    CFrame frame(CRect(0, 0, 60, 20), nullptr, nullptr);
    auto* edit = new CTextEdit(CRect(0, 0, 60, 20), &listener, 5, "name");
    auto* other = new CTextEdit(CRect(0, 0, 1, 1), &listener, 6);
    frame.addView(edit);
    CRect nowhere;
    frame.addView(other, nowhere, false);
    CPoint p(10, 10);
    // A right press is refused and opens nothing. Only a left press starts editing, and the edit
    // then wants no moved or up events.
    EXPECT_EQ(edit->onMouseDown(p, kRButton, 0), kMouseEventNotHandled);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->onMouseDown(p, kLButton, 0), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->getEditText(), "name");
    edit->setEditText("renamed");
    // Moving focus to the other edit commits the edit text to the text and reports tag 5 once.
    frame.setFocusView(other); // the edit loses focus
    EXPECT_FALSE(edit->isEditing());
    EXPECT_STREQ(edit->getText(), "renamed");
    EXPECT_EQ(listener.changes, (std::vector<long>{5}));
    // closing without typing reports nothing, unless the text was changed meanwhile
    frame.setFocusView(edit);
    // Focusing and unfocusing without a change reports nothing, so the change count stays at 1.
    frame.setFocusView(nullptr);
    EXPECT_EQ(listener.changes.size(), 1u);
    frame.setFocusView(edit);
    // setText during an edit is replaced on close by the edit text "renamed". Because the text
    // differed meanwhile, the close counts as a second change.
    edit->setText("invalid");
    frame.setFocusView(nullptr);
    EXPECT_STREQ(edit->getText(), "renamed");
    EXPECT_EQ(listener.changes.size(), 2u);
    char out[256];
    edit->getText(out);
    EXPECT_STREQ(out, "renamed");
}

TEST(KitTextEdit, InANativeViewTheLayersFieldIsUsed) {
    RecordingLayer layer;
    Listener listener;
    int window = 0;
    CFrame frame(CRect(0, 0, 60, 20), &window, nullptr);
    auto* edit = new CTextEdit(CRect(0, 0, 60, 20), &listener, 5, "name");
    frame.addView(edit);
    CPoint p(1, 1);
    edit->onMouseDown(p, kLButton, 0);
    frame.setFocusView(nullptr);
    EXPECT_STREQ(edit->getText(), "typed");
    // log[0] is the frame's "create 60x20". The field is opened with the edit's current text and
    // closed when focus goes, and the text comes back as the layer's "typed".
    EXPECT_EQ(layer.log[1], "field name");
    EXPECT_EQ(layer.log[2], "field closed");
}

TEST(KitDrag, DragsGoToTheViewUnderTheMouse) {
    struct Target : CView {
        using CView::CView;
        void onDragEnter(CDragContainer* drag, const CPoint&) override {
            log.push_back("enter");
            // The drop is allowed only when the container holds at least one item.
            drag->setDropAllowed(drag->getCount() > 0);
        }
        void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("leave"); }
        void onDragMove(CDragContainer*, const CPoint&) override { log.push_back("move"); }
        bool onDrop(CDragContainer* drag, const CPoint&) override {
            long size = 0, type = 0;
            // first yields the first item and sets type, and the drop is accepted only for files.
            dropped = static_cast<const char*>(drag->first(size, type));
            return type == CDragContainer::kFile;
        }
        std::vector<std::string> log;
        std::string dropped;
    };
    CFrame frame(CRect(0, 0, 40, 20), nullptr, nullptr);
    auto* left = new Target(CRect(0, 0, 20, 20));
    auto* right = new Target(CRect(20, 0, 40, 20));
    frame.addView(left);
    frame.addView(right);
    CDragContainer drag(CDragContainer::kFile, {"/a/b.qxts", "/c.qxts"});
    frame.onDragEnter(&drag, CPoint(5, 5));
    frame.onDragMove(&drag, CPoint(6, 5));
    // The move from (6, 5) to (25, 5) crosses into the right view. The left view gets leave and
    // the right view gets enter, with no move of its own.
    frame.onDragMove(&drag, CPoint(25, 5));
    EXPECT_TRUE(drag.isDropAllowed());
    EXPECT_TRUE(frame.onDrop(&drag, CPoint(25, 5)));
    EXPECT_EQ(left->log, (std::vector<std::string>{"enter", "move", "leave"}));
    EXPECT_EQ(right->log, (std::vector<std::string>{"enter"}));
    EXPECT_EQ(right->dropped, "/a/b.qxts");
    long size = 0, type = 0;
    drag.first(size, type);
    // Iteration resumes after first. Past the last item next returns nullptr and sets the type to
    // kError.
    EXPECT_STREQ(static_cast<const char*>(drag.next(size, type)), "/c.qxts");
    EXPECT_EQ(drag.next(size, type), nullptr);
    EXPECT_EQ(type, CDragContainer::kError);
}

TEST(KitFrame, AScreenshotReadsBackAsABitmap) {
    CFrame frame(CRect(0, 0, 6, 4), nullptr, nullptr);
    frame.setBackgroundColor(kBlueCColor);
    // idle paints the blue background onto the frame's surface before it is written out.
    frame.idle();
    const auto dir = std::filesystem::temp_directory_path() / "qx_kit_shot";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(frame.writePNG((dir / "shot.png").c_str()));
    // Writing into a directory that does not exist fails with false.
    EXPECT_FALSE(frame.writePNG((dir / "missing" / "shot.png").c_str()));
    ResourceRoot root(dir.string());
    CBitmap shot(CResourceDescription("shot.png"));
    ASSERT_TRUE(shot.isLoaded());
    EXPECT_EQ(shot.getWidth(), 6);
    unsigned char raw[6 * 4 * 4];
    ASSERT_TRUE(shot.CopyRawData(raw));
    // Bytes 2 and 3 of the first pixel are the blue and alpha channels, both full for opaque blue.
    EXPECT_EQ(raw[2], 255);
    EXPECT_EQ(raw[3], 255);
    std::filesystem::remove_all(dir);
    // a frame too large for an image keeps working without one
    CFrame huge(CRect(0, 0, 50000, 10), nullptr, nullptr);
    huge.idle();
    // A width of 50000 gives the frame no surface: getPixel answers the all-zero colour and
    // writePNG fails.
    EXPECT_EQ(huge.getPixel(0, 0), (CColor{0, 0, 0, 0}));
    EXPECT_FALSE(huge.writePNG((dir / "x.png").c_str()));
}
