#pragma once
// The kit's view: a rectangle in its parent's coordinates with a mouseable area, dirty and
// visibility flags, an optional background bitmap, and the mouse, wheel, key and drag operations
// that containers route to it. Mouse operations carry the index (0 or 1) of the pointer. All
// operations run on the main thread.
#include "AEffect.h"
#include "VSTGUITypes.h"

namespace VSTGUI {

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // Drawing
    // Draws the background bitmap over the view.
    virtual void draw(CDrawContext* context);
    // draw, then not dirty
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    // whether the update rectangle touches the view
    virtual bool checkUpdate(const CRect& updateRect) const;
    virtual bool isDirty() const { return bDirty; }
    virtual void setDirty(bool state = true) { bDirty = state; }
    // Asks for the rectangle (this view's coordinates) to be redrawn; only while attached.
    virtual void invalidRect(const CRect rect);
    // not dirty, and the view's rectangle redrawn
    virtual void invalid();
    virtual void setVisible(bool state);
    virtual bool isVisible() const { return bVisible; }

    // Mouse (where is in the parent's coordinates)
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex);
    // Ends a tracked press of that pointer without a release.
    virtual void onMouseCancelled(unsigned mouseIndex);
    // Whether the view may take a press of the other pointer while it tracks one.
    virtual bool acceptsSecondMouse() const { return false; }
    virtual CMouseEventResult onMouseEntered(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const long& buttons);
    // whether where lies in the mouseable area
    virtual bool hitTest(const CPoint& where, const long buttons = -1);
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    // The horizontal axis reaches the one-axis form with the distance negated.
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const long& buttons);
    virtual void setMouseEnabled(bool enable) { bMouseEnabled = enable; }
    virtual bool getMouseEnabled() const { return bMouseEnabled; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    virtual CRect& getMouseableArea(CRect& rect) const { return rect = mouseableArea; }
    virtual const CRect& getMouseableArea() const { return mouseableArea; }

    // Drag and drop
    virtual bool onDrop(CDragContainer* drag, const CPoint& where);
    virtual void onDragEnter(CDragContainer* drag, const CPoint& where);
    virtual void onDragLeave(CDragContainer* drag, const CPoint& where);
    virtual void onDragMove(CDragContainer* drag, const CPoint& where);

    // Keys: -1 when not taken
    virtual long onKeyDown(VstKeyCode& keyCode);
    virtual long onKeyUp(VstKeyCode& keyCode);

    // Geometry
    // Sets the view rectangle (the mouseable area follows when it equalled the old rectangle).
    virtual void setViewSize(CRect& rect, bool invalid = true);
    virtual CRect& getViewSize(CRect& rect) const { return rect = size; }
    virtual const CRect& getViewSize() const { return size; }
    // the part of the view inside all its parents, in the parent's coordinates
    virtual CRect getVisibleSize() const;
    virtual void parentSizeChanged() {}
    // Convert between the frame's coordinates and the coordinates this view is placed in.
    virtual CPoint& frameToLocal(CPoint& point) const;
    virtual CPoint& localToFrame(CPoint& point) const;
    virtual void setAutosizeFlags(long flags) { autosizeFlags = flags; }
    virtual long getAutosizeFlags() const { return autosizeFlags; }

    // Focus
    virtual void looseFocus() {}
    virtual void takeFocus() {}
    virtual bool wantsFocus() const { return bWantsFocus; }
    virtual void setWantsFocus(bool state) { bWantsFocus = state; }

    // Background (the view keeps a reference to the bitmap)
    virtual void setBackground(CBitmap* background);
    virtual CBitmap* getBackground() const { return pBackground; }
    virtual void setTransparency(bool state) { bTransparencyEnabled = state; }
    virtual bool getTransparency() const { return bTransparencyEnabled; }

    // Hierarchy
    virtual bool removed(CView* parent);
    virtual bool attached(CView* parent);
    bool isAttached() const { return bIsAttached; }
    CView* getParentView() const { return pParentView; }
    void setParentView(CView* parent) { pParentView = parent; }
    CFrame* getFrame() const { return pParentFrame; }
    void setParentFrame(CFrame* frame) { pParentFrame = frame; }
    virtual VSTGUIEditorInterface* getEditor() const;
    virtual bool isTypeOf(const char* type) const;

    // Layers: a subclass that draws through a layer of its own receives it here.
    virtual void setLayerOffscreen(COffscreenContext* offscreen) { (void)offscreen; }
    // false: remembers the rectangle and moves the view to the origin, keeping its size (to draw
    // into a layer of its own size); true: restores the remembered rectangle.
    void setLayerSize(bool restore);

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* pParentFrame = nullptr;
    CView* pParentView = nullptr;
    CBitmap* pBackground = nullptr;
    long autosizeFlags = 0;
    bool bDirty = false;
    bool bMouseEnabled = true;
    bool bTransparencyEnabled = false;
    bool bWantsFocus = false;
    bool bIsAttached = false;
    bool bVisible = true;

private:
    friend class CViewContainer;
    CViewContainer* kitContainer = nullptr; // the kit container that holds this view
    CRect layerSavedSize;
};

} // namespace VSTGUI
