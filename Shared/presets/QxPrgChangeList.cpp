/*
 * Draws and handles the scrolling list of the storage's MIDI program slots. scrollPosition, a
 * fraction of the slots that do not fit, gives the first visible slot, and drawing and hit tests
 * go through firstSlot and rowHeight. A press records the slot, and moving the pointer turns the
 * press into a drag. On release the list either reports the same slot to the listener or moves the
 * dragged slot to the release slot, with an undo step. A preset dragged from the browser's result
 * list arrives through notify("drop"), and update scrolls by one row while a drag rests on the
 * first or last row.
 */
#include "QxPrgChangeList.h"

#include "AudioEffectX.h"
#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxPresetBrowserView.h"
#include "QxPresetStorage.h"
#include "QxSkinDraw.h"
#include "QxString.h"
#include "QxTagInfo.h"
#include "QxUndoManager.h"

#include <algorithm>
#include <cstdio>

using namespace VSTGUI;

namespace {
constexpr int kSlots = kQxMidiPrgSlots;
constexpr int kLastSlot = kSlots - 1;
constexpr float kScrollNudge = 1e-3f;
} // namespace

QxPrgChangeList::QxPrgChangeList(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                 QxPresetStorage* storage, QxPresetBrowserView* browser)
    : QxControl(size, listener, tag, frame, nullptr), storage(storage), browser(browser) {}

// Follows the browser's row height, kept at least 1 so the divisions by it never divide by zero;
// it is 14 without a browser.
long QxPrgChangeList::rowHeight() const {
    return browser ? std::max<long>(1, static_cast<long>(browser->rowHeight)) : 14;
}

// The slots that do not fit in the view; negative when the view has room for more rows than slots.
// Example: 128 slots, 280 px and rows of 14: 20 fit and 108 are hidden.
int QxPrgChangeList::hiddenSlots() const {
    return kSlots - static_cast<int>(size.height() / rowHeight());
}

int QxPrgChangeList::firstSlot() const {
    // A view taller than the list shows slot 0 first. The nudge keeps a position made from a slot
    // (slot / hidden) from reading back as the slot before it.
    return std::max(0, static_cast<int>(scrollPosition * static_cast<float>(hiddenSlots()) + kScrollNudge));
}

int QxPrgChangeList::ypixtoindex(int y) const {
    return static_cast<int>((y - size.top) / rowHeight());
}

// Truncates, without the nudge that firstSlot adds.
int QxPrgChangeList::relToAbs(float position) const {
    return static_cast<int>(static_cast<float>(hiddenSlots()) * position);
}

float QxPrgChangeList::absToRel(int slot) const {
    const int hidden = hiddenSlots();
    return hidden != 0 ? static_cast<float>(slot) / static_cast<float>(hidden) : 0.0f;
}

long QxPrgChangeList::getVirtualHeight() const {
    return rowHeight() * kSlots;
}

void QxPrgChangeList::tellPlugin() {
    if (frame && frame->plugin) frame->plugin->updateDisplay();
}

// Records the row, the slot under the pointer and the press point. dragState goes back to 0 so a
// new press starts as a click.
CMouseEventResult QxPrgChangeList::onMouseDown(CPoint& where, const long&, unsigned) {
    if (!isVisible() || !qxgui::insideInclusive(size, where) || !getMouseEnabled())
        return kMouseEventNotHandled;
    pressRow = ypixtoindex(static_cast<int>(where.y));
    pressSlot = firstSlot() + pressRow;
    downPoint = where;
    dragState = 0;
    mousePressed = true;
    return kMouseEventHandled;
}

CMouseEventResult QxPrgChangeList::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!isVisible() || !getMouseEnabled() || !qxAnyButton(buttons)) return kMouseEventNotHandled;
    // Any move away from the press point, even one pixel, turns the press into a drag of the
    // pressed slot; moving back does not undo it.
    if (!(where == downPoint)) {
        dragSlot = pressSlot;
        dragState = 2;
    }
    return kMouseEventHandled;
}

