/*
 * Draws a min/max waveform overview of whichever source is attached: a sampler-plus region, a
 * 16-bit sample or a raw float array. Each pixel column of waveRect shows one cached peak, and the
 * optional scrollbars drive the zoom and scroll fields. The setData overloads pick the source.
 * drawWave recomputes the columnPeaks cache only while peaksDirty is set; scrolling, resizing and
 * new loads set it. update polls the sources on each tick and redraws when the play position
 * moves, a sampler-plus region changes or a new file arrives; it also runs the info-box
 * countdowns. A press on a child scrollbar captures it for moves until release. Any other press
 * searches for a zero crossing or opens a file dialog, and a dropped path is loaded into the
 * current source.
 */
#include "QxAudioView.h"

#include "QxFileChooser.h"
#include "QxFrame.h"
#include "QxMSGBOX.h"
#include "QxOptionMenu.h"
#include "QxSampleData.h"
#include "QxSamplerPlusData.h"
#include "QxScrollbar.h"
#include "QxTextEdit.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace VSTGUI;

namespace {
// What positionPtr and offsetPtr point at until an owner gives its own.
float s_zeroPosition = 0.0f;
int32_t s_zeroOffset = 0;
} // namespace

QxAudioView::QxAudioView(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, bool plain)
    : QxControl(size, listener, tag, frame), positionPtr(&s_zeroPosition), offsetPtr(&s_zeroOffset),
      plain(plain) {
    // waveRect must exist before the scrollbars, whose rectangles are all computed from it.
    placeWaveRect(size);
    if (!plain) {
        const CRect& w = waveRect;
        // The scrollbars sit around waveRect: X in the 10-pixel strip under it, Y in the column to
        // its right, and XY in the corner where they meet. Plain mode builds none, so every child
        // pointer stays null.
        scrollbarX = new QxScrollbarX(CRect(w.left, w.bottom + 2, w.right, w.bottom + 12), this, kTagScrollX,
                                      frame, zoomX, scrollX);
        scrollbarX->maxZoom = 0.98f;
        scrollbarY = new QxScrollbarY(CRect(w.right + 10, w.top, w.right + 20, w.bottom), this, kTagScrollY,
                                      frame, zoomY, scrollY);
        scrollbarY->backColor = kBlackCColor;
        scrollbarY->thumbColor = kWhiteCColor;
        scrollXY = new QxScrollXY(CRect(w.right + 10, w.bottom + 2, w.right + 20, w.bottom + 12), this,
                                  kTagScrollXY, frame, zoomX, zoomY, scrollX, scrollY);
        scrollXY->backColor = kBlackCColor;
        scrollXY->thumbColor = kWhiteCColor;
    }
    setDirty(true);
}

// The view owns all four children, extraChild included, so whoever assigns extraChild hands over
// its ownership. Deleting a null pointer does nothing, which covers plain views and a removed Y
// scrollbar.
QxAudioView::~QxAudioView() {
    delete scrollbarX;
    delete scrollbarY;
    delete scrollXY;
    delete extraChild;
}

// Outside plain mode the rect is inset 3 left, 8 top, 20 right and 12 bottom to leave room for the
// scrollbars. A 200 by 100 rect gives a 177 by 80 waveRect. The swaps keep it upright when the
// given rect is smaller than the insets.
void QxAudioView::placeWaveRect(const CRect& r) {
    if (plain)
        waveRect = r;
    else {
        waveRect = CRect(r.left + 3, r.top + 8, r.right - 20, r.bottom - 12);
        if (waveRect.left > waveRect.right) std::swap(waveRect.left, waveRect.right);
        if (waveRect.top > waveRect.bottom) std::swap(waveRect.top, waveRect.bottom);
    }
    // The cache holds one slot per pixel column. A negative width gives an empty cache, and then
    // drawWave draws no columns.
    columnPeaks.assign(size_t(std::max<CCoord>(waveRect.getWidth(), 0)), 0.0f);
    peaksDirty = true;
}

void QxAudioView::setViewSize(CRect& rect, bool invalid) {
    QxControl::setViewSize(rect, invalid);
    // waveRect and the peak cache follow the new bounds.
    placeWaveRect(rect);
}

void QxAudioView::setVisible(bool state) {
    QxControl::setVisible(state);
    setDirty(true);
    // A hidden view also stops taking mouse input.
    setMouseEnabled(state);
}

