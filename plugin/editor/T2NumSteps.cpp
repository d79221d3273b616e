/*
 * Draws the loop range of the current pattern as a bar over the step grid, plus the playing step,
 * and lets the mouse drag the start edge, the end edge or the whole range. It reads and writes the
 * engine's per-pattern loopStart and loopEnd arrays through pointers that bindPattern sets, and
 * update re-binds them when the engine's pattern changes. Each drag pushes a loop-setting undo
 * command on mouse down and lets the undo manager drop it on mouse up. Hovering longer than
 * hoverDelayMs lights the bar's edge bitmaps.
 */
#include "T2NumSteps.h"

#include "QxFrame.h"
#include "QxSkinDraw.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2Engine.h"
#include "T2Skin.h"
#include "T2ValueCommands.h"

#include <algorithm>
#include <climits>

using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::kMouseEventHandled;
using VSTGUI::kMouseEventNotHandled;

T2NumSteps::T2NumSteps(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                       QxFrame* frame, T2Engine* engine)
    : QxControl(size, listener, tag, frame), engine(engine), hoverSince(frame ? frame->now() : 0) {
    stepBitmap = t2SkinBitmap(frame, 1003);
    barLeft = t2SkinBitmap(frame, 1069);
    barMiddle = t2SkinBitmap(frame, 1071);
    barRight = t2SkinBitmap(frame, 1072);
    barLeftLit = t2SkinBitmap(frame, 1070);
    barRightLit = t2SkinBitmap(frame, 1073);
    // The mouse area reaches 14 pixels left of the control and 18 above and below, so the edges
    // can be grabbed slightly outside the bar.
    setMouseableArea(VSTGUI::CRect(size.left - 14, size.top - 18, size.right, size.bottom + 18));
}

// An out-of-range pattern leaves the previous binding and shownPattern as they are.
void T2NumSteps::bindPattern() {
    if (!engine) return;
    const int pattern = engine->currentPattern.load();
    if (pattern < 0 || pattern >= kT2NumPatterns) return;
    shownPattern = pattern;
    loopStart = &engine->loopStart[pattern];
    loopEnd = &engine->loopEnd[pattern];
}

int T2NumSteps::stepAt(long x) const {
    if (x < size.left || size.width() <= 0) return INT_MIN / 4;
    // Scales the offset by 32.5 over the width and truncates. With a width of 1664 and an offset
    // of 104: 104 * 32.5 / 1664 = 2.03, so step 2.
    return static_cast<int>(static_cast<double>(x - size.left) * 32.5 / static_cast<double>(size.width()));
}

long T2NumSteps::clampX(long x) const {
    return std::clamp(x, static_cast<long>(size.left), static_cast<long>(size.right));
}

void T2NumSteps::adjustSteps(long x, bool grab) {
    if (!loopStart || !loopEnd) return;
    const int s = stepAt(x);
    int& start = *loopStart;
    int& end = *loopEnd;
    // Each edge drag keeps the range at least two steps long. With end 10 and step 9 under the
    // start edge, start becomes min(9, 8) = 8.
    if (dragKind == 0) {
        start = std::max(std::min(s, end - 2), 0);
    } else if (dragKind == 2) {
        // The end is exclusive, so the step under the mouse is included. The value is capped at 32
        // and kept at least start + 2.
        end = std::max(std::min(s + 1, 32), start + 2);
    } else if (grab) {
        // The grab call only records where in the range the mouse took hold. Edge drags apply
        // their step at once, even on grab.
        grabOffset = s - start;
    } else {
        // Moves the range at a fixed length and pins it to 0 or 32. With start 4, end 12 and a
        // grab offset of 2, step 30 gives n = 28 and 28 + 8 >= 32, so the range becomes 24..32.
        const int length = end - start;
        const int n = s - grabOffset;
        if (n < 0) {
            start = 0;
            end = length;
        } else if (n + length < 32) {
            start = n;
            end = n + length;
        } else {
            end = 32;
            start = 32 - length;
        }
    }
}

