#pragma once
// T2AboutView: the editor's modal about box with two faces. The about face shows the logo, the
// credits, the manual, web and version buttons and one stripe per effect (in the effect order)
// whose height shows how much of the current pattern the lane's zones cover. Clicking a stripe
// turns to the colour face: a grid of the 45 palette colours, of which a free one can be given
// to the stripe's lane, and a menu of five colour schemes with previous and next. Lane colours
// live in the shared editor state and are kept in the preferences as palette indices ("col%d").
// GUI thread only.
#include "QxControl.h"
#include "QxUpdateCheck.h"
#include "QxViewContainer.h"

#include <cstdint>
#include <string>

class QxImage;
class QxLabel;
class QxOptionMenu;
class T2Button;
class T2ColorStripe;
class T2GuiHelper;
class T2MenuOpener;
class T2SimpleHighlight;

constexpr int kT2NumSchemes = 5;
constexpr int kT2CustomScheme = 4;
// Palette index per lane of each scheme; the custom row changes as swatches are picked and is
// shared by every instance in the process.
extern int32_t s_TessalyScheme[kT2NumSchemes][14];
extern const char* const s_T2SchemeName[kT2NumSchemes];

// One lane's colour as a column; it reports clicks and lights its arrow under the pointer.
class T2ColStripe : public QxControl {
public:
    T2ColStripe(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;

    VSTGUI::CColor colour{0, 0, 0, 0};
    VSTGUI::CBitmap* arrowBitmap = nullptr;
    VSTGUI::CBitmap* cornerLeft = nullptr;
    VSTGUI::CBitmap* cornerRight = nullptr;
    VSTGUI::CBitmap* hoverOverlay = nullptr;
    bool hovered = false;
    // counts as hovered only from 64 pixels below its top
    bool lowerHoverOnly = false;
};

// One palette swatch: selected, used by another lane, hovered or free.
class T2ColBox : public QxControl {
public:
    T2ColBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;

    VSTGUI::CColor colour{0, 0, 0, 0};
    VSTGUI::CBitmap* boxBitmap = nullptr;
    bool used = false;
    bool selected = false;
    bool hovered = false;
};

class T2AboutView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    enum Tags : long {
        kTagManual = 0,
        kTagWeb = 1,
        kTagVersion = 3,
        kTagSchemeMenu = 5,
        kTagHighlight = 6,
        kTagNext = 7,
        kTagPrevious = 8,
        kTagFirstStripe = 9,
        kTagFirstBox = 24,
        kTagLogo = 70,
        kTagClose = 71,
        kTagCredits = 72,
        kTagGrid = 73,
    };
    static constexpr const char* kVersion = "2.0.1";
    static constexpr const char* kWebAddress = "https://www.quorvix.com/";
    static constexpr const char* kDownloadAddress = "https://www.quorvix.com/account/downloads/";

    T2AboutView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                T2GuiHelper* guiHelper);
    ~T2AboutView() override = default;

    void showModal(QxModalMode mode, VSTGUI::CPoint* where = nullptr, long id = 0,
                   VSTGUI::CRect* area = nullptr, bool flag = false) override;
    void looseFocus() override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    void update(VSTGUI::CDrawContext* context) override;
    void valueChanged(VSTGUI::CControl* control) override;

    void doLayout();
    void setColorScheme(int index);
    void evaluateColorScheme();
    // position in the effect order of the lane with that colour, -1 when none
    int colorIsAlreadyUsed(const VSTGUI::CColor& colour) const;
    void saveColorsToRegistry() const;
    // palette index of the colour, -1 when it is not in the palette
    static int ColToIndex(const VSTGUI::CColor& colour);
    void evaluateZoneRelations();

    // The update check the version button runs (tests replace it).
    static QxUpdateCheck::Result (*s_checkForUpdate)(const char* name, const char* version);

    int32_t colourMode = 0;
    T2GuiHelper* guiHelper;
    QxOptionMenu* schemeMenu = nullptr;
    QxLabel* creditsLabel = nullptr;
    T2MenuOpener* versionButton = nullptr;
    T2MenuOpener* manualButton = nullptr;
    T2MenuOpener* webButton = nullptr;
    T2SimpleHighlight* schemeHighlight = nullptr;
    QxImage* swatchGrid = nullptr;
    T2ColStripe* stripes[14] = {};
    T2ColBox* boxes[45] = {};
    T2Button* previousButton = nullptr;
    T2Button* nextButton = nullptr;
    std::string schemeName;
    int32_t selectedStripe = -1;
    float laneCoverage[14] = {};
    // set by the editor: its dimming overlay and the header's colour stripe
    QxControl* dimOverlay = nullptr;
    T2ColorStripe* colorStripe = nullptr;

private:
    VSTGUI::CColor laneColour(int lane) const;
    int orderAt(int position) const;
    void stepScheme(int delta);
    void runUpdateCheck();
};
