/*
 * Implements the output meter. Each update call samples the level pointer, keeps a peak that
 * decays by 4% per call, latches a clip flag for clipHoldMs, and marks the view dirty only when
 * the clip state or the bar length in whole pixels changes. draw then paints the clip image and a
 * three-piece bar scaled by the held level.
 */
#include "T2LevelMeter.h"

#include "QxFrame.h"
#include "QxSkinDraw.h"

using namespace VSTGUI;

T2LevelMeter::T2LevelMeter(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame), clipTime(frame ? frame->now() : 0) {
    // The meter only displays; disabling the mouse lets clicks pass to other views.
    setMouseEnabled(false);
}

void T2LevelMeter::setOverBmp(CBitmap* bitmap) {
    overBitmap = bitmap;
    const long w = bitmap ? bitmap->getWidth() : 0;
    // Example: a 200-pixel-wide view with a 20-pixel clip image gives a 180-pixel bar and a clip
    // area of the last 20 pixels.
    barRect = CRect(size.left, size.top, size.right - w, size.bottom);
    overRect = CRect(size.right - w, size.top, size.right, size.bottom);
}

void T2LevelMeter::update(CDrawContext* context) {
    if (level) {
        const int64_t now = frame ? frame->clock : 0;
        const float v = *level;
        if (v > shownLevel) {
            shownLevel = v;
            if (v > 1.0f) {
                if (!clipped) setDirty(true);
                clipTime = now;
                clipped = true;
                // Any level over 1.0 counts as a clip; the bar is held at full length and clipTime
                // restarts the hold.
                shownLevel = 1.0f;
            }
        } else {
            // With no new peak the bar falls geometrically: from 1.0 it reaches about 0.66 after
            // ten calls (0.96 to the tenth).
            shownLevel *= 0.96f;
        }
        if (clipped && now - clipTime > clipHoldMs) {
            clipped = false;
            setDirty(true);
        }
        // Truncating to whole pixels means decay steps smaller than a pixel cause no redraw.
        const auto length = static_cast<int64_t>(static_cast<float>(barRect.width()) * shownLevel);
        if (length != shownLength) {
            shownLength = length;
            setDirty(true);
        }
    }
    QxControl::update(context);
}

void T2LevelMeter::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible()) return;
    if (clipped && overBitmap) overBitmap->draw(context, overRect);
    // shownLevel starts at -1 before the first sample, so it is clamped to 0 for drawing.
    drawRangeWithRelative(context, barRect, leftCap, rightCap, middle, shownLevel < 0 ? 0.0f : shownLevel);
}
