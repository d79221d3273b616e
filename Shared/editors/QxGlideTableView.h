#pragma once
// Editor of a glide table: step levels joined by steps or glide slopes in the value area, and a
// strip below it that shows and switches the glides.
#include "QxControl.h"
#include "QxGlideTable.h"

#include <cstdint>

class QxGlideTableView : public QxControl, public VSTGUI::CControlListener {
public:
    QxGlideTableView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void update(VSTGUI::CDrawContext* context) override;
    void addMenu(QxControl* control) override { menu = control; }
    void valueChanged(VSTGUI::CControl*) override { setDirty(true); }

    unsigned long pixToX(int x) const;
    int xToPix(unsigned long step) const;
    float pixToY(int y) const;
    int yToPix(float value) const;

    QxControl* menu = nullptr;
    QxGlideTable* table = nullptr;
    VSTGUI::CBitmap* glideImage = nullptr;
    VSTGUI::CBitmap* lineSprites = nullptr;
    uint64_t watchedPlayPosition = 0;
    uint64_t watchedLine = 0;
    int64_t graphHeight = 0;
    uint64_t downStep = 0;
    float paintState = 0.f;
    bool glidesPainted = false;
    bool dragging = false;
    bool toggledOnDown = false;
    bool editingValues = false;

private:
    long columnWidth() const;
    // The first column that holds x (edges included), or -1.
    long columnAt(double x) const;
    bool usable() const;
    void flipGlide(unsigned long step);
    void setValueAt(unsigned long step, double y);
};
