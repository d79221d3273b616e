#pragma once
// Preset banks on disk: every sub-folder of the preset folder is a bank, the preset files in it
// (files with the product's extension) are its programs. The bank whose folder is named
// "MIDI PROGRAMS" (any letter case) is the current bank for program changes.
//
// Threads: scans run on the thread that asks (main thread, editor); lookups may come from any
// thread, getMidiPrg from the audio thread. A scan builds the new banks aside, publishes them with
// one atomic store and frees the banks it replaced once no reader can still hold them: neither
// readers nor scans wait for each other (a scan that finds lookups still running leaves what they
// may hold to a later scan), so a thread that holds a ReadSection may scan too. Entries of unchanged files
// are shared between scans, so a rescan costs little memory.
#include "QxChunk.h"
#include "QxEpochSnapshot.h"
#include "QxFileio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A chunk with its preset's name (the file name without folder and extension). In full mode it
// holds the whole file; in path-only mode no words and the file's path (getFilePath()).
class QxChunkEntry : public QxChunk {
public:
    QxChunkEntry() = default;
    explicit QxChunkEntry(std::string entryName) : name(std::move(entryName)) {}

    const std::string& getName() const { return name; }
    void setName(const std::string& text) { name = text; }
    // Words of the file as scanned (0 in path-only mode).
    uint32_t getScannedWords() const { return scannedWords; }

    // Fills the entry from a preset file; false for a file that cannot be read or whose header is
    // not a chunk header of at most fileBytes.
    bool loadWords(const std::string& path, uint32_t wordCount);
    // Becomes a copy of entry that owns its own words (none in path-only mode), with its name,
    // path and loaded flag.
    void copyFrom(const QxChunkEntry& entry);

    std::string name;

private:
    friend class QxChunkBank;
    uint32_t scannedWords = 0;
    // Identity of the file at scan time: a rescan keeps an entry whose file has not changed.
    uint64_t sourceBytes = 0;
    int64_t sourceModified = 0;
    bool sourcePathOnly = false;
};

// A preset file a scan left out of its bank, and why (words for the user).
struct QxSkippedPreset {
    std::string file; // the file's name in its folder
    std::string reason;
};

class QxChunkBank {
public:
    static constexpr size_t kMaxEntries = 128;

    QxChunkBank() = default;

    // Rebuilds the bank from the preset files of folder (see the .cpp for the rules). previous, when
    // given, offers entries of unchanged files for reuse.
    void scanPath(const char* folder, std::string extension, int minimumVersion, int productId, bool pathOnly,
                  const QxChunkBank* previous = nullptr);
    void clear();
    // Index of the first entry with exactly this name, or -1.
    int checkForName(const std::string& entryName) const;

    // The listing test of a full-mode preset, on its words: a valid header (a compressed body is
    // inflated first), the description record skipped when the magic announces one, then body
    // word 1 (version) at least minimumVersion and either body word 2 below 2 or body word 3
    // equal to productId. Pure; safe on any bytes.
    static bool presetBodyMatches(const uint32_t* words, uint32_t wordCount, int minimumVersion,
                                  int productId);

    size_t getNumEntries() const { return entries.size(); }
    QxChunkEntry* getEntry(size_t index) const {
        return index < entries.size() ? entries[index].get() : nullptr;
    }

    std::string name = "empty";
    std::vector<std::shared_ptr<QxChunkEntry>> entries;
    // Files with the extension that the scan left out: every later one comes a program earlier.
    std::vector<QxSkippedPreset> skipped;
};

using QxFolderSortOrder = void (*)(std::vector<QxDirHelper>&);

class QxChunkBankManager {
public:
    static constexpr size_t kMaxBanks = 128;
    static constexpr size_t kMaxProgramName = 64;

