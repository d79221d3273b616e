/*
 * Runs the plug-in's file dialogs on the kit's selector in two ways. The modal forms go through
 * runDialog: it builds a SelectRecord, runs a fresh NewMacFileSelector with run, and copies out
 * the chosen path. The forms beside the editor go through startDialog and
 * NewMacFileSelector::start: the selector joins a list of open selectors, and its answer comes
 * later through notify on the end message; cancelDialogs walks that list. Initial folders are read
 * and stored under preference keys with getkeyvalue and setkeyvalue. Save paths get their
 * extension repaired, and s_grabAllKeys brackets every save dialog.
 */
#include "QxFileChooser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "AudioEffectX.h"
#include "QxChunk.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"

// Null until the plug-in installs it, so every call site tests it before calling.
void (*QxFileChooser::s_grabAllKeys)(AudioEffectX*, bool) = nullptr;

namespace {

// Copies at most size - 1 characters and always ends the field with 0: with size 4, "abcdef"
// becomes "abc". Every caller passes a sizeof, so size is never 0.
void copyField(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// "a/b" becomes "a/b/". An empty folder stays empty, which later becomes a null initial path,
// meaning no initial folder.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Grabs the editor's keys for the lifetime of a modal save and gives them back in the destructor,
// so they are also released when the dialog call throws.
struct GrabKeys {
    AudioEffectX* effect;
    explicit GrabKeys(AudioEffectX* e) : effect(e) {
        if (QxFileChooser::s_grabAllKeys) QxFileChooser::s_grabAllKeys(effect, true);
    }
    ~GrabKeys() {
        if (QxFileChooser::s_grabAllKeys) QxFileChooser::s_grabAllKeys(effect, false);
    }
};

// The desktop's dialogs open beside an editor (main thread only).
std::vector<NewMacFileSelector*>& openSelectors() {
    // Holds each selector from a successful start until its answer, its cancel or its destruction.
    // Only the main thread touches it.
    static std::vector<NewMacFileSelector*> open;
    return open;
}

// Erases every entry for the selector and does nothing when there is none, so notify, cancel,
// failed starts and the destructor may all call it.
void forgetOpen(NewMacFileSelector* selector) {
    auto& open = openSelectors();
    open.erase(std::remove(open.begin(), open.end(), selector), open.end());
}

CNewFileSelector* makeSelector(const VstFileSelect* request, const char* defaultName, CFrame* frame) {
    // kVstFileLoad picks a file and kVstFileSave a save name; any other command gets a directory
    // selector.
    const CNewFileSelector::Style style = request->command == kVstFileLoad ? CNewFileSelector::kSelectFile
                                          : request->command == kVstFileSave
                                              ? CNewFileSelector::kSelectSaveFile
                                              : CNewFileSelector::kSelectDirectory;
    CNewFileSelector* selector = CNewFileSelector::create(frame, style);
    // The loop stops at once when fileTypes is null, whatever nbFileTypes says.
    for (VstInt32 i = 0; i < request->nbFileTypes && request->fileTypes; ++i)
        selector->addFileExtension(
            CFileExtension(request->fileTypes[i].name, request->fileTypes[i].unixType));
    selector->setInitialDirectory(request->initialPath);
    // A null or empty default name becomes "new file".
    selector->setDefaultSaveName(defaultName && *defaultName ? defaultName : "new file");
    selector->setTitle(request->title);
    return selector;
}

// A file-selection record and the storage it points into.
struct SelectRecord {
    // request points into types and initial, so the record must stay alive while request is used.
    // Copying is deleted because a copy would point into the original's storage.
    std::vector<VstFileType> types;
    std::string initial;
    VstFileSelect request;

    SelectRecord(VstInt32 command, const std::vector<std::pair<std::string, std::string>>& fileTypes,
                 const std::string& title, const std::string& initialFolder)
        : types(fileTypes.size()), initial(initialFolder) {
        for (size_t i = 0; i < fileTypes.size(); ++i) {
            copyField(types[i].name, sizeof(types[i].name), fileTypes[i].first);
            // Only macType gets a leading dot: "wav" becomes ".wav", while the other fields get
            // "wav".
            copyField(types[i].macType, sizeof(types[i].macType), "." + fileTypes[i].second);
            copyField(types[i].dosType, sizeof(types[i].dosType), fileTypes[i].second);
            copyField(types[i].unixType, sizeof(types[i].unixType), fileTypes[i].second);
        }
        request.command = command;
        // An empty type list gives a null pointer with a count of 0.
        request.fileTypes = types.empty() ? nullptr : types.data();
        request.nbFileTypes = static_cast<VstInt32>(types.size());
        copyField(request.title, sizeof(request.title), title);
        // An empty folder gives a null initialPath, so the selector is told of no initial folder.
        request.initialPath = initial.empty() ? nullptr : initial.data();
    }
    SelectRecord(const SelectRecord&) = delete;
    SelectRecord& operator=(const SelectRecord&) = delete;
};

} // namespace

// ---- NewMacFileSelector ----

NewMacFileSelector::NewMacFileSelector(AudioEffectX* e) : effect(e) {}

// Leaves the open list so cancelDialogs never reaches a selector that is gone.
NewMacFileSelector::~NewMacFileSelector() {
    forgetOpen(this);
}

CBaseObject::CMessageResult NewMacFileSelector::notify(CBaseObject* sender, const char* message) {
    // The message is compared by address, so only the kit's own constant matches.
    if (message != kSelectEndMessage) return kMessageUnknown;
    // An end message from any selector other than the open one, including one that cancel already
    // cleared, is acknowledged and otherwise ignored.
    if (!open || sender != open) return kMessageNotified;
    CNewFileSelector* selector = open;
    // open is cleared and the list entry dropped before answering, so the answer may start a new
    // dialog, which start would refuse while open is set.
    open = nullptr;
    forgetOpen(this);
    const char* file = selector->getNumSelectedFiles() > 0 ? selector->getSelectedFile(0) : nullptr;
    chosenPath = file ? file : "";
    if (selector->dialogFailed())
        QxMSGBOX("The file dialog (%s) could not be shown: it ended with status %d.",
                 selector->getDialogProgram().c_str(), selector->getDialogExitStatus());
    // The answer is moved out and cleared before the call, so it runs at most once even if it
    // reenters this object.
    QxFileAnswer done = std::move(answer);
    answer = nullptr;
    if (done) done(!chosenPath.empty(), chosenPath);
    return kMessageNotified;
}

int NewMacFileSelector::run(VstFileSelect* request, const char* defaultName, CBaseObject* delegate) {
    chosenPath.clear();
    if (!request) return 0;
    CNewFileSelector* selector = makeSelector(request, defaultName, frame);
    // A choice counts only when runModal succeeds and at least one file was selected.
    const bool chosen = selector->runModal() && selector->getNumSelectedFiles() > 0;
    // The delegate hears the end message while the selector is still alive, before forget.
    if (delegate) delegate->notify(selector, kSelectEndMessage);
    if (chosen) chosenPath = selector->getSelectedFile(0);
    selector->forget();
    if (!chosen) return 0;
    // A path of n characters needs n + 1 bytes: with sizeReturnPath 10 at most 9 fit. A longer
    // path returns 0 and leaves the buffer alone, but getChosenPath still holds it.
    if (request->returnPath && request->sizeReturnPath > 0) {
        if (chosenPath.size() >= static_cast<size_t>(request->sizeReturnPath)) return 0;
        std::memcpy(request->returnPath, chosenPath.c_str(), chosenPath.size() + 1);
    }
    return 1;
}

bool NewMacFileSelector::start(const VstFileSelect* request, const char* defaultName, QxFileAnswer done) {
    chosenPath.clear();
    // A second start while a dialog of this selector is open is refused.
    if (!request || open) return false;
    CNewFileSelector* selector = makeSelector(request, defaultName, frame);
    answer = std::move(done);
    open = selector;
    // Registered before run because a scripted answer arrives inside run, and notify then calls
    // forgetOpen.
    openSelectors().push_back(this);
    // a scripted answer arrives inside run (notify clears open); a dialog answers from idle
    const bool started = selector->run(this);
    // On failure the state goes back to closed and the reason is kept for startDialog's message;
    // the answer is dropped without being called.
    if (!started) {
        open = nullptr;
        answer = nullptr;
        forgetOpen(this);
        runError = selector->getRunError();
    }
    dialogProgram = selector->getDialogProgram();
    selector->forget();
    return started;
}

// State is cleared before the kit's cancel, so a late end message fails the sender test in notify,
// and no answer is left to call.
void NewMacFileSelector::cancel() {
    CNewFileSelector* selector = open;
    if (!selector) return;
    open = nullptr;
    answer = nullptr;
    forgetOpen(this);
    // the kit lets go of this object last: nothing of it is touched afterwards
    selector->cancel();
}

// ---- QxFileChooser ----

QxFileChooser::QxFileChooser(AudioEffectX* e, const char* typeName, const char* extension) : effect(e) {
    if (typeName && extension) addFileType(typeName, extension);
}

void QxFileChooser::addFileType(const std::string& desc, const std::string& extension) {
    types.emplace_back(desc, extension);
}

// Compares the tail case-insensitively. The file's name must be longer than the suffix, so
// "dir/.qxt2" with "qxt2" becomes "dir/.qxt2.qxt2". An empty extension returns the path unchanged.
std::string QxFileChooser::repairExtension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    const std::string suffix = extension[0] == '.' ? extension : "." + extension;
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.size() - nameStart > suffix.size()) {
        const std::string tail = path.substr(path.size() - suffix.size());
        const bool same = std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        if (same) return path;
    }
    return path + suffix;
}

