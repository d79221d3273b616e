#pragma once
// QxOptionMenu: the framework's self-drawn popup menu. Closed, it shows its current choice (or a
// fixed text, or an arrow); opened, its list is drawn above the whole frame by its overlay helper,
// with submenus, a scrollbar for long lists, optional header rows, folder scanning of preset and
// sample files, preset stepping and per-row draw callbacks. The menu is its own listener: its
// scrollbar, helper, submenus and stepping buttons report to it and it reports to its listener.
// Owners set most members directly after construction. GUI thread only.
#include "QxControl.h"
#include "QxResizableBackground.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioEffectX;
class QxMenuHelper;
class QxOptionMenu;
class QxScrollbarY;

// Data attached to a row; the menu deletes it with the row.
class QxOptionMenuUserEntry {
public:
    virtual ~QxOptionMenuUserEntry() = default;
};

class QxOptionMenuUserEntryLong : public QxOptionMenuUserEntry {
public:
    explicit QxOptionMenuUserEntryLong(int32_t value) : value(value) {}
    int32_t value;
};

// One row. The menu owns the submenu and the user entry and deletes them with the row.
class QxOptionMenuEntryInfo {
public:
    virtual ~QxOptionMenuEntryInfo() = default;

    QxOptionMenu* subMenu = nullptr;
    QxOptionMenuUserEntry* userEntry = nullptr;
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool separator = false;    // not selectable, drawn centred
    bool secondFolder = false; // the row's file lies in the second folder
    // the extension of the row's file as it is written on disk, when its case differs from the
    // menu's (empty: the menu's)
    std::string fileExtension;
    bool keepOpen = false; // choosing it does not close the menu
};

// Told when the list opens and closes.
class QxOptionMenuExtraCallBack {
public:
    virtual ~QxOptionMenuExtraCallBack() = default;
    virtual void onMenuOpen(QxOptionMenu*) {}
    virtual void onMenuClose(QxOptionMenu*) {}
};

// Draws one visible row of the open list instead of the menu's own text drawing.
using QxOptionMenuEntryDrawFunc = void (*)(QxOptionMenu* menu, VSTGUI::CDrawContext* context,
                                           const VSTGUI::CRect& row, QxOptionMenuEntryInfo* entry,
                                           bool hovered, int index);
// Called before each opening (and while polling); may rebuild the rows; false cancels.
using QxOptionMenuPrepareFunc = bool (*)(QxOptionMenu* menu, void* userData);

// The option word.
enum QxOptionMenuOptions : uint64_t {
    kQxMenuNoDecoration = 1ull << 0,
    kQxMenuShowCurrent = 1ull << 1,
    kQxMenuFolder = 1ull << 3,
    kQxMenuSelectFolder = 1ull << 4,
    kQxMenuFolderTree = 1ull << 5,
    kQxMenuFixedText = 1ull << 6,
    kQxMenuSavePreset = 1ull << 7,
    kQxMenuHeaderSeparator = 1ull << 8,
    kQxMenuRecentFiles = 1ull << 9,
    kQxMenuOpenOnHover = 1ull << 10,
    kQxMenuLoadPreset = 1ull << 11,
    kQxMenuNumbered = 1ull << 13,
    kQxMenuAlignLeft = 1ull << 14,
    kQxMenuArrowLeft = 1ull << 15,
    kQxMenuAcceptDrop = 1ull << 18,
    kQxMenuFlatIndex = 1ull << 19,
    kQxMenuAlign2 = 1ull << 20,
    kQxMenuNoHoverFill = 1ull << 21,
    kQxMenuBracketHeaders = 1ull << 22,
    kQxMenuRowBackground = 1ull << 23,
    kQxMenuSampleFolders = 1ull << 25,
    kQxMenuCurrentValueColour = 1ull << 26,
    kQxMenuNotifyWithSubmenu = 1ull << 27,
    kQxMenuMarkPreset = 1ull << 28,
    kQxMenuAlign3 = 1ull << 29,
    kQxMenuCompact = 1ull << 30,
    kQxMenuNoExtension = 1ull << 31,
};

// Tags of the stepping buttons an owner may attach to a menu.
enum QxOptionMenuStepTags : long {
    kQxMenuStepNext = 10051,
    kQxMenuStepPrevious = 10052,
    kQxMenuStepSave = 10053,
    kQxMenuStepRandom = 10054,
};

class QxOptionMenu : public QxControl, public VSTGUI::CControlListener {
public:
    static constexpr int kMaxEntries = 1024;

    QxOptionMenu(VSTGUI::CRect size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                 const char* title = nullptr, unsigned long long options = 0);
    ~QxOptionMenu() override;

