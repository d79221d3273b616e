// The option menu's rows and the operations that manage them.
#include "QxOptionMenu.h"

#include "QxFrame.h"
#include "QxMenuHelper.h"
#include "QxOptionMenuText.h"
#include "QxScrollbar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace VSTGUI;

// Static function hooks shared by every menu, null until something assigns them.
int (*QxOptionMenu::s_currentFolderAndPath)(AudioEffectX* plugin, int& folder, int& preset) = nullptr;
void (*QxOptionMenu::s_rescanBanks)(AudioEffectX* plugin) = nullptr;

namespace {

using qxoptionmenu::copyOut;
using qxoptionmenu::kPathSize;
using qxoptionmenu::withoutExtension;

// Rows whose text is exactly "-" or begins with "-T" are skipped by the counted forms of
// getCurrent and setCurrent.
bool isLegacyMarker(const std::string& text) {
    return text == "-" || text.rfind("-T", 0) == 0;
}

} // namespace

QxOptionMenu::QxOptionMenu(CRect size, CControlListener* listener, long tag, QxFrame* frame,
                           const char* title, unsigned long long options)
    : QxControl(size, listener, tag, frame), options(options) {
    kind = kQxControlOptionMenu;
    fontColor = kWhiteCColor;
    if (title) {
        this->title = title;
        hasTitle = true;
    }
    // The scrollbar sits in a strip 11 pixels wide at the menu's right edge, 19 pixels below the
    // top and 18 above the bottom. It starts hidden and reports to this menu.
    scrollbar = new QxScrollbarY(CRect(size.right - 13, size.top + 19, size.right - 2, size.bottom - 18),
                                 this, 0, frame, scrollHidden, scrollPosition);
    scrollbar->zoomDrag = false;
    scrollbar->backColor = kBlackCColor;
    scrollbar->thumbColor = kWhiteCColor;
    scrollbar->visible = false;
    scrollbar->setDirty(true);
    // A folder menu gets a zeroed path buffer of kPathSize bytes.
    if (has(kQxMenuFolder)) folderPath = new char[kPathSize]();
    helper = new QxMenuHelper(CRect(), this, -1, frame, this);
    currentEntry = 0;
    userPathIndex = -1;
}

QxOptionMenu::~QxOptionMenu() {
    // An open list must not leave the frame routing to a helper that is going away.
    if (isOpen) close();
    // removeAllEntry also deletes every submenu and user entry the menu holds, closing an open
    // submenu first.
    removeAllEntry();
    delete helper;
    delete[] folderPath;
    delete scrollbar;
}

int QxOptionMenu::saveLoadHeaderCount() const {
    return (has(kQxMenuSavePreset) ? 1 : 0) + (has(kQxMenuLoadPreset) ? 1 : 0);
}

// Index of the first ordinary row. There is one header row each for the select-folder, save and
// load options and the header separator, so with all four set, rows start at 4.
int QxOptionMenu::getFirstValidIndex() const {
    return (has(kQxMenuSelectFolder) ? 1 : 0) + saveLoadHeaderCount() + (has(kQxMenuHeaderSeparator) ? 1 : 0);
}

// A submenu counts as all of its rows; any other entry counts as one.
int QxOptionMenu::rowSize(int index) const {
    const QxOptionMenu* sub = entries[index].subMenu;
    return sub ? sub->entryCount : 1;
}

bool QxOptionMenu::isCustomFolder() const {
    return has(kQxMenuSampleFolders);
}

// Closes a submenu that is about to be deleted and takes it out of the frame.
static void dropSubMenu(QxOptionMenu* owner, QxOptionMenu* sub) {
    // If the submenu is the open one, it is closed and taken out of the frame before it is
    // deleted. A lastPresetFolder link to it is cleared too.
    if (!sub) return;
    if (owner->openSubMenu == sub) {
        sub->close();
        if (owner->frame) owner->frame->removeView(sub, false);
        owner->openSubMenu = nullptr;
    }
    if (owner->lastPresetFolder == sub) owner->lastPresetFolder = nullptr;
    delete sub;
}