// With no key the dialog starts in the given path. With a key it starts in the stored folder, or
// in none when nothing is stored there.
std::string QxFileChooser::initialFolderFor(const std::string& key, const std::string& path) const {
    if (key == kQxNoPreferenceKey) return withSlash(path);
    char text[QxRegistry::kTextSize] = {};
    if (!getkeyvalue(key.c_str(), text) || !*text) return std::string();
    return withSlash(text);
}

// Stores the folder with its separator: "/a/b.qxt" stores "/a/". A path without any separator
// stores nothing.
void QxFileChooser::rememberFolder(const std::string& key, const std::string& path) {
    if (key.empty() || key == kQxNoPreferenceKey) return;
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return;
    setkeyvalue(key.c_str(), path.substr(0, slash + 1).c_str());
}

bool QxFileChooser::runDialog(VstInt32 command,
                              const std::vector<std::pair<std::string, std::string>>& fileTypes,
                              const std::string& title, const std::string& initialFolder,
                              const char* defaultName, std::string& chosen) {
    // The record lives to the end of the function and so covers the whole modal run.
    SelectRecord record(command, fileTypes, title, initialFolder);
    auto* selector = new NewMacFileSelector(effect);
    const int result = selector->run(&record.request, defaultName);
    chosen = selector->getChosenPath();
    selector->forget();
    // True only for a result of 1 and a non-empty path; a path refused for size does not occur
    // here because the record has no return buffer.
    return result == 1 && !chosen.empty();
}

