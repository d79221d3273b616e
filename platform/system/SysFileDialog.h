#pragma once
// The desktop's file dialog: an open, save or folder dialog shown by a dialog program of the
// desktop (zenity, or kdialog), started as a child process with an argument vector (no shell),
// its answer read from its standard output. The caller polls it, so its own window keeps
// drawing while the dialog is open.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qxsys {

struct FileDialogRequest {
    enum class Kind { open, save, folder };
    Kind kind = Kind::open;
    std::string title;
    std::string folder;      // the folder it starts in; empty: the program's choice
    std::string defaultName; // save dialogs: the name it offers
    // file types: description and extension without dot
    std::vector<std::pair<std::string, std::string>> filters;
};

// The dialog program found on PATH: "zenity" or "kdialog" as its name, with its full path; both
// empty when neither is installed. kdialog is preferred on a KDE desktop, zenity elsewhere.
struct FileDialogProgram {
    std::string name;
    std::string path;
};
FileDialogProgram findFileDialogProgram();

// The arguments that show the request with that program (arguments[0] is the program's name);
// none for an unknown program.
std::vector<std::string> fileDialogArguments(const std::string& program, const FileDialogRequest& request);

// One dialog program run. Not copyable; the destructor ends a dialog that is still open.
class FileDialogProcess {
public:
    enum class State { notStarted, running, chosen, cancelled, failed };

    FileDialogProcess() = default;
    ~FileDialogProcess();
    FileDialogProcess(const FileDialogProcess&) = delete;
    FileDialogProcess& operator=(const FileDialogProcess&) = delete;

    // Starts executable with the arguments as they are (arguments[0] is its name), standard input
    // from /dev/null, standard output to a pipe of this object's, standard error dropped, no other
    // descriptor inherited. False when it could not be started.
    bool start(const std::string& executable, const std::vector<std::string>& arguments);
    // Never blocks: takes what the program wrote and, once it has ended, its answer: chosen (exit
    // status 0 with a path), cancelled (status 1, or 0 without a path) or failed (anything else).
    State poll();
    State state() const { return current; }
    // the chosen path: the first line of the output
    const std::string& path() const { return chosen; }
    // the exit status of a failed run (-1 when it ended by a signal)
    int exitStatus() const { return status; }
    // Ends a dialog that is still open (cancelled).
    void cancel();

private:
    void drain();
    void finish(int waitStatus);

    pid_t pid = -1;
    int out = -1;
    bool outputEnded = false;
    std::string output;
    std::string chosen;
    State current = State::notStarted;
    int status = 0;
};

} // namespace qxsys
