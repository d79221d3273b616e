#pragma once
// T2OptionMenuSpecial: the popup of the eleven modulation modes, each row with its icon, title and
// a line of description. Choosing a row (or a wheel step over the panel's mode button while the
// popup is closed) sets the mode of the selected parameter in the selected zone, and linked in the
// lane's zones, as one undo step. GUI thread only.
#include "QxViewContainer.h"

class QxCommandBase;
class QxLabel;
class T2GuiHelper;
class T2ModulationView;
class T2ZoneContainer;

class T2OptionMenuSpecial : public QxViewContainer, public VSTGUI::CControlListener {
public:
    static constexpr int kRows = 11;
    static constexpr int kRowHeight = 80;

    T2OptionMenuSpecial(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                        T2GuiHelper* guiState);

    void valueChanged(VSTGUI::CControl*) override {}
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    using QxViewContainer::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void showModal(QxModalMode mode, VSTGUI::CPoint* where = nullptr, long id = 0,
                   VSTGUI::CRect* area = nullptr, bool flag = false) override;
    void update(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void draw(VSTGUI::CDrawContext* context) override { drawRect(context, size); }

    void doLayout();
    // The row under a y in frame coordinates (0..10).
    int rowAt(VSTGUI::CCoord y) const;
    // Sets mode r for the selected parameter of the selected zone (linked: of the lane's zones).
    void choose(int r);
    // One wheel step of the mode (wrapping 0..10), merged with the steps before into one undo step.
    void stepMode(float distance);

    T2GuiHelper* guiState;
    T2ModulationView* modulationView = nullptr;
    int currentMode = 0;
    int hoveredRow = -1;
    float rowOffsets[kRows] = {};
    QxLabel* titles[kRows] = {};
    QxViewContainer* rowFrame = nullptr;

private:
    bool linked() const;
    void applyMode(int mode, bool withLink);
    QxCommandBase* lastCommand = nullptr;
    T2ZoneContainer* lastCommandLane = nullptr;
};
