#pragma once
// The native view layer of the kit's frames without a window system: the stand-in for the AppKit
// view that hosts a frame and for the functions a frame calls for everything native.
//
// A host lends a SysParentView (the view it lends a plug-in on macOS, optionally inside a window).
// Each frame made on it gets a SysNativeView that draws the frame into an image surface of its
// own, takes window-system events (mouse, wheel, keys, drag and drop) and turns them into the
// kit's calls, and carries the frame's text overlays. The view of a zoomed editor sits in a zoom
// scroll view that magnifies it inside the parent. Drawing happens in the display pass
// (SysNativeViewLayer::display), which follows each turn of the host's run loop; the parent
// composes its views' surfaces when its pixels are read. Cursor, opened manuals and links, and
// files dragged out are recorded. Main thread only, except invalidRect (see there).
#include "CNativeViewLayer.h"
#include "CRect.h"
#include "SysSafeFile.h"
#include "VSTGUITypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct VstKeyCode;
typedef struct _cairo_surface cairo_surface_t;

namespace qxsys {

class SysNativeView;
class SysNativeViewLayer;
class SysTextOverlay;
class SysX11Display;

// Modifier keys held during a window-system event.
enum SysModifier : unsigned { kSysShift = 1u, kSysCommand = 2u, kSysOption = 4u, kSysControl = 8u };

// Bits of the window system's pressed-buttons mask.
enum SysPressedButton : unsigned { kSysPressedLeft = 1u, kSysPressedRight = 2u, kSysPressedMiddle = 4u };

// The kit's mouse-state word of an event: button number 0 left, 1 right, 2 middle, 3 and 4 the
// extra buttons, anything else (or -1, a move without buttons) no button bit; plus Shift 16,
// Command 32, Option 64, Control 128.
long sysMouseState(int buttonNumber, unsigned modifiers);
// The kit word of the buttons held now, from the pressed-buttons mask: the value 1 is left, 2 right,
// 3 or more middle (so left and right together read as middle); plus the key bits. Left with
// Control reads as right.
long sysPressedButtonsState(unsigned pressedMask, unsigned modifiers);

// A mouse event; the location is in the parent view's coordinates.
struct SysMouseEvent {
    double x = 0;
    double y = 0;
    int button = 0; // 0 left, 1 right, 2 middle, 3 and 4 extra buttons
    unsigned modifiers = 0;
    int clickCount = 1;
};

struct SysWheelEvent {
    double x = 0;
    double y = 0;
    float deltaX = 0;
    float deltaY = 0;
    unsigned modifiers = 0;
};

// What a drag offers: a text, a list of file names, or something the kit cannot take.
struct SysDragInfo {
    enum Kind { kString, kFiles, kOther };
    Kind kind = kOther;
    std::vector<std::string> items;
};

// Where a key went that a view was offered.
enum class SysKeyRoute { kEditor, kPreviousKeyView, kNextKeyView, kNextResponder };

// The cursors the native layer shows.
enum class SysCursor {
    kArrow,
    kResizeLeftRight,
    kResizeUpDown,
    kCrosshair,
    kDragCopy,
    kNotAllowed,
    kOpenHand
};
SysCursor sysCursorFor(VSTGUI::CCursorType type);

// The answer of the drag operations: a generic drag.
inline constexpr int kSysDragOperationGeneric = 16;

// The view a host lends a plug-in window, and the window it sits in. Its pixels are its native
// views composed at their places and magnifications (transparent elsewhere). A frame made on any
// other pointer runs without a native view. A parent view that lends an X11 window (the host's
// window on an X server) gets its native views as child windows of that window, besides.
class SysParentView {
public:
    SysParentView(int width, int height);
    SysParentView(unsigned long x11Window, int width, int height);
    ~SysParentView();
    SysParentView(const SysParentView&) = delete;
    SysParentView& operator=(const SysParentView&) = delete;

    // True for a pointer to a live parent view (the pointer a frame was given as its system window).
    static SysParentView* fromSystemWindow(void* systemWindow);

