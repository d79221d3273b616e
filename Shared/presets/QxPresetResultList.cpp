/*
 * Draws the storage's current result, a vector of preset indices, as rows of name, author and
 * rating bitmap, and turns clicks, drags and wheel moves into selection and scrolling.
 * scrollPosition is a 0..1 fraction of the rows that do not fit, and firstRow turns it into the
 * first drawn row. The selection lives in storage->selectedResult as a position in the result. The
 * free sort functions read presets through g_presetStorage, which setResult and sortList point at
 * this list's storage before sorting. A moved press becomes a drag, and an optional extra row acts
 * as a footer that calls the host.
 */
#include "QxPresetResultList.h"

#include "AudioEffectX.h"
#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxPresetBrowserView.h"
#include "QxPresetStorage.h"
#include "QxPrgChangeList.h"
#include "QxSkinDraw.h"
#include "QxTagInfo.h"

#include <algorithm>
#include <cstdlib>

using namespace VSTGUI;

namespace {

// Host opcode and index of the footer row; the answer is not used.
constexpr VstInt32 kFooterOpcode = 51;
constexpr VstInt32 kFooterIndex = 101;
// Lists shorter than this are never scrolled by a sort.
constexpr int kScrollFromPresets = 36;
constexpr float kScrollNudge = 1e-3f;

// Comparators see only indices, so records come from the global storage; with no storage, every
// index counts as recordless and is ordered by number. With a = 5 having a record and b = 9 having
// none, the result is true, so 5 comes first.
template <class Key> bool comparePresets(unsigned a, unsigned b, Key less) {
    const QxPresetDescription* first = g_presetStorage ? g_presetStorage->getPreset(a) : nullptr;
    const QxPresetDescription* second = g_presetStorage ? g_presetStorage->getPreset(b) : nullptr;
    // Indices without a record sort last, by number, so that the order stays strict.
    if (!first || !second) return first ? true : (second ? false : a < b);
    return less(*first, *second);
}

} // namespace

bool sortAlphaUp(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return qxPresetTextLess(x.name, y.name); });
}
bool sortAlphaDown(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return qxPresetTextLess(y.name, x.name); });
}
bool sortAuthorUp(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return qxPresetTextLess(x.author, y.author); });
}
bool sortAuthorDown(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return qxPresetTextLess(y.author, x.author); });
}
// Equal ratings compare false both ways and std::sort is not stable, so presets with the same
// rating may come in any order.
bool sortRatingUp(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return x.rating < y.rating; });
}
bool sortRatingDown(unsigned a, unsigned b) {
    return comparePresets(a, b, [](auto& x, auto& y) { return x.rating > y.rating; });
}

QxPresetResultList::QxPresetResultList(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                       QxPresetStorage* storage, QxPresetBrowserView* browser)
    : QxControl(size, listener, tag, frame, nullptr), storage(storage), browser(browser) {}

// At least 1, so visibleRows, ypixtoindex and the scroll maths never divide by zero; 14 when there
// is no browser.
long QxPresetResultList::rowHeight() const {
    return browser ? std::max<long>(1, static_cast<long>(browser->rowHeight)) : 14;
}

int QxPresetResultList::presetCount() const {
    return storage ? static_cast<int>(storage->result.size()) : 0;
}

// Only whole rows count, so 200 pixels at 14 per row gives 14.
int QxPresetResultList::visibleRows() const {
    return static_cast<int>(size.height() / rowHeight());
}

// Lists that fit have 0 hidden rows and start at row 0. With 50 presets and 14 visible, 36 are
// hidden, so position 0.25 gives row 9.
int QxPresetResultList::firstRow() const {
    // The nudge keeps a position made from a row (row / hidden) from reading back as the row before.
    return static_cast<int>(scrollPosition * static_cast<float>(std::max(0, presetCount() - visibleRows())) +
                            kScrollNudge);
}

long QxPresetResultList::getVirtualHeight() const {
    return presetCount() * rowHeight();
}

// The band is counted from the control's top and ignores scrolling; callers add firstRow.
int QxPresetResultList::ypixtoindex(int y) const {
    return static_cast<int>((y - size.top) / rowHeight());
}

