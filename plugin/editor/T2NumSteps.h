#pragma once
// T2NumSteps: the loop-range bar over the 32 steps, with the playing step; each drag one undo step.
#include "QxControl.h"

#include <cstdint>

class T2Engine;
class T2GuiHelper;

class T2NumSteps : public QxControl {
public:
    static constexpr int kStepWidth = 52;

    // Takes its bitmaps from the frame's skin table.
    T2NumSteps(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
               T2Engine* engine);
    ~T2NumSteps() override = default;

    // The step under x (far below 0 left of the control).
    int stepAt(long x) const;
    // Applies the step under x to the edge or range being dragged; grab starts a range move.
    void adjustSteps(long x, bool grab);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;

    T2GuiHelper* guiHelper = nullptr;
    // the lanes view, redrawn while the range moves (set by the main view)
    VSTGUI::CView* lanesView = nullptr;
    T2Engine* engine;
    int shownPattern = -1;
    int dragKind = 0; // 0 start edge, 1 whole range, 2 end edge
    int grabOffset = -1;
    int32_t* loopStart = nullptr;
    int32_t* loopEnd = nullptr;
    int playStep = -1;
    bool hovered = false;
    int64_t hoverDelayMs = 250;
    int64_t hoverSince = 0;
    VSTGUI::CBitmap* stepBitmap = nullptr;
    VSTGUI::CBitmap* barLeft = nullptr;
    VSTGUI::CBitmap* barMiddle = nullptr;
    VSTGUI::CBitmap* barRight = nullptr;
    VSTGUI::CBitmap* barLeftLit = nullptr;
    VSTGUI::CBitmap* barRightLit = nullptr;
    bool lit = false;
    bool dragging = false;
    bool altMove = false;

private:
    void bindPattern();
    long clampX(long x) const;
};
