#pragma once
// Modal alerts: a notice with one button, or a question with a default and an alternate
// button. A responder answers them: the default one prints to stderr and gives the safe
// answer; tests install scripted responders. Any thread; each call blocks until answered.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qxsys {

struct AlertRequest {
    std::string header;
    std::string message;
    std::vector<std::string> buttons; // default first
};

enum class AlertResponse { defaultButton, alternateButton, notShown };

using AlertResponder = std::function<AlertResponse(const AlertRequest&)>;

// Installs a responder (empty: the default one); returns the previous.
AlertResponder setAlertResponder(AlertResponder responder);

// notShown when a text is not valid UTF-8.
AlertResponse displayNotice(const std::string& header, const std::string& message);
AlertResponse displayAlert(const std::string& header, const std::string& message,
                           const std::string& defaultButton, const std::string& alternateButton);

bool isValidUtf8(const std::string& text);

// A window of the program's own that shows notices (an open editor). With the default responder a
// notice goes to stderr and to the window that registered or was activated last; the window is told
// on the alerting thread and must not block (it queues the text and shows it on its own thread).
using NoticeWindow = std::function<void(const std::string& message)>;
int addNoticeWindow(NoticeWindow window);
void removeNoticeWindow(int id);
// the user turned to that window: it shows the next notices
void activateNoticeWindow(int id);

// Scripted answers for tests: records every request and answers from a queue (the default
// button when empty). Installs itself while alive; thread-safe.
class ScriptedAlerts {
public:
    ScriptedAlerts();
    ~ScriptedAlerts();
    ScriptedAlerts(const ScriptedAlerts&) = delete;
    ScriptedAlerts& operator=(const ScriptedAlerts&) = delete;

    void push(AlertResponse answer);
    // Called inside each alert before it is answered (e.g. to re-enter).
    void setOnShow(std::function<void(const AlertRequest&)> hook);
    std::vector<AlertRequest> requests() const;
    size_t count() const;

private:
    AlertResponse answer(const AlertRequest& request);

    mutable std::mutex mutex;
    std::deque<AlertResponse> answers;
    std::vector<AlertRequest> recorded;
    std::function<void(const AlertRequest&)> onShow;
    AlertResponder previous;
};

} // namespace qxsys
