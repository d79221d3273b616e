/*
 * Wraps POSIX directory calls and C stdio into folder tests, one-level scans, a callback walk
 * through sub-folders and whole-file helpers. Every scan passes through completedFolder, which
 * adds the trailing '/' and applies the length limit. It then goes through scan, which opens the
 * folder, drops names starting with '.', and uses lstat to settle the entry type when readdir
 * leaves it unknown; wanted then filters by scanType. QxFileio owns a filenames/types list that
 * deallocfilenames releases, writes through SysSafeFile and reads with fopen.
 */
#include "QxFileio.h"

#include "QxString.h"
#include "SysPaths.h"
#include "SysSafeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// The folder path with a trailing '/', or "" when it does not fit the scan limit.
std::string completedFolder(const char* folder) {
    // A null or empty folder gives "", which scan treats as nothing to list.
    if (!folder || !*folder) return {};
    std::string path(folder);
    if (path.back() != '/') path += '/';
    // Checked after the slash is added: "music" becomes "music/", and the result must stay shorter
    // than kQxPathSize.
    if (path.size() >= kQxPathSize) return {};
    return path;
}

bool entryIsFolder(const std::string& folder, const dirent* e) {
    if (e->d_type == DT_DIR) return true;
    // Any other known type, symlinks included, counts as not a folder, so a link to a folder is
    // listed as a file.
    if (e->d_type != DT_UNKNOWN) return false;
    // Some file systems do not fill in the type.
    struct stat st {};
    // lstat does not follow links, which matches the d_type case; a failing lstat means not a
    // folder.
    return ::lstat((folder + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

template <class Fn> void scan(const std::string& folder, Fn fn) {
    if (folder.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // The name handed to fn points into readdir's entry, so callbacks copy it before the next
    // iteration.
    while (const dirent* e = ::readdir(dir)) {
        // Skips "." and "..", which keeps walkthroughFolder from recursing into itself, and also
        // every hidden name.
        if (e->d_name[0] == '.') continue;
        fn(e->d_name, entryIsFolder(folder, e), e);
    }
    ::closedir(dir);
}

bool wanted(bool isFolder, int scanType) {
    if (scanType == kQxFilesOnly) return !isFolder;
    if (scanType == kQxFoldersOnly) return isFolder;
    // Any other scanType, kQxFilesAndFolders included, accepts every entry.
    return true;
}

} // namespace

bool Qx_folderExists(const char* path) {
    struct stat st {};
    // stat follows links, so here a link to a folder does count as a folder, unlike in the scans.
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Qx_createFolder(const char* path) {
    if (!path || !*path) return false;
    ::mkdir(path, 0700);
    return Qx_folderExists(path);
}

bool Qx_deleteFolder(const char*) {
    return false;
}

bool Qx_deleteFile(const char*) {
    return false;
}

void Qx_ScanFolder(const char* folder, std::vector<std::string>& names, int scanType) {
    scan(completedFolder(folder), [&](const char* name, bool isFolder, const dirent*) {
        if (wanted(isFolder, scanType)) names.emplace_back(name);
    });
}

void Qx_ScanFolder(const char* folder, std::vector<QxDirHelper>& entries, int scanType) {
    const std::string path = completedFolder(folder);
    scan(path, [&](const char* name, bool isFolder, const dirent*) {
        if (wanted(isFolder, scanType)) entries.push_back({path, name, isFolder, false});
    });
}

void Qx_ScanFolderForFiles(const char* folder, std::vector<std::string>& names, int32_t withFolders) {
    // Two separate reads of the folder give folders first, then files, both appended; a
    // withFolders of 0 or less lists files only.
    if (withFolders > 0) Qx_ScanFolder(folder, names, kQxFoldersOnly);
    Qx_ScanFolder(folder, names, kQxFilesOnly);
}

int getNumEntriesInFolder(const char* folder, bool withFolders) {
    const std::string path = completedFolder(folder);
    int count = 0;
    scan(path, [&](const char* name, bool isFolder, const dirent* e) {
        if (isFolder) {
            if (withFolders) ++count;
            return;
        }
        // Only regular files count, so links, devices and sockets are skipped; unknown types are
        // settled with lstat.
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::lstat((path + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) ++count;
    });
    return count;
}

void walkthroughFolder(const char* folder, void (*callback)(const char* path, void* data), void* data,
                       int walkMode) {
    if (!folder || !callback) return;
    // Used as given, not completed, so the caller must pass the trailing '/'; an empty string
    // lists nothing.
    const std::string path(folder);
    std::vector<std::string> folders, files;
    scan(path, [&](const char* name, bool isFolder, const dirent*) {
        (isFolder ? folders : files).emplace_back(name);
    });
    if (walkMode == kQxWalkSubFolders || walkMode == kQxWalkRecursive) {
        // SubFolders descends one level, since its children get ThisFolder; Recursive passes
        // itself down; any other mode visits no sub-folders.
        const int subMode = walkMode == kQxWalkRecursive ? kQxWalkRecursive : kQxWalkThisFolder;
        for (const std::string& sub : folders)
            walkthroughFolder((path + sub + "/").c_str(), callback, data, subMode);
    }
    // The path string is a temporary that lives only for the duration of the callback.
    for (const std::string& file : files) callback((path + file).c_str(), data);
}

bool Qx_FolderCompareUp(const QxDirHelper& a, const QxDirHelper& b) {
    return Qx_FolderCompareUpString(a.name, b.name);
}

bool Qx_FolderCompare_MidiUserLast(const QxDirHelper& a, const QxDirHelper& b) {
    return Qx_FolderCompare_MidiUserLastString(a.name, b.name);
}

void sortCaseInsensitiveFolders(std::vector<QxDirHelper>& entries) {
    // std::sort is not stable, so entries the comparer treats as equal may end in any order.
    std::sort(entries.begin(), entries.end(), Qx_FolderCompareUp);
}

void sortCaseInsensitiveFolders_MidiUserLast(std::vector<QxDirHelper>& entries) {
    std::sort(entries.begin(), entries.end(), Qx_FolderCompare_MidiUserLast);
}

// ---------------------------------------------------------------------------------------------
// QxFileio

QxFileio::~QxFileio() {
    deallocfilenames();
}

void QxFileio::deallocfilenames() {
    if (filenames)
        for (int i = 0; i < numFiles; ++i) delete[] filenames[i];
    delete[] filenames;
    delete[] types;
    filenames = nullptr;
    types = nullptr;
    // Resetting to empty lets this run again, as the destructor does.
    numFiles = 0;
}

int QxFileio::countFolder(size_t n) const {
    if (!types) return 0;
    // An n beyond numFiles, or a negative numFiles, is bounded: with types {1,0,1,1} and numFiles
    // 4, countFolder(3) gives 2.
    const size_t limit = std::min(n, static_cast<size_t>(std::max(numFiles, 0)));
    int count = 0;
    for (size_t i = 0; i < limit; ++i)
        if (types[i] == 1) ++count;
    return count;
}

bool QxFileio::writetopath(const char* path, const void* data, size_t n, std::string* error) {
    std::string why;
    // Null data is allowed only with an n of 0, so an empty file can still be written.
    if (!path || (!data && n)) {
        if (error)
            *error = path ? "cannot write '" + std::string(path) + "': there is nothing to write"
                          : "no file named";
        return false;
    }
    const bool ok = qxsys::SysSafeFile::writeBytes(path, data, n, why);
    if (error) *error = why;
    return ok;
}

bool QxFileio::readfrompath(const char* path, void* buffer, size_t n) {
    if (!path || !buffer || std::strlen(path) < 2) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // An n of 0 succeeds once the file opens, without reading.
    const size_t got = n ? std::fread(buffer, 1, n, f) : 0;
    std::fclose(f);
    // A short file fails, though buffer may already hold the bytes that were read.
    return got == n;
}

bool QxFileio::testFileForOpenRead(const char* path) {
    if (!path || std::strlen(path) < 2) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

size_t QxFileio::getFileSizeInBytes(const char* path) {
    if (!path) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    // A failed seek or tell, a missing file and an empty file all give 0.
    return size > 0 ? static_cast<size_t>(size) : 0;
}

bool QxFileio::copyFile(const char* source, const char* destination) {
    if (!source || !destination) return false;
    const size_t size = getFileSizeInBytes(source);
    // An empty or unreadable source cannot be copied; the whole file is held in memory.
    if (size == 0) return false;
    std::vector<char> bytes(size);
    if (!readfrompath(source, bytes.data(), size)) return false;
    return writetopath(destination, bytes.data(), size);
}

const char* QxFileio::getTmpPath() {
    return "/tmp/";
}

namespace {

constexpr size_t kHomePathSize = 256;

// Fills buf with HOME + suffix, or "" when HOME is unset or the result would not fit.
const char* homeBased(char* buf, const char* suffix) {
    const char* home = std::getenv("HOME");
    buf[0] = 0;
    if (!home || !*home) return buf;
    // snprintf returns the full length it wanted, so truncation shows as n >= kHomePathSize: a
    // 250-character HOME plus "/Desktop" gives 258 and an empty result.
    const int n = std::snprintf(buf, kHomePathSize, "%s%s", home, suffix);
    if (n < 0 || static_cast<size_t>(n) >= kHomePathSize) buf[0] = 0;
    return buf;
}

} // namespace

const char* QxFileio::getDesktopPath() {
    // Thread-local, so a returned pointer stays valid until the same thread asks again.
    thread_local char buf[kHomePathSize];
    return homeBased(buf, "/Desktop");
}

const char* QxFileio::getPersonalPath() {
    thread_local char buf[kHomePathSize];
    return homeBased(buf, "");
}

const char* QxFileio::getFilterStr(unsigned i) {
    static const char filters[7][5] = {"NO", "wav", "aif", "aiff", "qxk", "qxp", "qxs"};
    // Index 0 and any index past 6 give "NO"; rows of 5 bytes hold "aiff" with its terminator.
    return i < 7 ? filters[i] : filters[0];
}

bool QxFileio::isSupportedAudioFormat(const char* path) {
    if (!path) return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    // Takes the text after the last dot and compares it case-insensitively: "take.Wav" passes,
    // "take.wav.bak" does not.
    const std::string ext = qx_ToUpper(std::string(dot + 1));
    return ext == "WAV" || ext == "MP3";
}