bool QxFileChooser::startDialog(VstInt32 command, const std::string& title, const std::string& initialFolder,
                                const char* defaultName, QxFileAnswer answer) {
    SelectRecord record(command, types, title, initialFolder);
    auto* selector = new NewMacFileSelector(effect);
    const bool started = selector->start(&record.request, defaultName, std::move(answer));
    // The error and the program name are read before forget gives the selector up.
    const CNewFileSelector::RunError error = selector->getRunError();
    const std::string program = selector->getDialogProgram();
    selector->forget();
    if (started) return true;
    // told at every press: the window shows it where the dialog would have opened
    if (error == CNewFileSelector::RunError::noDialogProgram) {
        QxMSGBOX("No file dialog can be shown: install the package \"zenity\" (or \"kdialog\" on a KDE "
                 "desktop) to choose files.");
    } else if (error == CNewFileSelector::RunError::startFailed) {
        QxMSGBOX("The file dialog (%s) could not be started.", program.c_str());
    }
    return false;
}

bool QxFileChooser::startLoad(const std::string& path, const std::string& key, QxFileAnswer done) {
    return startDialog(kVstFileLoad, "Choose a file to load", initialFolderFor(key, path), nullptr,
                       [key, done](bool chosen, const std::string& file) {
                           if (chosen) rememberFolder(key, file);
                           if (done) done(chosen, chosen ? file : std::string());
                       });
}

bool QxFileChooser::startSave(const std::string& path, const std::string& key, const std::string& title,
                              const char* defaultName, QxFileAnswer done) {
    AudioEffectX* e = effect;
    // With no types the extension is empty, and repairExtension then returns the file unchanged.
    const std::string extension = types.empty() ? std::string() : types.front().second;
    if (s_grabAllKeys) s_grabAllKeys(e, true);
    const bool started = startDialog(kVstFileSave, title, initialFolderFor(key, path),
                                     defaultName && *defaultName ? defaultName : "new file",
                                     [e, extension, done](bool chosen, const std::string& file) {
                                         if (s_grabAllKeys) s_grabAllKeys(e, false);
                                         const std::string repaired =
                                             !chosen ? std::string() : repairExtension(file, extension);
                                         if (done) done(chosen, repaired);
                                     });
    if (!started && s_grabAllKeys) s_grabAllKeys(e, false);
    return started;
}

void QxFileChooser::cancelDialogs(AudioEffectX* effect) {
    // The loop works on a copy because cancel erases entries from the live list.
    const std::vector<NewMacFileSelector*> open = openSelectors();
    bool cancelled = false;
    for (NewMacFileSelector* selector : open)
        if (selector->getEffect() == effect) {
            selector->cancel();
            cancelled = true;
        }
    // a save dialog kept the editor's keys for itself; its answer, which would give them back, never comes
    if (cancelled && s_grabAllKeys) s_grabAllKeys(effect, false);
}

bool QxFileChooser::load(std::string& path, const std::string& key) {
    std::string chosen;
    const bool ok =
        runDialog(kVstFileLoad, types, "Choose a file to load", initialFolderFor(key, path), nullptr, chosen);
    // A cancel empties path, and only a chosen file's folder is remembered.
    path = ok ? chosen : std::string();
    if (ok) rememberFolder(key, path);
    return ok;
}

