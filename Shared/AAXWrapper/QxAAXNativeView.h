#pragma once
// The native view layer of the plug-in's editor windows: the system's layer, told how to find out
// whether an editor's plug-in object is busy and how to run the editor's one-shot size check before
// its first drawing. One per process; the custom view installs it when it opens an editor and no
// layer is installed yet.
#include "SysNativeView.h"

class QxAAXNativeViewLayer : public qxsys::SysNativeViewLayer {
public:
    // main thread; installs the process's layer unless one is installed already
    static void installShared();
    // main thread; the display pass of the installed layer (when it is a system layer), which
    // follows the host's timer as the window system's drawing follows a run-loop turn
    static void displayInstalled();

    // main thread. An editor opened in an X11 window that its host sized takes the zoom step that
    // fits the window, as in a host that sizes its plug-in windows itself.
    void* createView(CFrame* frame, const VSTGUI::CRect& size) override;

protected:
    // any thread; the plug-in object's busy counter is not 0
    bool isPluginBusy(CFrame* frame) override;
    // main thread; a window that the host sized differently from the editor is answered as a
    // resize (followHostWindow), once (the window exists: the screen does not limit it); then a
    // stored zoom taken before the screen was known is checked against it
    void checkEditorSize(CFrame* frame, int windowWidth, int windowHeight) override;
    // The resize helper's current and unzoomed sizes, which lead the editor rectangle while a zoom
    // is being applied.
    void editorSize(CFrame* frame, long& width, long& height, long& originalWidth) override;
    // main thread; a host window sized by the user: the editor takes the largest zoom step that
    // fits it, as Linux hosts expect of a resizable editor (followHostWindow)
    void followParentSize(CFrame* frame, int width, int height) override;
};