void QxAudioView::setData(QxSamplerPlusData* data) {
    samplerPlusData = data;
    numFrames = data ? data->numFrames : 0;
    // Only the raw-array overload supplies a position pointer, so this source falls back to the
    // shared zero.
    positionPtr = &s_zeroPosition;
    peaksDirty = true;
    setDirty(true);
}

void QxAudioView::setData(QxSampleData* data) {
    sampleData = data;
    numFrames = data ? uint64_t(std::max(data->length, 0)) : 0;
    positionPtr = &s_zeroPosition;
    peaksDirty = true;
    setDirty(true);
}

void QxAudioView::setData(float* raw, int frames, float* position, int* offset) {
    rawData = raw;
    rawFrames = std::max(frames, 0);
    // Null position or offset pointers fall back to the shared zeros, so drawing and update can
    // always dereference them.
    positionPtr = position ? position : &s_zeroPosition;
    offsetPtr = offset ? offset : &s_zeroOffset;
}

// Detaches both sample sources; a raw array, if attached, stays and is still drawn.
void QxAudioView::setNullData() {
    numFrames = 0;
    sampleData = nullptr;
    samplerPlusData = nullptr;
    positionPtr = &s_zeroPosition;
}

void QxAudioView::turnOffYScrollbar() {
    delete scrollbarY;
    delete scrollXY;
    scrollbarY = nullptr;
    scrollXY = nullptr;
    if (scrollbarX) {
        CRect r = scrollbarX->getViewSize();
        // The X scrollbar and waveRect both grow 20 pixels into the column the Y scrollbar left,
        // and the peak cache is resized to the new width.
        r.right += 20;
        scrollbarX->setViewRect(r);
    }
    waveRect.right += 20;
    columnPeaks.assign(size_t(waveRect.getWidth()), 0.0f);
    peaksDirty = true;
}

void QxAudioView::fillBackground(CDrawContext* context, const CRect& r) {
    if (CBitmap* b = getBackground())
        b->draw(context, r);
    else {
        context->setFillColor(backColor);
        context->drawRect(r, kDrawFilled);
    }
}

void QxAudioView::drawEmpty(CDrawContext* context) {
    fillBackground(context, size);
}

void QxAudioView::drawChildren(CDrawContext* context) {
    for (QxControl* c : {static_cast<QxControl*>(scrollbarX), static_cast<QxControl*>(scrollbarY),
                         static_cast<QxControl*>(scrollXY), extraChild})
        if (c && c->isVisible()) c->draw(context);
}

// Worked example: n 10000 and zoomX 0.5 give visible 5000 and hidden 5000. With scrollX 0.2 and
// offset 0, first is 1000, and a waveRect 250 wide gives 20 frames per column. At zoomX 0 all
// frames are visible. The width is clamped to at least 1 so the division never divides by zero.
void QxAudioView::visibleRange(uint64_t n, float& first, float& perColumn, float& visible,
                               uint64_t& hidden) const {
    visible = (1.0f - zoomX) * float(n);
    hidden = uint64_t(std::max(float(n) - visible, 0.0f));
    first = float(*offsetPtr) + float(hidden) * scrollX;
    const float w = float(std::max<CCoord>(waveRect.getWidth(), 1));
    perColumn = std::trunc(visible) / w;
}

long QxAudioView::heightOf(float value) const {
    const float h = float(waveRect.getHeight());
    // At zoomY 0 this is h times (v/2 + 1/2): -1 maps to 0, 0 to h/2 and 1 to h. zoomY stretches
    // the scale up to 1 + 3·zoomY and scrollY picks the band shown. With zoomY 1 and scrollY 0.5,
    // 0 still maps to h/2. The result is clamped to 0 .. h.
    const float yy = (1.0f + 3.0f * zoomY) * h * (value * 0.5f + 0.5f) - 3.0f * zoomY * h * (1.0f - scrollY);
    return std::clamp(long(yy), 0L, long(h));
}

// The index wraps modulo n, so frames past the end read from the start. Sources are tried in
// order: sampler-plus, then 16-bit, then raw. Sampler-plus reads are shifted by regionStart, and
// any read at or past its numFrames gives 0.
float QxAudioView::valueAt(uint64_t k, uint64_t n) const {
    if (n == 0) return 0.0f;
    const uint64_t i = k % n;
    if (samplerPlusData && samplerPlusData->left) {
        const uint64_t at = i + samplerPlusData->regionStart;
        return at < samplerPlusData->numFrames ? samplerPlusData->left[at] : 0.0f;
    }
    if (sampleData && sampleData->left) return float(sampleData->left[i]) / 32768.0f;
    if (rawData) return rawData[i];
    return 0.0f;
}

