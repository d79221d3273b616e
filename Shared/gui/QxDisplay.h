#pragma once
// Text controls: QxLabel (static text of one or more lines), QxDisplay (a text, a formatted value
// or one of several coloured texts, a film strip by value, external values and texts, and a value
// changed by dragging or the wheel), QxMultipleColoredText, and the free multi-line text drawers.
// GUI thread only.
#include "QxControl.h"
#include "QxResizableBackground.h"

#include <functional>
#include <string>
#include <vector>

class QxCondition;

class QxLabel : public QxControl {
public:
    QxLabel(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
            const char* text, VSTGUI::CFontDesc* font, unsigned fontSize, VSTGUI::CColor colour,
            unsigned lineHeight, unsigned alignment);

    void draw(VSTGUI::CDrawContext* context) override;

    std::string text;
    int32_t lineHeight = 0;
    int32_t alignment = 0;
};

struct QxTextAndColor {
    std::string text;
    VSTGUI::CColor colour;
};

struct QxMultipleColoredText {
    void draw(VSTGUI::CRect r, VSTGUI::CDrawContext* context, unsigned index);

    VSTGUI::CFontRef font = VSTGUI::kNormalFont;
    int32_t offset[2] = {0, 0};
    int32_t fontSize = 12;
    int32_t alignment = 0;
    std::vector<QxTextAndColor> entries;
};

// Writes a display's text when its condition answers true.
class QxTextSource {
public:
    virtual ~QxTextSource() = default;
    virtual void writeText(std::string& text) = 0;
};

class QxDisplay : public QxControl {
public:
    using Converter = void (*)(float value, char* text);
    using UserConverter = void (*)(float value, char* text, void* user);
    static constexpr size_t kTextSize = 256; // converters write at most this many bytes

    QxDisplay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame);
    QxDisplay(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int tag, QxFrame* frame,
              const char* text, bool showValue);
    ~QxDisplay() override;

    void ctrlInit();
    void setstr(const char* text);
    void setstrconvert(Converter converter) { textConverter = converter; }
    void setstrconvertwithuser(UserConverter converter, void* user) {
        userConverter = converter;
        converterUser = user;
    }
    void addAsterixToStringIfNotThere();
    void addMenu(QxControl* newMenu) override { menu = newMenu; }
    // The value as the display shows it (info source, converter or format; the below-minimum text
    // under the lower limit).
    std::string valueText();

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;

    Converter textConverter = nullptr;
    UserConverter userConverter = nullptr;
    void* converterUser = nullptr;
    QxResizableBackground background;
    QxMultipleColoredText coloredTexts;
    QxCondition* condition = nullptr;   // owned
    QxTextSource* textSource = nullptr; // owned
    int32_t lineHeight = 0;
    QxControl* menu = nullptr;
    QxControl* infoSource = nullptr;
    float* textSwitch = nullptr;
    float lastSwitch = -1.0f;
    VSTGUI::CBitmap* framesBitmap = nullptr;
    int32_t alignment = 0;
    std::string* externalText = nullptr;
    std::string text, unit, prefix, format, belowMinText;
    VSTGUI::CPoint dragPoint;
    float* externalValue = nullptr;
    float maximum = 1.0f;
    float minimum = 0.0f;
    float sensitivity = 1.0f;
    float lowerLimit = -300000.0f;
    int32_t digits = 3;
    int32_t decimals = 3;
    int32_t frameSize = 0;
    int32_t frameCount = 0;
    int32_t lastFrameOffset = -1;
    int32_t margins[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int32_t backgroundAlpha = 0;
    int32_t fontStyle = 0;
    bool alphaBackground = false;
    bool showValue = true;
    bool dragging = false;
    bool indexMode = false;
    bool integerMode = false;
    bool horizontalDrag = false;
    bool roundFrame = false;
    bool noBackground = false;
    bool pictureFontCut = false;
    bool horizontalStrip = false;

private:
    int32_t frameOffsetFor(float external) const;
    VSTGUI::CRect textRect() const;
    void drawText(VSTGUI::CDrawContext* context, const std::string& what, int cutMode);
};

// Line i of the text in the band of r moved down by i x lineHeight, for every line.
void drawMultiLineRegular(VSTGUI::CDrawContext* context, const char* text, int alignment, VSTGUI::CRect r,
                          int lineHeight);
// As drawMultiLineRegular; returns the largest overflow of a line when any line is at least as wide
// as the band, else minus the smallest spare width (at most 10000).
long drawMultiLineRegularFeedback(VSTGUI::CDrawContext* context, const char* text, int alignment,
                                  VSTGUI::CRect r, int lineHeight);
// The text in lines no wider than `available` as `width` measures them: broken after spaces, and a
// word wider than a line between two of its (UTF-8) characters, at least one character a line.
std::vector<std::string> wrapLines(const std::string& text,
                                   const std::function<double(const std::string&)>& width, double available);
// Word-wrapped drawing (wrapLines in the context's font).
void drawMultiLineAutoLineBreak(VSTGUI::CDrawContext* context, const char* text, int alignment,
                                VSTGUI::CRect r, int lineHeight);
// The first n characters, "..", the last n (out holds 2n + 3 bytes; text has at least n).
void buildCutmode2String(const char* text, char* out, unsigned long n);
