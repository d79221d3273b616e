#include "QxHostSafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

// The file a link at `path` leads to, so that the link stays and its target gets the new content;
// `path` itself when it is no link or leads nowhere yet.
std::string destinationOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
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

// A new file beside the destination, hidden, with a name no other writer picks; created with the
// usual mode (0666 less the umask), as the destination would have been.
int createTemporary(const std::string& destination, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        folderOf(destination) + "/." + nameOf(destination) + ".tmp-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem + std::to_string(counter.fetch_add(1));
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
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

bool QxHostSafeFile::writeAll(int fd, const void* bytes, size_t size, std::string& error) {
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

bool QxHostSafeFile::sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool QxHostSafeFile::write(const std::string& path, const Writer& write, std::string& error) {
    const std::string destination = destinationOf(path);
    struct stat existing {};
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    std::string why;
    if (exists && !S_ISREG(existing.st_mode)) {
        // a device or a pipe cannot be replaced, only written
        const int fd = open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const bool ok = fd >= 0 && write(fd, why);
        if (fd < 0) why = systemReason(errno);
        if (fd >= 0 && close(fd) != 0 && ok) why = systemReason(errno);
        if (!ok || !why.empty()) error = "cannot write '" + path + "': " + why;
        return ok && why.empty();
    }

    std::string temporary;
    const int fd = createTemporary(destination, temporary);
    if (fd < 0) {
        error = "cannot write '" + path + "': " + systemReason(errno);
        return false;
    }
    if (exists) {
        // the new content takes the old file's place with its mode, and its owner where allowed
        fchmod(fd, existing.st_mode & 07777);
        (void)!fchown(fd, existing.st_uid, existing.st_gid);
    }
    bool ok = write(fd, why);
    if (ok && fsync(fd) != 0) ok = false, why = systemReason(errno);
    if (close(fd) != 0 && ok) ok = false, why = systemReason(errno);
    if (ok && rename(temporary.c_str(), destination.c_str()) != 0) ok = false, why = systemReason(errno);
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write '" + path + "': " + why;
        return false;
    }
    syncFolder(folderOf(destination));
    return true;
}
