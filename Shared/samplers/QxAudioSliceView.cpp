/*
 * Draws the slice sampler's current layer from its start to its end frame, with marker handles and
 * voice playheads, and edits markers by mouse. update polls the sampler's counters and marks what
 * needs redrawing. draw renders the waveform through preDrawDo when needsRender is set, then
 * copies the drawer's offscreen image. frameAt and pixelOf convert between columns and frames
 * inside a 12-pixel margin on each side.
 */
#include "QxAudioSliceView.h"

#include "QxFrame.h"
#include "QxSliceSampler.h"
#include "QxString.h"
#include "QxUndoManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

using namespace VSTGUI;

// Both counters start at their current values, so the first update sees no change. startRef and
// endRef follow layer 0 until update re-points them.
QxAudioSliceView::QxAudioSliceView(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                                   QxSliceSampler& sampler)
    : QxControl(size, listener, tag, frame), lastChange(int32_t(sampler.changeCounter)),
      lastPlay(int32_t(sampler.playCounter.load())), changeSource(sampler.changeCounter),
      playSource(sampler.playCounter), startRef(&sampler.startFrame[0]), endRef(&sampler.endFrame[0]),
      drawer(CColor{86, 100, 108, 255}, CColor{0, 0, 0, 0}, CColor{110, 111, 112, 255}), sampler(sampler) {}

QxAudioSliceView::~QxAudioSliceView() {
    drawer.destroy();
}

// The layer is drawable only when it is loaded, its slot index is below kSlots and that slot holds
// samples.
bool QxAudioSliceView::layerReady() const {
    const size_t l = size_t(sampler.currentLayer);
    const uint64_t slot = sampler.layerSlot[l];
    return sampler.layerLoaded[l].load() && slot < uint64_t(QxSliceSampler::kSlots) &&
           sampler.slots[slot].hasSamples();
}

void QxAudioSliceView::tellListener() {
    if (listener) listener->valueChanged(this);
}

// The mapping is linear and clamped: width 524 gives a span of 500, so x = left + 262 gives r =
// 0.5 and, for start 1000 and end 3000, frame 2000.
int64_t QxAudioSliceView::frameAt(long x) const {
    const float span = float(size.getWidth() - 24);
    const float r = span > 0.0f ? std::clamp(float(x - (size.left + 12)) / span, 0.0f, 1.0f) : 0.0f;
    return int64_t(*startRef) + int64_t(r * float(int64_t(*endRef) - int64_t(*startRef)));
}

// Spreads the range over width - 25 pixels; an empty or reversed range puts every frame at the
// left margin.
long QxAudioSliceView::pixelOf(int64_t f) const {
    const int64_t span = int64_t(*endRef) - int64_t(*startRef);
    if (span <= 0) return long(size.left + 12);
    return long(size.left + 12) +
           long(float(f - int64_t(*startRef)) * float(size.getWidth() - 25) / float(span));
}

void QxAudioSliceView::preDraw() {
    needsRender = 1;
    setDirty(true);
}

void QxAudioSliceView::preDrawDo() {
    const size_t l = size_t(sampler.currentLayer);
    const uint64_t s = sampler.layerSlot[l];
    // An invalid slot leaves needsRender set, so the next draw tries again.
    if (s >= uint64_t(QxSliceSampler::kSlots)) return;
    needsRender = 0;
    const QxSliceAudioData& slot = sampler.slots[s];
    // Clamps the range to the slot before slot.left is offset by startFrame: an end past the
    // sample becomes its last frame, and a start past the end becomes 0.
    if (sampler.endFrame[l] > slot.frames) sampler.endFrame[l] = slot.frames > 0 ? slot.frames - 1 : 0;
    if (sampler.startFrame[l] > sampler.endFrame[l]) sampler.startFrame[l] = 0;
    const bool loaded = sampler.layerLoaded[l].load() && slot.hasSamples();
    const CRect r(size.left + 12, size.top, size.right - 12, size.bottom - 11);
    drawer.preDraw(r, loaded ? slot.left + sampler.startFrame[l] : nullptr,
                   sampler.endFrame[l] - sampler.startFrame[l], frame, nullptr, -1, -1, areaOverlay);
}

