#pragma once
// The meta data of a preset (author, four tags, rating, folder) and the record that carries them
// right after a chunk header (magic 26101978, or 26453981 compressed), plus the preset's name,
// file name and info text. Builds the preset's path from the preset folder preferences.
#include <cstddef>
#include <cstdint>
#include <string>

class QxChunk;

constexpr int kQxDescriptionVersion = 11003;
constexpr int kQxPresetTagCount = 4;

class QxPresetDescription {
public:
    QxPresetDescription() = default;
    virtual ~QxPresetDescription() = default;

    // Writes the current record version: 11003, author, tags 1 to 4, rating, folder.
    void addToChunk(QxChunk& chunk) const;
    // Reads a record of any version at the chunk's cursor. Author and tags are upper-cased unless
    // keepCase. False, with the description unchanged, when the record ends early.
    bool getFromChunk(QxChunk& chunk, bool keepCase);

    // The preset's path without extension into buffer (kQxPathSize characters) from the preference
    // "presetpath0", "presetuserpath0" or "presetsavepath0"; a missing preference leaves the
    // buffer's text as the base. An empty text when the path would not fit. Returns buffer.
    char* createFilePathWithoutExtension(char* buffer) const;
    char* createFilePathWithoutExtensioniOSUser(char* buffer) const;
    char* createFilePathWithoutExtensioniOSUserSave(char* buffer) const;
    // The full path with extension; true when it names a file that opens for reading.
    bool getFinalPath(char* buffer, const char* extension) const;

    bool matchFolderAndName(const QxPresetDescription* other) const;
    size_t getMemorySize() const;

    // Drops empty, "." and ".." components and leading separators, so that a folder taken from
    // a file always stays below the preset root.
    static std::string safeRelativePath(const std::string& path);

    std::string name = "name";
    std::string fileName = "name"; // without folder and extension
    std::string folder = "path";   // relative to the preset folder
    std::string author = "author";
    std::string info = "info";
    std::string tags[kQxPresetTagCount];
    int32_t rating = 0;
    uint32_t index = 0; // the record's position in a preset storage; not stored in files

private:
    char* buildPath(char* buffer, const char* preferenceKey) const;
};
