#include "SysRemoval.h"

#include "SysFileManager.h"
#include "SysPaths.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace qxsys {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders held open at once while a tree goes; deeper ones are found again through "..", checked.
constexpr size_t kOpenFolders = 32;
// No folder on this system is nested deeper than this below "/" when its holders are walked.
constexpr int kMaxAscent = 1 << 16;

class Fd {
public:
    explicit Fd(int descriptor = -1) : fd(descriptor) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    void reset(int descriptor = -1) {
        if (fd >= 0) ::close(fd);
        fd = descriptor;
    }

private:
    int fd;
};

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// The mount a folder lies on. A bind mount keeps the device of the folder it shows, so the
// mount's own id counts too where the kernel tells it.
using Mount = std::pair<dev_t, uint64_t>;

std::optional<Mount> mountOf(int fd) {
#ifdef STATX_MNT_ID
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0)
        return Mount{makedev(sx.stx_dev_major, sx.stx_dev_minor),
                     (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0};
#endif
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Mount{st.st_dev, 0};
}

// "/a/./b/../c" -> "/a/c", by the text alone; "" for a relative path.
std::string lexicalPath(std::string_view path) {
    return normalizedAbsolutePath(path, ParentComponent::climb).value_or(std::string());
}

// The text made absolute against the working folder, as the kernel would read it; "" stays "".
std::string absoluteText(std::string_view written) {
    if (written.empty() || written.front() == '/') return std::string(written);
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return std::string(written);
    return std::string(cwd) + "/" + std::string(written);
}

std::optional<uid_t> parsedUid(const char* value) {
    if (!value || *value < '0' || *value > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0' || parsed >= static_cast<uid_t>(-1)) return std::nullopt;
    return static_cast<uid_t>(parsed);
}

// The user this process acts for: under sudo or pkexec the one who asked, not root. Nothing when
// root was started with a word for it that cannot be read, or with two that disagree: neither
// road sets both, so one of them came from elsewhere.
std::optional<uid_t> userWhoAsked() {
    const uid_t uid = ::getuid();
    if (uid != 0) return uid;
    std::optional<uid_t> asked;
    for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        const std::optional<uid_t> named = parsedUid(value);
        if (!named || (asked && *asked != *named)) return std::nullopt;
        asked = named;
    }
    return asked.value_or(uid);
}

// Only protects: a doubtful word falls back to the real user, whose home is kept as well.
uid_t invokingUser() {
    const uid_t uid = ::getuid();
    if (uid != 0) return uid;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"})
        if (const std::optional<uid_t> named = parsedUid(std::getenv(name))) return *named;
    return uid;
}

// Any effective capability, as the kernel reports it; unknown counts as some.
bool holdsCapabilities() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return true;
    char line[256];
    bool some = true;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "CapEff:", 7) == 0) {
            some = std::strtoull(line + 7, nullptr, 16) != 0;
            break;
        }
    std::fclose(status);
    return some;
}

