#pragma once
// Files the host writes are written whole or not at all: into a temporary file beside the
// destination, flushed to the disk, and renamed over the destination only when every byte is
// there. A failure part way (a full disk, a size limit) leaves an existing destination as it was
// and no temporary file behind.
#include <functional>
#include <string>

class QxHostSafeFile {
public:
    // Writes the file's content to an open descriptor; false with a message in `error`.
    using Writer = std::function<bool(int fd, std::string& error)>;

    // main thread. Calls `write` with a descriptor on a new temporary file in the folder of `path`
    // (of the file a link at `path` leads to), and puts it in the destination's place once it is
    // written and flushed; it keeps the mode of a file it replaces. A destination that is no
    // regular file (a device, a pipe) is written directly; a folder is refused. False with a
    // message in `error`.
    static bool write(const std::string& path, const Writer& write, std::string& error);
    // Writes `size` bytes to `fd`, through short writes and interruptions; false with the
    // system's reason in `error`.
    static bool writeAll(int fd, const void* bytes, size_t size, std::string& error);
    // True when both paths exist and name one file (device and inode, after following links).
    static bool sameFile(const std::string& a, const std::string& b);
};
