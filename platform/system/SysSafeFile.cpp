#include "SysSafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace qxsys {
namespace {

// as the kernel follows links
constexpr int kMaxLinks = 40;

std::string systemReason(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link at `path` leads to, link by link, each relative to its own folder, so that the
// link stays and its target gets the content, also a target not there yet; `path` itself when it
// is no link. False (errno ELOOP) for links that lead round in a circle.
bool destinationOf(const std::string& path, std::string& destination) {
    std::string at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            if (errno == ELOOP) return false;
            destination = at;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            destination = at;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            destination = at;
            return true;
        }
        const std::string next(target, size_t(n));
        at = next[0] == '/' ? next : folderOf(at) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// The longest name the destination's folder takes (255 where it cannot tell).
size_t nameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

// What every temporary of a destination starts with: the name, cut so that the stem, the process
// and a counter fit whatever legal name the destination has.
std::string temporaryStem(const std::string& destination) {
    const std::string name = nameOf(destination);
    const size_t room = nameLimit(folderOf(destination)) - std::strlen("..tmp-4294967295-4294967295");
    return "." + name.substr(0, std::min(name.size(), room)) + ".tmp-";
}

// Temporaries of this destination whose writer is gone (a process killed outright leaves its
// temporary): removed. Those of a live process, this one included, stay.
void removeStaleTemporaries(const std::string& destination) {
    const std::string folder = folderOf(destination), stem = temporaryStem(destination);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem.size(), stem) != 0) continue;
        // exactly PID-N after the stem
        const std::string rest = name.substr(stem.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos ||
            rest.find('-', dash + 1) != std::string::npos || dash > 10)
            continue;
        const pid_t pid = pid_t(std::stol(rest.substr(0, dash)));
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(dir);
}

// The temporaries being written, for a signal handler to remove: a slot is claimed (1), its path
// written, then made ready (2).
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TemporarySlot temporaries[8];

int rememberTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(temporaries)); ++i) {
        int free = 0;
        if (!temporaries[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].state.store(2);
        return i;
    }
    return -1; // no room: a later write of the destination removes it if it is left
}

void forgetTemporary(int slot) {
    if (slot >= 0) temporaries[slot].state.store(0);
}

void removeTemporariesAndExit(int signal) {
    for (auto& t : temporaries)
        if (t.state.load() == 2) unlink(t.path);
    _exit(128 + signal);
}

int createTemporary(const std::string& destination, mode_t mode, std::string& temporary, int& slot) {
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        folderOf(destination) + "/" + temporaryStem(destination) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem + std::to_string(counter.fetch_add(1));
        // known before it exists, so that no signal finds it unknown
        slot = rememberTemporary(temporary);
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        const int why = errno;
        forgetTemporary(slot);
        slot = -1;
        if (why != EEXIST) return errno = why, -1;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself last across a crash; a folder that cannot be synced changes nothing.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool SysSafeFile::writeAll(int fd, const void* bytes, size_t size, std::string& error) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = systemReason(n < 0 ? errno : EIO);
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

std::FILE* SysSafeFile::streamOn(int fd) {
    const int copy = dup(fd);
    // read back where the descriptor allows it (a temporary does; a device may be write-only)
    std::FILE* stream = copy >= 0 ? fdopen(copy, "w+b") : nullptr;
    if (!stream && copy >= 0 && errno == EINVAL) stream = fdopen(copy, "wb");
    if (!stream && copy >= 0) {
        const int why = errno;
        close(copy);
        errno = why;
    }
    return stream;
}

bool SysSafeFile::sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string SysSafeFile::failure(const std::string& path, const std::string& why) {
    return "cannot write '" + path + "': " + why;
}

std::string SysSafeFile::reason(const std::string& path, const std::string& error) {
    if (error.empty()) return "the content could not be made";
    const std::string head = failure(path, "");
    return error.rfind(head, 0) == 0 ? error.substr(head.size()) : error;
}

bool SysSafeFile::check(const std::string& path, std::string& error, const std::vector<Input>& reads) {
    auto refuse = [&](const std::string& why) {
        error = failure(path, why);
        return false;
    };
    if (path.empty()) return refuse("no file named");
    std::string destination;
    if (!destinationOf(path, destination)) return refuse("its links lead round in a circle");
    const std::string name = nameOf(destination), folder = folderOf(destination);
    if (name.empty() || name == "." || name == "..") return refuse("it is a folder");

    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0)
        return refuse(errno == ENOENT ? "its folder '" + folder + "' does not exist" : systemReason(errno));
    if (!S_ISDIR(folderInfo.st_mode)) return refuse("'" + folder + "' is no folder");
    if (name.size() > nameLimit(folder)) return refuse(systemReason(ENAMETOOLONG));

    struct stat existing {};
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return refuse("it is a folder");
    if (exists && faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(errno == EACCES ? "you may not write it (Permission denied)" : systemReason(errno));
    // a new file, or the temporary that replaces a regular one, is made in the folder
    if ((!exists || S_ISREG(existing.st_mode)) &&
        faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return refuse(errno == EACCES ? "you may not write in its folder '" + folder + "' (Permission denied)"
                                      : systemReason(errno));
    // In a folder everyone may write, a rename would replace another user's file and make it ours.
    const uid_t user = geteuid();
    if (exists && S_ISREG(existing.st_mode) && (folderInfo.st_mode & S_ISVTX) && existing.st_uid != user &&
        folderInfo.st_uid != user)
        return refuse("it belongs to another user in a shared folder");

    for (const Input& read : reads)
        if (!read.path.empty() && sameFile(path, read.path))
            return refuse("it is the same file as " + read.what + " '" + read.path +
                          "', which it would overwrite; choose another file");
    return true;
}

SysSafeFile::Pending::~Pending() {
    abandon();
}

bool SysSafeFile::Pending::open(const std::string& path, std::string& error, const std::vector<Input>& reads,
                                mode_t newMode) {
    abandon();
    named = path;
    if (!check(path, error, reads)) return false;
    if (!destinationOf(path, destination)) return check(path, error, reads);
    struct stat existing {};
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // a device or a pipe cannot be replaced, only written
        descriptor = ::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) return fail(systemReason(errno), error);
        direct = true;
        return true;
    }
    removeStaleTemporaries(destination);
    descriptor = createTemporary(destination, newMode, temporary, slot);
    if (descriptor < 0) return fail(systemReason(errno), error);
    if (exists) {
        // the new content takes the old file's place with its mode, and its owner where allowed
        fchmod(descriptor, existing.st_mode & 07777);
        (void)!fchown(descriptor, existing.st_uid, existing.st_gid);
    }
    return true;
}