std::string passwordHomeOf(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

bool isWithin(std::string_view path, std::string_view root) {
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

ResolvedRoot resolveRoot(std::string_view written, RemovalStatus isRoot, RemovalStatus unresolved) {
    ResolvedRoot root;
    std::optional<std::string> resolved = written.empty() ? std::nullopt : resolvedPath(written);
    if (!resolved) {
        root.status = unresolved;
        root.fence = lexicalPath(absoluteText(written));
    } else if (*resolved == "/") {
        root.status = isRoot;
        root.fence = "/";
    } else {
        root.path = *resolved;
    }
    return root;
}

// Opens the folder at the relative path below dirFd, following no link on the way.
Fd openBeneath(int dirFd, const std::string& relative) {
    if (relative.empty()) return Fd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    // Kernels without openat2 (or a filter that forbids it) take the walk below.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EINVAL) return Fd();
#endif
    Fd current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    size_t pos = 0;
    while (current && pos < relative.size()) {
        size_t next = relative.find('/', pos);
        if (next == std::string::npos) next = relative.size();
        const std::string part = relative.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") {
            errno = EXDEV;
            return Fd();
        }
        current = Fd(::openat(current.get(), part.c_str(), kFolderFlags));
    }
    return current;
}

// Whether the folder lies inside the root, judged by walking its holders up to "/".
bool isInside(int fd, const Identity& root) {
    Fd current(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    for (int step = 0; current && step < kMaxAscent; ++step) {
        std::optional<Identity> here = identityOf(current.get());
        if (!here) return false;
        if (*here == root) return true;
        Fd up(::openat(current.get(), "..", kFolderFlags));
        if (!up) return false;
        std::optional<Identity> above = identityOf(up.get());
        if (!above || *above == *here) return false; // "/" reached
        current = std::move(up);
    }
    return false;
}

// Every folder that holds the folder, and the folder itself.
void addWithHolders(const std::string& path, std::set<Identity>& out) {
    if (path.empty()) return;
    Fd current(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A home that is no folder still has folders that hold it.
    if (const size_t slash = path.rfind('/'); !current && errno == ENOTDIR && slash != std::string::npos)
        current =
            Fd(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int step = 0; current && step < kMaxAscent; ++step) {
        std::optional<Identity> here = identityOf(current.get());
        if (!here || !out.insert(*here).second) return;
        current = Fd(::openat(current.get(), "..", kFolderFlags));
    }
}

// The homes and the install prefix as they resolve and as they are written, with every folder
// above them: removals happen inside them, never to them.
std::set<Identity> protectedFolders(const RemovalRoots& roots) {
    std::set<Identity> folders;
    for (const std::string& kept : {roots.home, roots.passwordHome, roots.prefix}) {
        if (kept.empty()) continue;
        if (std::optional<std::string> resolved = resolvedPath(kept)) addWithHolders(*resolved, folders);
        addWithHolders(lexicalPath(absoluteText(kept)), folders);
    }
    return folders;
}

// The names in the folder, without "." and "..".
std::optional<std::vector<std::string>> namesIn(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) return std::nullopt;
    return names;
}

// Removes the entry of the folder and, for a folder, everything in it, depth first and without a
// path: each folder is opened below its parent without following links, checked to be the one
// that was looked at and no protected one (a home moved in meanwhile), and emptied before it goes.
// For a folder without visible entries, the listing judged is the one removed: a name that comes
// after it stays, and the folder with it.
RemovalStatus removeTree(int parentFd, const std::string& name, const struct stat& entry,
                         const std::set<Identity>& protectedIds, RemovalMode mode) {
    const bool onlyHidden = mode == RemovalMode::folderWithoutVisibleEntries;
    if (!S_ISDIR(entry.st_mode)) {
        if (onlyHidden) return RemovalStatus::kept;
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT ? RemovalStatus::removed
                                                                             : RemovalStatus::failed;
    }

    struct Folder {
        Fd fd;
        Identity id;
        Mount mount;
        std::string name;
        std::vector<std::string> entries;
        size_t next = 0;
    };
    std::vector<Folder> stack;
    // Gone is no failure; a different folder under the name (swapped in) is, and so is a folder
    // mounted there: what it shows belongs elsewhere, and it cannot go anyway.
    enum class Entered { yes, gone, failed };
    auto enter = [&](int parent, const std::string& child, const Identity& expected,
                     const std::optional<Mount>& parentMount) {
        Fd fd(::openat(parent, child.c_str(), kFolderFlags));
        if (!fd) return errno == ENOENT ? Entered::gone : Entered::failed;
        if (identityOf(fd.get()) != expected || protectedIds.count(expected)) return Entered::failed;
        const std::optional<Mount> mount = mountOf(fd.get());
        if (!mount || mount != parentMount) return Entered::failed;
        std::optional<std::vector<std::string>> entries = namesIn(fd.get());
        if (!entries) return Entered::failed;
        stack.push_back({std::move(fd), expected, *mount, child, std::move(*entries)});
        return Entered::yes;
    };
    if (const Entered top = enter(parentFd, name, identityOf(entry), mountOf(parentFd)); top != Entered::yes)
        return top == Entered::gone ? RemovalStatus::removed
                                    : (onlyHidden ? RemovalStatus::kept : RemovalStatus::failed);
    if (onlyHidden)
        for (const std::string& child : stack.front().entries)
            if (child[0] != '.') return RemovalStatus::kept;

    bool complete = true;
    while (!stack.empty()) {
        Folder& folder = stack.back();
        if (folder.next < folder.entries.size()) {
            const std::string child = folder.entries[folder.next++];
            struct stat st {};
            if (::fstatat(folder.fd.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                complete = complete && errno == ENOENT;
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(folder.fd.get(), child.c_str(), 0) != 0 && errno != ENOENT) complete = false;
                continue;
            }
            const int parent = folder.fd.get();
            const size_t depth = stack.size();
            if (const Entered entered = enter(parent, child, identityOf(st), folder.mount);
                entered != Entered::yes) {
                complete = complete && entered == Entered::gone;
                continue;
            }
            // Deep trees would run out of descriptors: the folder is found again on the way up.
            if (depth >= kOpenFolders) stack[depth - 1].fd.reset();
            continue;
        }
        Folder done = std::move(stack.back());
        stack.pop_back();
        int parent = parentFd;
        if (!stack.empty()) {
            Folder& above = stack.back();
            if (!above.fd) {
                Fd up(::openat(done.fd.get(), "..", kFolderFlags));
                // Moved while it was emptied: whatever holds it now is not ours to touch.
                if (!up || identityOf(up.get()) != above.id) return RemovalStatus::failed;
                above.fd = std::move(up);
            }
            parent = above.fd.get();
        }
        done.fd.reset();
        if (::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) complete = false;
    }
    return complete ? RemovalStatus::removed : RemovalStatus::failed;
}

} // namespace

const char* removalReason(RemovalStatus status) {
    switch (status) {
    case RemovalStatus::removed:
        return "";
    case RemovalStatus::failed:
        return "could not be removed completely";
    case RemovalStatus::kept:
        return "not an empty folder";
    case RemovalStatus::invalid:
        return "not an absolute path";
    case RemovalStatus::tooLong:
        return "too long";
    case RemovalStatus::outside:
        return "outside the home folder and the install prefix";
    case RemovalStatus::homeIsRoot:
        return "the home folder is /";
    case RemovalStatus::prefixIsRoot:
        return "the install prefix is /";
    case RemovalStatus::homeUnresolved:
        return "the home folder cannot be resolved";
    case RemovalStatus::prefixUnresolved:
        return "the install prefix cannot be resolved";
    case RemovalStatus::protectedFolder:
        return "would remove the home folder, the install prefix or a folder holding one";
    case RemovalStatus::unreachable:
        return "its folder cannot be resolved";
    case RemovalStatus::changed:
        return "a folder on the way changed while it was checked";
    case RemovalStatus::refused:
        return "not one of the product's entries";
    }
    return "";
}

RemovalRoots RemovalRoots::current() {
    // Absolute already, so that the privileged helper, started elsewhere, reads them the same.
    RemovalRoots roots;
    roots.home = absoluteText(homeFolder());
    roots.passwordHome = passwordHomeOf(invokingUser());
    roots.prefix = absoluteText(installPrefix());
    roots.preferences = absoluteText(preferencesRoot());
    roots.documents = absoluteText(documentsFolder());
    return roots;
}

RemovalRoots RemovalRoots::decided() {
    RemovalRoots roots;
    roots.askingUser = userWhoAsked();
    if (roots.askingUser) roots.home = passwordHomeOf(*roots.askingUser);
    // Only an absolute home from the database names a place; anything else names none.
    if (roots.home.empty() || roots.home.front() != '/') roots.home.clear();
    roots.passwordHome = roots.home;
    if (!roots.home.empty()) {
        roots.preferences = roots.home + "/.config/quorvix";
        roots.documents = roots.home + "/Documents";
    }
    roots.prefix = builtInstallPrefix();
    return roots;
}

RemovalRoots RemovalRoots::forThisProcess() {
    return isPrivilegedProcess() ? decided() : current();
}

bool isPrivilegedProcess() {
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) return true;
    if (ruid == 0 || euid == 0 || suid == 0 || euid != ruid || suid != ruid) return true;
    if (egid != rgid || sgid != rgid) return true;
    return holdsCapabilities();
}

