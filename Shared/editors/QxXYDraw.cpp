/*
 * Fades the owner-drawn trace buffer on a timer and copies it into the control's rectangle. update
 * runs a fade at most once per kFadePeriodMs and marks the control dirty on every call; draw blits
 * the buffer and clears the dirty flag. initalize must be called first: until a buffer is set,
 * update and draw both return at once.
 */
#include "QxXYDraw.h"

#include "QxClock.h"

using namespace VSTGUI;

namespace {

constexpr int64_t kFadePeriodMs = 251;

} // namespace

QxXYDraw::QxXYDraw(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame), lastFadeTime(static_cast<int64_t>(getCurrentMilliSecond())) {}

void QxXYDraw::initalize(QxRawBlit* pixelBuffer, CColor* traceColour, float* factor, bool octagonMode) {
    buffer = pixelBuffer;
    colour = traceColour;
    fadeFactor = factor;
    octagon = octagonMode;
}

void QxXYDraw::update(CDrawContext*) {
    if (!isVisible() || !buffer) return;
    const int64_t now = static_cast<int64_t>(getCurrentMilliSecond());
    if (now - lastFadeTime >= kFadePeriodMs) {
        // Without a factor pointer the fade is called with 0.
        const float f = fadeFactor ? *fadeFactor : 0.0f;
        if (!octagon) {
            buffer->fadeAlphaAway(f);
        } else {
            buffer->fadeAlphaAwayCircleOptimization(f);
            // The octagon never reaches the corner: paint there means the trace left the circle,
            // so the whole picture is dimmed hard once.
            uint32_t* pixels = buffer->getPixels();
            if (pixels && (pixels[0] & 0xffu) != 0) buffer->fadeAlphaAway(25.0f / 255.0f + 1e-6f);
        }
        // The clock only advances when a fade ran, so after a long gap there is a single fade
        // rather than one for each missed period.
        lastFadeTime = now;
    }
    setDirty(true);
}

void QxXYDraw::draw(CDrawContext* context) {
    if (!buffer || !isVisible()) return;
    CRect dest(size);
    buffer->drawRaw(context, dest, CPoint(0, 0), -1);
    setDirty(false);
}
