#include "CNewFileSelector.h"

const char* const kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {

std::mutex& responderMutex() {
    static std::mutex m;
    return m;
}

CNewFileSelector::Responder& currentResponder() {
    static CNewFileSelector::Responder responder;
    return responder;
}

} // namespace

CFileExtension::CFileExtension(const char* desc, const char* ext, const char* mime, int32_t mac)
    : description(desc ? desc : ""), extension(ext ? ext : ""), mimeType(mime ? mime : ""), macType(mac) {}

CNewFileSelector::CNewFileSelector(CFrame* parent, Style style) {
    request.style = style;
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
        responder = currentResponder();
    }
    std::string path;
    if (!responder || !responder(request, path) || path.empty()) return false;
    selected.push_back(path);
    return true;
}

bool CNewFileSelector::run(CBaseObject* delegate) {
    const bool chosen = runModal();
    if (delegate) delegate->notify(this, kSelectEndMessage);
    return chosen;
}

const char* CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

CNewFileSelector::Responder CNewFileSelector::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(responderMutex());
    Responder previous = std::move(currentResponder());
    currentResponder() = std::move(responder);
    return previous;
}

ScriptedFileSelector::ScriptedFileSelector() {
    previous = CNewFileSelector::setResponder([this](const CNewFileSelector::Request& request,
                                                     std::string& path) { return answer(request, path); });
}

ScriptedFileSelector::~ScriptedFileSelector() {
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

bool ScriptedFileSelector::answer(const CNewFileSelector::Request& request, std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(request);
    if (answers.empty()) return false;
    auto [chosen, chosenPath] = answers.front();
    answers.pop_front();
    path = chosenPath;
    return chosen;
}
