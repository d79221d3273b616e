#pragma once
// The top view of an editor. It owns an image surface of its size and draws into it: idle() asks
// dirty views to invalidate themselves and redraws what was invalidated, so the surface always
// shows the views as of the last idle (tests and screenshots read it). When a system window is
// given and a native view layer is installed, the frame also lives in a native view that the
// layer shows. Events arrive as the window system delivers them (platformOnMouseDown and
// friends, which also keep the current mouse location and buttons) or straight through the view
// operations with a mouse index. Main thread only.
//
// The class lives outside the kit's namespace because the GUI-free file selector names it there;
// VSTGUI::CFrame is the same class.
#include "CViewContainer.h"

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

class CFrame : public VSTGUI::CViewContainer {
public:
    // systemWindow: the host's parent view (null: headless); windowController is kept and returned
    // by getSystemWindowController().
    CFrame(const VSTGUI::CRect& size, void* systemWindow, VSTGUI::VSTGUIEditorInterface* editor,
           void* windowController = nullptr);
    ~CFrame() override;

    void* getSystemWindow() const { return systemWindow; }
    void* getSystemWindowController() const { return windowController; }
    // the native view; null when headless
    void* getPlatformView() const { return platformView; }
    VSTGUI::VSTGUIEditorInterface* getEditor() const override { return editor; }

    // Invalidates dirty views, then redraws everything invalidated since the last redraw.
    virtual void idle();
    // Redraws the whole frame, or the area (frame coordinates), into the surface now.
    void render();
    void render(const VSTGUI::CRect& area);
    // the area waiting to be redrawn (frame coordinates; empty when none)
    const VSTGUI::CRect& getInvalidArea() const { return invalidArea; }
    // A new context on the frame's surface (the caller releases it).
    VSTGUI::CDrawContext* createDrawContext();
    cairo_surface_t* getSurface() const { return surface; }
    // The pixel at (x, y) of the surface, straight alpha; transparent outside.
    VSTGUI::CColor getPixel(long x, long y) const;
    // Writes the surface as a PNG file; false when it cannot.
    bool writePNG(const char* path) const;

    // The frame's surface already is an offscreen: the request changes nothing.
    void useOffscreen(bool state) override { (void)state; }
    void invalidRect(const VSTGUI::CRect rect) override;
    void invalid() override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    bool isTypeOf(const char* type) const override;
    // The frame's own coordinates start at its top-left corner.
    VSTGUI::CPoint& frameToLocal(VSTGUI::CPoint& point) const override { return point; }
    VSTGUI::CPoint& localToFrame(VSTGUI::CPoint& point) const override { return point; }

    // Events as a window system delivers them, with mouse index 0.
    VSTGUI::CMouseEventResult platformOnMouseDown(VSTGUI::CPoint where, long buttons);
    VSTGUI::CMouseEventResult platformOnMouseUp(VSTGUI::CPoint where, long buttons);
    VSTGUI::CMouseEventResult platformOnMouseMoved(VSTGUI::CPoint where, long buttons);
    bool platformOnWheel(VSTGUI::CPoint where, VSTGUI::CMouseWheelAxis axis, float distance, long buttons);
    // the mouse left the frame: its location is no longer known
    void platformOnMouseExited();
    // Before the native view draws what it was asked to: views marked dirty since the last idle
    // (by an event handled in the same pass) ask for their whole rectangles first, since drawing
    // any part of a view clears its mark.
    void platformInvalidDirtyViews() { invalidDirtyViews(); }
    // false when the location is not known
    bool getCurrentMouseLocation(VSTGUI::CPoint& where) const;
    long getCurrentMouseButtons() const;

    // The focus view loses focus (looseFocus) when another takes it.
    void setFocusView(VSTGUI::CView* view);
    VSTGUI::CView* getFocusView() const { return focusView; }
    // the editor's edit gesture on a parameter
    void beginEdit(long index);
    void endEdit(long index);
    void doIdleStuff();

    void setCursor(VSTGUI::CCursorType type);
    VSTGUI::CCursorType getCursor() const { return cursor; }
    void openManual(const char* name);
    void openWeblink(const char* url);
    // what was opened, in order ("manual:" or "url:" followed by the name)
    const std::vector<std::string>& getOpenRequests() const { return openRequests; }
    // A file a view wants dragged out of the editor; the native view takes it after the press.
    void setDragOutFile(const char* path) { dragOutFile = path ? path : ""; }
    std::string takeDragOutFile();

    // Zoom support of the native layer.
    static bool isZoomSupported() { return true; }
    // Replaces the native view by a new one for the frame's rectangle, which moves to the origin.
    void recreateNSView();
    // Zooms the native view to the editor's scale factor, growing the window by (w, h).
    void reinit(int w, int h);
    // Leaves both untouched when the screen size is not known.
    void getScreenSize(int* width, int* height);
    // The part of the frame (its own coordinates, from the origin) that its window shows at the
    // current zoom: the whole frame, less what a smaller host window cuts off.
    VSTGUI::CRect getShownRect() const;

    static bool isLive(const CFrame* frame);

protected:
    VSTGUI::CRect containerRect() const override { return localBounds(); }

    unsigned long tickCount = 0; // for subclasses that count idle ticks

private:
    friend class VSTGUI::CView;
    friend class VSTGUI::CViewContainer;
    // a view going away: the frame stops pointing at it
    void viewDestroyed(VSTGUI::CView* view);
    VSTGUI::CRect localBounds() const;

    void* systemWindow;
    void* windowController;
    VSTGUI::VSTGUIEditorInterface* editor;
    void* platformView = nullptr;
    cairo_surface_t* surface = nullptr;
    VSTGUI::CRect invalidArea;
    VSTGUI::CView* focusView = nullptr;
    VSTGUI::CPoint mouseLocation;
    bool mouseLocationKnown = false;
    long mouseButtons = 0;
    VSTGUI::CCursorType cursor = VSTGUI::kCursorDefault;
    std::vector<std::string> openRequests;
    std::string dragOutFile;
};
