#pragma once
// Open, save and folder dialogs of the plug-in, on the kit's file selector. A dialog may start
// in a folder remembered under a preference key and remembers the folder chosen; the key
// "notset" means no key. Main thread.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "AEffect.h"
#include "CNewFileSelector.h"

class AudioEffectX;
class QxChunkableClass;

// The preference key that stands for "remember nothing".
constexpr const char* kQxNoPreferenceKey = "notset";
// Size of the path buffers of the character-buffer forms.
constexpr size_t kQxDialogPathSize = 256;

// Runs the kit's selector for a file-selection record over the editor's frame.
class NewMacFileSelector : public CBaseObject {
public:
    explicit NewMacFileSelector(AudioEffectX* effect);

    // main thread; 1 when a path was chosen (and, when the record has a return buffer, fits it),
    // else 0. The chosen path is kept whole in getChosenPath().
    int run(VstFileSelect* request, const char* defaultName, CBaseObject* delegate = nullptr);
    CMessageResult notify(CBaseObject* sender, const char* message) override;
    const std::string& getChosenPath() const { return chosenPath; }

private:
    AudioEffectX* effect;
    CFrame* frame = nullptr; // the editor's frame; no frame exists without a window system
    std::string chosenPath;
};

class QxFileChooser {
public:
    QxFileChooser(AudioEffectX* effect, const char* typeName = nullptr, const char* extension = nullptr);
    virtual ~QxFileChooser() = default;

    void addFileType(const std::string& description, const std::string& extension);

    // Open dialog titled "Choose a file to load" over the chooser's types; path gets the file
    // ("" on cancel).
    bool load(std::string& path, const std::string& key);
    // Save dialog; path gets the file, ending in the first type's extension.
    bool save(std::string& path, const std::string& key, const std::string& title,
              const char* defaultName = nullptr);
    // Folder dialog; folder gets the folder without a trailing '/' (unchanged on cancel).
    bool dir(std::string& folder, const std::string& key, const std::string& title,
             unsigned char** extra = nullptr, unsigned long* extraLength = nullptr);

    // Character-buffer forms over buffers of pathSize characters: a choice that does not fit
    // is refused (false, buffer unchanged) rather than cut.
    bool load(char* path, const char* extension, unsigned char** extra = nullptr,
              unsigned long* extraLength = nullptr, size_t pathSize = kQxDialogPathSize);
    bool save(char* path, const char* extension, const char* initialFolder, const char* defaultName,
              size_t pathSize = kQxDialogPathSize);
    bool dir(char* folder, const char* title, size_t pathSize = kQxDialogPathSize);

    // The name with the extension as its last one: "Bass.v2" -> "Bass.v2.qxt2", "a.QXT2" stays.
    static std::string repairExtension(const std::string& path, const std::string& extension);
    // Tells the plug-in's editor to keep (true) or leave (false) all keys while a save dialog is
    // open; the plug-in object installs it.
    static void (*s_grabAllKeys)(AudioEffectX* effect, bool grab);

    AudioEffectX* effect;
    std::vector<std::pair<std::string, std::string>> types;
    std::string description = "Preset file";

private:
    std::string initialFolderFor(const std::string& key, const std::string& path) const;
    static void rememberFolder(const std::string& key, const std::string& path);
    bool runDialog(VstInt32 command, const std::vector<std::pair<std::string, std::string>>& fileTypes,
                   const std::string& title, const std::string& initialFolder, const char* defaultName,
                   std::string& chosen);
    static bool copyOut(char* buffer, size_t size, const std::string& text);
};

// Dialog forms of the chunk file routines: a save (title "Save File") or open dialog for the
// type, remembering the folder under preferenceKey; false when cancelled or the file failed.
bool saveClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey);
bool loadClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey);
