#pragma once
// QxAIView: a self-running display in which sixteen brushes wander by random walks and stamp soft
// discs of their colour into an alpha buffer; older paint darkens a little at every step, and at
// random intervals the brushes change colour, speed or direction or gather at common points. It
// takes no input and animates on the frame's idle calls. GUI thread only (it shares the library's
// random state with the rest of the editor).
#include "QxBufferAlpha.h"
#include "QxControl.h"

#include <cstdint>
#include <vector>

class QxGenericModulator {
public:
    virtual ~QxGenericModulator() = default;
    // the amount to add per step
    virtual float tick() = 0;
    virtual void trigger() = 0;
    float value = 0.0f;
};

// Runs at a fixed speed.
class QxRunModulator : public QxGenericModulator {
public:
    float tick() override { return value; }
    void trigger() override {}
};

// Its trigger speeds it up a little, and may turn it round.
class QxRunModulator2 : public QxGenericModulator {
public:
    float tick() override { return value; }
    void trigger() override;
};

class QxBrush {
public:
    QxBrush() = default;
    virtual ~QxBrush();
    QxBrush(const QxBrush&) = delete;
    QxBrush& operator=(const QxBrush&) = delete;

    // Moves by the modulators' steps, kept within 0..1.
    virtual void tick();

    float x = 0.0f; // fraction of the view width
    std::vector<QxGenericModulator*> xModulators;
    float y = 0.0f; // fraction of the view height, 0 at the top
    std::vector<QxGenericModulator*> yModulators;
    VSTGUI::CColor colour{0, 0, 0, 0};
};

class QxAIView : public QxControl {
public:
    static constexpr int kNumBrushes = 16;

    QxAIView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~QxAIView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;
    // five animation steps per idle call; the kit shows them when it next draws the view
    void update(VSTGUI::CDrawContext* context) override;
    // Resizes the buffer only; the view keeps its rectangle.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    void tick();

    QxBufferAlpha* getBuffer() const { return buffer; }
    QxBrush& getBrush(int i) { return brushes[i]; }

    // The step counters are shared by every view of this class.
    static int32_t stepCount;
    static int32_t nextTrigger;

private:
    QxBufferAlpha* buffer;
    QxBrush brushes[kNumBrushes];
};
