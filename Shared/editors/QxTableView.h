#pragma once
// Editor control of a step table: draws step values with the mouse, straight lines (Command),
// fine-tunes one step (Shift), shifts the whole row (Option), toggles steps, drags the loop on the
// loop bar, turns a step with the wheel and runs copy, paste, randomise and default from its menu.
// It paints the table as a pixel graph, as step bitmaps or as drawn bars or a curve, and follows
// the table by polling it on every idle tick.
#include "QxBufferDraw.h"
#include "QxControl.h"
#include "QxTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Clamps to 0..1.
float clip01(float value);

class QxTableView : public QxControl, public VSTGUI::CControlListener {
public:
    // Menu command tags.
    static constexpr long kCmdCopy = 10058;
    static constexpr long kCmdPaste = 10059;
    static constexpr long kCmdRandomize = 10060;
    static constexpr long kCmdDefaultize = 10061;

    QxTableView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                bool layoutFlag = false);
    ~QxTableView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void addMenu(QxControl* control) override { menu = control; }
    void valueChanged(VSTGUI::CControl* control) override;
    virtual void setTable(QxTable* table);

    // background, fill and line colour of the pixel graph
    void setColors(VSTGUI::CColor background, VSTGUI::CColor fill, VSTGUI::CColor line);
    // Takes the table's view lock; false without a table or while the table is busy.
    bool aquirelock();
    void releaselock();
    float recttotablex(float x) const;
    float recttotabley(float y) const;
    void drawAntiAliased(VSTGUI::CDrawContext* context);
    void updateGraphBuffer();
    unsigned getOptimalWidth() const;
    // The bar and beat labels of the header strip; dark ones are beats inside a bar.
    struct HeaderLabel {
        VSTGUI::CRect rect;
        std::string text;
        bool dark;
    };
    std::vector<HeaderLabel> headerLabels() const;
    // Takes ownership; slots 0..3, each gets presses before the table and the idle update.
    void setSubControl(int slot, QxControl* control);

    const VSTGUI::CRect& getGraphRect() const { return graphRect; }
    const VSTGUI::CRect& getHeaderRect() const { return headerRect; }
    const VSTGUI::CRect& getHeaderButtonRect() const { return headerButtonRect; }
    const VSTGUI::CRect& getLoopBarRect() const { return loopBarRect; }
    QxBufferDraw& getBufferDraw() { return bufferDraw; }

    QxTable* table = nullptr;
    std::unique_ptr<QxTable> snapshotTable;
    QxBufferDraw bufferDraw;
    float* glideAmount = nullptr;
    float renderedGlide = 0.f;
    int64_t lastRowIndex = 0;
    std::vector<float> watchValues;
    float* levelTable = nullptr;
    QxControl* menu = nullptr;
    QxControl* subControls[4] = {nullptr, nullptr, nullptr, nullptr};

    VSTGUI::CColor backgroundColor{140, 140, 140, 140};
    VSTGUI::CColor barColor{40, 40, 40, 40};
    VSTGUI::CColor lineColor{40, 40, 40, 40};
    VSTGUI::CColor highlightColor{40, 40, 40, 40};
    VSTGUI::CColor traceColor{140, 254, 140, 140};
    VSTGUI::CBitmap* backgroundBitmap = nullptr;
    VSTGUI::CBitmap* barBitmap = nullptr;
    VSTGUI::CBitmap* frameBitmap = nullptr;
    VSTGUI::CBitmap* currentFrameBitmap = nullptr;
    QxTable* overlayTable = nullptr;
    float* editIndicator = nullptr;
    float zoomY = 0.f, zoomX = 0.f, scrollY = 0.f, scrollX = 0.f;
    int32_t frameCount = 16;
    bool showZeroLine = false;
    bool showDefaultLine = false;
    bool headerButton = false;
    bool horizontalFrames = false;

    // State of a press, open for the tests.
    bool pressed = false;
    bool fineDrag = false, relativeDrag = false, lineDrag = false;
    bool loopBarPress = false, dragLoopStart = false, dragLoop = false, dragLoopEnd = false;

private:
    void layout();
    void rebuildIfBuffer();
    float heightOf(float relative) const;
    void drawGraph(VSTGUI::CDrawContext* context);
    void drawStepBitmaps(VSTGUI::CDrawContext* context);
    void drawBars(VSTGUI::CDrawContext* context);
    void drawCurve(VSTGUI::CDrawContext* context, int& cursorColumn);
    void drawBeatGrid(VSTGUI::CDrawContext* context);
    void drawHeader(VSTGUI::CDrawContext* context);
    void dragLoopBar(const long& buttons);
    void endLoopDrag();

    VSTGUI::CRect graphRect, headerRect, headerButtonRect, loopBarRect;
    VSTGUI::CPoint lastPoint, dragPoint;
    float lastReadPos = -1.f;
    float anchorValue = 0.f, fineValue = 0.f;
    int32_t loopGrabStep = 0;
    int64_t anchorStep = 0;
    bool layoutFlag = false;
    bool firstDraw = true;
};
