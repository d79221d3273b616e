/*
 * Scans a preset folder into banks, one per sub-folder, whose entries are preset files, and serves
 * lookups of them by bank and program index. scanFolder and rescanBank are serialised by
 * scanMutex. Each builds a fresh BankSet from the newest one, fills each bank through
 * QxChunkBank::scanPath, and publishes the result with sets.replace; lookups read the set through
 * a Reader and never take the mutex. scanPath checks each file's header, then either loads and
 * vets the whole file or, in path-only mode, keeps only its path. It reuses previous entries whose
 * file size, modification time and mode are unchanged.
 */
#include "QxChunkBankManager.h"

#include "QxPresetDescription.h"
#include "QxString.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A preset's word count lies between these (header word 0).
constexpr uint32_t kMinPresetWords = 10;
constexpr uint32_t kMaxPresetWords = 500000;

// Size and modification time of a file at scan time; an old entry is reused only when both, with
// its path and mode, still match.
struct FileIdentity {
    uint64_t bytes = 0;
    int64_t modified = 0;
};

// False for a path that stat cannot resolve or that is not a regular file, so scanPath reports
// such files as unreadable.
bool identify(const std::string& path, FileIdentity& identity) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    identity.bytes = static_cast<uint64_t>(status.st_size);
    // Nanoseconds since the epoch, so two changes within the same second still differ: 2 s and 5
    // ns give 2000000005.
    identity.modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

// Reads exactly one header's worth of bytes; a shorter file fails, which scanPath reports as too
// short for a preset.
bool readHeaderBytes(const std::string& path, unsigned char (&bytes)[kQxChunkHeaderWords * 4]) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool ok = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::fclose(file);
    return ok;
}

// Folds only ASCII a..z, so "Midi Programs" matches while other characters must match exactly.
bool isMidiProgramsName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper == "MIDI PROGRAMS";
}

// Appends '/' unless the path is empty or already ends with one, so callers can append names
// without doubling the separator.
std::string withSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QxChunkEntry

bool QxChunkEntry::loadWords(const std::string& path, uint32_t wordCount) {
    // A word count below the header size cannot hold a header, so this fails before the file is
    // opened.
    if (wordCount < kQxChunkHeaderWords) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // The unique_ptr releases the buffer if the read fails; the chunk takes ownership only after a
    // full read.
    std::unique_ptr<uint32_t[]> data(allocateWords(wordCount));
    // Only the first wordCount words are read: a longer file still loads, a shorter one fails.
    const bool ok = std::fread(data.get(), 4, wordCount, file) == wordCount;
    std::fclose(file);
    if (!ok) return false;
    adoptBuffer(data.release(), wordCount);
    // On a bad header the adopted buffer is freed again, so the entry never keeps words without a
    // parsed header and is not marked loaded.
    if (!readHeader(true)) {
        freeBuffer();
        return false;
    }
    loaded = true;
    filePath = path;
    scannedWords = wordCount;
    return true;
}

void QxChunkEntry::copyFrom(const QxChunkEntry& entry) {
    // Copying onto itself would free the words before they are copied.
    if (&entry == this) return;
    freeBuffer();
    if (entry.words && entry.capacity) {
        // A buffer of the source's capacity owned by this entry, so the copy stays usable after
        // the source entry is dropped by a rescan.
        adoptBuffer(allocateWords(entry.capacity), entry.capacity);
        std::memcpy(words, entry.words, size_t(capacity) * 4);
        readHeader(true);
    }
    // Reading restarts at word 0, whatever the source's cursor was.
    setCursor(0);
    loaded = entry.loaded;
    filePath = entry.filePath;
    name = entry.name;
    scannedWords = entry.scannedWords;
}

// ---------------------------------------------------------------------------------------------
// QxChunkBank

