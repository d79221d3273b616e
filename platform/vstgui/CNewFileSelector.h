#pragma once
// The kit's file selector: open, save and folder panels over a frame. A responder installed by
// the program (or a test) answers each request with a path or a cancel. Without one, run() shows
// the desktop's file dialog program (zenity or kdialog) beside the editor, one dialog at a time;
// the editor's idle polls it and tells the delegate when it has closed. runModal() never shows a
// dialog of its own: without a responder it cancels.
#include "CBaseObject.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qxsys {
class FileDialogProcess;
}

class CFrame;

// Sent to the delegate when a selector run ends.
extern const char* const kSelectEndMessage;

// One file type a selector offers: a description and an extension without dot.
class CFileExtension {
public:
    CFileExtension(const char* description, const char* extension, const char* mimeType = nullptr,
                   int32_t macType = 0);
    const std::string& getDescription() const { return description; }
    const std::string& getExtension() const { return extension; }
    const std::string& getMimeType() const { return mimeType; }
    int32_t getMacType() const { return macType; }
    bool operator==(const CFileExtension&) const = default;

private:
    std::string description;
    std::string extension;
    std::string mimeType;
    int32_t macType = 0;
};

class CNewFileSelector : public CBaseObject {
public:
    enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory };

    // A request as the responder sees it.
    struct Request {
        Style style = kSelectFile;
        std::string title;
        std::string initialDirectory; // empty: none
        std::string defaultSaveName;
        std::vector<CFileExtension> extensions;
        bool hasFrame = false;
    };
    // Returns true and fills path for a choice, false for a cancel.
    using Responder = std::function<bool(const Request& request, std::string& path)>;

    // main thread; the selector starts with one reference
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

    void setTitle(const char* title);
    void setInitialDirectory(const char* path);
    void setDefaultSaveName(const char* name);
    void addFileExtension(const CFileExtension& extension);
    void setAllowMultiFileSelection(bool) {}

    // main thread; asks the responder and blocks until it answers; true when a path was chosen
    bool runModal();
    // Why run() opened nothing.
    enum class RunError { none, busy, noDialogProgram, startFailed };
    // main thread. With a responder: asks it and tells the delegate kSelectEndMessage before
    // returning. Otherwise starts the desktop's dialog and returns; idle() tells the delegate when
    // it closes (the selector and the delegate are kept alive until then). False when nothing was
    // opened (getRunError says why); the delegate is then not told.
    bool run(CBaseObject* delegate);
    RunError getRunError() const { return runError; }
    // the dialog program run() used or looked for ("zenity", "kdialog"; empty when none is installed)
    const std::string& getDialogProgram() const { return dialogProgram; }
    // true when the dialog program failed (it showed no dialog); the run counts as cancelled
    bool dialogFailed() const { return failed; }
    int getDialogExitStatus() const { return exitStatus; }
    // main thread; closes this selector's open dialog without telling its delegate
    void cancel();

    // main thread; polls the open dialog and, when it has closed, tells its delegate. The editor's
    // idle calls it.
    static void idle();
    // whether a desktop dialog is open (any selector's)
    static bool isDialogOpen();

    int32_t getNumSelectedFiles() const { return static_cast<int32_t>(selected.size()); }
    // null for an index without a selection
    const char* getSelectedFile(uint32_t index) const;
    const Request& getRequest() const { return request; }

    // Installs the program's responder; returns the previous one. Any thread.
    static Responder setResponder(Responder responder);

protected:
    CNewFileSelector(CFrame* parent, Style style);
    ~CNewFileSelector() override;

private:
    // the dialog has closed: takes its answer and tells the delegate
    void finish();

    Request request;
    std::vector<std::string> selected;
    std::unique_ptr<qxsys::FileDialogProcess> process;
    CBaseObject* delegate = nullptr;
    RunError runError = RunError::none;
    std::string dialogProgram;
    bool failed = false;
    int exitStatus = 0;
};

// Scripted answers for tests: records every request and answers from a queue (an empty queue
// cancels). Installs itself for its lifetime.
class ScriptedFileSelector {
public:
    ScriptedFileSelector();
    ~ScriptedFileSelector();
    ScriptedFileSelector(const ScriptedFileSelector&) = delete;
    ScriptedFileSelector& operator=(const ScriptedFileSelector&) = delete;

    void choose(const std::string& path) { push(true, path); }
    void cancel() { push(false, std::string()); }
    std::vector<CNewFileSelector::Request> requests() const;

private:
    void push(bool chosen, const std::string& path);
    bool answer(const CNewFileSelector::Request& request, std::string& path);

    mutable std::mutex mutex;
    std::deque<std::pair<bool, std::string>> answers;
    std::vector<CNewFileSelector::Request> recorded;
    CNewFileSelector::Responder previous;
};