// Appends, or inserts at position when that lies within the rows. Capacity grows 32 at a time, and
// the count is capped at kMaxEntries. Inserting at or before the current row moves currentEntry
// along with its row: with rows 0..4 and current 2, inserting at 1 makes current 3.
bool QxOptionMenu::addEntry(const char* text, int position, bool separator, int* index, bool secondFolder) {
    if (entryCount >= kMaxEntries) return false;
    if (entryCount >= entryCapacity) {
        entryCapacity += 32;
        entries.reserve(entryCapacity);
    }
    QxOptionMenuEntryInfo record;
    record.text = text ? text : "";
    record.separator = separator;
    record.secondFolder = secondFolder;
    const int oldCount = entryCount;
    int at = entryCount;
    if (position >= 0 && position < entryCount) {
        at = position;
        if (currentEntry >= position) ++currentEntry;
    }
    entries.insert(entries.begin() + at, record);
    ++entryCount;
    if (index) *index = at;
    // An out-of-range current index, such as -1 after removeAllEntry, is reset to 0 by any add
    // through this form.
    if (currentEntry < 0 || currentEntry > oldCount) currentEntry = 0;
    return true;
}

// Submenu entries are always appended, skip the kMaxEntries cap and leave currentEntry alone.
// Removing the entry later deletes the submenu.
bool QxOptionMenu::addEntry(QxOptionMenu* subMenu, const char* text, bool secondFolder) {
    if (!subMenu || !text) return false;
    if (entryCount >= entryCapacity) {
        entryCapacity += 32;
        entries.reserve(entryCapacity);
    }
    QxOptionMenuEntryInfo record;
    record.subMenu = subMenu;
    record.text = text;
    record.secondFolder = secondFolder;
    entries.push_back(record);
    ++entryCount;
    return true;
}

bool QxOptionMenu::addEntries(std::vector<std::string> names) {
    bool all = true;
    // Every name is tried even after a failure, and the result tells whether all of them went in.
    for (const std::string& name : names) all = addEntry(name.c_str(), -1, false, nullptr, false) && all;
    return all;
}

void QxOptionMenu::fillByVector(std::vector<std::string>& names) {
    removeAllEntry();
    // The menu is cleared first, so each loop index is past the end and the names keep their
    // order.
    for (size_t i = 0; i < names.size(); ++i) addEntry(names[i].c_str(), static_cast<int>(i));
}

bool QxOptionMenu::addEntryData(const char* text, int position, int data) {
    int index = -1;
    if (!addEntry(text, position, false, &index, false)) return false;
    if (validIndex(index)) entries[index].userEntry = new QxOptionMenuUserEntryLong(data);
    return true;
}

// Ownership of entry passes to the menu on every path. It is deleted here on failure, and later by
// removeEntry or removeAllEntry.
bool QxOptionMenu::addUserEntryData(const char* text, int position, QxOptionMenuUserEntry* entry) {
    int index = -1;
    if (!addEntry(text, position, false, &index, false) || !validIndex(index)) {
        delete entry; // the menu took it over
        return false;
    }
    entries[index].userEntry = entry;
    return true;
}

QxOptionMenuUserEntry* QxOptionMenu::getUserEntry(int index) {
    return validIndex(index) ? entries[index].userEntry : nullptr;
}

int QxOptionMenu::getUserData(int index) {
    // Out-of-range rows, and rows without an integer user entry, give 0.
    auto* data = dynamic_cast<QxOptionMenuUserEntryLong*>(getUserEntry(index));
    return data ? data->value : 0;
}

QxOptionMenuEntryInfo* QxOptionMenu::getEntry(int index) {
    return validIndex(index) ? &entries[index] : nullptr;
}

bool QxOptionMenu::getEntry(int index, char* text) {
    // Copies only when the text and its terminator fit in kPathSize bytes; longer text returns
    // false. A null text just tests the index.
    if (!validIndex(index) || entries[index].text.size() >= kPathSize) return false;
    if (text) std::memcpy(text, entries[index].text.c_str(), entries[index].text.size() + 1);
    return true;
}

bool QxOptionMenu::getEntry(int index, std::string& text) {
    if (!validIndex(index)) return false;
    text = entries[index].text;
    return true;
}

bool QxOptionMenu::setEntry(int index, char* text) {
    if (!validIndex(index)) return false;
    if (text) entries[index].text = text;
    return true;
}