bool QxFileChooser::save(std::string& path, const std::string& key, const std::string& title,
                         const char* defaultName) {
    std::string chosen;
    bool ok;
    {
        GrabKeys grab(effect);
        ok = runDialog(kVstFileSave, types, title, initialFolderFor(key, path),
                       defaultName && *defaultName ? defaultName : "new file", chosen);
    }
    if (!ok) {
        path.clear();
        return false;
    }
    // With no types the chosen name is kept as it is.
    path = types.empty() ? chosen : repairExtension(chosen, types.front().second);
    return true;
}

bool QxFileChooser::dir(std::string& folder, const std::string& key, const std::string& title,
                        unsigned char**, unsigned long*) {
    // With no key the folder dialog gets no initial folder, where load would use the path it was
    // given.
    const std::string initial =
        key == kQxNoPreferenceKey ? std::string() : initialFolderFor(key, std::string());
    std::string chosen;
    if (!runDialog(kVstDirectorySelect, types, title, initial, nullptr, chosen)) return false;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    folder = chosen;
    // The folder is stored with a slash, so initialFolderFor and withSlash see it unchanged.
    if (key != kQxNoPreferenceKey && !key.empty()) setkeyvalue(key.c_str(), withSlash(chosen).c_str());
    // this system's dialog attaches no data block, so the extra outputs stay untouched
    return true;
}

// Text of n characters needs n + 1 bytes: a 256-byte buffer takes at most 255.
bool QxFileChooser::copyOut(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0 || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool QxFileChooser::load(char* path, const char* extension, unsigned char**, unsigned long*,
                         size_t pathSize) {
    if (!path) return false;
    const std::string ext = extension ? extension : "";
    std::vector<std::pair<std::string, std::string>> fileTypes;
    // The extension "wav" widens the open dialog to five audio types; any other extension gives
    // one preset type.
    if (ext == "wav")
        fileTypes = {{"Audio IFF file", "aif"},
                     {"Audio IFF file", "aiff"},
                     {"Audio file", "wav"},
                     {"Audio file", "mp3"},
                     {"Audio file", "m4a"}};
    else
        fileTypes = {{"Preset file", ext}};
    std::string chosen;
    // path is both the initial folder and, on success, the output buffer.
    if (!runDialog(kVstFileLoad, fileTypes, "Choose a file to load", path, nullptr, chosen)) return false;
    return copyOut(path, pathSize, chosen);
}

bool QxFileChooser::save(char* path, const char* extension, const char* initialFolder,
                         const char* defaultName, size_t pathSize) {
    if (!path) return false;
    const std::string ext = extension ? extension : "";
    std::vector<std::pair<std::string, std::string>> fileTypes;
    // A "wav" save offers wav first and then aif.
    if (ext == "wav")
        fileTypes = {{"Audio file", "wav"}, {"Audio IFF file", "aif"}};
    else
        fileTypes = {{"Preset file", ext}};
    std::string chosen;
    bool ok;
    {
        GrabKeys grab(effect);
        ok = runDialog(kVstFileSave, fileTypes, "Choose a file to save",
                       initialFolder && *initialFolder ? initialFolder : path, defaultName, chosen);
    }
    return ok && copyOut(path, pathSize, chosen);
}

bool QxFileChooser::dir(char* folder, const char* title, size_t pathSize) {
    if (!folder) return false;
    std::string chosen;
    if (!runDialog(kVstDirectorySelect, {{"Brakmor file", "wav"}},
                   title && *title ? title : "Select Directory", std::string(), nullptr, chosen))
        return false;
    return copyOut(folder, pathSize, chosen);
}

// ---- dialog forms of the chunk routines ----

bool saveClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey) {
    if (!object) return false;
    QxFileChooser chooser(effect, typeName, extension);
    std::string path;
    // A null key means no key, so nothing is read or stored.
    const std::string key = preferenceKey ? preferenceKey : kQxNoPreferenceKey;
    if (!chooser.save(path, key, "Save File") || !saveClassWithPath(object, path.c_str())) return false;
    // The folder is remembered only once the write has succeeded, because save itself never
    // remembers it.
    QxFileChooser::rememberFolder(key, path);
    return true;
}

bool loadClass(QxChunkableClass* object, AudioEffectX* effect, const char* typeName, const char* extension,
               const char* preferenceKey) {
    if (!object) return false;
    QxFileChooser chooser(effect, typeName, extension);
    std::string path;
    if (!chooser.load(path, preferenceKey ? preferenceKey : kQxNoPreferenceKey)) return false;
    return loadClassWithPath(object, path.c_str());
}
