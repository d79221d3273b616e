/*
 * Writes a preset's meta data record to a QxChunk and reads records of every version back. It also
 * turns the preset's folder and file name into a path below a base folder taken from the buffer or
 * from a preference. Reading fills a copy and commits it only when the whole record was read
 * without overrun. Every folder or file name passes safeRelativePath before it joins a path. A
 * path of kQxPathSize characters or more is returned as empty text.
 */
#include "QxPresetDescription.h"

#include "QxChunk.h"
#include "QxLIB.h"
#include "QxString.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

void upperAsciiLetters(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

bool appendBounded(std::string& path, const std::string& part) {
    // The result must stay below kQxPathSize so that the terminating zero still fits the caller's
    // buffer.
    if (path.size() + part.size() >= kQxPathSize) return false;
    path += part;
    return true;
}

void appendSeparatorIfMissing(std::string& path) {
    // An empty path stays empty, so a relative part is never made absolute.
    if (!path.empty() && path.back() != '/') path += '/';
}

} // namespace

void QxPresetDescription::addToChunk(QxChunk& chunk) const {
    // getFromChunk reads fields in this same order for version 11003. The name is not written.
    chunk.addInt(kQxDescriptionVersion);
    chunk.addString(author.c_str());
    for (const std::string& tag : tags) chunk.addString(tag.c_str());
    chunk.addInt(rating);
    chunk.addString(folder.c_str());
}

bool QxPresetDescription::getFromChunk(QxChunk& chunk, bool keepCase) {
    // An earlier overrun is remembered and then cleared, so hasOverrun below reports only this
    // record. It is set again afterwards, so the chunk never loses an earlier overrun.
    const bool overrunBefore = chunk.hasOverrun();
    chunk.clearOverrun();
    // The record is read into a copy so that *this stays unchanged when the record ends early.
    QxPresetDescription read = *this;
    const int version = chunk.getInt();
    // Records before 11002 start with the name, and it replaces name on success.
    if (version < 11002) chunk.getString(read.name);
    chunk.getString(read.author);
    for (int i = 0; i < 3; ++i) chunk.getString(read.tags[i]);
    // Records before 11001 hold only three tags, so the fourth tag becomes "Untagged".
    if (version < 11001)
        read.tags[3] = "Untagged";
    else
        chunk.getString(read.tags[3]);
    read.rating = chunk.getInt();
    // Only records from 11003 on hold a folder. Older records keep the current folder.
    if (version >= 11003) {
        chunk.getString(read.folder);
        read.folder = safeRelativePath(read.folder);
    }
    const bool complete = !chunk.hasOverrun();
    if (overrunBefore || !complete) chunk.setOverrun();
    if (!complete) return false;
    if (!keepCase) {
        upperAsciiLetters(read.author);
        for (std::string& tag : read.tags) upperAsciiLetters(tag);
    }
    *this = read;
    return true;
}

std::string QxPresetDescription::safeRelativePath(const std::string& path) {
    std::string out;
    size_t start = 0;
    // The <= lets the part after the last separator be read. For example, "/a\..\b/" gives parts
    // "", "a", "..", "b" and "", which produce "a/b"; the ".." is dropped, not applied.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

char* QxPresetDescription::buildPath(char* buffer, const char* preferenceKey) const {
    if (!buffer) return buffer;
    char base[kQxPathSize];
    // The buffer's current text is the default base and is copied with room for its terminating
    // zero.
    std::strncpy(base, buffer, kQxPathSize - 1);
    base[kQxPathSize - 1] = 0;
    char preference[kQxPathSize] = {0};
    if (getkeyvalue(preferenceKey, preference)) std::memcpy(base, preference, sizeof base);

    // The folder and file name may come from a file: neither can climb out of the base.
    std::string path = base;
    appendSeparatorIfMissing(path);
    std::string file = safeRelativePath(fileName);
    const size_t lastSeparator = file.rfind('/');
    // Only the last component of fileName is kept, so a file name cannot add folders.
    if (lastSeparator != std::string::npos) file = file.substr(lastSeparator + 1);
    bool fits = appendBounded(path, safeRelativePath(folder));
    // With an empty folder the path already ends in '/', so no second separator is added.
    appendSeparatorIfMissing(path);
    fits = fits && appendBounded(path, file);
    if (!fits || path.size() >= kQxPathSize) {
        buffer[0] = 0;
        return buffer;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}

char* QxPresetDescription::createFilePathWithoutExtension(char* buffer) const {
    return buildPath(buffer, "presetpath0");
}

char* QxPresetDescription::createFilePathWithoutExtensioniOSUser(char* buffer) const {
    return buildPath(buffer, "presetuserpath0");
}

char* QxPresetDescription::createFilePathWithoutExtensioniOSUserSave(char* buffer) const {
    return buildPath(buffer, "presetsavepath0");
}

bool QxPresetDescription::getFinalPath(char* buffer, const char* extension) const {
    if (!buffer) return false;
    createFilePathWithoutExtension(buffer);
    const size_t length = std::strlen(buffer);
    if (length == 0) return false;
    const size_t extensionLength = extension ? std::strlen(extension) : 0;
    // extensionLength <= length keeps the comparison inside the buffer. An empty extension always
    // counts as already present.
    const bool endsWithExtension = extensionLength <= length && std::memcmp(buffer + length - extensionLength,
                                                                            extension, extensionLength) == 0;
    if (extensionLength > 0 && !endsWithExtension) {
        // The dot, the extension and the terminating zero must all fit within kQxPathSize.
        if (length + 1 + extensionLength >= kQxPathSize) return false;
        buffer[length] = '.';
        std::memcpy(buffer + length + 1, extension, extensionLength + 1);
    }
    if (std::strlen(buffer) < 2) return false;
    struct stat status;
    // A directory with that name is rejected. Opening the file is the final check that it can be
    // read.
    if (::stat(buffer, &status) != 0 || S_ISDIR(status.st_mode)) return false;
    std::FILE* file = std::fopen(buffer, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool QxPresetDescription::matchFolderAndName(const QxPresetDescription* other) const {
    return other && fileName == other->fileName && folder == other->folder;
}

size_t QxPresetDescription::getMemorySize() const {
    // The size is a fixed 224 plus the lengths of author, folder and the tags. The name, fileName
    // and info are not counted.
    size_t total = 224 + author.size() + folder.size();
    for (const std::string& tag : tags) total += tag.size();
    return total;
}
