/*
 * Shows the storage's tags, authors or preset folders, chosen by listMode 0, 1 or 2, as a grid of
 * "name(count)" cells filled column by column, and turns clicks into a filter for the browser's
 * result list. setupTagMap builds tagInfos for the current mode. In mode 0 a click toggles a tag's
 * selection in the storage, and applyFilter recounts the tags and publishes the matching presets.
 * In the other modes a click picks one entry by value and selectedName, and setResult publishes
 * that entry's presets.
 */
#include "QxSmartListView.h"

#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxPresetBrowserView.h"
#include "QxPresetResultList.h"
#include "QxPresetStorage.h"
#include "QxSkinDraw.h"

#include <algorithm>
#include <cstdio>
#include <map>

using namespace VSTGUI;

// Name order through qxPresetTextLess, used only for the tag list.
bool MyTagDataSortalpha(const QxTagInfo& a, const QxTagInfo& b) {
    return qxPresetTextLess(a.name, b.name);
}

// Adds 1 to every entry whose name equals any of the four texts; a preset naming one tag twice
// still adds only 1 to it.
void raiseCount(std::vector<QxTagInfo>& entries, const std::string& t1, const std::string& t2,
                const std::string& t3, const std::string& t4) {
    for (QxTagInfo& entry : entries)
        if (entry.name == t1 || entry.name == t2 || entry.name == t3 || entry.name == t4) ++entry.count;
}

QxSmartListView::QxSmartListView(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                 QxPresetStorage* storage, QxPresetBrowserView* browser)
    : QxControl(size, listener, tag, frame, nullptr), storage(storage), browser(browser) {
    setValue(-1); // no entry chosen
    setupTagMap();
}

long QxSmartListView::rowHeight() const {
    return browser ? std::max<long>(1, static_cast<long>(browser->rowHeight)) : 14;
}

int QxSmartListView::rowsPerColumn() const {
    return static_cast<int>(size.height() / rowHeight());
}

// Enough columns for all entries, at least one. Example: 25 entries and 10 rows per column give 3
// columns; when not even one row fits, there is 1.
int QxSmartListView::columns() const {
    const int rows = rowsPerColumn();
    const int n = static_cast<int>(tagInfos.size());
    if (rows <= 0) return 1;
    return std::max(1, (n + rows - 1) / rows);
}

// Entries fill a column top to bottom, then the next column. Example: rows 10 and k 13 give column
// 1, row 3. Each cell is the view width divided by the column count.
CRect QxSmartListView::cellOf(int k) const {
    const int rows = std::max(1, rowsPerColumn());
    const long width = size.width() / columns();
    const long rh = rowHeight();
    const long left = size.left + (k / rows) * width;
    const long top = size.top + (k % rows) * rh;
    return CRect(left, top, left + width, top + rh);
}

bool QxSmartListView::valueInRange() const {
    const float v = getValue();
    return v >= 0 && v < static_cast<float>(tagInfos.size());
}

void QxSmartListView::resultListDirty() {
    if (browser && browser->resultList) browser->resultList->setDirty(true);
}

void QxSmartListView::publish(const std::vector<uint32_t>& candidates) {
    if (browser && browser->resultList) browser->resultList->setResult(&candidates);
}