bool QxChunkBank::presetBodyMatches(const uint32_t* words, uint32_t wordCount, int minimumVersion,
                                    int productId) {
    if (!words) return false;
    QxChunk probe(const_cast<uint32_t*>(words), size_t(wordCount) * 4); // read only
    if (!probe.readHeader(true)) return false;
    // A compressed body is inflated inside the probe before any field is read.
    if (qxIsCompressedChunkMagic(probe.getMagic()) && !probe.decompress()) return false;
    if (probe.getMagic() == kQxMagicPlainWithDescription) {
        QxPresetDescription description;
        // Reading the description moves the cursor past that record, so the fields below come
        // after it.
        if (!description.getFromChunk(probe, false)) return false;
    }
    // One word at the cursor is passed over; version, reserved and product are the next three
    // ints.
    const uint32_t k = probe.getCursor();
    probe.setCursor(k + 1);
    const int version = probe.getInt();
    const int reserved = probe.getInt();
    const int product = probe.getInt();
    // A body too short for the three ints sets the overrun flag and is refused, rather than judged
    // on partial values.
    if (probe.hasOverrun()) return false;
    // Example: version 5 with minimumVersion 3 and reserved 1 passes for any product; with
    // reserved 2 it passes only when product equals productId.
    return version >= minimumVersion && (reserved < 2 || product == productId);
}

void QxChunkBank::clear() {
    entries.clear();
    skipped.clear();
    name = "empty";
}

int QxChunkBank::checkForName(const std::string& entryName) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->name == entryName) return static_cast<int>(i);
    return -1;
}

// Rules, per file of the folder in natural name order:
// - only names ending with the extension (an empty extension takes every file);
// - a file that cannot be read, is shorter than a header or has no valid magic is left out (each
//   file left out is listed in `skipped` with its reason);
// - a word count outside 10..500000, or larger than the file, leaves this file out (not the rest
//   of the folder);
// - full mode reads the file and keeps it when presetBodyMatches; path-only mode keeps its path;
// - at most 128 entries (the files after them are listed as left out).
void QxChunkBank::scanPath(const char* folderPath, std::string extension, int minimumVersion, int productId,
                           bool pathOnly, const QxChunkBank* previous) {
    // Starting from clear() means a null or empty folder yields a bank named "empty" with no
    // entries.
    clear();
    if (!folderPath || !*folderPath) return;
    const std::string folder = withSeparator(folderPath);
    // scanFolder overwrites this name with the folder entry's own name once the scan returns.
    name = getFolderName(folder);

    std::vector<std::string> files;
    Qx_ScanFolder(folder.c_str(), files, kQxFilesOnly);
    std::sort(files.begin(), files.end(), Qx_basenameCompareUp);

    for (const std::string& file : files) {
        // Files without the extension are ignored silently, unlike the refusals below, which are
        // listed in skipped.
        if (!compareextension(file.c_str(), extension.c_str())) continue;
        auto skip = [&](std::string reason) { skipped.push_back({file, std::move(reason)}); };
        // Checked before the file is opened, so once 128 entries are kept every further matching
        // file is listed as skipped, valid or not.
        if (entries.size() >= kMaxEntries) {
            skip("the folder holds more than " + std::to_string(kMaxEntries) + " presets");
            continue;
        }
        const std::string path = folder + file;
        FileIdentity identity;
        unsigned char bytes[kQxChunkHeaderWords * 4];
        if (!identify(path, identity)) {
            skip("cannot be read");
            continue;
        }
        if (!readHeaderBytes(path, bytes)) {
            skip("cannot be read, or it is too short for a preset (" + std::to_string(identity.bytes) +
                 " bytes)");
            continue;
        }
        QxChunkHeader header;
        // Clamps the 64-bit file size to size_t before the header parser compares counts against
        // it.
        const size_t byteCount = size_t(std::min<uint64_t>(identity.bytes, SIZE_MAX));
        const QxHeaderResult result = qxParseChunkHeader(bytes, byteCount, header);
        if (result != QxHeaderResult::ok) {
            skip(qxHeaderRefusal(result, header, byteCount));
            continue;
        }
        // Example: a header counting 9 or 500001 words is refused here, even when the file is long
        // enough to hold them.
        if (header.size < kMinPresetWords || header.size > kMaxPresetWords) {
            skip("its header counts " + std::to_string(header.size) + " words, where a preset has " +
                 std::to_string(kMinPresetWords) + " to " + std::to_string(kMaxPresetWords));
            continue;
        }

        std::shared_ptr<QxChunkEntry> reused;
        // An unchanged file keeps its old entry object, shared with the previous set, so it is
        // neither read nor allocated again.
        if (previous) {
            for (const auto& old : previous->entries) {
                if (old->getFilePath() == path && old->sourceBytes == identity.bytes &&
                    old->sourceModified == identity.modified && old->sourcePathOnly == pathOnly) {
                    reused = old;
                    break;
                }
            }
        }
        if (reused) {
            // A reused entry is pushed as it is, without the checks below and without resetting
            // its cursor.
            entries.push_back(std::move(reused));
            continue;
        }

        auto entry = std::make_shared<QxChunkEntry>(getFileNameWithoutExtension(file));
        // These identity values come from the stat above; the next scan compares against them to
        // decide on reuse.
        entry->sourceBytes = identity.bytes;
        entry->sourceModified = identity.modified;
        entry->sourcePathOnly = pathOnly;
        // A path-only entry holds no words; the header checks above are all it has to pass.
        if (pathOnly) {
            entry->setFilePath(path);
        } else {
            if (!entry->loadWords(path, header.size)) {
                skip("cannot be read whole");
                continue;
            }
            // The whole body is vetted, so a file of another product or too old a version is
            // listed as skipped rather than kept.
            if (!presetBodyMatches(entry->getBuffer(), entry->getCapacity(), minimumVersion, productId)) {
                skip("not a preset of this plug-in, or made by a version too old to read");
                continue;
            }
        }
        entry->setCursor(0);
        entries.push_back(std::move(entry));
    }
}

