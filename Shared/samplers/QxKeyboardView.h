#pragma once
// Three piano keyboards. Each shows the notes that sound in a keyboard state record and turns
// presses into note-on and note-off requests queued in that record (or, in listener mode, reports
// the pressed note as its control value). QxKeyboardView blits its keys from bitmaps over several
// octaves and takes two presses at once; QxKeyboardView2 blits too, takes one press and highlights
// one selected note; QxKeyboardView3 draws its keys as rectangles over a number of white keys.
// Buttons tagged 10055 and 10056 move a keyboard up or down an octave. GUI thread only.
#include "QxControl.h"
#include "QxKeyboardState.h"

#include <cstdint>

// The semitone of each white key position, C D E F G A B.
extern const int white2TotalKey[7];

// What the two bitmap keyboards share: the key bitmaps and black-key rectangles, the state they
// show, the first note with its octave buttons, and the redraw when the shown notes change.
class QxBitmapKeyboard : public QxControl, public VSTGUI::CControlListener {
public:
    void update(VSTGUI::CDrawContext* context) override;
    void valueChanged(VSTGUI::CControl* control) override;

    int startNote() const { return startNotePtr ? int(*startNotePtr) : 0; }

    uint32_t shownMask[4] = {};
    VSTGUI::CRect blackRects[5];
    QxKeyboardState* state = nullptr;
    QxKeyboardReceiver* receiver = nullptr;
    VSTGUI::CBitmap* bmpWhiteCF = nullptr;
    VSTGUI::CBitmap* bmpWhiteDGA = nullptr;
    VSTGUI::CBitmap* bmpWhiteEB = nullptr;
    VSTGUI::CBitmap* bmpBlack = nullptr;
    VSTGUI::CBitmap* bmpFirst = nullptr;
    float* startNotePtr = nullptr;
    float shownStart = -1.0f;
    int32_t octaves = 4;
    bool joinPressed = false;
    bool listenerMode = false;
    bool disabled = false;

protected:
    // unknownTagMessage is reported for a control that is neither this view nor an octave button.
    QxBitmapKeyboard(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                     const char* unknownTagMessage);
    void tell();
    // Lets the held key go (none when held is below 0): -1 reported in listener mode, otherwise its
    // note-off queued; held becomes -1.
    void releaseHeld(int32_t& held);
    // A right press on key with a state: a sounding key becomes the held one, any other is queued
    // on; the receiver hears it as a latch.
    void latchPress(int32_t& held, int key, int velocity);
    // Whether what the view marks besides the first note differs from what it last drew.
    virtual bool marksChanged() const = 0;

private:
    const char* unknownTagMessage;
};

class QxKeyboardView : public QxBitmapKeyboard {
public:
    static constexpr long kTagOctaveUp = 10055;
    static constexpr long kTagOctaveDown = 10056;

    QxKeyboardView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame,
                   bool extraTopKey);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool supportsMultiTouchMousing() const override { return true; }
    bool isTypeOf(const char* type) const override;

    // The note under a point or -1; black tells whether it is a black key.
    int mouseToKey(VSTGUI::CPoint& where, bool* black) const;
    void setSubFromRight(unsigned n);
    void sendPseudoAllNoteOff();
    int velocityAt(long y, bool black) const;

    int32_t drawMode = 0; // 0 every key, 1 keys whose frame is not 0, 2 as 1 one frame lower
    int32_t subWhite = 0;
    int32_t subBlack = 0;
    int32_t heldKey[2] = {-1, -1};
    bool noteSent[2] = {false, false};
    bool extraTopKey;
    bool ignoreRightClick = false;

private:
    bool marksChanged() const override;
};

class QxKeyboardView2 : public QxBitmapKeyboard {
public:
    QxKeyboardView2(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;

    int mouseToKey(VSTGUI::CPoint& where) const;
    int selectedNote() const { return selectedNotePtr ? int(*selectedNotePtr) : -1; }

    float* selectedNotePtr = nullptr;
    float shownSelected = -1.0f;
    int32_t heldKey = -1;
    bool allowLatch = false;

private:
    bool marksChanged() const override;
    long whiteWidth() const;
};

class QxKeyboardView3 : public QxControl, public VSTGUI::CControlListener {
public:
    static constexpr long kTagToggle = 10057;

    QxKeyboardView3(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    bool supportsMultiTouchMousing() const override { return true; }
    void update(VSTGUI::CDrawContext* context) override;
    void valueChanged(VSTGUI::CControl* control) override;

    int mouseToKey(VSTGUI::CPoint& where, bool* black) const;
    void setNumWhiteKeys(float count);
    void sendPseudoAllNoteOff();

    uint32_t shownMask[4] = {};
    QxKeyboardState* state = nullptr;
    QxKeyboardReceiver* receiver = nullptr;
    int32_t numWhiteKeys = 25;
    int32_t startNote = 36;
    float blackHeight = 0.6f;
    float blackWidth = 0.6f;
    float* whiteKeysPtr = nullptr;
    float* markedNotePtr = nullptr;
    float shownMarked = -1.0f;
    int32_t heldKey[2] = {-1, -1};
    bool noteSent[2] = {false, false};
    bool toggleMode = false;
    bool listenerMode = false;
    bool ignoreRightClick = false;

private:
    void release(unsigned index);
};
