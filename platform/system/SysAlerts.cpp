/*
 * Shows alerts by handing each request to the installed responder, or to a fallback that prints it
 * to stderr, after turning away any header or message that is not valid UTF-8. The responder, the
 * stack of notice windows and the window id counter are shared under one mutex, and each is copied
 * out before it is called, so responders and windows run unlocked. ScriptedAlerts installs itself
 * as responder on construction and puts the previous one back on destruction.
 */
#include "SysAlerts.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qxsys {

namespace {

// Guards currentResponder, noticeWindows and lastNoticeWindow.
std::mutex responderMutex;
// Held by shared_ptr so that show keeps its copy alive while another thread replaces the
// responder.
std::shared_ptr<AlertResponder> currentResponder;

// the windows that show notices, the one shown in last; under responderMutex
std::vector<std::pair<int, std::shared_ptr<NoticeWindow>>> noticeWindows;
// Ids start at 1 through the pre-increment and are not reused after removal.
int lastNoticeWindow = 0;

// An alert's text laid out for a window (tabs, line breaks) printed as one terminal line: control
// characters and spaces run together into one space, none at either end.
std::string oneLine(const std::string& text) {
    std::string line;
    bool gap = false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            gap = true;
            continue;
        }
        if (gap && !line.empty()) line += ' ';
        gap = false;
        line += char(c);
    }
    return line;
}

AlertResponse defaultResponder(const AlertRequest& r) {
    std::string buttons;
    for (const std::string& b : r.buttons) buttons += (buttons.empty() ? "[" : " / [") + oneLine(b) + "]";
    std::fprintf(stderr, "%s: %s %s\n", oneLine(r.header).c_str(), oneLine(r.message).c_str(),
                 buttons.c_str());
    // A notice needs no answer: an open window of the program shows it too.
    if (r.buttons.size() < 2) {
        std::shared_ptr<NoticeWindow> window;
        {
            std::lock_guard<std::mutex> lock(responderMutex);
            // The shared_ptr is copied so that the window is called outside the lock and stays
            // alive even if removeNoticeWindow runs meanwhile.
            if (!noticeWindows.empty()) window = noticeWindows.back().second;
        }
        if (window && *window) (*window)(r.message);
    }
    // Nobody can answer: a question gets its safe (alternate) answer.
    return r.buttons.size() > 1 ? AlertResponse::alternateButton : AlertResponse::defaultButton;
}

AlertResponse show(AlertRequest request) {
    // The check comes before any responder sees the request; button texts are not checked.
    if (!isValidUtf8(request.header) || !isValidUtf8(request.message)) return AlertResponse::notShown;
    std::shared_ptr<AlertResponder> responder;
    {
        std::lock_guard<std::mutex> lock(responderMutex);
        responder = currentResponder;
    }
    // Answered outside the lock: a responder may block, or show another alert.
    AlertResponse r = responder && *responder ? (*responder)(request) : defaultResponder(request);
    // A request with fewer than two buttons never returns alternateButton, whatever the responder
    // said; notShown from a responder passes through.
    if (request.buttons.size() < 2 && r == AlertResponse::alternateButton) r = AlertResponse::defaultButton;
    return r;
}

} // namespace

// Returns false for a NUL byte, a stray continuation byte, a lead byte of 0xf8 or above, a
// truncated sequence, an overlong form, a surrogate or a value above U+10FFFF.
bool isValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // minimum is indexed by length: C0 80 decodes to 0, below 0x80, and is rejected as
        // overlong; ED A0 80 decodes to 0xD800 and is rejected as a surrogate.
        if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

AlertResponder setAlertResponder(AlertResponder responder) {
    std::lock_guard<std::mutex> lock(responderMutex);
    AlertResponder previous = currentResponder ? *currentResponder : AlertResponder();
    // An empty responder leaves no pointer, so show falls back to defaultResponder.
    currentResponder = responder ? std::make_shared<AlertResponder>(std::move(responder)) : nullptr;
    return previous;
}

int addNoticeWindow(NoticeWindow window) {
    std::lock_guard<std::mutex> lock(responderMutex);
    // The new window goes to the back, so it takes the notices that follow.
    noticeWindows.emplace_back(++lastNoticeWindow, std::make_shared<NoticeWindow>(std::move(window)));
    return lastNoticeWindow;
}

void removeNoticeWindow(int id) {
    std::lock_guard<std::mutex> lock(responderMutex);
    noticeWindows.erase(std::remove_if(noticeWindows.begin(), noticeWindows.end(),
                                       [id](const auto& w) { return w.first == id; }),
                        noticeWindows.end());
}

void activateNoticeWindow(int id) {
    std::lock_guard<std::mutex> lock(responderMutex);
    const auto it = std::find_if(noticeWindows.begin(), noticeWindows.end(),
                                 [id](const auto& w) { return w.first == id; });
    // rotate moves the found window to the back and keeps the others in order; an unknown id
    // changes nothing.
    if (it != noticeWindows.end()) std::rotate(it, it + 1, noticeWindows.end());
}

AlertResponse displayNotice(const std::string& header, const std::string& message) {
    return show({header, message, {"OK"}});
}

AlertResponse displayAlert(const std::string& header, const std::string& message,
                           const std::string& defaultButton, const std::string& alternateButton) {
    return show({header, message, {defaultButton, alternateButton}});
}

ScriptedAlerts::ScriptedAlerts() {
    // The lambda captures this, so the object must stay alive while installed; overlapping
    // instances put back the right responder only when destroyed in the reverse order of creation.
    previous = setAlertResponder([this](const AlertRequest& r) { return answer(r); });
}

ScriptedAlerts::~ScriptedAlerts() {
    setAlertResponder(previous);
}

void ScriptedAlerts::push(AlertResponse a) {
    std::lock_guard<std::mutex> lock(mutex);
    answers.push_back(a);
}

void ScriptedAlerts::setOnShow(std::function<void(const AlertRequest&)> hook) {
    std::lock_guard<std::mutex> lock(mutex);
    onShow = std::move(hook);
}

std::vector<AlertRequest> ScriptedAlerts::requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

size_t ScriptedAlerts::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded.size();
}

// The request is recorded and the answer taken under the lock, but the hook is copied and run
// after unlocking, so it may show another alert that re-enters answer without deadlocking.
AlertResponse ScriptedAlerts::answer(const AlertRequest& request) {
    std::function<void(const AlertRequest&)> hook;
    AlertResponse a = AlertResponse::defaultButton;
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back(request);
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        hook = onShow;
    }
    if (hook) hook(request);
    return a;
}

} // namespace qxsys
