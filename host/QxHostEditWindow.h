#pragma once
// The plug-in's editor in a window on an X11 desktop, as a Linux host shows it: a top-level window
// of the host's own whose child is the plug-in's view. The host runs the view's timer, echoes the
// parameter edits the editor makes and saves the instance's state when asked (Control+S) and when
// the window manager closes the window. Main thread only.
#include "QxHost.h"
#include "SysNativeView.h"

#include <memory>
#include <string>

struct _XDisplay;

class QxHostEditWindow {
public:
    // What a turn of the window's loop saw the user ask for.
    enum class Request { kNone, kSave, kClose };

    explicit QxHostEditWindow(QxHostInstance& instance);
    // closes the view first, then the window
    ~QxHostEditWindow();
    QxHostEditWindow(const QxHostEditWindow&) = delete;
    QxHostEditWindow& operator=(const QxHostEditWindow&) = delete;

    // Connects to the X server (empty: $DISPLAY), makes the window titled `title`, lends it to the
    // instance's view and opens the view. A zoom (a share of the editor's base size) sizes the
    // window so that the editor takes the zoom step that fits it. False with a message.
    bool open(const std::string& displayName, const std::string& title, double zoom, std::string& error);
    bool isOpen() const { return display != nullptr; }
    // One turn: waits for the server up to `waitMs`, takes the window's events, echoes the
    // parameter edits, runs the view's timer (which draws) and takes the size the editor asks for.
    // A window the user resized keeps its size; the editor answers it (QxAEffGUIEditor's
    // followHostWindow).
    Request turn(int waitMs);
    // The window manager's title of the window, as open() sets it.
    void setTitle(const std::string& title);
    // Closes the view and the window.
    void close();

    unsigned long window() const { return topWindow; }
    // the plug-in's view window inside it (0 without one)
    unsigned long viewWindow() const;
    int width() const { return windowWidth; }
    int height() const { return windowHeight; }

private:
    Request handleEvents();
    // The window takes the size the plug-in asked for last (once per request; always with force),
    // unless the request is over: the editor has another size now, or the window was sized since
    // the editor last answered it.
    void followViewSize(bool force);

    QxHostInstance& instance;
    _XDisplay* display = nullptr;
    unsigned long topWindow = 0;
    unsigned long deleteAtom = 0;
    unsigned long protocolsAtom = 0;
    std::unique_ptr<qxsys::SysParentView> parent;
    int windowWidth = 0;
    int windowHeight = 0;
    uint64_t sizeRequestsSeen = 0;
};

struct QxHostEditSettings {
    std::string stateFile;
    double zoom = 0; // 0: the size the editor opens at
    double tempo = 120;
    bool quiet = false;
};

// The `edit` command: the window on the state file until the window is closed, with the audio
// thread playing silence on a running transport. Returns the program's exit code.
int qxHostEdit(QxHost& host, const QxHostEditSettings& settings);
// The window's title for a state file: "Tessaly2 — <file name>".
std::string qxHostEditTitle(const std::string& stateFile);
