#pragma once
// QxButton: the framework's push button. It shows a text, a bitmap strip (by value, press and
// hover), a converted value or one of several coloured texts, and changes its value on a click by
// one of eleven modes (momentary, counter, toggle, trigger, menu opener, click kind, ...). It can
// open an option menu, mirror an external float or a condition, flash on a click and shows itself
// pressed while its menu is open. GUI thread only.
#include "QxDisplay.h"
#include "QxOptionMenu.h"

#include <string>

class QxCondition;

class QxButton : public QxControl, public QxOptionMenuExtraCallBack {
public:
    using Converter = void (*)(float value, char* text);

    QxButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
             const char* text, bool initial, int mode);
    ~QxButton() override;

    void setButtonText(const char* text);
    int cmpButtonText(const char* text) const;
    void setstrconvert(Converter converter) { strConvert = converter; }
    void addMenu(QxControl* newMenu) override { menu = newMenu; }
    void onMenuOpen(QxOptionMenu*) override;
    void onMenuClose(QxOptionMenu*) override;
    VSTGUI::CRect getSizeDirect() const override;
    // The sub-image of the background strip for an integer value.
    int subImage(int value) const;

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;

    std::string buttonText; // empty: none
    const char* externalText = nullptr;
    Converter strConvert = nullptr;
    QxCondition* condition = nullptr; // owned
    QxControl* menu = nullptr;
    int32_t textAlign = 0;
    QxMultipleColoredText coloredText;
    float* boundValue = nullptr;
    uint32_t frameLayout = 0; // bit 0 pressed images, 1 hover images, 2 three fixed images, 3 on/hover/off
    int32_t mode;
    int32_t numStates = 2;
    int32_t flashCount = 0;
    bool pressed = false;
    bool hovered = false;
    bool clickWhenHidden = false;
    bool coloredTextOnly = false;
    bool menuAtClick = true;
    bool menuOnLeftClick = false;

private:
    void notify();
    void drawText(VSTGUI::CDrawContext* context, const char* text);
    bool layoutTracksHover() const { return (frameLayout & (2u | 4u | 8u)) != 0; }
};
