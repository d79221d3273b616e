#pragma once
// T2EditorGui: the window side of the product's editor. It owns the frame and every view while the
// editor is open, and keeps the fonts and panel backgrounds between openings; the MIDI-learn menu,
// the play-position cursor, the dimming overlay and the message box are its own views. Main thread
// only.
#include "QxOptionMenu.h"
#include "QxResizableBackground.h"
#include "QxResizeHelper.h"
#include "QxUniClientEditor.h"
#include "QxViewContainer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QxFrame;
class QxImage;
class QxLabel;
class T2NoticeView;

class T2EditorGui : public VSTGUI::QxAEffGUIEditor,
                    public QxEditorWindow,
                    public VSTGUI::CControlListener,
                    public QxOptionMenuExtraCallBack {
public:
    static constexpr long kTagMidiLearnMenu = 1008;
    static constexpr long kTagPlayCursor = 1002;
    static constexpr long kTagPopup = 1017;
    static constexpr long kTagDimOverlay = 1020;
    static constexpr long kTagNotice = 1021;
    static constexpr int kStepWidth = 52;

    explicit T2EditorGui(QxUniClientEditor* shell);
    ~T2EditorGui() override;
    T2EditorGui(const T2EditorGui&) = delete;
    T2EditorGui& operator=(const T2EditorGui&) = delete;

    // Lets every editor object made from now on have a window.
    static void install();
    // The window that owns the frame (null for a frame of another editor).
    static T2EditorGui* of(const CFrame* frame);

    // QxEditorWindow
    bool openWindow(void* parent, void* second) override;
    void closeWindow() override;
    bool hasFrame() const override { return qxFrame != nullptr; }
    bool getWindowRect(ERect** r) override { return VSTGUI::AEffGUIEditor::getRect(r); }
    void idleWindow() override;
    void redrawAll() override;
    bool keyDown(VstKeyCode& key) override { return VSTGUI::AEffGUIEditor::onKeyDown(key); }
    bool keyUp(VstKeyCode& key) override { return VSTGUI::AEffGUIEditor::onKeyUp(key); }
    bool showsNotice() const override;

    // The kit editor's operations reach the window through the editor object, which keeps the
    // open flag and the key rules.
    bool open(void* parent, void* second) override { return shell->open(parent, second); }
    void close() override { shell->close(); }
    void idle() override { shell->idle(); }

    // the skin bitmap with that id (1000 to 1134), null otherwise or while no window is open
    VSTGUI::CBitmap* getBmp(int id) const;
    QxFrame* getQxFrame() const { return qxFrame; }
    QxUniClientEditor* getShell() const { return shell; }
    // shows the about box modally when it exists
    void openAbout() override;

    // Shows a message in the window's own message box, over everything, until a click (main
    // thread). Notices (failures the user must know of) come here while the window is open.
    void showNotice(const std::string& message);

    // The MIDI-learn menu reports here.
    void valueChanged(VSTGUI::CControl* control) override;

    // Builds the pages and the four panels once the own views stand; tests may replace it (null:
    // a bare window).
    static void (*s_buildPanels)(T2EditorGui& editor);
    static void buildStandardPanels(T2EditorGui& editor);
    // Re-tints the lanes view and the step editor and refreshes the parameter panel.
    static void retintPanels(T2EditorGui& editor);
    // Told at idle after a lane colour changed, before the frame redraws (null: nothing).
    void (*colorsChangedHook)(T2EditorGui& editor) = nullptr;

    QxUniClientEditor* shell;
    QxUniClient* client;
    T2Engine* engine;
    T2GuiHelper& guiHelper;
    VSTGUI::CFontDesc fontLight{"QuorvixFont-Light", 0, 0};
    VSTGUI::CFontDesc fontRegular{"QuorvixFont-Regular", 0, 0};
    VSTGUI::CFontDesc fontMedium{"QuorvixFont-Medium", 0, 0}; // the menus' font
    VSTGUI::CFontDesc fontDemiBold{"QuorvixFont-DemiBold", 0, 0};
    QxResizableBackground backgroundLight;
    QxResizableBackground backgroundMid;
    QxResizableBackground backgroundDark;
    VSTGUI::CBitmap* tintedCorners[8] = {}; // owned: four for the mid, four for the dark background
    // views of the open window (borrowed: the frame owns them); set again by every opening
    QxControl* head = nullptr;
    QxControl* mainView = nullptr;
    QxControl* browserView = nullptr;
    QxControl* settingsView = nullptr;
    QxControl* aboutView = nullptr;
    QxControl* specialMenu = nullptr;
    QxOptionMenu* midiLearnMenu = nullptr;
    QxViewContainer* popupContainer = nullptr;
    QxLabel* popupLabel = nullptr;
    QxImage* playCursor = nullptr;
    QxImage* dimOverlay = nullptr;
    T2NoticeView* noticeView = nullptr;
    float playCursorX = 0;

private:
    // Notices arrive on any thread and are shown at the next idle.
    struct NoticeQueue {
        std::mutex mutex;
        std::vector<std::string> messages;
    };
    std::shared_ptr<NoticeQueue> notices = std::make_shared<NoticeQueue>();
    int noticeWindow = 0;
    void tintCorners(int first, VSTGUI::CColor colour);
    QxFrame* qxFrame = nullptr;
    bool holdsBitmaps = false;
};

// Row drawing and preparation of the MIDI-learn menu.
void drawMenuMidiLearnMenuGeneric(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                                  QxOptionMenuEntryInfo* entry, bool hovered, int index);
bool midiLearnPrepareGeneric(QxOptionMenu* menu, void* editor);

// The window's message box: a notice over the middle of the window and above every view, closed by
// the next click (on it or anywhere else, which goes no further).
class T2NoticeView : public QxViewContainer {
public:
    static constexpr int kWidth = 1200, kHeight = 232, kLines = 4;
    // the fewest characters a path keeps when it is shortened
    static constexpr size_t kPathChars = 12;
    using Measure = std::function<double(const std::string&)>;

    T2NoticeView(QxFrame* frame, const QxResizableBackground& background, VSTGUI::CFontDesc* font);
    void show(const std::string& message);
    void hide();
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    // The message in at most kLines lines no wider than `available` as `width` measures them
    // (wrapLines; runs of white space are one space). When it takes more, its names (qxMessageNames:
    // paths and quoted names) lose characters from their middle, down to kPathChars; only then is
    // the last line cut with an ellipsis.
    static std::string wrapped(const std::string& message, const Measure& width, double available);

    std::string message;
    QxLabel* label = nullptr;
};