// ---------------------------------------------------------------------------------------------
// QxChunkBankManager

QxChunkBankManager::QxChunkBankManager(const char* extensionText, int minimumVersionValue, int productIdValue)
    : extension(extensionText ? extensionText : ""), minimumVersion(minimumVersionValue),
      productId(productIdValue), pathOnly(extension == "qxd") {
    // Publishes an empty set at once so every lookup finds one before the first scan; pathOnly is
    // computed from extension, which is declared before it.
    sets.replace(std::make_unique<BankSet>());
}

QxChunkBankManager::~QxChunkBankManager() = default;

const QxChunkBank* QxChunkBankManager::bankAt(const BankSet& set, unsigned long bank) {
    // An index past the end yields null, which callers turn into "empty", -1, 0 or false.
    return bank < set.banks.size() ? set.banks[bank].get() : nullptr;
}

QxChunkEntry* QxChunkBankManager::midiPrgOf(const BankSet& set, unsigned long program) {
    // -1 means no "MIDI PROGRAMS" folder was set as current, so program changes find no entry.
    if (set.currentBank < 0) return nullptr;
    const QxChunkBank* b = bankAt(set, static_cast<unsigned long>(set.currentBank));
    return b ? b->getEntry(program) : nullptr;
}

void QxChunkBankManager::scanFolder(const char* root, bool clearFirst) {
    // Scans are serialised, so old stays the latest set until this scan replaces it.
    std::lock_guard<std::mutex> lock(scanMutex);
    const BankSet& old = *sets.latest();
    auto set = std::make_unique<BankSet>();
    set->root = root ? root : "";
    set->currentBank = old.currentBank;
    // Without clearFirst the old banks stay in front and new ones are appended, all counting
    // towards kMaxBanks.
    if (!clearFirst) set->banks = old.banks;

    std::vector<QxDirHelper> folders;
    if (root && *root) Qx_ScanFolder(root, folders, kQxFilesAndFolders);
    // A bank may be a link to a folder, as a preset may be a link to a file; a link that leads
    // nowhere or round in a circle fails stat and is no bank.
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [](const QxDirHelper& f) {
                                     // Keeps folders, and other entries only when stat follows
                                     // them to a directory.
                                     struct stat st {};
                                     return !f.isFolder && !(::stat((f.path + f.name).c_str(), &st) == 0 &&
                                                             S_ISDIR(st.st_mode));
                                 }),
                  folders.end());
    // The order set here becomes the bank indexes used by every lookup.
    folderSortOrder(folders);
    for (const QxDirHelper& folder : folders) {
        if (set->banks.size() >= kMaxBanks) break;
        const QxChunkBank* previous = nullptr;
        // Reuse is offered only under the same root; if names repeat, the last old bank with that
        // name is used.
        if (old.root == set->root) {
            for (const auto& bank : old.banks)
                if (bank->name == folder.name) previous = bank.get();
        }
        auto bank = std::make_shared<QxChunkBank>();
        const std::string path = withSeparator(set->root) + folder.name;
        bank->scanPath(path.c_str(), extension, minimumVersion, productId, pathOnly, previous);
        // Set after scanPath, which names the bank from its path, so bank names are the folder
        // entries' own names.
        bank->name = folder.name;
        // The size before the push is the new bank's index; if several folders match, the last one
        // becomes current.
        if (isMidiProgramsName(bank->name)) set->currentBank = static_cast<int32_t>(set->banks.size());
        set->banks.push_back(std::move(bank));
    }
    // Until this call, readers keep seeing the old set in full.
    sets.replace(std::move(set));
}

