#pragma once
// The in-memory preset database of the preset library: one description record per preset file,
// an index of every distinct tag and author text (each listing the presets that carry it), the
// result list the browser shows, and the MIDI program list. The browser views keep a pointer to
// one storage and read its fields directly. Main thread only; sorting goes through the globals
// below and is not reentrant.
#include "QxMidiPrgList.h"
#include "QxPresetDescription.h"

#include <cstdint>
#include <string>
#include <vector>

struct QxTagEntry {
    std::string name = "empty";
    std::vector<uint32_t> presets; // ascending unless an author entry lists a preset twice
    bool selected = false;         // chosen as a filter in a browser view
};

// The cache file lies in the factory preset folder.
constexpr const char* kQxPresetDatabaseFile = "db.qx";
constexpr int kQxPresetDatabaseFormat = 1;
constexpr uint32_t kQxPresetDatabaseRecord = 54398725;      // 0x033E0F05
constexpr uint32_t kQxPresetDatabaseTerminator = 646464353; // 0x26884361
constexpr uint32_t kQxPresetListFirstCapacity = 128;
constexpr uint32_t kQxAuthorListSpare = 8;

class QxPresetStorage {
public:
    // Records. An index at or above numPresets stands for no record.
    void addPreset(QxPresetDescription* description);
    void alloc();
    const QxPresetDescription* getPreset(uint32_t index) const {
        return index < numPresets ? &presetList[index] : nullptr;
    }
    QxPresetDescription* getPreset(uint32_t index) {
        return index < numPresets ? &presetList[index] : nullptr;
    }

    // Tag and author indexes. True when a new entry was made.
    void allocMoreTaglist();
    void allocMoreAuthorTaglist();
    bool addTagToList(unsigned index, const char* tag, bool sort);
    bool addTagToAuthorList(unsigned index, const char* author);
    // True when the entry itself went (it listed exactly one preset).
    bool removeTagPreset(const QxPresetDescription* description, const std::string& tag);
    bool removeAuthorPreset(const QxPresetDescription* description);
    void buildTagLists();
    // Sets out to the presets that carry every selected tag, first deselecting any selected tag
    // that lists no preset; returns how many selected tags remain.
    int presetsOfSelectedTags(std::vector<uint32_t>& out);

    // Files below the text preference "presetpath0" (one sub-folder level of preset folders).
    // Both readers only append: they are meant for an empty storage.
    void readDirect();
    // Writes the cache file from a scan of the preset folders; false when it can't be created or a
    // write fails. The storage is not changed.
    bool createDatabaseFile();
    // Appends the records of the cache file and builds the tag lists; false when the file is
    // missing, foreign or damaged (the records before the damage stay).
    bool readDatabaseFile();
    // Rewrites the description's preset file with its description record; false when nothing
    // was written.
    bool updatePreset(QxPresetDescription* description);

    // The factory preset folder with a trailing '/' (empty when the preference is missing).
    static std::string getPresetRoot();
    // Whether a path ends with the storage's extension (its first character not compared).
    bool matchesExtension(const std::string& path) const;

    QxPresetDescription* currentPreset = nullptr; // set by the owner; null for none
    std::vector<QxPresetDescription> presetList;  // maxPresets records, numPresets in use
    std::vector<QxTagEntry> tagList;              // numTags entries
    std::vector<QxTagEntry> authorList;           // maxAuthors entries, numAuthors in use
    QxMidiPrgList midiPrgList;
    std::vector<uint32_t> result;                         // display order
    const std::vector<std::string>* fileFilter = nullptr; // not owned
    const char* extension = nullptr;                      // not owned
    uint32_t numAuthors = 0;
    uint32_t maxAuthors = 0;
    uint32_t numTags = 0;
    uint32_t maxPresets = 0;
    uint32_t numPresets = 0;
    int32_t selectedResult = -1;
    bool resultChanged = false;
    bool keepCase = false;
};

// Names of preset a and b in *g__storage, byte-wise ascending (the shorter text first on a tie).
bool sortAlphaUp_(unsigned a, unsigned b);
// Texts upper-cased (a to z) into the shared case buffers: true when a sorts after b.
bool alphasortupper(const std::string& a, const std::string& b);
// Byte-wise comparison over the shorter length, the shorter text first: true when a < b.
bool qxPresetTextLess(const std::string& a, const std::string& b);

// Both lists ascending: appends to out every index present in both, ascending.
void resultInBoth(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::vector<uint32_t>& out);

extern QxPresetStorage* g__storage;
extern QxPresetStorage* g_presetStorage; // set by the result list view for its own comparators
