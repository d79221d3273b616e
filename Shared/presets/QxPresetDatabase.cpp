// The preset storage's file side: the folder scan, the cache file "db.qx" and the rewrite of a
// preset file's description record.
#include "QxPresetStorage.h"

#include "QxFileio.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"
#include "QxString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct PresetHeader {
    bool opened = false;
    uint32_t magic = 0; // 0 for a file that is no preset (or shorter than a header)
};

PresetHeader readPresetHeader(const std::string& path) {
    PresetHeader header;
    if (path.size() < 2) return header;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return header;
    header.opened = true;
    uint32_t words[kQxChunkHeaderWords];
    const size_t n = std::fread(words, 4, kQxChunkHeaderWords, file);
    std::fclose(file);
    if (n == kQxChunkHeaderWords && qxIsValidChunkMagic(words[4])) header.magic = words[4];
    return header;
}

// The description record behind the header of a described preset file; the description keeps
// its defaults when the file or the record is damaged.
void readDescription(const std::string& path, QxPresetDescription& description, bool keepCase) {
    QxChunk chunk;
    if (!chunk.LoadFromFile(path.c_str(), true)) return;
    if (chunk.getMagic() != kQxMagicPlainWithDescription) return;
    description.getFromChunk(chunk, keepCase);
}

void showFormatMessage() {
    const std::string name = QxLIB::getApplicationName();
    QxMSGBOX("\t This is no valid %s format!", name.c_str());
}

// Every file of every preset folder below root, in directory order.
template <class Fn> void forEachPresetFile(const std::string& root, Fn fn) {
    if (root.empty()) return;
    std::vector<std::string> folders;
    Qx_ScanFolder(root.c_str(), folders, kQxFoldersOnly);
    for (const std::string& folder : folders) {
        const std::string folderPath = root + folder + '/';
        std::vector<std::string> files;
        Qx_ScanFolder(folderPath.c_str(), files, kQxFilesOnly);
        for (const std::string& file : files) fn(folder, file, folderPath + file);
    }
}

const char* const kRandomTags[] = {"Grob", "Nice", "Komisch", "Fett"};

void writeWords(QxChunk& chunk, const uint32_t* words, size_t count) {
    constexpr size_t kPiece = 1u << 16;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kPiece, count - done);
        chunk.writeBytes(words + done, static_cast<unsigned int>(n * 4));
        done += n;
    }
}

} // namespace