void QxChunkBankManager::rescanBank(unsigned long bank) {
    std::lock_guard<std::mutex> lock(scanMutex);
    const BankSet& old = *sets.latest();
    const QxChunkBank* previous = bankAt(old, bank);
    if (!previous) return;
    // The copy shares every other bank with the old set; only the rescanned slot gets a new
    // object.
    auto set = std::make_unique<BankSet>(old);
    auto fresh = std::make_shared<QxChunkBank>();
    const std::string path = withSeparator(withSeparator(old.root) + previous->name);
    fresh->scanPath(path.c_str(), extension, minimumVersion, productId, pathOnly, previous);
    set->banks[bank] = std::move(fresh);
    sets.replace(std::move(set));
}

void QxChunkBankManager::clear() {
    std::lock_guard<std::mutex> lock(scanMutex);
    const BankSet& old = *sets.latest();
    auto set = std::make_unique<BankSet>();
    // Root and current bank survive a clear; only the banks are dropped.
    set->root = old.root;
    set->currentBank = old.currentBank;
    sets.replace(std::move(set));
}

int QxChunkBankManager::getBankIndex(const std::string& name) const {
    const Reader set(sets);
    for (size_t i = 0; i < set->banks.size(); ++i)
        if (set->banks[i]->name == name) return static_cast<int>(i);
    return -1;
}

int QxChunkBankManager::getBankProgramIndex(unsigned long bank, const std::string& name) const {
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    return b ? b->checkForName(name) : -1;
}

// text must hold kMaxProgramName + 1 chars: a 70-character name is cut to 64 plus the terminator.
void QxChunkBankManager::getProgramName(char* text, unsigned long bank, unsigned long program) const {
    if (!text) return;
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    const QxChunkEntry* entry = b ? b->getEntry(program) : nullptr;
    const std::string& name = entry ? entry->name : std::string("empty");
    const size_t n = std::min(name.size(), kMaxProgramName);
    std::memcpy(text, name.data(), n);
    text[n] = 0;
}

QxChunkEntry* QxChunkBankManager::getChunkEntry(unsigned long bank, unsigned long program) const {
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    return b ? b->getEntry(program) : nullptr;
}

QxChunkEntry* QxChunkBankManager::getMidiPrg(unsigned long program) const {
    const Reader set(sets);
    return midiPrgOf(*set, program);
}

