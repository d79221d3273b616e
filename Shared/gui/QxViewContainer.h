#pragma once
// QxViewContainer: the framework's own container. It owns child controls placed relative to its
// top-left corner (frame coordinates throughout), draws a background by style (fill, bitmap,
// nine-slice), optionally through an offscreen, routes mouse (two pointers by index), wheel, key
// and drag events to the children, tracks the hovered child, and opens as a modal popup that
// closes by a per-popup rule. GUI thread only.
#include "QxControl.h"
#include "QxResizableBackground.h"

#include <vector>

class QxViewContainer : public QxControl {
public:
    struct Child {
        QxControl* control = nullptr;
        int64_t x = 0;
        int64_t y = 0;
        bool owned = true;
    };
    using Callback = void (*)(QxViewContainer* container, void* data);

    QxViewContainer(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    ~QxViewContainer() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    bool isDirty() const override;
    void invalid() override;
    void setVisible(bool state) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool supportsMultiTouchMousing() const override { return true; }
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool hitTest(const VSTGUI::CPoint& where, const long buttons = -1) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    void looseFocus() override;
    bool isTypeOf(const char* type) const override;
    void showModal(QxModalMode mode, VSTGUI::CPoint* where = nullptr, long id = 0,
                   VSTGUI::CRect* area = nullptr, bool flag = false) override;
    bool isViewContainer() const override { return true; }
    void update(VSTGUI::CDrawContext* context) override;
    // Containers take the rectangle as mouseable area (no margins) and carry their children along.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void setAdditionalID(long id) override { additionalID = id; }
    long getAdditionalID() override { return static_cast<long>(additionalID); }

    // x == -10000 keeps the child where it is and stores (0, 0).
    virtual void addControl(QxControl* control, int x, int y);
    virtual void addControlCenterX(QxControl* control, int y);
    virtual void setAllVisible(bool state);
    virtual void setAllDirty(bool state);
    virtual void setControlPositionAbsolut(VSTGUI::CPoint& p, int tag);
    virtual void setPos(int tag, long x, long y, int width, int height);
    virtual void setNewRelativePosition(VSTGUI::CPoint p, int tag);
    virtual void setNewWidthHeight(int tag, int width, int height);
    virtual bool looseFocusWanted(VSTGUI::CPoint& where);
    virtual bool hasActiveMousing();
    virtual void sendMouseUpToActiveMousingControls();
    // the area outside of which a press counts as outside for closing
    virtual VSTGUI::CRect getSizeForClose() { return size; }

    // Takes the child out of the list without deleting it.
    void removeControl(QxControl* control);
    void removeAll();
    void readjustControl(QxControl* control, int x, int y);
    void readjustAllControls(int dx, int dy);
    void getRelativeCtrlPos(QxControl* control, int& x, int& y);
    void optimiseSize();
    QxControl* getControlByTag(long tag);
    Child* getControlPosByTag(long tag);
    QxControl* getControlByType(int kind);
    QxControl* getFirstControl();
    QxControl* getViewAt(VSTGUI::CPoint where);
    QxControl* getCurrentView();
    void hideInfos();
    void enableOffscreen();
    void setValueAndSend(float value, float second);
    const std::vector<Child>& getChildren() const { return children; }

    Callback showCallback = nullptr;
    void* showCallbackData = nullptr;
    Callback updateCallback = nullptr;
    void* updateCallbackData = nullptr;
    VSTGUI::COffscreenContext* offscreen = nullptr;
    QxControl* mouseDownControls[2] = {nullptr, nullptr};
    QxControl* hoverControl = nullptr;
    QxControl* dragTarget = nullptr;
    QxResizableBackground nineSlice;
    int32_t fixedModalMode = kQxModalNone;
    int32_t modalMode = kQxModalNone;
    int64_t additionalID = -1;
    float* openIndicator = nullptr;
    float secondValue = 1.0f;
    bool ignoreNextMouseUp = false;
    bool hitTestChildren = true;

protected:
    std::vector<Child> children;

private:
    Child* find(QxControl* control);
    void placeChild(const Child& child);
    void drawBackground(VSTGUI::CDrawContext* target, const VSTGUI::CRect* update);
    QxControl* topmostHit(const VSTGUI::CPoint& where, long buttons);
};