// Rebuilds tagInfos for listMode. Mode 0 keeps each tag's tagList position in index, so the tag is
// still found after the name sort, and leaves count to applyFilter. Mode 1 keeps author order and
// counts presets. Other modes count presets per folder and leave index at its default. The loops
// stop at both the stored count and the vector's length.
void QxSmartListView::setupTagMap() {
    tagInfos.clear();
    if (!storage) return;
    if (listMode == 0) {
        for (uint32_t i = 0; i < storage->numTags && i < storage->tagList.size(); ++i) {
            QxTagInfo info;
            info.name = storage->tagList[i].name;
            info.index = static_cast<int>(i);
            tagInfos.push_back(info);
        }
        std::sort(tagInfos.begin(), tagInfos.end(), MyTagDataSortalpha);
    } else if (listMode == 1) {
        for (uint32_t i = 0; i < storage->numAuthors && i < storage->authorList.size(); ++i) {
            QxTagInfo info;
            info.name = storage->authorList[i].name;
            info.count = storage->authorList[i].presets.size();
            info.index = static_cast<int>(i);
            tagInfos.push_back(info);
        }
    } else {
        // std::map orders std::string byte-wise, upper case before lower case
        std::map<std::string, uint64_t> folders;
        for (uint32_t i = 0; i < storage->numPresets; ++i)
            if (const QxPresetDescription* preset = storage->getPreset(i)) ++folders[preset->folder];
        for (const auto& [name, count] : folders) {
            QxTagInfo info;
            info.name = name;
            info.count = count;
            tagInfos.push_back(info);
        }
    }
}

// Modes other than 0 go to setResult instead. In mode 0, with a positive return from
// presetsOfSelectedTags, each tag counts the candidate presets carrying it and the candidates are
// published. Otherwise each tag shows its total preset count and the result list gets a null
// result.
void QxSmartListView::applyFilter() {
    if (!storage) return;
    if (listMode != 0) {
        setResult(nullptr);
        return;
    }
    std::vector<uint32_t> candidates;
    const int chosen = storage->presetsOfSelectedTags(candidates);
    for (QxTagInfo& info : tagInfos) info.count = 0;
    if (chosen > 0) {
        for (uint32_t index : candidates)
            if (const QxPresetDescription* p = storage->getPreset(index))
                raiseCount(tagInfos, p->tags[0], p->tags[1], p->tags[2], p->tags[3]);
        publish(candidates);
        return;
    }
    for (QxTagInfo& info : tagInfos)
        if (info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags)
            info.count = storage->tagList[info.index].presets.size();
    if (browser && browser->resultList) browser->resultList->setResult(nullptr);
}

// Only a null texts rebuilds the result; every call redraws this list and the result list.
void QxSmartListView::setResult(const std::vector<std::string>* texts) {
    if (storage && !texts) {
        if (listMode == 2) {
            std::vector<uint32_t> candidates;
            // With no folder chosen, all presets are published and selectedName becomes
            // kQxSmartListNoFolder; otherwise only presets whose folder equals selectedName are
            // published.
            if (!valueInRange()) {
                selectedName = kQxSmartListNoFolder;
                for (uint32_t i = 0; i < storage->numPresets; ++i) candidates.push_back(i);
            } else {
                for (uint32_t i = 0; i < storage->numPresets; ++i)
                    if (const QxPresetDescription* preset = storage->getPreset(i);
                        preset && preset->folder == selectedName)
                        candidates.push_back(i);
            }
            publish(candidates);
        } else if (listMode == 1) {
            if (!valueInRange()) {
                if (browser && browser->resultList) browser->resultList->setResult(nullptr);
            } else {
                // The author is found by name and the first match wins; with no match nothing is
                // published.
                for (uint32_t i = 0; i < storage->numAuthors && i < storage->authorList.size(); ++i) {
                    if (storage->authorList[i].name != selectedName) continue;
                    publish(storage->authorList[i].presets);
                    break;
                }
            }
        } else {
            applyFilter();
        }
    }
    setDirty(true);
    resultListDirty();
}

CMouseEventResult QxSmartListView::onMouseDown(CPoint& where, const long&, unsigned) {
    if (!isVisible() || !storage) return kMouseEventNotHandled;
    // The first cell containing the pointer wins; inclusive bounds let a shared edge hit the lower
    // index.
    for (int k = 0; k < static_cast<int>(tagInfos.size()); ++k) {
        if (!qxgui::insideInclusive(cellOf(k), where)) continue;
        // Clicking the chosen entry again sets the value to -1. selectedName then reads
        // kQxSmartListNoChoice, though in mode 2 setResult replaces it with kQxSmartListNoFolder.
        if (listMode == 1 || listMode == 2) {
            setValue(static_cast<int>(getValue()) == k ? -1.0f : static_cast<float>(k));
            selectedName = getValue() < 0 ? kQxSmartListNoChoice : tagInfos[k].name;
            setResult(nullptr);
        } else {
            const QxTagInfo& info = tagInfos[k];
            // A tag toggles only while its count is nonzero, so tags with no presets under the
            // current filter cannot be toggled.
            if (info.count != 0 && info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags)
                storage->tagList[info.index].selected = !storage->tagList[info.index].selected;
            applyFilter();
        }
        // The browser's whole view is invalidated, not only this list.
        if (frame && browser) frame->invalidRect(browser->getViewSize());
        setDirty(true);
        return kMouseEventHandled;
    }
    return kMouseEventNotHandled;
}

