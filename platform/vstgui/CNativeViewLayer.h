#pragma once
// The window-system side of frames, as the native view layer provides it: creating, zooming and
// invalidating a frame's native view, the screen size, the mouse, the cursor, opening manuals and
// links, and text fields over text edits. One layer serves the process; without one, frames run
// headless (no native view; they keep their own mouse state and record cursor and links). Every
// operation defaults to that headless answer. Main thread only.
#include "VSTGUITypes.h"

#include <string>

namespace VSTGUI {

class CNativeViewLayer {
public:
    virtual ~CNativeViewLayer() = default;

    // The frame's native view inside its system window; null when there is none.
    virtual void* createView(CFrame* frame, const CRect& size);
    virtual void destroyView(void* view, bool isAudioUnit);
    virtual void zoomView(void* view, float factor, int widthChange, int heightChange);
    virtual void invalidRect(void* view, const CRect& rect);
    // false when the size is not known
    virtual bool getScreenSize(int& width, int& height);
    // How much of the frame (in its own coordinates) the window around its view shows; false when
    // the window does not tell (the whole frame counts as shown).
    virtual bool getShownSize(void* view, CCoord& width, CCoord& height);
    virtual bool getMouseLocation(void* view, CPoint& where);
    virtual bool getMouseButtons(long& buttons);
    virtual void setCursor(CCursorType type);
    virtual void openManual(const char* name);
    virtual void openURL(const char* url);
    // A field over the text edit in the frame's native view; null when none can be made.
    virtual void* addTextField(CFrame* frame, CTextEdit* edit);
    virtual void moveTextField(void* field, CTextEdit* edit);
    virtual void removeTextField(void* field);
    virtual std::string getTextFieldText(void* field);

    // Installs the process's layer (null: headless); returns the previous one. Not owned.
    static CNativeViewLayer* install(CNativeViewLayer* layer);
    static CNativeViewLayer* installed();
};

// The kit's configuration flag: whether the plug-in runs as an Audio Unit (the second argument is
// not used). The frame passes it on when it destroys its native view.
void setQxConfiguration(bool isAudioUnit, bool unused);
bool getQxAudioUnitFlag();

} // namespace VSTGUI
