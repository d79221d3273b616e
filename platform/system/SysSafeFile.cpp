#include "SysSafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <utility>

namespace qxsys {
namespace {

// as the kernel follows links
constexpr int kMaxLinks = 40;

std::string systemReason(int error) {
    return std::strerror(error);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int next = -1) {
        if (fd >= 0) ::close(fd);
        fd = next;
    }
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

bool sticky(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

} // namespace

// Where a path leads, walked name by name from descriptors of its folders, so that nothing looked
// up later can take another way: the destination's folder (held open), the name in it, and what
// is there now.
struct SysSafeFile::Place {
    int folder = -1;
    std::string folderText; // the folder as the user would name it, for messages
    std::string name;
    bool exists = false;
    // a link to a device or a pipe, which the kernel follows when it is opened (/proc/PID/fd/N)
    bool throughLink = false;
    // a descriptor of this process (/dev/stdout, /proc/self/fd/N): the caller's, written through
    int callerFd = -1;
    struct stat info {};
    struct stat folderInfo {};
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (folder >= 0) ::close(folder);
    }
    bool regular() const { return !exists || S_ISREG(info.st_mode); }
};

namespace {

// The kernel's rule for links in shared folders (fs.protected_symlinks), also for root: in a
// folder everyone may write that has the sticky bit, a link is followed only when it belongs to
// the user or to the folder's owner.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    return !sticky(folder) || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

bool sameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `folder` is this process's own folder of descriptors (/proc/self/fd, or a thread's), by
// what it is rather than by its name: in a PID namespace that sees an outer /proc, the process's
// number there is not getpid().
bool ownDescriptors(int folder) {
    struct statfs fs {};
    if (fstatfs(folder, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
    struct stat here {
    }, own{};
    if (fstat(folder, &here) != 0) return false;
    if (stat("/proc/self/fd", &own) == 0 && sameNode(here, own)) return true;
    // a thread's: the fd folder of a folder in /proc/self/task
    const int kDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
    Descriptor task(openat(folder, "..", kDirectory));
    if (task.get() < 0) return false;
    Descriptor tasks(openat(task.get(), "..", kDirectory)), fds(openat(task.get(), "fd", kDirectory));
    struct stat up {
    }, again{}, ownTasks{};
    return tasks.get() >= 0 && fds.get() >= 0 && fstat(tasks.get(), &up) == 0 &&
           fstat(fds.get(), &again) == 0 && stat("/proc/self/task", &ownTasks) == 0 &&
           sameNode(up, ownTasks) && sameNode(again, here);
}

std::deque<std::string> namesIn(const std::string& path) {
    std::deque<std::string> names;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

} // namespace

bool SysSafeFile::walk(const std::string& path, Place& place, std::string& why) {
    const int kDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (path.empty()) return why = "no file named", false;
    if (path.back() == '/') return why = "it is a folder", false;
    Descriptor folder(::open(path[0] == '/' ? "/" : ".", kDirectory));
    if (folder.get() < 0) return why = systemReason(errno), false;
    std::string shown = path[0] == '/' ? "/" : "";
    std::deque<std::string> names = namesIn(path);
    if (names.empty()) return why = "it is a folder", false;
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        const bool last = names.empty();
        if (name == ".") {
            if (last) return why = "it is a folder", false;
            continue;
        }
        struct stat st {};
        // only the kernel's own names of descriptors: decimal, no sign, no leading zero
        if (last && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
            name.size() < 10 && (name[0] != '0' || name.size() == 1) && ownDescriptors(folder.get())) {
            // a descriptor the caller handed over: written through, never replaced or made
            place.callerFd = std::stoi(name);
        } else if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && !last) {
                std::string missing = joined(shown, name);
                for (size_t i = 0; i + 1 < names.size(); ++i) missing = joined(missing, names[i]);
                return why = "its folder '" + missing + "' does not exist", false;
            }
            if (error != ENOENT) return why = systemReason(error), false;
            place.exists = false;
        } else if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return why = "its links lead round in a circle", false;
            struct stat folderInfo {};
            if (fstat(folder.get(), &folderInfo) != 0) return why = systemReason(errno), false;
            if (!mayFollow(st, folderInfo))
                return why = (joined(shown, name) == path ? std::string("it")
                                                          : "'" + joined(shown, name) + "'") +
                             " is a link another user made in a shared folder; it is not followed",
                       false;
            struct stat target {};
            struct statfs fs {};
            if (last && fstatfs(folder.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
                fstatat(folder.get(), name.c_str(), &target, 0) == 0 && !S_ISREG(target.st_mode) &&
                !S_ISDIR(target.st_mode)) {
                // a device or a pipe only the kernel can name (/proc/PID/fd/1 -> pipe:[N])
                place.exists = true;
                place.throughLink = true;
                place.info = target;
            } else {
                char text[PATH_MAX];
                const ssize_t n = readlinkat(folder.get(), name.c_str(), text, sizeof text - 1);
                if (n <= 0) return why = systemReason(n < 0 ? errno : ENOENT), false;
                const std::string next(text, size_t(n));
                std::deque<std::string> more = namesIn(next);
                if (next.back() == '/' && last) return why = "it is a folder", false;
                if (more.empty() && next[0] != '/') return why = "it is a folder", false;
                names.insert(names.begin(), more.begin(), more.end());
                if (next[0] == '/') {
                    folder.reset(::open("/", kDirectory));
                    if (folder.get() < 0) return why = systemReason(errno), false;
                    shown = "/";
                }
                if (names.empty()) return why = "it is a folder", false;
                continue;
            }
        } else if (S_ISDIR(st.st_mode)) {
            if (last) return why = "it is a folder", false;
            folder.reset(openat(folder.get(), name.c_str(), kDirectory | O_NOFOLLOW));
            if (folder.get() < 0) return why = systemReason(errno), false;
            shown =
                name == ".." && (shown.empty() || shown == "/") ? joined(shown, "..") : joined(shown, name);
            continue;
        } else if (!last) {
            return why = "'" + joined(shown, name) + "' is no folder", false;
        } else {
            place.exists = true;
            place.info = st;
        }
        if (name == "..") return why = "it is a folder", false;
        if (fstat(folder.get(), &place.folderInfo) != 0) return why = systemReason(errno), false;
        place.folderText = shown.empty() ? "." : shown;
        place.name = name;
        if (place.folder >= 0) ::close(place.folder);
        place.folder = folder.release();
        return true;
    }
    return why = "it is a folder", false;
}