bool ResolvedRoot::contains(std::string_view resolved) const {
    return usable() && isWithin(resolved, path);
}

bool ResolvedRoot::fences(std::string_view resolved) const {
    return !fence.empty() && (fence == "/" || isWithin(resolved, fence));
}

ResolvedRoot resolveHome(std::string_view written) {
    return resolveRoot(written, RemovalStatus::homeIsRoot, RemovalStatus::homeUnresolved);
}

ResolvedRoot resolvePrefix(std::string_view written) {
    return resolveRoot(written, RemovalStatus::prefixIsRoot, RemovalStatus::prefixUnresolved);
}

std::optional<std::string> resolvedPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (!::realpath(std::string(path).c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

RemovalStatus removeEntry(std::string_view path, const RemovalRoots& roots, RemovalMode mode) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return RemovalStatus::invalid;
    if (path.size() >= PATH_MAX) return RemovalStatus::tooLong;
    std::string text(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    const std::string name = text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return RemovalStatus::invalid;
    if (name.size() > NAME_MAX) return RemovalStatus::tooLong;

    const std::optional<std::string> folder = resolvedPath(slash == 0 ? "/" : text.substr(0, slash));
    if (!folder) {
        if (errno == ENOENT || errno == ENOTDIR) return RemovalStatus::removed; // nothing there
        return errno == ENAMETOOLONG ? RemovalStatus::tooLong : RemovalStatus::unreachable;
    }
    const ResolvedRoot candidates[] = {resolveHome(roots.home), resolvePrefix(roots.prefix)};
    for (const ResolvedRoot& root : candidates)
        if (root.fences(*folder)) return root.status;
    const ResolvedRoot* root = nullptr;
    for (const ResolvedRoot& candidate : candidates)
        if (!root && candidate.contains(*folder)) root = &candidate;
    if (!root) return RemovalStatus::outside;

    // From here on only descriptors: the folder is reached below the root without a link and
    // checked to lie in it still.
    Fd top(::open("/", kFolderFlags));
    if (!top) return RemovalStatus::unreachable;
    Fd rootFd = openBeneath(top.get(), root->path.substr(1));
    if (!rootFd) return errno == ENOENT ? RemovalStatus::removed : RemovalStatus::changed;
    const std::optional<Identity> rootId = identityOf(rootFd.get());
    const std::string below = *folder == root->path ? std::string() : folder->substr(root->path.size() + 1);
    Fd dir = openBeneath(rootFd.get(), below);
    if (!dir) return errno == ENOENT ? RemovalStatus::removed : RemovalStatus::changed;
    if (!rootId || !isInside(dir.get(), *rootId)) return RemovalStatus::changed;

    struct stat entry {};
    if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? RemovalStatus::removed : RemovalStatus::failed;
    // A link that leads nowhere counts as nothing, as the check for existence sees it.
    struct stat target {};
    if (S_ISLNK(entry.st_mode) && ::fstatat(dir.get(), name.c_str(), &target, 0) != 0 && errno == ENOENT)
        return RemovalStatus::removed;
    const std::set<Identity> protectedIds = protectedFolders(roots);
    if (protectedIds.count(identityOf(entry))) return RemovalStatus::protectedFolder;
    return removeTree(dir.get(), name, entry, protectedIds, mode);
}

bool isRequestName(std::string_view request) {
    if (request.empty() || request.size() > 32) return false;
    for (const char c : request)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

RemovalStatus removeRequested(std::string_view request, const RemovalRoots& roots, RemovalResolver resolver) {
    if (!resolver || !isRequestName(request)) return RemovalStatus::refused;
    const std::variant<RemovalTarget, RemovalStatus> found = resolver(request, roots);
    if (const RemovalStatus* status = std::get_if<RemovalStatus>(&found)) return *status;
    const RemovalTarget& target = std::get<RemovalTarget>(found);
    return removeEntry(target.path, roots, target.mode);
}

std::vector<std::string> removalToolArguments(const std::string& self, std::string_view request) {
    return {self, kRemovalToolFlag, std::string(request)};
}

int runRemovalTool(int argc, const char* const* argv, RemovalResolver resolver) {
    if (argc < 2 || !argv || !argv[1] || std::strcmp(argv[1], kRemovalToolFlag) != 0) return -1;
    // Whoever started the helper chose every argument, and with a privileged start its
    // environment too: the request only names one of the program's own entries, and where that
    // lies is decided here (never taken for a start of the window under the rights).
    if (argc != 3 || !argv[2]) return static_cast<int>(RemovalStatus::refused);
    return static_cast<int>(removeRequested(argv[2], RemovalRoots::forThisProcess(), resolver));
}

} // namespace qxsys
