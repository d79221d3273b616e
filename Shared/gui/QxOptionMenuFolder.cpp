// The option menu's folder scanning, file paths, programmatic selection and preset stepping.
#include "QxFileio.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxOptionMenu.h"
#include "QxOptionMenuText.h"
#include "QxRegistry.h"
#include "QxString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace VSTGUI;

namespace {

using qxoptionmenu::copyOut;
using qxoptionmenu::kPathSize;
using qxoptionmenu::withoutExtension;

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// What an audio folder lists: the file types the sample readers take.
bool isAudioName(const std::string& name) {
    for (const char* tail : {"wav", "WAV", "aif", "AIF", "aiff", "AIFF", "m4a", "M4A", "mp3", "MP3"})
        if (endsWith(name, tail)) return true;
    return false;
}

// The row a menu value selects; -1 for NaN and values no list reaches.
int selectedRow(float v) {
    // The NaN test works because NaN is unequal to itself; other values truncate toward zero, so
    // 2.7 selects row 2 and -0.5 selects row 0, while -1 and below give -1.
    return v == v && v > -1 && v < 1e9f ? static_cast<int>(v) : -1;
}

// An empty folder stays empty rather than becoming "/", so callers can still tell that no folder
// is set.
std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

// A pathIndex of -1 keeps the stored userPathIndex. With clear set, the menu is rebuilt for
// folderPath: the optional header rows take the fixed values 0 to 3 and the files follow. Without
// clear, folder becomes secondFolderPath and its files are appended after the existing rows,
// flagged as second-folder entries.
void QxOptionMenu::ScanFolder(const char* folder, const char* ext, int pathIndex, bool clear) {
    if (pathIndex != -1) userPathIndex = pathIndex;
    if (!has(kQxMenuFolder) || !folderPath) return;
    if (clear) {
        if (folder && folder != folderPath) {
            // The copy is capped at 1023 characters, and a slash is added when missing, so file
            // names can be appended directly later.
            std::snprintf(folderPath, 1023, "%s", folder);
            const size_t n = std::strlen(folderPath);
            if (n > 0 && folderPath[n - 1] != '/') std::strcat(folderPath, "/");
        }
        removeAllEntry();
        const bool brackets = has(kQxMenuBracketHeaders);
        const bool samples = has(kQxMenuSampleFolders);
        if (has(kQxMenuSelectFolder)) addEntry(brackets ? "[Select Folder]" : "Select Folder", 0);
        if (has(kQxMenuSavePreset)) addEntry(brackets ? "[Save Preset]" : "Save Preset", 1);
        if (has(kQxMenuLoadPreset)) {
            std::string text = samples ? "Load Sample" : "Load Preset";
            if (!loadEntryText.empty() && !samples)
                text = loadEntryText;
            else if (brackets)
                text = "[" + text + "]";
            addEntry(text.c_str(), 2);
        }
        if (has(kQxMenuHeaderSeparator)) {
            const std::string text =
                !separatorText.empty() ? separatorText : (samples ? "--Files--" : "--Presets--");
            addEntry(text.c_str(), 3, true);
        }
    } else {
        secondFolderPath = folder ? folder : "";
    }
    extension = ext ? ext : "";
    // an unset folder lists nothing (an empty path would name the root)
    const std::string scanned = clear ? std::string(folderPath) : secondFolderPath;
    // In a flat menu the folder's files become rows of this menu; in a tree, each subfolder
    // becomes a child menu instead.
    if (!has(kQxMenuFolderTree)) {
        if (scanned.empty()) return;
        std::vector<std::string> names;
        Qx_ScanFolder(scanned.c_str(), names, kQxFilesOnly);
        addEntries(names, ext, !clear);
        return;
    }
    // Only these display bits pass down to child menus; each child's other option bits are set at
    // its creation below.
    const uint64_t inherited = options & (kQxMenuNoHoverFill | kQxMenuMarkPreset | kQxMenuCompact);
    // Each child gets the parent's font, widths and scrollbar, and opens one row height (fontSize
    // + rowExtra + rowSpacing) above its anchor.
    auto settle = [this](QxOptionMenu* sub) {
        sub->offsetX = 0;
        sub->offsetY = -(fontSize + rowExtra + rowSpacing);
        sub->minWidth = minWidth;
        sub->maxWidth = maxWidth;
        sub->font = font;
        sub->fontSize = fontSize;
        sub->fontColor = fontColor;
        sub->scrollbarWidth = scrollbarWidth;
        sub->fontSpace = 0;
        copyGuiSetinngs(sub);
    };
    // Four custom-folder children are added first, tied to path indexes 100 to 103; for example n
    // = 1 reads the registry key "presetuserpath100". A missing key passes a null folder, so the
    // child keeps its own folderPath.
    if (has(kQxMenuSampleFolders)) {
        for (int n = 1; n <= 4; ++n) {
            auto* sub = new QxOptionMenu(size, this, tag, frame, nullptr,
                                         0x2001119ull | inherited | (options & kQxMenuNoExtension));
            char key[32], stored[QxRegistry::kTextSize] = {};
            std::snprintf(key, sizeof key, "presetuserpath%d", 99 + n);
            QxRegistry registry(QxLIB::getApplicationName().c_str());
            const bool known = registry.getkeyvalue(key, stored);
            sub->ScanFolder(known ? stored : nullptr, ext, 99 + n, true);
            settle(sub);
            char text[32];
            std::snprintf(text, sizeof text, "Custom Folder %d", n);
            // The child is deleted here only when addEntry refuses it; otherwise it stays with the
            // new entry.
            if (!addEntry(sub, text, false)) delete sub;
        }
    }
    // This return comes after the custom folders, so they are listed even when no main folder is
    // set.
    if (scanned.empty()) return;
    std::vector<QxDirHelper> folders;
    Qx_ScanFolder(scanned.c_str(), folders, kQxFoldersOnly);
    sortCaseInsensitiveFolders(folders);
    // Only the "wav" extension marks an audio tree; its children then also get kQxMenuNoExtension.
    const uint64_t audio = extension == "wav" ? uint64_t(kQxMenuNoExtension) : 0;
    for (const QxDirHelper& entry : folders) {
        if (!entry.isFolder) continue;
        auto* sub = new QxOptionMenu(size, this, tag, frame, nullptr, 0x3009ull | inherited | audio);
        // Each child rescans its own subfolder with clear set, so the whole tree is built
        // depth-first by recursion.
        sub->ScanFolder((withSeparator(scanned) + entry.name).c_str(), ext, -1, true);
        settle(sub);
        if (!addEntry(sub, entry.name.c_str(), false)) delete sub;
    }
}

// The names arrive by value, so sorting them leaves the caller's list unchanged. It returns false
// only for an empty list, even when no name passes the filter. Audio menus keep whole file names;
// otherwise a name must be longer than ext and match it, and the dot and extension are dropped.
// For example, "Bass.fxp" with "fxp" becomes "Bass".
bool QxOptionMenu::addEntries(std::vector<std::string> names, const char* ext, bool secondFolder) {
    if (names.empty()) return false;
    sortCaseInsensitive(names);
    const bool audio = extension == "wav";
    const std::string wanted = ext ? ext : "";
    for (const std::string& name : names) {
        std::string text = name;
        if (audio) {
            if (!isAudioName(name)) continue;
        } else if (!wanted.empty()) {
            if (name.size() <= wanted.size() || !compareextension(name.c_str(), wanted.c_str())) continue;
            text = name.substr(0, name.size() - wanted.size() - 1);
        }
        int index = -1;
        if (!addEntry(text.c_str(), -1, false, &index, secondFolder)) continue;
        // When the file's own spelling of the suffix differs from ext, it is stored on the entry
        // so that getFilePath can rebuild the real file name.
        const std::string written =
            audio || wanted.empty() ? wanted : name.substr(name.size() - wanted.size());
        if (written != wanted && index >= 0 && index < static_cast<int>(entries.size()))
            entries[size_t(index)].fileExtension = written;
    }
    return true;
}

// It rescans the file's folder and resets the value to row 0, then selects the row whose text is
// the file name without its extension. If no row matches either way, row 0 stays selected.
void QxOptionMenu::doPathCheck(const char* filePath, const char* ext) {
    if (!filePath) return;
    char folder[kPathSize];
    std::snprintf(folder, sizeof folder, "%s", filePath);
    getpathfromfilepath(folder);
    ScanFolder(folder, ext, -1, true);
    setValue(0);
    int index = getIndex(getFileNameWithoutExtension(filePath).c_str());
    // Audio folders list their files with the extension.
    if (index < 0) {
        const char* slash = std::strrchr(filePath, '/');
        index = getIndex(slash ? slash + 1 : filePath);
    }
    if (index >= 0) setValue(static_cast<float>(index));
}

// Sources are tried in order: a dropped path, then the tree selection unless it is "none", then
// the selected row. For example, folder "/p", entry "Bass" and ext "fxp" give "/p/Bass.fxp", or
// "/p/Bass.FXP" when the entry stored "FXP".
bool QxOptionMenu::getFilePath(char* out, const char* ext) {
    if (!out || !has(kQxMenuFolder)) return false;
    if (!droppedPath.empty()) {
        copyOut(out, droppedPath);
        return true;
    }
    if (has(kQxMenuFolderTree) && selectedPath != "none") {
        copyOut(out, selectedPath);
        return true;
    }
    const int row = selectedRow(getValue());
    if (!validIndex(row)) return false;
    const QxOptionMenuEntryInfo& entry = entries[row];
    std::string path = withSeparator(
        entry.secondFolder && !secondFolderPath.empty() ? secondFolderPath : std::string(folderPath));
    path += entry.text;
    if (ext && *ext) {
        // For "wav", any extension counts as present, because audio rows keep their own suffix.
        const bool already = std::strcmp(ext, "wav") == 0 ? hasExtension(path.c_str(), nullptr)
                                                          : hasExtension(path.c_str(), ext);
        if (!already) path += "." + (entry.fileExtension.empty() ? std::string(ext) : entry.fileExtension);
    }
    copyOut(out, path);
    return true;
}

// Unlike getFilePath, this never consults a dropped path.
bool QxOptionMenu::getFileName(char* out) {
    if (!out || !has(kQxMenuFolder)) return false;
    if (has(kQxMenuFolderTree) && selectedPath != "none") {
        copyOut(out, selectedName);
        return true;
    }
    const int row = selectedRow(getValue());
    if (!validIndex(row)) return false;
    copyOut(out, entries[row].text);
    return true;
}

// Kind 0 is a row pick, where a counts from the first valid row and b is the row inside it. Kinds
// 3 and 4 take an explicit path, and kind 2 rescans without notifying the listener.
void QxOptionMenu::selectCallBack(int kind, int a, int b, std::string path, std::string name) {
    switch (kind) {
    case 0: {
        const int row = getFirstValidIndex() + a;
        if (!has(kQxMenuFolderTree)) {
            if (has(kQxMenuFlatIndex)) {
                // In flat-index mode the value counts across row sizes. For example, with first
                // valid row 2 and a = 1, row 3 is picked, and if row 2 has size 4 the value is 4 +
                // b.
                int flat = b;
                for (int i = getFirstValidIndex(); i < row && i < entryCount; ++i) flat += rowSize(i);
                setValue(static_cast<float>(flat));
            } else {
                setValue(static_cast<float>(row));
            }
            break;
        }
        // It returns before tellListener, so an invalid row produces no notification.
        if (!validIndex(row) || !entries[row].subMenu) return;
        QxOptionMenu* sub = entries[row].subMenu;
        sub->setValue(static_cast<float>(b));
        char file[kPathSize] = {};
        // Custom folders are given an empty extension, so their rows are used as stored.
        if (sub->getFilePath(file, sub->isCustomFolder() ? "" : extension.c_str())) {
            selectedPath = file;
            selectedName = getFileNameWithoutExtension(selectedPath);
        }
        // The menu's own value moves to the first row after the save/load headers once a child
        // file is picked.
        setValue(static_cast<float>(saveLoadHeaderCount() + 1));
        break;
    }
    case 1:
        setValue(has(kQxMenuSelectFolder) ? 1.0f : 0.0f);
        break;
    case 2:
        ScanFolder(nullptr, extension.c_str(), -1, true);
        if (s_rescanBanks && frame) s_rescanBanks(frame->plugin);
        return;
    case 3:
    case 4:
        // An empty path is ignored without notifying; kind 3 selects the row after the headers,
        // and kind 4 selects row 0.
        if (path.empty()) return;
        selectedPath = path;
        selectedName = name;
        setValue(kind == 3 ? static_cast<float>(saveLoadHeaderCount() + 1) : 0.0f);
        break;
    default:
        break;
    }
    tellListener(this);
}

namespace {

// A folder submenu worth stepping into: it has files (a custom folder's two header rows are none).
bool usableFolder(const QxOptionMenu* sub) {
    if (!sub || sub->entryCount == 0) return false;
    return !(sub->options & kQxMenuSampleFolders) || sub->entryCount > 2;
}

// The first file of a folder submenu: custom folders start after their two header rows.
int firstFile(const QxOptionMenu* sub) {
    return (sub->options & kQxMenuSampleFolders) ? 2 : 0;
}

} // namespace

// The current preset is fixedText, and it is located by three searches of decreasing strictness. A
// step past either end of a folder moves to a neighbouring usable folder, and the search falls
// back to the first folder or to flat-list wrapping.
void QxOptionMenu::changePreset(bool forward) {
    const int step = forward ? 1 : -1;
    const std::string current = fixedText ? *fixedText : std::string();
    const bool currentHasExtension = current.find('.') != std::string::npos;
    int folder = -1, target = 0;

    // the folder whose current row (or whose rows) name the current preset
    for (int i = 0; i < entryCount; ++i) {
        QxOptionMenu* sub = entries[i].subMenu;
        if (!sub || !validIndex(i)) continue;
        char text[kPathSize] = {};
        if (sub->getCurrent(text, true) < 0 || sub->entryCapacity == 0) continue;
        const std::string row = currentHasExtension ? std::string(text) : withoutExtension(text);
        if (row != current) continue;
        folder = i;
        target = sub->currentEntry + step;
        if (sub == lastPresetFolder) break;
    }
    // The second search matches names without extensions in any child, and the last match wins.
    if (folder < 0) {
        const std::string name = withoutExtension(current);
        for (int i = 0; i < entryCount; ++i) {
            QxOptionMenu* sub = entries[i].subMenu;
            if (!sub) continue;
            const int index = sub->getIndexNoExtension(name.c_str());
            if (index < 0) continue;
            folder = i;
            target = index + step;
        }
    }
    // Rows 0 and 1 of a custom folder are headers, so stepping forward lands on row 2 and stepping
    // back leaves the folder.
    if (folder >= 0 && entries[folder].subMenu->isCustomFolder() && target <= 1) target = forward ? 2 : -1;

    QxOptionMenu* chosen = nullptr;
    int chosenRow = -1, chosenValue = 0;
    // The third search takes the first exact match, and it runs only for a name other than
    // "Empty".
    if (folder < 0 && current != "Empty" && entryCount > 0) {
        for (int i = 0; i < entryCount && folder < 0; ++i) {
            QxOptionMenu* sub = entries[i].subMenu;
            const int index = sub ? sub->getIndex(current.c_str()) : -1;
            if (index >= 0) folder = i, target = index + step;
        }
    }
    if (folder >= 0) {
        QxOptionMenu* sub = entries[folder].subMenu;
        // Stepping back out of a folder picks the previous usable folder, wrapping to the last
        // one, and selects its last row.
        if (target == -1) {
            for (int i = folder - 1; i >= 0 && !chosen; --i)
                if (usableFolder(entries[i].subMenu)) chosen = entries[i].subMenu, chosenRow = i;
            for (int i = entryCount - 1; i > folder && !chosen; --i)
                if (usableFolder(entries[i].subMenu)) chosen = entries[i].subMenu, chosenRow = i;
            if (chosen) chosenValue = chosen->entryCount - 1;
        } else if (target == sub->entryCount) {
            for (int i = folder + 1; i < entryCount && !chosen; ++i)
                if (usableFolder(entries[i].subMenu)) chosen = entries[i].subMenu, chosenRow = i;
            if (chosen) chosenValue = firstFile(chosen);
        } else if (target >= 0 && target < sub->entryCount) {
            chosen = sub, chosenRow = folder, chosenValue = target;
        }
    }
    if (!chosen) {
        for (int i = 0; i < entryCount && !chosen; ++i) {
            QxOptionMenu* sub = entries[i].subMenu;
            if (sub && sub->entryCount > 0 && (!sub->isCustomFolder() || sub->entryCount >= 3))
                chosen = sub, chosenRow = i, chosenValue = firstFile(sub);
        }
    }
    // The flat list wraps. With 2 headers and 6 rows, stepping forward from row 5 gives 2, and
    // stepping back from row 2 gives 5. An unknown name gives -1 + 1 = 0, which is then sent to
    // the first preset row.
    if (!chosen) {
        if (has(kQxMenuFolderTree)) return;
        // a flat list of presets after the header rows
        const int headers = getFirstValidIndex();
        int flat = getIndex(current.c_str()) + step;
        if (flat >= entryCount) flat = headers;
        if (flat < headers) flat = forward ? headers : entryCount - 1;
        setValue(static_cast<float>(flat));
        char path[kPathSize] = {};
        if (getFilePath(path, extension.c_str())) {
            selectedPath = path;
            selectedName = getFileNameWithoutExtension(selectedPath);
        }
        tellListener(this);
        return;
    }
    chosen->setValue(static_cast<float>(chosenValue));
    // Marks are cleared in every child first, so only the parent row and the chosen child row stay
    // marked.
    if (has(kQxMenuMarkPreset)) {
        for (int i = 0; i < entryCount; ++i)
            if (entries[i].subMenu) entries[i].subMenu->markedEntry = -1;
        markedEntry = chosenRow;
        chosen->markedEntry = chosenValue;
    }
    char path[kPathSize] = {};
    // If no path can be built, the child's row has already moved, but lastPresetFolder, the
    // selection and the listener are left unchanged.
    if (!chosen->getFilePath(path, extension.c_str())) return;
    lastPresetFolder = chosen;
    selectedPath = path;
    selectedName = getFileNameWithoutExtension(selectedPath);
    CControl::setValue(5);
    tellListener(this);
}

// A finite boundFolder overrides the folder argument. An index past the end picks the last row
// that has a child menu, unless the menu has only one row. A negative index draws at random among
// children with at least two rows.
void QxOptionMenu::changePresetRandom(int folder, bool notify) {
    if (boundFolder && *boundFolder == *boundFolder && std::abs(*boundFolder) < 1e9f)
        folder = static_cast<int>(*boundFolder);
    if (entryCount == 0) return;
    QxOptionMenu* sub = nullptr;
    if (folder >= 0) {
        if (folder >= entryCount) {
            if (entryCount == 1) return;
            for (int i = entryCount - 1; i >= 0 && !sub; --i) sub = entries[i].subMenu;
        } else {
            sub = entries[folder].subMenu;
        }
    } else {
        std::vector<int> rows;
        for (int i = 0; i < entryCount; ++i)
            if (entries[i].subMenu && entries[i].subMenu->entryCount >= 2) rows.push_back(i);
        if (rows.empty()) return;
        // The random generator is seeded from the time plus this object's address, so two menus
        // seeded in the same second get different sequences.
        std::srand(static_cast<unsigned>(std::time(nullptr) + reinterpret_cast<uintptr_t>(this)));
        sub = entries[rows[std::rand() % rows.size()]].subMenu;
    }
    if (!sub || sub->entryCount == 0 || !sub->folderPath) return;
    // Any child row from 0 to entryCount - 1 can be drawn.
    const int row = std::rand() % sub->entryCount;
    const std::string& text = sub->entries[row].text;
    CControl::setValue(static_cast<float>(row));
    selectedName = text;
    selectedPath = withSeparator(sub->folderPath) + text;
    // A row text without a dot gets the menu's extension, for example "Bass" with "fxp" becomes
    // "Bass.fxp".
    if (text.find('.') == std::string::npos) selectedPath += "." + extension;
    if (notify) {
        // When notifying, the menu's own value is reset to the first valid row before the listener
        // is told.
        CControl::setValue(static_cast<float>(getFirstValidIndex()));
        tellListener(this);
    }
}