    // the X11 window lent; 0 for none
    unsigned long x11Window() const { return xParent; }
    int width() const { return viewWidth; }
    int height() const { return viewHeight; }
    void setFrameSize(int width, int height);
    // The size of the lent window that its views last answered (at first the size it was made
    // with): a request of theirs made before the window changed again answers an old size.
    int followedWidth() const { return answeredWidth; }
    int followedHeight() const { return answeredHeight; }

    // The window around the view; without one, zooming leaves the sizes alone.
    void putInWindow(const VSTGUI::CRect& frame);
    bool hasWindow() const { return inWindow; }
    const VSTGUI::CRect& windowFrame() const { return window; }
    // A view lent only to draw a picture of the editor (a screenshot): the size it is given is
    // nobody's choice to remember.
    void setForPicture(bool picture) { forPicture = picture; }
    bool isForPicture() const { return forPicture; }

    // The native views on it, back to front.
    const std::vector<SysNativeView*>& subviews() const { return children; }

    // The composed pixels; straight alpha, transparent outside.
    VSTGUI::CColor pixel(long x, long y);
    // Writes the composed pixels as a PNG file, whole or not at all, never over a file of
    // `reads`; false with a message.
    bool writePNG(const std::string& path, std::string& error,
                  const std::vector<SysSafeFile::Input>& reads = {});
    cairo_surface_t* surface();

private:
    friend class SysNativeView;
    friend class SysNativeViewLayer;
    void compose();

    uint32_t magic;
    unsigned long xParent = 0;
    int viewWidth;
    int viewHeight;
    int answeredWidth;
    int answeredHeight;
    bool inWindow = false;
    bool forPicture = false;
    VSTGUI::CRect window;
    std::vector<SysNativeView*> children;
    cairo_surface_t* composed = nullptr;
    bool composeNeeded = true;
};

// The native view of one frame (the stand-in of the AppKit view class that hosts it).
class SysNativeView {
public:
    CFrame* getVstFrame() const { return frame; }
    SysParentView* superview() const { return parent; }
    SysNativeViewLayer* layer() const { return owner; }
    // The view's rectangle in its superview (in the scroll view's document when zoomed).
    const VSTGUI::CRect& frameRect() const { return rect; }
    bool isInZoomScrollView() const { return zoomed; }
    // the zoom scroll view's rectangle in the parent, and its magnification (1 without one)
    const VSTGUI::CRect& scrollFrame() const { return scroll; }
    float magnification() const { return zoomed ? scale : 1.0f; }
    bool isFirstResponder() const { return firstResponder; }
    // the view's X11 window when its parent lends one; 0 otherwise
    unsigned long x11Window() const { return xwindow; }
    // No when the frame is transparent; else whether its background bitmap has no alpha channel,
    // or, without one, whether its background colour is fully opaque.
    bool isOpaque() const;

    // Drawing. Rectangles are in the view's coordinates (the frame's).
    void setNeedsDisplayInRect(const VSTGUI::CRect& area);
    const std::vector<VSTGUI::CRect>& dirtyRects() const { return dirty; }
    // Draws what needs drawing: each rectangle grown by one pixel before and two after, the frame
    // first and the text overlays above it. True when anything was drawn.
    bool displayIfNeeded();
    cairo_surface_t* surface() const { return pixels; }
    VSTGUI::CColor pixel(long x, long y) const;
    // Moves the pixels of the area by the offset and marks the uncovered strips for redrawing.
    void scrollRect(const VSTGUI::CRect& area, const VSTGUI::CPoint& offset);
    // A new rectangle in the superview (its surface follows the size).
    void resize(const VSTGUI::CRect& frame);

