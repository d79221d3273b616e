#pragma once
// A view holding subviews in its own coordinates (a child at (0, 0) sits on the container's
// top-left corner), drawn in list order over the container's background (colour or bitmap),
// optionally through an offscreen. Mouse presses go to the topmost hit subview; each pointer
// index keeps its own mouse-down view, which then gets that pointer's moves and release.
#include "CView.h"

#include <vector>

namespace VSTGUI {

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Children. addView takes over the caller's reference; removeView with withForget releases it.
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, CRect& mouseableArea, bool mouseEnabled = true);
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    virtual bool isChild(CView* view) const;
    virtual long getNbViews() const { return static_cast<long>(children.size()); }
    // null for an index out of range
    virtual CView* getView(long index) const;
    // Moves the view to the index in drawing order (0 bottom); false when it is not a child.
    virtual bool changeViewZOrder(CView* view, long newIndex);
    // the topmost visible subview whose mouseable area holds where (parent coordinates)
    virtual CView* getViewAt(const CPoint& where, bool deep = false) const;
    // the view tracking that pointer's press, or null
    CView* getMouseDownView(unsigned mouseIndex) const;

    virtual void setBackgroundColor(const CColor color);
    virtual CColor getBackgroundColor() const { return backgroundColor; }
    virtual void setBackgroundOffset(const CPoint& p) { backgroundOffset = p; }
    virtual const CPoint& getBackgroundOffset() const { return backgroundOffset; }
    // Draws the container and its subviews through an offscreen of its size.
    virtual void useOffscreen(bool state);
    bool isUsingOffscreen() const { return bDrawInOffscreen; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool isDirty() const override;
    void invalid() override;
    void invalidRect(const CRect rect) override;

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    void onDragEnter(CDragContainer* drag, const CPoint& where) override;
    void onDragLeave(CDragContainer* drag, const CPoint& where) override;
    void onDragMove(CDragContainer* drag, const CPoint& where) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;

    CPoint& frameToLocal(CPoint& point) const override;
    CPoint& localToFrame(CPoint& point) const override;
    bool removed(CView* parent) override;
    bool attached(CView* parent) override;
    bool isTypeOf(const char* type) const override;

protected:
    // The container's rectangle in the coordinates its drawing and mouse operations receive; its
    // top-left corner is the origin of the subviews' coordinates.
    virtual CRect containerRect() const { return size; }
    // Asks dirty subviews (or the whole container when it is dirty itself) to invalidate.
    void invalidDirtyViews();
    // Background of the part of the container under updateRect (container coordinates).
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);
    // Background and subviews under updateRect, with context's offset on the container's corner.
    void drawContents(CDrawContext* context, const CRect& updateRect);

    std::vector<CView*> children; // drawing order: first at the bottom
    CView* mouseDownViews[2] = {nullptr, nullptr};
    CView* dragView = nullptr;
    CColor backgroundColor = kBlackCColor;
    CPoint backgroundOffset;
    bool bDrawInOffscreen = false;

private:
    friend class CView;
    // a child going away without removeView
    void forgetChild(CView* view);
    CView* viewUnder(const CPoint& local) const;
};

} // namespace VSTGUI
