/*
 * Draws twelve pattern keys as a piano octave and turns clicks and slides over them into values of
 * the automated parameter named by tag. prepare must run after the key images are set, since it
 * copies them into keyBitmaps and lays out drawRects and hitRects from kKeys; until then draw
 * skips every key. evaluateContent reacts to zones-changed broadcasts, and update polls the
 * playing pattern, the plug-in's load counter and the pointer. draw then picks one of eight image
 * frames per key.
 */
#include "QxPatternControl.h"

#include "QxFrame.h"
#include "QxUniClient.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"

using namespace VSTGUI;

namespace {

// Offsets in pixels from the control's left and top edges; every key starts at the top.
struct Key {
    bool black;
    long left, right, bottom;
};

// One octave from C: white keys 44 x 48, black keys 36 x 24, all from the top.
constexpr Key kKeys[QxPatternControl::kNumKeys] = {
    {false, 0, 44, 48},   {true, 28, 64, 24},    {false, 48, 92, 48},  {true, 76, 112, 24},
    {false, 96, 140, 48}, {false, 144, 188, 48}, {true, 172, 208, 24}, {false, 192, 236, 48},
    {true, 220, 256, 24}, {false, 240, 284, 48}, {true, 268, 304, 24}, {false, 288, 332, 48},
};
// Black keys come first, so hit tests let a black key win where it overlaps a white one; draw
// walks this list backwards so white keys are painted underneath.
constexpr int kBlackFirst[QxPatternControl::kNumKeys] = {1, 3, 6, 8, 10, 0, 2, 4, 5, 7, 9, 11};

} // namespace

QxPatternControl::QxPatternControl(const VSTGUI::CRect& size, CControlListener* listener, long tag,
                                   QxFrame* frame, int unused, T2GuiHelper* guiHelper)
    : QxControl(size, listener, tag, frame), QxInfoListener(guiHelper), guiHelper(guiHelper) {
    (void)unused;
}

void QxPatternControl::prepare() {
    CBitmap* const images[kNumKeys] = {keyC,     keyBlack, keyD,     keyBlack, keyE,     keyF,
                                       keyBlack, keyD,     keyBlack, keyD,     keyBlack, keyB};
    long previousWhiteRight = -1;
    for (int i = 0; i < kNumKeys; ++i) {
        const Key& k = kKeys[i];
        keyBitmaps[i] = images[i];
        drawRects[i] = VSTGUI::CRect(size.left + k.left, size.top, size.left + k.right, size.top + k.bottom);
        hitRects[i] = drawRects[i];
        if (!k.black) {
            // the gaps between white keys belong to the key on their right
            if (previousWhiteRight >= 0) hitRects[i].left = size.left + previousWhiteRight;
            previousWhiteRight = k.right;
        }
    }
    // The last key's hit area stretches to the control's right edge.
    hitRects[kNumKeys - 1].right = size.right;
    setDirty(true);
}

int QxPatternControl::x2Pattern(const CPoint& where, int fallback) const {
    for (int i : kBlackFirst)
        if (hitRects[i].pointInside(where)) return i;
    return fallback;
}

float QxPatternControl::x2PatternNormalized(const CPoint& where) const {
    const int p = x2Pattern(where, 0);
    // Key 3 gives 3 * 0.083333336 + 0.041666668 = 0.29166667; key 0, and any point on no key,
    // gives 0.
    return p == 0 ? 0.0f : static_cast<float>(p) * 0.083333336f + 0.041666668f;
}

int QxPatternControl::currentPattern() const {
    return guiHelper && guiHelper->engine ? guiHelper->engine->playingPattern() : 0;
}

void QxPatternControl::evaluateContent() {
    if (!guiHelper || !guiHelper->engine) return;
    bool changed = false;
    for (int p = 0; p < kNumKeys; ++p) {
        bool any = false;
        // Any used zone in any lane of a pattern marks that pattern as having content.
        for (const T2ZoneContainer& lane : guiHelper->engine->patterns[p])
            for (const T2ZoneData& z : lane.zones) any = any || z.isUsed();
        changed = changed || any != hasContent[p];
        hasContent[p] = any;
    }
    if (changed) setDirty(true);
}

void QxPatternControl::onInformation(int kind, void*) {
    // Other broadcast kinds are ignored; content is also re-read when update sees the load counter
    // change.
    if (kind == kQxInformZonesChanged) evaluateContent();
}

void QxPatternControl::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || !isVisible()) return;
    const int current = currentPattern();
    // white keys first: the black keys lie over their upper corners
    for (int j = kNumKeys - 1; j >= 0; --j) {
        const int i = kBlackFirst[j];
        CBitmap* bitmap = keyBitmaps[i];
        if (!bitmap) continue;
        // Frame index: 4 for content, 2 for the current key, 1 for hover on a non-current key, so
        // a hovered current key with zones shows frame 6, at 6 * height / 8.
        const long sub =
            (hasContent[i] ? 4 : 0) + (i == current ? 2 : 0) + (i == hoverKey && i != current ? 1 : 0);
        bitmap->draw(context, drawRects[i], CPoint(0, sub * (bitmap->getHeight() / 8)));
    }
}

void QxPatternControl::update(CDrawContext* context) {
    QxControl::update(context);
    const int current = currentPattern();
    if (current != shownPattern) {
        shownPattern = current;
        setDirty(true);
    }
    if (guiHelper && guiHelper->plugin && guiHelper->plugin->loadCounter != shownLoadCount) {
        shownLoadCount = guiHelper->plugin->loadCounter;
        evaluateContent();
        setDirty(true);
    }
    CPoint where;
    if (frame && frame->getCurrentMouseLocation(where)) {
        // A point inside the control but on no key, such as below the black keys between white
        // ones, gives -1.
        const int key = size.pointInside(where) ? x2Pattern(where, -1) : -1;
        if (key != hoverKey) {
            hoverKey = key;
            setDirty(true);
        }
    }
}

void QxPatternControl::select(const CPoint& where) {
    // The tag serves as the parameter index.
    if (guiHelper && guiHelper->plugin)
        guiHelper->plugin->setParameterAutomated(static_cast<VstInt32>(tag), x2PatternNormalized(where));
}

CMouseEventResult QxPatternControl::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    if (QxControl::onMouseDown(where, buttons, mouseIndex) != kMouseEventHandled)
        return kMouseEventNotHandled;
    // kApple is the Control key on this system, so Control-click also opens the menu, for the
    // key's pattern or 0 when no key is hit.
    if ((buttons & (kRButton | kApple)) && menu) {
        VSTGUI::CRect area = getMouseableArea();
        menu->showModal(kQxModalCloseOutside, &where, x2Pattern(where, 0), &area, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Paired with endEdit in onMouseUp; the pressed key is selected at once.
    beginEdit();
    pressed = true;
    select(where);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxPatternControl::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    // Any held button keeps sliding across keys; points outside the control leave the last
    // selection.
    if (pressed && (buttons & (kLButton | kMButton | kRButton)) && size.pointInside(where)) select(where);
    return kMouseEventHandled;
}

CMouseEventResult QxPatternControl::onMouseUp(CPoint& where, const long&, unsigned) {
    if (pressed) {
        if (size.pointInside(where)) select(where);
        endEdit();
        pressed = false;
        setDirty(true);
    }
    return kMouseEventHandled;
}

void QxPatternControl::onMouseCancelled(unsigned) {
    pressed = false;
    setDirty(true);
}
