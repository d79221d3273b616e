#pragma once
// QxPresetResultList: the scrolling list of the storage's current result in the preset browser,
// one row per preset (name, author, rating), sorted by the browser's sort key. A click selects, a
// press and release on the same preset loads it, a drag out of the list drops the preset on the
// program change list. It is also where every new result is published (setResult). GUI thread
// only; sorting goes through the global g_presetStorage and is not reentrant.
#include "QxControl.h"

#include <cstdint>
#include <vector>

class QxPresetStorage;
class QxPresetBrowserView;

// Paints one row instead of the built-in painting. flags: 1 first row, 2 last row, 4 a row past
// the presets, 16 with the extra footer row.
using QxPresetRowDrawFunc = void (*)(VSTGUI::CDrawContext* context, VSTGUI::CRect* row, const char* text,
                                     int rowNumber, int* flags, void* data);

// Comparators on two preset indices of *g_presetStorage: true when a goes first.
bool sortAlphaUp(unsigned a, unsigned b);
bool sortAlphaDown(unsigned a, unsigned b);
bool sortAuthorUp(unsigned a, unsigned b);
bool sortAuthorDown(unsigned a, unsigned b);
bool sortRatingUp(unsigned a, unsigned b);
bool sortRatingDown(unsigned a, unsigned b);

class QxPresetResultList : public QxControl {
public:
    QxPresetResultList(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                       QxPresetStorage* storage, QxPresetBrowserView* browser);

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
    long getVirtualHeight() const override;
    // nothing per tick
    void update(VSTGUI::CDrawContext*) override {}
    // hook for owners, called once after construction
    virtual void prepareView() {}

    // Publishes a new result (null: every preset), sorted, scrolled to the top; the selected preset
    // stays selected when it is still in it.
    void setResult(const std::vector<uint32_t>* indices);
    void sortList(bool up, bool keepSelection);
    void scrollselectedToMiddle();
    // the selected row counted from the first visible row; -20000 when none
    int getSelectedPresetPosition() const;
    int ypixtoindex(int y) const;
    int relToAbs(float position) const;
    float absToRel(int row) const;

    // geometry shared with the browser
    long rowHeight() const;
    int presetCount() const;
    int visibleRows() const;
    int firstRow() const;

    QxPresetRowDrawFunc rowDrawCallback = nullptr;
    VSTGUI::CBitmap* stripeBitmap = nullptr;
    VSTGUI::CBitmap* highlightLeft = nullptr;
    VSTGUI::CBitmap* highlightMiddle = nullptr;
    VSTGUI::CBitmap* highlightRight = nullptr;
    VSTGUI::CBitmap* ratingBitmap = nullptr; // one picture per rating, each a row high
    QxPresetStorage* storage;
    QxPresetBrowserView* browser;
    void* callbackData = nullptr;
    VSTGUI::CPoint downPoint;
    int dragState = 0; // 0 idle, 2 dragging a preset
    int dragIndex = -1;
    int pressedPreset = -1;
    float scrollPosition = 0;
    bool sortUp = true;
    bool extraRow = false; // a footer row after the presets that calls the host

private:
    void scrollToSelection();
};