// Inverse of absToRel, but without firstRow's floor at zero and its nudge; 0.5 with 36 hidden rows
// gives 18.
int QxPresetResultList::relToAbs(float position) const {
    return static_cast<int>(position * static_cast<float>(presetCount() - visibleRows()));
}

// Row 9 with 36 hidden rows gives 0.25; a hidden count of 0 yields 0 instead of dividing by zero.
float QxPresetResultList::absToRel(int row) const {
    const int hidden = presetCount() - visibleRows();
    return hidden != 0 ? static_cast<float>(row) / static_cast<float>(hidden) : 0.0f;
}

// Returns -20000 without storage or without a selection in range. Otherwise it returns the
// selection's offset from the first visible row, which is negative or at least visibleRows when
// the selection is scrolled out of view.
int QxPresetResultList::getSelectedPresetPosition() const {
    if (!storage) return -20000;
    const int selected = storage->selectedResult;
    if (selected < 0 || selected >= presetCount()) return -20000;
    return selected - firstRow();
}

// The selection is remembered by preset index, not position, because the new list and the sort
// move it. A null pointer stands for every preset 0..numPresets-1. After sorting, the same preset
// is looked up again, and -1 is stored if it is not in the new result.
void QxPresetResultList::setResult(const std::vector<uint32_t>* indices) {
    if (!storage) return;
    // The free comparators read this global, so it has to be set before sortList sorts.
    g_presetStorage = storage;
    const int n = presetCount();
    const int selected = storage->selectedResult;
    const bool remembered = selected >= 0 && selected < n;
    const uint32_t preset = remembered ? storage->result[selected] : 0;
    if (indices) {
        storage->result = *indices;
    } else {
        storage->result.resize(storage->numPresets);
        for (uint32_t i = 0; i < storage->numPresets; ++i) storage->result[i] = i;
    }
    scrollPosition = 0;
    sortList(sortUp, false);
    storage->resultChanged = true;
    if (remembered) {
        auto it = std::find(storage->result.begin(), storage->result.end(), preset);
        storage->selectedResult =
            it == storage->result.end() ? -1 : static_cast<int>(it - storage->result.begin());
    }
}

void QxPresetResultList::sortList(bool up, bool keepSelection) {
    if (!storage) return;
    g_presetStorage = storage;
    const int selected = storage->selectedResult;
    const bool remembered = keepSelection && selected >= 0 && selected < presetCount();
    const uint32_t preset = remembered ? storage->result[selected] : 0;

    // sortKey 1 sorts by author and 2 by rating; any other key, or no browser, sorts by name. up
    // chooses the direction.
    bool (*less)(unsigned, unsigned) = up ? sortAlphaUp : sortAlphaDown;
    const int key = browser ? browser->sortKey : 0;
    if (key == 1) less = up ? sortAuthorUp : sortAuthorDown;
    if (key == 2) less = up ? sortRatingUp : sortRatingDown;
    std::sort(storage->result.begin(), storage->result.end(), less);

    // After the sort the selected preset is found again by index, so the highlight follows it to
    // its new position.
    if (remembered) {
        auto it = std::find(storage->result.begin(), storage->result.end(), preset);
        storage->selectedResult =
            it == storage->result.end() ? -1 : static_cast<int>(it - storage->result.begin());
    }
    scrollToSelection();
}

void QxPresetResultList::scrollselectedToMiddle() {
    scrollToSelection();
}

// Lists under 36 presets, or with no selection, keep their scroll; with no storage presetCount is
// 0, so this return comes before storage is read. The selection is placed five rows below the top.
// With n = 100 and 14 rows visible, 86 are hidden, so selection 50 gives top 45 and position about
// 0.52, while selection 2 gives -3, clamped to 0.
void QxPresetResultList::scrollToSelection() {
    const int n = presetCount();
    if (n < kScrollFromPresets || storage->selectedResult < 0) return;
    const int selected = storage->selectedResult;
    const int top = selected < n ? selected - 5 : 0;
    const float hidden = static_cast<float>(n - size.height() / rowHeight());
    const float position = hidden != 0 ? static_cast<float>(top) / hidden : 0.0f;
    scrollPosition = std::clamp(position, 0.0f, 1.0f);
    setDirty(true);
}

