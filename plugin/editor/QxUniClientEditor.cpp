/*
 * Implements the editor object that outlives any window. The constructor points the shared GUI
 * helper at the plug-in, the engine and itself, sets the base rectangle and builds the window side
 * through s_makeWindow when a GUI library installed one. open, close, idle, update and getRect
 * forward to that window when it exists and fall back to plain state otherwise; the timer runs one
 * GUI step only while open with a frame. Arrow keys are taken here and step the program with one
 * undo step each; other keys go to the window unless leavesKeys hands them to the host. MIDI-learn
 * menu handling and the help launcher, replaceable through s_launch, complete the file.
 */
#include "QxUniClientEditor.h"

#include <cstdio>

#include "QxCommandRememberChunk.h"
#include "QxFileChooser.h"
#include "QxLIB.h"
#include "QxRegistry.h"
#include "QxUniClient.h"
#include "SysLaunch.h"
#include "T2Engine.h"

namespace {
// The four arrows are the consecutive codes kKeyLeft to kKeyDown (11 to 14), so one range test
// covers them all.
bool isArrow(const VstKeyCode& key) {
    return key.virt >= QxUniClientEditor::kKeyLeft && key.virt <= QxUniClientEditor::kKeyDown;
}
} // namespace

// Default launcher; openHelp launches nothing when it is null.
bool (*QxUniClientEditor::s_launch)(const std::vector<std::string>& arguments) = qxsys::sysLaunchDetached;
// Stays null until a GUI library installs a maker; without one, window stays null and every window
// call below is skipped.
QxEditorWindow* (*QxUniClientEditor::s_makeWindow)(QxUniClientEditor* editor) = nullptr;

QxUniClientEditor::QxUniClientEditor(QxUniClient* owner, T2Engine* sequencer, bool ownTimer)
    : QxEditorBase(owner), client(owner), engine(sequencer), guiTimer(this, kTimerPeriodMs) {
    guiHelper.plugin = client;
    guiHelper.editor = this;
    guiHelper.engine = engine;
    // The engine reaches the shared state through this pointer; the destructor clears it only
    // while it still points here.
    if (engine) engine->guiHelper = &guiHelper;
    editorRect.top = 0;
    editorRect.left = 0;
    editorRect.bottom = kHeight;
    editorRect.right = kWidth;
    if (s_makeWindow) window = s_makeWindow(this);
    // Either the caller's flag or the library can ask for the timer; the destructor stops it
    // again.
    if (ownTimer || QxLIB::needsOwnTimer()) guiTimer.start();
}

QxUniClientEditor::~QxUniClientEditor() {
    // The timer is stopped first so that no tick can run idle on a window that close and delete
    // are tearing down.
    guiTimer.stop();
    close();
    delete window;
    window = nullptr;
    // Another editor may have set its own helper in the meantime, so only this editor's address is
    // cleared.
    if (engine && engine->guiHelper == &guiHelper) engine->guiHelper = nullptr;
}

bool QxUniClientEditor::getRect(ERect** rect) {
    if (!rect) return false;
    // The window reports its zoomed size; without a window the base kWidth by kHeight rectangle is
    // returned.
    if (window) return window->getWindowRect(rect);
    *rect = &editorRect;
    return true;
}

bool QxUniClientEditor::open(void* parent, void* second) {
    if (window) {
        window->openWindow(parent, second);
    } else {
        // Without a window side, only the base class records the parent.
        AEffEditor::open(parent);
    }
    // Set even when no window was built; onTimer also checks hasFrame before stepping.
    openFlag = true;
    return true;
}

void QxUniClientEditor::close() {
    // an open file dialog would answer to views that are about to go
    if (client) QxFileChooser::cancelDialogs(client);
    openFlag = false;
    // A pending refresh is dropped along with the frame it was meant for.
    refreshRequested = false;
    if (window) window->closeWindow();
    systemWindow = nullptr;
}

void QxUniClientEditor::idle() {
    if (window) window->idleWindow();
}

