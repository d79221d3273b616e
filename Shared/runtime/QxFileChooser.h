#pragma once
// Open, save and folder dialogs of the plug-in, on the kit's file selector. A dialog may start
// in a folder remembered under a preference key; an open dialog remembers the folder chosen, a
// save's folder is remembered once the file is written there. The key "notset" means no key.
// Main thread.
#include <cstddef>
#include <functional>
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

// The answer of a dialog that runs beside the editor: whether a path was chosen, and the path.
using QxFileAnswer = std::function<void(bool chosen, const std::string& path)>;

// Runs the kit's selector for a file-selection record over the editor's frame.
class NewMacFileSelector : public CBaseObject {
public:
    explicit NewMacFileSelector(AudioEffectX* effect);
    ~NewMacFileSelector() override;

    // main thread; asks the kit's selector modally (its responder): 1 when a path was chosen
    // (and, when the record has a return buffer, fits it), else 0. The chosen path is kept whole
    // in getChosenPath().
    int run(VstFileSelect* request, const char* defaultName, CBaseObject* delegate = nullptr);
    // main thread; opens the dialog beside the editor. answer is called once when it closes (at
    // once for a scripted answer); false when no dialog opened, answer is then not called.
    bool start(const VstFileSelect* request, const char* defaultName, QxFileAnswer answer);
    // main thread; closes the open dialog of this selector without answering
    void cancel();
    CMessageResult notify(CBaseObject* sender, const char* message) override;
    const std::string& getChosenPath() const { return chosenPath; }
    AudioEffectX* getEffect() const { return effect; }
    // why start opened nothing, and the dialog program it used or looked for
    CNewFileSelector::RunError getRunError() const { return runError; }
    const std::string& getDialogProgram() const { return dialogProgram; }

private:
    AudioEffectX* effect;
    CFrame* frame = nullptr; // the editor's frame; no frame exists without a window system
    std::string chosenPath;
    CNewFileSelector* open = nullptr; // the kit's selector of an open dialog
    QxFileAnswer answer;
    CNewFileSelector::RunError runError = CNewFileSelector::RunError::none;
    std::string dialogProgram;
};

class QxFileChooser {
public:
    QxFileChooser(AudioEffectX* effect, const char* typeName = nullptr, const char* extension = nullptr);
    virtual ~QxFileChooser() = default;

    void addFileType(const std::string& description, const std::string& extension);

    // Open dialog titled "Choose a file to load" over the chooser's types; path gets the file
    // ("" on cancel).
    bool load(std::string& path, const std::string& key);
    // Save dialog; path gets the file, ending in the first type's extension. No save dialog
    // remembers its folder: the caller does (rememberFolder) once the file is written.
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

    // The forms the plug-in's window uses: the dialog runs beside the editor, which keeps
    // drawing, and done gets the answer when it closes (at once when a responder answers), with
    // the folder remembered as above and, for a save, the extension repaired (a save's folder is
    // not remembered). False when no
    // dialog opened: another one is open (nothing is said), or none can be shown (the user is
    // told once which package to install); done is then not called. Main thread.
    bool startLoad(const std::string& path, const std::string& key, QxFileAnswer done);
    bool startSave(const std::string& path, const std::string& key, const std::string& title,
                   const char* defaultName, QxFileAnswer done);
    // Remembers the folder of a file saved under key, for the next dialog to start in.
    static void rememberFolder(const std::string& key, const std::string& path);
    // Closes the effect's open dialogs without answering (its editor or the effect goes away).
    static void cancelDialogs(AudioEffectX* effect);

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
    bool runDialog(VstInt32 command, const std::vector<std::pair<std::string, std::string>>& fileTypes,
                   const std::string& title, const std::string& initialFolder, const char* defaultName,
                   std::string& chosen);
    bool startDialog(VstInt32 command, const std::string& title, const std::string& initialFolder,
                     const char* defaultName, QxFileAnswer answer);
    static bool copyOut(char* buffer, size_t size, const std::string& text);
};

// Dialog forms of the chunk file routines: a save (title "Save File") or open dialog for the
// type, remembering the folder under preferenceKey; false when cancelled or the file failed.
bool saveClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey);
bool loadClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey);
