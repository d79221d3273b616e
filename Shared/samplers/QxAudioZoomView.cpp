/*
 * Shows the slice sampler's current layer and edits its start and end frames with the mouse and
 * the wheel. preDraw renders the waveform, range overlays, markers and handles into drawer's
 * offscreen bitmap, and draw only copies that bitmap. preDraw runs when update sees the sampler's
 * change counter move, after each accepted drag step and after each wheel scroll. Pixels and
 * frames convert linearly across waveArea. Every drag step, accepted or not, and every wheel
 * scroll notifies the listener.
 */
#include "QxAudioZoomView.h"

#include "QxFrame.h"
#include "QxSliceSampler.h"

#include <algorithm>

using namespace VSTGUI;

QxAudioZoomView::QxAudioZoomView(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                                 QxSliceSampler& sampler)
    : QxControl(size, listener, tag, frame), lastChange(int32_t(sampler.changeCounter)),
      changeSource(sampler.changeCounter),
      drawer(CColor{32, 53, 64, 255}, CColor{0, 0, 0, 255}, CColor{135, 147, 153, 255}), sampler(sampler) {}

QxAudioZoomView::~QxAudioZoomView() {
    // The drawer's offscreen resources are released explicitly here.
    drawer.destroy();
}

CRect QxAudioZoomView::waveArea() const {
    return CRect(size.left + 12, size.top + 8, size.right - 12, size.bottom);
}

bool QxAudioZoomView::hasFile() const {
    const size_t l = size_t(sampler.currentLayer);
    // The slot index is range-checked before slots is indexed.
    const uint64_t slot = sampler.layerSlot[l];
    return sampler.fileFrames[l] > 0 && slot < uint64_t(QxSliceSampler::kSlots) &&
           sampler.slots[slot].hasSamples();
}

// Not clamped: x outside the area gives a negative frame or one past the end. With the area 400
// wide starting at 12, 80000 frames and x 112, the result is 100 × 200 = 20000.
int64_t QxAudioZoomView::frameAt(long x) const {
    const CRect a = waveArea();
    const float n = float(sampler.fileFrames[size_t(sampler.currentLayer)]);
    return int64_t(float(x - a.left) * n / float(a.getWidth()));
}

void QxAudioZoomView::tellListener() {
    if (listener) listener->valueChanged(this);
}

void QxAudioZoomView::preDraw() {
    const size_t l = size_t(sampler.currentLayer);
    if (!sampler.layerLoaded[l].load() || !hasFile()) return;
    const CRect a = waveArea();
    const long w = long(a.getWidth());
    const uint64_t n = sampler.fileFrames[l];
    // Computed in double so large frame counts times the width do not overflow.
    auto pixel = [&](uint64_t f) { return int32_t(double(f) * double(w) / double(n)); };
    const QxSliceAudioData& slot = sampler.slots[sampler.layerSlot[l]];
    drawer.preDraw(a, slot.left, n, frame, rangeOverlay, pixel(sampler.startFrame[l]),
                   pixel(sampler.endFrame[l]), areaOverlay);
    COffscreenContext* c = drawer.offscreen;
    if (!c) return;
    if (markerPicture) {
        const long pw = long(markerPicture->getWidth()), ph = long(markerPicture->getHeight());
        const uint64_t count = std::min<uint64_t>(sampler.markerCount[l], QxSliceSampler::kMarkers);
        for (uint64_t k = 0; k < count; ++k) {
            // Markers scale to w − 1 so the last frame stays inside the bitmap, and each picture
            // starts one pixel left of its frame. At most kMarkers are drawn.
            const long x = long(double(sampler.markers[l][k]) * double(w - 1) / double(n));
            markerPicture->draw(c, CRect(x - 1, 0, x - 1 + pw, ph));
        }
    }
    const long xs = pixel(sampler.startFrame[l]);
    const long xe = pixel(sampler.endFrame[l]);
    // The start handle spans xs − 1 to xs + 4 and the end handle xe − 4 to xe + 1, both 23 pixels
    // tall.
    if (startHandle) startHandle->draw(c, CRect(xs - 1, 0, xs + 4, 23));
    if (endHandle) endHandle->draw(c, CRect(xe - 4, 0, xe + 1, 23));
}

void QxAudioZoomView::update(CDrawContext*) {
    if (int32_t(changeSource) != lastChange) {
        lastChange = int32_t(changeSource);
        preDraw();
        setDirty(true);
    }
    updateInfo();
}

