/*
 * Three keyboard views that turn mouse presses into note-on and note-off entries in a shared
 * QxKeyboardState, taken under a Hold, or, in listener mode, into the control's value and a
 * valueChanged call to the listener. QxKeyboardView and QxKeyboardView2 draw from key bitmaps
 * through the QxBitmapKeyboard base; QxKeyboardView3 draws filled rectangles. A press stores its
 * key in a per-pointer held slot on mouse-down, a left drag may glide the note to another key, and
 * mouse-up sends the held note's release. Each draw records what it showed (sounding mask, start
 * note, selected or marked note), and update compares these records with the current values to
 * decide whether to draw again. Hit-testing, queueing, gliding, all-notes-off and octave stepping
 * are shared helpers.
 */
#include "QxKeyboardView.h"

#include "QxFrame.h"
#include "QxMSGBOX.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;

// Semitone offset within the octave of each of the seven white keys, C to B; e.g. index 3 (F)
// gives 5.
const int white2TotalKey[7] = {0, 2, 4, 5, 7, 9, 11};

namespace {

// Semitone offsets of the five black keys, in the same order as blackRects.
constexpr int kBlackSemitones[5] = {1, 3, 6, 8, 10};

// The white-key bitmap of a position: C and F, D G and A, E and B.
CBitmap* whiteBitmap(int position, CBitmap* cf, CBitmap* dga, CBitmap* eb) {
    switch (position) {
    case 0:
    case 3:
        return cf;
    case 2:
    case 6:
        return eb;
    default:
        return dga;
    }
}

// Velocities up to 27 become 27 and those above 127 become 127, e.g. 15 gives 27 and 140 gives
// 127.
int clampVelocity(long v) {
    return v <= 27 ? 27 : int(std::min<long>(v, 127));
}

// Appends a note-on unless the note waits already; true when appended. Inside a Hold.
bool queueOn(QxKeyboardState& s, int note, int velocity) {
    // queuedOn compares the low 16 bits, so a second press of a note that is still waiting adds no
    // duplicate; false tells the caller that no note was sent.
    if (s.queuedOn(note)) return false;
    // Packs velocity and note, e.g. velocity 100 on note 60 gives 6553660.
    s.noteOnQueue.push_back(velocity * 65536 + note);
    return true;
}

// A press dragged from the held key onto another: the held note off, the new one on at velocity 100
// unless it sounds already, and the new key held. Nothing for no key or the same key.
void glideTo(QxKeyboardState& s, int32_t& held, int key) {
    // Key -1 is mouseToKey's answer for no key, so dragging off the keys keeps the held note
    // sounding.
    if (key < 0 || key == held) return;
    // The Hold lasts to the end of the function, so the note-off and note-on are queued together
    // while the audio side stays out of the queues.
    QxKeyboardState::Hold hold(s);
    // A held value of -1 means nothing is held, and then only the new note-on is queued.
    if (held >= 0) s.noteOffQueue.push_back(held);
    if (!s.sounds(key)) queueOn(s, key, 100);
    held = key;
}

// Does nothing for a null state. Only notes in the sounding mask get a note-off, so a note whose
// note-on still waits in the queue gets none.
void allNotesOff(QxKeyboardState* state) {
    if (!state) return;
    QxKeyboardState::Hold hold(*state);
    for (int n = 0; n < 128; ++n)
        if (state->sounds(n)) state->noteOffQueue.push_back(n);
}

void copyMask(const QxKeyboardState& s, uint32_t* out) {
    // A snapshot of what was drawn; maskDiffers later compares it with the live mask to decide on
    // a redraw.
    for (int i = 0; i < 4; ++i) out[i] = s.pressedMask[i].load();
}

bool maskDiffers(const QxKeyboardState& s, const uint32_t* shown) {
    for (int i = 0; i < 4; ++i)
        if (s.pressedMask[i].load() != shown[i]) return true;
    return false;
}

// The key under a point in the octave whose keys start at X with white keys w wide: the black
// keys lie over the white ones, so they are tried first (and flagged in black when given).
int keyInOctave(const CRect (&blackRects)[5], long X, long T, long B, long w, int base, const CPoint& where,
                bool* black) {
    // The black-key rectangles are relative to the octave's origin, so each is moved by X and T
    // before the test.
    for (int j = 0; j < 5; ++j) {
        CRect r = blackRects[j];
        r.offset(X, T);
        if (qxgui::insideInclusive(r, where)) {
            if (black) *black = true;
            return base + kBlackSemitones[j];
        }
    }
    // A point on the border shared by two white keys goes to the left key, because the loop
    // returns at the first match.
    if (where.y >= T && where.y <= B)
        for (int j = 0; j < 7; ++j)
            if (where.x >= X + j * w && where.x <= X + (j + 1) * w) return base + white2TotalKey[j];
    // -1 for a point above or below the view, or to the right of the octave's seventh white key.
    return -1;
}

// Moves the first shown note an octave for the octave buttons, as far as the note range allows;
// false for a control that is no octave button.
bool stepOctave(const CControl& button, float* startNotePtr, int octaves) {
    // A null start pointer reads as start 0, and then neither button moves anything.
    const int start = startNotePtr ? int(*startNotePtr) : 0;
    switch (button.getTag()) {
    case QxKeyboardView::kTagOctaveDown:
        // Only a nonzero button value steps, so a button's release returns true without moving.
        // Down needs start - 12 > 0: start 24 becomes 12, start 12 stays.
        if (startNotePtr && button.getValue() != 0.0f && start - 12 > 0) *startNotePtr -= 12.0f;
        return true;
    case QxKeyboardView::kTagOctaveUp:
        // Up needs the shown range plus one octave to stay below 128: with 2 octaves, start 96
        // gives 24 + 96 + 12 = 132 and stays, while start 84 gives 120 and steps to 96.
        if (startNotePtr && button.getValue() != 0.0f && 12 * octaves + start + 12 < 128)
            *startNotePtr += 12.0f;
        // True for both octave tags even when no step happens, so the caller shows no message.
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- QxBitmapKeyboard ----

QxBitmapKeyboard::QxBitmapKeyboard(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                                   const char* unknownTagMessage)
    : QxControl(size, listener, tag, frame), unknownTagMessage(unknownTagMessage) {
    kind = kQxControlKeyboard;
}

void QxBitmapKeyboard::tell() {
    if (listener) listener->valueChanged(this);
}

// In listener mode a release is reported as value -1 through the listener; otherwise the held
// note's note-off is queued. Nothing is sent when held is already -1, and in every case held
// becomes -1 and the view is marked for a redraw.
void QxBitmapKeyboard::releaseHeld(int32_t& held) {
    if (held >= 0) {
        if (listenerMode) {
            setValue(-1.0f);
            tell();
        } else if (state) {
            QxKeyboardState::Hold hold(*state);
            state->noteOffQueue.push_back(held);
        }
    }
    held = -1;
    setDirty(true);
}

// Both callers check that state is not null first. A key that already sounds becomes held, so the
// coming release queues its note-off; a silent key gets a note-on and held is left as it is, so
// the note keeps sounding after the release. The receiver hears the press with latch true.
void QxBitmapKeyboard::latchPress(int32_t& held, int key, int velocity) {
    if (state->sounds(key)) {
        held = key;
    } else {
        QxKeyboardState::Hold hold(*state);
        queueOn(*state, key, velocity);
    }
    if (receiver) receiver->noteEvent(key, velocity, true);
}

// Disabled views never redraw. When neither the dirty flag nor marksChanged asks for a redraw, a
// start note that differs from the one last drawn only marks the view dirty for a later update.
// Without a context the view is marked dirty instead of drawn.
void QxBitmapKeyboard::update(CDrawContext* context) {
    if (disabled) return;
    if (!isDirty() && !marksChanged()) {
        if (float(startNote()) != shownStart) setDirty(true);
        return;
    }
    if (context)
        draw(context);
    else
        setDirty(true);
}

// The view's own value change goes to its listener; any other control is treated as an octave
// button, and an unknown tag shows the message box. The view is redrawn after every octave button
// event.
void QxBitmapKeyboard::valueChanged(CControl* control) {
    if (!control) return;
    if (control == this) {
        tell();
        return;
    }
    if (!stepOctave(*control, startNotePtr, octaves)) QxMSGBOX("%s", unknownTagMessage);
    setDirty(true);
}

// ---- QxKeyboardView ----

QxKeyboardView::QxKeyboardView(const CRect& size, CControlListener* listener, long tag, QxFrame* frame,
                               bool extraTopKey)
    : QxBitmapKeyboard(size, listener, tag, frame, "unknown value in QxKeyboardView::valueChanged : val:"),
      extraTopKey(extraTopKey) {}

// The type name this view answers to; null gives false.
bool QxKeyboardView::isTypeOf(const char* type) const {
    return type && std::strcmp(type, "QxKV") == 0;
}

// n keys are removed from the top end, and the table gives how many white and black keys that is:
// n = 3 drops B, A# and A, giving {2, 1}; n = 7 drops down to F, giving {4, 3}. n = 0 or above 11
// removes nothing.
void QxKeyboardView::setSubFromRight(unsigned n) {
    static constexpr int32_t table[11][2] = {{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3},
                                             {4, 3}, {5, 3}, {5, 4}, {6, 4}, {6, 5}};
    if (n >= 1 && n <= 11)
        subWhite = table[n - 1][0], subBlack = table[n - 1][1];
    else
        subWhite = subBlack = 0;
}

int QxKeyboardView::mouseToKey(CPoint& where, bool* black) const {
    if (black) *black = false;
    // The key width comes from the C/F bitmap, so without that bitmap no point maps to a key.
    const long w = bmpWhiteCF ? long(bmpWhiteCF->getWidth()) : 0;
    if (w <= 0) return -1;
    const long L = long(size.left), T = long(size.top), B = long(size.bottom);
    const float n = float(7 * octaves - subWhite);
    // With n nonzero this works out to (x - L) / w, the index of the white key under the point;
    // e.g. w = 10 and x - L = 85 give 8, which lies in octave 1.
    const long index = long(float(where.x - L) * n / (n * float(w)));
    // Checked after the division; any point left of the view is no key.
    if (where.x < L) return -1;
    const long o = index / 7;
    // Left edge of octave o; each octave is 7 white keys wide.
    const long X = L + 7 * w * o;
    const int base = startNote() + 12 * int(o);
    const int key = keyInOctave(blackRects, X, T, B, w, base, where, black);
    if (key >= 0) return key;
    // A point in the last white-key width of the view that matched no key in its own octave is
    // read as the C above that octave.
    if (extraTopKey && size.pointInside(where) && where.x > size.right - w) return base + 12;
    return -1;
}

int QxKeyboardView::velocityAt(long y, bool black) const {
    // Velocity runs from 27 at the top edge and rises by 100 over the depth d, e.g. height 200 and
    // a press 100 below the top give 50 + 27 = 77.
    long d = long(size.getHeight());
    // A black press measures against the part of the view below the black keys.
    if (black) d -= long(blackRects[0].bottom);
    // When the black keys reach the full height or below it, the full height is used again; a view
    // of no height gives 27.
    if (d <= 0) d = long(size.getHeight());
    if (d <= 0) return 27;
    return clampVelocity((y - long(size.top)) * 100 / d + 27);
}

CMouseEventResult QxKeyboardView::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    // Two press slots: index 0 and 1 keep their own, and every higher index shares slot 1.
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    // Points outside the view, a hidden view, a view without bitmaps outside listener mode, and
    // right clicks when they are ignored go unhandled.
    if (!size.pointInside(where) || !isVisible() || (!bmpWhiteCF && !listenerMode) ||
        (ignoreRightClick && (buttons & kRButton)))
        return kMouseEventNotHandled;
    bool black = false;
    const int key = mouseToKey(where, &black);
    // A point on no key is handled but asks for no moved or up events, so no release follows it.
    if (key < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const int velocity = velocityAt(long(where.y), black);
    if (buttons & kLButton) {
        if (listenerMode) {
            setValue(float(key));
            heldKey[i] = key;
            tell();
        } else if (state) {
            QxKeyboardState::Hold hold(*state);
            heldKey[i] = key;
            // noteSent is set only when a note-on was queued, and it alone enables gliding in
            // onMouseMoved; a key whose note-on already waits is held but does not glide.
            if (queueOn(*state, key, velocity)) noteSent[i] = true;
        }
        // The receiver hears every left press on a key, in both modes.
        if (receiver) receiver->noteEvent(key, velocity, false);
    } else if (buttons & kRButton) {
        // Right presses latch only with a state; in listener mode without a state they do nothing.
        if (state) latchPress(heldKey[i], key, velocity);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxKeyboardView::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    // Gliding needs a press that queued a note-on and the left button still down inside the view.
    if (noteSent[i] && state && size.pointInside(where) && (buttons & kLButton))
        glideTo(*state, heldKey[i], mouseToKey(where, nullptr));
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxKeyboardView::onMouseUp(CPoint&, const long&, unsigned mouseIndex) {
    // Mouse-up and cancel share one release path.
    onMouseCancelled(mouseIndex);
    return kMouseEventHandled;
}

void QxKeyboardView::onMouseCancelled(unsigned mouseIndex) {
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    // Clearing noteSent stops gliding until the next press queues a note.
    noteSent[i] = false;
    releaseHeld(heldKey[i]);
}

void QxKeyboardView::sendPseudoAllNoteOff() {
    allNotesOff(state);
}

void QxKeyboardView::draw(CDrawContext* context) {
    // Cleared first, so a view lacking bitmaps or state is not drawn again until something marks
    // it dirty.
    setDirty(false);
    if (!isVisible() || !bmpWhiteCF || !bmpWhiteDGA || !bmpWhiteEB || !bmpBlack || !state || disabled) return;
    // Records the mask and start note being drawn; update and marksChanged compare against these.
    copyMask(*state, shownMask);
    shownStart = float(startNote());
    const long L = long(size.left), T = long(size.top), H = long(size.getHeight());
    const long w = long(bmpWhiteCF->getWidth());
    const int start = startNote();
    // Each bitmap is a vertical strip of frames frameHeight tall, chosen by frameIndex. Mode 0
    // draws every frame; other modes skip frame 0, leaving what lies beneath, and mode 2 draws
    // frame index 1 from the strip's first frame.
    auto blit = [&](CBitmap* b, const CRect& r, long frameIndex, long frameHeight) {
        if (drawMode == 0)
            b->draw(context, r, CPoint(0, frameIndex * frameHeight));
        else if (frameIndex != 0)
            b->draw(context, r, CPoint(0, (frameIndex - (drawMode == 2 ? 1 : 0)) * frameHeight));
    };
    // E.g. 3 octaves with the extra top key and subWhite 2 give 21 + 1 - 2 = 20 white keys.
    const int whites = 7 * octaves + (extraTopKey ? 1 : 0) - subWhite;
    for (int i = 0; i < whites; ++i) {
        const int pos = i % 7;
        const int note = start + 12 * (i / 7) + white2TotalKey[pos];
        // The note of the white key to the left; -1 for the first key, which never sounds.
        const int leftNote = i == 0 ? -1 : start + 12 * ((i - 1) / 7) + white2TotalKey[(i - 1) % 7];
        long f = 0;
        // Frame 0 is up, 1 sounding, 2 sounding with the left white neighbour sounding too when
        // joinPressed; marks add to the index, so a sounding joined key with mark 1 uses frame 3.
        if (state->sounds(note)) f = joinPressed && state->sounds(leftNote) ? 2 : 1;
        if (note >= 0 && note < 128) f += state->marks[note];
        // The first key may use a bitmap of its own.
        CBitmap* b = i == 0 && bmpFirst ? bmpFirst : whiteBitmap(pos, bmpWhiteCF, bmpWhiteDGA, bmpWhiteEB);
        blit(b, CRect(L + i * w, T, L + (i + 1) * w, T + H), f, H);
    }
    const long bh = long(blackRects[0].getHeight());
    for (int o = 0; o < octaves; ++o) {
        // The last octave drops subBlack black keys from its top end, because j counts up from C#.
        const int count = o == octaves - 1 ? 5 - subBlack : 5;
        for (int j = 0; j < count; ++j) {
            const int note = start + 12 * o + kBlackSemitones[j];
            long f = state->sounds(note) ? 1 : 0;
            if (note >= 0 && note < 128) f += state->marks[note];
            CRect r = blackRects[j];
            r.offset(L + 7 * w * o, T);
            // note - 1 and note + 1 are the white neighbours; blit would skip frame 0 in mode 1,
            // so this case draws it directly.
            if (drawMode == 1 && f == 0 && (state->sounds(note - 1) || state->sounds(note + 1)))
                bmpBlack->draw(context, r, CPoint(0, 0)); // over the sounding white neighbour's frame
            else
                blit(bmpBlack, r, f, bh);
        }
    }
}

// A redraw is needed when the sounding mask differs from the one last drawn; a null state never
// asks for one.
bool QxKeyboardView::marksChanged() const {
    return state && maskDiffers(*state, shownMask);
}

// ---- QxKeyboardView2 ----

QxKeyboardView2::QxKeyboardView2(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxBitmapKeyboard(size, listener, tag, frame, "unknown value in QxKeyboardView2::valueChanged : val:") {}

// 12 when there is no bitmap.
long QxKeyboardView2::whiteWidth() const {
    return bmpWhiteCF ? long(bmpWhiteCF->getWidth()) : 12;
}

int QxKeyboardView2::mouseToKey(CPoint& where) const {
    const long L = long(size.left), T = long(size.top), B = long(size.bottom);
    if (where.x < L || size.getWidth() <= 0) return -1;
    const long w = whiteWidth();
    // The white-key index is scaled over the view's width, e.g. 2 octaves, width 280 and x - L =
    // 100 give 14 * 100 / 280 = 5.
    const long index = long(7.0f * float(octaves) * float(where.x - L) / float(size.getWidth()));
    const long o = index / 7;
    const long X = L + 7 * w * o;
    return keyInOctave(blackRects, X, T, B, w, startNote() + 12 * int(o), where, nullptr);
}

CMouseEventResult QxKeyboardView2::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!size.pointInside(where) || !isVisible() || (!bmpWhiteCF && !listenerMode))
        return kMouseEventNotHandled;
    const int key = mouseToKey(where);
    if (key < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const long h = long(size.getHeight());
    // Velocity is measured over the full height for black keys too, e.g. height 100 and a press 50
    // below the top give 77.
    const int velocity = h > 0 ? clampVelocity((long(where.y) - long(size.top)) * 100 / h + 27) : 27;
    if (buttons & kLButton) {
        if (listenerMode) {
            setValue(float(key));
            tell();
        } else if (state && !state->sounds(key)) {
            QxKeyboardState::Hold hold(*state);
            queueOn(*state, key, velocity);
        }
        heldKey = key;
        if (receiver) receiver->noteEvent(key, velocity, false);
    } else if ((buttons & kRButton) && state && allowLatch) {
        latchPress(heldKey, key, velocity);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxKeyboardView2::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    // Any left drag with a state outside listener mode glides, without the queued-note condition
    // that QxKeyboardView uses.
    if (state && !listenerMode && size.pointInside(where) && (buttons & kLButton))
        glideTo(*state, heldKey, mouseToKey(where));
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxKeyboardView2::onMouseUp(CPoint&, const long&, unsigned) {
    // Mouse-up sends the release; cancel (below) drops the held key without queueing anything,
    // leaving a sounding note as it is.
    releaseHeld(heldKey);
    return kMouseEventHandled;
}

void QxKeyboardView2::onMouseCancelled(unsigned) {
    heldKey = -1;
    setDirty(true);
}

void QxKeyboardView2::draw(CDrawContext* context) {
    setDirty(false);
    if (!isVisible() || !bmpWhiteCF || !bmpWhiteDGA || !bmpWhiteEB || !bmpBlack || !state || disabled) return;
    copyMask(*state, shownMask);
    shownStart = float(startNote());
    // The selected note as drawn, which marksChanged compares with the current one.
    shownSelected = selectedNotePtr ? *selectedNotePtr : -1.0f;
    const long L = long(size.left), T = long(size.top), H = long(size.getHeight());
    const long w = whiteWidth();
    const int start = startNote();
    const int selected = selectedNote();
    for (int i = 0; i < 7 * octaves; ++i) {
        const int pos = i % 7;
        const int note = start + 12 * (i / 7) + white2TotalKey[pos];
        const int leftNote = i == 0 ? -1 : start + 12 * ((i - 1) / 7) + white2TotalKey[(i - 1) % 7];
        long f = 0;
        // Frames follow the selected note rather than the sounding mask; marks add to the index.
        if (selectedNotePtr && note == selected) f = joinPressed && leftNote == selected ? 2 : 1;
        if (note >= 0 && note < 128) f += state->marks[note];
        CBitmap* b = i == 0 && bmpFirst ? bmpFirst : whiteBitmap(pos, bmpWhiteCF, bmpWhiteDGA, bmpWhiteEB);
        // Every frame is drawn, frame 0 included; this view has no draw modes.
        b->draw(context, CRect(L + i * w, T, L + (i + 1) * w, T + H), CPoint(0, f * H));
    }
    const long bh = long(blackRects[0].getHeight());
    for (int o = 0; o < octaves; ++o)
        for (int j = 0; j < 5; ++j) {
            const int note = start + 12 * o + kBlackSemitones[j];
            long f = (selectedNotePtr && note == selected) ? 1 : 0;
            if (note >= 0 && note < 128) f += state->marks[note];
            CRect r = blackRects[j];
            r.offset(L + 7 * w * o, T);
            bmpBlack->draw(context, r, CPoint(0, f * bh));
        }
}

// Only a change of the selected note asks for a redraw here; the sounding mask is not compared.
bool QxKeyboardView2::marksChanged() const {
    return (selectedNotePtr ? *selectedNotePtr : -1.0f) != shownSelected;
}

// ---- QxKeyboardView3 ----

QxKeyboardView3::QxKeyboardView3(const CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame) {}

// 1.72 semitones per white key estimates the highest note shown; the start drops by octaves until
// start + keys * 1.72 + 1 is below 128, e.g. 52 keys from 48 give 138.4, so the start moves to 36
// (126.4).
void QxKeyboardView3::setNumWhiteKeys(float count) {
    // At least one key (the key width divides by it) and no more than the note range can hold.
    numWhiteKeys = std::clamp(int32_t(count), 1, 74);
    while (startNote + (float(numWhiteKeys) * 1.72f + 1.0f) >= 128.0f) startNote -= 12;
}

// Keys share the view's width evenly as floats. Below the blackHeight fraction of the height every
// point is a white key; above it, within half a black-key width of a white key's left edge the
// point is the black key below (except at C and F), and near the right edge the black key above
// (except at E and B). E.g. kw = 20 and blackWidth 0.6 give 6, so d = 3 on a D gives the C# below.
int QxKeyboardView3::mouseToKey(CPoint& where, bool* black) const {
    if (black) *black = false;
    if (!size.pointInside(where) || numWhiteKeys <= 0) return -1;
    const float L = float(size.left), T = float(size.top), B = float(size.bottom);
    const float kw = float(size.getWidth()) / float(numWhiteKeys);
    const long i = long((float(where.x) - L) / kw);
    const int p = int(i % 7);
    const int note = white2TotalKey[p] + startNote + 12 * int(i / 7);
    if (float(where.y) > T + (B - T) * blackHeight) return note;
    const float d = (float(where.x) - L) - float(i) * kw;
    const float h = blackWidth * 0.5f * kw;
    if (d < h && p != 0 && p != 3) {
        if (black) *black = true;
        return note - 1;
    }
    if (d > kw - h && p != 2 && p != 6) {
        if (black) *black = true;
        return note + 1;
    }
    return note;
}

CMouseEventResult QxKeyboardView3::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    if (!size.pointInside(where) || !isVisible() || (ignoreRightClick && (buttons & kRButton)))
        return kMouseEventNotHandled;
    bool black = false;
    const int key = mouseToKey(where, &black);
    if (key < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    long d = long(size.getHeight());
    // A black press measures against the black keys' depth, height times blackHeight.
    if (black) d = long(float(d) * blackHeight);
    const int velocity = d > 0 ? clampVelocity((long(where.y) - long(size.top)) * 100 / d + 27) : 27;
    // In toggle mode every press latches, as right presses do. A latch needs a state: a sounding
    // key becomes held so its release turns it off, and a silent key gets a note-on and keeps
    // sounding.
    const bool latch = toggleMode || (buttons & kRButton);
    if (latch) {
        if (state) {
            if (state->sounds(key)) {
                heldKey[i] = key;
            } else {
                QxKeyboardState::Hold hold(*state);
                queueOn(*state, key, velocity);
            }
            if (receiver) receiver->noteEvent(key, velocity, true);
        }
    } else if (buttons & kLButton) {
        if (listenerMode) {
            setValue(float(key));
            heldKey[i] = key;
            if (listener) listener->valueChanged(this);
        } else if (state) {
            QxKeyboardState::Hold hold(*state);
            heldKey[i] = key;
            // As in QxKeyboardView, noteSent is set only when a note-on was queued and alone
            // allows gliding.
            if (queueOn(*state, key, velocity)) noteSent[i] = true;
        }
        if (receiver) receiver->noteEvent(key, velocity, false);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxKeyboardView3::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    // No gliding in toggle mode.
    if (!toggleMode && noteSent[i] && state && size.pointInside(where) && (buttons & kLButton))
        glideTo(*state, heldKey[i], mouseToKey(where, nullptr));
    setDirty(true);
    return kMouseEventHandled;
}

// Shared by mouse-up and cancel, so a cancelled press also sends its note-off or value -1.
void QxKeyboardView3::release(unsigned mouseIndex) {
    const unsigned i = mouseIndex > 1 ? 1 : mouseIndex;
    noteSent[i] = false;
    if (heldKey[i] >= 0) {
        if (listenerMode) {
            setValue(-1.0f);
            if (listener) listener->valueChanged(this);
        } else if (state) {
            QxKeyboardState::Hold hold(*state);
            state->noteOffQueue.push_back(heldKey[i]);
        }
    }
    heldKey[i] = -1;
    setDirty(true);
}

CMouseEventResult QxKeyboardView3::onMouseUp(CPoint&, const long&, unsigned mouseIndex) {
    release(mouseIndex);
    return kMouseEventHandled;
}

void QxKeyboardView3::onMouseCancelled(unsigned mouseIndex) {
    release(mouseIndex);
}

void QxKeyboardView3::sendPseudoAllNoteOff() {
    allNotesOff(state);
}

void QxKeyboardView3::draw(CDrawContext* context) {
    setDirty(false);
    // Drawn with no bitmaps: yellow white keys, then black-key rectangles, green or red when a
    // mark is set.
    if (!isVisible() || !state || numWhiteKeys <= 0) return;
    copyMask(*state, shownMask);
    const float L = float(size.left), T = float(size.top), B = float(size.bottom), R = float(size.right);
    const float kw = float(size.getWidth()) / float(numWhiteKeys);
    context->setFrameColor(kBlackCColor);
    context->setLineWidth(1);
    for (int k = 0; k < numWhiteKeys; ++k) {
        const CRect r(long(L + float(k) * kw), long(T), long(L + float(k + 1) * kw), long(B));
        context->setFillColor(kYellowCColor);
        context->drawRect(r, VSTGUI::kDrawFilledAndStroked);
    }
    const float half = blackWidth * 0.5f * kw;
    const long bottom = long(T + blackHeight * (B - T));
    // A black key sits centred on the right edge of each white key except E and B, clipped at the
    // view's right edge.
    for (int k = 0; k < numWhiteKeys; ++k) {
        const int p = k % 7;
        if (p == 2 || p == 6) continue;
        const float x = L + float(k + 1) * kw;
        const CRect r(long(x - half), long(T), long(std::min(x + half, R)), bottom);
        const int markNote = startNote + k;
        const bool marked = markNote >= 0 && markNote < 128 && state->marks[markNote] != 0;
        context->setFillColor(marked ? kRedCColor : kGreenCColor);
        context->drawRect(r, VSTGUI::kDrawFilledAndStroked);
    }
}

void QxKeyboardView3::update(CDrawContext* context) {
    // Redraws when dirty or when the sounding mask differs from the one last drawn.
    bool redraw = isDirty() || (state && maskDiffers(*state, shownMask));
    // The white-key count follows an outside value when one is bound.
    if (whiteKeysPtr && int32_t(*whiteKeysPtr) != numWhiteKeys) {
        setNumWhiteKeys(*whiteKeysPtr);
        redraw = true;
    }
    // Moves mark 1 from the previously shown marked note to the new one in the shared marks; only
    // notes 1 to 127 are written.
    if (markedNotePtr && *markedNotePtr != shownMarked) {
        if (state) {
            const int old = int(shownMarked), now = int(*markedNotePtr);
            if (old > 0 && old < 128) state->marks[old] = 0;
            if (now > 0 && now < 128) state->marks[now] = 1;
        }
        shownMarked = *markedNotePtr;
        redraw = true;
    }
    if (!redraw) return;
    if (context)
        draw(context);
    else
        setDirty(true);
}

void QxKeyboardView3::valueChanged(CControl* control) {
    if (!control) return;
    switch (control->getTag()) {
    case kTagToggle: {
        const bool was = toggleMode;
        toggleMode = control->getValue() != 0.0f;
        // Leaving toggle mode drops waiting note-ons and queues a note-off for every sounding
        // note, so latched notes stop.
        if (was && !toggleMode && state) {
            QxKeyboardState::Hold hold(*state);
            state->noteOnQueue.clear();
            for (int n = 0; n < 128; ++n)
                if (state->sounds(n)) state->noteOffQueue.push_back(n);
        }
        break;
    }
    case QxKeyboardView::kTagOctaveDown:
        // E.g. start 24 becomes 12, while start 12 stays.
        if (startNote >= 13) startNote -= 12;
        break;
    case QxKeyboardView::kTagOctaveUp:
        // E.g. 21 keys from start 72 give 72 + 1 + 36.12 = 109.12 < 122, so the start becomes 84.
        if (float(startNote) + 1.0f + float(numWhiteKeys) * 1.72f < 122.0f) startNote += 12;
        break;
    default:
        // Any other tag only shows the message; the view is still marked dirty below.
        QxMSGBOX("unknown value in QxKeyboardView::valueChanged : val:");
    }
    setDirty(true);
}