    // Events; locations are in the parent view's coordinates.
    VSTGUI::CPoint toViewPoint(double x, double y) const;
    VSTGUI::CMouseEventResult mouseDown(const SysMouseEvent& event);
    VSTGUI::CMouseEventResult mouseUp(const SysMouseEvent& event);
    // A move without buttons (the event's button is not looked at).
    VSTGUI::CMouseEventResult mouseMoved(const SysMouseEvent& event);
    // A move with the event's button held.
    VSTGUI::CMouseEventResult mouseDragged(const SysMouseEvent& event);
    void mouseExited();
    void scrollWheel(const SysWheelEvent& event);
    SysKeyRoute keyDown(VstKeyCode key);
    SysKeyRoute keyUp(VstKeyCode key);
    int draggingEntered(const SysDragInfo& drag, double x, double y);
    int draggingUpdated(double x, double y);
    void draggingExited();
    bool performDragOperation(double x, double y);
    VSTGUI::CDragContainer* dragContainer() const { return drag; }
    // The pointer in the view's coordinates as of the last event; false when it is not known.
    bool mouseLocation(VSTGUI::CPoint& where) const;

    // Files the frame asked to drag out of the editor, with the point the drag started at.
    struct DragOut {
        std::string path;
        VSTGUI::CPoint from;
    };
    const std::vector<DragOut>& draggedOutFiles() const { return dragOuts; }
    // The text overlays laid over the frame, in the order they were added.
    const std::vector<SysTextOverlay*>& overlays() const { return textOverlays; }

private:
    friend class SysNativeViewLayer;
    friend class SysParentView;
    friend class SysTextOverlay;
    friend class SysX11Display;
    SysNativeView(SysNativeViewLayer* owner, CFrame* frame, SysParentView* parent, const VSTGUI::CRect& rect);
    ~SysNativeView();
    long translate(const SysMouseEvent& event, bool withButton) const;
    VSTGUI::CPoint track(const SysMouseEvent& event);
    void detach();
    VSTGUI::CRect bounds() const;
    void releaseDrag();

    SysNativeViewLayer* owner;
    CFrame* frame;
    SysParentView* parent;
    VSTGUI::CRect rect;
    bool zoomed = false;
    VSTGUI::CRect scroll;
    float scale = 1.0f;
    bool firstResponder = false;
    cairo_surface_t* pixels = nullptr;
    std::vector<VSTGUI::CRect> dirty;
    VSTGUI::CDragContainer* drag = nullptr; // one reference held
    VSTGUI::CPoint pointer;
    bool pointerKnown = false;
    std::vector<DragOut> dragOuts;
    std::vector<SysTextOverlay*> textOverlays;
    unsigned long xwindow = 0;
};

// The layer the kit's frames reach: it makes, zooms, invalidates and destroys the native views,
// answers the screen size and the mouse state, sets cursors, opens manuals and links, and lays text
// overlays over text edits. Install it with CNativeViewLayer::install; it uninstalls itself when
// it goes.
class SysNativeViewLayer : public VSTGUI::CNativeViewLayer {
public:
    SysNativeViewLayer();
    ~SysNativeViewLayer() override;
    SysNativeViewLayer(const SysNativeViewLayer&) = delete;
    SysNativeViewLayer& operator=(const SysNativeViewLayer&) = delete;

    // CNativeViewLayer. A frame whose system window is not a SysParentView gets no view.
    void* createView(CFrame* frame, const VSTGUI::CRect& size) override;
    void destroyView(void* view, bool isAudioUnit) override;
    void zoomView(void* view, float factor, int widthChange, int heightChange) override;
    // Any thread: while the frame's plug-in is busy the marking is posted to the main thread
    // (runPosted); otherwise it is done at once, which must be on the main thread.
    void invalidRect(void* view, const VSTGUI::CRect& rect) override;
    bool getScreenSize(int& width, int& height) override;
    // X11 form: the host window's size over the view's magnification.
    bool getShownSize(void* view, VSTGUI::CCoord& width, VSTGUI::CCoord& height) override;
    bool getMouseLocation(void* view, VSTGUI::CPoint& where) override;
    bool getMouseButtons(long& buttons) override;
    void setCursor(VSTGUI::CCursorType type) override;
    // Recorded; in the X11 form also opened with the desktop's opener.
    void openManual(const char* name) override;
    void openURL(const char* url) override;
    void* addTextField(CFrame* frame, VSTGUI::CTextEdit* edit) override;
    void moveTextField(void* field, VSTGUI::CTextEdit* edit) override;
    void removeTextField(void* field) override;
    std::string getTextFieldText(void* field) override;

