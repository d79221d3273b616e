#pragma once
// File-system layer: folder tests, one-level scans, recursive walks, whole-file helpers.
// Names beginning with '.' are never listed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum QxFolderTypes { kQxFilesAndFolders = 0, kQxFilesOnly = 1, kQxFoldersOnly = 2 };
enum QxFolderWalkMode { kQxWalkThisFolder = 0, kQxWalkSubFolders = 1, kQxWalkRecursive = 2 };

struct QxDirHelper {
    std::string path; // folder, with a trailing '/'
    std::string name;
    bool isFolder = false;
    bool flag = false;
};

bool Qx_folderExists(const char* path);
// True only when the folder exists afterwards.
bool Qx_createFolder(const char* path);
bool Qx_deleteFolder(const char* path);
bool Qx_deleteFile(const char* path);

void Qx_ScanFolder(const char* folder, std::vector<std::string>& names, int scanType);
void Qx_ScanFolder(const char* folder, std::vector<QxDirHelper>& entries, int scanType);
void Qx_ScanFolderForFiles(const char* folder, std::vector<std::string>& names, int32_t withFolders);
int getNumEntriesInFolder(const char* folder, bool withFolders);
// folder ends with '/'; files of sub-folders are reported before the folder's own files.
void walkthroughFolder(const char* folder, void (*callback)(const char* path, void* data), void* data,
                       int walkMode);

bool Qx_FolderCompareUp(const QxDirHelper& a, const QxDirHelper& b);
bool Qx_FolderCompare_MidiUserLast(const QxDirHelper& a, const QxDirHelper& b);
void sortCaseInsensitiveFolders(std::vector<QxDirHelper>& entries);
void sortCaseInsensitiveFolders_MidiUserLast(std::vector<QxDirHelper>& entries);

class QxFileio {
public:
    QxFileio() = default;
    virtual ~QxFileio();
    QxFileio(const QxFileio&) = delete;
    QxFileio& operator=(const QxFileio&) = delete;

    // Whole or not at all, never over a file the user may not write (SysSafeFile); the reason of a
    // failure in `error`.
    bool writetopath(const char* path, const void* data, size_t n, std::string* error = nullptr);
    // False as well when the file holds fewer than n bytes.
    bool readfrompath(const char* path, void* buffer, size_t n);
    bool testFileForOpenRead(const char* path);
    size_t getFileSizeInBytes(const char* path);
    bool copyFile(const char* source, const char* destination);

    bool createdir(const char*) { return false; }
    bool deletefile(const char*) { return false; }
    int scanvolumes() { return 0; }

    void deallocfilenames();
    int countFolder(size_t n) const;

    static const char* getTmpPath();
    // "" when HOME is unset or too long.
    static const char* getDesktopPath();
    static const char* getPersonalPath();
    static const char* getFilterStr(unsigned i);
    static bool isSupportedAudioFormat(const char* path);

protected:
    char** filenames = nullptr;
    unsigned char* types = nullptr; // 1 = folder
    int numFiles = 0;
};