// Scans floor(perColumn) frames, at least 1, from floor(first) and skips negative frames. It
// returns whichever extreme has the larger magnitude, keeping its sign: 0.3 and -0.5 give -0.5.
// Because both extremes start at 0, an all-positive column returns its maximum. n must be nonzero
// for the modulo; drawWave returns before calling with 0.
float QxAudioView::peakOf(float first, float perColumn, uint64_t n) const {
    const int64_t from = int64_t(first);
    const int64_t count = std::max<int64_t>(int64_t(perColumn), 1);
    float mx = 0.0f, mn = 0.0f;
    for (int64_t k = from; k < from + count; ++k) {
        if (k < 0) continue;
        if (samplerPlusData && samplerPlusData->left &&
            uint64_t(k) % n + samplerPlusData->regionStart >= samplerPlusData->numFrames)
            continue;
        const float v = valueAt(uint64_t(k), n);
        mx = std::max(mx, v);
        mn = std::min(mn, v);
    }
    return std::fabs(mn) < std::fabs(mx) ? mx : mn;
}

// plus is passed only when draw has seen samplerPlusData with samples. numFrames is overwritten
// with the length drawn.
void QxAudioView::drawWave(CDrawContext* context, bool plus) {
    drawChildren(context);
    fillBackground(context, waveRect);
    context->setFrameColor(colorWave);
    context->setLineWidth(1);
    uint64_t n;
    if (plus)
        n = samplerPlusData->regionLength;
    else
        n = sampleData && sampleData->left ? uint64_t(std::max(sampleData->length, 0)) : uint64_t(rawFrames);
    numFrames = n;
    if (n == 0) return;
    float first, c, visible;
    uint64_t hidden;
    visibleRange(n, first, c, visible, hidden);
    const long T = long(waveRect.top), B = long(waveRect.bottom);
    const float h = float(waveRect.getHeight());
    const long mid = long(waveRect.top + waveRect.getHeight() / 2);
    // The pen starts at the left edge, at the height of the first visible frame.
    const float v0 = first >= 0.0f ? valueAt(uint64_t(first), n) : 0.0f;
    context->moveTo(CPoint(waveRect.left, long(float(B) - (v0 * 0.5f + 0.5f) * h)));
    // Loop highlighting applies only to a 16-bit sample in zero-crossing mode.
    const bool loops = !plus && zeroCrossingMode && sampleData;
    long playhead = -1;
    float p = first;
    CPoint previous = context->getPenPos();
    for (long x = long(waveRect.left), i = 0; x < long(waveRect.right); ++x, ++i, p += c) {
        if (size_t(i) >= columnPeaks.size()) break;
        if (peaksDirty) columnPeaks[size_t(i)] = peakOf(p, c, n);
        const float peak = columnPeaks[size_t(i)];
        // The playhead ends up at the last column whose frame lies within one column's width of
        // shownPosition.
        if (std::fabs(shownPosition - p) <= c) playhead = x;
        if (loops && p > float(sampleData->loopStart) && p < float(sampleData->loopEnd)) {
            context->setFrameColor(colorLoop);
            // In the first and last columns inside the loop, a full-height line marks the
            // boundary. The pen then returns to the previous point so the wave line continues
            // unbroken.
            if (p - c < float(sampleData->loopStart) || p + c > float(sampleData->loopEnd)) {
                context->moveTo(CPoint(x, T));
                context->lineTo(CPoint(x, B));
                context->moveTo(previous);
            }
        } else {
            context->setFrameColor(colorWave);
        }
        const long yy = heightOf(peak);
        context->lineTo(CPoint(x, B - yy));
        // Above 128 frames per column the line returns to the mirrored height, T + yy, which fills
        // a symmetric envelope. Between 32 and 128 it drops to the midline. At 32 or fewer the
        // columns form a plain polyline, and a midline is added after the loop.
        if (c > 128.0f)
            context->lineTo(CPoint(x, T + yy));
        else if (c > 32.0f)
            context->lineTo(CPoint(x, mid));
        previous = context->getPenPos();
    }
    peaksDirty = false;
    if (c <= 32.0f) {
        context->moveTo(CPoint(waveRect.left, mid));
        context->lineTo(CPoint(waveRect.right, mid));
    }
    // A sampler-plus source shows a playhead only when a raw array is also attached.
    if (playhead >= 0 && (!plus || rawData)) {
        context->setFrameColor(colorPlayhead);
        context->moveTo(CPoint(playhead, T + 1));
        context->lineTo(CPoint(playhead, B - 1));
    }
}

