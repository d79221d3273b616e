#pragma once
// QxListView: a scrolling list of text rows, a container of a row view (QxListViewDetail) and an
// optional vertical scrollbar. The row view draws the rows (itself or through a row callback),
// tracks the row under the mouse, scrolls by dragging with optional inertia, by the wheel or by
// the scrollbar, reports clicks as the selected row, and can announce presses, drags and drops of
// rows to a notification target. The list draws through an image of its own that it redraws only
// when something changed. GUI thread only.
#include "QxViewContainer.h"

#include <cstdint>
#include <string>
#include <vector>

class QxListView;
class QxScrollbarX;

// Row states handed to a row draw callback.
using QxState = int32_t;
enum QxListRowState : int32_t {
    kQxRowFirst = 1,       // the first row drawn
    kQxRowLast = 2,        // the last row drawn
    kQxRowPlaceholder = 4, // past the end of the rows; its text is "empty"
    kQxRowHovered = 8,
};

using QxListRowDrawFunc = void (*)(VSTGUI::CDrawContext* context, VSTGUI::CRect& row, const char* text,
                                   int index, QxState state, void* userData);

// Option and state bits of the row view.
enum QxListOptions : int32_t {
    kQxListDragScrolls = 1 << 0,
    kQxListScrolledState = 1 << 1,
    kQxListSelectOnPress = 1 << 2,
    kQxListPressedState = 1 << 3,
    kQxListAtOrigin = 1 << 4,
    kQxListOnlyWholeRows = 1 << 5,
    kQxListScrollbarAlways = 1 << 6,
    kQxListTrackHover = 1 << 7,
    kQxListInertia = 1 << 8,
    kQxListRowDrag = 1 << 9,
    kQxListRowDragState = 1 << 10,
    kQxListOneMoreRow = 1 << 11,
};

class QxListViewDetail : public QxControl {
public:
    QxListViewDetail(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    long getVirtualHeight() const override { return static_cast<long>(rows.size() * entryHeight); }
    // Hover tracking and inertia, once per idle tick.
    void update(VSTGUI::CDrawContext* context) override;
    // The whole rows that fit follow the height.
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    void setEntryHeight(unsigned long height);
    // the first shown row for a scroll position, and back
    int relToAbs(float position) const;
    float absToRel(int row) const;
    int ypixtoindex(int y) const;
    int firstShownRow() const { return relToAbs(scrollPosition); }

    uint64_t entryHeight = 16;
    uint64_t visibleRows = 0;
    int32_t pressedRow = -1;
    int32_t mouseRow = 0;
    CBaseObject* notifyTarget = nullptr;
    QxListRowDrawFunc rowDrawCallback = nullptr;
    VSTGUI::CPoint lastPoint;
    void* rowDrawUserData = nullptr;
    std::vector<std::string> rows;
    float scrollPosition = 0;
    QxListView* owner = nullptr;
    int32_t hoveredRow = -1;
    int32_t listOptions = kQxListDragScrolls;
    int64_t lastMoveTime = 0;
    int64_t pressTime = 0;
    int32_t lastY = 0;
    int32_t pressX = 0;
    float velocity = 0;
    float mouseAccFactor = 1;
    bool contextClick = false;

private:
    int64_t now() const;
    void tell(const char* message, const VSTGUI::CPoint& where);
    void ownerDirty();
    long rowCount() const { return static_cast<long>(rows.size()); }
    // the first shown row from a row index, limited as drags and the wheel do
    void scrollToFirst(long first);
};

class QxListView : public QxViewContainer, public VSTGUI::CControlListener {
public:
    QxListView(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
               bool noScrollbar = false, int scrollbarWidth = 11);
    ~QxListView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewAndMouseSize(VSTGUI::CRect r) override;
    // the row view (a press or release that selects) and the scrollbar
    void valueChanged(VSTGUI::CControl* source) override;

    void setUseOffscreen(bool state);
    void setMouseAccFactor(float factor);
    void addEntry(const char* text);
    void checkScrollbarVisibility();
    void setupScrollBar(unsigned width, VSTGUI::CBitmap* top, VSTGUI::CBitmap* middle,
                        VSTGUI::CBitmap* bottom);
    void moveScrollToIndex(int row);
    void moveScrollToSelected() { moveScrollToIndex(selectedRow); }
    // The rows and the scrollbar column into a context (at the origin while drawing the image).
    void drawList(VSTGUI::CDrawContext* context);

    int32_t selectedRow = -1;
    int32_t previousRow = -1;
    QxListViewDetail* rowView = nullptr;
    QxScrollbarX* scrollbar = nullptr;
    VSTGUI::COffscreenContext* listOffscreen = nullptr;
    VSTGUI::CBitmap* scrollbarBackground = nullptr;
    VSTGUI::CBitmap* scrollbarTop = nullptr;
    VSTGUI::CBitmap* scrollbarMiddle = nullptr;
    VSTGUI::CBitmap* scrollbarBottom = nullptr;
    int32_t scrollbarColumnWidth = 0;
    int32_t scrollbarMarginLeft = 0;
    int32_t scrollbarMarginRight = 0;
    bool dirty = true;
    bool useOffscreen = true;

private:
    void renderImage();
    void drawBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& r);
};