bool QxChunkBankManager::copyChunkEntry(QxChunkEntry& copy, unsigned long bank, unsigned long program) const {
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    const QxChunkEntry* entry = b ? b->getEntry(program) : nullptr;
    if (!entry) return false;
    copy.copyFrom(*entry);
    return true;
}

bool QxChunkBankManager::copyMidiPrg(QxChunkEntry& copy, unsigned long program) const {
    const Reader set(sets);
    const QxChunkEntry* entry = midiPrgOf(*set, program);
    if (!entry) return false;
    copy.copyFrom(*entry);
    return true;
}

std::vector<QxSkippedPreset> QxChunkBankManager::getMidiSkipped() const {
    const Reader set(sets);
    const QxChunkBank* b =
        set->currentBank < 0 ? nullptr : bankAt(*set, static_cast<unsigned long>(set->currentBank));
    return b ? b->skipped : std::vector<QxSkippedPreset>();
}

// Searches from bank itself upward and returns 0 when no bank from there on has entries.
unsigned long QxChunkBankManager::getNextBankWithContent(unsigned long bank) const {
    const Reader set(sets);
    for (unsigned long b = bank; b < set->banks.size(); ++b)
        if (!set->banks[b]->entries.empty()) return b;
    return 0;
}

unsigned long QxChunkBankManager::getPrevBankWithContent(unsigned long bank) const {
    const Reader set(sets);
    if (bank >= set->banks.size()) return 0;
    // b-- > 0 tests before decrementing, so bank 2 checks 2, 1 and 0 and the unsigned index never
    // wraps.
    for (unsigned long b = bank + 1; b-- > 0;)
        if (!set->banks[b]->entries.empty()) return b;
    return 0;
}

bool QxChunkBankManager::getChunkEntryCopy(QxChunkEntry& copy, unsigned long bank,
                                           unsigned long program) const {
    std::string path;
    {
        const Reader set(sets);
        const QxChunkBank* b = bankAt(*set, bank);
        const QxChunkEntry* entry = b ? b->getEntry(program) : nullptr;
        if (!entry) return false;
        // the file as scanned: its extension may be written in another case
        path = !entry->getFilePath().empty()
                   ? entry->getFilePath()
                   : withSeparator(withSeparator(set->root) + b->name) + entry->name + "." + extension;
        // Only the name and path are taken from the entry before the Reader ends; the copy's words
        // come from the file.
        copy.name = entry->name;
    }
    // the file is read outside the section: a scan waits for sections, not for disks
    return copy.LoadFromFile(path.c_str(), false);
}

bool QxChunkBankManager::getCurrentFolderAndPath(const std::string& name, int& bank, int& program) const {
    // In full mode this always returns false, without searching.
    if (!pathOnly) return false;
    const Reader set(sets);
    for (size_t b = 0; b < set->banks.size(); ++b) {
        const int index = set->banks[b]->checkForName(name);
        if (index >= 0) {
            bank = static_cast<int>(b);
            program = index;
            return true;
        }
    }
    return false;
}

uint64_t QxChunkBankManager::getByteSize() const {
    // Path-only entries hold no words, so the total is 0; otherwise words times 4, e.g. three
    // entries of 1000 words give 12000 bytes.
    if (pathOnly) return 0;
    const Reader set(sets);
    uint64_t total = 0;
    for (const auto& bank : set->banks)
        for (const auto& entry : bank->entries) total += uint64_t(entry->getScannedWords()) * 4;
    return total;
}

uint64_t QxChunkBankManager::getBankCount() const {
    return Reader(sets)->banks.size();
}

int QxChunkBankManager::getCurrentBank() const {
    return Reader(sets)->currentBank;
}

std::string QxChunkBankManager::getBankName(unsigned long bank) const {
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    return b ? b->name : std::string("empty");
}

size_t QxChunkBankManager::getNumPrograms(unsigned long bank) const {
    const Reader set(sets);
    const QxChunkBank* b = bankAt(*set, bank);
    return b ? b->entries.size() : 0;
}

std::string QxChunkBankManager::getRootFolder() const {
    return Reader(sets)->root;
}
