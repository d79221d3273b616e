#pragma once
// QxControl: the base of every control and view of the framework's control library. It offers
// registration in the frame's control list, a per-tick update() hook, timed info views, visibility
// layers, the modal display protocol (showModal/looseFocus), a drop shadow, mouse margins,
// placement inside an own container, frame default colours and font, a control kind for routing,
// and the undo hook. All operations run on the GUI thread.
#include "vstgui.h"

#include <cstdint>
#include <vector>

class QxFrame;
class QxPictureFont;
class QxChunkableClass;

// Control kinds the framework routes and looks up by.
enum QxControlTypes : int32_t {
    kQxControlPlain = 0,
    kQxControlDisplay = 1,
    kQxControlKnob = 2,
    kQxControlOptionMenu = 3,
    kQxControlTextEdit = 5,
    kQxControlButton = 7,
    kQxControlImage = 8,
    kQxControlKeyboard = 9,
    kQxControlViewContainer = 10,
    kQxControlMenuHelper = 11,
    kQxControlMouseArea = 13,
};

// How a modal view closes and how the frame routes presses beside it.
enum QxModalMode : int32_t {
    kQxModalDefault = 0,       // frame: a press outside the close area passes to the views below
    kQxModalKitAdd = 1,        // re-added on top by the kit container's addView
    kQxModalCloseOutside = 2,  // container closes on a click outside
    kQxModalCloseInside = 3,   // container closes on a click inside that no child takes
    kQxModalCloseAnyClick = 4, // container closes on any click no child takes
    kQxModalCloseAfterUp = 5,  // as 4, and again after the mouse-up
    kQxModalPassOutside = 6,   // frame: outside press passes on, the outside release closes
    kQxModalKeepOutside = 7,   // frame: outside presses pass on, the popup stays open
    kQxModalKeepOutside2 = 8,  // as 7
    kQxModalCloseAndPass = 9,  // frame: an outside press closes and still reaches the views below
    kQxModalNone = 10,         // a container's start value; as fixed mode: not fixed
};

// Background style bits read by containers.
enum QxStyleFlags : int32_t {
    kQxStyleNone = 1,
    kQxStyleFill = 2,
    kQxStyleBitmap = 4,
    kQxStyleShadow = 8,
    kQxStyleNineSlice = 16,
};

namespace qxgui {
// Whether p lies in r with its right and bottom edges included, as the controls' mouse areas are.
inline bool insideInclusive(const VSTGUI::CRect& r, const VSTGUI::CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
} // namespace qxgui

class QxControl : public VSTGUI::CControl {
public:
    QxControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
              VSTGUI::CBitmap* background = nullptr);
    ~QxControl() override;