bool QxOptionMenu::removeEntry(int index) {
    if (!validIndex(index)) return false;
    // The record is copied and erased before its submenu and user entry are deleted. A current row
    // at or after the removed one moves down by one, and an empty menu gets -1. markedEntry is
    // cleared only when it was the removed row.
    QxOptionMenuEntryInfo record = entries[index];
    entries.erase(entries.begin() + index);
    --entryCount;
    dropSubMenu(this, record.subMenu);
    delete record.userEntry;
    if (entryCount == 0)
        currentEntry = -1;
    else if (currentEntry >= index)
        --currentEntry;
    if (markedEntry == index) markedEntry = -1;
    return true;
}

bool QxOptionMenu::removeAllEntry() {
    std::vector<QxOptionMenuEntryInfo> old;
    // Entries are swapped out first, so the menu is already empty while submenus and user entries
    // are deleted. Capacity 0 is what getCurrent treats as an empty menu.
    old.swap(entries);
    entryCount = 0;
    currentEntry = -1;
    entryCapacity = 0;
    for (QxOptionMenuEntryInfo& record : old) {
        dropSubMenu(this, record.subMenu);
        delete record.userEntry;
    }
    openSubMenuEntry = -1;
    return true;
}

int QxOptionMenu::getIndex(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < entryCount; ++i)
        if (entries[i].text == text) return i;
    return -1;
}

// Compares each row's text with its extension removed against text as given.
int QxOptionMenu::getIndexNoExtension(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < entryCount; ++i)
        if (withoutExtension(entries[i].text) == text) return i;
    return -1;
}

int QxOptionMenu::searchEntry(const char* text) {
    if (!text) return -1;
    // Like getIndex, but the header rows before getFirstValidIndex are skipped.
    for (int i = getFirstValidIndex(); i < entryCount; ++i)
        if (entries[i].text == text) return i;
    return -1;
}

bool QxOptionMenu::checkEntry(int index, bool state) {
    if (!validIndex(index)) return false;
    entries[index].checked = state;
    return true;
}

bool QxOptionMenu::enableEntry(int index, bool state) {
    if (!validIndex(index)) return false;
    entries[index].enabled = state;
    return true;
}

bool QxOptionMenu::checkEntryAlone(int index) {
    // Unchecks every row, then checks one. An invalid index leaves all rows unchecked and returns
    // false.
    for (QxOptionMenuEntryInfo& record : entries) record.checked = false;
    return checkEntry(index, true);
}

bool QxOptionMenu::isCheckEntry(int index) {
    return validIndex(index) && entries[index].checked;
}

long QxOptionMenu::getCurrent(char* text, bool raw) {
    // An empty menu writes "Empty" and gives -1. Otherwise raw returns the row index, while the
    // default counts the non-marker rows before it: rows A, -, B with current 2 give 1.
    if (entryCapacity == 0) {
        if (text) std::strcpy(text, "Empty");
        currentEntry = -1;
        return -1;
    }
    if (currentEntry < 0) return -1;
    const bool valid = validIndex(currentEntry);
    if (text && valid) copyOut(text, entries[currentEntry].text);
    if (raw) return currentEntry;
    long counted = 0;
    for (int i = 0; i < currentEntry && i < entryCount; ++i)
        if (!isLegacyMarker(entries[i].text)) ++counted;
    return counted;
}

bool QxOptionMenu::setCurrent(int index, bool raw) {
    // raw picks by row index and refuses "-" rows. Otherwise index counts only non-marker rows,
    // the reverse of getCurrent. Neither form sets the kit value, unlike setCurrent by text.
    if (raw) {
        if (!validIndex(index) || entries[index].text == "-") return false;
        currentEntry = index;
        setDirty(true);
        return true;
    }
    int counted = 0;
    for (int i = 0; i < entryCount; ++i) {
        if (isLegacyMarker(entries[i].text)) continue;
        if (counted++ == index) {
            currentEntry = i;
            setDirty(true);
            return true;
        }
    }
    return false;
}

bool QxOptionMenu::setCurrent(const char* text) {
    const int index = getIndex(text);
    if (index < 0) return false;
    currentEntry = index;
    CControl::setValue(static_cast<float>(index));
    setDirty(true);
    return true;
}

void QxOptionMenu::setValue(float v) {
    CControl::setValue(v);
    // NaN (which fails v == v) and values too big for an int set only the kit value, and a
    // negative value leaves currentEntry alone. A value of 2.7 selects row 2.
    if (!(v == v) || v >= 2147483648.0f) return;
    const int index = static_cast<int>(v);
    if (index >= 0) {
        currentEntry = index;
        setDirty(true);
    }
}