std::string QxPresetStorage::getPresetRoot() {
    char text[QxRegistry::kTextSize] = {0};
    getkeyvalue("presetpath0", text);
    std::string root = text;
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

bool QxPresetStorage::matchesExtension(const std::string& path) const {
    const size_t n = extension ? std::strlen(extension) : 0;
    if (n == 0) return true;
    if (path.size() < n) return false;
    return path.compare(path.size() - (n - 1), n - 1, extension + 1) == 0;
}

void QxPresetStorage::readDirect() {
    forEachPresetFile(
        getPresetRoot(), [&](const std::string& folder, const std::string& file, const std::string& path) {
            if (fileFilter && std::find(fileFilter->begin(), fileFilter->end(), file) == fileFilter->end())
                return;
            // Tested before the file is read: reading it changes nothing.
            if (!matchesExtension(path)) return;

            QxPresetDescription description;
            const PresetHeader header = readPresetHeader(path);
            if (header.magic == kQxMagicPlain) {
                description.author = "NOAUTHOR";
                for (std::string& tag : description.tags) tag = "UNTAGGED";
            } else if (header.magic == kQxMagicPlainWithDescription) {
                readDescription(path, description, keepCase);
            }
            description.folder = folder;
            description.fileName = getFileNameWithoutExtension(file);
            std::string name = file;
            if (!keepCase)
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            description.name = getFileNameWithoutExtension(name);
            addPreset(&description);
        });

    buildTagLists();
    g__storage = this;
    result.clear();
    for (uint32_t i = 0; i < numPresets; ++i) result.push_back(i);
    std::sort(result.begin(), result.end(), sortAlphaUp_);
}

bool QxPresetStorage::createDatabaseFile() {
    const std::string root = getPresetRoot();
    // Without a preset folder the file would land in the working folder.
    if (root.empty()) return false;
    QxStreamChunk out;
    if (!out.WriteToFile((root + kQxPresetDatabaseFile).c_str(), false)) return false;
    out.clearOverrun();
    out.addInt(kQxPresetDatabaseFormat);

    forEachPresetFile(root, [&](const std::string& folder, const std::string& file, const std::string& path) {
        const PresetHeader header = readPresetHeader(path);
        if (!header.opened || qxIsCompressedChunkMagic(header.magic)) return;
        if (header.magic == 0) {
            showFormatMessage();
            return;
        }
        QxPresetDescription description;
        description.name = file;
        if (header.magic == kQxMagicPlain) {
            description.author = "Quorvix";
            description.tags[0] = folder;
            description.tags[1] = "";
            const double r = QxLIB::getRandValue(0);
            const int pick = std::clamp(static_cast<int>(r * 3.3), 0, 3);
            description.tags[2] = kRandomTags[pick];
            description.tags[3] = "";
            description.rating = 0;
        } else {
            // A record older than version 11002 carries its own name, which replaces the file name.
            readDescription(path, description, keepCase);
        }
        out.addInt(static_cast<int>(kQxPresetDatabaseRecord));
        out.addString(description.name.c_str());
        out.addString(folder.c_str());
        out.addString(description.author.c_str());
        for (const std::string& tag : description.tags) out.addString(tag.c_str());
        out.addInt(description.rating);
    });

    out.addInt(static_cast<int>(kQxPresetDatabaseTerminator));
    out.close(); // sets word 0
    return !out.hasOverrun();
}

bool QxPresetStorage::readDatabaseFile() {
    bool complete = false;
    const std::string root = getPresetRoot();
    QxStreamChunk in;
    if (!root.empty() && in.LoadFromFile((root + kQxPresetDatabaseFile).c_str())) {
        in.clearOverrun();
        in.getInt(); // format word
        QxPresetDescription description;
        // Every pass consumes at least one word, and a read past the end stops the walk.
        while (!in.hasOverrun()) {
            const uint32_t start = static_cast<uint32_t>(in.getInt());
            if (in.hasOverrun()) break;
            if (start == kQxPresetDatabaseTerminator) {
                complete = true;
                break;
            }
            std::string* fields[] = {&description.name,    &description.folder,  &description.author,
                                     &description.tags[0], &description.tags[1], &description.tags[2],
                                     &description.tags[3]};
            for (std::string* field : fields) {
                std::string text; // a length of 0 gives the empty text
                in.getString(text);
                *field = text;
            }
            description.rating = in.getInt();
            if (in.hasOverrun()) break; // a record cut short is dropped
            addPreset(&description);
        }
    }
    buildTagLists();
    return complete;
}

bool QxPresetStorage::updatePreset(QxPresetDescription* description) {
    if (!description || getPresetRoot().empty()) return false;
    char path[kQxPathSize] = {0};
    if (!description->getFinalPath(path, extension)) return false;

    QxChunk old;
    if (!old.LoadFromFile(path, false)) return false;
    // A compressed preset is rewritten plain: its body can't stand behind a plain header.
    if (qxIsCompressedChunkMagic(old.getMagic()) && !old.decompress()) return false;
    if (old.getMagic() == kQxMagicPlainWithDescription) {
        QxPresetDescription dropped;
        if (!dropped.getFromChunk(old, true)) return false;
    }
    const uint32_t bodyStart = old.getCursor();
    const uint32_t bodyEnd = std::min(old.getSize(), old.getCapacity());
    if (bodyStart > bodyEnd) return false;

    // The stream is written whole or not at all: a failed write leaves the old file whole.
    QxStreamChunk out;
    if (!out.WriteToFile(path, true)) return false;
    out.clearOverrun();
    description->addToChunk(out);
    writeWords(out, old.getBuffer() + bodyStart, bodyEnd - bodyStart);
    out.close();
    return !out.hasOverrun();
}