void QxAudioZoomView::draw(CDrawContext* context) {
    setDirty(false);
    const size_t l = size_t(sampler.currentLayer);
    // Nothing is drawn until startHandle is set and the drawer has rendered.
    if (!hasFile() || !sampler.layerLoaded[l].load() || !startHandle || !drawer.offscreen) return;
    drawer.offscreen->copyFrom(context, waveArea());
}

CMouseEventResult QxAudioZoomView::onMouseDown(CPoint& where, const long&, unsigned) {
    if (!size.pointInside(where) || !getMouseEnabled() || !hasFile()) return kMouseEventNotHandled;
    const size_t l = size_t(sampler.currentLayer);
    const int64_t f = frameAt(long(where.x));
    const int64_t start = int64_t(sampler.startFrame[l]), end = int64_t(sampler.endFrame[l]);
    // The range is split into thirds. With start 10000 and end 40000, a press below 20000 drags
    // the start, above 30000 drags the end, and between them moves the whole range with the press
    // point kept at the same offset from start.
    const int64_t third = (end - start) / 3;
    if (f < start + third) {
        dragMode = 1;
        applyMove(f);
    } else if (f > end - third) {
        dragMode = 2;
        applyMove(f);
    } else {
        dragMode = 3;
        grabOffset = int32_t(f - start);
        grabLength = int32_t(end - start);
    }
    return kMouseEventHandled;
}

void QxAudioZoomView::applyMove(int64_t f) {
    const size_t l = size_t(sampler.currentLayer);
    const int64_t n = int64_t(sampler.fileFrames[l]);
    int64_t start = int64_t(sampler.startFrame[l]), end = int64_t(sampler.endFrame[l]);
    bool changed = false;
    // A whole-range move needs f in 1 .. n−1. An edge move must keep more than kMinRange frames
    // between start and end, or it is ignored.
    if (dragMode == 3 && f >= 1 && f < n) {
        start = std::max<int64_t>(f - grabOffset, 0);
        end = std::min<int64_t>(start + grabLength, n);
        changed = true;
    } else if (dragMode == 2 && f > start + kMinRange) {
        end = std::min(f, n);
        changed = true;
    } else if (dragMode == 1 && f < end - kMinRange) {
        start = std::max<int64_t>(f, 0);
        changed = true;
    }
    if (changed) {
        sampler.startFrame[l] = uint64_t(start);
        sampler.endFrame[l] = uint64_t(end);
        preDraw();
    }
    tellListener();
}

CMouseEventResult QxAudioZoomView::onMouseMoved(CPoint& where, const long&, unsigned) {
    setDirty(true);
    if (dragMode == 0 || !hasFile()) return kMouseEventHandled;
    applyMove(frameAt(long(where.x)));
    return kMouseEventHandled;
}

CMouseEventResult QxAudioZoomView::onMouseUp(CPoint&, const long&, unsigned) {
    dragMode = 0;
    setDirty(true);
    return kMouseEventNotHandled;
}

void QxAudioZoomView::onMouseCancelled(unsigned) {
    dragMode = 0;
    setDirty(true);
}

bool QxAudioZoomView::onWheel(const CPoint& where, const float& distance, const long&) {
    if (!size.pointInside(where) || !getMouseEnabled() || !hasFile()) return false;
    const size_t l = size_t(sampler.currentLayer);
    const int64_t n = int64_t(sampler.fileFrames[l]);
    // The shift is four widths' worth of frames per wheel unit. With 100000 frames, a 400-pixel
    // area and distance 1, the range moves by 1000 frames.
    const int64_t shift = int64_t(float(n) * 4.0f * distance / float(waveArea().getWidth()));
    int64_t start = int64_t(sampler.startFrame[l]) + shift;
    int64_t end = int64_t(sampler.endFrame[l]) + shift;
    end = std::max(std::min(end, n), start + kMinRange);
    if (start < kMinRange) start = end - kMinRange;
    // A scroll past either end keeps 0 <= start < end <= n.
    const int64_t length = end - start;
    if (end > n) end = n, start = std::max<int64_t>(n - length, 0);
    if (start < 0) start = 0, end = std::min(length, n);
    if (end <= start) start = 0, end = n;
    sampler.startFrame[l] = uint64_t(start);
    sampler.endFrame[l] = uint64_t(end);
    tellListener();
    preDraw();
    setDirty(true);
    return true;
}

bool QxAudioZoomView::onDrop(CDragContainer* drag, const CPoint&) {
    long sizeOut = 0, type = 0;
    const char* item = drag ? static_cast<const char*>(drag->first(sizeOut, type)) : nullptr;
    if (!item) return false;
    // The file goes into the current layer.
    sampler.loadFile(item, false, sampler.currentLayer, false);
    tellListener();
    return true;
}