namespace {

// The longest name the destination's folder takes (255 where it cannot tell).
size_t nameLimit(int folder) {
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

// What every temporary of a destination starts with: the name, cut so that the stem, the process
// and a counter fit whatever legal name the destination has.
std::string temporaryStem(int folder, const std::string& name) {
    const size_t room = nameLimit(folder) - std::strlen("..tmp-4294967295-4294967295");
    std::string stem = ".";
    stem.append(name, 0, std::min(name.size(), room));
    return stem + ".tmp-";
}

// Temporaries of this destination whose writer is gone (a process killed outright leaves its
// temporary): removed. Those of a live process, this one included, stay.
void removeStaleTemporaries(int folder, const std::string& destination) {
    const std::string stem = temporaryStem(folder, destination);
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return;
    }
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
        struct stat st {};
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
    closedir(dir);
}

// The temporaries being written, for a signal handler to remove: a slot is claimed (1), its
// folder and name written, then made ready (2).
struct TemporarySlot {
    std::atomic<int> state{0};
    int folder = -1;
    char name[NAME_MAX + 1];
};
TemporarySlot temporaries[8];

int rememberTemporary(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return -1;
    for (int i = 0; i < int(std::size(temporaries)); ++i) {
        int free = 0;
        if (!temporaries[i].state.compare_exchange_strong(free, 1)) continue;
        temporaries[i].folder = folder;
        std::memcpy(temporaries[i].name, name.c_str(), name.size() + 1);
        temporaries[i].state.store(2);
        return i;
    }
    return -1; // no room: a later write of the destination removes it if it is left
}

void forgetTemporary(int slot) {
    if (slot >= 0) temporaries[slot].state.store(0);
}

void removeTemporariesAndExit(int signal) {
    SysSafeFile::removeTemporaries();
    _exit(128 + signal);
}

// A termination signal that lands while a file is written into in place is acted on once the
// copy is over: a file is never left half old, half new. Each side stores before it checks the
// other's, so one of them always sees the signal, whichever thread it lands on.
std::atomic<int> copying{0}; // copies under way
std::atomic<int> heldSignal{0};
// for tests: the copy stops itself after its first write (set by the programs only)
bool stopInCopy = false;
// how the program tells a failure (set by the programs only)
SysSafeFile::Teller teller = nullptr;

void onTerminationSignal(int signal) {
    heldSignal.store(signal);
    if (copying.load() > 0) return;
    removeTemporariesAndExit(signal);
}

// A copy that failed is told before a signal it held ends the program: the file was changed, or
// its content kept beside it, and the caller would not get to say so.
class SignalsHeld {
public:
    SignalsHeld() { copying.fetch_add(1); }
    ~SignalsHeld() {
        // told while the signal is still held, so that no other one ends the program mid-line
        const bool told = copying.load() == 1 && tell();
        if (copying.fetch_sub(1) == 1 && heldSignal.load()) {
            if (!told) tell();
            removeTemporariesAndExit(heldSignal.load());
        }
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // the line the caller would print, when the copy failed
    std::string failure;

private:
    bool tell() const {
        if (!heldSignal.load() || failure.empty() || !teller) return false;
        teller(failure);
        return true;
    }
};

// Copies the whole of `from` into `to`: at `at`, or through the descriptor's own offset and flags
// when `at` is negative. The room is reserved and the size limit checked first, so that a full
// disk or "File too large" fails before a byte changes; `changed` tells whether any did.
bool copyContent(int from, int to, off_t at, std::string& why, bool& changed) {
    changed = false;
    struct stat source {
    }, target{};
    if (fstat(from, &source) != 0 || fstat(to, &target) != 0) return why = systemReason(errno), false;
    const off_t length = source.st_size;
    off_t start = at;
    if (start < 0) start = (fcntl(to, F_GETFL) & O_APPEND) ? target.st_size : lseek(to, 0, SEEK_CUR);
    if (start < 0) return why = systemReason(errno), false;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(start) + rlim_t(length) > limit.rlim_cur)
        return why = systemReason(EFBIG), false;
    // where the file system cannot reserve, the copy goes on as it would have
    if (length > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, start, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        // What a failed reservation took past the end stays with the file (ext4): a cut to the
        // length it has gives it back, where a hole punched past the end does nothing.
        if (fstat(to, &target) == 0) (void)!ftruncate(to, target.st_size);
        return why = systemReason(error), false;
    }
    char buffer[65536];
    for (off_t done = 0; done < length;) {
        const ssize_t n = pread(from, buffer, size_t(std::min<off_t>(sizeof buffer, length - done)), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return why = systemReason(n < 0 ? errno : EIO), false;
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = at < 0 ? ::write(to, buffer + put, size_t(n - put))
                                     : pwrite(to, buffer + put, size_t(n - put), at + done + put);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return why = systemReason(w < 0 ? errno : EIO), false;
            changed = true;
            put += w;
            if (stopInCopy) raise(SIGSTOP), stopInCopy = false;
        }
        done += n;
    }
    return true;
}

// A name beside the destination, no temporary's, for content kept when the file could not take it.
std::string keepBeside(int folder, const std::string& name, const std::string& temporary) {
    const std::string base =
        name.substr(0, std::min(name.size(), nameLimit(folder) - std::strlen(".new-99"))) + ".new";
    for (int n = 1; n < 100; ++n) {
        const std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
        if (linkat(folder, temporary.c_str(), folder, kept.c_str(), 0) == 0) return kept;
        if (errno != EEXIST) return {};
    }
    return {};
}

int createTemporary(int folder, const std::string& destination, mode_t mode, std::string& temporary,
                    int& slot) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = temporaryStem(folder, destination) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem + std::to_string(counter.fetch_add(1));
        // known before it exists, so that no signal finds it unknown
        slot = rememberTemporary(folder, temporary);
        const int fd =
            openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
void syncFolder(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// Attributes a new file would not get: an ACL, user or trusted attributes (the security label is
// given to every new file by the system's policy). /proc names the file without following it.
bool hasOwnAttributes(const SysSafeFile::Place& place) {
    const std::string path = "/proc/self/fd/" + std::to_string(place.folder) + "/" + place.name;
    char names[4096];
    const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    if (n < 0) return errno == ERANGE;
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1)
        if (std::strncmp(names + at, "security.", 9) != 0) return true;
    return false;
}

// Opens a device or a pipe to be written in place; a pipe with no reader fails at once (ENXIO)
// instead of waiting, and blocks as usual once opened.
int openInPlace(const SysSafeFile::Place& place) {
    const int fd =
        openat(place.folder, place.name.c_str(),
               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (place.throughLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || st.st_ino != place.info.st_ino ||
        st.st_dev != place.info.st_dev) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// What a destination that is no regular file is, in a message.
std::string kindOf(const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a terminal or a device that cannot seek";
}

std::string inPlaceReason(int error, const struct stat& st) {
    if (error == ENXIO && S_ISSOCK(st.st_mode)) return "it is a socket, which is not opened as a file";
    if (error == ENXIO) return "no process reads this pipe";
    if (error == ESTALE) return "it was replaced while it was being written";
    return systemReason(error);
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
        ::close(copy);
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

bool SysSafeFile::check(const std::string& path, std::string& error, const std::vector<Input>& reads,
                        bool mustSeek) {
    Place place;
    return checkPlace(path, place, error, reads, mustSeek);
}

bool SysSafeFile::checkPlace(const std::string& path, Place& place, std::string& error,
                             const std::vector<Input>& reads, bool mustSeek) {
    auto refuse = [&](const std::string& why) {
        error = failure(path, why);
        return false;
    };
    std::string why;
    if (!walk(path, place, why)) return refuse(why);
    const struct stat& existing = place.info;

    if (place.callerFd >= 0) {
        // the caller's own grant: written as the shell opened it, with its offset and flags
        const std::string descriptor = "descriptor " + std::to_string(place.callerFd);
        const int flags = fcntl(place.callerFd, F_GETFL);
        if (flags < 0) return refuse(descriptor + " is not open");
        if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH))
            return refuse(descriptor + " is not open for writing");
        if (fstat(place.callerFd, &place.info) != 0) return refuse(systemReason(errno));
        place.exists = true;
        // a regular file gets the content once it is whole, however it was made
        if (mustSeek && !S_ISREG(existing.st_mode) && lseek(place.callerFd, 0, SEEK_CUR) < 0)
            return refuse("it is " + kindOf(existing) +
                          ", and this format is finished by going back to its start; write a file");
    } else if (!place.regular()) {
        const bool stream = S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode);
        if (faccessat(place.folder, place.name.c_str(), W_OK,
                      AT_EACCESS | (place.throughLink ? 0 : AT_SYMLINK_NOFOLLOW)) != 0)
            return refuse(errno == EACCES ? "you may not write it (Permission denied)" : systemReason(errno));
        bool seekable = !stream;
        if (mustSeek && S_ISCHR(existing.st_mode)) {
            // a terminal cannot seek, /dev/null can; opening a device to ask changes nothing
            const int fd = openInPlace(place);
            seekable = fd >= 0 && lseek(fd, 0, SEEK_CUR) >= 0;
            if (fd >= 0) ::close(fd);
        }
        if (mustSeek && !seekable)
            return refuse("it is " + kindOf(existing) +
                          ", and this format is finished by going back to its start; write a file");
        // The kernel's rule for FIFOs in shared folders (fs.protected_fifos), also for root: only
        // one of the user's own or of the folder's owner is opened.
        if (S_ISFIFO(existing.st_mode) && !place.throughLink && sticky(place.folderInfo) &&
            existing.st_uid != geteuid() && existing.st_uid != place.folderInfo.st_uid)
            return refuse("it is a FIFO of another user in a shared folder");
    } else {
        if (place.exists) {
            // The kernel's own answer: whether the user may open it for writing (permissions, a
            // read-only or immutable file system or file, append-only). Nothing is changed.
            const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            const int fd = openat(place.folder, place.name.c_str(), flags);
            if (fd >= 0) {
                ::close(fd);
            } else if (errno == EPERM) {
                const int append = openat(place.folder, place.name.c_str(), flags | O_APPEND);
                if (append >= 0) ::close(append);
                return refuse(append >= 0 ? "it is append-only: it may only grow, not be written anew"
                                          : systemReason(EPERM));
            } else if (errno == EACCES) {
                return refuse("you may not write it (Permission denied)");
            } else if (errno != ETXTBSY) { // a running program is replaced, never written into
                return refuse(systemReason(errno));
            }
        }
        // a new file, or the temporary the content is made in, is made in the folder
        if (faccessat(place.folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return refuse(errno == EACCES ? "you may not write in its folder '" + place.folderText +
                                                "' (Permission denied)"
                                          : systemReason(errno));
        if (place.name.size() > nameLimit(place.folder)) return refuse(systemReason(ENAMETOOLONG));
        // The kernel's rule for files in shared folders (fs.protected_regular), also for root: in a
        // folder everyone may write that has the sticky bit, only a file of the user's own or of
        // the folder's owner is written.
        if (place.exists && sticky(place.folderInfo) && existing.st_uid != geteuid() &&
            existing.st_uid != place.folderInfo.st_uid)
            return refuse("it belongs to another user in a shared folder");
    }

    struct stat program {};
    if (place.exists && stat("/proc/self/exe", &program) == 0 && program.st_dev == existing.st_dev &&
        program.st_ino == existing.st_ino) {
        char text[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", text, sizeof text - 1);
        return refuse("it is the running program" + (n > 0 ? " '" + std::string(text, size_t(n)) + "'" : "") +
                      ", which it would overwrite; choose another file");
    }
    for (const Input& read : reads) {
        struct stat st {};
        if (!read.path.empty() && place.exists && stat(read.path.c_str(), &st) == 0 &&
            st.st_dev == existing.st_dev && st.st_ino == existing.st_ino)
            return refuse("it is the same file as " + read.what + " '" + read.path +
                          "', which it would overwrite; choose another file");
    }
    return true;
}

SysSafeFile::Pending::Pending() = default;

SysSafeFile::Pending::~Pending() {
    abandon();
}

bool SysSafeFile::Pending::open(const std::string& path, std::string& error, const std::vector<Input>& reads,
                                mode_t newMode) {
    abandon();
    named = path;
    place = std::make_unique<Place>();
    if (!checkPlace(path, *place, error, reads, false)) return false;
    if (place->callerFd >= 0) {
        const int copy = fcntl(place->callerFd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return fail(systemReason(errno), error);
        if (!S_ISREG(place->info.st_mode)) {
            descriptor = copy;
            direct = true;
            return true;
        }
        // a file: the content is made aside, then copied through the descriptor whole
        caller = copy;
        descriptor = memfd_create("tessaly2-content", MFD_CLOEXEC);
        if (descriptor < 0) return fail(systemReason(errno), error);
        return true;
    }
    if (!place->regular()) {
        // a device or a pipe cannot be replaced, only written
        descriptor = openInPlace(*place);
        if (descriptor < 0) return fail(inPlaceReason(errno, place->info), error);
        direct = true;
        return true;
    }
    removeStaleTemporaries(place->folder, place->name);
    descriptor = createTemporary(place->folder, place->name, newMode, temporary, slot);
    if (descriptor < 0) return fail(systemReason(errno), error);
    inPlace = false;
    if (place->exists) {
        const struct stat& old = place->info;
        fchmod(descriptor, old.st_mode & 07777);
        struct stat made {};
        fstat(descriptor, &made);
        const bool owned = (made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
                           fchown(descriptor, old.st_uid, old.st_gid) == 0;
        // A rename would take from the file what only it has: its owner or group, its ACL and
        // attributes, its other names.
        inPlace = !owned || old.st_nlink > 1 || hasOwnAttributes(*place);
    }
    return true;
}

bool SysSafeFile::Pending::commit(std::string& error) {
    if (descriptor < 0) return fail(systemReason(EBADF), error);
    std::string why;
    if (caller >= 0) {
        bool changed = false;
        {
            SignalsHeld held;
            if (!copyContent(descriptor, caller, -1, why, changed)) {
                why = (changed ? "it was written in part, not whole: " : "it was not changed: ") + why;
                held.failure = failure(named, why);
            }
        }
        abandon();
        return why.empty() || fail(why, error);
    }
    if (!direct && fsync(descriptor) != 0) why = systemReason(errno);
    if (direct) {
        if (::close(descriptor) != 0) why = systemReason(errno);
        descriptor = -1;
        direct = false;
        return why.empty() || fail(why, error);
    }
    if (why.empty() && inPlace) {
        SignalsHeld held;
        bool changed = false;
        if (!copyIntoPlace(why, changed)) {
            const std::string kept = changed ? keepBeside(place->folder, place->name, temporary) : "";
            if (!changed)
                why = "the file was not changed: " + why;
            else if (kept.empty())
                why = "the file was changed in part: " + why;
            else
                why = "the file was changed in part (" + why + "); its whole new content is in '" +
                      joined(place->folderText, kept) + "'";
            held.failure = failure(named, why);
        }
    } else if (why.empty() &&
               renameat(place->folder, temporary.c_str(), place->folder, place->name.c_str()) != 0) {
        why = systemReason(errno);
    }
    if (!why.empty()) {
        abandon();
        return fail(why, error);
    }
    ::close(descriptor);
    descriptor = -1;
    if (inPlace) unlinkat(place->folder, temporary.c_str(), 0);
    forgetTemporary(slot);
    slot = -1;
    temporary.clear();
    syncFolder(place->folder);
    return true;
}

// The whole content, made and flushed in the temporary, written over the file that was checked
// (never a link or another file put there since), then cut to its length.
bool SysSafeFile::Pending::copyIntoPlace(std::string& why, bool& changed) {
    changed = false;
    Descriptor target(
        openat(place->folder, place->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (target.get() < 0 || fstat(target.get(), &st) != 0) return why = systemReason(errno), false;
    if (!S_ISREG(st.st_mode) || st.st_ino != place->info.st_ino || st.st_dev != place->info.st_dev)
        return why = "it was replaced while it was being written", false;
    if (!copyContent(descriptor, target.get(), 0, why, changed)) return false;
    if (fstat(descriptor, &st) != 0 || ftruncate(target.get(), st.st_size) != 0 || fsync(target.get()) != 0)
        return changed = true, why = systemReason(errno), false;
    return true;
}

void SysSafeFile::Pending::abandon() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (caller >= 0) ::close(caller);
    caller = -1;
    direct = false;
    inPlace = false;
    if (!temporary.empty() && place) unlinkat(place->folder, temporary.c_str(), 0);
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

int SysSafeFile::openBeside(const std::string& path, mode_t newMode, std::string& error) {
    Place place;
    std::string why;
    if (!walk(path, place, why)) return error = failure(path, why), -1;
    if (place.callerFd >= 0 || !place.regular()) return error = failure(path, "it is no regular file"), -1;
    const int fd = openat(place.folder, place.name.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newMode);
    if (fd < 0) return error = failure(path, systemReason(errno)), -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "it is no regular file";
    else if (sticky(place.folderInfo) && st.st_uid != geteuid() && st.st_uid != place.folderInfo.st_uid)
        why = "it belongs to another user in a shared folder";
    if (why.empty()) return fd;
    ::close(fd);
    error = failure(path, why);
    return -1;
}

void SysSafeFile::removeTemporaries() {
    for (auto& t : temporaries)
        if (t.state.load() == 2) unlinkat(t.folder, t.name, 0);
}

void SysSafeFile::removeTemporariesOnSignals(Teller tell) {
    teller = tell;
    signal(SIGXFSZ, SIG_IGN);
    stopInCopy = std::getenv("TESSALY2_TEST_STOP_IN_COPY") != nullptr;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

} // namespace qxsys