CMouseEventResult QxPrgChangeList::onMouseUp(CPoint& where, const long&, unsigned) {
    mousePressed = false;
    const bool dragEndsInside = dragState == 2 && qxgui::insideInclusive(size, where);
    // Runs after any earlier press, since pressSlot is then at least 0, as long as the release
    // lies within the view's left and right edges.
    if ((dragEndsInside || pressSlot >= 0) && where.x >= size.left && where.x <= size.right) {
        const long rh = rowHeight();
        // Rows are matched below the view's bottom too, up to the last slot.
        for (int row = 0; row < kSlots; ++row) {
            const long top = size.top + row * rh;
            if (where.y < top || where.y >= top + rh) continue;
            const int target = firstSlot() + row;
            if (target > kLastSlot) break;
            // Releasing on the pressed slot counts as a click, even after a drag. Any other slot
            // receives the dragged slot's program, after the list is handed to the undo manager.
            if (target == pressSlot) {
                setValue(static_cast<float>(target));
                if (listener) listener->valueChanged(this);
            } else if (storage && dragSlot >= 0 && dragSlot <= kLastSlot) {
                if (browser && browser->undoManager) browser->undoManager->createUndo(&storage->midiPrgList);
                storage->midiPrgList.move(dragSlot, target);
                tellPlugin();
            }
            break;
        }
        setDirty(true);
    }
    // Both drag markers are cleared on every release, handled or not.
    dragSlot = -1;
    dropSlot = -1;
    return kMouseEventHandled;
}

void QxPrgChangeList::onMouseCancelled(unsigned) {
    mousePressed = false;
    setDirty(true);
}

bool QxPrgChangeList::onWheel(const CPoint&, const float& distance, const long& buttons) {
    if (!isVisible()) return false;
    // Shift multiplies a wheel step by 20 rows, and the fractional part of the step is dropped.
    const float step = (buttons & kShift) ? distance * 20.0f : distance;
    const int first = firstSlot() - static_cast<int>(step);
    const float hidden = static_cast<float>(kSlots) - static_cast<float>(size.height() / rowHeight());
    // Example: first slot 10, distance 1 and 108 hidden give first 9 and position 9 / 108. A
    // target past either end pins the list to the top or the bottom.
    if (first >= 0 && static_cast<float>(first) <= hidden)
        scrollPosition = hidden != 0 ? static_cast<float>(first) / hidden : 0.0f;
    else
        scrollPosition = first < 0 ? 0.0f : 1.0f;
    setDirty(true);
    return true;
}

CBaseObject::CMessageResult QxPrgChangeList::notify(CBaseObject*, const char* message) {
    // Only a "drop" message counts; other messages, and any message while the list is hidden, are
    // acknowledged without action.
    if (!message || std::string(message) != "drop" || !isVisible()) return kMessageNotified;
    CPoint where;
    if (!frame || !frame->getCurrentMouseLocation(where)) return kMessageNotified;
    const int first = firstSlot();
    if (first > kLastSlot || where.x < size.left || where.x > size.right || where.y < size.top)
        return kMessageNotified;
    // Rows go on below the view, up to the last slot.
    const int slot = first + static_cast<int>((where.y - size.top) / rowHeight());
    if (slot > kLastSlot) return kMessageNotified;
    const QxPresetResultList* results = browser ? browser->resultList : nullptr;
    const QxPresetDescription* preset = storage && results && results->dragIndex >= 0
                                            ? storage->getPreset(static_cast<uint32_t>(results->dragIndex))
                                            : nullptr;
    if (preset) {
        char path[kQxPathSize] = {0};
        // A file that does not load leaves the slot and the undo stack as they were.
        QxChunk probe;
        // The file is first loaded into a throwaway chunk. The slot's name follows the preset only
        // when the second load, into the slot itself, succeeds.
        if (preset->getFinalPath(path, storage->extension ? storage->extension : "") &&
            probe.LoadFromFile(path, false)) {
            if (browser->undoManager) browser->undoManager->createUndo(&storage->midiPrgList);
            if (storage->midiPrgList.slots[slot].program.LoadFromFile(path, true))
                storage->midiPrgList.slots[slot].name = preset->name;
        }
    }
    // The plugin is told and the list redrawn even when no preset was dragged or it failed to
    // load.
    tellPlugin();
    setDirty(true);
    dropSlot = -1;
    return kMessageNotified;
}

