#pragma once
// Editors of button and list lines: a row of bitmap cells showing the current line, one per step,
// with the step at the play position drawn from a second bitmap. QxBtnLineView toggles, steps,
// paints and erases button states; QxListLineView picks each step's choice from a popup grid
// (QxListLineViewMenu), steps it with Command-clicks and the wheel, drags it vertically or paints
// one step's choice across others. Both take an undo snapshot of the line before most mouse edits
// and open their owner's extra menu on a Shift-right-click. GUI thread only; the line, the
// bitmaps and the extra menu stay the owner's.
#include "QxBtnLine.h"
#include "QxControl.h"
#include "QxListLine.h"

#include <cstdint>

// Shared by both views: the step under a point and the drawing of a row of cells.
class QxLineViewBase : public QxControl, public VSTGUI::CControlListener {
public:
    QxLineViewBase(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame)
        : QxControl(size, listener, tag, frame) {}

    void addMenu(QxControl* extraMenu) override { menu = extraMenu; }

    // -1 when the point lies on no step. Cells are (mouseable width / steps) wide, both edges
    // included; a point on a border belongs to the lower step.
    long stepAt(const VSTGUI::CPoint& where) const;
    // The input cell's width in pixels (0 for a line without steps).
    long cellWidth() const;
    bool insideMouseArea(const VSTGUI::CPoint& where) const;

    QxControl* menu = nullptr;
    VSTGUI::CBitmap* stepBitmap = nullptr;
    VSTGUI::CBitmap* positionBitmap = nullptr;

protected:
    // The line's values are frame numbers; frameOffset is subtracted, a negative frame not drawn.
    void drawCells(VSTGUI::CDrawContext* context, const QxLineBase& line, int frameOffset, bool skipZero);
    // Extra menu at the press point; answers 3.
    VSTGUI::CMouseEventResult openExtraMenu(const VSTGUI::CPoint& where, long step);
    virtual uint64_t steps() const = 0;

    uint64_t lastPlayPosition = 0;
    uint64_t lastCurrentLine = 0;
    uint64_t pressedStep = 0;
    float dragValue = 0.0f;
};

class QxBtnLineView : public QxLineViewBase {
public:
    QxBtnLineView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);

    void valueChanged(VSTGUI::CControl*) override { setDirty(true); }
    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    QxBtnLine* line = nullptr;
    int32_t mode = 0; // 1: exclusive, at most one step set
    bool notifyListener = false;
    bool zeroHasFrame = false; // false: 0 is not drawn and k shows frame k - 1

    bool isPressed() const { return pressed; }

protected:
    uint64_t steps() const override { return line ? line->numSteps : 0; }

private:
    void notify();
    void exclusiveToggle(long step);

    bool dragged = false;
    bool pressed = false;
    bool toggled = false;
};

class QxListLineView;

// A grid of choices shown over the list view; numbered row by row.
class QxListLineViewMenu : public QxControl {
public:
    QxListLineViewMenu(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned) override {}
    void looseFocus() override;
    // Choice index's cell inside the popup.
    VSTGUI::CRect& getRect(VSTGUI::CRect& r, long index) const;

    uint64_t columns = 0;
    uint64_t rows = 0;
    int64_t originX = 0;
    int64_t originY = 0;
    VSTGUI::CBitmap* bitmap = nullptr;
    VSTGUI::CBitmap* selectedBitmap = nullptr;
    VSTGUI::CBitmap* hoverBitmap = nullptr;
    int8_t valueOffset = 0;
    uint64_t step = static_cast<uint64_t>(-1);
    int32_t hoverEntry = -1;
    int32_t cellWidth = 10;
    int32_t cellHeight = 10;
    QxListLineView* owner = nullptr;
    QxListLine* line = nullptr;

private:
    // The first choice whose cell holds the point (relative to the popup); -1 when none.
    long choiceAt(double x, double y) const;
    void drawCell(VSTGUI::CDrawContext* context, VSTGUI::CBitmap* from, long index);
};

class QxListLineView : public QxLineViewBase {
public:
    QxListLineView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                   bool noPopup);
    ~QxListLineView() override;

    // The popup's choice.
    void valueChanged(VSTGUI::CControl* control) override;
    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    void onMouseCancelled(unsigned /*mouseIndex*/) override { pressed = false; }
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    QxListLine* line = nullptr;
    QxListLineViewMenu* popup = nullptr;
    int32_t popupOffsetY = 0;
    int32_t popupOffsetX = 0;
    int32_t popupPlacement = 0; // 1: centred over the pressed step's cell
    int32_t dragMode = 0;       // 0 popup, 1 vertical drag, 2 automatic
    int32_t dragThreshold = 3;
    float dragSensitivity = 0.01f;
    bool zeroIsEmpty = false; // 0 not drawn, k shows frame k - 1, choice k writes k + 1

    // what the popup tells back when it closes
    bool popupShown = false;
    bool frameRedrawRequest = false;

    int32_t getDragState() const { return dragState; }
    float getDragValue() const { return dragValue; }
    bool isPressed() const { return pressed; }

protected:
    uint64_t steps() const override { return line ? line->numSteps : 0; }

private:
    void openPopup(long step, const VSTGUI::CPoint& where, bool fromRelease);
    void verticalDrag(const VSTGUI::CPoint& where, float sensitivity);
    void setStep(long step, float value);

    VSTGUI::CPoint dragStart;
    int32_t dragState = 0; // automatic mode: 0 undecided, 1 painting, 2 vertical
    bool pressed = false;
    bool verticalArmed = false;
};