    // The display pass: the window system's events (X11 form), posted markings, then every view
    // that needs it draws (and shows what it drew in its window), then overlays and views removed
    // since the last pass are freed.
    void display();
    // Whether views are shown in X11 windows now (a connection to the X server is open).
    bool hasX11Display() const { return x11 != nullptr; }
    // Applies the markings posted while a plug-in was busy (main thread).
    void runPosted();
    size_t postedCount() const;
    void drainAutoreleasePool();

    // The native view behind a handle the layer gave out; null for any other pointer.
    SysNativeView* viewOf(void* handle) const;
    SysTextOverlay* overlayOf(void* handle) const;
    const std::vector<SysNativeView*>& views() const { return liveViews; }

    // The window a view's parent view lends was sized by its host (X11 form): the frame's editor
    // may follow it (followParentSize).
    void parentWindowResized(SysNativeView* view, int width, int height);

    // The main screen; without one its size is not known.
    void setScreenSize(int width, int height);
    void removeScreen();

    // The window system's mouse buttons (SysPressedButton bits) and the keys of the current event;
    // events keep them up to date.
    void setPressedMouseButtons(unsigned mask) { pressedMask = mask; }
    unsigned pressedMouseButtons() const { return pressedMask; }
    void setCurrentModifiers(unsigned modifiers) { currentKeys = modifiers; }

    SysCursor cursor() const { return currentCursor; }
    // What was opened, in order: the manual's folder (its Linux place) or the URL.
    const std::vector<std::string>& openedLocations() const { return opened; }

    // The text that cut and copy put on the pasteboard and paste takes.
    std::string pasteboard;
    // The overlay that has the keyboard focus; null when none.
    SysTextOverlay* firstResponder() const { return focusOverlay; }

protected:
    // Whether the frame's plug-in object is busy (its busy counter is not 0); any thread.
    virtual bool isPluginBusy(CFrame* frame);
    // Before a view draws: the editor's one-shot size check against the window's size (0 x 0
    // without a window). The view may be gone afterwards.
    virtual void checkEditorSize(CFrame* frame, int windowWidth, int windowHeight);
    // The editor's current (zoomed) size and its unzoomed width: by default its VST2 rectangle and
    // the frame's width. A view is made zoomed when the two widths differ.
    virtual void editorSize(CFrame* frame, long& width, long& height, long& originalWidth);
    // The host's window around the frame's view is now width x height; by default nothing follows.
    virtual void followParentSize(CFrame* frame, int width, int height);

private:
    friend class SysNativeView;
    friend class SysTextOverlay;
    struct Posted {
        SysNativeView* view;
        VSTGUI::CRect rect;
    };
    void trackButton(int button, bool down);
    void setFocusOverlay(SysTextOverlay* overlay) { focusOverlay = overlay; }
    void overlayGone(SysTextOverlay* overlay);
    void closeIdleX11();

    std::vector<SysNativeView*> liveViews;
    std::vector<SysNativeView*> releasedViews;
    std::vector<std::unique_ptr<SysTextOverlay>> liveOverlays;
    std::vector<std::unique_ptr<SysTextOverlay>> releasedOverlays;
    mutable std::mutex viewsMutex; // liveViews against lookups from invalidRect
    mutable std::mutex postMutex;
    std::vector<Posted> posted;
    bool screenKnown = false;
    int screenWidth = 0;
    int screenHeight = 0;
    unsigned pressedMask = 0;
    unsigned currentKeys = 0;
    SysCursor currentCursor = SysCursor::kArrow;
    std::vector<std::string> opened;
    SysTextOverlay* focusOverlay = nullptr;
    std::unique_ptr<SysX11Display> x11;
    bool pumping = false;
};

} // namespace qxsys