    // Path-only mode when the extension is exactly "qxd".
    QxChunkBankManager(const char* extension, int minimumVersion, int productId);
    ~QxChunkBankManager();
    QxChunkBankManager(const QxChunkBankManager&) = delete;
    QxChunkBankManager& operator=(const QxChunkBankManager&) = delete;

    // main thread; may allocate and read files
    void scanFolder(const char* root, bool clear);
    void rescanBank(unsigned long bank);
    void clear();

    // Any thread: while a section lasts, entries that this thread's lookups hand out stay valid
    // however the banks are rescanned meanwhile. Never waits; keep it short, since the sets that
    // scans replace meanwhile stay in memory until it ends.
    class ReadSection {
    public:
        explicit ReadSection(const QxChunkBankManager& manager) : section(manager.sets.readGuard()) {}

    private:
        QxEpochGuard::ReadSection section;
    };

    // any thread
    int getBankIndex(const std::string& name) const;
    int getBankProgramIndex(unsigned long bank, const std::string& name) const;
    // Copies at most 64 characters and a terminator; "empty" for a missing bank or program.
    void getProgramName(char* text, unsigned long bank, unsigned long program) const;
    // The entries these two hand out stay valid while a ReadSection of the calling thread lasts;
    // outside one, only on the scanning thread and only until its next scan.
    QxChunkEntry* getChunkEntry(unsigned long bank, unsigned long program) const;
    // audio thread; lock-free, no allocation
    QxChunkEntry* getMidiPrg(unsigned long program) const;
    // Copies of an entry (copyFrom) for a caller that uses it longer than a lookup, such as a
    // program load; false when there is no such entry. Allocate.
    bool copyChunkEntry(QxChunkEntry& copy, unsigned long bank, unsigned long program) const;
    bool copyMidiPrg(QxChunkEntry& copy, unsigned long program) const;
    // The files the last scan left out of the program-change bank. Allocates.
    std::vector<QxSkippedPreset> getMidiSkipped() const;
    unsigned long getNextBankWithContent(unsigned long bank) const;
    unsigned long getPrevBankWithContent(unsigned long bank) const;
    // Loads the entry's file afresh into copy; false when there is no such entry or the load fails.
    bool getChunkEntryCopy(QxChunkEntry& copy, unsigned long bank, unsigned long program) const;
    // Path-only mode: the first bank holding an entry of this name, and its index.
    bool getCurrentFolderAndPath(const std::string& name, int& bank, int& program) const;
    uint64_t getByteSize() const;

    uint64_t getBankCount() const;
    int getCurrentBank() const;
    // "empty" for a bank that is not in use.
    std::string getBankName(unsigned long bank) const;
    size_t getNumPrograms(unsigned long bank) const;
    std::string getRootFolder() const;
    // Published bank states not yet freed: the current one and those readers may still hold.
    size_t liveSetCount() const { return sets.liveCount(); }

    // main thread, before scanning
    void setFolderSortOrder(QxFolderSortOrder order) {
        folderSortOrder = order ? order : sortCaseInsensitiveFolders;
    }
    void setPathOnly(bool on) { pathOnly = on; }
    bool isPathOnly() const { return pathOnly; }
    const std::string& getExtension() const { return extension; }

private:
    // One published state of all banks; never changed after publication.
    struct BankSet {
        std::string root;
        std::vector<std::shared_ptr<QxChunkBank>> banks; // the banks in use, at most kMaxBanks
        int32_t currentBank = -1;
    };

    using Reader = QxEpochSnapshot<BankSet>::Reader;
    static const QxChunkBank* bankAt(const BankSet& set, unsigned long bank);
    static QxChunkEntry* midiPrgOf(const BankSet& set, unsigned long program);

    QxFolderSortOrder folderSortOrder = sortCaseInsensitiveFolders;
    std::string extension;
    int32_t minimumVersion;
    int32_t productId;
    bool pathOnly;

    std::mutex scanMutex; // serialises scans; readers never take it
    QxEpochSnapshot<BankSet> sets;
};
