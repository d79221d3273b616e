/*
 * Scans the library folder into a list of ROM entries and hands out one shared, counted QxRompler
 * per ROM. scanLibrary builds the list from the folder named by the preference prefKey: files in
 * each first-level sub-folder first, then files in the folder itself. exchange and removeRef find
 * entries by instance or by name, create and load an instance on first use, and delete it once its
 * count reaches zero. With deleteNow false, exchange puts the instance in pendingDeletes instead,
 * and cleanup deletes everything waiting there.
 */
#include "QxRomplerLibrary.h"

#include "QxFileio.h"
#include "QxLIB.h"
#include "QxRegistry.h"
#include "QxString.h"

#include <cstring>

namespace {

// A ROM file's name ends with the last two letters of the extension.
bool isRomFile(const std::string& name) {
    // Only the last two letters and a length of at least 3 are checked, so "Piano.qxr" and
    // "Pianoxr" both count and "xr" does not.
    const size_t n = name.size();
    const size_t e = std::strlen(QxRomplerLibrary::kExtension);
    return n >= 3 && name.compare(n - 2, 2, QxRomplerLibrary::kExtension + e - 2) == 0;
}

} // namespace

void QxRomplerLibrary::scanLibrary(bool force) {
    // Entries still referenced survive a rescan so that callers' instances keep their counts.
    std::vector<RompleNamePath> kept;
    for (const RompleNamePath& entry : entries)
        if (entry.refCount != 0) kept.push_back(entry);

    // The buffer is zero-filled, so a missing or unset key reads as an empty folder, and the
    // rescan then drops every entry that is not in use.
    char text[QxRegistry::kTextSize] = {0};
    if (!prefKey.empty()) getkeyvalue(prefKey.c_str(), text);
    std::string folder = text;
    // With the '/' added, "lib" and "lib/" compare equal against scannedPath, and paths join
    // directly.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // This return leaves entries exactly as they were; kept is simply discarded.
    if (!force && folder == scannedPath) return;

    entries.clear();
    libraryPath = folder;
    if (!folder.empty()) {
        std::vector<std::string> categories;
        // Only one level of sub-folders is searched; deeper folders are ignored.
        Qx_ScanFolder(folder.c_str(), categories, kQxFoldersOnly);
        for (const std::string& category : categories) {
            std::vector<std::string> files;
            Qx_ScanFolder((folder + category + "/").c_str(), files, kQxFilesOnly);
            for (const std::string& file : files)
                if (isRomFile(file))
                    entries.push_back({getFileNameWithoutExtension(file), category, nullptr, 0});
        }
        std::vector<std::string> files;
        Qx_ScanFolder(folder.c_str(), files, kQxFilesOnly);
        for (const std::string& file : files)
            if (isRomFile(file))
                entries.push_back({getFileNameWithoutExtension(file), kNoCategory, nullptr, 0});
    }
    scannedPath = folder;
    // A ROM that is in use and still on disk then appears twice: first the scanned entry without
    // an instance, which findRomplByName meets first, then the kept entry, which
    // findRomplByInstance finds.
    entries.insert(entries.end(), kept.begin(), kept.end());
}

QxRomplerLibrary::RompleNamePath* QxRomplerLibrary::findRomplByName(const char* name) {
    if (!name) return nullptr;
    for (RompleNamePath& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

QxRomplerLibrary::RompleNamePath* QxRomplerLibrary::findRomplByInstance(QxRompler* instance) {
    if (!instance) return nullptr;
    for (RompleNamePath& entry : entries)
        if (entry.instance == instance) return &entry;
    return nullptr;
}

std::string QxRomplerLibrary::filePath(const RompleNamePath& entry) const {
    std::string path = libraryPath;
    // Example: libraryPath "/lib/", category "pads", name "Warm" gives "/lib/pads/Warm.qxr";
    // category "none" gives "/lib/Warm.qxr".
    if (entry.category != kNoCategory) path += entry.category + "/";
    return path + entry.name + kExtension;
}

QxRompler* QxRomplerLibrary::exchange(QxRompler* current, const char* name, bool deleteNow) {
    RompleNamePath* held = findRomplByInstance(current);
    RompleNamePath* wanted = findRomplByName(name);
    if (held == wanted) return current; // the same ROM, or neither known
    if (held) {
        // The stored count is clamped so it never goes below zero.
        if (--held->refCount <= 0) {
            held->refCount = 0;
            if (deleteNow)
                delete held->instance;
            else
                pendingDeletes.push_back(held->instance);
            held->instance = nullptr;
        }
    }
    // The caller's old reference is already released here, so an unknown name leaves the caller
    // holding nothing.
    if (!wanted) return nullptr;
    if (!wanted->instance) {
        auto* rompler = new QxRompler();
        wanted->instance = rompler;
        wanted->refCount = 1;
        // The entry counts this instance even when loading fails, so the caller receives a rompler
        // with no zones.
        rompler->loadQxRom(filePath(*wanted).c_str()); // shows its own message on failure
        return rompler;
    }
    ++wanted->refCount;
    return wanted->instance;
}

void QxRomplerLibrary::removeRef(QxRompler* instance) {
    RompleNamePath* entry = findRomplByInstance(instance);
    if (!entry) return;
    // This deletes at once and never goes through pendingDeletes.
    if (--entry->refCount <= 0) {
        entry->refCount = 0;
        delete entry->instance;
        entry->instance = nullptr;
    }
}

void QxRomplerLibrary::cleanup() {
    for (QxRompler* rompler : pendingDeletes) delete rompler;
    pendingDeletes.clear();
}