bool SysSafeFile::Pending::commit(std::string& error) {
    if (descriptor < 0) return fail(systemReason(EBADF), error);
    std::string why;
    if (!direct && fsync(descriptor) != 0) why = systemReason(errno);
    if (close(descriptor) != 0 && why.empty()) why = systemReason(errno);
    descriptor = -1;
    if (direct) {
        direct = false;
        return why.empty() || fail(why, error);
    }
    if (why.empty() && rename(temporary.c_str(), destination.c_str()) != 0) why = systemReason(errno);
    if (!why.empty()) {
        abandon();
        return fail(why, error);
    }
    forgetTemporary(slot);
    slot = -1;
    temporary.clear();
    syncFolder(folderOf(destination));
    return true;
}

void SysSafeFile::Pending::abandon() {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    direct = false;
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
    forgetTemporary(slot);
    slot = -1;
}

bool SysSafeFile::Pending::fail(const std::string& why, std::string& error) {
    error = failure(named, why);
    return false;
}

bool SysSafeFile::write(const std::string& path, const Writer& write, std::string& error,
                        const std::vector<Input>& reads, mode_t newMode) {
    Pending file;
    if (!file.open(path, error, reads, newMode)) return false;
    std::string why;
    if (!write(file.fd(), why)) {
        file.abandon();
        error = failure(path, why.empty() ? systemReason(EIO) : why);
        return false;
    }
    return file.commit(error);
}

bool SysSafeFile::writeStream(const std::string& path, const StreamWriter& write, std::string& error,
                              const std::vector<Input>& reads, mode_t newMode) {
    return SysSafeFile::write(
        path,
        [&](int fd, std::string& why) {
            std::FILE* stream = streamOn(fd);
            if (!stream) {
                why = systemReason(errno);
                return false;
            }
            errno = 0;
            bool ok = write(stream);
            int reason = ok ? 0 : errno;
            if (std::fflush(stream) != 0 && ok) ok = false, reason = errno;
            std::fclose(stream);
            if (!ok) why = reason ? systemReason(reason) : "the content could not be made";
            return ok;
        },
        error, reads, newMode);
}

bool SysSafeFile::writeBytes(const std::string& path, const void* bytes, size_t size, std::string& error,
                             const std::vector<Input>& reads, mode_t newMode) {
    return write(
        path, [&](int fd, std::string& why) { return writeAll(fd, bytes, size, why); }, error, reads,
        newMode);
}

void SysSafeFile::removeTemporariesOnSignals() {
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

} // namespace qxsys