    // ---- the control (layout, drawing and mouse in QxOptionMenuDraw.cpp) ----
    void draw(VSTGUI::CDrawContext* context) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void looseFocus() override;
    void setValue(float value) override;
    void showModal(QxModalMode mode, VSTGUI::CPoint* where = nullptr, long id = 0,
                   VSTGUI::CRect* area = nullptr, bool leftOfPoint = false) override;
    VSTGUI::CRect getSizeDirect() const override;
    long getVirtualHeight() const override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void addMenu(QxControl* menu) override { contextMenu = menu; }
    void setAdditionalID(long id) override { additionalID = id; }
    void setAdditionalIDOffset(long offset) override { additionalIDOffset = offset; }
    long getAdditionalID() override { return static_cast<long>(additionalID); }
    long getAdditionalIDOffset() override { return static_cast<long>(additionalIDOffset); }

    // The listener operation: the menu's scrollbar, helper, submenus and stepping buttons.
    void valueChanged(VSTGUI::CControl* source) override;

    // ---- rows ----
    virtual bool addEntries(std::vector<std::string> names, const char* extension, bool secondFolder);
    virtual bool addEntries(std::vector<std::string> names);
    virtual bool addEntry(QxOptionMenu* subMenu, const char* text, bool secondFolder = false);
    virtual bool addEntry(const char* text, int position = -1, bool separator = false, int* index = nullptr,
                          bool secondFolder = false);
    virtual bool addEntryData(const char* text, int position, int data);
    virtual long getCurrent(char* text = nullptr, bool raw = true);
    virtual bool setCurrent(int index, bool raw = true);
    virtual bool setCurrent(const char* text);
    virtual QxOptionMenuEntryInfo* getEntry(int index);
    virtual bool getEntry(int index, char* text);
    virtual bool getEntry(int index, std::string& text);
    virtual bool setEntry(int index, char* text);
    virtual bool removeEntry(int index);
    virtual bool removeAllEntry();
    virtual int getNbEntries() const { return entryCount; }
    virtual int getIndex(const char* text);
    virtual int getIndexNoExtension(const char* text);
    virtual bool checkEntry(int index, bool state);
    virtual bool enableEntry(int index, bool state);
    virtual bool checkEntryAlone(int index);
    virtual bool isCheckEntry(int index);
    virtual bool getFilePath(char* out, const char* extension);
    virtual void selectCallBack(int kind, int a, int b, std::string path, std::string name);
    virtual void getFont(char* name, int* size, VSTGUI::CColor* background, VSTGUI::CColor* text);

    void fillByVector(std::vector<std::string>& names);
    bool addUserEntryData(const char* text, int position, QxOptionMenuUserEntry* entry);
    QxOptionMenuUserEntry* getUserEntry(int index);
    int getUserData(int index);
    int searchEntry(const char* text);
    void nextEntry(VSTGUI::CDrawContext* context = nullptr);
    void prevEntry(VSTGUI::CDrawContext* context = nullptr);
    QxOptionMenu* getSubMenu(int index);
    bool hasSubmenu();
    // the number of header rows (option bits 4, 7, 8, 11)
    int getFirstValidIndex() const;
    int getAbsoluteIndex(QxOptionMenu* sub);
    bool getSubmenuStack(QxOptionMenu* target, std::vector<int>& path);
    void copyGuiSetinngs(QxOptionMenu* to);

    // ---- opening and closing ----
    void open(VSTGUI::CDrawContext* context, VSTGUI::CPoint& point, VSTGUI::CRect* area = nullptr,
              bool leftOfPoint = false);
    bool prepareMenu();
    void close();
    // the open list, drawn by the helper
    void drawOpen(VSTGUI::CDrawContext* context);
    void drawList(VSTGUI::CDrawContext* context, const VSTGUI::CRect& firstRow, int hovered, bool unused);
    int getRowHeight() const { return fontSize + rowExtra + rowSpacing; }
    int getFirstVisibleRow() const;

    // ---- folders and presets (QxOptionMenuFolder.cpp) ----
    void ScanFolder(const char* folder, const char* extension, int userPathIndex = -1, bool clear = true);
    void doPathCheck(const char* filePath, const char* extension);
    bool getFileName(char* out);
    void changePreset(bool forward);
    void changePresetRandom(int folder, bool notify);

    // What the plug-in object answers for the menus (installed by the editor; null: nothing).
    static int (*s_currentFolderAndPath)(AudioEffectX* plugin, int& folder, int& preset);
    static void (*s_rescanBanks)(AudioEffectX* plugin);

