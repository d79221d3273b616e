/*
 * Lays out the slice sampler's editor block: a zoom strip (tag 0, 31 px high) above a marker view
 * (tag 1, 93 px at y 32), both reporting to this container. Files picked in a dialog or dropped on
 * the block go to the sampler's loadFile for the current layer. A change in either child makes the
 * other rebuild its picture through preDraw before the block is marked dirty.
 */
#include "QxSliceSamplerView.h"

#include "QxFileChooser.h"
#include "QxFrame.h"
#include "QxSliceSampler.h"

using namespace VSTGUI;

QxSliceSamplerView::QxSliceSamplerView(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                       QxSliceSampler& sampler)
    : QxViewContainer(size, listener, tag, frame), sampler(sampler) {
    const long width = long(size.getWidth());
    zoomView = new QxAudioZoomView(CRect(0, 0, width, 31), this, 0, frame, sampler);
    addControl(zoomView, 0, 0);
    sliceView = new QxAudioSliceView(CRect(0, 0, width, 93), this, 1, frame, sampler);
    addControl(sliceView, 0, 32);
}

void QxSliceSamplerView::draw(CDrawContext* context) {
    // When hidden, the dirty flag is cleared instead, so a pending redraw is dropped until the
    // block is shown again.
    if (isVisible())
        QxViewContainer::draw(context);
    else
        setDirty(false);
}

void QxSliceSamplerView::update(CDrawContext* context) {
    if (isVisible()) QxViewContainer::update(context);
}

CMouseEventResult QxSliceSamplerView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Clicks outside the block or while it is hidden are refused before any child sees them.
    if (!size.pointInside(where) || !isVisible()) return kMouseEventNotHandled;
    return QxViewContainer::onMouseDown(where, buttons, mouseIndex);
}

void QxSliceSamplerView::valueChanged(CControl* control) {
    if (control && control->getTag() == 1)
        zoomView->preDraw();
    else if (control && control->getTag() == 0)
        sliceView->preDraw();
    setDirty(true);
}

void QxSliceSamplerView::setViewSize(CRect& rect, bool invalid) {
    // A plain control's size change: the mouse area follows with the margins.
    CView::setViewSize(rect, invalid);
    setMouseableArea(CRect(rect.left - mouseMargins[0], rect.top - mouseMargins[1],
                           rect.right + mouseMargins[2], rect.bottom + mouseMargins[3]));
}

bool QxSliceSamplerView::doFileLoadDialog() {
    QxFileChooser chooser(frame ? frame->plugin : nullptr, "Audio File", "wav");
    std::string path;
    if (!chooser.load(path, "audiofilepath") || path.empty()) return false;
    // loadFile's result is not checked, so true means only that a path was chosen.
    sampler.loadFile(path.c_str(), false, sampler.currentLayer, false);
    return true;
}

void QxSliceSamplerView::onDragEnter(CDragContainer* drag, const CPoint&) {
    if (!drag) return;
    long sizeOut = 0, type = 0;
    // A first item of any type is allowed; onDrop then reads it as a path string.
    drag->setDropAllowed(drag->first(sizeOut, type) != nullptr);
}

bool QxSliceSamplerView::onDrop(CDragContainer* drag, const CPoint&) {
    long sizeOut = 0, type = 0;
    const char* item = drag ? static_cast<const char*>(drag->first(sizeOut, type)) : nullptr;
    if (!item) return false;
    sampler.loadFile(item, false, sampler.currentLayer, false);
    setDirty(true);
    return true;
}