void QxPrgChangeList::update(CDrawContext* context) {
    QxControl::update(context);
    // Auto-scroll runs only while a result-list preset or a slot is being dragged.
    const bool dragging =
        (browser && browser->resultList && browser->resultList->dragIndex >= 0) || dragSlot >= 0;
    if (!dragging) return;
    CPoint where;
    if (!frame || !frame->getCurrentMouseLocation(where)) return;
    if (!qxgui::insideInclusive(size, where)) {
        setDirty(true);
        return;
    }
    const long rh = rowHeight();
    int first = firstSlot();
    for (int slot = first; slot <= kLastSlot; ++slot) {
        const long top = size.top + (slot - firstSlot()) * rh;
        if (where.y < top || where.y >= top + rh) continue;
        // On the last row that fits fully the list scrolls down one slot, and on the first row it
        // scrolls up one. On a middle row first is unchanged, so the position only snaps to a
        // whole slot. Example: 108 hidden, pointer on the first row, first 10: the position
        // becomes 9 / 108.
        if (top + 2 * rh > size.bottom)
            ++first;
        else if (slot == firstSlot())
            --first;
        const float hidden = static_cast<float>(hiddenSlots());
        scrollPosition = std::clamp(hidden != 0 ? static_cast<float>(first) / hidden : 0.0f, 0.0f, 1.0f);
        setDirty(true);
        break;
    }
}

void QxPrgChangeList::draw(CDrawContext* context) {
    if (!isVisible()) return;
    context->setFont(kNormalFont, 12);
    context->setFontColor(kWhiteCColor);
    context->setFrameColor(kGreyCColor);
    const long rh = rowHeight();
    const int first = firstSlot();
    long top = size.top + 1;
    // Rows start 1 px below the view's top, and only rows that fit entirely are drawn.
    for (int slot = first; slot <= kLastSlot && top + rh <= size.bottom; ++slot, top += rh) {
        CRect row(size.left, top, size.right, top + rh);
        if (slot % 2 == 0 && stripeBitmap)
            drawContinues(context, stripeBitmap, CRect(size.left + 3, top, size.right, top + rh));
        if (slot == selectedSlot && highlightLeft && highlightLeft->checkInitialization())
            drawLeftMiddleRight(context, highlightLeft, highlightMiddle, highlightRight,
                                CRect(size.left, top, size.right, top + highlightLeft->getHeight()));
        // The drop target gets a red outline shifted 2 left and 1 up, then the frame colour goes
        // back to grey for later rows.
        if (slot == dropSlot) {
            context->setFrameColor(kRedCColor);
            CRect outline(row);
            context->drawRect(outline.offset(-2, -1), kDrawStroked);
            context->setFrameColor(kGreyCColor);
        }
        // A row callback replaces the number and name. Flag 1 marks the first visible row, and
        // flag 2 marks the last slot or the last row that fits.
        if (rowDrawCallback) {
            int flags = 0;
            if (slot == first) flags |= 1;
            if (slot == kLastSlot || top + 2 * rh > size.bottom) flags |= 2;
            rowDrawCallback(context, &row, "empty", slot, &flags, callbackData);
            continue;
        }
        char number[16];
        // Slots are shown numbered from 1.
        std::snprintf(number, sizeof(number), "%d", slot + 1);
        const CRect numberRect(size.left + 4, top + 2, size.right, top + rh + 2);
        if (numberFont)
            numberFont->draw(context, numberRect, number, 0, false, 0);
        else
            context->drawString(number, numberRect, false, kLeftText);
        const std::string name = storage ? qxPresetDisplayName(storage->midiPrgList.slots[slot].name) : "";
        CRect nameRect(numberRect);
        nameRect.offset(24, 0);
        if (pictureFont)
            pictureFont->draw(context, nameRect, name.c_str(), 1, false, 0);
        else
            context->drawString(name.c_str(), nameRect, false, kCenterText);
    }
}