CMouseEventResult T2NumSteps::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!qxgui::insideInclusive(mouseableArea, where)) return kMouseEventNotHandled;
    if (!loopStart) bindPattern();
    if (!loopStart || !loopEnd) return kMouseEventNotHandled;
    const int start = *loopStart, end = *loopEnd;
    // The hot zone at each edge is one step wide, or a third of the range if the range is shorter
    // than three steps. A two-step range gives 2 * 52 / 3 = 34 pixels, so a middle part is left
    // for moving.
    const long zone = end - start < 3 ? (static_cast<long>(end - start) * kStepWidth) / 3 : kStepWidth;
    if (where.x < size.left + start * kStepWidth + zone)
        dragKind = 0;
    else if (where.x < size.left + end * kStepWidth - zone)
        dragKind = 1;
    else
        dragKind = 2;
    // Alt-dragging the whole range sends value 0 to the listener for the length of the drag.
    // onMouseUp sends value 1 when it ends.
    if (dragKind == 1 && (buttons & VSTGUI::kAlt)) {
        setValue(0);
        if (listener) listener->valueChanged(this);
        altMove = true;
    }
    QxUniClient* client = guiHelper ? guiHelper->plugin : nullptr;
    // The command is pushed before any change, so the whole drag becomes one undo step.
    if (client) client->undoManager.addCommand(new QxCommandLoopSetting(engine));
    if (frame) frame->setCursor(dragKind == 1 ? VSTGUI::kCursorHand : VSTGUI::kCursorHSize);
    adjustSteps(clampX(where.x), true);
    dragging = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2NumSteps::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Moves are ignored unless a button is held and the drag began in this control.
    if (!buttons || !dragging) return kMouseEventNotHandled;
    adjustSteps(clampX(where.x), false);
    if (lanesView) lanesView->invalid();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult T2NumSteps::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    if (frame) frame->setCursor(VSTGUI::kCursorDefault);
    // a drag that moved nothing leaves no undo step
    if (QxUniClient* client = guiHelper ? guiHelper->plugin : nullptr)
        client->undoManager.undoIfIgnorable(client);
    dragging = false;
    if (altMove) {
        setValue(1);
        if (listener) listener->valueChanged(this);
        altMove = false;
    }
    setDirty(true);
    return kMouseEventHandled;
}

// Resets the cursor only. The dragging and altMove flags stay as they were.
void T2NumSteps::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    if (frame) frame->setCursor(VSTGUI::kCursorDefault);
    setDirty(true);
}

CMouseEventResult T2NumSteps::onMouseEntered(CPoint& where, const long& buttons) {
    (void)buttons;
    if (!hovered && qxgui::insideInclusive(mouseableArea, where)) {
        hoverSince = frame ? frame->clock : 0;
        hovered = true;
    }
    return kMouseEventHandled;
}

CMouseEventResult T2NumSteps::onMouseExited(CPoint& where, const long& buttons) {
    (void)where, (void)buttons;
    hovered = false;
    if (lit) setDirty(true);
    lit = false;
    return kMouseEventHandled;
}

void T2NumSteps::update(CDrawContext* context) {
    if (engine) {
        if (engine->currentPattern.load() != shownPattern) {
            bindPattern();
            setDirty(true);
        }
        // The bar lights only after the hover delay, and never while a modal view is open.
        if (hovered && !lit && frame && !frame->modalView && frame->clock - hoverSince > hoverDelayMs) {
            lit = true;
            setDirty(true);
        }
        if (engine->currentStep != playStep) {
            playStep = engine->currentStep;
            setDirty(true);
        }
    }
    QxControl::update(context);
}

void T2NumSteps::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible() || !loopStart || !loopEnd) return;
    // The step bitmap is read at the playing step's column, so its columns line up with the steps.
    if (playStep >= 0 && stepBitmap) {
        const long x = size.left + static_cast<long>(playStep) * kStepWidth;
        stepBitmap->draw(context, VSTGUI::CRect(x, size.top + 10, x + kStepWidth, size.top + 34),
                         CPoint(static_cast<long>(playStep) * kStepWidth, 0));
    }
    // The bar spans the columns from loopStart to loopEnd. Only its edge pieces have lit variants.
    drawLeftMiddleRight(context, lit ? barLeftLit : barLeft, barMiddle, lit ? barRightLit : barRight,
                        VSTGUI::CRect(size.left + *loopStart * kStepWidth, size.top,
                                      size.left + *loopEnd * kStepWidth, size.bottom));
}