// A change counter move re-points the range at the current layer and re-renders. A play counter
// move redraws, and any active voice keeps redrawing so the playheads move.
void QxAudioSliceView::update(CDrawContext*) {
    if (int32_t(changeSource) != lastChange) {
        const size_t l = size_t(sampler.currentLayer);
        startRef = &sampler.startFrame[l];
        endRef = &sampler.endFrame[l];
        lastChange = int32_t(changeSource);
        needsRender = 1;
        setDirty(true);
        sampler.presetName = sampler.displayName[l];
        if (frame) frame->setDirty(true);
    }
    if (int32_t(playSource.load()) != lastPlay) {
        lastPlay = int32_t(playSource.load());
        setDirty(true);
    }
    for (const QxSliceSampleReader& v : sampler.voices)
        if (v.active) {
            setDirty(true);
            break;
        }
    updateInfo();
}

void QxAudioSliceView::draw(CDrawContext* context) {
    setDirty(false);
    const size_t l = size_t(sampler.currentLayer);
    if (layerReady()) {
        if (needsRender) preDrawDo();
        if (drawer.offscreen)
            drawer.offscreen->copyFrom(context,
                                       CRect(size.left + 12, size.top, size.right - 12, size.bottom - 8));
        context->setFrameColor(CColor{237, 251, 255, 255});
        context->setLineWidth(1);
        // At most kMarkers markers are drawn, and selectedMarker rounds to the nearest index.
        const uint64_t count = std::min<uint64_t>(sampler.markerCount[l], QxSliceSampler::kMarkers);
        const long selected = long(sampler.selectedMarker + 0.5f);
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t m = sampler.markers[l][k];
            if (m < *startRef || m > *endRef) continue;
            bool playing = false;
            // The first active voice on this slice or on the whole layer draws a line. A slice
            // voice's line is placed from the marker, and a whole-layer voice's line from
            // startFrame.
            for (const QxSliceSampleReader& v : sampler.voices) {
                if (!v.active || (v.slice != k && v.slice != QxSliceSampler::kWholeLayerSlice)) continue;
                const int64_t at = v.slice == k ? int64_t(m) + int64_t(v.position)
                                                : int64_t(*startRef) + int64_t(v.position);
                const long x = pixelOf(at);
                context->moveTo(CPoint(x, size.top));
                context->lineTo(CPoint(x, size.bottom - 11));
                playing = v.slice == k;
                break;
            }
            if (!markerSprites) continue;
            const long x = pixelOf(int64_t(m));
            // The last marker uses sprite column 16 and the others column k; the rows mark
            // selected, then playing, then plain.
            const long cell = k + 1 == count ? 16 * kSpriteCell : long(k) * kSpriteCell;
            const long row = long(k) == selected ? 2 * kSpriteRow : playing ? kSpriteRow : 0;
            markerSprites->draw(context, CRect(x - 10, size.top, x + 11, size.bottom), CPoint(cell, row));
        }
        return;
    }
    // Without a drawable layer, a restored path of five or more characters other than "empty" is
    // shown as text.
    const std::string& path = sampler.restoredPath[l];
    if (path.size() >= 5 && path != "empty") {
        context->setFont(kNormalFont, 14);
        context->setFontColor(kWhiteCColor);
        context->drawString(path.c_str(), CRect(size.left + 15, size.bottom - 40, size.right, size.bottom),
                            false, kLeftText);
    }
}

