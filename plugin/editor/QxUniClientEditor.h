#pragma once
// The product's editor object: it lives as long as the plug-in object and keeps what outlives a
// window (shared state, timer, key and MIDI-learn handling); the window itself is made by the GUI
// library through QxEditorWindow, so the engine and its tests build without a GUI library.
#include <string>
#include <vector>

#include "AudioEffectX.h"
#include "QxGuiTimer.h"
#include "T2GuiHelper.h"
#include "T2RemoteConnection.h"

class QxUniClient;
class T2Engine;

// Key handling flag of every editor of the framework.
class QxEditorBase : public AEffEditor {
public:
    explicit QxEditorBase(AudioEffect* effect = nullptr) : AEffEditor(effect) {}
    ~QxEditorBase() override = default;

    // main thread; while set, the key handlers leave every key to the host
    virtual void grabAllKeys(bool grab) { grabKeys = grab; }
    bool isGrabbingAllKeys() const { return grabKeys; }
    // main thread
    bool isOpen() const override { return openFlag; }

protected:
    bool openFlag = false;
    bool grabKeys = false;
};

// The window side of the editor: frame, fonts, skins and views. Main thread only.
class QxEditorWindow {
public:
    virtual ~QxEditorWindow() = default;
    // builds the frame and views on the host's parent view (nothing when they exist)
    virtual bool openWindow(void* parent, void* second) = 0;
    // deletes the frame and every view; the window object itself stays
    virtual void closeWindow() = 0;
    virtual bool hasFrame() const = 0;
    // the window's rectangle at its current zoom
    virtual bool getWindowRect(ERect** rect) = 0;
    // one GUI step
    virtual void idleWindow() = 0;
    // the frame redraws everything at its next idle
    virtual void redrawAll() = 0;
    // keys that the editor object does not take itself
    virtual bool keyDown(VstKeyCode& key) = 0;
    virtual bool keyUp(VstKeyCode& key) = 0;
    // shows the about view modally when the window has built it
    virtual void openAbout() {}
    // a message box is shown, which no key may reach under
    virtual bool showsNotice() const { return false; }
};

// The product's editor object. It exists for the plug-in object's whole life, before any window
// is opened, and holds the state all views share. The views join it as they are built.
class QxUniClientEditor : public QxEditorBase, public QxTimerReceiver {
public:
    static constexpr int32_t kTimerPeriodMs = 25;
    static constexpr int kWidth = 2048;
    static constexpr int kHeight = 1440;
    // VST2 virtual keys of the arrows, which step through the programs
    static constexpr unsigned char kKeyLeft = 11, kKeyUp = 12, kKeyRight = 13, kKeyDown = 14;

    // main thread; stores the shared state's address in the engine; ownTimer starts the 25 ms
    // timer (the plug-in's wrapper flag), as does a library that asks for one. The window is made
    // when a GUI library installed its maker.
    QxUniClientEditor(QxUniClient* client, T2Engine* engine, bool ownTimer = false);
    ~QxUniClientEditor() override;
    QxUniClientEditor(const QxUniClientEditor&) = delete;
    QxUniClientEditor& operator=(const QxUniClientEditor&) = delete;

    // main thread; the window's rectangle (zoomed), or the base size without a window side
    bool getRect(ERect** rect) override;
    // main thread; builds the window (true, also when it is open already)
    bool open(void* parent) override { return open(parent, nullptr); }
    virtual bool open(void* parent, void* second);
    void close() override;
    void idle() override;
    // main thread; arrows are taken on key-down and step the program on key-up, one undo step each;
    // no key is taken while a message box shows
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    // main thread; asks an open frame to redraw everything at its next idle
    virtual void update();
    // main thread; opens the manual folder below the preference "installpath"
    void openHelp();
    // main thread; the timer's tick: one GUI step while a frame is open
    bool onTimer() override;

    // The MIDI-learn menu's choice for a target id: 0 arms learning, 1 clears the target's
    // assignments; anything else does nothing.
    void midiLearnChoice(int choice, int id);
    // The texts of the MIDI-learn menu's rows for a target id (row 1 names its first controller).
    std::string midiLearnRowText(int row, int id) const;
    // The first controller assigned to the target id outside any pattern, lane and kind; -1 if none.
    int midiControllerOf(int id) const;

    // The program and arguments openHelp starts for a given install path (the desktop's opener on
    // the manual's folder), or none without a path.
    static std::vector<std::string> helpArguments(const char* installPath);
    // Starts a program with its arguments, never through a shell; tests replace it.
    static bool (*s_launch)(const std::vector<std::string>& arguments);
    // Makes the window side; installed by the GUI library (null: no windows).
    static QxEditorWindow* (*s_makeWindow)(QxUniClientEditor* editor);

    bool hasFrame() const { return window && window->hasFrame(); }
    bool isRefreshRequested() const { return refreshRequested; }
    bool isTimerRunning() const { return guiTimer.isRunning(); }
    QxEditorWindow* getWindow() const { return window; }

    QxUniClient* client;
    T2Engine* engine;
    QxGuiTimer guiTimer;
    T2GuiHelper guiHelper;

protected:
    bool leavesKeys() const;
    ERect editorRect;
    QxEditorWindow* window = nullptr; // owned
    bool refreshRequested = false;
};