void QxAudioView::draw(CDrawContext* context) {
    setDirty(false);
    if (!isVisible()) return;
    if (samplerPlusData && samplerPlusData->left) {
        // An empty region shows only the children and a blank wave area.
        if (samplerPlusData->regionLength == 0) {
            drawChildren(context);
            fillBackground(context, waveRect);
            return;
        }
        drawWave(context, true);
    } else if (rawData || (sampleData && sampleData->left)) {
        drawWave(context, false);
    } else {
        drawEmpty(context);
    }
}

// Reports the new length as the control value to the listener and forces the peaks to be
// recomputed.
void QxAudioView::loaded(float value) {
    setValue(value);
    if (listener) listener->valueChanged(this);
    peaksDirty = true;
    setDirty(true);
}

void QxAudioView::update(CDrawContext* context) {
    if (!isVisible()) return;
    // A new preset name or region is recorded, and loaded() marks the view dirty, so the branch
    // below redraws it.
    if (samplerPlusData &&
        (samplerPlusData->presetName != shownName || samplerPlusData->regionStart != shownRegionStart ||
         samplerPlusData->regionLength != shownRegionLength)) {
        shownName = samplerPlusData->presetName;
        shownRegionStart = samplerPlusData->regionStart;
        shownRegionLength = samplerPlusData->regionLength;
        loaded(float(shownRegionLength));
    }
    const bool newFile = sampleData && sampleData->newFileLoaded;
    // While the view is clean, only a moved play position triggers a redraw. The raw array's
    // pointer is checked first, then the sample's playPosition.
    if (!isDirty() && !newFile) {
        for (QxControl* c : {static_cast<QxControl*>(scrollbarX), static_cast<QxControl*>(scrollbarY),
                             static_cast<QxControl*>(scrollXY), extraChild})
            if (c) c->update(context);
        float now = shownPosition;
        if (rawData && *positionPtr != shownPosition)
            now = *positionPtr;
        else if (sampleData && sampleData->playPosition != shownPosition)
            now = sampleData->playPosition;
        if (now != shownPosition) {
            shownPosition = now;
            if (context)
                draw(context);
            else
                setDirty(true);
        }
    } else {
        if (newFile) {
            if (fileMenu) fileMenu->doPathCheck(sampleData->path.c_str(), "wav");
            peaksDirty = true;
            // The flag is consumed here, so the file menu is synced and the peaks are rebuilt once
            // per load.
            sampleData->newFileLoaded = 0;
        }
        if (context)
            draw(context);
        else
            setDirty(true);
    }
    if (noInfo) return;
    // Post-decrement: a countdown set to 2 fires on the third update. It then wraps to UINT64_MAX
    // and stays quiet. noInfo stops both counters.
    if (hideInfoCountdown-- == 0 && infoControl && infoControl->isVisible()) {
        infoControl->setVisible(false);
        infoControl->invalid();
    }
    if (showInfoCountdown-- == 0 && infoControl && sampleData) {
        if (auto* text = dynamic_cast<QxTextEdit*>(infoControl)) text->setText(sampleData->name.c_str());
        infoControl->setDirty(true);
        infoControl->setVisible(true);
    }
}

// Children are hit-tested in the order X, Y, XY, extra, and only visible ones count.
QxControl* QxAudioView::childAt(const CPoint& where) {
    for (QxControl* c : {static_cast<QxControl*>(scrollbarX), static_cast<QxControl*>(scrollbarY),
                         static_cast<QxControl*>(scrollXY), extraChild})
        if (c && c->isVisible() && c->hitTest(where)) return c;
    return nullptr;
}

