#pragma once
// QxPrgChangeList: the scrolling list of the 128 program slots of the storage's MIDI program list
// inside the preset browser. A click reports the slot to the listener, a drag from one slot onto
// another exchanges them, and a preset dragged out of the result list is loaded into the slot
// under the pointer ("drop" notification). GUI thread only.
#include "QxControl.h"
#include "QxPresetResultList.h"

class QxPresetStorage;
class QxPresetBrowserView;

class QxPrgChangeList : public QxControl {
public:
    QxPrgChangeList(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
                    QxPresetStorage* storage, QxPresetBrowserView* browser);

    CMessageResult notify(CBaseObject* sender, const char* message) override;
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
    // per tick: scrolls one row while a drag rests on the top or bottom row
    void update(VSTGUI::CDrawContext* context) override;

    int ypixtoindex(int y) const;
    int relToAbs(float position) const;
    float absToRel(int slot) const;
    long rowHeight() const;
    int firstSlot() const;

    QxPresetRowDrawFunc rowDrawCallback = nullptr;
    void* callbackData = nullptr;
    int pressRow = 0;
    int dragState = 0; // 0 after a press, 2 once the pointer moved while pressed
    QxPresetStorage* storage;
    QxPresetBrowserView* browser;
    int dragSlot = -1;
    int pressSlot = -1;
    VSTGUI::CPoint downPoint;
    VSTGUI::CBitmap* stripeBitmap = nullptr;
    VSTGUI::CBitmap* highlightLeft = nullptr;
    VSTGUI::CBitmap* highlightMiddle = nullptr;
    VSTGUI::CBitmap* highlightRight = nullptr;
    QxPictureFont* numberFont = nullptr;
    float scrollPosition = 0;
    int selectedSlot = -1; // set by the owner
    int dropSlot = -1;     // set by the browser while a preset is dragged
    bool mousePressed = false;

private:
    int hiddenSlots() const;
    void tellPlugin();
};
