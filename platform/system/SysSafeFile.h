#pragma once
// Files the programs and the plug-in write are written whole or not at all: into a temporary file
// beside the destination, flushed to the disk, and put in the destination's place only when every
// byte is there. A failure part way (a full disk, a size limit, a signal) leaves an existing
// destination as it was and no temporary file behind. A destination the user may not write, or
// that is a file the command reads, is refused before anything is written.
//
// The path is walked name by name from descriptors of its folders, and everything after the check
// works from the destination's folder held open, so a link planted meanwhile never redirects the
// write. Links and files in shared folders follow the kernel's rules for them, for root too: in a
// folder everyone may write that has the sticky bit, a link is followed and a file written only
// when it belongs to the user or to the folder's owner.
//
// The content takes an existing file's place by a rename, unless the rename would take from the
// file something only it has: its owner or group (where the user may not give them to the new
// file), an ACL or extended attributes, or other hard links. Then, once the content is whole in
// the temporary, it is written into the existing file, which keeps all of those: its new length
// reserved first (a full disk or a size limit fails before a byte changes), no termination
// signal acted on until the copy is over.
//
// A destination that is no regular file (a terminal, a pipe, a FIFO, a device) is opened and
// written in place; a FIFO no process reads fails at once instead of waiting for a reader, and
// another user's FIFO in a shared folder is refused. A descriptor of the process (/dev/stdout,
// /proc/self/fd/N) is the caller's: written through, at its offset with its flags; a file there
// gets the content once it is whole. The running program's own file is never a destination.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qxsys {

class SysSafeFile {
public:
    // Writes the file's content to an open descriptor; false with a message in `error`.
    using Writer = std::function<bool(int fd, std::string& error)>;
    // A file the command reads, as the user named it ("IN", "--state") and its path; a write over
    // it is refused, whatever way (link, hard link, other spelling) the destination names it.
    struct Input {
        std::string what;
        std::string path;
    };

    // Everything that can be known about writing `path` before its content is made: its folder
    // exists and the user may write there, the name is legal, an existing file is no folder, the
    // kernel lets the user open it for writing (an append-only file is refused), the rules for
    // shared folders above hold, links lead somewhere without a loop, and it is none of `reads`. False with
    // one line "cannot write 'PATH': why" in `error`. With `mustSeek` (a format finished by going back to its
    // start) a destination that cannot seek, as a pipe, is refused too.
    static bool check(const std::string& path, std::string& error, const std::vector<Input>& reads = {},
                      bool mustSeek = false);
    // The line "cannot write 'PATH': why", and the why of such a line for `path` (a line of another
    // form is its own why; no line, a content that could not be made), for a message that names the
    // path already.
    static std::string failure(const std::string& path, const std::string& why);
    static std::string reason(const std::string& path, const std::string& error);

    // main thread. Checks as above, then calls `write` with a descriptor on a new temporary file
    // in the folder of the file `path` names (through links: a link stays and its target, made
    // when missing, gets the content), and puts it in the destination's place once it is written
    // and flushed; it keeps the mode of a file it replaces, and a new file gets `newMode` less the
    // umask. A destination that is no regular file is written directly.
    // Temporaries left by writers of the same destination whose process is gone are removed.
    static bool write(const std::string& path, const Writer& write, std::string& error,
                      const std::vector<Input>& reads = {}, mode_t newMode = 0666);
    // As write, with the descriptor as a stdio stream (flushed and closed after `write`); a
    // failed stdio call's reason is the message.
    using StreamWriter = std::function<bool(std::FILE* file)>;
    static bool writeStream(const std::string& path, const StreamWriter& write, std::string& error,
                            const std::vector<Input>& reads = {}, mode_t newMode = 0666);
    static bool writeBytes(const std::string& path, const void* bytes, size_t size, std::string& error,
                           const std::vector<Input>& reads = {}, mode_t newMode = 0666);
    // Writes `size` bytes to `fd`, through short writes and interruptions; false with the
    // system's reason in `error`.
    static bool writeAll(int fd, const void* bytes, size_t size, std::string& error);
    // A stdio stream on a copy of `fd`, for reading back too where `fd` allows (the caller closes
    // it); null with errno set.
    static std::FILE* streamOn(int fd);
    // True when both paths exist and name one file (device and inode, after following links).
    static bool sameFile(const std::string& a, const std::string& b);

    // Where a path leads (SysSafeFile.cpp).
    struct Place;

    // A file written over time (a stream the caller opens, writes and closes): open() checks and
    // makes the temporary, commit() puts it in place; dropped or abandoned before the commit, it
    // leaves the destination as it was and no temporary.
    class Pending {
    public:
        Pending();
        ~Pending();
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        bool open(const std::string& path, std::string& error, const std::vector<Input>& reads = {},
                  mode_t newMode = 0666);
        int fd() const { return descriptor; }
        // Flushes, closes and renames; false with a message.
        bool commit(std::string& error);
        void abandon();

    private:
        bool fail(const std::string& why, std::string& error);
        bool copyIntoPlace(std::string& why, bool& changed);
        std::string named, temporary;
        std::unique_ptr<Place> place;
        int descriptor = -1;
        int caller = -1; // a copy of the caller's descriptor of a file, which gets the content whole
        int slot = -1;
        bool direct = false;
        bool inPlace = false;
    };

    // Opens a file of the program's own beside those it writes (a lock), made with `newMode` when
    // missing, under the same rules: no link followed that the shared-folder rule refuses, no
    // link as the name itself, another user's file in a shared folder refused. -1 with one line.
    static int openBeside(const std::string& path, mode_t newMode, std::string& error);

    // For a program (never the plug-in inside a host): a size limit makes a write fail with
    // "File too large" instead of killing the process, and SIGINT, SIGTERM or SIGHUP remove the
    // temporary being written and end the program with 128 + the signal. A signal held until a
    // copy into a file is over ends it after `tell` has printed the copy's failure, if it failed
    // (the line "cannot write 'PATH': why", as the program prints its others).
    using Teller = void (*)(const std::string& line);
    static void removeTemporariesOnSignals(Teller tell = nullptr);
    // Removes the temporaries being written (safe in a signal handler), for a program ending at once.
    static void removeTemporaries();

private:
    static bool walk(const std::string& path, Place& place, std::string& why);
    static bool checkPlace(const std::string& path, Place& place, std::string& error,
                           const std::vector<Input>& reads, bool mustSeek);
};

} // namespace qxsys