CMouseEventResult QxAudioView::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!size.pointInside(where) || !isVisible()) return kMouseEventNotHandled;
    if (QxControl* child = childAt(where)) {
        activeChild = child;
        // The X scrollbar drags relative to the press point, so it gets that point as its anchor.
        if (child == scrollbarX) scrollbarX->lastPoint = where;
        return kMouseEventHandled;
    }
    if (sampleData) {
        if (zeroCrossingMode && (buttons & (kControl | kAlt))) {
            const uint64_t n = uint64_t(std::max(sampleData->length, 0));
            float first, c, visible;
            uint64_t hidden;
            visibleRange(n, first, c, visible, hidden);
            // The click's x is mapped across the full control width, not waveRect. With visible
            // 5000, width 250, a click 50 pixels in, offset 0, hidden 5000 and scrollX 0.2, the
            // result is 1000 + 1000 = frame 2000.
            const float frameUnder =
                std::trunc(visible) * float(where.x - size.left) / float(size.getWidth()) +
                float(*offsetPtr) + float(hidden) * scrollX;
            sampleData->nextZero((buttons & kControl) != 0, int(frameUnder));
            if (zeroListener) zeroListener->valueChanged(this);
            if (frame) frame->setDirty(true);
            return kMouseEventHandled;
        }
        // loaded() runs even when the dialog is cancelled, which reports the current length again.
        QxFileChooser chooser(frame ? frame->plugin : nullptr, "Audio file", "wav");
        std::string path;
        if (chooser.load(path, "audiofilepath") && !path.empty())
            sampleData->load(path.c_str(), nullptr, nullptr);
        loaded(float(sampleData->length));
        return kMouseEventNotHandled;
    }
    if (samplerPlusData) {
        QxFileChooser chooser(frame ? frame->plugin : nullptr);
        char path[kQxDialogPathSize] = {};
        // The sampler-plus source reports and redraws only after a successful load.
        if (chooser.load(path, "wav") && samplerPlusData->loadFile(path, false, nullptr)) {
            loaded(float(samplerPlusData->regionLength));
            if (frame) frame->setDirty(true);
        }
        return kMouseEventNotHandled;
    }
    return kMouseEventHandled;
}

// While a child holds the capture, moves go to it and the whole frame is redrawn.
CMouseEventResult QxAudioView::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (activeChild) {
        const CMouseEventResult r = activeChild->onMouseMoved(where, buttons, mouseIndex);
        if (frame) frame->setDirty(true);
        return r;
    }
    setDirty(true);
    return kMouseEventNotHandled;
}

CMouseEventResult QxAudioView::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // The capture is cleared before the child gets the release; the same holds for a cancel.
    if (QxControl* child = activeChild) {
        activeChild = nullptr;
        child->onMouseUp(where, buttons, mouseIndex);
        setDirty(true);
    }
    return kMouseEventNotHandled;
}

void QxAudioView::onMouseCancelled(unsigned mouseIndex) {
    if (QxControl* child = activeChild) {
        activeChild = nullptr;
        child->onMouseCancelled(mouseIndex);
        setDirty(true);
    }
}

void QxAudioView::onDragEnter(CDragContainer* drag, const CPoint&) {
    if (!drag) return;
    long sizeOut = 0, type = 0;
    // A drop is allowed only when the container has a first item.
    drag->setDropAllowed(drag->first(sizeOut, type) != nullptr);
}

bool QxAudioView::onDrop(CDragContainer* drag, const CPoint&) {
    long sizeOut = 0, type = 0;
    const char* item = drag ? static_cast<const char*>(drag->first(sizeOut, type)) : nullptr;
    if (!item) return false;
    // The sampler-plus source takes precedence and accepts the drop even when its load fails.
    if (samplerPlusData) {
        if (samplerPlusData->loadFile(item, false, nullptr)) {
            loaded(float(samplerPlusData->regionLength));
            if (frame) frame->setDirty(true);
        }
        return true;
    }
    if (sampleData) {
        sampleData->load(item, nullptr, nullptr);
        loaded(float(sampleData->length));
        return true;
    }
    return false;
}

void QxAudioView::valueChanged(CControl* control) {
    const long tag = control ? control->getTag() : -1;
    // Tags 0 to 2 come from the scrollbars, which report to this view; any scroll or zoom
    // invalidates the cached peaks.
    if (tag >= kTagScrollX && tag <= kTagScrollXY) {
        peaksDirty = true;
    } else if (tag == kTagFileMenu && fileMenu) {
        // Menu value 0 asks for a folder to scan. If the dialog leaves the "EMPTY" marker in
        // place, the menu is synced to the current file's path instead. Any other value loads the
        // chosen entry into the 16-bit sample.
        if (control->getValue() == 0.0f) {
            QxFileChooser chooser(frame ? frame->plugin : nullptr);
            std::string folder = "EMPTY";
            if (chooser.dir(folder, "Samplepath", "Choose Sample Directory") && folder != "EMPTY")
                fileMenu->ScanFolder(folder.c_str(), "wav", -1, true);
            else if (sampleData)
                fileMenu->doPathCheck(sampleData->path.c_str(), "wav");
        } else if (sampleData) {
            char path[kQxDialogPathSize] = {};
            if (fileMenu->getFilePath(path, "wav")) sampleData->load(path, nullptr, nullptr);
        }
    } else {
        QxMSGBOX("unknown value in QxAudioView valuechanged : val:");
    }
    setDirty(true);
}
