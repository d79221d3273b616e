/*
 * Runs a desktop file dialog as a child program and reads the chosen path from its standard
 * output. findFileDialogProgram looks up zenity or kdialog on PATH, preferring kdialog on a KDE
 * desktop, and fileDialogArguments turns a request into that program's argument vector.
 * FileDialogProcess spawns it with a nonblocking pipe, and the caller polls: each poll drains the
 * pipe and reaps the child without blocking. Once the child has exited, its first output line and
 * exit code decide between chosen, cancelled and failed. cancel, also run by the destructor, ends
 * a dialog still running and reaps it.
 */
#include "SysFileDialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace qxsys {

namespace {

// A path answer is one line; more output than this is no answer of a file dialog.
constexpr size_t kMaxOutput = 64 * 1024;

// Returns the first regular executable file of that name found along PATH, or an empty string when
// none is found. A fixed search list is used when PATH is unset or empty.
std::string onPath(const std::string& name) {
    const char* variable = std::getenv("PATH");
    const std::string dirs = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Empty entries are skipped. For "/usr/bin::/bin" the entries are "/usr/bin", "" and "/bin",
    // and the loop ends when find returns npos.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::string();
}

bool onKdeDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // Matched as a substring, so a colon-separated desktop list that names KDE anywhere counts.
    return desktop && std::string(desktop).find("KDE") != std::string::npos;
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A relative location that the program would read as an option gets "./" before it.
std::string asOperand(const std::string& location) {
    // For example "-x.wav" becomes "./-x.wav"; absolute paths never start with '-' and pass
    // unchanged.
    return !location.empty() && location.front() == '-' ? "./" + location : location;
}

std::vector<std::string> zenityArguments(const FileDialogRequest& r) {
    std::vector<std::string> a = {"zenity", "--file-selection"};
    if (!r.title.empty()) a.push_back("--title=" + r.title);
    using Kind = FileDialogRequest::Kind;
    if (r.kind == Kind::save) {
        a.push_back("--save");
        a.push_back("--confirm-overwrite");
    } else if (r.kind == Kind::folder) {
        a.push_back("--directory");
    }
    // a name after the folder is offered for a save; a folder alone (ending in '/') is opened
    const std::string start = withSlash(r.folder) + (r.kind == Kind::save ? r.defaultName : std::string());
    // The attached "--filename=" form keeps the location inside one argument, so it is never read
    // as an option of its own.
    if (!start.empty()) a.push_back("--filename=" + start);
    if (r.kind != Kind::folder)
        for (const auto& [description, extension] : r.filters)
            if (!extension.empty()) a.push_back("--file-filter=" + description + " | *." + extension);
    return a;
}

std::vector<std::string> kdialogArguments(const FileDialogRequest& r) {
    std::vector<std::string> a = {"kdialog"};
    if (!r.title.empty()) {
        a.push_back("--title");
        a.push_back(r.title);
    }
    using Kind = FileDialogRequest::Kind;
    std::string start = withSlash(r.folder);
    if (r.kind == Kind::save) start += r.defaultName;
    // The start location is always passed because it sits in a fixed position before the filter;
    // "." is used when neither a folder nor a name is given.
    if (start.empty()) start = ".";
    a.push_back(r.kind == Kind::save     ? "--getsavefilename"
                : r.kind == Kind::folder ? "--getexistingdirectory"
                                         : "--getopenfilename");
    a.push_back(asOperand(start));
    if (r.kind != Kind::folder) {
        std::string filter;
        for (const auto& [description, extension] : r.filters) {
            if (extension.empty()) continue;
            if (!filter.empty()) filter += '\n';
            // All filters share one argument, one "*.ext|description" per line.
            filter += "*." + extension + "|" + description;
        }
        if (!filter.empty()) a.push_back(filter);
    }
    return a;
}

} // namespace

FileDialogProgram findFileDialogProgram() {
    // zenity is tried first unless the desktop is KDE. The first one found is returned with its
    // full path, or an empty result when neither is found.
    const char* order[2] = {"zenity", "kdialog"};
    if (onKdeDesktop()) std::swap(order[0], order[1]);
    for (const char* name : order) {
        const std::string path = onPath(name);
        if (!path.empty()) return {name, path};
    }
    return {};
}