void QxUniClientEditor::update() {
    // Without a frame the flag stays as it was and nothing is redrawn.
    if (!hasFrame()) return;
    refreshRequested = true;
    window->redrawAll();
}

bool QxUniClientEditor::onTimer() {
    if (openFlag && hasFrame()) idle();
    // Returns true on every tick, whether or not a GUI step ran.
    return true;
}

// While a text field takes the keys, or a message box shows, every key is left to the host
// (whose own shortcuts, such as a save, still work).
bool QxUniClientEditor::leavesKeys() const {
    return grabKeys || (window && window->showsNotice());
}

bool QxUniClientEditor::onKeyDown(VstKeyCode& key) {
    if (leavesKeys()) return false;
    // Arrows are swallowed on key-down so the host does not act on them; the program step happens
    // on key-up.
    if (isArrow(key)) return true;
    return window ? window->keyDown(key) : false;
}

bool QxUniClientEditor::onKeyUp(VstKeyCode& key) {
    if (leavesKeys()) return false;
    if (!isArrow(key)) return window ? window->keyUp(key) : false;
    if (client) {
        // The undo command is added before the program changes, one per released arrow.
        client->undoManager.addCommand(new QxCommandRememberChunk(client));
        // Left and Up step back, Right and Down forward: program 5 with Right released calls
        // setProgram(6); no clamping happens here.
        const int step = key.virt == kKeyLeft || key.virt == kKeyUp ? -1 : 1;
        client->setProgram(client->getProgram() + step);
    }
    return true;
}

void QxUniClientEditor::midiLearnChoice(int choice, int id) {
    if (!client) return;
    if (choice == 0) {
        // Copies the connection being learned so all its other fields are kept and only the target
        // parameter is replaced.
        T2RemoteConnection pending = client->learnConnection;
        pending.parameter = id;
        client->armMidiLearn(pending);
        // learnArmed records which target id is waiting for a controller.
        client->learnArmed.store(id);
    } else if (choice == 1) {
        // A connection naming only the target id, with every other field -1, selects the
        // assignments to clear.
        client->clearMidiRemote(T2RemoteConnection{-1, -1, -1, id, -1});
    }
}

int QxUniClientEditor::midiControllerOf(int id) const {
    if (!client) return -1;
    // Controllers are scanned upwards, so the lowest number wins; only assignments whose pattern,
    // lane and kind are all -1 count.
    for (int cc = 0; cc < kT2NumControllers; ++cc)
        for (const T2RemoteConnection& r : client->midiRemotes[cc])
            if (r.pattern == -1 && r.lane == -1 && r.kind == -1 && r.parameter == id) return cc;
    return -1;
}

std::string QxUniClientEditor::midiLearnRowText(int row, int id) const {
    // Row 0 is the learn row, with its own text for the randomize target; any other row is treated
    // as the clear row.
    if (row == 0) return id == kT2RandomTriggerIndex ? "Midi Learn Randomize" : "Midi Learn";
    const int cc = midiControllerOf(id);
    if (cc < 0) return "Clear Midi";
    char text[64];
    // Controller 7 gives "Clear Midi (CC:7)", well within the 64-byte buffer.
    std::snprintf(text, sizeof(text), "Clear Midi (CC:%d)", cc);
    return text;
}

std::vector<std::string> QxUniClientEditor::helpArguments(const char* installPath) {
    // A null or empty path gives no arguments, which openHelp takes as nothing to launch.
    if (!installPath || !*installPath) return {};
    std::string folder(installPath);
    // "/opt/app" becomes "/opt/app/Manual/"; a path already ending in '/' gets no second slash.
    if (folder.back() != '/') folder += '/';
    return qxsys::sysOpenArguments(folder + "Manual/");
}

void QxUniClientEditor::openHelp() {
    char path[QxRegistry::kTextSize] = {};
    QxRegistry registry("Tessaly2");
    // Without the preference nothing happens.
    if (!registry.getkeyvalue("installpath", path)) return;
    const std::vector<std::string> arguments = helpArguments(path);
    // The launcher's result is not used.
    if (!arguments.empty() && s_launch) s_launch(arguments);
}
