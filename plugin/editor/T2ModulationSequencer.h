#pragma once
// T2ModulationSequencer: the step editor of the modulation panel. It shows the 32 steps of the
// current lane with a preview of the selected parameter's modulation in every zone, edits the
// modulation data with the mouse and the wheel through undo commands, creates zones by a click on
// an empty step and offers a step menu with a clipboard of one parameter's modulation setup.
// Views keep no copy of the sequence: everything is read from the engine when drawn.
// GUI thread only; the parameter data are written as single values while the audio thread reads.
#include <cstdint>
#include <memory>
#include <vector>

#include "QxInformManager.h"
#include "QxViewContainer.h"
#include "T2ModulationHelpers.h"
#include "T2ZoneContainer.h"

class QxBufferAlphaView;
class QxCommandBase;
class QxOptionMenu;
class QxOptionMenuEntryInfo;
class T2GuiHelper;

class T2ModulationSequencer : public QxViewContainer, public VSTGUI::CControlListener, public QxInfoListener {
public:
    static constexpr int kStepWidth = 52;
    static constexpr int kCellWidth = 48;
    static constexpr int kHintMs = 500;
    static constexpr int kHintTag = 1017;

    // Step menu entries.
    enum MenuEntry {
        kMenuCopy = 0,
        kMenuPaste,
        kMenuRandomize,
        kMenuRandomizeSequence,
        kMenuInitToKnob,
        kMenuSingleStep,
        kMenuDoubleStep,
        kMenuTrippleStep,
        kMenuQuadrupleStep,
    };

    T2ModulationSequencer(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                          T2GuiHelper* guiState);
    ~T2ModulationSequencer() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    using QxViewContainer::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    // the step menu (tag 0); any other tag only redraws
    void valueChanged(VSTGUI::CControl* control) override;
    void onInformation(int kind, void* data) override;

    void setEffectID(int laneIndex);
    void setParam(int) { setDirtyTotal(); }
    void setDirtyTotal();
    // tints the lane step bitmaps with the lanes' colours
    void tint();
    // The first used zone covering step (offset = step - its start), or null.
    T2ZoneData* stepToData(int step, int& offset);
    void setupChangeObserver();
    // Fills the step menu for a mode (as the right click does).
    void fillStepMenu(int mode);
    // One wheel notch on a parameter of n discrete values: the next value up or down, at the
    // middle of its step (0 at the bottom).
    static float discreteStep(float x, int n, float distance);

    static void drawMenuCopyPasteFunction(QxOptionMenu* menu, VSTGUI::CDrawContext* context,
                                          const VSTGUI::CRect& row, QxOptionMenuEntryInfo* entry,
                                          bool hovered, int index);

    T2GuiHelper* guiState;
    QxOptionMenu* stepMenu = nullptr;
    VSTGUI::CPoint mousePoint;
    VSTGUI::COffscreenContext* offscreen = nullptr;
    bool fullRedraw = true;
    float columnValues[kT2NumSteps][kCellWidth] = {};
    std::vector<float> wideValues;
    // previews: one view per step column and one over the whole width for the curves
    QxBufferAlphaView* columnViews[kT2NumSteps] = {};
    QxBufferAlphaView* wideView = nullptr;
    T2AlphaRedrawCondition columnCondition;
    T2AlphaRedrawCondition wideCondition;
    T2ParameterData clipboard;
    T2ParameterData* menuTarget = nullptr;
    int menuStep = 0;
    T2ParameterData* editedData = nullptr;
    T2ZoneContainer* lane = nullptr;
    T2ZoneData* mouseZone = nullptr;
    std::vector<std::unique_ptr<QxCondition>> observers;
    // each lane's step cell: the skin's cell image tinted with the lane's colour (owned)
    VSTGUI::CBitmap* laneStepBitmaps[14] = {};
    VSTGUI::CBitmap* selectionLeft = nullptr;
    VSTGUI::CBitmap* selectionMid = nullptr;
    VSTGUI::CBitmap* selectionRight = nullptr;
    VSTGUI::CBitmap* cornerTopLeft = nullptr;
    VSTGUI::CBitmap* cornerTopRight = nullptr;
    VSTGUI::CBitmap* cornerBottomLeft = nullptr;
    VSTGUI::CBitmap* cornerBottomRight = nullptr;
    int lastOffset = -1;
    int lastStep = -1;
    float lastValue = 0.0f;
    float shownEnvelope = -1.0f;
    int hoveredZone = -1;
    int64_t hintHideTime = -1;
    bool mousing = false;
    bool creatingZone = false;
    bool secondaryDrag = false;
    bool editingTarget = false;
    // The editor's value hint: a container with a label of tag 0 (null: looked up, else none).
    QxViewContainer* hintContainer = nullptr;

private:
    int param() const;
    int laneIndex() const;
    float sampleRate() const;
    void selectZone(T2ZoneData* z);
    void pushCommand(QxCommandBase* command);
    void drawIntoOffscreen(VSTGUI::CDrawContext* context);
    void drawCorner(VSTGUI::CDrawContext* context);
    void drawWhileMousing(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect);
    void renderColumn(int step);
    // the hint: found in the frame by its tag unless the editor set it
    QxViewContainer* hint();
    void showHint(VSTGUI::CPoint where);
    void moveHint(VSTGUI::CPoint where);
    int64_t now() const;
    void createZone(int step);
    void requestFullRedraw();
    // steps[offset] = value in the edited data and, linked, in every linked zone
    void writeStep(T2ParameterData* d, int offset, float value);
};