// Unknown program names yield an empty vector, which start refuses.
std::vector<std::string> fileDialogArguments(const std::string& program, const FileDialogRequest& request) {
    if (program == "zenity") return zenityArguments(request);
    if (program == "kdialog") return kdialogArguments(request);
    return {};
}

FileDialogProcess::~FileDialogProcess() {
    cancel();
}

bool FileDialogProcess::start(const std::string& executable, const std::vector<std::string>& arguments) {
    // A running dialog must be polled to its end or cancelled before another can start.
    if (current == State::running || executable.empty() || arguments.empty()) return false;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except for its standard output: dup2 makes
    // that copy without close-on-exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads nothing on stdin and its stderr is discarded, so only its answer reaches the
    // pipe.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // the caller's descriptors (its display connection, files, sockets) stay its own
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with no blocked signals and default handlers for these signals, whatever
    // this process masks or ignores; ignored dispositions would otherwise carry across exec into
    // the dialog.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once, so reads see end of file once every process holding
    // that end has closed it.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    // Nonblocking reads let poll take whatever is there without waiting on the dialog.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid = child;
    out = fds[0];
    outputEnded = false;
    output.clear();
    chosen.clear();
    status = 0;
    current = State::running;
    return true;
}

// Reads until the pipe would block or ends. Bytes past kMaxOutput are read and discarded, so the
// child never stalls on a full pipe. Only end of file (read returning 0) closes the descriptor;
// EAGAIN or another error just ends this round.
void FileDialogProcess::drain() {
    if (out < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out, buffer, sizeof(buffer));
        if (n > 0) {
            if (output.size() < kMaxOutput)
                output.append(buffer, std::min(size_t(n), kMaxOutput - output.size()));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) outputEnded = true;
        break;
    }
    if (outputEnded) {
        close(out);
        out = -1;
    }
}

// A waitStatus of -1 means the exit status is unknown: a non-empty first line then counts as exit
// 0, and an empty one as exit 1.
void FileDialogProcess::finish(int waitStatus) {
    pid = -1;
    // whatever is left in the pipe came before the end
    drain();
    if (out >= 0) {
        close(out);
        out = -1;
    }
    // Only the first line is the answer, and a trailing carriage return is dropped: "/a.wav\r\nx"
    // yields "/a.wav".
    const size_t line = output.find('\n');
    chosen = output.substr(0, line);
    if (!chosen.empty() && chosen.back() == '\r') chosen.pop_back();
    const int code = waitStatus < 0          ? (chosen.empty() ? 1 : 0)
                     : WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                                             : -1;
    // Exit 0 with a path means chosen. Exit 1, or exit 0 with nothing printed, means cancelled.
    // Any other code, including -1 for a death by signal, means failed, and that code stays in
    // status.
    if (code == 0 && !chosen.empty()) {
        current = State::chosen;
    } else if (code == 0 || code == 1) {
        chosen.clear();
        current = State::cancelled;
    } else {
        chosen.clear();
        status = code;
        current = State::failed;
    }
}

FileDialogProcess::State FileDialogProcess::poll() {
    if (current != State::running) return current;
    drain();
    int waitStatus = 0;
    // With WNOHANG, r is 0 while the dialog is still running.
    const pid_t r = waitpid(pid, &waitStatus, WNOHANG);
    if (r == pid) {
        finish(waitStatus);
    } else if (r < 0 && errno == ECHILD && outputEnded) {
        // reaped elsewhere (a program that ignores SIGCHLD): the output is all there is to go by
        finish(-1);
    }
    return current;
}

void FileDialogProcess::cancel() {
    if (current == State::running && pid > 0) {
        kill(pid, SIGTERM);
        int waitStatus = 0;
        // SIGTERM is followed by up to 40 checks 5 ms apart, about 200 ms, before SIGKILL and a
        // blocking wait, so the child is reaped either way.
        pid_t r = 0;
        // a dialog ends at once on SIGTERM; one that does not is killed after a moment
        for (int i = 0; i < 40 && (r = waitpid(pid, &waitStatus, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (r == 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
    }
    pid = -1;
    // Output gathered so far goes with the pipe; the chosen path is cleared in every case.
    if (out >= 0) close(out);
    out = -1;
    chosen.clear();
    // Only a dialog still running becomes cancelled; a finished one keeps its state.
    if (current == State::running) current = State::cancelled;
}

} // namespace qxsys