    QxOptionMenuExtraCallBack* extraCallBack = nullptr;
    QxOptionMenuEntryDrawFunc entryDrawCallback = nullptr;
    VSTGUI::CBitmap* hoverStripBitmap = nullptr;
    VSTGUI::CBitmap* selectedStripBitmap = nullptr;
    VSTGUI::CBitmap* closedStripBitmap = nullptr;
    VSTGUI::CBitmap* rowBackgroundBitmap = nullptr;
    int32_t closedStripHeight = 0;
    VSTGUI::CColor mouseOverTextColor = VSTGUI::kQxInvalidColor;
    VSTGUI::CFontRef closedFont = nullptr;
    VSTGUI::CColor closedTextColor = VSTGUI::kQxInvalidColor;
    QxResizableBackground listBackground;
    QxPictureFont* closedPictureFont = nullptr;
    QxPictureFont* highlightPictureFont = nullptr;
    QxPictureFont* disabledPictureFont = nullptr;
    QxScrollbarY* scrollbar = nullptr;
    QxControl* contextMenu = nullptr;
    VSTGUI::CColor listColor = VSTGUI::kDarkOrange;
    VSTGUI::CColor highlightColor = VSTGUI::kWhiteCColor;
    VSTGUI::CColor highlightTextColor = VSTGUI::kBlackCColor;
    VSTGUI::CColor borderColor = VSTGUI::kBlackCColor;
    VSTGUI::CColor scrollbarColor = VSTGUI::kBlackCColor;
    VSTGUI::CColor scrollbarFrameColor{0, 0, 0, 0};
    VSTGUI::CColor currentValueTextColor{0, 0, 0, 0};
    VSTGUI::CRect openRect;
    VSTGUI::CRect scrollbarRect;
    std::string droppedPath;
    std::string selectedPath = "none";
    std::string extension;
    std::string caption;
    std::string selectedName;
    std::string separatorText;
    std::string loadEntryText;
    QxOptionMenuPrepareFunc prepareCallback = nullptr;
    QxOptionMenu* openSubMenu = nullptr;
    QxOptionMenu* rootMenu = nullptr;
    QxOptionMenu* lastPresetFolder = nullptr;
    VSTGUI::CBitmap* subMenuArrowBitmap = nullptr;
    VSTGUI::CBitmap* arrowBitmap = nullptr;
    const std::string* fixedText = nullptr;
    const std::string* fixedSecondLine = nullptr;
    int32_t showSecondLine = 0;
    void* prepareUserData = nullptr;
    float* boundValue = nullptr;
    float* boundFolder = nullptr;
    // 1024 characters, ending in a separator; only with option bit 3
    char* folderPath = nullptr;
    std::string secondFolderPath;
    std::string title;
    bool hasTitle = false;
    float closedFontSpace = 0;
    int32_t recentCount = 0;
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t fixedHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int64_t listWidth = 0;
    uint8_t alpha = 245;
    int32_t hoveredEntry = -1;
    int32_t entryCount = 0;
    int32_t currentEntry = 0;
    int32_t entryCapacity = 0;
    int64_t additionalID = 0;
    int64_t additionalIDOffset = 0;
    uint64_t options = 0;
    int32_t padTop = 2;
    int32_t padBottom = 2;
    int32_t padLeft = 5;
    int32_t padRight = 0;
    int32_t fontShrink = 4;
    int32_t rowExtra = 0;
    int32_t userPathIndex = -1;
    int32_t rowSpacing = 0;
    int32_t hoverCountdown = 0;
    int32_t scrollbarWidth = 11;
    int32_t textOffsetX = 0;
    int32_t subMenuGap = 0;
    int32_t markedEntry = -1;
    int32_t openSubMenuEntry = -1;
    int32_t arrowGap = 2;
    float scrollPosition = 0;
    float scrollHidden = 0;
    QxMenuHelper* helper = nullptr;
    bool scrollbarDragging = false;
    bool isOpen = false;
    bool stepBackOnClick = false;
    bool stepOnClick = false;
    bool openedByHover = false;
    bool drawBorder = false;
    bool inMouseHandling = false;
    bool selectionDone = false;
    bool notifying = false;
    bool coversOpener = false;
    bool pollPrepare = false;
    bool rescanOnOpen = false;
    bool mouseOver = false;

protected:
    bool has(uint64_t bit) const { return (options & bit) != 0; }
    // the number of set option bits 7 and 11
    int saveLoadHeaderCount() const;
    // rows of a submenu, else 1
    int rowSize(int index) const;
    bool validIndex(int index) const { return index >= 0 && index < entryCount; }
    void tellListener(VSTGUI::CControl* source);
    // the closing steps of close() and looseFocus()
    void closeChain();
    bool isCustomFolder() const;
    int fontSizeOfList() const { return fontSize - fontShrink + rowExtra; }
    bool rowAt(int y, int& row, bool inclusiveBottom) const;

    std::vector<QxOptionMenuEntryInfo> entries;
};
