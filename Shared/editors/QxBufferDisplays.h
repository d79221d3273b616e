#pragma once
// Passive curve displays that render into a private pixel buffer through the toolkit's curve
// renderer and copy it to the screen: the shape of a low-frequency oscillator (QxWaveFormView),
// the recent history of a value written into a ring (QxScopeView) and a curve sampled from a
// table-like source (QxTableFlexView). None takes mouse input. GUI thread only; every source stays
// the owner's and is read without a lock (a torn read only spoils one picture).
#include "QxBufferDraw.h"
#include "QxControl.h"

#include <cstdint>

// Anything with a number of points and a value at a fractional position (0 = first point,
// count - 1 = last).
class QxCurveSource {
public:
    virtual ~QxCurveSource() = default;
    virtual unsigned getNumPoints() const = 0;
    virtual float getValueAt(float position) const = 0;
};

// A view that is its own pixel buffer, with a fading frame drawn over each picture.
class QxFramedBufferView : public QxControl, public QxBufferDraw {
public:
    QxFramedBufferView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame)
        : QxControl(size, listener, tag, frame), QxBufferDraw(size) {}

    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    void onMouseCancelled(unsigned) override {}

    void setFrame(VSTGUI::CColor colour, unsigned depth) {
        frameColor = colour;
        frameDepth = depth;
    }

protected:
    uint32_t frameDepth = 0;
    VSTGUI::CColor frameColor{0, 0, 0, 0};
};

class QxWaveFormView : public QxFramedBufferView {
public:
    QxWaveFormView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    ~QxWaveFormView() override = default;

    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    void setColors(VSTGUI::CColor background, VSTGUI::CColor fill, VSTGUI::CColor line) {
        QxBufferDraw::setColors(line, background, fill);
    }
    // Shape numbers: 0 sine, 1 square, 2 saw, 3 triangle, 4 random steps.
    void setSources(float* rate, float* shape) {
        rateSource = rate;
        shapeSource = shape;
    }
    void updateGraphBuffer();
    const float* getRandomSteps() const { return randomSteps; }

private:
    bool watchedChanged() const;
    void ensureMemory(VSTGUI::CDrawContext* context);
    // Renders again when a source moved; the pixel buffer exists afterwards.
    void renderIfDue(VSTGUI::CDrawContext* context);

    float* rateSource = nullptr;
    float* shapeSource = nullptr;
    float lastRate = -1.0f;
    float lastShape = -1.0f;
    float randomSteps[16];
};

class QxScopeView : public QxControl {
public:
    QxScopeView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    ~QxScopeView() override = default;

    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const long&, unsigned) override {
        return VSTGUI::kMouseEventNotHandled;
    }

    void setColors(VSTGUI::CColor background, VSTGUI::CColor fill, VSTGUI::CColor line) {
        renderer.getDrawer().setColors(line, background, fill);
    }
    // The ring, the writer's index and the length stay the owner's.
    void bindRing(float* values, unsigned* writeIndex, unsigned length) {
        ring = values;
        ringWriteIndex = writeIndex;
        ringLength = length;
    }
    // 0 fill from the bottom, 1 from the top, 2 from the middle line
    void setFillMode(int32_t mode) { fillMode = mode; }
    bool isDrawPending() const { return pendingDraw; }
    QxBufferDraw& getDrawer() { return renderer.getDrawer(); }

private:
    void sampleAndRender();
    // The pixel buffer, given its offscreen and first picture on the first draw.
    QxRawBlit* firstDrawBlit(VSTGUI::CDrawContext* context);

    bool firstDrawDone = false;
    QxBufferDrawAuto renderer;
    float* ring = nullptr;
    unsigned* ringWriteIndex = nullptr;
    unsigned ringLength = 0;
    int32_t fillMode = 0;
    bool pendingDraw = false;
};

class QxTableFlexView : public QxFramedBufferView {
public:
    QxTableFlexView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    ~QxTableFlexView() override = default;

    void update(VSTGUI::CDrawContext* context) override;
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;

    void setSource(const QxCurveSource* curve) { source = curve; }
    void updateGraphBuffer();

private:
    const QxCurveSource* source = nullptr;
};
