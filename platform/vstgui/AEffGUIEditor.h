#pragma once
// The plug-in editor on the kit: keeps the editor rectangle, the host's parent view and a second
// pointer (the window controller) from open, owns nothing else; subclasses build the frame.
#include "AudioEffectX.h"
#include "CFrame.h"
#include "VSTGUIEditorInterface.h"

namespace VSTGUI {

class AEffGUIEditor : public AEffEditor, public VSTGUIEditorInterface {
public:
    explicit AEffGUIEditor(void* effect);
    ~AEffGUIEditor() override;

    // main thread
    bool getRect(ERect** rect) override;
    bool open(void* parent) override { return open(parent, nullptr); }
    // Keeps both pointers and returns false; subclasses call it first and build their frame.
    virtual bool open(void* parent, void* windowController);
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    // the wheel at the frame's current mouse location
    virtual bool onWheel(float distance);
    virtual bool setKnobMode(int mode);
    long getKnobMode() const override { return knobMode; }
    // redraws the frame in the rectangle (all of it for null)
    virtual void draw(ERect* rect);
    void beginEdit(long index) override;
    void endEdit(long index) override;

    void* getWindowController() const { return windowController; }

protected:
    ERect rect;
    void* windowController = nullptr;
    long knobMode = 0;
};

} // namespace VSTGUI
