#pragma once
#include <string>

#include "QxGuiTimer.h"
#include "T2GuiHelper.h"

class QxUniClient;
class T2Engine;

// Key handling flag of every editor of the framework.
class QxEditorBase {
public:
    virtual ~QxEditorBase() = default;

    // main thread; while set, the key handlers leave every key to the host
    virtual void grabAllKeys(bool grab) { grabKeys = grab; }
    bool isGrabbingAllKeys() const { return grabKeys; }
    // main thread
    virtual bool isOpen() const { return openFlag; }

protected:
    bool openFlag = false;
    bool grabKeys = false;
};

// The product's editor object. It exists for the plug-in object's whole life, before any window
// is opened, and holds the state all views share. The views join it as they are built.
class QxUniClientEditor : public QxEditorBase, public QxTimerReceiver {
public:
    static constexpr int32_t kTimerPeriodMs = 25;

    // main thread; stores the shared state's address in the engine; ownTimer starts the 25 ms
    // timer (the plug-in's wrapper flag), as does a library that asks for one
    QxUniClientEditor(QxUniClient* client, T2Engine* engine, bool ownTimer = false);
    ~QxUniClientEditor() override;
    QxUniClientEditor(const QxUniClientEditor&) = delete;
    QxUniClientEditor& operator=(const QxUniClientEditor&) = delete;

    // main thread; asks an open frame to redraw everything at its next idle
    virtual void update();
    // main thread; opens the manual folder below the preference "installpath"
    void openHelp();
    // main thread; the timer's tick
    bool onTimer() override;

    // The shell command openHelp runs for a given install path, or empty without one; the path is
    // quoted so that no character of it reaches the shell unquoted.
    static std::string helpCommand(const char* installPath);
    // Runs shell commands; tests replace it.
    static int (*s_runCommand)(const char* command);

    bool hasFrame() const { return frameOpen; }
    bool isRefreshRequested() const { return refreshRequested; }
    bool isTimerRunning() const { return guiTimer.isRunning(); }

    QxUniClient* client;
    T2Engine* engine;
    QxGuiTimer guiTimer;
    T2GuiHelper guiHelper;

protected:
    // the views set these when the window is built
    bool frameOpen = false;
    bool refreshRequested = false;
};