    void draw(VSTGUI::CDrawContext* context) override;
    bool isDirty() const override;
    void setVisible(bool state) override;
    bool isVisible() const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    // Whether the control takes a second press (mouse index 1) while one is held. The kit's
    // routing asks acceptsSecondMouse, which answers this for every control.
    virtual bool supportsMultiTouchMousing() const { return false; }
    bool acceptsSecondMouse() const final { return supportsMultiTouchMousing(); }
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint& where, const long buttons = -1) override;
    bool onDrop(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) override { return false; }
    // Sets the view rectangle (dirty) and the mouseable area to it grown by the mouse margins.
    // Subclasses that override it apply the margins the same way.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void looseFocus() override;

    // Own operations.
    virtual bool dropRequest(void**, int, int, VSTGUI::CPoint&, bool) { return false; }
    virtual void doModal() {}
    virtual void showModal(QxModalMode mode, VSTGUI::CPoint* where = nullptr, long id = 0,
                           VSTGUI::CRect* area = nullptr, bool flag = false);
    virtual VSTGUI::CRect getSizeDirect() const { return size; }
    // Places this info view beside the owner's rectangle (right of it at the left edge, else left).
    virtual void autoPlacement(const VSTGUI::CRect& ownerRect);
    virtual const char* getInfoText() { return "no info"; }
    virtual bool isViewContainer() const { return false; }
    virtual long getVirtualHeight() const { return size.bottom - size.top; }
    // per frame idle tick; runs the info-view timing
    virtual void update(VSTGUI::CDrawContext* context);
    virtual void setViewAndMouseSize(VSTGUI::CRect r);
    // Inside an own container: placed at r's corner relative to it (r's size unused).
    virtual void setViewAndMouseSizeVCAware(VSTGUI::CRect r);
    virtual void addMenu(QxControl*) {}
    virtual void setAdditionalID(long) {}
    virtual void setAdditionalIDOffset(long) {}
    virtual long getAdditionalID() { return -1; }
    virtual long getAdditionalIDOffset() { return -1; }
    virtual void setMouseOverControl(QxControl* info);
    virtual void setMouseControl(QxControl* info);
    // The open flag of an option menu's overlay (kind 11); the frame routes by it.
    virtual bool getOpenFlag() const { return false; }
    // An image (kind 8) keeps its own destination rectangle; moving the control moves it along.
    virtual void setImageRect(const VSTGUI::CRect&) {}
    virtual void offsetImageRect(long dx, long dy) { (void)dx, (void)dy; }

    // Convenience: setViewSize with a rectangle that need not be an lvalue.
    void setViewRect(const VSTGUI::CRect& r) {
        VSTGUI::CRect c(r);
        setViewSize(c, true);
    }

    bool getVCRelatedPosition(int& x, int& y);
    void setRectDirty(VSTGUI::CRect r, bool);
    void adjustAlignment(int mode, int dy, int dx, float factor);
    void fixPosition();
    bool checkForOverlapAndFail(const VSTGUI::CRect& r) const;

    void showInfo();
    void hideInfo();
    void updateInfo();

    // Drop shadow right of and below r, ring by ring.
    void drawShadow(VSTGUI::CDrawContext* context, VSTGUI::CRect* r);

    // Undo hook, run before a change by the user (nothing in a product without snapshot undo).
    void QxBeginEdit();
    void QxBeginEditChunkClass(QxChunkableClass* object);

    // A layer bit of a 128-bit mask.
    static bool layerBit(const uint32_t* mask, int layer);
    static void setLayerBit(uint32_t* mask, int layer, bool on);

    QxFrame* frame;
    VSTGUI::CColor backColor = VSTGUI::kBlueCColor;
    VSTGUI::CColor fontColor = VSTGUI::kWhiteCColor;
    float fontSpace = 0;
    int32_t mouseMargins[4] = {0, 0, 0, 0}; // left, top, right, bottom
    QxControl* previousModal = nullptr;
    int32_t undoMode = 0; // 0 none, 1 the tag's parameter, 2 the whole state
    QxPictureFont* pictureFont = nullptr;
    uint32_t* layerMask = nullptr; // four words, shared, borrowed
    VSTGUI::CFontRef font = nullptr;
    std::vector<QxControl*> mouseOverControls;
    std::vector<QxControl*> mouseControls;
    int32_t styleFlags = kQxStyleNone;
    int32_t layer = 0;
    int32_t kind = kQxControlPlain;
    int32_t fontSize = 0;
    int64_t hideInfoTime = -1;
    int64_t showInfoTime = -1;
    int32_t shadowAlpha = 128;
    int32_t shadowAlphaStep = -20;
    int32_t shadowWidth = 5;
    bool visible = true;
    bool alphaDraw = false;
    bool editFlag = true;
    bool infoShown = false;
    bool autoPlace = true;

    // The own container that lists (and owns) this control; null when none.
    class QxViewContainer* owner = nullptr;

protected:
    // Moves the view to a new top-left corner keeping its size; the mouseable area moves along
    // (an image's destination rectangle too).
    void moveTo(long x, long y);
    friend class QxViewContainer;
};

// A rectangle of the size of box beside anchor with gap pixels between: side 0 left, 1 right,
// 2 above, 3 below (centred on the other axis); negative corners are pushed to 0.
VSTGUI::CRect calcPosition(int side, const VSTGUI::CRect& anchor, const VSTGUI::CRect& box, int gap);
