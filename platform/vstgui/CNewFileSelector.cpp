/*
 * Runs file selection in one of two ways. If a responder is installed, runModal() and run() ask it
 * synchronously. Otherwise run() starts an external dialog process, keeps the selector and its
 * delegate alive with remember(), and marks it as the single open dialog. The static idle() polls
 * that process, and finish() or cancel() releases both references. ScriptedFileSelector swaps
 * itself in as responder for its lifetime and answers from a queue.
 */
#include "CNewFileSelector.h"

#include "SysFileDialog.h"

const char* const kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {

// Function-local statics exist before first use, so setResponder may be called from any thread at
// any time.
std::mutex& responderMutex() {
    static std::mutex m;
    return m;
}

CNewFileSelector::Responder& currentResponder() {
    static CNewFileSelector::Responder responder;
    return responder;
}

// The one selector whose desktop dialog is open (main thread only).
CNewFileSelector* s_open = nullptr;

} // namespace

// Null arguments become empty strings, so the getters always return a valid string.
CFileExtension::CFileExtension(const char* desc, const char* ext, const char* mime, int32_t mac)
    : description(desc ? desc : ""), extension(ext ? ext : ""), mimeType(mime ? mime : ""), macType(mac) {}

CNewFileSelector::CNewFileSelector(CFrame* parent, Style style) {
    request.style = style;
    // Only whether a parent was given is kept; the frame pointer itself is not stored.
    request.hasFrame = parent != nullptr;
}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) {
    return new CNewFileSelector(parent, style);
}

void CNewFileSelector::setTitle(const char* title) {
    request.title = title ? title : "";
}

void CNewFileSelector::setInitialDirectory(const char* path) {
    request.initialDirectory = path ? path : "";
}

void CNewFileSelector::setDefaultSaveName(const char* name) {
    request.defaultSaveName = name ? name : "";
}

void CNewFileSelector::addFileExtension(const CFileExtension& extension) {
    request.extensions.push_back(extension);
}

bool CNewFileSelector::runModal() {
    selected.clear();
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(responderMutex());
        // The responder is copied under the lock and called without it, so a responder that takes
        // its own lock or installs another responder does not block here.
        responder = currentResponder();
    }
    std::string path;
    // An empty path counts as a cancel even when the responder returns true.
    if (!responder || !responder(request, path) || path.empty()) return false;
    selected.push_back(path);
    return true;
}

CNewFileSelector::~CNewFileSelector() {
    if (s_open == this) s_open = nullptr;
}

bool CNewFileSelector::run(CBaseObject* target) {
    // Clears the results of any earlier run before this one starts.
    runError = RunError::none;
    failed = false;
    exitStatus = 0;
    bool scripted;
    {
        std::lock_guard<std::mutex> lock(responderMutex());
        scripted = static_cast<bool>(currentResponder());
    }
    if (scripted) {
        runModal();
        if (target) target->notify(this, kSelectEndMessage);
        // With a responder, the delegate is told before returning, and the result is true even
        // when the answer was a cancel.
        return true;
    }
    selected.clear();
    // a second request while a dialog is open would stack a second dialog on the first
    if (s_open) {
        runError = RunError::busy;
        return false;
    }
    const qxsys::FileDialogProgram program = qxsys::findFileDialogProgram();
    // The program name is recorded even when no path was found, so getDialogProgram reports what
    // was looked for.
    dialogProgram = program.name;
    if (program.path.empty()) {
        runError = RunError::noDialogProgram;
        return false;
    }
    qxsys::FileDialogRequest r;
    // Save and directory styles map to their own kinds; every other style opens a file.
    r.kind = request.style == kSelectSaveFile    ? qxsys::FileDialogRequest::Kind::save
             : request.style == kSelectDirectory ? qxsys::FileDialogRequest::Kind::folder
                                                 : qxsys::FileDialogRequest::Kind::open;
    r.title = request.title;
    r.folder = request.initialDirectory;
    r.defaultName = request.defaultSaveName;
    for (const CFileExtension& e : request.extensions)
        r.filters.emplace_back(e.getDescription(), e.getExtension());
    // The process is kept only after it has started, so a failed start leaves no process and no
    // open dialog.
    auto started = std::make_unique<qxsys::FileDialogProcess>();
    if (!started->start(program.path, qxsys::fileDialogArguments(program.name, r))) {
        runError = RunError::startFailed;
        return false;
    }
    process = std::move(started);
    delegate = target;
    // both stay alive until the dialog has closed
    remember();
    if (delegate) delegate->remember();
    s_open = this;
    return true;
}

// Only reached through idle(), which checks that a process exists.
void CNewFileSelector::finish() {
    const qxsys::FileDialogProcess::State state = process->state();
    if (state == qxsys::FileDialogProcess::State::chosen) selected.push_back(process->path());
    failed = state == qxsys::FileDialogProcess::State::failed;
    exitStatus = process->exitStatus();
    process.reset();
    // The open slot and the delegate are cleared before notifying, so the delegate can start
    // another selector from inside its notification.
    s_open = nullptr;
    CBaseObject* target = delegate;
    delegate = nullptr;
    if (target) {
        target->notify(this, kSelectEndMessage);
        target->forget();
    }
    // Comes last because dropping this reference may destroy the selector.
    forget();
}

void CNewFileSelector::cancel() {
    // Does nothing if no dialog was started or the dialog has already ended.
    if (!process) return;
    process->cancel();
    process.reset();
    if (s_open == this) s_open = nullptr;
    CBaseObject* target = delegate;
    delegate = nullptr;
    if (target) target->forget();
    forget();
}

void CNewFileSelector::idle() {
    if (!s_open || !s_open->process) return;
    // Any state other than running means the dialog has closed.
    if (s_open->process->poll() != qxsys::FileDialogProcess::State::running) s_open->finish();
}

bool CNewFileSelector::isDialogOpen() {
    return s_open != nullptr;
}

const char* CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

CNewFileSelector::Responder CNewFileSelector::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(responderMutex());
    // The old responder is moved out before the new one is stored, so it can be returned to the
    // caller.
    Responder previous = std::move(currentResponder());
    currentResponder() = std::move(responder);
    return previous;
}

ScriptedFileSelector::ScriptedFileSelector() {
    // The lambda captures this, which is why the class cannot be copied.
    previous = CNewFileSelector::setResponder([this](const CNewFileSelector::Request& request,
                                                     std::string& path) { return answer(request, path); });
}

ScriptedFileSelector::~ScriptedFileSelector() {
    // Puts back whatever responder was installed before this one.
    CNewFileSelector::setResponder(std::move(previous));
}

void ScriptedFileSelector::push(bool chosen, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    answers.emplace_back(chosen, path);
}

std::vector<CNewFileSelector::Request> ScriptedFileSelector::requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

// Every request is recorded, even when the queue is empty. For example, after two choose() calls,
// a third request is recorded and cancelled.
bool ScriptedFileSelector::answer(const CNewFileSelector::Request& request, std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(request);
    if (answers.empty()) return false;
    auto [chosen, chosenPath] = answers.front();
    answers.pop_front();
    path = chosenPath;
    return chosen;
}
