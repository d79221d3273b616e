#pragma once
// The catalogue of ROM sample sets: the ".qxr" files of the library folder named by a preference,
// grouped by the sub-folder they lie in, and one shared, counted QxRompler per ROM, created and
// loaded on first use. Editor or loader thread. exchange without deleteNow only puts an old
// instance aside (the audio side may still play it); the owner calls cleanup when it no longer
// does, and before it destroys the library, which deletes no instance itself.
#include "QxRompler.h"

#include <cstdint>
#include <string>
#include <vector>

class QxRomplerLibrary {
public:
    struct RompleNamePath {
        std::string name;     // file name without extension: the key of look-ups
        std::string category; // sub-folder name, or "none" for the library folder itself
        QxRompler* instance = nullptr;
        int32_t refCount = 0;
    };

    static constexpr const char* kExtension = ".qxr";
    static constexpr const char* kNoCategory = "none";

    QxRomplerLibrary() = default;
    virtual ~QxRomplerLibrary() = default;
    QxRomplerLibrary(const QxRomplerLibrary&) = delete;
    QxRomplerLibrary& operator=(const QxRomplerLibrary&) = delete;

    // Rebuilds the list from disk unless not forced and the preference names the folder of the last
    // scan; entries in use are kept (after the scanned ones).
    void scanLibrary(bool force);
    RompleNamePath* findRomplByName(const char* name);
    RompleNamePath* findRomplByInstance(QxRompler* instance);
    // Releases the caller's reference to current and returns an instance of the named ROM (null for
    // an unknown name); current itself when it already is that ROM.
    QxRompler* exchange(QxRompler* current, const char* name, bool deleteNow);
    void removeRef(QxRompler* instance);
    void cleanup();
    // Where an entry's file lies.
    std::string filePath(const RompleNamePath& entry) const;

    std::string prefKey;
    std::string libraryPath;
    std::vector<RompleNamePath> entries;
    std::vector<QxRompler*> pendingDeletes;
    std::string scannedPath;
};
