#pragma once
// A control that shows an external array of floats (a modulation curve, a signal) as a smooth
// filled curve. It owns an alpha buffer of its own size, converts the values into row positions
// when something changed (a gain or bipolar source, or its redraw condition), lets the buffer
// render them, and shows the image mirrored so that value 0 is at the bottom. It takes no mouse
// input. GUI thread only; the external values are read without a lock and must outlive the view.
#include "QxBufferAlpha.h"
#include "QxCondition.h"
#include "QxControl.h"

class QxBufferAlphaView : public QxControl {
public:
    QxBufferAlphaView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    ~QxBufferAlphaView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    // Renders when a source changed or the condition answers true.
    void update(VSTGUI::CDrawContext* context) override;
    // Any change of size rebuilds the buffer's pixels and values for the new size.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    void setExternBuffer(float* values, unsigned length);
    // Deletes the previous condition when it was owned.
    void setCondition(QxCondition* condition, bool owns);
    // External values to row positions: resampled with interpolation when the length differs from
    // the width, else value by value (bipolar 1 maps -1..1 onto the whole height).
    void transferExternToInternBuffer();

    QxBufferAlpha* buffer;
    QxCondition* condition = nullptr;
    bool ownsCondition = true;
    float* externValues = nullptr;
    unsigned externLength = 0;
    float* gainSource = nullptr;
    float gain = 1.0f;
    float* bipolarSource = nullptr;
    float bipolar = 0.0f;
    bool rendered = false;
    bool noSelfInvalidation = false;

private:
    void copyImage(VSTGUI::CDrawContext* context, const VSTGUI::CRect& dest, const VSTGUI::CPoint& source);
    bool resized = false;
};
