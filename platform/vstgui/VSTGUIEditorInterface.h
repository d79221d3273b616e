#pragma once
// What a frame asks of the editor that owns it.
#include "VSTGUITypes.h"

namespace VSTGUI {

class VSTGUIEditorInterface {
public:
    virtual void doIdleStuff() {}
    virtual long getKnobMode() const { return 0; }
    // main thread; a control's edit gesture on the parameter index
    virtual void beginEdit(long index) { (void)index; }
    virtual void endEdit(long index) { (void)index; }
    virtual CFrame* getFrame() { return frame; }
    // The zoom the native view shows the frame at (CFrame::reinit).
    virtual float getScaleFactor() const { return 1.0f; }

protected:
    VSTGUIEditorInterface() = default;
    virtual ~VSTGUIEditorInterface() = default;

    CFrame* frame = nullptr;
};

} // namespace VSTGUI