// A double click in browser list style 1 selects and reports the row at once and hides the
// browser. Otherwise only the pressed preset's index and the press point are kept, and selection
// waits for mouse up. A press below the last row leaves pressedPreset unchanged, which is -1 after
// any earlier release.
CMouseEventResult QxPresetResultList::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!isVisible() || !qxgui::insideInclusive(size, where) || !getMouseEnabled() || !storage)
        return kMouseEventNotHandled;
    const int band = ypixtoindex(static_cast<int>(where.y));
    const int first = firstRow();
    const int n = presetCount();
    if ((buttons & kDoubleClick) && browser && browser->listStyle == 1 && first + band < n) {
        const int i = first + band;
        setValue(static_cast<float>(storage->result[i]));
        storage->selectedResult = i;
        if (listener) listener->valueChanged(this);
        browser->setVisible(false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (first + band < n) pressedPreset = static_cast<int>(storage->result[first + band]);
    downPoint = where;
    dragState = 0;
    return kMouseEventHandled;
}

CMouseEventResult QxPresetResultList::onMouseMoved(CPoint& where, const long& buttons, unsigned) {
    if (!isVisible() || !getMouseEnabled() || !qxAnyButton(buttons)) return kMouseEventNotHandled;
    // Moves under 4 pixels on both axes stay a click. Beyond that the press becomes a drag of the
    // pressed preset, and dragState stays 2 until the next press.
    if (std::abs(where.x - downPoint.x) < 4 && std::abs(where.y - downPoint.y) < 4) return kMouseEventHandled;
    dragIndex = pressedPreset;
    dragState = 2;
    return kMouseEventHandled;
}

CMouseEventResult QxPresetResultList::onMouseUp(CPoint& where, const long&, unsigned) {
    const bool inside = qxgui::insideInclusive(size, where);
    // A drag released outside the list is reported as "drop" to the browser's program change list,
    // and the drag display is hidden.
    if (!inside && dragIndex >= 0 && dragState == 2 && browser) {
        if (browser->prgChangeList) browser->prgChangeList->notify(this, "drop");
        if (browser->dragDisplay) browser->dragDisplay->setVisible(false);
        browser->setDirty(true);
    }
    // A release inside after no drag selects the row under the pointer. The bounds test includes
    // both edges, so a point on a boundary picks the upper row.
    if (isVisible() && inside && getMouseEnabled() && dragState == 0 && storage) {
        const int n = presetCount();
        const int total = extraRow ? n + 1 : n;
        const int first = firstRow();
        const long rh = rowHeight();
        for (int j = 0; j < total; ++j) {
            const long top = size.top + j * rh;
            if (where.y < top || where.y > top + rh) continue;
            // With extraRow, the footer is either the row past the last preset or the last row
            // that fits fully (the next one would cross the bottom). It calls the host instead of
            // selecting.
            if (extraRow && (first + j == n || size.top + (j + 2) * rh > size.bottom)) {
                AudioEffectX* plugin = frame ? frame->plugin : nullptr;
                if (plugin && plugin->getAudioMaster())
                    plugin->getAudioMaster()(plugin->getAeffect(), kFooterOpcode, kFooterIndex, 1, nullptr,
                                             0.0f);
            } else if (first + j < n) {
                const int i = first + j;
                setValue(static_cast<float>(storage->result[i]));
                storage->selectedResult = i;
                // The listener is told only when the released row holds the pressed preset, so a
                // press on one row and release on another just moves the selection.
                if (static_cast<int>(storage->result[i]) == pressedPreset && listener)
                    listener->valueChanged(this);
            }
            break;
        }
        setDirty(true);
    }
    // Reset on every release, so a later press below the rows cannot reuse an old preset.
    dragIndex = -1;
    pressedPreset = -1;
    return kMouseEventHandled;
}

void QxPresetResultList::onMouseCancelled(unsigned) {
    setDirty(true);
}

// Does nothing when fewer presets exist than rows fit. A positive distance moves toward the top,
// and Shift scrolls 20 rows per step. With first row 10, distance 3 and 36 hidden rows, the new
// row is 7 and the position about 0.19; results past either end clamp to 0 or 1.
bool QxPresetResultList::onWheel(const CPoint&, const float& distance, const long& buttons) {
    const int n = presetCount();
    const float fits = static_cast<float>(size.height()) / static_cast<float>(rowHeight());
    if (!isVisible() || static_cast<float>(n) < fits) return false;
    const float step = (buttons & kShift) ? distance * 20.0f : distance;
    const int g = firstRow() - static_cast<int>(step);
    const float hidden = static_cast<float>(n - size.height() / rowHeight());
    if (g < 0)
        scrollPosition = 0;
    else if (static_cast<float>(g) > hidden)
        scrollPosition = 1;
    else
        scrollPosition = hidden != 0 ? static_cast<float>(g) / hidden : 0.0f;
    setDirty(true);
    return true;
}

void QxPresetResultList::draw(CDrawContext* context) {
    if (!isVisible() || !storage) return;
    const long rh = rowHeight();
    // With a picture font the context's font is left alone; otherwise text is 2 pixels shorter
    // than a row.
    if (!pictureFont) {
        context->setFont(kNormalFont, rh - 2);
        context->setFontColor(kWhiteCColor);
    }
    const int first = firstRow();
    const int rows = visibleRows();
    // Stripes go on even absolute rows, so they stay with their rows while scrolling; a stripe
    // that would cross the bottom ends the pass.
    if (stripeBitmap && stripeBitmap->checkInitialization()) {
        const long stripeHeight = stripeBitmap->getHeight();
        for (int r = first; r < first + rows; ++r) {
            if (r % 2 != 0) continue;
            const long top = size.top + (r - first) * rh;
            if (top + stripeHeight > size.bottom) break;
            drawContinues(context, stripeBitmap, CRect(size.left + 2, top, size.right, top + stripeHeight));
        }
    }
    const int n = presetCount();
    const int total = extraRow ? n + 1 : n;
    for (int r = first; r < total; ++r) {
        const long y = size.top + (r - first) * rh;
        CRect row(size.left, y, size.right, y + rh);
        const bool nextOutside = y + 2 * rh > size.bottom;
        // A callback draws each row itself and receives flags: 1 for the first row, 2 for the last
        // row or the last that fits (plus 16 when extraRow), and 4 for the footer row past the
        // presets. Drawing stops after the last row that fits.
        if (rowDrawCallback) {
            int flags = 0;
            if (r == first) flags |= 1;
            if (r == total - 1 || nextOutside) flags |= extraRow ? (2 | 16) : 2;
            if (r >= n) flags |= 4;
            rowDrawCallback(context, &row, "empty", r, &flags, callbackData);
            if (nextOutside) break;
            continue;
        }
        // Without a callback, rows that would cross the bottom are not drawn, and the footer row
        // (r = n) has no record and is skipped.
        if (y + rh > size.bottom) break;
        const QxPresetDescription* preset = r < n ? storage->getPreset(storage->result[r]) : nullptr;
        if (!preset) continue;
        if (r == storage->selectedResult && highlightLeft)
            drawLeftMiddleRight(context, highlightLeft, highlightMiddle, highlightRight, row);
        // Names are cut through qxPresetDisplayName with limit 63, and authors to their first 127
        // bytes. The columns are name at x 4–124, author at 124–198 and rating at 198–258.
        const std::string name = qxPresetDisplayName(preset->name, 63);
        const std::string author = preset->author.substr(0, 127);
        const CRect nameRect(size.left + 4, y + 1, size.left + 124, y + rh + 1);
        const CRect authorRect(size.left + 124, y + 1, size.left + 198, y + rh + 1);
        if (pictureFont) {
            pictureFont->draw(context, nameRect, name.c_str(), 0, false, 0);
            pictureFont->draw(context, authorRect, author.c_str(), 0, false, 0);
        } else {
            context->drawString(name.c_str(), nameRect, false, kLeftText);
            context->drawString(author.c_str(), authorRect, false, kLeftText);
        }
        // The rating picks a row-high strip of the bitmap, so rating 3 with 14-pixel rows reads
        // from y 42.
        if (ratingBitmap)
            ratingBitmap->draw(context, CRect(size.left + 198, y + 1, size.left + 258, y + rh + 1),
                               CPoint(0, preset->rating * rh));
    }
}
