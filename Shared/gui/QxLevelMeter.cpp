/*
 * Implements the two level meters. QxLevelMeter takes the fourth root of the shared level each
 * time it draws and paints the bar one line per pixel with a colour ramp; its update marks it
 * dirty only when that root changes. QxLevelMeterPic's update reads the level through getMaxValue,
 * turns it into a strip frame with a slowly falling peak, and clears the level with resetMaxValue.
 * Its draw then blits that frame of the strip.
 */
#include "QxLevelMeter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace VSTGUI;

namespace {

// NaN gives 0. Other values are clamped and then cast through int, so the byte is the integer
// modulo 256.
unsigned char byteOf(float v) {
    if (!(v == v)) return 0;
    return static_cast<unsigned char>(static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)));
}

} // namespace

QxLevelMeter::QxLevelMeter(CRect& size, CControlListener* listener, int tag, QxFrame* frame, float* level,
                           bool horizontal)
    : QxControl(size, listener, tag, frame, nullptr), levelRef(level), horizontal(horizontal) {}

// Levels below FLT_MIN, and NaN, give 0. For example, 0.0625 gives 0.5, so quiet levels take up
// more of the bar.
float QxLevelMeter::fourthRoot(float level) {
    if (!(level >= FLT_MIN)) return 0.0f;
    return std::sqrt(std::sqrt(level));
}

void QxLevelMeter::draw(CDrawContext* context) {
    // This is computed before the visibility check, so update compares against the latest level
    // even while the meter is hidden.
    shownLevel = fourthRoot(levelRef ? *levelRef : 0.0f);
    if (!context || !isVisible()) return;
    const CColor oldFill = context->getFillColor(), oldFrame = context->getFrameColor();
    context->setFillColor(meterBackColor);
    context->drawRect(size, kDrawFilled);
    const long w = size.width(), h = size.height();
    // For example, with h=100 and shownLevel 0.5: top = bottom-50 and bar = 50. Line k=0 has green
    // 255-127+2.55, about 130, and k=49 has about 255, so green rises toward the bottom while red
    // falls by one per line.
    if (!horizontal && h > 0) {
        const long top =
            static_cast<long>(static_cast<float>(size.bottom) - shownLevel * static_cast<float>(h));
        const long bar = size.bottom - top;
        for (long k = 0; k < bar; ++k) {
            const float green = 255.0f -
                                static_cast<float>(static_cast<int>(static_cast<float>(bar) * 255.0f / h)) +
                                static_cast<float>(k + 1) * 255.0f / static_cast<float>(h);
            context->setFrameColor(CColor{static_cast<unsigned char>(255 - (k + 1)), byteOf(green),
                                          kYellowCColor.blue, kYellowCColor.alpha});
            context->moveTo(CPoint(size.left, top + k));
            context->lineTo(CPoint(size.right, top + k));
        }
    } else if (horizontal && w > 0) {
        // The bar grows from the left edge; green falls from about 255 in steps of 255/w.
        const long bar = static_cast<long>(shownLevel * static_cast<float>(w));
        for (long k = 0; k < bar; ++k) {
            const float green = 255.0f - static_cast<float>(k + 1) * 255.0f / static_cast<float>(w);
            context->setFrameColor(CColor{static_cast<unsigned char>(255 - (k + 1)), byteOf(green),
                                          kYellowCColor.blue, kYellowCColor.alpha});
            context->moveTo(CPoint(size.left + k, size.top));
            context->lineTo(CPoint(size.left + k, size.bottom));
        }
    }
    context->setFillColor(oldFill);
    context->setFrameColor(oldFrame);
}

// Compares like with like (the fourth root), so a steady level does not redraw at every tick.
void QxLevelMeter::update(CDrawContext* context) {
    (void)context;
    // shownLevel starts at -1, which no root equals, so the first visible update always marks the
    // meter dirty.
    if (isVisible() && shownLevel != fourthRoot(levelRef ? *levelRef : 0.0f)) setDirty(true);
    updateInfo();
}

QxLevelMeterPic::QxLevelMeterPic(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                 CBitmap* strip, unsigned frames, float* level)
    : QxControl(size, listener, tag, frame, strip), frameCount(frames), unityFrame(frames), levelRef(level) {}

// For example, with frameCount 100 and unityFrame 80, v=0.5 gives 40 and v=1.2 gives 0.2*48.2+80,
// which truncates to 89. As constructed, unityFrame equals frames, so any v above 1 lands on
// frameCount and is clamped to the last frame.
int QxLevelMeterPic::frameFor(float v) const {
    const double frame =
        v <= 1.0f ? static_cast<double>(v) * unityFrame
                  : (v - 1.0) * ((static_cast<double>(frameCount) - unityFrame) * 2.41) + unityFrame;
    const int last = static_cast<int>(frameCount) - 1;
    // NaN and negative results give frame 0. The 1e9 cap keeps the int cast in range.
    if (!(frame >= 0)) return 0;
    return std::min(static_cast<int>(std::min(frame, 1.0e9)), std::max(last, 0));
}

void QxLevelMeterPic::update(CDrawContext* context) {
    (void)context;
    const float level = getMaxValue();
    // The cap lets levels up to about twice unity reach the frames above the unity frame.
    const float shown = level > 0 ? std::min(std::sqrt(level), 1.414f) : 0.0f;
    // Nothing happens unless the scaled level's integer differs from the last frame. In that case
    // the level is not cleared.
    if (static_cast<int>(static_cast<float>(frameCount) * shown) != currentFrame) {
        current = shown;
        if (shown > peak) peak = shown;
        resetMaxValue();
        int frame;
        // While falling, the peak drops 0.055 per changing update and is shown instead of the
        // current level. For example, peak 0.8 and shown 0.3 display 0.745.
        if (shown < peak) {
            peak = std::max(0.0f, peak - 0.055f);
            frame = frameFor(peak);
        } else {
            frame = frameFor(shown);
        }
        currentFrame = frame;
        // Frames lie side by side or stacked, and each is the size of the control.
        stripOffset = horizontalStrip ? CPoint(frame * size.width(), 0) : CPoint(0, frame * size.height());
        setDirty(true);
    }
    updateInfo();
}

void QxLevelMeterPic::draw(CDrawContext* context) {
    if (!context || !isVisible() || !pBackground) return;
    if (bTransparencyEnabled)
        pBackground->drawTransparent(context, size, stripOffset);
    else
        pBackground->draw(context, size, stripOffset);
}