CMouseEventResult QxAudioSliceView::onMouseDown(CPoint& where, const long&, unsigned) {
    if (!size.pointInside(where) || !getMouseEnabled() || !layerReady()) return kMouseEventNotHandled;
    if (sampler.sysInfo.undoManager)
        sampler.sysInfo.undoManager->createUndo(static_cast<QxChunkableClass*>(&sampler));
    draggedMarker = -1;
    const size_t l = size_t(sampler.currentLayer);
    const uint64_t* mk = sampler.markers[l];
    const int64_t count = int64_t(std::min<uint64_t>(sampler.markerCount[l], QxSliceSampler::kMarkers));
    const int64_t f = frameAt(long(where.x));
    // k stops at the first marker with mk[k] <= f < mk[k + 1], or at count when f lies outside
    // every segment: markers 0, 100, 200 give k = 1 for f = 150 and k = 3 for f = 250.
    int64_t k = 0;
    while (k < count && !(k + 1 < count && int64_t(mk[k]) <= f && f < int64_t(mk[k + 1]))) ++k;
    // Above the handle strip a click only requests a preview of slice k and starts no drag.
    if (where.y < size.bottom - kHandleStrip) {
        sampler.previewRequest.store(float(k));
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (count == 0) return kMouseEventHandled;
    int64_t chosen;
    // The nearer bound moves to f, with ties going to the lower one: between 100 and 200, f = 150
    // picks 100 and f = 160 picks 200.
    if (k >= count)
        chosen = f < int64_t(mk[0]) ? 0 : count - 1;
    else
        chosen = int64_t(mk[k + 1]) - f < f - int64_t(mk[k]) ? k + 1 : k;
    sampler.markers[l][chosen] = uint64_t(std::max<int64_t>(f, 0));
    draggedMarker = int32_t(chosen);
    setValue(float(chosen));
    tellListener();
    return kMouseEventHandled;
}

CMouseEventResult QxAudioSliceView::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if ((buttons & (kLButton | kMButton | kRButton)) == 0) draggedMarker = -1;
    if (!getMouseEnabled() || draggedMarker < 0) return kMouseEventHandled;
    const size_t l = size_t(sampler.currentLayer);
    uint64_t* mk = sampler.markers[l];
    const int64_t count = int64_t(std::min<uint64_t>(sampler.markerCount[l], QxSliceSampler::kMarkers));
    if (draggedMarker >= count) {
        draggedMarker = -1;
        return kMouseEventHandled;
    }
    const int64_t f = frameAt(long(where.x));
    int64_t k = draggedMarker;
    // Neighbours that are passed shift one place, so the array stays sorted and the index follows:
    // dragging index 0 of 0, 100, 200 to 150 gives 100, 150, 200 and index 1.
    while (k > 0 && int64_t(mk[k - 1]) >= f) {
        mk[k] = mk[k - 1];
        --k;
    }
    while (k < count - 1 && int64_t(mk[k + 1]) <= f) {
        mk[k] = mk[k + 1];
        ++k;
    }
    mk[k] = uint64_t(std::max<int64_t>(f, 0));
    draggedMarker = int32_t(k);
    setValue(float(k));
    tellListener();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxAudioSliceView::onMouseUp(CPoint&, const long&, unsigned) {
    draggedMarker = -1;
    setDirty(true);
    return kMouseEventNotHandled;
}

void QxAudioSliceView::onMouseCancelled(unsigned) {
    draggedMarker = -1;
    setDirty(true);
}

void QxAudioSliceView::onDragEnter(CDragContainer* drag, const CPoint&) {
    if (!drag) return;
    drag->setDropAllowed(false);
    long sizeOut = 0, type = 0;
    const char* item = static_cast<const char*>(drag->first(sizeOut, type));
    if (!item) return;
    const std::string text(item);
    // Text needs a vst-xml tag; files need one of the listed extensions, compared
    // case-insensitively after the last dot.
    if (type == CDragContainer::kText || type == CDragContainer::kUnicodeText) {
        drag->setDropAllowed(findTag("/vst-xml", text) >= 0);
        return;
    }
    if (type != CDragContainer::kFile) return;
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) return;
    std::string ext = text.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    drag->setDropAllowed(ext == ".WAV" || ext == ".MP3" || ext == ".AIF" || ext == ".AIFF");
}

bool QxAudioSliceView::onDrop(CDragContainer* drag, const CPoint&) {
    long sizeOut = 0, type = 0;
    const char* item = drag ? static_cast<const char*>(drag->first(sizeOut, type)) : nullptr;
    if (!item) return false;
    const std::string text(item);
    // The item is tried first as a file path; only if that load fails is it read as vst-xml naming
    // a file and its region.
    if (!sampler.loadFile(item, false, sampler.currentLayer, false) && findTag("/vst-xml", text) >= 0) {
        const std::string file = getTagContent("filename", text);
        if (sampler.loadFile(file.c_str(), false, sampler.currentLayer, false)) {
            const size_t l = size_t(sampler.currentLayer);
            const long long n = (long long)sampler.fileFrames[l];
            const long long start = std::strtoll(getTagContent("start", text).c_str(), nullptr, 10);
            const long long end = std::strtoll(getTagContent("end", text).c_str(), nullptr, 10);
            // Values apply only strictly between 0 and the frame count; strtoll gives 0 for text
            // that is not a number, so such values are ignored.
            if (start > 0 && start < n) sampler.startFrame[l] = uint64_t(start);
            if (end > 0 && end < n) sampler.endFrame[l] = uint64_t(end);
            sampler.doSensSlice(sampler.sensitivity);
        }
    }
    // Reached whenever an item was present, whether or not a load succeeded.
    tellListener();
    return true;
}
