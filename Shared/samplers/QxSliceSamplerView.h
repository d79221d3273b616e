#pragma once
// QxSliceSamplerView: the slice sampler's editor block, the zoom strip above the marker view,
// kept in step with each other; it also offers a file dialog and takes any dropped file. GUI
// thread only.
#include "QxAudioSliceView.h"
#include "QxAudioZoomView.h"
#include "QxViewContainer.h"

class QxSliceSamplerView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    QxSliceSamplerView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                       QxSliceSampler& sampler);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void valueChanged(VSTGUI::CControl* control) override;

    // Loads a chosen file into the current layer; false when the dialog was cancelled.
    bool doFileLoadDialog();

    QxSliceSampler& sampler;
    QxAudioSliceView* sliceView;
    QxAudioZoomView* zoomView;
};