void QxSmartListView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    const long rh = rowHeight();
    const int rows = rowsPerColumn();
    // Even rows get the stripe, and only rows that fit entirely get one.
    if (stripeBitmap && rows >= 1) {
        for (int r = 0; r < std::max(rows, 1); ++r) {
            const long top = size.top + r * rh;
            if (top + rh > size.bottom) break;
            if (r % 2 == 0)
                drawContinues(context, stripeBitmap, CRect(size.left + 1, top, size.right - 1, top + rh));
        }
    }
    if (!pictureFont) {
        context->setFont(font ? font : kNormalFont, fontSize);
        context->setFontColor(fontColor);
    }
    const int cols = columns();
    const long cellWidth = size.width() / cols;
    // Separators are tiled down each column boundary, 4 px further left unless listStyle is
    // nonzero. A remaining gap is filled by a tile cut to end 2 px above the bottom.
    if (cols > 1 && separatorBitmap && separatorBitmap->checkInitialization()) {
        const long tileWidth = separatorBitmap->getWidth();
        const long tileHeight = std::max<long>(1, separatorBitmap->getHeight());
        for (int c = 1; c < cols; ++c) {
            long x = size.left + c * cellWidth;
            if (!browser || browser->listStyle == 0) x -= 4;
            long y = size.top;
            for (; y + tileHeight < size.bottom; y += tileHeight)
                separatorBitmap->draw(context, CRect(x, y, x + tileWidth, y + tileHeight));
            if (y < size.bottom - 2)
                separatorBitmap->draw(context, CRect(x, y, x + tileWidth, size.bottom - 2));
        }
    }
    const long textOffset = browser ? browser->textOffset : 0;
    for (int k = 0; k < static_cast<int>(tagInfos.size()); ++k) {
        const CRect cell = cellOf(k);
        // Entries whose cell passes the bottom are not drawn.
        if (cell.bottom > size.bottom) continue;
        const QxTagInfo& info = tagInfos[k];
        // The entry at value is highlighted. In mode 0 every tag selected in the storage is
        // highlighted too, and in other modes the entry named selectedName.
        bool highlighted = k == static_cast<int>(getValue()) && getValue() >= 0;
        if (listMode == 0) {
            if (storage && info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags)
                highlighted = highlighted || storage->tagList[info.index].selected;
        } else {
            highlighted = highlighted || info.name == selectedName;
        }
        if (highlighted && highlightLeft)
            drawLeftMiddleRight(context, highlightLeft, highlightMiddle, highlightRight,
                                CRect(cell.left + 1, cell.top, cell.right, cell.bottom));
        char text[320];
        // Text longer than the buffer is cut short by snprintf.
        std::snprintf(text, sizeof(text), "%s(%llu)", info.name.c_str(),
                      static_cast<unsigned long long>(info.count));
        const CRect textRect(cell.left + 4, cell.top + textOffset + 1, cell.right, cell.bottom + textOffset);
        // With a picture font, entries counting 0 are drawn alpha-blended at 125 instead of in the
        // normal style.
        if (!pictureFont)
            context->drawString(text, textRect, false, kLeftText);
        else if (info.count == 0)
            pictureFont->drawAlphaBlend(context, textRect, text, 125, false, true);
        else
            pictureFont->draw(context, textRect, text, 0, false, 1);
    }
}
