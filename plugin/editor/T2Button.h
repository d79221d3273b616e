/*
 * Declares the editor's small skinned controls and the T2ButtonDrawFunc hook that lets a T2Button
 * hand its whole drawing to a free function. Configuration lives in public fields that the owner
 * sets after construction. These include bitmaps, colours, bound value or text pointers, the menu
 * and the wheel target. The controls read these fields in draw, update and the mouse handlers.
 * T2ColorStripe keeps its own offscreen image, which it repaints on request and copies to the
 * screen.
 */
#pragma once
// T2Button, T2MenuOpener, T2SimpleHighlight and T2ColorStripe: the product's simple controls.
#include "QxCondition.h"
#include "QxControl.h"

#include <string>

// Declared ahead so T2ButtonDrawFunc and the entry functions can take a T2Button pointer.
class T2Button;
// Used only through a pointer in T2ColorStripe, so no full definition is needed here.
class T2GuiHelper;

using T2ButtonDrawFunc = void (*)(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, bool pressed,
                                  bool hovered, T2Button* button, void* user);

// Switch rows: off, off hovered, on, on hovered (h = the rect's height each).
void entryDrawSwitch(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, bool pressed, bool hovered,
                     T2Button* button, void* user);
// Trigger rows: normal, hovered, pressed.
void entryDrawSwitchAsTrigger(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, bool pressed,
                              bool hovered, T2Button* button, void* user);

// Only enableCondition is owned; every other pointer field must outlive the button.
class T2Button : public QxControl {
public:
    // margins: how far the mouseable area reaches beyond the view (left, top, right, bottom);
    // trigger: a click reports without toggling the value.
    T2Button(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
             VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& margins, bool trigger, QxControl* menu);
    // Deletes enableCondition.
    ~T2Button() override;

    // Changes the background only when the bitmap differs from the current one.
    void setImg(VSTGUI::CBitmap* bitmap);
    // Makes draw use entryDrawSwitch; fakeSwitch2Trigger uses entryDrawSwitchAsTrigger instead.
    void fakeSwitch();
    void fakeSwitch2Trigger();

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
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    // Replaces the menu pointer; the destructor never deletes it.
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    // When set, it replaces all built-in drawing and receives customDrawUser as its last argument.
    T2ButtonDrawFunc customDraw = nullptr;
    void* customDrawUser = nullptr;
    // Receives wheel events the button does not handle itself.
    QxControl* wheelTarget = nullptr;
    int textAlign = VSTGUI::kLeftText;
    // Drawn only in text mode, while hovered and not pressed.
    VSTGUI::CBitmap* hoverGlyph = nullptr;
    // Starts as {0,0,0,0}, which has zero alpha; the owner sets it for the hover and press text
    // colours to show.
    VSTGUI::CColor hoverTextColor{0, 0, 0, 0};
    VSTGUI::CColor pressedTextColor{0, 0, 0, 0};
    VSTGUI::CRect margins;
    QxControl* menu = nullptr;
    // Read on every update; when it differs from the control's value, the value is replaced. Must
    // stay valid while bound.
    float* boundValue = nullptr;
    std::string text;
    // Copied into text on an update where the bound value did not also change.
    const std::string* boundText = nullptr;
    QxCondition* enableCondition = nullptr; // owned
    // Set at mouse down and cleared at mouse up.
    bool rightClick = false;
    bool pressed = false;
    bool hovered = false;
    // Has no default; the constructor argument sets it.
    bool trigger;
    // Draws only row 0, and only while hovered.
    bool overlayOnly = false;

private:
    // True when there is no condition.
    bool enabled() { return !enableCondition || enableCondition->isTrue(); }
};

class T2MenuOpener : public QxControl {
public:
    // as T2Button; the bitmap is not used
    T2MenuOpener(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                 VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& margins, bool trigger, QxControl* menu);
    ~T2MenuOpener() override = default;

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
    using QxControl::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;
    void addMenu(QxControl* newMenu) override { menu = newMenu; }

    VSTGUI::CBitmap* leftCap = nullptr;
    VSTGUI::CBitmap* middle = nullptr;
    VSTGUI::CBitmap* rightCap = nullptr;
    // Row 0 is used when arrowFixed is set.
    VSTGUI::CBitmap* arrow = nullptr; // 32 x 32 rows at 0, 64 and 96
    QxControl* wheelTarget = nullptr;
    int textAlign = VSTGUI::kLeftText;
    VSTGUI::CRect margins;
    QxControl* menu = nullptr;
    float* boundValue = nullptr;
    std::string text;
    const std::string* boundText = nullptr;
    bool pressed = false;
    bool hovered = false;
    bool trigger;
    // Keeps the arrow on row 0 whatever the hover state.
    bool arrowFixed = false;
};

class T2SimpleHighlight : public QxControl {
public:
    T2SimpleHighlight(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                      QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    void update(VSTGUI::CDrawContext* context) override;

    VSTGUI::CBitmap* leftCap = nullptr; // each with a normal and a lit row of the view's height
    VSTGUI::CBitmap* middle = nullptr;
    VSTGUI::CBitmap* rightCap = nullptr;
    // Chooses the lit row; update overwrites it while trackMouse is set.
    bool lit = false;
    // When false, update leaves lit alone.
    bool trackMouse = true;
};

class T2ColorStripe : public QxControl {
public:
    // Paints the stripe at once on the frame guiHelper names.
    T2ColorStripe(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                  T2GuiHelper* guiHelper);
    ~T2ColorStripe() override;

    // Repaints the 14 boxes from the current effect order; the owner calls it after a change.
    void drawBackground();
    void draw(VSTGUI::CDrawContext* context) override;
    // Does nothing, so the stripe changes only through drawBackground.
    void update(VSTGUI::CDrawContext*) override {}

    T2GuiHelper* guiHelper;
    // Owned and deleted by the destructor.
    VSTGUI::COffscreenContext* offscreen = nullptr;
};
