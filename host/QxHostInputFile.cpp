/*
 * Opens and reads the files a command is given, turning every failure into a message built from
 * the kind of file, its path and, for system errors, strerror(errno). qxHostReadInput opens
 * through qxHostOpenInput, so both share the folder check.
 */
#include "QxHostInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int qxHostOpenInput(const std::string& path, const std::string& kind, std::string& error) {
    // open("") fails with ENOENT: an empty name is told as a missing file, never as no option
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // fstat runs on the open descriptor, so the folder check sees the very file that was opened,
    // the target when the path is a link.
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = "cannot open " + kind + " '" + path + "': " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        error = "'" + path + "' is a folder, not a " + kind;
        return -1;
    }
    return fd;
}

bool qxHostReadInput(const std::string& path, const std::string& kind, size_t limit, std::string& bytes,
                     std::string& error) {
    const int fd = qxHostOpenInput(path, kind, error);
    if (fd < 0) return false;
    std::string result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + kind + " '" + path + "': " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        result.append(buffer, size_t(n));
        // The limit is checked after each append: a file of exactly `limit` bytes passes, one byte
        // more fails, and no more than one 64 KiB buffer is read past the limit.
        if (result.size() > limit) {
            close(fd);
            error = kind + " '" + path + "' is too large";
            return false;
        }
    }
    close(fd);
    bytes = std::move(result);
    return true;
}