void QxOptionMenu::nextEntry(CDrawContext*) {
    // Steps from the kit value, wraps past the last row to row 0 and tells the listener. prevEntry
    // on row 0 wraps to the last row.
    int v = static_cast<int>(getValue()) + 1;
    if (v >= entryCount) v = 0;
    setValue(static_cast<float>(v));
    if (listener) listener->valueChanged(this);
}

void QxOptionMenu::prevEntry(CDrawContext*) {
    int v = static_cast<int>(getValue()) - 1;
    if (v < 0) v = entryCount - 1;
    setValue(static_cast<float>(v));
    if (listener) listener->valueChanged(this);
}

QxOptionMenu* QxOptionMenu::getSubMenu(int index) {
    return validIndex(index) ? entries[index].subMenu : nullptr;
}

bool QxOptionMenu::hasSubmenu() {
    for (const QxOptionMenuEntryInfo& record : entries)
        if (record.subMenu) return true;
    return false;
}

int QxOptionMenu::getAbsoluteIndex(QxOptionMenu* sub) {
    // Counts the rows before sub, each earlier submenu adding all of its rows. With a plain entry,
    // then a 3-row submenu, then sub, this gives 1+3 = 4. When sub is null or absent, the total
    // row count comes back.
    int sum = 0;
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i].subMenu == sub && sub) return sum;
        sum += rowSize(i);
    }
    return sum;
}

bool QxOptionMenu::getSubmenuStack(QxOptionMenu* target, std::vector<int>& path) {
    // Depth-first search. On success, path holds entry indices from the deepest menu outward, so
    // the top-level index is last.
    if (!target) return false;
    for (int i = 0; i < entryCount; ++i) {
        QxOptionMenu* sub = entries[i].subMenu;
        if (!sub) continue;
        if (sub == target || sub->getSubmenuStack(target, path)) {
            path.push_back(i);
            return true;
        }
    }
    return false;
}

void QxOptionMenu::copyGuiSetinngs(QxOptionMenu* to) {
    // Copies the look to another menu. fontSpace is set to 0 rather than copied, and pointer
    // members such as the font end up shared by both menus.
    if (!to || to == this) return;
    to->subMenuArrowBitmap = subMenuArrowBitmap;
    to->scrollbarColor = scrollbarColor;
    to->scrollbarFrameColor = scrollbarFrameColor;
    to->listColor = listColor;
    to->highlightColor = highlightColor;
    to->highlightTextColor = highlightTextColor;
    to->borderColor = borderColor;
    to->fontColor = fontColor;
    to->font = font;
    to->fontSize = fontSize;
    to->fontSpace = 0;
    to->padTop = padTop;
    to->padBottom = padBottom;
    to->padLeft = padLeft;
    to->padRight = padRight;
    to->pictureFont = pictureFont;
    to->closedPictureFont = closedPictureFont;
    to->highlightPictureFont = highlightPictureFont;
    to->disabledPictureFont = disabledPictureFont;
    to->listBackground = listBackground;
    to->drawBorder = drawBorder;
    to->rowExtra = rowExtra;
    to->rowSpacing = rowSpacing;
    to->arrowGap = arrowGap;
    to->scrollbarWidth = scrollbarWidth;
    if (to->scrollbar && scrollbar) {
        to->scrollbar->capTopBitmap = scrollbar->capTopBitmap;
        to->scrollbar->middleBitmap = scrollbar->middleBitmap;
        to->scrollbar->capBottomBitmap = scrollbar->capBottomBitmap;
    }
}

void QxOptionMenu::getFont(char* name, int* size, CColor* background, CColor* text) {
    // A menu without a font reports "ArialMT". name must have room for the font name and its
    // terminator.
    if (name) std::strcpy(name, font ? font->getName() : "ArialMT");
    if (size) *size = fontSize;
    if (background) *background = listColor;
    if (text) *text = fontColor;
}

long QxOptionMenu::getVirtualHeight() const {
    // The open list's height minus the top and bottom padding.
    return openRect.height() - padTop - padBottom;
}

CRect QxOptionMenu::getSizeDirect() const {
    // The menu's rectangle grown to cover each open submenu down the chain, through recursion.
    CRect r(size);
    if (openSubMenu) r.unite(openSubMenu->getSizeDirect());
    return r;
}

bool QxOptionMenu::checkUpdate(const CRect& updateRect) const {
    return size.rectOverlap(updateRect);
}
